// The file-mode link: reading the server's network data files at start and on every poll.

#include "filelink/NetworkFiles.h"
#include "frmMain.h"
#include "model/CodePage.h"
#include "model/Diagnostics.h"
#include "model/Operator.h"
#include "model/Texts.h"
#include "model/Variables.h"

#include <QElapsedTimer>

#include <limits>

using namespace Qt::StringLiterals;
namespace NF = NetworkFiles;

namespace {

// A data file that is there but whose content the panel refuses: said in the input log.
bool accepted(bool read, const QString &path)
{
    // Returns its argument unchanged, so a reader call can be wrapped inside a condition; it
    // writes to the log only on refusal.
    if (!read)
        qCInfo(lcInput).noquote() << "data file" << path
                                  << "refused: its content does not fit its form";
    return read;
}

// The second status-bar field is set back to this when the server returns after a loss.
const QString kHint = u"CLICK STAND BY SOURCE LABEL TO SELECT SOURCE"_s;

// The panels' source tables get one row per source; the rows are rebuilt from the names.
void redimensionPanelTables(std::vector<Panel> &panels, int rows)
{
    // Called only after a successful names read, with v.iNumInputs, so every panel's source table
    // has one row per source.
    for (Panel &panel : panels)
        panel.resetSources(rows);
}

// First position of the destination list that carries the channel, or -1.
int outputPosition(const Variables &v, int channel)
{
    // Bounded by both the count and the list's size, so a list shorter than iNumOutputs is not
    // overrun. Example: channels {5, 3, 3} and channel 3 give 1.
    for (int j = 0; j < v.iNumOutputs && j < static_cast<int>(v.iOutputChannel.size()); ++j) {
        if (v.iOutputChannel[static_cast<size_t>(j)] == channel)
            return j;
    }
    return -1;
}

bool validOutput(const Variables &v, int channel)
{
    // Checks the range only: a channel in range may still have no position in the list, and then
    // outputPosition gives -1 and the panel keeps its old iPanelOutputIndex.
    return channel >= 0 && channel < v.iNumOutputs;
}

} // namespace

bool frmMain::Read_Alpha_File()
{
    bool ok = false;
    // The stamp is taken before the read, so a file rewritten during the read has a newer stamp
    // than the one stored and is read again at the next poll. A missing file or a failed read
    // leaves ok false.
    if (const auto found = NF::locateKind(v.sServerPath, NF::kAlpha, NF::kAlphaExtended)) {
        const QString stamp = NF::modificationStamp(found->path);
        const auto data = NF::readAll(found->path);
        if (data && NF::readAlpha(*data, found->extended, v)) {
            v.sAlphaFileDate = stamp;
            redimensionPanelTables(panels, v.iNumInputs);
            ok = true;
        }
    }
    // The destination index follows the names in every case.
    if (!v.rebuildOutputIndex())
        ok = false;
    return ok;
}

