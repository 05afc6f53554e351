#include "LinkSession.h"

#include "filelink/FileLink.h"
#include "model/Variables.h"
#include "tcplink/Frames.h"
#include "tcplink/TcpLink.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kUnknown = std::numeric_limits<int>::min();
// What the map says of an output that carries no source: nothing routed on a switcher without
// an OFF source, or fed from another destination.
constexpr int kNoSource = -1;

} // namespace

LinkSession::LinkSession(Variables &vars, Operator &oper) : v(vars), op(oper) { }

LinkSession::~LinkSession() = default;

void LinkSession::subscribe(SwitcherEvents &subscriber)
{
    m_subscribers.push_back(&subscriber);
}

// --- the link ---

LinkSession::Mode LinkSession::settingsMode() const
{
    return v.bTCPMode ? Mode::Tcp : Mode::File;
}

std::unique_ptr<SwitcherLink> LinkSession::makeLink(Mode mode)
{
    switch (mode) {
    case Mode::Tcp: {
        auto tcp = std::make_unique<TcpLink>(v, op, static_cast<LinkSink &>(*this));
        tcp->setSocket(*m_socket);
        return tcp;
    }
    case Mode::File:
        break;
    }
    return std::make_unique<FileLink>(v, op, static_cast<LinkSink &>(*this));
}

SwitcherLink &LinkSession::link()
{
    // The settings choose the mode until the session is told otherwise; a mode changed there
    // (a configuration loaded) gets its own link.
    if (!m_link || (!m_switching && m_mode != settingsMode()))
        setMode(settingsMode());
    return *m_link;
}

const SwitcherLink *LinkSession::current() const
{
    return m_link && (m_switching || m_mode == settingsMode()) ? m_link.get() : nullptr;
}

LinkSession::Mode LinkSession::mode() const
{
    return settingsMode();
}

void LinkSession::setMode(Mode mode)
{
    if (m_link && m_mode == mode) {
        v.bTCPMode = mode == Mode::Tcp;
        return;
    }
    // The link going reports its end as a link of its own mode.
    if (m_link) {
        m_switching = true;
        m_link->stop();
        m_switching = false;
    }
    v.bTCPMode = mode == Mode::Tcp;
    m_link = makeLink(mode);
    m_mode = mode;
    m_refreshDue = true;
}

bool LinkSession::start()
{
    m_refreshDue = true;
    return link().start();
}

void LinkSession::stop()
{
    link().stop();
}

bool LinkSession::switchTo(Mode mode)
{
    setMode(mode);
    return start();
}

void LinkSession::toggleConnection()
{
    if (connected())
        stop();
    else
        start();
}

void LinkSession::reconnect()
{
    if (TcpLink *tcp = tcpLink())
        tcp->reconnect();
}

void LinkSession::poll()
{
    link().tick();
    notify(&SwitcherEvents::polled);
}

void LinkSession::showDueMessages()
{
    link().showDueMessages();
}

void LinkSession::sendTake(const SwitcherEvents::Take &take)
{
    // Heard first: a take it supersedes is withdrawn before this one goes out, so that a
    // server picking both up can never carry out the older last.
    notify(&SwitcherEvents::takeSent, take);
    link().sendTake(take.output, take.source);
}

void LinkSession::sendSalvo(int salvo)
{
    link().sendSalvo(salvo);
    notify(&SwitcherEvents::salvoSent, salvo);
}

bool LinkSession::withdrawTake(int output, int source)
{
    return link().withdrawTake(output, source);
}

qint64 LinkSession::takeTimeoutMs() const
{
    // File mode: the server's time-out; TCP/IP: that many poll periods.
    if (settingsMode() == Mode::Tcp)
        return qint64(v.iIPPollPeriod) * v.iIPTimeOut * 1000;
    return qint64(v.iTimeOut) * 1000;
}

bool LinkSession::tablesComplete() const
{
    const SwitcherLink *l = current();
    return !l || l->tablesComplete();
}

bool LinkSession::connected() const
{
    const SwitcherLink *l = current();
    return l && l->connected();
}

QString LinkSession::statusText(bool up)
{
    return link().statusText(up);
}

bool LinkSession::reconnects() const
{
    return settingsMode() == Mode::Tcp && v.bAutoReconnect;
}

LinkSession::Facts LinkSession::facts() const
{
    Facts f;
    f.tcp = settingsMode() == Mode::Tcp;
    const SwitcherLink *l = current();
    if (!l)
        return f;
    f.connected = l->connected();
    if (const auto *tcp = dynamic_cast<const TcpLink *>(l)) {
        f.switcherLinkDown = tcp->bSwitcherLinkDown;
    } else if (const auto *files = dynamic_cast<const FileLink *>(l)) {
        f.filesCurrent = v.bFilesRead && !files->lossReported;
        f.serverStatusUp = files->serverStatus == 1;
        f.changesSeen = files->changesSeen();
    }
    return f;
}

void LinkSession::markServerLost()
{
    if (FileLink *files = fileLink())
        files->lossReported = true;
}

// --- the Server Module's connection ---

void LinkSession::setSocket(SwitcherSocket &socket)
{
    m_socket = &socket;
    if (auto *tcp = dynamic_cast<TcpLink *>(m_link.get()))
        tcp->setSocket(socket);
}

void LinkSession::socketConnected()
{
    if (TcpLink *tcp = tcpLink())
        tcp->onConnected();
}

void LinkSession::socketConnectFailed()
{
    if (TcpLink *tcp = tcpLink())
        tcp->onConnectFailed();
}

void LinkSession::bytesArrived()
{
    if (TcpLink *tcp = tcpLink())
        tcp->onBytesArrived();
}

