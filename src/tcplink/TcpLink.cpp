// The TCP/IP link: the connection to the Server Module, its poll, and the frames it sends.

#include "TcpLink.h"

#include "ByteManipulation.h"
#include "Frames.h"
#include "model/Diagnostics.h"
#include "model/Operator.h"
#include "model/Texts.h"
#include "model/Variables.h"

#include <QElapsedTimer>

#include <algorithm>
#include <map>
#include <utility>

using namespace Qt::StringLiterals;
namespace BM = ByteManipulation;

namespace {

// An open frame may always grow this long, whatever the switcher's size.
constexpr qsizetype kMinPending = 4 * 1024 * 1024;

} // namespace

TcpLink::TcpLink(Variables &vars, Operator &oper, LinkSink &sink)
    : lInfoPending(Variables::kInfoStandard), v(vars), op(oper), m_sink(sink)
{ }

QString TcpLink::statusText(bool up) const
{
    return up ? v.sIPAddress : u"Server not available (NC) "_s;
}

// --- connection ---

void TcpLink::connectToServer()
{
    m_connectFailShown = false;
    connect();
}

void TcpLink::reconnect()
{
    connect();
}

void TcpLink::connect()
{
    if (v.sIPAddress.isEmpty() || v.sIPAddress == u"0.0.0.0"_s)
        return;
    // A connection that is up or on its way stays: starting another would drop it, and the
    // server would see a panel come and go before its first poll.
    if (m_socket->isConnected() || m_socket->isConnecting())
        return;
    m_passwordGiven = false;
    if (!m_socket->connectToHost(v.sIPAddress, static_cast<quint16>(v.lIPPort))) {
        onConnectFailed();
        return;
    }
    m_sink.connectionStarted();
}

void TcpLink::onConnectFailed()
{
    m_socket->close();
    m_sink.connectionLost(Loss::ConnectFailed);
    // Reconnect attempts go on while the message is up; they say nothing more.
    if (std::exchange(m_connectFailShown, true))
        return;
    op.message(u"Unable to connect to remote host"_s, Texts::kTitle, Operator::Icon::None);
}

void TcpLink::onConnected()
{
    m_connectFailShown = false;
    bConnected = true;
    m_sink.connectionChanged(true);
    iPollCount = 0;
}

void TcpLink::disconnectFromServer()
{
    disconnect(Loss::Operator);
}

void TcpLink::disconnect(Loss why)
{
    const bool wasConnected = bConnected;
    bSwitcherLinkDown = false;
    m_socket->close();
    bConnected = false;
    lInfoPending = Variables::kInfoStandard;
    iPollCount = 0;
    m_sink.connectionChanged(false);
    if (bPasswordShown) {
        op.closeModal(Operator::Window::SwitcherPassword);
        bPasswordShown = false;
    }
    // Every poll while disconnected comes here again: only a real loss is reported.
    if (wasConnected || why == Loss::Operator)
        m_sink.connectionLost(why);
}

void TcpLink::onPeerClosed()
{
    // The server has no frame to refuse a password: it closes the connection.
    disconnect(std::exchange(m_passwordGiven, false) ? Loss::PasswordRefused : Loss::Closed);
}

void TcpLink::sendFrame(const QByteArray &frame)
{
    if (!m_socket->isConnected()) {
        // A connection on its way is left to finish: a poll falling due meanwhile is dropped
        // instead of breaking it off.
        if (!m_socket->isConnecting())
            disconnect(Loss::Closed);
        return;
    }
    if (!frame.isEmpty() && static_cast<quint8>(frame[0]) == Frames::kPasswordReply)
        m_passwordGiven = true;
    // A frame goes whole or not at all; a broken connection is reported by its own event.
    m_socket->write(frame);
}

// --- receiving ---

qsizetype TcpLink::maxPending(quint8 command) const
{
    const qint64 largest = Frames::largestFrame(command, v.iNumInputs, v.iNumOutputs, v.iNumSalvos);
    return static_cast<qsizetype>(std::max<qint64>(kMinPending, largest));
}

void TcpLink::onBytesArrived()
{
    sRxBuffer += m_socket->readAll();
    drainTimer.enabled = true;
    processFrames();
}

void TcpLink::onDrainTimer()
{
    if (sRxBuffer.isEmpty()) {
        drainTimer.enabled = false;
        return;
    }
    processFrames();
}

