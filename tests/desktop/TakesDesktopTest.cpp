// Takes followed to the server's confirmation on the desktop: a confirmed take, a take the
// server ignores, and the take history window.

#include "DesktopTest.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

class TakesDesktop : public DesktopTest
{
protected:
    void start(bool tcp, const QStringList &extra = {})
    {
        ASSERT_NO_FATAL_FAILURE(startSwitcher(tcp, extra));
        PanelConfig c = config(tcp, {{1, true, false, false}, {2, true, false, false}});
        c.fileTimeOut = 3;
        ASSERT_NO_FATAL_FAILURE(startPanel(c));
    }
    // The lines of the history window in sight, each its columns tab-separated.
    static QStringList historyLines(const Seen &s)
    {
        QStringList lines;
        for (const QJsonValue row : s.widget(u"tblHistory"_s).value(u"rows"_s).toArray())
            lines << row.toObject().value(u"line"_s).toString();
        return lines;
    }
    static bool historySays(const Seen &s, const QString &what)
    {
        const QStringList lines = historyLines(s);
        return std::any_of(
            lines.begin(), lines.end(), [&](const QString &line) { return line.contains(what); });
    }
};

TEST_F(TakesDesktop, AConfirmedTakeInTheHistoryWindow)
{
    ASSERT_NO_FATAL_FAILURE(start(true));
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"VTR 1"_s));
    const int before = takeCount();
    clickOn(u"cmdTake_0"_s);
    ASSERT_TRUE(takeArrives(before, 0, 4));
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"VTR 1"_s);
    EXPECT_EQ(seen().text(u"lblPresetHeading_0"_s), u"Stand By Source"_s);

    ASSERT_NO_FATAL_FAILURE(menu(u"View"_s, u"Take History"_s));
    ASSERT_SEEN(s.shown(u"tblHistory"_s)
        && historySays(s, u"\t1\t[001] PGM\tVTR 1\tCAM 1\tconfirmed after "_s));
    shot(u"history"_s);
}

TEST_F(TakesDesktop, ATakeTheServerIgnoresIsNotTaken)
{
    ASSERT_NO_FATAL_FAILURE(start(false, {u"--drop-takes"_s}));
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(1, u"VTR 1"_s));
    clickOn(u"cmdTake_1"_s);
    ASSERT_SEEN(sim.count(u"take dropped: "_s) == 1);
    // Shown on the panel and in the status bar once the time-out (3 s) is over.
    ASSERT_SEEN(s.text(u"lblPresetHeading_1"_s) == u"NOT TAKEN"_s
            && s.text(u"StatusBar1_Note"_s) == u"NOT TAKEN: VTR 1 to [002] PVW (CAM 2 on air)"_s,
        8000);
    EXPECT_EQ(seen().text(u"lblPresetHeading_0"_s), u"Stand By Source"_s);
    EXPECT_NE(seen().text(u"lblCurrentInput_1"_s).trimmed(), u"VTR 1"_s);
    shot(u"not-taken"_s);

    // The history, by its key.
    clickOn(u"lblCurrentInput_0"_s);
    desk.key(u"h"_s, {u"ctrl"_s});
    ASSERT_SEEN(s.shown(u"tblHistory"_s) && historySays(s, u"\t2\t[002] PVW\tVTR 1\t"_s)
        && historySays(s, u"\tnot confirmed"_s));

    // The operator's next action on the panel ends it.
    clickOn(u"lblPreset_1"_s);
    ASSERT_SEEN(
        s.text(u"lblPresetHeading_1"_s) == u"Stand By Source"_s && !s.shown(u"StatusBar1_Note"_s));
}

} // namespace
