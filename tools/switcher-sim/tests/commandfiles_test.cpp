/*
 * Drives the command-file front end of the emulator. A test writes a .wcf file into a temporary
 * directory, polls the watcher once by hand, and checks four things: the file was deleted, the
 * notice or problem signals, the live state, and the crosspoint map on disk. Parameterised cases
 * cover takes in the short form (xpt00001, one byte each) and the long form (xpt00002, 16-bit)
 * that are applied or refused. Single tests cover half-written and over-long files, both forms in
 * one poll, and a directory standing under a command file's name.
 */
#include "emulator.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {
namespace {

using test::bytes;
using test::readFile;
using test::writeFile;

// Source routed to each destination, decoded from a map file on disk; -1 for nothing routed.
QList<int> routesOnDisk(const QByteArray &map, Variant variant, int destinations)
{
    QList<int> routes;
    // The byte goes through quint8 so that bytes 0x80 and up read as 128..255, not as negative
    // numbers.
    const auto byte = [&map](qsizetype i) {
        return int(quint8(map.at(i)));
    };
    // A plain map holds the change byte, then one source byte per destination.
    if (variant == Variant::Plain) {
        for (int o = 0; o < destinations; ++o)
            routes.append(byte(1 + o));
        return routes;
    }
    // An extended map starts with a three-byte head whose first byte is the change byte. Each
    // destination then has a little-endian 16-bit count followed by that many 16-bit sources, and
    // only the first source is taken. A count of 0 gives -1, which is how a destination switched
    // OFF shows up.
    qsizetype at = 3;
    for (int o = 0; o < destinations; ++o) {
        // The shift binds tighter than |, so the bytes 0x2C 0x01 give 0x012C = 300.
        const int count = byte(at) | byte(at + 1) << 8;
        routes.append(count == 0 ? -1 : byte(at + 2) | byte(at + 3) << 8);
        at += 2 + 2 * count;
    }
    return routes;
}

class CommandFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The description is checked against the variant first, so bad test data fails here rather
    // than inside the emulator. Handlers are connected before start() and events is cleared
    // afterwards, so a test sees only the notices of its own polls, while problems from start-up
    // still count.
    void startEmulator(const SwitcherDescription &description, Variant variant)
    {
        ASSERT_EQ(checkDescription(description, variant), QString());
        settings.directory = dir.path();
        settings.variant = variant;
        emulator = std::make_unique<Emulator>(description, settings);
        QObject::connect(
            emulator.get(), &Emulator::notice, [this](const QString &l) { events.append(l); });
        QObject::connect(
            emulator.get(), &Emulator::problem, [this](const QString &l) { problems.append(l); });
        ASSERT_TRUE(emulator->start());
        events.clear();
        // The tests poll by hand and never run the event loop, so the timer never fires.
    }
    QString path(const QString &fileName) const { return dir.filePath(fileName); }
    QString mapName() const { return ndf::crosspointFileName(settings.variant); }
    QByteArray map() const { return readFile(path(mapName())); }
    bool exists(const QString &fileName) const { return QFileInfo::exists(path(fileName)); }

    QTemporaryDir dir;
    EmulatorSettings settings;
    std::unique_ptr<Emulator> emulator;
    QStringList events;
    QStringList problems;
};

// A source of -1 matches what routesOnDisk reports for a destination switched off.
struct TakeCase
{
    const char *what;
    Variant variant;
    int type;
    int sources;
    int destinations;
    const char *fileName;
    QByteArray content;
    int destination;
    int source; // -1: switched off
};

// Lets gtest print a case by its label rather than by its bytes.
void PrintTo(const TakeCase &c, std::ostream *os)
{
    *os << c.what;
}

class CommandFileTake : public CommandFiles, public ::testing::WithParamInterface<TakeCase>
{ };

TEST_P(CommandFileTake, IsAppliedDeletedAndPublished)
{
    const TakeCase &c = GetParam();
    startEmulator(generateSwitcher(c.sources, c.destinations, c.type), c.variant);
    // The map is read before the command file exists, so the comparison covers only this take.
    const QByteArray before = map();
    const QString fileName = QString::fromLatin1(c.fileName);
    writeFile(path(fileName), c.content);

    emulator->watcher().pollOnce();

    EXPECT_FALSE(exists(fileName));
    EXPECT_EQ(problems, QStringList());
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith(u"take destination %1 "_s.arg(c.destination)))
        << events[0].toStdString();
    const QByteArray after = map();
    // Byte 0 is the change byte in both map layouts, and any applied take must move it.
    EXPECT_NE(after.at(0), before.at(0)) << "change byte";
    // Every other destination must keep its route; only c.destination changes.
    QList<int> expected = routesOnDisk(before, c.variant, c.destinations);
    expected[c.destination] = c.source;
    EXPECT_EQ(routesOnDisk(after, c.variant, c.destinations), expected);
}

