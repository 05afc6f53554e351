#pragma once

#include "model/SwitcherLink.h"

#include <QtGlobal>

// What the link session tells whatever follows the switcher: the panels, the take tracker, the
// link light. Every subscriber hears every event and overrides those it follows; the session
// makes them from what its link reports, whichever link that is.
class SwitcherEvents
{
public:
    using Names = LinkSink::Names;
    using Routes = LinkSink::Routes;
    using Exchange = LinkSink::Exchange;
    using Loss = LinkSink::Loss;
    using Filled = LinkSink::Filled;

    // Why a route changed on an output.
    enum class RouteCause : quint8 {
        // The server reported one take.
        Take,
        // The crosspoint map was read or sent again.
        Map,
        // The first map after the link came up: the start, or a reconnect.
        Refresh,
    };
    // A new source on an output. `before` is -1 when what was on air is not known.
    struct RouteChange
    {
        int output = -1;
        int before = -1;
        int source = -1;
        RouteCause cause = RouteCause::Map;
    };
    // A take about to go out: the panel (by its lasting id, and its number now), where to and
    // what, and what was on air before it.
    struct Take
    {
        quint32 panel = 0;
        int panelNumber = -1;
        int output = -1;
        int source = -1;
        int before = -1;
    };

    // --- the switcher as the links learn it; the model holds it already ---
    virtual void connectionStarted() { }
    virtual void connectionChanged(bool /*connected*/) { }
    virtual void connectionLost(Loss) { }
    virtual void linkStateChanged(bool /*up*/) { }
    virtual void namesChanged(Names, bool /*indexed*/) { }
    // False when a panel's output has no crosspoint record in the map.
    virtual bool routesChanged(const Routes &) { return true; }
    virtual void inhibitsChanged() { }
    virtual void salvosChanged() { }
    virtual void tablesArrived() { }
    virtual void changesSettled() { }
    virtual void passwordWanted() { }
    // The data files read whole, read again, or lost; see LinkSink.
    virtual Filled tablesRead() { return Filled::Done; }
    virtual bool namesReread(bool /*afterLoss*/) { return true; }
    virtual void inhibitsReread() { }
    virtual void serverStatusRead(bool /*switcherLinkUp*/, bool /*firstRead*/) { }
    virtual void serverBack(bool /*afterLoss*/) { }

    // --- what the session adds ---
    // Every route change on every output, each take of a burst on its own, after the panels
    // heard of it.
    virtual void routeChanged(const RouteChange &) { }
    // A take is about to go out on the link.
    virtual void takeSent(const Take &) { }
    virtual void salvoSent(int /*salvo*/) { }
    // A poll is over: time-outs fall due.
    virtual void polled() { }

protected:
    ~SwitcherEvents() = default;
};
