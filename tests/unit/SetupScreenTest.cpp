/*
 * Tests the setup screen and the link options dialog over a panel window in either link mode. The
 * screen opens locked in file mode and refuses directories the configuration file cannot name. It
 * moves between Locked, Browsing and Editing as verify, mode, edit, add and forward are clicked.
 * The screen adds, removes and edits panels; once a change is in force only OK leaves, and OK
 * writes the configuration. Parameterised suites check that removed panels, cancelled link options
 * and changed outputs still route takes to the right panels. Many tests run the screen inside
 * `form.onSetupClicked()` through `op.whileShown`, which answers the login and then works the
 * modal screen.
 */
#include "model/ConfigFile.h"
#include "setup/LinkOptionsForm.h"
#include "setup/SetupForm.h"
#include "support/FakeSocket.h"
#include "support/FileLinkFixture.h"
#include "support/TcpLinkFixture.h"
#include "tcplink/Frames.h"

#include <QFileInfo>

namespace {

using Answer = Operator::Answer;

// The setup screen over a panel in file mode whose server directory holds a small switcher.
class SetupScreenTest : public FileLinkFixture
{
protected:
    // The program path points at a fresh temporary directory, so the screen opens on it and
    // configuration written by OK lands there.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        v.sAppPath = home.path() + u'/';
        // Each destination is routed from the next source: with sources shown as "SRC n+1", the
        // panel on channel 3 ("DST 4") shows "SRC 5".
        sw = TestSwitcher::simple(6, 4);
        sw.routes = {{1}, {2}, {3}, {4}};
        sw.writeTo(dir.path());
        // Three panels, on channels 0, 1 and 2.
        makePanels({0, 1, 2});
        form.setSocket(socket);
    }
    // Opens the screen as the Setup menu does.
    void open() { setup.open(); }
    // Reading the server files first gives the form its names; verifying then unlocks the screen,
    // so callers start in Browsing.
    void openVerified()
    {
        ASSERT_TRUE(form.session.fileLink()->readServerFiles());
        open();
        setup.onVerifyServerClicked();
    }
    // File, Setup: the login passed, the screen worked by `onScreen`, then the main window
    // laid out again as the menu does.
    void fromSetupMenu(const std::function<void()> &onScreen)
    {
        // Called for each modal window the menu shows: the login is passed by setting the
        // logged-in flag, and any other window is taken to be the setup screen.
        op.whileShown = [&](Operator::Window w) {
            if (w == Operator::Window::Login) {
                v.bLoggedIn = true;
                return;
            }
            setup.open();
            onScreen();
        };
        form.onSetupClicked();
        // Cleared so later windows in the same test do not rerun a callback whose captured
        // `onScreen` is gone.
        op.whileShown = nullptr;
    }
    enum class State { Locked, Browsing, Editing };
    // Editing is reported first; otherwise whether Edit is enabled tells browsing from locked.
    State state() const
    {
        if (setup.editing())
            return State::Editing;
        return setup.cmdEdit.enabled ? State::Browsing : State::Locked;
    }

    QTemporaryDir home;
    TestSwitcher sw;
    FakeSocket socket;
    // Declared last, so it is built over the base fixture's variables, form and operator after the
    // switcher and socket exist.
    SetupForm setup {v, form, op};
};

TEST_F(SetupScreenTest, OpensLockedInFileModeOnTheProgramDirectory)
{
    v.sServerPath.clear();
    open();
    EXPECT_TRUE(setup.visible);
    EXPECT_EQ(setup.directory, QDir::cleanPath(home.path()));
    // Opening only shows the program directory; the stored server path stays empty until OK.
    EXPECT_TRUE(v.sServerPath.isEmpty()) << "nothing is looked for there before OK";
    EXPECT_EQ(state(), State::Locked);
    EXPECT_TRUE(setup.optFile.checked);
    EXPECT_EQ(setup.cmdChangeOptions.caption, QStringLiteral("Change File O&ptions"));
    EXPECT_EQ(setup.outputList, QStringList {QStringLiteral("Not Connected")});
    EXPECT_TRUE(setup.lblHelp.startsWith(QStringLiteral("Specify the drive and directory where VEQ "
                                                        "Server software is installed, verify\r")));
    EXPECT_EQ(v.iComboPanel, 0);
}

// A directory the configuration file cannot name is refused where it is chosen or typed; the
// one chosen before stays.
TEST_F(SetupScreenTest, ADirectoryTheFileCannotNameIsRefused)
{
    v.sServerPath.clear();
    open();
    // A directory that is accepted is chosen first, so there is something to keep when the next
    // two are refused.
    setup.onDirectoryChanged(dir.path());
    const QString before = setup.directory;
    op.messages.clear();
    for (const auto &[path, named] :
        {std::pair(QStringLiteral("/srv/\u0441\u0435\u0440\u0432\u0435\u0440"),
             QStringLiteral("\"\u0441\" (U+0441)")),
            std::pair(QStringLiteral("/srv/a\tb"), QStringLiteral("a tab"))}) {
        setup.onDirectoryChanged(path);
        EXPECT_EQ(setup.directory, before);
        ASSERT_FALSE(op.messages.empty());
        // The message names the offending character, with its code point where it has one.
        EXPECT_TRUE(op.messages.back().text.contains(named))
            << op.messages.back().text.toStdString();
    }
    // One message for each refused path.
    EXPECT_EQ(op.messages.size(), 2u);
    setup.onDirectoryChanged(QStringLiteral("/srv/caf\u00e9"));
    EXPECT_EQ(setup.directory, QStringLiteral("/srv/caf\u00e9")) << "the code page holds it";
    EXPECT_EQ(op.messages.size(), 2u);
}

