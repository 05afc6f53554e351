// The panel side of the TCP/IP link on an arbitrary byte stream from the server: a main window
// of two or three panels, connected and loaded with a small switcher, takes the bytes in pieces
// of varying size, polls and drains its buffer between them, and its operator now and then
// chooses a source, presses TAKE or switches salvo mode, on whatever the frames left.
//
// Input:
//   byte 0    bit 0: three panels, else two; bit 1: a password is configured; bit 2: the
//             password window reads on (it takes the next piece in, then answers Cancel or a
//             typed password), else it returns at once; bit 3: every frame of the stream gets
//             its right checksum before it is sent; bit 5: Hide Inhibits, bit 6: Preset
//             Exchange on every panel; bits 4 and 7 both, in one input of 1024 of those
//             (FrameInput.h): the first piece comes with 4 MiB and a bit of a data byte behind
//             it, in the same read (an endless frame). That read costs hundreds of ordinary inputs
//             here, so few inputs do it, and a mutation of one that does seldom does too.
//   byte 1    destination of each panel, 2 bits each (outputs 0 to 3)
//   bytes 2-3 seed of the choices: where the stream is cut and what happens between pieces
//   then the bytes the server sends.
//
// The window is loaded once for each set of choices the loading depends on (panels,
// destinations, password, Hide Inhibits, Preset Exchange) and kept; every input starts from a
// copy of it, which costs a small part of building and loading a window afresh.

#include "FrameInput.h"
#include "FuzzSupport.h"
#include "filelink/FileLink.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "setup/ServerPasswordForm.h"
#include "support/FakeSocket.h"
#include "support/ServerFrames.h"
#include "tcplink/ByteManipulation.h"
#include "tcplink/Frames.h"
#include "tcplink/TcpLink.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
namespace BM = ByteManipulation;
namespace SF = ServerFrames;

namespace {

// The least bound of the receive buffer for a frame that never ends (TcpLink::maxPending).
constexpr qsizetype kMaxPending = 4 * 1024 * 1024;
constexpr int kSources = 6; // and OFF
constexpr int kDestinations = 4;

bool isCommand(char c)
{
    return static_cast<quint8>(c) & 0x80;
}

bool isSingleByteFrame(char c)
{
    const auto b = static_cast<quint8>(c);
    return b == 0xF5 || b == 0xF4 || b == 0xF1 || b == 0xF3;
}

// What the server sends before the fuzzer's bytes: link up and every table the panel asks
// for, an inhibit map besides, so that the panels are loaded when the stream starts.
QByteArray linkUpStream()
{
    QByteArray s = QByteArray::fromHex("f4");
    s += SF::switcherType(1301);
    s += SF::alpha(10, {{"tape", 0}, {"Cam", 1}, {"VTR", 2}, {"GFX", 3}, {"cam", 4}, {"Sat 1", 5}});
    s += SF::alpha(20, {{"PGM", 0}, {"PVW", 1}, {"MON", 2}, {"AUX", 3}});
    s += SF::alpha(50, {{"OPEN", 0}, {"CLOSE", 1}, {"NEWS", 2}});
    // PGM on Cam, PVW on VTR, MON on nothing, AUX on GFX, then AUX tied to PGM.
    s += SF::xpt(0, {{1}, {2}, {}, {3}});
    s += SF::xptTagged(3, {{{10, 0}}});
    // Salvo 1 needs key 7, the others none.
    s += SF::salvoEvents({{0, 1}, {7, 2}, {0, 0}});
    // PVW may not take VTR or GFX (VTR routed there all the same), MON not tape.
    s += SF::inhibit(0,
        {{{7, false}}, {{2, false}, {2, true}, {3, false}}, {{1, true}, {6, false}}, {{7, false}}});
    return s;
}

// Gives every frame in the stream (command byte, no command byte until the end byte, at least
// one data byte) the checksum it should carry.
void repairChecksums(QByteArray &s)
{
    qsizetype start = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto b = static_cast<quint8>(s[i]);
        if (b == BM::kEndOfMessage) {
            if (start >= 0 && i - start >= 2) {
                unsigned sum = 0;
                for (qsizetype k = start + 1; k < i - 1; ++k)
                    sum += static_cast<quint8>(s[k]);
                s[i - 1] = static_cast<char>(sum % 128);
            }
            start = -1;
        } else if (b & 0x80) {
            start = isSingleByteFrame(s[i]) ? -1 : i;
        }
    }
}

