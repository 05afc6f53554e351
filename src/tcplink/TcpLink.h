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
    void ConnectToSwitcher();
    // Connects again after a loss: a failure is said once per loss, not per attempt, so that
    // an unattended panel never stacks messages.
    void Reconnect();
    void DisconnectFromSwitcher();
    void SendToSwitcher(const QByteArray &frame);
    void SendInfoRequest(qint32 mask);
    void SendCrosspointChange(int output, int source);
    void SendSalvoExecute(int salvo);
    // Socket events.
    void scktServer_Connect();
    void scktServer_ConnectFailed();
    void scktServer_Read();
    void scktServer_Disconnect();
    void drainTimer_Timer();
    // One poll of the Server Module.
    void tcpPollTick();

    // --- SwitcherLink ---
    void start() override { ConnectToSwitcher(); }
    void stop() override { disconnect(Loss::Operator); }
    void tick() override { tcpPollTick(); }
    void sendTake(int output, int source) override { SendCrosspointChange(output, source); }
    void sendSalvo(int salvo) override { SendSalvoExecute(salvo); }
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
    void ProcessIdentify(const QByteArray &frame);
    void ProcessSwitcherType(const QByteArray &frame);
    void ProcessAlphaTable(const QByteArray &frame);
    void ProcessCrosspointMap(const QByteArray &frame);
    void ProcessTake(const QByteArray &frame);
    void ProcessInhibitMap(const QByteArray &frame);
    void ReceiveSalvoEvents(const QByteArray &frame);
    void ProcessInfoRequest(const QByteArray &frame);
};
