#pragma once

#include <QByteArray>
#include <QString>

// The one TCP connection to the Server Module, as the link uses it: a non-blocking client.
// Its events (connected, connect failed, bytes waiting, peer closed) are handed back to the
// main window's form by whoever owns the real socket.
class SwitcherSocket
{
public:
    virtual ~SwitcherSocket() = default;

    // Starts connecting; false when it could not even be started.
    virtual bool connectToHost(const QString &host, quint16 port) = 0;
    // The whole frame is taken, or the connection is broken and nothing is.
    virtual bool write(const QByteArray &frame) = 0;
    virtual QByteArray readAll() = 0;
    virtual void close() = 0;
    virtual bool isConnected() const = 0;
    // A connection started and not yet up or refused.
    virtual bool isConnecting() const { return false; }
};

// A socket that never connects: the link before a real one is attached.
class NoSocket : public SwitcherSocket
{
public:
    bool connectToHost(const QString &, quint16) override { return false; }
    bool write(const QByteArray &) override { return false; }
    QByteArray readAll() override { return QByteArray(); }
    void close() override { }
    bool isConnected() const override { return false; }
};
