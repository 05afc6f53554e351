/*
 * Checks the start-up and shut-down of the main window against the fixture's program directory. It
 * covers what an unconfigured first run says and opens, how a configured TCP/IP run builds and
 * places its panels from the ini file, and what unload saves or reports. Each fixture test builds
 * fresh Variables, a FakeOperator that records messages, events and shown windows, and a
 * MainWindowForm over both. The form reaches the operator through op, and op reaches the same
 * variables through op.v. The choice between X11 and Wayland is checked on its own, with no form.
 */
#include "model/ConfigFile.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "setup/LinkOptionsForm.h"
#include "setup/SetupForm.h"
#include "support/FakeSocket.h"
#include "support/TestSupport.h"
#include "ui/Platform.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

class StartupTest : public ProgramDirFixture
{
protected:
    void SetUp() override
    {
        ProgramDirFixture::SetUp();
        // op keeps a pointer to the fixture's variables, so whatever the windows it stands in for
        // change is what the form reads afterwards.
        op.v = &v;
    }

    Variables v;
    FakeOperator op;
    // v and op are declared before form, so both are constructed before the form that takes them
    // by reference.
    MainWindowForm form {v, op};
};

TEST_F(StartupTest, UnconfiguredAsksForLoginThenSetup)
{
    // There is no ini in the program directory, so onLoad reports the missing configuration and
    // then shows the login and setup windows, in that order.
    form.onLoad();

    // Three events in all, the configuration message being the first of them.
    ASSERT_EQ(op.events.size(), 3u);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, QStringLiteral("Configuration Error"));
    // Lines in operator messages are broken with \r.
    EXPECT_EQ(op.messages[0].text,
        QStringLiteral("System Not Yet Configured.\r"
                       "Please specify a User name and Password then set the\r"
                       "VEQ hubrix location and destination to be controlled"));
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Exclamation);
    EXPECT_EQ(op.events[0], QStringLiteral("message:Configuration Error"));
    ASSERT_EQ(op.shown.size(), 2u);
    EXPECT_EQ(op.shown[0].window, Operator::Window::Login);
    EXPECT_EQ(op.shown[0].login, Operator::Login::FirstUser);
    EXPECT_EQ(op.shown[1].window, Operator::Window::Setup);

    // Without a system, two panels are made, and each shows the placeholder NoSystem in both
    // labels and as its only source.
    EXPECT_EQ(form.panelCount(), 2);
    for (const Panel &p : form.panels) {
        EXPECT_EQ(p.controls.inUseLabel.caption, QStringLiteral("NoSystem"));
        EXPECT_EQ(p.controls.standByLabel.caption, QStringLiteral("NoSystem"));
        EXPECT_EQ(p.controls.sourceList.items, QStringList {QStringLiteral("NoSystem")});
        EXPECT_EQ(p.sourceNames(0), QByteArray("NoSystem"));
    }
    EXPECT_FALSE(v.bFirstLoad);
    EXPECT_TRUE(form.stayOnTop);
    // Unconfigured, the poll timer runs every 100 ms; the configured TCP start below expects 2000
    // ms.
    EXPECT_TRUE(form.pollTimer.enabled);
    EXPECT_EQ(form.pollTimer.intervalMs, 100);
    EXPECT_EQ(form.width, 8775);
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Not Connected"));
}

// A socket whose connection, once started, is on its way until it is closed, as a real one.
class DialingSocket : public FakeSocket
{
public:
    // Counts every dial, so the test can tell that the setup path starts exactly one connection.
    int attempts = 0;
    bool connectToHost(const QString &h, quint16 p) override
    {
        ++attempts;
        // An attempt that starts stays in progress until close(), so a second connect would be a
        // second dial and not a retry of a finished one.
        connecting = startSucceeds;
        return FakeSocket::connectToHost(h, p);
    }
    void close() override
    {
        // Closing ends the attempt, so a later connect starts afresh.
        connecting = false;
        FakeSocket::close();
    }
};

