#pragma once

#include "frames.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QRandomGenerator>
#include <QTcpServer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace switchersim {

class SwitcherState;

struct ServerSettings
{
    static constexpr quint16 kDefaultPort = 1250;

    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = kDefaultPort; // 0: any free port, reported when listening
    QString password; // asked for right after connecting unless empty
    bool taggedMap = false;
    QList<std::pair<int, int>> ties; // (destination, the destination feeding it)
    std::optional<int> alphaStart; // also send each name table from this entry first
    int burst = 0; // random takes reported together with each requested take
    bool splitWrites = false;
    bool garbage = false;
    // Faults, counted from the moment each panel connects.
    std::optional<double> silentAfterSeconds;
    std::optional<double> closeAfterSeconds;
    std::optional<double> linkDownAfterSeconds;
    double linkDownForSeconds = 0;
    bool verbose = false;
    int pollIntervalMs = 1000;
    int identifyTimeoutMs = 10000;
};

// The network half of the server: panels connect over TCP and exchange frames. Reads the
// switcher from the state and reports every crosspoint change to every panel; takes and salvos
// that panels ask for go out through takeRequested(), so that they are carried out and logged
// in one place whatever their origin.
class ServerModule : public QObject
{
    Q_OBJECT

public:
    ServerModule(const SwitcherState &state, const ServerSettings &settings,
        std::optional<quint32> seed, QObject *parent = nullptr);
    ~ServerModule() override;

    // False when the address cannot be bound (reported through problem()).
    bool listen();
    // Closes every connection and stops listening.
    void stop();
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    int panelCount() const;
    // Writes handed to the panels' sockets so far; every split piece counts.
    qint64 writeCount() const { return m_writes; }

    // Empty when every tie names two different destinations of the switcher, each destination
    // tied once; else the reason.
    static QString checkTies(const QList<std::pair<int, int>> &ties, int destinations);

    // The frames as this server sends them.
    QList<QByteArray> tablesFor(quint64 mask) const;
    QByteArray crosspointMap() const;
    QByteArray inhibitMap() const;
    // What goes out after a crosspoint changed: a take, or a one-destination map without
    // entries when the destination was switched off.
    QByteArray reportFor(int destination) const;

    // Faults played on every panel at once, for as long as they are set.
    // Stalled: nothing is sent and the server does not poll; what would have gone out (poll
    // answers, reports) waits and leaves in one piece when the stall ends.
    void setStalled(bool stalled);
    bool isStalled() const { return m_stalled; }
    // Polls are answered with link down.
    void setLinkDown(bool down);
    // Closes every connection; the number closed.
    int closeAll(const QString &reason);
    // Random bytes with bit 7 clear, at times ending in a frame start that never ends, to every
    // panel past the password; the number of panels.
    int sendGarbage();
    // Stops listening and closes every connection, as a server that goes away; listening again
    // takes the same port. False when it cannot be bound (reported through problem()).
    void stopListening();
    bool listenAgain();

    // Frames sent between these go out in one write per panel.
    void beginBatch();
    void endBatch();

signals:
    void notice(const QString &line);
    void problem(const QString &line);
    void takeRequested(int destination, int source, const QString &origin);
    void randomTakesRequested(int count, const QString &origin);

private:
    class Session;

    void acceptPanels();
    void makeReady(Session &session);
    void receive(Session &session);
    void handleSingle(Session &session, quint8 code);
    void handleFrame(Session &session, const QByteArray &frame);
    void handlePassword(Session &session, const QByteArray &frame);
    void handleInfoRequest(Session &session, const QByteArray &frame);
    void handleTake(Session &session, const QByteArray &frame);
    void handleSalvo(Session &session, const QByteArray &frame);
    void pollPanel(Session &session);
    void crosspointChanged(int destination);

    void send(Session &session, const QByteArray &frame);
    // Bytes on their way out: held while stalled, gathered while batching, else written.
    void queue(Session &session, const QByteArray &bytes);
    void write(Session &session, const QByteArray &bytes);
    QByteArray noise(bool beforeLongFrame);
    // The tables of the mask to every panel past the password, unasked.
    void broadcast(quint64 mask);

    void close(Session &session, const QString &reason);
    void forget(Session &session);
    void detail(const QString &line);

    QList<frames::MapEntry> blockFor(int destination) const;
    frames::MapKind mapKind() const;

    const SwitcherState &m_state;
    ServerSettings m_settings;
    QHash<int, int> m_ties;
    QRandomGenerator m_random;
    QTcpServer m_server;
    std::vector<std::unique_ptr<Session>> m_sessions;
    int m_nextPanel = 1;
    bool m_batching = false;
    bool m_stalled = false;
    bool m_linkDown = false;
    quint16 m_boundPort = 0; // the port listened on, kept for listening again
    int m_changes = 0; // crosspoint changes so far, to count what a salvo achieved
    qint64 m_writes = 0;
};

} // namespace switchersim
