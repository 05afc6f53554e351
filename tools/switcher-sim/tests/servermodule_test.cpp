/*
 * Tests the emulator's panel server end to end over loopback TCP, with TestPanel clients that send
 * frames and collect what comes back. Each test fills the fixture's ServerSettings and
 * EmulatorSettings, calls start() on a generated switcher, connects panels, and then checks three
 * things: the frames received, the SwitcherState, and the notice and problem lines the emulator
 * logs. Tables are decoded by local readers that follow the frame layouts byte by byte, so a
 * builder fault cannot cancel itself out. Settings must be set before start(). Every panel's first
 * frame is identify, or the password request when a password is set.
 */
#include "emulator.h"
#include "testpanel.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {
namespace {

using test::bytes;
using test::TestPanel;
using test::waitUntil;

// Readers written from the frame layouts, independent of the server's builders, so that a
// fault in a builder cannot hide in a comparison with itself.
int pair(const QByteArray &f, qsizetype p)
{
    // Values travel as two 7-bit bytes, low first: 0x05, 0x00 give 5 and 0x15, 0x0A give 10 * 128
    // + 21 = 1301. Callers must make sure p + 1 lies inside f.
    return quint8(f[p + 1]) * 128 + quint8(f[p]);
}

bool sumMatches(const QByteArray &f)
{
    // The checksum is the sum of every byte between the lead byte and the checksum byte, modulo
    // 128. For the take FE 04 08 0C 00 05 00 1D FF it is 4 + 8 + 12 + 5 = 29 = 0x1D.
    int sum = 0;
    for (qsizetype i = 1; i < f.size() - 2; ++i)
        sum += quint8(f[i]);
    // The size test comes after the loop. For frames shorter than 3 bytes the loop runs zero
    // times, and the && stops before any index is read.
    return f.size() >= 3 && quint8(f[f.size() - 1]) == 0xFF && sum % 128 == quint8(f[f.size() - 2]);
}

// A decoded name table: its type byte, the index of its first entry, and parallel lists of the
// fixed-width names and the number following each name.
struct Names
{
    int type = 0;
    int start = 0;
    QList<QByteArray> names;
    QList<int> numbers;
};

std::optional<Names> readNames(const QByteArray &f)
{
    // 9 bytes is the smallest possible table: a 7-byte header plus the checksum and 0xFF.
    if (f.size() < 9 || quint8(f[0]) != 0xFC || !sumMatches(f))
        return std::nullopt;
    Names out;
    out.type = f[1];
    const int length = f[2];
    const int count = pair(f, 3);
    out.start = pair(f, 5);
    // The size must match exactly: 7 header bytes, then count entries of length name bytes plus a
    // 2-byte number, then 2 trailer bytes. Six 8-character names give 10 * 6 + 9 = 69 bytes. A
    // mismatch rejects the frame before the loop, which also keeps every read inside f.
    if (f.size() != (length + 2) * count + 9)
        return std::nullopt;
    for (int k = 0; k < count; ++k) {
        // Entry k starts right after the header, at 7 + (length + 2) * k.
        const qsizetype p = 7 + qsizetype(length + 2) * k;
        out.names.append(f.mid(p, length));
        out.numbers.append(pair(f, p + length));
    }
    return out;
}

// One entry of a map block: tag stays 0 in untagged maps, and a is the pair read after it.
struct MapEntry
{
    int tag;
    int a;
};
// A decoded crosspoint map: the kind byte as sent, the first output covered, and one block per
// output from there. The tests expect an empty block for an output switched off.
struct Map
{
    int kindByte = 0;
    int first = 0;
    QList<QList<MapEntry>> blocks;
};

std::optional<Map> readMap(const QByteArray &f)
{
    if (f.size() < 8 || quint8(f[0]) != 0xF6 || !sumMatches(f))
        return std::nullopt;
    Map out;
    out.kindByte = f[1];
    // Bit 0x40 marks a tagged map, whose kind is the low nibble. So 0x4A is tagged kind 10 with 6
    // + 1 = 7-byte entries, while untagged kind 0 uses 4-byte entries.
    const bool tagged = (out.kindByte & 0x40) != 0;
    const int kind = tagged ? out.kindByte & 0x0F : out.kindByte;
    const int entrySize = (kind == 10 ? 6 : 4) + (tagged ? 1 : 0);
    const int count = pair(f, 2);
    out.first = pair(f, 4);
    qsizetype p = 6;
    for (int o = 0; o < count; ++o) {
        // Each block header is 3 bytes: the entry count as a pair, then one byte not read here.
        // The test keeps the header out of the checksum and trailer.
        if (p + 3 > f.size() - 2)
            return std::nullopt;
        const int n = pair(f, p);
        p += 3;
        QList<MapEntry> block;
        for (int j = 0; j < n; ++j) {
            const int tag = tagged ? quint8(f[p]) : 0;
            // In a tagged entry the tag byte comes first and the pair follows it.
            block.append({tag, pair(f, p + (tagged ? 1 : 0))});
            p += entrySize;
        }
        out.blocks.append(block);
    }
    // The blocks must end exactly at the checksum. In the OFF report F6 00 01 00 02 00 00 00 00 03
    // FF, one empty block moves p from 6 to 9, which is 11 - 2.
    if (p != f.size() - 2)
        return std::nullopt;
    return out;
}

// Rows of inhibit flags, one per output from the first.
std::optional<QList<QList<bool>>> readInhibits(const QByteArray &f)
{
    if (f.size() < 8 || quint8(f[0]) != 0xF8 || !sumMatches(f))
        return std::nullopt;
    // The output count is at 2. Bytes 4 and 5 are not read, and the rows begin at 6.
    const int count = pair(f, 2);
    qsizetype p = 6;
    QList<QList<bool>> rows;
    for (int o = 0; o < count; ++o) {
        // Each row is a pair giving its run count, followed by two bytes per run.
        const int runs = pair(f, p);
        p += 2;
        QList<bool> row;
        for (int r = 0; r < runs; ++r) {
            // A run length is the low byte plus 128 times the low six bits of the second byte, and
            // bit 0x40 of the second byte is the flag. So 0x02, 0x40 expand to two true flags, and
            // row 1 of smallSwitcher is three runs: 2 false, 2 true, 2 false.
            const int length = (quint8(f[p + 1]) & 0x3F) * 128 + quint8(f[p]);
            const bool flag = (quint8(f[p + 1]) & 0x40) != 0;
            for (int i = 0; i < length; ++i)
                row.append(flag);
            p += 2;
        }
        rows.append(row);
    }
    // As in readMap, any leftover or missing bytes reject the whole frame.
    if (p != f.size() - 2)
        return std::nullopt;
    return rows;
}

// Holds the settings a test changes before start(), owns the emulator, and collects every logged
// line for the substring checks.
class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port; port() reads the one the running server
        // actually bound.
        server.port = 0;
        server.pollIntervalMs = 100;
        // A fixed seed for the emulator, so its random behaviour repeats from run to run.
        settings.seed = 1234;
    }

    bool start(const SwitcherDescription &description)
    {
        // The server settings are copied here, so changes made to server after start() never reach
        // the emulator.
        settings.server = server;
        emulator = std::make_unique<Emulator>(description, settings);
        // The handlers are connected before start(), so lines logged while starting, such as the
        // listening notice, are captured.
        QObject::connect(
            emulator.get(), &Emulator::notice, [this](const QString &l) { events.append(l); });
        QObject::connect(
            emulator.get(), &Emulator::problem, [this](const QString &l) { problems.append(l); });
        // Returns false when the emulator fails to start or creates no server; tests assert on it
        // before touching port().
        return emulator->start() && emulator->server() != nullptr;
    }

    quint16 port() { return emulator->server()->port(); }
    SwitcherState &state() { return emulator->state(); }

    // A substring match lets a test check the fixed part of a line without knowing client ports.
    bool hasEvent(const QString &part) const
    {
        return std::any_of(
            events.cbegin(), events.cend(), [&part](const QString &e) { return e.contains(part); });
    }
    bool hasProblem(const QString &part) const
    {
        return std::any_of(problems.cbegin(), problems.cend(),
            [&part](const QString &e) { return e.contains(part); });
    }
    bool waitForEvent(const QString &part)
    {
        // Passes 20000 as the waitUntil limit, for lines that only appear after timers run.
        return waitUntil([&] { return hasEvent(part); }, 20000);
    }
    bool waitForProblem(const QString &part)
    {
        return waitUntil([&] { return hasProblem(part); }, 20000);
    }

    // Connects and waits for the identify frame a server without password sends first.
    void connectReady(TestPanel &panel)
    {
        ASSERT_TRUE(panel.connectTo(port()));
        // Identify must be frame 0. Its checksum is 0x64 alone, since 100 is below 128.
        ASSERT_EQ(panel.waitForFrame(bytes({0x81, 0x64, 0x64, 0xFF})), 0);
    }

    ServerSettings server;
    EmulatorSettings settings;
    std::unique_ptr<Emulator> emulator;
    QStringList events;
    QStringList problems;
};

