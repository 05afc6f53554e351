// The display panels and what the operator does on them.

#include "PanelBoard.h"

#include "PanelFeed.h"
#include "TakeHistory.h"
#include "model/CodePage.h"
#include "model/Operator.h"
#include "model/Texts.h"
#include "model/Variables.h"
#include "session/LinkSession.h"

#include <cstdlib>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 kLockedColor = rgb(192, 0, 0);
const QString kLocked = u"LOCKED"_s;
constexpr quint32 kPendingBackColor = rgb(255, 214, 102);
constexpr quint32 kNotTakenColor = rgb(192, 0, 0);
const QString kStandByHeading = u"Stand By Source"_s;
const QString kNotTaken = u"NOT TAKEN"_s;

QString keyEntry(int position)
{
    return u"Key "_s + QString::number(position + 2).rightJustified(3, u'0');
}

} // namespace

// Only references are kept, so the variables, operator, session, take follower, feed and window
// must outlive the board.
PanelBoard::PanelBoard(Variables &vars, Operator &oper, LinkSession &session, TakeFollower &takes,
    PanelFeed &feed, Window &window)
    : v(vars), op(oper), m_session(session), m_takes(takes), m_feed(feed), m_window(window)
{ }

int PanelBoard::panelCount() const
{
    return static_cast<int>(panels.size());
}

// Ids come from a counter that only rises from 1, so no two panels made by this board share one
// and 0 never names a panel; panelIndex and m_notePanel use 0 for none. The panel is returned, not
// added: add() puts it on the board.
Panel PanelBoard::newPanel(const DisplayPanel &controls, bool linkUpDue)
{
    Panel panel;
    panel.id = ++m_lastPanelId;
    panel.controls = controls;
    panel.resetSources(v.iNumInputs);
    panel.linkUpDue = linkUpDue;
    return panel;
}

void PanelBoard::add(Panel panel)
{
    panels.push_back(std::move(panel));
    // The new panel is the last one, so its index is the count minus one.
    const int i = panelCount() - 1;
    // Panel 0 may be locked, or wait for a take; a new panel is neither.
    showLock(i);
    showTakeState(i);
}

void PanelBoard::remove(int at)
{
    // Nothing happens with one panel or fewer, or with an index out of range.
    if (panelCount() <= 1 || at < 0 || at >= panelCount())
        return;
    const quint32 gone = panels[static_cast<size_t>(at)].id;
    // Its take ends with it; the others' follow their panels wherever they move.
    m_takes.panelRemoved(gone);
    // The note about the removed panel stays on the status bar but is no longer tied to any panel,
    // so clearNotTaken on another panel does not clear it.
    if (m_notePanel == gone)
        m_notePanel = 0;
    // Later panels shift down one index while their ids stay, which is why takes and notes are
    // tracked by id.
    panels.erase(panels.begin() + at);
}

int PanelBoard::panelIndex(quint32 id) const
{
    // An id of 0 matches nothing, so it gives -1 without searching.
    for (int p = 0; id != 0 && p < panelCount(); ++p) {
        if (panels[static_cast<size_t>(p)].id == id)
            return p;
    }
    return -1;
}

std::vector<int> PanelBoard::outputs() const
{
    std::vector<int> out;
    out.reserve(panels.size());
    for (const Panel &panel : panels)
        out.push_back(panel.outputChannel);
    return out;
}

void PanelBoard::closeOpenList()
{
    const int i = v.iComboPanel;
    // v.iComboPanel is not reset here, so it still names that panel after its list is hidden.
    if (i == Variables::kNoComboPanel || i < 0 || i >= panelCount())
        return;
    DisplayPanel &c = panels[static_cast<size_t>(i)].controls;
    c.sourceList.visible = false;
    c.standByLabel.visible = true;
}

void PanelBoard::onStandByClicked(int i)
{
    if (i < 0 || i >= panelCount())
        return;
    // Opening a list first hides the one opened before, through v.iComboPanel, which is then set
    // to this panel.
    closeOpenList();
    clearNotTaken(i);
    // A locked panel's stand-by source stays as it is.
    if (panels[static_cast<size_t>(i)].locked)
        return;
    DisplayPanel &c = panels[static_cast<size_t>(i)].controls;
    c.sourceList.visible = true;
    c.standByLabel.visible = false;
    v.iComboPanel = static_cast<qint16>(i);
}

