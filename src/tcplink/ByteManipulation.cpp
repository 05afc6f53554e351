#include "ByteManipulation.h"

#include <algorithm>

namespace ByteManipulation {

qint16 Join7Bit(quint8 low, quint8 high)
{
    return static_cast<qint16>(high * 128 + low);
}

qint16 SplitFlag(quint8 &byte)
{
    const qint16 flag = (byte & 0x40) ? 1 : 0;
    byte &= 0x3F;
    return flag;
}

quint8 CheckSum(const QByteArray &frame, int leaveOut)
{
    unsigned sum = 0;
    const qsizetype last = frame.size() - 1 - leaveOut;
    for (qsizetype i = 1; i <= last; ++i)
        sum = (sum + static_cast<quint8>(frame[i])) % 128;
    return static_cast<quint8>(sum);
}

QByteArray TrimBuffer(QByteArray &buffer, qint64 n)
{
    if (n <= 0)
        return QByteArray();
    if (n >= buffer.size()) {
        QByteArray all;
        all.swap(buffer);
        return all;
    }
    QByteArray head = buffer.left(n);
    buffer.remove(0, n);
    return head;
}

qint64 FindEOM(const QByteArray &buffer)
{
    const qsizetype at = buffer.indexOf(static_cast<char>(kEndOfMessage));
    return at < 0 ? 0 : at + 1;
}

namespace {

bool isCommandByte(char c)
{
    return static_cast<quint8>(c) & 0x80;
}

bool isSingleByteFrame(quint8 c)
{
    return c == 0xF5 || c == 0xF4 || c == 0xF1 || c == 0xF3;
}

} // namespace

bool cutFrame(QByteArray &buffer, QByteArray &frame)
{
    for (;;) {
        if (buffer.isEmpty())
            return false;
        const auto start = std::find_if(buffer.cbegin(), buffer.cend(), isCommandByte);
        if (start == buffer.cend()) {
            buffer.clear();
            return false;
        }
        if (start != buffer.cbegin()) {
            TrimBuffer(buffer, start - buffer.cbegin());
            continue;
        }
        if (isSingleByteFrame(static_cast<quint8>(buffer[0]))) {
            frame = TrimBuffer(buffer, 1);
            return true;
        }
        const qint64 n = FindEOM(buffer);
        if (n == 0)
            return false;
        const auto last = buffer.cbegin() + (n - 1);
        const auto broken = n >= 2 ? std::find_if(buffer.cbegin() + 1, last, isCommandByte) : last;
        if (broken != last) {
            TrimBuffer(buffer, broken - buffer.cbegin());
            continue;
        }
        frame = TrimBuffer(buffer, n);
        return true;
    }
}

void appendPair(QByteArray &frame, int value)
{
    const int low = value & 0x7F;
    frame.append(static_cast<char>(low));
    frame.append(static_cast<char>(((value - low) / 128) & 0x7F));
}

void finishFrame(QByteArray &frame)
{
    frame.append(static_cast<char>(CheckSum(frame, 0)));
    frame.append(static_cast<char>(kEndOfMessage));
}

} // namespace ByteManipulation
