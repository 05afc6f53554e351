// Takes at the edges of the link on the desktop: a take superseded while the server is stopped,
// a panel removed while another panel's take waits, and a take after the server came back with
// another route on the output.

#include "DesktopTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>

#include <string>

using namespace Qt::StringLiterals;

namespace {

// The emulator's channels.
constexpr int kVtr1 = 2; // on the wide switcher
constexpr int kExampleVtr1 = 4; // on the example switcher

// A switcher wider than a byte can number: REMOTE needs the 16-bit command file.
constexpr char kWideSwitcher[] = "sources 300\n"
                                 "destinations 2\n"
                                 "source 0 CAM 1\n"
                                 "source 1 CAM 2\n"
                                 "source 2 VTR 1\n"
                                 "source 290 REMOTE\n"
                                 "destination 0 PGM\n"
                                 "destination 1 PVW\n"
                                 "route 0 0\n"
                                 "route 1 1\n";

// The colour of a take waiting for the server.
constexpr quint32 kAmber = 0xFFD666;

class TakeEdgesDesktop : public DesktopTest
{
protected:
    QByteArray commandFile(const char *name) const
    {
        QFile f(QDir(serverDir).filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool commandFileExists(const char *name) const
    {
        return QFile::exists(QDir(serverDir).filePath(QString::fromLatin1(name)));
    }
    // Panel p's stand-by source or its TAKE is drawn amber on screen.
    bool amber(const Seen &s, int p)
    {
        for (const QString &name : {n("lblPreset_", p), n("cmdTake_", p)}) {
            const QJsonObject w = s.widget(name);
            if (w.value(u"visible"_s).toBool() && desk.shareOf(rectOf(w), kAmber) > 0.3)
                return true;
        }
        return false;
    }
    // The first panel drawn amber; -1 when none is.
    int amberPanel(const Seen &s)
    {
        for (int p = 0; s.shown(n("frSourceBox_", p)); ++p) {
            if (amber(s, p))
                return p;
        }
        return -1;
    }
    static std::string inUse(const Seen &s, int p)
    {
        return s.text(n("lblCurrentInput_", p)).trimmed().toStdString();
    }
    static std::string heading(const Seen &s, int p)
    {
        return s.text(n("lblPresetHeading_", p)).toStdString();
    }
    static std::string note(const Seen &s)
    {
        return s.shown(u"StatusBar1_Note"_s) ? s.text(u"StatusBar1_Note"_s).toStdString()
                                             : std::string();
    }
    static QString caption(const Seen &s, int p)
    {
        const QJsonObject frame = s.widget(n("frSourceBox_", p));
        return frame.value(u"visible"_s).toBool() ? frame.value(u"text"_s).toString().trimmed()
                                                  : QString();
    }

    // The dialogs share control names (cmdOk, cmdCancel): a control is found in its window.
    static QJsonObject in(const Seen &s, const QString &window, const QString &name)
    {
        for (const QJsonValue c : s.window(window).value(u"widgets"_s).toArray()) {
            if (c.toObject().value(u"name"_s).toString() == name)
                return c.toObject();
        }
        return {};
    }
    static QJsonObject messageBox(const Seen &s)
    {
        for (const QJsonValue w : s.windows()) {
            if (w.toObject().value(u"class"_s).toString() == u"QMessageBox"_s)
                return w.toObject();
        }
        return {};
    }
    void clickIn(const QString &window, const QString &name)
    {
        const Seen s = until([&](const Seen &seen) {
            return in(seen, window, name).value(u"enabled"_s).toBool()
                && in(seen, window, name).value(u"visible"_s).toBool();
        });
        const QJsonObject w = in(s, window, name);
        ASSERT_TRUE(w.value(u"enabled"_s).toBool())
            << "not to be clicked: " << name.toStdString() << "\n"
            << s.dump().constData();
        clickOn(w);
    }
    // Clicks the button of the message box of that title.
    void answer(const QString &title, const QString &button)
    {
        const Seen s = until([&](const Seen &seen) {
            return messageBox(seen).value(u"title"_s).toString() == title
                && messageBox(seen).value(u"active"_s).toBool();
        });
        QJsonObject found;
        for (const QJsonValue c : messageBox(s).value(u"widgets"_s).toArray()) {
            const QJsonObject b = c.toObject();
            if (b.value(u"class"_s).toString() == u"QPushButton"_s
                && b.value(u"text"_s).toString().remove(u'&') == button)
                found = b;
        }
        ASSERT_FALSE(found.isEmpty())
            << "no " << button.toStdString() << " in " << title.toStdString() << "\n"
            << s.dump().constData();
        clickOn(found);
        ASSERT_SEEN(messageBox(s).isEmpty());
    }

    // The lines of the history window in sight, each its columns tab-separated.
    static QStringList historyLines(const Seen &s)
    {
        QStringList lines;
        for (const QJsonValue row : s.widget(u"tblHistory"_s).value(u"rows"_s).toArray())
            lines << row.toObject().value(u"line"_s).toString();
        return lines;
    }
};

// The server is stopped while the operator takes REMOTE (16-bit command file), then changes
// his mind for VTR 1 (8-bit file) on the same output: the first request is withdrawn, and when
// the server comes back only VTR 1 goes on air.
TEST_F(TakeEdgesDesktop, OnlyTheLastTakeReachesAServerThatWasStopped)
{
    const QString wide = dir.filePath(u"wide-switcher.txt"_s);
    {
        QFile f(wide);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kWideSwitcher);
    }
    ASSERT_NO_FATAL_FAILURE(startSwitcher(false, {u"--config"_s, wide}));
    PanelConfig c = config(false, {{1, true, false, false}, {2, true, false, false}});
    // Longer than the server stays away: both takes are still waiting when it is back.
    c.fileTimeOut = 40;
    ASSERT_NO_FATAL_FAILURE(startPanel(c));
    ASSERT_EQ(inUse(seen(), 0), "CAM 1");

    // The server ends and leaves its files as they are: the panel's requests wait unread.
    sim.stop();
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"REMOTE"_s));
    clickOn(u"cmdTake_0"_s);
    // REMOTE, 290 = 0x122, to PGM: low bytes first.
    ASSERT_SEEN(commandFile("xpt00002.wcf") == QByteArray::fromHex("22010000") && amber(s, 0));

    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"VTR 1"_s));
    clickOn(u"cmdTake_0"_s);
    ASSERT_SEEN(commandFile("xpt00001.wcf") == QByteArray::fromHex("0200") && amber(s, 0));
    shot(u"server-stopped"_s);
    EXPECT_FALSE(commandFileExists("xpt00002.wcf")) << "REMOTE's request still waits";

    const int before = takeCount();
    QString why;
    ASSERT_TRUE(sim.startAgain(&why)) << why.toStdString();
    ASSERT_TRUE(takeArrives(before, 0, kVtr1)) << sim.output().toStdString();
    // Time for a request left behind to be carried out as well.
    pause(1500);
    const Seen after = until([&](const Seen &s) { return inUse(s, 0) == "VTR 1" && !amber(s, 0); });
    shot(u"server-back"_s);
    const QList<QPair<int, int>> onlyVtr1 {{0, kVtr1}};
    EXPECT_EQ(sim.takes().mid(before), onlyVtr1) << sim.output().toStdString();
    EXPECT_EQ(inUse(after, 0), "VTR 1");
    EXPECT_FALSE(amber(after, 0));
    EXPECT_EQ(heading(after, 0), "Stand By Source");
    EXPECT_FALSE(commandFileExists("xpt00001.wcf") || commandFileExists("xpt00002.wcf"));
}

