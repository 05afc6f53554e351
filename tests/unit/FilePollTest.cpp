/*
 * Exercises the file link that reads a switcher server's data files into the main window's panels,
 * using a fixture that writes a TestSwitcher's files into a temporary directory and builds panels
 * for chosen outputs. ReadServerFilesTest covers the first full read: panel labels, the message
 * each failing file gives, and the output check that falls back to a login. FilePollTest first
 * reads every file and runs one poll tick, then changes files and ticks again. These tests check
 * change-byte skipping, preset exchange, loss counting and recovery, ticks run from inside a
 * message, sliced list rebuilds and salvo mode. Tests needing their own operator build a separate
 * Variables and MainWindowForm rather than the fixture's form, v and op.
 */
#include "support/FileLinkFixture.h"

#include <QLoggingCategory>

namespace {

using Window = Operator::Window;

// Adds nothing to the fixture; it groups the tests of the first full read.
class ReadServerFilesTest : public FileLinkFixture
{ };

// Worked trace: panel 0 watches output 2, whose route is input 7, so it shows "[003] DST 3" and
// "SRC 8". Panel 1 watches output 0, routed to input 5, shown as "SRC 6". Numbers on screen are
// the zero-based indexes plus one.
TEST_F(ReadServerFilesTest, ReadsEverythingAndLabelsThePanels)
{
    TestSwitcher s = TestSwitcher::simple(8, 4);
    s.routes = {{5}, {6}, {7}, {0}};
    s.writeTo(dir.path());
    makePanels({2, 0});
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    form.Show(); // showing the window labels every panel
    // A clean read raises no message and shows no window.
    EXPECT_TRUE(op.events.empty());
    EXPECT_TRUE(v.bFilesRead);
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Connected"));
    EXPECT_EQ(form.statusText[0], v.sServerPath);
    EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("[003] DST 3   "));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 8   "));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("SRC 8   "));
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("SRC 6   "));
    // All eight sources of simple(8, 4) are listed, since no inhibits are set.
    EXPECT_EQ(panel(1).sourceList.items.size(), 8);
    EXPECT_EQ(record(0).routedInput, 7);
}

TEST_F(ReadServerFilesTest, EachStageReportsItsOwnFault)
{
    struct Case
    {
        const char *file;
        QByteArray content; // null: the file is removed
        const char *message;
    };
    // Each file is either removed or replaced with bytes its reader refuses. Each failure must
    // give its own text under the common title.
    const Case cases[] = {
        {"lalpha.ndf", QByteArray(), "Error Reading Alpha Information File!"},
        {"lalpha.ndf", QByteArray::fromHex("b1040300"), "Error Reading Alpha Information File!"},
        {"lxptmap.ndf", QByteArray(), "Error Reading Crosspoint Map Information File!"},
        {"lxptmap.ndf", QByteArray::fromHex("0102004100"),
            "Error Reading Crosspoint Map Information File!"},
        {"linhbt.ndf", QByteArray(), "Error Reading Inhibit File!"},
        {"linhbt.ndf", QByteArray::fromHex("02000300"), "Error Reading Inhibit File!"},
        {"Status.ndf", QByteArray(), "Error Reading Status Information File!"},
        {"Status.ndf", QByteArray(""), "Error Reading Status Information File!"},
    };
    // Each case gets a fresh switcher, operator and form, so messages from one case cannot be
    // counted in the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        TestSwitcher s = TestSwitcher::simple(3, 2);
        s.writeTo(dir.path());
        if (c.content.isNull())
            remove(QString::fromLatin1(c.file));
        else
            TestSwitcher::write(dir.path(), QString::fromLatin1(c.file), c.content);
        Variables vars;
        FakeOperator oper;
        MainWindowForm f(vars, oper);
        // Set beforehand so the test proves a failed read clears it.
        vars.bFilesRead = true;
        vars.sServerPath = dir.path() + u'/';
        EXPECT_FALSE(f.session.fileLink()->readServerFiles());
        // Exactly one message: a failure is reported once, under the stage that failed.
        ASSERT_EQ(oper.messages.size(), 1u);
        EXPECT_EQ(oper.messages[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(oper.messages[0].title, QStringLiteral("Error Reading File"));
        EXPECT_FALSE(vars.bFilesRead);
    }

    // Without a server directory there is nothing to read and nothing to say.
    makePanels({0});
    // With an empty server path the read returns false without raising any message or window.
    v.sServerPath.clear();
    EXPECT_FALSE(form.session.fileLink()->readServerFiles());
    EXPECT_TRUE(op.events.empty());
}

// With four destinations, outputs 5 and 9 are both out of range. Only output 9 is named, as "Ch.
// 10", and both are reset to 0 while output 1 is kept.
TEST_F(ReadServerFilesTest, InvalidChannelsAreNamedOnceAndReset)
{
    TestSwitcher s = TestSwitcher::simple(3, 4);
    s.writeTo(dir.path());
    makePanels({1, 5, 9});
    // The fixture's operator refuses the login that the bad channel asks for, so the read reports
    // failure.
    EXPECT_FALSE(form.session.fileLink()->readServerFiles()) << "the login was refused";
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text,
        QStringLiteral("Ch. 10 is an invalid Output Channel.\rPlease select a new output "
                       "channel"));
    EXPECT_EQ(op.messages[0].title, QStringLiteral("Channel Error"));
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].window, Window::Login);
    EXPECT_EQ(outputs(), (std::vector<qint16> {1, 0, 0}));
    // The window's stay-on-top state is back on once the login window has been shown.
    EXPECT_TRUE(form.stayOnTop) << "the z-order is restored after the login";
}

