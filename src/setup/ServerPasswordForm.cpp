/*
 * Prompts for the Server Module password and hands the answer to the main window's session. Each
 * way out ends in onUnload, which clears the typed text and tells the session the prompt is gone,
 * pairing with onActivate's passwordPromptShown(true).
 */
#include "ServerPasswordForm.h"

#include "model/Variables.h"
#include "panel/MainWindowForm.h"

using namespace Qt::StringLiterals;

ServerPasswordForm::ServerPasswordForm(Variables &vars, MainWindowForm &main)
    : v(vars), m_main(main)
{
    LblSwitcher.caption = u"Switcher"_s;
}

void ServerPasswordForm::onActivate()
{
    visible = true;
    m_main.session.passwordPromptShown(true);
    lblIP.caption = u"IP: "_s + v.sIPAddress;
}

void ServerPasswordForm::onPasswordKey(int key)
{
    // Key 13, Enter, acts as OK only with text typed.
    if (key == 13 && !txtPassword.isEmpty())
        onOkClicked();
}

void ServerPasswordForm::onOkClicked()
{
    if (txtPassword.isEmpty())
        return;
    m_main.session.answerPassword(txtPassword);
    onUnload();
}

void ServerPasswordForm::onCancelClicked()
{
    m_main.session.answerPassword(QString());
    onUnload();
}

void ServerPasswordForm::onUnload()
{
    txtPassword.clear();
    visible = false;
    m_main.session.passwordPromptShown(false);
}
