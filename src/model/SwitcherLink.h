#pragma once

#include <QString>

// What a link to the switcher's server reports as it learns it. The main window's form
// implements it; the display panels change in these handlers only. The link has already put
// what it learnt into the switcher model (Variables) when it reports.
//
// The TCP/IP link learns in pieces (one table, one take at a time); the file link reads whole
// files and has a few reports of its own, after the shared ones.
class LinkSink
{
public:
    enum class Names { Sources, Destinations, Salvos };

    // How panels take a new route.
    enum class Exchange {
        // Preset exchange on every new source on air; captions follow at the end of the run.
        OnEveryTake,
        // Preset exchange only when the stand-by source is the one that went on air; labels
        // follow at once.
        WhenStandByTaken,
    };

    // New routes for the outputs `first` to `first + count - 1`; count -1 for all outputs.
    struct Routes
    {
        int first = 0;
        int count = -1;
        Exchange exchange = Exchange::OnEveryTake;
        // The single source a take routed, -1 when the crosspoint map says.
        int source = -1;
    };

    // The connection to the server was made or is gone.
    virtual void connectionChanged(bool connected) = 0;
    // The server's link to the switcher came up or went down.
    virtual void linkStateChanged(bool up) = 0;
    // A name table arrived; `indexed` is false when its channel numbers could not all be placed.
    virtual void namesChanged(Names which, bool indexed) = 0;
    // False when a panel's output has no crosspoint record in the map.
    virtual bool routesChanged(const Routes &routes) = 0;
    virtual void inhibitsChanged() = 0;
    virtual void salvosChanged() = 0;
    // Everything the link asked for is here (reported on every poll while so).
    virtual void tablesArrived() = 0;
    // The end of a run of changes, or of a poll: what was left for its end is due now.
    virtual void changesSettled() = 0;
    // The server asks for its password and none is configured.
    virtual void passwordWanted() = 0;

    // Why a connection went down, or could not be made.
    enum class Loss {
        // File, Disconnect; or the link given up for another.
        Operator,
        // The server closed the connection.
        Closed,
        // No answer to the polls past the time-out.
        Silent,
        ConnectFailed,
        // The server closed the connection after the password was given.
        PasswordRefused,
        // File mode: the data files were missing or unreadable past the time-out. They are
        // looked for again at every poll.
        FilesMissing,
    };
    // A connection is on its way.
    virtual void connectionStarted() { }
    // The connection went down (after connectionChanged(false)), or could not be made.
    virtual void connectionLost(Loss) { }

    // --- the file link ---
    // How the panels took a first read of every table.
    enum class Filled {
        Done,
        // A bad channel was reported and the operator did not log in to mend it.
        LoggedOut,
        // A panel's output has no crosspoint record.
        NoRecord,
    };
    // Every table was read whole: the panels show them now. A panel whose output the switcher
    // does not have is set to the first, and said at once.
    virtual Filled tablesRead() = 0;
    // The names were read again: every list is rebuilt now and the labels follow; after a loss
    // of the server the stand-by sources start afresh. False as for routesChanged.
    virtual bool namesReread(bool afterLoss) = 0;
    // The inhibits were read again: the lists follow at the end of the poll, over a few turns
    // of the event loop. A panel whose output the switcher does not have, found by the other
    // reports, is set to the first and said at the end of the poll instead.
    virtual void inhibitsReread() = 0;
    // The server's report of its own link to the switcher, as read; `firstRead` at the
    // first read of every table.
    virtual void serverStatusRead(bool switcherLinkUp, bool firstRead) = 0;
    // The data files are back after they were missing or unreadable.
    virtual void serverBack(bool afterLoss) = 0;

protected:
    ~LinkSink() = default;
};

// One way of talking to the switcher's server. The link session makes the one its link mode
// chooses.
class SwitcherLink
{
public:
    virtual ~SwitcherLink() = default;

    // False when the link could not start (said to the operator already).
    virtual bool start() = 0;
    virtual void stop() = 0;
    // The connection to the server is up.
    virtual bool connected() const = 0;
    // One poll, at the poll timer's period.
    virtual void tick() = 0;
    virtual void sendTake(int output, int source) = 0;
    virtual void sendSalvo(int salvo) = 0;
    // A take that will not be confirmed (superseded, timed out, its panel gone) is withdrawn
    // where the link can; nothing is sent again. False when the server has taken it already:
    // its answer is still to come.
    virtual bool withdrawTake(int /*output*/, int /*source*/) { return true; }
    // Every table the link asked the server for has arrived.
    virtual bool tablesComplete() const { return true; }
    // The status bar's first panel while the switcher is available or not.
    virtual QString statusText(bool up) const = 0;
    // Messages the poll left for after it, shown while the poll goes on.
    virtual void showDueMessages() { }
};
