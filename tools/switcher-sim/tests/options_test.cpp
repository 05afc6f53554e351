/*
 * Checks parseOptions, which turns a command line into an OptionsResult holding Run with options,
 * Fail with an error text, or ShowHelp with the help text, and switcherFor, which turns parsed
 * options into a switcher description or an error. The cases cover defaults, every option of the
 * data-file half and of the network half, how the halves require each other, chaos settings, and
 * bad values, where only a fragment of each error message is compared. The switcherFor cases
 * always parse successfully first, because their checks need a description file or the switcher's
 * size, which parsing does not know.
 */
#include "options.h"
#include "testsupport.h"

#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {
namespace {

// parseOptions reads a full argument list whose first element is the program name, so one is put
// in front.
OptionsResult parse(QStringList arguments)
{
    arguments.prepend(u"switcher-sim"_s);
    return parseOptions(arguments);
}

TEST(Options, DefaultsNeedOnlyTheDirectory)
{
    // Only --dir is required; everything else falls back to a default.
    const OptionsResult r = parse({u"--dir"_s, u"/tmp/server"_s});
    ASSERT_EQ(r.action, OptionsResult::Action::Run) << r.text.toStdString();
    const Options &o = r.options;
    EXPECT_EQ(o.settings.directory, u"/tmp/server"_s);
    EXPECT_EQ(o.settings.variant, Variant::Plain);
    EXPECT_EQ(o.sources, 256);
    EXPECT_EQ(o.destinations, 256);
    // Unset optional values: with no --type, switcherFor picks 1201, as a later case shows.
    EXPECT_FALSE(o.type);
    EXPECT_FALSE(o.statusDown);
    EXPECT_FALSE(o.settings.loseAfterSeconds);
    EXPECT_FALSE(o.settings.randomTakesPerSecond);
    EXPECT_FALSE(o.settings.durationSeconds);
    // The poll interval is the only default here with a number, taken from the command-file
    // watcher's constant.
    EXPECT_EQ(o.settings.pollIntervalMs, CommandFileWatcher::kDefaultIntervalMs);
}

TEST(Options, EveryOptionIsTakenUp)
{
    // --dir=d shows that a value may follow an equals sign. The seed 4294967295, the largest
    // 32-bit unsigned value, is accepted, while -1 is refused below.
    const OptionsResult r = parse({u"--dir=d"_s, u"--extended"_s, u"--type"_s, u"1301"_s,
        u"--sources"_s, u"4096"_s, u"--destinations"_s, u"12"_s, u"--status-down"_s,
        u"--lose-after"_s, u"2"_s, u"--lose-for"_s, u"1.5"_s, u"--random-takes"_s, u"0.5"_s,
        u"--seed"_s, u"4294967295"_s, u"--poll"_s, u"50"_s, u"--duration"_s, u"10"_s});
    ASSERT_EQ(r.action, OptionsResult::Action::Run) << r.text.toStdString();
    const Options &o = r.options;
    EXPECT_EQ(o.settings.directory, u"d"_s);
    EXPECT_EQ(o.settings.variant, Variant::Extended);
    EXPECT_EQ(o.type, 1301);
    EXPECT_EQ(o.sources, 4096);
    EXPECT_EQ(o.destinations, 12);
    EXPECT_TRUE(o.statusDown);
    EXPECT_EQ(o.settings.loseAfterSeconds, 2.0);
    EXPECT_EQ(o.settings.loseForSeconds, 1.5);
    EXPECT_EQ(o.settings.randomTakesPerSecond, 0.5);
    EXPECT_EQ(o.settings.seed, 4294967295u);
    EXPECT_EQ(o.settings.pollIntervalMs, 50);
    EXPECT_EQ(o.settings.durationSeconds, 10.0);
}

TEST(Options, BadCommandLinesSayWhy)
{
    // Bounds shown here: --sources and --destinations run from 1 to 4096 and --type accepts only
    // 1201 or 1301. --config cannot be combined with --sources. --lose-after and --lose-for must
    // come together, with --lose-for above 0. --random-takes refuses 0, nan and 1001, and
    // --duration refuses 0 and inf.
    const QList<std::pair<QStringList, const char *>> cases {
        {{}, "--dir is required"},
        {{u"--dir"_s}, "Missing value after '--dir'"},
        {{u"--dir"_s, u"d"_s, u"--bogus"_s}, "Unknown option 'bogus'"},
        {{u"--dir"_s, u"d"_s, u"extra"_s}, "unexpected argument \"extra\""},
        {{u"--dir"_s, u"d"_s, u"--type"_s, u"1250"_s}, "--type is 1201 or 1301"},
        {{u"--dir"_s, u"d"_s, u"--sources"_s, u"0"_s}, "--sources takes a number from 1 to 4096"},
        {{u"--dir"_s, u"d"_s, u"--destinations"_s, u"4097"_s}, "--destinations takes"},
        {{u"--dir"_s, u"d"_s, u"--config"_s, u"f"_s, u"--sources"_s, u"3"_s}, "not with --config"},
        {{u"--dir"_s, u"d"_s, u"--lose-after"_s, u"3"_s}, "go together"},
        {{u"--dir"_s, u"d"_s, u"--lose-for"_s, u"3"_s}, "go together"},
        {{u"--dir"_s, u"d"_s, u"--lose-after"_s, u"3"_s, u"--lose-for"_s, u"0"_s},
            "--lose-for more than 0"},
        {{u"--dir"_s, u"d"_s, u"--lose-after"_s, u"-1"_s, u"--lose-for"_s, u"2"_s}, "take seconds"},
        {{u"--dir"_s, u"d"_s, u"--random-takes"_s, u"0"_s}, "--random-takes takes"},
        {{u"--dir"_s, u"d"_s, u"--random-takes"_s, u"nan"_s}, "--random-takes takes"},
        {{u"--dir"_s, u"d"_s, u"--random-takes"_s, u"1001"_s}, "--random-takes takes"},
        {{u"--dir"_s, u"d"_s, u"--seed"_s, u"-1"_s}, "--seed takes"},
        {{u"--dir"_s, u"d"_s, u"--poll"_s, u"0"_s}, "--poll takes"},
        {{u"--dir"_s, u"d"_s, u"--duration"_s, u"0"_s}, "--duration takes"},
        {{u"--dir"_s, u"d"_s, u"--duration"_s, u"inf"_s}, "--duration takes"},
    };
    // Each failure message carries the arguments of its case so the failing line can be found.
    for (const auto &[arguments, error] : cases) {
        const OptionsResult r = parse(arguments);
        // Every case must be refused outright rather than run with a warning.
        EXPECT_EQ(r.action, OptionsResult::Action::Fail) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(error)))
            << arguments.join(u' ').toStdString() << " -> " << r.text.toStdString();
    }
}

