#include "TakeCheck.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace soak {

// What counts as agreement between how a take ended and the emulator's log.
//
// The emulator's take of a take: a take the panel asked for (not random, not a salvo) that the
// emulator logged on the take's output and source at or after its sending; each belongs to the
// last take of that output and source sent before it.
//
// - No take is left pending, ended with its panel or pending at the end.
// - Confirmed, confirmed late: the emulator had the source on the output at some moment between
//   the sending and the confirmation, by this take or another (a take of the source already on
//   air is confirmed by its staying there).
// - NOT TAKEN, whether confirmed late afterwards or not, is wrong when the emulator carried the
//   take out and its answer was due at the panel at least kMarginMs before the time-out. Over
//   TCP/IP every take is reported as it happens: the answer is due at once, or, for a take that
//   fell in a deaf span, at its end if the source still stands there then. In file mode the
//   panel reads the whole map every 100 ms, so a source replaced soon after may never be seen:
//   the answer is due once the source has stood on the output for kFileHoldMs outside deaf
//   spans. A stall of the panel's own event loop between the take and the time-out excuses it.
// - Superseded: a later take of the same panel went out before the time-out, and this one's
//   answer was not due before then (as above).
// - File mode: a withdrawn command file is never carried out, so the emulator's take comes
//   before the panel withdrew it: at its next take, or at the time-out.
// - Every take the emulator logged as the panel's belongs to one of its takes.
//
// Deaf spans, from the emulator's log: over TCP/IP from a connection closed until a map is sent
// again, from a map asked for until it is sent, and while nothing goes out (silent); in file
// mode while the data files are gone.

namespace {

// Both clocks are the machine's; this covers the rounding to milliseconds.
constexpr qint64 kToleranceMs = 20;
// The answer must have been due this long before the time-out for NOT TAKEN to be wrong: the
// panel hears the link between other work.
constexpr qint64 kMarginMs = 1000;
// In file mode a source that stood this long on the output was in a map the panel read.
constexpr qint64 kFileHoldMs = 1000;
// A time-out is acted on at the next poll: within a second over TCP/IP, 100 ms in file mode.
constexpr qint64 kPollSlackMs = 2000;
// The emulator logs a closed connection, or a panel's request for a fresh map, a little after
// the panel stopped hearing its answers.
constexpr qint64 kNoticedAfterMs = 500;
// A superseded take's command file is withdrawn as the next take goes out; the emulator may
// have claimed it just before and log its take a moment later.
constexpr qint64 kClaimedMs = 200;

QString outcomeName(TakeTracker::Outcome outcome)
{
    using O = TakeTracker::Outcome;
    switch (outcome) {
    case O::Pending:
        return u"pending"_s;
    case O::Confirmed:
        return u"confirmed"_s;
    case O::NotConfirmed:
        return u"NOT TAKEN"_s;
    case O::ChangedElsewhere:
        return u"changed elsewhere"_s;
    case O::Salvo:
        return u"salvo"_s;
    case O::Superseded:
        return u"superseded"_s;
    case O::PanelRemoved:
        return u"panel removed"_s;
    case O::ConfirmedLate:
        return u"confirmed late"_s;
    case O::PendingAtShutdown:
        return u"pending at the end"_s;
    }
    return u"?"_s;
}

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

QString offset(qint64 ms)
{
    return (ms >= 0 ? u"+"_s : QString()) + seconds(ms) + u" s"_s;
}

class Checker
{
public:
    explicit Checker(const TakeCheckInput &in) : m_in(in), m_log(in.log)
    {
        for (size_t i = 0; i < m_log.takes.size(); ++i)
            m_byOutput[m_log.takes[i].output].push_back(i);
        for (size_t i = 0; i < in.takes.size(); ++i) {
            m_takesOf[in.takes[i].output].push_back(i);
            m_ofPanel[in.takes[i].panelId].push_back(i);
        }
        std::vector<Span> deaf = m_log.deaf;
        std::sort(deaf.begin(), deaf.end(),
            [](const Span &a, const Span &b) { return a.begin < b.begin; });
        for (const Span &s : deaf) {
            if (!m_deaf.empty() && s.begin <= m_deaf.back().end)
                m_deaf.back().end = std::max(m_deaf.back().end, s.end);
            else
                m_deaf.push_back(s);
        }
        m_own.assign(in.takes.size(), -1);
    }

