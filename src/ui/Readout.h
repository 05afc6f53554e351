#pragma once

#include <QObject>

class QLocalServer;

// What the operator sees, read out for the desktop tests: every window on screen with its
// widgets, their texts, places on the screen, state and the keyboard focus, as JSON to each
// client of a local socket. Started only when ORBISEL_READOUT names the socket; it reads and
// never acts, and leaves out what a password box holds.
class Readout : public QObject
{
public:
    // False when the socket cannot be opened.
    bool listen(const QString &path);
    static QByteArray snapshot();

private:
    QLocalServer *m_server = nullptr;
};