// Cutting and acting choices, the same for the same input.
class Chooser
{
public:
    explicit Chooser(quint16 seed) : m_state(0x9E3779B9u ^ (seed * 2654435761u)) { }
    quint32 next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<quint32>(n)); }

private:
    quint32 m_state;
};

// Hands out the stream in pieces: mostly short ones, so that frames arrive split, now and
// then the whole rest.
class Pieces
{
public:
    Pieces(QByteArray stream, Chooser &chooser)
        : m_stream(std::move(stream)), m_chooser(chooser) { }
    bool done() const { return m_pos >= m_stream.size(); }
    QByteArray next()
    {
        qsizetype n = 0;
        switch (m_chooser.below(8)) {
        case 0:
            n = m_stream.size();
            break;
        case 1:
        case 2:
        case 3:
            n = 1 + m_chooser.below(8);
            break;
        default:
            n = 1 + m_chooser.below(64);
            break;
        }
        n = std::min(n, m_stream.size() - m_pos);
        const QByteArray piece = m_stream.mid(m_pos, n);
        m_pos += n;
        return piece;
    }

private:
    QByteArray m_stream;
    Chooser &m_chooser;
    qsizetype m_pos = 0;
};

// Shows nothing; the password window, when the input asks for it, is run by the harness.
class StreamOperator : public fuzz::QuietOperator
{
public:
    void showModal(Window w) override
    {
        if (w == Window::SwitcherPassword && passwordWindow)
            passwordWindow();
    }
    std::function<void()> passwordWindow;
};

// A frame as the panel may send it: a single byte, or command byte, data bytes, their
// checksum and the end byte.
void checkSent(const QByteArray &f)
{
    FUZZ_CHECK(!f.isEmpty());
    if (f.size() == 1) {
        FUZZ_CHECK(static_cast<quint8>(f[0]) == Frames::kPoll
            || static_cast<quint8>(f[0]) == Frames::kLinkOk);
        return;
    }
    FUZZ_CHECK(f.size() >= 3 && isCommand(f[0]));
    FUZZ_CHECK(static_cast<quint8>(f.back()) == BM::kEndOfMessage);
    for (qsizetype i = 1; i + 1 < f.size(); ++i)
        FUZZ_CHECK(!isCommand(f[i]));
    unsigned sum = 0;
    for (qsizetype i = 1; i + 2 < f.size(); ++i)
        sum += static_cast<quint8>(f[i]);
    FUZZ_CHECK(static_cast<quint8>(f[f.size() - 2]) == sum % 128);
}

// The run's one window. Store and form live in place, so that the form's reference to the
// store stays good when both are made again from a saved copy.
struct Harness
{
    std::optional<Variables> store;
    StreamOperator op;
    FakeSocket socket;
    std::optional<MainWindowForm> window;

    // The panels the window was loaded with; nothing in the stream adds or removes one.
    int panelCount = 0;

    Variables &vars() { return *store; }
    MainWindowForm &form() { return *window; }

    // A window as the program makes it, not connected.
    void makeFresh()
    {
        window.reset();
        store.emplace();
        socket = FakeSocket();
        window.emplace(*store, op);
    }

    // Gone at the end of the input, with everything the input allocated in it, so that the
    // fuzzer sees no leak to look for.
    void finish()
    {
        window.reset();
        store.reset();
        socket = FakeSocket();
        op.passwordWindow = nullptr;
    }

    void feed(const QByteArray &bytes)
    {
        socket.incoming += bytes;
        form().session.tcpLink()->onBytesArrived();
    }

    // What must hold after every step, whatever the bytes were.
    void check()
    {
        const Variables &v = vars();
        const MainWindowForm &f = form();
        FUZZ_CHECK(f.panelCount() == panelCount);

        // Names, numbers and indexes of one table always come and go together, and every
        // destination has its crosspoint record.
        const size_t inputs = static_cast<size_t>(v.iNumInputs);
        const size_t outputs = static_cast<size_t>(v.iNumOutputs);
        FUZZ_CHECK(v.iNumInputs >= 0 && v.iNumOutputs >= 0);
        FUZZ_CHECK(v.sInputAlpha.size() == inputs && v.iInputChannel.size() == inputs
            && v.iInputIndex.size() == inputs);
        FUZZ_CHECK(v.sOutputAlpha.size() == outputs && v.iOutputChannel.size() == outputs
            && v.iOutputIndex.size() == outputs && v.tXptMap.size() == outputs);
        for (const Panel &panel : f.panels) {
            // A panel's source table has one channel for each name.
            FUZZ_CHECK(panel.sourceNames.size() == panel.sourceChannels.size());
            // A destination beyond the table is taken back to channel 0.
            const qint16 out = panel.outputChannel;
            FUZZ_CHECK(out >= 0 && (out == 0 || out < v.iNumOutputs));
            if (out < v.iNumOutputs) {
                const XptRecord &r = v.tXptMap[static_cast<size_t>(out)];
                FUZZ_CHECK(r.byTieCount <= r.byCount && r.byTieCount <= XptRecord::kMaxEntries);
            }
            const ComboBox &list = panel.controls.sourceList;
            FUZZ_CHECK(static_cast<size_t>(list.items.size()) == list.itemRows.size());
            FUZZ_CHECK(list.listIndex >= -1 && list.listIndex < list.items.size());
        }
    }

