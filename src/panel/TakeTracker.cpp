#include "TakeTracker.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {

constexpr int kUnseen = std::numeric_limits<int>::min();

} // namespace

TakeTracker::Record &TakeTracker::add(Record r)
{
    r.id = m_nextId++;
    r.wallMs = QDateTime::currentMSecsSinceEpoch();
    if (m_records.size() >= kKept)
        m_records.pop_front();
    m_records.push_back(r);
    ++m_revision;
    return m_records.back();
}

std::optional<size_t> TakeTracker::indexOf(quint64 id) const
{
    if (m_records.empty() || id < m_records.front().id || id > m_records.back().id)
        return std::nullopt;
    // Ids are consecutive within the kept records.
    return static_cast<size_t>(id - m_records.front().id);
}

TakeTracker::Record *TakeTracker::findMutable(quint64 id)
{
    const auto at = indexOf(id);
    return at ? &m_records[*at] : nullptr;
}

const TakeTracker::Record *TakeTracker::find(quint64 id) const
{
    const auto at = indexOf(id);
    return at ? &m_records[*at] : nullptr;
}

void TakeTracker::finish(Record &r, Outcome outcome)
{
    r.outcome = outcome;
    m_finished.push_back(r.id);
    // Never more waiting than kept: the log takes what is still there.
    if (m_finished.size() > 2 * kKept) {
        m_finished.erase(m_finished.begin(), m_finished.begin() + kKept);
        m_finishedDropped += kKept;
    }
    ++m_revision;
}

void TakeTracker::sent(int panel, int output, int source, int before, qint64 now, qint64 timeoutMs)
{
    // A second TAKE on the panel before the first was confirmed: the first is given up.
    for (size_t k = 0; k < m_pending.size(); ++k) {
        Record *r = findMutable(m_pending[k]);
        if (r && r->panel == panel) {
            finish(*r, Outcome::NotConfirmed);
            m_pending.erase(m_pending.begin() + static_cast<qsizetype>(k));
            break;
        }
    }
    Record r;
    r.sentAt = now;
    r.panel = panel;
    r.output = output;
    r.source = source;
    r.before = before;
    r.deadline = now + std::max<qint64>(timeoutMs, 0);
    m_pending.push_back(add(r).id);
}

void TakeTracker::salvoSent(int salvo, qint64 now, qint64 timeoutMs)
{
    m_salvo = salvo;
    m_salvoUntil = now + std::max<qint64>(timeoutMs, 0);
}

std::vector<quint64> TakeTracker::routed(int output, int source, int before, qint64 now)
{
    std::vector<quint64> ended;
    if (output < 0)
        return ended;
    if (static_cast<size_t>(output) >= m_lastSeen.size())
        m_lastSeen.resize(static_cast<size_t>(output) + 1, kUnseen);
    int &seen = m_lastSeen[static_cast<size_t>(output)];
    if (seen == source)
        return ended;
    seen = source;
    for (size_t k = 0; k < m_pending.size();) {
        Record *r = findMutable(m_pending[k]);
        if (!r) {
            m_pending.erase(m_pending.begin() + static_cast<qsizetype>(k));
            continue;
        }
        if (r->output != output) {
            ++k;
            continue;
        }
        ended.push_back(r->id);
        if (source == r->source) {
            r->confirmMs = now - r->sentAt;
            finish(*r, Outcome::Confirmed);
        } else {
            r->arrived = source;
            finish(*r, Outcome::Replaced);
        }
        m_pending.erase(m_pending.begin() + static_cast<qsizetype>(k));
    }
    if (!ended.empty())
        return ended;
    Record r;
    r.sentAt = now;
    r.output = output;
    r.source = source;
    r.before = before;
    const bool salvo = m_salvo >= 0 && now <= m_salvoUntil;
    r.salvo = salvo ? m_salvo : -1;
    finish(add(r), salvo ? Outcome::Salvo : Outcome::ChangedElsewhere);
    return ended;
}

std::vector<quint64> TakeTracker::expire(qint64 now)
{
    std::vector<quint64> expired;
    for (size_t k = 0; k < m_pending.size();) {
        Record *r = findMutable(m_pending[k]);
        if (r && now < r->deadline) {
            ++k;
            continue;
        }
        if (r) {
            finish(*r, Outcome::NotConfirmed);
            expired.push_back(r->id);
        }
        m_pending.erase(m_pending.begin() + static_cast<qsizetype>(k));
    }
    return expired;
}

const TakeTracker::Record *TakeTracker::pendingOf(int panel) const
{
    for (quint64 id : m_pending) {
        const Record *r = find(id);
        if (r && r->panel == panel)
            return r;
    }
    return nullptr;
}

std::vector<TakeTracker::Record> TakeTracker::takeFinished(quint64 *lost)
{
    std::vector<Record> done;
    done.reserve(m_finished.size());
    quint64 missing = 0;
    for (quint64 id : m_finished) {
        if (const Record *r = find(id))
            done.push_back(*r);
        else
            ++missing;
    }
    m_finished.clear();
    if (lost)
        *lost = missing + m_finishedDropped;
    m_finishedDropped = 0;
    return done;
}

void TakeTracker::panelsChanged()
{
    // Still followed by their output, shown on no panel.
    for (quint64 id : m_pending) {
        if (Record *r = findMutable(id))
            r->panel = -1;
    }
    ++m_revision;
}
