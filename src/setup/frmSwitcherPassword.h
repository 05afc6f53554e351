#pragma once

#include "panel/Controls.h"

struct Variables;
class frmMain;

// Asks the operator for the Server Module's password when none is configured.
class frmSwitcherPassword
{
public:
    frmSwitcherPassword(Variables &v, frmMain &main);

    QString caption = QStringLiteral("Enter Password");
    Label LblSwitcher;
    Label lblIP;
    // Shown masked; never stored anywhere.
    QString txtPassword;
    MenuItem CmdOk {QStringLiteral("&Ok")};
    MenuItem cmdCancel {QStringLiteral("&Cancel")};
    bool visible = false;

    void Form_Activate();
    void txtPassword_KeyPress(int key);
    void CmdOk_Click();
    void cmdCancel_Click();
    void Form_Unload();

private:
    Variables &v;
    frmMain &m_main;
};
