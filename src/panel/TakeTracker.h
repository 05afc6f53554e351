#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>
#include <vector>

// A display panel for as long as it exists, whatever panels come, go or move; 0 for none.
using PanelId = quint32;

// Follows every take the panels send to its end, and keeps the session's route changes on the
// panels' outputs as records: the takes with their outcome, and the routes that changed without
// a take of this panel. Times are milliseconds of a steady clock, given by the caller; `wallMs`
// is the time of day a record was made, for the operator.
class TakeTracker
{
public:
    enum class Outcome : quint8 {
        Pending, // sent, not yet confirmed
        Confirmed, // the server reported the source asked for
        NotConfirmed, // the time-out passed without it
        ChangedElsewhere, // a route that no take of this panel asked for
        Salvo, // a route that arrived after a salvo went out
        Superseded, // the panel took again before this one was confirmed
        PanelRemoved, // the panel went while the take was pending
        ConfirmedLate, // not confirmed in time, its source arrived later
        PendingAtShutdown, // still pending when the program ended
    };

    struct Record
    {
        quint64 id = 0;
        qint64 wallMs = 0;
        qint64 sentAt = 0;
        int panel = -1; // the panel's number at the take; -1 for a route changed elsewhere
        int output = -1;
        int source = -1; // asked for, or arrived
        int before = -1; // on air before, -1 when not known
        Outcome outcome = Outcome::Pending;
        qint64 confirmMs = -1; // from TAKE to confirmation
        int arrived = -1; // not confirmed: on air at the time-out, -1 when not known
        int salvo = -1;
        qint64 deadline = 0;
        PanelId panelId = 0; // the panel that took
    };

    // Records kept for the session's history; the oldest that are not pending go first.
    static constexpr size_t kKept = 10000;

    // A TAKE went out from panel `panel`, shown as number `number`. A take still pending on that
    // panel ends superseded and is returned, so that its command can be withdrawn.
    std::optional<Record> sent(PanelId panel, int number, int output, int source, int before,
        qint64 now, qint64 timeoutMs);
    // A salvo went out: routes arriving without a take of this panel until the time-out are its.
    void salvoSent(int salvo, qint64 now, qint64 timeoutMs);

    // The outputs the panels show: only their routes become records.
    void watchOutputs(std::vector<int> outputs);
    bool watches(int output) const;

    // A source on an output, as the switcher reported it (again, possibly). Returns the takes
    // it confirmed, late ones too; a changed route on a watched output that confirmed none is
    // recorded as changed elsewhere or as the salvo's.
    std::vector<quint64> routed(int output, int source, int before, qint64 now);
    // The takes past their time-out: not confirmed, or confirmed when their source is on air.
    // Returns their ids.
    std::vector<quint64> expire(qint64 now);
    // The pending takes past their time-out that expire() would end now.
    std::vector<quint64> overdue(qint64 now) const;
    // A pending take waits until `deadline` instead: the server took its command and its
    // answer may still come.
    void extend(quint64 id, qint64 deadline);
    // A panel went: its pending take ends, and is returned.
    std::optional<Record> panelRemoved(PanelId panel);
    // The program ends: the pending takes past their time-out end as expire() ends them, the
    // others as pending at shutdown; returns their ids.
    std::vector<quint64> shutdown(qint64 now);

    // The take pending on a panel, or null.
    const Record *pendingOf(PanelId panel) const;
    const Record *find(quint64 id) const;
    bool anyPending() const { return !m_pending.empty(); }

    // The kept records, by id.
    const std::deque<Record> &records() const { return m_records; }
    // New whenever a record is added or changed.
    quint64 revision() const { return m_revision; }
    // The records as they reached an outcome since the last call, in that order (a take
    // confirmed late comes twice); `lost` counts those that waited in too great a number.
    std::vector<Record> takeFinished(quint64 *lost = nullptr);

private:
    std::deque<Record> m_records;
    // A take still followed, with what a route needs to know of it without a look-up.
    struct Followed
    {
        quint64 id = 0;
        PanelId panel = 0;
        int output = -1;
        int source = -1;
        qint64 deadline = 0;
    };
    // The pending takes; a few at most, one per panel.
    std::vector<Followed> m_pending;
    // Takes not confirmed that their source may still confirm late: the last of each panel,
    // until it takes again or goes.
    std::vector<Followed> m_late;
    std::vector<Record> m_finished;
    quint64 m_finishedDropped = 0;

    struct OutputState
    {
        int lastSeen; // the source last heard of
        quint16 followed = 0; // takes in m_pending and m_late on this output
        bool watched = false;
    };
    // By output channel: what a route needs at a glance, so that one on an output nothing
    // follows costs an index.
    std::vector<OutputState> m_outputs;

    quint64 m_nextId = 1;
    // The time of day less the steady clock, as last read.
    qint64 m_wallOffset = 0;
    qint64 m_wallSetAt = 0;
    bool m_wallSet = false;
    quint64 m_revision = 0;
    int m_salvo = -1;
    qint64 m_salvoUntil = 0;

    OutputState *output(int channel, bool grow);
    Record *findMutable(quint64 id);
    // Adds a record; may drop an old one, so references to records do not outlive it.
    quint64 add(Record r);
    void finish(Record &r, Outcome outcome);
    void follow(std::vector<Followed> &list, const Followed &f);
    void unfollow(std::vector<Followed> &list, size_t at);
    // Ends m_pending[at] at its time-out; returns its id.
    quint64 timeOut(size_t at);
};
