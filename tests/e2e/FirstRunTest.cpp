// A new installation set up as a new user would, with the real windows, against the emulator.

#include "model/ConfigFile.h"
#include "support/ModalScript.h"
#include "support/TestSupport.h"
#include "support/WidgetSupport.h"
#include "ui/PanelWidget.h"
#include "ui/Program.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

TEST(FirstRun, ANewInstallationIsSetUpAndFollowsTheSwitcher)
{
    // The program reads its configuration from home through ORBISEL_HOME, and the emulator keeps
    // its data files in server. Both directories are removed when the test ends.
    QTemporaryDir home;
    QTemporaryDir server;
    // The variable is set for this whole process because Program runs inside it. The unset at the
    // end keeps it from reaching later tests.
    qputenv("ORBISEL_HOME", home.path().toLocal8Bit());
    QProcess sim;
    // The emulator's error output goes straight into the test log.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(ORBISEL_SIM),
        {QStringLiteral("--dir"), server.path(), QStringLiteral("--extended"),
            QStringLiteral("--config"), QStringLiteral(ORBISEL_SIM_EXAMPLE)});
    ASSERT_TRUE(sim.waitForStarted(5000));
    // The program is not started until Status.ndf exists in the server directory, waiting up to 10
    // s. This way the verify step below finds the emulator's files already written.
    ASSERT_TRUE(waitFor(
        [&] { return QFile::exists(server.filePath(QStringLiteral("Status.ndf"))); }, 10000));

    // The windows are listed in the order the first run opens them: the not-configured message,
    // the login, the setup screen with the server path, the verified message, and the setup screen
    // again to add a panel. texts collects each message box's text for the checks after start().
    ModalScript script;
    std::vector<QString> texts;
    script.expect("QMessageBox", [&](QWidget *w) {
        texts.push_back(static_cast<QMessageBox *>(w)->text());
        later([w] { static_cast<QMessageBox *>(w)->accept(); });
    });
    // The login is filled in with a user name and a password. The configuration and program.v are
    // checked against these below.
    script.expect("LoginForm", [](QWidget *w) {
        QTest::keyClicks(child<QLineEdit>(w, "txtUserName"), QStringLiteral("anna"));
        QTest::keyClicks(child<QLineEdit>(w, "txtPassword"), QStringLiteral("on air"));
        later([w] { child<QPushButton>(w, "cmdOK")->click(); });
    });
    script.expect("SetupForm", [&](QWidget *w) {
        QLineEdit *path = child<QLineEdit>(w, "txtDirectory");
        // The field is cleared first, so that only the server path is in it when Return commits
        // it.
        path->clear();
        QTest::keyClicks(path, server.path());
        QTest::keyClick(path, Qt::Key_Return);
        later([w] { child<QPushButton>(w, "cmdVerifyServer")->click(); });
    });
    // This second message box answers the verify click, so its text ends up in texts[1].
    script.expect("QMessageBox", [&](QWidget *w) {
        texts.push_back(static_cast<QMessageBox *>(w)->text());
        later([w] { static_cast<QMessageBox *>(w)->accept(); });
    });
    script.expect("SetupForm", [](QWidget *w) {
        // A third panel, on MON 1 (the third output), as a Monitor panel.
        child<QPushButton>(w, "CmdAdd")->click();
        QComboBox *outputs = child<QComboBox>(w, "cmboOutputSelect");
        // Index 2 is the third entry. setCurrentIndex does not emit activated, which Qt raises
        // only for a user's choice, so the signal is emitted by hand.
        outputs->setCurrentIndex(2);
        emit outputs->activated(2);
        // A Monitor panel is saved as "Allow control=No" and shows no take button. Both are
        // checked below.
        child<QAbstractButton>(w, "OptMonitor")->click();
        later([w] { child<QPushButton>(w, "cmdOk")->click(); });
    });

    Program program;
    ASSERT_TRUE(program.start());
    // script.finished() confirms that every expected window came while start() ran.
    EXPECT_TRUE(script.finished());
    // This is asserted before texts is indexed, so a missing message box fails here rather than
    // reading past the end.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("System Not Yet Configured.")));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("VEQ Hubrix location has been verified.")));

    // The configuration is written, and the panels show the switcher.
    QFile ini(configFilePath(program.v));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray saved = ini.readAll();
    EXPECT_TRUE(saved.contains("User Name=anna\n"));
    EXPECT_TRUE(saved.contains("Display=3\n"));
    // The third entry, index 2, is saved as Output=3, with the section numbered the same way.
    EXPECT_TRUE(saved.contains("[OUTPUT3]\nOutput=3\nAllow control=No\n"));
    // The password is checked as the program holds it in program.v.
    EXPECT_EQ(program.v.sPassword, QStringLiteral("on air"));
    ASSERT_EQ(program.window.panelWidgetCount(), 3);
    // The title only turns to Connected once the switcher has been reached, which may come after
    // start() returns, so it is polled for up to 5 s.
    EXPECT_TRUE(waitFor(
        [&] { return program.window.windowTitle() == QStringLiteral("VEQ Orbisel - Connected"); },
        5000));
    // Titles and source names are padded to eight characters, as in "PGM     " and "CAM 1   ". The
    // panel number appears as [001].
    EXPECT_EQ(program.window.panel(0)->title(), QStringLiteral("[001] PGM     "));
    EXPECT_EQ(program.window.panel(0)->inUseLabel->text(), QStringLiteral("CAM 1   "));
    EXPECT_EQ(program.window.panel(2)->title(), QStringLiteral("[003] MON 1   "));
    EXPECT_EQ(program.window.panel(2)->inUseLabel->text(), QStringLiteral("CAM 3   "));
    // isVisibleTo the window tests the button regardless of whether the window itself is on
    // screen.
    EXPECT_FALSE(program.window.panel(2)->takeButton->isVisibleTo(&program.window));

    // The window is closed while the emulator is still running, and only then is the emulator
    // stopped.
    program.window.close();
    sim.terminate();
    sim.waitForFinished(5000);
    qunsetenv("ORBISEL_HOME");
}