SwitcherDescription smallSwitcher()
{
    // Builds 6 sources and 4 destinations on a type that has OFF.
    SwitcherDescription d = generateSwitcher(6, 4, kTypeWithOff);
    // Source 6, one past the last source, is the OFF route.
    d.routes[3] = 6; // OFF
    // Pairs are {destination, source}, as the inhibit rows show: destination 1 blocks sources 2
    // and 3, destination 2 blocks source 0.
    d.inhibits = {{1, 2}, {1, 3}, {2, 0}};
    generateSalvos(d, 3);
    return d;
}

TEST_F(ServerTest, ListensOnLoopbackAndAnswersPolls)
{
    ASSERT_TRUE(start(smallSwitcher()));
    // The listening line carries the port the system assigned.
    EXPECT_TRUE(hasEvent(u"listening for panels on 127.0.0.1:%1"_s.arg(port())));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    EXPECT_TRUE(hasEvent(u"panel 1 connected from 127.0.0.1:"_s));

    panel.send(bytes({0xF5}));
    // The answer lands at index 1 or later, because identify takes index 0.
    ASSERT_GE(panel.waitForFrame(bytes({0xF4})), 1);

    // The server polls too, and learns that the panel answered identify.
    ASSERT_TRUE(waitUntil([&] { return panel.polls >= 2; }));
    panel.send(frames::identifyAnswer());
    ASSERT_TRUE(waitForEvent(u"panel 1 answered identify"_s));
    EXPECT_EQ(problems, QStringList());
    EXPECT_FALSE(hasEvent(u"has not answered"_s));
}

TEST_F(ServerTest, StandardRequestSendsTheTablesInOrder)
{
    ASSERT_TRUE(start(smallSwitcher()));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    // A standard request built by hand; its checksum is 0x07 + 0x01 = 0x08.
    panel.send(
        bytes({0xF2, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xFF}));
    // Seven frames: identify, then the six tables in a fixed order.
    ASSERT_TRUE(panel.waitForFrames(7));
    const QList<QByteArray> f = panel.frames();

    // The switcher type frame. The pair at 4 is 0x0A * 128 + 0x15 = 1301, the type in the logged
    // line, and the checksum is 1 + 0x15 + 0x0A = 0x20.
    EXPECT_EQ(f[1], bytes({0xE5, 0x01, 0x00, 0x00, 0x15, 0x0A, 0x00, 0x00, 0x20, 0xFF}));

    const auto sources = readNames(f[2]);
    ASSERT_TRUE(sources);
    EXPECT_EQ(sources->type, 10);
    EXPECT_EQ(sources->start, 0);
    EXPECT_EQ(sources->names,
        (QList<QByteArray> {
            "CAM 1   ", "CAM 2   ", "CAM 3   ", "CAM 4   ", "CAM 5   ", "CAM 6   "}));
    EXPECT_EQ(sources->numbers, (QList<int> {0, 1, 2, 3, 4, 5}));

    const auto destinations = readNames(f[3]);
    ASSERT_TRUE(destinations);
    EXPECT_EQ(destinations->type, 20);
    EXPECT_EQ(
        destinations->names, (QList<QByteArray> {"OUT 1   ", "OUT 2   ", "OUT 3   ", "OUT 4   "}));

    const auto salvos = readNames(f[4]);
    ASSERT_TRUE(salvos);
    EXPECT_EQ(salvos->type, 50);
    EXPECT_EQ(salvos->names, (QList<QByteArray> {"SALVO 1 ", "SALVO 2 ", "SALVO 3 "}));
    EXPECT_EQ(salvos->numbers, (QList<int> {0, 1, 2}));

    // Salvo events: three records; the third salvo has key 3.
    ASSERT_EQ(quint8(f[5][0]), 0xEB);
    EXPECT_TRUE(sumMatches(f[5]));
    EXPECT_EQ(pair(f[5], 2), 3);
    QList<frames::SalvoRecord> records;
    for (const Salvo &s : state().salvos())
        records.append({s.key, s.crosspoints});
    // Only this table is compared against the server's own builder, frames::salvoEvents. Its lead
    // byte, checksum and count were checked independently just above.
    EXPECT_EQ(f[5], frames::salvoEvents(records));
    EXPECT_EQ(records[2].key, 3);

    const auto map = readMap(f[6]);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->kindByte, 0);
    EXPECT_EQ(map->first, 0);
    ASSERT_EQ(map->blocks.size(), 4);
    // The generated routes send source o to output o for the first three outputs.
    for (int o = 0; o < 3; ++o) {
        ASSERT_EQ(map->blocks[o].size(), 1) << o;
        EXPECT_EQ(map->blocks[o][0].a, o);
    }
    EXPECT_TRUE(map->blocks[3].isEmpty()); // switched off

    EXPECT_TRUE(hasEvent(u"panel 1 requests 0x4380: crosspoints, sources, destinations, salvos"_s));
    EXPECT_TRUE(hasEvent(u"panel 1: sent switcher type 1301"_s));
    EXPECT_EQ(problems, QStringList());
}

