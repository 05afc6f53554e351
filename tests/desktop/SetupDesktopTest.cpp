// The login, the setup screen, the link options and the first run, worked with the mouse and the
// keyboard as an operator works them.

#include "DesktopTest.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>

using namespace Qt::StringLiterals;

namespace {

using Ini = QMap<QString, QMap<QString, QString>>;

// Texts compared as text, so that a failure shows them.
#define EXPECT_TEXT(actual, expected)                                                              \
    EXPECT_EQ(QString(actual).toStdString(), QString(expected).toStdString())

std::string text(const QMap<QString, QString> &section)
{
    QString out;
    for (auto it = section.cbegin(); it != section.cend(); ++it)
        out += it.key() + u'=' + it.value() + u'\n';
    return out.toStdString();
}

// The dialogs are children of the main window and share control names (cmdCancel,
// txtPassword): a control is looked up in the window that shows it.
QJsonObject in(const Seen &s, const QString &window, const QString &name)
{
    for (const QJsonValue &c : s.window(window).value(u"widgets"_s).toArray()) {
        if (c.toObject().value(u"name"_s).toString() == name)
            return c.toObject();
    }
    return {};
}

bool shownIn(const Seen &s, const QString &window, const QString &name)
{
    return in(s, window, name).value(u"visible"_s).toBool();
}

bool enabledIn(const Seen &s, const QString &window, const QString &name)
{
    return in(s, window, name).value(u"enabled"_s).toBool();
}

QString textIn(const Seen &s, const QString &window, const QString &name)
{
    return in(s, window, name).value(u"text"_s).toString();
}

bool checkedIn(const Seen &s, const QString &window, const QString &name)
{
    return in(s, window, name).value(u"checked"_s).toBool();
}

QJsonObject messageBox(const Seen &s)
{
    for (const QJsonValue &w : s.windows()) {
        if (w.toObject().value(u"class"_s).toString() == u"QMessageBox"_s)
            return w.toObject();
    }
    return {};
}

QString messageText(const QJsonObject &box)
{
    for (const QJsonValue &c : box.value(u"widgets"_s).toArray()) {
        if (c.toObject().value(u"name"_s).toString() == u"qt_msgbox_label"_s)
            return c.toObject().value(u"text"_s).toString();
    }
    return {};
}

bool isOpen(const Seen &s, const QString &window)
{
    return s.window(window).value(u"visible"_s).toBool();
}

// A panel of the main window as the operator reads it: caption, in use, and whether it has TAKE.
QString caption(const Seen &s, int p)
{
    const QJsonObject frame = s.widget(u"frSourceBox_"_s + QString::number(p));
    return frame.value(u"visible"_s).toBool() ? frame.value(u"text"_s).toString().trimmed()
                                              : QString();
}

// An entry of the setup screen's output list: the 8-character name, then the channel.
QString outputEntry(const char *name, int channel)
{
    return QString::fromLatin1(name).leftJustified(8) + u"   (ch "_s + QString::number(channel)
        + u')';
}

class SetupDesktop : public DesktopTest
{
protected:
    QString home() const { return dir.filePath(u"home"_s); }

    // The program on whatever the program's directory holds; returns as soon as it answers.
    void startBare()
    {
        panel = std::make_unique<Panel>(home());
        QString why;
        ASSERT_TRUE(panel->start(&why)) << why.toStdString();
    }

    // PGM with preset exchange and PVW without, both Control panels.
    void startTwoPanels()
    {
        ASSERT_NO_FATAL_FAILURE(startSwitcher(false));
        ASSERT_NO_FATAL_FAILURE(
            startPanel(config(false, {{1, true, false, true}, {2, true, false, false}})));
    }

    void click(const QString &window, const QString &name)
    {
        const Seen s = seen();
        const QJsonObject w = in(s, window, name);
        ASSERT_FALSE(w.isEmpty()) << "no " << name.toStdString() << " in " << window.toStdString()
                                  << "\n"
                                  << s.dump().constData();
        ASSERT_TRUE(w.value(u"enabled"_s).toBool()) << "disabled: " << name.toStdString();
        clickOn(w);
    }

    // An option button or check box answers a click on its mark or its text, not on the blank
    // rest of its row: this clicks where its text begins.
    void choose(const QString &window, const QString &name)
    {
        const Seen s = seen();
        const QJsonObject w = in(s, window, name);
        const QRect r = rectOf(w);
        ASSERT_TRUE(r.isValid() && w.value(u"enabled"_s).toBool())
            << "not to be clicked: " << name.toStdString();
        desk.click(QPoint(r.left() + std::min(24, r.width() / 2), r.center().y()));
    }

    // Clicks into a text box and types over all it holds.
    void typeInto(const QString &window, const QString &name, const QString &text)
    {
        ASSERT_NO_FATAL_FAILURE(click(window, name));
        ASSERT_SEEN(in(s, window, name).value(u"focus"_s).toBool());
        desk.key(u"a"_s, {u"ctrl"_s});
        desk.type(text);
    }

    // Waits for the message box of that title and text; returns it.
    QJsonObject waitForMessage(const QString &title, const QString &text)
    {
        const Seen s = until([&](const Seen &s) {
            return messageBox(s).value(u"title"_s).toString() == title
                && messageBox(s).value(u"active"_s).toBool();
        });
        const QJsonObject box = messageBox(s);
        EXPECT_TEXT(box.value(u"title"_s).toString(), title) << s.dump().constData();
        EXPECT_TEXT(messageText(box), text);
        return box;
    }