// Once something the screen did is in force, only OK leaves it: Escape and the close button do
// nothing, Cancel is off and says why, and an edit begun and abandoned later does not turn it on.
TEST_F(SetupScreenTest, OnceAChangeIsInForceOnlyOkLeaves)
{
    // Three ways to put a change in force: a removal confirmed, an added panel saved through Back,
    // and an edited output saved through Forward.
    const struct
    {
        const char *what;
        std::function<void()> act;
    } commits[] = {
        {"remove",
            [&] {
                op.answers = {Answer::Ok};
                setup.onRemoveClicked();
            }},
        {"add",
            [&] {
                setup.onAddClicked();
                op.answers = {Answer::Yes};
                setup.onBackClicked();
            }},
        {"edit saved",
            [&] {
                setup.onEditClicked();
                setup.onOutputChosen(2);
                op.answers = {Answer::Yes};
                setup.onForwardClicked();
            }},
    };
    for (const auto &c : commits) {
        SCOPED_TRACE(c.what);
        // Each round opens freshly verified, first to show that Escape closes the screen while
        // nothing is in force.
        openVerified();
        setup.onQueryClose();
        EXPECT_FALSE(setup.visible) << "nothing in force yet: Escape is Cancel";
        openVerified();
        c.act();
        EXPECT_FALSE(setup.cmdCancel.enabled);
        EXPECT_TRUE(setup.cmdCancel.toolTip.contains(QStringLiteral("only OK keeps them")));
        setup.onQueryClose();
        EXPECT_TRUE(setup.visible);
        // An edit begun after the commit turns Cancel on for the edit alone; cancelling it turns
        // Cancel off again and Escape still does nothing.
        setup.onEditClicked();
        EXPECT_TRUE(setup.cmdCancel.enabled) << "Cancel ends the edit";
        setup.onCancelClicked();
        EXPECT_FALSE(setup.cmdCancel.enabled);
        setup.onQueryClose();
        EXPECT_TRUE(setup.visible);
        setup.onOkClicked();
        EXPECT_FALSE(setup.visible);
    }
}

TEST_F(SetupScreenTest, StatesFollowTheActions)
{
    struct Step
    {
        const char *action;
        State expected;
    };
    const Step steps[] = {
        {"tcp", State::Browsing}, {"file", State::Locked}, {"verify", State::Browsing},
        {"tcp", State::Browsing}, {"file", State::Browsing}, {"edit", State::Editing},
        {"cancel", State::Browsing}, {"add", State::Editing}, {"forward", State::Browsing},
        {"directory", State::Locked}, {"verify", State::Locked}, // no names there
    };
    v.sServerPath.clear();
    open();
    setup.onDirectoryChanged(dir.path());
    // Every question is answered No, so the save question on Forward keeps nothing.
    op.answers.assign(20, Answer::No);
    for (const Step &s : steps) {
        const QByteArray a(s.action);
        if (a == "tcp")
            setup.onTcpModeClicked();
        else if (a == "file")
            setup.onFileModeClicked();
        else if (a == "verify")
            setup.onVerifyServerClicked();
        else if (a == "edit")
            setup.onEditClicked();
        else if (a == "cancel")
            setup.onCancelClicked();
        else if (a == "add")
            setup.onAddClicked();
        else if (a == "forward")
            setup.onForwardClicked();
        else if (a == "directory")
            setup.onDirectoryChanged(home.path());
        // The pointer difference gives the step's index in the table, for the failure message.
        EXPECT_EQ(state(), s.expected) << s.action << " at step " << (&s - steps);
        // OK and Add follow the unlocked state, the output list only editing, and Verify only file
        // mode.
        const bool browsing = s.expected != State::Locked;
        EXPECT_EQ(setup.cmdOk.enabled, browsing) << s.action;
        EXPECT_EQ(setup.CmdAdd.enabled, browsing) << s.action;
        EXPECT_EQ(setup.cmboOutputSelect.enabled, s.expected == State::Editing) << s.action;
        EXPECT_EQ(setup.cmdVerifyServer.enabled, setup.optFile.checked) << s.action;
    }
    // The Cancel step was taken while editing, so the screen is still open at the end.
    EXPECT_TRUE(setup.visible) << "Cancel while editing cancels only the edit";
}

TEST_F(SetupScreenTest, StayOnTopIsOfferedOnlyWhereTheDesktopKeepsAWindowOnTop)
{
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available);
        setup.stayOnTopAvailable = available;
        v.lStayOnTop = Variables::kStayOnTop;
        // The stored choice is set before opening, so the check box shows it either way.
        openVerified();
        EXPECT_EQ(state(), State::Browsing);
        EXPECT_EQ(setup.chkStayOnTop.enabled, available);
        // Where the desktop lacks the feature the box is disabled and its tooltip is the only
        // explanation.
        EXPECT_EQ(setup.chkStayOnTop.toolTip.isEmpty(), available);
        EXPECT_TRUE(setup.chkStayOnTop.checked) << "the stored choice is shown";
        setup.onTcpModeClicked();
        // Switching to TCP and back to file mode must not lock the screen again once it is
        // verified.
        setup.onFileModeClicked();
        EXPECT_EQ(setup.chkStayOnTop.enabled, available) << "unlocked again";
        // OK keeps the stored choice for a desktop that has it, and gives it to its own window.
        setup.onOkClicked();
        ASSERT_FALSE(setup.visible);
        EXPECT_EQ(v.lStayOnTop, Variables::kStayOnTop);
        // The screen's own window takes the layer even when the desktop cannot offer the box.
        EXPECT_TRUE(setup.stayOnTop);
    }
}

