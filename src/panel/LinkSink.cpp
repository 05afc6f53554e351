// What the links learn, reaching the display panels: the main window's form as their sink.

#include "filelink/FileLink.h"
#include "frmMain.h"
#include "model/CodePage.h"
#include "model/Operator.h"
#include "model/Texts.h"
#include "model/Variables.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kHint = u"CLICK STAND BY SOURCE LABEL TO SELECT SOURCE"_s;

bool validOutput(const Variables &v, int channel)
{
    return channel >= 0 && channel < v.iNumOutputs;
}

// First position of the destination list that carries the channel, or -1.
int outputPosition(const Variables &v, int channel)
{
    const auto end = v.iOutputChannel.begin()
        + std::clamp<qsizetype>(v.iNumOutputs, 0, static_cast<qsizetype>(v.iOutputChannel.size()));
    const auto it = std::find(v.iOutputChannel.begin(), end, channel);
    return it == end ? -1 : static_cast<int>(it - v.iOutputChannel.begin());
}

} // namespace

void frmMain::mnuConnect_Click()
{
    if (!m_linkConnected)
        link().start();
    else
        link().stop();
}

void frmMain::connectionChanged(bool connected)
{
    m_linkConnected = connected;
    if (connected) {
        mnuConnect.caption = u"&Disconnect"_s;
        linkStatus.connected();
        showLinkStatus();
        return;
    }
    v.bPanelsLoaded = false;
    m_linkUpRunning = false;
    updateListTimer();
    ShowLinkState(false);
    mnuConnect.caption = u"&Connect"_s;
}

void frmMain::namesChanged(Names which, bool indexed)
{
    if (which == Names::Destinations) {
        int badChannel = -1;
        for (int p = 0; p < panelCount(); ++p) {
            Panel &panel = panels[static_cast<size_t>(p)];
            // An output at or beyond the list has no crosspoint record either.
            if (panel.iPanelOutput >= v.iNumOutputs) {
                badChannel = panel.iPanelOutput;
                panel.iPanelOutput = 0;
            }
            const auto it
                = std::find(v.iOutputChannel.begin(), v.iOutputChannel.end(), panel.iPanelOutput);
            if (it == v.iOutputChannel.end())
                continue;
            const int k = static_cast<int>(it - v.iOutputChannel.begin());
            panel.iPanelOutputIndex = static_cast<qint16>(k);
            if (showsSalvos(p))
                continue;
            panel.controls.frSourceBox.caption = u'['
                + QString::number(panel.iPanelOutput + 1).rightJustified(3, u'0') + u"] "_s
                + CodePage::decode(v.sOutputAlpha[static_cast<size_t>(k)]);
        }
        if (!indexed)
            return;
        if (badChannel >= 0)
            op.message(u"Ch. "_s + QString::number(badChannel + 1)
                    + u" is an invalid Output Channel.\rA new output channel needs to be selected"_s,
                u"Channel Error"_s, Operator::Icon::Critical);
    }
    for (Panel &panel : panels)
        panel.resetSources(v.iNumInputs);
    if (link().tablesComplete() && v.bPanelsLoaded)
        rebuildAllLists();
}

bool frmMain::routesChanged(const Routes &routes)
{
    if (routes.exchange == Exchange::WhenStandByTaken)
        return exchangeWhenStandByTaken();
    if (routes.source >= 0) {
        // One take: the panels on its output show the source it routed, at the end of the run.
        if (m_takeRun.keep(panels, routes.first, routes.source))
            showTakes();
        return true;
    }
    showTakes();
    for (int p = 0; p < panelCount(); ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        if (routes.count >= 0
            && (panel.iPanelOutput < routes.first
                || panel.iPanelOutput >= routes.first + routes.count))
            continue;
        bool ok = false;
        routedSource(p, &ok);
        if (!ok)
            continue;
        const XptRecord &r = v.tXptMap[static_cast<size_t>(panel.iPanelOutput)];
        if (r.byTieCount > 0) {
            if (r.byTieCount == r.byCount) {
                const int channel = r.iTie[0];
                const int index = channel >= 0 && channel < static_cast<int>(v.iOutputIndex.size())
                    ? v.iOutputIndex[static_cast<size_t>(channel)]
                    : -1;
                if (!showsSalvos(p))
                    panel.controls.lblCurrentInput.caption = CodePage::decode(v.outputName(index));
            }
            continue;
        }
        const int k = findRouted(p, r.iSource[0]);
        if (k < 0 || panel.iPanelCurrent == k)
            continue;
        const int before = channelOfRow(p, panel.iPanelCurrent);
        showRouted(p, k);
        noteRouted(p, before, r.iSource[0]);
    }
    return true;
}

