// Assistive technology works the panel's controls through the desktop's accessibility bus.

#include "Atspi.h"
#include "DesktopTest.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

class AccessibilityDesktop : public DesktopTest
{ };

// A screen reader or switch device toggles an option button: the setup screen acts as on a click.
TEST_F(AccessibilityDesktop, AnOptionButtonToggledThroughTheBusActsAsAClick)
{
    ASSERT_NO_FATAL_FAILURE(startSwitcher(false));
    programEnvironment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    ASSERT_NO_FATAL_FAILURE(startPanel(config(false, {{1, true, false, false}})));
    ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Setup"_s));
    ASSERT_SEEN(s.window(u"LoginForm"_s).value(u"active"_s).toBool());
    desk.key(u"Return"_s); // no password set
    ASSERT_SEEN(s.window(u"SetupForm"_s).value(u"active"_s).toBool()
        && s.text(u"cmdChangeOptions"_s) == u"Change File O&ptions"_s);

    Atspi atspi;
    QString why;
    ASSERT_TRUE(atspi.connect(&why)) << why.toStdString();
    std::optional<Atspi::Node> tcp;
    for (int i = 0; i < 50 && !tcp; ++i) {
        tcp = atspi.find(u"Orbisel"_s, u"TCP/IP Mode"_s);
        if (!tcp)
            pause(100);
    }
    ASSERT_TRUE(tcp) << "no \"TCP/IP Mode\" on the accessibility bus; programs there: "
                     << atspi.applications().join(u", "_s).toStdString();
    ASSERT_TRUE(atspi.act(*tcp, {u"toggle"_s, u"press"_s, u"click"_s}))
        << "actions: " << atspi.actions(*tcp).join(u", "_s).toStdString();
    ASSERT_SEEN(s.widget(u"optTCPIP"_s).value(u"checked"_s).toBool()
        && !s.widget(u"optFile"_s).value(u"checked"_s).toBool()
        && s.text(u"cmdChangeOptions"_s) == u"Change IP O&ptions"_s);

    // The check box the same way: OK then applies what it says.
    const std::optional<Atspi::Node> onTop
        = atspi.find(u"Orbisel"_s, u"Keep Control Panel On Top"_s);
    ASSERT_TRUE(onTop);
    ASSERT_FALSE(seen().widget(u"chkStayOnTop"_s).value(u"checked"_s).toBool());
    ASSERT_TRUE(atspi.act(*onTop, {u"toggle"_s, u"press"_s, u"click"_s}));
    ASSERT_SEEN(s.widget(u"chkStayOnTop"_s).value(u"checked"_s).toBool());
    // Back to file mode with the mouse, its directory verified again, and OK.
    desk.click(rectOf(seen().widget(u"optFile"_s)).topLeft() + QPoint(8, 10));
    ASSERT_SEEN(s.text(u"cmdChangeOptions"_s) == u"Change File O&ptions"_s);
    clickOn(u"cmdVerifyServer"_s);
    ASSERT_SEEN(s.windowTitled(u"Server Location Verified"_s).value(u"active"_s).toBool());
    desk.key(u"Return"_s);
    ASSERT_SEEN(s.widget(u"cmdOk"_s).value(u"enabled"_s).toBool());
    clickOn(u"cmdOk"_s);
    ASSERT_SEEN(s.window(u"SetupForm"_s).isEmpty());
    const quint64 id
        = seen().window(u"MainWindowForm"_s).value(u"winId"_s).toString().toULongLong();
    EXPECT_TRUE(desk.keptAbove(id));
    QFile ini(panel->home() + u"/vazodado.ini"_s);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Stay On Top=Yes"));
}

} // namespace
