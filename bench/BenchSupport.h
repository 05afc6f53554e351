#pragma once

// What the benchmarks share: generated switchers with their data files, and a main window
// with its display panels bound to them.

#include "filelink/FileLink.h"
#include "model/Operator.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "tcplink/SwitcherSocket.h"
#include "tcplink/TcpLink.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace bench {

// A generated switcher and its network data files: the bytes in memory and the same files in
// a directory of their own. One source in eight is inhibited for every destination.
struct Switcher
{
    int sources = 0;
    int destinations = 0;
    bool extended = false;
    QByteArray alpha;
    QByteArray xptmap;
    QByteArray inhibits;
    QByteArray status;
    QString dir; // ends with '/'
};

// Made on first use and kept for the run. Extended files are of type 1301 (with an OFF
// source), plain ones of type 1201 with 256 channels.
const Switcher &switcher(int sources, int destinations, bool extended);

class QuietOperator : public Operator
{
public:
    Answer message(const QString &, const QString &, Icon, Buttons) override { return Answer::Ok; }
    void showModal(Window) override { }
    bool login(Login) override { return false; }
    void closeModal(Window) override { }
    void showHelp(const QString &) override { }
};

// A main window with `panels` Control panels, Hide Inhibits on, their destinations spread
// over the switcher, pointed at the switcher's directory; nothing read yet.
struct Panel
{
    Panel(const Switcher &s, int panels);

    Variables v;
    QuietOperator op;
    std::unique_ptr<MainWindowForm> form;
    int panels;
};

// A switcher as the server announces it over TCP/IP, type 1301: the frames of the whole
// link-up in one stream (switcher type, sources, destinations, salvo names, salvo events,
// crosspoint map), in the order the switcher emulator sends them.
struct TcpSwitcher
{
    int sources = 0;
    int destinations = 0;
    int salvos = 0;
    std::vector<QByteArray> sourceNames; // by channel, 8 bytes
    std::vector<int> routes; // source channel per destination; `sources` means OFF
    QByteArray linkUp;
};

// Made on first use and kept for the run. Destination o is on source (7 o) mod sources, every
// sixteenth destination off; every third salvo has a key.
const TcpSwitcher &tcpSwitcher(int sources, int destinations, int salvos);

// Takes whatever the panel writes and keeps only the count; hands the panel what a benchmark
// puts in `incoming`.
class SinkSocket : public SwitcherSocket
{
public:
    bool connectToHost(const QString &, quint16) override { return true; }
    bool write(const QByteArray &) override
    {
        ++writes;
        return connected;
    }
    QByteArray readAll() override
    {
        QByteArray all;
        all.swap(incoming);
        return all;
    }
    void close() override { connected = false; }
    bool isConnected() const override { return connected; }

    QByteArray incoming;
    bool connected = false;
    qint64 writes = 0;
};

// A main window in TCP/IP mode with a Control panel on each of `outputs`, connected, the
// server's LinkOk seen and the panel's request for the tables sent; nothing loaded yet.
struct TcpPanel
{
    explicit TcpPanel(const std::vector<int> &outputs);

    // Hands the panel the whole link-up in one read, then the poll tick that loads the panels.
    void linkUp(const TcpSwitcher &s);
    bool loaded() const { return v.bPanelsLoaded && form->session.tcpLink()->lInfoPending == 0; }

    Variables v;
    QuietOperator op;
    SinkSocket socket;
    std::unique_ptr<MainWindowForm> form;
};

// kB from a line of /proc/self/status ("VmRSS", "VmHWM"), or -1.
long statusKb(const char *field);

} // namespace bench