    TakeVerdict run()
    {
        TakeVerdict v;
        assign(v);
        for (size_t i = 0; i < m_in.takes.size(); ++i)
            judge(i, v);
        v.checked = int(m_in.takes.size());
        return v;
    }

private:
    const TakeCheckInput &m_in;
    const SimLog &m_log;
    QHash<int, std::vector<size_t>> m_byOutput; // the emulator's takes, in order
    QHash<int, std::vector<size_t>> m_takesOf; // the panel's takes by output, in order
    QHash<PanelId, std::vector<size_t>> m_ofPanel;
    std::vector<Span> m_deaf; // merged, in order
    std::vector<qint64> m_own; // the emulator's first take of each take, -1 for none

    qint64 wallOf(const TakeTracker::Record &r, qint64 steady) const
    {
        return r.wallMs + (steady - r.sentAt);
    }

    const std::vector<size_t> &applied(int output) const
    {
        static const std::vector<size_t> none;
        const auto it = m_byOutput.constFind(output);
        return it == m_byOutput.cend() ? none : *it;
    }

    int routeAt(int output, qint64 at) const
    {
        const std::vector<size_t> &list = applied(output);
        const auto it = std::upper_bound(list.begin(), list.end(), at,
            [this](qint64 t, size_t i) { return t < m_log.takes[i].at; });
        if (it == list.begin())
            return m_in.sources > 0 ? output % m_in.sources : -1;
        return m_log.takes[*(it - 1)].source;
    }

    // The emulator's takes on `output` in (from, to].
    template<typename F>
    void eachBetween(int output, qint64 from, qint64 to, F f) const
    {
        const std::vector<size_t> &list = applied(output);
        auto it = std::upper_bound(list.begin(), list.end(), from,
            [this](qint64 t, size_t i) { return t < m_log.takes[i].at; });
        for (; it != list.end() && m_log.takes[*it].at <= to; ++it)
            f(m_log.takes[*it]);
    }

    bool hadSource(int output, int source, qint64 from, qint64 to) const
    {
        bool had = routeAt(output, from) == source;
        eachBetween(
            output, from, to, [&](const SimLog::Take &t) { had = had || t.source == source; });
        return had;
    }

    bool stood(int output, int source, qint64 from, qint64 to) const
    {
        bool stood = routeAt(output, from) == source;
        eachBetween(
            output, from, to, [&](const SimLog::Take &t) { stood = stood && t.source == source; });
        return stood;
    }

    const Span *deafAt(qint64 at) const
    {
        for (const Span &s : m_deaf) {
            if (s.begin > at)
                break;
            if (at <= s.end)
                return &s;
        }
        return nullptr;
    }

    const Span *deafBeginning(qint64 from, qint64 to) const
    {
        for (const Span &s : m_deaf) {
            if (s.begin > to)
                break;
            if (s.begin > from)
                return &s;
        }
        return nullptr;
    }

    bool stalled(qint64 from, qint64 to) const
    {
        return std::any_of(m_in.stalls.begin(), m_in.stalls.end(),
            [&](const Span &s) { return s.begin <= to && s.end >= from; });
    }

    // When the answer to the emulator's take at `at` was due at the panel; none when the
    // chaos may have kept it away for good.
    std::optional<qint64> answerDue(int output, int source, qint64 at) const
    {
        if (m_in.tcp) {
            if (const Span *s = deafAt(at)) {
                if (routeAt(output, s->end) != source)
                    return std::nullopt;
                return s->end;
            }
            return at;
        }
        qint64 from = at;
        for (int round = 0; round < 1000; ++round) {
            if (const Span *s = deafAt(from))
                from = s->end;
            const qint64 heard = from + kFileHoldMs;
            if (!stood(output, source, from, heard))
                return std::nullopt;
            if (const Span *s = deafBeginning(from, heard)) {
                from = s->begin;
                continue;
            }
            return heard;
        }
        return std::nullopt;
    }

    void assign(TakeVerdict &v)
    {
        for (const SimLog::Take &t : m_log.takes) {
            if (!t.fromPanel)
                continue;
            std::optional<size_t> owner;
            const auto list = m_takesOf.constFind(t.output);
            if (list != m_takesOf.cend()) {
                for (auto it = list->rbegin(); it != list->rend(); ++it) {
                    const TakeTracker::Record &r = m_in.takes[*it];
                    if (r.wallMs <= t.at + kToleranceMs && r.source == t.source) {
                        owner = *it;
                        break;
                    }
                }
            }
            if (owner) {
                if (m_own[*owner] < 0)
                    m_own[*owner] = t.at;
                continue;
            }
            ++v.counts[u"emulator's takes of the panel that no take asked for"_s];
            v.disagreements << u"the emulator carried out a take of the panel's that no take of "
                               "the panel asked for: at %1 s into the run, destination %2 <- "
                               "source %3 (%4)\n%5"_s.arg(seconds(t.at - m_in.startWallMs))
                                   .arg(t.output)
                                   .arg(t.source)
                                   .arg(t.origin, takesAround(t.output, t.at));
        }
    }