TEST_F(ServerTest, NameTablesFromAStartEntryFirst)
{
    // With alphaStart 2 each requested name table is sent twice: first from entry 2, then complete
    // from entry 0.
    server.alphaStart = 2;
    ASSERT_TRUE(start(smallSwitcher()));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    panel.send(frames::infoRequest(frames::kRequestSources | frames::kRequestDestinations));
    // Six frames: identify, switcher type, two source tables, two destination tables.
    ASSERT_TRUE(panel.waitForFrames(6));
    const QList<QByteArray> f = panel.frames();
    EXPECT_EQ(quint8(f[1][0]), 0xE5);
    const auto first = readNames(f[2]);
    const auto complete = readNames(f[3]);
    ASSERT_TRUE(first && complete);
    EXPECT_EQ(first->start, 2);
    // Entries before the start are eight spaces, and positions keep their indices, so CAM 3 still
    // sits at 2.
    EXPECT_EQ(first->names[0], QByteArray(8, ' '));
    EXPECT_EQ(first->names[2], "CAM 3   ");
    EXPECT_EQ(complete->start, 0);
    EXPECT_EQ(complete->names[0], "CAM 1   ");
    EXPECT_EQ(readNames(f[4])->start, 2);
    EXPECT_EQ(readNames(f[4])->type, 20);
    EXPECT_EQ(readNames(f[5])->start, 0);
}

TEST_F(ServerTest, InhibitMapSpellsTheInhibits)
{
    ASSERT_TRUE(start(smallSwitcher()));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    panel.send(frames::infoRequest(frames::kRequestInhibits));
    ASSERT_TRUE(panel.waitForFrames(2));
    const auto rows = readInhibits(panel.frames()[1]);
    ASSERT_TRUE(rows);
    // One row per destination; row 3 has no inhibits and is not checked.
    ASSERT_EQ(rows->size(), 4);
    EXPECT_EQ((*rows)[0], (QList<bool> {false, false, false, false, false, false}));
    EXPECT_EQ((*rows)[1], (QList<bool> {false, false, true, true, false, false}));
    EXPECT_EQ((*rows)[2], (QList<bool> {true, false, false, false, false, false}));
    EXPECT_TRUE(hasEvent(u"requests 0x1000: inhibits"_s));
}

TEST_F(ServerTest, TakeIsAppliedAndReportedToEveryPanel)
{
    // 16 sources and 8 destinations on type 1201, which has no OFF.
    ASSERT_TRUE(start(generateSwitcher(16, 8, kTypeBasic)));
    TestPanel a;
    TestPanel b;
    ASSERT_NO_FATAL_FAILURE(connectReady(a));
    ASSERT_NO_FATAL_FAILURE(connectReady(b));

    // The source pair at 3 is 12 and the destination pair at 5 is 5. The report is byte-identical
    // to the request, and the sending panel gets it too.
    a.send(bytes({0xFE, 0x04, 0x08, 0x0C, 0x00, 0x05, 0x00, 0x1D, 0xFF}));
    const QByteArray report = bytes({0xFE, 0x04, 0x08, 0x0C, 0x00, 0x05, 0x00, 0x1D, 0xFF});
    ASSERT_GE(a.waitForFrame(report), 1);
    ASSERT_GE(b.waitForFrame(report), 1);
    EXPECT_EQ(state().routedSource(5), 12);
    EXPECT_TRUE(hasEvent(u"take destination 5 \"OUT 6   \" <- source 12 \"VTR 5   \" (panel 1)"_s));

    // Refused takes are reported as errors and not to the panels: the next report is the
    // next good take.
    b.send(frames::take(5, 16));
    // Source 16 and destination 8 are each one past the last valid index, and the third take asks
    // for OFF on a type without it.
    b.send(frames::take(8, 1));
    b.send(frames::take(5, 0, frames::kTakeWordOff));
    b.send(frames::take(6, 3));
    const qsizetype at = a.waitForFrame(frames::take(6, 3));
    ASSERT_GE(at, 2);
    // The frame just before the good take's report is still the first report, so none of the three
    // refused takes produced a frame for panel a.
    EXPECT_EQ(a.frames()[at - 1], report);
    EXPECT_TRUE(hasProblem(u"panel 2: source 16 is outside the switcher"_s));
    EXPECT_TRUE(hasProblem(u"panel 2: destination 8 is outside the switcher"_s));
    EXPECT_TRUE(hasProblem(u"type 1201 has no OFF"_s));
    EXPECT_EQ(state().routedSource(5), 12);
}

