/*
 * Tests a panel's lock, take back, salvo and arrow keys, in file mode and over TCP. In file mode,
 * a take writes a two-byte command file holding a source index and a destination index.
 * serverTakes stands in for the server: it reads that file, removes it and publishes the new
 * route, so the panels see the take confirmed. A clocked fixture supplies the time, and tests move
 * it through `now`. TCP tests compare the frames sent and feed back the server's answers.
 */
#include "support/ClockedFixture.h"
#include "support/TcpLinkFixture.h"
#include "tcplink/Frames.h"

#include <functional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

using Outcome = TakeTracker::Outcome;

const QString kLockedCaption = u"LOCKED"_s;

class FilePanelActions : public Clocked<FileLinkFixture>
{
protected:
    // SRC 2 on destination 0, shown on panels 0 and 1; destination 1 on panel 2.
    void SetUp() override
    {
        // Sources and destinations are zero-based indexes here, so route {1} on destination 0 is
        // SRC 2.
        s = TestSwitcher::simple(4, 2);
        s.routes = {{1}, {2}};
        s.writeTo(dir.path());
        makePanels({0, 0, 1});
        // Five seconds before a take that is never confirmed times out.
        v.iTimeOut = 5;
        ASSERT_TRUE(form.session.fileLink()->readServerFiles());
        form.onPollTimer();
    }
    // Null when no command file is waiting, which is how the tests show that nothing was sent.
    QByteArray command() const { return read(u"xpt00001.wcf"_s); }
    // The server carries out the waiting command file, as it does.
    void serverTakes()
    {
        const QByteArray c = command();
        ASSERT_EQ(c.size(), 2);
        remove(u"xpt00001.wcf"_s);
        // Byte 0 is the source and byte 1 the destination: "\x03\x00" routes source 3 (SRC 4) to
        // destination 0.
        s.routes[static_cast<size_t>(c[1])] = {static_cast<int>(c[0])};
        publish(s);
        // The poll reads the published routes, which confirms the pending take.
        form.onPollTimer();
    }
    bool locked(int p) const
    {
        const DisplayPanel &c = panel(p);
        // Locked only when the caption, the disabled and locked button and the stale stand-by
        // label all agree.
        return c.takeCaption.caption == kLockedCaption && !c.takeButton.enabled
            && c.takeButton.locked && c.standByLabel.stale;
    }
    TestSwitcher s;
};

TEST_F(FilePanelActions, ALockedPanelSendsNothingWhateverIsClicked)
{
    form.board.onStandByClicked(0);
    ASSERT_TRUE(panel(0).sourceList.visible);
    form.board.onLockClicked(0);
    EXPECT_TRUE(locked(0));
    EXPECT_FALSE(locked(1)) << "only that panel";
    EXPECT_FALSE(panel(0).sourceList.visible) << "its open list closes";
    EXPECT_TRUE(form.board.panelMenu(0).lock.checked);

    // The stand-by source cannot be changed, and TAKE sends nothing.
    const QString standBy = panel(0).standByLabel.caption;
    form.board.onStandByClicked(0);
    EXPECT_FALSE(panel(0).sourceList.visible);
    form.board.onSourceChosen(0, 3);
    EXPECT_EQ(panel(0).standByLabel.caption, standBy);
    // Gives TAKE a source it would send if the lock did not stop it.
    record(0).standByRow = 3; // whatever the stand-by holds
    take(0);
    EXPECT_TRUE(command().isNull());
    EXPECT_TRUE(records().empty());

    // Other panels, and the server, still change the route; the locked panel shows it.
    choose(1, u"SRC 4   "_s);
    take(1);
    EXPECT_EQ(command(), QByteArray("\x03\x00", 2));
    serverTakes();
    // Panel 0 shares destination 0 with panel 1, so it shows the new in-use source.
    EXPECT_EQ(panel(0).inUseLabel.caption, u"SRC 4   "_s);

    form.board.onLockClicked(0);
    EXPECT_FALSE(locked(0));
    EXPECT_EQ(panel(0).takeCaption.caption, u"TAKE"_s);
    choose(0, u"SRC 1   "_s);
    take(0);
    // Source 0 (SRC 1) to destination 0.
    EXPECT_EQ(command(), QByteArray("\x00\x00", 2)) << "unlocked, it takes again";
}

// A lock that cannot be saved is said, and holds in this session all the same.
TEST_F(FilePanelActions, ALockThatCannotBeSavedIsSaid)
{
    // The settings cannot be written under a missing directory, so saving the lock fails.
    v.sAppPath = dir.path() + u"/no such directory/"_s;
    form.board.onLockClicked(0);
    EXPECT_TRUE(form.statusNote.startsWith(u"Lock not saved: "_s)) << form.statusNote.toStdString();
    EXPECT_TRUE(locked(0));
    take(0);
    EXPECT_TRUE(command().isNull());
}