void PanelBoard::onSourceChosen(int i, int listIndex)
{
    if (i < 0 || i >= panelCount())
        return;
    Panel &panel = panels[static_cast<size_t>(i)];
    ComboBox &list = panel.controls.sourceList;
    // An index outside the list, or a locked panel, changes nothing.
    if (listIndex < 0 || listIndex >= list.items.size() || panel.locked)
        return;
    list.listIndex = listIndex;
    clearNotTaken(i);
    // On panel 0 an armed salvo comes before salvo mode: the list position plus one is the key
    // salvoTake compares, e.g. position 0 gives key 1.
    if (i == 0 && v.bSalvoArmed) {
        v.iSalvoKeyChosen = static_cast<qint16>(listIndex + 1);
        panel.controls.standByLabel.caption = list.items[listIndex];
        return;
    }
    // In salvo mode the position picks a salvo number from iSalvoNumber; a position past that
    // table leaves the selected salvo as it was, though the label still changes.
    if (i == 0 && v.bSalvoMode) {
        if (listIndex < static_cast<int>(v.iSalvoNumber.size()))
            v.iSelectedSalvo = v.iSalvoNumber[static_cast<size_t>(listIndex)];
        panel.controls.standByLabel.caption = list.items[listIndex];
        return;
    }
    // Hidden rows and OFF make list positions differ from table rows, so itemRows maps one to the
    // other.
    const int row = list.itemRows[static_cast<size_t>(listIndex)];
    // The "- OFF -" entry stands for the panel's off position.
    panel.standByRow = static_cast<qint16>(row);
    panel.controls.standByLabel.caption = panels[static_cast<size_t>(i)].standByText();
}

void PanelBoard::onSourceListFocusLost(int i)
{
    if (i < 0 || i >= panelCount())
        return;
    DisplayPanel &c = panels[static_cast<size_t>(i)].controls;
    c.sourceList.visible = false;
    c.standByLabel.visible = true;
}

void PanelBoard::onTakePressed(int)
{
    m_takeArmed = true;
}

void PanelBoard::onTakeClicked(int i)
{
    // std::exchange reads and clears the flag at once: each press allows one click, and a click
    // without a new press sends nothing.
    if (!std::exchange(m_takeArmed, false))
        return;
    closeOpenList();
    if (i < 0 || i >= panelCount())
        return;
    clearNotTaken(i);
    takeStandBy(i);
}

void PanelBoard::takeStandBy(int i)
{
    // A locked panel sends nothing, in salvo mode neither.
    if (panels[static_cast<size_t>(i)].locked)
        return;
    // On the salvo panel TAKE executes salvos only: a stand-by left over from crosspoint mode
    // must not go on air with it.
    if (i == 0 && (v.bSalvoMode || v.bSalvoArmed)) {
        salvoTake();
        return;
    }
    const Panel &panel = panels[static_cast<size_t>(i)];
    // Nothing is sent when the stand-by row already is the on-air row.
    if (panel.inUseRow == panel.standByRow)
        return;
    const int input = panels[static_cast<size_t>(i)].channelOfRow(panel.standByRow, v.iNumInputs);
    const int output = panel.outputChannel;
    if (input < 0)
        return;
    // The take carries the panel's id and index, the output, the new input and the input on air
    // now.
    m_session.sendTake({panel.id, i, output, input,
        panels[static_cast<size_t>(i)].channelOfRow(panel.inUseRow, v.iNumInputs)});
}

void PanelBoard::showLock(int p)
{
    // Every control is set from panel.locked alone, so this can be called at any time to bring the
    // panel back in line with its lock.
    if (p < 0 || p >= panelCount())
        return;
    Panel &panel = panels[static_cast<size_t>(p)];
    DisplayPanel &c = panel.controls;
    const bool locked = panel.locked;
    c.takeButton.enabled = !locked;
    c.takeButton.locked = locked;
    c.takeCaption.caption = locked ? kLocked : u"TAKE"_s;
    c.takeCaption.foreColor = locked ? kLockedColor : 0;
    c.takeCaption.left = locked ? kLockedCaptionLeft : kTakeCaptionLeft;
    c.takeCaption.width = locked ? kLockedCaptionWidth : kTakeCaptionWidth;
    c.standByLabel.stale = locked;
}

