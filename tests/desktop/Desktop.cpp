/*
 * Builds a private X desktop for end-to-end tests and drives it as a user would. Desktop::start
 * brings up a virtual X server, a window manager and a session bus in that order. It exports
 * DISPLAY and DBUS_SESSION_BUS_ADDRESS so that processes started afterwards join them, and stop()
 * tears them down in reverse. Input is faked through XTEST on one display connection. Panel starts
 * the program under test on that display and polls its readout socket for a JSON snapshot, which
 * Seen searches by name, class or title; Switcher runs the emulator and parses its console output.
 */
#include "Desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
// clang-format off
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

using namespace Qt::StringLiterals;

namespace {

Display *dpy(void *x)
{
    return static_cast<Display *>(x);
}

bool hasProperty(Display *d, const char *name)
{
    // True asks for an existing atom only: if nobody has interned the name, no window can carry
    // the property.
    const Atom atom = XInternAtom(d, name, True);
    if (atom == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // One 32-bit item is enough, since only whether the root window has the property matters; type
    // stays None when it is absent.
    const int rc = XGetWindowProperty(d, DefaultRootWindow(d), atom, 0, 1, False, AnyPropertyType,
        &type, &format, &items, &after, &data);
    if (data)
        XFree(data);
    return rc == Success && type != None;
}

} // namespace

void pause(int ms)
{
    // Keeps this process's event loop running while waiting, in slices of up to 10 ms plus a 5 ms
    // sleep, so the test process still handles its own events during a pause.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

Desktop &Desktop::instance()
{
    // One desktop per test process, created on first use.
    static Desktop desktop;
    return desktop;
}

bool Desktop::start(QString *why)
{
    // A display number nobody holds.
    int n = 90;
    // Skips any display number with a lock file or socket. For example, with :90 and :91 taken the
    // server gets :92.
    while (
        QFile::exists(u"/tmp/.X%1-lock"_s.arg(n)) || QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(n)))
        ++n;
    m_display = u":"_s + QString::number(n);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -noreset keeps the server up when its last client leaves, and no TCP listener is opened.
    m_server.start(u"Xvfb"_s,
        {m_display, u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s, u"tcp"_s,
            u"-noreset"_s});
    if (!m_server.waitForStarted(5000)) {
        *why = u"Xvfb does not start: "_s + m_server.errorString();
        return false;
    }
    // One 10 s budget covers the display, the window manager and the bus address, so time spent on
    // one step leaves less for the next.
    QDeadlineTimer deadline(10000);
    const QByteArray name = m_display.toLatin1();
    while (!m_x && !deadline.hasExpired()) {
        m_x = XOpenDisplay(name.constData());
        if (!m_x)
            QThread::msleep(50);
    }
    if (!m_x) {
        *why = u"no display "_s + m_display;
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    // Every click, key and motion below is faked through XTEST, so without it nothing could be
    // driven.
    if (!XTestQueryExtension(dpy(m_x), &event, &error, &major, &minor)) {
        *why = u"the X server has no XTEST"_s;
        return false;
    }
    // Set before the window manager starts, so it and every process started later inherit this
    // display.
    qputenv("DISPLAY", name);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(u"openbox"_s, {u"--sm-disable"_s});
    if (!m_windowManager.waitForStarted(5000)) {
        *why = u"openbox does not start: "_s + m_windowManager.errorString();
        return false;
    }
    // The window manager sets this root property once it manages the screen; waiting for it keeps
    // later windows from appearing before anything manages them.
    while (!hasProperty(dpy(m_x), "_NET_SUPPORTING_WM_CHECK") && !deadline.hasExpired())
        QThread::msleep(50);
    if (!hasProperty(dpy(m_x), "_NET_SUPPORTING_WM_CHECK")) {
        *why = u"openbox did not take the screen"_s;
        return false;
    }
    // A session bus of this desktop's own: assistive technology finds the program through it.
    m_sessionBus.start(u"dbus-daemon"_s,
        {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s});
    if (!m_sessionBus.waitForStarted(5000)) {
        *why = u"dbus-daemon does not start: "_s + m_sessionBus.errorString();
        return false;
    }
    QByteArray address;
    // With --print-address=1 the daemon writes its address on standard output, ending in a
    // newline; partial reads accumulate until that newline arrives.
    while (!address.contains('\n') && !deadline.hasExpired()) {
        m_sessionBus.waitForReadyRead(100);
        address += m_sessionBus.readAllStandardOutput();
    }
    if (!address.contains('\n')) {
        *why = u"dbus-daemon gives no address"_s;
        return false;
    }
    // Trimmed of the newline; processes started after this reach this bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
    // The pointer starts in a corner where nothing is.
    moveTo(QPoint(1279, 1023));
    return true;
}

void Desktop::stop()
{
    if (m_x)
        XCloseDisplay(dpy(m_x));
    m_x = nullptr;
    // Closes the display connection first, then stops the processes in the reverse of their start
    // order. Each gets 3 s to exit after terminate() before it is killed.
    for (QProcess *p : {&m_sessionBus, &m_windowManager, &m_server}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
        }
    }
}

void Desktop::sync()
{
    // XSync flushes the request queue and waits until the server has handled it, so faked input
    // has reached the server before any pause that follows.
    XSync(dpy(m_x), False);
}

void Desktop::moveTo(QPoint p)
{
    // Screen -1 means the current screen; CurrentTime sends the event without delay.
    XTestFakeMotionEvent(dpy(m_x), -1, p.x(), p.y(), CurrentTime);
    sync();
}

void Desktop::click(QPoint p, int button)
{
    moveTo(p);
    // The toolkit sees the pointer arrive before the button goes down, as with a hand.
    pause(40);
    // The button is held down for 30 ms before release, and each transition is synced.
    XTestFakeButtonEvent(dpy(m_x), static_cast<unsigned>(button), True, CurrentTime);
    sync();
    pause(30);
    XTestFakeButtonEvent(dpy(m_x), static_cast<unsigned>(button), False, CurrentTime);
    sync();
}

void Desktop::drag(QPoint from, QPoint to)
{
    moveTo(from);
    pause(40);
    XTestFakeButtonEvent(dpy(m_x), 1, True, CurrentTime);
    sync();
    pause(40);
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i) {
        // Moves in ten steps. From (0,0) to (100,50), step 3 is (300,150)/10 = (30,15), and step
        // 10 lands exactly on `to`, where the button is released.
        moveTo(from + (to - from) * i / kSteps);
        pause(20);
    }
    XTestFakeButtonEvent(dpy(m_x), 1, False, CurrentTime);
    sync();
}