// A short file holds the source, then the destination, one byte each; a long file holds the same
// two as little-endian 16-bit values. So {0x00, 0x01, 0x01, 0x00} routes source 256 to destination
// 1. In "off", source 16 of a 16-source type 1301 switcher is the OFF channel. The last lambda
// names each instance after its label.
INSTANTIATE_TEST_SUITE_P(Forms, CommandFileTake,
    ::testing::Values(TakeCase {"short", Variant::Plain, kTypeBasic, 256, 256, "xpt00001.wcf",
                          bytes({5, 3}), 3, 5},
        TakeCase {"shortLast", Variant::Plain, kTypeBasic, 256, 256, "xpt00001.wcf",
            bytes({0xFF, 0xFF}), 255, 255},
        TakeCase {"longSource", Variant::Extended, kTypeBasic, 400, 400, "xpt00002.wcf",
            bytes({0x00, 0x01, 0x01, 0x00}), 1, 256},
        TakeCase {"longDestination", Variant::Extended, kTypeBasic, 400, 400, "xpt00002.wcf",
            bytes({0x03, 0x00, 0x2C, 0x01}), 300, 3},
        TakeCase {
            "off", Variant::Extended, kTypeWithOff, 16, 8, "xpt00001.wcf", bytes({16, 2}), 2, -1},
        TakeCase {"longFormSmallNumbers", Variant::Extended, kTypeWithOff, 16, 8, "xpt00002.wcf",
            bytes({15, 0, 7, 0}), 7, 15}),
    [](const auto &info) { return std::string(info.param.what); });

struct RejectCase
{
    const char *what;
    Variant variant;
    int type;
    const char *fileName;
    QByteArray content;
    const char *report;
};

void PrintTo(const RejectCase &c, std::ostream *os)
{
    *os << c.what;
}

class CommandFileReject : public CommandFiles, public ::testing::WithParamInterface<RejectCase>
{ };

// Each case hits a 16 × 8 switcher with source 5 inhibited on destination 2. A refused take must
// still delete the file, but it must leave the map unchanged byte for byte, raise no notice and
// give exactly one problem.
TEST_P(CommandFileReject, IsReportedDeletedAndIgnored)
{
    const RejectCase &c = GetParam();
    SwitcherDescription d = generateSwitcher(16, 8, c.type);
    d.inhibits = {{2, 5}};
    startEmulator(d, c.variant);
    const QByteArray before = map();
    const QString fileName = QString::fromLatin1(c.fileName);
    writeFile(path(fileName), c.content);

    emulator->watcher().pollOnce();

    EXPECT_FALSE(exists(fileName));
    EXPECT_EQ(map(), before);
    EXPECT_EQ(events, QStringList());
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QLatin1StringView(c.report))) << problems[0].toStdString();
}

