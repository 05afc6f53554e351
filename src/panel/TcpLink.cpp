// The TCP/IP link: the connection to the Server Module, its poll, and the frames it sends.

#include "frmMain.h"
#include "model/CodePage.h"
#include "model/Operator.h"
#include "model/Variables.h"
#include "tcplink/ByteManipulation.h"
#include "tcplink/Frames.h"

#include <QElapsedTimer>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;
namespace BM = ByteManipulation;

namespace {

// A receive buffer this long without an end byte holds no legal frame any more.
constexpr qsizetype kMaxPending = 4 * 1024 * 1024;
const QByteArray kUnused = QByteArrayLiteral("{{{{{{{{");

bool isCommandByte(char c)
{
    return static_cast<quint8>(c) & 0x80;
}

} // namespace

// --- connection ---

void frmMain::ConnectToSwitcher()
{
    if (v.sIPAddress.isEmpty() || v.sIPAddress == u"0.0.0.0"_s)
        return;
    // A connection that is up or on its way stays: starting another would drop it, and the
    // server would see a panel come and go before its first poll.
    if (m_socket->isConnected() || m_socket->isConnecting())
        return;
    // A connectToHost that fails at once is handled like a failed connection event: the socket is
    // closed and the operator is told.
    if (!m_socket->connectToHost(v.sIPAddress, static_cast<quint16>(v.lIPPort)))
        scktServer_ConnectFailed();
}

void frmMain::scktServer_ConnectFailed()
{
    m_socket->close();
    op.message(u"Unable to connect to remote host"_s, u"VEQ Orbisel"_s, Operator::Icon::None);
}

void frmMain::scktServer_Connect()
{
    v.bConnected = true;
    mnuConnect.caption = u"&Disconnect"_s;
    // The poll counter starts from the connection, so the time-out in tcpPollTick counts polls
    // sent since then.
    v.iPollCount = 0;
}

// Undoes what the link-up built. Pending info goes back to the standard set, the panels count as
// not loaded, and any link-up refresh stops. The next connection therefore asks for the tables
// again and refills the panels through tcpPollTick.
void frmMain::DisconnectFromSwitcher()
{
    m_socket->close();
    v.bConnected = false;
    v.lInfoPending = Variables::kInfoStandard;
    v.bPanelsLoaded = false;
    m_linkUpRunning = false;
    updateListTimer();
    v.iPollCount = 0;
    ShowLinkState(false);
    mnuConnect.caption = u"&Connect"_s;
    if (v.bPasswordShown) {
        op.closeModal(Operator::Window::SwitcherPassword);
        v.bPasswordShown = false;
    }
}

void frmMain::scktServer_Disconnect()
{
    DisconnectFromSwitcher();
}

void frmMain::mnuConnect_Click()
{
    if (!v.bConnected)
        ConnectToSwitcher();
    else
        DisconnectFromSwitcher();
}

void frmMain::SendToSwitcher(const QByteArray &frame)
{
    if (!m_socket->isConnected()) {
        // A connection on its way is left to finish: a poll falling due meanwhile is dropped
        // instead of breaking it off.
        if (!m_socket->isConnecting())
            DisconnectFromSwitcher();
        return;
    }
    // A frame goes whole or not at all; a broken connection is reported by its own event.
    m_socket->write(frame);
}

// --- receiving ---

void frmMain::scktServer_Read()
{
    // Frames are cut from the front of this buffer by processFrames; bytes not yet forming a frame
    // wait here.
    v.sRxBuffer += m_socket->readAll();
    // A server that never ends its frame must not fill the memory: give up the start.
    // Keep the last kMaxPending bytes from a command byte on, in one step.
    if (v.sRxBuffer.size() > kMaxPending && BM::FindEOM(v.sRxBuffer) == 0) {
        const auto from = v.sRxBuffer.cend() - kMaxPending;
        const auto next = std::find_if(from, v.sRxBuffer.cend(), isCommandByte);
        if (next == v.sRxBuffer.cend())
            v.sRxBuffer.clear();
        else
            BM::TrimBuffer(v.sRxBuffer, next - v.sRxBuffer.cbegin());
    }
    // The poll timer keeps draining the buffer; tmrPoll_Timer switches itself off once the buffer
    // is empty.
    tmrPoll.enabled = true;
    processFrames();
}

