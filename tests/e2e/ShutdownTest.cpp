// Runs the real program and stops it the way a desktop session or a service manager does.

#include "model/ConfigFile.h"
#include "support/NdfFixture.h"
#include "support/TestSupport.h"
#include "support/WidgetSupport.h"
#include "ui/Program.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <functional>

namespace {

class ProgramStop : public ProgramDirFixture
{
protected:
    // Written by hand: blanks around "=" and Windows line endings. The program writes its own
    // form on shutdown, so a changed file shows that the shutdown ran.
    // A port on this machine where nothing listens: the panel's connection is refused and it
    // waits on the operator with that message when the signal comes.
    void writeHandWrittenIni()
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const QByteArray port = QByteArray::number(probe.serverPort());
        probe.close();
        QByteArray ini = iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes");
        ini = iniWith(ini, "TCP/IP", "IP Port", port);
        ini.replace("Refresh Rate=100", "Refresh Rate = 0100").replace("\n", "\r\n");
        writeIni(ini);
    }

    void startProgram(QProcess &program)
    {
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
    }

    // The program has written the configuration in its own form.
    void expectSaved()
    {
        const QByteArray saved = readIni();
        EXPECT_TRUE(saved.contains("\nRefresh Rate=100\n")) << saved.toStdString();
        EXPECT_TRUE(saved.contains("\nDisplay=3\n"));
    }
};

class ProgramShutdown : public ProgramStop, public ::testing::WithParamInterface<int>
{ };

TEST_P(ProgramShutdown, SignalSavesTheConfiguration)
{
    writeHandWrittenIni();
    QProcess program;
    startProgram(program);
    ::kill(static_cast<pid_t>(program.processId()), GetParam());
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    expectSaved();
}

// SIGHUP: the terminal or the session the panel was started from has gone.
INSTANTIATE_TEST_SUITE_P(Signals, ProgramShutdown, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST_F(ProgramStop, AnIgnoredHangUpStaysIgnored)
{
    writeHandWrittenIni();
    QProcess program;
    // As nohup starts it.
    program.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    startProgram(program);
    ::kill(static_cast<pid_t>(program.processId()), SIGHUP);
    EXPECT_FALSE(program.waitForFinished(700));
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(readIni().contains("Refresh Rate = 0100"));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    expectSaved();
}

// The panel in this process, in file mode on a small switcher.
class SessionEnd : public ProgramStop
{
protected:
    void SetUp() override
    {
        ProgramStop::SetUp();
        ASSERT_TRUE(server.isValid());
        TestSwitcher::simple(4, 3).writeTo(server.path());
        ini = iniWith(sampleIni(), "SERVER", "Server path", server.path().toLocal8Bit() + '/');
        ini = iniWith(ini, "CONFIG", "Stay On Top", "No");
        // By hand: the program writes its own form, so a changed file shows a save.
        ini.replace("Refresh Rate=100", "Refresh Rate = 0100");
        writeIni(ini);
    }

    // Runs the application's event loop until `act` makes it return.
    static void runEventLoop(std::function<void()> act)
    {
        QTimer::singleShot(0, qApp, std::move(act));
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QApplication::exec(), 0);
    }

    QTemporaryDir server;
    QByteArray ini;
};

TEST_F(SessionEnd, TheSessionManagersRequestUnloadsOnce)
{
    Program program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.window.isVisible());
    // What the session manager's request to commit data runs (only a session manager can
    // make that request).
    program.endSession();
    EXPECT_TRUE(program.form.closeRequested);
    EXPECT_FALSE(program.window.isVisible());
    expectSaved();

    // The application quits afterwards: no second unload, no second save.
    writeIni(ini);
    runEventLoop([] { QCoreApplication::quit(); });
    EXPECT_EQ(readIni(), ini);
}

TEST_F(SessionEnd, QuittingWithTheWindowOpenUnloadsOnce)
{
    Program program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.window.isVisible());

    // Told to quit, as the session manager does when the session dies, with no window closed.
    runEventLoop([] { QCoreApplication::exit(0); });
    EXPECT_TRUE(program.form.closeRequested);
    expectSaved();

    writeIni(ini);
    program.window.close();
    EXPECT_EQ(readIni(), ini);
}
} // namespace
