// The link session and the take follower without a window: what the links report becomes one
// stream of route changes, every take is followed to its end, and what will not be confirmed
// is withdrawn.

#include "session/LinkSession.h"

#include "model/Variables.h"
#include "panel/TakeFollower.h"
#include "support/FakeSocket.h"
#include "support/NdfFixture.h"
#include "support/ServerFrames.h"
#include "support/TestSupport.h"
#include "tcplink/TcpLink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace SF = ServerFrames;

namespace {

using Outcome = TakeTracker::Outcome;
using Cause = SwitcherEvents::RouteCause;

// Hears every route change as the session publishes it, and every loss.
struct RouteLog : SwitcherEvents
{
    std::vector<LinkSink::Loss> losses;
    void connectionLost(Loss why) override { losses.push_back(why); }
    struct Change
    {
        int output;
        int before;
        int source;
        Cause cause;
        bool operator==(const Change &) const = default;
    };
    std::vector<Change> changes;
    void routeChanged(const RouteChange &c) override
    {
        changes.push_back({c.output, c.before, c.source, c.cause});
    }
};

// What the panels would hear of their takes.
struct HeardTakes : TakeFollower::Listener
{
    std::vector<TakeTracker::Record> heard;
    void takeChanged(const TakeTracker::Record &r) override { heard.push_back(r); }
    void takeLogFailed(const QString &) override { }
};

class SessionTest : public ::testing::Test
{
protected:
    SessionTest()
    {
        v.sAppPath = home.path() + u'/';
        takes.clockMs = [this] {
            return now;
        };
        session.subscribe(routes);
    }
    Outcome outcome(quint64 id) const
    {
        const TakeTracker::Record *r = takes.tracker.find(id);
        return r ? r->outcome : Outcome::Pending;
    }
    quint64 pendingId(quint32 panel) const
    {
        const TakeTracker::Record *r = takes.tracker.pendingOf(panel);
        return r ? r->id : 0;
    }

    QTemporaryDir home;
    Variables v;
    FakeOperator op;
    LinkSession session {v, op};
    RouteLog routes;
    HeardTakes heard;
    TakeFollower takes {v, session, heard};
    qint64 now = 1000;
};

// File mode over a server directory of its own: 400 sources, so that a take of source 300
// needs the long command file.
class FileSession : public SessionTest
{
protected:
    void SetUp() override
    {
        s = TestSwitcher::simple(400, 8);
        write();
        v.sServerPath = dir.path() + u'/';
        v.iTimeOut = 5;
        ASSERT_TRUE(session.start());
        takes.watchOutputs({4});
    }
    void write()
    {
        ++s.change;
        TestSwitcher::write(dir.path(), u"lxptmap.ndf"_s, s.xptExtended());
        TestSwitcher::write(dir.path(), u"lalpha.ndf"_s, s.alphaExtended());
        TestSwitcher::write(dir.path(), u"linhbt.ndf"_s, s.inhibitExtended());
        TestSwitcher::write(dir.path(), u"Status.ndf"_s, s.statusFile());
    }
    bool exists(const QString &name) const { return QFile::exists(dir.filePath(name)); }
    void take(int source, int output = 4, quint32 panel = 1)
    {
        session.sendTake({panel, static_cast<int>(panel) - 1, output, source, 0});
    }

    QTemporaryDir dir;
    TestSwitcher s;
};

TEST_F(FileSession, TheFirstReadIsARefreshAndEveryChangeAfterItIsPublished)
{
    ASSERT_EQ(routes.changes.size(), 8u) << "every output, as the first read found it";
    EXPECT_EQ(routes.changes[4], (RouteLog::Change {4, -1, 0, Cause::Refresh}));
    s.routes[4] = {7};
    s.routes[5] = {9};
    write();
    session.poll();
    ASSERT_EQ(routes.changes.size(), 10u);
    EXPECT_EQ(routes.changes[8], (RouteLog::Change {4, 0, 7, Cause::Map}));
    EXPECT_EQ(routes.changes[9], (RouteLog::Change {5, 0, 9, Cause::Map}));
    ASSERT_EQ(takes.tracker.records().size(), 1u) << "only the watched output is recorded";
    EXPECT_EQ(takes.tracker.records()[0].outcome, Outcome::ChangedElsewhere);
    EXPECT_EQ(takes.tracker.records()[0].before, 0);
}

// The files gone past the time-out are a loss like any link's, said once; the first map read
// when they are back is a refresh.
TEST_F(FileSession, MissingFilesAreALossAndTheirReturnARefresh)
{
    v.iTimeOutCount = 3;
    const size_t before = routes.changes.size();
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(dir.filePath(name)));
    for (int i = 0; i < 2; ++i)
        session.poll();
    EXPECT_TRUE(routes.losses.empty()) << "within the time-out";
    for (int i = 0; i < 5; ++i)
        session.poll();
    EXPECT_EQ(routes.losses, std::vector {LinkSink::Loss::FilesMissing});
    EXPECT_FALSE(session.connected());

