// Menu commands of the main window that open other windows.

#include "frmMain.h"
#include "model/Operator.h"
#include "model/Variables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

void frmMain::mnuContents_Click()
{
    closeOpenList();
    // The help file of this panel's own directory, else the one installed with the program.
    const QString own = v.sAppPath + QLatin1StringView(kHelpFile);
    const QString installed
        = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1StringView(kHelpFile));
    op.showHelp(QFileInfo::exists(own) || !QFileInfo::exists(installed) ? own : installed);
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
    if (!askLogin()) {
        applyZOrder(v.lStayOnTop);
        return;
    }
    openSetupScreen();
    applyZOrder(v.lStayOnTop);
    // Panels added, removed or moved to other outputs take effect at once.
    Form_Resize();
}

bool frmMain::askLogin()
{
    op.showModal(Operator::Window::Login);
    v.loginMode.clear();
    return v.bLoggedIn;
}

void frmMain::openSetupScreen()
{
    v.setupMode = u"initial"_s;
    op.showModal(Operator::Window::Setup);
}
