#pragma once

#include "emulator.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace switchersim {

struct Options
{
    EmulatorSettings settings;
    QString configPath;
    int sources = kPlainChannels;
    int destinations = kPlainChannels;
    std::optional<int> type;
    bool statusDown = false;
};

struct OptionsResult
{
    enum class Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Action::Fail;
    Options options;
    QString text; // help or version text, or the error
};

// arguments[0] is the program name.
OptionsResult parseOptions(const QStringList &arguments);

// The switcher to serve: from the description file or generated, with the type option applied
// and checked against the chosen files.
ParseResult switcherFor(const Options &options);

} // namespace switchersim