void TcpLink::processFrames()
{
    // A handler may open the password window, inside which more data is read and processed;
    // each frame is cut before it is handled, so the nested run carries on with the next one.
    QElapsedTimer clock;
    clock.start();
    QByteArray frame;
    bool more = false;
    for (int n = 1; (more = cutAndDispatch(frame)); ++n) {
        if (receiveSliceMs > 0 && n % 64 == 0 && clock.elapsed() >= receiveSliceMs)
            break;
    }
    // What is left is one frame still open. A server that never ends its frame must not fill
    // the memory: once it is longer than any frame of its kind this switcher can send, give
    // it up. The bytes after it start no frame and go when the next frame starts.
    if (!more && !sRxBuffer.isEmpty()
        && sRxBuffer.size() > maxPending(static_cast<quint8>(sRxBuffer[0]))) {
        qCInfo(lcInput).nospace() << "frame dropped: 0x" << Qt::hex
                                  << static_cast<quint8>(sRxBuffer[0]) << Qt::dec << " open at "
                                  << sRxBuffer.size() << " bytes, longer than any legal one";
        sRxBuffer.clear();
        m_scanned = 0;
    }
    m_sink.changesSettled();
    // A burst cut short goes on at the next turn of the event loop, after what else waits.
    drainTimer.intervalMs = more ? 0 : kDrainMs;
}

bool TcpLink::cutAndDispatch(QByteArray &frame)
{
    if (!BM::cutFrame(sRxBuffer, frame, m_scanned))
        return false;
    dispatch(frame);
    return true;
}

void TcpLink::dispatch(const QByteArray &frame)
{
    // Anything but a new password request shows the server took the password.
    if (!Frames::isPasswordRequest(frame))
        m_passwordGiven = false;
    // Takes in a row leave their captions to the end of the run; anything else sees them.
    if (static_cast<quint8>(frame[0]) != Frames::kTake)
        m_sink.changesSettled();
    switch (static_cast<quint8>(frame[0])) {
    case Frames::kPoll:
        sendFrame(QByteArray(1, static_cast<char>(Frames::kLinkOk)));
        break;
    case Frames::kLinkOk:
        iPollCount = 0;
        bSwitcherLinkDown = false;
        if (!v.bLinkUp) {
            v.bLinkUp = true;
            sendInfoRequest(Variables::kInfoStandard);
            m_sink.linkStateChanged(true);
        }
        break;
    case Frames::kLinkDown:
        iPollCount = 0;
        bSwitcherLinkDown = true;
        if (v.bLinkUp)
            m_sink.linkStateChanged(false);
        break;
    case Frames::kIdentify:
        handleIdentify(frame);
        break;
    case Frames::kTake:
        handleTake(frame);
        break;
    case Frames::kCrosspointMap:
        handleCrosspointMap(frame);
        break;
    case Frames::kAlphaTable:
        handleNameTable(frame);
        break;
    case Frames::kInhibitMap:
        handleInhibitMap(frame);
        break;
    case Frames::kSalvoEvents:
        handleSalvoEvents(frame);
        break;
    case Frames::kSwitcherType:
        handleSwitcherType(frame);
        break;
    case Frames::kInfoRequest:
        handleInfoRequest(frame);
        break;
    default:
        // Not for the panel.
        qCInfo(lcInput).nospace() << "frame ignored: command 0x" << Qt::hex
                                  << static_cast<quint8>(frame[0]);
        break;
    }
}

// --- polling ---

void TcpLink::tcpPollTick()
{
    if (lInfoPending == 0)
        m_sink.tablesArrived();
    if (lInfoPending > 0) {
        if (iInfoTick > 20) {
            sendInfoRequest(lInfoPending);
            iInfoTick = 0;
        } else {
            ++iInfoTick;
        }
    }
    if (iPollCount > v.iIPTimeOut) {
        disconnect(Loss::Silent);
        iPollCount = 0;
    } else {
        ++iPollCount;
        sendFrame(QByteArray(1, static_cast<char>(Frames::kPoll)));
    }
}

// --- outgoing ---

void TcpLink::sendInfoRequest(qint32 mask)
{
    if (mask == 2)
        return; // the panel never asks for the password
    sendFrame(Frames::infoRequest(mask));
    lInfoPending = mask;
}

void TcpLink::sendCrosspointChange(int output, int source)
{
    sendFrame(Frames::take(output, source, v.isOffSource(source)));
}

void TcpLink::sendSalvoExecute(int salvo)
{
    sendFrame(Frames::salvoExecute(salvo));
}

// --- incoming ---

void TcpLink::handleIdentify(const QByteArray &frame)
{
    if (Frames::identifyWantsAnswer(frame))
        sendFrame(Frames::identifyAnswer());
}

void TcpLink::handleSwitcherType(const QByteArray &frame)
{
    if (const auto type = Frames::switcherType(frame))
        v.iSwitcherType = static_cast<qint16>(*type);
}

