#pragma once

#include "SwitcherSocket.h"
#include "model/SwitcherLink.h"
#include "model/Timer.h"

#include <QByteArray>

struct Variables;
class Operator;

// The TCP/IP link: the one connection to the Server Module, its poll, the requests for the
// switcher's tables, the password exchange and the frames the server sends. What the frames
// say goes into the switcher model, then to the sink.
class TcpLink : public SwitcherLink
{
public:
    TcpLink(Variables &v, Operator &op, LinkSink &sink);

    // The connection to the Server Module; none until the program attaches a real one.
    void setSocket(SwitcherSocket &socket) { m_socket = &socket; }

    // --- session ---
    bool bConnected = false;
    qint16 iPollCount = 0;
    qint16 iInfoTick = 0;
    // The tables asked for and not yet received, one bit each.
    qint32 lInfoPending;
    QByteArray sRxBuffer;
    bool bPasswordShown = false;
    // The last answer to a poll said the server's link to the switcher is down.
    bool bSwitcherLinkDown = false;

    // How long a frame starting with `command` may grow in the receive buffer before it is
    // given up: the longest legal frame of its kind for the switcher's declared size, and
    // never less than 4 MiB.
    qsizetype maxPending(quint8 command) const;

    // Works off the receive buffer: every 10 ms, or at once while a long burst is being
    // worked off.
    Timer drainTimer {false, kDrainMs};
    static constexpr int kDrainMs = 10;
    // How long one read or drain tick may work on frames before it leaves the rest to the
    // next turn of the event loop; 0 works off everything at once.
    int receiveSliceMs = 10;

    // Connects at the operator's or the program's wish: a failure is said again.
    void connectToServer();
    // Connects again after a loss: a failure is said once per loss, not per attempt, so that
    // an unattended panel never stacks messages.
    void reconnect();
    void disconnectFromServer();
    void sendFrame(const QByteArray &frame);
    void sendInfoRequest(qint32 mask);
    void sendCrosspointChange(int output, int source);
    void sendSalvoExecute(int salvo);
    // Socket events.
    void onConnected();
    void onConnectFailed();
    void onBytesArrived();
    void onPeerClosed();
    void onDrainTimer();
    // One poll of the Server Module.
    void tcpPollTick();

    // --- SwitcherLink ---
    bool start() override
    {
        connectToServer();
        return true;
    }
    bool connected() const override { return bConnected; }
    void stop() override { disconnect(Loss::Operator); }
    void tick() override { tcpPollTick(); }
    void sendTake(int output, int source) override { sendCrosspointChange(output, source); }
    void sendSalvo(int salvo) override { sendSalvoExecute(salvo); }
    bool tablesComplete() const override { return lInfoPending == 0; }
    QString statusText(bool up) const override;

private:
    using Loss = LinkSink::Loss;
    void connect();
    // Closes the connection; a connection that was up (or the operator's wish) reports why.
    void disconnect(Loss why);
    // A password reply went out and the server has not answered anything else since.
    bool m_passwordGiven = false;
    // "Unable to connect to remote host" was said for this loss.
    bool m_connectFailShown = false;

    Variables &v;
    Operator &op;
    LinkSink &m_sink;
    NoSocket m_noSocket;
    SwitcherSocket *m_socket = &m_noSocket;

    // How much of the open frame at the front of the receive buffer has been searched for its
    // end (ByteManipulation::cutFrame).
    qsizetype m_scanned = 0;

    // Every complete frame waiting in the receive buffer.
    void processFrames();
    // Cuts one frame from the receive buffer into `frame` and acts on it; false when no
    // complete frame was there.
    bool cutAndDispatch(QByteArray &frame);
    void dispatch(const QByteArray &frame);
    void handleIdentify(const QByteArray &frame);
    void handleSwitcherType(const QByteArray &frame);
    void handleNameTable(const QByteArray &frame);
    void handleCrosspointMap(const QByteArray &frame);
    void handleTake(const QByteArray &frame);
    void handleInhibitMap(const QByteArray &frame);
    void handleSalvoEvents(const QByteArray &frame);
    void handleInfoRequest(const QByteArray &frame);
};
