#pragma once

#include "AboutDialog.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "OptionsDialog.h"
#include "PasswordDialog.h"
#include "Placement.h"
#include "QtOperator.h"
#include "QtSwitcherSocket.h"
#include "SetupDialog.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "setup/AboutForm.h"
#include "setup/LinkOptionsForm.h"
#include "setup/LoginForm.h"
#include "setup/ServerPasswordForm.h"
#include "setup/SetupForm.h"

// The whole panel: the shared state, every window's form and widget, the operator and the
// Server Module connection, wired together.
class Program
{
public:
    Program();

    // Runs the main window's start-up and shows it; false when it was closed meanwhile.
    bool start() { return window.start(); }
    // The desktop session is ending, or a signal asks the panel to stop: it closes the way the
    // operator closes it, and whatever window the operator had open goes with it unanswered.
    void endSession();

    Variables v;
    QtOperator op;
    MainWindowForm form {v, op};
    MainWindow window {form};
    QtSwitcherSocket socket {form, [this] {
                                 window.refresh();
                             }};
    ServerPasswordForm passwordForm {v, form};
    PasswordDialog passwordDialog {passwordForm, &window};
    LoginForm loginForm {v, op};
    LoginDialog loginDialog {loginForm, &window};
    SetupForm setupForm {v, form, op};
    SetupDialog setupDialog {setupForm, &window};
    LinkOptionsForm optionsForm {v, form, op};
    OptionsDialog optionsDialog {optionsForm, &setupDialog};
    CentreOnShow centring;
    AboutForm aboutForm {v, form};
    AboutDialog aboutDialog {aboutForm, &window};
};