PanelBoard::PanelMenu PanelBoard::panelMenu(int i) const
{
    // Both items start disabled and unchecked, which is what an index out of range gets; only a
    // Control panel's lock item is enabled.
    PanelMenu menu {{u"&Lock Panel"_s, false}, {u"Take &Back"_s, false}};
    if (i < 0 || i >= panelCount())
        return menu;
    const Panel &panel = panels[static_cast<size_t>(i)];
    menu.lock.enabled = panel.isControl();
    menu.lock.checked = panel.locked;
    menu.takeBack.enabled = canTakeBack(i);
    return menu;
}

void PanelBoard::onLockClicked(int i)
{
    if (i < 0 || i >= panelCount() || !panels[static_cast<size_t>(i)].isControl())
        return;
    Panel &panel = panels[static_cast<size_t>(i)];
    // The open list is closed only when it is this panel's, so another panel's open list is left
    // alone.
    if (v.iComboPanel == i)
        closeOpenList();
    clearNotTaken(i);
    panel.locked = !panel.locked;
    showLock(i);
    // Kept at once: a lock must hold after a power cut as after a restart. A file that cannot be
    // written is said; the lock holds in this session all the same.
    QString why;
    // A failed save with an empty reason puts no note up.
    if (!m_window.saveSettings(&why) && !why.isEmpty())
        m_window.setNote(u"Lock not saved: "_s + why);
}

bool PanelBoard::canTakeBack(int i) const
{
    if (i < 0 || i >= panelCount())
        return false;
    const Panel &panel = panels[static_cast<size_t>(i)];
    // Not offered on a panel that is not Control, on a locked panel, or on panel 0 in salvo mode,
    // where TAKE runs salvos.
    if (!panel.isControl() || panel.locked || (i == 0 && (v.bSalvoMode || v.bSalvoArmed)))
        return false;
    // There must be a recorded earlier source, taken on the output the panel shows now: a panel
    // moved to another output since that take offers nothing.
    if (panel.takeBackSource < 0 || panel.takeBackOutput != panel.outputChannel)
        return false;
    bool ok = false;
    const int routed = panels[static_cast<size_t>(i)].routedSource(v, &ok);
    // When the crosspoint map already routes the take-back source there is nothing to take back;
    // without a record (ok false) this test is skipped.
    if (ok && routed == panel.takeBackSource)
        return false;
    // The source must still have a row in the panel's table.
    return panels[static_cast<size_t>(i)].findRouted(panel.takeBackSource) >= 0;
}

bool PanelBoard::onTakeBackClicked(int i, bool take)
{
    if (i < 0 || i >= panelCount())
        return false;
    // The list closes and NOT TAKEN clears even when take back is then refused.
    closeOpenList();
    clearNotTaken(i);
    if (!canTakeBack(i))
        return false;
    Panel &panel = panels[static_cast<size_t>(i)];
    const int row = panels[static_cast<size_t>(i)].findRouted(panel.takeBackSource);
    // A source the panel hides is never offered by it, nor taken back.
    if (panel.rowHidden(row)) {
        op.message(u"Cannot take back "_s + TakeHistory::sourceText(v, panel.takeBackSource)
                + u" on "_s + TakeHistory::outputText(v, panel.outputChannel)
                + u": it is inhibited on this output, and this panel hides inhibited sources."_s,
            u"Take Back"_s, Operator::Icon::Exclamation);
        return false;
    }
    // Stand-by row, label and list selection all move to the source; without `take` the operator
    // still has to press TAKE.
    panel.standByRow = static_cast<qint16>(row);
    panel.controls.standByLabel.caption = panels[static_cast<size_t>(i)].standByText();
    panel.controls.sourceList.listIndex = panels[static_cast<size_t>(i)].listIndexOfRow(row);
    if (take)
        takeStandBy(i);
    return true;
}

