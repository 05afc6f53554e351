#pragma once

#include <QDialog>

class ServerPasswordForm;
class QLabel;
class QLineEdit;
class QPushButton;

// The Server Module password prompt: renders ServerPasswordForm and forwards to it.
class PasswordDialog : public QDialog
{
    Q_OBJECT
public:
    PasswordDialog(ServerPasswordForm &form, QWidget *parent);

    // Shows the form modally until it hides itself.
    void run();
    // Closes it without an answer.
    void dismiss();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void render();
    void finishIfHidden();

    ServerPasswordForm &m_form;
    QLabel *m_switcher;
    QLabel *m_ip;
    QLineEdit *m_password;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