    // Answers the message box on screen with the mouse; unless another message follows at once,
    // waits for it to go.
    void answer(const QString &button, bool another = false)
    {
        const Seen s = seen();
        const QJsonObject box = messageBox(s);
        ASSERT_FALSE(box.isEmpty()) << "no message box\n" << s.dump().constData();
        QJsonObject found;
        for (const QJsonValue &c : box.value(u"widgets"_s).toArray()) {
            const QJsonObject b = c.toObject();
            if (b.value(u"class"_s).toString() == u"QPushButton"_s
                && b.value(u"text"_s).toString().remove(u'&') == button)
                found = b;
        }
        ASSERT_FALSE(found.isEmpty()) << "no button " << button.toStdString() << "\n"
                                      << s.dump().constData();
        clickOn(found);
        if (!another)
            ASSERT_SEEN(messageBox(s).isEmpty());
    }

    // A window opens in the middle of the window it belongs to (a message: the one it is
    // about), kept on the screen; in the middle of the screen while that window is not shown.
    void expectCentred(const QJsonObject &shown, const QString &over = u"MainWindowForm"_s)
    {
        const QJsonObject window = settled(shown);
        const Seen s = seen();
        const QRect screen(0, 0, 1280, 1024);
        const QRect main = isOpen(s, over) ? rectOf(s.window(over), "frame") : screen;
        const QRect frame = rectOf(window, "frame");
        ASSERT_TRUE(main.isValid() && frame.isValid()) << s.dump().constData();
        QRect want(QPoint(), frame.size());
        want.moveCenter(main.center());
        want.moveRight(std::min(want.right(), screen.right()));
        want.moveBottom(std::min(want.bottom(), screen.bottom()));
        want.moveLeft(std::max(want.left(), screen.left()));
        want.moveTop(std::max(want.top(), screen.top()));
        const QPoint off = frame.topLeft() - want.topLeft();
        const auto where = [&] {
            return window.value(u"title"_s).toString().toStdString() + " at "
                + QString(u"%1,%2 %3x%4"_s)
                      .arg(frame.x())
                      .arg(frame.y())
                      .arg(frame.width())
                      .arg(frame.height())
                      .toStdString()
                + ", " + over.toStdString() + " at "
                + QString(u"%1,%2 %3x%4"_s)
                      .arg(main.x())
                      .arg(main.y())
                      .arg(main.width())
                      .arg(main.height())
                      .toStdString();
        };
        EXPECT_LE(std::abs(off.x()), 4) << where();
        // The decoration may make the frame a little taller than placing it reckoned.
        EXPECT_LE(std::abs(off.y()), 30) << where();
    }

    // File, Setup: the login window in front with the password box ready.
    void openLogin()
    {
        ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Setup"_s));
        ASSERT_SEEN(
            s.window(u"LoginForm"_s).value(u"active"_s).toBool() && s.focus() == u"txtPassword"_s);
    }

    void openSetup(const QString &password = {})
    {
        ASSERT_NO_FATAL_FAILURE(openLogin());
        desk.type(password);
        desk.key(u"Return"_s);
        ASSERT_SEEN(
            s.window(u"SetupForm"_s).value(u"active"_s).toBool() && !isOpen(s, u"LoginForm"_s));
    }

    // Drops the setup screen's output list down and clicks the entry.
    void chooseOutput(const QString &entry)
    {
        ASSERT_NO_FATAL_FAILURE(click(u"SetupForm"_s, u"cmboOutputSelect"_s));
        ASSERT_SEEN(!s.droppedList().isEmpty());
        const QJsonObject row = rowNamed(seen().droppedList(), entry);
        ASSERT_FALSE(row.isEmpty()) << "no entry " << entry.toStdString() << "\n"
                                    << seen().dump().constData();
        clickOn(row);
        ASSERT_SEEN(
            s.droppedList().isEmpty() && textIn(s, u"SetupForm"_s, u"cmboOutputSelect"_s) == entry);
    }

