#pragma once

// What the benchmarks share: generated switchers with their data files, and a main window
// with its display panels bound to them.

#include "model/Operator.h"
#include "model/Variables.h"
#include "panel/frmMain.h"

#include <QByteArray>
#include <QString>

#include <memory>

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
    std::unique_ptr<frmMain> form;
    int panels;
};

} // namespace bench
