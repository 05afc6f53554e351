/*
 * Runs a long soak. It starts a switcher emulator as a child process, writes the panel's
 * configuration and starts the real main window over it. Timers then let a scripted operator press
 * TAKE, switch salvo mode and reconnect while the emulator injects faults. Emulator output lines
 * become counts, fault spells, the listening port and the calm signal. At the calm the operator
 * stops, SIGUSR1 asks for a dump, and finalCheck compares every panel with it until they agree or
 * settle time runs out. finish stops everything once; printSummary then judges memory, messages,
 * errors and takes into PASS or FAIL.
 */
#include "Soak.h"

#include "switcherdescription.h"
#include "ui/PanelWidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace soak {

namespace {

// Faults that explain an operator message, and how long after their end one may still come.
constexpr double kGraceSeconds = 2.0;
// Messages the faults explain: who may say what, and during which fault.
struct ExpectedMessage
{
    // Which mode the entry applies to; entries of the other mode are skipped.
    bool tcp;
    const char16_t *title; // empty: any title
    const char16_t *textStart; // empty: any text
    const char16_t *fault; // the chaos kind whose spells explain it
    int perSpell; // how many one spell explains; 0: any number
};
// File mode: files gone for longer than the panel's time-out give the lost-server message,
// once per loss. TCP/IP: while the server is away, each attempt to connect is refused.
constexpr ExpectedMessage kExpected[] = {
    {false, u"Error Reading Network Files", u"Error Reading VEQ Server Network Data Files!",
        u"lose", 1},
    {true, u"VEQ Orbisel", u"Unable to connect to remote host", u"restart", 0},
};

// Chaos kinds whose fault lasts; their spells are followed.
const QStringList kSpellKinds {u"lose"_s, u"restart"_s, u"silent"_s, u"link-down"_s};

// The panel's own settings for the soak: the file-mode server is polled every 100 ms and lost
// after 3 s without files; over TCP/IP it is polled every second and dropped after 5 unanswered.
constexpr int kRefreshMs = 100;
constexpr int kFileTimeOutSeconds = 3;
constexpr int kTcpTimeOutPolls = 5;

// The soak's own event loop is watched: a spell without a beat is one in which the panel heard
// nothing either.
constexpr int kHeartbeatMs = 100;
// A gap above this between two beats of the 100 ms heartbeat is recorded as a stall.
constexpr qint64 kStallMs = 500;

// Reads the process's resident size from /proc/self/status, where VmRSS is in kB: "VmRSS: 204800
// kB" gives 200.0. Returns nothing when the file can't be opened or the line is missing or too
// short.
std::optional<double> residentMegabytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // simplified() collapses tabs and runs of spaces, so the number is the second word.
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() >= 2)
                return words[1].toDouble() / 1024.0;
        }
    }
    return std::nullopt;
}

// Names a modal window for the operator record; the fallback covers any value outside the listed
// cases.
QString windowName(Operator::Window window)
{
    switch (window) {
    case Operator::Window::Login:
        return u"login window"_s;
    case Operator::Window::Setup:
        return u"setup window"_s;
    case Operator::Window::LinkOptions:
        return u"link options window"_s;
    case Operator::Window::SwitcherPassword:
        return u"switcher password window"_s;
    case Operator::Window::About:
        return u"about box"_s;
    }
    return u"window"_s;
}

// Fits a multi-line message onto one summary line.
QString oneLine(QString text)
{
    return text.replace(u'\r', u' ').replace(u'\n', u' ').simplified();
}

} // namespace

// --- the operator ------------------------------------------------------------------------------

Operator::Answer RecordingOperator::message(
    const QString &text, const QString &title, Icon, Buttons buttons)
{
    // Each record is stamped with the run's clock when one is set. Yes/no questions get Yes and
    // everything else gets OK, so the panel never waits for an answer.
    seen.push_back({clock ? clock() : 0.0, text, title});
    return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes : Answer::Ok;
}

void RecordingOperator::showModal(Window window)
{
    seen.push_back({clock ? clock() : 0.0, windowName(window), u"(window)"_s});
}

bool RecordingOperator::login(Login)
{
    seen.push_back({clock ? clock() : 0.0, windowName(Window::Login), u"(window)"_s});
    // Records the login window and returns false.
    return false;
}

void RecordingOperator::showHelp(const QString &file)
{
    seen.push_back({clock ? clock() : 0.0, file, u"(help)"_s});
}

// --- the run -----------------------------------------------------------------------------------

