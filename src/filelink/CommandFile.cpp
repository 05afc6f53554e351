#include "CommandFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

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

bool withdrawTakeCommand(const QString &serverPath, int input, int output)
{
    if (!valid(serverPath, input, output))
        return false;
    const auto [name, bytes] = takeCommand(input, output);
    QFile file(QDir(serverPath).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Another take written since is left alone: only this one is withdrawn.
    if (file.read(bytes.size() + 1) != bytes)
        return false;
    file.close();
    return file.remove();
}
