// File mode, worked with the mouse and the keyboard as an operator works it.

#include "DesktopTest.h"

using namespace Qt::StringLiterals;

namespace {

class FileModeDesktop : public DesktopTest
{
protected:
    // PGM with preset exchange, PVW without, TX 1 hiding its inhibited BARS, MON 1 to watch.
    void start(bool stayOnTop = false)
    {
        ASSERT_NO_FATAL_FAILURE(startSwitcher(false));
        PanelConfig c = config(false,
            {{1, true, false, true}, {2, true, false, false}, {7, true, true, false},
                {3, false, false, false}});
        c.stayOnTop = stayOnTop;
        ASSERT_NO_FATAL_FAILURE(startPanel(c));
    }
};

TEST_F(FileModeDesktop, TheMouseChoosesAndTakes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Not asked to stay on top: an ordinary window.
    EXPECT_FALSE(desk.keptAbove(
        seen().window(u"MainWindowForm"_s).value(u"winId"_s).toString().toULongLong()));
    // With preset exchange: the source TAKE replaced becomes the next stand-by.
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"VTR 1"_s));
    Seen s = seen();
    EXPECT_EQ(s.focus(), u"cmboSourceSelect_0"_s) << "the list has the keys, TAKE has not";
    EXPECT_EQ(s.text(u"lblCurrentInput_0"_s).trimmed(), u"CAM 1"_s) << "nothing routed yet";
    int before = takeCount();
    clickOn(u"cmdTake_0"_s);
    EXPECT_TRUE(takeArrives(before, 0, 4));
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"VTR 1"_s
        && s.text(u"lblPreset_0"_s).trimmed() == u"CAM 1"_s && s.shown(u"lblPreset_0"_s)
        && !s.shown(u"cmboSourceSelect_0"_s));

    // Without: the stand-by stays what was taken.
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(1, u"GFX 1"_s));
    before = takeCount();
    clickOn(u"cmdTake_1"_s);
    EXPECT_TRUE(takeArrives(before, 1, 6));
    ASSERT_SEEN(s.text(u"lblCurrentInput_1"_s).trimmed() == u"GFX 1"_s
        && s.text(u"lblPreset_1"_s).trimmed() == u"GFX 1"_s);

    // Hidden inhibits are not offered; the rest are.
    clickOn(u"lblPreset_2"_s);
    ASSERT_NO_FATAL_FAILURE(dropList(2));
    s = seen();
    EXPECT_TRUE(rowNamed(s.droppedList(), u"BARS"_s).isEmpty()) << s.dump().constData();
    EXPECT_FALSE(rowNamed(s.droppedList(), u"CLOCK"_s).isEmpty());
    // Escape closes the drop-down and leaves the list shown.
    desk.key(u"Escape"_s);
    ASSERT_SEEN(!s.widget(u"cmboSourceSelect_2"_s).value(u"dropped"_s).toBool()
        && s.shown(u"cmboSourceSelect_2"_s) && s.focus() == u"cmboSourceSelect_2"_s);
    EXPECT_EQ(takeCount(), 2);
}

TEST_F(FileModeDesktop, AStrayKeyAfterTakeRoutesNothing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // A take with preset exchange leaves the replaced source on stand-by, ready for TAKE, and
    // TAKE with the focus.
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"VTR 1"_s));
    clickOn(u"cmdTake_0"_s);
    ASSERT_TRUE(takeArrives(0, 0, 4));
    ASSERT_SEEN(s.focus() == u"cmdTake_0"_s && s.text(u"lblPreset_0"_s).trimmed() == u"CAM 1"_s);
    // The operator goes on to choose another source: the list takes the keys.
    clickOn(u"lblPreset_0"_s);
    ASSERT_SEEN(s.shown(u"cmboSourceSelect_0"_s) && s.focus() == u"cmboSourceSelect_0"_s);
    // The space the help names for opening the list opens it; nothing goes on air.
    desk.key(u"space"_s);
    ASSERT_SEEN(s.widget(u"cmboSourceSelect_0"_s).value(u"dropped"_s).toBool());
    pause(300);
    EXPECT_EQ(takeCount(), 1);
    desk.key(u"Down"_s);
    desk.key(u"Return"_s);
    ASSERT_SEEN(!s.widget(u"cmboSourceSelect_0"_s).value(u"dropped"_s).toBool()
        && s.text(u"cmboSourceSelect_0"_s).trimmed() == u"CAM 2"_s);
    pause(300);
    EXPECT_EQ(takeCount(), 1) << "choosing is not taking";
}

