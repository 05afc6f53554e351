/*
 * Turns the Operator's questions and windows into Qt message boxes and modal dialogs. Each entry
 * first checks the closing flag, then calls the before-modal hook so the main window shows the
 * state the question is about, and then opens the box or the dialog. Dialogs are reached through
 * the pointers set at start-up, and an unset one is skipped. dismissAll sets the closing flag and
 * unwinds the modal stack; a question asked after that, or one whose box was still open when
 * closing began, gets its cautious answer. The help window is built on first use and then kept.
 */
#include "QtOperator.h"

#include "AboutDialog.h"
#include "HelpWindow.h"
#include "LoginDialog.h"
#include "OptionsDialog.h"
#include "PasswordDialog.h"
#include "Placement.h"
#include "SetupDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace {

// Icon::None, like any value the switch does not list, ends at NoIcon.
QMessageBox::Icon toIcon(Operator::Icon icon)
{
    switch (icon) {
    case Operator::Icon::Critical:
        return QMessageBox::Critical;
    case Operator::Icon::Exclamation:
        return QMessageBox::Warning;
    case Operator::Icon::Information:
        return QMessageBox::Information;
    case Operator::Icon::Question:
        return QMessageBox::Question;
    case Operator::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Buttons::Ok, and any value not listed, gives a single Ok button.
QMessageBox::StandardButtons toButtons(Operator::Buttons buttons)
{
    switch (buttons) {
    case Operator::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Operator::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Operator::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Operator::Buttons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

// Any result other than Cancel, Yes or No reads as Ok, so a box with only an Ok button answers Ok
// however it was closed.
Operator::Answer toAnswer(int button)
{
    switch (button) {
    case QMessageBox::Cancel:
        return Operator::Answer::Cancel;
    case QMessageBox::Yes:
        return Operator::Answer::Yes;
    case QMessageBox::No:
        return Operator::Answer::No;
    default:
        return Operator::Answer::Ok;
    }
}

// What a question comes to when nobody is there to answer it.
Operator::Answer cautious(Operator::Buttons buttons)
{
    // The answer that commits to least: Ok when Ok is the only button, No for Yes/No, and Cancel
    // wherever Cancel is offered.
    switch (buttons) {
    case Operator::Buttons::Ok:
        return Operator::Answer::Ok;
    case Operator::Buttons::YesNo:
        return Operator::Answer::No;
    case Operator::Buttons::OkCancel:
    case Operator::Buttons::YesNoCancel:
        break;
    }
    return Operator::Answer::Cancel;
}

// A message box that opens in the middle of its window. It sizes itself when it is shown.
class MessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    // The base show event runs first, so the box has its final size before it is centred.
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        centreOnParent(this);
    }
};

} // namespace

Operator::Answer QtOperator::message(
    const QString &text, const QString &title, Icon icon, Buttons buttons)
{
    if (m_closing)
        return cautious(buttons);
    if (m_beforeModal)
        m_beforeModal();
    // Callers break lines with '\r', as showHelp does; the box shows plain text, so each one
    // becomes a real line break.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Over the window it is about: the one the operator has open, else the panel.
    QWidget *over = QApplication::activeModalWidget();
    MessageBox box(toIcon(icon), title, shown, toButtons(buttons), over ? over : m_parent);
    box.setTextFormat(Qt::PlainText);
    // exec runs a nested event loop, and dismissAll may run inside it; the flag is read again
    // afterwards, so a box rejected by dismissAll gives the cautious answer instead of its button.
    const int button = box.exec();
    return m_closing ? cautious(buttons) : toAnswer(button);
}

void QtOperator::showModal(Window window)
{
    if (m_closing)
        return;
    if (m_beforeModal)
        m_beforeModal();
    switch (window) {
    case Window::SwitcherPassword:
        if (m_password)
            m_password->run();
        break;
    case Window::Login:
        // The login window goes through login(), which checks the flag and the dialog itself; its
        // result is dropped here.
        login(Login::SignIn);
        break;
    case Window::Setup:
        if (m_setup)
            m_setup->run();
        break;
    case Window::LinkOptions:
        if (m_options)
            m_options->run();
        break;
    case Window::About:
        if (m_about)
            m_about->run();
        break;
    }
}

bool QtOperator::login(Login purpose)
{
    if (m_closing || !m_login)
        return false;
    if (m_beforeModal)
        m_beforeModal();
    return m_login->run(purpose);
}

void QtOperator::closeModal(Window window)
{
    // Only the password window can be closed from outside; every other value does nothing.
    if (window == Window::SwitcherPassword && m_password)
        m_password->dismiss();
}

void QtOperator::dismissAll()
{
    m_closing = true;
    QWidget *previous = nullptr;
    // Each pass takes the current innermost modal window. For example, with the options dialog
    // open over setup: the first pass rejects options, the second rejects setup, and the third
    // finds none.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        // Hiding takes a window off the modal stack; one that stays on it would loop for ever.
        if (modal == previous)
            break;
        previous = modal;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->hide();
    }
}

void QtOperator::showHelp(const QString &helpFile)
{
    // A missing file gives a warning instead, and the help window is not created.
    if (!QFileInfo(helpFile).isFile()) {
        message(u"The help file cannot be found:\r"_s + QDir::toNativeSeparators(helpFile)
                + u"\rCopy orbisel-help.html from the program's installation into that "
                  u"directory."_s,
            u"Help"_s, Icon::Exclamation);
        return;
    }
    // Created once, parented to the panel, and reused for every later file.
    if (!m_help)
        m_help = new HelpWindow(m_parent);
    m_help->showFile(helpFile);
}