    QByteArray iniBytes() const
    {
        QFile f(home() + u"/vazodado.ini"_s);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    Ini ini() const
    {
        Ini out;
        QString section;
        for (const QByteArray &raw : iniBytes().split('\n')) {
            const QString line = QString::fromLatin1(raw).trimmed();
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                section = line.mid(1, line.size() - 2);
                out[section];
            } else if (const qsizetype eq = line.indexOf(u'='); eq > 0) {
                out[section][line.left(eq)] = line.mid(eq + 1);
            }
        }
        return out;
    }
};

TEST_F(SetupDesktop, OnlyTheRightPasswordOpensTheSetupScreen)
{
    ASSERT_NO_FATAL_FAILURE(startTwoPanels());
    ASSERT_NO_FATAL_FAILURE(openLogin());
    Seen s = seen();
    expectCentred(s.window(u"LoginForm"_s));
    EXPECT_TEXT(s.window(u"LoginForm"_s).value(u"title"_s).toString(), u"Login"_s);
    EXPECT_TEXT(textIn(s, u"LoginForm"_s, u"txtUserName"_s), u"op"_s);
    EXPECT_TRUE(enabledIn(s, u"LoginForm"_s, u"cmdCancel"_s));

    // A wrong password: the message, then the login again with the password ready to be typed
    // over.
    desk.type(u"nope"_s);
    ASSERT_NO_FATAL_FAILURE(click(u"LoginForm"_s, u"cmdOK"_s));
    const QJsonObject box = waitForMessage(u"Login"_s, u"Invalid Password, try again!"_s);
    expectCentred(box, u"LoginForm"_s);
    desk.key(u"Return"_s);
    ASSERT_SEEN(messageBox(s).isEmpty() && s.window(u"LoginForm"_s).value(u"active"_s).toBool()
        && s.focus() == u"txtPassword"_s);
    EXPECT_FALSE(isOpen(seen(), u"SetupForm"_s));
    desk.type(u"x"_s);
    ASSERT_SEEN(in(s, u"LoginForm"_s, u"txtPassword"_s).value(u"length"_s).toInt() == 1);

    // Cancel: back to the main window, no setup screen.
    ASSERT_NO_FATAL_FAILURE(click(u"LoginForm"_s, u"cmdCancel"_s));
    ASSERT_SEEN(
        !isOpen(s, u"LoginForm"_s) && s.window(u"MainWindowForm"_s).value(u"active"_s).toBool());
    s = panel->settle(300);
    EXPECT_FALSE(isOpen(s, u"SetupForm"_s));

    // The stored password is empty: the user name, nothing in the password box, OK.
    ASSERT_NO_FATAL_FAILURE(openLogin());
    EXPECT_EQ(in(seen(), u"LoginForm"_s, u"txtPassword"_s).value(u"length"_s).toInt(), 0)
        << "a new login starts with an empty password box";
    ASSERT_NO_FATAL_FAILURE(typeInto(u"LoginForm"_s, u"txtUserName"_s, u"op"_s));
    ASSERT_NO_FATAL_FAILURE(click(u"LoginForm"_s, u"cmdOK"_s));
    ASSERT_SEEN(s.window(u"SetupForm"_s).value(u"active"_s).toBool() && !isOpen(s, u"LoginForm"_s));
    s = seen();
    EXPECT_TEXT(s.window(u"SetupForm"_s).value(u"title"_s).toString(), u"VEQ Orbisel Setup"_s);
    expectCentred(s.window(u"SetupForm"_s));
    shot(u"setup"_s);
    // Escape is Cancel.
    desk.key(u"Escape"_s);
    ASSERT_SEEN(
        !isOpen(s, u"SetupForm"_s) && s.window(u"MainWindowForm"_s).value(u"active"_s).toBool());
}

TEST_F(SetupDesktop, TheSetupScreenEditsThePanelsAndOkWritesThem)
{
    ASSERT_NO_FATAL_FAILURE(startTwoPanels());
    const QString empty = dir.filePath(u"empty"_s);
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_NO_FATAL_FAILURE(openSetup());
    const QString setup = u"SetupForm"_s;
    Seen s = seen();
    EXPECT_TRUE(checkedIn(s, setup, u"optFile"_s));
    EXPECT_TEXT(textIn(s, setup, u"txtDirectory"_s), serverDir);
    EXPECT_FALSE(enabledIn(s, setup, u"CmdAdd"_s)) << "the location is not verified yet";
    EXPECT_FALSE(enabledIn(s, setup, u"cmdOk"_s));

    // A directory without network data files is refused; the editor stays locked. On its way
    // to Verify the pointer passes over controls that show their help: what was typed stays.
    ASSERT_NO_FATAL_FAILURE(typeInto(setup, u"txtDirectory"_s, empty));
    desk.moveTo(rectOf(in(seen(), setup, u"cmdVerifyServer"_s)).center());
    ASSERT_SEEN(textIn(s, setup, u"lblHelp"_s).startsWith(u"Verify the existence"_s));
    EXPECT_TEXT(textIn(seen(), setup, u"txtDirectory"_s), empty);
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdVerifyServer"_s));
    expectCentred(
        waitForMessage(u"Error Reading File"_s, u"Server Alphas Data File Not Found!"_s), setup);
    ASSERT_NO_FATAL_FAILURE(answer(u"OK"_s));
    s = seen();
    EXPECT_FALSE(enabledIn(s, setup, u"CmdAdd"_s));
    EXPECT_FALSE(enabledIn(s, setup, u"cmdOk"_s));

    // The emulator's directory is verified; the editor opens on the first panel's output.
    ASSERT_NO_FATAL_FAILURE(typeInto(setup, u"txtDirectory"_s, serverDir));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdVerifyServer"_s));
    waitForMessage(u"Server Location Verified"_s,
        u"VEQ Hubrix location has been verified.\nYou may now select the output panel\nto be "
        u"changed and set the Stay on Top option"_s);
    desk.key(u"Return"_s);
    ASSERT_SEEN(messageBox(s).isEmpty() && enabledIn(s, setup, u"CmdAdd"_s)
        && enabledIn(s, setup, u"cmdOk"_s));
    EXPECT_TEXT(textIn(seen(), setup, u"cmboOutputSelect"_s), outputEntry("PGM", 1));

    // Add: a third panel on the main window at once, being edited on the setup screen.
    ASSERT_NO_FATAL_FAILURE(click(setup, u"CmdAdd"_s));
    ASSERT_SEEN(caption(s, 2) == u"[001] PGM"_s
        && textIn(s, setup, u"FrOutputSelect"_s) == u"Display Panel [3]"_s
        && enabledIn(s, setup, u"OptMonitor"_s));
    s = seen();
    EXPECT_TRUE(checkedIn(s, setup, u"chkHideInhibits"_s));
    EXPECT_FALSE(enabledIn(s, setup, u"cmdCancel"_s)) << "an added panel leaves through OK";
    // It becomes a Monitor panel on REC 1 showing inhibited sources; moving on saves it.
    ASSERT_NO_FATAL_FAILURE(chooseOutput(outputEntry("REC 1", 5)));
    ASSERT_NO_FATAL_FAILURE(choose(setup, u"OptMonitor"_s));
    ASSERT_NO_FATAL_FAILURE(choose(setup, u"chkHideInhibits"_s));
    ASSERT_SEEN(checkedIn(s, setup, u"OptMonitor"_s) && !checkedIn(s, setup, u"chkHideInhibits"_s));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdBack"_s));
    waitForMessage(u"Save Changes?"_s,
        u"You have made changes to the current output\nDo you want to save these changes?"_s);
    ASSERT_NO_FATAL_FAILURE(answer(u"Yes"_s));
    ASSERT_SEEN(caption(s, 2) == u"[005] REC 1"_s
        && s.text(u"lblCurrentInput_2"_s).trimmed() == u"VTR 1"_s && !s.shown(u"cmdTake_2"_s)
        && !s.shown(u"lblPreset_2"_s)
        && textIn(s, setup, u"FrOutputSelect"_s) == u"Display Panel [2]"_s);

    // An edit answered No is dropped: panel 2 keeps PVW.
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdEdit"_s));
    ASSERT_SEEN(enabledIn(s, setup, u"cmboOutputSelect"_s));
    ASSERT_NO_FATAL_FAILURE(chooseOutput(outputEntry("MON 1", 3)));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"CmdStart"_s));
    waitForMessage(u"Save Changes?"_s,
        u"You have made changes to the current output\nDo you want to save these changes?"_s);
    ASSERT_NO_FATAL_FAILURE(answer(u"No"_s));
    ASSERT_SEEN(textIn(s, setup, u"FrOutputSelect"_s) == u"Display Panel [1]"_s);
    EXPECT_TEXT(caption(seen(), 1), u"[002] PVW"_s);

    // Panel 2 to TX 1, hiding inhibits, with preset exchange.
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdForward"_s));
    ASSERT_SEEN(textIn(s, setup, u"FrOutputSelect"_s) == u"Display Panel [2]"_s
        && textIn(s, setup, u"cmboOutputSelect"_s) == outputEntry("PVW", 2));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdEdit"_s));
    ASSERT_SEEN(enabledIn(s, setup, u"cmboOutputSelect"_s));
    ASSERT_NO_FATAL_FAILURE(chooseOutput(outputEntry("TX 1", 7)));
    ASSERT_NO_FATAL_FAILURE(choose(setup, u"chkHideInhibits"_s));
    ASSERT_NO_FATAL_FAILURE(choose(setup, u"chkPresetExchange"_s));
    ASSERT_SEEN(
        checkedIn(s, setup, u"chkHideInhibits"_s) && checkedIn(s, setup, u"chkPresetExchange"_s));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdForward"_s));
    waitForMessage(u"Save Changes?"_s,
        u"You have made changes to the current output\nDo you want to save these changes?"_s);
    ASSERT_NO_FATAL_FAILURE(answer(u"Yes"_s));
    ASSERT_SEEN(caption(s, 1) == u"[007] TX 1"_s
        && textIn(s, setup, u"FrOutputSelect"_s) == u"Display Panel [3]"_s);

    // Remove the first panel: Cancel keeps it, OK moves the others up.
    ASSERT_NO_FATAL_FAILURE(click(setup, u"CmdStart"_s));
    ASSERT_SEEN(textIn(s, setup, u"FrOutputSelect"_s) == u"Display Panel [1]"_s);
    const QString removeText = u"You are about to remove an output control.  Press Ok to proceed"_s;
    ASSERT_NO_FATAL_FAILURE(click(setup, u"CmdRemove"_s));
    waitForMessage(u"Remove an output?"_s, removeText);
    ASSERT_NO_FATAL_FAILURE(answer(u"Cancel"_s));
    s = panel->settle(200);
    EXPECT_TEXT(caption(s, 0), u"[001] PGM"_s);
    EXPECT_TEXT(caption(s, 2), u"[005] REC 1"_s);
    ASSERT_NO_FATAL_FAILURE(click(setup, u"CmdRemove"_s));
    waitForMessage(u"Remove an output?"_s, removeText);
    ASSERT_NO_FATAL_FAILURE(answer(u"OK"_s));
    ASSERT_SEEN(caption(s, 0) == u"[007] TX 1"_s && caption(s, 1) == u"[005] REC 1"_s
        && caption(s, 2).isEmpty()
        && textIn(s, setup, u"cmboOutputSelect"_s) == outputEntry("TX 1", 7));

    // The link options: Cancel keeps nothing of what was typed, OK takes the new timing.
    const QString options = u"LinkOptionsForm"_s;
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdChangeOptions"_s));
    ASSERT_SEEN(s.window(options).value(u"active"_s).toBool() && s.focus() == u"txtRefreshRate"_s);
    s = seen();
    EXPECT_TEXT(s.window(options).value(u"title"_s).toString(), u"Setup Options"_s);
    // The link options belong to the setup screen.
    expectCentred(s.window(options), setup);
    EXPECT_TEXT(textIn(s, options, u"lblRefresh"_s), u"Refresh Rate"_s);
    EXPECT_FALSE(shownIn(s, options, u"frIP"_s));
    EXPECT_TEXT(textIn(s, options, u"txtRefreshRate"_s), u"100"_s);
    EXPECT_TEXT(textIn(s, options, u"txtTimeout"_s), u"50"_s);
    desk.type(u"250"_s);
    ASSERT_SEEN(textIn(s, options, u"txtRefreshRate"_s) == u"250"_s);
    ASSERT_NO_FATAL_FAILURE(click(options, u"cmdCancel"_s));
    ASSERT_SEEN(!isOpen(s, options) && s.window(setup).value(u"active"_s).toBool());
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdChangeOptions"_s));
    ASSERT_SEEN(s.window(options).value(u"active"_s).toBool()
        && textIn(s, options, u"txtRefreshRate"_s) == u"100"_s);
    desk.type(u"250"_s);
    ASSERT_NO_FATAL_FAILURE(typeInto(options, u"txtTimeout"_s, u"20"_s));
    ASSERT_SEEN(textIn(s, options, u"txtTimeout"_s) == u"20"_s);
    ASSERT_NO_FATAL_FAILURE(click(options, u"cmdOk"_s));
    ASSERT_SEEN(!isOpen(s, options) && s.window(setup).value(u"active"_s).toBool());

    // OK: the main window keeps the two panels and the file holds them.
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdOk"_s));
    ASSERT_SEEN(!isOpen(s, setup) && s.window(u"MainWindowForm"_s).value(u"active"_s).toBool());
    s = seen();
    EXPECT_TEXT(caption(s, 0), u"[007] TX 1"_s);
    EXPECT_TRUE(s.shown(u"cmdTake_0"_s));
    EXPECT_TEXT(caption(s, 1), u"[005] REC 1"_s);
    EXPECT_FALSE(s.shown(u"cmdTake_1"_s));
    EXPECT_TRUE(caption(s, 2).isEmpty());
    shot(u"after-ok"_s);
    const Ini written = ini();
    EXPECT_TEXT(written[u"CONFIG"_s][u"Display"_s], u"2"_s);
    EXPECT_TEXT(written[u"SERVER"_s][u"Refresh Rate"_s], u"250"_s);
    EXPECT_TEXT(written[u"SERVER"_s][u"Time Out"_s], u"20"_s);
    EXPECT_TEXT(written[u"SETUP"_s][u"TCP/IP Mode"_s], u"No"_s);
    const QMap<QString, QString> first {{u"Output"_s, u"7"_s}, {u"Allow control"_s, u"Yes"_s},
        {u"Hide Inhibits"_s, u"Yes"_s}, {u"Preset Exhchange"_s, u"Yes"_s}};
    const QMap<QString, QString> second {{u"Output"_s, u"5"_s}, {u"Allow control"_s, u"No"_s},
        {u"Hide Inhibits"_s, u"No"_s}, {u"Preset Exhchange"_s, u"No"_s}};
    EXPECT_EQ(text(written[u"OUTPUT1"_s]), text(first));
    EXPECT_EQ(text(written[u"OUTPUT2"_s]), text(second));
    EXPECT_FALSE(written.contains(u"OUTPUT3"_s));

    // Another round that ends with Cancel changes nothing: not the link mode chosen, not an
    // edit abandoned.
    const QByteArray before = iniBytes();
    const QString statusBefore = seen().text(u"StatusBar1_Panel1"_s);
    ASSERT_NO_FATAL_FAILURE(openSetup());
    ASSERT_NO_FATAL_FAILURE(choose(setup, u"optTCPIP"_s));
    ASSERT_SEEN(checkedIn(s, setup, u"optTCPIP"_s) && !enabledIn(s, setup, u"cmdVerifyServer"_s)
        && enabledIn(s, setup, u"cmdEdit"_s));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdEdit"_s));
    ASSERT_SEEN(enabledIn(s, setup, u"cmboOutputSelect"_s));
    ASSERT_NO_FATAL_FAILURE(chooseOutput(outputEntry("PGM", 1)));
    // The first Cancel ends the edit and the screen stays; the second leaves it.
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdCancel"_s));
    ASSERT_SEEN(!enabledIn(s, setup, u"cmboOutputSelect"_s)
        && textIn(s, setup, u"cmboOutputSelect"_s) == outputEntry("TX 1", 7));
    EXPECT_TRUE(isOpen(seen(), setup));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdCancel"_s));
    ASSERT_SEEN(!isOpen(s, setup) && s.window(u"MainWindowForm"_s).value(u"active"_s).toBool());
    s = panel->settle(500);
    EXPECT_TEXT(caption(s, 0), u"[007] TX 1"_s);
    EXPECT_TEXT(caption(s, 1), u"[005] REC 1"_s);
    EXPECT_TEXT(s.text(u"StatusBar1_Panel1"_s), statusBefore);
    EXPECT_EQ(iniBytes().toStdString(), before.toStdString());
}

