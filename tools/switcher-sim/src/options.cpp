/*
 * Turns the command-line arguments into an OptionsResult: show help, show version, fail with one
 * message, or run with filled-in Options. parseOptions checks each option's range and what it
 * depends on: file options need --dir, network options need --tcp, and paired options must come
 * together. It returns at the first problem it finds. switcherFor then builds the
 * SwitcherDescription, either generated or loaded from a file, applies --type and --salvos, and
 * validates the result against the chosen file variant and the TCP ties.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QHostAddress>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {

namespace {

// Accepts a decimal number of seconds from min up to 86400; NaN and infinities fail isfinite. With
// min 0, "0.5" gives 0.5, "-1" gives nothing and "1e6" gives nothing. A day is 86,400,000 ms, well
// inside an int. Also used for the --random-takes rate, which therefore passes this cap before its
// own 1000 check.
std::optional<double> seconds(const QString &text, double min)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Up to a day keeps every timer interval inside an int of milliseconds.
    if (!ok || !std::isfinite(value) || value < min || value > 86400.0)
        return std::nullopt;
    return value;
}

// Base 10 only, so "0x10" fails; text past the int range fails toInt's ok flag.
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
        u"Switcher emulator for the Orbisel panel, standing in for the switcher's server.\n"
        "File half (--dir): keeps the network data files (.ndf) of a routing switcher in a\n"
        "directory, carries out the take requests that panels write there (xpt00001.wcf,\n"
        "xpt00002.wcf) and rewrites the crosspoint map after each take.\n"
        "Network half (--tcp): serves panels over TCP with framed messages: answers and sends\n"
        "polls, sends names, maps and salvos on request, carries out takes and salvos and\n"
        "reports every change to every connected panel. Both halves may run together on one\n"
        "switcher. Events go to stdout, errors to stderr, one line each. Stop it with Ctrl+C\n"
        "(SIGINT) or SIGTERM."_s);
    // Both options are handled below, before any other check.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption dir(u"dir"_s,
        u"Directory of the data files (created when missing). Required unless --tcp is given."_s,
        u"path"_s);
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
        "256 x 256 ones (Xptmap.ndf, Alpha.ndf, Inhbt.ndf). Needs --dir."_s);
    const QCommandLineOption type(u"type"_s,
        u"Switcher type 1201 or 1301 (1301 has an OFF source; with --dir it needs --extended). "
        "Overrides the description file; default 1201."_s,
        u"type"_s);
    const QCommandLineOption statusDown(u"status-down"_s,
        u"Report the serial link to the switcher as down: status byte 0 in the files, polls "
        "over TCP answered with link down."_s);
    const QCommandLineOption loseAfter(u"lose-after"_s,
        u"Play a lost server: remove the data files this many seconds after the start "
        "(needs --dir)..."_s,
        u"s"_s);
    const QCommandLineOption loseFor(u"lose-for"_s,
        u"...and restore them after this many seconds (needs --lose-after)."_s, u"s"_s);
    const QCommandLineOption randomTakes(u"random-takes"_s,
        u"Make random takes of its own, this many per second (up to 1000)."_s, u"rate"_s);
    const QCommandLineOption seed(u"seed"_s,
        u"Seed of everything random (takes, bursts, split writes, garbage), to repeat a run."_s,
        u"n"_s);
    const QCommandLineOption poll(u"poll"_s,
        u"Look for take request files every this many milliseconds, 1 to 1000 (default %1). "
        "Needs --dir."_s.arg(CommandFileWatcher::kDefaultIntervalMs),
        u"ms"_s);
    const QCommandLineOption duration(
        u"duration"_s, u"Stop by itself after this many seconds."_s, u"s"_s);
    const QCommandLineOption salvos(u"salvos"_s,
        u"Generate this many salvos, 0 to 999: \"SALVO 1\" and on, numbered from 0, 1 to 4 "
        "crosspoints each; every third has key (number mod 255) + 1. Not with salvo lines in "
        "--config."_s,
        u"n"_s);
    const QCommandLineOption tcp(u"tcp"_s,
        u"Serve panels over TCP on this port (the panel's default is 1250; 0 picks a free port, "
        "shown at start)."_s,
        u"port"_s);
    const QCommandLineOption listen(u"listen"_s,
        u"Address to listen on (default 127.0.0.1: this machine only). Needs --tcp."_s,
        u"address"_s);
    const QCommandLineOption password(u"password"_s,
        u"Ask every panel for this password right after it connects; nothing else is answered "
        "until it is given, and a wrong or empty answer closes the connection. 1 to 127 ASCII "
        "characters. Needs --tcp."_s,
        u"text"_s);
    const QCommandLineOption alphaStart(u"alpha-start"_s,
        u"Send every name table twice: first from this entry on (the entries before it blank), "
        "then complete. 0 to 4096. Needs --tcp."_s,
        u"n"_s);
    const QCommandLineOption taggedMap(u"tagged-map"_s,
        u"Send crosspoint maps with tagged 7-byte entries (kind 10) instead of plain 4-byte "
        "ones. Needs --tcp."_s);
    const QCommandLineOption ties(u"ties"_s,
        u"Show destination DEST as fed from destination OTHER (a tie) in the crosspoint maps, "
        "until a take changes DEST. Repeatable; implies --tagged-map. Needs --tcp."_s,
        u"dest:other"_s);
    const QCommandLineOption burst(u"burst"_s,
        u"With every take a panel asks for, make this many random takes too (1 to 1000) and "
        "report them all to each panel in one write. Needs --tcp."_s,
        u"n"_s);
    const QCommandLineOption splitWrites(u"split-writes"_s,
        u"Send everything to the panels in random pieces of 1 to 7 bytes, flushing after each. "
        "Needs --tcp."_s);
    const QCommandLineOption garbage(u"garbage"_s,
        u"Put random bytes with bit 7 clear, and now and then a frame start that never ends, "
        "between the frames sent to the panels. Needs --tcp."_s);
    const QCommandLineOption silentAfter(u"silent-after"_s,
        u"This many seconds after a panel connects, stop polling it and answering its polls; "
        "the connection stays open. Needs --tcp."_s,
        u"s"_s);
    const QCommandLineOption closeAfter(u"close-after"_s,
        u"Close each panel's connection this many seconds after it was made. Needs --tcp."_s,
        u"s"_s);
    const QCommandLineOption linkDownAfter(u"link-down-after"_s,
        u"This many seconds after a panel connects, answer its polls with link down..."_s, u"s"_s);
    const QCommandLineOption linkDownFor(u"link-down-for"_s,
        u"...for this many seconds, then with link OK again (needs --link-down-after)."_s, u"s"_s);
    const QCommandLineOption verbose(
        u"verbose"_s, u"Also print the polls both ways and every frame a panel sends."_s);
    const QCommandLineOption chaos(u"chaos"_s,
        u"Play a change or a fault at random, one every this many seconds on average: rename a "
        "channel, change inhibits, flap the status byte, carry out a salvo, lose the data files "
        "for a while, answer polls with link down for a while, fall silent for a while, close the "
        "connections, go away for a while, send garbage. Faults last 1 to 8 s."_s,
        u"s"_s);
    const QCommandLineOption chaosKinds(u"chaos-kinds"_s,
        u"The kinds --chaos picks from, separated by commas: rename, inhibit, status, salvo, "
        "lose (needs --dir), link-down, silent, close, restart, garbage (need --tcp). Default: "
        "every kind that fits."_s,
        u"list"_s);
    const QCommandLineOption calmAfter(u"calm-after"_s,
        u"This many seconds after the start, stop the chaos and the random takes and end every "
        "fault in progress: from then on only the panels change the switcher."_s,
        u"s"_s);
    const QCommandLineOption dump(u"dump"_s,
        u"Write the switcher as it stands (names, inhibits, routes, salvos) as a description file "
        "to this file on SIGUSR1 and when stopping."_s,
        u"file"_s);
    const QCommandLineOption dropTakes(u"drop-takes"_s,
        u"Receive the panels' takes (command files are picked up, frames read) and never carry "
        "them out, as a server whose switcher ignores them."_s);
    // Only options listed here are recognised; parse() reports any other as unknown.
    parser.addOptions({dropTakes, dir, config, sources, destinations, extended, type, statusDown,
        loseAfter, loseFor, randomTakes, seed, poll, duration, salvos, tcp, listen, password,
        alphaStart, taggedMap, ties, burst, splitWrites, garbage, silentAfter, closeAfter,
        linkDownAfter, linkDownFor, verbose, chaos, chaosKinds, calmAfter, dump});

    OptionsResult result;
    // Sets the action and message and returns a copy of result, so each caller returns straight
    // away and parsing ends at the first error.
    const auto fail = [&result](const QString &message) {
        result.action = OptionsResult::Action::Fail;
        result.text = message;
        return result;
    };
    // parse() fails on unknown options and on options that are missing their value.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Help and version come before every other check, so they work even alongside options that
    // would fail later. They do not work alongside options that parse() itself rejects.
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
    o.settings.dropTakes = parser.isSet(dropTakes);
    // With neither --dir nor --tcp there would be nothing to run.
    if (o.settings.directory.isEmpty() && !parser.isSet(tcp))
        return fail(u"--dir is required unless --tcp is given"_s);
    if (o.settings.directory.isEmpty()) {
        // The error names each option by its first name, for example "--extended is for the data
        // files and needs --dir".
        for (const QCommandLineOption *fileOption : {&extended, &loseAfter, &loseFor, &poll}) {
            if (parser.isSet(*fileOption))
                return fail(u"--%1 is for the data files and needs --dir"_s.arg(
                    fileOption->names().constFirst()));
        }
    }
    if (!parser.isSet(tcp)) {
        // Every option here only affects the TCP server.
        for (const QCommandLineOption *networkOption :
            {&listen, &password, &alphaStart, &taggedMap, &ties, &burst, &splitWrites, &garbage,
                &silentAfter, &closeAfter, &linkDownAfter, &linkDownFor, &verbose}) {
            if (parser.isSet(*networkOption))
                return fail(u"--%1 needs --tcp"_s.arg(networkOption->names().constFirst()));
        }
    }
    o.configPath = parser.value(config);
    // Counts are only for a generated switcher; a loaded file brings its own channels.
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
        // The range check alone would let through values such as 1250, so the equality test leaves
        // exactly 1201 or 1301.
        const auto t = integer(parser.value(type), kTypeBasic, kTypeWithOff);
        if (!t || (*t != kTypeBasic && *t != kTypeWithOff))
            return fail(u"--type is 1201 or 1301"_s);
        o.type = t;
    }
    o.statusDown = parser.isSet(statusDown);
    // Comparing the two isSet results rejects either option given alone.
    if (parser.isSet(loseAfter) != parser.isSet(loseFor))
        return fail(u"--lose-after and --lose-for go together"_s);
    if (parser.isSet(loseAfter)) {
        // --lose-after may be 0, meaning the files are removed at start, but the length of the
        // loss must be above 0.
        o.settings.loseAfterSeconds = seconds(parser.value(loseAfter), 0.0);
        const auto spell = seconds(parser.value(loseFor), 0.0);
        if (!o.settings.loseAfterSeconds || !spell || *spell <= 0.0)
            return fail(
                u"--lose-after and --lose-for take seconds, up to 86400; --lose-for more than 0"_s);
        o.settings.loseForSeconds = *spell;
    }
    if (parser.isSet(randomTakes)) {
        // "0" is rejected; "2.5" means two and a half takes per second.
        const auto rate = seconds(parser.value(randomTakes), 0.0);
        if (!rate || *rate <= 0.0 || *rate > 1000.0)
            return fail(u"--random-takes takes a rate above 0 and up to 1000 per second"_s);
        o.settings.randomTakesPerSecond = rate;
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        // toUInt fails for text outside the 32-bit unsigned range, so a seed is always 0 to
        // 4294967295.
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
    if (parser.isSet(salvos)) {
        // --salvos 0 still sets the optional, and switcherFor tests only whether it is set. So 0
        // still conflicts with salvos in a description file and still calls generateSalvos with 0.
        const auto n = integer(parser.value(salvos), 0, kMaxSalvos);
        if (!n)
            return fail(u"--salvos takes a number from 0 to %1"_s.arg(kMaxSalvos));
        o.salvos = n;
    }
    if (parser.isSet(chaos)) {
        o.settings.chaosSeconds = seconds(parser.value(chaos), 0.0);
        // The lower bound is 0.01 s, which is tighter than the 0 that seconds() allows.
        if (!o.settings.chaosSeconds || *o.settings.chaosSeconds < 0.01)
            return fail(u"--chaos takes seconds from 0.01 to 86400"_s);
    }
    if (parser.isSet(chaosKinds)) {
        if (!parser.isSet(chaos))
            return fail(u"--chaos-kinds needs --chaos"_s);
        // Empty parts are skipped and each word is trimmed, so "rename, ,salvo," reads as rename
        // and salvo. Repeated kinds are kept once. A value made only of commas leaves the list
        // empty and fails below.
        for (const QString &word : parser.value(chaosKinds).split(u',', Qt::SkipEmptyParts)) {
            const auto kind = chaosKindFromName(word.trimmed());
            if (!kind)
                return fail(u"--chaos-kinds: unknown kind \"%1\""_s.arg(word.trimmed()));
            // The message names --dir for the lose kind and --tcp for every other kind that does
            // not fit.
            if (!chaosKindFits(*kind, !o.settings.directory.isEmpty(), parser.isSet(tcp)))
                return fail(u"--chaos-kinds: %1 needs %2"_s.arg(
                    word.trimmed(), *kind == ChaosKind::Lose ? u"--dir"_s : u"--tcp"_s));
            if (!o.settings.chaosKinds.contains(*kind))
                o.settings.chaosKinds.append(*kind);
        }
        if (o.settings.chaosKinds.isEmpty())
            return fail(u"--chaos-kinds names no kind"_s);
    }
    if (parser.isSet(calmAfter)) {
        // Calming needs something to calm: chaos or random takes.
        if (!parser.isSet(chaos) && !parser.isSet(randomTakes))
            return fail(u"--calm-after needs --chaos or --random-takes"_s);
        o.settings.calmAfterSeconds = seconds(parser.value(calmAfter), 0.0);
        if (!o.settings.calmAfterSeconds)
            return fail(u"--calm-after takes seconds from 0 to 86400"_s);
    }
    o.settings.dumpPath = parser.value(dump);
    // Catches --dump given with an empty value.
    if (parser.isSet(dump) && o.settings.dumpPath.isEmpty())
        return fail(u"--dump needs a file name"_s);
    if (parser.isSet(tcp)) {
        // Port 0 is accepted here; the help text says it picks a free port.
        const auto port = integer(parser.value(tcp), 0, 65535);
        if (!port)
            return fail(u"--tcp takes a port from 0 to 65535"_s);
        ServerSettings server;
        server.port = quint16(*port);
        // setAddress fails on anything that is not a literal IPv4 or IPv6 address, host names
        // included.
        if (parser.isSet(listen) && !server.address.setAddress(parser.value(listen)))
            return fail(u"--listen takes an IP address, not \"%1\""_s.arg(parser.value(listen)));
        if (parser.isSet(password)) {
            server.password = parser.value(password);
            // Printable ASCII is 0x20 to 0x7E, space included. For such characters the QChar count
            // equals the byte count, so the 127 limit counts bytes.
            const bool ascii = std::all_of(server.password.cbegin(), server.password.cend(),
                [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
            if (server.password.isEmpty() || server.password.size() > 127 || !ascii)
                return fail(u"--password takes 1 to 127 printable ASCII characters"_s);
        }
        if (parser.isSet(alphaStart)) {
            server.alphaStart = integer(parser.value(alphaStart), 0, kMaxChannels);
            if (!server.alphaStart)
                return fail(u"--alpha-start takes an entry from 0 to %1"_s.arg(kMaxChannels));
        }
        server.taggedMap = parser.isSet(taggedMap);
        for (const QString &tie : parser.values(ties)) {
            // Needs exactly two parts: "5:3" is accepted, while "5" and "5:3:1" fail. Each channel
            // is checked only against 0 to 4095 here; switcherFor checks it against the real
            // destination count.
            const QStringList parts = tie.split(u':');
            const auto destination
                = parts.size() == 2 ? integer(parts[0], 0, kMaxChannels - 1) : std::nullopt;
            const auto feeder
                = parts.size() == 2 ? integer(parts[1], 0, kMaxChannels - 1) : std::nullopt;
            if (!destination || !feeder)
                return fail(u"--ties takes DEST:OTHER, two destination channels from 0 to %1, "
                            "not \"%2\""_s.arg(kMaxChannels - 1)
                                .arg(tie));
            server.ties.append({*destination, *feeder});
        }
        // A tie is carried as a tagged map entry, so any tie switches tagged maps on.
        if (!server.ties.isEmpty())
            server.taggedMap = true;
        if (parser.isSet(burst)) {
            const auto n = integer(parser.value(burst), 1, 1000);
            if (!n)
                return fail(u"--burst takes a number from 1 to 1000"_s);
            server.burst = *n;
        }
        server.splitWrites = parser.isSet(splitWrites);
        server.garbage = parser.isSet(garbage);
        if (parser.isSet(silentAfter)) {
            server.silentAfterSeconds = seconds(parser.value(silentAfter), 0.0);
            if (!server.silentAfterSeconds)
                return fail(u"--silent-after takes seconds from 0 to 86400"_s);
        }
        if (parser.isSet(closeAfter)) {
            server.closeAfterSeconds = seconds(parser.value(closeAfter), 0.0);
            if (!server.closeAfterSeconds)
                return fail(u"--close-after takes seconds from 0 to 86400"_s);
        }
        if (parser.isSet(linkDownAfter) != parser.isSet(linkDownFor))
            return fail(u"--link-down-after and --link-down-for go together"_s);
        if (parser.isSet(linkDownAfter)) {
            // --link-down-after may be 0, but the down spell must be above 0.
            server.linkDownAfterSeconds = seconds(parser.value(linkDownAfter), 0.0);
            const auto spell = seconds(parser.value(linkDownFor), 0.0);
            if (!server.linkDownAfterSeconds || !spell || *spell <= 0.0)
                return fail(u"--link-down-after and --link-down-for take seconds, up to 86400; "
                            "--link-down-for more than 0"_s);
            server.linkDownForSeconds = *spell;
        }
        server.verbose = parser.isSet(verbose);
        // Server settings exist only with --tcp; switcherFor uses their presence to decide whether
        // to check ties.
        o.settings.server = server;
    }
    result.action = OptionsResult::Action::Run;
    return result;
}

ParseResult switcherFor(const Options &options)
{
    ParseResult result;
    // Without --config the switcher is generated from the counts, and its type defaults to
    // kTypeBasic when --type is absent. With --config the file's own type stays unless --type
    // overrides it.
    if (options.configPath.isEmpty()) {
        result.description = generateSwitcher(
            options.sources, options.destinations, options.type.value_or(kTypeBasic));
    } else {
        result = loadSwitcherFile(options.configPath);
        if (!result.description) {
            // The error is prefixed with the path, for example "sw.txt: <error>".
            result.error = options.configPath + u": "_s + result.error;
            return result;
        }
        if (options.type)
            result.description->type = *options.type;
    }
    // From here on the description exists, whether generated or loaded.
    SwitcherDescription &d = *result.description;
    if (options.salvos) {
        // Generated salvos would mix with the file's own salvos, so the description is dropped and
        // an error is returned.
        if (!d.salvos.isEmpty()) {
            result.description.reset();
            result.error = u"--salvos generates salvos, but the description file has its own"_s;
            return result;
        }
        generateSalvos(d, *options.salvos);
    }
    // The variant is passed only when files are written, so the file layout limits apply only with
    // --dir.
    const std::optional<Variant> files = options.settings.directory.isEmpty()
        ? std::nullopt
        : std::optional<Variant>(options.settings.variant);
    QString problem = checkDescription(d, files);
    // Ties are checked only when the description itself passed and --tcp is set, against the real
    // destination count.
    if (problem.isEmpty() && options.settings.server)
        problem
            = ServerModule::checkTies(options.settings.server->ties, int(d.destinations.size()));
    // On any problem the description is reset, so main sees none and prints the error.
    if (!problem.isEmpty()) {
        result.description.reset();
        result.error = problem;
    }
    return result;
}

} // namespace switchersim