int PanelBoard::neighbourPanel(int i, int dx, int dy) const
{
    const int count = panelCount();
    if (i < 0 || i >= count)
        return -1;
    // Along the row the move goes by index, e.g. dx 1 from panel 3 gives 4, and -1 past either
    // end. Any dy other than 0 counts only by its sign, and dx is then not used.
    if (dy == 0) {
        const int to = i + dx;
        return to >= 0 && to < count ? to : -1;
    }
    // The nearest panel in the next row that way, by its left edge.
    const Panel &from = panels[static_cast<size_t>(i)];
    int best = -1;
    int bestTop = 0;
    int bestGap = 0;
    for (int k = 0; k < count; ++k) {
        const Panel &p = panels[static_cast<size_t>(k)];
        // rowsAway is positive only for panels further that way, so panels at the same top, the
        // panel itself among them, are skipped.
        const int rowsAway = dy > 0 ? p.placeTop - from.placeTop : from.placeTop - p.placeTop;
        if (rowsAway <= 0)
            continue;
        const int gap = std::abs(p.placeLeft - from.placeLeft);
        const int top = std::abs(p.placeTop - from.placeTop);
        // The least vertical distance wins, then the least left-edge distance; an equal pair keeps
        // the lower index. E.g. from top 0, left 100, with panels at (50, 300), (50, 120) and
        // (100, 100), the one at top 50, left 120 is chosen.
        if (best < 0 || top < bestTop || (top == bestTop && gap < bestGap)) {
            best = k;
            bestTop = top;
            bestGap = gap;
        }
    }
    return best;
}

void PanelBoard::onSalvoModeClicked()
{
    if (!v.bSalvoMode) {
        v.bSalvoMode = true;
        salvoModeItem.caption = u"Crosspoint &Mode"_s;
        showFirstSalvo();
        return;
    }
    v.bSalvoMode = false;
    // Leaving also drops a salvo armed and waiting for its key.
    v.bSalvoArmed = false;
    // The result timer only ever returns to crosspoint mode: leaving by hand stops it.
    salvoMessageTimer.enabled = false;
    salvoModeItem.caption = u"Salvo &Mode"_s;
    // Panel 0 gets its source list back from the feed, and its layout from the window.
    m_feed.loadSourceList(0);
    m_window.labelPanel(0);
}

void PanelBoard::showFirstSalvo()
{
    if (!v.bSalvoMode || panels.empty())
        return;
    DisplayPanel &p = panels[0].controls;
    QStringList names;
    // Names are taken up to iNumSalvos or the number stored, whichever is fewer.
    for (int k = 0; k < v.iNumSalvos && k < static_cast<int>(v.sSalvoName.size()); ++k)
        names << CodePage::decode(v.sSalvoName[static_cast<size_t>(k)]);
    // With no names the list holds one entry, so list index 0 and names.front() below have
    // something to point at.
    if (names.isEmpty())
        names << u"No Salvos"_s;
    p.sourceList.setItems(names);
    p.sourceList.listIndex = 0;
    p.panelFrame.caption = u"Salvo Mode"_s;
    p.inUseLabel.caption.clear();
    p.standByLabel.caption = names.front();
    // The first salvo number is preselected, 0 when the number table is empty.
    v.iSelectedSalvo = v.iSalvoNumber.empty() ? qint16(0) : v.iSalvoNumber.front();
}

void PanelBoard::showSalvoKeys()
{
    if (!v.bSalvoArmed || panels.empty())
        return;
    DisplayPanel &p = panels[0].controls;
    QStringList keys;
    // 255 entries, "Key 002" for position 0 up to "Key 256" for position 254.
    for (int k = 0; k < 255; ++k)
        keys << keyEntry(k);
    p.sourceList.setItems(keys);
    p.sourceList.listIndex = 0;
    const int salvo = v.iSelectedSalvo;
    // The salvo number indexes iSalvoIndex, which indexes the names; either out of range leaves
    // the in-use label empty.
    const int index = salvo >= 0 && salvo < static_cast<int>(v.iSalvoIndex.size())
        ? v.iSalvoIndex[static_cast<size_t>(salvo)]
        : -1;
    p.inUseLabel.caption = index >= 0 && index < static_cast<int>(v.sSalvoName.size())
        ? CodePage::decode(v.sSalvoName[static_cast<size_t>(index)])
        : QString();
    p.standByLabel.caption = keyEntry(0);
    // The first entry is preselected as key 1, the value onSourceChosen stores for list position
    // 0.
    v.iSalvoKeyChosen = 1;
}

void PanelBoard::onSalvoMessageTimer()
{
    // The timer goes off once: it disables itself, then switches mode through the same path as the
    // menu item.
    salvoMessageTimer.enabled = false;
    onSalvoModeClicked();
}

std::optional<int> PanelBoard::salvoKey(int salvo) const
{
    // Empty when the salvo number falls outside the key table, which covers an empty table.
    if (salvo < 0 || salvo >= static_cast<int>(v.iSalvoKey.size()))
        return std::nullopt;
    return v.iSalvoKey[static_cast<size_t>(salvo)];
}

