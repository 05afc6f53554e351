/*
 * Shows a LoginForm as a modal dialog with user name and password fields. Typing copies each field
 * into the form, and the buttons and Escape call the form's handlers. render() copies captions,
 * texts, focus and selection back into the widgets. The dialog closes only once the form has
 * hidden itself, and run() reports the form's own answer.
 */
#include "LoginDialog.h"

#include "setup/LoginForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

LoginDialog::LoginDialog(LoginForm &form, QWidget *parent) : QDialog(parent), m_form(form)
{
    setObjectName(u"LoginForm"_s);
    setModal(true);
    m_user = new QLineEdit(this);
    m_user->setObjectName(u"txtUserName"_s);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"txtPassword"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(u"lineedit-password-character: 42"_s); // "*"
    m_userLabel = new QLabel(this);
    m_userLabel->setBuddy(m_user);
    m_passwordLabel = new QLabel(this);
    m_passwordLabel->setBuddy(m_password);
    m_ok = new QPushButton(this);
    m_ok->setObjectName(u"cmdOK"_s);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(u"cmdCancel"_s);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_userLabel, 0, 0);
    grid->addWidget(m_user, 0, 1);
    grid->addWidget(m_passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    setMinimumWidth(320);

    // textEdited fires only for typing, not for setText, so render()'s writes never come back into
    // the form.
    connect(
        m_user, &QLineEdit::textEdited, this, [this](const QString &t) { m_form.txtUserName = t; });
    connect(m_password, &QLineEdit::textEdited, this,
        [this](const QString &t) { m_form.txtPassword = t; });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_form.onOkClicked();
        finishIfHidden();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_form.onCancelClicked();
        finishIfHidden();
    });
}

void LoginDialog::render()
{
    setWindowTitle(m_form.caption);
    m_userLabel->setText(m_form.lblUserName.caption);
    m_passwordLabel->setText(m_form.lblPassword.caption);
    m_ok->setText(m_form.cmdOK.caption);
    m_cancel->setText(m_form.cmdCancel.caption);
    m_cancel->setEnabled(m_form.cmdCancel.enabled);
    {
        const QSignalBlocker a(m_user);
        const QSignalBlocker b(m_password);
        // Text is written only when it differs, so an unchanged field keeps its cursor and
        // selection.
        if (m_user->text() != m_form.txtUserName)
            m_user->setText(m_form.txtUserName);
        if (m_password->text() != m_form.txtPassword)
            m_password->setText(m_form.txtPassword);
    }
    QLineEdit *focus = m_form.focus == LoginForm::Focus::UserName ? m_user : m_password;
    focus->setFocus();
    if (m_form.selectPassword)
        m_password->selectAll();
}

bool LoginDialog::run(Operator::Login purpose)
{
    m_form.open(purpose);
    render();
    exec();
    // exec()'s result is not used; the form decides whether the login was accepted.
    return m_form.accepted();
}

void LoginDialog::finishIfHidden()
{
    render();
    if (!m_form.visible)
        accept();
}

void LoginDialog::reject()
{
    // Escape is Cancel; on the first run there is no Cancel.
    m_form.onQueryClose();
    // When the form stays visible, as when there is no Cancel, the dialog stays open.
    finishIfHidden();
}

void LoginDialog::closeEvent(QCloseEvent *event)
{
    m_form.onQueryClose();
    // The window's close button asks the form too, and the close is refused while the form stays
    // visible.
    if (m_form.visible)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
