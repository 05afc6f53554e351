#include "TakeTracker.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {

constexpr int kUnseen = std::numeric_limits<int>::min();
// Channels are 16-bit numbers: a report beyond them names no output a panel can show, and must
// not make the table of outputs that large.
constexpr int kChannels = 1 << 16;

} // namespace

TakeTracker::OutputState *TakeTracker::output(int channel, bool grow)
{
    if (channel < 0 || channel >= kChannels)
        return nullptr;
    const auto at = static_cast<size_t>(channel);
    if (at >= m_outputs.size()) {
        if (!grow)
            return nullptr;
        m_outputs.resize(at + 1, OutputState {kUnseen});
    }
    return &m_outputs[at];
}

quint64 TakeTracker::add(Record r)
{
    r.id = m_nextId++;
    // The time of day from the steady clock, set again from the system's every second: a
    // storm of takes asks for it thousands of times a second.
    if (!m_wallSet || r.sentAt < m_wallSetAt || r.sentAt - m_wallSetAt >= 1000) {
        m_wallOffset = QDateTime::currentMSecsSinceEpoch() - r.sentAt;
        m_wallSetAt = r.sentAt;
        m_wallSet = true;
    }
    r.wallMs = r.sentAt + m_wallOffset;
    if (m_records.size() >= kKept) {
        // A pending take is never dropped: it has no outcome yet. The pending are few, so the
        // oldest that is not is near the front, mostly the front itself.
        if (m_records.front().outcome != Outcome::Pending) {
            m_records.pop_front();
        } else {
            const auto old = std::find_if(m_records.begin(), m_records.end(),
                [](const Record &k) { return k.outcome != Outcome::Pending; });
            if (old != m_records.end())
                m_records.erase(old);
        }
    }
    m_records.push_back(r);
    ++m_revision;
    return r.id;
}

TakeTracker::Record *TakeTracker::findMutable(quint64 id)
{
    // Ids rise along the records, with gaps where records were dropped.
    const auto it = std::lower_bound(m_records.begin(), m_records.end(), id,
        [](const Record &r, quint64 wanted) { return r.id < wanted; });
    return it != m_records.end() && it->id == id ? &*it : nullptr;
}

const TakeTracker::Record *TakeTracker::find(quint64 id) const
{
    return const_cast<TakeTracker *>(this)->findMutable(id);
}

void TakeTracker::finish(Record &r, Outcome outcome)
{
    r.outcome = outcome;
    // A copy: a take confirmed late is logged twice, as it was and as it became.
    m_finished.push_back(r);
    // Never more waiting than kept.
    if (m_finished.size() > 2 * kKept) {
        m_finished.erase(m_finished.begin(), m_finished.begin() + kKept);
        m_finishedDropped += kKept;
    }
    ++m_revision;
}

void TakeTracker::follow(std::vector<Followed> &list, const Followed &f)
{
    list.push_back(f);
    if (OutputState *o = output(f.output, true))
        ++o->followed;
}

void TakeTracker::unfollow(std::vector<Followed> &list, size_t at)
{
    if (OutputState *o = output(list[at].output, false))
        --o->followed;
    list.erase(list.begin() + static_cast<qsizetype>(at));
}

std::optional<TakeTracker::Record> TakeTracker::sent(
    PanelId panel, int number, int output, int source, int before, qint64 now, qint64 timeoutMs)
{
    std::optional<Record> superseded;
    if (panel != 0) {
        for (size_t k = 0; k < m_pending.size(); ++k) {
            if (m_pending[k].panel != panel)
                continue;
            if (Record *r = findMutable(m_pending[k].id)) {
                finish(*r, Outcome::Superseded);
                superseded = *r;
            }
            unfollow(m_pending, k);
            break;
        }
        // A new take is what the panel follows now: an old one arriving late is a change.
        for (size_t k = 0; k < m_late.size(); ++k) {
            if (m_late[k].panel == panel) {
                unfollow(m_late, k);
                break;
            }
        }
    }
    Record r;
    r.sentAt = now;
    r.panel = number;
    r.panelId = panel;
    r.output = output;
    r.source = source;
    r.before = before;
    r.deadline = now + std::max<qint64>(timeoutMs, 0);
    follow(m_pending, {add(r), panel, output, source, r.deadline});
    return superseded;
}

void TakeTracker::salvoSent(int salvo, qint64 now, qint64 timeoutMs)
{
    m_salvo = salvo;
    m_salvoUntil = now + std::max<qint64>(timeoutMs, 0);
}

void TakeTracker::watchOutputs(std::vector<int> outputs)
{
    for (OutputState &o : m_outputs)
        o.watched = false;
    for (int channel : outputs) {
        if (OutputState *o = output(channel, true))
            o->watched = true;
    }
}

bool TakeTracker::watches(int output) const
{
    return output >= 0 && static_cast<size_t>(output) < m_outputs.size()
        && m_outputs[static_cast<size_t>(output)].watched;
}

