/*
 * Checks the description layer from generated names through to the text format. The tests cover
 * name generation and encodeName, and the limits checkDescription sets for each data-file variant
 * and for network-only use. They cover parseSwitcherText on good input and on errors that name
 * their line, and the example file shipped with the tool. They also cover salvo generation and
 * parsing, and a round trip through switcherText. Expected names come from test::name, which
 * stands for the blank-padded 8-byte form that encodeName produces.
 */
#include "switcherdescription.h"
#include "testsupport.h"

#include <QSet>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {
namespace {

using test::name;

TEST(GeneratedNames, LookLikeAStationsWiring)
{
    // The table pins the boundaries of the naming cycle: CAM up to channel 7, VTR from 8, LINE
    // from 40, and CAM again from 48, counting on at 9.
    const QList<std::pair<int, const char *>> sources {{0, "CAM 1"}, {7, "CAM 8"}, {8, "VTR 1"},
        {10, "VTR 3"}, {40, "LINE 1"}, {48, "CAM 9"}, {4095, "VTR 688"}};
    for (const auto &[channel, expected] : sources)
        EXPECT_EQ(generatedSourceName(channel), name(expected)) << channel;
    // Destination names number from 1, so channel 11 is OUT 12.
    EXPECT_EQ(generatedDestinationName(11), name("OUT 12"));
    EXPECT_EQ(generatedDestinationName(4095), name("OUT 4096"));
}

TEST(GeneratedNames, LargestSwitcherHasDistinctEightByteNames)
{
    // Every name must be exactly kNameLength bytes, with no two alike in a list, even at 4096
    // channels.
    const SwitcherDescription d = generateSwitcher(kMaxChannels, kMaxChannels, kTypeWithOff);
    EXPECT_EQ(checkDescription(d, Variant::Extended), QString());
    for (const QList<Entry> *list : {&d.sources, &d.destinations}) {
        QSet<QByteArray> names;
        for (const Entry &e : *list) {
            ASSERT_EQ(e.name.size(), kNameLength) << e.name.constData();
            names.insert(e.name);
        }
        EXPECT_EQ(names.size(), kMaxChannels);
    }
    // The last destination is routed to the source of its own channel.
    EXPECT_EQ(d.routes.at(4095), 4095);
}

TEST(EncodeName, PadsAndRefusesWhatDoesNotFit)
{
    const QList<std::pair<QString, std::optional<QByteArray>>> cases {
        {u"CAM 1"_s, name("CAM 1")},
        {QString(), QByteArray(8, ' ')},
        {u"12345678"_s, QByteArray("12345678")},
        {u"{{{{{{{{"_s, unusedName()},
        {u"\u00C9TUDE"_s, QByteArray("\xC9TUDE   ")},
        {u"123456789"_s, std::nullopt},
        {u"A\tB"_s, std::nullopt},
        {u"\u0085"_s, std::nullopt},
        {u"\u20AC 1"_s, std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(encodeName(text), expected) << text.toStdString();
}

TEST(CheckDescription, FitsTheChosenFiles)
{
    const struct
    {
        int sources;
        int destinations;
        int type;
        Variant variant;
        const char *problem; // empty when it fits
    } cases[] = {
        {256, 256, kTypeBasic, Variant::Plain, ""},
        {1, 1, kTypeBasic, Variant::Plain, ""},
        {257, 16, kTypeBasic, Variant::Plain, "at most 256"},
        {16, 257, kTypeBasic, Variant::Plain, "at most 256"},
        {16, 16, kTypeWithOff, Variant::Plain, "cannot carry switcher type 1301"},
        {4096, 4096, kTypeWithOff, Variant::Extended, ""},
        {16, 16, 1234, Variant::Extended, "not 1201 or 1301"},
    };
    for (const auto &c : cases) {
        const QString problem
            = checkDescription(generateSwitcher(c.sources, c.destinations, c.type), c.variant);
        if (*c.problem == '\0')
            EXPECT_EQ(problem, QString()) << c.sources << "x" << c.destinations;
        else
            EXPECT_TRUE(problem.contains(QLatin1StringView(c.problem))) << problem.toStdString();
    }

    // Channel 4 is the OFF channel of a 4-source switcher: it is allowed on type 1301 and an error
    // once the type is 1201.
    SwitcherDescription off = generateSwitcher(4, 4, kTypeWithOff);
    off.routes[2] = 4;
    EXPECT_EQ(checkDescription(off, Variant::Extended), QString());
    off.type = kTypeBasic;
    EXPECT_TRUE(
        checkDescription(off, Variant::Extended).contains(u"destination 2 is switched off"_s));
}

struct GoodText
{
    const char *what;
    QByteArray text;
    // Runs on the parsed description; an ASSERT inside it ends only that lambda.
    std::function<void(const SwitcherDescription &)> check;
};

TEST(ParseSwitcherText, AcceptsGoodDescriptions)
{
    // In "countsFromHighestChannel" there are no count lines, so the highest named channel sets
    // the count: source 2 gives 3 sources. Named entries come first in line order, and unnamed
    // ones follow, unused, in channel order.
    const QList<GoodText> cases {
        {"countsFromHighestChannel", "source 2 CAM 3\ndestination 4 OUT 5\n",
            [](const SwitcherDescription &d) {
                EXPECT_EQ(d.type, kTypeBasic);
                ASSERT_EQ(d.sources.size(), 3);
                EXPECT_EQ(d.destinations.size(), 5);
                EXPECT_EQ(d.sources[0].channel, 2);
                EXPECT_EQ(d.sources[0].name, name("CAM 3"));
                // Unnamed channels follow, unused, in channel order.
                EXPECT_EQ(d.sources[1].channel, 0);
                EXPECT_EQ(d.sources[1].name, unusedName());
                EXPECT_EQ(d.sources[2].channel, 1);
                // With no route lines, each destination is expected to get its channel modulo the
                // 3 sources.
                EXPECT_EQ(d.routes, (QList<int> {0, 1, 2, 0, 1}));
            }},
        {"listOrderFollowsLines", "sources 3\ndestinations 1\nsource 2 C\nsource 0 A\nsource 1 B\n",
            [](const SwitcherDescription &d) {
                ASSERT_EQ(d.sources.size(), 3);
                EXPECT_EQ(d.sources[0].channel, 2);
                EXPECT_EQ(d.sources[1].channel, 0);
                EXPECT_EQ(d.sources[2].channel, 1);
                EXPECT_EQ(d.sources[2].name, name("B"));
            }},
        {"layout",
            "# comment\r\n\r\n  SOURCES\t2  \r\n\tdestinations 2\r\n  # indented comment\r\n"
            "Source 0   \"  AB\"  \r\nsource 1 CAM #1\r\ndestination 1 \"\"\r\n",
            [](const SwitcherDescription &d) {
                // Keywords ignore case, CRLF and tabs count as blanks, and a line may be indented.
                // A quoted name keeps its leading blanks, "#" inside a name is not a comment, and
                // "" gives eight blanks.
                ASSERT_EQ(d.sources.size(), 2);
                EXPECT_EQ(d.sources[0].name, QByteArray("  AB    "));
                EXPECT_EQ(d.sources[1].name, name("CAM #1"));
                EXPECT_EQ(d.destinations[0].channel, 1);
                EXPECT_EQ(d.destinations[0].name, QByteArray(8, ' '));
            }},
        {"typeAfterOff", "sources 4\ndestinations 3\nroute 1 OFF\nroute 2 3\ntype 1301\n",
            [](const SwitcherDescription &d) {
                // "route 1 OFF" comes before "type 1301", so OFF is judged after the whole text
                // has been read; it is stored as 4, the source count.
                EXPECT_EQ(d.type, kTypeWithOff);
                EXPECT_EQ(d.routes, (QList<int> {0, 4, 3}));
            }},
        {"inhibits", "sources 4\ndestinations 3\ninhibit 2 3\ninhibit\t0  1\ninhibit 2 3\n",
            [](const SwitcherDescription &d) {
                // The repeated "inhibit 2 3" is accepted, not reported as an error.
                EXPECT_TRUE(d.inhibits.contains(std::pair(2, 3)));
                EXPECT_TRUE(d.inhibits.contains(std::pair(0, 1)));
            }},
        {"largest", "sources 4096\ndestinations 4096\nsource 4095 LAST\n",
            [](const SwitcherDescription &d) {
                EXPECT_EQ(d.sources.size(), 4096);
                // Channel 4095 is the only named one, so it comes first in the list.
                EXPECT_EQ(d.sources[0].name, name("LAST"));
            }},
    };
    for (const GoodText &c : cases) {
        SCOPED_TRACE(c.what);
        const ParseResult result = parseSwitcherText(c.text);
        ASSERT_TRUE(result.description) << result.error.toStdString();
        // Whatever the parser accepts must also pass checkDescription.
        EXPECT_EQ(checkDescription(*result.description, Variant::Extended), QString());
        c.check(*result.description);
    }
}

TEST(ParseSwitcherText, RejectsBadLinesNamingTheLine)
{
    const QList<std::pair<QByteArray, const char *>> cases {
        {"sources 4\ndestinations 2\nfoo 1\n", "line 3: unknown keyword \"foo\""},
        {"sources 0\n", "line 1: \"sources\" needs one number from 1 to 4096"},
        {"destinations 4097\n", "line 1: \"destinations\" needs one number"},
        {"sources 4\nsources 5\n", "line 2: \"sources\" is given twice"},
        {"sources 4 5\n", "line 1: \"sources\" needs one number"},
        {"type 1250\n", "line 1: the switcher type is 1201 or 1301"},
        {"type 0x515\n", "line 1: \"type\" needs one number"},
        {"sources 2\n\nsource 1\n", "line 3: source 1 has no name"},
        {"source x CAM\n", "line 1: \"source\" needs a channel"},
        {"source -1 CAM\n", "line 1: \"source\" needs a channel"},
        {"source 4096 CAM\n", "line 1: \"source\" needs a channel from 0 to 4095"},
        {"source 1 CAMERA 12\n", "line 1: name \"CAMERA 12\" is longer than 8 characters"},
        {"source 1 A\x01"
         "B\n",
            "line 1: name"},
        {"destination 1 \"ABCDEFGHI\"\n", "line 1: name"},
        {"source 1 A\nsource 1 B\n", "line 2: source 1 is already named on line 1"},
        {"sources 2\ndestinations 1\nsource 5 X\n",
            "line 3: source channel 5 is beyond the 2 sources"},
        {"sources 2\ndestinations 1\ndestination 1 X\n",
            "line 3: destination channel 1 is beyond the 1 destinations"},
        {"sources 2\ndestinations 2\ninhibit 1\n",
            "line 3: \"inhibit\" needs a destination and a source"},
        {"sources 2\ndestinations 2\ninhibit 1 off\n", "line 3: \"inhibit\" needs"},
        {"sources 2\ndestinations 2\ninhibit 2 0\n",
            "line 3: destination 2 is beyond the 2 destinations"},
        {"sources 2\ndestinations 2\ninhibit 0 2\n", "line 3: source 2 is beyond the 2 sources"},
        {"sources 2\ndestinations 2\nroute 0 off\n", "line 3: \"off\" needs switcher type 1301"},
        {"sources 2\ndestinations 2\nroute 0 1\nroute 0 0\n",
            "line 4: destination 0 already has a route on line 3"},
        {"sources 2\ndestinations 2\nroute 0 2\n", "line 3: source 2 is beyond the 2 sources"},
        {"sources 2\ndestinations 2\nroute 0\n", "line 3: \"route\" needs"},
        {"", "no sources"},
        {"# only a comment\nsources 3\n", "no destinations"},
        {"source 0 A\xFF\n", "not UTF-8"},
    };
    for (const auto &[text, error] : cases) {
        const ParseResult result = parseSwitcherText(text);
        EXPECT_FALSE(result.description) << text.constData();
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(error)))
            << "text: " << text.constData() << "\nerror: " << result.error.toStdString();
    }
}

TEST(ParseSwitcherText, BinaryGarbageIsRejectedNotFatal)
{
    // Pseudo-random bytes that cover every byte value; the parser must return an error rather than
    // crash.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) % 256));
    EXPECT_FALSE(parseSwitcherText(garbage).description);
    // A text of nothing but NUL bytes must be refused too.
    EXPECT_FALSE(parseSwitcherText(QByteArray(100, '\0')).description);
}

TEST(LoadSwitcherFile, ExampleShippedWithTheTool)
{
    const ParseResult result = loadSwitcherFile(QString::fromUtf8(SWITCHER_SIM_EXAMPLE));
    ASSERT_TRUE(result.description) << result.error.toStdString();
    const SwitcherDescription &d = *result.description;
    EXPECT_EQ(checkDescription(d, Variant::Extended), QString());
    EXPECT_EQ(d.type, kTypeWithOff);
    ASSERT_EQ(d.sources.size(), 16);
    EXPECT_EQ(d.sources[10].name, name("STUDIO B"));
    // "{TEST}" is an ordinary name; only eight "{" mean unused, as source 15, which is unnamed in
    // the file, shows.
    EXPECT_EQ(d.sources[13].name, name("{TEST}"));
    EXPECT_EQ(d.sources[15].channel, 15);
    EXPECT_EQ(d.sources[15].name, unusedName());
    ASSERT_EQ(d.destinations.size(), 8);
    // 16 is the OFF channel of this 16-source type 1301 switcher.
    EXPECT_EQ(d.routes[7], 16);
    EXPECT_TRUE(d.inhibits.contains(std::pair(6, 12)));
}

TEST(Salvos, GeneratedNamesFitEightBytes)
{
    // Salvo numbers count from 0 but names from 1. From 100 on, the blank is dropped so that the
    // name stays 8 bytes.
    EXPECT_EQ(generatedSalvoName(0), name("SALVO 1"));
    EXPECT_EQ(generatedSalvoName(98), name("SALVO 99"));
    EXPECT_EQ(generatedSalvoName(99), QByteArray("SALVO100"));
    EXPECT_EQ(generatedSalvoName(kMaxSalvos - 1), QByteArray("SALVO999"));
}

TEST(Salvos, GeneratedOnesAvoidInhibitsAndKeyEveryThird)
{
    SwitcherDescription d = generateSwitcher(3, 5, kTypeBasic);
    // Destination 1 may only get source 2.
    d.inhibits = {{1, 0}, {1, 1}};
    generateSalvos(d, 12);
    ASSERT_EQ(d.salvos.size(), 12);
    EXPECT_EQ(checkDescription(d, Variant::Extended), QString());
    for (int k = 0; k < 12; ++k) {
        const Salvo &s = d.salvos[k];
        EXPECT_EQ(s.number, k);
        EXPECT_EQ(s.name, generatedSalvoName(k));
        // The key rule (number mod 255) + 1 applies to every third salvo, where k % 3 == 2; below
        // 255 that is just k + 1.
        EXPECT_EQ(s.key, k % 3 == 2 ? k + 1 : 0) << k;
        // Crosspoint counts cycle 1, 2, 3, 4 by salvo number.
        EXPECT_EQ(s.crosspoints.size(), k % 4 + 1) << k;
        QSet<int> destinations;
        for (const auto &[o, i] : s.crosspoints) {
            EXPECT_FALSE(d.inhibits.contains(std::pair(o, i))) << o << " " << i;
            destinations.insert(o);
        }
        // A destination appears only once per salvo.
        EXPECT_EQ(destinations.size(), s.crosspoints.size());
    }
    // The key wraps after 255.
    SwitcherDescription big = generateSwitcher(4, 4, kTypeBasic);
    generateSalvos(big, 600);
    // Salvo 257 is one of every third (257 % 3 == 2) and gets 257 mod 255 + 1 = 3, while salvo 254
    // gets 255, the largest key.
    EXPECT_EQ(big.salvos[257].key, 3);
    EXPECT_EQ(big.salvos[254].key, 255);
}

TEST(Salvos, CheckedLikeTheRest)
{
    SwitcherDescription d = generateSwitcher(4, 4, kTypeBasic);
    generateSalvos(d, 3);
    EXPECT_EQ(checkDescription(d, std::nullopt), QString());
    SwitcherDescription gap = d;
    // The salvo numbers become 0, 3, 2, which is no longer 0..size-1.
    gap.salvos[1].number = 3;
    EXPECT_TRUE(checkDescription(gap, std::nullopt).contains(u"without gaps"_s));
    SwitcherDescription off = d;
    // Source 4 is OFF for 4 sources, which is legal only on type 1301.
    off.salvos[0].crosspoints = {{1, 4}};
    EXPECT_TRUE(checkDescription(off, std::nullopt).contains(u"needs switcher type 1301"_s));
    off.type = kTypeWithOff;
    EXPECT_EQ(checkDescription(off, std::nullopt), QString());
    SwitcherDescription outside = d;
    // Destination 4 lies past the 4 destinations 0..3.
    outside.salvos[2].crosspoints = {{4, 0}};
    EXPECT_TRUE(checkDescription(outside, std::nullopt).contains(u"outside the switcher"_s));
    SwitcherDescription key = d;
    // Keys run 1..255, so 256 is refused.
    key.salvos[0].key = 256;
    EXPECT_TRUE(checkDescription(key, std::nullopt).contains(u"has key 256"_s));
}

TEST(Salvos, NetworkOnlyHasNoFileLimits)
{
    const SwitcherDescription d = generateSwitcher(300, 300, kTypeWithOff);
    // With no data files (nullopt), the 256-channel and type limits of plain files do not apply.
    EXPECT_EQ(checkDescription(d, std::nullopt), QString());
    EXPECT_FALSE(checkDescription(d, Variant::Plain).isEmpty());
}

TEST(ParseSwitcherText, ReadsSalvoLines)
{
    // A salvo line holds a number, then name words up to "key N" or the first destination:source
    // word, then the crosspoints. OFF stands for the OFF channel, stored as 4 with 4 sources.
    const ParseResult result = parseSwitcherText("type 1301\nsources 4\ndestinations 4\n"
                                                 "salvo 1 WIDE  A key 5 0:1 1:OFF\n"
                                                 "SALVO 0 \"KEY 1\" 3:2\n"
                                                 "salvo 2 A:B key\t7 3:0\n");
    ASSERT_TRUE(result.description) << result.error.toStdString();
    const QList<Salvo> &salvos = result.description->salvos;
    EXPECT_EQ(checkDescription(*result.description, Variant::Extended), QString());
    ASSERT_EQ(salvos.size(), 3);
    // Listed in the order of the lines; blanks inside a name stay.
    EXPECT_EQ(salvos[0].number, 1);
    EXPECT_EQ(salvos[0].name, name("WIDE  A"));
    EXPECT_EQ(salvos[0].key, 5);
    EXPECT_EQ(salvos[0].crosspoints, (QList<std::pair<int, int>> {{0, 1}, {1, 4}}));
    EXPECT_EQ(salvos[1].number, 0);
    EXPECT_EQ(salvos[1].name, name("KEY 1"));
    EXPECT_EQ(salvos[1].key, 0);
    EXPECT_EQ(salvos[1].crosspoints, (QList<std::pair<int, int>> {{3, 2}}));
    // A word with a colon that is no crosspoint belongs to the name.
    EXPECT_EQ(salvos[2].name, name("A:B"));
    EXPECT_EQ(salvos[2].key, 7);
    EXPECT_EQ(salvos[2].crosspoints, (QList<std::pair<int, int>> {{3, 0}}));
}

TEST(ParseSwitcherText, RejectsBadSalvoLines)
{
    // Salvo numbers run 0..998, so 999 is refused. Key 0 and key 256 are outside 1..255. Salvo 1
    // without a salvo 0 leaves a gap.
    const QList<std::pair<QByteArray, const char *>> cases {
        {"sources 2\ndestinations 2\nsalvo x A 0:1\n", "line 3: \"salvo\" needs a number"},
        {"sources 2\ndestinations 2\nsalvo 999 A 0:1\n", "line 3: \"salvo\" needs a number"},
        {"sources 2\ndestinations 2\nsalvo 0 A\n", "line 3: salvo 0 has no crosspoints"},
        {"sources 2\ndestinations 2\nsalvo 0 0:1\n", "line 3: salvo 0 has no name"},
        {"sources 2\ndestinations 2\nsalvo 0 TOO LONG NAME 0:1\n", "line 3: name"},
        {"sources 2\ndestinations 2\nsalvo 0 \"A 0:1\n", "closing quote"},
        {"sources 2\ndestinations 2\nsalvo 0 \"A\" B 0:1\n", "\"B\" is not a crosspoint"},
        {"sources 2\ndestinations 2\nsalvo 0 \"A\" key 0 0:1\n", "\"key\" needs a number"},
        {"sources 2\ndestinations 2\nsalvo 0 A key 256 0:1\n", "\"key\" needs a number"},
        {"sources 2\ndestinations 2\nsalvo 0 A 0:1 0:0\n", "destination 0 appears twice"},
        {"sources 2\ndestinations 2\nsalvo 0 A 0:1\nsalvo 0 B 1:1\n",
            "line 4: salvo 0 is already given on line 3"},
        {"sources 2\ndestinations 2\nsalvo 1 A 0:1\n", "line 3: salvo 1 leaves a gap"},
        {"sources 2\ndestinations 2\nsalvo 0 A 2:1\n", "line 3: destination 2 is beyond"},
        {"sources 2\ndestinations 2\nsalvo 0 A 0:2\n", "line 3: source 2 is beyond"},
        {"sources 2\ndestinations 2\nsalvo 0 A 0:off\n", "line 3: \"off\" needs switcher type"},
    };
    for (const auto &[text, error] : cases) {
        const ParseResult result = parseSwitcherText(text);
        EXPECT_FALSE(result.description) << text.constData();
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(error)))
            << "text: " << text.constData() << "\nerror: " << result.error.toStdString();
    }
}