TEST_F(SetupDesktop, ANewPasswordLetsInAndTheOldOneNoLonger)
{
    ASSERT_NO_FATAL_FAILURE(startTwoPanels());
    ASSERT_NO_FATAL_FAILURE(openSetup());
    const QString setup = u"SetupForm"_s;
    const QString question = u"You are about to change your password\nDo you wish to proceed?"_s;

    // No changes nothing; Cancel then only leaves.
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdChangePassword"_s));
    expectCentred(waitForMessage(u"Change Paswsword?"_s, question), setup);
    ASSERT_NO_FATAL_FAILURE(answer(u"No"_s));
    ASSERT_SEEN(in(s, setup, u"cmdCancel"_s).value(u"toolTip"_s).toString() == u"Exit"_s);
    EXPECT_FALSE(isOpen(seen(), u"LoginForm"_s));

    // Yes: the login window asks for the user name and the new password.
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdChangePassword"_s));
    waitForMessage(u"Change Paswsword?"_s, question);
    ASSERT_NO_FATAL_FAILURE(answer(u"Yes"_s));
    ASSERT_SEEN(
        s.window(u"LoginForm"_s).value(u"active"_s).toBool() && s.focus() == u"txtPassword"_s);
    Seen s = seen();
    EXPECT_TEXT(textIn(s, u"LoginForm"_s, u"txtUserName"_s), u"op"_s);
    EXPECT_EQ(in(s, u"LoginForm"_s, u"txtPassword"_s).value(u"length"_s).toInt(), 0);
    desk.type(u"Secr3t"_s);
    ASSERT_NO_FATAL_FAILURE(click(u"LoginForm"_s, u"cmdOK"_s));
    ASSERT_SEEN(!isOpen(s, u"LoginForm"_s) && s.window(setup).value(u"active"_s).toBool());
    // The new password is in force: the screen is left through OK, which writes it.
    s = seen();
    EXPECT_FALSE(enabledIn(s, setup, u"cmdCancel"_s));
    ASSERT_TRUE(enabledIn(s, setup, u"cmdOk"_s));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdOk"_s));
    ASSERT_SEEN(!isOpen(s, setup) && s.window(u"MainWindowForm"_s).value(u"active"_s).toBool());
    // Kept scrambled: each character moved up by its place.
    EXPECT_TEXT(ini()[u"SECURITY"_s][u"Password"_s], u"Tgfv8z"_s);
    EXPECT_TEXT(ini()[u"SECURITY"_s][u"User Name"_s], u"op"_s);

    // The old password, and the new one in other letters, are refused.
    ASSERT_NO_FATAL_FAILURE(openLogin());
    for (const QString &wrong : {QString(), u"secr3t"_s}) {
        SCOPED_TRACE(wrong.toStdString());
        desk.key(u"a"_s, {u"ctrl"_s});
        desk.type(wrong);
        desk.key(u"Return"_s);
        waitForMessage(u"Login"_s, u"Invalid Password, try again!"_s);
        ASSERT_NO_FATAL_FAILURE(answer(u"OK"_s));
        ASSERT_SEEN(
            s.window(u"LoginForm"_s).value(u"active"_s).toBool() && s.focus() == u"txtPassword"_s);
        EXPECT_FALSE(isOpen(seen(), setup));
    }
    desk.key(u"a"_s, {u"ctrl"_s});
    desk.type(u"Secr3t"_s);
    desk.key(u"Return"_s);
    ASSERT_SEEN(s.window(setup).value(u"active"_s).toBool() && !isOpen(s, u"LoginForm"_s));
    desk.key(u"Escape"_s);
    ASSERT_SEEN(!isOpen(s, setup));
}