class FilePollTest : public FileLinkFixture
{
protected:
    // Writes the switcher's files, builds one panel per listed output, requires a full read and
    // runs one poll tick. Each test then starts from a state that has been read and polled once.
    void start(TestSwitcher &s, const std::vector<int> &outputs)
    {
        s.writeTo(dir.path());
        makePanels(outputs);
        ASSERT_TRUE(form.session.fileLink()->readServerFiles());
        form.onPollTimer();
    }
};

// Collects messages from the input category while keepInputLog is installed; the test clears it
// before use.
QStringList g_inputLog;
// Keeps only messages whose category is exactly "orbisel.input" and drops every other message
// while installed.
void keepInputLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArray(context.category) == "orbisel.input")
        g_inputLog << message;
}

// A data file that is there but cannot be read as its form says goes to the input log, which a
// facility turns on to see why a panel ignores its server.
TEST_F(FilePollTest, ARefusedDataFileIsLoggedWhenAsked)
{
    TestSwitcher s = TestSwitcher::simple(4, 2);
    start(s, {0});
    // The input category's info messages are off unless this rule turns them on.
    QLoggingCategory::setFilterRules(QStringLiteral("orbisel.input.info=true"));
    const QtMessageHandler previous = qInstallMessageHandler(keepInputLog);
    g_inputLog.clear();
    // Making the first byte differ from the last change byte forces the tick to read the map. The
    // single byte appended after it is what the reader refuses.
    QByteArray broken(1, static_cast<char>(form.session.fileLink()->mapChangeByte + 1));
    broken.append("\x05");
    TestSwitcher::write(dir.path(), QStringLiteral("lxptmap.ndf"), broken);
    form.onPollTimer();
    // Handler and filter rules are restored before the assertions, so a failing ASSERT cannot
    // leave them in place for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_EQ(g_inputLog.size(), 1) << g_inputLog.join(u'\n').toStdString();
    EXPECT_TRUE(g_inputLog[0].contains(QStringLiteral("lxptmap.ndf refused")))
        << g_inputLog[0].toStdString();
}

// New routes are written with the old change byte, so the tick ignores them and panel 0 keeps "SRC
// 1". Only after publish does route 3 show, as "SRC 4".
TEST_F(FilePollTest, AnUnchangedChangeByteSkipsTheMap)
{
    TestSwitcher s = TestSwitcher::simple(4, 2);
    start(s, {0});
    s.routes = {{3}, {3}};
    TestSwitcher::write(
        dir.path(), QStringLiteral("lxptmap.ndf"), s.xptExtended()); // same change byte
    form.onPollTimer();
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 1   "));
    publish(s);
    form.onPollTimer();
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 4   "));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("SRC 1   "))
        << "without preset exchange the stand-by stays as chosen";
}

