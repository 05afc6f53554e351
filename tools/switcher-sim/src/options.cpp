#include "options.h"

#include <QCommandLineParser>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {

namespace {

std::optional<double> seconds(const QString &text, double min)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Up to a day keeps every timer interval inside an int of milliseconds.
    if (!ok || !std::isfinite(value) || value < min || value > 86400.0)
        return std::nullopt;
    return value;
}

std::optional<int> integer(const QString &text, int min, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace

OptionsResult parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Switcher emulator for the Orbisel panel in file mode.\n"
        "Keeps the network data files (.ndf) of a routing switcher in a directory, carries out\n"
        "the take requests that panels write there (xpt00001.wcf, xpt00002.wcf) and rewrites\n"
        "the crosspoint map after each take. Events go to stdout, errors to stderr, one line\n"
        "each. Stop it with Ctrl+C (SIGINT) or SIGTERM."_s);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption dir(
        u"dir"_s, u"Directory of the data files (required; created when missing)."_s, u"path"_s);
    const QCommandLineOption config(u"config"_s,
        u"Switcher description file (see README.md). Without it a switcher of --sources x "
        "--destinations is generated."_s,
        u"file"_s);
    const QCommandLineOption sources(
        u"sources"_s, u"Generated sources, 1 to 4096 (default 256)."_s, u"n"_s);
    const QCommandLineOption destinations(
        u"destinations"_s, u"Generated destinations, 1 to 4096 (default 256)."_s, u"n"_s);
    const QCommandLineOption extended(u"extended"_s,
        u"Write the extended files (lxptmap.ndf, lalpha.ndf, linhbt.ndf) instead of the plain "
        "256 x 256 ones (Xptmap.ndf, Alpha.ndf, Inhbt.ndf)."_s);
    const QCommandLineOption type(u"type"_s,
        u"Switcher type 1201 or 1301 (1301 has an OFF source; extended files only). Overrides "
        "the description file; default 1201."_s,
        u"type"_s);
    const QCommandLineOption statusDown(
        u"status-down"_s, u"Report the serial link to the switcher as down (status byte 0)."_s);
    const QCommandLineOption loseAfter(u"lose-after"_s,
        u"Play a lost server: remove the data files this many seconds after the start..."_s,
        u"s"_s);
    const QCommandLineOption loseFor(u"lose-for"_s,
        u"...and restore them after this many seconds (needs --lose-after)."_s, u"s"_s);
    const QCommandLineOption randomTakes(u"random-takes"_s,
        u"Make random takes of its own, this many per second (up to 1000)."_s, u"rate"_s);
    const QCommandLineOption seed(
        u"seed"_s, u"Seed of the random takes, to repeat a run."_s, u"n"_s);
    const QCommandLineOption poll(u"poll"_s,
        u"Look for take requests every this many milliseconds, 1 to 1000 (default %1)."_s.arg(
            CommandFileWatcher::kDefaultIntervalMs),
        u"ms"_s);
    const QCommandLineOption duration(
        u"duration"_s, u"Stop by itself after this many seconds."_s, u"s"_s);
    parser.addOptions({dir, config, sources, destinations, extended, type, statusDown, loseAfter,
        loseFor, randomTakes, seed, poll, duration});

    OptionsResult result;
    const auto fail = [&result](const QString &message) {
        result.action = OptionsResult::Action::Fail;
        result.text = message;
        return result;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        result.action = OptionsResult::Action::ShowHelp;
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = OptionsResult::Action::ShowVersion;
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(u"unexpected argument \"%1\""_s.arg(parser.positionalArguments().constFirst()));

    Options &o = result.options;
    o.settings.directory = parser.value(dir);
    if (o.settings.directory.isEmpty())
        return fail(u"--dir is required"_s);
    o.configPath = parser.value(config);
    if (parser.isSet(config) && (parser.isSet(sources) || parser.isSet(destinations)))
        return fail(
            u"--sources and --destinations are for a generated switcher, not with --config"_s);
    if (parser.isSet(sources)) {
        const auto n = integer(parser.value(sources), 1, kMaxChannels);
        if (!n)
            return fail(u"--sources takes a number from 1 to 4096"_s);
        o.sources = *n;
    }
    if (parser.isSet(destinations)) {
        const auto n = integer(parser.value(destinations), 1, kMaxChannels);
        if (!n)
            return fail(u"--destinations takes a number from 1 to 4096"_s);
        o.destinations = *n;
    }
    o.settings.variant = parser.isSet(extended) ? Variant::Extended : Variant::Plain;
    if (parser.isSet(type)) {
        const auto t = integer(parser.value(type), kTypeBasic, kTypeWithOff);
        if (!t || (*t != kTypeBasic && *t != kTypeWithOff))
            return fail(u"--type is 1201 or 1301"_s);
        o.type = t;
    }
    o.statusDown = parser.isSet(statusDown);
    if (parser.isSet(loseAfter) != parser.isSet(loseFor))
        return fail(u"--lose-after and --lose-for go together"_s);
    if (parser.isSet(loseAfter)) {
        o.settings.loseAfterSeconds = seconds(parser.value(loseAfter), 0.0);
        const auto spell = seconds(parser.value(loseFor), 0.0);
        if (!o.settings.loseAfterSeconds || !spell || *spell <= 0.0)
            return fail(
                u"--lose-after and --lose-for take seconds, up to 86400; --lose-for more than 0"_s);
        o.settings.loseForSeconds = *spell;
    }
    if (parser.isSet(randomTakes)) {
        const auto rate = seconds(parser.value(randomTakes), 0.0);
        if (!rate || *rate <= 0.0 || *rate > 1000.0)
            return fail(u"--random-takes takes a rate above 0 and up to 1000 per second"_s);
        o.settings.randomTakesPerSecond = rate;
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        const quint32 value = parser.value(seed).toUInt(&ok, 10);
        if (!ok)
            return fail(u"--seed takes a whole number from 0 to 4294967295"_s);
        o.settings.seed = value;
    }
    if (parser.isSet(poll)) {
        const auto ms = integer(parser.value(poll), 1, 1000);
        if (!ms)
            return fail(u"--poll takes milliseconds from 1 to 1000"_s);
        o.settings.pollIntervalMs = *ms;
    }
    if (parser.isSet(duration)) {
        o.settings.durationSeconds = seconds(parser.value(duration), 0.0);
        if (!o.settings.durationSeconds || *o.settings.durationSeconds <= 0.0)
            return fail(u"--duration takes seconds above 0, up to 86400"_s);
    }
    result.action = OptionsResult::Action::Run;
    return result;
}

ParseResult switcherFor(const Options &options)
{
    ParseResult result;
    if (options.configPath.isEmpty()) {
        result.description = generateSwitcher(
            options.sources, options.destinations, options.type.value_or(kTypeBasic));
    } else {
        result = loadSwitcherFile(options.configPath);
        if (!result.description) {
            result.error = options.configPath + u": "_s + result.error;
            return result;
        }
        if (options.type)
            result.description->type = *options.type;
    }
    const QString problem = checkDescription(*result.description, options.settings.variant);
    if (!problem.isEmpty()) {
        result.description.reset();
        result.error = problem;
    }
    return result;
}

} // namespace switchersim
