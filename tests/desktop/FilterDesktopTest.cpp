// Finding a source by typing into the dropped-down list of a large switcher, with the mouse and
// with the keyboard alone, and in salvo mode.

#include "DesktopTest.h"

#include <QFile>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// In file mode: 4095 sources and OFF. Most are "AUX nnnn" on their own channel, listed ahead of a
// few cameras. PGM is on CAM 1; CAMERA 5 is inhibited on it.
const struct
{
    int channel;
    const char *name;
} kCameras[] = {{100, "CAM 1"}, {2000, "CAM 2"}, {3000, "CAM 3"}, {1500, "camera 4"},
    {2500, "CAMERA 5"}, {4000, "BARS CAM"}};

class FilterDesktop : public DesktopTest
{
protected:
    void start()
    {
        const QString file = dir.filePath(u"large-switcher.txt"_s);
        QFile description(file);
        ASSERT_TRUE(description.open(QIODevice::WriteOnly));
        QByteArray text = "type 1301\nsources 4095\ndestinations 8\ndestination 0 PGM\n";
        for (int c = 0; c < 4095; ++c) {
            QByteArray name = "AUX " + QByteArray::number(c + 1).rightJustified(4, '0');
            for (const auto &camera : kCameras) {
                if (camera.channel == c)
                    name = camera.name;
            }
            text += "source " + QByteArray::number(c) + " \"" + name + "\"\n";
        }
        text += "inhibit 0 2500\nroute 0 100\n";
        description.write(text);
        description.close();
        ASSERT_NO_FATAL_FAILURE(startSwitcher(false, {u"--config"_s, file}));
        // PGM hiding its inhibits.
        ASSERT_NO_FATAL_FAILURE(startPanel(config(false, {{1, true, true, false}})));
        ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"CAM 1"_s);
    }

    // The texts of the dropped-down list's rows in sight.
    static QStringList rows(const Seen &s)
    {
        QStringList out;
        for (const QJsonValue &r : s.droppedList().value(u"rows"_s).toArray())
            out << r.toObject().value(u"text"_s).toString().trimmed();
        return out;
    }
    static QString highlighted(const Seen &s)
    {
        for (const QJsonValue &r : s.droppedList().value(u"rows"_s).toArray()) {
            if (r.toObject().value(u"current"_s).toBool())
                return r.toObject().value(u"text"_s).toString().trimmed();
        }
        return {};
    }
    static bool dropped(const Seen &s)
    {
        return s.widget(u"cmboSourceSelect_0"_s).value(u"dropped"_s).toBool();
    }
    // The vertical scroll bar of the dropped-down list.
    static QJsonObject scrollBar(const Seen &s)
    {
        for (const QJsonValue &w : s.windows()) {
            if (w.toObject().value(u"class"_s).toString() != u"QComboBoxPrivateContainer"_s)
                continue;
            for (const QJsonValue &c : w.toObject().value(u"widgets"_s).toArray()) {
                const QJsonObject o = c.toObject();
                if (o.value(u"class"_s).toString() == u"QScrollBar"_s
                    && o.value(u"visible"_s).toBool() && rectOf(o).height() > rectOf(o).width())
                    return o;
            }
        }
        return {};
    }

    const QStringList cameras = {u"BARS CAM"_s, u"CAM 1"_s, u"CAM 2"_s, u"CAM 3"_s, u"camera 4"_s};
};

TEST_F(FilterDesktop, TypedLettersNarrowTheListAndTheMouseChooses)
{
    ASSERT_NO_FATAL_FAILURE(start());
    clickOn(u"lblPreset_0"_s);
    ASSERT_SEEN(s.shown(u"cmboSourceSelect_0"_s));
    ASSERT_NO_FATAL_FAILURE(dropList(0));

    // Thousands of entries: a scroll bar, and the wheel goes a page in two notches.
    shot(u"dropped"_s);
    Seen s = seen();
    const QJsonObject bar = scrollBar(s);
    ASSERT_FALSE(bar.isEmpty()) << s.dump().constData();
    ASSERT_GT(bar.value(u"maximum"_s).toInt(), 4000);
    const int page = static_cast<int>(rows(s).size()) - 1;
    ASSERT_GE(page, 10);
    const int top = bar.value(u"value"_s).toInt();
    // Towards the end further away: the list dropped down with the stand-by in sight.
    desk.wheel(rectOf(s.droppedList(), "rect").center(),
        top > bar.value(u"maximum"_s).toInt() / 2 ? -2 : 2);
    ASSERT_SEEN(std::abs(scrollBar(s).value(u"value"_s).toInt() - top) >= page);
    EXPECT_TRUE(s.text(u"txtFilter_0"_s).isEmpty());

    desk.type(u"cAm"_s);
    ASSERT_SEEN(rows(s) == cameras && s.text(u"txtFilter_0"_s) == u"cAm"_s);
    EXPECT_TRUE(dropped(seen()));
    EXPECT_EQ(seen().text(u"cmboSourceSelect_0"_s).trimmed(), u"CAM 1"_s)
        << "typing chooses nothing";
    shot(u"filtered"_s);

    clickOn(rowNamed(seen().droppedList(), u"CAM 3"_s));
    ASSERT_SEEN(!dropped(s) && s.text(u"cmboSourceSelect_0"_s).trimmed() == u"CAM 3"_s
        && s.text(u"lblPreset_0"_s).trimmed() == u"CAM 3"_s);
    const int before = takeCount();
    clickOn(u"cmdTake_0"_s);
    EXPECT_TRUE(takeArrives(before, 0, 3000));
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"CAM 3"_s);

    // Letters that find nothing, then a click on the box closes the drop-down; dropped down
    // again, the whole list is back.
    clickOn(u"lblPreset_0"_s);
    ASSERT_NO_FATAL_FAILURE(dropList(0));
    desk.type(u"zz"_s);
    ASSERT_SEEN(rows(s).isEmpty() && s.text(u"txtFilter_0"_s) == u"zz"_s);
    clickOn(u"cmboSourceSelect_0"_s);
    ASSERT_SEEN(!dropped(s) && s.shown(u"cmboSourceSelect_0"_s));
    ASSERT_NO_FATAL_FAILURE(dropList(0));
    ASSERT_SEEN(s.text(u"txtFilter_0"_s).isEmpty()
        && s.widget(u"cmboSourceSelect_0"_s).value(u"count"_s).toInt() > 4000
        && rows(s).size() > 10);
    EXPECT_EQ(takeCount(), before + 1);
}

