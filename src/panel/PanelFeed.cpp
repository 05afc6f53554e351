// The panels following the switcher: what the link session learns reaches the panels' source
// tables, lists and labels here.

#include "PanelFeed.h"

#include "model/CodePage.h"
#include "model/Operator.h"
#include "model/Texts.h"
#include "model/Variables.h"
#include "session/LinkSession.h"

#include <QElapsedTimer>

#include <algorithm>
#include <numeric>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

bool validOutput(const Variables &v, int channel)
{
    return channel >= 0 && channel < v.iNumOutputs;
}

// First position of the destination list that carries the channel, or -1.
int outputPosition(const Variables &v, int channel)
{
    // The search ends at iNumOutputs or the table's size, whichever is less: with 4 outputs and 6
    // entries only the first 4 are searched.
    const auto end = v.iOutputChannel.begin()
        + std::clamp<qsizetype>(v.iNumOutputs, 0, static_cast<qsizetype>(v.iOutputChannel.size()));
    const auto it = std::find(v.iOutputChannel.begin(), end, channel);
    return it == end ? -1 : static_cast<int>(it - v.iOutputChannel.begin());
}

// A name the server gives a source it does not want offered.
bool notOffered(const QByteArray &name)
{
    return name.startsWith('{');
}

} // namespace

PanelFeed::PanelFeed(Variables &vars, Operator &oper, LinkSession &session,
    std::vector<Panel> &panels, Window &window)
    : v(vars), op(oper), m_session(session), panels(panels), m_window(window)
{
    // The panels are the board's own vector, held by reference, so board and feed work on the same
    // panels; subscribing here sends session events to the feed from construction on.
    m_session.subscribe(*this);
}

int PanelFeed::panelCount() const
{
    return static_cast<int>(panels.size());
}

void PanelFeed::namesChanged(Names which, bool indexed)
{
    if (which == Names::Destinations) {
        int badChannel = -1;
        for (int p = 0; p < panelCount(); ++p) {
            Panel &panel = panels[static_cast<size_t>(p)];
            // An output at or beyond the list has no crosspoint record either.
            if (panel.outputChannel >= v.iNumOutputs) {
                badChannel = panel.outputChannel;
                panel.outputChannel = 0;
            }
            // The whole channel table is searched; a channel it lacks leaves the panel's list
            // position and caption as they were.
            const auto it
                = std::find(v.iOutputChannel.begin(), v.iOutputChannel.end(), panel.outputChannel);
            if (it == v.iOutputChannel.end())
                continue;
            const int k = static_cast<int>(it - v.iOutputChannel.begin());
            panel.outputListPosition = static_cast<qint16>(k);
            if (v.panelShowsSalvos(p))
                continue;
            // The caption is the 1-based channel in three digits, then the name: output channel 4
            // reads "[005] " followed by its name.
            panel.controls.panelFrame.caption = u'['
                + QString::number(panel.outputChannel + 1).rightJustified(3, u'0') + u"] "_s
                + CodePage::decode(v.sOutputAlpha[static_cast<size_t>(k)]);
        }
        // Not indexed: no message, and the sources are not reset.
        if (!indexed)
            return;
        if (badChannel >= 0)
            op.message(u"Ch. "_s + QString::number(badChannel + 1)
                    + u" is an invalid Output Channel.\rA new output channel needs to be selected"_s,
                u"Channel Error"_s, Operator::Icon::Critical);
    }
    // Each panel's source table is reset to the input count; lists are rebuilt only once all
    // tables are in and the panels are loaded, otherwise the link-up refresh builds them.
    for (Panel &panel : panels)
        panel.resetSources(v.iNumInputs);
    if (m_session.tablesComplete() && v.bPanelsLoaded)
        rebuildAllLists();
}

