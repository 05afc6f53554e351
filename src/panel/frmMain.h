#pragma once

#include "Controls.h"
#include "LinkStatus.h"
#include "Panel.h"
#include "TakeHistory.h"
#include "TakeRun.h"
#include "TakeTracker.h"
#include "filelink/FileLink.h"
#include "frmTakeHistory.h"
#include "model/MainWindowHost.h"
#include "model/SwitcherLink.h"
#include "model/Texts.h"
#include "tcplink/TcpLink.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct Variables;
class Operator;

// The main window's form: the display panels, the panel holder, the scroll bar, menus, status
// bar and timers as state, with the handlers and routines that change them. The links report
// to it as their sink: what they learn reaches the panels through those handlers.
class frmMain : public MainWindowHost, public LinkSink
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
    // The TAKE caption's place, and the wider one "LOCKED" takes left of the button.
    static constexpr int kTakeCaptionLeft = 1360;
    static constexpr int kTakeCaptionWidth = 495;
    static constexpr int kLockedCaptionLeft = 1080;
    static constexpr int kLockedCaptionWidth = 780;
    // The window's height outside the panels' area as the layout counts it: title and menu bar,
    // borders and status bar. Large text leaves it as it is.
    static constexpr int kChromeHeight = 1125;
    // Large text: the panels, their places and their fonts half as large again.
    static constexpr int kLargeTextPercent = 150;
    // The program's own help file, in the program's directory.
    static constexpr const char *kHelpFile = "orbisel-help.html";

    frmMain(Variables &v, Operator &op);

    Variables &v;
    Operator &op;

    // --- links ---
    TcpLink tcp {v, op, *this};
    FileLink files {v, op, *this};
    // The link in use, as the link mode says.
    SwitcherLink &link();
    const SwitcherLink &link() const;
    // The connection to the Server Module; none until the program attaches a real one.
    void setSocket(SwitcherSocket &socket) { tcp.setSocket(socket); }

    // Every take followed until the server confirms it, and the session's route changes.
    TakeTracker takes;
    // A steady clock in milliseconds, for the takes' time-outs; tests set their own.
    std::function<qint64()> clockMs;
    // The take history window.
    frmTakeHistory history {v, takes};
    // The log, once a record was written to it.
    TakeLog *takeLog() const { return m_takeLog.get(); }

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
    PictureBox picHolder;
    ScrollBar VScroll1;
    // The display panels, from 0 up without gaps; element i is panel i, all of it.
    std::vector<Panel> panels;

    MenuItem mnuFile {QStringLiteral("&File")};
    // Connecting is for the TCP/IP link only: start-up and the setup screen enable it.
    MenuItem mnuConnect {QStringLiteral("&Connect"), false};
    MenuItem mnuSetup {QStringLiteral("&Setup")};
    MenuItem mnuSalvoMode {QStringLiteral("Salvo &Mode")};
    MenuItem mnuExit {QStringLiteral("E&xit")};
    MenuItem mnuView {QStringLiteral("&View")};
    MenuItem mnuTakeHistory {QStringLiteral("Take &History")};
    MenuItem mnuLargeText {QStringLiteral("&Large Text")};
    MenuItem mnuHelp {QStringLiteral("&Help")};
    MenuItem mnuContents {QStringLiteral("&Contents")};
    MenuItem mnuAbout {QStringLiteral("&About")};

    // Status bar panels 1 to 3 (index 0 to 2); the third is the clock, kept by the widget.
    std::array<QString, 3> statusText;
    std::array<QString, 3> statusDescription;
    // A note of our own beside them: a take not confirmed, a log that cannot be written.
    QString statusNote;
    // The link at a glance: a light of the state's colour and a short reason beside it.
    LinkStatus linkStatus;
    quint32 statusLightColor = 0x808080;
    QString statusReason;

    // Polls the link in use: the network data files at the refresh rate, or the Server Module
    // at its poll period.
    Timer pollTimer;
    Timer tmrSalvoMsg {false, 1000};
    // Goes on rebuilding the source lists that new inhibits or a link-up left for later.
    Timer tmrListRebuild {false, 0};
    // Counts the pause down, a second a tick, before a lost TCP/IP link is connected again.
    Timer tmrReconnect {false, 1000};
    // How long one poll tick may rebuild source lists before it leaves the rest to the next
    // turn of the event loop (after the first kListsAtOnce); 0 rebuilds them all at once.
    int listSliceMs = 10;
    static constexpr int kListsAtOnce = 8;

    // --- events ---
    void Form_Load();
    // The window's first showing raises its resize sequence.
    void Show();
    void Form_Resize();
    void Form_Unload();
    void VScroll1_Change();
    // The keyboard focus went into panel i: scroll it into view.
    void panelFocused(int i);
    void mnuExit_Click();
    void pollTimer_Timer();

    // --- source selection and TAKE, panel i ---
    void lblPreset_Click(int i);
    void cmboSourceSelect_Click(int i, int listIndex);
    void cmboSourceSelect_LostFocus(int i);
    // A key or mouse press on TAKE arms its click.
    void cmdTake_Pressed(int i);
    void cmdTake_Click(int i);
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
    void mnuLock_Click(int i);
    // Puts the source that was on air before panel i's last confirmed take on stand-by and,
    // when `take`, takes it as TAKE would. From the keyboard only the panel's TAKE routes it.
    // False when nothing was put on stand-by.
    bool mnuTakeBack_Click(int i, bool take);
    bool canTakeBack(int i) const;
    // The panel an arrow key moves to from panel i: the next or previous one along the row
    // (dx), or the one in the same column a row below or above (dy); -1 when there is none.
    int neighbourPanel(int i, int dx, int dy) const;

    // --- salvo mode, on panel 0 ---
    void mnuSalvoMode_Click();
    void DisplayFirstSalvo();
    void DisplaySalvoKeys();
    void tmrSalvoMsg_Timer();
    void tmrListRebuild_Timer();
    void tmrReconnect_Timer();

    // --- the window's shell ---
    // Clicks and focus changes elsewhere in the window close the open source list.
    void Form_LostFocus() { closeOpenList(); }
    void frSourceBox_Click(int) { closeOpenList(); }
    void lblCurrentInput_Click(int) { closeOpenList(); }
    void lblHeading_Click(int) { closeOpenList(); }
    void lblPresetHeading_Click(int) { closeOpenList(); }
    void mnuFile_Click() { closeOpenList(); }
    void mnuHelp_Click() { closeOpenList(); }
    void picHolder_Click() { closeOpenList(); }
    void StatusBar1_PanelClick(int) { closeOpenList(); }
    void mnuContents_Click();
    void mnuView_Click() { closeOpenList(); }
    void mnuTakeHistory_Click();
    // Turns large text on or off: the panels are laid out again for the window as it is.
    void mnuLargeText_Click();
    void mnuAbout_Click();
    void mnuSetup_Click();
    // The real window was moved or sized by the operator or the window system.
    void windowMoved(int topTwips, int leftTwips);
    void windowResized(int widthTwips, int heightTwips);

    // --- start-up and shutdown ---
    void Initialise();
    void Unload_Program();

    // --- display panels ---
    // Creates panel i, the next one: a Control panel hiding inhibits, on the destination with
    // channel 0, its controls copied from panel 0's.
    void CreatePanel(int i);
    // Removes a panel; the ones after it move up. The index is corrected when it no longer
    // names a panel. The last panel stays.
    void Remove_Frame(qint16 &panel);
    void LabelPanel(int i);
    void Check_Scroll();
    // The size the panels are drawn at, in percent of the legacy size.
    int textScalePercent() const;
    // A length of the panels' layout at that size.
    int scaled(int twips) const;
    void InhibitSort(int p);
    void LoadInputCombo(int p);

    void mnuConnect_Click();
    // The panels filled once everything asked for has arrived.
    void refreshPanelsOnLinkUp();

    // --- LinkSink: what the links learn ---
    void connectionChanged(bool connected) override;
    void linkStateChanged(bool up) override;
    void namesChanged(Names which, bool indexed) override;
    bool routesChanged(const Routes &routes) override;
    void inhibitsChanged() override;
    void salvosChanged() override;
    void tablesArrived() override;
    void changesSettled() override;
    void passwordWanted() override;
    void connectionStarted() override;
    void connectionLost(Loss why) override;
    Filled tablesRead() override;
    bool namesReread(bool afterLoss) override;
    void inhibitsReread() override { m_inhibitsReread = true; }
    void serverStatusRead(bool switcherLinkUp, bool firstRead) override;
    void serverLost() override;
    void serverBack(bool afterLoss) override;

    // --- MainWindowHost ---
    int windowTop() const override { return top; }
    int windowLeft() const override { return left; }
    int windowWidth() const override { return width; }
    int windowHeight() const override { return height; }
    void setWindowTop(int twips) override;
    void setWindowLeft(int twips) override;
    void setWindowWidth(int twips) override;
    void setWindowHeight(int twips) override;
    bool isMinimized() const override { return minimized; }
    void setPollInterval(int ms) override { pollTimer.intervalMs = ms; }
    void applyZOrder(qint32 insertAfter) override;
    int panelCount() const override { return static_cast<int>(panels.size()); }
    PanelSettings panelSettings(int i) const override;
    void setPanels(const std::vector<PanelSettings> &settings) override;
    void ShowLinkState(bool connected) override;
    void ArrangePanels() override;