TEST_F(SetupScreenTest, Verification)
{
    v.sServerPath.clear();
    open();
    // A directory without names.
    setup.onDirectoryChanged(home.path());
    setup.onVerifyServerClicked();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, QStringLiteral("Server Alphas Data File Not Found!"));
    EXPECT_EQ(op.messages[0].title, QStringLiteral("Error Reading File"));
    EXPECT_EQ(state(), State::Locked);
    EXPECT_TRUE(v.sServerPath.isEmpty());

    // The server's directory: outputs listed, a panel beyond them named.
    op.messages.clear();
    // Panel 1 points at channel 9, past the four outputs; the message numbers channels from 1, so
    // it reads "Ch. 10".
    record(1).outputChannel = 9;
    setup.onDirectoryChanged(dir.path());
    setup.onVerifyServerClicked();
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(op.messages[0].text,
        QStringLiteral("Ch. 10 is an invalid Output Channel.\rPlease select a new output channel"));
    EXPECT_EQ(op.messages[1].title, QStringLiteral("Server Location Verified"));
    EXPECT_EQ(op.messages[1].text,
        QStringLiteral("VEQ Hubrix location has been verified.\rYou may now select the output "
                       "panel\rto be changed and set the Stay on Top option"));
    EXPECT_EQ(setup.outputList.size(), 4);
    // Each entry shows the destination name padded, then the channel counted from 1: channel 2
    // appears as "ch 3".
    EXPECT_EQ(setup.outputList[2], QStringLiteral("DST 3      (ch 3)"));
    // The panel with the invalid channel is placed on the first entry; the panel on channel 2 sits
    // at entry 2.
    EXPECT_EQ(record(1).workOutputPosition, 0);
    EXPECT_EQ(record(2).workOutputPosition, 2);
    EXPECT_EQ(state(), State::Browsing);
    EXPECT_TRUE(v.sServerPath.isEmpty()) << "verifying never commits the path";
}

// Verify reads the directory every time, the one in force too: what is listed is what the files
// hold now, and a directory whose names are gone is not called verified.
TEST_F(SetupScreenTest, VerifyReadsTheDirectoryInForceAgain)
{
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    // The switcher in force is renamed and rewritten after the form read it, so only a fresh read
    // shows "REC".
    sw.destinations[2].first = "REC";
    sw.writeTo(dir.path());
    open();
    setup.onVerifyServerClicked();
    ASSERT_EQ(setup.outputList.size(), 4);
    EXPECT_EQ(setup.outputList[2], QStringLiteral("REC        (ch 3)"));

    // Without the names file the directory in force no longer verifies, and the screen locks.
    remove(QStringLiteral("lalpha.ndf"));
    open();
    op.messages.clear();
    setup.onVerifyServerClicked();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, QStringLiteral("Server Alphas Data File Not Found!"));
    EXPECT_EQ(state(), State::Locked);
}

// Another directory verified and then cancelled leaves the switcher in force as it was: its
// names, the panels' source tables, and the poll that follows it.
TEST_F(SetupScreenTest, AnotherDirectoryVerifiedThenCancelledChangesNothing)
{
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    form.Show();
    // The names in force are copied before the screen opens, to compare while the other directory
    // is shown.
    const std::vector<Variables::Name> names = v.sOutputAlpha;
    QTemporaryDir other;
    TestSwitcher small = TestSwitcher::simple(3, 2);
    // The other switcher lists NEWS on channel 1 and STUDIO on channel 0; entries keep that order
    // and show the channels from 1.
    small.destinations = {{"NEWS", 1}, {"STUDIO", 0}};
    small.writeTo(other.path());

    fromSetupMenu([&] {
        setup.onDirectoryChanged(other.path());
        setup.onVerifyServerClicked();
        EXPECT_EQ(setup.outputList,
            (QStringList {
                QStringLiteral("NEWS       (ch 2)"), QStringLiteral("STUDIO     (ch 1)")}));
        EXPECT_EQ(state(), State::Browsing);
        // Verifying fills the screen's list only; the four outputs and their names in force are
        // untouched until OK.
        EXPECT_EQ(v.iNumOutputs, 4);
        EXPECT_EQ(v.sOutputAlpha, names);
        setup.onCancelClicked();
    });
    ASSERT_FALSE(setup.visible);

    // A take on the third panel's output, which the other switcher does not have.
    op.messages.clear();
    op.shown.clear();
    // Destination 2 is routed from source 5, which only the six-source switcher in force has.
    sw.routes[2] = {5};
    publish(sw);
    form.onPollTimer();
    // No error and no window: the poll still follows the switcher in force, not the one cancelled.
    EXPECT_TRUE(op.messages.empty()) << op.messages.front().title.toStdString();
    EXPECT_TRUE(op.shown.empty()) << "the login opened";
    EXPECT_EQ(outputs(), (std::vector<qint16> {0, 1, 2}));
    EXPECT_EQ(panel(2).panelFrame.caption, QStringLiteral("[003] DST 3   "));
    EXPECT_EQ(panel(2).inUseLabel.caption, QStringLiteral("SRC 6   "));
    // Panel 2's list still holds the sources of the switcher in force.
    EXPECT_TRUE(panel(2).sourceList.items.contains(QStringLiteral("SRC 5   ")));
}

