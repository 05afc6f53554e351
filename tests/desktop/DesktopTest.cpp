/*
 * Fixture steps shared by the desktop tests, and the test program's entry point. SetUp gives each
 * test a temporary directory, with a server directory for the emulator and a home directory for
 * the program. startSwitcher has to run before config, because config copies the emulator's port.
 * startPanel then writes the ini file and starts the program through restartPanel. Every helper
 * that reads the screen goes through panel->read(), so it needs a started panel. main starts the
 * one shared Desktop before any test runs and stops it after the last one.
 */
#include "DesktopTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

void DesktopTest::SetUp()
{
    // The temporary directory itself can fail to be created; every later path is built under it.
    ASSERT_TRUE(dir.isValid());
    serverDir = dir.filePath(u"server"_s);
    QDir().mkpath(serverDir);
    QDir().mkpath(dir.filePath(u"home"_s));
}

void DesktopTest::TearDown()
{
    // The screenshot is taken before the program stops, so the failing state is still on screen.
    if (HasFailure())
        shot(u"failed"_s);
    if (panel) {
        const QByteArray errors = panel->errors();
        if (!errors.isEmpty())
            std::fprintf(stderr, "program's stderr:\n%s\n", errors.constData());
        panel->stop();
    }
}

void DesktopTest::shot(const QString &name)
{
    // Screenshots are taken only when this variable names a directory; otherwise nothing is
    // written.
    const QString shots = qEnvironmentVariable("ORBISEL_DESKTOP_SHOTS");
    if (shots.isEmpty())
        return;
    QDir().mkpath(shots);
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A test of a parameterized suite has slashes in its name.
    const QString test = QString::fromLatin1(info->test_suite_name()) + u'.'
        + QString::fromLatin1(info->name()) + u'-' + name;
    // For example, suite "P/Suite", test "Case/0" and name "failed" become
    // "P_Suite.Case_0-failed.png".
    desk.screenshot(shots + u'/' + QString(test).replace(u'/', u'_') + u".png"_s);
}

void DesktopTest::startSwitcher(bool tcp, const QStringList &extra)
{
    QStringList args = extra;
    // The example switcher is added only when the caller named neither a configuration nor
    // sources.
    if (!args.contains(u"--config"_s) && !args.contains(u"--sources"_s))
        args << u"--config"_s << QStringLiteral(ORBISEL_SIM_EXAMPLE);
    QString why;
    ASSERT_TRUE(sim.start(serverDir, tcp, args, &why)) << why.toStdString();
}

PanelConfig DesktopTest::config(bool tcp, QList<PanelConfig::Output> outputs) const
{
    PanelConfig c;
    c.tcp = tcp;
    c.serverPath = serverDir;
    // With the emulator not yet started, this is its initial port value.
    c.port = sim.port();
    c.outputs = std::move(outputs);
    return c;
}

void DesktopTest::startPanel(PanelConfig config)
{
    // One still running would save its own over the file when it ends.
    if (panel)
        panel->stop();
    const QString home = dir.filePath(u"home"_s);
    QFile ini(home + u"/vazodado.ini"_s);
    // Truncate replaces any earlier configuration entirely.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(config.text());
    ini.close();
    ASSERT_NO_FATAL_FAILURE(restartPanel());
}

void DesktopTest::restartPanel()
{
    if (panel)
        panel->stop();
    // A fresh Panel copies programEnvironment when it is made, so a later change applies only to
    // the next start.
    panel = std::make_unique<Panel>(dir.filePath(u"home"_s));
    for (const QString &name : programEnvironment.keys())
        panel->setEnvironment(name, programEnvironment.value(name));
    QString why;
    ASSERT_TRUE(panel->start(&why)) << why.toStdString();
    // Up, in front, and showing the switcher's names.
    ASSERT_SEEN(s.window(u"MainWindowForm"_s).value(u"active"_s).toBool()
            && s.text(u"lblCurrentInput_0"_s) != u"NoSystem"_s
            && !s.text(u"lblCurrentInput_0"_s).isEmpty(),
        15000);
    // The window being up does not mean it has stopped moving; clicks aimed before then could
    // miss.
    untilPlaced();
}

void DesktopTest::untilPlaced()
{
    QJsonValue last;
    QDeadlineTimer deadline(3000);
    // Ends after three readings in a row that match the one before, taken 50 ms apart, or after 3
    // s; a window that never settles does not fail the test.
    for (int same = 0; same < 3 && !deadline.hasExpired(); pause(50)) {
        const QJsonValue now = seen().window(u"MainWindowForm"_s).value(u"frame"_s);
        // The first reading is compared with a null value and counts as a change, so at least four
        // readings are needed.
        same = now == last ? same + 1 : 0;
        last = now;
    }
}

void DesktopTest::clickOn(const QJsonObject &widget)
{
    // A widget by the part of it in sight; a row of a list by its own place.
    const bool isRow = !widget.contains(u"visible"_s);
    const QRect r = rectOf(widget, isRow ? "rect" : "seen");
    ASSERT_TRUE((isRow || widget.value(u"visible"_s).toBool()) && r.isValid())
        << "not on screen: " << widget.value(u"name"_s).toString().toStdString();
    desk.click(r.center());
}

void DesktopTest::clickOn(const QString &name)
{
    // As an operator does, wait for it to be there.
    const Seen s = until(
        [&](const Seen &seen) { return seen.shown(name) && rectOf(seen.widget(name)).isValid(); });
    const QJsonObject w = s.widget(name);
    ASSERT_FALSE(w.isEmpty()) << "no " << name.toStdString() << "\n" << s.dump().constData();
    clickOn(w);
}