TEST(Options, HelpListsTheOptions)
{
    // Help is an action of its own; the text must name each option of the data-file half.
    const OptionsResult r = parse({u"--help"_s});
    ASSERT_EQ(r.action, OptionsResult::Action::ShowHelp);
    for (const char *option : {"--dir", "--config", "--extended", "--type", "--status-down",
             "--lose-after", "--lose-for", "--random-takes", "--duration", "--poll"})
        EXPECT_TRUE(r.text.contains(QLatin1StringView(option))) << option;
}

TEST(Options, NetworkHalfAlone)
{
    // The network half can run alone; the directory then stays empty and the data files are not
    // written.
    const OptionsResult r = parse({u"--tcp"_s, u"1250"_s});
    ASSERT_EQ(r.action, OptionsResult::Action::Run) << r.text.toStdString();
    const Options &o = r.options;
    EXPECT_EQ(o.settings.directory, QString());
    ASSERT_TRUE(o.settings.server);
    const ServerSettings &s = *o.settings.server;
    EXPECT_EQ(s.port, 1250);
    // By default the server listens on the IPv4 loopback only, with no password, no ties and a
    // burst of 0. Its poll interval of 1000 ms is separate from the data-file poll.
    EXPECT_EQ(s.address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(s.password, QString());
    EXPECT_FALSE(s.taggedMap);
    EXPECT_TRUE(s.ties.isEmpty());
    EXPECT_FALSE(s.alphaStart);
    EXPECT_EQ(s.burst, 0);
    EXPECT_FALSE(s.splitWrites);
    EXPECT_FALSE(s.garbage);
    EXPECT_FALSE(s.silentAfterSeconds);
    EXPECT_FALSE(s.closeAfterSeconds);
    EXPECT_FALSE(s.linkDownAfterSeconds);
    EXPECT_FALSE(s.verbose);
    EXPECT_EQ(s.pollIntervalMs, 1000);
    EXPECT_FALSE(o.salvos);

    // Without --tcp there is no network half.
    EXPECT_FALSE(parse({u"--dir"_s, u"d"_s}).options.settings.server);
}

TEST(Options, EveryNetworkOptionIsTakenUp)
{
    // Port 0 is accepted; the process tests use it and read back the chosen port. --ties may
    // repeat, each adding a pair in order. 4095:7 passes here because parsing does not know the
    // switcher size, and switcherFor checks ties later.
    const OptionsResult r = parse({u"--dir"_s, u"d"_s, u"--tcp"_s, u"0"_s, u"--listen"_s, u"::1"_s,
        u"--password"_s, u"open sesame"_s, u"--alpha-start"_s, u"3"_s, u"--ties"_s, u"2:0"_s,
        u"--ties"_s, u"4095:7"_s, u"--burst"_s, u"1000"_s, u"--split-writes"_s, u"--garbage"_s,
        u"--silent-after"_s, u"5"_s, u"--close-after"_s, u"7.5"_s, u"--link-down-after"_s, u"1"_s,
        u"--link-down-for"_s, u"2"_s, u"--verbose"_s, u"--salvos"_s, u"999"_s});
    ASSERT_EQ(r.action, OptionsResult::Action::Run) << r.text.toStdString();
    ASSERT_TRUE(r.options.settings.server);
    const ServerSettings &s = *r.options.settings.server;
    EXPECT_EQ(s.port, 0);
    // "::1" is parsed as the IPv6 loopback address.
    EXPECT_EQ(s.address, QHostAddress(QHostAddress::LocalHostIPv6));
    EXPECT_EQ(s.password, u"open sesame"_s);
    EXPECT_EQ(s.alphaStart, 3);
    EXPECT_TRUE(s.taggedMap); // ties need tags
    EXPECT_EQ(s.ties, (QList<std::pair<int, int>> {{2, 0}, {4095, 7}}));
    EXPECT_EQ(s.burst, 1000);
    EXPECT_TRUE(s.splitWrites);
    EXPECT_TRUE(s.garbage);
    EXPECT_EQ(s.silentAfterSeconds, 5.0);
    EXPECT_EQ(s.closeAfterSeconds, 7.5);
    EXPECT_EQ(s.linkDownAfterSeconds, 1.0);
    EXPECT_EQ(s.linkDownForSeconds, 2.0);
    EXPECT_TRUE(s.verbose);
    // 999 salvos are accepted, while 1000 is refused in the next case list.
    EXPECT_EQ(r.options.salvos, 999);

    // --tagged-map turns on the tagged map by itself, with no ties.
    const OptionsResult tagged = parse({u"--tcp"_s, u"1"_s, u"--tagged-map"_s});
    ASSERT_EQ(tagged.action, OptionsResult::Action::Run) << tagged.text.toStdString();
    EXPECT_TRUE(tagged.options.settings.server->taggedMap);
}

TEST(Options, BadNetworkCommandLinesSayWhy)
{
    // Data-file options given with only --tcp must name --dir, and network options given with only
    // --dir must name --tcp. --listen needs a literal IP address, so "localhost" fails. --password
    // refuses an empty string, 128 characters and a string holding é. Ports outside 0 to 65535, or
    // not a number, fail.
    const QList<std::pair<QStringList, const char *>> cases {
        {{u"--tcp"_s, u"65536"_s}, "--tcp takes a port"},
        {{u"--tcp"_s, u"-1"_s}, "--tcp takes a port"},
        {{u"--tcp"_s, u"x"_s}, "--tcp takes a port"},
        {{u"--tcp"_s, u"1"_s, u"--extended"_s}, "--extended is for the data files and needs --dir"},
        {{u"--tcp"_s, u"1"_s, u"--poll"_s, u"5"_s}, "--poll is for the data files"},
        {{u"--tcp"_s, u"1"_s, u"--lose-after"_s, u"1"_s, u"--lose-for"_s, u"1"_s}, "needs --dir"},
        {{u"--dir"_s, u"d"_s, u"--password"_s, u"x"_s}, "--password needs --tcp"},
        {{u"--dir"_s, u"d"_s, u"--split-writes"_s}, "--split-writes needs --tcp"},
        {{u"--dir"_s, u"d"_s, u"--ties"_s, u"1:2"_s}, "--ties needs --tcp"},
        {{u"--dir"_s, u"d"_s, u"--verbose"_s}, "--verbose needs --tcp"},
        {{u"--tcp"_s, u"1"_s, u"--listen"_s, u"localhost"_s}, "--listen takes an IP address"},
        {{u"--tcp"_s, u"1"_s, u"--password"_s, u""_s}, "--password takes 1 to 127"},
        {{u"--tcp"_s, u"1"_s, u"--password"_s, u"caf\u00E9"_s}, "--password takes 1 to 127"},
        {{u"--tcp"_s, u"1"_s, u"--password"_s, QString(128, u'x')}, "--password takes 1 to 127"},
        {{u"--tcp"_s, u"1"_s, u"--alpha-start"_s, u"4097"_s}, "--alpha-start takes"},
        {{u"--tcp"_s, u"1"_s, u"--ties"_s, u"1"_s}, "--ties takes DEST:OTHER"},
        {{u"--tcp"_s, u"1"_s, u"--ties"_s, u"1:x"_s}, "--ties takes DEST:OTHER"},
        {{u"--tcp"_s, u"1"_s, u"--burst"_s, u"0"_s}, "--burst takes"},
        {{u"--tcp"_s, u"1"_s, u"--silent-after"_s, u"-1"_s}, "--silent-after takes"},
        {{u"--tcp"_s, u"1"_s, u"--close-after"_s, u"nan"_s}, "--close-after takes"},
        {{u"--tcp"_s, u"1"_s, u"--link-down-after"_s, u"1"_s}, "go together"},
        {{u"--tcp"_s, u"1"_s, u"--link-down-after"_s, u"1"_s, u"--link-down-for"_s, u"0"_s},
            "--link-down-for more than 0"},
        {{u"--tcp"_s, u"1"_s, u"--salvos"_s, u"1000"_s}, "--salvos takes"},
    };
    for (const auto &[arguments, error] : cases) {
        const OptionsResult r = parse(arguments);
        EXPECT_EQ(r.action, OptionsResult::Action::Fail) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(error)))
            << arguments.join(u' ').toStdString() << " -> " << r.text.toStdString();
    }
}