TEST_F(FilterDesktop, TheKeyboardAloneFindsAndTakes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    for (int i = 0; i < 30 && seen().focus() != u"lblPreset_0"_s; ++i)
        desk.key(u"Tab"_s);
    ASSERT_EQ(seen().focus(), u"lblPreset_0"_s);
    desk.key(u"Return"_s);
    ASSERT_SEEN(s.shown(u"cmboSourceSelect_0"_s) && s.focus() == u"cmboSourceSelect_0"_s);
    desk.key(u"Down"_s, {u"alt"_s});
    ASSERT_SEEN(dropped(s));

    // Nothing holds "camx"; Backspace widens again; the hidden CAMERA 5 never shows.
    desk.type(u"camx"_s);
    ASSERT_SEEN(rows(s).isEmpty() && s.text(u"txtFilter_0"_s) == u"camx"_s);
    desk.key(u"BackSpace"_s);
    ASSERT_SEEN(rows(s) == cameras && highlighted(s) == u"BARS CAM"_s);
    // Escape clears what was typed and leaves the list down; a second one closes it.
    desk.key(u"Escape"_s);
    ASSERT_SEEN(s.text(u"txtFilter_0"_s).isEmpty() && dropped(s) && rows(s).size() > 10);
    desk.key(u"Escape"_s);
    ASSERT_SEEN(
        !dropped(s) && s.shown(u"cmboSourceSelect_0"_s) && s.focus() == u"cmboSourceSelect_0"_s);

    // Typing into the list drops it down; Down moves among what is in sight.
    desk.type(u"CAM"_s);
    ASSERT_SEEN(dropped(s) && rows(s) == cameras && s.text(u"txtFilter_0"_s) == u"CAM"_s);
    desk.key(u"Down"_s);
    desk.key(u"Down"_s);
    ASSERT_SEEN(highlighted(s) == u"CAM 2"_s);
    desk.key(u"Return"_s);
    ASSERT_SEEN(!dropped(s) && s.text(u"cmboSourceSelect_0"_s).trimmed() == u"CAM 2"_s
        && s.text(u"lblPreset_0"_s).trimmed() == u"CAM 2"_s);
    EXPECT_EQ(takeCount(), 0) << "choosing is not taking";
    desk.key(u"Tab"_s, {u"shift"_s});
    ASSERT_SEEN(s.focus() == u"cmdTake_0"_s);
    desk.key(u"space"_s);
    EXPECT_TRUE(takeArrives(0, 0, 2000));
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"CAM 2"_s);

    // One left: Enter takes it. OFF is found by its name.
    clickOn(u"lblPreset_0"_s);
    ASSERT_SEEN(s.focus() == u"cmboSourceSelect_0"_s);
    desk.type(u"off"_s);
    ASSERT_SEEN(rows(s) == QStringList {u"- OFF -"_s});
    desk.key(u"Return"_s);
    ASSERT_SEEN(!dropped(s) && s.text(u"lblPreset_0"_s).trimmed() == u"- OFF -"_s);
}

TEST_F(FilterDesktop, SalvosAndKeysAreFoundByTyping)
{
    // The studio switcher: NEWS has key 5, the entry "Key 006".
    ASSERT_NO_FATAL_FAILURE(startSwitcher(true));
    ASSERT_NO_FATAL_FAILURE(startPanel(config(true, {{1, true, false, false}})));
    ASSERT_SEEN(s.window(u"MainWindowForm"_s).value(u"title"_s).toString()
        == u"VEQ Quorv Corvane - Connected"_s);
    ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Salvo Mode"_s));
    ASSERT_SEEN(s.text(u"frSourceBox_0"_s) == u"Salvo Mode"_s);

    clickOn(u"lblPreset_0"_s);
    ASSERT_SEEN(s.focus() == u"cmboSourceSelect_0"_s);
    desk.type(u"ew"_s);
    ASSERT_SEEN(rows(s) == QStringList {u"NEWS"_s});
    desk.key(u"Return"_s);
    ASSERT_SEEN(!dropped(s) && s.text(u"lblPreset_0"_s).trimmed() == u"NEWS"_s);
    clickOn(u"cmdTake_0"_s);
    ASSERT_SEEN(s.text(u"lblPreset_0"_s) == u"Key 002"_s);

    clickOn(u"lblPreset_0"_s);
    ASSERT_NO_FATAL_FAILURE(dropList(0));
    desk.type(u"006"_s);
    ASSERT_SEEN(rows(s) == QStringList {u"Key 006"_s});
    shot(u"keys"_s);
    clickOn(rowNamed(seen().droppedList(), u"Key 006"_s));
    ASSERT_SEEN(!dropped(s) && s.text(u"lblPreset_0"_s) == u"Key 006"_s);
    clickOn(u"cmdTake_0"_s);
    ASSERT_SEEN(s.text(u"lblPreset_0"_s) == u"Executed"_s);
    ASSERT_SEEN(sim.count(u"\"NEWS    \" executed"_s) == 1);
}

} // namespace
