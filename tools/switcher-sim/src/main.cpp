/*
 * Entry point: it parses the command line and answers help, version or a bad option with exit
 * codes 0, 0 and 2. It then builds the switcher description, exiting 1 when that fails, and runs
 * an Emulator on it inside the Qt event loop. The emulator's notice and problem signals become
 * timestamped lines on stdout and stderr, and its finished signal ends the loop. SIGINT and
 * SIGTERM ask the emulator to stop and SIGUSR1 asks it to dump itself; the handlers only set
 * flags, which a 50 ms timer reads on the event loop.
 */
#include "emulator.h"
#include "options.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Written only by the signal handlers and read by the timer; volatile sig_atomic_t is the type a
// handler may portably write. stopSignal keeps the signal number so the message can tell SIGINT
// from SIGTERM.
volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t dumpSignal = 0;

extern "C" void onStopSignal(int signal)
{
    stopSignal = signal;
}

extern "C" void onDumpSignal(int)
{
    dumpSignal = 1;
}

// Prefixes the local time to the millisecond, so a line reads like "14:03:07.250 <line>", and
// always adds the newline itself.
void printLine(std::FILE *stream, const QString &line)
{
    const QByteArray text
        = (QTime::currentTime().toString(u"HH:mm:ss.zzz"_s) + u' ' + line + u'\n').toLocal8Bit();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stream);
    // Line by line, also into a pipe: tests and scripts follow the output as it comes.
    std::fflush(stream);
}

// Unlike printLine, adds no timestamp and no newline and does not flush; used for help, version
// and start-up failures, all before the event loop runs.
void printText(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"switcher-sim"_s);
    QCoreApplication::setApplicationVersion(u"0.1.0"_s);

    using switchersim::OptionsResult;
    const OptionsResult parsed = switchersim::parseOptions(QCoreApplication::arguments());
    switch (parsed.action) {
    case OptionsResult::Action::ShowHelp:
        printText(stdout, parsed.text);
        return 0;
    case OptionsResult::Action::ShowVersion:
        printText(stdout, u"switcher-sim 0.1.0\n"_s);
        return 0;
    case OptionsResult::Action::Fail:
        printText(
            stderr, u"switcher-sim: "_s + parsed.text + u"\nTry \"switcher-sim --help\".\n"_s);
        return 2;
    case OptionsResult::Action::Run:
        break;
    }

    const switchersim::ParseResult switcher = switchersim::switcherFor(parsed.options);
    if (!switcher.description) {
        printText(stderr, u"switcher-sim: "_s + switcher.error + u'\n');
        return 1;
    }

    switchersim::Emulator emulator(*switcher.description, parsed.options.settings);
    QObject::connect(&emulator, &switchersim::Emulator::notice, &app,
        [](const QString &line) { printLine(stdout, line); });
    QObject::connect(&emulator, &switchersim::Emulator::problem, &app,
        [](const QString &line) { printLine(stderr, u"error: "_s + line); });
    // Queued, so quit() runs from the event loop after the emulator's own call that emitted
    // finished has returned.
    QObject::connect(&emulator, &switchersim::Emulator::finished, &app, &QCoreApplication::quit,
        Qt::QueuedConnection);
    // Set before start(), so the first files written and the first poll answers already report the
    // link as down.
    if (parsed.options.statusDown)
        emulator.state().setStatusByte(0);

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGUSR1, onDumpSignal);
    // A signal handler may only set a flag; the event loop looks at it.
    QTimer signalCheck;
    const QString dumpPath = parsed.options.settings.dumpPath;
    QObject::connect(&signalCheck, &QTimer::timeout, &emulator, [&emulator, dumpPath] {
        // The flag is cleared before dumping, so a SIGUSR1 that arrives during the dump is seen on
        // the next tick.
        if (dumpSignal != 0) {
            dumpSignal = 0;
            if (dumpPath.isEmpty())
                printLine(stderr, u"error: SIGUSR1 received, but there is no --dump file"_s);
            else
                emulator.dump(dumpPath);
        }
        // stopSignal is never cleared, so each later tick calls stop() again until the event loop
        // ends.
        if (stopSignal != 0) {
            printLine(stdout, stopSignal == SIGINT ? u"SIGINT received"_s : u"SIGTERM received"_s);
            emulator.stop();
        }
    });
    signalCheck.start(50);

    // A failed start exits with 1 before the event loop ever runs.
    if (!emulator.start()) {
        printLine(stderr, u"error: cannot start"_s);
        return 1;
    }
    return QCoreApplication::exec();
}
