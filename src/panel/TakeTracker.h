#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>
#include <vector>

// Follows every take the panels send until the server confirms it, and keeps the session's
// route changes on the panels' outputs as records: the takes with their outcome, and the routes
// that changed without a take of this panel. Times are milliseconds of a steady clock, given by
// the caller; `wallMs` is the time of day a record was made, for the operator.
class TakeTracker
{
public:
    enum class Outcome : quint8 {
        Pending, // sent, not yet confirmed
        Confirmed, // the server reported the source asked for
        NotConfirmed, // nothing within the time-out
        Replaced, // another source arrived on the output instead
        ChangedElsewhere, // a route that no take of this panel asked for
        Salvo, // a route that arrived after a salvo went out
    };

    struct Record
    {
        quint64 id = 0;
        qint64 wallMs = 0;
        qint64 sentAt = 0;
        int panel = -1; // the panel that took; -1 for a route changed elsewhere
        int output = -1;
        int source = -1; // asked for, or arrived
        int before = -1; // on air before, -1 when not known
        Outcome outcome = Outcome::Pending;
        qint64 confirmMs = -1; // from TAKE to confirmation
        int arrived = -1; // the source that arrived instead
        int salvo = -1;
        qint64 deadline = 0;
    };

    // Records kept for the session's history; the oldest go first.
    static constexpr size_t kKept = 10000;

    // A TAKE went out. A take still pending on the panel is replaced by this one.
    void sent(int panel, int output, int source, int before, qint64 now, qint64 timeoutMs);
    // A salvo went out: routes arriving without a take of this panel until the time-out are its.
    void salvoSent(int salvo, qint64 now, qint64 timeoutMs);
    // A new source on an output a panel shows. Ends the takes pending on it and returns their
    // ids, or records a change made elsewhere.
    std::vector<quint64> routed(int output, int source, int before, qint64 now);
    // The takes past their time-out are marked not confirmed; returns their ids.
    std::vector<quint64> expire(qint64 now);

    // The take pending on a panel, or null.
    const Record *pendingOf(int panel) const;
    const Record *find(quint64 id) const;
    bool anyPending() const { return !m_pending.empty(); }

    // The kept records, oldest first.
    const std::deque<Record> &records() const { return m_records; }
    // New whenever a record is added or changed.
    quint64 revision() const { return m_revision; }
    // The records that reached their outcome since the last call, in that order; `lost` counts
    // those that were no longer kept by then.
    std::vector<Record> takeFinished(quint64 *lost = nullptr);

    // Panels removed or moved: a panel's pending take goes with it.
    void panelsChanged();

private:
    std::deque<Record> m_records;
    // Ids of the pending takes; a few at most, one per panel.
    std::vector<quint64> m_pending;
    std::vector<quint64> m_finished;
    quint64 m_finishedDropped = 0;
    // The source last heard of on each output: several panels on one output hear it once.
    std::vector<int> m_lastSeen;
    quint64 m_nextId = 1;
    quint64 m_revision = 0;
    int m_salvo = -1;
    qint64 m_salvoUntil = 0;

    std::optional<size_t> indexOf(quint64 id) const;
    Record *findMutable(quint64 id);
    Record &add(Record r);
    void finish(Record &r, Outcome outcome);
};
