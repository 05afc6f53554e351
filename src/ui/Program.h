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
#include "panel/frmMain.h"
#include "setup/frmLogin.h"
#include "setup/frmOptionSetup.h"
#include "setup/frmQuorvabout.h"
#include "setup/frmSetup.h"
#include "setup/frmSwitcherPassword.h"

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
    frmMain form {v, op};
    MainWindow window {form};
    QtSwitcherSocket socket {form, [this] {
                                 window.refresh();
                             }};
    frmSwitcherPassword passwordForm {v, form};
    PasswordDialog passwordDialog {passwordForm, &window};
    frmLogin loginForm {v, op};
    LoginDialog loginDialog {loginForm, &window};
    frmSetup setupForm {v, form, op};
    SetupDialog setupDialog {setupForm, &window};
    frmOptionSetup optionsForm {v, form, op};
    OptionsDialog optionsDialog {optionsForm, &setupDialog};
    CentreOnShow centring;
    frmQuorvabout aboutForm {v, form};
    AboutDialog aboutDialog {aboutForm, &window};
};