TEST_F(FilePanelActions, OnlyAControlPanelLocks)
{
    // A panel set to "No" is a Monitor panel, not a Control panel.
    record(2).allowControl = u"No"_s;
    form.labelPanel(2);
    EXPECT_FALSE(form.board.panelMenu(2).lock.enabled);
    form.board.onLockClicked(2);
    EXPECT_FALSE(record(2).locked);
}

TEST_F(FilePanelActions, ANewPanelIsNotLockedLikePanelZero)
{
    form.board.onLockClicked(0);
    form.createPanel(3);
    EXPECT_FALSE(record(3).locked);
    EXPECT_FALSE(locked(3));
    EXPECT_TRUE(locked(0));
}

// Take back routes the source that was on air before the panel's last confirmed take.
TEST_F(FilePanelActions, TakeBackSendsTheSourceBeforeTheLastConfirmedTake)
{
    EXPECT_FALSE(form.board.panelMenu(0).takeBack.enabled) << "nothing taken yet";
    choose(0, u"SRC 4   "_s);
    take(0);
    EXPECT_FALSE(form.board.canTakeBack(0)) << "not confirmed yet";
    // Moves the clock between the take and its confirmation.
    now += 200;
    serverTakes();
    ASSERT_EQ(records().back().outcome, Outcome::Confirmed);
    EXPECT_TRUE(form.board.panelMenu(0).takeBack.enabled);
    EXPECT_FALSE(form.board.canTakeBack(1)) << "the other panel on the output took nothing";

    EXPECT_TRUE(form.board.onTakeBackClicked(0, true));
    // Source 1 is SRC 2, the route before SRC 4 was taken.
    EXPECT_EQ(command(), QByteArray("\x01\x00", 2)) << "SRC 2, the source before";
    EXPECT_EQ(panel(0).standByLabel.caption, u"SRC 2   "_s);
    EXPECT_TRUE(pending(0));
    now += 100;
    serverTakes();
    EXPECT_FALSE(pending(0));
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(records()[1].outcome, Outcome::Confirmed);
    EXPECT_EQ(records()[1].source, 1);
    // `before` holds the source index that was on air before this take: 3, SRC 4 from the first
    // take.
    EXPECT_EQ(records()[1].before, 3);
    // And back again: the take back was a take like any other.
    EXPECT_TRUE(form.board.canTakeBack(0));
}

// From the keyboard, take back only puts the source on stand-by: the panel's TAKE routes it.
TEST_F(FilePanelActions, TakeBackByKeyWaitsForTake)
{
    choose(0, u"SRC 4   "_s);
    take(0);
    serverTakes();
    // False asks for stand-by only: no command is written until TAKE.
    ASSERT_TRUE(form.board.onTakeBackClicked(0, false));
    EXPECT_TRUE(command().isNull());
    EXPECT_EQ(panel(0).standByLabel.caption, u"SRC 2   "_s);
    EXPECT_EQ(panel(0).sourceList.text(), u"SRC 2   "_s);
    take(0);
    EXPECT_EQ(command(), QByteArray("\x01\x00", 2));
}

// After a confirmed take, each of these leaves nothing to take back.
class NothingToTakeBack;
// The name becomes the test's suffix, and `after` breaks the take back once the confirmed take is
// in.
struct NothingCase
{
    const char *name;
    std::function<void(NothingToTakeBack &)> after;
};

// Its helpers change panel 0 or the routes after the confirmed take, so each case removes a
// different condition for take back.
class NothingToTakeBack : public FilePanelActions, public ::testing::WithParamInterface<NothingCase>
{
public:
    void lock(int p) { form.board.onLockClicked(p); }
    void makeMonitor(int p) { record(p).allowControl = u"No"_s; }
    // Publishes the route and polls, as serverTakes does, without a command file.
    void route(int output, int source)
    {
        s.routes[static_cast<size_t>(output)] = {source};
        publish(s);
        form.onPollTimer();
    }
    // Moves a panel to another output without any route changing.
    void moveTo(int p, int output) { record(p).outputChannel = static_cast<qint16>(output); }
};

TEST_P(NothingToTakeBack, TheItemIsDisabledAndNothingIsSent)
{
    choose(0, u"SRC 4   "_s);
    take(0);
    serverTakes();
    ASSERT_TRUE(form.board.canTakeBack(0));
    GetParam().after(*this);
    EXPECT_FALSE(form.board.panelMenu(0).takeBack.enabled);
    EXPECT_FALSE(form.board.onTakeBackClicked(0, true));
    EXPECT_TRUE(command().isNull());
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingToTakeBack,
    ::testing::Values(NothingCase {"Locked",
                          [](NothingToTakeBack &t) {
                              t.lock(0);
                          }},
        NothingCase {"Monitor",
            [](NothingToTakeBack &t) {
                t.makeMonitor(0);
            }},
        NothingCase {"SourceBeforeOnAirAgain",
            [](NothingToTakeBack &t) {
                // Puts SRC 2, the source take back would send, back on destination 0.
                t.route(0, 1);
            }},
        NothingCase {"AnotherOutput",
            [](NothingToTakeBack &t) {
                // Panel 0 is moved to output 1, where its take on destination 0 was not made.
                t.moveTo(0, 1);
            }}),
    [](const ::testing::TestParamInfo<NothingCase> &info) { return std::string(info.param.name); });