// The full read at start, in a fixed order: names, crosspoint map, inhibits, the input index,
// panel outputs, routed sources, then status. Each failure goes through failed(), which shows the
// message, clears bFilesRead and returns false.
bool frmMain::Read_Server_Files()
{
    // With no server path, it returns false without any message.
    if (v.sServerPath.isEmpty())
        return false;
    auto failed = [this](const QString &text) {
        op.message(text, u"Error Reading File"_s, Operator::Icon::Critical);
        v.bFilesRead = false;
        return false;
    };

    if (!Read_Alpha_File())
        return failed(u"Error Reading Alpha Information File!"_s);

    const auto xpt = NF::locateKind(v.sServerPath, NF::kXptMap, NF::kXptMapExtended);
    const auto xptData = xpt ? NF::readAll(xpt->path) : std::nullopt;
    // Here the map is read with the destination count just taken from the names; the poll passes
    // NF::kPlainChannels instead.
    if (!xptData || !NF::readXptMap(*xptData, xpt->extended, v.iNumOutputs, v))
        return failed(u"Error Reading Crosspoint Map Information File!"_s);

    const auto inhibit = NF::locateKind(v.sServerPath, NF::kInhibit, NF::kInhibitExtended);
    const QString inhibitStamp = inhibit ? NF::modificationStamp(inhibit->path) : QString();
    const auto inhibitData = inhibit ? NF::readAll(inhibit->path) : std::nullopt;
    if (!inhibitData || !NF::readInhibits(*inhibitData, inhibit->extended, v))
        return failed(u"Error Reading Inhibit File!"_s);
    // The stamp is stored only after a good read, so after a failure the stored stamp is old and
    // the poll reads the file again.
    v.sInhibitFileDate = inhibitStamp;
    // inhibit is non-null here, because inhibitData could only be filled through it.
    if (inhibit->extended) {
        for (Panel &panel : panels)
            panel.iPanelSource.reset(v.iNumInputs);
    }
    // Runs after the inhibits and reports its failure with the inhibit message.
    if (!v.rebuildInputIndex())
        return failed(u"Error Reading Inhibit File!"_s);

    // The count is taken before the loop because reportBadChannel can open the setup screen, and
    // that screen can remove panels.
    const int count = panelCount();
    int badChannel = -1;
    // Every out-of-range output is set to channel 0, but only the last one is remembered. Example:
    // with 256 outputs, panels on 300 and 400 both get 0, and the message names channel 401.
    for (Panel &panel : panels) {
        if (validOutput(v, panel.iPanelOutput)) {
            const int j = outputPosition(v, panel.iPanelOutput);
            if (j >= 0)
                panel.iPanelOutputIndex = static_cast<qint16>(j);
        } else {
            badChannel = panel.iPanelOutput;
            panel.iPanelOutput = 0;
        }
    }
    if (badChannel >= 0) {
        reportBadChannel(badChannel);
        // Without a login it returns false without the failed() message and without reading the
        // status.
        if (!v.bLoggedIn)
            return false;
    }

    // The login and setup screen after a bad channel may have removed panels.
    const int now = std::min(count, panelCount());
    // Every panel's iPanelInput is set before the second loop starts. Any failure aborts the read.
    for (int p = 0; p < now; ++p) {
        bool ok = false;
        const int routed = routedSource(p, &ok);
        if (!ok)
            return failed(u"Error Sorting Labels!"_s);
        panels[static_cast<size_t>(p)].iPanelInput = static_cast<qint16>(routed);
    }
    for (int p = 0; p < now; ++p) {
        Panel &panel = panels[static_cast<size_t>(p)];
        const int k = findRouted(p, panel.iPanelInput);
        // A found source becomes both the in-use source and the stand-by source, so the stand-by
        // starts at what is on air.
        if (k >= 0) {
            panel.iPanelCurrent = static_cast<qint16>(k);
            panel.iPanelPreset = static_cast<qint16>(k);
            LabelPanel(p);
        }
        LoadInputCombo(p);
    }
    statusText[0] = v.sServerPath;

    const auto status = NF::locate(v.sServerPath, NF::kStatus);
    const auto statusData = status ? NF::readAll(*status) : std::nullopt;
    if (!statusData || !NF::readStatus(*statusData, v))
        return failed(u"Error Reading Status Information File!"_s);
    // bFilesRead becomes true only here, so the poll keeps rereading every file until one full
    // read has succeeded.
    caption = v.byServerStatus == 1 ? Texts::kTitleConnected : Texts::kTitleNotConnected;
    v.bFilesRead = true;
    return true;
}

// The channel message, then the login and, for an operator who may, the setup screen.
void frmMain::reportBadChannel(int channel)
{
    // Channels are counted from 0 and shown from 1.
    op.message(u"Ch. "_s + QString::number(channel + 1) + u" is an invalid Output Channel.\r"_s
            + u"Please select a new output channel"_s,
        u"Channel Error"_s, Operator::Icon::Critical);
    // The window leaves stay-on-top while the dialogs are open, and the configured z-order is
    // restored afterwards.
    applyZOrder(Variables::kNotOnTop);
    v.loginMode.clear();
    if (askLogin())
        openSetupScreen();
    applyZOrder(v.lStayOnTop);
}