// Every click outside the list closes it and shows the stand-by label again.
TEST_F(FileModeDesktop, ClicksElsewhereCloseTheList)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Seen s0 = seen();
    const QRect frame = rectOf(s0.widget(u"frSourceBox_1"_s));
    // A spot of the frame, the holder and nothing on them.
    const QPoint frameSpot(frame.left() + 4, frame.bottom() - 4);
    const QRect holder = rectOf(s0.widget(u"picHolder"_s));
    const QPoint holderSpot(holder.left() + 5, holder.top() + 5);
    const struct
    {
        const char *what;
        std::function<void()> click;
    } closers[] = {
        {"the In Use Source heading",
            [&] {
                clickOn(u"lblHeading_1"_s);
            }},
        {"the panel frame",
            [&] {
                desk.click(frameSpot);
            }},
        {"the holder",
            [&] {
                desk.click(holderSpot);
            }},
        {"the status bar",
            [&] {
                clickOn(u"StatusBar1_Panel2"_s);
            }},
        {"TAKE",
            [&] {
                clickOn(u"cmdTake_1"_s);
            }},
    };
    for (const auto &closer : closers) {
        SCOPED_TRACE(closer.what);
        clickOn(u"lblPreset_1"_s);
        ASSERT_SEEN(s.shown(u"cmboSourceSelect_1"_s) && !s.shown(u"lblPreset_1"_s));
        closer.click();
        ASSERT_SEEN(!s.shown(u"cmboSourceSelect_1"_s) && s.shown(u"lblPreset_1"_s));
    }
    // Another panel's label moves the list there.
    clickOn(u"lblPreset_1"_s);
    ASSERT_SEEN(s.shown(u"cmboSourceSelect_1"_s));
    clickOn(u"lblPreset_0"_s);
    ASSERT_SEEN(!s.shown(u"cmboSourceSelect_1"_s) && s.shown(u"lblPreset_1"_s)
        && s.shown(u"cmboSourceSelect_0"_s));

    // Another program taking the focus closes it; the window's own drop-down does not.
    ASSERT_NO_FATAL_FAILURE(dropList(0));
    desk.key(u"Escape"_s);
    QProcess other;
    other.start(u"xmessage"_s, {u"-center"_s, u"another program"_s});
    ASSERT_TRUE(other.waitForStarted(5000));
    ASSERT_SEEN(!s.window(u"MainWindowForm"_s).value(u"active"_s).toBool()
        && !s.shown(u"cmboSourceSelect_0"_s) && s.shown(u"lblPreset_0"_s));
    other.kill();
    other.waitForFinished(2000);
    EXPECT_EQ(takeCount(), 0);
}

TEST_F(FileModeDesktop, TheKeyboardAloneChoosesAndTakes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    for (int i = 0; i < 30 && seen().focus() != u"lblPreset_1"_s; ++i)
        desk.key(u"Tab"_s);
    ASSERT_EQ(seen().focus(), u"lblPreset_1"_s);
    desk.key(u"Return"_s);
    ASSERT_SEEN(s.shown(u"cmboSourceSelect_1"_s) && s.focus() == u"cmboSourceSelect_1"_s);
    // Dropped down from the keyboard, moved in, chosen.
    desk.key(u"Down"_s, {u"alt"_s});
    ASSERT_SEEN(s.widget(u"cmboSourceSelect_1"_s).value(u"dropped"_s).toBool());
    desk.key(u"Down"_s);
    desk.key(u"Down"_s);
    desk.key(u"Return"_s);
    ASSERT_SEEN(!s.widget(u"cmboSourceSelect_1"_s).value(u"dropped"_s).toBool()
        && s.text(u"cmboSourceSelect_1"_s).trimmed() == u"CAM 4"_s);
    // On to this panel's TAKE, and the deliberate key on it.
    desk.key(u"Tab"_s);
    ASSERT_SEEN(s.focus() == u"cmdTake_1"_s);
    const int before = takeCount();
    desk.key(u"space"_s);
    EXPECT_TRUE(takeArrives(before, 1, 3));
    ASSERT_SEEN(s.text(u"lblCurrentInput_1"_s).trimmed() == u"CAM 4"_s);
}

} // namespace

namespace {

// A window's frame stands over the middle of the panel's.
bool centredOver(const QJsonObject &window, const QJsonObject &over)
{
    const QPoint offset = rectOf(window, "frame").center() - rectOf(over, "frame").center();
    return offset.manhattanLength() <= 30;
}

QJsonObject activeWindow(const Seen &s)
{
    for (const QJsonValue &w : s.windows()) {
        if (w.toObject().value(u"active"_s).toBool() && w.toObject().value(u"modal"_s).toBool())
            return w.toObject();
    }
    return {};
}

TEST_F(FileModeDesktop, MessagesAndDialogsOpenOverThePanelWhichStaysTheSameWindow)
{
    // Kept on top, the panel steps down a layer for each modal window.
    ASSERT_NO_FATAL_FAILURE(start(true));
    const QJsonObject main = seen().window(u"MainWindowForm"_s);
    const QString id = main.value(u"winId"_s).toString();
    ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Setup"_s));
    // The last user's name is given; the password is asked.
    ASSERT_SEEN(s.window(u"LoginForm"_s).value(u"active"_s).toBool()
        && s.widget(u"txtPassword"_s).value(u"focus"_s).toBool()
        && s.text(u"txtUserName"_s) == u"op"_s);
    EXPECT_TRUE(centredOver(settled(seen().window(u"LoginForm"_s)), main))
        << seen().dump().constData();
    desk.type(u"wrong"_s);
    desk.key(u"Return"_s);
    ASSERT_SEEN(s.modal() != u"LoginForm"_s && !activeWindow(s).isEmpty());
    Seen s = seen();
    shot(u"message"_s);
    const QJsonObject box = settled(activeWindow(s));
    EXPECT_EQ(
        box.value(u"title"_s).toString(), s.window(u"LoginForm"_s).value(u"title"_s).toString());
    EXPECT_TRUE(centredOver(box, main)) << s.dump().constData();
    desk.key(u"Return"_s);
    ASSERT_SEEN(s.window(u"LoginForm"_s).value(u"active"_s).toBool());
    desk.key(u"Escape"_s);
    ASSERT_SEEN(s.window(u"LoginForm"_s).isEmpty()
        && s.window(u"MainWindowForm"_s).value(u"active"_s).toBool());
    EXPECT_EQ(seen().window(u"MainWindowForm"_s).value(u"winId"_s).toString(), id)
        << "the panel's window was made anew around its modal windows";
}

} // namespace
