// Large text on the desktop: turned on from the View menu with the mouse, kept across a restart,
// turned off again from the keyboard.

#include "DesktopTest.h"

#include <QFile>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

class LargeTextDesktop : public DesktopTest
{
protected:
    static constexpr int kPanels = 4;

    // Four panels as the operator's file-mode panel has them; the last a Monitor panel.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(startSwitcher(false));
        PanelConfig c = config(false,
            {{1, true, false, true}, {2, true, false, false}, {7, true, true, false},
                {3, false, false, false}});
        // Two columns of large panels fit.
        c.width = 9000;
        ASSERT_NO_FATAL_FAILURE(startPanel(c));
    }

    static int fontPixels(const Seen &s, const QString &name)
    {
        return s.widget(name).value(u"fontPixels"_s).toInt();
    }
    static QSize windowSize(const Seen &s)
    {
        return rectOf(s.window(u"MainWindowForm"_s), "frame").size();
    }
    // The Large Text item of the open View menu: its tick, or nothing when the menu is not open.
    static std::optional<bool> ticked(const Seen &s)
    {
        for (const QJsonObject &m : s.widgetsOf(u"QMenu"_s)) {
            for (const QJsonValue &a : m.value(u"actions"_s).toArray()) {
                if (a.toObject().value(u"name"_s).toString() == u"mnuLargeText"_s)
                    return a.toObject().value(u"checked"_s).toBool();
            }
        }
        return std::nullopt;
    }
    // The names and headings of every panel that do not fit their labels, described.
    static QStringList clipped(const Seen &s)
    {
        QStringList out;
        for (int p = 0; p < kPanels; ++p) {
            for (const char *label : {"lblCurrentInput_", "lblPreset_", "lblHeading_",
                     "lblPresetHeading_", "lblTake_"}) {
                const QJsonObject w = s.widget(n(label, p));
                if (!w.value(u"visible"_s).toBool())
                    continue;
                const int width = rectOf(w, "rect").width();
                const int text = w.value(u"textWidth"_s).toInt();
                if (width < text)
                    out << u"%1 \"%2\" %3 < %4"_s.arg(n(label, p), w.value(u"text"_s).toString())
                               .arg(width)
                               .arg(text);
            }
        }
        return out;
    }
};

TEST_F(LargeTextDesktop, TurnedOnByMouseKeptAcrossARestartAndOffByKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Seen normal = seen();
    const int standBy = fontPixels(normal, u"lblPreset_0"_s);
    const int inUse = fontPixels(normal, u"lblCurrentInput_0"_s);
    ASSERT_GT(standBy, 0) << normal.dump().constData();
    const QSize size = windowSize(normal);
    const QRect frame = rectOf(normal.widget(u"frSourceBox_0"_s), "rect");

    ASSERT_NO_FATAL_FAILURE(menu(u"View"_s, u"Large Text"_s));
    // Half as large again, give or take the rounding of a font to whole pixels.
    ASSERT_SEEN(fontPixels(s, u"lblPreset_0"_s) * 2 >= standBy * 3 - 2
        && fontPixels(s, u"lblCurrentInput_0"_s) * 2 >= inUse * 3 - 2);
    Seen large = panel->settle();
    EXPECT_EQ(fontPixels(large, u"lblCurrentInput_3"_s), fontPixels(large, u"lblCurrentInput_0"_s));
    EXPECT_TRUE(clipped(large).isEmpty()) << clipped(large).join(u'\n').toStdString();
    EXPECT_EQ(windowSize(large), size) << "the window keeps its size";
    const QRect largeFrame = rectOf(large.widget(u"frSourceBox_0"_s), "rect");
    EXPECT_NEAR(largeFrame.width(), frame.width() * 1.5, 2);
    EXPECT_NEAR(largeFrame.height(), frame.height() * 1.5, 2);
    // Two columns now; the second row waits below, under the scroll bar.
    EXPECT_GT(rectOf(large.widget(u"frSourceBox_1"_s), "rect").left(), largeFrame.right());
    EXPECT_GT(rectOf(large.widget(u"frSourceBox_2"_s), "rect").top(), largeFrame.bottom());
    EXPECT_TRUE(large.shown(u"VScroll1"_s));

    // The operator makes the window taller by its corner: every panel in sight, none over another.
    const QRect outer = rectOf(large.window(u"MainWindowForm"_s), "frame");
    desk.drag(outer.bottomRight() - QPoint(2, 2), outer.bottomRight() + QPoint(-2, 130));
    ASSERT_SEEN(!s.shown(u"VScroll1"_s) && windowSize(s).height() > size.height());
    untilPlaced();
    large = panel->settle();
    for (int p = 0; p < kPanels; ++p) {
        const QJsonObject f = large.widget(n("frSourceBox_", p));
        EXPECT_EQ(rectOf(f), rectOf(f, "rect")) << "panel " << p << " not whole in sight";
        for (int q = p + 1; q < kPanels; ++q)
            EXPECT_FALSE(rectOf(f, "rect").intersects(rectOf(large.widget(n("frSourceBox_", q)))))
                << p << " over " << q;
    }
    EXPECT_TRUE(clipped(large).isEmpty()) << clipped(large).join(u'\n').toStdString();
    shot(u"large"_s);
    const QSize tall = windowSize(large);

    // Closed and started again: still large.
    ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Exit"_s));
    for (int i = 0; i < 100 && panel->running(); ++i)
        pause(50);
    ASSERT_FALSE(panel->running());
    QFile ini(dir.filePath(u"home/vazodado.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("[ORBISEL]\nAuto Reconnect=Yes\nLarge Text=Yes\n"));
    ASSERT_NO_FATAL_FAILURE(restartPanel());
    ASSERT_SEEN(fontPixels(s, u"lblPreset_0"_s) == fontPixels(large, u"lblPreset_0"_s)
        && fontPixels(s, u"lblCurrentInput_0"_s) == fontPixels(large, u"lblCurrentInput_0"_s));
    EXPECT_EQ(windowSize(seen()), tall);

    // Off by the keyboard: Alt+V shows the item ticked, L turns it off.
    desk.key(u"v"_s, {u"alt"_s});
    ASSERT_SEEN(ticked(s) == true);
    shot(u"menu"_s);
    desk.key(u"l"_s);
    ASSERT_SEEN(!ticked(s).has_value() && fontPixels(s, u"lblPreset_0"_s) == standBy
        && fontPixels(s, u"lblCurrentInput_0"_s) == inUse);
    const Seen back = panel->settle();
    EXPECT_EQ(rectOf(back.widget(u"frSourceBox_0"_s), "rect").size(), frame.size());
    EXPECT_EQ(windowSize(back), tall) << "the window keeps its size";
    EXPECT_TRUE(clipped(back).isEmpty()) << clipped(back).join(u'\n').toStdString();
    desk.key(u"v"_s, {u"alt"_s});
    ASSERT_SEEN(ticked(s) == false);
    desk.key(u"Escape"_s);
}

} // namespace