TEST(Options, ChaosCalmAndDump)
{
    // Kinds are split on commas and spaces around them are dropped; the repeated "lose" appears
    // once, in the order of its first mention.
    const OptionsResult r
        = parse({u"--dir"_s, u"d"_s, u"--tcp"_s, u"0"_s, u"--chaos"_s, u"2.5"_s, u"--chaos-kinds"_s,
            u"lose, close,rename,lose"_s, u"--calm-after"_s, u"60"_s, u"--dump"_s, u"final.txt"_s});
    ASSERT_EQ(r.action, OptionsResult::Action::Run) << r.text.toStdString();
    const EmulatorSettings &s = r.options.settings;
    EXPECT_EQ(s.chaosSeconds, 2.5);
    EXPECT_EQ(
        s.chaosKinds, (QList<ChaosKind> {ChaosKind::Lose, ChaosKind::Close, ChaosKind::Rename}));
    EXPECT_EQ(s.calmAfterSeconds, 60.0);
    EXPECT_EQ(s.dumpPath, u"final.txt"_s);

    // Calm also ends the random takes alone.
    const OptionsResult takes
        = parse({u"--dir"_s, u"d"_s, u"--random-takes"_s, u"5"_s, u"--calm-after"_s, u"0"_s});
    // --calm-after 0 is accepted here with --random-takes and no --chaos, whereas with only --dir
    // it fails below. The value 0 is allowed, but -1 is not.
    ASSERT_EQ(takes.action, OptionsResult::Action::Run) << takes.text.toStdString();
    EXPECT_TRUE(takes.options.settings.chaosKinds.isEmpty()); // every kind that fits

    // Each chosen kind is checked against the halves in use: garbage needs the network half, and
    // lose needs the data files.
    const QList<std::pair<QStringList, const char *>> bad {
        {{u"--dir"_s, u"d"_s, u"--chaos"_s, u"0"_s}, "--chaos takes seconds"},
        {{u"--dir"_s, u"d"_s, u"--chaos-kinds"_s, u"lose"_s}, "--chaos-kinds needs --chaos"},
        {{u"--dir"_s, u"d"_s, u"--chaos"_s, u"1"_s, u"--chaos-kinds"_s, u"lose,flood"_s},
            "unknown kind \"flood\""},
        {{u"--dir"_s, u"d"_s, u"--chaos"_s, u"1"_s, u"--chaos-kinds"_s, u"garbage"_s},
            "garbage needs --tcp"},
        {{u"--tcp"_s, u"1"_s, u"--chaos"_s, u"1"_s, u"--chaos-kinds"_s, u"lose"_s},
            "lose needs --dir"},
        {{u"--dir"_s, u"d"_s, u"--chaos"_s, u"1"_s, u"--chaos-kinds"_s, u","_s}, "names no kind"},
        {{u"--dir"_s, u"d"_s, u"--calm-after"_s, u"5"_s}, "--calm-after needs --chaos"},
        {{u"--dir"_s, u"d"_s, u"--chaos"_s, u"1"_s, u"--calm-after"_s, u"-1"_s},
            "--calm-after takes"},
        {{u"--dir"_s, u"d"_s, u"--dump"_s, u""_s}, "--dump needs a file name"},
    };
    for (const auto &[arguments, error] : bad) {
        const OptionsResult f = parse(arguments);
        EXPECT_EQ(f.action, OptionsResult::Action::Fail) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(f.text.contains(QString::fromUtf8(error)))
            << arguments.join(u' ').toStdString() << " -> " << f.text.toStdString();
    }
}