TEST_F(SetupDesktop, AFirstRunSetUpForTcpConnectsOnce)
{
    ASSERT_NO_FATAL_FAILURE(startSwitcher(true));
    ASSERT_FALSE(QFile::exists(home() + u"/vazodado.ini"_s));
    ASSERT_NO_FATAL_FAILURE(startBare());

    const QJsonObject box = waitForMessage(u"Configuration Error"_s,
        u"System Not Yet Configured.\nPlease specify a User name and Password then set the\nVEQ "
        u"hubrix location and destination to be controlled"_s);
    expectCentred(box);
    shot(u"not-configured"_s);
    ASSERT_NO_FATAL_FAILURE(answer(u"OK"_s));

    // The first user name and password: no way out but OK, the user name first.
    const QString login = u"LoginForm"_s;
    ASSERT_SEEN(s.window(login).value(u"active"_s).toBool() && s.focus() == u"txtUserName"_s);
    EXPECT_FALSE(enabledIn(seen(), login, u"cmdCancel"_s));
    expectCentred(seen().window(login));
    desk.key(u"a"_s, {u"ctrl"_s});
    desk.type(u"chief"_s);
    desk.key(u"Tab"_s);
    ASSERT_SEEN(s.focus() == u"txtPassword"_s);
    desk.type(u"pw"_s);
    desk.key(u"Return"_s);

    // The setup screen: TCP/IP mode needs no verified directory.
    const QString setup = u"SetupForm"_s;
    ASSERT_SEEN(s.window(setup).value(u"active"_s).toBool() && !isOpen(s, login));
    Seen s = seen();
    expectCentred(s.window(setup));
    EXPECT_TRUE(checkedIn(s, setup, u"optFile"_s));
    EXPECT_FALSE(enabledIn(s, setup, u"cmdOk"_s));
    ASSERT_NO_FATAL_FAILURE(choose(setup, u"optTCPIP"_s));
    ASSERT_SEEN(checkedIn(s, setup, u"optTCPIP"_s) && enabledIn(s, setup, u"cmdOk"_s)
        && !enabledIn(s, setup, u"cmdVerifyServer"_s)
        && textIn(s, setup, u"cmdChangeOptions"_s) == u"Change IP O&ptions"_s);

    // The link options for TCP/IP: the emulator's address and port.
    const QString options = u"LinkOptionsForm"_s;
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdChangeOptions"_s));
    ASSERT_SEEN(s.window(options).value(u"active"_s).toBool() && shownIn(s, options, u"txtIP"_s));
    s = seen();
    EXPECT_TEXT(textIn(s, options, u"lblRefresh"_s), u"Poll Rate"_s);
    EXPECT_TEXT(textIn(s, options, u"txtIpPort"_s), u"1250"_s);
    expectCentred(s.window(options), setup);
    ASSERT_NO_FATAL_FAILURE(typeInto(options, u"txtIP"_s, u"127.0.0.1"_s));
    ASSERT_NO_FATAL_FAILURE(typeInto(options, u"txtIpPort"_s, QString::number(sim.port())));
    ASSERT_SEEN(textIn(s, options, u"txtIP"_s) == u"127.0.0.1"_s
        && textIn(s, options, u"txtIpPort"_s) == QString::number(sim.port()));
    shot(u"options"_s);
    ASSERT_NO_FATAL_FAILURE(click(options, u"cmdOk"_s));
    ASSERT_SEEN(!isOpen(s, options) && s.window(setup).value(u"active"_s).toBool());

    // OK: the panel connects and shows the switcher.
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdOk"_s));
    ASSERT_SEEN(!isOpen(s, setup) && s.window(u"MainWindowForm"_s).value(u"active"_s).toBool()
            && s.text(u"lblCurrentInput_0"_s).trimmed() == u"CAM 1"_s
            && caption(s, 0) == u"[001] PGM"_s,
        10000);
    shot(u"connected"_s);
    const Ini written = ini();
    EXPECT_TEXT(written[u"SETUP"_s][u"TCP/IP Mode"_s], u"Yes"_s);
    EXPECT_TEXT(written[u"TCP/IP"_s][u"IP Address"_s], u"127.0.0.1"_s);
    EXPECT_TEXT(written[u"TCP/IP"_s][u"IP Port"_s], QString::number(sim.port()));
    EXPECT_TEXT(written[u"SECURITY"_s][u"User Name"_s], u"chief"_s);
    EXPECT_TEXT(written[u"SECURITY"_s][u"Password"_s], u"qy"_s);

    // One connection, and it stays: give a second connect or a drop time to show.
    panel->settle(2500);
    EXPECT_EQ(sim.count(u" connected from "_s), 1) << sim.output().toStdString();
    EXPECT_EQ(sim.count(u" disconnected"_s), 0) << sim.output().toStdString();
}

} // namespace