bool PanelFeed::routesChanged(const Routes &routes)
{
    // Panels may have moved to other outputs since the last run of changes.
    if (!std::exchange(m_outputsWatched, true))
        m_window.watchPanelOutputs();
    if (routes.exchange == Exchange::WhenStandByTaken)
        return exchangeWhenStandByTaken();
    if (routes.source >= 0) {
        // One take: the panels on its output show the source it routed, at the end of the run.
        if (m_takeRun.keep(panels, routes.first, routes.source))
            showTakes();
        return true;
    }
    // A wider change first shows the collected takes, so that they come before what follows.
    showTakes();
    for (int p = 0; p < panelCount(); ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        // A count below 0 means every output; otherwise only outputs first to first + count - 1,
        // e.g. first 8 and count 4 cover 8 to 11.
        if (routes.count >= 0
            && (panel.outputChannel < routes.first
                || panel.outputChannel >= routes.first + routes.count))
            continue;
        bool ok = false;
        // Only ok is used here: a panel whose output has no record is skipped.
        panels[static_cast<size_t>(p)].routedSource(v, &ok);
        if (!ok)
            continue;
        const XptRecord &r = v.tXptMap[static_cast<size_t>(panel.outputChannel)];
        // A destination fed by ties shows the tied destination's name, and only when every route
        // on it is a tie; the panel's rows stay as they are.
        if (r.byTieCount > 0) {
            if (r.byTieCount == r.byCount) {
                const int channel = r.iTie[0];
                const int index = channel >= 0 && channel < static_cast<int>(v.iOutputIndex.size())
                    ? v.iOutputIndex[static_cast<size_t>(channel)]
                    : -1;
                if (!v.panelShowsSalvos(p))
                    panel.controls.inUseLabel.caption = CodePage::decode(v.outputName(index));
            }
            continue;
        }
        const int k = panels[static_cast<size_t>(p)].findRouted(r.iSource[0]);
        // A source missing from the panel's table, or one already on its on-air row, changes
        // nothing.
        if (k < 0 || panel.inUseRow == k)
            continue;
        showRouted(p, k);
    }
    return true;
}

void PanelFeed::inhibitsChanged()
{
    for (Panel &panel : panels)
        panel.resetSources(v.iNumInputs);
    if (m_session.tablesComplete() && v.bPanelsLoaded)
        rebuildAllLists();
}

void PanelFeed::tablesArrived()
{
    // The first arrival after the panels were marked unloaded starts the link-up refresh; a
    // refresh already running is left to go on.
    if (!v.bPanelsLoaded && !m_linkUpRunning)
        refreshPanelsOnLinkUp();
}

void PanelFeed::changesSettled()
{
    m_outputsWatched = false;
    showDueCaptions();
    // Both flags are read and cleared, so a bad channel is reported in place of a pending inhibit
    // rebuild, and that rebuild does not wait for a later run.
    const int badChannel = std::exchange(m_badChannel, -1);
    const bool inhibitsReread = std::exchange(m_inhibitsReread, false);
    if (badChannel >= 0)
        m_window.reportBadChannel(badChannel);
    else if (inhibitsReread)
        rebuildListsInTurns();
}

void PanelFeed::refreshPanelsOnLinkUp()
{
    for (Panel &panel : panels)
        panel.linkUpDue = true;
    m_linkUpRunning = true;
    continueLinkUpRefresh();
}

void PanelFeed::continueLinkUpRefresh()
{
    // Tables asked for again meanwhile: the refresh starts afresh once they are all here.
    if (!m_linkUpRunning || !m_session.tablesComplete()) {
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
        // Each turn loads at least kListsAtOnce panels, then ends once listSliceMs has passed; a
        // slice of 0 or less loads every due panel in one turn.
        if (listSliceMs > 0 && done >= kListsAtOnce && clock.elapsed() >= listSliceMs) {
            updateListTimer();
            return;
        }
        // The due mark goes before loading, so a panel is not loaded twice if a later turn
        // resumes.
        panels[static_cast<size_t>(p)].linkUpDue = false;
        loadPanelOnLinkUp(p);
        ++done;
    }
    m_linkUpRunning = false;
    updateListTimer();
    // Only when no panel is left due do the panels count as loaded.
    v.bPanelsLoaded = true;
    m_window.panelsLoaded();
}

