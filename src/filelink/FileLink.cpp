// The file-mode link: reading the server's network data files at start and on every poll.

#include "FileLink.h"

#include "CommandFile.h"
#include "NetworkFiles.h"
#include "model/Diagnostics.h"
#include "model/Operator.h"
#include "model/Variables.h"

#include <limits>

using namespace Qt::StringLiterals;
namespace NF = NetworkFiles;

namespace {

// A data file that is there but whose content the panel refuses: said in the input log.
bool accepted(bool read, const QString &path)
{
    // Logs only on refusal and passes the result through unchanged, so it can wrap a reader call
    // inside a condition.
    if (!read)
        qCInfo(lcInput).noquote() << "data file" << path
                                  << "refused: its content does not fit its form";
    return read;
}

} // namespace

FileLink::FileLink(Variables &vars, Operator &oper, LinkSink &sink)
    : v(vars), op(oper), m_sink(sink)
{ }

// Stores the names stamp only after a successful parse. The output index is rebuilt even when no
// names file is found, and a failed rebuild makes the result false even when the names were read.
bool FileLink::readNamesFile()
{
    bool ok = false;
    if (const auto found = NF::locateKind(v.sServerPath, NF::kAlpha, NF::kAlphaExtended)) {
        // Taken before the read, so a file rewritten during the read can differ from the stored
        // stamp on the next poll.
        const NF::FileStamp stamp = NF::stampOf(found->path);
        const auto data = NF::readAll(found->path);
        if (data && NF::readAlpha(*data, found->extended, v)) {
            namesStamp = stamp;
            m_sink.namesChanged(LinkSink::Names::Sources, true);
            ok = true;
        }
    }
    // The destination index follows the names in every case.
    if (!v.rebuildOutputIndex())
        ok = false;
    return ok;
}

// Runs in a fixed order: names, crosspoint map, inhibits, the sink's tables, then status. The
// first failure shows its message and clears bFilesRead, and only a run that gets through every
// step sets it.
bool FileLink::readServerFiles()
{
    if (v.sServerPath.isEmpty())
        return false;
    // Returns false so that each step can end with return failed(...).
    auto failed = [this](const QString &text) {
        op.message(text, u"Error Reading File"_s, Operator::Icon::Critical);
        v.bFilesRead = false;
        return false;
    };

    if (!readNamesFile())
        return failed(u"Error Reading Alpha Information File!"_s);

    const auto xpt = NF::locateKind(v.sServerPath, NF::kXptMap, NF::kXptMapExtended);
    const auto xptData = xpt ? NF::readAll(xpt->path) : std::nullopt;
    // At start the plain map is read for iNumOutputs destinations, while a poll reads it for
    // kPlainChannels.
    if (!xptData || !NF::readXptMap(*xptData, xpt->extended, v.iNumOutputs, v, &mapChangeByte))
        return failed(u"Error Reading Crosspoint Map Information File!"_s);

    const auto inhibit = NF::locateKind(v.sServerPath, NF::kInhibit, NF::kInhibitExtended);
    const NF::FileStamp inhibitStamp = inhibit ? NF::stampOf(inhibit->path) : NF::FileStamp();
    const auto inhibitData = inhibit ? NF::readAll(inhibit->path) : std::nullopt;
    if (!inhibitData || !NF::readInhibits(*inhibitData, inhibit->extended, v))
        return failed(u"Error Reading Inhibit File!"_s);
    // Stored before the input index is rebuilt, so a failed rebuild still leaves this stamp in
    // place.
    inhibitsStamp = inhibitStamp;
    if (!v.rebuildInputIndex())
        return failed(u"Error Reading Inhibit File!"_s);

    switch (m_sink.tablesRead()) {
    case LinkSink::Filled::Done:
        break;
    case LinkSink::Filled::LoggedOut:
        // Ends without a message and leaves bFilesRead as it was.
        return false;
    case LinkSink::Filled::NoRecord:
        return failed(u"Error Sorting Labels!"_s);
    }

    const auto status = NF::locate(v.sServerPath, NF::kStatus);
    const auto statusData = status ? NF::readAll(*status) : std::nullopt;
    if (!statusData || !NF::readStatus(*statusData, serverStatus))
        return failed(u"Error Reading Status Information File!"_s);
    m_sink.serverStatusRead(serverStatus == 1, true);
    v.bFilesRead = true;
    return true;
}