Run::Run(const Settings &settings) : m_s(settings), m_random(settings.seed)
{
    const QDir work(m_s.workDir);
    m_serverDir = work.filePath(u"server"_s);
    m_homeDir = work.filePath(u"home"_s);
    m_dumpPath = work.filePath(u"final-switcher.txt"_s);
    // Recorded messages use the run's elapsed seconds, the same time base as the fault spells they
    // are matched with.
    m_op.clock = [this] {
        return now();
    };

    // Single-shot because operatorTick restarts it each time with a fresh random delay.
    m_operatorTimer.setSingleShot(true);
    connect(&m_operatorTimer, &QTimer::timeout, this, &Run::operatorTick);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &Run::reconnectIfDropped);
    connect(&m_memoryTimer, &QTimer::timeout, this, &Run::sampleMemory);
    connect(&m_checkTimer, &QTimer::timeout, this, &Run::finalCheck);
    connect(&m_takeTimer, &QTimer::timeout, this, &Run::sweepTakes);
    connect(&m_heartbeat, &QTimer::timeout, this, &Run::heartbeat);
    // Fires once per start. exec and calmBegan restart it with different spans, and its firing
    // ends the run as timed out.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(true); });
}

Run::~Run()
{
    // Ends an emulator still running, as in a run that never reached finish.
    stopEmulator();
}

bool Run::exec()
{
    m_clock.start();
    m_startWall = QDateTime::currentDateTime();
    // Clears what an earlier run left, so the log, dump and configuration all come from this run.
    QDir(m_s.workDir).removeRecursively();
    if (!QDir().mkpath(m_serverDir) || !QDir().mkpath(m_homeDir)) {
        m_failures << u"cannot create the work directory %1"_s.arg(m_s.workDir);
        printSummary();
        return false;
    }
    // This order is needed: over TCP/IP the configuration holds m_port, which is known only once
    // the emulator is listening.
    if (!startEmulator() || !writeConfiguration() || !startPanel()) {
        finish(false);
        printSummary();
        return false;
    }
    sampleMemory();
    m_memoryTimer.start(10000);
    m_operatorTimer.start(1000);
    m_takeTimer.start(1000);
    m_heartbeat.start(kHeartbeatMs);
    // Reconnecting applies only over TCP/IP.
    if (m_s.tcp)
        m_reconnectTimer.start(500);
    // Past the planned end and the settling time something hangs: the run ends as a failure.
    m_deadline.start(int((m_s.minutes * 60 + m_s.settleSeconds + 60) * 1000));

    // Lives only as long as exec. It fails the run if the main window closes before finish.
    QTimer windowWatch;
    connect(&windowWatch, &QTimer::timeout, this, [this] {
        if (!m_window->isVisible() && !m_done) {
            m_failures << u"the main window closed during the run"_s;
            finish(false);
        }
    });
    windowWatch.start(1000);
    // finish may already have run while the event loop turned during start-up. A quit() before
    // exec() would not stop a later exec(), so the loop is skipped.
    if (!m_done)
        m_loop.exec();
    printSummary();
    return m_failures.isEmpty();
}

// --- the emulator ------------------------------------------------------------------------------

QStringList Run::emulatorArguments() const
{
    const double total = m_s.minutes * 60;
    // The time passed as --calm-after: settle time before the planned end, never below 10 s. E.g.
    // 5 minutes and 60 s give 300 − 60 = 240; 0.1 minutes give max(10, 6 − 60) = 10.
    const double calm = std::max(10.0, total - m_s.settleSeconds);
    QStringList args;
    if (m_s.tcp)
        args << u"--tcp"_s << u"0"_s;
    else
        args << u"--dir"_s << m_serverDir << u"--extended"_s;
    args << u"--type"_s << u"1301"_s << u"--sources"_s << QString::number(m_s.sources)
         << u"--destinations"_s << QString::number(m_s.destinations) << u"--salvos"_s
         << QString::number(m_s.salvos) << u"--random-takes"_s
         << QString::number(m_s.takesPerSecond) << u"--chaos"_s << QString::number(m_s.chaosSeconds)
         << u"--calm-after"_s << QString::number(calm) << u"--seed"_s << QString::number(m_s.seed)
         << u"--dump"_s << m_dumpPath;
    return args;
}

bool Run::startEmulator()
{
    // Holds every emulator line, and is read back later by checkTakes.
    m_simLog.setFileName(QDir(m_s.workDir).filePath(u"switcher-sim.log"_s));
    if (!m_simLog.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_failures << u"cannot write %1"_s.arg(m_simLog.fileName());
        return false;
    }
    connect(&m_sim, &QProcess::readyReadStandardOutput, this, &Run::emulatorOutput);
    connect(&m_sim, &QProcess::readyReadStandardError, this, &Run::emulatorErrors);
    // An exit before finish is a failure. Afterwards stopEmulator has already disconnected this
    // handler.
    connect(&m_sim, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        if (!m_done)
            m_failures << u"the emulator ended during the run (exit code %1%2)"_s.arg(code).arg(
                status == QProcess::CrashExit ? u", crashed"_s : QString());
        if (!m_done)
            finish(false);
    });
    const QStringList args = emulatorArguments();
    // The command line heads the log.
    m_simLog.write("switcher-sim " + args.join(u' ').toUtf8() + '\n');
    m_sim.start(m_s.simulator, args);
    if (!m_sim.waitForStarted(10000)) {
        m_failures << u"cannot start %1: %2"_s.arg(m_s.simulator, m_sim.errorString());
        return false;
    }
    // Ready once it listens, or once the status file, written last, is there.
    QElapsedTimer waited;
    waited.start();
    const QString status = QDir(m_serverDir).filePath(u"Status.ndf"_s);
    while (waited.elapsed() < 20000) {
        // Events must be handled here, because the port only arrives through emulatorOutput, a
        // slot on the event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (m_s.tcp ? m_port != 0 : QFile::exists(status))
            return true;
        QThread::msleep(20);
    }
    m_failures << u"the emulator did not get ready within 20 s"_s;
    return false;
}

