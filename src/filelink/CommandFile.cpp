#include "CommandFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

bool writeTakeCommand(const QString &serverPath, int input, int output)
{
    if (serverPath.isEmpty() || input < 0 || output < 0 || input > 0xFFFF || output > 0xFFFF)
        return false;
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
    // Written from the start without truncating, as the server expects: a file still lying
    // there from an earlier take is overwritten.
    QFile file(QDir(serverPath).filePath(name));
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}