    // After a read: no complete frame left, and what stays, one open frame, within the bound
    // of its kind: 4 MiB, or the longest frame of the kind the switcher's declared size allows.
    void checkBuffer()
    {
        const QByteArray &b = form().session.tcpLink()->sRxBuffer;
        if (!b.isEmpty()) {
            const Variables &v = vars();
            const qint64 largest = Frames::largestFrame(
                static_cast<quint8>(b[0]), v.iNumInputs, v.iNumOutputs, v.iNumSalvos);
            FUZZ_CHECK(b.size() <= std::max<qint64>(kMaxPending, largest));
            FUZZ_CHECK(isCommand(b[0]) && !isSingleByteFrame(b[0]));
            FUZZ_CHECK(!b.contains(static_cast<char>(BM::kEndOfMessage)));
        }
        QByteArray copy = b;
        QByteArray frame;
        FUZZ_CHECK(!BM::cutFrame(copy, frame));
    }

    void checkWritten()
    {
        for (const QByteArray &f : socket.written)
            checkSent(f);
        socket.written.clear();
    }

    // The operator picks list entry `index` of panel p and presses TAKE. A take that goes out
    // routes what that entry lists, to the panel's destination: the source of the entry's
    // table row, or OFF for the "- OFF -" entry, which stands on the panel's off position. In
    // salvo mode panel 0 sends no crosspoint take at all.
    void chooseAndTake(int p, int index)
    {
        Variables &v = vars();
        MainWindowForm &f = form();
        const Panel &panel = f.panels[static_cast<size_t>(p)];
        const ComboBox &list = panel.controls.sourceList;
        const bool salvo = p == 0 && (v.bSalvoMode || v.bSalvoArmed);
        f.board.onStandByClicked(p);
        f.board.onSourceChosen(p, index);
        f.board.onSourceListFocusLost(p);
        const bool chosen = list.listIndex == index && index >= 0 && index < list.items.size();
        const int row = chosen ? list.itemRows[static_cast<size_t>(index)] : 0;
        const bool offEntry = chosen && row == panel.offRow && list.items[index] == u"- OFF -"_s;
        checkWritten();
        f.board.onTakePressed(p);
        f.board.onTakeClicked(p);
        std::vector<QByteArray> takes;
        for (const QByteArray &frame : socket.written) {
            if (static_cast<quint8>(frame[0]) == Frames::kTake)
                takes.push_back(frame);
        }
        if (salvo)
            FUZZ_CHECK(takes.empty());
        else if (chosen && !takes.empty()) {
            FUZZ_CHECK(takes.size() == 1);
            const int source = offEntry ? v.iNumInputs - 1 : panel.sourceChannels.value(row, -1);
            const bool off = source == v.iNumInputs - 1 && v.iSwitcherType == 1301;
            FUZZ_CHECK(takes[0] == Frames::take(panel.outputChannel, source, off));
        }
        checkWritten();
    }
};

// Brings the panels up on the switcher above, as a fresh window connecting does.
void load(Harness &h, quint8 flags, quint8 outputs, int panelCount)
{
    h.makeFresh();
    Variables &v = h.vars();
    MainWindowForm &form = h.form();
    h.panelCount = panelCount;
    for (int p = 1; p < panelCount; ++p)
        form.createPanel(p);
    for (int p = 0; p < panelCount; ++p) {
        Panel &panel = form.panels[static_cast<size_t>(p)];
        panel.outputChannel = static_cast<qint16>((outputs >> (2 * p)) & 3);
        panel.allowControl = u"Yes"_s;
        panel.hideInhibits = flags & 0x20;
        panel.presetExchange = flags & 0x40;
    }
    v.bFirstLoad = false;
    v.bTCPMode = true;
    // Every read works off all the frames it brings: a read cut short after so many
    // milliseconds would make what an input does depend on the machine's speed.
    form.session.tcpLink()->receiveSliceMs = 0;
    v.sIPAddress = u"127.0.0.1"_s;
    if (flags & 2)
        v.sIPPassword = u"abc"_s;
    form.setSocket(h.socket);
    form.session.tcpLink()->connectToServer();
    h.socket.connected = true;
    form.session.tcpLink()->onConnected();
    static const QByteArray linkUp = linkUpStream();
    h.feed(linkUp);
    form.session.tcpLink()->tcpPollTick();
    FUZZ_CHECK(v.bLinkUp && v.bPanelsLoaded && form.session.tcpLink()->lInfoPending == 0);
    FUZZ_CHECK(v.iNumInputs == kSources + 1 && v.iNumOutputs == kDestinations);
    h.check();
    h.checkWritten();
}

