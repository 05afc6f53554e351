#pragma once

#include "panel/Controls.h"

struct Variables;
class MainWindowForm;

// Asks the operator for the Server Module's password when none is configured.
class ServerPasswordForm
{
public:
    ServerPasswordForm(Variables &v, MainWindowForm &main);

    QString caption = QStringLiteral("Enter Password");
    Label LblSwitcher;
    Label lblIP;
    // Shown masked; never stored anywhere.
    QString txtPassword;
    MenuItem CmdOk {QStringLiteral("&Ok")};
    MenuItem cmdCancel {QStringLiteral("&Cancel")};
    bool visible = false;

    void onActivate();
    void onPasswordKey(int key);
    void onOkClicked();
    void onCancelClicked();
    void onUnload();

private:
    Variables &v;
    MainWindowForm &m_main;
};
