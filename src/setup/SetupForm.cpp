/*
 * Drives the setup screen: link mode, server directory, stay-on-top, and the display panels with
 * the output each shows. open snapshots the link settings and starts each panel's work position
 * from its committed one. A verified directory is read into a separate Variables, so the link in
 * force is untouched until OK. OK applies the link choice, saves and closes; Cancel ends an edit
 * in progress, or restores the snapshot and closes. Once a panel change is committed in place,
 * lockCancel turns Cancel off, so only OK leaves.
 */
#include "SetupForm.h"

#include "filelink/NetworkFiles.h"
#include "model/CodePage.h"
#include "model/ConfigFile.h"
#include "model/Operator.h"
#include "model/Texts.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString kCancelTip = u"Abort any changes and exit"_s;
const QString kCancelLockedTip
    = u"The changes made are in force: only OK keeps them, in the configuration file"_s;
const QString kNoStayOnTopTip
    = u"Not available on this desktop: Wayland keeps no window on top of the others"_s;

// Appends the native separator unless the path already ends in it or in '/': "/srv/veq" becomes
// "/srv/veq/", and "/srv/veq/" is kept as it is.
QString withSeparator(QString path)
{
    const QChar separator = QDir::separator();
    if (!path.endsWith(separator) && !path.endsWith(u'/'))
        path += separator;
    return path;
}

// The source and destination names of the server directory, in a store of their own; nothing
// when they cannot be read.
std::unique_ptr<Variables> readNames(const QString &dir)
{
    namespace NF = NetworkFiles;
    // Any failing step gives nullptr and drops the half-filled store: no file of the kind found,
    // not read, not parsed, or no output index built.
    const auto found = NF::locateKind(dir, NF::kAlpha, NF::kAlphaExtended);
    const auto data = found ? NF::readAll(found->path) : std::nullopt;
    auto names = std::make_unique<Variables>();
    if (!data || !NF::readAlpha(*data, found->extended, *names) || !names->rebuildOutputIndex())
        return nullptr;
    return names;
}

QString outputEntry(const Variables &v, int i)
{
    // A position beyond iOutputChannel shows channel 0. Channels are shown from 1: a name decoded
    // as CAM on channel 4 reads "CAM   (ch 5)".
    const int channel = i < static_cast<int>(v.iOutputChannel.size())
        ? v.iOutputChannel[static_cast<size_t>(i)]
        : 0;
    return CodePage::decode(v.outputName(i)) + u"   (ch "_s + QString::number(channel + 1) + u')';
}

} // namespace

SetupForm::SetupForm(Variables &vars, MainWindowForm &main, Operator &oper)
    : v(vars), m_main(main), op(oper)
{
    optTCPIP.caption = u"TCP/IP Mode"_s;
    optFile.caption = u"File Mode"_s;
    cmdChangeOptions.caption = u"Change File O&ptions"_s;
    cmdChangePassword = {u"Change &Password"_s, u"Change the current password"_s};
    cmdVerifyServer = {u"&Verify Server Location"_s, u"Verify server location"_s};
    chkStayOnTop.caption = u"&Keep Control Panel On Top"_s;
    cmdOk = {u"&Ok"_s, u"Accept current settings"_s};
    cmdCancel = {u"&Cancel"_s, kCancelTip};
    dirDirectory.toolTip = u"Specify VEQ server directory location"_s;
    FrOutputSelect = u"Display Panels"_s;
    lblDestinationSelect.caption = u"Destination Under Control"_s;
    cmboOutputSelect.toolTip = u"Choose the output for the current window"_s;
    OptControl = {u"Co&ntrol"_s, u"Select to allow crosspoint change on current output"_s};
    OptMonitor = {u"&Monitor"_s, u"Select for view only of  the current window"_s};
    chkHideInhibits = {u"Hide &Inhibits"_s, u"Check to hide inhibits for this output"_s};
    chkPresetExchange = {u"Pre&set Exchange"_s, u"Enable Preset Exchange Mode"_s};
    CmdStart.toolTip = u"Moves to first display panel"_s;
    cmdBack.toolTip = u"Moves back one display panel"_s;
    cmdForward.toolTip = u"Moves forward one display panel"_s;
    cmdEnd.toolTip = u"Moves to last display panel"_s;
    cmdEdit = {u"&Edit"_s, u"Edit the output & control for the current display panel"_s};
    CmdAdd = {u"&Add"_s, u"Add an additional display panel"_s};
    CmdRemove = {u"&Remove"_s, u"Removes the currently selected display panel"_s};
    lblHelp = u"Specify the drive and directory where VEQ Server software is installed, verify the "
              u"server's location using the verify button and then select the destination "
              u"(output) which will be controlled and set the Stay On Top option."_s;
}

