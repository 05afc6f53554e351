/*
 * Turns take records into text: channel names for outputs and sources, six columns for the history
 * table, and a tab-separated line for the log. TakeLog appends those lines on its own thread.
 * append queues them, the thread joins everything queued into one write, and flush waits until the
 * queue is empty and no write is under way. write keeps the file under kRotateAt by moving it to
 * ".1". failure holds the last error seen.
 */
#include "TakeHistory.h"

#include "model/CodePage.h"
#include "model/Texts.h"
#include "model/Variables.h"

#include <QDateTime>
#include <QFile>

using namespace Qt::StringLiterals;
using Outcome = TakeTracker::Outcome;

namespace TakeHistory {

QString outputText(const Variables &v, int channel)
{
    const int index = channel >= 0 && channel < static_cast<int>(v.iOutputIndex.size())
        ? v.iOutputIndex[static_cast<size_t>(channel)]
        : -1;
    // One-based and at least three digits: channel 4 gives "[005]", channel 1233 gives "[1234]".
    const QString number = u'[' + QString::number(channel + 1).rightJustified(3, u'0') + u']';
    const QString name = CodePage::decode(v.outputName(index)).trimmed();
    // The placeholder of a link that is down names no output.
    return name.isEmpty() || name == Texts::kNoSystem ? number : number + u' ' + name;
}

QString sourceText(const Variables &v, int channel)
{
    if (channel < 0)
        return u"?"_s;
    // OFF is checked before any name lookup.
    if (v.isOffSource(channel))
        return Texts::kOff;
    const int index = channel < static_cast<int>(v.iInputIndex.size())
        ? v.iInputIndex[static_cast<size_t>(channel)]
        : -1;
    const QString name = CodePage::decode(v.inputName(index)).trimmed();
    // With the link down the names give way to a placeholder, which names no source.
    if (name.isEmpty() || name == Texts::kNoSystem)
        return u"ch "_s + QString::number(channel + 1);
    return name;
}

QString outcomeText(const Variables &v, const TakeTracker::Record &r)
{
    switch (r.outcome) {
    case Outcome::Pending:
        return u"pending"_s;
    case Outcome::Confirmed:
        return u"confirmed after "_s + QString::number(r.confirmMs) + u" ms"_s;
    case Outcome::NotConfirmed:
        return r.arrived >= 0 ? u"not confirmed, "_s + sourceText(v, r.arrived) + u" on air"_s
                              : u"not confirmed"_s;
    case Outcome::ConfirmedLate:
        return u"confirmed late after "_s + QString::number(r.confirmMs) + u" ms"_s;
    case Outcome::Superseded:
        return u"superseded"_s;
    case Outcome::PanelRemoved:
        return u"panel removed"_s;
    case Outcome::PendingAtShutdown:
        return u"pending at shutdown"_s;
    case Outcome::ChangedElsewhere:
        return u"changed elsewhere"_s;
    // The salvo number maps through iSalvoIndex to its name; without a name it shows as the
    // number.
    case Outcome::Salvo: {
        const int index = r.salvo >= 0 && r.salvo < static_cast<int>(v.iSalvoIndex.size())
            ? v.iSalvoIndex[static_cast<size_t>(r.salvo)]
            : -1;
        const QString name = index >= 0 && index < static_cast<int>(v.sSalvoName.size())
            ? CodePage::decode(v.sSalvoName[static_cast<size_t>(index)]).trimmed()
            : QString::number(r.salvo);
        return u"salvo "_s + name;
    }
    }
    return QString();
}

const QStringList &headings()
{
    static const QStringList names {
        u"Time"_s, u"Panel"_s, u"Output"_s, u"Source"_s, u"Before"_s, u"Outcome"_s};
    return names;
}

QStringList row(const Variables &v, const TakeTracker::Record &r)
{
    // Time of day only. The panel is one-based, "-" when negative. Before stays empty when
    // negative.
    return {QDateTime::fromMSecsSinceEpoch(r.wallMs).toString(u"HH:mm:ss.zzz"_s),
        r.panel >= 0 ? QString::number(r.panel + 1) : u"-"_s, outputText(v, r.output),
        sourceText(v, r.source), r.before >= 0 ? sourceText(v, r.before) : QString(),
        outcomeText(v, r)};
}

QByteArray logLine(const Variables &v, const TakeTracker::Record &r)
{
    QStringList fields = row(v, r);
    // The log swaps the time of day for the full ISO date and time with milliseconds.
    fields[0] = QDateTime::fromMSecsSinceEpoch(r.wallMs).toString(Qt::ISODateWithMs);
    // A tab or a line break in a name would break the line into fields it is not.
    for (QString &f : fields) {
        for (QChar &c : f) {
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        }
    }
    return fields.join(u'\t').toUtf8() + '\n';
}

QString notTakenNote(const Variables &v, const TakeTracker::Record &r)
{
    QString note = u"NOT TAKEN: "_s + sourceText(v, r.source) + u" to "_s + outputText(v, r.output);
    if (r.arrived >= 0)
        note += u" ("_s + sourceText(v, r.arrived) + u" on air)"_s;
    return note;
}

} // namespace TakeHistory

TakeLog::TakeLog(QString path) : m_path(std::move(path)), m_thread([this] { run(); }) { }

// Sets the stop flag under the lock and wakes the thread, which writes everything still queued
// before it returns; join waits for that.
TakeLog::~TakeLog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void TakeLog::append(QByteArray lines)
{
    if (lines.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(lines));
    }
    m_wake.notify_one();
}

void TakeLog::flush()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

QString TakeLog::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void TakeLog::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) {
            if (m_stop)
                return;
            continue;
        }
        // Everything queued meanwhile goes in one write.
        QByteArray lines;
        while (!m_queue.empty()) {
            lines += m_queue.front();
            m_queue.pop_front();
        }
        // The batch is written outside the lock, so append is not blocked meanwhile. The busy flag
        // keeps flush waiting until the write is done.
        m_busy = true;
        lock.unlock();
        const QString why = write(lines);
        lock.lock();
        m_busy = false;
        // A later success does not clear an earlier failure.
        if (!why.isEmpty())
            m_failure = why;
        m_idle.notify_all();
    }
}

QString TakeLog::write(const QByteArray &lines)
{
    QFile file(m_path);
    qsizetype from = 0;
    while (from < lines.size()) {
        // Created owner-only: the log says who routed what.
        if (!file.isOpen()
            && !file.open(QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return file.errorString();
        // As many whole lines as still fit; a file that reached its size starts anew.
        const qint64 room = kRotateAt - file.size();
        // With room for 100 bytes and 250 left, the batch is cut after the last line break within
        // those 100. If no whole line fits in a file that already has content, the file rotates.
        // If the file is empty, the whole remainder is written.
        qsizetype to = lines.size();
        if (to - from > room) {
            const qsizetype cut = room > 0 ? lines.lastIndexOf('\n', from + room - 1) : -1;
            if (cut >= from) {
                to = cut + 1;
            } else if (file.size() > 0) {
                file.close();
                const QString previous = m_path + u".1"_s;
                // The earlier ".1" is removed so the rename can succeed; only one older file is
                // kept.
                QFile::remove(previous);
                if (!QFile::rename(m_path, previous))
                    return u"cannot rotate "_s + m_path;
                // Opens a new, empty file at the path on the next pass.
                continue;
            }
        }
        if (file.write(lines.constData() + from, to - from) != to - from)
            return file.errorString();
        from = to;
    }
    file.close();
    // Close flushes; an error there is reported too.
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return QString();
}