    void judge(size_t i, TakeVerdict &v)
    {
        using O = TakeTracker::Outcome;
        const TakeTracker::Record &r = m_in.takes[i];
        const qint64 sent = r.wallMs;
        const qint64 timeOut = wallOf(r, r.deadline);
        const std::optional<qint64> own
            = m_own[i] >= 0 ? std::optional<qint64>(m_own[i]) : std::nullopt;
        const auto disagree = [&](const QString &why) {
            v.disagreements << story(i, why);
            ++v.counts[u"disagreeing"_s];
        };
        // NOT TAKEN at `cut` although the answer was due before it.
        const auto dueBefore = [&](qint64 cut) -> std::optional<qint64> {
            if (!own || *own > cut || stalled(*own, cut))
                return std::nullopt;
            const auto due = answerDue(r.output, r.source, *own);
            if (due && *due + kMarginMs <= cut)
                return due;
            return std::nullopt;
        };
        const auto confirmedWrongly = [&](qint64 confirmed) {
            if (hadSource(r.output, r.source, sent - kToleranceMs, confirmed + kToleranceMs))
                return false;
            disagree(u"confirmed, but the emulator never had source %1 on destination %2 between "
                     "the sending and the confirmation"_s.arg(r.source)
                         .arg(r.output));
            return true;
        };
        // Takes carried out after the panel withdrew them; file mode only, since over TCP/IP a
        // take once sent cannot be withdrawn.
        const auto afterWithdrawal = [&](qint64 withdrawn) {
            if (m_in.tcp || !own || *own <= withdrawn || stalled(sent, *own))
                return false;
            disagree(u"the emulator carried it out %1 after sending, after the panel withdrew its "
                     "command file (%2)"_s.arg(offset(*own - sent), offset(withdrawn - sent)));
            return true;
        };
        const auto notTakenWrongly = [&]() {
            if (const auto due = dueBefore(timeOut)) {
                disagree(u"NOT TAKEN at its time-out, but the emulator carried it out %1 after "
                         "sending and its answer was due at the panel %2 after sending, %3 "
                         "before the time-out"_s.arg(offset(*own - sent), offset(*due - sent),
                             seconds(timeOut - *due) + u" s"_s));
                return true;
            }
            return false;
        };

        switch (r.outcome) {
        case O::Pending:
        case O::PendingAtShutdown:
            disagree(u"left pending"_s);
            return;
        case O::PanelRemoved:
        case O::ChangedElsewhere:
        case O::Salvo:
            disagree(u"an outcome no take of the operator's can have"_s);
            return;
        case O::Confirmed: {
            // Confirmed at the time-out when the source had stayed on air: at the next poll.
            const qint64 confirmed = r.confirmMs > 0 ? sent + r.confirmMs : timeOut + kPollSlackMs;
            if (confirmedWrongly(confirmed))
                return;
            ++v.counts[own && *own <= confirmed + kToleranceMs
                    ? u"confirmed"_s
                    : u"confirmed, the source on air without this take"_s];
            return;
        }
        case O::ConfirmedLate:
            if (confirmedWrongly(sent + r.confirmMs) || notTakenWrongly())
                return;
            if (!own)
                ++v.counts[u"confirmed late, the source on air without this take"_s];
            else if (*own > timeOut)
                ++v.counts[u"confirmed late, carried out after the time-out"_s];
            else
                ++v.counts[u"confirmed late, the answer held up by the chaos"_s];
            return;
        case O::NotConfirmed:
            if (notTakenWrongly() || afterWithdrawal(timeOut + kPollSlackMs))
                return;
            if (!own) {
                const bool refused = std::any_of(
                    m_log.refused.begin(), m_log.refused.end(), [&](const SimLog::Refusal &f) {
                        return f.output == r.output && f.source == r.source
                            && f.at >= sent - kToleranceMs && f.at <= timeOut + kPollSlackMs;
                    });
                ++v.counts[refused ? u"NOT TAKEN, refused by the emulator"_s
                                   : u"NOT TAKEN, never carried out"_s];
            } else if (*own > timeOut) {
                ++v.counts[u"NOT TAKEN, carried out after the time-out"_s];
            } else {
                ++v.counts[u"NOT TAKEN, carried out, the answer lost in the chaos"_s];
            }
            return;
        case O::Superseded: {
            const std::vector<size_t> &mine = m_ofPanel[r.panelId];
            const auto at = std::find(mine.begin(), mine.end(), i);
            if (at == mine.end() || at + 1 == mine.end()) {
                disagree(u"superseded, but the panel took nothing after it"_s);
                return;
            }
            const TakeTracker::Record &next = m_in.takes[*(at + 1)];
            if (next.sentAt > r.deadline + kPollSlackMs) {
                disagree(u"superseded by a take %1 after it, past its time-out"_s.arg(
                    offset(next.wallMs - sent)));
                return;
            }
            if (const auto due = dueBefore(next.wallMs)) {
                disagree(u"superseded by the panel's next take %1 after sending, but the emulator "
                         "carried it out %2 after sending and its answer was due at the panel %3 "
                         "after sending"_s.arg(
                             offset(next.wallMs - sent), offset(*own - sent), offset(*due - sent)));
                return;
            }
            if (afterWithdrawal(next.wallMs + kClaimedMs))
                return;
            ++v.counts[u"superseded"_s];
            return;
        }
        }
    }

