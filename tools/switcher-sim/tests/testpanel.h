#pragma once

#include "frames.h"
#include "testsupport.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <optional>

namespace switchersim::test {

// Plays a panel over a real loopback connection: gathers what the server sends, cuts it into
// frames and answers the server's polls, as a panel does.
class TestPanel
{
public:
    using Kind = frames::FrameReader::Kind;

    TestPanel()
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray data = socket.readAll();
            ++reads;
            raw += data;
            reader.append(data);
            while (const auto piece = reader.next()) {
                if (piece->kind == Kind::Single && quint8(piece->bytes[0]) == frames::kPoll) {
                    ++polls;
                    if (answerPolls)
                        socket.write(frames::single(frames::kLinkOk));
                    continue;
                }
                pieces.append(*piece);
            }
        });
    }

    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }

    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    // Long frames and single-byte frames other than polls, in arrival order.
    QList<QByteArray> frames() const
    {
        QList<QByteArray> out;
        for (const auto &p : pieces) {
            if (p.kind == Kind::Frame || p.kind == Kind::Single)
                out.append(p.bytes);
        }
        return out;
    }
    int count(Kind kind) const
    {
        return int(std::count_if(
            pieces.cbegin(), pieces.cend(), [kind](const auto &p) { return p.kind == kind; }));
    }

    // Waits until at least n frames (as frames() counts them) have arrived.
    bool waitForFrames(qsizetype n, int timeoutMs = 20000)
    {
        return waitUntil([this, n] { return frames().size() >= n; }, timeoutMs);
    }

    // Waits for a frame equal to the given one after position from; its position, or -1.
    qsizetype waitForFrame(const QByteArray &frame, qsizetype from = 0, int timeoutMs = 20000)
    {
        qsizetype found = -1;
        waitUntil(
            [&] {
                found = frames().indexOf(frame, from);
                return found >= 0;
            },
            timeoutMs);
        return found;
    }

    bool waitForDisconnect(int timeoutMs = 20000)
    {
        return waitUntil(
            [this] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }

    QTcpSocket socket;
    frames::FrameReader reader;
    QList<frames::FrameReader::Piece> pieces;
    QByteArray raw;
    int reads = 0;
    int polls = 0;
    bool answerPolls = true;
};

} // namespace switchersim::test