namespace {

// Once the screen has put a change in force, Escape and the window's close button leave it
// open: only OK leaves, and writes the change. Cancel is off and says why.
TEST_F(SetupDesktop, AfterARemovalOnlyOkLeaves)
{
    ASSERT_NO_FATAL_FAILURE(startTwoPanels());
    ASSERT_NO_FATAL_FAILURE(openSetup());
    const QString setup = u"SetupForm"_s;
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdVerifyServer"_s));
    waitForMessage(u"Server Location Verified"_s,
        u"VEQ Hubrix location has been verified.\nYou may now select the output panel\nto be "
        u"changed and set the Stay on Top option"_s);
    desk.key(u"Return"_s);
    ASSERT_SEEN(messageBox(s).isEmpty() && enabledIn(s, setup, u"CmdRemove"_s));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"CmdRemove"_s));
    waitForMessage(u"Remove an output?"_s,
        u"You are about to remove an output control.  Press Ok to proceed"_s);
    ASSERT_NO_FATAL_FAILURE(answer(u"OK"_s));
    ASSERT_SEEN(messageBox(s).isEmpty() && !enabledIn(s, setup, u"cmdCancel"_s)
        && s.window(setup).value(u"active"_s).toBool());
    EXPECT_TRUE(in(seen(), setup, u"cmdCancel"_s)
                    .value(u"toolTip"_s)
                    .toString()
                    .contains(u"only OK keeps them"_s));
    desk.key(u"Escape"_s);
    pause(300);
    ASSERT_TRUE(isOpen(seen(), setup)) << "Escape left the screen with a change in force";
    desk.key(u"F4"_s, {u"alt"_s});
    pause(300);
    ASSERT_TRUE(isOpen(seen(), setup)) << "the close button left it";
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdOk"_s));
    ASSERT_SEEN(!isOpen(s, setup));
    QFile ini(dir.filePath(u"home/vazodado.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Display=1"));
}

