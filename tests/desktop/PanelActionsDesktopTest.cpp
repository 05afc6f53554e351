// A panel's own actions on the desktop: locked by its context menu, taking back the last take,
// and a session worked from the keyboard alone.

#include "DesktopTest.h"

#include <QJsonArray>

#include <string>

using namespace Qt::StringLiterals;

namespace {

// The example switcher's channels.
constexpr int kCam1 = 0;
constexpr int kVtr1 = 4;

class PanelActionsDesktop : public DesktopTest
{
protected:
    void start(bool tcp)
    {
        ASSERT_NO_FATAL_FAILURE(startSwitcher(tcp));
        ASSERT_NO_FATAL_FAILURE(startPanel(config(tcp,
            {{1, true, false, false}, {2, true, false, false}, {3, true, false, false},
                {4, true, false, false}})));
    }
    // Opens panel p's context menu with the right button; the item named `item`.
    QJsonObject contextItem(int p, const QString &item)
    {
        clickOnWith(n("lblCurrentInput_", p), 3);
        QJsonObject found;
        until([&](const Seen &s) {
            for (const QJsonObject &m : s.widgetsOf(u"QMenu"_s)) {
                for (const QJsonValue a : m.value(u"actions"_s).toArray()) {
                    if (a.toObject().value(u"name"_s).toString() == item)
                        found = a.toObject();
                }
            }
            return !found.isEmpty();
        });
        return found;
    }
    void clickOnWith(const QString &name, int button)
    {
        const Seen s = until([&](const Seen &seen) { return seen.shown(name); });
        desk.click(rectOf(s.widget(name)).center(), button);
    }
    // Nothing reaches the switcher for a while.
    bool nothingSent(int from)
    {
        panel->settle(1500);
        return takeCount() == from;
    }
    static bool locked(const Seen &s, int p)
    {
        return s.text(n("lblTake_", p)) == u"LOCKED"_s
            && !s.widget(n("cmdTake_", p)).value(u"enabled"_s).toBool();
    }
};

// In each link mode.
class PanelActionsInMode : public PanelActionsDesktop, public ::testing::WithParamInterface<bool>
{ };

TEST_P(PanelActionsInMode, ALockedPanelSendsNothingAndStaysLockedAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(1, u"VTR 1"_s));
    const QJsonObject lock = contextItem(1, u"mnuLockPanel"_s);
    ASSERT_TRUE(lock.value(u"enabled"_s).toBool()) << "a Control panel locks";
    desk.click(rectOf(lock, "rect").center());
    // The keys stay with the panel, to unlock it again.
    ASSERT_SEEN(locked(s, 1) && !s.shown(u"mnuPanel"_s) && s.focus() == u"lblPreset_1"_s);
    EXPECT_FALSE(locked(seen(), 0));
    shot(u"locked"_s);

    const int before = takeCount();
    clickOn(u"cmdTake_1"_s);
    desk.key(u"space"_s);
    clickOn(u"lblPreset_1"_s);
    EXPECT_TRUE(nothingSent(before));
    EXPECT_FALSE(seen().shown(u"cmboSourceSelect_1"_s)) << "its stand-by source is inert";
    EXPECT_FALSE(contextItem(1, u"mnuTakeBack"_s).value(u"enabled"_s).toBool());
    desk.key(u"Escape"_s);

    ASSERT_NO_FATAL_FAILURE(restartPanel());
    ASSERT_SEEN(locked(s, 1));
    EXPECT_FALSE(locked(seen(), 0));

    // Unlocked, its TAKE works again.
    desk.click(rectOf(contextItem(1, u"mnuLockPanel"_s), "rect").center());
    ASSERT_SEEN(!locked(s, 1) && s.text(u"lblTake_1"_s) == u"TAKE"_s);
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(1, u"VTR 1"_s));
    const int now = takeCount();
    clickOn(u"cmdTake_1"_s);
    EXPECT_TRUE(takeArrives(now, 1, kVtr1));
}

TEST_P(PanelActionsInMode, TakeBackByTheMouseSendsTheSourceBefore)
{
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    ASSERT_EQ(seen().text(u"lblCurrentInput_0"_s).trimmed(), u"CAM 1"_s);
    EXPECT_FALSE(contextItem(0, u"mnuTakeBack"_s).value(u"enabled"_s).toBool())
        << "nothing taken yet";
    desk.key(u"Escape"_s);
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"VTR 1"_s));
    int before = takeCount();
    clickOn(u"cmdTake_0"_s);
    ASSERT_TRUE(takeArrives(before, 0, kVtr1));
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"VTR 1"_s);

    const QJsonObject back = contextItem(0, u"mnuTakeBack"_s);
    ASSERT_TRUE(back.value(u"enabled"_s).toBool());
    shot(u"menu"_s);
    before = takeCount();
    desk.click(rectOf(back, "rect").center());
    EXPECT_TRUE(takeArrives(before, 0, kCam1)) << "the frame or command file sent names CAM 1";
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"CAM 1"_s);
}

