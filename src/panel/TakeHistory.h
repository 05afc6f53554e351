#pragma once

#include "TakeTracker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct Variables;

// The take records as the operator reads them: in the history window and in the take log.
namespace TakeHistory {

// "[003] MON", from the channel; "[003]" for one without a name.
QString outputText(const Variables &v, int channel);
// The source's name, "- OFF -" for the OFF source, "ch 5" for one without a name.
QString sourceText(const Variables &v, int channel);
QString outcomeText(const Variables &v, const TakeTracker::Record &r);
// Time (to the millisecond), panel, output, source asked for, source before, outcome.
QStringList row(const Variables &v, const TakeTracker::Record &r);
const QStringList &headings();
// One line of the take log: the row's fields, tab-separated, with the date.
QByteArray logLine(const Variables &v, const TakeTracker::Record &r);
// What the status bar says of a take that was not confirmed, with what was on air instead.
QString notTakenNote(const Variables &v, const TakeTracker::Record &r);

} // namespace TakeHistory

// The take log, `takes.log` beside the configuration: appended by a thread of its own, so that
// a slow disk never holds the panel; owner-only; at 1 MiB it becomes `takes.log.1` (the one
// before is dropped) and a new one starts.
class TakeLog
{
public:
    static constexpr qint64 kRotateAt = 1024 * 1024;

    explicit TakeLog(QString path);
    ~TakeLog();
    TakeLog(const TakeLog &) = delete;
    TakeLog &operator=(const TakeLog &) = delete;

    // Queued for the thread; never waits on the disk.
    void append(QByteArray lines);
    // Everything queued so far is on disk (or failed); for tests and the end.
    void flush();
    // Why the last write failed; empty while every write succeeded.
    QString failure() const;

private:
    const QString m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QByteArray> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    QString m_failure;
    std::thread m_thread;

    void run();
    // Writes one piece; the reason when it could not.
    QString write(const QByteArray &lines);
};
