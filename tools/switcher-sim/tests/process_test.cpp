/*
 * Runs the built switcher-sim program as a child process and checks it from outside, through its
 * data files, its stdout and stderr, its exit code, and a TCP test panel. The Program fixture
 * gathers both output streams as they arrive, so each check waits until the expected text appears
 * and then inspects the files or frames. The cases cover a timed run, command-file takes with
 * errors and SIGTERM, a password-protected panel session, both halves together, chaos followed by
 * calm with a SIGUSR1 dump, a port already in use, and refused command lines that must write
 * nothing.
 */
#include "ndfwriter.h"
#include "switcherstate.h"
#include "testpanel.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {
namespace {

using test::bytes;
using test::waitUntil;

// The real program, run the way a developer or an end-to-end test runs it.
class Program : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Kills a program that an early failed assertion left running, so that it does not outlive the
    // case.
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Output is appended to out and err as it arrives, so checks can wait for text to appear. The
    // program path comes from the SWITCHER_SIM_BINARY macro.
    void start(const QStringList &arguments)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
            [this] { out += QString::fromLocal8Bit(process.readAllStandardOutput()); });
        QObject::connect(&process, &QProcess::readyReadStandardError,
            [this] { err += QString::fromLocal8Bit(process.readAllStandardError()); });
        process.start(QString::fromUtf8(SWITCHER_SIM_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    bool finish()
    {
        // Reports whether the process stopped within test::waitUntil's wait.
        return waitUntil([this] { return process.state() == QProcess::NotRunning; });
    }
    QString path(const QString &fileName) const { return dir.filePath(fileName); }
    // The port of the network half, once it listens; 0 before.
    quint16 listeningPort() const
    {
        static const QRegularExpression listening(
            u"listening for panels on 127\\.0\\.0\\.1:(\\d+)"_s);
        const QRegularExpressionMatch m = listening.match(out);
        return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
    }

    QTemporaryDir dir;
    QProcess process;
    QString out;
    QString err;
};

TEST_F(Program, RunsForItsDurationAndStops)
{
    // Fifty random takes a second for half a second. The program must stop by itself with exit
    // code 0 and nothing on stderr, and leave every extended file behind.
    start({u"--dir"_s, dir.path(), u"--extended"_s, u"--sources"_s, u"8"_s, u"--destinations"_s,
        u"4"_s, u"--random-takes"_s, u"50"_s, u"--duration"_s, u"0.5"_s});
    ASSERT_TRUE(finish());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(err, QString());
    EXPECT_TRUE(out.contains(u" started: "_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"(random)"_s)) << out.toStdString();
    EXPECT_TRUE(out.endsWith(u" stopped\n"_s)) << out.toStdString();
    for (const QString &f : ndf::fileNames(Variant::Extended))
        EXPECT_TRUE(QFileInfo::exists(path(f))) << f.toStdString();
}

TEST_F(Program, CarriesOutTakesReportsErrorsAndStopsOnSigterm)
{
    // --status-down makes Status.ndf start at 0, and --poll 10 makes the command-file check
    // frequent.
    start({u"--dir"_s, dir.path(), u"--sources"_s, u"16"_s, u"--destinations"_s, u"16"_s,
        u"--status-down"_s, u"--poll"_s, u"10"_s});
    ASSERT_TRUE(waitUntil([this] { return out.contains(u" started: "_s); })) << err.toStdString();
    EXPECT_EQ(test::readFile(path(u"Status.ndf"_s)), bytes({0}));

    // A command file holds a source byte and then a destination byte; source 99 is outside the 16
    // sources, so only an error line on stderr follows.
    test::writeFile(path(u"xpt00001.wcf"_s), bytes({99, 3}));
    ASSERT_TRUE(waitUntil([this] { return err.contains(u'\n'); })) << out.toStdString();
    EXPECT_TRUE(err.contains(u"error: xpt00001.wcf: source 99 is outside the switcher"_s))
        << err.toStdString();

    // The valid take: source 12 to destination 3. Once taken, the file is deleted, and map byte 1
    // + 3, destination 3's slot after the change byte, holds 12.
    test::writeFile(path(u"xpt00001.wcf"_s), bytes({12, 3}));
    ASSERT_TRUE(waitUntil([this] { return out.contains(u"take "_s); })) << err.toStdString();
    EXPECT_TRUE(
        out.contains(u"take destination 3 \"OUT 4   \" <- source 12 \"VTR 5   \" (xpt00001.wcf)"_s))
        << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(u"xpt00001.wcf"_s)));
    EXPECT_EQ(test::readFile(path(u"Xptmap.ndf"_s)).at(1 + 3), char(12));

    // terminate sends SIGTERM, which the program logs before stopping normally with exit code 0.
    process.terminate();
    ASSERT_TRUE(finish());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(out.contains(u"SIGTERM received\n"_s)) << out.toStdString();
    EXPECT_TRUE(out.endsWith(u" stopped\n"_s)) << out.toStdString();
}

