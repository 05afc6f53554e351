#pragma once

#include "model/Operator.h"

#include <QDialog>

class LoginForm;
class QLabel;
class QLineEdit;
class QPushButton;

// The login window: renders LoginForm and forwards to it.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    LoginDialog(LoginForm &form, QWidget *parent);

    // Shows the form, opened for `purpose`, modally until it hides itself; whether it ended
    // accepted.
    bool run(Operator::Login purpose);

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void render();
    void finishIfHidden();

    LoginForm &m_form;
    QLabel *m_userLabel;
    QLabel *m_passwordLabel;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