    // What the emulator logged on an output around a moment, for a story.
    QString takesAround(int output, qint64 from, qint64 to, qint64 zero) const
    {
        QStringList parts;
        int more = 0;
        parts << u"on air before: source %1"_s.arg(routeAt(output, from));
        eachBetween(output, from, to, [&](const SimLog::Take &t) {
            if (parts.size() > 16)
                ++more;
            else
                parts
                    << u"%1 source %2 (%3)"_s.arg(offset(t.at - zero)).arg(t.source).arg(t.origin);
        });
        for (const SimLog::Refusal &f : m_log.refused) {
            if (f.output == output && f.at > from && f.at <= to)
                parts << u"%1 source %2 refused"_s.arg(offset(f.at - zero)).arg(f.source);
        }
        if (more > 0)
            parts << u"and %1 more"_s.arg(more);
        QStringList deaf;
        for (const Span &s : m_deaf) {
            if (s.end >= from && s.begin <= to)
                deaf << offset(s.begin - zero) + u" to "_s + offset(s.end - zero);
        }
        QStringList stalls;
        for (const Span &s : m_in.stalls) {
            if (s.end >= from && s.begin <= to)
                stalls << offset(s.begin - zero) + u" to "_s + offset(s.end - zero);
        }
        return u"    the emulator on destination %1, %2 to %3: %4\n    deaf spans then: %5; "
               "the panel stalled: %6"_s.arg(output)
                   .arg(offset(from - zero), offset(to - zero), parts.join(u"; "_s),
                       deaf.isEmpty() ? u"none"_s : deaf.join(u", "_s),
                       stalls.isEmpty() ? u"none"_s : stalls.join(u", "_s));
    }

    QString takesAround(int output, qint64 at) const
    {
        QStringList lines;
        const auto list = m_takesOf.constFind(output);
        if (list != m_takesOf.cend()) {
            for (const size_t i : *list) {
                const TakeTracker::Record &r = m_in.takes[i];
                if (r.wallMs >= at - 30000 && r.wallMs <= at + 5000)
                    lines << u"take %1 of source %2 sent %3, %4"_s.arg(r.id).arg(r.source).arg(
                        offset(r.wallMs - at), outcomeName(r.outcome));
            }
        }
        return u"    the panel's takes on destination %1 from 30 s before: %2\n"_s.arg(output).arg(
                   lines.isEmpty() ? u"none"_s : lines.join(u"; "_s))
            + takesAround(output, at - 2000, at + 2000, at);
    }