quint64 TakeTracker::timeOut(size_t at)
{
    const Followed f = m_pending[at];
    unfollow(m_pending, at);
    Record *r = findMutable(f.id);
    if (!r)
        return f.id;
    const OutputState *o = output(f.output, false);
    const int onAir = o ? o->lastSeen : kUnseen;
    if (onAir == f.source) {
        // Its source was on air before it went out, and stayed: a take that changed nothing,
        // of which the server may never say a word.
        r->confirmMs = 0;
        finish(*r, Outcome::Confirmed);
    } else {
        r->arrived = onAir == kUnseen ? -1 : onAir;
        finish(*r, Outcome::NotConfirmed);
        if (f.panel != 0)
            follow(m_late, f);
    }
    return f.id;
}

std::vector<quint64> TakeTracker::routed(int channel, int source, int before, qint64 now)
{
    std::vector<quint64> ended;
    if (!output(channel, true))
        return ended;
    if (m_outputs[static_cast<size_t>(channel)].followed > 0) {
        // Whatever came in between, the source asked for confirms the take.
        for (size_t k = 0; k < m_pending.size();) {
            const Followed f = m_pending[k];
            if (f.output != channel || f.source != source) {
                ++k;
                continue;
            }
            if (now >= f.deadline) {
                // Past its time-out, not yet expired: not confirmed in time, so late below.
                timeOut(k);
                const Record *r = find(f.id);
                if (r && r->outcome == Outcome::Confirmed)
                    ended.push_back(f.id);
                continue;
            }
            Record *r = findMutable(f.id);
            unfollow(m_pending, k);
            if (!r)
                continue;
            r->confirmMs = now - r->sentAt;
            finish(*r, Outcome::Confirmed);
            ended.push_back(f.id);
        }
        for (size_t k = 0; k < m_late.size();) {
            const Followed f = m_late[k];
            if (f.output != channel || f.source != source) {
                ++k;
                continue;
            }
            Record *r = findMutable(f.id);
            unfollow(m_late, k);
            if (!r)
                continue; // no longer kept
            r->confirmMs = now - r->sentAt;
            finish(*r, Outcome::ConfirmedLate);
            ended.push_back(f.id);
        }
    }
    OutputState &o = m_outputs[static_cast<size_t>(channel)];
    // The same source heard again, after a reconnect say, is no new route; nor is the first
    // heard of an output, at the start, what changed on it.
    const bool changed = o.lastSeen != source && o.lastSeen != kUnseen;
    o.lastSeen = source;
    if (!changed || !o.watched || !ended.empty())
        return ended;
    Record r;
    r.sentAt = now;
    r.output = channel;
    r.source = source;
    r.before = before;
    const bool salvo = m_salvo >= 0 && now <= m_salvoUntil;
    r.salvo = salvo ? m_salvo : -1;
    add(r);
    finish(m_records.back(), salvo ? Outcome::Salvo : Outcome::ChangedElsewhere);
    return ended;
}

std::vector<quint64> TakeTracker::expire(qint64 now)
{
    std::vector<quint64> expired;
    for (size_t k = 0; k < m_pending.size();) {
        if (now < m_pending[k].deadline)
            ++k;
        else
            expired.push_back(timeOut(k));
    }
    return expired;
}

std::vector<quint64> TakeTracker::overdue(qint64 now) const
{
    std::vector<quint64> due;
    for (const Followed &f : m_pending) {
        if (now >= f.deadline)
            due.push_back(f.id);
    }
    return due;
}

void TakeTracker::extend(quint64 id, qint64 deadline)
{
    for (Followed &f : m_pending) {
        if (f.id != id)
            continue;
        f.deadline = deadline;
        if (Record *r = findMutable(id))
            r->deadline = deadline;
    }
}

std::optional<TakeTracker::Record> TakeTracker::panelRemoved(PanelId panel)
{
    if (panel == 0)
        return std::nullopt;
    for (size_t k = 0; k < m_late.size(); ++k) {
        if (m_late[k].panel == panel) {
            unfollow(m_late, k);
            break;
        }
    }
    for (size_t k = 0; k < m_pending.size(); ++k) {
        if (m_pending[k].panel != panel)
            continue;
        Record *r = findMutable(m_pending[k].id);
        unfollow(m_pending, k);
        if (!r)
            return std::nullopt;
        finish(*r, Outcome::PanelRemoved);
        return *r;
    }
    return std::nullopt;
}

std::vector<quint64> TakeTracker::shutdown(qint64 now)
{
    // Those past their time-out get the outcome they were due.
    std::vector<quint64> ended = expire(now);
    for (const Followed &f : m_pending) {
        if (Record *r = findMutable(f.id)) {
            finish(*r, Outcome::PendingAtShutdown);
            ended.push_back(f.id);
        }
    }
    m_pending.clear();
    m_late.clear();
    for (OutputState &o : m_outputs)
        o.followed = 0;
    return ended;
}

const TakeTracker::Record *TakeTracker::pendingOf(PanelId panel) const
{
    if (panel == 0)
        return nullptr;
    for (const Followed &f : m_pending) {
        if (f.panel == panel)
            return find(f.id);
    }
    return nullptr;
}

std::vector<TakeTracker::Record> TakeTracker::takeFinished(quint64 *lost)
{
    std::vector<Record> done;
    done.swap(m_finished);
    if (lost)
        *lost = m_finishedDropped;
    m_finishedDropped = 0;
    return done;
}