// Marks every panel, runs the first slice at once, and leaves the rest to tmrListRebuild.
void frmMain::rebuildListsInTurns()
{
    for (Panel &panel : panels)
        panel.listDue = true;
    rebuildDueLists();
}

// Each call loads at least kListsAtOnce due lists. After that it stops at the first due panel met
// once listSliceMs has passed, and a listSliceMs of 0 or less loads all of them in one call.
void frmMain::rebuildDueLists()
{
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    for (int p = 0; p < panelCount(); ++p) {
        if (!panels[static_cast<size_t>(p)].listDue)
            continue;
        if (listSliceMs > 0 && done >= kListsAtOnce && clock.elapsed() >= listSliceMs)
            break;
        panels[static_cast<size_t>(p)].listDue = false;
        LoadInputCombo(p);
        ++done;
    }
    // The timer stays on while any list is still due.
    updateListTimer();
}

bool frmMain::anyListDue() const
{
    return std::any_of(
        panels.cbegin(), panels.cend(), [](const Panel &panel) { return panel.listDue; });
}

void frmMain::updateListTimer()
{
    // The same timer also drives the link-up refresh (see tmrListRebuild_Timer), so it also runs
    // while that refresh is going.
    tmrListRebuild.enabled = m_linkUpRunning || anyListDue();
}

void frmMain::tmrListRebuild_Timer()
{
    if (m_linkUpRunning)
        continueLinkUpRefresh();
    else
        rebuildDueLists();
}

void frmMain::pollTimer_Timer()
{
    // The poll waits on the operator at times (loss message, login); ticks that fall due
    // meanwhile are skipped rather than stacked.
    if (m_inTick)
        return;
    m_inTick = true;
    // In TCP mode the link's own tick runs; otherwise the data files are polled.
    if (v.bTCPMode)
        tcp.tick();
    else
        filePollTick();
    m_inTick = false;
}