void Run::stopEmulator()
{
    if (m_sim.state() == QProcess::NotRunning)
        return;
    // Disconnecting first keeps the finished handler from calling the exit a failure; the output
    // left is drained by hand below.
    m_sim.disconnect(this);
    // SIGTERM first, then SIGKILL if it has not ended within 10 s.
    m_sim.terminate();
    if (!m_sim.waitForFinished(10000)) {
        m_sim.kill();
        m_sim.waitForFinished(5000);
    }
    emulatorOutput();
    emulatorErrors();
}

void Run::emulatorOutput()
{
    // Output is cut into whole lines; a partial line waits in m_simOut for the next read.
    m_simOut += m_sim.readAllStandardOutput();
    qsizetype end;
    while ((end = m_simOut.indexOf('\n')) >= 0) {
        const QByteArray line = m_simOut.left(end);
        m_simOut.remove(0, end + 1);
        m_simLog.write(line + '\n');
        // "HH:mm:ss.zzz " in front.
        emulatorLine(QString::fromLocal8Bit(line.mid(13)));
    }
}

void Run::emulatorErrors()
{
    m_simErr += m_sim.readAllStandardError();
    qsizetype end;
    while ((end = m_simErr.indexOf('\n')) >= 0) {
        const QByteArray line = m_simErr.left(end);
        m_simErr.remove(0, end + 1);
        m_simLog.write("stderr: " + line + '\n');
        const QString text = QString::fromLocal8Bit(line.mid(13));
        // A panel whose list still offers what the switcher has just inhibited asks for it;
        // the server refuses. Everything else would be the panel sending something wrong.
        static const QRegularExpression refused(
            u"is inhibited for destination \\d+; take refused$"_s);
        if (refused.match(text).hasMatch()) {
            ++m_simErrorsByKind[u"take refused: source inhibited there"_s];
        } else {
            ++m_simErrorsByKind[u"other"_s];
            // Every unexpected line is counted, but only the first 20 are kept for the report.
            if (m_unexpectedSimErrors.size() < 20)
                m_unexpectedSimErrors << text;
        }
    }
}

// Classifies one line, with its time stamp already cut off. The first pattern that matches
// decides, and lines matching none are ignored.
void Run::emulatorLine(const QString &line)
{
    static const QRegularExpression take(u"^take destination .*\\((.*)\\), change byte \\d+$"_s);
    static const QRegularExpression chaos(u"^chaos ([a-z-]+)( over)?: "_s);
    static const QRegularExpression listening(u"^listening for panels on 127\\.0\\.0\\.1:(\\d+)"_s);
    static const QRegularExpression executed(u"^panel \\d+: salvo \\d+ .* executed, "_s);
    static const QRegularExpression panel(u"^panel \\d+$"_s);

    if (const auto m = take.match(line); m.hasMatch()) {
        const QString origin = m.captured(1);
        QString kind = u"other"_s;
        // The origin in parentheses tells who asked: "take destination 3 (panel 2), change byte 5"
        // counts as a panel take.
        if (origin == u"random")
            kind = u"random"_s;
        else if (origin.startsWith(u"xpt0000") || panel.match(origin).hasMatch())
            kind = u"panel"_s;
        else if (origin.startsWith(u"salvo "))
            kind = u"panel salvo"_s;
        else if (origin.startsWith(u"chaos salvo"))
            kind = u"emulator salvo"_s;
        ++m_takesByOrigin[kind];
        return;
    }
    if (const auto m = chaos.match(line); m.hasMatch()) {
        const QString kind = m.captured(1);
        const bool over = !m.captured(2).isEmpty();
        // A chaos kind is counted when it starts; the " over" form marks its end.
        if (!over)
            ++m_chaosByKind[kind];
        if (kSpellKinds.contains(kind)) {
            // Spells of lasting kinds are kept with end −1 while open. An "over" closes only the
            // last open spell; a stray one is ignored.
            auto &spells = m_spells[kind];
            if (!over)
                spells.push_back({now(), -1.0, 0});
            else if (!spells.empty() && spells.back().end < 0)
                spells.back().end = now();
        }
        return;
    }
    if (const auto m = listening.match(line); m.hasMatch()) {
        m_port = quint16(m.captured(1).toUInt());
        return;
    }
    if (executed.match(line).hasMatch()) {
        ++m_salvosExecuted;
        return;
    }
    if (line.startsWith(u"calm: ")) {
        calmBegan();
        return;
    }
    // Counts only after calmBegan asked for the dump, and only once. The first check runs at once,
    // then each second until finish.
    if (line.startsWith(u"switcher written to ") && m_dumpRequested && !m_dumpAt) {
        m_dumpAt = now();
        finalCheck();
        if (!m_done)
            m_checkTimer.start(1000);
    }
}

