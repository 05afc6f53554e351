#pragma once

#include "model/Operator.h"

#include <functional>

class AboutDialog;
class HelpWindow;
class OptionsDialog;
class LoginDialog;
class SetupDialog;
class PasswordDialog;
class QWidget;

// Message boxes and modal windows on Qt. Before each one it lets the main window show the
// state the message is about.
class QtOperator : public Operator
{
public:
    QtOperator() = default;

    void setParentWindow(QWidget *parent) { m_parent = parent; }
    void setBeforeModal(std::function<void()> refresh) { m_beforeModal = std::move(refresh); }
    void setPasswordDialog(PasswordDialog *dialog) { m_password = dialog; }
    void setLoginDialog(LoginDialog *dialog) { m_login = dialog; }
    void setSetupDialog(SetupDialog *dialog) { m_setup = dialog; }
    void setOptionsDialog(OptionsDialog *dialog) { m_options = dialog; }
    void setAboutDialog(AboutDialog *dialog) { m_about = dialog; }
    HelpWindow *helpWindow() const { return m_help; }

    Answer message(const QString &text, const QString &title, Icon icon,
        Buttons buttons = Buttons::Ok) override;
    void showModal(Window window) override;
    bool login(Login purpose) override;
    void closeModal(Window window) override;
    void showHelp(const QString &helpFile) override;

    // The panel is closing under the operator (a signal, the desktop session ending): the
    // modal windows open now are dismissed, innermost first, without their answers, and no
    // new one opens. A question asked from then on gets its cautious answer (No, Cancel).
    void dismissAll();
    // From now on no window opens and a question gets its cautious answer: the panel is
    // closing under the operator, who may not be there to answer.
    void beginClosing() { m_closing = true; }

private:
    QWidget *m_parent = nullptr;
    bool m_closing = false;
    std::function<void()> m_beforeModal;
    PasswordDialog *m_password = nullptr;
    HelpWindow *m_help = nullptr;
    LoginDialog *m_login = nullptr;
    SetupDialog *m_setup = nullptr;
    OptionsDialog *m_options = nullptr;
    AboutDialog *m_about = nullptr;
};
