#include "Program.h"

#include <QApplication>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

Program::Program()
{
    op.setParentWindow(&window);
    op.setBeforeModal([this] { window.refresh(); });
    form.setSocket(socket);
    op.setPasswordDialog(&passwordDialog);
    op.setLoginDialog(&loginDialog);
    op.setSetupDialog(&setupDialog);
    op.setOptionsDialog(&optionsDialog);
    op.setAboutDialog(&aboutDialog);
    for (QWidget *dialog : std::initializer_list<QWidget *> {
             &passwordDialog, &loginDialog, &setupDialog, &optionsDialog, &aboutDialog})
        centring.watch(dialog);
    // The link options follow the mode chosen on the setup screen, not the one in force.
    optionsForm.tcpSelected = [this] {
        return setupForm.optTCPIP.checked;
    };

    // The session manager asks to commit data when the desktop session ends; the application
    // may then be told to quit without its windows being closed. Either way the panel unloads
    // once, as when its window is closed.
#if QT_CONFIG(sessionmanager)
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window,
        [this](QSessionManager &) { endSession(); });
#endif
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window, [this] { window.unload(); });
}

void Program::endSession()
{
    // A message at the unload (a save that failed) goes to the standard error stream only:
    // nobody may be there to answer it, and the panel must end.
    op.beginClosing();
    window.close();
    op.dismissAll();
}