// Tab to a panel, type to find a source, Enter, Tab to TAKE, Enter; take it back with its key and
// TAKE; lock the next panel with its key. No mouse.
TEST_P(PanelActionsInMode, AKeyboardOnlySession)
{
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    for (int i = 0; i < 12 && seen().focus() != u"lblPreset_0"_s; ++i)
        desk.key(u"Tab"_s);
    ASSERT_EQ(seen().focus(), u"lblPreset_0"_s);
    shot(u"stand-by"_s);

    desk.type(u"vtr"_s);
    ASSERT_SEEN(s.droppedList().value(u"rows"_s).toArray().size() == 2);
    desk.key(u"Return"_s);
    ASSERT_SEEN(s.text(u"cmboSourceSelect_0"_s).trimmed() == u"VTR 1"_s);
    desk.key(u"Tab"_s);
    // From the open list to its own TAKE.
    ASSERT_SEEN(s.focus() == u"cmdTake_0"_s);
    shot(u"focus"_s);
    int before = takeCount();
    desk.key(u"Return"_s);
    ASSERT_TRUE(takeArrives(before, 0, kVtr1));
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"VTR 1"_s);

    // Take back: the key puts the source before on stand-by; TAKE routes it.
    before = takeCount();
    desk.key(u"z"_s, {u"ctrl"_s});
    ASSERT_SEEN(s.text(u"lblPreset_0"_s).trimmed() == u"CAM 1"_s && s.focus() == u"cmdTake_0"_s);
    EXPECT_TRUE(nothingSent(before)) << "no key routes without TAKE";
    desk.key(u"space"_s);
    ASSERT_TRUE(takeArrives(before, 0, kCam1));
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"CAM 1"_s);

    // The same from the panel's menu opened by its key: B only puts VTR 1 back on stand-by.
    before = takeCount();
    desk.key(u"Menu"_s);
    ASSERT_SEEN(s.shown(u"mnuPanel"_s));
    desk.key(u"b"_s);
    ASSERT_SEEN(!s.shown(u"mnuPanel"_s) && s.text(u"lblPreset_0"_s).trimmed() == u"VTR 1"_s
        && s.focus() == u"cmdTake_0"_s);
    EXPECT_TRUE(nothingSent(before)) << "no key routes without TAKE";
    desk.key(u"Return"_s);
    ASSERT_TRUE(takeArrives(before, 0, kVtr1));

    // To the next panel by the arrow, and lock it by its key: the keys stay with it.
    desk.key(u"Right"_s);
    ASSERT_SEEN(s.focus() == u"cmdTake_1"_s);
    desk.key(u"l"_s, {u"ctrl"_s});
    ASSERT_SEEN(locked(s, 1) && s.focus() == u"lblPreset_1"_s);
    before = takeCount();
    desk.key(u"Return"_s);
    desk.key(u"space"_s);
    EXPECT_TRUE(nothingSent(before));
    desk.key(u"l"_s, {u"ctrl"_s});
    ASSERT_SEEN(!locked(s, 1));

    // Its menu by the Menu key and by Shift+F10.
    for (const QStringList &press : {QStringList {u"Menu"_s}, {u"F10"_s, u"shift"_s}}) {
        desk.key(press[0], press.mid(1));
        ASSERT_SEEN(s.shown(u"mnuPanel"_s));
        desk.key(u"Escape"_s);
        ASSERT_SEEN(!s.shown(u"mnuPanel"_s) && s.focus() == u"lblPreset_1"_s);
    }

    // The menus by their access keys.
    desk.key(u"f"_s, {u"alt"_s});
    desk.key(u"m"_s);
    ASSERT_SEEN(s.text(u"frSourceBox_0"_s) == u"Salvo Mode"_s);
    desk.key(u"f"_s, {u"alt"_s});
    desk.key(u"m"_s);
    ASSERT_SEEN(s.text(u"frSourceBox_0"_s) != u"Salvo Mode"_s);
}

INSTANTIATE_TEST_SUITE_P(Links, PanelActionsInMode, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool> &info) {
        return std::string(info.param ? "TcpIp" : "FileMode");
    });

} // namespace