    s.routes[4] = {7};
    write();
    session.poll();
    const std::vector<RouteLog::Change> back(
        routes.changes.begin() + long(before), routes.changes.end());
    EXPECT_NE(std::find(back.begin(), back.end(), RouteLog::Change {4, 0, 7, Cause::Refresh}),
        back.end());
    for (const RouteLog::Change &c : back)
        EXPECT_EQ(c.cause, Cause::Refresh) << "output " << c.output;
    EXPECT_TRUE(session.connected());
}

// The server is stopped: source 300 is taken, then source 5 on the same output. When the
// server comes back it must find the operator's last word only.
TEST_F(FileSession, ASupersededTakeIsWithdrawnBeforeTheNextGoesOut)
{
    take(299);
    ASSERT_TRUE(exists(u"xpt00002.wcf"_s));
    const quint64 first = pendingId(1);
    take(4);
    EXPECT_FALSE(exists(u"xpt00002.wcf"_s)) << "the superseded take stayed for the server";
    EXPECT_TRUE(exists(u"xpt00001.wcf"_s));
    EXPECT_EQ(outcome(first), Outcome::Superseded);

    // Taken again with the same file name: the new command is the one left.
    take(5);
    QFile f(dir.filePath(u"xpt00001.wcf"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray::fromHex("0504"));
}

TEST_F(FileSession, ATakeTheServerPickedUpWaitsOneMoreTimeOutForItsAnswer)
{
    take(3);
    const quint64 id = pendingId(1);
    // The server reads the command and deletes it, but has not routed yet.
    ASSERT_TRUE(QFile::remove(dir.filePath(u"xpt00001.wcf"_s)));
    now += 5000;
    session.poll();
    EXPECT_EQ(outcome(id), Outcome::Pending) << "the server took it: its answer may still come";
    now += 4999;
    session.poll();
    EXPECT_EQ(outcome(id), Outcome::Pending);
    s.routes[4] = {3};
    write();
    session.poll();
    EXPECT_EQ(outcome(id), Outcome::Confirmed);

    // One whose answer never comes is not taken after the second time-out.
    take(2);
    const quint64 silent = pendingId(1);
    ASSERT_TRUE(QFile::remove(dir.filePath(u"xpt00001.wcf"_s)));
    now += 10000;
    session.poll();
    EXPECT_EQ(outcome(silent), Outcome::Pending);
    now += 5000;
    session.poll();
    EXPECT_EQ(outcome(silent), Outcome::NotConfirmed);
}

TEST_F(FileSession, TakesStillPendingAtShutdownAreLoggedAsSuch)
{
    take(3);
    take(2, 5, 2);
    takes.shutDown();
    ASSERT_NE(takes.takeLog(), nullptr);
    takes.takeLog()->flush();
    QFile log(home.filePath(u"takes.log"_s));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_EQ(text.count("pending at shutdown"), 2) << text.constData();
    EXPECT_FALSE(takes.tracker.anyPending());
}

// A TCP/IP session to a scripted Server Module: sources tape, Cam, VTR (and OFF), destinations
// PGM, PVW, MON; PGM on Cam.
class TcpSession : public SessionTest
{
protected:
    void SetUp() override
    {
        v.bTCPMode = true;
        v.sIPAddress = u"127.0.0.1"_s;
        v.iIPPollPeriod = 1;
        v.iIPTimeOut = 3;
        session.setSocket(socket);
        takes.watchOutputs({0});
        connect({{1}, {2}, {0}});
    }
    // The map comes last, or (`mapFirst`) before the names, as a server may send them.
    void connect(const std::vector<std::vector<int>> &map, bool mapFirst = false)
    {
        session.start();
        socket.connected = true;
        session.socketConnected();
        feed(QByteArray::fromHex("f4"));
        if (mapFirst)
            feed(SF::xpt(0, map));
        feed(SF::switcherType(1301));
        feed(SF::alpha(10, {{"tape", 0}, {"Cam", 1}, {"VTR", 2}}));
        feed(SF::alpha(20, {{"PGM", 0}, {"PVW", 1}, {"MON", 2}}));
        feed(SF::alpha(50, {{"OPEN", 0}}));
        if (!mapFirst)
            feed(SF::xpt(0, map));
        feed(SF::salvoEvents({{0, 0}}));
    }
    void feed(const QByteArray &bytes)
    {
        socket.incoming += bytes;
        session.bytesArrived();
    }
    void take(int source) { session.sendTake({1, 0, 0, source, -1}); }
    FakeSocket socket;
};

// X confirmed; the link lost; A routed meanwhile; after the reconnect X is taken again: the
// server's answer confirms it. The map after the reconnect may come before or after the names:
// a map that comes while other tables are awaited is reported by no link.
class TcpReconnect : public TcpSession, public ::testing::WithParamInterface<bool>
{ };

TEST_P(TcpReconnect, ATakeAfterAReconnectIsConfirmedByItsAnswer)
{
    take(2);
    feed(SF::take(2, 0));
    ASSERT_EQ(takes.tracker.records().back().outcome, Outcome::Confirmed);

    socket.connected = false;
    session.peerClosed();
    connect({{1}, {2}, {0}}, GetParam());
    ASSERT_EQ(routes.changes.back(), (RouteLog::Change {0, 2, 1, Cause::Refresh}))
        << "the refresh after the reconnect reaches every follower";
    ASSERT_EQ(takes.tracker.records().back().outcome, Outcome::ChangedElsewhere);

    take(2);
    const quint64 again = pendingId(1);
    feed(SF::take(2, 0));
    EXPECT_EQ(outcome(again), Outcome::Confirmed);
}

INSTANTIATE_TEST_SUITE_P(MapOrder, TcpReconnect, ::testing::Values(false, true),
    [](const auto &info) { return info.param ? "MapBeforeTheNames" : "MapLast"; });

// OFF is a source of its own on this switcher: an output with nothing routed has it on air.
TEST_F(TcpSession, ATakeOfOffIsConfirmedByAnOutputWithNothingRouted)
{
    ASSERT_TRUE(v.isOffSource(3));
    take(3);
    const quint64 off = pendingId(1);
    feed(SF::xpt(0, {{}}));
    EXPECT_EQ(routes.changes.back(), (RouteLog::Change {0, 1, 3, Cause::Map}));
    EXPECT_EQ(outcome(off), Outcome::Confirmed);
}

TEST_F(TcpSession, EveryTakeOfABurstIsRecorded)
{
    QByteArray burst;
    for (int k = 0; k < 21; ++k)
        burst += SF::take(k % 3, 0);
    feed(burst);
    const auto &r = takes.tracker.records();
    ASSERT_EQ(r.size(), 21u);
    for (size_t k = 0; k < r.size(); ++k) {
        EXPECT_EQ(r[k].source, static_cast<int>(k % 3)) << k;
        EXPECT_EQ(r[k].before, k == 0 ? 1 : static_cast<int>((k - 1) % 3)) << k;
    }
}

TEST_F(TcpSession, SwitchingModesStopsOneLinkAndStartsTheOther)
{
    ASSERT_TRUE(session.connected());
    const int closes = socket.closes;
    session.setMode(LinkSession::Mode::File);
    EXPECT_GT(socket.closes, closes) << "the TCP/IP connection goes with its link";
    EXPECT_FALSE(v.bTCPMode);
    EXPECT_EQ(session.tcpLink(), nullptr);
    EXPECT_FALSE(session.start()) << "no server directory";
    session.setMode(LinkSession::Mode::Tcp);
    session.start();
    EXPECT_EQ(socket.connects, 2);
}

} // namespace