// --- the panel ---------------------------------------------------------------------------------

bool Run::writeConfiguration()
{
    QByteArray ini;
    ini += "[SETUP]\nTCP/IP Mode=" + QByteArray(m_s.tcp ? "Yes" : "No") + "\n";
    ini += "[SERVER]\nServer path=" + m_serverDir.toUtf8()
        + "/\nRefresh Rate=" + QByteArray::number(kRefreshMs)
        + "\nTime Out=" + QByteArray::number(kFileTimeOutSeconds) + "\n";
    // Over TCP/IP m_port is known by now because startEmulator waited for it; otherwise 1250 is
    // written.
    ini += "[TCP/IP]\nIP Address=127.0.0.1\nIP Port=" + QByteArray::number(m_port ? m_port : 1250)
        + "\nIP Poll Period=1\nTime Out=" + QByteArray::number(kTcpTimeOutPolls)
        + "\nIP Password=\n";
    ini += "[CONFIG]\nDisplay=" + QByteArray::number(m_s.panels) + "\nStay On Top=No\n";
    ini += "[SECURITY]\nUser Name=soak\nPassword=\n";
    ini += "[WINDOW POSITION]\nTop=0\nHeight=9000\nLeft=0\nWidth=12000\n";
    for (int p = 0; p < m_s.panels; ++p) {
        // Outputs spread over the whole switcher, each once; three panels in four control.
        const int output = (p * 37) % m_s.destinations;
        // Allow control is No on every fourth panel, Hide Inhibits is on for odd panels, and the
        // last option is on for panels 0, 3, 6 and so on.
        ini += "[OUTPUT" + QByteArray::number(p + 1) + "]\nOutput=" + QByteArray::number(output + 1)
            + "\nAllow control=" + QByteArray(p % 4 == 3 ? "No" : "Yes")
            + "\nHide Inhibits=" + QByteArray(p % 2 == 1 ? "Yes" : "No")
            + "\nPreset Exhchange=" + QByteArray(p % 3 == 0 ? "Yes" : "No") + "\n";
    }
    // Written into the home directory that startPanel puts into ORBISEL_HOME.
    QFile file(QDir(m_homeDir).filePath(u"vazodado.ini"_s));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(ini) != ini.size()) {
        m_failures << u"cannot write the panel's configuration"_s;
        return false;
    }
    return true;
}