void PanelFeed::loadPanelOnLinkUp(int p)
{
    loadSourceList(p);
    bool ok = false;
    panels[static_cast<size_t>(p)].routedSource(v, &ok);
    // Without a crosspoint record, or on a panel showing salvos, only the list is loaded.
    if (!ok || v.panelShowsSalvos(p))
        return;
    Panel &panel = panels[static_cast<size_t>(p)];
    const XptRecord &r = v.tXptMap[static_cast<size_t>(panel.outputChannel)];
    DisplayPanel &c = panel.controls;
    if (r.byCount == 0) {
        // Nothing routed: the panel shows its off position.
        const int off = panel.offRow;
        // A switcher with an OFF source shows the fixed OFF text; otherwise the stored name of the
        // panel's off row.
        const QString name
            = v.hasOffSource() ? Texts::kOff : CodePage::decode(panel.sourceNames.value(off));
        c.inUseLabel.caption = name;
        c.standByLabel.caption = name;
        c.sourceList.listIndex = panels[static_cast<size_t>(p)].listIndexOfRow(off);
        return;
    }
    if (r.byTieCount == r.byCount) {
        // Fed from another destination: its name stands for the source.
        const int channel = r.iTie[0];
        const int index = channel >= 0 && channel < static_cast<int>(v.iOutputIndex.size())
            ? v.iOutputIndex[static_cast<size_t>(channel)]
            : -1;
        c.inUseLabel.caption = CodePage::decode(v.outputName(index));
        return;
    }
    // The first routed source picks the row, and both in-use and stand-by move to it.
    const int k = panels[static_cast<size_t>(p)].findRouted(r.iSource[0]);
    if (k < 0)
        return;
    panel.inUseRow = static_cast<qint16>(k);
    panel.standByRow = static_cast<qint16>(k);
    c.inUseLabel.caption = CodePage::decode(panel.sourceNames(k));
    c.standByLabel.caption = c.inUseLabel.caption;
    c.sourceList.listIndex = panels[static_cast<size_t>(p)].listIndexOfRow(k);
}

void PanelFeed::rebuildAllLists()
{
    for (int p = 0; p < panelCount(); ++p)
        loadSourceList(p);
}

void PanelFeed::showRouted(int p, int k)
{
    Panel &panel = panels[static_cast<size_t>(p)];
    // With preset exchange the source leaving air becomes the stand-by.
    if (panel.presetExchange)
        panel.standByRow = panel.inUseRow;
    panel.inUseRow = static_cast<qint16>(k);
    if (v.panelShowsSalvos(p))
        return;
    // Captions are not set here: the mark makes showDueCaptions set them when the run of changes
    // settles, once per panel however many changes touched it.
    panel.captionDue = true;
    m_anyCaptionDue = true;
}

void PanelFeed::showTakes()
{
    // Each collected take finds its source's row in its panel's table and is shown through
    // showRouted.
    m_takeRun.apply(
        panels,
        [this](int p, int source) { return panels[static_cast<size_t>(p)].findRouted(source); },
        [this](int p, int row) { showRouted(p, row); });
}

void PanelFeed::showDueCaptions()
{
    showTakes();
    // The run of takes closes only after the collected takes have been applied.
    m_takeRun.end();
    if (!m_anyCaptionDue)
        return;
    m_anyCaptionDue = false;
    for (int p = 0; p < panelCount(); ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        if (!panel.captionDue)
            continue;
        panel.captionDue = false;
        if (v.panelShowsSalvos(p))
            continue;
        panel.controls.sourceList.listIndex
            = panels[static_cast<size_t>(p)].listIndexOfRow(panel.standByRow);
        // List selection, in-use and stand-by labels are set from the panel's rows.
        panel.controls.inUseLabel.caption = panels[static_cast<size_t>(p)].rowText(panel.inUseRow);
        panel.controls.standByLabel.caption = panels[static_cast<size_t>(p)].standByText();
    }
}

