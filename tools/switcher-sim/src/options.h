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
    std::optional<int> salvos; // generated salvos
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

// The switcher to serve: from the description file or generated, with the type and salvo
// options applied and checked against the chosen files and the ties.
ParseResult switcherFor(const Options &options);

} // namespace switchersim