// Both outputs start on input 3 ("SRC 4") and both panels choose "SRC 6" as stand-by, which then
// goes on air. With preset exchange, panel 0's stand-by becomes the old on-air source, "SRC 4", at
// row 3. Panel 1 has no exchange and keeps "SRC 6".
TEST_F(FilePollTest, PresetExchangeAfterATake)
{
    TestSwitcher s = TestSwitcher::simple(8, 2);
    s.routes = {{3}, {3}};
    start(s, {0, 1});
    record(0).presetExchange = true;
    choose(0, QStringLiteral("SRC 6   "));
    choose(1, QStringLiteral("SRC 6   "));
    s.routes = {{5}, {5}};
    publish(s);
    form.onPollTimer();
    // Panel 0: the source that was on air is ready for the next TAKE.
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 6   "));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("SRC 4   "));
    EXPECT_EQ(panel(0).sourceList.text(), QStringLiteral("SRC 4   "));
    EXPECT_EQ(record(0).standByRow, 3);
    // Panel 1 keeps its stand-by source.
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("SRC 6   "));
    EXPECT_EQ(panel(1).standByLabel.caption, QStringLiteral("SRC 6   "));
}

// Input 2 ("SRC 3") is on air and inhibited on output 0, so with hideInhibits the five-source list
// shows four. When "SRC 5" takes over, the outgoing source cannot become stand-by, and the list is
// rebuilt instead.
TEST_F(FilePollTest, PresetExchangeFromAHiddenSourceRebuildsTheList)
{
    TestSwitcher s = TestSwitcher::simple(5, 1);
    s.routes = {{2}};
    s.inhibits = {{0, 2}};
    s.writeTo(dir.path());
    makePanels({0});
    record(0).hideInhibits = true;
    record(0).presetExchange = true;
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    form.onPollTimer();
    ASSERT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 3   "));
    choose(0, QStringLiteral("SRC 5   "));
    s.routes = {{4}};
    // Raising the change byte makes the next tick read the new map.
    ++s.change;
    s.writeTo(dir.path());
    form.onPollTimer();
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 5   "));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("SRC 5   "))
        << "a hidden source is never the next stand-by: the list starts afresh";
    EXPECT_EQ(panel(0).sourceList.items.size(), 4);
}

// With the logged-in flag set, the bad output asks for a sign-in and then opens Setup. The panel's
// output is reset to 0.
TEST_F(FilePollTest, BadChannelInATickAsksForSetupAndSkipsTheInhibitReload)
{
    TestSwitcher s = TestSwitcher::simple(4, 3);
    start(s, {2});
    v.bLoggedIn = true;
    // The destination list loses the panel's output; the map still has it.
    s.destinations.pop_back();
    s.inhibits = {{0, 1}};
    publish(s);
    const quint64 revision = panel(0).sourceList.revision;
    form.onPollTimer();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_TRUE(
        op.messages[0].text.startsWith(QStringLiteral("Ch. 3 is an invalid Output Channel.\r")));
    ASSERT_EQ(op.shown.size(), 2u);
    EXPECT_EQ(op.shown[0].login, Operator::Login::SignIn);
    EXPECT_EQ(op.shown[1].window, Window::Setup);
    EXPECT_EQ(record(0).outputChannel, 0);
    // The inhibits changed in the same publish, but the unchanged revision shows the list was not
    // reloaded in this tick.
    EXPECT_EQ(panel(0).sourceList.revision, revision);
}

TEST_F(FilePollTest, LossIsReportedOnceAndRecoveryReadsEverything)
{
    TestSwitcher s = TestSwitcher::simple(4, 1);
    start(s, {0});
    // A loss is reported on the third consecutive tick with missing files.
    v.iTimeOutCount = 3;
    choose(0, QStringLiteral("SRC 3   "));
    remove(QStringLiteral("Status.ndf")); // the other files alone are not enough
    form.onPollTimer();
    form.onPollTimer();
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(form.session.fileLink()->missedPolls, 2);
    form.onPollTimer();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, QStringLiteral("Error Reading Network Files"));
    EXPECT_EQ(op.messages[0].text,
        QStringLiteral("Error Reading VEQ Server Network Data Files!\r\rPlease verify the "
                       "VEQ Server Software is running and that the network connection\rto "
                       "that computer is functional. Until the Server connection is "
                       "reestablished this\rsoftware control panel will not function."));
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Not Connected"));
    EXPECT_EQ(form.statusText[0], QStringLiteral("No Server Detected "));
    EXPECT_EQ(form.statusText[1], QStringLiteral("Serial Link (NC) "));
    EXPECT_TRUE(form.session.fileLink()->lossReported);
    EXPECT_FALSE(v.bFilesRead);
    // Further failing ticks add no message while the loss stays reported.
    for (int i = 0; i < 10; ++i)
        form.onPollTimer();
    EXPECT_EQ(op.messages.size(), 1u) << "the loss is reported once";

    // Back again, nothing changed: every file is read and the stand-by starts afresh.
    s.writeTo(dir.path());
    form.onPollTimer();
    EXPECT_FALSE(form.session.fileLink()->lossReported);
    EXPECT_TRUE(v.bFilesRead);
    EXPECT_EQ(form.session.fileLink()->missedPolls, 0);
    // The stand-by chosen before the loss ("SRC 3") is dropped; the list starts again from "SRC
    // 1".
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("SRC 1   "));
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Connected"));
    EXPECT_EQ(form.statusText[0], v.sServerPath);
    EXPECT_EQ(form.statusText[1], QStringLiteral("CLICK STAND BY SOURCE LABEL TO SELECT SOURCE"));
}

