#include "LoginForm.h"

#include "model/ConfigFile.h"
#include "model/Operator.h"
#include "model/Variables.h"

using namespace Qt::StringLiterals;

LoginForm::LoginForm(Variables &vars, Operator &oper) : v(vars), op(oper)
{
    lblUserName.caption = u"&User Name:"_s;
    lblPassword.caption = u"&Password:"_s;
}

void LoginForm::open(Operator::Login purpose)
{
    m_purpose = purpose;
    m_accepted = false;
    visible = true;
    txtPassword.clear();
    txtUserName = v.sUserName;
    selectPassword = false;
    const bool firstRun = purpose == Operator::Login::FirstUser;
    cmdCancel.enabled = !firstRun;
    focus = firstRun ? Focus::UserName : Focus::Password;
}

bool LoginForm::storable()
{
    const auto refuse = [this](const QString &what, const QString &character, Focus field) {
        op.message(u"This "_s + what + u" cannot be stored: it holds "_s + character
                + u", which the configuration file cannot keep.\rPlease use letters, digits "
                  u"and common signs."_s,
            caption, Operator::Icon::Exclamation);
        focus = field;
        selectPassword = field == Focus::Password;
        return false;
    };
    if (const auto character = unstorable(txtUserName))
        return refuse(u"user name"_s, *character, Focus::UserName);
    if (const auto character = unstorable(txtPassword))
        return refuse(u"password"_s, *character, Focus::Password);
    // Stored scrambled, a character may still run past the code page.
    if (!scramblePassword(txtPassword))
        return refuse(
            u"password"_s, u"a character near the end of the code page"_s, Focus::Password);
    return true;
}

void LoginForm::onOkClicked()
{
    if (m_purpose != Operator::Login::SignIn) {
        if (!storable())
            return;
        v.sPassword = txtPassword;
        txtPassword.clear();
        v.sUserName = txtUserName;
        m_accepted = true;
        visible = false;
        return;
    }
    // The user name is checked as well as the password: a login that names a user and never
    // looks at it is only half a login. The name is filled in, so typing the password is enough.
    if (txtPassword != v.sPassword || txtUserName.compare(v.sUserName, Qt::CaseInsensitive) != 0) {
        op.message(u"Invalid Password, try again!"_s, caption, Operator::Icon::None);
        focus = Focus::Password;
        selectPassword = true;
        return;
    }
    // The password has done its work: no copy stays in the window or the form.
    txtPassword.clear();
    v.bLoggedIn = true;
    m_accepted = true;
    visible = false;
}

void LoginForm::onCancelClicked()
{
    if (!cmdCancel.enabled)
        return;
    v.bLoggedIn = false;
    m_accepted = false;
    visible = false;
}

void LoginForm::onQueryClose()
{
    onCancelClicked();
}