// The link options set for TCP/IP, then the setup screen cancelled: the panel stays on its server
// in file mode, and TAKE still reaches the switcher.
TEST_F(SetupDesktop, CancelAfterTheLinkOptionsLeavesTheLinkAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(startTwoPanels());
    const QString title = seen().window(u"MainWindowForm"_s).value(u"title"_s).toString();
    const QByteArray before = iniBytes();
    ASSERT_NO_FATAL_FAILURE(openSetup());
    const QString setup = u"SetupForm"_s;
    const QString options = u"LinkOptionsForm"_s;
    ASSERT_NO_FATAL_FAILURE(choose(setup, u"optTCPIP"_s));
    ASSERT_SEEN(checkedIn(s, setup, u"optTCPIP"_s));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdChangeOptions"_s));
    ASSERT_SEEN(s.window(options).value(u"active"_s).toBool() && shownIn(s, options, u"txtIP"_s));
    ASSERT_NO_FATAL_FAILURE(typeInto(options, u"txtIP"_s, u"127.0.0.1"_s));
    ASSERT_SEEN(textIn(s, options, u"txtIP"_s) == u"127.0.0.1"_s);
    ASSERT_NO_FATAL_FAILURE(click(options, u"cmdOk"_s));
    ASSERT_SEEN(!isOpen(s, options) && s.window(setup).value(u"active"_s).toBool());
    // The poll goes on meanwhile, at the poll period just given.
    pause(2500);
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdCancel"_s));
    ASSERT_SEEN(!isOpen(s, setup) && s.window(u"MainWindowForm"_s).value(u"active"_s).toBool());

    Seen s = panel->settle(500);
    EXPECT_TEXT(s.window(u"MainWindowForm"_s).value(u"title"_s).toString(), title);
    EXPECT_TEXT(caption(s, 0), u"[001] PGM"_s);
    ASSERT_NO_FATAL_FAILURE(chooseByMouse(0, u"VTR 1"_s));
    const int takes = takeCount();
    clickOn(u"cmdTake_0"_s);
    EXPECT_TRUE(takeArrives(takes, 0, 4));
    ASSERT_SEEN(s.text(u"lblCurrentInput_0"_s).trimmed() == u"VTR 1"_s);
    EXPECT_EQ(iniBytes().toStdString(), before.toStdString());
}