// The first of three panels is removed on the setup screen while the second one's take waits
// for a server that drops it: that panel moves up, keeps waiting, and says NOT TAKEN at the
// time-out; no panel is left amber.
TEST_F(TakeEdgesDesktop, APanelRemovedWhileAnotherWaitsLeavesItsTakeToTheTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(startSwitcher(false, {u"--drop-takes"_s}));
    PanelConfig c = config(
        false, {{1, true, false, false}, {2, true, false, false}, {3, true, false, false}});
    c.fileTimeOut = 10;
    ASSERT_NO_FATAL_FAILURE(startPanel(c));
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(1, u"VTR 1"_s));
    clickOn(u"cmdTake_1"_s);
    QElapsedTimer waiting;
    waiting.start();
    ASSERT_SEEN(sim.count(u"take dropped: "_s) == 1 && amber(s, 1));
    shot(u"pending"_s);

    // File, Setup; the empty password; Verify; Remove the first panel; OK.
    const QString setup = u"SetupForm"_s;
    ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Setup"_s));
    ASSERT_SEEN(
        s.window(u"LoginForm"_s).value(u"active"_s).toBool() && s.focus() == u"txtPassword"_s);
    desk.key(u"Return"_s);
    ASSERT_SEEN(s.window(setup).value(u"active"_s).toBool());
    ASSERT_NO_FATAL_FAILURE(clickIn(setup, u"cmdVerifyServer"_s));
    ASSERT_NO_FATAL_FAILURE(answer(u"Server Location Verified"_s, u"OK"_s));
    ASSERT_SEEN(
        in(s, setup, u"FrOutputSelect"_s).value(u"text"_s).toString() == u"Display Panel [1]"_s);
    ASSERT_NO_FATAL_FAILURE(clickIn(setup, u"CmdRemove"_s));
    ASSERT_NO_FATAL_FAILURE(answer(u"Remove an output?"_s, u"OK"_s));
    ASSERT_NO_FATAL_FAILURE(clickIn(setup, u"cmdOk"_s));
    ASSERT_SEEN(!s.window(setup).value(u"visible"_s).toBool()
        && s.window(u"MainWindowForm"_s).value(u"active"_s).toBool()
        && caption(s, 0) == u"[002] PVW"_s && caption(s, 1) == u"[003] MON 1"_s
        && caption(s, 2).isEmpty());
    ASSERT_LT(waiting.elapsed(), c.fileTimeOut * 1000) << "the removal came after the time-out";

    // The take waits on the panel that moved up, and there only.
    ASSERT_SEEN(amber(s, 0) && !amber(s, 1));
    EXPECT_EQ(heading(seen(), 0), "Stand By Source");
    shot(u"moved-up"_s);

    // The server took the command file: a time-out more before the panel gives up.
    const Seen timedOut = until([&](const Seen &s) { return heading(s, 0) == "NOT TAKEN"; },
        2 * c.fileTimeOut * 1000 + 5000);
    EXPECT_EQ(heading(timedOut, 0), "NOT TAKEN");
    EXPECT_TRUE(note(timedOut).starts_with("NOT TAKEN: VTR 1 to [002] PVW")) << note(timedOut);
    const Seen after = until([&](const Seen &s) { return amberPanel(s) < 0; }, 2000);
    shot(u"not-taken"_s);
    EXPECT_EQ(amberPanel(after), -1);
    EXPECT_EQ(heading(after, 1), "Stand By Source");
    EXPECT_EQ(inUse(after, 0), "CAM 2");
}