TEST_F(ServerTest, InhibitedTakeIsRefused)
{
    ASSERT_TRUE(start(smallSwitcher()));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    // Refused because smallSwitcher inhibits source 2 on destination 1.
    panel.send(frames::take(1, 2));
    panel.send(frames::take(1, 4));
    ASSERT_GE(panel.waitForFrame(frames::take(1, 4)), 1);
    // Only identify and the report of the second take arrive.
    EXPECT_EQ(panel.frames().size(), 2);
    EXPECT_TRUE(hasProblem(u"panel 1: source 2 is inhibited for destination 1; take refused"_s));
}

TEST_F(ServerTest, OffTakeIsReportedAsAnEmptyMapBlock)
{
    ASSERT_TRUE(start(smallSwitcher()));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    // Source 0 to destination 2, carrying 0x00 where the other takes carry 0x04. Its checksum is 8
    // + 2 = 0x0A.
    panel.send(bytes({0xFE, 0x00, 0x08, 0x00, 0x00, 0x02, 0x00, 0x0A, 0xFF}));
    // One output, first output 2, no entries: the panel takes its last source, OFF.
    const QByteArray report
        = bytes({0xF6, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03, 0xFF});
    ASSERT_GE(panel.waitForFrame(report), 1);
    EXPECT_TRUE(state().isOff(2));
    EXPECT_TRUE(hasEvent(u"<- source 6 OFF (panel 1)"_s));

    // And back on from a source.
    panel.send(frames::take(2, 5));
    // Index 2 or later, after identify and the OFF report.
    ASSERT_GE(panel.waitForFrame(frames::take(2, 5)), 2);
    EXPECT_FALSE(state().isOff(2));
}

TEST_F(ServerTest, FileHalfAndNetworkHalfShareTheSwitcher)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The files go into a temporary directory, which is removed when dir is destroyed.
    settings.directory = dir.path();
    settings.variant = Variant::Extended;
    // This is the emulator's own poll interval, separate from the server's interval set in SetUp.
    settings.pollIntervalMs = 10;
    ASSERT_TRUE(start(generateSwitcher(16, 8, kTypeWithOff)));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));

    // A take over the network rewrites the map file.
    panel.send(frames::take(2, 3));
    ASSERT_GE(panel.waitForFrame(frames::take(2, 3)), 1);
    const QString mapFile = dir.filePath(u"lxptmap.ndf"_s);
    // The test waits for the whole file to equal ndf::crosspointFile for the current state, since
    // the report reaching the panel does not show that the file is already written.
    EXPECT_TRUE(waitUntil([&] {
        return test::readFile(mapFile) == ndf::crosspointFile(state(), Variant::Extended);
    }));
    // Offset 3 + 2 * 4 = 11 holds 1, 0, 3, 0 after the take of source 3 to destination 2.
    EXPECT_EQ(test::readFile(mapFile).mid(3 + 2 * 4, 4), bytes({1, 0, 3, 0}));

    // A take request file is reported to the panel.
    test::writeFile(dir.filePath(u"xpt00001.wcf"_s), bytes({9, 1}));
    ASSERT_GE(panel.waitForFrame(frames::take(1, 9)), 2);

    // So is a random take.
    QList<std::pair<int, int>> takes;
    // The handler is connected only now, so it records just the random take. randomTake emits the
    // change before returning, which is why the size is checked without waiting.
    QObject::connect(
        &state(), &SwitcherState::crosspointChanged, [&takes](int destination, int source) {
            takes.append({destination, source});
        });
    emulator->randomTake();
    ASSERT_EQ(takes.size(), 1);
    const auto [destination, source] = takes[0];
    // The search starts at index 3, past identify and the two earlier reports, for the frame the
    // server builds for that destination.
    ASSERT_GE(panel.waitForFrame(emulator->server()->reportFor(destination), 3), 3);
    EXPECT_EQ(state().routedSource(destination), source);
    EXPECT_EQ(problems, QStringList());
}

TEST_F(ServerTest, PasswordAcceptedThenServed)
{
    // With a password set, the first frame is the password request instead of identify.
    server.password = u"secret"_s;
    ASSERT_TRUE(start(generateSwitcher(8, 4, kTypeBasic)));
    TestPanel panel;
    ASSERT_TRUE(panel.connectTo(port()));
    ASSERT_EQ(panel.waitForFrame(bytes(
                  {0xF2, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF})),
        0);

    // Nothing else is answered before the password.
    panel.send(frames::single(frames::kPoll));
    panel.send(frames::infoRequest(frames::kStandardRequest));
    panel.send(frames::take(1, 5));
    // 6 + 646 = 652, modulo 128: 12.
    panel.send(bytes({0x80, 0x00, 0x06}) + "secret" + bytes({0x0C, 0xFF}));
    ASSERT_EQ(panel.waitForFrame(frames::identify()), 1);
    ASSERT_TRUE(waitForEvent(u"panel 1: password accepted"_s));
    EXPECT_EQ(state().routedSource(1), 1);

    // From now on it is served.
    panel.send(frames::single(frames::kPoll));
    // Index 2 or later, after the password request and identify.
    EXPECT_GE(panel.waitForFrame(frames::single(frames::kLinkOk)), 2);
    EXPECT_TRUE(waitUntil([&] { return panel.polls > 0; }));
}

TEST_F(ServerTest, WrongPasswordClosesTheConnection)
{
    server.password = u"secret"_s;
    ASSERT_TRUE(start(generateSwitcher(8, 4, kTypeBasic)));
    TestPanel panel;
    ASSERT_TRUE(panel.connectTo(port()));
    ASSERT_EQ(panel.waitForFrame(frames::infoRequest(2)), 0);
    // After a wrong reply the connection closes, and the password request is the only frame the
    // panel ever receives.
    panel.send(frames::passwordReply("nope"));
    ASSERT_TRUE(panel.waitForDisconnect());
    EXPECT_TRUE(hasProblem(u"panel 1: wrong password \"nope\""_s));
    EXPECT_TRUE(hasEvent(u"panel 1: password refused; connection closed"_s));
    EXPECT_EQ(panel.frames().size(), 1);

    // Cancelled: the empty reply.
    TestPanel second;
    ASSERT_TRUE(second.connectTo(port()));
    ASSERT_EQ(second.waitForFrame(frames::infoRequest(2)), 0);
    // The empty reply has length 0 and checksum 0.
    second.send(bytes({0x80, 0x00, 0x00, 0x00, 0xFF}));
    ASSERT_TRUE(second.waitForDisconnect());
    EXPECT_TRUE(hasProblem(u"panel 2: empty password reply"_s));
    // A longer password that starts right is still wrong.
    TestPanel third;
    ASSERT_TRUE(third.connectTo(port()));
    ASSERT_EQ(third.waitForFrame(frames::infoRequest(2)), 0);
    // The server compares the whole password, so a reply that only starts with it is refused.
    third.send(frames::passwordReply("secrets"));
    ASSERT_TRUE(third.waitForDisconnect());
    EXPECT_TRUE(hasProblem(u"panel 3: wrong password \"secrets\""_s));
    // All three refused connections must leave the server's panel count.
    ASSERT_TRUE(waitUntil([&] { return emulator->server()->panelCount() == 0; }));
}

