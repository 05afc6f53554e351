// The whole program under load, in one process: its real main window (offscreen), and the
// server played either by a Server Module in the same process (TCP/IP) or by a directory of
// data files (file mode). A probe timer firing every millisecond measures how long the event
// loop is held: the longest gap between two of its firings, less its period.
//
//   orbisel_bench_window linkup|storm|idle|latency
//
// Prints one line per figure: name, value, unit, budget, and "ok" or "MISSED". Exits 1 when a
// budget is missed or the panel does not show what the server sent.

#include "BenchSupport.h"
#include "frames.h"
#include "model/CodePage.h"
#include "ui/PanelWidget.h"
#include "ui/Program.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
namespace sim = switchersim;

namespace {

constexpr int kPanels = 60;
int g_missed = 0;

void figure(const char *name, double value, const char *unit, const char *budget, bool ok)
{
    std::printf("%-34s %12.3f %-8s %-22s %s\n", name, value, unit, budget, ok ? "ok" : "MISSED");
    std::fflush(stdout);
    if (!ok)
        ++g_missed;
}

void fail(const char *what)
{
    std::printf("FAILED: %s\n", what);
    std::exit(1);
}

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void runFor(int ms);

// Fires every millisecond; the longest gap between firings is the longest the loop was held.
// On a virtual machine that includes the pauses of the machine itself: tens of milliseconds,
// also in a program that does nothing but sleep (see the empty loop's figure).
class LoopProbe : public QObject
{
public:
    LoopProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    // Starts a new measurement.
    void reset()
    {
        if (!m_timer.isActive())
            m_timer.start();
        m_longest = 0;
        m_last = m_clock.nsecsElapsed();
    }
    double longestHoldMs() const { return std::max<double>(m_longest / 1e6 - 1.0, 0.0); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The processor time the process takes at rest, as a share of one core: the least of
// `windows` windows of 4 s each. The machine's pauses only ever add to a window (a virtual
// machine charges them to whatever runs), so the least is the nearest to the work done.
double restingCpuPercent(int windows)
{
    double least = 1e9;
    for (int w = 0; w < windows; ++w) {
        const double cpu0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        runFor(4000);
        least = std::min(least, 100.0 * (cpuSeconds() - cpu0) / (t.nsecsElapsed() / 1e9));
    }
    return least;
}

// The processor time an empty event loop takes with the program's timers at rest (a poll
// every 100 ms, a clock label set every second, offscreen): what any Qt program pays on this
// machine before it does anything, and the wall clock's longest gap meanwhile.
struct EmptyLoop
{
    double cpuPercent = 0;
    double wallGapMs = 0;
};

EmptyLoop measureEmptyLoop()
{
    QLabel clock(u"00:00:00"_s);
    clock.show();
    int polls = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&polls] { ++polls; });
    poll.start(100);
    QTimer second;
    QObject::connect(&second, &QTimer::timeout, [&] { clock.setText(QString::number(polls)); });
    second.start(1000);
    LoopProbe probe;
    runFor(3000);
    const double wallGap = probe.longestHoldMs();
    probe.stop();
    return {restingCpuPercent(5), wallGap};
}

// Runs the event loop, sleeping in it, until the condition holds (looked at every 5 ms);
// false after `ms`.
bool runUntil(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition() || t.elapsed() > ms)
            loop.quit();
    });
    check.start(5);
    if (!condition())
        loop.exec();
    return condition();
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray iniFor(
    bool tcp, const QString &serverPath, quint16 port, const std::vector<int> &outputs)
{
    QByteArray ini = "[SETUP]\nTCP/IP Mode=" + QByteArray(tcp ? "Yes" : "No")
        + "\n[SERVER]\nServer path=" + serverPath.toUtf8()
        + "\nRefresh Rate=100\nTime Out=50\n"
          "[TCP/IP]\nIP Address=127.0.0.1\nIP Port="
        + QByteArray::number(port)
        + "\nIP Poll Period=1\nTime Out=30\nIP Password=\n"
          "[CONFIG]\nDisplay="
        + QByteArray::number(outputs.size())
        + "\nStay On Top=No\n[SECURITY]\nUser Name=op\nPassword=\n"
          "[WINDOW POSITION]\nTop=0\nHeight=12000\nLeft=0\nWidth=19000\n";
    for (size_t i = 0; i < outputs.size(); ++i) {
        ini += "[OUTPUT" + QByteArray::number(i + 1)
            + "]\nOutput=" + QByteArray::number(outputs[i] + 1)
            + "\nAllow control=Yes\nHide Inhibits=Yes\nPreset Exhchange=No\n";
    }
    return ini;
}