SetupForm::~SetupForm() = default;

// --- opening ---

void SetupForm::open()
{
    visible = true;
    v.iComboPanel = 0;
    bServerVerified = false;
    m_verified.reset();
    // Everything the link options dialog can change, poll timer interval included, is copied so
    // that Cancel can put it back; OK clears the copy before applying anything.
    m_linkBefore = LinkSettings {v.iRefreshRate, v.iTimeOut, v.iTimeOutCount, v.iIPPollPeriod,
        v.iIPTimeOut, v.sIPPassword, v.bOptionsChanged, v.lPendingIPPort, v.sIPChecked,
        m_main.pollTimer.intervalMs, v.bAutoReconnect};
    for (Panel &panel : m_main.panels)
        panel.workOutputPosition = panel.outputListPosition;

    // Without a stored location the chooser starts in the program's directory; the stored
    // path itself stays empty until OK, so the poll does not go looking there meanwhile.
    if (!v.sServerPath.isEmpty() && !QFileInfo(v.sServerPath).isDir()) {
        op.message(u"Invalid Path"_s, u"Drive Error"_s, Operator::Icon::None);
        v.sServerPath = v.sAppPath;
    }
    // Kept cleaned, so onDirectoryChanged's comparison with a cleaned path sees the same directory
    // as unchanged.
    directory = QDir::cleanPath(v.sServerPath.isEmpty() ? v.sAppPath : v.sServerPath);

    cmdCancel.enabled = true;
    m_committed = false;
    // OK and the panel controls stay off until the server is verified; TCP/IP needs no directory,
    // so unlockEditing follows at once below.
    lockEditing();
    cmdCancel.toolTip = kCancelTip;
    fillOutputList();

    updateOutputDisplay();
    optTCPIP.checked = v.bTCPMode;
    optFile.checked = !v.bTCPMode;
    cmdChangeOptions.caption = v.bTCPMode ? u"Change IP O&ptions"_s : u"Change File O&ptions"_s;
    showSetupHelp();

    chkStayOnTop.checked = v.lStayOnTop == Variables::kStayOnTop;
    // Where stay-on-top is unavailable the box keeps its check but gets an explaining tip, and
    // unlockEditing keeps it disabled.
    chkStayOnTop.toolTip = stayOnTopAvailable ? QString() : kNoStayOnTopTip;
    if (!v.bTCPMode) {
        enableServerLocation();
    } else {
        disableServerLocation();
        unlockEditing();
    }
}

void SetupForm::fillOutputList()
{
    outputList.clear();
    // In-force outputs are listed only when panels were loaded or files read; else one entry tells
    // of no connection. Index -1 selects no entry.
    if (v.bPanelsLoaded || v.bFilesRead) {
        for (int i = 0; i < v.iNumOutputs; ++i)
            outputList << outputEntry(v, i);
    } else {
        outputList << u"Not Connected"_s;
    }
    outputListIndex = -1;
}

const Variables &SetupForm::listed() const
{
    // Once read, the verified copy takes over from the store in force for output lists and
    // channels until closeScreen drops it.
    return m_verified ? *m_verified : v;
}

// --- control groups ---