// OK puts the verified directory's names in force; a panel edited on the screen takes the
// channel of the entry chosen in the list it was shown.
TEST_F(SetupScreenTest, OkPutsTheVerifiedDirectoryInForce)
{
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    QTemporaryDir other;
    TestSwitcher next = TestSwitcher::simple(6, 4);
    // NEWS, on channel 3, is entry 0 of the new list; the panel edited chooses it.
    next.destinations = {{"NEWS", 3}, {"PGM", 0}, {"PVW", 1}, {"MON", 2}};
    next.routes = {{0}, {1}, {2}, {5}};
    next.writeTo(other.path());

    fromSetupMenu([&] {
        setup.onDirectoryChanged(other.path());
        setup.onVerifyServerClicked();
        setup.onEditClicked();
        setup.onOutputChosen(0);
        setup.onOkClicked();
    });
    ASSERT_FALSE(setup.visible);
    EXPECT_EQ(v.sServerPath, QDir::cleanPath(other.path()) + QDir::separator());
    EXPECT_EQ(v.outputName(0), QByteArray("NEWS    "));
    // Panel 0 takes NEWS's channel 3; the others keep theirs.
    EXPECT_EQ(outputs(), (std::vector<qint16> {3, 1, 2}));
    // PVW is entry 2 in the new list, so panel 1's list position moves to 2.
    EXPECT_EQ(record(1).outputListPosition, 2);
    EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("[004] NEWS    "));
    // The new switcher routes channel 3 from source 5, shown as "SRC 6".
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 6   "));
    EXPECT_EQ(panel(1).panelFrame.caption, QStringLiteral("[002] PVW     "));
}

TEST_F(SetupScreenTest, OkInFileModeAppliesAndWrites)
{
    v.sServerPath.clear();
    open();
    setup.onDirectoryChanged(dir.path());
    setup.onVerifyServerClicked();
    // Stay-on-top is turned off so the written file can be checked for it.
    setup.onStayOnTopClicked(false);
    setup.onOkClicked();
    EXPECT_FALSE(setup.visible);
    EXPECT_EQ(v.sServerPath, QDir::cleanPath(dir.path()) + QDir::separator());
    EXPECT_EQ(v.lStayOnTop, -2);
    EXPECT_TRUE(v.bFilesRead);
    EXPECT_FALSE(form.connectItem.enabled);
    EXPECT_EQ(v.iComboPanel, 999);
    const QByteArray ini = [&] {
        QFile f(configFilePath(v));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The path is stored with a trailing separator, and that same text appears in the file.
    EXPECT_TRUE(ini.contains(QByteArray("Server path=" + v.sServerPath.toUtf8() + "\n")));
    EXPECT_TRUE(ini.contains("Stay On Top=No\n"));
}

TEST_F(SetupScreenTest, OkInFileModeWithoutServerFilesStaysOpen)
{
    QTemporaryDir empty;
    // Only the names file is written, so verify succeeds but the full read OK makes fails.
    TestSwitcher::write(empty.path(), QStringLiteral("lalpha.ndf"), sw.alphaExtended());
    v.sServerPath.clear();
    open();
    setup.onDirectoryChanged(empty.path());
    setup.onVerifyServerClicked();
    setup.onStayOnTopClicked(true);
    op.messages.clear();
    setup.onOkClicked();
    EXPECT_TRUE(setup.visible);
    EXPECT_TRUE(setup.stayOnTop) << "the window takes the chosen layer before the files are read";
    // Nothing is committed: no server path, status and caption say not connected, Cancel stays on
    // and no configuration file is written.
    EXPECT_TRUE(v.sServerPath.isEmpty());
    ASSERT_GE(op.messages.size(), 1u);
    EXPECT_EQ(op.messages.back().text, QStringLiteral("Error Reading Server Information Files"));
    EXPECT_EQ(form.statusText[0], QStringLiteral("Server Not Defined "));
    EXPECT_EQ(form.statusText[1], QStringLiteral("Serial Link (NC) "));
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Not Connected"));
    EXPECT_TRUE(setup.cmdCancel.enabled);
    EXPECT_FALSE(QFileInfo::exists(configFilePath(v)));
}

TEST_F(SetupScreenTest, OkInTcpModeConnects)
{
    openVerified();
    setup.onTcpModeClicked();
    v.sIPAddress = QStringLiteral("127.0.0.1");
    // The poll period is in seconds; 3 becomes a 3000 ms timer.
    v.iIPPollPeriod = 3;
    setup.onOkClicked();
    EXPECT_FALSE(setup.visible);
    EXPECT_TRUE(v.bTCPMode);
    EXPECT_EQ(socket.host, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(form.connectItem.enabled);
    EXPECT_EQ(form.pollTimer.intervalMs, 3000);
    // No server data has arrived yet, so panel 0 shows "NoSystem".
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("NoSystem"));
    EXPECT_TRUE(QFileInfo::exists(configFilePath(v)));
}

TEST_F(SetupScreenTest, AddToSixtyRemoveToOne)
{
    openVerified();
    // Each Add puts a new panel in edit at once; sixty is the limit reached here.
    while (form.panelCount() < 60)
        setup.onAddClicked();
    EXPECT_EQ(form.panelCount(), 60);
    // The new panel is selected: index 59 of 60.
    EXPECT_EQ(v.iComboPanel, 59);
    EXPECT_EQ(state(), State::Editing) << "a new panel is edited at once";
    EXPECT_FALSE(setup.cmdCancel.enabled);
    // A new panel's defaults: control allowed, inhibits hidden, no preset exchange, and the source
    // its output is routed from.
    EXPECT_EQ(record(59).allowControl, QStringLiteral("Yes"));
    EXPECT_TRUE(record(59).hideInhibits);
    EXPECT_FALSE(record(59).presetExchange);
    EXPECT_EQ(panel(59).inUseLabel.caption, QStringLiteral("SRC 2   "));
    op.messages.clear();
    setup.onAddClicked();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, QStringLiteral("Already have maximum controls"));
    EXPECT_EQ(form.panelCount(), 60);

    // Enough Ok answers for every removal question.
    op.answers.assign(100, Answer::Ok);
    while (form.panelCount() > 1)
        setup.onRemoveClicked();
    EXPECT_EQ(form.panelCount(), 1);
    op.messages.clear();
    setup.onRemoveClicked();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, QStringLiteral("You must have at least one output"));
    EXPECT_EQ(form.panelCount(), 1);
}