void Desktop::wheel(QPoint p, int notches)
{
    moveTo(p);
    pause(40);
    // X reports the wheel as buttons 4 and 5, so -3 gives three press-and-release pairs of button
    // 4.
    const unsigned button = notches < 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(dpy(m_x), button, True, CurrentTime);
        XTestFakeButtonEvent(dpy(m_x), button, False, CurrentTime);
        sync();
        pause(20);
    }
}

namespace {

KeyCode codeOf(Display *d, KeySym sym, bool *shifted)
{
    const KeyCode code = XKeysymToKeycode(d, sym);
    *shifted = code != 0 && XkbKeycodeToKeysym(d, code, 0, 0) != sym
        && XkbKeycodeToKeysym(d, code, 0, 1) == sym;
    return code;
}

} // namespace

void Desktop::key(const QString &name, const QStringList &modifiers)
{
    Display *d = dpy(m_x);
    // `name` is an X keysym name, such as "Return".
    const KeySym sym = XStringToKeysym(name.toLatin1().constData());
    bool shifted = false;
    const KeyCode code = codeOf(d, sym, &shifted);
    // A name with no keysym, or a keysym missing from the keyboard map, gives keycode 0; the test
    // gets a non-fatal failure and nothing is pressed.
    if (code == 0) {
        ADD_FAILURE_AT(__FILE__, __LINE__);
        return;
    }
    QList<KeyCode> held;
    for (const QString &m : modifiers) {
        // "ctrl" and "alt" map to the left-hand keys; any other modifier name is taken as Shift.
        const KeySym ms = m == u"ctrl"_s ? XK_Control_L : m == u"alt"_s ? XK_Alt_L : XK_Shift_L;
        held << XKeysymToKeycode(d, ms);
    }
    // Shift is added only once, even when the key needs it and the caller also asked for it.
    if (shifted && !modifiers.contains(u"shift"_s))
        held << XKeysymToKeycode(d, XK_Shift_L);
    // Modifiers go down in the given order, the key is tapped, then the modifiers come up in
    // reverse order.
    for (KeyCode m : held)
        XTestFakeKeyEvent(d, m, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        XTestFakeKeyEvent(d, *it, False, CurrentTime);
    sync();
    pause(30);
}

void Desktop::type(const QString &text)
{
    for (QChar c : text) {
        // Latin-1 characters are their own key names' symbols.
        const KeySym sym = c == u' ' ? XK_space : KeySym(c.unicode());
        const char *name = XKeysymToString(sym);
        key(QString::fromLatin1(name ? name : ""));
    }
}

bool Desktop::keptAbove(quint64 window)
{
    Display *d = dpy(m_x);
    // False creates the atoms if they are absent, so both lookups always give an atom; a window
    // without the state property yields false.
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    bool found = false;
    // Reads up to 64 atoms of the window's state list.
    if (XGetWindowProperty(d, static_cast<Window>(window), state, 0, 64, False, XA_ATOM, &type,
            &format, &items, &after, &data)
            == Success
        && data) {
        const auto *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < items; ++i)
            found = found || atoms[i] == above;
        XFree(data);
    }
    return found;
}

