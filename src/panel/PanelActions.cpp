// A panel's own actions beside TAKE: the lock against accidental takes, and taking back the
// last take; and the panel an arrow key moves to.

#include "TakeHistory.h"
#include "frmMain.h"
#include "model/ConfigFile.h"
#include "model/Operator.h"
#include "model/Variables.h"

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 kLockedColor = rgb(192, 0, 0);
const QString kLocked = u"LOCKED"_s;

} // namespace

void frmMain::showLock(int p)
{
    if (p < 0 || p >= panelCount())
        return;
    Panel &panel = panels[static_cast<size_t>(p)];
    DisplayPanel &c = panel.controls;
    const bool locked = panel.bLocked;
    c.cmdTake.enabled = !locked;
    c.cmdTake.locked = locked;
    c.lblTake.caption = locked ? kLocked : u"TAKE"_s;
    c.lblTake.foreColor = locked ? kLockedColor : 0;
    c.lblTake.left = locked ? kLockedCaptionLeft : kTakeCaptionLeft;
    c.lblTake.width = locked ? kLockedCaptionWidth : kTakeCaptionWidth;
    c.lblPreset.stale = locked;
}

frmMain::PanelMenu frmMain::panelMenu(int i) const
{
    PanelMenu menu {{u"&Lock Panel"_s, false}, {u"Take &Back"_s, false}};
    if (i < 0 || i >= panelCount())
        return menu;
    const Panel &panel = panels[static_cast<size_t>(i)];
    menu.lock.enabled = panel.isControl();
    menu.lock.checked = panel.bLocked;
    menu.takeBack.enabled = canTakeBack(i);
    return menu;
}

void frmMain::mnuLock_Click(int i)
{
    if (i < 0 || i >= panelCount() || !panels[static_cast<size_t>(i)].isControl())
        return;
    Panel &panel = panels[static_cast<size_t>(i)];
    if (v.iComboPanel == i)
        closeOpenList();
    clearNotTaken(i);
    panel.bLocked = !panel.bLocked;
    showLock(i);
    // Kept at once: a lock must hold after a power cut as after a restart. A file that cannot be
    // written is said; the lock holds in this session all the same.
    QString why;
    if (!Save_Config(v, *this, &why) && !why.isEmpty())
        statusNote = u"Lock not saved: "_s + why;
}

bool frmMain::canTakeBack(int i) const
{
    if (i < 0 || i >= panelCount())
        return false;
    const Panel &panel = panels[static_cast<size_t>(i)];
    if (!panel.isControl() || panel.bLocked || (i == 0 && (v.bSalvoMode || v.bSalvoArmed)))
        return false;
    if (panel.takeBackSource < 0 || panel.takeBackOutput != panel.iPanelOutput)
        return false;
    bool ok = false;
    const int routed = routedSource(i, &ok);
    if (ok && routed == panel.takeBackSource)
        return false;
    return findRouted(i, panel.takeBackSource) >= 0;
}

bool frmMain::mnuTakeBack_Click(int i, bool take)
{
    if (i < 0 || i >= panelCount())
        return false;
    closeOpenList();
    clearNotTaken(i);
    if (!canTakeBack(i))
        return false;
    Panel &panel = panels[static_cast<size_t>(i)];
    const int row = findRouted(i, panel.takeBackSource);
    // A source the panel hides is never offered by it, nor taken back.
    if (panel.sPanelSource(row).startsWith('{')) {
        op.message(u"Cannot take back "_s + TakeHistory::sourceText(v, panel.takeBackSource)
                + u" on "_s + TakeHistory::outputText(v, panel.iPanelOutput)
                + u": it is inhibited on this output, and this panel hides inhibited sources."_s,
            u"Take Back"_s, Operator::Icon::Exclamation);
        return false;
    }
    panel.iPanelPreset = static_cast<qint16>(row);
    panel.controls.lblPreset.caption = standByText(i);
    panel.controls.cmboSourceSelect.listIndex = listIndexOfRow(i, row);
    if (take)
        takeStandBy(i);
    return true;
}

int frmMain::neighbourPanel(int i, int dx, int dy) const
{
    const int count = panelCount();
    if (i < 0 || i >= count)
        return -1;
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
        const int rowsAway = dy > 0 ? p.iPanelTop - from.iPanelTop : from.iPanelTop - p.iPanelTop;
        if (rowsAway <= 0)
            continue;
        const int gap = std::abs(p.iPanelLeft - from.iPanelLeft);
        const int top = std::abs(p.iPanelTop - from.iPanelTop);
        if (best < 0 || top < bestTop || (top == bestTop && gap < bestGap)) {
            best = k;
            bestTop = top;
            bestGap = gap;
        }
    }
    return best;
}