TEST_F(SetupScreenTest, RemovingPanelZeroMovesTheOthersUp)
{
    openVerified();
    // Panel 1 is marked so the test can see it arrive at index 0 with its settings.
    record(1).allowControl = QStringLiteral("No");
    op.answers = {Answer::Ok};
    op.messages.clear();
    setup.onRemoveClicked();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, QStringLiteral("Remove an output?"));
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::None);
    EXPECT_EQ(form.panelCount(), 2);
    EXPECT_EQ(outputs(), (std::vector<qint16> {1, 2}));
    EXPECT_EQ(record(0).allowControl, QStringLiteral("No"));
    // Work positions follow the panels: the former panels 1 and 2 keep positions 1 and 2 at their
    // new indexes.
    EXPECT_EQ(record(0).workOutputPosition, 1);
    EXPECT_EQ(record(1).workOutputPosition, 2);
    EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("[002] DST 2   "));
    EXPECT_FALSE(setup.cmdCancel.enabled);
    // Cancel on the question removes nothing.
    op.answers = {Answer::Cancel};
    setup.onRemoveClicked();
    EXPECT_EQ(form.panelCount(), 2);
}

TEST_F(SetupScreenTest, LeavingAnEditAsksToSave)
{
    openVerified();
    for (Answer answer : {Answer::No, Answer::Yes}) {
        // Each round starts from panel 0 so both answers edit the same panel.
        setup.onStartClicked();
        setup.onEditClicked();
        EXPECT_EQ(setup.cmdCancel.toolTip, QStringLiteral("Abort any changes"));
        setup.onOutputChosen(3);
        op.messages.clear();
        op.answers = {answer};
        setup.onForwardClicked();
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].title, QStringLiteral("Save Changes?"));
        EXPECT_EQ(op.messages[0].icon, Operator::Icon::None);
        EXPECT_EQ(op.messages[0].text,
            QStringLiteral("You have made changes to the current output\r"
                           "Do you want to save these changes?"));
        // Forward moves to panel 1 whether or not the change was saved.
        EXPECT_EQ(v.iComboPanel, 1);
        if (answer == Answer::No) {
            // With No, panel 0 keeps channel 0 and entry 0.
            EXPECT_EQ(record(0).outputChannel, 0);
            EXPECT_EQ(record(0).workOutputPosition, 0);
        } else {
            // With Yes, panel 0 is on channel 3 ("DST 4") and shows that destination's route.
            EXPECT_EQ(record(0).outputChannel, 3);
            EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("[004] DST 4   "));
            EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 5   "));
            EXPECT_FALSE(setup.cmdCancel.enabled);
        }
    }
    // Forward on the last panel ends the edit but stays.
    setup.onEndClicked();
    setup.onEditClicked();
    setup.onForwardClicked();
    EXPECT_EQ(v.iComboPanel, 2);
    EXPECT_EQ(state(), State::Browsing);
}

TEST_F(SetupScreenTest, OkWhileEditingCommitsWithoutAsking)
{
    openVerified();
    setup.onEditClicked();
    setup.onControlOptionClicked(false);
    setup.onPresetExchangeClicked(true);
    op.messages.clear();
    setup.onOkClicked();
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(record(0).allowControl, QStringLiteral("No"));
    EXPECT_TRUE(record(0).presetExchange);
    // Control turned off hides the panel's take button once OK commits the edit.
    EXPECT_FALSE(panel(0).takeButton.visible);
}

TEST_F(SetupScreenTest, PasswordChange)
{
    openVerified();
    op.answers = {Answer::No};
    setup.onChangePasswordClicked();
    EXPECT_EQ(setup.cmdCancel.toolTip, QStringLiteral("Exit"));
    // With No, no password window is shown.
    EXPECT_TRUE(op.shown.empty());
    EXPECT_EQ(op.messages.back().title, QStringLiteral("Change Paswsword?"));
    EXPECT_EQ(op.messages.back().icon, Operator::Icon::None);

    op.answers = {Answer::Yes};
    op.loginAccepted = false;
    setup.onChangePasswordClicked();
    ASSERT_EQ(op.shown.size(), 1u);
    // With Yes, the login window is shown in its password-change form.
    EXPECT_EQ(op.shown[0].login, Operator::Login::PasswordChange);
    EXPECT_TRUE(setup.cmdCancel.enabled) << "a change given up leaves the way out open";

    op.answers = {Answer::Yes};
    op.loginAccepted = true;
    setup.onChangePasswordClicked();
    EXPECT_FALSE(setup.cmdCancel.enabled) << "the new password leaves through OK";
    EXPECT_TRUE(setup.cmdOk.enabled);
}

// Removing a panel moves every panel after it up, with all it shows and all a take needs, in
// both link modes and however the setup screen is left.
struct Removal
{
    // Suffix for the test name.
    const char *name;
    bool tcp;
    bool ok; // leave with OK, else with Cancel (Escape)
};