// Status 2 turns the title to "Not Connected" and status 1 turns it back, without any loss being
// counted.
TEST_F(FilePollTest, StatusByteDrivesTheTitle)
{
    TestSwitcher s = TestSwitcher::simple(2, 1);
    start(s, {0});
    ASSERT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Connected"));
    s.status = 2;
    publish(s);
    form.onPollTimer();
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Not Connected"));
    s.status = 1;
    publish(s);
    form.onPollTimer();
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Connected"));
}

// Runs the poll timer while a message is up, as Qt does inside a modal window; `meanwhile`
// is what happens outside the program before those ticks.
class ReentrantOperator : public FakeOperator
{
public:
    // Must be set before any message is raised, since message() ticks through it.
    MainWindowForm *form = nullptr;
    std::function<void()> meanwhile;
    Answer message(const QString &text, const QString &title, Icon icon, Buttons b) override
    {
        const Answer a = FakeOperator::message(text, title, icon, b);
        // exchange clears the callback before running it, so it runs once even when a nested tick
        // raises another message.
        if (meanwhile)
            std::exchange(meanwhile, nullptr)();
        // Five ticks run while the message is still open, standing in for the timer firing inside
        // a modal window.
        for (int i = 0; i < 5; ++i)
            form->onPollTimer();
        return a;
    }
};

// An unattended panel: the server comes back while the loss message waits for its OK.
TEST_F(FilePollTest, ALostServerRecoversBehindItsMessage)
{
    TestSwitcher s = TestSwitcher::simple(4, 1);
    ReentrantOperator reentrant;
    Variables vars;
    MainWindowForm f(vars, reentrant);
    reentrant.form = &f;
    vars.bFirstLoad = false;
    vars.sServerPath = dir.path() + u'/';
    s.writeTo(dir.path());
    ASSERT_TRUE(f.session.fileLink()->readServerFiles());
    vars.iTimeOutCount = 2;
    remove(QStringLiteral("Status.ndf"));
    // The files come back while the loss message waits, so the nested ticks recover before the
    // message returns.
    reentrant.meanwhile = [&] {
        s.writeTo(dir.path());
    };
    f.onPollTimer();
    f.onPollTimer();
    ASSERT_EQ(reentrant.messages.size(), 1u);
    EXPECT_EQ(reentrant.messages[0].title, QStringLiteral("Error Reading Network Files"));
    // Recovery behind the message clears the loss flag even though the message was raised in the
    // same loss.
    EXPECT_FALSE(f.session.fileLink()->lossReported) << "the poll went on behind the message";
    EXPECT_TRUE(vars.bFilesRead);
    EXPECT_EQ(f.caption, QStringLiteral("VEQ Orbisel - Connected"));

    // Lost again while its message is up: still one message at a time, once per loss.
    remove(QStringLiteral("Status.ndf"));
    reentrant.meanwhile = [&] {
        remove(QStringLiteral("lxptmap.ndf"));
    };
    for (int i = 0; i < 4; ++i)
        f.onPollTimer();
    EXPECT_EQ(reentrant.messages.size(), 2u);
    EXPECT_TRUE(f.session.fileLink()->lossReported);
}