LinkSink::Filled PanelFeed::tablesRead()
{
    const int count = panelCount();
    int badChannel = -1;
    // A panel whose output is outside the destination count falls back to output 0; only the last
    // such channel is reported.
    for (Panel &panel : panels) {
        if (validOutput(v, panel.outputChannel)) {
            const int j = outputPosition(v, panel.outputChannel);
            if (j >= 0)
                panel.outputListPosition = static_cast<qint16>(j);
        } else {
            badChannel = panel.outputChannel;
            panel.outputChannel = 0;
        }
    }
    if (badChannel >= 0) {
        m_window.reportBadChannel(badChannel);
        // When the operator is not logged in after the report, nothing more is filled and the
        // caller gets LoggedOut.
        if (!v.bLoggedIn)
            return Filled::LoggedOut;
    }

    // The login and setup screen after a bad channel may have removed panels.
    const int now = std::min(count, panelCount());
    // Every panel's routed input is read before any row changes; a single output without a
    // crosspoint record stops the fill with NoRecord.
    for (int p = 0; p < now; ++p) {
        bool ok = false;
        const int routed = panels[static_cast<size_t>(p)].routedSource(v, &ok);
        if (!ok)
            return Filled::NoRecord;
        panels[static_cast<size_t>(p)].routedInput = static_cast<qint16>(routed);
    }
    for (int p = 0; p < now; ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        // A routed input missing from the table leaves the panel's rows, but its list is still
        // rebuilt.
        const int k = panels[static_cast<size_t>(p)].findRouted(panel.routedInput);
        if (k >= 0) {
            panel.inUseRow = static_cast<qint16>(k);
            panel.standByRow = static_cast<qint16>(k);
            m_window.labelPanel(p);
        }
        loadSourceList(p);
    }
    m_window.tablesShown();
    return Filled::Done;
}

bool PanelFeed::exchangeWhenStandByTaken()
{
    const int count = panelCount();
    int reloadPanel = -1;
    for (int p = 0; p < count; ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        // An invalid output is kept for changesSettled to report; the panel moves to output 0 and
        // is skipped in this pass.
        if (!validOutput(v, panel.outputChannel)) {
            m_badChannel = panel.outputChannel;
            panel.outputChannel = 0;
            continue;
        }
        bool ok = false;
        const int routed = panels[static_cast<size_t>(p)].routedSource(v, &ok);
        // A missing record ends with false; panels already handled keep their changes.
        if (!ok)
            return false;
        // The stand-by source went on air: the one it replaced is the next stand-by.
        if (panel.presetExchange
            && panels[static_cast<size_t>(p)].channelOfRow(panel.standByRow, v.iNumInputs)
                == routed) {
            const int current = panel.inUseRow;
            const bool currentIsOff = current == panel.offRow;
            // The replaced source becomes stand-by when it is the off row or a listed row; a
            // hidden one has no list entry, so that panel's list is rebuilt after every panel has
            // been seen.
            if (currentIsOff || !panel.rowHidden(current)) {
                panel.standByRow = static_cast<qint16>(current);
                if (!v.panelShowsSalvos(p))
                    panel.controls.sourceList.listIndex
                        = panels[static_cast<size_t>(p)].listIndexOfRow(current);
            } else {
                reloadPanel = p;
            }
        }
    }
    // Routed inputs are read in a pass of their own, after the stand-by rows above were chosen
    // from the old on-air rows.
    for (int p = 0; p < count; ++p) {
        bool ok = false;
        const int routed = panels[static_cast<size_t>(p)].routedSource(v, &ok);
        if (!ok)
            return false;
        panels[static_cast<size_t>(p)].routedInput = static_cast<qint16>(routed);
    }
    for (int p = 0; p < count; ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        const int k = panels[static_cast<size_t>(p)].findRouted(panel.routedInput);
        if (k < 0)
            continue;
        panel.inUseRow = static_cast<qint16>(k);
        if (v.panelShowsSalvos(p))
            continue;
        DisplayPanel &c = panel.controls;
        c.inUseLabel.caption = CodePage::decode(panel.sourceNames(k));
        c.sourceList.listIndex = panels[static_cast<size_t>(p)].listIndexOfRow(panel.standByRow);
        c.standByLabel.caption = panels[static_cast<size_t>(p)].standByText();
    }
    if (reloadPanel >= 0)
        loadSourceList(reloadPanel);
    return true;
}

