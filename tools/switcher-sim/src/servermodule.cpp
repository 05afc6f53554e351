/*
 * Runs a TCP server that plays a switcher to connected panels. It keeps one Session per
 * connection, cuts incoming bytes into single-byte commands and checksummed frames, and answers
 * with poll replies, name tables, crosspoint maps and inhibit maps. SwitcherState signals push
 * crosspoint reports and refreshed tables to every ready panel. Outgoing bytes pass through send,
 * then queue, then write: queue parks them in a session's held buffer during a stall or its batch
 * buffer during a batch. Fault injection (garbage bytes, split writes, silence, link down, planned
 * closes) hangs off the settings and per-session timers, and sessions are erased only by a queued
 * call after their socket disconnects.
 */
#include "servermodule.h"

#include "switcherstate.h"

#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {

namespace {

// After this many polls without an answer the panel is reported as quiet, once.
constexpr int kQuietPolls = 5;

// Rounds to the nearest millisecond, so 1.5 s gives 1500 and 0.0004 s gives 0.
int milliseconds(double seconds)
{
    return int(std::lround(seconds * 1000.0));
}

// Shows at most the first 48 bytes as space-separated hex pairs. A 60-byte input gives 48 pairs
// followed by " ... (60 bytes)".
QString hex(QByteArrayView bytes)
{
    constexpr qsizetype shown = 48;
    QString text
        = QString::fromLatin1(bytes.first(std::min(bytes.size(), shown)).toByteArray().toHex(' '));
    if (bytes.size() > shown)
        text += u" ... (%1 bytes)"_s.arg(bytes.size());
    return text;
}

// Always prints two upper-case digits, so 5 becomes "0x05" and 171 becomes "0xAB".
QString code(quint8 c)
{
    return u"0x"_s + QString::number(c, 16).toUpper().rightJustified(2, u'0');
}

// Lower-case hex without padding, unlike code.
QString maskText(quint64 mask)
{
    return u"0x%1"_s.arg(mask, 0, 16);
}

// IPv6 hosts are bracketed so the port's colon cannot be read as part of the address, e.g.
// "[::1]:9000".
QString endpoint(const QHostAddress &address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? u"["_s + address.toString() + u"]"_s
        : address.toString();
    return host + u':' + QString::number(port);
}

} // namespace

