// Sixty panels on a switcher of 256 sources: more panels than the window shows at once.

#include "DesktopTest.h"

using namespace Qt::StringLiterals;

namespace {

class ManyPanelsDesktop : public DesktopTest
{
protected:
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(
            startSwitcher(false, {u"--sources"_s, u"256"_s, u"--destinations"_s, u"64"_s}));
        QList<PanelConfig::Output> outputs;
        for (int i = 0; i < 60; ++i)
            outputs.append({i + 1, true, false, false});
        ASSERT_NO_FATAL_FAILURE(startPanel(config(false, outputs)));
        // The panels and their scroll bar end where the status bar begins, under a title bar.
        ASSERT_SEEN(s.shown(u"VScroll1"_s)
            && rectOf(s.widget(u"VScroll1"_s), "rect").bottom()
                < rectOf(s.widget(u"StatusBar1"_s), "rect").top());
    }
    // The whole panel is in sight.
    static bool inSight(const Seen &s, int p)
    {
        const QJsonObject frame = s.widget(n("frSourceBox_", p));
        return frame.value(u"visible"_s).toBool() && rectOf(frame) == rectOf(frame, "rect");
    }
    int scrolled() { return seen().widget(u"VScroll1"_s).value(u"value"_s).toInt(); }
};

TEST_F(ManyPanelsDesktop, TheWheelScrollsThePanelsAndAnyPanelTakes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_FALSE(inSight(seen(), 55));
    // The wheel over a panel's caption scrolls the holder, as in any view.
    const QPoint over = centreOf(seen().widget(u"lblCurrentInput_0"_s));
    const int top = scrolled();
    desk.wheel(over, 3);
    ASSERT_SEEN(s.widget(u"VScroll1"_s).value(u"value"_s).toInt() > top);
    for (int i = 0; i < 40 && !inSight(seen(), 55); ++i)
        desk.wheel(over, 2);
    ASSERT_TRUE(inSight(seen(), 55)) << seen().dump().constData();
    shot(u"scrolled"_s);

    ASSERT_NO_FATAL_FAILURE(chooseByMouse(55, u"VTR 3"_s));
    const int before = takeCount();
    clickOn(u"cmdTake_55"_s);
    EXPECT_TRUE(takeArrives(before, 55, 10));
    ASSERT_SEEN(s.text(u"lblCurrentInput_55"_s).trimmed() == u"VTR 3"_s);

    // The wheel in the dropped-down list moves the list.
    clickOn(u"lblPreset_55"_s);
    ASSERT_NO_FATAL_FAILURE(dropList(55));
    const QJsonObject list = seen().droppedList();
    const QJsonArray rows = list.value(u"rows"_s).toArray();
    ASSERT_FALSE(rows.isEmpty());
    const QString first = rows.first().toObject().value(u"text"_s).toString();
    desk.wheel(rectOf(list, "rect").center(), 3);
    ASSERT_SEEN(!s.droppedList().value(u"rows"_s).toArray().isEmpty()
        && s.droppedList().value(u"rows"_s).toArray().first().toObject().value(u"text"_s) != first);
    desk.key(u"Escape"_s);
    desk.key(u"Escape"_s);
    EXPECT_EQ(takeCount(), before + 1);
}

TEST_F(ManyPanelsDesktop, TheFocusBringsItsPanelIntoSight)
{
    ASSERT_NO_FATAL_FAILURE(start());
    int hidden = 1;
    while (hidden < 60 && inSight(seen(), hidden))
        ++hidden;
    ASSERT_LT(hidden, 60);
    const QString take = n("cmdTake_", hidden - 1);
    const QString label = n("lblPreset_", hidden);
    // Nothing to take on the panel before it; its TAKE just has the focus now. Tab goes on.
    clickOn(take);
    ASSERT_SEEN(s.focus() == take);
    for (int i = 0; i < 4 && seen().focus() != label; ++i)
        desk.key(u"Tab"_s);
    ASSERT_SEEN(s.focus() == label && inSight(s, hidden));
    // And back: the last panel, from the first.
    for (int i = 0; i < 200 && !inSight(seen(), 0); ++i)
        desk.key(u"Tab"_s, {u"shift"_s});
    ASSERT_SEEN(inSight(s, 0));
    clickOn(u"cmdTake_0"_s);
    ASSERT_SEEN(s.focus() == u"cmdTake_0"_s);
    for (int i = 0; i < 4 && !seen().focus().endsWith(u"_59"_s); ++i)
        desk.key(u"Tab"_s, {u"shift"_s});
    ASSERT_SEEN(s.focus().endsWith(u"_59"_s) && inSight(s, 59));
    EXPECT_EQ(takeCount(), 0);
}

} // namespace
