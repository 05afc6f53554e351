#pragma once

#include <QString>

// The operator's side of the modal windows: message boxes, the program's own dialogs and the
// help viewer. The real one shows Qt windows; tests script the answers.
class Operator
{
public:
    enum class Icon { None, Critical, Exclamation, Information, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };
    // Windows shown modally; each hides itself when done and the call returns then.
    enum class Window { Login, Setup, LinkOptions, SwitcherPassword, About };
    // What the login window is shown for: the operator signs in (before the setup screen),
    // chooses the first user name and password (no way out but OK), or changes them.
    enum class Login { SignIn, FirstUser, PasswordChange };

    virtual ~Operator() = default;

    // Text lines are separated by a lone carriage return.
    virtual Answer message(
        const QString &text, const QString &title, Icon icon, Buttons buttons = Buttons::Ok)
        = 0;
    virtual void showModal(Window window) = 0;
    // The login window, shown modally for `purpose`; true when it ended with a name and
    // password accepted (signed in, or the new ones stored), false when cancelled.
    virtual bool login(Login purpose) = 0;
    // Closes a window shown modally before the operator did, without its answer.
    virtual void closeModal(Window window) = 0;
    virtual void showHelp(const QString &helpFile) = 0;
};