// Per-connection state, owned through a unique_ptr in m_sessions. The lambdas connected in
// acceptPanels hold a raw pointer to it, which stays valid because erasure is deferred in forget.
class ServerModule::Session
{
public:
    Session(QTcpSocket *socket, int number) : socket(socket), number(number) { }
    // Disconnecting first stops every lambda that refers to this session from running after it is
    // gone. The QPointer is null if the socket has already been destroyed.
    ~Session()
    {
        // May go while one of the socket's own signals is being delivered.
        if (socket) {
            socket->disconnect();
            socket->deleteLater();
        }
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    QString name() const { return u"panel %1"_s.arg(number); }

    // Becomes null when the socket is destroyed, which receive, send and endBatch test before
    // touching it.
    QPointer<QTcpSocket> socket;
    int number;
    // Keeps partial input across readyRead calls, so a frame split over several reads is completed
    // by a later one.
    frames::FrameReader reader;
    bool ready = false; // password given, or none asked for
    bool closing = false; // closed by this side; nothing more is sent or read
    // Set once by silentTimer and never cleared. While set, polls are neither sent nor answered.
    bool silent = false;
    // Per-session link-down window. handleSingle combines it with the global m_linkDown and the
    // state's status byte.
    bool linkDown = false;
    bool identifyAnswered = false;
    // Goes up with each poll sent and back to zero on a link-ok reply. The quiet notice fires only
    // when it reaches exactly kQuietPolls.
    int unansweredPolls = 0;
    // Collects bytes while m_batching is set, so that all the reports caused by one take leave in
    // a single write.
    QByteArray batch;
    QByteArray held; // what waits for the end of a stall
    QTimer pollTimer;
    QTimer identifyTimer;
    QTimer silentTimer;
    QTimer closeTimer;
    QTimer linkDownTimer;
    QTimer linkUpTimer;
};

// A given seed makes noise, garbage and write splitting repeatable. Without one, the generator is
// seeded securely.
ServerModule::ServerModule(const SwitcherState &state, const ServerSettings &settings,
    std::optional<quint32> seed, QObject *parent)
    : QObject(parent), m_state(state), m_settings(settings),
      m_random(seed ? QRandomGenerator(*seed) : QRandomGenerator::securelySeeded())
{
    // QHash::insert replaces, so for a repeated destination the last tie wins. checkTies rejects
    // such lists beforehand.
    for (const auto &[destination, feeder] : settings.ties)
        m_ties.insert(destination, feeder);
    // Tagged maps are switched on here even if the settings did not ask for them, and listen then
    // reports them.
    if (!m_ties.isEmpty())
        m_settings.taggedMap = true; // only tagged entries can carry a tie
    // A change to one crosspoint sends just that destination's report. A name change resends the
    // whole table plus the inhibit map.
    connect(&m_server, &QTcpServer::newConnection, this, &ServerModule::acceptPanels);
    connect(&state, &SwitcherState::crosspointChanged, this,
        [this](int destination, int) { crosspointChanged(destination); });
    // The panel clears its inhibits with every name table: the inhibit map follows the names.
    connect(&state, &SwitcherState::sourceNamesChanged, this,
        [this] { broadcast(frames::kRequestSources | frames::kRequestInhibits); });
    connect(&state, &SwitcherState::destinationNamesChanged, this,
        [this] { broadcast(frames::kRequestDestinations | frames::kRequestInhibits); });
    connect(&state, &SwitcherState::inhibitsChanged, this,
        [this] { broadcast(frames::kRequestInhibits); });
}

// The sessions are destroyed first, while the server that parents their sockets still exists.
ServerModule::~ServerModule()
{
    m_sessions.clear();
}

// m_boundPort records the port actually bound, so with a requested port of 0 listenAgain reuses
// the port the system picked.
bool ServerModule::listen()
{
    if (!m_server.listen(m_settings.address, m_settings.port)) {
        emit problem(u"cannot listen on %1: %2"_s.arg(
            endpoint(m_settings.address, m_settings.port), m_server.errorString()));
        return false;
    }
    m_boundPort = m_server.serverPort();
    QStringList extras;
    if (!m_settings.password.isEmpty())
        extras << u"password required"_s;
    if (m_settings.taggedMap)
        extras << u"tagged crosspoint maps"_s;
    emit notice(u"listening for panels on %1%2"_s.arg(endpoint(m_settings.address, port()),
        extras.isEmpty() ? QString() : u" ("_s + extras.join(u", "_s) + u')'));

    // A name counts as wide if any byte is 0x80 or above. The count covers sources, destinations
    // and salvo names together.
    const auto wide = [](const QByteArray &name) {
        return std::any_of(name.cbegin(), name.cend(), [](char c) { return quint8(c) >= 0x80; });
    };
    qsizetype wideNames = 0;
    for (const QList<Entry> *list : {&m_state.sources(), &m_state.destinations()})
        wideNames += std::count_if(
            list->cbegin(), list->cend(), [&wide](const Entry &e) { return wide(e.name); });
    wideNames += std::count_if(m_state.salvos().cbegin(), m_state.salvos().cend(),
        [&wide](const Salvo &s) { return wide(s.name); });
    if (wideNames > 0)
        emit notice(u"%1 names have characters beyond ASCII; those go to the panels as \"?\""_s.arg(
            wideNames));
    return true;
}

// Signals are disconnected before abort so the disconnected handler does not run forget and queue
// an erase for sessions that clear() is about to destroy.
void ServerModule::stop()
{
    m_server.close();
    for (const auto &session : m_sessions) {
        if (session->socket) {
            session->socket->disconnect();
            session->socket->abort();
        }
    }
    m_sessions.clear();
}

int ServerModule::panelCount() const
{
    return int(m_sessions.size());
}

// Returns an empty string when every tie is valid, otherwise the first error found. With 8
// destinations, tie 8:2 gives "tie 8:2 names a destination outside 0 to 7".
QString ServerModule::checkTies(const QList<std::pair<int, int>> &ties, int destinations)
{
    QSet<int> tied;
    for (const auto &[destination, feeder] : ties) {
        if (destination < 0 || destination >= destinations || feeder < 0 || feeder >= destinations)
            return u"tie %1:%2 names a destination outside 0 to %3"_s.arg(destination)
                .arg(feeder)
                .arg(destinations - 1);
        if (destination == feeder)
            return u"destination %1 cannot be tied to itself"_s.arg(destination);
        if (tied.contains(destination))
            return u"destination %1 is tied twice"_s.arg(destination);
        tied.insert(destination);
    }
    return {};
}

// --- Connections -----------------------------------------------------------------------------

void ServerModule::acceptPanels()
{
    // One newConnection signal may stand for several pending sockets, so the loop drains them all.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Small frames should leave at once, and split writes should really be split.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Panel numbers only grow, so a reconnecting panel gets a new name.
        m_sessions.push_back(std::make_unique<Session>(socket, m_nextPanel++));
        Session *s = m_sessions.back().get();
        emit notice(u"%1 connected from %2"_s.arg(
            s->name(), endpoint(socket->peerAddress(), socket->peerPort())));

        // Each lambda captures the raw session pointer, which stays valid because forget removes
        // the session only from a later event-loop turn.
        connect(socket, &QTcpSocket::readyRead, this, [this, s] { receive(*s); });
        connect(socket, &QTcpSocket::disconnected, this, [this, s] {
            // A session closed by this side has already announced itself in close, so the
            // disconnect is not reported twice.
            if (!s->closing)
                emit notice(u"%1 disconnected"_s.arg(s->name()));
            forget(*s);
        });
        connect(socket, &QTcpSocket::errorOccurred, this,
            [this, s](QAbstractSocket::SocketError error) {
                // A remote close is normal and shows up through disconnected, so only other errors
                // are reported.
                if (error != QAbstractSocket::RemoteHostClosedError && !s->closing)
                    emit problem(u"%1: %2"_s.arg(s->name(), s->socket->errorString()));
            });

        // Repeating timer, started only by makeReady, so a panel still waiting on the password is
        // not polled.
        connect(&s->pollTimer, &QTimer::timeout, this, [this, s] { pollPanel(*s); });
        s->identifyTimer.setSingleShot(true);
        // Reports a missing identify answer once. Answers that arrive later are still noted by
        // handleFrame.
        connect(&s->identifyTimer, &QTimer::timeout, this, [this, s] {
            if (!s->identifyAnswered)
                emit notice(u"%1 did not answer identify within %2 s"_s.arg(s->name()).arg(
                    m_settings.identifyTimeoutMs / 1000.0));
        });
        // The fault timers start at accept time, so their delays count from the connection, not
        // from the password.
        if (m_settings.silentAfterSeconds) {
            s->silentTimer.setSingleShot(true);
            connect(&s->silentTimer, &QTimer::timeout, this, [this, s] {
                s->silent = true;
                s->pollTimer.stop();
                emit notice(u"%1: silent from now on: no polls and no poll answers, the "
                            "connection stays open"_s.arg(s->name()));
            });
            s->silentTimer.start(milliseconds(*m_settings.silentAfterSeconds));
        }
        if (m_settings.closeAfterSeconds) {
            s->closeTimer.setSingleShot(true);
            connect(&s->closeTimer, &QTimer::timeout, this, [this, s] {
                close(*s, u"closed after %1 s as planned"_s.arg(*m_settings.closeAfterSeconds));
            });
            s->closeTimer.start(milliseconds(*m_settings.closeAfterSeconds));
        }
        if (m_settings.linkDownAfterSeconds) {
            s->linkDownTimer.setSingleShot(true);
            s->linkUpTimer.setSingleShot(true);
            // The link goes down once per session and comes back up after linkDownForSeconds
            // through the second single-shot timer.
            connect(&s->linkDownTimer, &QTimer::timeout, this, [this, s] {
                s->linkDown = true;
                emit notice(u"%1: link to the switcher down for %2 s: polls are answered with "
                            "link down"_s.arg(s->name())
                                .arg(m_settings.linkDownForSeconds));
                s->linkUpTimer.start(milliseconds(m_settings.linkDownForSeconds));
            });
            connect(&s->linkUpTimer, &QTimer::timeout, this, [this, s] {
                s->linkDown = false;
                emit notice(u"%1: link to the switcher up again"_s.arg(s->name()));
            });
            s->linkDownTimer.start(milliseconds(*m_settings.linkDownAfterSeconds));
        }

        // Without a password the session is ready at once. Otherwise only a password reply frame
        // can make it ready.
        if (m_settings.password.isEmpty()) {
            makeReady(*s);
        } else {
            send(*s, frames::infoRequest(frames::kRequestPassword));
            emit notice(u"%1: password requested"_s.arg(s->name()));
        }
        // Bytes may have come with the connection already.
        if (socket->bytesAvailable() > 0)
            receive(*s);
    }
}