bool Run::startPanel()
{
    // Set before the form and window are made, so the panel finds the configuration just written.
    qputenv("ORBISEL_HOME", m_homeDir.toLocal8Bit());
    m_form = std::make_unique<MainWindowForm>(m_v, m_op);
    m_window = std::make_unique<MainWindow>(*m_form);
    // Everything the socket receives refreshes the window, so the screen follows the switcher.
    m_socket = std::make_unique<QtSwitcherSocket>(*m_form, [this] { m_window->refresh(); });
    m_form->setSocket(*m_socket);
    if (!m_window->start()) {
        m_failures << u"the panel closed during its start"_s;
        return false;
    }
    // The window makes its panels a few at a time, over several turns of the event loop.
    QElapsedTimer waited;
    waited.start();
    while (m_window->panelWidgetCount() < m_form->panelCount() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Both the form's count and the widgets must reach the configured number, because later checks
    // index panels up to it.
    if (m_form->panelCount() != m_s.panels || m_window->panelWidgetCount() < m_s.panels) {
        m_failures << u"the panel started with %1 display panels, not %2"_s
                          .arg(m_form->panelCount())
                          .arg(m_s.panels);
        return false;
    }
    return true;
}

// --- the operator ------------------------------------------------------------------------------

QAction *Run::menuItem(const char *name) const
{
    // Finds a menu action by object name. Null comes back when there is none, and callers skip
    // that case.
    return m_window->findChild<QAction *>(QString::fromLatin1(name));
}

void Run::operatorTick()
{
    // Stops acting once the calm begins, so the switcher can settle before the final check.
    if (m_calmAt || m_done)
        return;
    // In crosspoint mode, 90 of 100 rolls take and 10 enter salvo mode. In salvo mode an armed
    // salvo is always taken; otherwise rolls 0–54 take a salvo, 55–84 take on a panel and 85–99
    // leave.
    const int roll = random(100);
    if (!m_v.bSalvoMode) {
        if (roll < 90)
            takeOnSomePanel();
        else
            toggleSalvoMode();
    } else if (m_v.bSalvoArmed || roll < 55) {
        salvoTake();
    } else if (roll < 85) {
        takeOnSomePanel();
    } else {
        toggleSalvoMode();
    }
    m_operatorTimer.start(500 + random(1000));
}

void Run::takeOnSomePanel()
{
    std::vector<int> control;
    for (int p = 0; p < m_s.panels; ++p) {
        // Panel 0 serves salvos while salvo mode is on or a salvo is armed; only control panels
        // can take.
        if (p == 0 && (m_v.bSalvoMode || m_v.bSalvoArmed))
            continue;
        if (m_form->panels[size_t(p)].isControl())
            control.push_back(p);
    }
    if (control.empty())
        return;
    const int p = control[size_t(random(int(control.size())))];
    PanelWidget *w = m_window->panel(p);
    // Opens the list by the stand-by label, chooses an entry and presses TAKE, as by mouse.
    emit w->presetClicked(false);
    const qsizetype entries = m_form->panels[size_t(p)].controls.sourceList.items.size();
    // An empty list leaves only the opened list, and no take is counted.
    if (entries == 0)
        return;
    emit w->sourceChosen(random(int(entries)));
    emit w->takePressed();
    emit w->takeClicked();
    ++m_operatorTakes;
}

void Run::toggleSalvoMode()
{
    if (QAction *a = menuItem("mnuSalvoMode")) {
        a->trigger();
        ++m_salvoModeToggles;
    }
}

void Run::salvoTake()
{
    PanelWidget *w = m_window->panel(0);
    emit w->presetClicked(false);
    const qsizetype entries = m_form->panels[0].controls.sourceList.items.size();
    if (entries == 0)
        return;
    if (m_v.bSalvoArmed) {
        // The key list: the right key most of the time, now and then a wrong one.
        const int salvo = m_v.iSelectedSalvo;
        // An out-of-range selection falls back to key 1.
        const int key
            = salvo >= 0 && size_t(salvo) < m_v.iSalvoKey.size() ? m_v.iSalvoKey[size_t(salvo)] : 1;
        // Keys count from 1 and indexes from 0, clamped into the list.
        int index = std::clamp(key - 1, 0, int(entries) - 1);
        if (random(4) == 0) {
            // Shifts by 1 to entries − 1 places around the list, so the result differs from the
            // right key. E.g. 5 entries, index 2, random 3 give (2 + 1 + 3) % 5 = 1.
            index = (index + 1 + random(int(entries) - 1)) % int(entries);
            ++m_wrongKeys;
        }
        emit w->sourceChosen(index);
    } else {
        emit w->sourceChosen(random(int(entries)));
    }
    emit w->takePressed();
    emit w->takeClicked();
    ++m_salvoTakes;
}

void Run::reconnectIfDropped()
{
    if (m_done)
        return;
    // A live or pending connection clears any planned reconnect.
    if (m_form->session.connected() || m_socket->isConnecting()) {
        m_reconnectAt.reset();
        return;
    }
    // The operator notices after a second or three and chooses Connect.
    if (!m_reconnectAt) {
        // Plans Connect 1 to 3 s ahead; the following 500 ms ticks wait until that time passes.
        m_reconnectAt = now() + 1.0 + random(2000) / 1000.0;
        return;
    }
    if (now() < *m_reconnectAt)
        return;
    m_reconnectAt.reset();
    if (QAction *a = menuItem("mnuConnect")) {
        a->trigger();
        ++m_reconnects;
    }
}

// --- checks ------------------------------------------------------------------------------------

void Run::heartbeat()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Wall-clock beats: with a 700 ms gap, 700 > 500 records a stall. The first beat only sets
    // m_lastBeat.
    if (m_lastBeat > 0 && now - m_lastBeat > kStallMs)
        m_stalls.push_back({m_lastBeat, now});
    m_lastBeat = now;
}

// Keeps a copy of the panel's take records. Open ones are refreshed by id, and new ones are
// appended after the last id seen.
void Run::sweepTakes()
{
    if (!m_form)
        return;
    const TakeTracker &tracker = m_form->takes.tracker;
    using O = TakeTracker::Outcome;
    // Those whose outcome may change: pending, or not taken and still to be confirmed late.
    for (TakeTracker::Record &r : m_takes) {
        if (r.outcome != O::Pending && r.outcome != O::NotConfirmed)
            continue;
        if (const TakeTracker::Record *now = tracker.find(r.id))
            r = *now;
    }
    const auto &records = tracker.records();
    // upper_bound needs records in ascending id order. It starts after m_takesSeen, so with ids 4,
    // 5 and 6 and 5 seen, only 6 is copied.
    auto it = std::upper_bound(records.begin(), records.end(), m_takesSeen,
        [](quint64 id, const TakeTracker::Record &r) { return id < r.id; });
    for (; it != records.end(); ++it) {
        // Routes that changed without a take have no panel.
        if (it->panelId != 0)
            m_takes.push_back(*it);
        // Moves past panel-less records too, so they are not looked at again.
        m_takesSeen = it->id;
    }
}

void Run::sampleMemory()
{
    if (const auto mb = residentMegabytes())
        m_rss.push_back({now(), *mb});
}