void SetupForm::lockEditing()
{
    // OK is switched off too, so it cannot be pressed before verification in file mode.
    for (SetupItem *c : {&lblDestinationSelect, &cmboOutputSelect, &cmdOk, &chkStayOnTop, &CmdStart,
             &cmdBack, &cmdForward, &cmdEnd, &cmdEdit, &CmdRemove, &CmdAdd, &OptMonitor,
             &OptControl, &chkHideInhibits, &chkPresetExchange})
        c->enabled = false;
}

void SetupForm::unlockEditing()
{
    // Only navigation, list editing, OK and stay-on-top come on; the output controls wait for
    // beginEdit.
    for (SetupItem *c : {&cmdOk, &chkStayOnTop, &CmdStart, &cmdBack, &cmdForward, &cmdEnd, &cmdEdit,
             &CmdRemove, &CmdAdd})
        c->enabled = true;
    chkStayOnTop.enabled = stayOnTopAvailable;
}

void SetupForm::beginEdit()
{
    // Cancel comes on even when a commit has locked it, so the edit itself can be abandoned;
    // endEdit locks it again.
    for (SetupItem *c : {&lblDestinationSelect, &cmboOutputSelect, &OptMonitor, &OptControl,
             &chkHideInhibits, &chkPresetExchange, &cmdCancel})
        c->enabled = true;
    showOutputHelp();
}

void SetupForm::endEdit()
{
    for (SetupItem *c : {&lblDestinationSelect, &cmboOutputSelect, &OptMonitor, &OptControl,
             &chkHideInhibits, &chkPresetExchange})
        c->enabled = false;
    // An edit ended does not undo what was committed before it.
    if (m_committed)
        lockCancel();
    showSelectionHelp();
}

void SetupForm::lockCancel()
{
    m_committed = true;
    cmdCancel.enabled = false;
    cmdCancel.toolTip = kCancelLockedTip;
}

void SetupForm::onQueryClose()
{
    // Escape and the window's close button are Cancel, and nothing while Cancel is off: the
    // changes in force are only ever left through OK.
    if (cmdCancel.enabled)
        onCancelClicked();
}

void SetupForm::enableServerLocation()
{
    cmdVerifyServer.enabled = true;
    dirDirectory.enabled = true;
}

void SetupForm::disableServerLocation()
{
    cmdVerifyServer.enabled = false;
    dirDirectory.enabled = false;
}

// --- help texts ---

// --- link mode and server location ---

void SetupForm::onFileModeClicked()
{
    optFile.checked = true;
    optTCPIP.checked = false;
    cmdChangeOptions.caption = u"Change File O&ptions"_s;
    enableServerLocation();
    if (!bServerVerified)
        lockEditing();
}

void SetupForm::onTcpModeClicked()
{
    optTCPIP.checked = true;
    optFile.checked = false;
    cmdChangeOptions.caption = u"Change IP O&ptions"_s;
    disableServerLocation();
    unlockEditing();
}

void SetupForm::onChangeOptionsClicked()
{
    op.showModal(Operator::Window::LinkOptions);
}

void SetupForm::onDirectoryChanged(const QString &path)
{
    // Choosing the current directory again does not lock editing.
    if (QDir::cleanPath(path) == directory)
        return;
    // A directory the configuration file cannot name would make every later save fail.
    if (const std::optional<QString> character = unstorable(path)) {
        op.message(u"This directory cannot be used: its path holds "_s + *character
                + u", which the configuration file cannot keep.\rPlease choose a directory "
                  u"whose path uses letters, digits and common signs."_s,
            u"Server Directory"_s, Operator::Icon::Exclamation);
        return;
    }
    directory = QDir::cleanPath(path);
    // A new directory needs a new verification before OK and the panel controls work again.
    lockEditing();
}

QString SetupForm::candidatePath() const
{
    return withSeparator(directory);
}

void SetupForm::onStayOnTopClicked(bool checked)
{
    chkStayOnTop.checked = checked;
}