// Identify goes out before the poll timer starts. Polling is skipped if silentTimer already fired
// while the password was awaited.
void ServerModule::makeReady(Session &s)
{
    s.ready = true;
    send(s, frames::identify());
    s.identifyTimer.start(m_settings.identifyTimeoutMs);
    if (!s.silent)
        s.pollTimer.start(m_settings.pollIntervalMs);
}

// Calling close twice has no effect. The session stays in m_sessions until the socket's
// disconnected signal reaches forget.
void ServerModule::close(Session &s, const QString &reason)
{
    if (s.closing)
        return;
    s.closing = true;
    for (QTimer *t : {&s.pollTimer, &s.identifyTimer, &s.silentTimer, &s.closeTimer,
             &s.linkDownTimer, &s.linkUpTimer})
        t->stop();
    emit notice(u"%1: %2; connection closed"_s.arg(s.name(), reason));
    // Whatever is still queued goes out first, then the connection closes.
    if (s.socket)
        s.socket->disconnectFromHost();
}

// Marks the session closing so nothing more is sent to it, even if the erase below has not run
// yet.
void ServerModule::forget(Session &s)
{
    s.closing = true;
    for (QTimer *t : {&s.pollTimer, &s.identifyTimer, &s.silentTimer, &s.closeTimer,
             &s.linkDownTimer, &s.linkUpTimer})
        t->stop();
    // Removed later: this runs inside one of the session's own signals.
    const Session *gone = &s;
    // The erase matches by address only and never dereferences gone. If stop has already cleared
    // the list, nothing is found and nothing happens.
    QMetaObject::invokeMethod(
        this,
        [this, gone] {
            std::erase_if(m_sessions, [gone](const auto &p) { return p.get() == gone; });
        },
        Qt::QueuedConnection);
}