void Run::calmBegan()
{
    // Runs once, on the emulator's first calm line.
    if (m_calmAt)
        return;
    m_calmAt = now();
    m_operatorTimer.stop();
    // Back to crosspoint mode, so that the first panel shows its route again.
    if (m_v.bSalvoMode)
        toggleSalvoMode();
    // A few seconds for the takes already on their way, then the switcher as it stands.
    QTimer::singleShot(3000, this, [this] {
        m_dumpRequested = true;
        ::kill(pid_t(m_sim.processId()), SIGUSR1);
    });
    // Replaces the run deadline with settle time plus 30 s, e.g. 90 s for a 60 s settle.
    m_deadline.start(int((m_s.settleSeconds + 30) * 1000));
}

void Run::finalCheck()
{
    if (m_done)
        return;
    if (m_v.bSalvoMode)
        toggleSalvoMode();
    // m_matchedAt and m_takesEndedAt keep the first time each condition held, for the summary.
    m_lastDifferences = panelDifferences();
    if (m_lastDifferences.isEmpty() && !m_matchedAt)
        m_matchedAt = now();
    // Every take of the operator's must end, confirmed or not taken, after the calm.
    sweepTakes();
    const bool pending = m_form->takes.tracker.anyPending();
    if (!pending && !m_takesEndedAt)
        m_takesEndedAt = now();
    // Agreement with nothing pending ends the run without the timed-out failure.
    if (m_lastDifferences.isEmpty() && !pending) {
        finish(false);
        return;
    }
    // Past the settle time, what still differs becomes a failure, listing at most 12 differences.
    if (now() - *m_calmAt > m_s.settleSeconds) {
        if (!m_lastDifferences.isEmpty()) {
            m_failures << u"%1 s after the calm the panels still differ from the switcher:"_s.arg(
                m_s.settleSeconds);
            m_failures += m_lastDifferences.mid(0, 12);
            if (m_lastDifferences.size() > 12)
                m_failures << u"... and %1 more"_s.arg(m_lastDifferences.size() - 12);
        }
        if (pending)
            m_failures << u"%1 s after the calm takes are still pending"_s.arg(m_s.settleSeconds);
        finish(false);
    }
}

QStringList Run::panelDifferences() const
{
    // The dump is read again on each call, since it is the reference the panels are checked
    // against.
    const switchersim::ParseResult final = switchersim::loadSwitcherFile(m_dumpPath);
    if (!final.description)
        return {u"cannot read the emulator's switcher %1: %2"_s.arg(m_dumpPath, final.error)};
    const switchersim::SwitcherDescription &d = *final.description;
    // A route equal to the source count means off: with 16 sources, source 16 is OFF.
    const int n = int(d.sources.size());
    const auto nameOf = [](const QList<switchersim::Entry> &list, int channel) {
        for (const switchersim::Entry &e : list) {
            if (e.channel == channel)
                return e.name;
        }
        return QByteArray();
    };
    QStringList out;
    const QString connected
        = m_s.tcp ? u"VEQ Quorv Corvane - Connected"_s : u"VEQ Orbisel - Connected"_s;
    if (m_form->caption != connected)
        out << u"the window says \"%1\""_s.arg(m_form->caption);
    for (int p = 0; p < m_s.panels; ++p) {
        const int output = (p * 37) % m_s.destinations;
        // A missing route gives −1, which finds no name, so an empty caption is wanted.
        const int source = d.routes.value(output, -1);
        QString want;
        QString what;
        if (source == n) {
            want = u"- OFF -"_s;
            what = u"OFF"_s;
        } else {
            // A source hidden by an inhibit shows its own name too.
            want = QString::fromLatin1(nameOf(d.sources, source));
            what = u"source %1"_s.arg(source);
        }
        // Output index 4 gives "[005] " followed by the destination's name.
        const QString heading = u'[' + QString::number(output + 1).rightJustified(3, u'0') + u"] "_s
            + QString::fromLatin1(nameOf(d.destinations, output));
        const DisplayPanel &panel = m_form->panels[size_t(p)].controls;
        const PanelWidget *w = m_window->panel(p);
        // The widget is checked only when the form is right, so one mismatch is reported once.
        if (panel.inUseLabel.caption != want)
            out << u"panel %1 (output %2): In Use Source \"%3\", the switcher has \"%4\" (%5)"_s
                       .arg(p + 1)
                       .arg(output + 1)
                       .arg(panel.inUseLabel.caption, want, what);
        else if (w->inUseLabel->text() != want)
            out << u"panel %1: the window shows \"%2\" for In Use Source \"%3\""_s.arg(p + 1).arg(
                w->inUseLabel->text(), want);
        if (panel.panelFrame.caption != heading)
            out << u"panel %1: heading \"%2\", the switcher names it \"%3\""_s.arg(p + 1).arg(
                panel.panelFrame.caption, heading);
    }
    return out;
}

