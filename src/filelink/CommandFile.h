#pragma once

#include <QString>

#include <functional>

// Asks the server for a route by writing a command file into its directory: "xpt00001.wcf"
// with two bytes when both channels are below 256, else "xpt00002.wcf" with two 16-bit
// little-endian numbers; input first in both. False when the file could not be written.
bool writeTakeCommand(const QString &serverPath, int input, int output);

// What became of a take's command file when the take was withdrawn.
enum class Withdrawal {
    Withdrawn, // it held that take and is gone: the server never saw it
    PickedUp, // no file: the server has taken it, its answer is still to come
    OtherTake, // it held another take, which is left to the server
    Failed, // bad arguments, no server directory, or the file could not be moved or read
};

// Withdraws the command file of that take unless the server has picked it up. The file is
// first moved aside under a name the server does not read, so the server either finds it
// whole before the move or not at all; another take found in it is put back unless a newer
// file has been written under its name meanwhile.
Withdrawal withdrawTakeCommand(const QString &serverPath, int input, int output);

// Run by a withdrawal while it holds the file aside, with the path it is held under, so that
// tests can act as the server or another panel at that moment.
class CommandFileTestHook
{
    friend class CommandFileRace;
    friend Withdrawal withdrawTakeCommand(const QString &serverPath, int input, int output);
    static std::function<void(const QString &asidePath)> &whileAside();
};