// Per-byte traffic lines appear only in verbose mode. Problems and notices are emitted regardless.
void ServerModule::detail(const QString &line)
{
    if (m_settings.verbose)
        emit notice(line);
}

// --- Receiving -------------------------------------------------------------------------------

void ServerModule::receive(Session &s)
{
    // The socket may already be destroyed while this session waits for its queued erase.
    if (!s.socket)
        return;
    s.reader.append(s.socket->readAll());
    // Parsing stops as soon as the session closes, e.g. after a refused password. Later bytes stay
    // unread in the reader.
    while (!s.closing) {
        const auto piece = s.reader.next();
        if (!piece)
            break;
        using Kind = frames::FrameReader::Kind;
        switch (piece->kind) {
        case Kind::Single:
            // Single pieces carry exactly one byte.
            handleSingle(s, quint8(piece->bytes[0]));
            break;
        case Kind::Frame:
            handleFrame(s, piece->bytes);
            break;
        case Kind::Stray:
            emit problem(u"%1: %2 outside any frame skipped: %3"_s.arg(s.name(),
                piece->bytes.size() == 1 ? u"1 byte"_s : u"%1 bytes"_s.arg(piece->bytes.size()),
                hex(piece->bytes)));
            break;
        case Kind::Broken:
            emit problem(u"%1: broken frame skipped, cut off by the next command byte: %2"_s.arg(
                s.name(), hex(piece->bytes)));
            break;
        case Kind::Overlong:
            emit problem(u"%1: %2 bytes without an end byte skipped: %3"_s.arg(s.name())
                             .arg(piece->bytes.size())
                             .arg(hex(piece->bytes)));
            break;
        }
    }
}

// Before the password is accepted, single bytes are dropped, including polls and poll answers.
void ServerModule::handleSingle(Session &s, quint8 c)
{
    if (!s.ready) {
        detail(u"%1: %2 ignored until the password is given"_s.arg(s.name(), code(c)));
        return;
    }
    switch (c) {
    case frames::kPoll:
        if (s.silent) {
            detail(u"%1: poll not answered (silent)"_s.arg(s.name()));
            return;
        }
        // A server whose link to the switcher is down says so to every poll.
        if (s.linkDown || m_linkDown || m_state.statusByte() == 0) {
            send(s, frames::single(frames::kLinkDown));
            detail(u"%1: poll answered with link down"_s.arg(s.name()));
        } else {
            send(s, frames::single(frames::kLinkOk));
            detail(u"%1: poll answered"_s.arg(s.name()));
        }
        return;
    case frames::kLinkOk:
        // A link-ok byte from the panel is its answer to this side's poll. The recovery notice
        // appears only if the quiet notice was given before.
        if (s.unansweredPolls >= kQuietPolls)
            emit notice(u"%1 answers polls again"_s.arg(s.name()));
        s.unansweredPolls = 0;
        detail(u"%1 answered a poll"_s.arg(s.name()));
        return;
    case frames::kLinkDown:
        emit problem(u"%1 sent link down, which only a server sends; ignored"_s.arg(s.name()));
        return;
    default:
        detail(u"%1: %2 ignored"_s.arg(s.name(), code(c)));
        return;
    }
}