// Any missing or refused file sends the tick to noFilePath and ends it. While bFilesRead is false,
// every file is reread whatever its stamp, and m_changesSeen counts each reread.
void FileLink::filePollTick()
{
    if (v.sServerPath.isEmpty())
        return;

    // Crosspoint map: its change byte tells whether it changed.
    const auto xpt = NF::locateKind(v.sServerPath, NF::kXptMap, NF::kXptMapExtended);
    // Only the change byte is read on each poll. The whole map is read only when that byte differs
    // from the one stored.
    const auto changeByte = xpt ? NF::readFirstByte(xpt->path) : std::nullopt;
    if (!changeByte)
        return noFilePath();
    if (*changeByte != mapChangeByte || !v.bFilesRead) {
        ++m_changesSeen;
        const auto xptData = NF::readAll(xpt->path);
        // readXptMap updates mapChangeByte only when the map is accepted, so a refused map is
        // tried again on the next poll.
        if (!xptData
            || !accepted(
                NF::readXptMap(*xptData, xpt->extended, NF::kPlainChannels, v, &mapChangeByte),
                xpt->path))
            return noFilePath();
        LinkSink::Routes routes;
        routes.exchange = LinkSink::Exchange::WhenStandByTaken;
        if (!m_sink.routesChanged(routes))
            return noFilePath();
    }

    // Names: read again when the file changed. A names file that declares no sources or no
    // destinations is not applied; the server is still watched through the status file.
    const auto alpha = NF::locateKind(v.sServerPath, NF::kAlpha, NF::kAlphaExtended);
    if (!alpha)
        return noFilePath();
    bool namesUsable = true;
    const NF::FileStamp alphaStamp = NF::stampOf(alpha->path);
    if (alphaStamp != namesStamp || !v.bFilesRead) {
        ++m_changesSeen;
        const auto data = NF::readAll(alpha->path);
        if (!data)
            return noFilePath();
        // When readAlpha reports zero counts, namesStamp stays unchanged, so the file is reread on
        // every poll. Inhibits and changesSettled are skipped, and the status is still read, but
        // bFilesRead is not set.
        bool emptyCounts = false;
        if (NF::readAlpha(*data, alpha->extended, v, &emptyCounts)) {
            namesStamp = alphaStamp;
            m_sink.namesChanged(LinkSink::Names::Sources, true);
            if (!v.rebuildIndexes() || !m_sink.namesReread(lossReported))
                return noFilePath();
        } else if (emptyCounts) {
            namesUsable = false;
        } else {
            accepted(false, alpha->path);
            return noFilePath();
        }
    }

    if (namesUsable) {
        // Inhibits: read again when the file changed.
        const auto inhibit = NF::locateKind(v.sServerPath, NF::kInhibit, NF::kInhibitExtended);
        if (!inhibit)
            return noFilePath();
        const NF::FileStamp inhibitStamp = NF::stampOf(inhibit->path);
        if (inhibitStamp != inhibitsStamp || !v.bFilesRead) {
            ++m_changesSeen;
            // Reads into a member buffer that is reused from poll to poll.
            if (!NF::readAllInto(inhibit->path, m_inhibitBytes)
                || !accepted(NF::readInhibits(m_inhibitBytes, inhibit->extended, v), inhibit->path))
                return noFilePath();
            inhibitsStamp = inhibitStamp;
            m_sink.inhibitsReread();
        }
        m_sink.changesSettled();
    }

    // Status: the server's serial link to the switcher.
    const auto status = NF::locate(v.sServerPath, NF::kStatus);
    if (!status)
        return noFilePath();
    const NF::FileStamp statusNow = NF::stampOf(*status);
    if (statusNow != statusStamp || !v.bFilesRead) {
        ++m_changesSeen;
        const auto data = NF::readAll(*status);
        if (!data || !accepted(NF::readStatus(*data, serverStatus), *status))
            return noFilePath();
        statusStamp = statusNow;
    }
    // Reset only once every file needed on this tick has been found and accepted.
    missedPolls = 0;
    // Without names the switcher is not known: the tables count as read once they are.
    if (!namesUsable)
        return;
    if (!v.bFilesRead)
        m_sink.serverBack(lossReported);
    v.bFilesRead = true;
    lossReported = false;
    m_sink.serverStatusRead(serverStatus == 1, false);
}

// Counts consecutive failed polls, capped so the count cannot overflow. With iTimeOutCount 3, the
// third miss in a row reports the loss, and any count of 1 or less reports on the first miss.
// After that, no further loss is reported until a full poll clears lossReported.
void FileLink::noFilePath()
{
    if (missedPolls < std::numeric_limits<qint32>::max())
        ++missedPolls;
    if (missedPolls < v.iTimeOutCount)
        return;
    if (lossReported)
        return;
    missedPolls = 0;
    lossReported = true;
    v.bFilesRead = false;
    m_sink.connectionLost(LinkSink::Loss::FilesMissing);
    m_lossDue = true;
}

// m_lossShown is true only while op.message runs, so a call reached from inside that message
// returns at once.
void FileLink::showDueMessages()
{
    // Once per loss, and never one over another: a loss and a return while the message is
    // still up leave it at the one.
    if (!m_lossDue || m_lossShown)
        return;
    m_lossDue = false;
    m_lossShown = true;
    op.message(u"Error Reading VEQ Server Network Data Files!\r\r"_s
            + u"Please verify the VEQ Server Software is running "_s
            + u"and that the network connection\r"_s
            + u"to that computer is functional. Until the Server connection "_s
            + u"is reestablished this\r"_s + u"software control panel will not function."_s,
        u"Error Reading Network Files"_s, Operator::Icon::Critical);
    m_lossShown = false;
}

bool FileLink::connected() const
{
    // Counts as connected only when the files were read and no loss is pending.
    return v.bFilesRead && !lossReported;
}

void FileLink::sendTake(int output, int source)
{
    // The command file takes input first, so source goes before output here.
    if (!writeTakeCommand(v.sServerPath, source, output))
        op.message(u"Error Sending Crosspoint Command To Server!"_s, u"Command Error"_s,
            Operator::Icon::Critical);
}

bool FileLink::withdrawTake(int output, int source)
{
    // Only PickedUp gives false. Withdrawn, OtherTake and Failed all give true.
    return withdrawTakeCommand(v.sServerPath, source, output) != Withdrawal::PickedUp;
}