void PanelBoard::salvoTake()
{
    // Without the server's key table (always so in file mode) there is nothing to execute:
    // TAKE does nothing, and the list still says why ("No Salvos").
    const std::optional<int> key = salvoKey(v.iSelectedSalvo);
    if (!key)
        return;
    DisplayPanel &p = panels[0].controls;
    // A TAKE while armed runs the salvo only when its key matches the chosen one; either way
    // arming ends and the timer starts to show the result.
    if (v.bSalvoArmed) {
        if (*key == v.iSalvoKeyChosen) {
            m_session.sendSalvo(v.iSelectedSalvo);
            v.iSelectedSalvo = Variables::kNoSalvo;
            p.standByLabel.caption = u"Executed"_s;
        } else {
            p.standByLabel.caption = u"Failed"_s;
        }
        v.bSalvoArmed = false;
        salvoMessageTimer.enabled = true;
        return;
    }
    // A key of 0 asks for no key: the salvo runs at the first TAKE.
    if (*key == 0) {
        m_session.sendSalvo(v.iSelectedSalvo);
        v.iSelectedSalvo = Variables::kNoSalvo;
        p.standByLabel.caption = u"Executed"_s;
        salvoMessageTimer.enabled = true;
        return;
    }
    // Otherwise the first TAKE arms the salvo and panel 0's list turns to keys to choose from.
    v.bSalvoArmed = true;
    showSalvoKeys();
}

void PanelBoard::takeChanged(const TakeTracker::Record &r)
{
    using Outcome = TakeTracker::Outcome;
    // Records name panels by id, so a panel moved since its take is found at its present index,
    // and a removed one is ignored.
    const int p = panelIndex(r.panelId);
    if (p < 0)
        return;
    Panel &panel = panels[static_cast<size_t>(p)];
    switch (r.outcome) {
    case Outcome::Confirmed:
    case Outcome::ConfirmedLate:
        // Only a confirmed take with a known earlier source sets take back; the output kept with
        // it lets canTakeBack refuse once the panel shows another output.
        if (r.before >= 0) {
            panel.takeBackSource = r.before;
            panel.takeBackOutput = r.output;
        }
        // NOT TAKEN never stands above its own source on air.
        if (panel.notTaken && r.outcome == Outcome::ConfirmedLate) {
            panel.notTaken = false;
            if (m_notePanel == r.panelId) {
                m_window.setNote({});
                m_notePanel = 0;
            }
        }
        break;
    case Outcome::NotConfirmed:
        // NOT TAKEN marks the panel and the note now speaks of this panel, in place of any panel
        // it spoke of before.
        panel.notTaken = true;
        m_window.setNote(TakeHistory::notTakenNote(v, r));
        m_notePanel = r.panelId;
        break;
    default:
        break;
    }
    // Runs for every outcome, so the pending colour goes once the tracker holds no pending take
    // for the panel.
    showTakeState(p);
}

void PanelBoard::showTakeState(int p)
{
    if (p < 0 || p >= panelCount())
        return;
    Panel &panel = panels[static_cast<size_t>(p)];
    DisplayPanel &c = panel.controls;
    // Pending is asked of the tracker by panel id each time; the panel does not store it.
    const bool pending = m_takes.tracker.pendingOf(panel.id) != nullptr;
    c.standByLabel.backColor = pending ? kPendingBackColor : kPanelBackColor;
    c.takeButton.down = pending;
    c.standByHeading.caption = panel.notTaken ? kNotTaken : kStandByHeading;
    c.standByHeading.foreColor = panel.notTaken ? kNotTakenColor : 0;
    c.standByHeading.font.bold = panel.notTaken;
}

void PanelBoard::clearNotTaken(int p)
{
    if (p < 0 || p >= panelCount() || !panels[static_cast<size_t>(p)].notTaken)
        return;
    panels[static_cast<size_t>(p)].notTaken = false;
    showTakeState(p);
    // The status bar's word on that panel's take has been seen with it.
    if (m_notePanel == panels[static_cast<size_t>(p)].id) {
        m_window.setNote({});
        m_notePanel = 0;
    }
}

void PanelBoard::takeLogFailed(const QString &why)
{
    // This note is tied to no panel, so m_notePanel is left as it is.
    m_window.setNote(u"Take log not written: "_s + why);
}