TEST_F(ServerTest, SplitWritesStillReassemble)
{
    server.splitWrites = true;
    // The comment's claim holds only as long as no poll comes due during the test.
    server.pollIntervalMs = 600000; // only the tables are written
    ASSERT_TRUE(start(smallSwitcher()));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    const qint64 before = emulator->server()->writeCount();
    panel.send(frames::infoRequest(frames::kStandardRequest | frames::kRequestInhibits));
    const QList<QByteArray> tables
        = emulator->server()->tablesFor(frames::kStandardRequest | frames::kRequestInhibits);
    // Seven tables: switcher type, sources, destinations, salvos, salvo events, map and inhibits.
    ASSERT_EQ(tables.size(), 7);
    ASSERT_TRUE(panel.waitForFrames(1 + tables.size()));
    EXPECT_EQ(panel.frames().mid(1), tables);
    // The split pieces must reassemble with no stray bytes and no cut frames.
    EXPECT_EQ(panel.count(TestPanel::Kind::Stray) + panel.count(TestPanel::Kind::Broken), 0);
    // Pieces of at most 7 bytes.
    qsizetype total = 0;
    for (const QByteArray &t : tables)
        total += t.size();
    // Integer division floors the bound: 700 bytes of tables would need at least 100 writes if
    // each piece holds at most 7 bytes.
    EXPECT_GE(emulator->server()->writeCount() - before, total / 7);
}

TEST_F(ServerTest, GarbageBetweenFramesLosesNoFrame)
{
    server.garbage = true;
    server.splitWrites = true;
    ASSERT_TRUE(start(smallSwitcher()));
    TestPanel panel;
    // connectTo is used here instead of connectReady, so identify is part of the expected list.
    ASSERT_TRUE(panel.connectTo(port()));
    const QList<QByteArray> tables = emulator->server()->tablesFor(frames::kStandardRequest);
    for (int i = 0; i < 5; ++i)
        panel.send(frames::infoRequest(frames::kStandardRequest));
    ASSERT_TRUE(panel.waitForFrames(1 + 5 * tables.size()));
    QList<QByteArray> expected {frames::identify()};
    for (int i = 0; i < 5; ++i)
        expected += tables;
    // Noise and splitting neither lost nor duplicated a table across the five answers.
    EXPECT_EQ(panel.frames(), expected);
    // Noise did go out: bytes outside frames and frame starts cut off by the next frame.
    EXPECT_GT(panel.count(TestPanel::Kind::Stray), 0);
    EXPECT_GT(panel.count(TestPanel::Kind::Broken), 0);
    // Every frame in these tests starts with a byte of 0x80 or more, and the noise must stay below
    // that.
    for (const auto &p : panel.pieces) {
        if (p.kind == TestPanel::Kind::Stray) {
            for (const char c : p.bytes)
                EXPECT_LT(quint8(c), 0x80);
        }
    }
}

TEST_F(ServerTest, BurstReportsExtraTakesInOneWrite)
{
    // With burst 4, each take from a panel brings four extra takes.
    server.burst = 4;
    server.pollIntervalMs = 600000; // no polls among the writes counted
    ASSERT_TRUE(start(generateSwitcher(16, 8, kTypeBasic)));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    QList<std::pair<int, int>> takes;
    QObject::connect(
        &state(), &SwitcherState::crosspointChanged, [&takes](int destination, int source) {
            takes.append({destination, source});
        });

    const qint64 before = emulator->server()->writeCount();
    panel.send(frames::take(3, 7));
    ASSERT_TRUE(panel.waitForFrames(6));
    // 1 + 4 = 5 crosspoint changes, which with identify makes 6 frames.
    ASSERT_EQ(takes.size(), 5);
    QList<QByteArray> expected;
    for (const auto &[destination, source] : takes)
        expected.append(frames::take(destination, source));
    EXPECT_EQ(panel.frames().mid(1), expected);
    EXPECT_EQ(takes[0], std::pair(3, 7));
    // All five reports go out in exactly one socket write.
    EXPECT_EQ(emulator->server()->writeCount() - before, 1);
    // Only the four extra takes carry the burst mark in their logged lines.
    EXPECT_EQ(std::count_if(events.cbegin(), events.cend(),
                  [](const QString &e) { return e.contains(u"(panel 1 burst)"_s); }),
        4);
}

TEST_F(ServerTest, SalvoExecuteAppliesEveryCrosspoint)
{
    ASSERT_TRUE(start(smallSwitcher()));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    const Salvo *salvo = state().salvo(1);
    ASSERT_NE(salvo, nullptr);
    ASSERT_EQ(salvo->crosspoints.size(), 2);

    // The pair at 2 selects salvo 1. The checksum is 0x64 + 0x01 = 0x65.
    panel.send(bytes({0xEA, 0x64, 0x01, 0x00, 0x65, 0xFF}));
    // Identify plus one report for each of the salvo's two crosspoints.
    ASSERT_TRUE(panel.waitForFrames(3));
    for (const auto &[destination, source] : salvo->crosspoints) {
        EXPECT_EQ(state().routedSource(destination), source);
        EXPECT_TRUE(panel.frames().contains(frames::take(destination, source)));
    }
    EXPECT_TRUE(hasEvent(u"panel 1: salvo 1 \"SALVO 2 \" executed, 2 of 2 crosspoints applied"_s));

    panel.send(frames::salvoExecute(7));
    // Salvos 0 to 2 exist, so 7 is refused, and the line gives the count.
    ASSERT_TRUE(waitForProblem(u"panel 1: salvo 7 does not exist (3 salvos)"_s));
}

