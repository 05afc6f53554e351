// An installation in file mode is switched to TCP/IP on the setup screen and the link options.

#include "model/ConfigFile.h"
#include "support/ModalScript.h"
#include "support/TestSupport.h"
#include "support/WidgetSupport.h"
#include "ui/PanelWidget.h"
#include "ui/Program.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

namespace {

TEST(SwitchToTcp, FileModeInstallationMovesToTheServerModule)
{
    QTemporaryDir home;
    QTemporaryDir server;
    // One emulator serves both: the data files and the Server Module.
    QProcess sim;
    // One emulator is started with both --dir and --tcp 0, so that the file mode and the TCP mode
    // find the same switcher.
    sim.start(QStringLiteral(ORBISEL_SIM),
        {QStringLiteral("--dir"), server.path(), QStringLiteral("--extended"),
            QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--config"),
            QStringLiteral(ORBISEL_SIM_EXAMPLE)});
    ASSERT_TRUE(sim.waitForStarted(5000));
    QByteArray out;
    // emulatorPort also waits for Status.ndf to appear, so that the file-mode start below finds
    // the data in place.
    const QString port = emulatorPort(
        sim, out, [&] { return QFile::exists(server.filePath(QStringLiteral("Status.ndf"))); });
    ASSERT_FALSE(port.isEmpty()) << out.constData();

    QByteArray ini
        = iniWith(sampleIni(), "SERVER", "Server path", server.path().toLocal8Bit() + '/');
    // The empty user name is what the login below is answered with, by pressing OK alone.
    ini = iniWith(ini, "SECURITY", "User Name", "");
    ini = iniWith(ini, "TCP/IP", "IP Address", "0.0.0.0");
    {
        // The block closes the file, so the configuration is on disk before start() reads it.
        QFile f(QDir(home.path()).filePath(QStringLiteral("vazodado.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    qputenv("ORBISEL_HOME", home.path().toLocal8Bit());
    Program program;
    ASSERT_TRUE(program.start());
    // ORBISEL_HOME is only needed while start() reads the configuration. The later save goes to
    // configFilePath(program.v).
    qunsetenv("ORBISEL_HOME");
    ASSERT_EQ(program.window.windowTitle(), QStringLiteral("VEQ Orbisel - Connected"));
    // The Connect item is disabled in file mode. It is checked again after the switch.
    ASSERT_FALSE(program.form.connectItem.enabled);

    ModalScript script;
    script.expect(
        "LoginForm", [](QWidget *w) { later([w] { child<QPushButton>(w, "cmdOK")->click(); }); });
    expectTcpSetup(script, port);
    // Triggering the menu item runs the login and setup windows before it returns, so the script
    // is checked right after.
    program.window.findChild<QAction *>(QStringLiteral("mnuSetup"))->trigger();
    EXPECT_TRUE(script.finished());

    EXPECT_TRUE(program.v.bTCPMode);
    EXPECT_EQ(program.v.sIPAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(program.v.lIPPort, port.toInt());
    EXPECT_TRUE(program.form.connectItem.enabled);
    EXPECT_TRUE(waitFor(
        [&] {
            return program.window.windowTitle() == QStringLiteral("VEQ Quorv Corvane - Connected");
        },
        15000));
    EXPECT_EQ(program.window.panel(0)->inUseLabel->text(), QStringLiteral("CAM 1   "));
    QFile saved(configFilePath(program.v));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The saved file must show both the new mode and the emulator's port.
    EXPECT_TRUE(text.contains("TCP/IP Mode=Yes\n"));
    EXPECT_TRUE(text.contains(QByteArray("IP Port=" + port.toLatin1() + "\n")));

    program.window.close();
    sim.terminate();
    sim.waitForFinished(5000);
}

} // namespace