class PanelRemovalTest : public TcpLinkTest, public ::testing::WithParamInterface<Removal>
{
protected:
    // PGM on Cam, PVW on VTR, MON on tape. Cam is inhibited on PVW, whose list hides it: PVW's
    // list and source table differ from the others'.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        v.sAppPath = home.path() + u'/';
        // Both branches build the same three routes and Cam inhibited on PVW, one from server
        // frames and one from written files.
        if (GetParam().tcp) {
            connectPanels({0, 1, 2});
            // Set before the link comes up, so PVW's list is built without Cam.
            record(1).hideInhibits = true;
            linkUp();
            feed(ServerFrames::inhibit(
                0, {{{4, false}}, {{1, false}, {1, true}, {2, false}}, {{4, false}}}));
        } else {
            TestSwitcher s;
            s.sources = {{"tape", 0}, {"Cam", 1}, {"VTR", 2}};
            s.destinations = {{"PGM", 0}, {"PVW", 1}, {"MON", 2}};
            s.routes = {{1}, {2}, {0}};
            s.inhibits = {{1, 1}};
            s.writeTo(dir.path());
            makePanels({0, 1, 2});
            record(1).hideInhibits = true;
            ASSERT_TRUE(form.session.fileLink()->readServerFiles());
        }
        form.Show();
        // The hidden source is the difference that must travel with the panel when it moves up.
        ASSERT_FALSE(panel(1).sourceList.items.contains(QStringLiteral("Cam     ")));
    }

    // File, Setup: the first panel removed, then the screen left.
    void removeFirstPanel()
    {
        // Inside the modal screen: the login passed, the screen opened, and in file mode verified
        // to unlock it; then the first panel is removed and the screen left by OK or Cancel.
        op.whileShown = [this](Operator::Window w) {
            if (w == Operator::Window::Login) {
                v.bLoggedIn = true;
                return;
            }
            setup.open();
            if (!GetParam().tcp)
                setup.onVerifyServerClicked();
            op.answers = {Answer::Ok};
            setup.onRemoveClicked();
            if (GetParam().ok)
                setup.onOkClicked();
            else
                setup.onCancelClicked();
            ASSERT_FALSE(setup.visible);
        };
        form.onSetupClicked();
        // Traffic from leaving the screen is dropped, so the take checks see only their own
        // frames.
        socket.written.clear();
    }

    // Chooses a source on a panel and takes it; what reached the server.
    void takeAndExpect(int p, const QString &source, int output, int channel)
    {
        choose(p, source);
        take(p);
        // In TCP mode the last frame written is compared; in file mode the take file's two bytes,
        // source channel then destination, are compared in hex.
        if (GetParam().tcp) {
            ASSERT_FALSE(socket.written.empty());
            EXPECT_EQ(socket.written.back(), Frames::take(output, channel, false));
            socket.written.clear();
        } else {
            QByteArray expected;
            expected.append(static_cast<char>(channel)).append(static_cast<char>(output));
            EXPECT_EQ(read(QStringLiteral("xpt00001.wcf")).toHex(), expected.toHex());
            // The take file is removed so the next take writes a fresh one.
            remove(QStringLiteral("xpt00001.wcf"));
        }
    }

    QTemporaryDir home;
    SetupForm setup {v, form, op};
};

TEST_P(PanelRemovalTest, PanelsMovedUpShowAndTakeTheirOwnSources)
{
    removeFirstPanel();
    ASSERT_EQ(form.panelCount(), 2);
    // Former panel 1 (PVW) is now panel 0 and still hides Cam; former panel 2 (MON) is panel 1 and
    // lists it.
    EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("[002] PVW     "));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("VTR     "));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("VTR     "));
    EXPECT_FALSE(panel(0).sourceList.items.contains(QStringLiteral("Cam     ")));
    EXPECT_EQ(panel(1).panelFrame.caption, QStringLiteral("[003] MON     "));
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("tape    "));
    EXPECT_EQ(panel(1).standByLabel.caption, QStringLiteral("tape    "));
    EXPECT_TRUE(panel(1).sourceList.items.contains(QStringLiteral("Cam     ")));

    // Takes on MON (destination 2) of VTR and Cam, then PVW (destination 1) of tape, each reaching
    // the server with its own panel's channels.
    takeAndExpect(1, QStringLiteral("VTR     "), 2, 2);
    takeAndExpect(1, QStringLiteral("Cam     "), 2, 1);
    takeAndExpect(0, QStringLiteral("tape    "), 1, 0);
}

INSTANTIATE_TEST_SUITE_P(LinkModes, PanelRemovalTest,
    ::testing::Values(Removal {"FileOk", false, true}, Removal {"FileEscape", false, false},
        Removal {"TcpOk", true, true}, Removal {"TcpEscape", true, false}),
    [](const ::testing::TestParamInfo<Removal> &info) { return std::string(info.param.name); });

// What the link options dialog changed is put back by the setup screen's Cancel, and the link in
// force keeps running as it was, in both link modes and whichever mode the screen chose.
struct OptionsCancel
{
    const char *name;
    // Whether the link running before the screen opens is TCP.
    bool tcpLink; // the link in force
    bool tcpChosen; // the mode chosen on the screen before the link options
    // Fills the dialog's text fields before its OK.
    std::function<void(LinkOptionsForm &)> type;
};

// The link settings the link options dialog changes, and what the link runs on.
struct Link
{
    bool bTCPMode;
    qint16 iRefreshRate, iTimeOut;
    qint32 iTimeOutCount;
    qint16 iIPPollPeriod, iIPTimeOut;
    QString sIPPassword;
    bool bOptionsChanged;
    qint32 lPendingIPPort;
    QString sIPChecked;
    int intervalMs;
    bool connectEnabled;
    // Defaulted comparison covers every field, so one check shows whether anything in the link
    // moved.
    bool operator==(const Link &) const = default;
};