// Matches a message by mode, title and text start to a spell of the named fault, open at that time
// or ended at most 2 s before. A spell explains at most perSpell messages, so with 1 a second
// lost-server message in the same spell is unexpected. Each match uses up the spell's allowance.
bool Run::expected(const RecordingOperator::Seen &message)
{
    for (const ExpectedMessage &e : kExpected) {
        if (e.tcp != m_s.tcp || message.title != QStringView(e.title)
            || !message.what.startsWith(QStringView(e.textStart)))
            continue;
        const auto spells = m_spells.find(QString::fromUtf16(e.fault));
        if (spells == m_spells.end())
            continue;
        for (Spell &spell : *spells) {
            const bool during = message.at >= spell.start
                && (spell.end < 0 || message.at <= spell.end + kGraceSeconds);
            if (during && (e.perSpell == 0 || spell.explained < e.perSpell)) {
                ++spell.explained;
                return true;
            }
        }
    }
    return false;
}

void Run::finish(bool timedOut)
{
    if (m_done)
        return;
    // timedOut comes only from the deadline; the failure names whether the calm had begun.
    if (timedOut)
        m_failures << (m_calmAt ? u"the final check did not finish in time"_s
                                : u"the emulator never calmed down"_s);
    sampleMemory();
    // Before the window closes, which ends the takes still pending.
    sweepTakes();
    m_done = true;
    m_operatorTimer.stop();
    m_takeTimer.stop();
    m_heartbeat.stop();
    m_reconnectTimer.stop();
    m_memoryTimer.stop();
    m_checkTimer.stop();
    m_deadline.stop();
    stopEmulator();
    if (m_window)
        m_window->close();
    m_loop.quit();
}

void Run::checkTakes(QStringList &lines)
{
    // Without the panel there were no takes to check.
    if (!m_form)
        return;
    // TAKE presses with no tracked takes fail the run.
    if (m_operatorTakes > 0 && m_takes.empty())
        m_failures << u"the operator pressed TAKE %1 times, the tracker has none of them"_s.arg(
            m_operatorTakes);
    // Flushed so readSimLog sees every line written so far.
    m_simLog.flush();
    QString error;
    std::optional<SimLog> log = readSimLog(m_simLog.fileName(), m_startWall, m_s.tcp, &error);
    if (!log) {
        m_failures << u"cannot read the emulator's log %1: %2"_s.arg(m_simLog.fileName(), error);
        return;
    }
    TakeCheckInput in;
    in.tcp = m_s.tcp;
    in.sources = m_s.sources;
    in.takes = m_takes;
    in.log = std::move(*log);
    in.stalls = m_stalls;
    in.startWallMs = m_startWall.toMSecsSinceEpoch();
    const TakeVerdict verdict = soak::checkTakes(in);

    QStringList parts;
    for (auto it = verdict.counts.cbegin(); it != verdict.counts.cend(); ++it)
        parts << u"%1 %2"_s.arg(it.key()).arg(it.value());
    lines << u"takes checked against the emulator's log: %1 (%2)"_s.arg(verdict.checked)
                 .arg(parts.isEmpty() ? u"none"_s : parts.join(u", "_s));
    qint64 longest = 0;
    // The longest stall in ms, printed in seconds with one decimal.
    for (const Span &s : m_stalls)
        longest = std::max(longest, s.end - s.begin);
    lines << u"panel stalls over %1 ms: %2 (longest %3 s)"_s.arg(kStallMs)
                 .arg(m_stalls.size())
                 .arg(double(longest) / 1000.0, 0, 'f', 1);
    if (!verdict.disagreements.isEmpty()) {
        m_failures << u"%1 takes disagree with the emulator's log:"_s.arg(
            verdict.disagreements.size());
        m_failures += verdict.disagreements.mid(0, 10);
        if (verdict.disagreements.size() > 10)
            m_failures << u"... and %1 more"_s.arg(verdict.disagreements.size() - 10);
    }
}

