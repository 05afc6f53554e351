#include "CommandFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace {

struct Command
{
    QString name;
    QByteArray bytes;
};

Command takeCommand(int input, int output)
{
    QByteArray bytes;
    QString name;
    if (input < 256 && output < 256) {
        name = QStringLiteral("xpt00001.wcf");
        bytes.append(static_cast<char>(input));
        bytes.append(static_cast<char>(output));
    } else {
        name = QStringLiteral("xpt00002.wcf");
        for (int channel : {input, output}) {
            bytes.append(static_cast<char>(channel & 0xFF));
            bytes.append(static_cast<char>((channel >> 8) & 0xFF));
        }
    }
    return {name, bytes};
}

bool valid(const QString &serverPath, int input, int output)
{
    return !serverPath.isEmpty() && input >= 0 && output >= 0 && input <= 0xFFFF
        && output <= 0xFFFF;
}

namespace fs = std::filesystem;

// The name a withdrawal holds a command file under: not one the server reads, and this
// process's own, so that panels withdrawing from the same directory, even from other machines,
// never move their files onto one another.
QString asideName(const QString &name)
{
    static const QString token = QUuid::createUuid().toString(QUuid::Id128);
    return u'.' + name + u'.' + token;
}

// Moves from to to unless to exists; false when it does or the move failed.
bool moveNoReplace(const fs::path &from, const fs::path &to)
{
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL: a filesystem without the flag.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A hard link is refused just as well when the name is taken.
    std::error_code error;
    fs::create_hard_link(from, to, error);
    if (!error) {
        fs::remove(from, error);
        return true;
    }
    if (error == std::errc::file_exists)
        return false;
    // No hard links either: a file written under the name in this short window is replaced.
    if (fs::exists(to, error) || error)
        return false;
    fs::rename(from, to, error);
    return !error;
}

} // namespace

bool writeTakeCommand(const QString &serverPath, int input, int output)
{
    if (!valid(serverPath, input, output))
        return false;
    const auto [name, bytes] = takeCommand(input, output);
    // Written from the start without truncating, as the server expects: a file still lying
    // there from an earlier take is overwritten.
    QFile file(QDir(serverPath).filePath(name));
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

std::function<void(const QString &)> &CommandFileTestHook::whileAside()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

Withdrawal withdrawTakeCommand(const QString &serverPath, int input, int output)
{
    if (!valid(serverPath, input, output))
        return Withdrawal::Failed;
    const auto [name, bytes] = takeCommand(input, output);
    const QDir dir(serverPath);
    const fs::path file = QFileInfo(dir.filePath(name)).filesystemFilePath();
    const QString asidePath = dir.filePath(asideName(name));
    const fs::path aside = QFileInfo(asidePath).filesystemFilePath();

    // Out of the server's sight before anything else: it has the file whole before this rename
    // or not at all, and what is written under the name from now on is a new file.
    std::error_code error;
    fs::rename(file, aside, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory && dir.exists())
            return Withdrawal::PickedUp;
        return Withdrawal::Failed;
    }
    if (CommandFileTestHook::whileAside())
        CommandFileTestHook::whileAside()(asidePath);

    QFile held(asidePath);
    const bool readable = held.open(QIODevice::ReadOnly);
    const bool same = readable && held.read(bytes.size() + 1) == bytes;
    held.close();
    if (same) {
        // The server can no longer see it: withdrawn even if it cannot be removed.
        fs::remove(aside, error);
        return Withdrawal::Withdrawn;
    }
    // Another take, the server's to carry out: back under its name, unless a newer file written
    // there meanwhile has superseded it.
    if (!moveNoReplace(aside, file)) {
        if (!fs::exists(file, error))
            return Withdrawal::Failed;
        fs::remove(aside, error);
    }
    return readable ? Withdrawal::OtherTake : Withdrawal::Failed;
}
