// What the links learn, reaching the display panels: the main window's form as their sink.

#include "frmMain.h"
#include "model/CodePage.h"
#include "model/Operator.h"
#include "model/Texts.h"
#include "model/Variables.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

void frmMain::mnuConnect_Click()
{
    if (!m_linkConnected)
        tcp.start();
    else
        tcp.stop();
}

void frmMain::connectionChanged(bool connected)
{
    m_linkConnected = connected;
    if (connected) {
        mnuConnect.caption = u"&Disconnect"_s;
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
    if (tcp.tablesComplete() && v.bPanelsLoaded)
        rebuildAllLists();
}

void frmMain::routesChanged(const Routes &routes)
{
    if (routes.source >= 0) {
        // One take: the panels on its output show the source it routed, at the end of the run.
        if (m_takeRun.keep(panels, routes.first, routes.source))
            showTakes();
        return;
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
        showRouted(p, k);
    }
}

void frmMain::inhibitsChanged()
{
    for (Panel &panel : panels)
        panel.resetSources(v.iNumInputs);
    if (tcp.tablesComplete() && v.bPanelsLoaded)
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
    if (!m_linkUpRunning || !tcp.tablesComplete()) {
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
        [this](int p, int row) { showRouted(p, row); });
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
