#include "ui/Platform.h"
#include "ui/Program.h"
#include "ui/Readout.h"

#include <QApplication>
#include <QIcon>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP (the terminal or the session gone) close the panel the normal
// way, so the configuration is saved, even while the operator has a window open on it. A SIGHUP
// ignored by whoever started the program (nohup) stays ignored. The handlers go in first thing; a
// signal that comes early waits in the pipe.
void catchSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    struct sigaction hangUp = {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &action, nullptr);
}

void closeOnSignals(Program &program)
{
    if (g_signalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &program.window);
    QObject::connect(notifier, &QSocketNotifier::activated, &program.window, [&program] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        program.endSession();
    });
}

} // namespace
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    catchSignals();
#endif
    Platform::choose();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orbisel"));
    // The installed desktop entry and icon (packaging/).
    QGuiApplication::setDesktopFileName(QStringLiteral("orbisel"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("orbisel")));

    Program program;
    // For the desktop tests: what is on screen, read out on a local socket.
    Readout readout;
    if (const QString path = qEnvironmentVariable("ORBISEL_READOUT"); !path.isEmpty())
        readout.listen(path);
#ifdef Q_OS_UNIX
    closeOnSignals(program);
#endif
    if (!program.start())
        return 0;
    return app.exec();
}