void SetupForm::onVerifyServerClicked()
{
    // Returns only when File Mode is not chosen here and the link in force is TCP/IP.
    if (!optFile.checked && v.bTCPMode)
        return;
    // Read apart from the switcher in force, also when the directory is the one in force: the
    // files are verified as they are now, and nothing the link and the panels use changes
    // before OK.
    std::unique_ptr<Variables> names = readNames(candidatePath());
    if (!names) {
        op.message(u"Server Alphas Data File Not Found!"_s, u"Error Reading File"_s,
            Operator::Icon::Critical);
        return;
    }
    m_verified = std::move(names);
    const Variables &read = *m_verified;
    outputList.clear();
    for (int i = 0; i < read.iNumOutputs; ++i)
        outputList << outputEntry(read, i);
    // A channel above the count read is reported and that panel starts at entry 0. Otherwise the
    // work position becomes the channel's index in the read list, unchanged when the channel is
    // not listed. Only the last invalid channel is named.
    int invalid = -1;
    for (Panel &panel : m_main.panels) {
        const int output = panel.outputChannel;
        if (output > read.iNumOutputs) {
            invalid = output;
            panel.workOutputPosition = 0;
            continue;
        }
        const auto it = std::find(read.iOutputChannel.begin(), read.iOutputChannel.end(), output);
        if (it != read.iOutputChannel.end())
            panel.workOutputPosition = static_cast<qint16>(it - read.iOutputChannel.begin());
    }
    if (invalid >= 0)
        op.message(u"Ch. "_s + QString::number(invalid + 1)
                + u" is an invalid Output Channel.\rPlease select a new output channel"_s,
            u"Channel Error"_s, Operator::Icon::Critical);
    // A negative iComboPanel counts as the first panel; a work position past the list end selects
    // entry 0.
    const Panel *shown = panel(std::max<int>(v.iComboPanel, 0));
    const int work = shown ? shown->workOutputPosition : 0;
    outputListIndex = work < outputList.size() ? work : 0;
    op.message(u"VEQ Hubrix location has been verified.\rYou may now select the output panel\r"
               u"to be changed and set the Stay on Top option"_s,
        u"Server Location Verified"_s, Operator::Icon::Exclamation);
    unlockEditing();
    showSelectionHelp();
    bServerVerified = true;
}

// --- OK and Cancel ---

void SetupForm::onOkClicked()
{
    // The panel being edited is committed first, before the link is touched.
    saveOutputChanges();
    v.lStayOnTop = chkStayOnTop.checked ? Variables::kStayOnTop : Variables::kNotOnTop;
    stayOnTop = v.lStayOnTop == Variables::kStayOnTop;
    // From here on the link settings are applied: a Cancel after an OK that stopped halfway
    // leaves them in force.
    m_linkBefore.reset();
    if (optFile.checked) {
        v.sServerPath = candidatePath();
        // When the file link cannot start, the path, status and caption show no server, Cancel
        // comes back and the screen stays open.
        if (!m_main.session.switchTo(LinkSession::Mode::File)) {
            v.sServerPath.clear();
            m_main.statusText[1] = u"Serial Link (NC) "_s;
            m_main.statusText[0] = u"Server Not Defined "_s;
            m_main.caption = Texts::kTitleNotConnected;
            op.message(u"Error Reading Server Information Files"_s, u"Error Reading File"_s,
                Operator::Icon::Critical);
            cmdCancel.enabled = true;
            cmdCancel.toolTip = kCancelTip;
            m_committed = false;
            return;
        }
        m_main.pollTimer.intervalMs = v.iRefreshRate;
        m_main.connectItem.enabled = false;
    } else {
        // The poll period is in seconds, the timer in milliseconds.
        m_main.pollTimer.intervalMs = v.iIPPollPeriod * 1000;
        const bool wasTcp = m_main.session.mode() == LinkSession::Mode::Tcp;
        // Address and port recorded by the link options dialog come into force; a running TCP/IP
        // link is stopped and started again only after the save succeeds.
        if (v.bOptionsChanged) {
            v.lIPPort = v.lPendingIPPort;
            v.sIPAddress = v.sIPChecked;
            if (wasTcp)
                m_main.session.stop();
        }
        // From file mode the link is switched to TCP/IP and started, the switcher shown as not
        // available meanwhile.
        if (!wasTcp) {
            m_main.session.setMode(LinkSession::Mode::Tcp);
            m_main.showSwitcherAvailable(false);
            m_main.session.start();
        }
        // Also when the link was in TCP/IP mode already: Connect belongs to TCP/IP.
        m_main.connectItem.enabled = true;
    }
    QString why;
    // A failed save keeps the screen open; the reason, when given, goes on a second line.
    if (!m_main.saveSettings(&why)) {
        op.message(
            u"Error Writing Vazodado.ini File"_s + (why.isEmpty() ? QString() : u"\r"_s + why),
            u"Error Writing File"_s, Operator::Icon::Critical);
        return;
    }
    if (v.bOptionsChanged) {
        v.bOptionsChanged = false;
        m_main.session.start();
    }
    closeScreen();
}

