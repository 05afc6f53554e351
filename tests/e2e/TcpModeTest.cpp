// The panel's core with the real socket against the emulator's Server Module on loopback.

#include "setup/ServerPasswordForm.h"
#include "support/FileLinkFixture.h"
#include "support/WidgetSupport.h"
#include "tcplink/Frames.h"
#include "ui/QtSwitcherSocket.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Drives the panel's form with the real QtSwitcherSocket against an emulator started per test.
// Each test calls startServer first, and TearDown closes the socket and stops the emulator if it
// is still running.
class TcpModeEndToEnd : public FileLinkFixture
{
protected:
    void TearDown() override
    {
        socket.close();
        // The state is checked because RefusedConnectionIsReported stops the emulator itself.
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }

    // Starts the Server Module on a free loopback port and points the panel at it.
    void startServer(const QStringList &extra)
    {
        sim.start(QStringLiteral(ORBISEL_SIM),
            QStringList {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--config"),
                QStringLiteral(ORBISEL_SIM_EXAMPLE)}
                + extra);
        ASSERT_TRUE(sim.waitForStarted(5000));
        const QRegularExpression listening(
            QStringLiteral("listening for panels on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray out;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            sim.waitForReadyRead(100);
            out += sim.readAllStandardOutput();
            const auto m = listening.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                v.lIPPort = m.captured(1).toInt();
                break;
            }
        }
        // On failure, everything the emulator printed is shown.
        ASSERT_GT(v.lIPPort, 0) << out.constData();
        // Two panels are used, on outputs 0 and 1.
        makePanels({0, 1});
        v.bTCPMode = true;
        v.sIPAddress = QStringLiteral("127.0.0.1");
        // iIPTimeOut is the number that SilentServerIsDroppedAfterTheTimeOut checks its poll count
        // against.
        v.iIPTimeOut = 3;
        form.setSocket(socket);
    }

    // Runs the poll as the timer does, letting the socket's events through in between.
    bool pollUntil(const std::function<bool()> &condition, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        // Polls run every 50 ms, and qWait lets the socket's events through between them.
        while (!condition() && !deadline.hasExpired()) {
            form.onPollTimer();
            QTest::qWait(50);
        }
        // The condition is tested once more, so that success at the deadline still counts.
        return condition();
    }
    bool loaded() const { return v.bPanelsLoaded; }

    QProcess sim;
    QtSwitcherSocket socket {form, {}};
};

TEST_F(TcpModeEndToEnd, LinkUpTakeAndKeyedSalvo)
{
    startServer({});
    // With preset exchange on, the source that was in use moves to stand-by after a take, which is
    // checked after the first take.
    record(0).presetExchange = true;
    form.onConnectClicked();
    ASSERT_TRUE(waitFor([&] { return form.session.tcpLink()->bConnected; }));
    EXPECT_EQ(form.connectItem.caption, QStringLiteral("&Disconnect"));
    ASSERT_TRUE(pollUntil([&] { return loaded(); }));
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Quorv Corvane - Connected"));
    // 17 counts the emulator's 16 sources plus OFF.
    EXPECT_EQ(v.iNumInputs, 17) << "16 sources and OFF";
    EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("[001] PGM     "));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("CAM 1   "));
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("CAM 2   "));

    choose(0, QStringLiteral("VTR 1   "));
    take(0);
    // The in-use label changes only when the server reports the take, so it is waited for.
    ASSERT_TRUE(waitFor([&] { return panel(0).inUseLabel.caption == QStringLiteral("VTR 1   "); }));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("CAM 1   ")) << "preset exchange";

    // NEWS is keyed with 5: armed by the first TAKE, executed with the key numbered 006.
    form.board.onSalvoModeClicked();
    choose(0, QStringLiteral("NEWS    "));
    take(0);
    ASSERT_TRUE(v.bSalvoArmed);
    // The salvo keyed with 5 is executed by choosing the key numbered 006.
    choose(0, QStringLiteral("Key 006"));
    take(0);
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("Executed"));
    form.board.onSalvoMessageTimer();
    // The salvo routes PGM from CAM 1 and PVW from CAM 2; the server reports them as takes.
    ASSERT_TRUE(waitFor([&] { return panel(0).inUseLabel.caption == QStringLiteral("CAM 1   "); }));
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("CAM 2   "));
}