void TcpLink::handleInfoRequest(const QByteArray &frame)
{
    if (!Frames::isPasswordRequest(frame))
        return;
    if (!v.sIPPassword.isEmpty()) {
        sendFrame(Frames::passwordReply(v.sIPPassword));
        return;
    }
    m_sink.passwordWanted();
}

void TcpLink::handleNameTable(const QByteArray &frame)
{
    auto table = Frames::alphaTable(frame);
    if (!table) {
        qCInfo(lcInput) << "name table refused: bad length or checksum";
        return;
    }
    const int n = static_cast<int>(table->names.size());
    switch (table->type) {
    case Frames::kSources: {
        v.sInputAlpha = std::move(table->names);
        v.iInputChannel = std::move(table->numbers);
        if (v.hasOffSource()) {
            v.sInputAlpha.push_back(Texts::kOffName);
            v.iInputChannel.push_back(static_cast<qint16>(n));
        }
        v.iNumInputs = static_cast<qint16>(v.sInputAlpha.size());
        v.iInputIndex.assign(v.sInputAlpha.size(), 0);
        lInfoPending &= ~Variables::kInfoSources;
        for (size_t k = 0; k < v.iInputChannel.size(); ++k) {
            const int channel = v.iInputChannel[k];
            if (channel < 0 || channel >= static_cast<int>(v.iInputIndex.size())) {
                // A number outside the table: the rest waits for the next table.
                qCInfo(lcInput) << "source table: channel" << channel << "out of range";
                return;
            }
            v.iInputIndex[static_cast<size_t>(channel)] = static_cast<qint16>(k);
        }
        break;
    }
    case Frames::kDestinations: {
        v.sOutputAlpha = std::move(table->names);
        v.iOutputChannel = std::move(table->numbers);
        v.iNumOutputs = static_cast<qint16>(n);
        v.tXptMap.resize(static_cast<size_t>(n));
        v.iOutputIndex.assign(static_cast<size_t>(n), 0);
        for (int k = 0; k < n; ++k) {
            const size_t ki = static_cast<size_t>(k);
            const int channel = v.iOutputChannel[ki];
            const int slot
                = (v.sOutputAlpha[ki] == Texts::kUnusedName && channel == 0) ? k : channel;
            if (slot < 0 || slot >= n) {
                qCInfo(lcInput) << "destination table: channel" << channel << "out of range";
                // The panels show the new names all the same; the rest waits for the next table.
                m_sink.namesChanged(LinkSink::Names::Destinations, false);
                return;
            }
            v.iOutputIndex[static_cast<size_t>(slot)] = static_cast<qint16>(k);
        }
        lInfoPending &= ~Variables::kInfoDestinations;
        break;
    }
    case Frames::kSalvos: {
        v.iNumSalvos = static_cast<qint16>(n);
        if (n > 0) {
            v.sSalvoName = std::move(table->names);
            v.iSalvoNumber = std::move(table->numbers);
            // Indexed by salvo number, sized to the numbers the table really uses.
            const int highest = *std::max_element(v.iSalvoNumber.begin(), v.iSalvoNumber.end());
            v.iSalvoIndex.assign(static_cast<size_t>(std::max(highest + 1, n)), 0);
            for (int k = 0; k < n; ++k) {
                const int number = v.iSalvoNumber[static_cast<size_t>(k)];
                if (number >= 0)
                    v.iSalvoIndex[static_cast<size_t>(number)] = static_cast<qint16>(k);
            }
        } else {
            v.sSalvoName.assign(1, QByteArray());
        }
        lInfoPending &= ~Variables::kInfoSalvos;
        break;
    }
    default:
        qCInfo(lcInput) << "name table refused: unknown kind" << table->type;
        return;
    }
    v.iInhibit.reset(v.iNumOutputs, v.iNumInputs);
    const auto kind = table->type == Frames::kSources ? LinkSink::Names::Sources
        : table->type == Frames::kDestinations        ? LinkSink::Names::Destinations
                                                      : LinkSink::Names::Salvos;
    m_sink.namesChanged(kind, true);
}