bool PanelFeed::namesReread(bool afterLoss)
{
    const int count = panelCount();
    // Every list is rebuilt here and now: none is left for later.
    for (Panel &panel : panels)
        panel.listDue = false;
    // The timer now stops unless a link-up refresh is still running.
    updateListTimer();
    for (int p = 0; p < count; ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        if (validOutput(v, panel.outputChannel)) {
            const int j = outputPosition(v, panel.outputChannel);
            if (j >= 0)
                panel.outputListPosition = static_cast<qint16>(j);
            // Only panels with a valid output get their list rebuilt; the others move to output 0
            // and are reported when the changes settle.
            loadSourceList(p);
        } else {
            m_badChannel = panel.outputChannel;
            panel.outputChannel = 0;
        }
    }
    for (int p = 0; p < count; ++p) {
        bool ok = false;
        const int routed = panels[static_cast<size_t>(p)].routedSource(v, &ok);
        // A missing record ends with false; earlier panels keep their updates.
        if (!ok)
            return false;
        const int k = panels[static_cast<size_t>(p)].findRouted(routed);
        if (k < 0)
            continue;
        Panel &panel = panels[static_cast<size_t>(p)];
        panel.inUseRow = static_cast<qint16>(k);
        // After a loss of the server the stand-by sources start afresh.
        if (afterLoss)
            panel.standByRow = static_cast<qint16>(k);
        m_window.labelPanel(p);
    }
    return true;
}

void PanelFeed::rebuildListsInTurns()
{
    // Every panel is marked, the first turn runs at once and the rest follow on the list timer.
    for (Panel &panel : panels)
        panel.listDue = true;
    rebuildDueLists();
}

void PanelFeed::rebuildDueLists()
{
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    for (int p = 0; p < panelCount(); ++p) {
        if (!panels[static_cast<size_t>(p)].listDue)
            continue;
        // The same slice rule as the link-up refresh: were kListsAtOnce 2, and 50 ms gone after
        // the second list with a 50 ms slice, the third would wait for the timer.
        if (listSliceMs > 0 && done >= kListsAtOnce && clock.elapsed() >= listSliceMs)
            break;
        panels[static_cast<size_t>(p)].listDue = false;
        loadSourceList(p);
        ++done;
    }
    updateListTimer();
}

bool PanelFeed::anyListDue() const
{
    return std::any_of(
        panels.cbegin(), panels.cend(), [](const Panel &panel) { return panel.listDue; });
}

void PanelFeed::updateListTimer()
{
    // The timer runs while a link-up refresh is unfinished or a list is still due.
    listRebuildTimer.enabled = m_linkUpRunning || anyListDue();
}

void PanelFeed::onListRebuildTimer()
{
    // A running link-up refresh goes first; due lists wait until it has ended.
    if (m_linkUpRunning)
        continueLinkUpRefresh();
    else
        rebuildDueLists();
}

const PanelFeed::SourceOrder &PanelFeed::sourceOrder() const
{
    const int n = std::max<int>(v.iNumInputs, 0);
    // With an OFF source its last row is kept out of sorting: 10 inputs give 9 ordered rows.
    const int ordered = (v.hasOffSource() && n > 0) ? n - 1 : n;
    SourceOrder &o = m_sourceOrder;
    // The cache is kept while both counts match and every cached name equals its stored name; a
    // row beyond the stored names must be empty in the cache.
    bool same = o.ordered == ordered && static_cast<int>(o.names.size()) == n;
    const int stored = static_cast<int>(v.sInputAlpha.size());
    for (int k = 0; same && k < n; ++k) {
        const QByteArray &name = o.names[static_cast<size_t>(k)];
        same = k < stored ? name == v.sInputAlpha[static_cast<size_t>(k)] : name.isEmpty();
    }
    if (same)
        return o;

    o.ordered = ordered;
    o.names.resize(static_cast<size_t>(n));
    o.text.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // Names are decoded once here, and the lists reuse the text.
        o.names[static_cast<size_t>(k)] = v.inputName(k);
        o.text[static_cast<size_t>(k)] = CodePage::decode(o.names[static_cast<size_t>(k)]);
    }
    // Every row under both keys it can be sorted by: its name, and its name marked hidden.
    // One ranking of all of them by (key, row) orders any mix of the two without comparing
    // a string again.
    struct Entry
    {
        QString key;
        int row;
        bool marked;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(ordered) * 2);
    for (int k = 0; k < ordered; ++k) {
        const QByteArray &name = o.names[static_cast<size_t>(k)];
        entries.push_back({CodePage::sortKey(name), k, false});
        // The marked key puts '{' in place of the name's first character and keeps at most the
        // next seven.
        entries.push_back({CodePage::sortKey('{' + name.mid(1, 7)), k, true});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int c = QString::compare(a.key, b.key, Qt::CaseSensitive);
        // An equal key falls back to the row, so the order is total and no two entries share a
        // rank.
        return c != 0 ? c < 0 : a.row < b.row;
    });
    o.rankPlain.assign(static_cast<size_t>(ordered), 0);
    o.rankMarked.assign(static_cast<size_t>(ordered), 0);
    // Each row gets two ranks among the 2 × ordered entries, so any row's plain rank and any other
    // row's marked rank can be compared directly.
    for (size_t r = 0; r < entries.size(); ++r)
        (entries[r].marked ? o.rankMarked : o.rankPlain)[static_cast<size_t>(entries[r].row)]
            = static_cast<int>(r);
    return o;
}