TEST(LoadSwitcherFile, ExampleHasSalvos)
{
    const ParseResult result = loadSwitcherFile(QString::fromUtf8(SWITCHER_SIM_EXAMPLE));
    ASSERT_TRUE(result.description) << result.error.toStdString();
    const QList<Salvo> &salvos = result.description->salvos;
    ASSERT_EQ(salvos.size(), 3);
    EXPECT_EQ(salvos[0].name, name("NEWS"));
    EXPECT_EQ(salvos[0].key, 5);
    EXPECT_EQ(salvos[1].name, name("STUDIO B"));
    EXPECT_EQ(salvos[2].name, name("ALL OFF"));
    // 16 is OFF for the example's 16 sources, so ALL OFF switches destinations 4 and 5 off.
    EXPECT_EQ(salvos[2].crosspoints, (QList<std::pair<int, int>> {{4, 16}, {5, 16}}));
}

TEST(SwitcherText, ReadsBackAsTheSameSwitcher)
{
    // Names that need the quotes: blanks inside and in front, "#", a quote, empty, Latin-1;
    // lists out of channel order, an unused entry, OFF routes and salvo crosspoints.
    SwitcherDescription d = generateSwitcher(6, 5, kTypeWithOff);
    d.sources[0].name = name("# 1 \"x\"");
    d.sources[1].name = QByteArray("  CAM 2 ");
    d.sources[2].name = QByteArray(8, ' ');
    d.sources[3].name = QByteArray("\xC9TUDE   ");
    d.sources[4].name = unusedName();
    // The swaps put both lists out of channel order.
    std::swap(d.sources[0], d.sources[5]);
    std::swap(d.destinations[1], d.destinations[3]);
    d.inhibits = {{0, 5}, {4, 0}, {4, 1}};
    // Routes of 6 are OFF for 6 sources.
    d.routes = {6, 1, 2, 6, 0};
    generateSalvos(d, 4);
    // Adds an OFF crosspoint to one salvo.
    d.salvos[1].crosspoints.append({2, 6});
    d.salvos[2].name = QByteArray(" WIDE A ");
    ASSERT_EQ(checkDescription(d, Variant::Extended), QString());

    const ParseResult back = parseSwitcherText(switcherText(d));
    ASSERT_TRUE(back.description) << back.error.toStdString() << "\n"
                                  << switcherText(d).constData();
    // The defaulted operator== compares every list in order, so the text must keep the list order,
    // the names byte for byte and every salvo field.
    EXPECT_EQ(*back.description, d) << switcherText(d).constData();
}

TEST(LoadSwitcherFile, MissingFileIsAnError)
{
    // A path that cannot be opened yields no description and a non-empty error.
    const ParseResult result = loadSwitcherFile(u"/nonexistent/switcher.txt"_s);
    EXPECT_FALSE(result.description);
    EXPECT_FALSE(result.error.isEmpty());
}

} // namespace
} // namespace switchersim