TEST_F(TcpModeEndToEnd, PasswordConfiguredAskedAndCancelled)
{
    // The server is started so that it asks for this password.
    startServer({QStringLiteral("--password"), QStringLiteral("s3cret")});
    // Configured: the panel answers by itself.
    v.sIPPassword = QStringLiteral("s3cret");
    form.session.tcpLink()->connectToServer();
    ASSERT_TRUE(pollUntil([&] { return loaded(); }));
    EXPECT_TRUE(op.shown.empty());
    form.session.tcpLink()->disconnectFromServer();

    // Not configured: the operator is asked.
    v.sIPPassword.clear();
    // whileShown stands in for the operator. It fills in or cancels this dialog each time the
    // panel shows a window.
    ServerPasswordForm dialog(v, form);
    op.whileShown = [&](Operator::Window) {
        dialog.onActivate();
        dialog.txtPassword = QStringLiteral("s3cret");
        dialog.onOkClicked();
    };
    form.session.tcpLink()->connectToServer();
    ASSERT_TRUE(pollUntil([&] { return loaded(); }));
    // Only the second connection showed a window, because the first had the password configured.
    ASSERT_EQ(op.shown.size(), 1u);
    form.session.tcpLink()->disconnectFromServer();

    // Cancelled: the server refuses the empty answer and closes the connection.
    op.whileShown = [&](Operator::Window) {
        dialog.onActivate();
        dialog.onCancelClicked();
    };
    form.session.tcpLink()->connectToServer();
    // The cancelled dialog counts as the second window shown.
    ASSERT_TRUE(waitFor([&] { return op.shown.size() == 2; }));
    EXPECT_TRUE(waitFor([&] { return !form.session.tcpLink()->bConnected; }));
    EXPECT_FALSE(v.bPanelsLoaded);
}

TEST_F(TcpModeEndToEnd, SilentServerIsDroppedAfterTheTimeOut)
{
    // The emulator stops answering after one second.
    startServer({QStringLiteral("--silent-after"), QStringLiteral("1")});
    form.session.tcpLink()->connectToServer();
    ASSERT_TRUE(pollUntil([&] { return loaded(); }));
    int ticks = 0;
    QDeadlineTimer deadline(20000);
    // Polls every 300 ms until the link drops, for at most 20 s.
    while (form.session.tcpLink()->bConnected && !deadline.hasExpired()) {
        form.onPollTimer();
        ++ticks;
        QTest::qWait(300);
    }
    EXPECT_FALSE(form.session.tcpLink()->bConnected);
    // With iIPTimeOut 3, at least four ticks must pass before the drop.
    EXPECT_GT(ticks, v.iIPTimeOut) << "more than the tolerated unanswered polls";
    EXPECT_EQ(form.statusText[0], QStringLiteral("Server not available (NC) "));
    // After the drop, the panel shows NoSystem in place of a source.
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("NoSystem"));
}

TEST_F(TcpModeEndToEnd, ClosedConnectionAndReconnect)
{
    // The emulator closes the connection after 1.5 s.
    startServer({QStringLiteral("--close-after"), QStringLiteral("1.5")});
    form.onConnectClicked();
    ASSERT_TRUE(pollUntil([&] { return loaded(); }));
    ASSERT_TRUE(waitFor([&] { return !form.session.tcpLink()->bConnected; }));
    EXPECT_EQ(form.connectItem.caption, QStringLiteral("&Connect"));
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Not Connected"));
    // The second connect must succeed after the server closed the first.
    form.onConnectClicked();
    ASSERT_TRUE(waitFor([&] { return form.session.tcpLink()->bConnected; }));
    EXPECT_TRUE(pollUntil([&] { return loaded(); }));
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Quorv Corvane - Connected"));
}

TEST_F(TcpModeEndToEnd, RefusedConnectionIsReported)
{
    startServer({});
    // The port is known but nothing listens on it anymore, so the connection is refused.
    sim.terminate();
    sim.waitForFinished(5000);
    form.session.tcpLink()->connectToServer();
    // The failure reaches the operator as a message, which is waited for.
    ASSERT_TRUE(waitFor([&] { return !op.messages.empty(); }));
    EXPECT_EQ(op.messages[0].text, QStringLiteral("Unable to connect to remote host"));
    EXPECT_FALSE(form.session.tcpLink()->bConnected);
}

} // namespace