std::vector<int> PanelFeed::sortSources(int p)
{
    const int n = std::max<int>(v.iNumInputs, 0);
    if (p < 0 || p >= panelCount())
        return {};
    Panel &panel = panels[static_cast<size_t>(p)];
    panel.sourceNames.resize(n);
    panel.sourceChannels.resize(n);
    panel.sourceHidden.resize(n);
    const bool hide = panel.hideInhibits;
    const int output = panel.outputChannel;
    const SourceOrder &o = sourceOrder();
    const int ordered = o.ordered;
    // A row past the channel table gets channel 0.
    const auto channel = [this](int k) -> qint16 {
        return k < static_cast<int>(v.iInputChannel.size())
            ? v.iInputChannel[static_cast<size_t>(k)]
            : 0;
    };

    // An inhibited source is hidden; its place among the hidden ones is that of its name with
    // the first character counted as after every letter and digit.
    std::vector<char> marked(static_cast<size_t>(n), 0);
    bool anyMarked = false;
    if (hide) {
        for (int k = 0; k < n; ++k) {
            // Only a value of 1 for this output and the source's channel marks it.
            if (v.iInhibit.value(output, channel(k)) == 1)
                marked[static_cast<size_t>(k)] = anyMarked = true;
        }
    }
    const auto hidden = [&](int k) {
        return marked[static_cast<size_t>(k)] || notOffered(o.names[static_cast<size_t>(k)]);
    };

    // The OFF source of a type 1301 switcher stays the last row: the list offers it as its
    // last entry, never under its name among the others.
    std::vector<int> order(static_cast<size_t>(ordered));
    std::iota(order.begin(), order.end(), 0);
    // Rows are reordered only with hiding on and some source inhibited; otherwise they keep table
    // order until the partition below.
    if (hide && anyMarked) {
        // Sorted by name, stable; rows without a name keep their places.
        std::vector<int> &slot = m_sortSlots;
        // One slot per rank; each row fills the slot of its plain or marked rank, and a row
        // without name or mark fills none.
        slot.assign(static_cast<size_t>(ordered) * 2, -1);
        for (int k = 0; k < ordered; ++k) {
            const size_t ki = static_cast<size_t>(k);
            if (marked[ki])
                slot[static_cast<size_t>(o.rankMarked[ki])] = k;
            else if (!o.names[ki].isEmpty())
                slot[static_cast<size_t>(o.rankPlain[ki])] = k;
        }
        // Walking the slots in rank order fills, in turn, the positions of the rows that took
        // part. E.g. rows 0 "B", 1 unnamed, 2 "A", 3 "C" inhibited give 2, 1, 0, 3 when "A" sorts
        // before "B".
        auto next = slot.cbegin();
        for (int k = 0; k < ordered; ++k) {
            const size_t ki = static_cast<size_t>(k);
            if (!marked[ki] && o.names[ki].isEmpty())
                continue;
            while (*next < 0)
                ++next;
            order[ki] = *next++;
        }
    }
    // Hidden rows go behind the listed ones, so that a list position is a table position.
    std::stable_partition(order.begin(), order.end(), [&hidden](int k) { return !hidden(k); });
    // The OFF row is put last, after the hidden rows.
    if (ordered < n)
        order.push_back(n - 1);
    // Position k of the panel's table receives the source at order[k].
    for (int k = 0; k < n; ++k) {
        const int from = order[static_cast<size_t>(k)];
        const QByteArray &name = o.names[static_cast<size_t>(from)];
        // Mostly the same as before: an unchanged row is left alone, and so are the lookups.
        panel.sourceNames.set(k, name);
        panel.sourceChannels.set(k, channel(from));
        panel.sourceHidden.set(k, char(hidden(from)));
    }
    return order;
}