TEST_F(ServerTest, TaggedMapCarriesTiesUntilATake)
{
    // Ties destination 2, per the pair {2, 0}.
    server.ties = {{2, 0}};
    ASSERT_TRUE(start(generateSwitcher(8, 4, kTypeBasic)));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    panel.send(frames::infoRequest(frames::kRequestCrosspoints));
    ASSERT_TRUE(panel.waitForFrames(2));
    auto map = readMap(panel.frames()[1]);
    ASSERT_TRUE(map);
    // 0x4A means tagged kind 10, so readMap uses 7-byte entries.
    EXPECT_EQ(map->kindByte, 0x4A);
    ASSERT_EQ(map->blocks.size(), 4);
    ASSERT_EQ(map->blocks[1].size(), 1);
    EXPECT_EQ(map->blocks[1][0].tag, 0);
    EXPECT_EQ(map->blocks[1][0].a, 1);
    ASSERT_EQ(map->blocks[2].size(), 1);
    // The tied destination's entry carries tag 10 with source 0, while untied entries carry tag 0.
    EXPECT_EQ(map->blocks[2][0].tag, 10);
    EXPECT_EQ(map->blocks[2][0].a, 0);

    panel.send(frames::take(2, 6));
    ASSERT_GE(panel.waitForFrame(frames::take(2, 6)), 2);
    EXPECT_TRUE(hasEvent(u"destination 2 is no longer tied"_s));
    panel.send(frames::infoRequest(frames::kRequestCrosspoints));
    ASSERT_TRUE(panel.waitForFrames(4));
    // The second map is frame 3, after the take report at 2.
    map = readMap(panel.frames()[3]);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->blocks[2].size(), 1);
    EXPECT_EQ(map->blocks[2][0].tag, 0);
    EXPECT_EQ(map->blocks[2][0].a, 6);
}

TEST_F(ServerTest, BadInputIsReportedAndSkipped)
{
    ASSERT_TRUE(start(generateSwitcher(8, 4, kTypeBasic)));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    // Two bytes outside any frame.
    panel.send(bytes({0x12, 0x34}));
    // The correct checksum would be 4 + 8 + 5 + 1 = 18 = 0x12, so 0x00 is wrong.
    panel.send(bytes({0xFE, 0x04, 0x08, 0x05, 0x00, 0x01, 0x00, 0x00, 0xFF})); // checksum
    panel.send(bytes({0xC0, 0x01, 0x01, 0xFF})); // unknown command
    panel.send(bytes({0xFE, 0x04, 0x08})); // cut off by the next frame
    panel.send(bytes({0xFE, 0x04, 0x08, 0x05, 0x00, 0x11, 0xFF})); // short take
    // A lone 0xFF, outside any frame.
    panel.send(bytes({0xFF}));
    panel.send(frames::single(frames::kPoll));
    ASSERT_GE(panel.waitForFrame(frames::single(frames::kLinkOk)), 1);
    // Only identify and the link answer arrive: none of the bad input produced a frame or changed
    // a route.
    EXPECT_EQ(panel.frames().size(), 2);
    EXPECT_EQ(state().routedSource(1), 1);
    EXPECT_TRUE(hasProblem(u"panel 1: 2 bytes outside any frame skipped: 12 34"_s));
    EXPECT_TRUE(hasProblem(u"panel 1: frame 0xFE with a wrong checksum skipped"_s));
    EXPECT_TRUE(hasProblem(u"panel 1: unknown command 0xC0 skipped"_s));
    EXPECT_TRUE(hasProblem(u"panel 1: broken frame skipped"_s));
    EXPECT_TRUE(hasProblem(u"panel 1: take of 7 bytes instead of 9 skipped"_s));
    EXPECT_TRUE(hasProblem(u"panel 1: 1 byte outside any frame skipped: ff"_s));
}