// The program's directory with its configuration, for the process's lifetime.
QTemporaryDir &programHome(const QByteArray &ini)
{
    static QTemporaryDir home;
    QFile f(home.filePath(u"vazodado.ini"_s));
    if (!f.open(QIODevice::WriteOnly) || f.write(ini) != ini.size())
        fail("cannot write the configuration");
    f.close();
    qputenv("ORBISEL_HOME", home.path().toLocal8Bit());
    return home;
}

// The Server Module: link OK on connect, every poll answered, the tables on request.
class Server : public QObject
{
public:
    explicit Server(QByteArray tables) : m_tables(std::move(tables))
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            fail("cannot listen");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_peer = m_server.nextPendingConnection();
            m_peer->write(QByteArray(1, static_cast<char>(sim::frames::kLinkOk)));
            connect(m_peer, &QTcpSocket::readyRead, this, [this] { read(); });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    void send(const QByteArray &bytes)
    {
        m_peer->write(bytes);
        m_peer->flush();
    }
    // The answer to the panel's request, when the benchmark is ready to time it.
    void sendTables()
    {
        m_tablesAt = clock.nsecsElapsed();
        m_peer->write(m_tables);
    }
    qint64 m_tablesAt = -1;
    // When the last take frame of the panel began to arrive.
    qint64 m_takeSeenAt = -1;
    bool requested() const { return m_requestedAt >= 0; }
    QElapsedTimer clock;
    qint64 m_requestedAt = -1;

private:
    void read()
    {
        for (const char c : m_peer->readAll()) {
            const auto b = static_cast<quint8>(c);
            if (b == 0xF5)
                m_peer->write(QByteArray(1, static_cast<char>(sim::frames::kLinkOk)));
            if (b == 0xF2 && m_requestedAt < 0)
                m_requestedAt = clock.nsecsElapsed();
            if (b == sim::frames::kTake)
                m_takeSeenAt = clock.nsecsElapsed();
        }
    }

    QTcpServer m_server;
    QTcpSocket *m_peer = nullptr;
    QByteArray m_tables;
};

bool showsRoutes(Program &program, const std::vector<int> &outputs,
    const std::function<QString(int)> &nameOnOutput)
{
    for (size_t p = 0; p < outputs.size(); ++p) {
        PanelWidget *w = program.window.panel(static_cast<int>(p));
        if (!w || w->inUseLabel->text() != nameOnOutput(outputs[p]))
            return false;
    }
    return true;
}