void Desktop::screenshot(const QString &file)
{
    // Writes the whole root window to `file` with the external import command; its exit status is
    // ignored.
    QProcess::execute(u"import"_s, {u"-display"_s, m_display, u"-window"_s, u"root"_s, file});
}

double Desktop::shareOf(const QRect &area, quint32 rgb)
{
    Display *d = dpy(m_x);
    const int screen = DefaultScreen(d);
    // Clipping to the screen keeps XGetImage within bounds; an area wholly off screen gives 0.
    const QRect r
        = area.intersected(QRect(0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)));
    if (r.isEmpty())
        return 0;
    XImage *image = XGetImage(d, DefaultRootWindow(d), r.x(), r.y(),
        static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    // Each channel by its mask, whatever order the server keeps them in.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return 0u;
        // Shifts mask and pixel together until the mask's lowest bit is set. For example, mask
        // 0xff00 and pixel 0x12345678 give 0x56.
        while (!(mask & 1)) {
            mask >>= 1;
            pixel >>= 1;
        }
        return static_cast<unsigned>(pixel & mask);
    };
    qint64 same = 0;
    for (int y = 0; y < r.height(); ++y) {
        for (int x = 0; x < r.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Rebuilds 0xRRGGBB from the three channels so the pixel compares directly with `rgb`.
            const quint32 seen = channel(pixel, image->red_mask) << 16
                | channel(pixel, image->green_mask) << 8 | channel(pixel, image->blue_mask);
            same += seen == rgb;
        }
    }
    XDestroyImage(image);
    // The share is matching pixels over all pixels of the clipped area, taken in 64 bits; for
    // example, 250 of 1000 gives 0.25.
    return double(same) / (qint64(r.width()) * r.height());
}

// --- what is on screen ---

QJsonObject Seen::widget(const QString &name) const
{
    // Windows are searched in readout order, with a window's own name checked before its widgets;
    // the first match wins.
    for (const QJsonValue &w : windows()) {
        const QJsonObject window = w.toObject();
        if (window.value(u"name"_s).toString() == name)
            return window;
        for (const QJsonValue &c : window.value(u"widgets"_s).toArray()) {
            if (c.toObject().value(u"name"_s).toString() == name)
                return c.toObject();
        }
    }
    return {};
}

QJsonObject Seen::window(const QString &name) const
{
    for (const QJsonValue &w : windows()) {
        if (w.toObject().value(u"name"_s).toString() == name)
            return w.toObject();
    }
    return {};
}

QJsonObject Seen::windowTitled(const QString &title) const
{
    for (const QJsonValue &w : windows()) {
        if (w.toObject().value(u"title"_s).toString() == title)
            return w.toObject();
    }
    return {};
}

QList<QJsonObject> Seen::widgetsOf(const QString &className, const QString &window) const
{
    QList<QJsonObject> out;
    for (const QJsonValue &w : windows()) {
        const QJsonObject top = w.toObject();
        // An empty window name searches every window, and a window itself is included when its
        // class matches.
        if (!window.isEmpty() && top.value(u"name"_s).toString() != window)
            continue;
        if (top.value(u"class"_s).toString() == className)
            out << top;
        for (const QJsonValue &c : top.value(u"widgets"_s).toArray()) {
            if (c.toObject().value(u"class"_s).toString() == className)
                out << c.toObject();
        }
    }
    return out;
}