TEST_F(ServerTest, SurvivesRandomBytes)
{
    ASSERT_TRUE(start(generateSwitcher(8, 4, kTypeBasic)));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    // Seed 99 makes the same junk on every run.
    QRandomGenerator random(99);
    QByteArray junk;
    for (int i = 0; i < 65536; ++i)
        junk.append(char(random.bounded(256)));
    // The 65536 bytes go out in 66 writes of at most 1000 bytes each.
    for (qsizetype i = 0; i < junk.size(); i += 1000)
        panel.send(junk.mid(i, 1000));
    // Ends whatever frame the junk left open, then a real take.
    panel.send(bytes({0xFF}) + frames::take(3, 6));
    ASSERT_GE(panel.waitForFrame(frames::take(3, 6)), 1);
    EXPECT_EQ(state().routedSource(3), 6);
    // The junk must raise problems, yet the connection must stay open.
    EXPECT_FALSE(problems.isEmpty());
    EXPECT_EQ(panel.socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(ServerTest, SilentAfterStopsPollsButKeepsTheConnection)
{
    server.silentAfterSeconds = 0.3;
    server.pollIntervalMs = 50;
    ASSERT_TRUE(start(generateSwitcher(8, 4, kTypeBasic)));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    ASSERT_TRUE(waitForEvent(u"panel 1: silent from now on"_s));
    // Polls counted before any requests are sent, to show none follow once the panel is silent.
    const int polls = panel.polls;
    panel.send(frames::single(frames::kPoll));
    panel.send(frames::infoRequest(frames::kRequestCrosspoints));
    ASSERT_TRUE(panel.waitForFrames(2));
    // The crosspoint request is still answered, but the poll gets no link answer, so the map is
    // frame 1.
    EXPECT_EQ(quint8(panel.frames()[1][0]), 0xF6); // no link answer before it
    test::runEventsFor(300);
    EXPECT_EQ(panel.polls, polls);
    EXPECT_EQ(panel.socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(ServerTest, CloseAfterClosesEveryConnection)
{
    // Each connection is closed 0.2 s after it opens.
    server.closeAfterSeconds = 0.2;
    ASSERT_TRUE(start(generateSwitcher(8, 4, kTypeBasic)));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    ASSERT_TRUE(panel.waitForDisconnect());
    EXPECT_TRUE(hasEvent(u"panel 1: closed after 0.2 s as planned; connection closed"_s));
    ASSERT_TRUE(waitUntil([&] { return emulator->server()->panelCount() == 0; }));
    // Still listening: the next panel gets its own time.
    TestPanel next;
    // A new panel is still served and gets identify first.
    ASSERT_NO_FATAL_FAILURE(connectReady(next));
}

TEST_F(ServerTest, LinkDownWindowAnswersPollsWithLinkDown)
{
    // The link goes down 0.1 s after connecting and stays down for 2 s.
    server.linkDownAfterSeconds = 0.1;
    server.linkDownForSeconds = 2;
    ASSERT_TRUE(start(generateSwitcher(8, 4, kTypeBasic)));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    ASSERT_TRUE(waitForEvent(u"panel 1: link to the switcher down for 2 s"_s));
    panel.send(frames::single(frames::kPoll));
    ASSERT_GE(panel.waitForFrame(frames::single(frames::kLinkDown)), 1);
    ASSERT_TRUE(waitForEvent(u"panel 1: link to the switcher up again"_s));
    panel.send(frames::single(frames::kPoll));
    ASSERT_GE(panel.waitForFrame(frames::single(frames::kLinkOk)), 2);
}

TEST_F(ServerTest, StatusDownAnswersPollsWithLinkDown)
{
    ASSERT_TRUE(start(generateSwitcher(8, 4, kTypeBasic)));
    // Status byte 0, set before the panel connects, makes polls answer link down.
    state().setStatusByte(0);
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    panel.send(frames::single(frames::kPoll));
    ASSERT_GE(panel.waitForFrame(frames::single(frames::kLinkDown)), 1);
}

TEST_F(ServerTest, LargestSwitcherFramesStayValid)
{
    // kMaxChannels sources and destinations; the names check below shows this means 4096 of each.
    SwitcherDescription d = generateSwitcher(kMaxChannels, kMaxChannels, kTypeWithOff);
    // Output 4095 is the last, and source kMaxChannels, one past the last, is OFF.
    d.routes[4095] = kMaxChannels; // OFF
    // Destination 4095 inhibits both the first and the last source.
    d.inhibits = {{4095, 0}, {4095, 4095}};
    ASSERT_TRUE(start(d));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    panel.send(frames::infoRequest(frames::kRequestSources | frames::kRequestDestinations
        | frames::kRequestCrosspoints | frames::kRequestInhibits));
    // Identify, switcher type, sources, destinations, map, inhibits.
    ASSERT_TRUE(panel.waitForFrames(6));
    const QList<QByteArray> f = panel.frames();

    const auto sources = readNames(f[2]);
    ASSERT_TRUE(sources);
    EXPECT_EQ(sources->names.size(), 4096);
    // 4095 = 31 * 128 + 127 still fits a pair, whose largest value is 127 * 128 + 127 = 16383.
    EXPECT_EQ(sources->numbers.last(), 4095);
    EXPECT_EQ(readNames(f[3])->names.last(), "OUT 4096");

    const auto map = readMap(f[4]);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->blocks.size(), 4096);
    // 6 header bytes, 4095 blocks of a 3-byte header plus one 4-byte entry, 3 bytes for the empty
    // OFF block, and 2 trailer bytes: 6 + 4095 * 7 + 3 + 2.
    EXPECT_EQ(f[4].size(), 8 + 4095 * 7 + 3);
    for (int o = 0; o < 4095; ++o) {
        ASSERT_EQ(map->blocks[o].size(), 1);
        ASSERT_EQ(map->blocks[o][0].a, o);
    }
    EXPECT_TRUE(map->blocks[4095].isEmpty());

    const auto rows = readInhibits(f[5]);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 4096);
    EXPECT_EQ(rows->at(0).count(true), 0);
    // The row covers all 4096 sources as runs of 1 true, 4094 false and 1 true; 4094 is within the
    // largest run length, 0x3F * 128 + 127 = 8191.
    EXPECT_EQ(rows->at(4095).size(), 4096);
    EXPECT_TRUE(rows->at(4095).first());
    EXPECT_TRUE(rows->at(4095).last());
    EXPECT_EQ(rows->at(4095).count(true), 2);
}

TEST_F(ServerTest, StopClosesEveryConnection)
{
    ASSERT_TRUE(start(generateSwitcher(8, 4, kTypeBasic)));
    TestPanel a;
    TestPanel b;
    ASSERT_NO_FATAL_FAILURE(connectReady(a));
    ASSERT_NO_FATAL_FAILURE(connectReady(b));
    EXPECT_EQ(emulator->server()->panelCount(), 2);
    emulator->stop();
    EXPECT_TRUE(a.waitForDisconnect());
    EXPECT_TRUE(b.waitForDisconnect());
    // Stopping also ends listening, not just the open connections.
    EXPECT_FALSE(emulator->server()->isListening());
}

TEST_F(ServerTest, NewNamesAndInhibitsAreSentUnasked)
{
    ASSERT_TRUE(start(smallSwitcher()));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));
    // Builds the full inhibit grid from the state, one row per destination, to compare with the
    // map the server sends unasked.
    const auto inhibitsOf = [this] {
        QList<QList<bool>> rows;
        for (int o = 0; o < state().destinationCount(); ++o) {
            QList<bool> row;
            for (int i = 0; i < state().sourceCount(); ++i)
                row.append(state().isInhibited(o, i));
            rows.append(row);
        }
        return rows;
    };
    // Each change: the frames it brings, the name table first when there is one.
    const struct
    {
        std::function<void()> change;
        // 10 for sources and 20 for destinations, matching the name table type bytes.
        int table; // 0: no name table
        // The index where the renamed entry must appear in its table.
        int position;
        QByteArray name;
    } cases[] {
        {[this] { state().renameSource(2, test::name("ISO 7")); }, 10, 2, test::name("ISO 7")},
        {[this] { state().renameDestination(3, test::name("FEED 2")); }, 20, 3,
            test::name("FEED 2")},
        {[this] {
             // Sets source 4 inhibited on destination 0 and clears source 2 on destination 1, one
             // of smallSwitcher's inhibits.
             state().changeInhibits({{0, 4, true}, {1, 2, false}});
         },
            0, 0, {}},
    };
    for (const auto &c : cases) {
        const qsizetype before = panel.frames().size();
        c.change();
        // Source names come after the switcher type, as on request.
        const qsizetype expected = c.table == 10 ? 3 : c.table == 20 ? 2 : 1;
        ASSERT_TRUE(panel.waitForFrames(before + expected)) << c.table;
        const QList<QByteArray> got = panel.frames().mid(before);
        ASSERT_EQ(got.size(), expected);
        if (c.table != 0) {
            // In both renaming cases the name table is the next-to-last frame.
            const auto names = readNames(got[expected - 2]);
            ASSERT_TRUE(names) << got[expected - 2].toHex(' ').constData();
            EXPECT_EQ(names->type, c.table);
            EXPECT_EQ(names->names.at(c.position), c.name);
        }
        // Every change ends with an inhibit map that equals the current state.
        EXPECT_EQ(readInhibits(got.last()), inhibitsOf()) << c.table;
    }
    EXPECT_TRUE(state().isInhibited(0, 4));
    EXPECT_FALSE(state().isInhibited(1, 2));
    EXPECT_EQ(problems, QStringList());
}