private:
    // Panel 0 shows the salvos in salvo mode: routes and lists change its state only, and
    // leaving salvo mode shows them.
    bool showsSalvos(int p) const;
    // The source list entry that shows table row `row` of panel p, or -1.
    int listIndexOfRow(int p, int row) const;
    // The input channel that taking table row `row` of panel p routes.
    int channelOfRow(int p, int row) const;
    // References stay good until the panel's source table changes.
    const QString &standByText(int p) const;
    int routedSource(int p, bool *ok) const;
    int findRouted(int p, int channel) const;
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
    // The decoded name of table row `row` of panel p.
    const QString &rowText(int p, int row) const;
    void reportBadChannel(int channel);
    // A panel set to an output the switcher does not have goes to the first; the channel it
    // had is said at the end of the poll.
    int m_badChannel = -1;
    bool m_inhibitsReread = false;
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

    // Panel p's stand-by source goes on air, with every rule of TAKE.
    void takeStandBy(int p);
    // Panel p shows whether it is locked.
    void showLock(int p);
    // A new source on panel p's output, `before` the one it replaced: the take tracker hears it.
    void noteRouted(int p, int before, int source);
    // Panel p shows its take's state: pending, not taken, or neither.
    void showTakeState(int p);
    // The operator acted on panel p: a "not taken" there has been seen.
    void clearNotTaken(int p);
    // Takes past their time-out are shown as not taken, and a command file still waiting is
    // taken back.
    void expireTakes();
    // How long a take may wait for its confirmation.
    qint64 takeTimeoutMs() const;
    qint64 nowMs() const;
    // Takes that reached their outcome go to the take log; a log that cannot be written is
    // said once.
    void writeTakeLog();
    // Shared by a copy of the form (the fuzz targets copy a loaded one): one log, one thread.
    std::shared_ptr<TakeLog> m_takeLog;
    bool m_takeLogFailureShown = false;
    // The panel whose take the status bar's note is about, -1 for none.
    int m_notePanel = -1;

    void rebuildAllLists();
    // Every panel's list is rebuilt: as many as the slice allows now, the rest at the next
    // turns of the event loop. Until then a panel keeps its old list and the table behind it.
    void rebuildListsInTurns();
    void rebuildDueLists();
    bool anyListDue() const;
    // The link-up refresh, panel by panel in turns as well, while it runs.
    bool m_linkUpRunning = false;
    void continueLinkUpRefresh();
    void loadPanelOnLinkUp(int p);
    void updateListTimer();
    // TAKE on panel 0 in salvo mode.
    void salvoTake();
    // The key of a salvo, when the key table holds it.
    std::optional<int> salvoKey(int salvo) const;
    bool m_inTick = false;
    // The link's own facts after a poll: the server's answers, the data files' changes.
    void followLinkStatus();
    // The light, its reason and the panels' in-use labels follow the link status.
    void showLinkStatus();
    quint64 m_fileChangesSeen = 0;
    bool m_linkConnected = false;
    void configuredStart();
    // The login in its ordinary mode; true when the operator logged in.
    bool askLogin();
    // The setup screen, started afresh.
    void openSetupScreen();
    void unconfiguredStart();
    void showNoSystem(DisplayPanel &panel);
    static DisplayPanel firstPanelDefinition();
    // A new panel with the switcher's number of source rows.
    Panel newPanel(const DisplayPanel &controls) const;
};
