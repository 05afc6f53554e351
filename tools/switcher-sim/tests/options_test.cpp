#include "options.h"
#include "testsupport.h"

#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {
namespace {

OptionsResult parse(QStringList arguments)
{
    arguments.prepend(u"switcher-sim"_s);
    return parseOptions(arguments);
}

TEST(Options, DefaultsNeedOnlyTheDirectory)
{
    const OptionsResult r = parse({u"--dir"_s, u"/tmp/server"_s});
    ASSERT_EQ(r.action, OptionsResult::Action::Run) << r.text.toStdString();
    const Options &o = r.options;
    EXPECT_EQ(o.settings.directory, u"/tmp/server"_s);
    EXPECT_EQ(o.settings.variant, Variant::Plain);
    EXPECT_EQ(o.sources, 256);
    EXPECT_EQ(o.destinations, 256);
    EXPECT_FALSE(o.type);
    EXPECT_FALSE(o.statusDown);
    EXPECT_FALSE(o.settings.loseAfterSeconds);
    EXPECT_FALSE(o.settings.randomTakesPerSecond);
    EXPECT_FALSE(o.settings.durationSeconds);
    EXPECT_EQ(o.settings.pollIntervalMs, CommandFileWatcher::kDefaultIntervalMs);
}

TEST(Options, EveryOptionIsTakenUp)
{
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
    for (const auto &[arguments, error] : cases) {
        const OptionsResult r = parse(arguments);
        EXPECT_EQ(r.action, OptionsResult::Action::Fail) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(error)))
            << arguments.join(u' ').toStdString() << " -> " << r.text.toStdString();
    }
}

TEST(Options, HelpListsTheOptions)
{
    const OptionsResult r = parse({u"--help"_s});
    ASSERT_EQ(r.action, OptionsResult::Action::ShowHelp);
    for (const char *option : {"--dir", "--config", "--extended", "--type", "--status-down",
             "--lose-after", "--lose-for", "--random-takes", "--duration", "--poll"})
        EXPECT_TRUE(r.text.contains(QLatin1StringView(option))) << option;
}

TEST(SwitcherFor, AppliesTheTypeAndChecksTheFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(u"switcher.txt"_s);
    test::writeFile(config, "type 1301\nsources 4\ndestinations 2\nroute 1 off\n");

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
