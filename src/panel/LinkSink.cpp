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
        // One take: the panels on its output show the source it routed. Of a run of takes
        // only the last ones on an output can show, so the run's takes are kept and reach the
        // panels together at its end.
        if (panelsOnOutput(routes.first).empty())
            return;
        m_pendingTakes.push_back({routes.first, routes.source});
        if (m_pendingTakes.size() >= kMaxPendingTakes)
            applyPendingTakes();
        return;
    }
    applyPendingTakes();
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

void frmMain::applyPendingTakes()
{
    if (m_pendingTakes.empty())
        return;
    // From the last take back, each panel looks for the last source of its output that its
    // table lists and, with preset exchange, the one before: as if every take had been shown
    // in turn, with its in-use source going to stand-by at the next.
    TakeScratch &t = m_takeScratch;
    panelsOnOutput(0); // the index of the run, as the takes were kept by it
    t.panels.resize(panels.size());
    t.remaining.resize(m_outputIndex.first.size(), -1);
    t.outputs.clear();
    for (auto take = m_pendingTakes.crbegin(); take != m_pendingTakes.crend(); ++take) {
        const size_t o = static_cast<size_t>(take->output);
        if (o >= t.remaining.size())
            continue;
        int &remaining = t.remaining[o];
        if (remaining == 0)
            continue;
        const std::span<const int> onOutput = panelsOnOutput(take->output);
        if (remaining < 0) {
            remaining = static_cast<int>(onOutput.size());
            t.outputs.push_back(take->output);
            for (const int p : onOutput) {
                t.panels[static_cast<size_t>(p)]
                    = {panels[static_cast<size_t>(p)].bPresetExchange ? 2 : 1, 0, {}};
            }
        }
        for (const int p : onOutput) {
            TakeScratch::Panel &found = t.panels[static_cast<size_t>(p)];
            if (found.count == found.wanted)
                continue;
            const int k = findRouted(p, take->source);
            if (k < 0)
                continue;
            found.rows[static_cast<size_t>(found.count++)] = k;
            if (found.count == found.wanted)
                --remaining;
        }
    }
    m_pendingTakes.clear();
    for (const int o : t.outputs) {
        t.remaining[static_cast<size_t>(o)] = -1;
        for (const int p : panelsOnOutput(o)) {
            const TakeScratch::Panel &found = t.panels[static_cast<size_t>(p)];
            if (found.count == 0)
                continue;
            // The take before the last one, if any, is shown first.
            if (found.count == 2)
                showRouted(p, found.rows[1]);
            showRouted(p, found.rows[0]);
        }
    }
}

void frmMain::showDueCaptions()
{
    applyPendingTakes();
    // The next take starts a new run: the panels may have changed meanwhile.
    m_outputIndex.checked = false;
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

std::span<const int> frmMain::panelsOnOutput(int output)
{
    OutputIndex &index = m_outputIndex;
    if (!index.checked || index.outputs.size() != panels.size()) {
        // Once a run of takes, against every panel's output as it is now.
        bool same = index.outputs.size() == panels.size();
        for (size_t p = 0; same && p < panels.size(); ++p)
            same = index.outputs[p] == panels[p].iPanelOutput;
        if (!same) {
            index.outputs.resize(panels.size());
            int highest = -1;
            for (size_t p = 0; p < panels.size(); ++p) {
                index.outputs[p] = panels[p].iPanelOutput;
                highest = std::max<int>(highest, panels[p].iPanelOutput);
            }
            // Counted per output, then placed: the panels of each output in their order.
            index.first.assign(static_cast<size_t>(highest) + 2, 0);
            for (const qint16 o : index.outputs) {
                if (o >= 0)
                    ++index.first[static_cast<size_t>(o) + 1];
            }
            for (size_t o = 1; o < index.first.size(); ++o)
                index.first[o] += index.first[o - 1];
            index.panels.assign(static_cast<size_t>(index.first.back()), 0);
            std::vector<int> next(index.first.begin(), index.first.end() - 1);
            for (size_t p = 0; p < index.outputs.size(); ++p) {
                const qint16 o = index.outputs[p];
                if (o >= 0)
                    index.panels[static_cast<size_t>(next[static_cast<size_t>(o)]++)]
                        = static_cast<int>(p);
            }
        }
        index.checked = true;
    }
    if (output < 0 || static_cast<size_t>(output) + 1 >= index.first.size())
        return {};
    const size_t o = static_cast<size_t>(output);
    return std::span<const int>(index.panels)
        .subspan(static_cast<size_t>(index.first[o]),
            static_cast<size_t>(index.first[o + 1] - index.first[o]));
}
