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
    return op.login(Operator::Login::SignIn);
}

void MainWindowForm::openSetupScreen()
{
    op.showModal(Operator::Window::Setup);
}

void MainWindowForm::onTakeHistoryClicked()
{
    board.closeOpenList();
    history.visible = true;
}

bool MainWindowForm::saveSettings(QString *why)
{
    return saveConfig(v, windowSettings(), why);
}

WindowSettings MainWindowForm::windowSettings() const
{
    WindowSettings w;
    w.top = top;
    w.left = left;
    w.width = width;
    w.height = height;
    w.minimized = minimized;
    w.panels.assign(panels.begin(), panels.end());
    return w;
}

bool MainWindowForm::loadSettings()
{
    WindowSettings w;
    const bool read = loadConfig(v, w);
    if (w.pollIntervalMs)
        pollTimer.intervalMs = *w.pollIntervalMs;
    // In the order the file gives them: each size runs the resize sequence.
    if (w.top)
        top = *w.top;
    if (w.height)
        setWindowHeight(*w.height);
    if (w.left)
        left = *w.left;
    if (w.width) {
        setWindowWidth(*w.width);
        v.iWinTop = top;
        v.iWinHeight = height;
        v.iWinLeft = left;
        v.iWinWidth = width;
    }
    if (!read)
        return false;
    std::vector<PanelSettings> settings = std::move(w.panels);
    if (!v.bFirstLoad) {
        // Only the first load creates or removes panels; a later one sets those there are.
        for (size_t p = settings.size(); p < panels.size(); ++p)
            settings.push_back(panels[p]);
        settings.resize(panels.size());
    }
    setPanels(settings);
    v.bFirstLoad = false;
    showSwitcherAvailable(false);
    arrangePanels();
    applyZOrder(v.lStayOnTop);
    return !v.sServerPath.isEmpty() || v.bTCPMode;
}

void MainWindowForm::setNote(const QString &note)
{
    statusNote = note;
}