void TcpLink::handleCrosspointMap(const QByteArray &frame)
{
    const auto map = Frames::crosspointMap(frame);
    if (!map) {
        qCInfo(lcInput) << "crosspoint map refused: bad length or checksum";
        return;
    }
    for (const Frames::XptBlock &block : map->blocks) {
        if (block.output < 0 || block.output >= static_cast<int>(v.tXptMap.size())) {
            qCInfo(lcInput) << "crosspoint map: output" << block.output << "out of range";
            return;
        }
        XptRecord &r = v.tXptMap[static_cast<size_t>(block.output)];
        r.byCount = static_cast<quint8>(std::clamp(block.count, 0, 255));
        if (block.count == 0)
            r.iSource[0] = static_cast<qint16>(v.iNumInputs - 1);
        r.byOutputByte = block.outputByte;
        int ties = 0;
        for (size_t j = 0; j < block.entries.size(); ++j) {
            const Frames::XptEntry &e = block.entries[j];
            if (e.tag == 10) {
                ++ties;
                if (ties > XptRecord::kMaxEntries)
                    return;
                r.iTie[static_cast<size_t>(ties - 1)] = e.a;
                r.iTieB[static_cast<size_t>(ties - 1)] = e.b;
                if (map->threeValues)
                    r.iTieC[static_cast<size_t>(ties - 1)] = e.c;
            } else {
                const int slot = static_cast<int>(j) - ties;
                if (slot >= XptRecord::kMaxEntries)
                    return;
                r.iSource[static_cast<size_t>(slot)] = e.a;
                r.iSourceB[static_cast<size_t>(slot)] = e.b;
                if (map->threeValues)
                    r.iSourceC[static_cast<size_t>(slot)] = e.c;
            }
        }
        r.byTieCount = static_cast<quint8>(ties);
        if (static_cast<int>(block.entries.size()) < block.count)
            return; // the frame ended inside this block
    }
    if (!map->complete || !map->lengthOk)
        return;
    lInfoPending &= ~0x80;
    if (lInfoPending != 0)
        return;
    // A map of one output touches only the panels showing it.
    LinkSink::Routes routes;
    routes.first = map->first;
    routes.count = map->outputs == 1 ? 1 : -1;
    m_sink.routesChanged(routes);
}

void TcpLink::handleTake(const QByteArray &frame)
{
    const auto take = Frames::take(frame);
    if (!take) {
        qCInfo(lcInput) << "take refused: bad length or checksum";
        return;
    }
    if (take->output < 0 || take->output >= static_cast<int>(v.tXptMap.size())) {
        qCInfo(lcInput) << "take: output" << take->output << "out of range";
        return;
    }
    // The take replaces whatever fed the output, a tie included; the record reads as the
    // crosspoint map would give it, nothing routed for the OFF source.
    XptRecord &r = v.tXptMap[static_cast<size_t>(take->output)];
    r.iSource[0] = static_cast<qint16>(take->source);
    r.byCount = v.isOffSource(take->source) ? 0 : 1;
    r.byTieCount = 0;
    if (lInfoPending != 0)
        return;
    LinkSink::Routes routes;
    routes.first = take->output;
    routes.count = 1;
    routes.source = take->source;
    m_sink.routesChanged(routes);
}

void TcpLink::handleInhibitMap(const QByteArray &frame)
{
    const auto map = Frames::inhibitMap(frame);
    if (!map) {
        qCInfo(lcInput) << "inhibit map refused: bad length or checksum";
        return;
    }
    // Sized by the switcher's own outputs and sources, never by numbers in the frame.
    const int sources = std::max<int>(v.iNumInputs, 0) + 1;
    v.iInhibit.reset(std::max<int>(v.iNumOutputs, 0), sources);
    if (!map->complete || !map->lengthOk)
        return;
    for (int o = 0; o < v.iNumOutputs; ++o) {
        const int b = o - map->first;
        if (b < 0 || b >= static_cast<int>(map->rows.size()))
            return; // the map does not start at output 0 or stops short
        int i = 0;
        for (const Frames::InhibitRun &run : map->rows[static_cast<size_t>(b)]) {
            if (i + run.length > sources)
                return; // a row longer than the switcher has sources
            for (int end = i + run.length; i < end; ++i)
                v.iInhibit(o, i) = run.inhibited ? 1 : 0;
        }
    }
    lInfoPending &= ~Variables::kInfoInhibits;
    m_sink.inhibitsChanged();
}

void TcpLink::handleSalvoEvents(const QByteArray &frame)
{
    const auto events = Frames::salvoEvents(frame);
    if (!events)
        return;
    v.iNumSalvos = static_cast<qint16>(events->count);
    if (events->count != 0)
        v.iSalvoKey.assign(static_cast<size_t>(events->count), 0);
    else
        v.sSalvoName.assign(1, QByteArrayLiteral("No Salvos"));
    for (size_t k = 0; k < events->keys.size(); ++k)
        v.iSalvoKey[k] = events->keys[k];
    if (events->complete)
        lInfoPending &= ~Variables::kInfoSalvos;
    m_sink.salvosChanged();
}