void PanelFeed::sortByInhibits(int p)
{
    // The order is not used here; only the panel's tables are rebuilt.
    sortSources(p);
}

void PanelFeed::loadSourceList(int p)
{
    if (p < 0 || p >= panelCount())
        return;
    const std::vector<int> order = sortSources(p);
    const SourceOrder &o = sourceOrder();
    Panel &panel = panels[static_cast<size_t>(p)];
    const Array1D<QByteArray> &names = panel.sourceNames;
    const Array1D<qint16> &channels = panel.sourceChannels;
    const int n = v.iNumInputs;
    const bool hasOff = v.hasOffSource() && n > 0; // no sources: no OFF row either
    // The last position sorted: with OFF the final row is kept for the OFF entry.
    const int last = hasOff ? n - 2 : n - 1;
    // The source routed now, from the crosspoint map: over TCP/IP nothing else keeps it.
    bool ok = false;
    const int routed = panels[static_cast<size_t>(p)].routedSource(v, &ok);
    // Without a record, the routed input last stored on the panel is used.
    const int routedInput = ok ? routed : panel.routedInput;

    QStringList items;
    items.reserve(n + 1);
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(n) + 1);
    int hiddenRouted = -1;
    for (int j = 0; j <= last; ++j) {
        if (!panel.rowHidden(j)) {
            // A listed row carries its source's own name.
            items << o.text[static_cast<size_t>(order[static_cast<size_t>(j)])];
            rows.push_back(j);
        } else if (panel.standByRow == panel.inUseRow && routedInput == channels(j)
            && names(j) != Texts::kUnusedName) {
            hiddenRouted = j;
        }
    }
    // The routed source, although hidden, is still shown, after the listed ones; a search
    // never offers it.
    int hiddenEntry = -1;
    if (hiddenRouted >= 0) {
        // hiddenEntry is that entry's list position, passed to setItems.
        hiddenEntry = static_cast<int>(items.size());
        items << CodePage::decode(names(hiddenRouted));
        rows.push_back(hiddenRouted);
    }
    // Positions are table rows throughout: the off position is the OFF source's own row, the
    // last one, so it never stands for another source.
    if (hasOff) {
        items << Texts::kOff;
        rows.push_back(n - 1);
        panel.offRow = static_cast<qint16>(n - 1);
    } else {
        // Without OFF, offRow is set past every row (n + 1), so no row equals it.
        panel.offRow = static_cast<qint16>(n + 1);
    }
    DisplayPanel &c = panel.controls;
    const bool shown = !v.panelShowsSalvos(p);
    if (shown)
        c.sourceList.setItems(std::move(items), std::move(rows), hiddenEntry);

    // When the routed source has a row, in-use and stand-by both move to it, and any stand-by
    // chosen before is dropped.
    const int j = ok ? panels[static_cast<size_t>(p)].findRouted(routed) : -1;
    if (j >= 0) {
        panel.inUseRow = static_cast<qint16>(j);
        panel.standByRow = static_cast<qint16>(j);
        if (shown) {
            c.inUseLabel.caption = CodePage::decode(names(j));
            c.standByLabel.caption = c.inUseLabel.caption;
        }
    }
    // The selection follows stand-by even when the routed source had no row.
    if (shown)
        c.sourceList.listIndex = panels[static_cast<size_t>(p)].listIndexOfRow(panel.standByRow);
}

void PanelFeed::stopLinkUpRefresh()
{
    m_linkUpRunning = false;
    updateListTimer();
}

void PanelFeed::connectionChanged(bool connected)
{
    if (connected)
        return;
    // The panels count as unloaded, so the next tablesArrived starts a fresh link-up refresh.
    v.bPanelsLoaded = false;
    stopLinkUpRefresh();
}

void PanelFeed::linkStateChanged(bool up)
{
    // The link asked for the switcher's tables; the panels fill once they are here.
    if (up) {
        // A refresh still running is stopped; the fresh one starts when the tables are all here.
        v.bPanelsLoaded = false;
        stopLinkUpRefresh();
    }
}
