// Runs the real program and stops it the way a desktop session or a service manager does.

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QThread>

#include <csignal>

namespace {

class ProgramShutdown : public ProgramDirFixture, public ::testing::WithParamInterface<int>
{ };

TEST_P(ProgramShutdown, SignalSavesTheConfiguration)
{
    // Written by hand: blanks around "=" and Windows line endings. The program writes its own
    // form on shutdown, so a changed file shows that the shutdown ran.
    // A port on this machine where nothing listens: the panel's connection is refused and it
    // waits on the operator with that message when the signal comes.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(probe.serverPort());
    probe.close();
    QByteArray ini = iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes");
    ini = iniWith(ini, "TCP/IP", "IP Port", port);
    ini.replace("Refresh Rate=100", "Refresh Rate = 0100").replace("\n", "\r\n");
    writeIni(ini);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORBISEL_HOME"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(ORBISEL_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Give it time to load its configuration and show its window.
    QThread::msleep(1500);
    ASSERT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), GetParam());
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    const QByteArray saved = readIni();
    EXPECT_TRUE(saved.contains("\nRefresh Rate=100\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\nDisplay=3\n"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramShutdown, ::testing::Values(SIGTERM, SIGINT));

} // namespace