void SetupForm::closeScreen()
{
    // Drops the verified copy and the snapshot, so the next open starts fresh.
    v.iComboPanel = Variables::kNoComboPanel;
    m_verified.reset();
    m_linkBefore.reset();
    visible = false;
}

void SetupForm::onCancelClicked()
{
    // With an edit in progress Cancel only abandons it: the panel returns to its committed
    // position and the screen stays open.
    if (editing()) {
        if (Panel *edited = panel(v.iComboPanel))
            edited->workOutputPosition = edited->outputListPosition;
        updateOutputDisplay();
        endEdit();
        return;
    }
    // What the link options dialog changed goes back: the link runs on as it was.
    if (m_linkBefore) {
        // Restoring the pending port, checked address and changed flag keeps a cancelled address
        // or port from being applied later.
        const LinkSettings &l = *m_linkBefore;
        v.iRefreshRate = l.iRefreshRate;
        v.iTimeOut = l.iTimeOut;
        v.iTimeOutCount = l.iTimeOutCount;
        v.iIPPollPeriod = l.iIPPollPeriod;
        v.iIPTimeOut = l.iIPTimeOut;
        v.sIPPassword = l.sIPPassword;
        v.bOptionsChanged = l.bOptionsChanged;
        v.lPendingIPPort = l.lPendingIPPort;
        v.sIPChecked = l.sIPChecked;
        m_main.pollTimer.intervalMs = l.pollIntervalMs;
        v.bAutoReconnect = l.bAutoReconnect;
    }
    closeScreen();
}

void SetupForm::onChangePasswordClicked()
{
    endEditInProgress();
    const Operator::Answer answer
        = op.message(u"You are about to change your password\rDo you wish to proceed?"_s,
            u"Change Paswsword?"_s, Operator::Icon::None, Operator::Buttons::YesNo);
    // Login opens only after a Yes; the login form has already stored a changed password, so
    // Cancel is locked and OK enabled.
    const bool changed
        = answer == Operator::Answer::Yes && op.login(Operator::Login::PasswordChange);
    if (changed) {
        lockCancel();
        cmdOk.enabled = true;
    } else if (!m_committed) {
        // With nothing committed, Cancel just leaves the screen, as its tip now says.
        cmdCancel.toolTip = u"Exit"_s;
    }
    endEdit();
}

// --- the display panel list editor ---

Panel *SetupForm::panel(int p)
{
    // Null for any index outside the panels, negative ones included, so callers pass iComboPanel
    // as it stands.
    return p >= 0 && p < m_main.panelCount() ? &m_main.panels[static_cast<size_t>(p)] : nullptr;
}