TEST(FirstRun, ANewInstallationSetUpForTcpConnectsOnce)
{
    // No server directory is needed here because this emulator only serves TCP.
    QTemporaryDir home;
    qputenv("ORBISEL_HOME", home.path().toLocal8Bit());
    QProcess sim;
    // The emulator is given 0 as the port. The port it actually listens on is read back from its
    // output by emulatorPort.
    sim.start(QStringLiteral(ORBISEL_SIM),
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--config"),
            QStringLiteral(ORBISEL_SIM_EXAMPLE)});
    ASSERT_TRUE(sim.waitForStarted(5000));
    // The emulator writes a line for each panel that connects and each that goes away.
    QByteArray out;
    // out keeps everything the emulator has printed so far. It is appended to below, so the
    // connection lines can be counted over the whole run.
    const QString port = emulatorPort(sim, out);
    ASSERT_FALSE(port.isEmpty()) << out.constData();

    ModalScript script;
    // The first message box is accepted without keeping its text.
    script.expect(
        "QMessageBox", [](QWidget *w) { later([w] { static_cast<QMessageBox *>(w)->accept(); }); });
    script.expect("LoginForm", [](QWidget *w) {
        QTest::keyClicks(child<QLineEdit>(w, "txtUserName"), QStringLiteral("anna"));
        QTest::keyClicks(child<QLineEdit>(w, "txtPassword"), QStringLiteral("on air"));
        later([w] { child<QPushButton>(w, "cmdOK")->click(); });
    });
    // The setup screen is scripted for TCP with the port read above.
    expectTcpSetup(script, port);

    Program program;
    ASSERT_TRUE(program.start());
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(waitFor(
        [&] {
            return program.window.windowTitle() == QStringLiteral("VEQ Quorv Corvane - Connected");
        },
        15000));
    // The panel has asked for the tables: the server has seen every connection it made.
    ASSERT_TRUE(waitFor(
        [&] {
            // Output is read in pieces, so each poll adds to out and the whole is searched for "
            // requests ".
            out += sim.readAllStandardOutput();
            return out.contains(" requests ");
        },
        5000));
    const QString log = QString::fromUtf8(out);
    // Exactly one connection line is expected. A reconnect, or a second link opened during setup,
    // would add another.
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("panel \\d+ connected from"))), 1)
        << out.constData();
    // The absence of any disconnect line shows that the link stayed up from setup to now.
    EXPECT_FALSE(log.contains(QStringLiteral("disconnected"))) << out.constData();
    EXPECT_EQ(program.window.panel(0)->inUseLabel->text(), QStringLiteral("CAM 1   "));

    program.window.close();
    sim.terminate();
    sim.waitForFinished(5000);
    qunsetenv("ORBISEL_HOME");
}

} // namespace