TEST_F(FilePanelActions, AHiddenSourceIsNotTakenBack)
{
    record(0).hideInhibits = true;
    choose(0, u"SRC 4   "_s);
    take(0);
    serverTakes();
    // Inhibits source 1 on destination 0, and panel 0 hides inhibited sources.
    s.inhibits = {{0, 1}}; // SRC 2 on destination 0
    publish(s);
    form.onPollTimer();
    const QString standBy = panel(0).standByLabel.caption;
    EXPECT_FALSE(form.board.onTakeBackClicked(0, true));
    EXPECT_TRUE(command().isNull());
    EXPECT_EQ(panel(0).standByLabel.caption, standBy);
    // Exactly one message tells the operator why take back was refused, and the stand-by source
    // stays as it was.
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, u"Take Back"_s);
    EXPECT_TRUE(op.messages[0].text.contains(u"SRC 2"_s)) << op.messages[0].text.toStdString();
    EXPECT_TRUE(op.messages[0].text.contains(u"inhibited"_s));
}

// The arrows move along the rows and between them as the panels are laid out.
TEST_F(FilePanelActions, TheArrowsFollowTheLayout)
{
    for (int i = 3; i < 7; ++i)
        form.createPanel(i);
    // Three columns: the first panel's offset, three pitches and the scroll bar.
    form.width = MainWindowForm::kFirstLeft + 3 * MainWindowForm::kColumnPitch
        + MainWindowForm::kScrollBarWidth + 100;
    // Seven panels in three columns: 0–2, 3–5, and 6 alone in the third row.
    form.arrangePanels();
    // Panel 3 starting the second row under panel 0 shows that the width gave three columns.
    ASSERT_EQ(record(3).placeLeft, record(0).placeLeft);
    ASSERT_GT(record(3).placeTop, record(0).placeTop);
    struct Move
    {
        int from, dx, dy, to;
    };
    // Right from a row's end wraps to the next row's start, and left from a row's start goes back
    // to the end of the row above. A destination of -1 means there is no panel that way, as from
    // panel 0 leftwards or panel 6 rightwards. Down from 5 reaches 6 because 6 is the only panel
    // in the last row.
    for (const Move m : {Move {0, 1, 0, 1}, {2, 1, 0, 3}, {3, -1, 0, 2}, {0, -1, 0, -1},
             {6, 1, 0, -1}, {1, 0, 1, 4}, {4, 0, -1, 1}, {1, 0, -1, -1}, {5, 0, 1, 6}, {3, 0, 1, 6},
             {6, 0, -1, 3}}) {
        EXPECT_EQ(form.board.neighbourPanel(m.from, m.dx, m.dy), m.to)
            << m.from << " by (" << m.dx << ", " << m.dy << ")";
    }
}

using TcpPanelActions = ClockedTcp;

TEST_F(TcpPanelActions, TakeBackSendsTheFrameOfTheSourceBefore)
{
    choose(0, u"VTR     "_s);
    take(0);
    // The first take is confirmed by the server's answer before take back is offered.
    ASSERT_EQ(sent().back(), Frames::take(2, 2, false));
    feed(ServerFrames::take(2, 2));
    ASSERT_TRUE(form.board.canTakeBack(0));
    EXPECT_TRUE(form.board.onTakeBackClicked(0, true));
    EXPECT_EQ(sent().back(), Frames::take(2, 0, false)) << "tape, the source before";
    EXPECT_TRUE(pending(0));
    feed(ServerFrames::take(0, 2));
    EXPECT_FALSE(pending(0));
    EXPECT_EQ(records().back().outcome, Outcome::Confirmed);
}

TEST_F(TcpPanelActions, ALockedPanelExecutesNoSalvo)
{
    form.board.onSalvoModeClicked();
    form.board.onLockClicked(0);
    // Frames sent before the panel was locked, so any frame sent after it shows up as a larger
    // count.
    const size_t frames = sent().size();
    form.board.onStandByClicked(0);
    EXPECT_FALSE(panel(0).sourceList.visible);
    take(0);
    EXPECT_EQ(sent().size(), frames);
    EXPECT_NE(panel(0).standByLabel.caption, u"Executed"_s);
    EXPECT_EQ(panel(0).panelFrame.caption, u"Salvo Mode"_s) << "still in salvo mode";
    EXPECT_FALSE(v.bSalvoArmed) << "not even armed";
    EXPECT_FALSE(form.board.canTakeBack(0));
    form.board.onLockClicked(0);
    choose(0, u"OPEN    "_s);
    take(0);
    // After unlocking, the same TAKE runs the salvo and the stand-by label reads "Executed".
    EXPECT_EQ(panel(0).standByLabel.caption, u"Executed"_s) << "unlocked, it executes";
}

} // namespace
