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

// Removing from the front moves the start of the buffer, nothing is copied.
void dropFront(QByteArray &buffer, qsizetype n)
{
    buffer.remove(0, n);
}

// The first n bytes into `to`, in the storage it has when nothing shares it, then off the buffer.
void takeFront(QByteArray &buffer, qsizetype n, QByteArray &to)
{
    to.resize(n);
    std::copy_n(buffer.cbegin(), n, to.data());
    dropFront(buffer, n);
}

} // namespace

bool cutFrame(QByteArray &buffer, QByteArray &frame)
{
    qsizetype scanned = 0;
    return cutFrame(buffer, frame, scanned);
}

bool cutFrame(QByteArray &buffer, QByteArray &frame, qsizetype &scanned)
{
    for (;;) {
        const auto start = std::find_if(buffer.cbegin(), buffer.cend(), isCommandByte);
        if (start == buffer.cend()) {
            buffer.clear();
            scanned = 0;
            return false;
        }
        if (start != buffer.cbegin()) {
            dropFront(buffer, start - buffer.cbegin());
            scanned = 0;
        }
        const auto first = static_cast<quint8>(buffer[0]);
        if (isSingleByteFrame(first) || first == kEndOfMessage) {
            takeFront(buffer, 1, frame);
            scanned = 0;
            return true;
        }
        // One pass to the next command byte: the end byte completes the frame, any other
        // command byte breaks it off and starts the next one. A frame still open waits, and
        // the bytes searched are not searched again.
        const qsizetype from = std::clamp<qsizetype>(scanned, 1, buffer.size());
        const auto next = std::find_if(buffer.cbegin() + from, buffer.cend(), isCommandByte);
        if (next == buffer.cend()) {
            scanned = buffer.size();
            return false;
        }
        scanned = 0;
        const qsizetype length = next - buffer.cbegin();
        if (static_cast<quint8>(*next) != kEndOfMessage) {
            dropFront(buffer, length);
            continue;
        }
        takeFront(buffer, length + 1, frame);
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
