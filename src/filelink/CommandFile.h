#pragma once

#include <QString>

// Asks the server for a route by writing a command file into its directory: "xpt00001.wcf"
// with two bytes when both channels are below 256, else "xpt00002.wcf" with two 16-bit
// little-endian numbers; input first in both. False when the file could not be written.
bool writeTakeCommand(const QString &serverPath, int input, int output);

// Removes the command file of that take if the server has not picked it up and it still holds
// that take; true when it was removed.
bool withdrawTakeCommand(const QString &serverPath, int input, int output);