TEST_F(Program, ServesPanelsOverTcpBehindAPassword)
{
    // Port 0 lets the system choose a port, and listeningPort reads it back from the output.
    start({u"--tcp"_s, u"0"_s, u"--sources"_s, u"8"_s, u"--destinations"_s, u"4"_s, u"--password"_s,
        u"pw"_s, u"--salvos"_s, u"2"_s});
    // The two lines may come in separate reads.
    ASSERT_TRUE(waitUntil([this] { return listeningPort() != 0 && out.contains(u" started: "_s); }))
        << err.toStdString();
    EXPECT_TRUE(out.contains(u" started: no data files, type 1201, 8 sources, 4 destinations, "
                             "2 salvos"_s))
        << out.toStdString();

    test::TestPanel panel;
    ASSERT_TRUE(panel.connectTo(listeningPort()));
    // With a password set, the first frame asks for it, and identify comes only after the reply,
    // at index 1.
    ASSERT_EQ(panel.waitForFrame(frames::infoRequest(frames::kRequestPassword)), 0);
    panel.send(frames::passwordReply("pw"));
    ASSERT_EQ(panel.waitForFrame(frames::identify()), 1);
    panel.send(frames::identifyAnswer());
    // The standard request brings at least eight frames, whose first bytes must match the commands
    // list in order.
    panel.send(frames::infoRequest(frames::kStandardRequest));
    ASSERT_TRUE(panel.waitForFrames(8));
    const QList<QByteArray> f = panel.frames();
    const QList<int> commands {0xF2, 0x81, 0xE5, 0xFC, 0xFC, 0xFC, 0xEB, 0xF6};
    for (qsizetype i = 0; i < commands.size(); ++i)
        EXPECT_EQ(quint8(f[i][0]), commands[i]) << i;

    // The take is echoed to the panel after those eight frames and logged with the panel as its
    // origin.
    panel.send(frames::take(3, 5));
    ASSERT_GE(panel.waitForFrame(frames::take(3, 5)), 8);
    ASSERT_TRUE(waitUntil([this] { return out.contains(u"(panel 1)"_s); }));
    EXPECT_TRUE(out.contains(u"panel 1: password accepted\n"_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"panel 1 answered identify\n"_s)) << out.toStdString();
    EXPECT_TRUE(
        out.contains(u"take destination 3 \"OUT 4   \" <- source 5 \"CAM 6   \" (panel 1)"_s))
        << out.toStdString();

    process.terminate();
    ASSERT_TRUE(finish());
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(err, QString());
    // Stopping the program closes the panel's connection.
    EXPECT_TRUE(panel.waitForDisconnect());
    EXPECT_TRUE(out.endsWith(u" stopped\n"_s)) << out.toStdString();
}

TEST_F(Program, BothHalvesTogether)
{
    start({u"--dir"_s, dir.path(), u"--extended"_s, u"--type"_s, u"1301"_s, u"--sources"_s, u"8"_s,
        u"--destinations"_s, u"4"_s, u"--tcp"_s, u"0"_s, u"--poll"_s, u"10"_s});
    ASSERT_TRUE(waitUntil([this] { return listeningPort() != 0 && out.contains(u" started: "_s); }))
        << err.toStdString();
    test::TestPanel panel;
    ASSERT_TRUE(panel.connectTo(listeningPort()));
    // Without a password, identify is the first frame.
    ASSERT_EQ(panel.waitForFrame(frames::identify()), 0);

    // Network take, switching destination 1 off: the map file follows.
    panel.send(frames::take(1, 0, frames::kTakeWordOff));
    // Switching destination 1 off reaches the panel as a crosspoint map frame, and the extended
    // map file is rewritten to match.
    ASSERT_GE(panel.waitForFrame(frames::crosspointMap(1, {{}}, frames::MapKind::Plain)), 1);
    EXPECT_TRUE(waitUntil([this] {
        // Change byte, count, destination 0 (1 entry), destination 1 without entries.
        return test::readFile(path(u"lxptmap.ndf"_s)).mid(3, 6) == bytes({1, 0, 0, 0, 0, 0});
    }));
    // File take: reported over the network.
    test::writeFile(path(u"xpt00001.wcf"_s), bytes({6, 2}));
    // A take from a command file, source 6 to destination 2, reaches the panel as a take frame.
    ASSERT_GE(panel.waitForFrame(frames::take(2, 6)), 2);

    process.terminate();
    ASSERT_TRUE(finish());
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(err, QString());
}

