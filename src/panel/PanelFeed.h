#pragma once

#include "Panel.h"
#include "TakeRun.h"
#include "model/Timer.h"
#include "session/SwitcherEvents.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct Variables;
class Operator;
class LinkSession;

// The panels following the switcher: names, routes and inhibits reach each panel's source
// table, list and labels here, in the order and turns the links report them. Long work (every
// list of a large switcher) goes on over several turns of the event loop.
class PanelFeed final : public SwitcherEvents
{
public:
    // What the feed asks of the window around the panels.
    class Window
    {
    public:
        // Panel p's place, caption, colours and controls as the layout has them.
        virtual void labelPanel(int p) = 0;
        // A panel's output the switcher does not have: said, with the login and setup screen.
        virtual void reportBadChannel(int channel) = 0;
        // Every panel is filled after the TCP/IP link came up.
        virtual void panelsLoaded() = 0;
        // The file link's first read is on the panels.
        virtual void tablesShown() = 0;
        // Panels may have moved to other outputs: the take follower watches theirs.
        virtual void watchPanelOutputs() = 0;

    protected:
        ~Window() = default;
    };

    PanelFeed(Variables &v, Operator &op, LinkSession &session, std::vector<Panel> &panels,
        Window &window);

    // Goes on rebuilding the source lists that new inhibits or a link-up left for later.
    Timer listRebuildTimer {false, 0};
    // How long one tick may rebuild source lists before it leaves the rest to the next turn of
    // the event loop (after the first kListsAtOnce); 0 rebuilds them all at once.
    int listSliceMs = 10;
    static constexpr int kListsAtOnce = 8;
    void onListRebuildTimer();

    // Panel p's table sorted by name (and inhibits, when it hides them), its list filled again
    // and its labels set to what is routed.
    void loadSourceList(int p);
    void sortByInhibits(int p);
    // The link-up refresh is under way: a panel made now is refreshed with the others.
    bool linkUpRunning() const { return m_linkUpRunning; }
    // The link is down or came up again: the refresh under way stops.
    void stopLinkUpRefresh();

    // --- SwitcherEvents ---
    void connectionChanged(bool connected) override;
    void linkStateChanged(bool up) override;
    void namesChanged(Names which, bool indexed) override;
    bool routesChanged(const Routes &routes) override;
    void inhibitsChanged() override;
    void tablesArrived() override;
    void changesSettled() override;
    Filled tablesRead() override;
    bool namesReread(bool afterLoss) override;
    void inhibitsReread() override { m_inhibitsReread = true; }

private:
    Variables &v;
    Operator &op;
    LinkSession &m_session;
    std::vector<Panel> &panels;
    Window &m_window;

    int panelCount() const;

    // The order of the switcher's sources by name, shared by every panel's table: kept while
    // the names are the same.
    struct SourceOrder
    {
        int ordered = -1; // rows sorted; the OFF row of a type 1301 switcher is not
        std::vector<QByteArray> names;
        std::vector<QString> text; // decoded names
        std::vector<int> rankPlain; // rank of each row by its name
        std::vector<int> rankMarked; // rank of each row by its name marked hidden
    };
    mutable SourceOrder m_sourceOrder;
    std::vector<int> m_sortSlots;
    const SourceOrder &sourceOrder() const;
    // Fills panel p's source table; returns, for each row, the source it came from.
    std::vector<int> sortSources(int p);

    // A panel set to an output the switcher does not have goes to the first; the channel it
    // had is said at the end of the poll.
    int m_badChannel = -1;
    bool m_inhibitsReread = false;
    bool m_outputsWatched = false;
    // The file link's preset exchange over every panel.
    bool exchangeWhenStandByTaken();
    // Shows a newly routed source on panel p (table row k), with preset exchange.
    // The labels and the list's stand-by entry follow at the end of the run of changes
    // (showDueCaptions): a burst of takes on one output then writes them once, not per take.
    void showRouted(int p, int k);
    void showDueCaptions();
    bool m_anyCaptionDue = false;
    // The takes of the run under way, shown at its end.
    TakeRun m_takeRun;
    void showTakes();

    void rebuildAllLists();
    // Every panel's list is rebuilt: as many as the slice allows now, the rest at the next
    // turns of the event loop. Until then a panel keeps its old list and the table behind it.
    void rebuildListsInTurns();
    void rebuildDueLists();
    bool anyListDue() const;
    // The link-up refresh, panel by panel in turns as well, while it runs.
    bool m_linkUpRunning = false;
    void refreshPanelsOnLinkUp();
    void continueLinkUpRefresh();
    void loadPanelOnLinkUp(int p);
    void updateListTimer();
};