TEST(Options, HelpListsTheNetworkOptions)
{
    const OptionsResult r = parse({u"--help"_s});
    ASSERT_EQ(r.action, OptionsResult::Action::ShowHelp);
    for (const char *option : {"--tcp", "--listen", "--password", "--salvos", "--alpha-start",
             "--tagged-map", "--ties", "--burst", "--split-writes", "--garbage", "--silent-after",
             "--close-after", "--link-down-after", "--link-down-for", "--verbose", "--chaos",
             "--chaos-kinds", "--calm-after", "--dump"})
        EXPECT_TRUE(r.text.contains(QLatin1StringView(option))) << option;
}

// The description file defines one salvo, which the second case counts.
TEST(SwitcherFor, SalvosTiesAndNoFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(u"switcher.txt"_s);
    test::writeFile(config, "sources 4\ndestinations 2\nsalvo 0 ONE 1:3\n");

    // --salvos conflicts with --config because the file defines its own salvos. Type 1301 with 300
    // sources is fine without data files, but a --dir, plain by default, refuses 1301. A tie must
    // name destinations inside the switcher, not tie a destination to itself, and tie each
    // destination only once.
    const struct
    {
        QStringList arguments;
        int salvos; // -1 when an error is expected
        const char *error;
    } cases[] = {
        {{u"--tcp"_s, u"0"_s, u"--salvos"_s, u"5"_s}, 5, ""},
        {{u"--tcp"_s, u"0"_s, u"--config"_s, config}, 1, ""},
        {{u"--tcp"_s, u"0"_s, u"--config"_s, config, u"--salvos"_s, u"2"_s}, -1,
            "the description file has its own"},
        // Type 1301 and more than 256 channels need no extended files without files.
        {{u"--tcp"_s, u"0"_s, u"--type"_s, u"1301"_s, u"--sources"_s, u"300"_s}, 0, ""},
        {{u"--tcp"_s, u"0"_s, u"--dir"_s, dir.path(), u"--type"_s, u"1301"_s}, -1,
            "cannot carry switcher type 1301"},
        {{u"--tcp"_s, u"0"_s, u"--destinations"_s, u"4"_s, u"--ties"_s, u"3:0"_s}, 0, ""},
        {{u"--tcp"_s, u"0"_s, u"--destinations"_s, u"4"_s, u"--ties"_s, u"4:0"_s}, -1,
            "tie 4:0 names a destination outside 0 to 3"},
        {{u"--tcp"_s, u"0"_s, u"--ties"_s, u"2:2"_s}, -1, "cannot be tied to itself"},
        {{u"--tcp"_s, u"0"_s, u"--ties"_s, u"2:1"_s, u"--ties"_s, u"2:3"_s}, -1,
            "destination 2 is tied twice"},
    };
    for (const auto &c : cases) {
        const OptionsResult r = parse(c.arguments);
        // Every case parses; any error comes from switcherFor, which then leaves the description
        // empty.
        ASSERT_EQ(r.action, OptionsResult::Action::Run) << r.text.toStdString();
        const ParseResult s = switcherFor(r.options);
        if (c.salvos < 0) {
            EXPECT_FALSE(s.description) << c.arguments.join(u' ').toStdString();
            EXPECT_TRUE(s.error.contains(QLatin1StringView(c.error))) << s.error.toStdString();
        } else {
            ASSERT_TRUE(s.description)
                << c.arguments.join(u' ').toStdString() << ": " << s.error.toStdString();
            EXPECT_EQ(s.description->salvos.size(), c.salvos);
        }
    }
}