void SetupForm::updateOutputDisplay()
{
    // The frame counts panels from 1: panel 0 shows as "Display Panel [1]". Without a panel the
    // options show Monitor with both boxes clear.
    const int p = std::max<int>(v.iComboPanel, 0);
    const Panel *shown = panel(p);
    int idx = shown ? shown->workOutputPosition : 0;
    if (idx < 0 || idx >= outputList.size())
        idx = 0;
    outputListIndex = idx;
    FrOutputSelect = u"Display Panel ["_s + QString::number(p + 1) + u']';
    const bool control = shown && shown->isControl();
    OptControl.checked = control;
    OptMonitor.checked = !control;
    chkHideInhibits.checked = shown && shown->hideInhibits;
    chkPresetExchange.checked = shown && shown->presetExchange;
}

void SetupForm::onOutputChosen(int index)
{
    // An index outside the list, such as -1 for no selection, is ignored.
    if (index < 0 || index >= outputList.size())
        return;
    outputListIndex = index;
    if (Panel *edited = panel(v.iComboPanel))
        edited->workOutputPosition = static_cast<qint16>(index);
}

void SetupForm::onControlOptionClicked(bool control)
{
    OptControl.checked = control;
    OptMonitor.checked = !control;
}

void SetupForm::onHideInhibitsClicked(bool checked)
{
    chkHideInhibits.checked = checked;
}

void SetupForm::onPresetExchangeClicked(bool checked)
{
    chkPresetExchange.checked = checked;
}

void SetupForm::checkOutputChanges()
{
    // Compares the controls with the panel's committed settings. Changes answered Yes are
    // committed; otherwise the work position goes back and the display is refreshed.
    Panel *edited = panel(v.iComboPanel);
    if (!edited)
        return;
    const bool changed = edited->workOutputPosition != edited->outputListPosition
        || OptControl.checked != edited->isControl()
        || chkHideInhibits.checked != edited->hideInhibits
        || chkPresetExchange.checked != edited->presetExchange;
    if (changed
        && op.message(u"You have made changes to the current output\rDo you want to save these "
                      u"changes?"_s,
               u"Save Changes?"_s, Operator::Icon::None, Operator::Buttons::YesNo)
            == Operator::Answer::Yes) {
        saveOutputChanges();
        return;
    }
    edited->workOutputPosition = edited->outputListPosition;
    updateOutputDisplay();
}

void SetupForm::takeRoutedPositions(Panel &panel)
{
    const int output = panel.outputChannel;
    // Rows stay as they are for a channel outside the crosspoint map, or whose first source is not
    // an input channel.
    if (output < 0 || output >= static_cast<int>(v.tXptMap.size()))
        return;
    const XptRecord &r = v.tXptMap[static_cast<size_t>(output)];
    // A zero count, or one equal to the tie count, puts the in-use row at the off row.
    if (r.byCount == 0 || r.byCount == r.byTieCount) {
        panel.inUseRow = panel.offRow;
        return;
    }
    // Otherwise the first source's index among the input channels becomes both the in-use and the
    // stand-by row.
    const auto it = std::find(v.iInputChannel.begin(), v.iInputChannel.end(), r.iSource[0]);
    if (it == v.iInputChannel.end())
        return;
    panel.inUseRow = static_cast<qint16>(it - v.iInputChannel.begin());
    panel.standByRow = panel.inUseRow;
}

void SetupForm::saveOutputChanges()
{
    const int p = v.iComboPanel;
    Panel *edited = panel(p);
    if (!edited)
        return;
    edited->outputListPosition = edited->workOutputPosition;
    edited->allowControl = OptControl.checked ? u"Yes"_s : u"No"_s;
    edited->hideInhibits = chkHideInhibits.checked;
    edited->presetExchange = chkPresetExchange.checked;
    const int index = edited->outputListPosition;
    // The channel comes from listed(), the verified copy when there is one, but routed rows come
    // from the map in force; an index outside the channels keeps the old channel.
    const std::vector<qint16> &channels = listed().iOutputChannel;
    if (index >= 0 && index < static_cast<int>(channels.size()))
        edited->outputChannel = channels[static_cast<size_t>(index)];
    takeRoutedPositions(*edited);
    m_main.feed.loadSourceList(p);
    m_main.labelPanel(p);
    // The panel changed in place, so Cancel can no longer restore it.
    lockCancel();
}