// Checks the crosspoint map, names, inhibits and status in that order. Each file is read again
// only when its marker changed or while bFilesRead is false. Any missing file or failed read calls
// noFilePath and ends the tick.
void frmMain::filePollTick()
{
    if (v.sServerPath.isEmpty())
        return;
    bool changed = false;
    int reloadPanel = -1;
    int badChannel = -1;
    const int count = panelCount();

    // Crosspoint map: its change byte tells whether it changed.
    const auto xpt = NF::locateKind(v.sServerPath, NF::kXptMap, NF::kXptMapExtended);
    // Only the first byte is read to decide whether the whole map must be read.
    const auto changeByte = xpt ? NF::readFirstByte(xpt->path) : std::nullopt;
    if (!changeByte)
        return noFilePath();
    if (*changeByte != v.byXptChange || !v.bFilesRead) {
        const auto xptData = NF::readAll(xpt->path);
        if (!xptData
            || !accepted(NF::readXptMap(*xptData, xpt->extended, NF::kPlainChannels, v), xpt->path))
            return noFilePath();
        changed = true;
    }
    if (changed) {
        // First pass: zero the bad outputs and swap the stand-by sources that went on air.
        for (int p = 0; p < count; ++p) {
            Panel &panel = panels[static_cast<size_t>(p)];
            if (!validOutput(v, panel.iPanelOutput)) {
                badChannel = panel.iPanelOutput;
                panel.iPanelOutput = 0;
                continue;
            }
            bool ok = false;
            const int routed = routedSource(p, &ok);
            if (!ok)
                return noFilePath();
            // The stand-by source went on air: the one it replaced is the next stand-by.
            if (panel.bPresetExchange && channelOfRow(p, panel.iPanelPreset) == routed) {
                const int current = panel.iPanelCurrent;
                const bool currentIsOff = current == panel.iPanelOffIndex;
                // The replaced source becomes the stand-by unless it is not the off entry and its
                // entry begins with '{'. In that case the panel's whole list is reloaded after the
                // passes, and only the last such panel is reloaded.
                if (currentIsOff || !panel.sPanelSource.value(current).startsWith('{')) {
                    panel.iPanelPreset = static_cast<qint16>(current);
                    // A panel that shows salvos keeps its list index.
                    if (!showsSalvos(p))
                        panel.controls.cmboSourceSelect.listIndex = listIndexOfRow(p, current);
                } else {
                    reloadPanel = p;
                }
            }
        }
        for (int p = 0; p < count; ++p) {
            bool ok = false;
            const int routed = routedSource(p, &ok);
            if (!ok)
                return noFilePath();
            panels[static_cast<size_t>(p)].iPanelInput = static_cast<qint16>(routed);
        }
        // Third pass: refresh the in-use caption, the list index and the stand-by text. A panel
        // that shows salvos gets its iPanelCurrent updated but keeps its display.
        for (int p = 0; p < count; ++p) {
            Panel &panel = panels[static_cast<size_t>(p)];
            const int k = findRouted(p, panel.iPanelInput);
            if (k < 0)
                continue;
            panel.iPanelCurrent = static_cast<qint16>(k);
            if (showsSalvos(p))
                continue;
            DisplayPanel &c = panel.controls;
            c.lblCurrentInput.caption = CodePage::decode(panel.sPanelSource(k));
            c.cmboSourceSelect.listIndex = listIndexOfRow(p, panel.iPanelPreset);
            c.lblPreset.caption = standByText(p);
        }
        // Cleared so that a map change alone does not rebuild the indexes and lists below.
        changed = false;
    }
    if (reloadPanel >= 0)
        LoadInputCombo(reloadPanel);

    // Names: read again when the file changed.
    const auto alpha = NF::locateKind(v.sServerPath, NF::kAlpha, NF::kAlphaExtended);
    if (!alpha)
        return noFilePath();
    const QString alphaStamp = NF::modificationStamp(alpha->path);
    // The stamps are compared without regard to case.
    if (alphaStamp.compare(v.sAlphaFileDate, Qt::CaseInsensitive) != 0 || !v.bFilesRead) {
        const auto data = NF::readAll(alpha->path);
        if (!data)
            return noFilePath();
        bool emptyCounts = false;
        if (!NF::readAlpha(*data, alpha->extended, v, &emptyCounts)) {
            if (emptyCounts)
                return; // a switcher without sources or destinations: wait for the next file
            // Called only to log the refusal; its result is not used.
            accepted(false, alpha->path);
            return noFilePath();
        }
        v.sAlphaFileDate = alphaStamp;
        redimensionPanelTables(panels, v.iNumInputs);
        changed = true;
    }
    if (changed) {
        // Rebuild_Index covers the inputs and outputs together, after the names are read.
        if (!v.Rebuild_Index())
            return noFilePath();
        // Every list is rebuilt here and now: none is left for later.
        for (Panel &panel : panels)
            panel.listDue = false;
        // The flags were cleared just before, so this can turn the timer off unless the link-up
        // refresh is running.
        updateListTimer();
        for (int p = 0; p < count; ++p) {
            Panel &panel = panels[static_cast<size_t>(p)];
            if (validOutput(v, panel.iPanelOutput)) {
                const int j = outputPosition(v, panel.iPanelOutput);
                if (j >= 0)
                    panel.iPanelOutputIndex = static_cast<qint16>(j);
                // Only panels with a valid output get their list reloaded.
                LoadInputCombo(p);
            } else {
                badChannel = panel.iPanelOutput;
                panel.iPanelOutput = 0;
            }
        }
        for (int p = 0; p < count; ++p) {
            bool ok = false;
            const int routed = routedSource(p, &ok);
            if (!ok)
                return noFilePath();
            const int k = findRouted(p, routed);
            if (k < 0)
                continue;
            Panel &panel = panels[static_cast<size_t>(p)];
            panel.iPanelCurrent = static_cast<qint16>(k);
            // After a loss of the server the stand-by sources start afresh.
            if (v.bServerLost)
                panel.iPanelPreset = static_cast<qint16>(k);
            LabelPanel(p);
        }
        // Cleared so that the check further down sees only an inhibit change.
        changed = false;
    }

    // Inhibits: read again when the file changed.
    const auto inhibit = NF::locateKind(v.sServerPath, NF::kInhibit, NF::kInhibitExtended);
    if (!inhibit)
        return noFilePath();
    const QString inhibitStamp = NF::modificationStamp(inhibit->path);
    if (inhibitStamp.compare(v.sInhibitFileDate, Qt::CaseInsensitive) != 0 || !v.bFilesRead) {
        // The bytes are read into a buffer member that is reused from poll to poll.
        if (!NF::readAllInto(inhibit->path, m_inhibitBytes)
            || !accepted(NF::readInhibits(m_inhibitBytes, inhibit->extended, v), inhibit->path))
            return noFilePath();
        v.sInhibitFileDate = inhibitStamp;
        changed = true;
    }

    // A bad channel is reported in place of the staged list rebuild, which this tick then skips.
    if (badChannel >= 0) {
        reportBadChannel(badChannel);
    } else if (changed) {
        rebuildListsInTurns();
    }

    // Status: the server's serial link to the switcher.
    const auto status = NF::locate(v.sServerPath, NF::kStatus);
    if (!status)
        return noFilePath();
    const QString statusStamp = NF::modificationStamp(*status);
    if (statusStamp.compare(v.sStatusFileDate, Qt::CaseInsensitive) != 0 || !v.bFilesRead) {
        const auto data = NF::readAll(*status);
        if (!data || !accepted(NF::readStatus(*data, v), *status))
            return noFilePath();
        v.sStatusFileDate = statusStamp;
    }
    // This is the first full poll after start or after a loss.
    if (!v.bFilesRead) {
        statusText[0] = v.sServerPath;
        // Back from a loss: the switcher link is no longer reported down.
        if (v.bServerLost)
            statusText[1] = kHint;
    }
    // The loss count and flags are reset only when every section has passed.
    v.bFilesRead = true;
    v.iNoFileCount = 0;
    v.bServerLost = false;
    // The caption is set only when the switcher-link state and the caption disagree.
    if (v.byServerStatus == 1 && caption != Texts::kTitleConnected)
        caption = Texts::kTitleConnected;
    else if (v.byServerStatus != 1 && caption == Texts::kTitleConnected)
        caption = Texts::kTitleNotConnected;
}

void frmMain::noFilePath()
{
    // The count stops at the largest qint32 and cannot wrap.
    if (v.iNoFileCount < std::numeric_limits<qint32>::max())
        ++v.iNoFileCount;
    // Example: with iTimeOutCount 500, the 500th failing tick in a row declares the loss. Earlier
    // ticks only count.
    if (v.iNoFileCount < v.iTimeOutCount)
        return;
    // Once the server is lost, later failures stay silent until a successful poll clears
    // bServerLost.
    if (v.bServerLost)
        return;
    // After the loss the count starts from 0 again.
    v.iNoFileCount = 0;
    v.bServerLost = true;
    v.bFilesRead = false;
    caption = Texts::kTitleNotConnected;
    statusText[1] = u"Serial Link (NC) "_s;
    statusText[0] = u"No Server Detected "_s;
    op.message(u"Error Reading VEQ Server Network Data Files!\r\r"_s
            + u"Please verify the VEQ Server Software is running "_s
            + u"and that the network connection\r"_s
            + u"to that computer is functional. Until the Server connection "_s
            + u"is reestablished this\r"_s + u"software control panel will not function."_s,
        u"Error Reading Network Files"_s, Operator::Icon::Critical);
}