void frmMain::inhibitsChanged()
{
    for (Panel &panel : panels)
        panel.resetSources(v.iNumInputs);
    if (link().tablesComplete() && v.bPanelsLoaded)
        rebuildAllLists();
}

void frmMain::salvosChanged()
{
    // Salvo mode reads the salvo tables when it shows them.
}

void frmMain::tablesArrived()
{
    if (!v.bPanelsLoaded && !m_linkUpRunning)
        refreshPanelsOnLinkUp();
}

void frmMain::changesSettled()
{
    showDueCaptions();
    const int badChannel = std::exchange(m_badChannel, -1);
    const bool inhibitsReread = std::exchange(m_inhibitsReread, false);
    if (badChannel >= 0)
        reportBadChannel(badChannel);
    else if (inhibitsReread)
        rebuildListsInTurns();
}

void frmMain::linkStateChanged(bool up)
{
    ShowLinkState(up);
    linkStatus.switcherLink(up);
    showLinkStatus();
}

void frmMain::connectionStarted()
{
    linkStatus.connecting();
    tmrReconnect.enabled = false;
    showLinkStatus();
}

void frmMain::connectionLost(Loss why)
{
    linkStatus.lost(why, v.bTCPMode && v.bAutoReconnect);
    tmrReconnect.enabled = linkStatus.reconnectIn() > 0;
    showLinkStatus();
}

void frmMain::tmrReconnect_Timer()
{
    // Reconnecting turned off, or the link switched to file mode, meanwhile.
    if (!v.bTCPMode || !v.bAutoReconnect) {
        tmrReconnect.enabled = false;
        return;
    }
    const bool due = linkStatus.tick();
    tmrReconnect.enabled = linkStatus.reconnectIn() > 0;
    showLinkStatus();
    if (due)
        tcp.Reconnect();
}

void frmMain::followLinkStatus()
{
    if (v.bTCPMode) {
        // A server whose link was down from the start never reported a change of it.
        if (tcp.bConnected && tcp.bSwitcherLinkDown
            && linkStatus.state() != LinkStatus::State::SwitcherLinkDown)
            linkStatus.switcherLink(false);
    } else if (v.bFilesRead && !files.bServerLost) {
        const quint64 seen = files.changesSeen();
        linkStatus.filesPolled(
            seen != m_fileChangesSeen, takes.anyPending(), files.byServerStatus == 1);
        m_fileChangesSeen = seen;
    }
    showLinkStatus();
}

void frmMain::showLinkStatus()
{
    statusLightColor = linkStatus.color();
    statusReason = linkStatus.reason();
    const bool stale = !linkStatus.up();
    for (Panel &panel : panels)
        panel.controls.lblCurrentInput.stale = stale;
}

void frmMain::passwordWanted()
{
    applyZOrder(Variables::kNotOnTop);
    op.showModal(Operator::Window::SwitcherPassword);
    applyZOrder(v.lStayOnTop);
}

void frmMain::refreshPanelsOnLinkUp()
{
    for (Panel &panel : panels)
        panel.linkUpDue = true;
    m_linkUpRunning = true;
    continueLinkUpRefresh();
}