QJsonObject Seen::droppedList() const
{
    for (const QJsonValue &w : windows()) {
        const QJsonObject top = w.toObject();
        // Only a combo box's popup container is considered; the list inside it is the child that
        // reports rows.
        if (top.value(u"class"_s).toString() != u"QComboBoxPrivateContainer"_s)
            continue;
        for (const QJsonValue &c : top.value(u"widgets"_s).toArray()) {
            if (c.toObject().contains(u"rows"_s))
                return c.toObject();
        }
    }
    return {};
}

bool Seen::shown(const QString &name) const
{
    // A widget missing from the snapshot gives an empty object, so it reads as not shown.
    return widget(name).value(u"visible"_s).toBool();
}

QString Seen::text(const QString &name) const
{
    // A missing widget reads as empty text.
    return widget(name).value(u"text"_s).toString();
}

QByteArray Seen::dump() const
{
    return QJsonDocument(m_all).toJson(QJsonDocument::Indented);
}

QRect rectOf(const QJsonObject &o, const char *key)
{
    const QJsonArray a = o.value(QLatin1String(key)).toArray();
    // Geometry is stored as [x, y, width, height]; any other shape gives a null rectangle.
    if (a.size() != 4)
        return {};
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

QPoint centreOf(const QJsonObject &o)
{
    return rectOf(o).center();
}

QJsonObject rowNamed(const QJsonObject &view, const QString &text)
{
    for (const QJsonValue &r : view.value(u"rows"_s).toArray()) {
        // Row text is trimmed before comparing, so padding in the list does not matter.
        if (r.toObject().value(u"text"_s).toString().trimmed() == text)
            return r.toObject();
    }
    return {};
}

// --- the emulator ---

Switcher::~Switcher()
{
    // Gives the emulator 3 s to exit before killing it.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
}

bool Switcher::start(const QString &dir, bool tcp, const QStringList &extra, QString *why)
{
    // Kept so that startAgain() can repeat the run with the same directory, mode and extra
    // arguments.
    m_dir = dir;
    m_tcp = tcp;
    m_extra = extra;
    QStringList args {u"--dir"_s, dir, u"--extended"_s};
    // In TCP mode port 0 is passed, and run() reads the port actually used back from the output.
    if (tcp)
        args << u"--tcp"_s << u"0"_s;
    return run(args + extra, tcp, why);
}

void Switcher::stop()
{
    // Collects the rest of the output before the kill, so it stays in m_out.
    output();
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool Switcher::startAgain(QString *why)
{
    QStringList args {u"--dir"_s, m_dir, u"--extended"_s};
    // Asks for the port the previous run reported, so the new run listens where the old one did.
    if (m_tcp)
        args << u"--tcp"_s << QString::number(m_port);
    // What it printed before stays; the new run's lines follow.
    const QString before = output();
    // Cleared so that the earlier run's " started: " line cannot end run()'s wait before the new
    // process is up.
    m_out.clear();
    const bool ok = run(args + m_extra, m_tcp, why);
    m_out = before + m_out;
    return ok;
}

bool Switcher::run(const QStringList &args, bool tcp, QString *why)
{
    // Standard error is merged into the output that run() and takes() parse.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(ORBISEL_SIM), args);
    if (!m_process.waitForStarted(5000)) {
        *why = m_process.errorString();
        return false;
    }
    const QRegularExpression listening(u"listening for panels on 127\\.0\\.0\\.1:(\\d+)"_s);
    QDeadlineTimer deadline(10000);
    // Polls the accumulated output for up to 10 s. In TCP mode the start line alone is not enough:
    // the listening port must also appear.
    while (!deadline.hasExpired()) {
        const QString out = output();
        if (out.contains(u" started: "_s)) {
            if (!tcp)
                return true;
            const auto m = listening.match(out);
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                return true;
            }
        }
        m_process.waitForReadyRead(50);
    }
    *why = u"the emulator did not start: "_s + output();
    return false;
}

QString Switcher::output()
{
    // Appends whatever arrived since the last call, so each call returns everything printed so
    // far.
    m_out += QString::fromUtf8(m_process.readAll());
    return m_out;
}

QList<QPair<int, int>> Switcher::takes()
{
    // Every take line in all output so far, oldest first, as (destination, source); "take
    // destination 3 ... <- source 7 " gives (3, 7).
    static const QRegularExpression take(u"take destination (\\d+) .* <- source (\\d+) "_s);
    QList<QPair<int, int>> out;
    for (auto it = take.globalMatch(output()); it.hasNext();) {
        const auto m = it.next();
        out << qMakePair(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return out;
}

// --- the program ---

Panel::Panel(const QString &home) : m_home(home), m_socket(home + u"/readout"_s) { }

Panel::~Panel()
{
    stop();
}

bool Panel::start(QString *why)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the program at its home directory and at the readout socket that read() polls.
    env.insert(u"ORBISEL_HOME"_s, m_home);
    env.insert(u"ORBISEL_READOUT"_s, m_socket);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"DISPLAY"_s, Desktop::instance().display());
    env.remove(u"WAYLAND_DISPLAY"_s);
    // One look on every machine: no desktop theme is asked for its settings.
    env.insert(u"QT_QPA_PLATFORMTHEME"_s, u"generic"_s);
    // Extra variables are inserted last, so they override any of the above.
    for (const QString &name : m_extra.keys())
        env.insert(name, m_extra.value(name));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(ORBISEL_PROGRAM), {});
    if (!m_process.waitForStarted(10000)) {
        *why = m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(15000);
    // Waits up to 15 s for a readout that parses. If running() turns false first, the loop ends
    // and the program's standard error becomes the reason.
    while (!deadline.hasExpired() && running()) {
        if (read().valid())
            return true;
        pause(50);
    }
    *why = u"the program shows nothing: "_s + QString::fromLocal8Bit(errors());
    return false;
}

void Panel::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The program gets 10 s to exit after terminate() before it is killed.
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

QByteArray Panel::errors()
{
    return m_process.readAllStandardError();
}

Seen Panel::read()
{
    QLocalSocket socket;
    socket.connectToServer(m_socket);
    // If no readout server answers within 1 s, a default Seen is returned.
    if (!socket.waitForConnected(1000))
        return {};
    QByteArray data;
    QDeadlineTimer deadline(5000);
    // The readout is complete when the program closes the connection; reading goes on until then,
    // or for at most 5 s.
    while (socket.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        data += socket.readAll();
    }
    data += socket.readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    // Incomplete or malformed data gives a default Seen rather than a partial one.
    return doc.isObject() ? Seen(doc.object()) : Seen();
}

Seen Panel::until(const std::function<bool(const Seen &)> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    Seen seen;
    // At least one read is made, even when ms is 0. On timeout the last snapshot is returned,
    // which may fail the condition or be invalid.
    do {
        seen = read();
        if (seen.valid() && condition(seen))
            return seen;
        pause(40);
    } while (!deadline.hasExpired());
    return seen;
}

Seen Panel::settle(int ms)
{
    // Waits the full time, then reads once whatever the program shows.
    pause(ms);
    return read();
}

// --- configuration ---

QByteArray PanelConfig::text() const
{
    const auto yesNo = [](bool b) {
        return QByteArray(b ? "Yes" : "No");
    };
    // Display holds the number of outputs, and the server path always gets a trailing slash.
    QByteArray ini = "[SETUP]\nTCP/IP Mode=" + yesNo(tcp) + "\n[SERVER]\nServer path="
        + serverPath.toUtf8() + "/\nRefresh Rate=100\nTime Out=" + QByteArray::number(fileTimeOut)
        + "\n[TCP/IP]\n" + "IP Address=127.0.0.1\nIP Port=" + QByteArray::number(port)
        + "\nIP Poll Period=1\nTime Out=5\nIP Password=\n[CONFIG]\nDisplay="
        + QByteArray::number(outputs.size()) + "\nStay On Top=" + yesNo(stayOnTop)
        + "\n[SECURITY]\nUser Name=" + user.toUtf8() + "\nPassword=\n[WINDOW POSITION]\nTop="
        + QByteArray::number(top) + "\nHeight=" + QByteArray::number(height)
        + "\nLeft=" + QByteArray::number(left) + "\nWidth=" + QByteArray::number(width) + "\n";
    // One section per output, numbered from 1, so outputs[0] is written as [OUTPUT1].
    for (int i = 0; i < outputs.size(); ++i) {
        const Output &o = outputs[i];
        ini += "[OUTPUT" + QByteArray::number(i + 1) + "]\nOutput=" + QByteArray::number(o.output)
            + "\nAllow control=" + yesNo(o.control) + "\nHide Inhibits=" + yesNo(o.hideInhibits)
            + "\nPreset Exhchange=" + yesNo(o.presetExchange) + "\n";
    }
    return ini;
}
