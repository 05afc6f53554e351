/*
 * Polls a directory for panel take requests held in fixed-size files, one file name per request
 * form. A timer calls pollOnce, which runs check for each form: a missing file clears that form's
 * state, a short file is given a grace period before it is deleted, and a full file is claimed by
 * renaming, read, deleted and decoded into takeRequested. Each form keeps its own "short since"
 * timer, and the set of already-reported file names stops the same problem from being emitted on
 * every poll. Both of these are cleared by forget once the file is gone or claimed.
 */
#include "commandfilewatcher.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {

CommandFileWatcher::CommandFileWatcher(const QString &directory, QObject *parent)
    : QObject(parent), m_directory(directory)
{
    connect(&m_timer, &QTimer::timeout, this, &CommandFileWatcher::pollOnce);
}

void CommandFileWatcher::start(int intervalMs)
{
    m_timer.start(intervalMs);
}

void CommandFileWatcher::stop()
{
    m_timer.stop();
}

void CommandFileWatcher::pollOnce()
{
    // Forms are checked in the order of kForms, so within one poll a pending two-byte request is
    // emitted before a four-byte one.
    for (std::size_t form = 0; form < kForms.size(); ++form)
        check(form);
}

void CommandFileWatcher::check(std::size_t form)
{
    const QString name = QString::fromLatin1(kForms[form].fileName);
    const qint64 size = kForms[form].size;
    const QString path = m_directory.filePath(name);
    const QFileInfo info(path);
    // A vanished file clears its state, so a later problem with the same name is reported again.
    if (!info.exists()) {
        forget(form);
        return;
    }
    if (!info.isFile()) {
        reportOnce(name, u"%1 is not a regular file; ignored"_s.arg(name));
        return;
    }

    // The first poll that sees a short file only starts its timer; discarding happens on a later
    // poll once the grace has run out. With a 25 ms interval and a 1000 ms grace, that is about 40
    // polls.
    if (info.size() < size) {
        QElapsedTimer &since = m_incompleteSince[form];
        if (!since.isValid()) {
            since.start();
            return;
        }
        if (since.elapsed() < m_incompleteGraceMs)
            return;
        // The short file is deleted as a failed request; if deleting fails it stays and is
        // reported only once.
        if (QFile::remove(path)) {
            emit problem(
                u"%1: %2 bytes instead of %3; discarded"_s.arg(name).arg(info.size()).arg(size));
            forget(form);
        } else {
            reportOnce(name,
                u"%1: %2 bytes instead of %3, and it cannot be removed"_s.arg(name)
                    .arg(info.size())
                    .arg(size));
        }
        return;
    }

    // Claim the request under a private name first: a panel that writes its next take meanwhile
    // creates a new file, which the next poll picks up, instead of having it deleted unread.
    const QString claimed = m_directory.filePath(u"."_s + name + u".claimed"_s);
    // An old claimed file left behind would make the rename fail, so it is removed first.
    QFile::remove(claimed);
    if (!QFile::rename(path, claimed)) {
        reportOnce(name, u"%1: cannot claim it (rename failed)"_s.arg(name));
        return;
    }
    // From here on the original name is free again, so its short-file timer and reported state
    // start over.
    forget(form);

    QFile file(claimed);
    QByteArray bytes;
    const bool read = file.open(QIODevice::ReadOnly);
    if (read)
        bytes = file.read(size);
    // The size is read after read() so that a longer file can be reported below; only the first
    // size bytes are used.
    const qint64 claimedSize = file.size();
    file.close();
    // The claimed copy is deleted whether or not reading worked, so a bad request is not picked up
    // again.
    if (!QFile::remove(claimed))
        emit problem(u"%1: cannot delete the claimed request %2"_s.arg(name, claimed));
    if (!read || bytes.size() < size) {
        emit problem(
            u"%1: cannot read the request (%2); discarded"_s.arg(name, file.errorString()));
        return;
    }
    // Panels write without truncating, so a longer file may carry a leftover tail.
    if (claimedSize > size)
        emit problem(u"%1: %2 bytes instead of %3; the bytes after byte %3 are ignored"_s.arg(name)
                         .arg(claimedSize)
                         .arg(size));

    // The bytes are read as unsigned, so 0xC8 gives 200 and not -56.
    const auto byte = [&bytes](int i) {
        return int(quint8(bytes[i]));
    };
    // Two-byte form: byte 0 is the source and byte 1 the destination. Four-byte form:
    // little-endian pairs, so the bytes 2C 01 05 00 give source 300 and destination 5.
    if (size == 2)
        emit takeRequested(byte(1), byte(0), name);
    else
        emit takeRequested(byte(2) | byte(3) << 8, byte(0) | byte(1) << 8, name);
}

// Keyed by file name, so each form gets at most one such message until forget clears it.
void CommandFileWatcher::reportOnce(const QString &fileName, const QString &message)
{
    if (m_reported.contains(fileName))
        return;
    m_reported.insert(fileName);
    emit problem(message);
}

void CommandFileWatcher::forget(std::size_t form)
{
    m_incompleteSince[form].invalidate();
    m_reported.remove(QString::fromLatin1(kForms[form].fileName));
}

} // namespace switchersim
