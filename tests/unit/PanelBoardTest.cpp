// The panel board without a window: panels added and removed with their takes, each take on
// the panel that made it wherever the panel moves.

#include "panel/PanelBoard.h"

#include "model/Variables.h"
#include "panel/PanelFeed.h"
#include "panel/TakeFollower.h"
#include "session/LinkSession.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Outcome = TakeTracker::Outcome;

// The window around the board, as far as the board and the feed ask anything of it.
struct StubWindow : PanelBoard::Window, PanelFeed::Window
{
    QString note;
    void labelPanel(int) override { }
    bool saveSettings(QString *) override { return true; }
    void setNote(const QString &text) override { note = text; }
    void reportBadChannel(int) override { }
    void panelsLoaded() override { }
    void tablesShown() override { }
    void watchPanelOutputs() override { }
};

// Panels in file mode over a server directory that no server reads: every take stays pending
// until its time-out (5 s).
class PanelBoardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        v.sServerPath = dir.path() + u'/';
        v.sAppPath = home.path() + u'/';
        v.iTimeOut = 5;
        takes.clockMs = [this] {
            return now;
        };
        board.add(board.newPanel({}, false));
    }
    // A new panel as the window makes one: a copy of the first panel's controls.
    void addPanel(int output)
    {
        board.add(board.newPanel(board.panels.front().controls, false));
        board.panels.back().outputChannel = static_cast<qint16>(output);
    }
    // A take of `source` from panel p, as TAKE sends it.
    void take(int p, int source)
    {
        const Panel &panel = board.panels[static_cast<size_t>(p)];
        session.sendTake({panel.id, p, panel.outputChannel, source, 0});
    }
    bool pending(int p) const
    {
        const DisplayPanel &c = board.panels[static_cast<size_t>(p)].controls;
        return c.takeButton.down;
    }
    bool notTaken(int p) const
    {
        return board.panels[static_cast<size_t>(p)].controls.standByHeading.caption
            == u"NOT TAKEN"_s;
    }
    void expire()
    {
        now += 5000;
        session.poll();
    }

    QTemporaryDir dir;
    QTemporaryDir home;
    Variables v;
    FakeOperator op;
    LinkSession session {v, op};
    StubWindow window;
    TakeFollower takes {v, session, board};
    PanelBoard board {v, op, session, takes, feed, window};
    PanelFeed feed {v, op, session, board.panels, window};
    qint64 now = 1000;
};

TEST_F(PanelBoardTest, ANewPanelStartsWithNoTakeAndNoNotTaken)
{
    take(0, 3);
    ASSERT_TRUE(pending(0));
    addPanel(1);
    EXPECT_FALSE(pending(1)) << "the first panel's pending face came along";
    expire();
    ASSERT_TRUE(notTaken(0));
    addPanel(2);
    EXPECT_FALSE(notTaken(2)) << "the first panel's NOT TAKEN came along";
    EXPECT_EQ(board.panels[2].controls.standByHeading.caption, u"Stand By Source"_s);
    EXPECT_NE(board.panels[2].id, board.panels[1].id);
}

// Takes pending on panels 1 and 2 when panel 0 goes, then panel 1 (once 2) times out; then the
// panel with a take pending goes itself.
TEST_F(PanelBoardTest, ATakeStaysWithItsPanelWhenAnotherGoes)
{
    addPanel(1);
    addPanel(2);
    take(1, 3);
    take(2, 4);
    const quint32 moving = board.panels[2].id;
    board.remove(0);
    ASSERT_EQ(board.panels.size(), 2u);
    EXPECT_EQ(board.panels[1].id, moving);
    EXPECT_TRUE(pending(0));
    EXPECT_TRUE(pending(1));
    expire();
    EXPECT_TRUE(notTaken(0));
    EXPECT_TRUE(notTaken(1)) << "the panel that moved up says its take was not taken";
    EXPECT_FALSE(pending(0) || pending(1)) << "no panel stays amber";
    EXPECT_TRUE(window.note.startsWith(u"NOT TAKEN: "_s)) << window.note.toStdString();

    take(1, 7);
    ASSERT_TRUE(QFile::exists(QDir(dir.path()).filePath(u"xpt00001.wcf"_s)));
    const quint64 id = takes.tracker.pendingOf(moving)->id;
    board.remove(1);
    EXPECT_EQ(takes.tracker.find(id)->outcome, Outcome::PanelRemoved);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(u"xpt00001.wcf"_s)))
        << "the command of a panel that went stayed for the server";
}

} // namespace
