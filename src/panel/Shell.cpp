// Menu commands of the main window that open other windows.

#include "frmMain.h"
#include "model/Operator.h"
#include "model/Variables.h"

using namespace Qt::StringLiterals;

void frmMain::mnuContents_Click()
{
    closeOpenList();
    op.showHelp(v.sAppPath + QLatin1StringView(kHelpFile));
}

void frmMain::mnuAbout_Click()
{
    closeOpenList();
    applyZOrder(Variables::kNotOnTop);
    op.showModal(Operator::Window::About);
    applyZOrder(v.lStayOnTop);
}

void frmMain::mnuSetup_Click()
{
    closeOpenList();
    applyZOrder(Variables::kNotOnTop);
    op.showModal(Operator::Window::Login);
    v.loginMode.clear();
    if (!v.bLoggedIn) {
        applyZOrder(v.lStayOnTop);
        return;
    }
    v.setupMode = u"initial"_s;
    op.showModal(Operator::Window::Setup);
    applyZOrder(v.lStayOnTop);
    // Panels added, removed or moved to other outputs take effect at once.
    Form_Resize();
}