void Run::printSummary()
{
    // now() counts seconds from the clock exec started.
    const double minutes = now() / 60.0;
    QStringList lines;
    const auto joined = [](const QMap<QString, int> &counts) {
        QStringList parts;
        int total = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            parts << u"%1 %2"_s.arg(it.key()).arg(it.value());
            total += it.value();
        }
        return u"%1 (%2)"_s.arg(total).arg(parts.isEmpty() ? u"none"_s : parts.join(u", "_s));
    };

    // Memory: the first sample after the warm-up against the last one.
    const double warmUp = std::min(180.0, m_s.minutes * 60 / 5);
    std::optional<std::pair<double, double>> atWarmUp;
    for (const auto &sample : m_rss) {
        if (sample.first >= warmUp) {
            atWarmUp = sample;
            break;
        }
    }
    QString memory = u"not sampled"_s;
    // Growth above 5 MB, from the first sample after the warm-up to the last, fails the run. With
    // no such sample the run fails only when no other failure is already recorded.
    if (!m_rss.empty() && atWarmUp) {
        const double growth = m_rss.back().second - atWarmUp->second;
        double peak = 0;
        for (const auto &sample : m_rss)
            peak = std::max(peak, sample.second);
        memory = u"%1 MB at the start, %2 MB after the warm-up (%3 s), %4 MB at the end, peak "
                 "%5 MB: %6%7 MB after the warm-up (limit 5 MB), %8 samples"_s
                     .arg(m_rss.front().second, 0, 'f', 1)
                     .arg(atWarmUp->second, 0, 'f', 1)
                     .arg(atWarmUp->first, 0, 'f', 0)
                     .arg(m_rss.back().second, 0, 'f', 1)
                     .arg(peak, 0, 'f', 1)
                     .arg(growth >= 0 ? u"+"_s : QString())
                     .arg(growth, 0, 'f', 1)
                     .arg(m_rss.size());
        if (growth > 5.0)
            m_failures << u"the memory grew by %1 MB after the warm-up"_s.arg(growth, 0, 'f', 1);
    } else if (m_failures.isEmpty()) {
        m_failures << u"the run ended before the memory was sampled after the warm-up"_s;
    }

    QMap<QString, int> messages;
    QStringList unexpected;
    for (const auto &m : m_op.seen) {
        // expected uses up spell allowances, so each message is judged once, in recorded order.
        const bool ok = expected(m);
        // Groups messages by title and the first 70 characters of their text; unexpected ones get
        // keys of their own.
        const QString key = u"%1: \"%2\"%3"_s.arg(
            m.title, oneLine(m.what).left(70), ok ? QString() : u" UNEXPECTED"_s);
        ++messages[key];
        if (!ok && unexpected.size() < 12)
            unexpected
                << u"at %1 s: %2: \"%3\""_s.arg(m.at, 0, 'f', 1).arg(m.title, oneLine(m.what));
    }
    if (!unexpected.isEmpty()) {
        m_failures << u"the operator saw messages no fault explains:"_s;
        m_failures += unexpected;
    }
    if (!m_unexpectedSimErrors.isEmpty()) {
        m_failures << u"the emulator found fault with what the panel sent:"_s;
        m_failures += m_unexpectedSimErrors;
    }
    if (m_takesByOrigin.value(u"random"_s) == 0)
        m_failures << u"the emulator made no random takes"_s;
    if (!m_calmAt)
        m_failures << u"the run ended before the calm"_s;
    QStringList takeLines;
    // Runs before the failure lines are printed, since it may add failures.
    checkTakes(takeLines);

    lines << u"== soak, %1 mode, %2 minutes planned, seed %3: ran %4 minutes, calm from %5"_s
                 .arg(m_s.tcp ? u"TCP/IP"_s : u"file"_s)
                 .arg(m_s.minutes)
                 .arg(m_s.seed)
                 .arg(minutes, 0, 'f', 1)
                 .arg(m_calmAt ? u"%1 s"_s.arg(*m_calmAt, 0, 'f', 0) : u"-"_s);
    lines << u"switcher: %1 x %2, type 1301, %3 salvos; %4 display panels; work directory %5"_s
                 .arg(m_s.sources)
                 .arg(m_s.destinations)
                 .arg(m_s.salvos)
                 .arg(m_s.panels)
                 .arg(m_s.workDir);
    lines << u"takes carried out: %1"_s.arg(joined(m_takesByOrigin));
    lines << u"operator: %1 takes, salvo mode %2 times, %3 salvo TAKEs (%4 with a wrong key), "
             "%5 salvos executed, %6 reconnects"_s.arg(m_operatorTakes)
                 .arg(m_salvoModeToggles)
                 .arg(m_salvoTakes)
                 .arg(m_wrongKeys)
                 .arg(m_salvosExecuted)
                 .arg(m_reconnects);
    lines += takeLines;
    lines << u"chaos events: %1"_s.arg(joined(m_chaosByKind));
    lines << u"emulator errors: %1"_s.arg(joined(m_simErrorsByKind));
    lines << u"memory (VmRSS): %1"_s.arg(memory);
    rusage self {};
    rusage children {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    // User plus system time. RUSAGE_CHILDREN counts only children already waited for, as the
    // emulator is by stopEmulator.
    const auto seconds = [](const rusage &u) {
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
            + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    lines << u"processor time: panel %1 s, emulator %2 s"_s.arg(seconds(self), 0, 'f', 0)
                 .arg(seconds(children), 0, 'f', 0);
    lines << u"operator messages: %1"_s.arg(m_op.seen.size());
    for (auto it = messages.cbegin(); it != messages.cend(); ++it)
        lines << u"  %1 x %2"_s.arg(it.value(), 4).arg(it.key());
    if (m_matchedAt)
        lines << u"final routes: all %1 panels show the switcher's routes and names, %2 s after "
                 "the calm"_s.arg(m_s.panels)
                     .arg(*m_matchedAt - *m_calmAt, 0, 'f', 1);
    if (m_takesEndedAt)
        lines << u"final takes: none pending %1 s after the calm"_s.arg(
            *m_takesEndedAt - *m_calmAt, 0, 'f', 1);
    for (const QString &f : std::as_const(m_failures))
        lines << u"FAIL: "_s + f;
    lines << (m_failures.isEmpty() ? u"verdict: PASS"_s : u"verdict: FAIL"_s);
    // Written in one piece and flushed, so the report is whole even if the process ends right
    // after.
    const QByteArray text = lines.join(u'\n').toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

} // namespace soak
