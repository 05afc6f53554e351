// Start-up and shutdown of the main window.

#include "MainWindowForm.h"
#include "model/ConfigFile.h"
#include "model/Operator.h"
#include "model/ProgramDirectory.h"
#include "model/Texts.h"
#include "model/Variables.h"

#include <QDebug>
#include <QDir>

using namespace Qt::StringLiterals;

// Calls initialise first, which loads the settings and starts the session, and only then lays out
// the window. The panel holder fills the window above the status bar, the scroll bar sits on the
// right edge, and the poll timer starts last.
void MainWindowForm::onLoad()
{
    initialise();
    panelHolder.backColor = kPanelBackColor;
    panelHolder.left = 0;
    panelHolder.top = 0;
    panelHolder.width = scaleWidth();
    panelHolder.height = scaleHeight() - kStatusBarHeight;
    scrollBar.top = 0;
    scrollBar.left = scaleWidth() - scrollBar.width;
    pollTimer.enabled = true;
    // The setup screen keeps its state from here on; it comes with the setup work.
}

void MainWindowForm::Show()
{
    onResize();
}

void MainWindowForm::initialise()
{
    // Ends the directory with the platform separator, so that names appended to sAppPath, such as
    // the take log's "takes.log", land inside the program directory.
    QString dir = programDirectory();
    const QChar separator = QDir::separator();
    if (!dir.endsWith(separator))
        dir += separator;
    v.sAppPath = dir;

    v.lStayOnTop = Variables::kStayOnTop;
    v.iColorInUse = 12;
    v.iColorStandBy = 8;
    v.bLoggedIn = false;
    v.bFirstLoad = true;
    v.bPanelsLoaded = false;
    // No panel's list is open; closeOpenList returns at once on this value.
    v.iComboPanel = Variables::kNoComboPanel;

    // The model is dimensioned before each panel's source tables are sized to its input count.
    v.dimensionStartModel();
    for (Panel &panel : panels) {
        panel.sourceNames.resize(v.iNumInputs);
        panel.sourceChannels.resize(v.iNumInputs);
    }
    v.iIPPollPeriod = 1;
    v.iIPTimeOut = 30;
    v.sIPAddress = u"0.0.0.0"_s;
    v.lIPPort = 1250;

    DisplayPanel &first = panels.front().controls;
    first.panelFrame.backColor = kPanelBackColor;
    first.standByLabel.backColor = kPanelBackColor;
    first.inUseHeading.backColor = kPanelBackColor;
    first.standByHeading.backColor = kPanelBackColor;
    first.inUseLabel.backColor = kPanelBackColor;
    first.takeCaption.backColor = kPanelBackColor;

    v.iFormWidth = kMinWidth;
    applyZOrder(Variables::kStayOnTop);

    // The second panel is created before the panels are arranged and labelled. labelPanel(1)
    // relies on it, and the loops below still guard by panelCount().
    createPanel(1);
    showSwitcherAvailable(false);
    light.show();
    arrangePanels();
    labelPanel(0);
    labelPanel(1);

    v.iRefreshRate = 100;
    pollTimer.intervalMs = 100;
    v.iTimeOut = 50;
    // At a 100 ms poll there are 1000 / 100 = 10 polls a second; times iTimeOut 50 that gives 500.
    v.iTimeOutCount = (1000 / 100) * 50;
    for (int p = 0; p < 2 && p < panelCount(); ++p) {
        panels[static_cast<size_t>(p)].hideInhibits = true;
        panels[static_cast<size_t>(p)].allowControl = u"Yes"_s;
    }
    setWindowWidth(kStartWidth);
    v.iWinTop = 1750;
    v.iWinHeight = 3400;
    v.iWinLeft = 600;
    v.iWinWidth = width;

    // The defaults above are set before the settings load. The result then picks between the
    // configured and the unconfigured start.
    const bool configured = loadSettings();
    largeTextItem.checked = v.bLargeText;
    if (configured)
        configuredStart();
    else
        unconfiguredStart();
}

void MainWindowForm::configuredStart()
{
    const bool tcp = session.mode() == LinkSession::Mode::Tcp;
    // When the session starts, the connect item is enabled only in TCP mode, and none of the
    // failure handling below runs.
    if (session.start()) {
        connectItem.enabled = tcp;
        return;
    }
    op.message(u"Error Reading VEQ System Server Files."_s, u"Error Reading File"_s,
        Operator::Icon::Critical);
    v.sServerPath.clear();
    statusText[0] = u"Server not available (NC) "_s;
    caption = Texts::kTitleNotConnected;
    session.markServerLost();
    for (int p = 0; p < 2 && p < panelCount(); ++p)
        panels[static_cast<size_t>(p)].markNoSystem();
    // With a password set, the setup screen opens only after a successful login. A refused login
    // restores the stay-on-top choice from the settings and ends here.
    if (!v.sPassword.isEmpty() && !askLogin()) {
        applyZOrder(v.lStayOnTop);
        return;
    }
    openSetupScreen();
}

void MainWindowForm::unconfiguredStart()
{
    // The window stays off top while the message and the first login are shown. Stay-on-top is
    // applied again only after setup opens and the session starts.
    v.iFormHeight = 6800;
    setWindowWidth(kStartWidth);
    applyZOrder(Variables::kNotOnTop);
    op.message(u"System Not Yet Configured.\rPlease specify a User name and Password then set the\r"
               u"VEQ hubrix location and destination to be controlled"_s,
        u"Configuration Error"_s, Operator::Icon::Exclamation);
    for (int p = 0; p < 2 && p < panelCount(); ++p)
        panels[static_cast<size_t>(p)].markNoSystem();
    for (Panel &p : panels)
        showNoSystem(p.controls);
    op.login(Operator::Login::FirstUser);
    openSetupScreen();
    session.start();
    applyZOrder(Variables::kStayOnTop);
    v.bFirstLoad = false;
    arrangePanels();
}

void MainWindowForm::onUnload()
{
    shutDown();
}

void MainWindowForm::shutDown()
{
    // A save that fails is never silent: every change since the last save is lost with it.
    QString why;
    // A message is shown only when the save fails and gives a reason.
    if (!saveSettings(&why) && !why.isEmpty()) {
        qCritical().noquote() << "Error Writing Vazodado.ini File:" << why;
        op.message(u"Error Writing Vazodado.ini File\r"_s + why, u"Error Writing File"_s,
            Operator::Icon::Critical);
    }
    // Settings are saved and the poll timer stopped before the takes are shut down, and closing is
    // requested last.
    pollTimer.enabled = false;
    // The takes since the last poll go to the log too; its thread writes them before it ends.
    takes.shutDown();
    closeRequested = true;
}