// In "offWithoutOffSource", source 16 would be the OFF channel only on type 1301, so type 1201
// refuses it even with extended files. "pastOffSource" shows that the 1301 range ends at 16.
INSTANTIATE_TEST_SUITE_P(Takes, CommandFileReject,
    ::testing::Values(
        RejectCase {"sourcePastEnd", Variant::Plain, kTypeBasic, "xpt00001.wcf", bytes({16, 0}),
            "xpt00001.wcf: source 16 is outside the switcher (0 to 15); take ignored"},
        RejectCase {"destinationPastEnd", Variant::Plain, kTypeBasic, "xpt00001.wcf", bytes({0, 8}),
            "xpt00001.wcf: destination 8 is outside the switcher (0 to 7); take ignored"},
        RejectCase {"offWithoutOffSource", Variant::Extended, kTypeBasic, "xpt00001.wcf",
            bytes({16, 1}), "source 16 is outside the switcher"},
        RejectCase {"pastOffSource", Variant::Extended, kTypeWithOff, "xpt00002.wcf",
            bytes({17, 0, 1, 0}), "source 17 is outside the switcher (0 to 16)"},
        RejectCase {"largest", Variant::Extended, kTypeBasic, "xpt00002.wcf",
            bytes({0xFF, 0xFF, 0xFF, 0xFF}), "destination 65535 is outside the switcher"},
        RejectCase {"inhibited", Variant::Extended, kTypeWithOff, "xpt00002.wcf",
            bytes({5, 0, 2, 0}),
            "xpt00002.wcf: source 5 is inhibited for destination 2; take refused"}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(CommandFiles, HalfWrittenFileWaitsForItsLastByte)
{
    startEmulator(generateSwitcher(16, 16, kTypeBasic), Variant::Plain);
    // A long-form file is taken in plain mode too. At three of its four bytes it is left alone
    // over two polls, and destination 9 keeps the route generateSwitcher gave it.
    writeFile(path(u"xpt00002.wcf"_s), bytes({7, 0, 9}));
    emulator->watcher().pollOnce();
    emulator->watcher().pollOnce();
    EXPECT_TRUE(exists(u"xpt00002.wcf"_s));
    EXPECT_EQ(emulator->state().routedSource(9), 9);

    QFile file(path(u"xpt00002.wcf"_s));
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_TRUE(file.putChar(0));
    file.close();
    // The fourth byte completes the take of source 7 to destination 9.
    emulator->watcher().pollOnce();
    EXPECT_FALSE(exists(u"xpt00002.wcf"_s));
    EXPECT_EQ(emulator->state().routedSource(9), 7);
    EXPECT_EQ(problems, QStringList());
}

TEST_F(CommandFiles, FileThatStaysShortIsDiscarded)
{
    startEmulator(generateSwitcher(16, 16, kTypeBasic), Variant::Plain);
    // With no grace, the first poll still leaves the short file in place; the second deletes it
    // and reports the shortfall.
    emulator->watcher().setIncompleteGrace(0);
    const QByteArray before = map();
    writeFile(path(u"xpt00001.wcf"_s), bytes({7}));
    emulator->watcher().pollOnce();
    EXPECT_TRUE(exists(u"xpt00001.wcf"_s));
    emulator->watcher().pollOnce();
    EXPECT_FALSE(exists(u"xpt00001.wcf"_s));
    EXPECT_EQ(map(), before);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(u"1 bytes instead of 2"_s)) << problems[0].toStdString();
}

TEST_F(CommandFiles, LongerFileUsesItsFirstBytes)
{
    // Panels write without truncating, so an old, longer file keeps its tail.
    startEmulator(generateSwitcher(16, 16, kTypeBasic), Variant::Plain);
    // A short-form file with two stray bytes: source 4 to destination 6 is applied and the tail is
    // reported once.
    writeFile(path(u"xpt00001.wcf"_s), bytes({4, 6, 0xEE, 0xEE}));
    emulator->watcher().pollOnce();
    EXPECT_FALSE(exists(u"xpt00001.wcf"_s));
    EXPECT_EQ(emulator->state().routedSource(6), 4);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(u"ignored"_s)) << problems[0].toStdString();
}

TEST_F(CommandFiles, BothFormsInOnePoll)
{
    startEmulator(generateSwitcher(300, 300, kTypeBasic), Variant::Extended);
    const quint8 before = emulator->state().changeByte();
    writeFile(path(u"xpt00001.wcf"_s), bytes({1, 2}));
    // This routes 0x012B = 299 to destination 0x012A = 298. Each applied take adds one to the
    // change byte, hence before + 2, with quint8 for the wrap.
    writeFile(path(u"xpt00002.wcf"_s), bytes({0x2B, 0x01, 0x2A, 0x01}));
    emulator->watcher().pollOnce();
    EXPECT_EQ(emulator->state().routedSource(2), 1);
    EXPECT_EQ(emulator->state().routedSource(298), 299);
    EXPECT_EQ(emulator->state().changeByte(), quint8(before + 2));
    EXPECT_EQ(routesOnDisk(map(), Variant::Extended, 300).at(298), 299);
}

TEST_F(CommandFiles, SomethingElseUnderTheNameIsReportedOnce)
{
    startEmulator(generateSwitcher(16, 16, kTypeBasic), Variant::Plain);
    // A directory under the short-form name must not stop the long-form file from being taken, and
    // three polls still give only one report.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"xpt00001.wcf"_s));
    writeFile(path(u"xpt00002.wcf"_s), bytes({3, 0, 4, 0}));
    for (int i = 0; i < 3; ++i)
        emulator->watcher().pollOnce();
    EXPECT_EQ(emulator->state().routedSource(4), 3);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(u"not a regular file"_s)) << problems[0].toStdString();
}

} // namespace
} // namespace switchersim
