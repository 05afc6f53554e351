// Takes followed to their confirmation: the panels' pending and "not taken" states.

#include "TakeHistory.h"
#include "frmMain.h"
#include "model/CodePage.h"
#include "model/Variables.h"

#include <QDateTime>
#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 kPendingBackColor = rgb(255, 214, 102);
constexpr quint32 kNotTakenColor = rgb(192, 0, 0);
const QString kStandByHeading = u"Stand By Source"_s;
const QString kNotTaken = u"NOT TAKEN"_s;

} // namespace

// Uses the clock in clockMs when one is set. Otherwise it reads a function-static steady timer
// that starts on the first call, so values count from that call and only differences between them
// mean anything.
qint64 frmMain::nowMs() const
{
    if (clockMs)
        return clockMs();
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    return steady.elapsed();
}

// The qint64 cast comes before the multiplication so the product is not computed in int. Example
// in TCP/IP mode: a poll period of 2 and a time-out of 5 give 2 * 5 * 1000 = 10000 ms.
qint64 frmMain::takeTimeoutMs() const
{
    // File mode: the server's time-out; TCP/IP: that many poll periods.
    if (v.bTCPMode)
        return qint64(v.iIPPollPeriod) * v.iIPTimeOut * 1000;
    return qint64(v.iTimeOut) * 1000;
}

// The tracker hands back the ids of takes that this route change settles. A confirmed take with a
// known earlier source arms take back on its panel. A replaced take marks its panel not taken and
// puts its note in the status bar.
void frmMain::noteRouted(int p, int before, int source)
{
    if (before == source)
        return;
    const int output = panels[static_cast<size_t>(p)].iPanelOutput;
    for (quint64 id : takes.routed(output, source, before, nowMs())) {
        const TakeTracker::Record *r = takes.find(id);
        // A record may name a panel index that no longer exists; such records are skipped.
        if (!r || r->panel < 0 || r->panel >= panelCount())
            continue;
        if (r->outcome == TakeTracker::Outcome::Confirmed && r->before >= 0) {
            panels[static_cast<size_t>(r->panel)].takeBackSource = r->before;
            panels[static_cast<size_t>(r->panel)].takeBackOutput = r->output;
        }
        if (r->outcome == TakeTracker::Outcome::Replaced) {
            panels[static_cast<size_t>(r->panel)].notTaken = true;
            statusNote = TakeHistory::notTakenNote(v, *r);
            m_notePanel = r->panel;
        }
        showTakeState(r->panel);
    }
}

void frmMain::showTakeState(int p)
{
    if (p < 0 || p >= panelCount())
        return;
    Panel &panel = panels[static_cast<size_t>(p)];
    DisplayPanel &c = panel.controls;
    // A pending take both tints the stand-by label and holds TAKE down; showTakeState reverts both
    // once nothing of the panel is pending.
    const bool pending = takes.pendingOf(p) != nullptr;
    c.lblPreset.backColor = pending ? kPendingBackColor : kPanelBackColor;
    c.cmdTake.down = pending;
    c.lblPresetHeading.caption = panel.notTaken ? kNotTaken : kStandByHeading;
    c.lblPresetHeading.foreColor = panel.notTaken ? kNotTakenColor : 0;
    c.lblPresetHeading.font.bold = panel.notTaken;
}

void frmMain::clearNotTaken(int p)
{
    if (p < 0 || p >= panelCount() || !panels[static_cast<size_t>(p)].notTaken)
        return;
    panels[static_cast<size_t>(p)].notTaken = false;
    showTakeState(p);
    // The status bar's word on that panel's take has been seen with it.
    if (m_notePanel == p) {
        statusNote.clear();
        m_notePanel = -1;
    }
}

void frmMain::expireTakes()
{
    if (!takes.anyPending())
        return;
    // Each expired take is withdrawn from the link before the panel check, so a take whose panel
    // is gone is still withdrawn.
    for (quint64 id : takes.expire(nowMs())) {
        const TakeTracker::Record *r = takes.find(id);
        if (!r)
            continue;
        link().withdrawTake(r->output, r->source);
        if (r->panel < 0 || r->panel >= panelCount())
            continue;
        panels[static_cast<size_t>(r->panel)].notTaken = true;
        showTakeState(r->panel);
        statusNote = TakeHistory::notTakenNote(v, *r);
        m_notePanel = r->panel;
    }
}

void frmMain::writeTakeLog()
{
    quint64 lost = 0;
    // Finished records are fetched before the path check, so without a program path they are
    // fetched but never written.
    const std::vector<TakeTracker::Record> done = takes.takeFinished(&lost);
    if (v.sAppPath.isEmpty())
        return;
    if (!done.empty() || lost > 0) {
        // The log is created on the first call that has something to write.
        if (!m_takeLog)
            m_takeLog = std::make_shared<TakeLog>(v.sAppPath + u"takes.log"_s);
        QByteArray lines;
        if (lost > 0)
            lines += QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + '\t'
                + QByteArray::number(lost) + " records not logged: too many at once\n";
        for (const TakeTracker::Record &r : done)
            lines += TakeHistory::logLine(v, r);
        m_takeLog->append(std::move(lines));
    }
    // The log's failure is checked on every call, even with nothing new, but it reaches the status
    // bar only once per form.
    if (m_takeLog && !m_takeLogFailureShown) {
        const QString why = m_takeLog->failure();
        if (!why.isEmpty()) {
            m_takeLogFailureShown = true;
            statusNote = u"Take log not written: "_s + why;
        }
    }
}

void frmMain::mnuTakeHistory_Click()
{
    closeOpenList();
    history.visible = true;
}