// OK gives the setup window the stay-on-top choice at once: an OK that finds no server files
// leaves the screen open, now above other windows, its messages in front of it.
TEST_F(SetupDesktop, OkGivesTheSetupScreenTheChosenLayer)
{
    ASSERT_NO_FATAL_FAILURE(startTwoPanels());
    // Names but no crosspoints: Verify passes, OK cannot read the server's files.
    const QString namesOnly = dir.filePath(u"names-only"_s);
    ASSERT_TRUE(QDir().mkpath(namesOnly));
    ASSERT_TRUE(QFile::copy(serverDir + u"/lalpha.ndf"_s, namesOnly + u"/lalpha.ndf"_s));
    ASSERT_NO_FATAL_FAILURE(openSetup());
    const QString setup = u"SetupForm"_s;
    const quint64 id = seen().window(setup).value(u"winId"_s).toString().toULongLong();
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(desk.keptAbove(id));

    ASSERT_NO_FATAL_FAILURE(typeInto(setup, u"txtDirectory"_s, namesOnly));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdVerifyServer"_s));
    waitForMessage(u"Server Location Verified"_s,
        u"VEQ Hubrix location has been verified.\nYou may now select the output panel\nto be "
        u"changed and set the Stay on Top option"_s);
    ASSERT_NO_FATAL_FAILURE(answer(u"OK"_s));
    ASSERT_SEEN(enabledIn(s, setup, u"chkStayOnTop"_s) && !checkedIn(s, setup, u"chkStayOnTop"_s));
    ASSERT_NO_FATAL_FAILURE(choose(setup, u"chkStayOnTop"_s));
    ASSERT_SEEN(checkedIn(s, setup, u"chkStayOnTop"_s));
    EXPECT_FALSE(desk.keptAbove(id)) << "before OK";

    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdOk"_s));
    waitForMessage(u"Error Reading File"_s, u"Error Reading Crosspoint Map Information File!"_s);
    ASSERT_NO_FATAL_FAILURE(answer(u"OK"_s, true));
    ASSERT_SEEN(messageText(messageBox(s)) == u"Error Reading Server Information Files"_s);
    waitForMessage(u"Error Reading File"_s, u"Error Reading Server Information Files"_s);
    ASSERT_NO_FATAL_FAILURE(answer(u"OK"_s));
    ASSERT_SEEN(s.window(setup).value(u"active"_s).toBool() && enabledIn(s, setup, u"cmdCancel"_s));
    EXPECT_EQ(seen().window(setup).value(u"winId"_s).toString().toULongLong(), id)
        << "the window was made anew";
    EXPECT_TRUE(desk.keptAbove(id));
    ASSERT_NO_FATAL_FAILURE(click(setup, u"cmdCancel"_s));
    ASSERT_SEEN(!isOpen(s, setup));
}

} // namespace
