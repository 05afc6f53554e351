#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct Panel;
struct Variables;
class MainWindowForm;
class Operator;

// A control of the setup screen as the screen sets it.
struct SetupItem
{
    QString caption;
    QString toolTip;
    bool enabled = true;
    bool checked = false;
};

// The setup screen: link mode, server location, stay-on-top, and the display panel list
// editor. It works on the shared state directly; OK applies the link and writes the file.
class SetupForm
{
public:
    SetupForm(Variables &v, MainWindowForm &main, Operator &op);
    ~SetupForm();

    QString caption = QStringLiteral("VEQ Orbisel Setup");
    bool visible = false;

    SetupItem optTCPIP;
    SetupItem optFile;
    SetupItem cmdChangeOptions;
    SetupItem cmdChangePassword;
    SetupItem cmdVerifyServer;
    SetupItem chkStayOnTop;
    SetupItem cmdOk;
    SetupItem cmdCancel;
    // The directory chooser standing in for the drive and directory lists.
    SetupItem dirDirectory;
    QString directory;
    QString lblHelp;

    // The display panel list editor.
    QString FrOutputSelect;
    SetupItem lblDestinationSelect;
    SetupItem cmboOutputSelect;
    QStringList outputList;
    int outputListIndex = -1;
    SetupItem OptControl;
    SetupItem OptMonitor;
    SetupItem chkHideInhibits;
    SetupItem chkPresetExchange;
    SetupItem CmdStart;
    SetupItem cmdBack;
    SetupItem cmdForward;
    SetupItem cmdEnd;
    SetupItem cmdEdit;
    SetupItem CmdRemove;
    SetupItem CmdAdd;

    bool bServerVerified = false;
    // The setup window's own layer: OK gives it the stay-on-top choice at once, and it keeps
    // it while it is shown again.
    bool stayOnTop = false;
    // False where the desktop keeps no window above the others (a Wayland session): the
    // stay-on-top option shows the stored choice, which cannot be changed there.
    bool stayOnTopAvailable = true;

    // --- events ---
    // Opens the screen afresh: the settings as they stand, nothing verified, nothing changed.
    void open();
    void onFileModeClicked();
    void onTcpModeClicked();
    void onChangeOptionsClicked();
    void onChangePasswordClicked();
    void onDirectoryChanged(const QString &path);
    void onVerifyServerClicked();
    void onOkClicked();
    void onCancelClicked();
    // Escape, or the window's close button.
    void onQueryClose();
    void onStayOnTopClicked(bool checked);
    // Hover help: the control the mouse is over, by its name.
    void mouseOver(const QString &control);

    void onOutputChosen(int index);
    void onControlOptionClicked(bool control);
    void onHideInhibitsClicked(bool checked);
    void onPresetExchangeClicked(bool checked);
    void onStartClicked();
    void onBackClicked();
    void onForwardClicked();
    void onEndClicked();
    void onEditClicked();
    void onAddClicked();
    void onRemoveClicked();

    // --- routines ---
    void lockEditing();
    void unlockEditing();
    void beginEdit();
    void endEdit();
    void enableServerLocation();
    void disableServerLocation();
    void showSetupHelp();
    void showSelectionHelp();
    void showOutputHelp();
    void updateOutputDisplay();
    void checkOutputChanges();
    void saveOutputChanges();
    bool editing() const { return OptMonitor.enabled; }

private:
    // Something the screen did is in force (a panel added, removed or saved, a new password):
    // from then on only OK leaves the screen.
    void lockCancel();
    bool m_committed = false;
    void fillOutputList();
    void closeScreen();
    // The link's timing and pending address as they were when the screen opened. The link
    // options dialog changes them at its OK; Cancel puts them back, OK makes them the ones in
    // force.
    struct LinkSettings
    {
        qint16 iRefreshRate;
        qint16 iTimeOut;
        qint32 iTimeOutCount;
        qint16 iIPPollPeriod;
        qint16 iIPTimeOut;
        QString sIPPassword;
        bool bOptionsChanged;
        qint32 lPendingIPPort;
        QString sIPChecked;
        int pollIntervalMs;
        bool bAutoReconnect;
    };
    std::optional<LinkSettings> m_linkBefore;
    // The list of outputs as the screen shows it: the names verified in this opening, else
    // those in force. A panel's place in the list is a place in these.
    const Variables &listed() const;
    // The names of the directory verified in this opening, read apart from the switcher in
    // force, which only OK replaces.
    std::unique_ptr<Variables> m_verified;
    void endEditInProgress();
    QString candidatePath() const;
    // The routed source's position in the source names, for a panel on that output.
    void takeRoutedPositions(Panel &panel);
    // Panel p, when there is one. Each keeps the output the screen shows for it.
    Panel *panel(int p);

    Variables &v;
    MainWindowForm &m_main;
    Operator &op;
};