// The link-up of a large switcher, then (for `storm`) 100 000 takes in one write.
int tcpScenario(bool storm)
{
    const int sources = storm ? 1024 : 4096;
    const bench::TcpSwitcher &s = bench::tcpSwitcher(sources, storm ? 16 : 4096, storm ? 10 : 1000);
    std::vector<int> outputs;
    for (int p = 0; p < kPanels; ++p)
        outputs.push_back(storm ? p % 4 : p * s.destinations / kPanels);
    Server server(s.linkUp);
    server.clock.start();
    programHome(iniFor(true, QString(), server.port(), outputs));

    Program program;
    LoopProbe probe;
    if (!program.start())
        fail("the program did not start");
    const auto routeName = [&s](int output) {
        const int route = s.routes[static_cast<size_t>(output)];
        return route == s.sources ? u"- OFF -"_s
                                  : CodePage::decode(s.sourceNames[static_cast<size_t>(route)]);
    };
    if (!runUntil([&] { return server.requested(); }, 10000))
        fail("the panel never asked for the tables");
    const double showHold = probe.longestHoldMs();
    probe.reset();
    server.sendTables();
    if (!runUntil(
            [&] {
                return program.form.session.tcpLink()->lInfoPending == 0
                    && program.form.session.tcpLink()->sRxBuffer.isEmpty();
            },
            10000))
        fail("the tables never arrived");
    const double tablesHold = probe.longestHoldMs();
    const double tablesMs = (server.clock.nsecsElapsed() - server.m_tablesAt) / 1e6;
    // The panels are loaded by the next poll tick.
    probe.reset();
    if (!runUntil(
            [&] { return program.v.bPanelsLoaded && showsRoutes(program, outputs, routeName); },
            5000))
        fail("the panels do not show the routes sent");
    const double loadHold = probe.longestHoldMs();
    QElapsedTimer t;
    t.start();
    const QPixmap picture = program.window.grab();
    const double renderMs = t.nsecsElapsed() / 1e6;
    if (picture.isNull())
        fail("nothing rendered");

    // The lists: one model each, never measured entry by entry.
    bool listsOk = true;
    for (int p = 0; p < kPanels; ++p) {
        QComboBox *list = program.window.panel(p)->sourceList;
        listsOk = listsOk && list->count() >= sources
            && list->sizeAdjustPolicy() == QComboBox::AdjustToMinimumContentsLengthWithIcon;
    }
    auto *socket = program.socket.findChild<QTcpSocket *>();
    const bool lowDelay
        = socket && socket->socketOption(QAbstractSocket::LowDelayOption).toInt() == 1;

    if (!storm) {
        figure("link-up: tables decoded", tablesMs, "ms", "", true);
        figure("link-up: 60 panels loaded (tick)", loadHold, "ms", "", true);
        figure("link-up: window rendered", renderMs, "ms", "", true);
        const double total = tablesMs + loadHold + renderMs;
        figure("link-up: all of it", total, "ms", "< 1000 ms (poll)", total < 1000);
        figure("window shown: longest loop hold", showHold, "ms", "<= 40 ms", showHold <= 40);
        figure("link-up: tables, longest hold", tablesHold, "ms", "<= 40 ms", tablesHold <= 40);
        // From the tables' first byte to the panels loaded and shown; the window's first
        // showing, before the link came up, is start-up and stands apart.
        const double linkUpHold = std::max(tablesHold, loadHold);
        figure("link-up: longest loop hold", linkUpHold, "ms", "<= 40 ms", linkUpHold <= 40);
        const double peakMb = bench::statusKb("VmHWM") / 1024.0;
        figure("peak RSS, 4096 x 4096, 60 panels", peakMb, "MiB", "<= 200 MB",
            peakMb * 1.048576 <= 200);
        figure("lists sized without measuring", listsOk ? 1 : 0, "yes=1", "= 1", listsOk);
        figure("socket LowDelayOption", lowDelay ? 1 : 0, "yes=1", "= 1", lowDelay);
        return g_missed ? 1 : 0;
    }

    // 100 000 takes over the four outputs in one write.
    QByteArray takes;
    std::vector<int> last(4, 0);
    for (int k = 0; k < 100000; ++k) {
        const int output = k % 4;
        const int source = (k * 131 + output) % sources;
        takes += sim::frames::take(output, source);
        last[static_cast<size_t>(output)] = source;
    }
    const auto lastName = [&](int output) {
        return CodePage::decode(
            s.sourceNames[static_cast<size_t>(last[static_cast<size_t>(output)])]);
    };
    probe.reset();
    t.restart();
    server.send(takes);
    if (!runUntil(
            [&] {
                return showsRoutes(program, outputs, lastName)
                    && program.form.session.tcpLink()->sRxBuffer.isEmpty();
            },
            30000))
        fail("the panels do not show the storm's last takes");
    const double seconds = t.nsecsElapsed() / 1e9;
    figure("storm in the window, frames/s", 100000 / seconds, "frames/s", "", true);
    figure("storm: longest loop hold", probe.longestHoldMs(), "ms", "<= 40 ms",
        probe.longestHoldMs() <= 40);
    return g_missed ? 1 : 0;
}

