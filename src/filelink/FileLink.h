#pragma once

#include "NetworkFiles.h"
#include "model/SwitcherLink.h"

#include <QByteArray>
#include <QString>

struct Variables;
class Operator;

// The file-mode link: the server's network data files in a shared directory, read at start
// and on every poll when they changed, and takes asked for by command files written there.
// What the files say goes into the switcher model, then to the sink.
class FileLink : public SwitcherLink
{
public:
    FileLink(Variables &v, Operator &op, LinkSink &sink);

    // --- session ---
    // The crosspoint map's change byte, as last read.
    quint8 mapChangeByte = 0;
    // When the names, inhibit and status files last changed, as last read.
    NetworkFiles::FileStamp namesStamp;
    NetworkFiles::FileStamp inhibitsStamp;
    NetworkFiles::FileStamp statusStamp;
    // The server's status byte: 1 while its link to the switcher is up.
    quint8 serverStatus = 0;
    // Polls in a row that found a data file missing or unreadable.
    qint32 missedPolls = 0;
    // The loss was reported; it is not reported again until the files are back.
    bool lossReported = false;
    // How many times a poll found a data file changed: the crosspoint map's change byte or a
    // file's stamp. A server that stopped leaves it standing.
    quint64 changesSeen() const { return m_changesSeen; }

    // Reads the names file; false when it is missing or refused.
    bool readNamesFile();
    // Reads every data file and fills the panels; false, after saying which, when one fails.
    bool readServerFiles();
    // One poll of the network data files.
    void filePollTick();

    // --- SwitcherLink ---
    // Reads every data file; polls follow.
    bool start() override { return readServerFiles(); }
    void stop() override { }
    bool connected() const override;
    void tick() override { filePollTick(); }
    void sendTake(int output, int source) override;
    // Salvos are the Server Module's: file mode has none to execute.
    void sendSalvo(int) override { }
    QString statusText(bool) const override { return QStringLiteral("Switcher Link (NC) "); }
    // A take not confirmed in time: its command file, if the server has not picked it up, is
    // removed, so that a server coming back later does not carry out a stale take.
    bool withdrawTake(int output, int source) override;
    void showDueMessages() override;

private:
    Variables &v;
    Operator &op;
    LinkSink &m_sink;
    // The inhibit file's bytes, kept for the memory: that file can be 16 MiB.
    QByteArray m_inhibitBytes;
    // The loss message waits until the poll is over: polling goes on while it is shown.
    bool m_lossDue = false;
    bool m_lossShown = false;
    quint64 m_changesSeen = 0;

    // A poll that found a data file missing or unreadable.
    void noFilePath();
};
