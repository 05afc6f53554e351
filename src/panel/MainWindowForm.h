#pragma once

#include "Controls.h"
#include "LinkLight.h"
#include "LinkStatus.h"
#include "Panel.h"
#include "PanelBoard.h"
#include "PanelFeed.h"
#include "TakeFollower.h"
#include "TakeHistory.h"
#include "TakeHistoryForm.h"
#include "TakeRun.h"
#include "TakeTracker.h"
#include "model/ConfigFile.h"
#include "model/SwitcherLink.h"
#include "model/Texts.h"
#include "session/LinkSession.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct Variables;
class Operator;

// The main window's form: the display panels, the panel holder, the scroll bar, menus, status
// bar and timers as state, with the handlers and routines that change them. It follows the link
// session's events: what the link learns reaches the panels through those handlers.
class MainWindowForm final :
    public SwitcherEvents,
    private PanelBoard::Window,
    private PanelFeed::Window
{
public:
    // Layout constants, twips.
    static constexpr int kFirstLeft = 240;
    static constexpr int kFirstTop = 360;
    static constexpr int kPanelWidth = 2415;
    static constexpr int kPanelHeight = 1815;
    static constexpr int kColumnPitch = 2760;
    static constexpr int kRowPitch = 2160;
    static constexpr int kStatusBarHeight = 375;
    static constexpr int kMinWidth = 3255;
    static constexpr int kMinHeight = 3400;
    static constexpr int kMaxRows = 15;
    static constexpr int kScrollBarWidth = 255;
    static constexpr int kStartWidth = 8775;
    // The window's height outside the panels' area as the layout counts it: title and menu bar,
    // borders and status bar. Large text leaves it as it is.
    static constexpr int kChromeHeight = 1125;
    // Large text: the panels, their places and their fonts half as large again.
    static constexpr int kLargeTextPercent = 150;
    // The program's own help file, in the program's directory.
    static constexpr const char *kHelpFile = "orbisel-help.html";

    MainWindowForm(Variables &v, Operator &op);

    Variables &v;
    Operator &op;

    // --- the link ---
    LinkSession session {v, op};
    // The connection to the Server Module; none until the program attaches a real one.
    void setSocket(SwitcherSocket &socket) { session.setSocket(socket); }

    // Every take followed to its end, and the session's route changes.
    TakeFollower takes {v, session, board};
    // The take history window.
    TakeHistoryForm history {v, takes.tracker};
    // The log, once a record was written to it.
    TakeLog *takeLog() const { return takes.takeLog(); }

    // --- window ---
    QString caption = Texts::kTitle;
    int top = 1750;
    int left = 600;
    int width = kStartWidth;
    int height = 3400;
    bool minimized = false;
    // Title bar, menu bar and borders: the window's outer size less its inner area. The ui
    // layer keeps these to what the real window has.
    int nonClientWidth = 120;
    int nonClientHeight = 750;
    bool stayOnTop = false;
    bool closeRequested = false;

    int scaleWidth() const { return width - nonClientWidth; }
    int scaleHeight() const { return height - nonClientHeight; }

    // --- controls ---
    PictureBox panelHolder;
    ScrollBar scrollBar;
    // The display panels and what the operator does on them.
    PanelBoard board {v, op, session, takes, feed, *this};
    // Element i is panel i, all of it.
    std::vector<Panel> &panels = board.panels;
    // The panels following the switcher.
    PanelFeed feed {v, op, session, board.panels, *this};
    // The link at a glance.
    LinkLight light {session, takes.tracker, board.panels};

    MenuItem fileMenu {QStringLiteral("&File")};
    // Connecting is for the TCP/IP link only: start-up and the setup screen enable it.
    MenuItem connectItem {QStringLiteral("&Connect"), false};
    MenuItem setupItem {QStringLiteral("&Setup")};
    MenuItem exitItem {QStringLiteral("E&xit")};
    MenuItem viewMenu {QStringLiteral("&View")};
    MenuItem takeHistoryItem {QStringLiteral("Take &History")};
    MenuItem largeTextItem {QStringLiteral("&Large Text")};
    MenuItem helpMenu {QStringLiteral("&Help")};
    MenuItem contentsItem {QStringLiteral("&Contents")};
    MenuItem aboutItem {QStringLiteral("&About")};

    // Status bar panels 1 to 3 (index 0 to 2); the third is the clock, kept by the widget.
    std::array<QString, 3> statusText;
    std::array<QString, 3> statusDescription;
    // A note of our own beside them: a take not confirmed, a log that cannot be written.
    QString statusNote;

    // Polls the link in use: the network data files at the refresh rate, or the Server Module
    // at its poll period.
    Timer pollTimer;

    // --- events ---
    void onLoad();
    // The window's first showing raises its resize sequence.
    void Show();
    void onResize();
    void onUnload();
    void onScrolled();
    // The keyboard focus went into panel i: scroll it into view.
    void panelFocused(int i);
    void onExitClicked();
    void onPollTimer();

    // --- the window's shell ---
    void onHelpContentsClicked();
    void onTakeHistoryClicked();
    // Turns large text on or off: the panels are laid out again for the window as it is.
    void onLargeTextClicked();
    void onAboutClicked();
    void onSetupClicked();
    // The real window was moved or sized by the operator or the window system.
    void windowMoved(int topTwips, int leftTwips);
    void windowResized(int widthTwips, int heightTwips);

    // --- start-up and shutdown ---
    void initialise();
    void shutDown();

    // --- display panels ---
    // Creates panel i, the next one: a Control panel hiding inhibits, on the destination with
    // channel 0, its controls copied from panel 0's.
    void createPanel(int i);
    // Removes a panel; the ones after it move up. The index is corrected when it no longer
    // names a panel. The last panel stays.
    void removePanel(qint16 &panel);
    void labelPanel(int i) override;
    void updateScrollBar();
    // The size the panels are drawn at, in percent of the legacy size.
    int textScalePercent() const;
    // A length of the panels' layout at that size.
    int scaled(int twips) const;

    void onConnectClicked();

    // --- SwitcherEvents: what the link learns ---
    void connectionChanged(bool connected) override;
    void linkStateChanged(bool up) override;
    void passwordWanted() override;
    void serverStatusRead(bool switcherLinkUp, bool firstRead) override;
    void connectionLost(Loss why) override;
    void serverBack(bool afterLoss) override;

    // --- the window's settings ---
    // Reads the configuration file and lays the window and its panels out as it says. False
    // when it could not be read whole, or names neither a server directory nor TCP/IP mode.
    bool loadSettings();
    // What the configuration file keeps of the window now.
    WindowSettings windowSettings() const;
    // Writes the configuration file now; false, with the reason, when it could not be.
    bool saveSettings(QString *why = nullptr) override;
    // Outer size in twips; each runs the window's resize sequence, as a real window would.
    void setWindowWidth(int twips);
    void setWindowHeight(int twips);
    // Always-on-top state: -1 above other windows, -2 not.
    void applyZOrder(qint32 insertAfter);
    int panelCount() const { return static_cast<int>(panels.size()); }
    // One panel per entry, with its settings: panels missing are created, panels beyond the
    // list removed from the end, and those that stay keep what they show.
    void setPanels(const std::vector<PanelSettings> &settings);
    void showSwitcherAvailable(bool connected);
    void arrangePanels();

private:
    // --- PanelFeed::Window ---
    void reportBadChannel(int channel) override;
    void panelsLoaded() override;
    void tablesShown() override;
    void watchPanelOutputs() override;

    // --- PanelBoard::Window ---
    void setNote(const QString &note) override;

    bool m_inTick = false;
    void configuredStart();
    // The login in its ordinary mode; true when the operator logged in.
    bool askLogin();
    // The setup screen, started afresh.
    void openSetupScreen();
    void unconfiguredStart();
    void showNoSystem(DisplayPanel &panel);
    static DisplayPanel firstPanelDefinition();
};