// Gives readable failure output for `Link` comparisons.
void PrintTo(const Link &l, std::ostream *os)
{
    *os << "tcp " << l.bTCPMode << ", refresh " << l.iRefreshRate << ", time-out " << l.iTimeOut
        << " (" << l.iTimeOutCount << " ticks), poll " << l.iIPPollPeriod << ", IP time-out "
        << l.iIPTimeOut << ", password " << l.sIPPassword.toStdString() << ", changed "
        << l.bOptionsChanged << ", pending " << l.sIPChecked.toStdString() << ':'
        << l.lPendingIPPort << ", timer " << l.intervalMs << " ms, Connect " << l.connectEnabled;
}

void PrintTo(const OptionsCancel &c, std::ostream *os)
{
    *os << c.name;
}

class OptionsCancelTest : public TcpLinkTest, public ::testing::WithParamInterface<OptionsCancel>
{
protected:
    Link link() const
    {
        // Variables the dialog can change, plus the poll timer's interval and whether Connect is
        // enabled.
        return {v.bTCPMode, v.iRefreshRate, v.iTimeOut, v.iTimeOutCount, v.iIPPollPeriod,
            v.iIPTimeOut, v.sIPPassword, v.bOptionsChanged, v.lPendingIPPort, v.sIPChecked,
            form.pollTimer.intervalMs, form.connectItem.enabled};
    }

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        v.sAppPath = home.path() + u'/';
        if (GetParam().tcpLink) {
            connectPanels({0, 1, 2});
            linkUp();
            // Interval and Connect are set here so the test can see that Cancel puts back these
            // exact values.
            form.pollTimer.intervalMs = 1000;
            form.connectItem.enabled = true;
        } else {
            sw.sources = {{"tape", 0}, {"Cam", 1}, {"VTR", 2}};
            sw.destinations = {{"PGM", 0}, {"PVW", 1}, {"MON", 2}};
            sw.routes = {{1}, {2}, {0}};
            sw.writeTo(dir.path());
            makePanels({0, 1, 2});
            form.setSocket(socket);
            ASSERT_TRUE(form.session.fileLink()->readServerFiles());
            // The file-link poll runs at 100 ms here.
            form.pollTimer.intervalMs = 100;
        }
        form.Show();
        // The dialog asks which mode the setup screen has chosen, reading its TCP option.
        options.tcpSelected = [this] {
            return setup.optTCPIP.checked;
        };
    }

    // Takes Cam to MON on the server: the panel on MON follows while the link runs.
    void takeOnServer()
    {
        // In TCP mode the server's take arrives as a frame; in file mode the route is rewritten,
        // published and picked up by a poll.
        if (GetParam().tcpLink) {
            feed(ServerFrames::take(1, 2));
        } else {
            sw.routes[2] = {1};
            publish(sw);
            form.onPollTimer();
        }
    }

    QTemporaryDir home;
    TestSwitcher sw;
    SetupForm setup {v, form, op};
    LinkOptionsForm options {v, form, op};
};

TEST_P(OptionsCancelTest, CancelPutsTheLinkBackAsItWas)
{
    const OptionsCancel &c = GetParam();
    const Link before = link();
    const QString caption = panel(2).panelFrame.caption;
    const int closes = socket.closes;
    // Three windows are answered: the login, the link options dialog (filled in and confirmed) and
    // the setup screen, which opens the dialog and is then cancelled.
    op.whileShown = [&](Operator::Window w) {
        if (w == Operator::Window::Login) {
            v.bLoggedIn = true;
            return;
        }
        if (w == Operator::Window::LinkOptions) {
            options.onActivate();
            c.type(options);
            options.onOkClicked();
            // The dialog must accept the values and close; otherwise its last message is printed.
            EXPECT_FALSE(options.visible) << op.messages.back().text.toStdString();
            return;
        }
        setup.open();
        if (c.tcpChosen)
            setup.onTcpModeClicked();
        else
            setup.onFileModeClicked();
        setup.onChangeOptionsClicked();
        // The link goes on meanwhile.
        for (int i = 0; i < 3; ++i)
            form.onPollTimer();
        setup.onCancelClicked();
        ASSERT_FALSE(setup.visible);
    };
    form.onSetupClicked();

    // After Cancel every link setting, the timer interval and Connect match the snapshot.
    EXPECT_EQ(link(), before);
    // The socket was neither closed nor its connection changed.
    EXPECT_EQ(socket.closes, closes) << "the link was broken off";
    EXPECT_EQ(socket.connected, c.tcpLink);
    EXPECT_TRUE(op.messages.empty()) << op.messages.front().text.toStdString();
    // A take on the server still reaches panel 2 on MON, under the caption it had.
    takeOnServer();
    EXPECT_EQ(panel(2).panelFrame.caption, caption);
    EXPECT_EQ(panel(2).inUseLabel.caption, QStringLiteral("Cam     "));
}

INSTANTIATE_TEST_SUITE_P(LinkModes, OptionsCancelTest,
    ::testing::Values(OptionsCancel {"FileLinkTcpChosen", false, true,
                          [](LinkOptionsForm &o) {
                              o.txtIP = QStringLiteral("127.0.0.1");
                              o.txtRefreshRate = QStringLiteral("5");
                              o.txtPassword = QStringLiteral("pw");
                          }},
        OptionsCancel {"FileLinkNewTiming", false, false,
            [](LinkOptionsForm &o) {
                o.txtRefreshRate = QStringLiteral("250");
                o.txtTimeout = QStringLiteral("20");
            }},
        OptionsCancel {"TcpLinkNewPortAndTiming", true, true,
            [](LinkOptionsForm &o) {
                o.txtIpPort = QStringLiteral("2000");
                o.txtRefreshRate = QStringLiteral("5");
                o.txtTimeout = QStringLiteral("9");
                o.txtPassword = QStringLiteral("pw");
            }},
        OptionsCancel {"TcpLinkFileChosen", true, false,
            [](LinkOptionsForm &o) {
                o.txtRefreshRate = QStringLiteral("200");
            }}),
    [](const ::testing::TestParamInfo<OptionsCancel> &info) {
        return std::string(info.param.name);
    });

