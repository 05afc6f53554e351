#pragma once

// The desktop the tests drive: a virtual X server with a window manager, input sent through the
// X server as from a real mouse and keyboard, the real program and the switcher emulator as
// processes, and what the operator sees read out of the running program.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Xvfb, openbox and a session bus of its own (for the accessibility bus), for the whole run.
class Desktop
{
public:
    static Desktop &instance();
    bool start(QString *why);
    void stop();
    QString display() const { return m_display; }

    // Input through the XTEST extension: the server turns it into ordinary device events.
    void moveTo(QPoint p);
    void click(QPoint p, int button = 1);
    // The left button held down at `from`, moved to `to` in small steps, and let go there.
    void drag(QPoint from, QPoint to);
    // Notches of the wheel at p: negative away from the operator (up), positive towards.
    void wheel(QPoint p, int notches);
    // An X key name ("Return", "Escape", "Tab", "space", "Down", "F4", "a"), with modifiers
    // held down around it: "ctrl", "shift", "alt".
    void key(const QString &name, const QStringList &modifiers = {});
    void type(const QString &text);

    // The window's _NET_WM_STATE holds _NET_WM_STATE_ABOVE.
    bool keptAbove(quint64 window);
    // A picture of the whole screen, for the operator to look at afterwards.
    void screenshot(const QString &file);
    // How much of what the screen shows in the area has exactly this colour (0xRRGGBB): 0 to 1.
    double shareOf(const QRect &area, quint32 rgb);

private:
    void sync();
    QString m_display;
    QProcess m_server;
    QProcess m_windowManager;
    QProcess m_sessionBus;
    void *m_x = nullptr; // Display *
};

// One reading of what is on screen.
class Seen
{
public:
    Seen() = default;
    explicit Seen(QJsonObject all) : m_all(std::move(all)) { }
    bool valid() const { return !m_all.isEmpty(); }

    // The widget of that object name in any window on screen; an empty object when none.
    QJsonObject widget(const QString &name) const;
    QJsonObject window(const QString &name) const;
    // The top-level window whose title is `title`.
    QJsonObject windowTitled(const QString &title) const;
    QJsonArray windows() const { return m_all.value(QStringLiteral("windows")).toArray(); }
    // The widgets of a class in the window of that object name (or in every window).
    QList<QJsonObject> widgetsOf(const QString &className, const QString &window = {}) const;
    QString focus() const { return m_all.value(QStringLiteral("focus")).toString(); }
    QString modal() const { return m_all.value(QStringLiteral("modal")).toString(); }
    // The dropped-down list on screen, with its rows in sight.
    QJsonObject droppedList() const;

    bool shown(const QString &name) const;
    QString text(const QString &name) const;
    QByteArray dump() const;

private:
    QJsonObject m_all;
};

QRect rectOf(const QJsonObject &o, const char *key = "seen");
QPoint centreOf(const QJsonObject &o);
// The row of a list or view whose text, blanks trimmed, is `text`.
QJsonObject rowNamed(const QJsonObject &view, const QString &text);

// The switcher emulator as a process.
class Switcher
{
public:
    ~Switcher();
    // File half in `dir`, and the network half when `tcp`; `extra` more options.
    bool start(const QString &dir, bool tcp, const QStringList &extra, QString *why);
    int port() const { return m_port; }
    // Ends the emulator as a crash of the server would: its panels lose their connection.
    void stop();
    // Starts it again as it was started, on the same port.
    bool startAgain(QString *why);
    // Everything it printed so far.
    QString output();
    // The takes it carried out, as "destination <- source" channel pairs, in order.
    QList<QPair<int, int>> takes();
    int count(const QString &needle) { return output().count(needle); }

private:
    bool run(const QStringList &args, bool tcp, QString *why);
    QProcess m_process;
    QString m_out;
    int m_port = 0;
    QString m_dir;
    bool m_tcp = false;
    QStringList m_extra;
};

// The real program, started in a program directory of its own.
class Panel
{
public:
    explicit Panel(const QString &home);
    ~Panel();
    bool start(QString *why);
    void stop();
    // Set in the program's environment before it starts.
    void setEnvironment(const QString &name, const QString &value) { m_extra.insert(name, value); }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString home() const { return m_home; }
    QByteArray errors();

    Seen read();
    // Reads until the condition holds, for up to `ms`; the last reading.
    Seen until(const std::function<bool(const Seen &)> &condition, int ms = 5000);
    // Lets the program work through what was sent, then reads.
    Seen settle(int ms = 300);

private:
    QString m_home;
    QString m_socket;
    QProcess m_process;
    QProcessEnvironment m_extra;
};

// A vazodado.ini in the program's own form.
struct PanelConfig
{
    struct Output
    {
        int output = 1; // as the operator counts
        bool control = true;
        bool hideInhibits = false;
        bool presetExchange = false;
    };
    bool tcp = false;
    QString serverPath;
    int port = 1250;
    bool stayOnTop = false;
    int fileTimeOut = 50; // seconds, file mode
    QString user = QStringLiteral("op");
    int top = 1500, left = 1500, width = 8775, height = 6000;
    QList<Output> outputs;
    QByteArray text() const;
};

// Waits in the event loop, so that the processes' output keeps coming in.
void pause(int ms);
