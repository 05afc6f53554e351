#pragma once

#include <QString>

// The directory the program keeps its configuration and help file in: the one named by
// ORBISEL_HOME when that is set and not empty, else the executable's directory.
QString programDirectory();
