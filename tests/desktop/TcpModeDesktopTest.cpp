// TCP/IP mode, worked with the mouse and the keyboard: takes, salvo mode, the File and Help
// menus, and the window's layer on the desktop.

#include "DesktopTest.h"

using namespace Qt::StringLiterals;

namespace {

class TcpModeDesktop : public DesktopTest
{
protected:
    // PGM with preset exchange, PVW without.
    void start(bool stayOnTop = false)
    {
        ASSERT_NO_FATAL_FAILURE(startSwitcher(true));
        PanelConfig c = config(true, {{1, true, false, true}, {2, true, false, false}});
        c.stayOnTop = stayOnTop;
        ASSERT_NO_FATAL_FAILURE(startPanel(c));
        ASSERT_SEEN(s.window(u"MainWindowForm"_s).value(u"title"_s).toString()
            == u"VEQ Quorv Corvane - Connected"_s);
    }
    int connections() { return sim.count(u" connected from "_s); }
    int salvosExecuted(const QString &name)
    {
        // Names are padded to eight characters.
        return sim.count(u"\"%1\" executed"_s.arg(name.leftJustified(8)));
    }
    void take(int p) { clickOn(n("cmdTake_", p)); }
};

TEST_F(TcpModeDesktop, TheMouseTakesWithAndWithoutPresetExchange)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"VTR 1"_s));
    int before = takeCount();
    take(0);
    EXPECT_TRUE(takeArrives(before, 0, 4));
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"VTR 1"_s
        && s.text(u"lblPreset_0"_s).trimmed() == u"CAM 1"_s);

    ASSERT_NO_FATAL_FAILURE(chooseByMouse(1, u"SAT 2"_s));
    before = takeCount();
    take(1);
    EXPECT_TRUE(takeArrives(before, 1, 9));
    ASSERT_SEEN(s.text(u"lblCurrentInput_1"_s).trimmed() == u"SAT 2"_s
        && s.text(u"lblPreset_1"_s).trimmed() == u"SAT 2"_s);
    // OFF is the last entry of a type 1301 switcher.
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(1, u"- OFF -"_s));
    take(1);
    ASSERT_SEEN(s.text(u"lblCurrentInput_1"_s).trimmed() == u"- OFF -"_s);
    EXPECT_EQ(connections(), 1);
}

TEST_F(TcpModeDesktop, SalvoModeFromTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Salvo Mode"_s));
    ASSERT_SEEN(s.text(u"frSourceBox_0"_s) == u"Salvo Mode"_s
        && s.text(u"lblPreset_0"_s).trimmed() == u"ALL OFF"_s);
    // A salvo without a key runs at the first TAKE.
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"STUDIO B"_s));
    take(0);
    ASSERT_SEEN(s.text(u"lblPreset_0"_s) == u"Executed"_s);
    ASSERT_TRUE(takeArrives(0, 1, 10));
    EXPECT_EQ(salvosExecuted(u"STUDIO B"_s), 1);
    // Then the panel returns to crosspoint mode by itself.
    ASSERT_SEEN(s.text(u"frSourceBox_0"_s).startsWith(u"[001]"_s)
        && s.text(u"lblCurrentInput_0"_s).trimmed() == u"STUDIO B"_s);

    // A keyed salvo is armed by TAKE and asks for its key; the wrong key fails.
    ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Salvo Mode"_s));
    ASSERT_SEEN(s.text(u"frSourceBox_0"_s) == u"Salvo Mode"_s);
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"NEWS"_s));
    take(0);
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"NEWS"_s
        && s.text(u"lblPreset_0"_s) == u"Key 002"_s);
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"Key 003"_s));
    take(0);
    ASSERT_SEEN(s.text(u"lblPreset_0"_s) == u"Failed"_s);
    ASSERT_SEEN(s.text(u"frSourceBox_0"_s).startsWith(u"[001]"_s));
    EXPECT_EQ(salvosExecuted(u"NEWS"_s), 0);
    // The right one executes it.
    ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Salvo Mode"_s));
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"NEWS"_s));
    take(0);
    ASSERT_SEEN(s.text(u"lblPreset_0"_s) == u"Key 002"_s);
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"Key 006"_s));
    take(0);
    ASSERT_SEEN(s.text(u"lblPreset_0"_s) == u"Executed"_s);
    ASSERT_SEEN(salvosExecuted(u"NEWS"_s) == 1);
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"CAM 1"_s
        && s.text(u"lblCurrentInput_1"_s).trimmed() == u"CAM 2"_s);
}

