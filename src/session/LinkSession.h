#pragma once

#include "SwitcherEvents.h"
#include "model/SwitcherLink.h"
#include "model/Timer.h"
#include "tcplink/SwitcherSocket.h"

#include <QString>

#include <memory>
#include <vector>

struct Variables;
class Operator;
class FileLink;
class TcpLink;

// The one link to the switcher's server: made from the link mode, started, stopped and
// switched here, and the only sink its reports reach. What the link learns goes out as events
// to every subscriber, in the order they subscribed.
class LinkSession final : private LinkSink
{
public:
    enum class Mode { File, Tcp };

    LinkSession(Variables &v, Operator &op);
    ~LinkSession();
    LinkSession(const LinkSession &) = delete;
    LinkSession &operator=(const LinkSession &) = delete;

    void subscribe(SwitcherEvents &subscriber);

    // The mode of the link in use; the settings' mode until a link is made.
    Mode mode() const;
    // Stops the link in use when it is of the other mode and makes one of this mode, not yet
    // started. The settings keep the mode.
    void setMode(Mode mode);
    // Starts the link: a TCP/IP link connects, a file link reads every data file. False when
    // the files could not be read (said to the operator already).
    bool start();
    void stop();
    // Another mode, started: the one link stops, the other starts.
    bool switchTo(Mode mode);
    // File, Connect and Disconnect.
    void toggleConnection();
    // A lost TCP/IP connection tried again.
    void reconnect();
    // One poll, at the poll timer's period; subscribers hear `polled` after it.
    void poll();
    // Messages the poll left for after it.
    void showDueMessages();

    // --- takes and salvos ---
    void sendTake(const SwitcherEvents::Take &take);
    void sendSalvo(int salvo);
    // A take that will not be confirmed is withdrawn where the link can; false when the server
    // has taken it already.
    bool withdrawTake(int output, int source);
    // How long a take may wait for its confirmation.
    qint64 takeTimeoutMs() const;

    // --- what the link knows ---
    bool tablesComplete() const;
    bool connected() const;
    QString statusText(bool up);
    // A lost link connects again by itself.
    bool reconnects() const;
    // What the link light is made from after a poll.
    struct Facts
    {
        bool tcp = false;
        bool connected = false;
        // TCP/IP: the server's last answer said its own link to the switcher is down.
        bool switcherLinkDown = false;
        // File mode: the data files are read and current, not lost.
        bool filesCurrent = false;
        bool serverStatusUp = false;
        // File mode: how many times a poll found a data file changed.
        quint64 changesSeen = 0;
    };
    Facts facts() const;
    // File mode: the data files count as lost until they are read whole again.
    void markServerLost();

    // --- the Server Module's connection ---
    void setSocket(SwitcherSocket &socket);
    void socketConnected();
    void socketConnectFailed();
    void bytesArrived();
    void peerClosed();
    // Works off received bytes in turns; disabled while there is no TCP/IP link.
    const Timer &drainTimer() const;
    void onDrainTimer();
    // The password the server asked for, or none when the operator declined.
    void answerPassword(const QString &password);
    void passwordPromptShown(bool shown);

    // The link itself, for tests that drive it byte by byte; null when the link in use is of
    // the other mode.
    TcpLink *tcpLink();
    FileLink *fileLink();

private:
    Variables &v;
    Operator &op;
    std::vector<SwitcherEvents *> m_subscribers;
    std::unique_ptr<SwitcherLink> m_link;
    Mode m_mode = Mode::File;
    NoSocket m_noSocket;
    SwitcherSocket *m_socket = &m_noSocket;
    Timer m_noDrain {false, 10};

    // The source on air on each output as last reported; kUnknown before the first report.
    std::vector<int> m_onAir;
    // The next map report is the first after the link came up.
    bool m_refreshDue = true;
    // The link in use is being stopped for one of the other mode.
    bool m_switching = false;

    // Every subscriber hears the event, in the order they subscribed.
    template<typename Event, typename... Args>
    void notify(Event event, const Args &...args)
    {
        for (SwitcherEvents *s : m_subscribers)
            (s->*event)(args...);
    }
    SwitcherLink &link();
    const SwitcherLink *current() const;
    std::unique_ptr<SwitcherLink> makeLink(Mode mode);
    Mode settingsMode() const;
    void publishRoutes(const Routes &routes);
    void publishRefreshWhenComplete();
    void publish(int output, int source, SwitcherEvents::RouteCause cause);

    // --- LinkSink ---
    void connectionChanged(bool connected) override;
    void linkStateChanged(bool up) override;
    void namesChanged(Names which, bool indexed) override;
    bool routesChanged(const Routes &routes) override;
    void inhibitsChanged() override;
    void salvosChanged() override;
    void tablesArrived() override;
    void changesSettled() override;
    void passwordWanted() override;
    void connectionStarted() override;
    void connectionLost(Loss why) override;
    Filled tablesRead() override;
    bool namesReread(bool afterLoss) override;
    void inhibitsReread() override;
    void serverStatusRead(bool switcherLinkUp, bool firstRead) override;
    void serverBack(bool afterLoss) override;
};