void frmMain::tmrPoll_Timer()
{
    if (v.sRxBuffer.isEmpty()) {
        tmrPoll.enabled = false;
        return;
    }
    processFrames();
}

void frmMain::processFrames()
{
    // A handler may open the password window, inside which more data is read and processed;
    // each frame is cut before it is handled, so the nested run carries on with the next one.
    QElapsedTimer clock;
    clock.start();
    bool more = false;
    // The clock is read only every 64th frame and only when receiveSliceMs is above 0. Example
    // with receiveSliceMs 10: after frame 64, if 10 ms have passed, the loop stops with more still
    // true. A loop that ends because no whole frame remains leaves more false.
    for (int n = 1; (more = cutAndDispatch()); ++n) {
        if (receiveSliceMs > 0 && n % 64 == 0 && clock.elapsed() >= receiveSliceMs)
            break;
    }
    // Captions deferred by a run of takes in dispatch are written here, once for the whole run.
    showDueCaptions();
    // A burst cut short goes on at the next turn of the event loop, after what else waits.
    tmrPoll.intervalMs = more ? 0 : kDrainMs;
}

// False when the buffer holds no complete frame. cutFrame removes the frame from the buffer before
// dispatch, which a nested run inside a handler relies on.
bool frmMain::cutAndDispatch()
{
    QByteArray frame;
    if (!BM::cutFrame(v.sRxBuffer, frame))
        return false;
    dispatch(frame);
    return true;
}

void frmMain::dispatch(const QByteArray &frame)
{
    // Takes in a row leave their captions to the end of the run; anything else sees them.
    if (static_cast<quint8>(frame[0]) != Frames::kTake)
        showDueCaptions();
    switch (static_cast<quint8>(frame[0])) {
    case Frames::kPoll:
        // The server's poll is answered with a single link-ok byte.
        SendToSwitcher(QByteArray(1, static_cast<char>(Frames::kLinkOk)));
        break;
    case Frames::kLinkOk:
        // Both link-ok and link-down reset the poll counter: any answer shows that the server is
        // alive, whatever the switcher link's state.
        v.iPollCount = 0;
        if (!v.bLinkUp)
            ShowLinkState(true);
        break;
    case Frames::kLinkDown:
        v.iPollCount = 0;
        if (v.bLinkUp)
            ShowLinkState(false);
        break;
    case Frames::kIdentify:
        ProcessIdentify(frame);
        break;
    case Frames::kTake:
        ProcessTake(frame);
        break;
    case Frames::kCrosspointMap:
        ProcessCrosspointMap(frame);
        break;
    case Frames::kAlphaTable:
        ProcessAlphaTable(frame);
        break;
    case Frames::kInhibitMap:
        ProcessInhibitMap(frame);
        break;
    case Frames::kSalvoEvents:
        ReceiveSalvoEvents(frame);
        break;
    case Frames::kSwitcherType:
        ProcessSwitcherType(frame);
        break;
    case Frames::kInfoRequest:
        ProcessInfoRequest(frame);
        break;
    default:
        break; // not for the panel
    }
}

// --- polling ---

void frmMain::tcpPollTick()
{
    // Once every requested table has arrived, the link-up refresh starts, but only if the panels
    // are not loaded and no refresh is already running.
    if (v.lInfoPending == 0 && !v.bPanelsLoaded && !m_linkUpRunning)
        refreshPanelsOnLinkUp();
    if (v.lInfoPending > 0) {
        // Example: with iInfoTick at 0, ticks 1 to 21 raise it to 21 and tick 22 resends the
        // request. The request repeats every 22 ticks for as long as the mask is non-zero.
        if (v.iInfoTick > 20) {
            SendInfoRequest(v.lInfoPending);
            v.iInfoTick = 0;
        } else {
            ++v.iInfoTick;
        }
    }
    // Example with iIPTimeOut 5: six polls go out unanswered, raising the count to 6. The seventh
    // tick finds 6 > 5 and disconnects.
    if (v.iPollCount > v.iIPTimeOut) {
        DisconnectFromSwitcher();
        v.iPollCount = 0;
    } else {
        ++v.iPollCount;
        SendToSwitcher(QByteArray(1, static_cast<char>(Frames::kPoll)));
    }
}

void frmMain::refreshPanelsOnLinkUp()
{
    // Every panel is marked first, so a refresh cut short by its slice can resume from the flags
    // alone.
    for (Panel &panel : panels)
        panel.linkUpDue = true;
    m_linkUpRunning = true;
    continueLinkUpRefresh();
}

