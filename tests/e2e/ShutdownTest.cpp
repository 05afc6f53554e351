// Runs the real program and stops it the way a desktop session or a service manager does.

#include "model/ConfigFile.h"
#include "support/ModalScript.h"
#include "support/NdfFixture.h"
#include "support/TestSupport.h"
#include "support/WidgetSupport.h"
#include "ui/Program.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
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

// A new installation waits on the operator from the start: the first message, the login that
// has no Cancel, the setup screen. A signal must still end it.
TEST_F(ProgramStop, ASignalDuringTheFirstRunsQuestionsEndsTheProgram)
{
    QProcess program;
    startProgram(program);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(10000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "still waiting on a window after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// The session ends while the first run waits on the operator in the window named: that window
// goes unanswered, none opens after it, and the panel unloads.
class FirstRunEnd : public ProgramStop, public ::testing::WithParamInterface<const char *>
{ };

TEST_P(FirstRunEnd, TheOpenWindowGoesWithThePanel)
{
    const QLatin1StringView endIn(GetParam());
    Program program;
    ModalScript script;
    const auto endHere = [&](QWidget *) {
        later([&] { program.endSession(); });
    };
    const auto next = [&](const char *name, std::function<void(QWidget *)> act) {
        script.expect(name, QLatin1StringView(name) == endIn ? endHere : act);
    };
    next(
        "QMessageBox", [](QWidget *w) { later([w] { static_cast<QMessageBox *>(w)->accept(); }); });
    if (endIn != QLatin1StringView("QMessageBox"))
        next("LoginForm", [](QWidget *w) {
            QTest::keyClicks(child<QLineEdit>(w, "txtUserName"), QStringLiteral("anna"));
            QTest::keyClicks(child<QLineEdit>(w, "txtPassword"), QStringLiteral("on air"));
            later([w] { child<QPushButton>(w, "cmdOK")->click(); });
        });
    if (endIn == QLatin1StringView("SetupForm"))
        next("SetupForm", nullptr);

    // A window left waiting, or opened after the end, would hold start() for ever.
    std::vector<QString> leftOpen;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            leftOpen.push_back(dialog->objectName() + dialog->windowTitle());
            dialog->done(QDialog::Rejected);
        }
    });
    watchdog.start(5000);

    EXPECT_FALSE(program.start());
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(leftOpen, std::vector<QString>());
    EXPECT_TRUE(program.form.closeRequested);
    for (const QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, FirstRunEnd,
    ::testing::Values("QMessageBox", "LoginForm", "SetupForm"),
    [](const auto &info) { return std::string(info.param).substr(info.param[0] == 'Q' ? 1 : 3); });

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
        // Stopped with the loop: an exit after it would end every event loop of later tests.
        QTimer failSafe;
        failSafe.setSingleShot(true);
        QObject::connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        failSafe.start(10000);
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