TEST_F(StartupTest, FirstRunInTcpModeConnectsOnce)
{
    // A new installation: the operator chooses TCP/IP on the setup screen, gives the server's
    // address in the link options and presses OK. That connection is the one the panel keeps.
    DialingSocket socket;
    form.setSocket(socket);
    SetupForm setup {v, form, op};
    LinkOptionsForm options {v, form, op};
    // The link options ask the setup form's TCP button whether TCP is chosen, tying the two forms
    // together as the real windows are.
    options.tcpSelected = [&setup] {
        return setup.optTCPIP.checked;
    };
    // Runs while op shows a window and plays the operator's clicks. Setup chooses TCP and opens
    // the options, and the second branch fills in the link options window when it is shown.
    // Setup's OK then closes setup.
    op.whileShown = [&](Operator::Window w) {
        if (w == Operator::Window::Setup) {
            setup.open();
            setup.onTcpModeClicked();
            setup.onChangeOptionsClicked();
            setup.onOkClicked();
            EXPECT_FALSE(setup.visible);
        } else if (w == Operator::Window::LinkOptions) {
            options.onActivate();
            options.txtIP = QStringLiteral("127.0.0.1");
            options.txtIpPort = QStringLiteral("1260");
            options.onOkClicked();
            EXPECT_FALSE(options.visible);
        }
    };

    form.onLoad();

    EXPECT_TRUE(v.bTCPMode);
    EXPECT_EQ(socket.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(socket.port, 1260);
    // The connection started from the link options is still in progress, so neither setup's OK nor
    // the rest of onLoad may dial again.
    EXPECT_EQ(socket.attempts, 1);
    EXPECT_TRUE(socket.connecting);
    // The address entered is written to the ini file as well.
    EXPECT_TRUE(readIni().contains("IP Address=127.0.0.1\n"));
}

TEST(PlatformTest, X11IsPreferredWhereWaylandOffersItToo)
{
    struct Case
    {
        const char *chosen;
        const char *wayland;
        const char *x11;
        const char *expected;
    };
    // Columns: the chosen platform, WAYLAND_DISPLAY, DISPLAY and the result. Only an empty choice
    // with both displays set gives "xcb;wayland". Any explicit choice, or a single display, gives
    // empty, which leaves the choice to Qt.
    const Case cases[] = {
        {"", "wayland-0", ":0", "xcb;wayland"},
        {"", "wayland-0", "", ""},
        {"", "", ":0", ""},
        {"", "", "", ""},
        {"wayland", "wayland-0", ":0", ""},
        {"offscreen", "wayland-0", ":0", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + " | " + c.wayland + " | " + c.x11);
        EXPECT_EQ(Platform::preferred(c.chosen, c.wayland, c.x11), QByteArray(c.expected));
    }

    // From the environment, before the application is built.
    const QByteArray saved[]
        = {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")};
    // choose() reads the same three variables from the environment and sets QT_QPA_PLATFORM. They
    // were saved first so the restore below leaves the environment as it was.
    qunsetenv("QT_QPA_PLATFORM");
    qputenv("WAYLAND_DISPLAY", "wayland-1");
    qputenv("DISPLAY", ":1");
    Platform::choose();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb;wayland"));
    qunsetenv("DISPLAY");
    // An empty value counts as no choice, as in the table; with DISPLAY gone, only Wayland is
    // left.
    qputenv("QT_QPA_PLATFORM", "");
    Platform::choose();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray()) << "Wayland alone: Qt's own choice";
    const char *names[] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"};
    for (int i = 0; i < 3; ++i) {
        // isNull tells an unset variable from one set to empty, so each is restored to the state
        // it was in.
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }

    EXPECT_TRUE(Platform::isWayland(u"wayland"));
    // wayland-egl counts as Wayland as well as plain wayland.
    EXPECT_TRUE(Platform::isWayland(u"wayland-egl"));
    EXPECT_FALSE(Platform::isWayland(u"xcb"));
    EXPECT_FALSE(Platform::isWayland(u"offscreen"));
}

TEST_F(StartupTest, ProgramDirectoryEndsWithOneSeparator)
{
    form.onLoad();
    // The directory ends with exactly one separator.
    EXPECT_EQ(v.sAppPath, dir.path() + QDir::separator());

    // A home that already ends with a separator must not end up with two; a second form loads it
    // from ORBISEL_HOME.
    qputenv("ORBISEL_HOME", (dir.path() + QDir::separator()).toLocal8Bit());
    Variables v2;
    FakeOperator op2;
    MainWindowForm form2(v2, op2);
    form2.onLoad();
    EXPECT_EQ(v2.sAppPath, dir.path() + QDir::separator());
}

TEST_F(StartupTest, ConfiguredTcpModeStartsWithThePanelsOfTheFile)
{
    // iniWith returns the ini text with one key set in one section; chained here to set TCP mode
    // and four panels.
    QByteArray ini = iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes");
    writeIni(iniWith(ini, "CONFIG", "Display", "4"));
    FakeSocket socket;
    form.setSocket(socket);
    form.onLoad();
    form.Show();
    // A configured start shows no message and no window.
    EXPECT_TRUE(op.events.empty());
    EXPECT_EQ(socket.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(socket.port, 1250);
    EXPECT_EQ(form.panelCount(), 4);
    EXPECT_TRUE(form.connectItem.enabled);
    EXPECT_EQ(form.pollTimer.intervalMs, 2000);
    EXPECT_TRUE(form.pollTimer.enabled);
    EXPECT_EQ(form.height, 6000);
    // Panels 2 and 3 were created after 0 and 1 and laid out in reading order.
    const std::pair<int, int> places[] = {{240, 360}, {3000, 360}, {5760, 360}, {240, 2520}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form.panels[size_t(i)].placeLeft, places[i].first) << i;
        EXPECT_EQ(form.panels[size_t(i)].placeTop, places[i].second) << i;
    }
    EXPECT_EQ(form.panels[3].controls.panelFrame.top, 2520);
    // panels[1] is OUTPUT2, which the sample file makes a Monitor panel, so it has no take button.
    EXPECT_FALSE(form.panels[1].controls.takeButton.visible) << "OUTPUT2 is a Monitor panel";
    EXPECT_EQ(form.statusText[0], QStringLiteral("Server not available (NC) "));
}

TEST_F(StartupTest, SixtyPanelsKeepTheConfiguredHeight)
{
    // Widening the window for sixty panels must not clamp the height to the limit of the two
    // panels that start-up arranged first.
    writeIni(
        iniWith(iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes"), "CONFIG", "Display", "60"));
    form.onLoad();
    form.Show();
    EXPECT_EQ(form.panelCount(), 60);
    EXPECT_EQ(form.width, 11535);
    // The window keeps the configured 6000, though v.iFormHeight grows to 34080 for sixty panels.
    EXPECT_EQ(form.height, 6000);
    EXPECT_EQ(v.iFormHeight, 34080);
}

TEST_F(StartupTest, DisplayOneEndsWithOnePanel)
{
    writeIni(
        iniWith(iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes"), "CONFIG", "Display", "1"));
    form.onLoad();
    form.Show();
    EXPECT_EQ(form.panelCount(), 1);
    // Saving with one panel writes Display=1 and drops the second output's section.
    ASSERT_TRUE(form.saveSettings());
    EXPECT_TRUE(readIni().contains("Display=1\n"));
    EXPECT_FALSE(readIni().contains("[OUTPUT2]"));
}

TEST_F(StartupTest, ShutdownSavesTheConfiguration)
{
    writeIni(iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes"));
    form.onLoad();
    form.Show();
    // Changed after load, so the saved file shows that onUnload writes the current values.
    v.iRefreshRate = 321;
    form.onUnload();
    // Unload stops polling before it asks the window to close.
    EXPECT_FALSE(form.pollTimer.enabled);
    EXPECT_TRUE(form.closeRequested);
    EXPECT_TRUE(readIni().contains("Refresh Rate=321\n"));
    EXPECT_TRUE(readIni().contains("Display=3\n"));
}

TEST_F(StartupTest, ShutdownInFileModeBeforeTheFilesWereReadWritesNothing)
{
    form.onLoad();
    // The configuration error from onLoad is cleared, so any message left here would come from
    // unload.
    op.messages.clear();
    form.onUnload();
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
    EXPECT_TRUE(op.messages.empty()) << "nothing was to be written";
}

QStringList g_errors;
void keepErrors(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only critical messages are kept; the others are left out.
    if (type == QtCriticalMsg)
        g_errors << message;
}

// Every change since the last save goes with a save that fails: the operator is told, and so is
// the standard error stream, with the reason.
TEST_F(StartupTest, AShutdownWhoseSaveFailsSaysSo)
{
    writeIni(iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes"));
    form.onLoad();
    form.Show();
    op.messages.clear();
    // Ł (U+0141) in the user name makes the save fail, and the report names the field, the
    // character and its code point.
    v.sUserName = QStringLiteral("\u0141ukasz");
    g_errors.clear();
    // Installed only around unload and put back at once, so messages from other tests are not
    // caught.
    const QtMessageHandler previous = qInstallMessageHandler(keepErrors);
    form.onUnload();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(form.closeRequested);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, QStringLiteral("Error Writing File"));
    EXPECT_TRUE(op.messages[0].text.startsWith(QStringLiteral(
        "Error Writing Vazodado.ini File\rThe user name: it holds \"\u0141\" (U+0141)")))
        << op.messages[0].text.toStdString();
    ASSERT_EQ(g_errors.size(), 1);
    EXPECT_TRUE(g_errors[0].contains(QStringLiteral("The user name: it holds")));
}

} // namespace
