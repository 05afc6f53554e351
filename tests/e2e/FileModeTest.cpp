// The panel's core against the switcher emulator, over real files in a real directory.

#include "support/FileLinkFixture.h"
#include "support/WidgetSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <functional>

namespace {

class FileModeEndToEnd : public FileLinkFixture
{
protected:
    // Ends the emulator if a test left it running: terminate, then up to 5 s for it to exit, so no
    // process outlives the test and its directory.
    void TearDown() override
    {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }

    // The emulator works in the fixture's directory on the example switcher with a 10 ms poll,
    // plus any extra arguments. The method returns only once Status.ndf exists, so the panel's
    // first read finds server files; after 10 s the assertion fails.
    void startEmulator(const QStringList &extra)
    {
        QStringList args = {QStringLiteral("--dir"), dir.path(), QStringLiteral("--extended"),
            QStringLiteral("--config"), QStringLiteral(ORBISEL_SIM_EXAMPLE),
            QStringLiteral("--poll"), QStringLiteral("10")};
        // Stdout stays readable from the QProcess; the emulator's stderr goes straight to the
        // test's own stderr.
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(QStringLiteral(ORBISEL_SIM), args + extra);
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(waitFor(
            [this] { return QFile::exists(serverFile(QStringLiteral("Status.ndf"))); }, 10000));
    }

    // Polls as the panel's timer does until the condition holds.
    bool pollUntil(const std::function<bool()> &condition, int ms)
    {
        // Each check first runs one poll of the form, so the panel only moves on while waiting
        // here; without that call the condition could never change.
        return waitFor(
            [&] {
                form.onPollTimer();
                return condition();
            },
            ms);
    }

    QProcess sim;
};

TEST_F(FileModeEndToEnd, TakeGoesToTheEmulatorAndComesBack)
{
    startEmulator({});
    makePanels({0, 6});
    record(0).presetExchange = true;
    record(0).hideInhibits = record(1).hideInhibits = true;
    // The server's files are read before Show, so the captions checked below come from them.
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    form.Show();
    // Captions keep their padding: source names are eight characters, so "CAM 1" is compared with
    // three trailing spaces.
    EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("[001] PGM     "));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("CAM 1   "));
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("CAM 1   "));
    EXPECT_FALSE(panel(1).sourceList.items.contains(QStringLiteral("BARS    ")))
        << "bars are inhibited on TX 1";
    EXPECT_EQ(panel(0).sourceList.items.last(), QStringLiteral("- OFF -"));

    choose(0, QStringLiteral("VTR 1   "));
    take(0);
    ASSERT_TRUE(
        pollUntil([&] { return panel(0).inUseLabel.caption == QStringLiteral("VTR 1   "); }, 5000));
    // Preset exchange: the source that was on air is ready for the next TAKE.
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("CAM 1   "));
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("CAM 1   "));

    choose(1, QStringLiteral("- OFF -"));
    take(1);
    ASSERT_TRUE(
        pollUntil([&] { return panel(1).inUseLabel.caption == QStringLiteral("- OFF -"); }, 5000));
    EXPECT_EQ(panel(1).standByLabel.caption, QStringLiteral("- OFF -"));
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Connected"));
}

TEST_F(FileModeEndToEnd, LostServerIsReportedOnceAndRecovers)
{
    startEmulator({QStringLiteral("--lose-after"), QStringLiteral("1.5"),
        QStringLiteral("--lose-for"), QStringLiteral("2")});
    makePanels({0});
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    // 20 ticks of at least 10 ms is at least 200 ms without reads, well within the 2 s outage.
    v.iTimeOutCount = 20; // ticks of at least 10 ms
    ASSERT_TRUE(pollUntil([&] { return form.session.fileLink()->lossReported; }, 8000));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, QStringLiteral("Error Reading Network Files"));
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Not Connected"));
    // The flag clears once the files are read again; the message count must not grow.
    ASSERT_TRUE(pollUntil([&] { return !form.session.fileLink()->lossReported; }, 8000));
    EXPECT_EQ(op.messages.size(), 1u) << "the loss is reported once";
    EXPECT_TRUE(v.bFilesRead);
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Connected"));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("CAM 1   "));
}

} // namespace