// Takes from the server reach the panels on their output as it is now, however the panels
// changed since the last take: an output changed, a panel added or removed on the setup
// screen, the panels set as a configuration gives them.
enum class PanelChange { OutputChanged, PanelAdded, PanelRemoved, Configured };

std::string changeName(PanelChange change)
{
    switch (change) {
    case PanelChange::OutputChanged:
        return "OutputChanged";
    case PanelChange::PanelAdded:
        return "PanelAdded";
    case PanelChange::PanelRemoved:
        return "PanelRemoved";
    case PanelChange::Configured:
        return "Configured";
    }
    // Only reached for a value outside the four enumerators.
    return {};
}

class TakeAfterPanelChangeTest :
    public TcpLinkTest,
    public ::testing::WithParamInterface<PanelChange>
{
protected:
    // PGM on Cam, PVW on VTR, MON on tape; panels on PGM, PVW and PGM.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        v.sAppPath = home.path() + u'/';
        // Three panels, with both the first and the last on PGM.
        connectPanels({0, 1, 0});
        linkUp();
        form.Show();
    }
    // File, Setup: `work` done on the screen, then OK.
    void onSetupScreen(const std::function<void()> &work)
    {
        op.whileShown = [this, work](Operator::Window w) {
            if (w == Operator::Window::Login) {
                v.bLoggedIn = true;
                return;
            }
            setup.open();
            work();
            setup.onOkClicked();
            ASSERT_FALSE(setup.visible);
        };
        form.onSetupClicked();
    }
    // The entry of the setup screen's output list that stands for a destination channel.
    int outputEntry(int channel) const
    {
        // Index of the channel in the output channel table; a channel not in it gives the table's
        // size.
        const auto it = std::find(v.iOutputChannel.begin(), v.iOutputChannel.end(), channel);
        return static_cast<int>(it - v.iOutputChannel.begin());
    }

    QTemporaryDir home;
    SetupForm setup {v, form, op};
};

TEST_P(TakeAfterPanelChangeTest, ATakeReachesThePanelsOnItsOutputNow)
{
    // tape taken on PGM reaches the panels on PGM.
    feed(ServerFrames::take(0, 0));
    ASSERT_EQ(panel(0).inUseLabel.caption, QStringLiteral("tape    "));
    ASSERT_EQ(panel(1).inUseLabel.caption, QStringLiteral("VTR     "));
    ASSERT_EQ(panel(2).inUseLabel.caption, QStringLiteral("tape    "));

    std::vector<qint16> expected;
    switch (GetParam()) {
    case PanelChange::OutputChanged: // the last panel to MON
        onSetupScreen([this] {
            // End selects the last panel, whose output is then moved to MON.
            setup.onEndClicked();
            setup.onEditClicked();
            setup.onOutputChosen(outputEntry(2));
        });
        expected = {0, 1, 2};
        break;
    case PanelChange::PanelAdded: // on MON
        onSetupScreen([this] {
            // Add puts the new panel in edit, so its output can be chosen at once.
            setup.onAddClicked();
            setup.onOutputChosen(outputEntry(2));
        });
        expected = {0, 1, 0, 2};
        break;
    case PanelChange::PanelRemoved: // the first; the others move up
        onSetupScreen([this] {
            // The removal question is answered Ok.
            op.answers = {Answer::Ok};
            setup.onRemoveClicked();
        });
        expected = {1, 0};
        break;
    case PanelChange::Configured: { // the first to MON, the last to PVW
        // The settings part of each panel is copied, two channels are changed, and all are set as
        // a configuration would set them.
        std::vector<PanelSettings> settings;
        for (int p = 0; p < form.panelCount(); ++p)
            settings.push_back(
                static_cast<const PanelSettings &>(form.panels[static_cast<size_t>(p)]));
        settings[0].outputChannel = 2;
        settings[2].outputChannel = 1;
        form.setPanels(settings);
        expected = {2, 1, 1};
        break;
    }
    }
    ASSERT_EQ(outputs(), expected);

    // Cam taken on MON, then VTR on PVW: each reaches the panels on its output, and no other.
    feed(ServerFrames::take(1, 2) + ServerFrames::take(2, 1));
    for (int p = 0; p < form.panelCount(); ++p) {
        SCOPED_TRACE(p);
        const qint16 output = expected[static_cast<size_t>(p)];
        const QString shown = output == 2 ? QStringLiteral("Cam     ")
            : output == 1                 ? QStringLiteral("VTR     ")
                                          : QStringLiteral("tape    ");
        EXPECT_EQ(panel(p).inUseLabel.caption, shown);
        // The list's current text and the stand-by label agree after the takes.
        EXPECT_EQ(panel(p).sourceList.text(), panel(p).standByLabel.caption);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, TakeAfterPanelChangeTest,
    ::testing::Values(PanelChange::OutputChanged, PanelChange::PanelAdded,
        PanelChange::PanelRemoved, PanelChange::Configured),
    [](const ::testing::TestParamInfo<PanelChange> &info) { return changeName(info.param); });

} // namespace
