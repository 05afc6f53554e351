#include "model/Variables.h"
#include "panel/frmMain.h"
#include "setup/frmLogin.h"
#include "setup/frmSetup.h"
#include "setup/frmSwitcherPassword.h"
#include "ui/LoginDialog.h"
#include "ui/MainWindow.h"
#include "ui/PasswordDialog.h"
#include "ui/QtOperator.h"
#include "ui/QtSwitcherSocket.h"
#include "ui/SetupDialog.h"

#include <QApplication>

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

// SIGTERM and SIGINT close the main window the normal way, so the configuration is saved.
// The handlers go in first thing; a signal that comes early waits in the pipe.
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
}

void closeOnSignals(QWidget *window)
{
    if (g_signalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        window->close();
    });
}

} // namespace
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    catchSignals();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orbisel"));

    Variables v;
    QtOperator op;
    frmMain form(v, op);
    MainWindow window(form);
    op.setParentWindow(&window);
    op.setBeforeModal([&window] { window.refresh(); });
    QtSwitcherSocket socket(form, [&window] { window.refresh(); });
    form.setSocket(socket);
    frmSwitcherPassword passwordForm(v, form);
    PasswordDialog passwordDialog(passwordForm, &window);
    op.setPasswordDialog(&passwordDialog);
    frmLogin loginForm(v, op);
    LoginDialog loginDialog(loginForm, &window);
    op.setLoginDialog(&loginDialog);
    frmSetup setupForm(v, form, op);
    SetupDialog setupDialog(setupForm, &window);
    op.setSetupDialog(&setupDialog);
#ifdef Q_OS_UNIX
    closeOnSignals(&window);
#endif
    if (!window.start())
        return 0;
    return app.exec();
}