void frmMain::continueLinkUpRefresh()
{
    // Tables asked for again meanwhile: the refresh starts afresh once they are all here.
    if (!m_linkUpRunning || !link().tablesComplete()) {
        m_linkUpRunning = false;
        updateListTimer();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    for (int p = 0; p < panelCount(); ++p) {
        if (!panels[static_cast<size_t>(p)].linkUpDue)
            continue;
        if (listSliceMs > 0 && done >= kListsAtOnce && clock.elapsed() >= listSliceMs) {
            updateListTimer();
            return;
        }
        panels[static_cast<size_t>(p)].linkUpDue = false;
        loadPanelOnLinkUp(p);
        ++done;
    }
    m_linkUpRunning = false;
    updateListTimer();
    v.bPanelsLoaded = true;
    caption = Texts::kTitleServerModule;
}

void frmMain::loadPanelOnLinkUp(int p)
{
    LoadInputCombo(p);
    bool ok = false;
    routedSource(p, &ok);
    if (!ok || showsSalvos(p))
        return;
    Panel &panel = panels[static_cast<size_t>(p)];
    const XptRecord &r = v.tXptMap[static_cast<size_t>(panel.iPanelOutput)];
    DisplayPanel &c = panel.controls;
    if (r.byCount == 0) {
        // Nothing routed: the panel shows its off position.
        const int off = panel.iPanelOffIndex;
        const QString name
            = v.hasOffSource() ? Texts::kOff : CodePage::decode(panel.sPanelSource.value(off));
        c.lblCurrentInput.caption = name;
        c.lblPreset.caption = name;
        c.cmboSourceSelect.listIndex = listIndexOfRow(p, off);
        return;
    }
    if (r.byTieCount == r.byCount) {
        // Fed from another destination: its name stands for the source.
        const int channel = r.iTie[0];
        const int index = channel >= 0 && channel < static_cast<int>(v.iOutputIndex.size())
            ? v.iOutputIndex[static_cast<size_t>(channel)]
            : -1;
        c.lblCurrentInput.caption = CodePage::decode(v.outputName(index));
        return;
    }
    const int k = findRouted(p, r.iSource[0]);
    if (k < 0)
        return;
    panel.iPanelCurrent = static_cast<qint16>(k);
    panel.iPanelPreset = static_cast<qint16>(k);
    c.lblCurrentInput.caption = CodePage::decode(panel.sPanelSource(k));
    c.lblPreset.caption = c.lblCurrentInput.caption;
    c.cmboSourceSelect.listIndex = listIndexOfRow(p, k);
}

void frmMain::rebuildAllLists()
{
    for (int p = 0; p < panelCount(); ++p)
        LoadInputCombo(p);
}

void frmMain::showRouted(int p, int k)
{
    Panel &panel = panels[static_cast<size_t>(p)];
    if (panel.bPresetExchange)
        panel.iPanelPreset = panel.iPanelCurrent;
    panel.iPanelCurrent = static_cast<qint16>(k);
    if (showsSalvos(p))
        return;
    panel.captionDue = true;
    m_anyCaptionDue = true;
}

void frmMain::showTakes()
{
    m_takeRun.apply(
        panels, [this](int p, int source) { return findRouted(p, source); },
        [this](int p, int row) {
            const int before = channelOfRow(p, panels[static_cast<size_t>(p)].iPanelCurrent);
            showRouted(p, row);
            noteRouted(p, before, channelOfRow(p, row));
        });
}

void frmMain::showDueCaptions()
{
    showTakes();
    m_takeRun.end();
    if (!m_anyCaptionDue)
        return;
    m_anyCaptionDue = false;
    const bool updating = v.bUpdating;
    v.bUpdating = true;
    for (int p = 0; p < panelCount(); ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        if (!panel.captionDue)
            continue;
        panel.captionDue = false;
        if (showsSalvos(p))
            continue;
        panel.controls.cmboSourceSelect.listIndex = listIndexOfRow(p, panel.iPanelPreset);
        panel.controls.lblCurrentInput.caption = rowText(p, panel.iPanelCurrent);
        panel.controls.lblPreset.caption = standByText(p);
    }
    v.bUpdating = updating;
}

// --- the file link: whole tables read at a time ---

LinkSink::Filled frmMain::tablesRead()
{
    const int count = panelCount();
    int badChannel = -1;
    for (Panel &panel : panels) {
        if (validOutput(v, panel.iPanelOutput)) {
            const int j = outputPosition(v, panel.iPanelOutput);
            if (j >= 0)
                panel.iPanelOutputIndex = static_cast<qint16>(j);
        } else {
            badChannel = panel.iPanelOutput;
            panel.iPanelOutput = 0;
        }
    }
    if (badChannel >= 0) {
        reportBadChannel(badChannel);
        if (!v.bLoggedIn)
            return Filled::LoggedOut;
    }

    // The login and setup screen after a bad channel may have removed panels.
    const int now = std::min(count, panelCount());
    for (int p = 0; p < now; ++p) {
        bool ok = false;
        const int routed = routedSource(p, &ok);
        if (!ok)
            return Filled::NoRecord;
        panels[static_cast<size_t>(p)].iPanelInput = static_cast<qint16>(routed);
    }
    for (int p = 0; p < now; ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        const int k = findRouted(p, panel.iPanelInput);
        if (k >= 0) {
            panel.iPanelCurrent = static_cast<qint16>(k);
            panel.iPanelPreset = static_cast<qint16>(k);
            LabelPanel(p);
        }
        LoadInputCombo(p);
    }
    statusText[0] = v.sServerPath;
    return Filled::Done;
}

bool frmMain::exchangeWhenStandByTaken()
{
    const int count = panelCount();
    int reloadPanel = -1;
    for (int p = 0; p < count; ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        if (!validOutput(v, panel.iPanelOutput)) {
            m_badChannel = panel.iPanelOutput;
            panel.iPanelOutput = 0;
            continue;
        }
        bool ok = false;
        const int routed = routedSource(p, &ok);
        if (!ok)
            return false;
        // The stand-by source went on air: the one it replaced is the next stand-by.
        if (panel.bPresetExchange && channelOfRow(p, panel.iPanelPreset) == routed) {
            const int current = panel.iPanelCurrent;
            const bool currentIsOff = current == panel.iPanelOffIndex;
            if (currentIsOff || !panel.sPanelSource.value(current).startsWith('{')) {
                panel.iPanelPreset = static_cast<qint16>(current);
                if (!showsSalvos(p))
                    panel.controls.cmboSourceSelect.listIndex = listIndexOfRow(p, current);
            } else {
                reloadPanel = p;
            }
        }
    }
    for (int p = 0; p < count; ++p) {
        bool ok = false;
        const int routed = routedSource(p, &ok);
        if (!ok)
            return false;
        Panel &panel = panels[static_cast<size_t>(p)];
        const int before = panel.iPanelInput;
        panel.iPanelInput = static_cast<qint16>(routed);
        noteRouted(p, before, routed);
    }
    for (int p = 0; p < count; ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        const int k = findRouted(p, panel.iPanelInput);
        if (k < 0)
            continue;
        panel.iPanelCurrent = static_cast<qint16>(k);
        if (showsSalvos(p))
            continue;
        DisplayPanel &c = panel.controls;
        c.lblCurrentInput.caption = CodePage::decode(panel.sPanelSource(k));
        c.cmboSourceSelect.listIndex = listIndexOfRow(p, panel.iPanelPreset);
        c.lblPreset.caption = standByText(p);
    }
    if (reloadPanel >= 0)
        LoadInputCombo(reloadPanel);
    return true;
}

bool frmMain::namesReread(bool afterLoss)
{
    const int count = panelCount();
    // Every list is rebuilt here and now: none is left for later.
    for (Panel &panel : panels)
        panel.listDue = false;
    updateListTimer();
    for (int p = 0; p < count; ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        if (validOutput(v, panel.iPanelOutput)) {
            const int j = outputPosition(v, panel.iPanelOutput);
            if (j >= 0)
                panel.iPanelOutputIndex = static_cast<qint16>(j);
            LoadInputCombo(p);
        } else {
            m_badChannel = panel.iPanelOutput;
            panel.iPanelOutput = 0;
        }
    }
    for (int p = 0; p < count; ++p) {
        bool ok = false;
        const int routed = routedSource(p, &ok);
        if (!ok)
            return false;
        const int k = findRouted(p, routed);
        if (k < 0)
            continue;
        Panel &panel = panels[static_cast<size_t>(p)];
        panel.iPanelCurrent = static_cast<qint16>(k);
        // After a loss of the server the stand-by sources start afresh.
        if (afterLoss)
            panel.iPanelPreset = static_cast<qint16>(k);
        LabelPanel(p);
    }
    return true;
}

void frmMain::serverStatusRead(bool switcherLinkUp, bool firstRead)
{
    if (firstRead) {
        m_fileChangesSeen = files.changesSeen();
        linkStatus.switcherLink(switcherLinkUp);
        showLinkStatus();
    }
    if (firstRead)
        caption = switcherLinkUp ? Texts::kTitleConnected : Texts::kTitleNotConnected;
    else if (switcherLinkUp && caption != Texts::kTitleConnected)
        caption = Texts::kTitleConnected;
    else if (!switcherLinkUp && caption == Texts::kTitleConnected)
        caption = Texts::kTitleNotConnected;
}

void frmMain::serverLost()
{
    linkStatus.filesLost();
    showLinkStatus();
    caption = Texts::kTitleNotConnected;
    statusText[1] = u"Serial Link (NC) "_s;
    statusText[0] = u"No Server Detected "_s;
}

void frmMain::serverBack(bool afterLoss)
{
    statusText[0] = v.sServerPath;
    // Back from a loss: the switcher link is no longer reported down.
    if (afterLoss)
        statusText[1] = kHint;
}

// --- source lists rebuilt in turns ---

// The channel message, then the login and, for an operator who may, the setup screen.
void frmMain::reportBadChannel(int channel)
{
    op.message(u"Ch. "_s + QString::number(channel + 1) + u" is an invalid Output Channel.\r"_s
            + u"Please select a new output channel"_s,
        u"Channel Error"_s, Operator::Icon::Critical);
    applyZOrder(Variables::kNotOnTop);
    v.loginMode.clear();
    if (askLogin())
        openSetupScreen();
    applyZOrder(v.lStayOnTop);
}

void frmMain::rebuildListsInTurns()
{
    for (Panel &panel : panels)
        panel.listDue = true;
    rebuildDueLists();
}

void frmMain::rebuildDueLists()
{
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    for (int p = 0; p < panelCount(); ++p) {
        if (!panels[static_cast<size_t>(p)].listDue)
            continue;
        if (listSliceMs > 0 && done >= kListsAtOnce && clock.elapsed() >= listSliceMs)
            break;
        panels[static_cast<size_t>(p)].listDue = false;
        LoadInputCombo(p);
        ++done;
    }
    updateListTimer();
}

bool frmMain::anyListDue() const
{
    return std::any_of(
        panels.cbegin(), panels.cend(), [](const Panel &panel) { return panel.listDue; });
}

void frmMain::updateListTimer()
{
    tmrListRebuild.enabled = m_linkUpRunning || anyListDue();
}

void frmMain::tmrListRebuild_Timer()
{
    if (m_linkUpRunning)
        continueLinkUpRefresh();
    else
        rebuildDueLists();
}

void frmMain::pollTimer_Timer()
{
    // The poll waits on the operator at times (login, the server's password); ticks that fall
    // due meanwhile are skipped rather than stacked. What the link keeps for after the tick
    // waits on the operator while the poll goes on.
    if (m_inTick)
        return;
    m_inTick = true;
    link().tick();
    followLinkStatus();
    expireTakes();
    writeTakeLog();
    m_inTick = false;
    link().showDueMessages();
}
