#pragma once

#include "Controls.h"
#include "Panel.h"
#include "TakeFollower.h"
#include "model/Timer.h"

#include <QString>

#include <optional>
#include <vector>

struct Variables;
class Operator;
class LinkSession;
class PanelFeed;

// The display panels, in their order, each with an id that lasts while it exists wherever it
// moves; and what the operator does on them: choosing a stand-by source, TAKE, the lock, take
// back, and salvo mode on the first panel. Takes go out through the link session; what became
// of them comes back from the take follower.
class PanelBoard final : public TakeFollower::Listener
{
public:
    // What the board asks of the window around the panels.
    class Window
    {
    public:
        // Panel p's place, caption, colours and controls as the layout has them.
        virtual void labelPanel(int p) = 0;
        // The settings saved now; false, with the reason, when they could not be.
        virtual bool saveSettings(QString *why) = 0;
        // The status bar's note: a take not taken, something not saved.
        virtual void setNote(const QString &note) = 0;

    protected:
        ~Window() = default;
    };

    // The TAKE caption's place, and the wider one "LOCKED" takes left of the button.
    static constexpr int kTakeCaptionLeft = 1360;
    static constexpr int kTakeCaptionWidth = 495;
    static constexpr int kLockedCaptionLeft = 1080;
    static constexpr int kLockedCaptionWidth = 780;

    PanelBoard(Variables &v, Operator &op, LinkSession &session, TakeFollower &takes,
        PanelFeed &feed, Window &window);

    // The display panels, from 0 up without gaps.
    std::vector<Panel> panels;
    int panelCount() const;
    // A new panel with its controls, an id of its own and the switcher's number of source rows.
    Panel newPanel(const DisplayPanel &controls, bool linkUpDue);
    void add(Panel panel);
    // The panel goes, and its pending take ends with it; the ones after it move up. The last
    // panel stays.
    void remove(int at);
    // The panel with this id, -1 when it is gone.
    int panelIndex(quint32 id) const;
    // The outputs the panels show, in their order.
    std::vector<int> outputs() const;

    // --- source selection and TAKE, panel i ---
    void onStandByClicked(int i);
    void onSourceChosen(int i, int listIndex);
    void onSourceListFocusLost(int i);
    // A key or mouse press on TAKE arms its click.
    void onTakePressed(int i);
    void onTakeClicked(int i);
    // Hides the open source list and shows its panel's stand-by label again.
    void closeOpenList();

    // --- a panel's own actions: lock and take back ---
    // What a panel's context menu offers.
    struct PanelMenu
    {
        MenuItem lock;
        MenuItem takeBack;
    };
    PanelMenu panelMenu(int i) const;
    // Locks Control panel i against takes, or unlocks it; the lock is saved at once.
    void onLockClicked(int i);
    // Puts the source that was on air before panel i's last confirmed take on stand-by and,
    // when `take`, takes it as TAKE would. From the keyboard only the panel's TAKE routes it.
    // False when nothing was put on stand-by.
    bool onTakeBackClicked(int i, bool take);
    bool canTakeBack(int i) const;
    // The panel an arrow key moves to from panel i: the next or previous one along the row
    // (dx), or the one in the same column a row below or above (dy); -1 when there is none.
    int neighbourPanel(int i, int dx, int dy) const;
    // Panel p shows whether it is locked.
    void showLock(int p);

    // --- salvo mode, on panel 0 ---
    MenuItem salvoModeItem {QStringLiteral("Salvo &Mode")};
    // Shows a salvo's result for a second, then returns to crosspoint mode.
    Timer salvoMessageTimer {false, 1000};
    void onSalvoModeClicked();
    void showFirstSalvo();
    void showSalvoKeys();
    void onSalvoMessageTimer();

    // --- TakeFollower::Listener ---
    void takeChanged(const TakeTracker::Record &record) override;
    void takeLogFailed(const QString &why) override;

private:
    Variables &v;
    Operator &op;
    LinkSession &m_session;
    TakeFollower &m_takes;
    PanelFeed &m_feed;
    Window &m_window;
    quint32 m_lastPanelId = 0;
    // The panel whose take the status bar's note is about, 0 for none.
    quint32 m_notePanel = 0;
    // TAKE was pressed on a panel and its click is still to come.
    bool m_takeArmed = false;

    // Panel p's stand-by source goes on air, with every rule of TAKE.
    void takeStandBy(int p);
    // Panel p shows its take's state: pending, not taken, or neither.
    void showTakeState(int p);
    // The operator acted on panel p: a "not taken" there has been seen.
    void clearNotTaken(int p);
    // TAKE on panel 0 in salvo mode.
    void salvoTake();
    // The key of a salvo, when the key table holds it.
    std::optional<int> salvoKey(int salvo) const;
};
