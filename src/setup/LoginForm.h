#pragma once

#include "model/Operator.h"
#include "panel/Controls.h"

struct Variables;

// The login before the setup screen, the first choice of user name and password, and the
// password change: the opener says which when it opens the form.
class LoginForm
{
public:
    LoginForm(Variables &v, Operator &op);

    QString caption = QStringLiteral("Login");
    Label lblUserName;
    Label lblPassword;
    QString txtUserName;
    // Shown masked; cleared on every activation.
    QString txtPassword;
    MenuItem cmdOK {QStringLiteral("OK")};
    MenuItem cmdCancel {QStringLiteral("Cancel")};
    bool visible = false;
    // Which box has the focus, and whether the password is to be selected whole.
    enum class Focus { UserName, Password } focus = Focus::Password;
    bool selectPassword = false;

    // Opens the form afresh for `purpose`.
    void open(Operator::Login purpose);
    // How it ended: the name and password accepted (signed in, or the new ones stored).
    bool accepted() const { return m_accepted; }
    void onOkClicked();
    void onCancelClicked();
    // Closed by the window's own close button: taken as Cancel, except where Cancel is off.
    void onQueryClose();

private:
    // The user name and password can be kept in the configuration file; else the operator is
    // told which character stands in the way.
    bool storable();

    Variables &v;
    Operator &op;
    Operator::Login m_purpose = Operator::Login::SignIn;
    bool m_accepted = false;
};