TEST_F(TcpModeDesktop, ConnectHelpAboutAndTheWindowOnTop)
{
    ASSERT_NO_FATAL_FAILURE(start(true));
    const QJsonObject main = seen().window(u"MainWindowForm"_s);
    const quint64 id = main.value(u"winId"_s).toString().toULongLong();
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(desk.keptAbove(id));

    // Disconnect and Connect from the File menu.
    ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Disconnect"_s));
    ASSERT_SEEN(s.window(u"MainWindowForm"_s).value(u"title"_s).toString()
        != u"VEQ Quorv Corvane - Connected"_s);
    ASSERT_SEEN(sim.count(u" disconnected"_s) == 1);
    ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Connect"_s));
    ASSERT_SEEN(s.window(u"MainWindowForm"_s).value(u"title"_s).toString()
        == u"VEQ Quorv Corvane - Connected"_s);
    EXPECT_EQ(connections(), 2);

    // The About box: in front of the panel, over its middle, the panel off the top layer meanwhile
    // and the same window throughout.
    ASSERT_NO_FATAL_FAILURE(menu(u"Help"_s, u"About"_s));
    ASSERT_SEEN(
        s.modal() == u"AboutForm"_s || s.widget(u"cmdAboutquit"_s).value(u"visible"_s).toBool());
    Seen s = seen();
    shot(u"about"_s);
    QJsonObject about;
    for (const QJsonValue &w : s.windows()) {
        if (w.toObject().value(u"modal"_s).toBool())
            about = w.toObject();
    }
    ASSERT_FALSE(about.isEmpty()) << s.dump().constData();
    const QPoint mid = rectOf(s.window(u"MainWindowForm"_s), "frame").center();
    const QPoint aboutMid = rectOf(about, "frame").center();
    EXPECT_LE((mid - aboutMid).manhattanLength(), 40) << "the About box stands apart";
    EXPECT_FALSE(desk.keptAbove(id)) << "the panel would hide its own window";
    clickOn(u"cmdAboutquit"_s);
    ASSERT_SEEN(s.modal().isEmpty() && s.window(u"MainWindowForm"_s).value(u"active"_s).toBool());
    EXPECT_TRUE(desk.keptAbove(id));
    EXPECT_EQ(seen().window(u"MainWindowForm"_s).value(u"winId"_s).toString().toULongLong(), id)
        << "the window was made anew";

    // The help opens beside the panel and closes like any window.
    ASSERT_NO_FATAL_FAILURE(menu(u"Help"_s, u"Contents"_s));
    ASSERT_SEEN(!s.windowTitled(u"VEQ Orbisel Help"_s).isEmpty()
        && s.windowTitled(u"VEQ Orbisel Help"_s).value(u"active"_s).toBool());
    shot(u"help"_s);
    const QRect helpFrame = rectOf(seen().windowTitled(u"VEQ Orbisel Help"_s), "frame");
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(helpFrame))
        << "off the screen: " << helpFrame.x() << "," << helpFrame.y() << " " << helpFrame.width()
        << "x" << helpFrame.height();
    desk.key(u"F4"_s, {u"alt"_s});
    ASSERT_SEEN(s.windowTitled(u"VEQ Orbisel Help"_s).isEmpty());
}

} // namespace