TEST_F(ServerTest, ChaosLinkDownAndSilence)
{
    server.pollIntervalMs = 50;
    ASSERT_TRUE(start(smallSwitcher()));
    TestPanel panel;
    ASSERT_NO_FATAL_FAILURE(connectReady(panel));

    ASSERT_TRUE(emulator->chaos(ChaosKind::LinkDown, 1.5));
    // A second spell is refused while the first lasts.
    EXPECT_FALSE(emulator->chaos(ChaosKind::LinkDown)) << "one spell at a time";
    qsizetype from = panel.frames().size();
    panel.send(frames::single(frames::kPoll));
    // Passing from as the start and expecting it back means the link-down answer is the very next
    // frame.
    ASSERT_EQ(panel.waitForFrame(frames::single(frames::kLinkDown), from), from);
    ASSERT_TRUE(waitForEvent(u"chaos link-down over"_s));
    from = panel.frames().size();
    panel.send(frames::single(frames::kPoll));
    ASSERT_EQ(panel.waitForFrame(frames::single(frames::kLinkOk), from), from);

    // Silent: no polls, no answers, no reports until it ends; then all of it, in order.
    ASSERT_TRUE(emulator->chaos(ChaosKind::Silent, 1.2));
    // Frame and poll counts taken before silence, to show nothing goes out while it lasts.
    from = panel.frames().size();
    const int polls = panel.polls;
    panel.send(frames::single(frames::kPoll));
    test::runEventsFor(100);
    // This take is applied directly on the state, not by a panel, while the server is silent.
    ASSERT_EQ(state().take(1, 5), SwitcherState::TakeResult::Applied);
    test::runEventsFor(200);
    EXPECT_EQ(panel.frames().size(), from);
    EXPECT_EQ(panel.polls, polls);
    ASSERT_TRUE(waitForEvent(u"chaos silent over"_s));
    // Once silence ends, the held poll answer comes first and the take report second, in the order
    // they arose.
    ASSERT_TRUE(panel.waitForFrames(from + 2));
    EXPECT_EQ(panel.frames().mid(from, 2),
        (QList<QByteArray> {frames::single(frames::kLinkOk), frames::take(1, 5)}));
    EXPECT_TRUE(waitUntil([&] { return panel.polls > polls; }));
}

TEST_F(ServerTest, ChaosCloseRestartAndGarbage)
{
    ASSERT_TRUE(start(smallSwitcher()));
    // The port is kept so the test can show the same one is refused and then reused.
    const quint16 listening = port();
    TestPanel first;
    ASSERT_NO_FATAL_FAILURE(connectReady(first));
    ASSERT_TRUE(emulator->chaos(ChaosKind::Close));
    ASSERT_TRUE(first.waitForDisconnect());
    EXPECT_TRUE(hasEvent(u"panel 1: closed by chaos; connection closed"_s));

    TestPanel second;
    ASSERT_NO_FATAL_FAILURE(connectReady(second));
    // Restart closes the panels and stops listening for 1.5 s.
    ASSERT_TRUE(emulator->chaos(ChaosKind::Restart, 1.5));
    ASSERT_TRUE(second.waitForDisconnect());
    EXPECT_FALSE(emulator->server()->isListening());
    TestPanel refused;
    // A raw socket is used, so the refusal can be seen instead of failing connectTo.
    refused.socket.connectToHost(QHostAddress(QHostAddress::LocalHost), listening);
    // The test waits for any socket error, then requires it to be a refusal.
    ASSERT_TRUE(
        waitUntil([&] { return refused.socket.error() != QAbstractSocket::UnknownSocketError; }));
    EXPECT_EQ(refused.socket.error(), QAbstractSocket::ConnectionRefusedError);
    ASSERT_TRUE(waitForEvent(u"chaos restart over: listening again on port %1"_s.arg(listening)));

    TestPanel third;
    ASSERT_TRUE(third.connectTo(listening));
    // After the restart a new connection gets identify first again.
    ASSERT_EQ(third.waitForFrame(frames::identify()), 0);
    ASSERT_TRUE(emulator->chaos(ChaosKind::Garbage));
    EXPECT_TRUE(hasEvent(u"chaos garbage: random bytes to 1 panels"_s));
    third.send(frames::single(frames::kPoll));
    // The poll answer is frame 1, so the garbage added no frame.
    ASSERT_EQ(third.waitForFrame(frames::single(frames::kLinkOk)), 1);
    EXPECT_GT(third.count(TestPanel::Kind::Stray), 0);
    for (const auto &p : third.pieces) {
        if (p.kind == TestPanel::Kind::Stray) {
            for (const char c : p.bytes)
                EXPECT_LT(quint8(c), 0x80);
        }
    }
}

TEST_F(ServerTest, PortInUseIsReported)
{
    ASSERT_TRUE(start(generateSwitcher(8, 4, kTypeBasic)));
    // A copy of the fixture's settings, pointed at the port already in use.
    ServerSettings same = server;
    same.port = port();
    ServerModule second(state(), same, std::nullopt);
    QStringList secondProblems;
    QObject::connect(&second, &ServerModule::problem,
        [&secondProblems](const QString &l) { secondProblems.append(l); });
    // Listening must fail with exactly one problem line.
    EXPECT_FALSE(second.listen());
    ASSERT_EQ(secondProblems.size(), 1);
    EXPECT_TRUE(secondProblems[0].startsWith(u"cannot listen on 127.0.0.1:%1"_s.arg(port())));
}

} // namespace
} // namespace switchersim
