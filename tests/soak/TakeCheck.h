#pragma once

// The operator's takes against the emulator's log: every take must have ended, and the way it
// ended must agree with what the emulator carried out, and when. What counts as agreement is
// written down in TakeCheck.cpp.

#include "panel/TakeTracker.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace soak {

// Wall-clock milliseconds since the epoch, the clock both the emulator's log and the tracker's
// records (`wallMs`) carry.
struct Span
{
    qint64 begin = 0;
    qint64 end = 0;
};

// What the emulator logged that bears on the panel's takes.
struct SimLog
{
    struct Take
    {
        qint64 at = 0;
        int output = -1;
        int source = -1;
        bool fromPanel = false; // a take the panel asked for, not a random take or a salvo
        QString origin;
    };
    std::vector<Take> takes; // every take it carried out, in the order logged
    struct Refusal
    {
        qint64 at = 0;
        int output = -1;
        int source = -1;
    };
    std::vector<Refusal> refused; // takes of the panel it refused
    // Spans in which an answer could not reach the panel: no connection, nothing going out, a
    // fresh map asked for and not yet sent, the data files gone.
    std::vector<Span> deaf;
    int lines = 0;
};

// Reads the soak's copy of the emulator's output. Its lines carry the time of day only: the
// date is that of `start`, moved on when the time runs back across midnight.
std::optional<SimLog> readSimLog(
    const QString &path, const QDateTime &start, bool tcp, QString *error);

struct TakeCheckInput
{
    bool tcp = false;
    int sources = 0; // destination d starts on source d mod sources
    std::vector<TakeTracker::Record> takes; // the operator's, by id
    SimLog log;
    std::vector<Span> stalls; // the panel's event loop did not turn
    qint64 startWallMs = 0; // for the times in the stories
};

struct TakeVerdict
{
    int checked = 0;
    QMap<QString, int> counts; // how the takes ended, as the log explains it
    QStringList disagreements; // each with the take's story, lines joined by '\n'
};

TakeVerdict checkTakes(const TakeCheckInput &in);

} // namespace soak