QJsonObject DesktopTest::settled(const QJsonObject &window)
{
    const QString name = window.value(u"name"_s).toString();
    const QString title = window.value(u"title"_s).toString();
    const auto find = [&](const Seen &s) {
        // A window without an object name, such as a message box, can be found only by its title.
        return name.isEmpty() ? s.windowTitled(title) : s.window(name);
    };
    QJsonObject now = window;
    QJsonValue last;
    QDeadlineTimer deadline(3000);
    for (int same = 0; same < 3 && !deadline.hasExpired(); pause(50)) {
        now = find(seen());
        const QJsonValue frame = now.value(u"frame"_s);
        // A frame one pixel wide or narrower is taken as not yet framed, so it never counts as
        // settled.
        same = frame == last && rectOf(now, "frame").width() > 1 ? same + 1 : 0;
        last = frame;
    }
    // When the window is never found again, the last lookup, possibly empty, is returned.
    return now;
}

void DesktopTest::dropList(int p)
{
    // For p = 0 this gives "cmboSourceSelect_0".
    const QString list = n("cmboSourceSelect_", p);
    ASSERT_SEEN(s.shown(list));
    clickOn(list);
    ASSERT_SEEN(s.widget(list).value(u"dropped"_s).toBool() && !s.droppedList().isEmpty());
    // Down, and it stays down.
    const Seen later = panel->settle(400);
    ASSERT_TRUE(later.widget(list).value(u"dropped"_s).toBool()) << later.dump().constData();
    ASSERT_TRUE(later.shown(list));
}

void DesktopTest::chooseByMouse(int p, const QString &source)
{
    const QString label = n("lblPreset_", p);
    const QString list = n("cmboSourceSelect_", p);
    clickOn(label);
    ASSERT_SEEN(s.shown(list) && !s.shown(label));
    ASSERT_NO_FATAL_FAILURE(dropList(p));
    shot(u"dropped"_s);
    // A long list shows part of itself: the wheel brings the entry into sight, up first.
    QJsonObject row = rowNamed(seen().droppedList(), source);
    // The first pass turns the wheel up by 3 notches until the top row in sight stops changing;
    // the second pass then scrolls down. Each pass makes at most 200 turns.
    for (const int notches : {-3, 3}) {
        QString firstInSight;
        for (int i = 0; i < 200 && row.isEmpty(); ++i) {
            const QJsonObject view = seen().droppedList();
            const QJsonArray rows = view.value(u"rows"_s).toArray();
            const QString first
                = rows.isEmpty() ? QString() : rows[0].toObject().value(u"text"_s).toString();
            // The top row is unchanged after a turn, so the list can scroll no further this way.
            if (i > 0 && first == firstInSight)
                break; // at the end
            firstInSight = first;
            desk.wheel(rectOf(view, "rect").center(), notches);
            pause(60);
            row = rowNamed(seen().droppedList(), source);
        }
    }
    ASSERT_FALSE(row.isEmpty()) << "no entry " << source.toStdString() << "\n"
                                << seen().dump().constData();
    clickOn(row);
    ASSERT_SEEN(!s.widget(list).value(u"dropped"_s).toBool() && s.text(list).trimmed() == source);
}

void DesktopTest::menu(const QString &menuName, const QString &item)
{
    const Seen s0 = seen();
    QJsonObject menuBar;
    for (const QJsonObject &b : s0.widgetsOf(u"QMenuBar"_s, u"MainWindowForm"_s))
        menuBar = b;
    QJsonObject entry;
    for (const QJsonValue &a : menuBar.value(u"actions"_s).toArray()) {
        // Accelerator marks are dropped, so "&File" matches "File"; the last matching action is
        // kept.
        if (a.toObject().value(u"text"_s).toString().remove(u'&') == menuName)
            entry = a.toObject();
    }
    ASSERT_FALSE(entry.isEmpty()) << "no menu " << menuName.toStdString();
    desk.click(rectOf(entry, "rect").center());
    const QString wanted = item;
    // Waits until any open menu holds the item, which may come from a different menu than the one
    // clicked.
    ASSERT_SEEN([&] {
        for (const QJsonObject &m : s.widgetsOf(u"QMenu"_s)) {
            for (const QJsonValue &a : m.value(u"actions"_s).toArray()) {
                if (a.toObject().value(u"text"_s).toString().remove(u'&') == wanted)
                    return true;
            }
        }
        return false;
    }());
    // The screen is read again so the click uses the item's current place; the first match is
    // clicked.
    for (const QJsonObject &m : seen().widgetsOf(u"QMenu"_s)) {
        for (const QJsonValue &a : m.value(u"actions"_s).toArray()) {
            if (a.toObject().value(u"text"_s).toString().remove(u'&') == wanted) {
                ASSERT_TRUE(a.toObject().value(u"enabled"_s).toBool())
                    << "disabled: " << wanted.toStdString();
                desk.click(rectOf(a.toObject(), "rect").center());
                return;
            }
        }
    }
}

bool DesktopTest::takeArrives(int from, int destination, int source, int ms)
{
    const auto pair = qMakePair(destination, source);
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // mid(from) skips earlier takes: with from = 2, only the third take and those after it
        // count.
        if (sim.takes().mid(from).contains(pair))
            return true;
        pause(40);
    }
    // One last look after the deadline, for a take that arrived during the last pause.
    return sim.takes().mid(from).contains(pair);
}

int main(int argc, char **argv)
{
    // The application object comes first, so the event loop that pause relies on exists before any
    // process starts.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QString why;
    // The desktop is started once for all tests; when it fails, whatever started is stopped and no
    // test runs.
    if (!Desktop::instance().start(&why)) {
        std::fprintf(stderr, "no desktop: %s\n", qPrintable(why));
        Desktop::instance().stop();
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    Desktop::instance().stop();
    return rc;
}
