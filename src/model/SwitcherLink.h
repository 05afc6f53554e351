#pragma once

#include <QString>

// What a link to the switcher's server reports as it learns it. The main window's form
// implements it; the display panels change in these handlers only. The link has already put
// what it learnt into the switcher model (Variables) when it reports.
class LinkSink
{
public:
    enum class Names { Sources, Destinations, Salvos };

    // How panels take a new route.
    enum class Exchange {
        // Preset exchange on every new source on air; captions follow at the end of the run.
        OnEveryTake,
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
    virtual void routesChanged(const Routes &routes) = 0;
    virtual void inhibitsChanged() = 0;
    virtual void salvosChanged() = 0;
    // Everything the link asked for is here (reported on every poll while so).
    virtual void tablesArrived() = 0;
    // The end of a run of changes: what was left for its end is due now.
    virtual void changesSettled() = 0;
    // The server asks for its password and none is configured.
    virtual void passwordWanted() = 0;

protected:
    ~LinkSink() = default;
};

// One way of talking to the switcher's server. The form uses the one its link mode chooses.
class SwitcherLink
{
public:
    virtual ~SwitcherLink() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    // One poll, at the poll timer's period.
    virtual void tick() = 0;
    virtual void sendTake(int output, int source) = 0;
    virtual void sendSalvo(int salvo) = 0;
    // Every table the link asked the server for has arrived.
    virtual bool tablesComplete() const { return true; }
    // The status bar's first panel while the switcher is available or not.
    virtual QString statusText(bool up) const = 0;
};