// The checksum is checked first, so even a password reply with a bad checksum is skipped without
// being counted as an answer.
void ServerModule::handleFrame(Session &s, const QByteArray &frame)
{
    const quint8 c = quint8(frame[0]);
    detail(u"%1 sent %2"_s.arg(s.name(), hex(frame)));
    if (!frames::checksumMatches(frame)) {
        emit problem(
            u"%1: frame %2 with a wrong checksum skipped: %3"_s.arg(s.name(), code(c), hex(frame)));
        return;
    }
    // Before the session is ready, only a password reply is acted on.
    if (!s.ready) {
        if (c == frames::kPasswordReply)
            handlePassword(s, frame);
        else
            emit problem(
                u"%1: frame %2 ignored until the password is given"_s.arg(s.name(), code(c)));
        return;
    }
    switch (c) {
    case frames::kIdentify:
        // The identify answer must match the expected frame byte for byte.
        if (frame == frames::identifyAnswer()) {
            if (!s.identifyAnswered)
                emit notice(u"%1 answered identify"_s.arg(s.name()));
            s.identifyAnswered = true;
        } else {
            emit problem(u"%1: unexpected identify frame skipped: %2"_s.arg(s.name(), hex(frame)));
        }
        return;
    case frames::kInfoRequest:
        handleInfoRequest(s, frame);
        return;
    case frames::kTake:
        handleTake(s, frame);
        return;
    case frames::kSalvoExecute:
        handleSalvo(s, frame);
        return;
    case frames::kPasswordReply:
        emit problem(u"%1: password reply without a request skipped"_s.arg(s.name()));
        return;
    default:
        emit problem(u"%1: unknown command %2 skipped: %3"_s.arg(s.name(), code(c), hex(frame)));
        return;
    }
}

// Any refusal closes the connection. A malformed reply, an empty reply and a wrong password are
// refused alike.
void ServerModule::handlePassword(Session &s, const QByteArray &frame)
{
    const auto answer = frames::decodePasswordReply(frame);
    if (!answer) {
        emit problem(u"%1: malformed password reply: %2"_s.arg(s.name(), hex(frame)));
        close(s, u"password refused"_s);
        return;
    }
    // Both the characters and the stated count must match the Latin-1 bytes. For password "abc", a
    // reply of "abc" stating 4 characters is refused.
    const QByteArray expected = m_settings.password.toLatin1();
    if (answer->characters.isEmpty()) {
        emit problem(u"%1: empty password reply (the operator cancelled)"_s.arg(s.name()));
        close(s, u"password refused"_s);
        return;
    }
    if (answer->characters != expected || answer->count != expected.size()) {
        emit problem(u"%1: wrong password \"%2\" (%3 characters stated)"_s
                         .arg(s.name(), QString::fromLatin1(answer->characters))
                         .arg(answer->count));
        close(s, u"password refused"_s);
        return;
    }
    emit notice(u"%1: password accepted"_s.arg(s.name()));
    makeReady(s);
}

void ServerModule::handleInfoRequest(Session &s, const QByteArray &frame)
{
    // The decoder returns nothing when the frame length is wrong, which the message reports as not
    // 13 bytes.
    const auto mask = frames::decodeInfoRequest(frame);
    if (!mask) {
        emit problem(
            u"%1: information request of %2 bytes instead of 13 skipped"_s.arg(s.name()).arg(
                frame.size()));
        return;
    }
    const std::array<std::pair<quint64, const char16_t *>, 5> known {{
        {frames::kRequestCrosspoints, u"crosspoints"},
        {frames::kRequestSources, u"sources"},
        {frames::kRequestDestinations, u"destinations"},
        {frames::kRequestInhibits, u"inhibits"},
        {frames::kRequestSalvos, u"salvos"},
    }};
    QStringList parts;
    // Starts from the full mask and clears each known bit, so whatever remains is the set of bits
    // no table answers.
    quint64 unknown = *mask;
    for (const auto &[bit, what] : known) {
        if (*mask & bit)
            parts << QString::fromUtf16(what);
        unknown &= ~bit;
    }
    if (unknown != 0)
        parts << u"unknown bits %1 ignored"_s.arg(maskText(unknown));
    emit notice(u"%1 requests %2: %3"_s.arg(
        s.name(), maskText(*mask), parts.isEmpty() ? u"nothing"_s : parts.join(u", "_s)));

    // Tables leave in tablesFor's fixed order, whatever order the bits were asked in.
    const QList<QByteArray> tables = tablesFor(*mask);
    for (const QByteArray &table : tables)
        send(s, table);

    QStringList sent;
    if (*mask & frames::kRequestSources)
        sent << u"switcher type %1"_s.arg(m_state.type())
             << u"%1 source names"_s.arg(m_state.sourceCount());
    if (*mask & frames::kRequestDestinations)
        sent << u"%1 destination names"_s.arg(m_state.destinationCount());
    if (*mask & frames::kRequestSalvos)
        sent << u"%1 salvo names and keys"_s.arg(m_state.salvos().size());
    if (*mask & frames::kRequestCrosspoints)
        sent << u"crosspoint map of %1 destinations"_s.arg(m_state.destinationCount());
    if (*mask & frames::kRequestInhibits)
        sent << u"inhibit map"_s;
    if (!sent.isEmpty())
        emit notice(
            u"%1: sent %2 (%3 frames)"_s.arg(s.name(), sent.join(u", "_s)).arg(tables.size()));
}