double percentile99(std::vector<double> samples)
{
    if (samples.empty())
        return -1;
    std::sort(samples.begin(), samples.end());
    const size_t at = std::min(samples.size() - 1, (samples.size() * 99 + 99) / 100 - 1);
    return samples[at];
}

// Spins the event loop until `condition` holds, checking at every turn; false after `ms`.
bool spinUntil(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void clickWidget(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(w, &release);
}

// 60 panels on a 4096 x 4096 switcher while the server sends 10 000 takes a second on other
// outputs: how long a take frame takes to reach a panel's label, and a TAKE click to leave on
// the wire; the 99th percentile of 200 of each.
int latencyScenario()
{
    const bench::TcpSwitcher &s = bench::tcpSwitcher(4096, 4096, 1000);
    std::vector<int> outputs;
    for (int p = 0; p < kPanels; ++p)
        outputs.push_back(p * s.destinations / kPanels);
    Server server(s.linkUp);
    server.clock.start();
    programHome(iniFor(true, QString(), server.port(), outputs));
    Program program;
    if (!program.start())
        fail("the program did not start");
    if (!runUntil([&] { return server.requested(); }, 10000))
        fail("the panel never asked for the tables");
    server.sendTables();
    if (!runUntil([&] { return program.v.bPanelsLoaded; }, 10000))
        fail("the panels were not loaded");
    runFor(500);

    // The storm: 100 takes every 10 ms, on outputs no measured panel shows.
    QTimer storm;
    int stormed = 0;
    QObject::connect(&storm, &QTimer::timeout, [&] {
        QByteArray takes;
        for (int k = 0; k < 100; ++k, ++stormed) {
            const int output = outputs[static_cast<size_t>(2 + stormed % (kPanels - 2))];
            takes += sim::frames::take(output, (stormed * 131) % 4096);
        }
        server.send(takes);
    });
    storm.start(10);
    runFor(300);

    const auto nameOf = [&s](int source) {
        return CodePage::decode(s.sourceNames[static_cast<size_t>(source)]);
    };
    PanelWidget *shown = program.window.panel(0);
    std::vector<double> frameToLabel;
    for (int k = 0; k < 200; ++k) {
        const int source = 100 + (k * 7) % 3000;
        const QString name = nameOf(source);
        if (shown->inUseLabel->text() == name)
            continue;
        const qint64 sentAt = server.clock.nsecsElapsed();
        server.send(sim::frames::take(outputs[0], source));
        if (!spinUntil([&] { return shown->inUseLabel->text() == name; }, 2000))
            fail("a take frame never reached the panel's label");
        frameToLabel.push_back((server.clock.nsecsElapsed() - sentAt) / 1e6);
    }

    // TAKE on panel 1, its stand-by set as the operator's choice leaves it.
    MainWindowForm &form = program.form;
    PanelWidget *taking = program.window.panel(1);
    std::vector<double> clickToWire;
    for (int k = 0; k < 200; ++k) {
        const Panel &panel = form.panels[1];
        const ComboBox &list = panel.controls.sourceList;
        const int index = (k * 37 + 5) % static_cast<int>(list.items.size());
        form.board.onStandByClicked(1);
        form.board.onSourceChosen(1, index);
        form.board.onSourceListFocusLost(1);
        program.window.refresh();
        if (form.panels[1].standByRow == form.panels[1].inUseRow)
            continue;
        server.m_takeSeenAt = -1;
        const qint64 clickAt = server.clock.nsecsElapsed();
        clickWidget(taking->takeButton);
        if (!spinUntil([&] { return server.m_takeSeenAt >= 0; }, 2000))
            fail("a TAKE never reached the server");
        clickToWire.push_back((server.m_takeSeenAt - clickAt) / 1e6);
    }
    storm.stop();
    if (stormed < 1000)
        fail("the storm did not run");

    const double f99 = percentile99(frameToLabel);
    const double c99 = percentile99(clickToWire);
    std::sort(frameToLabel.begin(), frameToLabel.end());
    std::sort(clickToWire.begin(), clickToWire.end());
    figure("take frame to label, median", frameToLabel[frameToLabel.size() / 2], "ms", "", true);
    figure("TAKE click to wire, median", clickToWire[clickToWire.size() / 2], "ms", "", true);
    figure("take frame to label, p99", f99, "ms", "<= 20 ms", f99 >= 0 && f99 <= 20);
    figure("TAKE click to wire, p99", c99, "ms", "<= 5 ms", c99 >= 0 && c99 <= 5);
    return g_missed ? 1 : 0;
}

// File mode with 60 panels on a 4096 x 4096 switcher, refreshed every 100 ms: the start, the
// processor time at rest, and a change of the inhibits that rebuilds every list.
int idleScenario()
{
    const EmptyLoop empty = measureEmptyLoop();
    const bench::Switcher &s = bench::switcher(4096, 4096, true);
    std::vector<int> outputs;
    for (int p = 0; p < kPanels; ++p)
        outputs.push_back(p * s.destinations / kPanels);
    programHome(iniFor(false, s.dir, 1250, outputs));

    Program program;
    LoopProbe probe;
    QElapsedTimer t;
    t.start();
    if (!program.start())
        fail("the program did not start");
    const double startMs = t.nsecsElapsed() / 1e6;
    // The window makes its panels over a few turns of the event loop.
    runUntil([&] { return program.window.panel(kPanels - 1) != nullptr; }, 10000);
    if (program.v.iNumInputs != 4097 || program.window.panel(kPanels - 1) == nullptr)
        fail("the panel did not read the files");
    runFor(3000); // settle
    probe.reset();
    runFor(5000);
    const double restHold = probe.longestHoldMs();
    // The probe's own firing would dominate: measured without it.
    probe.stop();
    const double cpuPercent = restingCpuPercent(5);
    figure("file mode start, 4096 x 4096", startMs, "ms", "", true);
    figure("empty event loop: CPU", empty.cpuPercent, "% core", "", true);
    figure("empty event loop: longest hold", empty.wallGapMs, "ms", "", true);
    figure("file mode at rest: CPU", cpuPercent, "% core", "", true);
    const double ownCpu = cpuPercent - empty.cpuPercent;
    figure("file mode at rest: own CPU", ownCpu, "% core", "< 0.5 %", ownCpu < 0.5);
    figure("file mode at rest: longest hold", restHold, "ms", "<= 40 ms", restHold <= 40);

    // New inhibits: the next tick reads them and rebuilds the 60 lists.
    QByteArray inhibits = s.inhibits;
    for (qsizetype i = 4; i < inhibits.size(); i += 4097)
        inhibits[i] = inhibits[i] == '1' ? '0' : '1';
    QFile f(s.dir + u"linhbt.ndf"_s);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(inhibits) != inhibits.size())
        fail("cannot rewrite the inhibits");
    f.close();
    const QString before = program.form.panels[0].controls.sourceList.items.join(u'|');
    probe.reset();
    if (!runUntil(
            [&] { return program.form.panels[0].controls.sourceList.items.join(u'|') != before; },
            5000))
        fail("the new inhibits were not read");
    runFor(300);
    figure("file mode: inhibits reread, hold", probe.longestHoldMs(), "ms", "<= 40 ms",
        probe.longestHoldMs() <= 40);
    return g_missed ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray scenario = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QApplication app(argc, argv);
    if (scenario == "linkup")
        return tcpScenario(false);
    if (scenario == "storm")
        return tcpScenario(true);
    if (scenario == "idle")
        return idleScenario();
    if (scenario == "latency")
        return latencyScenario();
    std::fprintf(stderr, "usage: orbisel_bench_window linkup|storm|idle|latency\n");
    return 2;
}
