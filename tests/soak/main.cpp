// The soak: the real panel against the switcher emulator under chaos, for a long time.
//
//   orbisel_soak --mode file|tcp [--minutes M] [--seed N] [--work DIR]
//
// Prints a summary and exits with 0 when every check passed, 1 when one failed, 2 for a bad
// command line.

#include "Soak.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // No display is needed; the windows are drawn all the same.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Runs the panel against the switcher emulator under chaos and checks that it keeps up."_s);
    parser.addHelpOption();
    const QCommandLineOption mode(u"mode"_s, u"Link mode: file or tcp."_s, u"mode"_s);
    const QCommandLineOption minutes(
        u"minutes"_s, u"Length of the run, calm included (default 30)."_s, u"m"_s, u"30"_s);
    const QCommandLineOption seed(
        u"seed"_s, u"Seed of everything random (default 1)."_s, u"n"_s, u"1"_s);
    const QCommandLineOption work(u"work"_s,
        u"Work directory, emptied first (default: soak-MODE in the current directory)."_s,
        u"dir"_s);
    parser.addOptions({mode, minutes, seed, work});
    parser.process(app);

    soak::Settings s;
    const QString m = parser.value(mode);
    bool minutesOk = false;
    bool seedOk = false;
    s.minutes = parser.value(minutes).toDouble(&minutesOk);
    s.seed = parser.value(seed).toUInt(&seedOk);
    if ((m != u"file" && m != u"tcp") || !minutesOk || s.minutes < 1 || s.minutes > 24 * 60
        || !seedOk) {
        std::fputs("orbisel_soak: --mode file|tcp, --minutes from 1 to 1440, --seed a whole "
                   "number\n",
            stderr);
        return 2;
    }
    s.tcp = m == u"tcp";
    s.workDir = QDir(parser.isSet(work) ? parser.value(work) : u"soak-"_s + m).absolutePath();
    s.simulator = QStringLiteral(ORBISEL_SIM);
    // Short runs calm down sooner, so that most of the run is chaos.
    s.settleSeconds = std::min(30.0, s.minutes * 60 / 4);

    soak::Run run(s);
    return run.exec() ? 0 : 1;
}
