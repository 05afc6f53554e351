// Menu commands of the main window that open other windows.

#include "MainWindowForm.h"
#include "model/ConfigFile.h"
#include "model/Operator.h"
#include "model/Variables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

void MainWindowForm::onHelpContentsClicked()
{
    board.closeOpenList();
    // The help file of this panel's own directory, else the one installed with the program.
    const QString own = v.sAppPath + QLatin1StringView(kHelpFile);
    const QString installed
        = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1StringView(kHelpFile));
    op.showHelp(QFileInfo::exists(own) || !QFileInfo::exists(installed) ? own : installed);
}

void MainWindowForm::onAboutClicked()
{
    board.closeOpenList();
    applyZOrder(Variables::kNotOnTop);
    op.showModal(Operator::Window::About);
    applyZOrder(v.lStayOnTop);
}

void MainWindowForm::onSetupClicked()
{
    board.closeOpenList();
    applyZOrder(Variables::kNotOnTop);
    if (!askLogin()) {
        applyZOrder(v.lStayOnTop);
        return;
    }
    openSetupScreen();
    applyZOrder(v.lStayOnTop);
    // Panels added, removed or moved to other outputs take effect at once.
    onResize();
}

bool MainWindowForm::askLogin()
{
    op.showModal(Operator::Window::Login);
    v.loginMode.clear();
    return v.bLoggedIn;
}

void MainWindowForm::openSetupScreen()
{
    v.setupMode = u"initial"_s;
    op.showModal(Operator::Window::Setup);
}

void MainWindowForm::onTakeHistoryClicked()
{
    board.closeOpenList();
    history.visible = true;
}

bool MainWindowForm::saveSettings(QString *why)
{
    return saveConfig(v, *this, why);
}

void MainWindowForm::setNote(const QString &note)
{
    statusNote = note;
}