void SetupForm::endEditInProgress()
{
    if (!editing())
        return;
    // endEdit runs before the question, so the controls are off while the operator decides.
    endEdit();
    checkOutputChanges();
}

void SetupForm::onStartClicked()
{
    endEditInProgress();
    v.iComboPanel = 0;
    updateOutputDisplay();
}

void SetupForm::onBackClicked()
{
    endEditInProgress();
    // Back and forward stop at the first and last panel.
    if (v.iComboPanel > 0) {
        --v.iComboPanel;
        updateOutputDisplay();
    }
}

void SetupForm::onForwardClicked()
{
    endEditInProgress();
    if (v.iComboPanel < m_main.panelCount() - 1) {
        ++v.iComboPanel;
        updateOutputDisplay();
    }
}

void SetupForm::onEndClicked()
{
    endEditInProgress();
    v.iComboPanel = static_cast<qint16>(m_main.panelCount() - 1);
    updateOutputDisplay();
}

void SetupForm::onEditClicked()
{
    endEditInProgress();
    beginEdit();
    cmdCancel.toolTip = u"Abort any changes"_s;
}

void SetupForm::onAddClicked()
{
    endEditInProgress();
    if (m_main.panelCount() >= 60) {
        op.message(u"Already have maximum controls"_s, u"Error"_s, Operator::Icon::Critical);
        return;
    }
    beginEdit();
    // The panel exists once created, so Cancel is locked; its edit controls come on at once.
    lockCancel();
    const int n = m_main.panelCount();
    // iComboPanel points at index n before creation, so the display and list load address the new
    // panel.
    v.iComboPanel = static_cast<qint16>(n);
    m_main.createPanel(n);
    outputListIndex = 0;
    Panel &added = m_main.panels[static_cast<size_t>(n)];
    added.workOutputPosition = 0;
    added.outputListPosition = 0;
    added.allowControl = u"Yes"_s;
    added.hideInhibits = true;
    added.presetExchange = false;
    const std::vector<qint16> &channels = listed().iOutputChannel;
    // No channels gives channel 0. Rows come from the map's first source whatever the record's
    // count, unlike takeRoutedPositions.
    added.outputChannel = channels.empty() ? qint16(0) : channels[0];
    const int output = added.outputChannel;
    if (output >= 0 && output < static_cast<int>(v.tXptMap.size())) {
        const qint16 routed = v.tXptMap[static_cast<size_t>(output)].iSource[0];
        const auto it = std::find(v.iInputChannel.begin(), v.iInputChannel.end(), routed);
        if (it != v.iInputChannel.end()) {
            added.standByRow = static_cast<qint16>(it - v.iInputChannel.begin());
            added.inUseRow = added.standByRow;
        }
    }
    m_main.feed.loadSourceList(n);
    updateOutputDisplay();
    m_main.arrangePanels();
    m_main.labelPanel(n);
    m_main.updateScrollBar();
}

void SetupForm::onRemoveClicked()
{
    // With one panel left, 1 - 1 < 1 refuses the removal.
    if (m_main.panelCount() - 1 < 1) {
        op.message(u"You must have at least one output"_s, u"Error"_s, Operator::Icon::Critical);
        return;
    }
    if (op.message(u"You are about to remove an output control.  Press Ok to proceed"_s,
            u"Remove an output?"_s, Operator::Icon::None, Operator::Buttons::OkCancel)
        != Operator::Answer::Ok)
        return;
    // Removal is in place, so Cancel is locked as for an addition.
    m_main.removePanel(v.iComboPanel);
    updateOutputDisplay();
    lockCancel();
    endEdit();
    m_main.updateScrollBar();
}
