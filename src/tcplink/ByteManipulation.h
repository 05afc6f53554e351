#pragma once

#include <QByteArray>

// Byte helpers of the Server Module protocol: 14-bit numbers as two 7-bit groups, the frame
// checksum and the receive buffer.
namespace ByteManipulation {

constexpr quint8 kEndOfMessage = 0xFF;

// high * 128 + low.
qint16 Join7Bit(quint8 low, quint8 high);
// 1 when bit 6 of the byte is set, else 0; the byte keeps its low 6 bits.
qint16 SplitFlag(quint8 &byte);
// Sum of bytes 1 .. size - 1 - leaveOut, modulo 128.
quint8 CheckSum(const QByteArray &frame, int leaveOut);
// Removes and returns the first n bytes of the buffer (all of it when n reaches its length).
QByteArray TrimBuffer(QByteArray &buffer, qint64 n);
// Position, counted from 1, of the first end byte; 0 when there is none.
qint64 FindEOM(const QByteArray &buffer);

// Cuts the next frame from the front of the receive buffer: a single-byte frame, or a long
// frame up to its end byte. Bytes before a command byte, and a frame broken off by a new
// command byte, are dropped on the way. False while no complete frame is there.
bool cutFrame(QByteArray &buffer, QByteArray &frame);
// The same for a buffer cut again as it grows: `scanned` is kept between the calls. When no
// complete frame is there it holds the length of the open frame searched so far, and the next
// call searches only the bytes added since. The frame takes its bytes into its own storage,
// which is kept from call to call while nothing else shares it.
bool cutFrame(QByteArray &buffer, QByteArray &frame, qsizetype &scanned);

// A 14-bit number as two 7-bit groups, low group first.
void appendPair(QByteArray &frame, int value);
// Appends the checksum of everything after the command byte, then the end byte.
void finishFrame(QByteArray &frame);

} // namespace ByteManipulation