TEST_F(Program, ChaosThenCalmThenTheSwitcherOnSigusr1)
{
    // The data directory does not exist yet; the program creates it before writing there.
    const QString server = path(u"server"_s);
    const QString dump = path(u"final.txt"_s);
    // Without --tcp, the chaos line lists only kinds that act on the data files.
    start({u"--dir"_s, server, u"--extended"_s, u"--type"_s, u"1301"_s, u"--sources"_s, u"16"_s,
        u"--destinations"_s, u"8"_s, u"--salvos"_s, u"4"_s, u"--random-takes"_s, u"100"_s,
        u"--chaos"_s, u"0.05"_s, u"--calm-after"_s, u"1.5"_s, u"--seed"_s, u"5"_s, u"--dump"_s,
        dump});
    ASSERT_TRUE(waitUntil([this] { return out.contains(u" calm: "_s); })) << err.toStdString();
    EXPECT_TRUE(out.contains(u" chaos every 0.05 s on average, among: rename, inhibit, status, "
                             "salvo, lose\n"_s))
        << out.toStdString();
    ::kill(pid_t(process.processId()), SIGUSR1);
    ASSERT_TRUE(waitUntil([this] { return out.contains(u" switcher written to "_s); }));

    // The description says what the files say.
    const ParseResult written = loadSwitcherFile(dump);
    ASSERT_TRUE(written.description) << written.error.toStdString();
    const QByteArray map = test::readFile(QDir(server).filePath(u"lxptmap.ndf"_s));
    ASSERT_FALSE(map.isEmpty());
    const SwitcherState state(*written.description, quint8(map.at(0)));
    EXPECT_EQ(map, ndf::crosspointFile(state, Variant::Extended));
    EXPECT_EQ(test::readFile(QDir(server).filePath(u"lalpha.ndf"_s)),
        ndf::alphaFile(state, Variant::Extended));
    EXPECT_EQ(test::readFile(QDir(server).filePath(u"linhbt.ndf"_s)),
        ndf::inhibitFile(state, Variant::Extended));
    EXPECT_EQ(test::readFile(QDir(server).filePath(u"Status.ndf"_s)), bytes({1}));

    process.terminate();
    ASSERT_TRUE(finish());
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(Program, PortInUseStopsTheStart)
{
    // Holding a loopback port makes the program's attempt to listen on it fail.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QProcess run;
    run.start(QString::fromUtf8(SWITCHER_SIM_BINARY),
        {u"--dir"_s, dir.path(), u"--tcp"_s, QString::number(occupant.serverPort())});
    // The start must fail with exit code 1 and leave the directory empty, so the port check comes
    // before any data file is written.
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(run.readAllStandardError());
    EXPECT_TRUE(
        error.contains(u"error: cannot listen on 127.0.0.1:%1"_s.arg(occupant.serverPort())))
        << error.toStdString();
    // Refused before any data file was written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(Program, RefusesBadUsage)
{
    const QString config = path(u"bad.txt"_s);
    test::writeFile(config, "sources 4\ndestinations 4\nsource 9 X\n");
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char *error;
    } cases[] = {
        {{u"--sources"_s, u"4"_s}, 2, "--dir is required"},
        {{u"--dir"_s, dir.path(), u"--type"_s, u"1301"_s}, 1, "cannot carry switcher type 1301"},
        {{u"--dir"_s, dir.path(), u"--config"_s, config}, 1, "bad.txt: line 3: source channel 9"},
    };
    for (const auto &c : cases) {
        QProcess run;
        run.start(QString::fromUtf8(SWITCHER_SIM_BINARY), c.arguments);
        ASSERT_TRUE(run.waitForFinished(10000));
        EXPECT_EQ(run.exitCode(), c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(run.readAllStandardOutput(), QByteArray());
        const QString error = QString::fromLocal8Bit(run.readAllStandardError());
        EXPECT_TRUE(error.startsWith(u"switcher-sim: "_s)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1StringView(c.error))) << error.toStdString();
    }
    // Nothing was written for a refused start.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {u"bad.txt"_s});
}

} // namespace
} // namespace switchersim