// VTR 1 is taken to PGM and confirmed; the server goes away and comes back on its starting
// routes, CAM 1 on PGM; the panel reconnects by itself. Taking VTR 1 again is a take like any
// other: confirmed, not NOT TAKEN at the time-out.
TEST_F(TakeEdgesDesktop, ATakeAfterTheServerCameBackWithAnotherRouteIsConfirmed)
{
    ASSERT_NO_FATAL_FAILURE(startSwitcher(true));
    ASSERT_NO_FATAL_FAILURE(
        startPanel(config(true, {{1, true, false, false}, {2, true, false, false}})));
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"VTR 1"_s));
    int before = takeCount();
    clickOn(u"cmdTake_0"_s);
    ASSERT_TRUE(takeArrives(before, 0, kExampleVtr1));
    ASSERT_SEEN(inUse(s, 0) == "VTR 1" && !amber(s, 0));

    sim.stop();
    ASSERT_SEEN(s.text(u"StatusBar1_Reason"_s).contains(u"reconnecting in"_s), 10000);
    QString why;
    ASSERT_TRUE(sim.startAgain(&why)) << why.toStdString();
    ASSERT_SEEN(
        s.widget(u"StatusBar1_Light"_s).value(u"toolTip"_s).toString() == u"Link: connected"_s
            && inUse(s, 0) == "CAM 1",
        40000);
    EXPECT_EQ(sim.count(u" connected from "_s), 2);
    // A failure message from while it was away is put away.
    if (!seen().modal().isEmpty()) {
        desk.key(u"Return"_s);
        ASSERT_SEEN(s.modal().isEmpty());
    }
    shot(u"reconnected"_s);

    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"VTR 1"_s));
    before = takeCount();
    clickOn(u"cmdTake_0"_s);
    ASSERT_TRUE(takeArrives(before, 0, kExampleVtr1));
    ASSERT_SEEN(inUse(s, 0) == "VTR 1");
    // Confirmed as soon as it is on air, well before the time-out.
    const Seen confirmed = until([&](const Seen &s) { return !amber(s, 0); }, 2000);
    EXPECT_FALSE(amber(confirmed, 0)) << "still waiting with VTR 1 on air";
    // Past the time-out (five polls of a second) and a second one.
    const Seen later = until([&](const Seen &s) { return heading(s, 0) == "NOT TAKEN"; }, 12000);
    shot(u"after-time-out"_s);
    EXPECT_EQ(heading(later, 0), "Stand By Source");
    EXPECT_EQ(note(later), "");
    EXPECT_EQ(inUse(later, 0), "VTR 1");

    // Both takes of VTR 1 confirmed in the history.
    ASSERT_NO_FATAL_FAILURE(menu(u"View"_s, u"Take History"_s));
    ASSERT_SEEN(s.shown(u"tblHistory"_s) && historyLines(s).size() >= 2);
    const QStringList lines = historyLines(seen());
    int confirmedTakes = 0;
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(u"not confirmed"_s)) << line.toStdString();
        confirmedTakes += line.contains(u"\t1\t[001] PGM\tVTR 1\tCAM 1\tconfirmed after "_s);
    }
    EXPECT_EQ(confirmedTakes, 2) << lines.join(u'\n').toStdString();
    shot(u"history"_s);
}

} // namespace
