// The link at a glance: the light and its reason reached from each cause and left again, the
// panels' in-use labels marked stale meanwhile, and the TCP/IP link's reconnect by itself.

#include "support/TcpLinkFixture.h"

using State = LinkStatus::State;

namespace {

// Turns a hex string into the bytes fed to the link, so the tests can write the server's frames
// inline.
QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

// The pause before reconnect attempt n starts at 1 s and doubles with each attempt: 1, 2, 4, 8,
// 16. The next doubling would give 32, so from n = 5 on the pause stays at 30.
TEST(LinkStatusPauses, DoubleUpToThirtySeconds)
{
    const int expected[] = {1, 2, 4, 8, 16, 30, 30, 30};
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(LinkStatus::pauseS(n), expected[n]) << "attempt " << n;
}

// The checks here read two things: the light's state, and whether panel 0's in-use label is marked
// stale.
class TcpStatusTest : public TcpLinkTest
{
protected:
    State state() const { return form.light.status.state(); }
    bool stale() const { return panel(0).inUseLabel.stale; }
    // Reconnect ticks until an attempt starts a connection; -1 when none within `limit`.
    int ticksToAttempt(int limit = 100)
    {
        // Counts ticks by the change in socket.connects, because a tick that only counts down
        // leaves that count alone. The first test that uses it compares its count with the list
        // pauseS gives, so one tick stands for one second of pause here.
        const int before = socket.connects;
        for (int n = 1; n <= limit; ++n) {
            // A timer found off before a tick returns -1 at once. A reconnect that was stopped
            // therefore reads the same as one that never starts within `limit`.
            if (!form.light.reconnectTimer.enabled)
                return -1;
            form.light.onReconnectTimer();
            if (socket.connects != before)
                return n;
        }
        return -1;
    }
    void serverCloses()
    {
        // The fake socket is closed before the link hears of it, so the link finds the socket
        // already down, as it would after a peer's close.
        socket.connected = false;
        form.session.tcpLink()->onPeerClosed();
    }
};

// Walks the light through Connecting, Connected, SwitcherLinkDown, Connected, ServerLost,
// Connecting and Connected again. The label is stale in each state but Connected.
TEST_F(TcpStatusTest, EachStateFromItsCauseAndBack)
{
    connectPanels({0});
    EXPECT_EQ(state(), State::Connecting) << "connected, no answer to a poll yet";
    EXPECT_EQ(form.light.reason, QStringLiteral("connecting"));
    linkUp();
    EXPECT_EQ(state(), State::Connected);
    EXPECT_EQ(form.light.reason, QStringLiteral("connected"));
    EXPECT_EQ(form.light.color, 0x00b000u);
    EXPECT_FALSE(stale());

    // The server's own link to the switcher.
    feed(hex("f1"));
    EXPECT_EQ(state(), State::SwitcherLinkDown);
    EXPECT_EQ(form.light.reason, QStringLiteral("switcher link down"));
    EXPECT_TRUE(stale());
    feed(hex("f4"));
    EXPECT_EQ(state(), State::Connected);
    EXPECT_FALSE(stale());

    // The server closes: lost, and a reconnect is on its way.
    serverCloses();
    EXPECT_EQ(state(), State::ServerLost);
    EXPECT_EQ(form.light.reason, QStringLiteral("server lost, reconnecting in 1 s"));
    EXPECT_TRUE(stale());
    EXPECT_TRUE(form.light.reconnectTimer.enabled);
    // The legacy texts stay as they were.
    EXPECT_EQ(form.statusText[0], QStringLiteral("Server not available (NC) "));
    // One tick matches the "1 s" in the reason text above, the first pause of pauseS.
    EXPECT_EQ(ticksToAttempt(), 1);
    EXPECT_EQ(state(), State::Connecting);
    socket.connected = true;
    form.session.tcpLink()->onConnected();
    feed(hex("f4"));
    EXPECT_EQ(state(), State::Connected);
    EXPECT_FALSE(stale());
}

TEST_F(TcpStatusTest, ALinkDownFromTheStartIsShownAtThePoll)
{
    connectPanels({0});
    feed(hex("f1"));
    // The state is checked only after a poll has run.
    form.onPollTimer();
    EXPECT_EQ(state(), State::SwitcherLinkDown);
    feed(hex("f4"));
    EXPECT_EQ(state(), State::Connected);
}

TEST_F(TcpStatusTest, ASilentServerIsDroppedAndReconnected)
{
    connectPanels({0});
    linkUp();
    v.iIPTimeOut = 3;
    // Polls at most ten times and stops as soon as the link drops. With iIPTimeOut at 3, the
    // assertion below needs the drop within those ten polls.
    for (int i = 0; i < 10 && form.session.tcpLink()->bConnected; ++i)
        form.onPollTimer();
    ASSERT_FALSE(form.session.tcpLink()->bConnected);
    EXPECT_EQ(state(), State::ServerSilent);
    EXPECT_EQ(form.light.reason, QStringLiteral("server silent, reconnecting in 1 s"));
    // Polls while disconnected take the link down again and again: that is no new loss.
    form.onPollTimer();
    form.onPollTimer();
    EXPECT_EQ(form.light.status.reconnectIn(), 1);
    EXPECT_EQ(ticksToAttempt(), 1);
}

TEST_F(TcpStatusTest, ReconnectPausesGrowAndTheFailureIsSaidOnce)
{
    connectPanels({0});
    linkUp();
    serverCloses();
    // The server stays away: every attempt fails.
    std::vector<int> pauses;
    // Seven failed attempts in a row. The pauses counted before them must follow pauseS(0) to
    // pauseS(6), and each failure brings the state back to ServerLost.
    for (int attempt = 0; attempt < 7; ++attempt) {
        pauses.push_back(ticksToAttempt());
        EXPECT_EQ(state(), State::Connecting);
        form.session.tcpLink()->onConnectFailed();
        EXPECT_EQ(state(), State::ServerLost);
    }
    EXPECT_EQ(pauses, (std::vector<int> {1, 2, 4, 8, 16, 30, 30}));
    EXPECT_EQ(form.light.reason, QStringLiteral("server not reachable, reconnecting in 30 s"));
    // Seven failures give only one operator message.
    ASSERT_EQ(op.messages.size(), 1u) << "once per loss, not per attempt";
    EXPECT_EQ(op.messages[0].text, QStringLiteral("Unable to connect to remote host"));

    // Back: the next loss starts again at the shortest pause, and says its failure again.
    EXPECT_GT(ticksToAttempt(), 0);
    socket.connected = true;
    form.session.tcpLink()->onConnected();
    feed(hex("f4"));
    ASSERT_EQ(state(), State::Connected);
    serverCloses();
    EXPECT_EQ(ticksToAttempt(), 1);
    form.session.tcpLink()->onConnectFailed();
    EXPECT_EQ(op.messages.size(), 2u);
}

// Losses that wait for the operator: no attempt of the panel's own follows them.
enum class Ending { Operator, PasswordRefused, OptionOff };

class NoReconnectTest : public TcpStatusTest, public ::testing::WithParamInterface<Ending>
{ };

TEST_P(NoReconnectTest, NoAttemptFollows)
{
    connectPanels({0});
    // The state starts at ServerLost, and OptionOff keeps it. Only the other two endings change
    // it.
    State expected = State::ServerLost;
    QString reason;
    switch (GetParam()) {
    case Ending::Operator:
        linkUp();
        form.onConnectClicked();
        expected = State::DisconnectedByOperator;
        reason = QStringLiteral("disconnected by the operator");
        break;
    case Ending::PasswordRefused:
        v.sIPPassword = QStringLiteral("wrong");
        // A wrong password answers the server's request, and then the server closes. Together they
        // must read as PasswordRefused, not as an ordinary loss.
        feed(ServerFrames::passwordRequest());
        serverCloses();
        expected = State::PasswordRefused;
        reason = QStringLiteral("password refused");
        break;
    case Ending::OptionOff:
        linkUp();
        v.bAutoReconnect = false;
        serverCloses();
        reason = QStringLiteral("server lost");
        break;
    }
    EXPECT_FALSE(form.session.tcpLink()->bConnected);
    EXPECT_EQ(state(), expected);
    EXPECT_EQ(form.light.reason, reason);
    EXPECT_TRUE(stale());
    EXPECT_FALSE(form.light.reconnectTimer.enabled);
    const int connects = socket.connects;
    // Sixty rounds of reconnect ticks and polls. No round may open a connection.
    for (int i = 0; i < 60; ++i) {
        form.light.onReconnectTimer();
        form.onPollTimer();
    }
    EXPECT_EQ(socket.connects, connects) << "no attempt of its own";
}

INSTANTIATE_TEST_SUITE_P(Endings, NoReconnectTest,
    ::testing::Values(Ending::Operator, Ending::PasswordRefused, Ending::OptionOff));

// With the right password, a later close is an ordinary ServerLost, and the reconnect timer runs.
TEST_F(TcpStatusTest, ThePasswordTakenIsNoRefusal)
{
    connectPanels({0});
    v.sIPPassword = QStringLiteral("right");
    feed(ServerFrames::passwordRequest());
    linkUp();
    serverCloses();
    EXPECT_EQ(state(), State::ServerLost);
    EXPECT_TRUE(form.light.reconnectTimer.enabled);
}

TEST_F(TcpStatusTest, TurningTheOptionOffStopsAReconnectUnderWay)
{
    connectPanels({0});
    linkUp();
    serverCloses();
    ASSERT_TRUE(form.light.reconnectTimer.enabled);
    v.bAutoReconnect = false;
    // A result of -1 covers both cases: the timer switched itself off, or no connection came
    // within the limit. Either way, no attempt is made.
    EXPECT_EQ(ticksToAttempt(), -1);
}

class FileStatusTest : public FileLinkFixture
{
protected:
    // Writes the switcher's files and builds panel 0. It then requires one successful read of the
    // server files and polls once, so each test begins from Connected.
    void start(TestSwitcher &s)
    {
        s.writeTo(dir.path());
        makePanels({0});
        ASSERT_TRUE(form.session.fileLink()->readServerFiles());
        form.onPollTimer();
    }
    State state() const { return form.light.status.state(); }
    void polls(int n)
    {
        for (int i = 0; i < n; ++i)
            form.onPollTimer();
    }
};

TEST_F(FileStatusTest, FilesLeftUnchangedWhileATakeWaitsReadAsASilentServer)
{
    TestSwitcher s = TestSwitcher::simple(4, 1);
    start(s);
    ASSERT_EQ(state(), State::Connected);
    // Nothing waits: quiet files are no sign of anything.
    polls(LinkStatus::kSilentPolls * 3);
    EXPECT_EQ(state(), State::Connected);

    choose(0, QStringLiteral("SRC 3   "));
    take(0);
    ASSERT_TRUE(form.takes.tracker.anyPending());
    // With a take pending, exactly kSilentPolls quiet polls are allowed. The next one turns the
    // state to ServerSilent.
    polls(LinkStatus::kSilentPolls);
    EXPECT_EQ(state(), State::Connected) << "not yet past the allowed polls";
    polls(1);
    EXPECT_EQ(state(), State::ServerSilent);
    EXPECT_EQ(form.light.reason, QStringLiteral("server silent"));
    EXPECT_TRUE(panel(0).inUseLabel.stale);

    // The server carries the take out: its files change, and the take is confirmed.
    s.routes = {{2}};
    // Changed files bring the state back within one poll. That same poll confirms the take.
    publish(s);
    polls(1);
    EXPECT_EQ(state(), State::Connected);
    EXPECT_FALSE(panel(0).inUseLabel.stale);
}

TEST_F(FileStatusTest, StatusByteAndMissingFiles)
{
    TestSwitcher s = TestSwitcher::simple(2, 1);
    start(s);
    // The status value written here must read as SwitcherLinkDown, and writing 1 again brings back
    // Connected.
    s.status = 2;
    publish(s);
    polls(1);
    EXPECT_EQ(state(), State::SwitcherLinkDown);
    s.status = 1;
    publish(s);
    polls(1);
    EXPECT_EQ(state(), State::Connected);

    // With iTimeOutCount at 3, three polls without Status.ndf reach ServerLost. The reconnect
    // timer stays off, because file mode keeps polling by itself.
    v.iTimeOutCount = 3;
    remove(QStringLiteral("Status.ndf"));
    polls(3);
    EXPECT_EQ(state(), State::ServerLost);
    EXPECT_FALSE(form.light.reconnectTimer.enabled) << "file mode polls on; nothing to reconnect";
    s.writeTo(dir.path());
    polls(1);
    EXPECT_EQ(state(), State::Connected);
}

} // namespace