// A names file that declares no sources is not applied, and the server is still watched.
TEST_F(FilePollTest, ANamesFileWithoutSourcesStillCountsALoss)
{
    TestSwitcher s = TestSwitcher::simple(4, 1);
    start(s, {0});
    v.iTimeOutCount = 3;
    // The reader accepts this file, but its empty source list is not applied.
    TestSwitcher::write(dir.path(), QStringLiteral("lalpha.ndf"), QByteArray::fromHex("b1040000"));
    form.onPollTimer();
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(panel(0).sourceList.items.size(), 4) << "the names in force stay";
    // The ignored names file must not reset the missed-poll count: three ticks still report the
    // loss.
    remove(QStringLiteral("Status.ndf"));
    for (int i = 0; i < 3; ++i)
        form.onPollTimer();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, QStringLiteral("Error Reading Network Files"));
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Not Connected"));
}

// New inhibits on a large switcher rebuild the lists over several turns of the event loop,
// so that the window never stands still for long; each panel keeps its old list until then.
TEST_F(FilePollTest, NewInhibitsRebuildManyListsInTurns)
{
    // 24 lists of 4096 sources cannot be rebuilt in a 1 ms slice, so the rebuild continues on
    // listRebuildTimer.
    TestSwitcher s = TestSwitcher::simple(4096, 1);
    s.writeTo(dir.path());
    const int panels = 24;
    makePanels(std::vector<int>(panels, 0));
    for (Panel &p : form.panels)
        p.hideInhibits = true;
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    form.onPollTimer();
    const QString source6 = QStringLiteral("SRC 6   ");
    ASSERT_TRUE(panel(panels - 1).sourceList.items.contains(source6));

    form.feed.listSliceMs = 1;
    s.inhibits = {{0, 5}};
    publish(s);
    form.onPollTimer();
    ASSERT_TRUE(form.feed.listRebuildTimer.enabled) << "24 lists of 4096 sources within 1 ms";
    // The first panel's list is already rebuilt while the last still shows "SRC 6".
    EXPECT_FALSE(panel(0).sourceList.items.contains(source6));
    EXPECT_TRUE(panel(panels - 1).sourceList.items.contains(source6)) << "not yet";
    // A panel waiting for its list still takes what its own list offers.
    choose(panels - 1, source6);
    // The last panel can still take a source its old list offers, and the take writes its
    // crosspoint file.
    take(panels - 1);
    EXPECT_EQ(read(QStringLiteral("xpt00001.wcf")).toHex(), QByteArray("0500"));

    int turns = 0;
    // Capped at 1000 turns so a timer that never stops fails the test instead of hanging it.
    while (form.feed.listRebuildTimer.enabled && turns < 1000) {
        form.feed.onListRebuildTimer();
        ++turns;
    }
    EXPECT_FALSE(form.feed.listRebuildTimer.enabled);
    for (int p = 0; p < panels; ++p) {
        EXPECT_FALSE(panel(p).sourceList.items.contains(source6)) << p;
        // Each of the 4096 sources is listed except the inhibited one.
        EXPECT_EQ(panel(p).sourceList.items.size(), 4095) << p;
    }
}

// While panel 0 lists the salvos, new routes and inhibits from the files change its state
// only; leaving salvo mode shows them.
TEST_F(FilePollTest, RoutesAndInhibitsLeaveTheSalvoDisplayAlone)
{
    TestSwitcher s = TestSwitcher::simple(4, 2);
    start(s, {0, 1});
    record(0).hideInhibits = record(1).hideInhibits = true;
    form.board.onSalvoModeClicked();
    const DisplayPanel shown = panel(0);

    s.routes = {{2}, {2}};
    s.inhibits = {{0, 3}, {1, 3}};
    publish(s);
    form.onPollTimer();
    while (form.feed.listRebuildTimer.enabled)
        form.feed.onListRebuildTimer();
    EXPECT_TRUE(panel(0) == shown);
    EXPECT_EQ(record(0).inUseRow, 2);
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("SRC 3   "));
    EXPECT_FALSE(panel(1).sourceList.items.contains(QStringLiteral("SRC 4   ")));

    // Leaving salvo mode shows panel 0 the route and inhibit recorded meanwhile.
    form.board.onSalvoModeClicked();
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 3   "));
    EXPECT_FALSE(panel(0).sourceList.items.contains(QStringLiteral("SRC 4   ")));
}

} // namespace