TEST(SwitcherFor, AppliesTheTypeAndChecksTheFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(u"switcher.txt"_s);
    // The file sets type 1301 and switches destination 1 off, which only 1301 allows.
    test::writeFile(config, "type 1301\nsources 4\ndestinations 2\nroute 1 off\n");

    // Without --type the switcher is 1201. Plain files cap sources at 256 and refuse 1301. --type
    // overrides the file's type, so 1201 then fails on the switched-off route. A missing file is
    // named in the error.
    const struct
    {
        QStringList arguments;
        int type; // 0 when an error is expected
        const char *error;
    } cases[] = {
        {{u"--sources"_s, u"12"_s, u"--destinations"_s, u"3"_s}, 1201, ""},
        {{u"--extended"_s, u"--type"_s, u"1301"_s}, 1301, ""},
        {{u"--type"_s, u"1301"_s}, 0, "cannot carry switcher type 1301"},
        {{u"--sources"_s, u"300"_s}, 0, "at most 256"},
        {{u"--extended"_s, u"--config"_s, config}, 1301, ""},
        {{u"--config"_s, config}, 0, "cannot carry switcher type 1301"},
        {{u"--extended"_s, u"--config"_s, config, u"--type"_s, u"1201"_s}, 0,
            "destination 1 is switched off"},
        {{u"--extended"_s, u"--config"_s, dir.filePath(u"missing.txt"_s)}, 0, "missing.txt"},
    };
    for (const auto &c : cases) {
        // --dir comes first in every case, so each uses plain files unless --extended is given.
        const OptionsResult r = parse(QStringList {u"--dir"_s, dir.path()} + c.arguments);
        ASSERT_EQ(r.action, OptionsResult::Action::Run) << r.text.toStdString();
        const ParseResult s = switcherFor(r.options);
        if (c.type == 0) {
            EXPECT_FALSE(s.description) << c.arguments.join(u' ').toStdString();
            EXPECT_TRUE(s.error.contains(QLatin1StringView(c.error))) << s.error.toStdString();
        } else {
            ASSERT_TRUE(s.description) << s.error.toStdString();
            EXPECT_EQ(s.description->type, c.type);
        }
    }
}

} // namespace
} // namespace switchersim