// Builds the reply frames for a request mask in an order the panel can take in. The same list
// serves single requests and broadcasts.
QList<QByteArray> ServerModule::tablesFor(quint64 mask) const
{
    QList<QByteArray> out;
    // When alphaStart is set, each name table goes out twice: first built with that start, then
    // the ordinary one.
    const auto names = [this, &out](int tableType, const QList<frames::NameEntry> &entries) {
        if (m_settings.alphaStart)
            out << frames::alphaTable(tableType, entries, *m_settings.alphaStart);
        out << frames::alphaTable(tableType, entries);
    };
    const auto entriesOf = [](const QList<Entry> &list) {
        QList<frames::NameEntry> entries;
        entries.reserve(list.size());
        for (const Entry &e : list)
            entries.append({e.name, e.channel});
        return entries;
    };

    // The type first: it decides how the panel lists the sources.
    if (mask & frames::kRequestSources) {
        out << frames::switcherType(m_state.type());
        names(frames::kSourceTable, entriesOf(m_state.sources()));
    }
    if (mask & frames::kRequestDestinations)
        names(frames::kDestinationTable, entriesOf(m_state.destinations()));
    if (mask & frames::kRequestSalvos) {
        QList<frames::NameEntry> entries;
        for (const Salvo &salvo : m_state.salvos())
            entries.append({salvo.name, salvo.number});
        names(frames::kSalvoTable, entries);
        QList<frames::SalvoRecord> records;
        // Records are fetched by position 0 to size-1 through salvo(), while the name entries use
        // each salvo's own number field.
        for (int number = 0; number < m_state.salvos().size(); ++number) {
            const Salvo *salvo = m_state.salvo(number);
            records.append({salvo->key, salvo->crosspoints});
        }
        out << frames::salvoEvents(records);
    }
    // Maps after the name tables: the panel sizes its tables by the names.
    if (mask & frames::kRequestCrosspoints)
        out << crosspointMap();
    if (mask & frames::kRequestInhibits)
        out << inhibitMap();
    return out;
}

frames::MapKind ServerModule::mapKind() const
{
    return m_settings.taggedMap ? frames::MapKind::Tagged : frames::MapKind::Plain;
}

// A tie takes precedence over the routed source and is sent as a tagged entry naming the feeding
// destination. An OFF destination gets an empty block.
QList<frames::MapEntry> ServerModule::blockFor(int destination) const
{
    const auto tie = m_ties.constFind(destination);
    if (tie != m_ties.cend())
        return {{frames::kTieTag, *tie, 0, 0}};
    if (m_state.isOff(destination))
        return {};
    return {{0, m_state.routedSource(destination), 0, 0}};
}

// A full map starting at destination 0, with one block per destination in order.
QByteArray ServerModule::crosspointMap() const
{
    QList<QList<frames::MapEntry>> blocks;
    blocks.reserve(m_state.destinationCount());
    for (int o = 0; o < m_state.destinationCount(); ++o)
        blocks.append(blockFor(o));
    return frames::crosspointMap(0, blocks, mapKind());
}

// One row buffer is reused: every cell is overwritten for each destination before inhibitRuns
// compresses it.
QByteArray ServerModule::inhibitMap() const
{
    QList<QList<frames::InhibitRun>> rows;
    rows.reserve(m_state.destinationCount());
    std::vector<bool> row(std::size_t(m_state.sourceCount()));
    for (int o = 0; o < m_state.destinationCount(); ++o) {
        for (int i = 0; i < m_state.sourceCount(); ++i)
            row[std::size_t(i)] = m_state.isInhibited(o, i);
        rows.append(frames::inhibitRuns(row));
    }
    return frames::inhibitMap(0, rows);
}

// The report for a single destination after its crosspoint changed.
QByteArray ServerModule::reportFor(int destination) const
{
    // A take naming the OFF channel would do too, but a map block without entries is what
    // the full map says for such a destination, and the panel then shows its OFF entry.
    if (m_state.isOff(destination))
        return frames::crosspointMap(destination, {{}}, mapKind());
    return frames::take(destination, m_state.routedSource(destination));
}