void frmMain::continueLinkUpRefresh()
{
    // Tables asked for again meanwhile: the refresh starts afresh once they are all here.
    if (!m_linkUpRunning || v.lInfoPending != 0) {
        m_linkUpRunning = false;
        updateListTimer();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    for (int p = 0; p < panelCount(); ++p) {
        if (!panels[static_cast<size_t>(p)].linkUpDue)
            continue;
        // At least kListsAtOnce panels load per call before the clock counts. After that the call
        // stops once listSliceMs has passed, and the remaining panels keep linkUpDue for a later
        // call.
        if (listSliceMs > 0 && done >= kListsAtOnce && clock.elapsed() >= listSliceMs) {
            updateListTimer();
            return;
        }
        panels[static_cast<size_t>(p)].linkUpDue = false;
        loadPanelOnLinkUp(p);
        ++done;
    }
    m_linkUpRunning = false;
    updateListTimer();
    // Set only once every panel has loaded. Until then the panels count as not loaded, and
    // incoming tables do not rebuild the lists.
    v.bPanelsLoaded = true;
    caption = u"VEQ Quorv Corvane - Connected"_s;
}

void frmMain::loadPanelOnLinkUp(int p)
{
    LoadInputCombo(p);
    bool ok = false;
    routedSource(p, &ok);
    // A panel whose routed source cannot be read, or panel 0 showing salvos, is left as it is.
    if (!ok || showsSalvos(p))
        return;
    Panel &panel = panels[static_cast<size_t>(p)];
    const XptRecord &r = v.tXptMap[static_cast<size_t>(panel.iPanelOutput)];
    DisplayPanel &c = panel.controls;
    if (r.byCount == 0) {
        // Nothing routed: the panel shows its off position.
        const int off = panel.iPanelOffIndex;
        // A type 1301 switcher shows its appended OFF name. Other types show the panel's own
        // source at iPanelOffIndex.
        const QString name = v.iSwitcherType == 1301
            ? u"- OFF -"_s
            : CodePage::decode(panel.sPanelSource.value(off));
        c.lblCurrentInput.caption = name;
        c.lblPreset.caption = name;
        c.cmboSourceSelect.listIndex = listIndexOfRow(p, off);
        return;
    }
    if (r.byTieCount == r.byCount) {
        // Fed from another destination: its name stands for the source.
        const int channel = r.iTie[0];
        // iTie[0] is a channel, mapped to a row through iOutputIndex. An out-of-range channel
        // passes -1 to outputName.
        const int index = channel >= 0 && channel < static_cast<int>(v.iOutputIndex.size())
            ? v.iOutputIndex[static_cast<size_t>(channel)]
            : -1;
        c.lblCurrentInput.caption = CodePage::decode(v.outputName(index));
        return;
    }
    // A plain route shows its first source as both current and preset; a channel not in the
    // panel's table leaves the panel as it is.
    const int k = findRouted(p, r.iSource[0]);
    if (k < 0)
        return;
    panel.iPanelCurrent = static_cast<qint16>(k);
    panel.iPanelPreset = static_cast<qint16>(k);
    c.lblCurrentInput.caption = CodePage::decode(panel.sPanelSource(k));
    c.lblPreset.caption = c.lblCurrentInput.caption;
    c.cmboSourceSelect.listIndex = listIndexOfRow(p, k);
}

// --- outgoing ---

void frmMain::SendInfoRequest(qint32 mask)
{
    // Mask 2 is never sent, and lInfoPending keeps its previous value.
    if (mask == 2)
        return; // the panel never asks for the password
    SendToSwitcher(Frames::infoRequest(mask));
    // The mask is remembered so tcpPollTick repeats the request until the arriving tables clear
    // its bits.
    v.lInfoPending = mask;
}

void frmMain::SendCrosspointChange(int output, int source)
{
    SendToSwitcher(Frames::take(output, source, v.isOffSource(source)));
}

void frmMain::SendSalvoExecute(int salvo)
{
    SendToSwitcher(Frames::salvoExecute(salvo));
    v.iSelectedSalvo = Variables::kNoSalvo;
}

// --- incoming ---

void frmMain::ProcessIdentify(const QByteArray &frame)
{
    if (Frames::identifyWantsAnswer(frame))
        SendToSwitcher(Frames::identifyAnswer());
}

void frmMain::ProcessSwitcherType(const QByteArray &frame)
{
    if (const auto type = Frames::switcherType(frame))
        v.iSwitcherType = static_cast<qint16>(*type);
}

void frmMain::ProcessInfoRequest(const QByteArray &frame)
{
    if (!Frames::isPasswordRequest(frame))
        return;
    if (!v.sIPPassword.isEmpty()) {
        SendToSwitcher(Frames::passwordReply(v.sIPPassword));
        return;
    }
    // The window stack is lowered while the modal password window is up, then restored to the
    // stay-on-top setting.
    applyZOrder(Variables::kNotOnTop);
    op.showModal(Operator::Window::SwitcherPassword);
    applyZOrder(v.lStayOnTop);
}

void frmMain::rebuildAllLists()
{
    for (int p = 0; p < panelCount(); ++p)
        LoadInputCombo(p);
}

void frmMain::ProcessAlphaTable(const QByteArray &frame)
{
    auto table = Frames::alphaTable(frame);
    if (!table)
        return;
    // n is taken before the names are moved out of the table, so it still counts the frame's rows.
    const int n = static_cast<int>(table->names.size());
    switch (table->type) {
    case Frames::kSources: {
        v.sInputAlpha = std::move(table->names);
        v.iInputChannel = std::move(table->numbers);
        // Example: 10 source names get an eleventh row "- OFF -" with channel 10, giving
        // iNumInputs 11.
        if (v.iSwitcherType == 1301) {
            v.sInputAlpha.push_back(QByteArrayLiteral("- OFF -"));
            v.iInputChannel.push_back(static_cast<qint16>(n));
        }
        v.iNumInputs = static_cast<qint16>(v.sInputAlpha.size());
        v.iInputIndex.assign(v.sInputAlpha.size(), 0);
        v.lInfoPending &= ~0x100;
        // iInputIndex maps a channel to its row and has one slot per row. A channel outside that
        // range ends the loop and skips the resets below, while the sources' bit stays cleared.
        for (size_t k = 0; k < v.iInputChannel.size(); ++k) {
            const int channel = v.iInputChannel[k];
            if (channel < 0 || channel >= static_cast<int>(v.iInputIndex.size()))
                return; // a number outside the table: the rest waits for the next table
            v.iInputIndex[static_cast<size_t>(channel)] = static_cast<qint16>(k);
        }
        break;
    }
    case Frames::kDestinations: {
        v.sOutputAlpha = std::move(table->names);
        v.iOutputChannel = std::move(table->numbers);
        v.iNumOutputs = static_cast<qint16>(n);
        v.tXptMap.resize(static_cast<size_t>(n));
        int badChannel = -1;
        for (int p = 0; p < panelCount(); ++p) {
            Panel &panel = panels[static_cast<size_t>(p)];
            // An output at or beyond the list has no crosspoint record either.
            if (panel.iPanelOutput >= v.iNumOutputs) {
                badChannel = panel.iPanelOutput;
                panel.iPanelOutput = 0;
            }
            const auto it
                = std::find(v.iOutputChannel.begin(), v.iOutputChannel.end(), panel.iPanelOutput);
            if (it == v.iOutputChannel.end())
                continue;
            const int k = static_cast<int>(it - v.iOutputChannel.begin());
            panel.iPanelOutputIndex = static_cast<qint16>(k);
            if (showsSalvos(p))
                continue;
            // Example: output 6 gets the caption "[007] " followed by its decoded name.
            panel.controls.frSourceBox.caption = u'['
                + QString::number(panel.iPanelOutput + 1).rightJustified(3, u'0') + u"] "_s
                + CodePage::decode(v.sOutputAlpha[static_cast<size_t>(k)]);
        }
        v.iOutputIndex.assign(static_cast<size_t>(n), 0);
        for (int k = 0; k < n; ++k) {
            const size_t ki = static_cast<size_t>(k);
            const int channel = v.iOutputChannel[ki];
            // A row goes to the slot of its channel, except a row named kUnused with channel 0,
            // which keeps its own position.
            const int slot = (v.sOutputAlpha[ki] == kUnused && channel == 0) ? k : channel;
            // Returning here keeps bit 0x200 set, so the destinations are asked for again, and the
            // inhibit and panel resets below are skipped.
            if (slot < 0 || slot >= n)
                return;
            v.iOutputIndex[static_cast<size_t>(slot)] = static_cast<qint16>(k);
        }
        v.lInfoPending &= ~0x200;
        if (badChannel >= 0)
            op.message(u"Ch. "_s + QString::number(badChannel + 1)
                    + u" is an invalid Output Channel.\rA new output channel needs to be selected"_s,
                u"Channel Error"_s, Operator::Icon::Critical);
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
        v.lInfoPending &= ~0x4000;
        break;
    }
    default:
        return;
    }
    // Any accepted table resizes the inhibits to the current outputs and inputs and resets each
    // panel's sources. The lists are rebuilt only when no table is pending and the panels are
    // loaded.
    v.iInhibit.reset(v.iNumOutputs, v.iNumInputs);
    for (Panel &panel : panels)
        panel.resetSources(v.iNumInputs);
    if (v.lInfoPending == 0 && v.bPanelsLoaded)
        rebuildAllLists();
}

void frmMain::showRouted(int p, int k)
{
    Panel &panel = panels[static_cast<size_t>(p)];
    // With preset exchange, the source that was current becomes the stand-by preset before the new
    // one replaces it.
    if (panel.bPresetExchange)
        panel.iPanelPreset = panel.iPanelCurrent;
    panel.iPanelCurrent = static_cast<qint16>(k);
    if (showsSalvos(p))
        return;
    panel.controls.cmboSourceSelect.listIndex = listIndexOfRow(p, panel.iPanelPreset);
    panel.captionDue = true;
    m_anyCaptionDue = true;
}

void frmMain::showDueCaptions()
{
    // One flag covers all panels, so a run with no routed changes costs a single test.
    if (!m_anyCaptionDue)
        return;
    m_anyCaptionDue = false;
    for (int p = 0; p < panelCount(); ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        if (!panel.captionDue)
            continue;
        panel.captionDue = false;
        if (showsSalvos(p))
            continue;
        panel.controls.lblCurrentInput.caption = rowText(p, panel.iPanelCurrent);
        panel.controls.lblPreset.caption = standByText(p);
    }
}

void frmMain::ProcessCrosspointMap(const QByteArray &frame)
{
    // Clears bUpdating on every return path, the early ones included.
    struct Updating
    {
        Variables &v;
        explicit Updating(Variables &vars) : v(vars) { v.bUpdating = true; }
        ~Updating() { v.bUpdating = false; }
    };
    const auto map = Frames::crosspointMap(frame);
    if (!map)
        return;
    const Updating updating(v);
    for (const Frames::XptBlock &block : map->blocks) {
        // An output outside the crosspoint table stops the whole map, and bit 0x80 stays set.
        if (block.output < 0 || block.output >= static_cast<int>(v.tXptMap.size()))
            return;
        XptRecord &r = v.tXptMap[static_cast<size_t>(block.output)];
        r.byCount = static_cast<quint8>(std::clamp(block.count, 0, 255));
        if (block.count == 0)
            r.iSource[0] = static_cast<qint16>(v.iNumInputs - 1);
        r.byOutputByte = block.outputByte;
        int ties = 0;
        for (size_t j = 0; j < block.entries.size(); ++j) {
            const Frames::XptEntry &e = block.entries[j];
            // Entries tagged 10 are ties; any other entry is a source, placed at its position
            // minus the ties before it. Example: entries [source, tie, source] fill iSource[0],
            // iTie[0] and iSource[1].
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
    // The crosspoint bit clears only for a complete map whose length checks out; a partial map
    // updates records but not the panels.
    if (!map->complete || !map->lengthOk)
        return;
    v.lInfoPending &= ~0x80;
    if (v.lInfoPending != 0)
        return;
    for (int p = 0; p < panelCount(); ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        // A map of one output touches only the panels showing it.
        if (map->outputs == 1 && panel.iPanelOutput != map->first)
            continue;
        bool ok = false;
        routedSource(p, &ok);
        if (!ok)
            continue;
        const XptRecord &r = v.tXptMap[static_cast<size_t>(panel.iPanelOutput)];
        // Panels fed by ties show the feeding destination only when every entry is a tie. Mixed
        // records leave the panel unchanged.
        if (r.byTieCount > 0) {
            if (r.byTieCount == r.byCount) {
                const int channel = r.iTie[0];
                const int index = channel >= 0 && channel < static_cast<int>(v.iOutputIndex.size())
                    ? v.iOutputIndex[static_cast<size_t>(channel)]
                    : -1;
                if (!showsSalvos(p))
                    panel.controls.lblCurrentInput.caption = CodePage::decode(v.outputName(index));
            }
            continue;
        }
        const int k = findRouted(p, r.iSource[0]);
        if (k < 0 || panel.iPanelCurrent == k)
            continue;
        showRouted(p, k);
    }
}

void frmMain::ProcessTake(const QByteArray &frame)
{
    const auto take = Frames::take(frame);
    if (!take)
        return;
    // The record is updated as soon as the take arrives, but the panels follow only once no table
    // is pending.
    if (take->output < 0 || take->output >= static_cast<int>(v.tXptMap.size()))
        return;
    // The take replaces whatever fed the output, a tie included; the record reads as the
    // crosspoint map would give it, nothing routed for the OFF source.
    XptRecord &r = v.tXptMap[static_cast<size_t>(take->output)];
    r.iSource[0] = static_cast<qint16>(take->source);
    r.byCount = v.isOffSource(take->source) ? 0 : 1;
    r.byTieCount = 0;
    if (v.lInfoPending != 0)
        return;
    const int count = panelCount();
    for (int p = 0; p < count; ++p) {
        if (panels[static_cast<size_t>(p)].iPanelOutput != take->output)
            continue;
        const int k = findRouted(p, take->source);
        if (k < 0)
            continue;
        // bUpdating is set by hand around each showRouted call rather than through an Updating
        // guard.
        v.bUpdating = true;
        showRouted(p, k);
        v.bUpdating = false;
    }
}

void frmMain::ProcessInhibitMap(const QByteArray &frame)
{
    struct Updating
    {
        Variables &v;
        explicit Updating(Variables &vars) : v(vars) { v.bUpdating = true; }
        ~Updating() { v.bUpdating = false; }
    };
    const Updating updating(v);
    const auto map = Frames::inhibitMap(frame);
    if (!map)
        return;
    // Sized by the switcher's own outputs and sources, never by numbers in the frame.
    const int sources = std::max<int>(v.iNumInputs, 0) + 1;
    v.iInhibit.reset(std::max<int>(v.iNumOutputs, 0), sources);
    if (!map->complete || !map->lengthOk)
        return;
    for (int o = 0; o < v.iNumOutputs; ++o) {
        // Row b of the map covers output o. Example: for a map with first 0, row 0 covers output
        // 0; a gap or a short map stops the fill with bit 0x1000 still set.
        const int b = o - map->first;
        if (b < 0 || b >= static_cast<int>(map->rows.size()))
            return; // the map does not start at output 0 or stops short
        int i = 0;
        for (const Frames::InhibitRun &run : map->rows[static_cast<size_t>(b)]) {
            // Runs fill consecutive columns from 0. Example with 11 columns: runs (3 inhibited, 8
            // free) set columns 0–2 to 1 and columns 3–10 to 0; a run past column 10 stops the
            // fill.
            if (i + run.length > sources)
                return; // a row longer than the switcher has sources
            for (int end = i + run.length; i < end; ++i)
                v.iInhibit(o, i) = run.inhibited ? 1 : 0;
        }
    }
    v.lInfoPending &= ~0x1000;
    v.bUpdating = false;
    for (Panel &panel : panels)
        panel.resetSources(v.iNumInputs);
    if (v.lInfoPending == 0 && v.bPanelsLoaded)
        rebuildAllLists();
}

void frmMain::ReceiveSalvoEvents(const QByteArray &frame)
{
    const auto events = Frames::salvoEvents(frame);
    if (!events)
        return;
    // A count of 0 leaves the key table as it was and sets the single name "No Salvos". Bit
    // 0x4000, shared with the salvo names table, clears only when the events are complete.
    v.iNumSalvos = static_cast<qint16>(events->count);
    if (events->count != 0)
        v.iSalvoKey.assign(static_cast<size_t>(events->count), 0);
    else
        v.sSalvoName.assign(1, QByteArrayLiteral("No Salvos"));
    for (size_t k = 0; k < events->keys.size(); ++k)
        v.iSalvoKey[k] = events->keys[k];
    if (!events->complete)
        return;
    v.lInfoPending &= ~0x4000;
}