// The window for this input, loaded afresh: a window holds its link session, which is not
// copied.
void start(Harness &h, quint8 flags, quint8 outputs, int panelCount)
{
    load(h, flags, outputs, panelCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Harness h;
    const quint8 flags = size > 0 ? data[0] : 0;
    const quint8 outputs = size > 1 ? data[1] : 0;
    const quint16 seed = size > 3 ? static_cast<quint16>(data[2] | (data[3] << 8)) : 0;
    const int panelCount = (flags & 1) ? 3 : 2;
    const bool windowReadsOn = flags & 4;
    const bool flood = fuzz::floods(data, size);

    start(h, flags, outputs, panelCount);
    Variables &v = h.vars();
    MainWindowForm &form = h.form();

    QByteArray stream = size > 4 ? fuzz::view(data + 4, size - 4) : QByteArray();
    if (flags & 8) {
        stream.detach();
        repairChecksums(stream);
    }
    Chooser chooser(seed);
    Pieces pieces(stream, chooser);

    // The password window: takes the next piece in while it is open, then answers.
    int depth = 0;
    ServerPasswordForm dialog(v, form);
    h.op.passwordWindow = [&] {
        if (!windowReadsOn || depth >= 2)
            return;
        ++depth;
        dialog.onActivate();
        if (!pieces.done())
            h.feed(pieces.next());
        if (chooser.below(2) == 0) {
            dialog.onCancelClicked();
        } else {
            dialog.txtPassword = u"secret"_s;
            dialog.onPasswordKey(13);
        }
        --depth;
    };

    bool first = true;
    while (!pieces.done()) {
        QByteArray piece = pieces.next();
        if (first && flood)
            piece
                += QByteArray(kMaxPending + 1 + chooser.below(64), static_cast<char>(seed & 0x7F));
        first = false;
        h.feed(piece);
        h.checkBuffer();
        h.check();
        h.checkWritten();

        const int p = chooser.below(panelCount);
        switch (chooser.below(16)) {
        case 0:
        case 1:
        case 2:
            form.session.tcpLink()->tcpPollTick();
            break;
        case 3:
        case 4:
            form.session.tcpLink()->onDrainTimer();
            break;
        case 5: {
            const int entries = static_cast<int>(
                form.panels[static_cast<size_t>(p)].controls.sourceList.items.size());
            h.chooseAndTake(p, chooser.below(entries + 1));
            break;
        }
        case 6:
            form.board.onStandByClicked(p);
            form.board.onSourceChosen(p, chooser.below(8) - 1);
            break;
        case 7:
            form.board.onTakePressed(p);
            form.board.onTakeClicked(p);
            break;
        case 8:
            form.board.onSalvoModeClicked();
            break;
        case 9:
            if (form.board.salvoMessageTimer.enabled)
                form.board.onSalvoMessageTimer();
            break;
        case 10:
            // The connection breaks and is made again.
            if (chooser.below(4) == 0) {
                h.socket.connected = false;
                form.session.tcpLink()->onPeerClosed();
                form.session.tcpLink()->connectToServer();
                h.socket.connected = true;
                form.session.tcpLink()->onConnected();
            }
            break;
        default:
            break;
        }
        h.check();
        h.checkWritten();
    }

    // Whatever the stream left: one more poll, and every panel's operator takes something.
    form.session.tcpLink()->tcpPollTick();
    h.check();
    for (int p = 0; p < panelCount; ++p) {
        const int entries = static_cast<int>(
            form.panels[static_cast<size_t>(p)].controls.sourceList.items.size());
        h.chooseAndTake(p, chooser.below(std::max(entries, 1)));
        h.check();
    }
    h.finish();
    return 0;
}