void LinkSession::peerClosed()
{
    if (TcpLink *tcp = tcpLink())
        tcp->onPeerClosed();
}

const Timer &LinkSession::drainTimer() const
{
    if (const auto *tcp = dynamic_cast<const TcpLink *>(current()))
        return tcp->drainTimer;
    return m_noDrain;
}

void LinkSession::onDrainTimer()
{
    if (TcpLink *tcp = tcpLink())
        tcp->onDrainTimer();
}

void LinkSession::answerPassword(const QString &password)
{
    if (TcpLink *tcp = tcpLink())
        tcp->sendFrame(Frames::passwordReply(password));
}

void LinkSession::passwordPromptShown(bool shown)
{
    if (TcpLink *tcp = tcpLink())
        tcp->bPasswordShown = shown;
}

TcpLink *LinkSession::tcpLink()
{
    return dynamic_cast<TcpLink *>(&link());
}

FileLink *LinkSession::fileLink()
{
    return dynamic_cast<FileLink *>(&link());
}

// --- what the link reports, as events ---

void LinkSession::publish(int output, int source, SwitcherEvents::RouteCause cause)
{
    if (output < 0)
        return;
    if (static_cast<size_t>(output) >= m_onAir.size())
        m_onAir.resize(static_cast<size_t>(output) + 1, kUnknown);
    int &onAir = m_onAir[static_cast<size_t>(output)];
    if (onAir == source)
        return;
    const int before = onAir;
    onAir = source;
    if (source < 0)
        return;
    const SwitcherEvents::RouteChange change {output, before < 0 ? -1 : before, source, cause};
    notify(&SwitcherEvents::routeChanged, change);
}

void LinkSession::publishRoutes(const Routes &routes)
{
    using Cause = SwitcherEvents::RouteCause;
    if (routes.source >= 0) {
        publish(routes.first, routes.source, Cause::Take);
        return;
    }
    const Cause cause = std::exchange(m_refreshDue, false) ? Cause::Refresh : Cause::Map;
    const int outputs = std::min<int>(v.iNumOutputs, static_cast<int>(v.tXptMap.size()));
    int first = 0;
    int last = outputs;
    if (routes.count >= 0) {
        first = std::clamp(routes.first, 0, outputs);
        last = std::clamp(routes.first + routes.count, first, outputs);
    }
    // Nothing routed is the OFF source where the switcher has one.
    const int nothing = v.hasOffSource() ? v.iNumInputs - 1 : kNoSource;
    for (int o = first; o < last; ++o) {
        const XptRecord &r = v.tXptMap[static_cast<size_t>(o)];
        if (r.byCount == 0)
            publish(o, nothing, cause);
        else
            publish(o, r.byTieCount == 0 ? r.iSource[0] : kNoSource, cause);
    }
}

bool LinkSession::routesChanged(const Routes &routes)
{
    bool ok = true;
    for (SwitcherEvents *s : m_subscribers)
        ok = s->routesChanged(routes) && ok;
    publishRoutes(routes);
    return ok;
}

void LinkSession::connectionChanged(bool connected)
{
    if (connected)
        m_refreshDue = true;
    notify(&SwitcherEvents::connectionChanged, connected);
}

void LinkSession::linkStateChanged(bool up)
{
    if (up)
        m_refreshDue = true;
    notify(&SwitcherEvents::linkStateChanged, up);
}

void LinkSession::namesChanged(Names which, bool indexed)
{
    notify(&SwitcherEvents::namesChanged, which, indexed);
}

void LinkSession::inhibitsChanged()
{
    notify(&SwitcherEvents::inhibitsChanged);
}

void LinkSession::salvosChanged()
{
    notify(&SwitcherEvents::salvosChanged);
}

void LinkSession::tablesArrived()
{
    publishRefreshWhenComplete();
    notify(&SwitcherEvents::tablesArrived);
}

void LinkSession::changesSettled()
{
    publishRefreshWhenComplete();
    notify(&SwitcherEvents::changesSettled);
}

void LinkSession::publishRefreshWhenComplete()
{
    // A link reports no map that comes while it still awaits other tables: once they are all
    // here, what the map holds is published as the refresh after the link came up.
    if (m_refreshDue && connected() && link().tablesComplete())
        publishRoutes({});
}

void LinkSession::passwordWanted()
{
    notify(&SwitcherEvents::passwordWanted);
}

void LinkSession::connectionStarted()
{
    notify(&SwitcherEvents::connectionStarted);
}

void LinkSession::connectionLost(Loss why)
{
    // The first map read when the files are back is a refresh.
    if (why == Loss::FilesMissing)
        m_refreshDue = true;
    notify(&SwitcherEvents::connectionLost, why);
}

LinkSink::Filled LinkSession::tablesRead()
{
    Filled filled = Filled::Done;
    for (SwitcherEvents *s : m_subscribers) {
        const Filled f = s->tablesRead();
        if (filled == Filled::Done)
            filled = f;
    }
    // The first read of every table: what it found on air is where the session starts from.
    if (filled == Filled::Done) {
        m_refreshDue = true;
        publishRoutes({});
    }
    return filled;
}

bool LinkSession::namesReread(bool afterLoss)
{
    bool ok = true;
    for (SwitcherEvents *s : m_subscribers)
        ok = s->namesReread(afterLoss) && ok;
    return ok;
}

void LinkSession::inhibitsReread()
{
    notify(&SwitcherEvents::inhibitsReread);
}

void LinkSession::serverStatusRead(bool switcherLinkUp, bool firstRead)
{
    notify(&SwitcherEvents::serverStatusRead, switcherLinkUp, firstRead);
}

void LinkSession::serverBack(bool afterLoss)
{
    notify(&SwitcherEvents::serverBack, afterLoss);
}