    QString story(size_t i, const QString &why) const
    {
        const TakeTracker::Record &r = m_in.takes[i];
        const qint64 sent = r.wallMs;
        QString how = outcomeName(r.outcome);
        if (r.confirmMs >= 0
            && (r.outcome == TakeTracker::Outcome::Confirmed
                || r.outcome == TakeTracker::Outcome::ConfirmedLate))
            how += u" after %1 s"_s.arg(seconds(r.confirmMs));
        if (r.arrived >= 0)
            how += u", on air at the time-out: source %1"_s.arg(r.arrived);
        const QString head
            = u"take %1 of panel %2, destination %3, source %4 (before: %5): sent at %6 s into "
              "the run (follower clock %7 ms), time-out %8, %9"_s.arg(r.id)
                  .arg(r.panel)
                  .arg(r.output)
                  .arg(r.source)
                  .arg(r.before)
                  .arg(seconds(sent - m_in.startWallMs))
                  .arg(r.sentAt)
                  .arg(offset(r.deadline - r.sentAt), how);
        const qint64 timeOut = wallOf(r, r.deadline);
        const qint64 end = std::max(timeOut, r.confirmMs > 0 ? sent + r.confirmMs : timeOut);
        return head + u"\n    "_s + why + u"\n"_s
            + takesAround(r.output, sent - 2000, end + 5000, sent);
    }
};

} // namespace

std::optional<SimLog> readSimLog(
    const QString &path, const QDateTime &start, bool tcp, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    static const QRegularExpression take(
        u"^take destination (\\d+) .* <- source (\\d+)(?: OFF| \".*\") \\((.*)\\), change byte \\d+$"_s);
    static const QRegularExpression refused(
        u"^(?:error: )?(?:panel \\d+|xpt0000[12]\\.wcf): source (\\d+) is inhibited for destination (\\d+); take refused$"_s);
    static const QRegularExpression panelOrigin(u"^(?:panel \\d+|xpt0000[12]\\.wcf)$"_s);
    static const QRegularExpression closed(u"^panel \\d+: .*; connection closed$"_s);
    static const QRegularExpression asked(u"^panel \\d+ requests 0x[0-9a-f]+: .*crosspoints"_s);
    static const QRegularExpression mapSent(u"^panel \\d+: sent .*crosspoint map"_s);
    constexpr int kHalfDay = 12 * 3600 * 1000;

    SimLog log;
    QDate date = start.date();
    int previous = -1;
    qint64 last = start.toMSecsSinceEpoch();
    std::optional<qint64> noLink;
    std::optional<qint64> mapAsked;
    std::optional<qint64> silent;
    std::optional<qint64> lost;
    const auto close = [&](std::optional<qint64> &open, qint64 at) {
        if (open)
            log.deaf.push_back({*open, at});
        open.reset();
    };
    while (!file.atEnd()) {
        QString line = QString::fromLocal8Bit(file.readLine());
        if (line.endsWith(u'\n'))
            line.chop(1);
        const bool errors = line.startsWith(u"stderr: ");
        if (errors)
            line.remove(0, 8);
        const QTime time = QTime::fromString(line.left(12), u"HH:mm:ss.zzz"_s);
        if (!time.isValid() || line.size() < 13)
            continue;
        const QString text = line.mid(13);
        const int ms = time.msecsSinceStartOfDay();
        QDate day = date;
        if (previous >= 0 && ms < previous - kHalfDay) {
            date = date.addDays(1);
            day = date;
        } else if (previous >= 0 && ms > previous + kHalfDay) {
            day = date.addDays(-1); // written before midnight, read after
        }
        if (day == date)
            previous = ms;
        const qint64 at = QDateTime(day, time).toMSecsSinceEpoch();
        last = std::max(last, at);
        ++log.lines;

        if (errors) {
            if (const auto m = refused.match(text); m.hasMatch())
                log.refused.push_back({at, m.captured(2).toInt(), m.captured(1).toInt()});
            continue;
        }
        if (const auto m = take.match(text); m.hasMatch()) {
            const QString origin = m.captured(3);
            log.takes.push_back({at, m.captured(1).toInt(), m.captured(2).toInt(),
                panelOrigin.match(origin).hasMatch(), origin});
            continue;
        }
        if (tcp) {
            if (closed.match(text).hasMatch() && !noLink)
                noLink = at - kNoticedAfterMs;
            else if (asked.match(text).hasMatch() && !mapAsked)
                mapAsked = at - kNoticedAfterMs;
            else if (mapSent.match(text).hasMatch()) {
                close(noLink, at);
                close(mapAsked, at);
            } else if (text.startsWith(u"chaos silent: "))
                silent = at;
            else if (text.startsWith(u"chaos silent over"))
                close(silent, at);
        } else {
            if (text.startsWith(u"server lost: "))
                lost = at;
            else if (text.startsWith(u"server back: "))
                close(lost, at);
        }
    }
    for (std::optional<qint64> *open : {&noLink, &mapAsked, &silent, &lost})
        close(*open, last);
    return log;
}

TakeVerdict checkTakes(const TakeCheckInput &in)
{
    return Checker(in).run();
}

} // namespace soak
