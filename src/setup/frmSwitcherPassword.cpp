/*
 * Asks for the switcher password and answers the Server Module with a password reply frame,
 * carrying an empty password on Cancel. Activation sets the link's bPasswordShown, and unloading
 * clears it together with the typed text.
 */
#include "frmSwitcherPassword.h"

#include "model/Variables.h"
#include "panel/frmMain.h"
#include "tcplink/Frames.h"

using namespace Qt::StringLiterals;

frmSwitcherPassword::frmSwitcherPassword(Variables &vars, frmMain &main) : v(vars), m_main(main)
{
    LblSwitcher.caption = u"Switcher"_s;
}

void frmSwitcherPassword::Form_Activate()
{
    visible = true;
    m_main.tcp.bPasswordShown = true;
    lblIP.caption = u"IP: "_s + v.sIPAddress;
}

void frmSwitcherPassword::txtPassword_KeyPress(int key)
{
    // Key 13 is Enter; with the field empty it does nothing, as OK does.
    if (key == 13 && !txtPassword.isEmpty())
        CmdOk_Click();
}

void frmSwitcherPassword::CmdOk_Click()
{
    if (txtPassword.isEmpty())
        return;
    m_main.tcp.SendToSwitcher(Frames::passwordReply(txtPassword));
    Form_Unload();
}

void frmSwitcherPassword::cmdCancel_Click()
{
    m_main.tcp.SendToSwitcher(Frames::passwordReply(QString()));
    Form_Unload();
}

void frmSwitcherPassword::Form_Unload()
{
    txtPassword.clear();
    visible = false;
    m_main.tcp.bPasswordShown = false;
}