// An off take word is mapped to the type's OFF source. Any other word besides the normal take word
// is refused.
void ServerModule::handleTake(Session &s, const QByteArray &frame)
{
    const auto take = frames::decodeTake(frame);
    if (!take) {
        emit problem(
            u"%1: take of %2 bytes instead of 9 skipped"_s.arg(s.name()).arg(frame.size()));
        return;
    }
    int source = take->source;
    bool valid = true;
    if (take->takeWord == frames::kTakeWordOff) {
        if (m_state.hasOffSource()) {
            source = m_state.offSource();
        } else {
            emit problem(u"%1: take to switch destination %2 off, but type %3 has no OFF; "
                         "refused"_s.arg(s.name())
                             .arg(take->output)
                             .arg(m_state.type()));
            valid = false;
        }
    } else if (take->takeWord != frames::kTakeWord) {
        emit problem(u"%1: take word %2 is neither %3 nor %4; take refused"_s.arg(s.name())
                         .arg(take->takeWord)
                         .arg(frames::kTakeWord)
                         .arg(frames::kTakeWordOff));
        valid = false;
    }
    // Bytes queued by any session between beginBatch and endBatch are collected and leave in one
    // write per session. The burst runs even when the take itself was refused.
    beginBatch();
    if (valid)
        emit takeRequested(take->output, source, s.name());
    if (m_settings.burst > 0)
        emit randomTakesRequested(m_settings.burst, s.name() + u" burst"_s);
    endBatch();
}

void ServerModule::handleSalvo(Session &s, const QByteArray &frame)
{
    const auto number = frames::decodeSalvoExecute(frame);
    if (!number) {
        emit problem(u"%1: malformed salvo execute skipped: %2"_s.arg(s.name(), hex(frame)));
        return;
    }
    const Salvo *salvo = m_state.salvo(*number);
    if (!salvo) {
        emit problem(u"%1: salvo %2 does not exist (%3 salvos)"_s.arg(s.name()).arg(*number).arg(
            m_state.salvos().size()));
        return;
    }
    // m_changes counts crosspointChanged calls, so the difference gives how many of the salvo's
    // takes produced a change while the loop ran.
    const int before = m_changes;
    const QString origin = u"salvo %1, %2"_s.arg(*number).arg(s.name());
    beginBatch();
    for (const auto &[destination, source] : salvo->crosspoints)
        emit takeRequested(destination, source, origin);
    endBatch();
    emit notice(u"%1: salvo %2 \"%3\" executed, %4 of %5 crosspoints applied"_s.arg(s.name())
                    .arg(*number)
                    .arg(QString::fromLatin1(salvo->name))
                    .arg(m_changes - before)
                    .arg(salvo->crosspoints.size()));
}

// No polls go out during a stall, so they do not pile up in the held buffer.
void ServerModule::pollPanel(Session &s)
{
    if (s.silent || s.closing || m_stalled)
        return;
    send(s, frames::single(frames::kPoll));
    ++s.unansweredPolls;
    // Equality rather than >= makes the notice appear once per quiet spell.
    if (s.unansweredPolls == kQuietPolls)
        emit notice(u"%1 has not answered the last %2 polls"_s.arg(s.name()).arg(kQuietPolls));
    detail(u"%1 polled"_s.arg(s.name()));
}

// Any change to a tied destination removes its tie, so the next full map shows its route. The
// report goes to every ready panel, the requesting one included.
void ServerModule::crosspointChanged(int destination)
{
    ++m_changes;
    if (m_ties.remove(destination) > 0)
        emit notice(u"destination %1 is no longer tied"_s.arg(destination));
    const QByteArray report = reportFor(destination);
    for (const auto &session : m_sessions) {
        if (session->ready && !session->closing)
            send(*session, report);
    }
}

// --- Sending ---------------------------------------------------------------------------------

void ServerModule::send(Session &s, const QByteArray &frame)
{
    // A closing session is skipped silently, so callers need not check.
    if (s.closing || !s.socket)
        return;
    // Single-byte frames get no dangling frame start in front, only loose bytes.
    queue(s, m_settings.garbage ? noise(frame.size() > 1) + frame : frame);
}

// A stall takes precedence over a batch: while stalled, everything goes to held, even inside a
// batch.
void ServerModule::queue(Session &s, const QByteArray &bytes)
{
    if (m_stalled)
        s.held += bytes;
    else if (m_batching)
        s.batch += bytes;
    else
        write(s, bytes);
}

// The tables are built once and the same bytes go to each ready session, each through its own
// send, so garbage noise differs per panel.
void ServerModule::broadcast(quint64 mask)
{
    const QList<QByteArray> tables = tablesFor(mask);
    for (const auto &session : m_sessions) {
        if (!session->ready || session->closing)
            continue;
        for (const QByteArray &table : tables)
            send(*session, table);
    }
}

