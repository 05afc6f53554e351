/*
 * Sits between the link session and the take tracker. It subscribes to the session at
 * construction, passes each route change, sent take, salvo and poll into the tracker with a clock
 * reading and the session's time-out, and tells the listener which records changed. Each poll
 * expires overdue takes and logs finished ones. A take whose withdrawal fails gets one extra
 * time-out before it expires. Log lines go to "takes.log" in the program directory through a
 * TakeLog, created when the first lines are due. A run of route changes shares one clock reading,
 * dropped when changes settle, a take is sent or a poll arrives.
 */
#include "TakeFollower.h"

#include "model/Variables.h"
#include "session/LinkSession.h"

#include <QDateTime>
#include <QElapsedTimer>

using namespace Qt::StringLiterals;

TakeFollower::TakeFollower(const Variables &vars, LinkSession &session, Listener &listener)
    : v(vars), m_session(session), m_listener(listener)
{
    session.subscribe(*this);
}

qint64 TakeFollower::nowMs() const
{
    if (clockMs)
        return clockMs();
    // With no clockMs set, every follower reads one function-local timer, started at its first
    // reading.
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    return steady.elapsed();
}

void TakeFollower::watchOutputs(const std::vector<int> &outputs)
{
    // An unchanged list is not passed to the tracker again.
    if (outputs == m_watched)
        return;
    m_watched = outputs;
    tracker.watchOutputs(outputs);
}

void TakeFollower::changed(quint64 id)
{
    if (const TakeTracker::Record *r = tracker.find(id))
        m_listener.takeChanged(*r);
}

bool TakeFollower::withdraw(const TakeTracker::Record &record)
{
    return m_session.withdrawTake(record.output, record.source);
}

void TakeFollower::routeChanged(const RouteChange &change)
{
    // One reading of the clock for a run of changes: a storm brings thousands in one read.
    if (!m_runClock)
        m_runClock = nowMs();
    // Each id the tracker returns is reported through changed, which skips ids no longer found.
    for (const quint64 id :
        tracker.routed(change.output, change.source, change.before, *m_runClock))
        changed(id);
}

void TakeFollower::changesSettled()
{
    m_runClock.reset();
}

void TakeFollower::takeSent(const Take &take)
{
    // The take and the changes after it get a fresh clock reading rather than one from an earlier
    // run.
    m_runClock.reset();
    const auto superseded = tracker.sent(take.panel, take.panelNumber, take.output, take.source,
        take.before, nowMs(), m_session.takeTimeoutMs());
    // The take it supersedes must not go on air after it.
    if (superseded) {
        m_graced.erase(superseded->id);
        withdraw(*superseded);
        m_listener.takeChanged(*superseded);
    }
    if (const TakeTracker::Record *r = tracker.pendingOf(take.panel))
        m_listener.takeChanged(*r);
}

void TakeFollower::salvoSent(int salvo)
{
    tracker.salvoSent(salvo, nowMs(), m_session.takeTimeoutMs());
}

void TakeFollower::panelRemoved(quint32 panel)
{
    // An ended take is withdrawn, but the listener is not told of it.
    if (const auto ended = tracker.panelRemoved(panel)) {
        m_graced.erase(ended->id);
        withdraw(*ended);
    }
}

void TakeFollower::polled()
{
    m_runClock.reset();
    expire();
    writeLog();
}

void TakeFollower::expire()
{
    if (!tracker.anyPending())
        return;
    const qint64 now = nowMs();
    // Withdrawn before they are said not taken. One whose command the server has taken
    // already waits one more time-out for its answer.
    for (const quint64 id : tracker.overdue(now)) {
        const TakeTracker::Record *r = tracker.find(id);
        // The record is skipped when it is gone, when its withdrawal succeeds, or when it already
        // had its grace. Otherwise its deadline moves one time-out on: with 2000 ms, overdue at
        // 10000 moves it to 12000.
        if (!r || withdraw(*r) || m_graced.contains(id))
            continue;
        m_graced.insert(id);
        tracker.extend(id, now + m_session.takeTimeoutMs());
    }
    for (const quint64 id : tracker.expire(now)) {
        m_graced.erase(id);
        changed(id);
    }
}

void TakeFollower::shutDown()
{
    // Pending takes are marked as such, then written through writeLog; the log's thread writes
    // what is queued before it ends.
    tracker.shutdown(nowMs());
    m_graced.clear();
    writeLog();
}

void TakeFollower::writeLog()
{
    quint64 lost = 0;
    const std::vector<TakeTracker::Record> done = tracker.takeFinished(&lost);
    // Finished records are fetched before the path check, so without a path they are not written.
    if (v.sAppPath.isEmpty())
        return;
    if (!done.empty() || lost > 0) {
        if (!m_log)
            m_log = std::make_unique<TakeLog>(v.sAppPath + u"takes.log"_s);
        QByteArray lines;
        if (lost > 0)
            lines += QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + '\t'
                + QByteArray::number(lost) + " records not logged: too many at once\n";
        for (const TakeTracker::Record &r : done)
            lines += TakeHistory::logLine(v, r);
        m_log->append(std::move(lines));
    }
    // Failure is reported only once. Writing runs on the log's thread, so a failure shows at a
    // later call.
    if (m_log && !m_logFailureShown) {
        const QString why = m_log->failure();
        if (!why.isEmpty()) {
            m_logFailureShown = true;
            m_listener.takeLogFailed(why);
        }
    }
}
