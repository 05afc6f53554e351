/*
 * Stands in for the link's socket. A test plays the server by setting `connected`, `connecting`
 * and `startSucceeds` and by filling `incoming`, then reads `written` to see each frame the link
 * sent while connected.
 */
#pragma once

#include "tcplink/SwitcherSocket.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Records the frames the link writes and lets a test hand it bytes, as the server would.
class FakeSocket : public SwitcherSocket
{
public:
    bool startSucceeds = true;
    bool connected = false;
    QString host;
    quint16 port = 0;
    int closes = 0;
    // Connections started.
    int connects = 0;
    std::vector<QByteArray> written;
    QByteArray incoming;

    // Records the target and counts the attempt but leaves `connected` alone, so the test decides
    // when the connection comes up.
    bool connectToHost(const QString &h, quint16 p) override
    {
        host = h;
        port = p;
        ++connects;
        return startSucceeds;
    }
    bool write(const QByteArray &frame) override
    {
        if (!connected)
            return false;
        written.push_back(frame);
        return true;
    }
    QByteArray readAll() override
    {
        // Swapping leaves `incoming` empty, so each byte is handed over once.
        QByteArray all;
        all.swap(incoming);
        return all;
    }
    void close() override
    {
        ++closes;
        connected = false;
    }
    bool isConnected() const override { return connected; }
    bool isConnecting() const override { return connecting; }
    bool connecting = false;

    QByteArray allWritten() const
    {
        QByteArray all;
        for (const QByteArray &f : written)
            all += f;
        return all;
    }
};