// With splitting on, the bytes go out in chunks of 1 to 7, each flushed on its own. A 10-byte
// frame might leave as 3 then 7. m_writes counts each chunk.
void ServerModule::write(Session &s, const QByteArray &bytes)
{
    if (!m_settings.splitWrites) {
        s.socket->write(bytes);
        ++m_writes;
        return;
    }
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype n = std::min<qsizetype>(1 + m_random.bounded(7), bytes.size() - i);
        s.socket->write(bytes.mid(i, n));
        s.socket->flush();
        ++m_writes;
        i += n;
    }
}

// One time in four, one to six random bytes below 0x80 come first. Before a longer frame, one time
// in eight, a command byte follows with up to four more random bytes.
QByteArray ServerModule::noise(bool beforeLongFrame)
{
    QByteArray out;
    if (m_random.bounded(4) == 0) {
        const int n = 1 + int(m_random.bounded(6));
        for (int i = 0; i < n; ++i)
            out.append(char(m_random.bounded(0x80)));
    }
    // A frame start that never ends; the command byte of the real frame cuts it off. Never in
    // front of a single-byte frame, which would wait behind it for the next end byte.
    if (beforeLongFrame && m_random.bounded(8) == 0) {
        static constexpr std::array<quint8, 5> starts {frames::kTake, frames::kAlphaTable,
            frames::kCrosspointMap, frames::kInhibitMap, frames::kSalvoEvents};
        out.append(char(starts[m_random.bounded(quint32(starts.size()))]));
        const int n = int(m_random.bounded(5));
        for (int i = 0; i < n; ++i)
            out.append(char(m_random.bounded(0x80)));
    }
    return out;
}

// Not nested: endBatch clears the flag however many times beginBatch ran.
void ServerModule::beginBatch()
{
    m_batching = true;
}

void ServerModule::endBatch()
{
    // A session that closed during the batch loses its collected bytes.
    m_batching = false;
    for (const auto &session : m_sessions) {
        if (!session->batch.isEmpty()) {
            const QByteArray batch = std::exchange(session->batch, {});
            if (!session->closing && session->socket)
                write(*session, batch);
        }
    }
}

// --- Faults on every panel -------------------------------------------------------------------

void ServerModule::setStalled(bool stalled)
{
    // Stalling only sets the flag. Resuming writes each session's held bytes in one go, except for
    // sessions that are closing or have no socket.
    m_stalled = stalled;
    if (stalled)
        return;
    for (const auto &session : m_sessions) {
        const QByteArray held = std::exchange(session->held, {});
        if (!held.isEmpty() && !session->closing && session->socket)
            write(*session, held);
    }
}

void ServerModule::setLinkDown(bool down)
{
    // Only affects how later polls are answered.
    m_linkDown = down;
}

int ServerModule::closeAll(const QString &reason)
{
    // Counts only the sessions this call actually closes. Those already closing are passed over.
    int closed = 0;
    for (const auto &session : m_sessions) {
        if (!session->closing) {
            close(*session, reason);
            ++closed;
        }
    }
    return closed;
}

// Four to 63 random bytes per ready panel, half the time ending in a frame start. It goes through
// queue rather than send, so it is never prefixed with further noise, but it still waits out
// stalls and batches.
int ServerModule::sendGarbage()
{
    int panels = 0;
    for (const auto &session : m_sessions) {
        if (!session->ready || session->closing || !session->socket)
            continue;
        QByteArray bytes;
        const int n = 4 + int(m_random.bounded(60));
        for (int i = 0; i < n; ++i)
            bytes.append(char(m_random.bounded(0x80)));
        if (m_random.bounded(2) == 0) {
            static constexpr std::array<quint8, 4> starts {
                frames::kTake, frames::kAlphaTable, frames::kCrosspointMap, frames::kInhibitMap};
            bytes.append(char(starts[m_random.bounded(quint32(starts.size()))]));
            const int tail = int(m_random.bounded(5));
            for (int i = 0; i < tail; ++i)
                bytes.append(char(m_random.bounded(0x80)));
        }
        queue(*session, bytes);
        ++panels;
    }
    return panels;
}

void ServerModule::stopListening()
{
    // Stops new connections first, so no panel can arrive while the existing ones are being
    // closed.
    m_server.close();
    closeAll(u"server going away"_s);
}

// Returns true without rebinding when the server is already listening. Otherwise it rebinds to the
// port bound before, not the configured one.
bool ServerModule::listenAgain()
{
    if (m_server.isListening())
        return true;
    if (!m_server.listen(m_settings.address, m_boundPort)) {
        emit problem(u"cannot listen on %1 again: %2"_s.arg(
            endpoint(m_settings.address, m_boundPort), m_server.errorString()));
        return false;
    }
    return true;
}

} // namespace switchersim
