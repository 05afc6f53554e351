/*
 * Drives an Emulator that keeps a directory of ndf files for a simulated switcher, and checks what
 * lands in that directory and which notices it emits. The EmulatorTest fixture points the settings
 * at a fresh temporary directory with the Extended variant and a 10 ms poll. Each test adjusts the
 * settings first and only then calls create(), which builds the emulator from them and collects
 * its notice, problem and finished signals into events, problems and finished. The file helpers
 * always walk ndf::fileNames for the current variant, so a test that switches to Plain must do so
 * before checking files.
 */
#include "emulator.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {
namespace {

using test::bytes;
using test::readFile;
using test::waitUntil;
using test::writeFile;

class EmulatorTest : public ::testing::Test
{
protected:
    // Tests that change settings (variant, seed, timings) do it after this and before create(),
    // because create() hands the settings to the Emulator constructor at that moment.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings.directory = dir.path();
        settings.variant = Variant::Extended;
        // A 10 ms poll keeps the waits short: runEventsFor(100) in the lost-server test covers
        // about ten poll periods.
        settings.pollIntervalMs = 10;
    }

    void create(const SwitcherDescription &description)
    {
        // The lambdas capture this, so every notice and problem of the current emulator piles up
        // in events and problems for the test to inspect afterwards.
        emulator = std::make_unique<Emulator>(description, settings);
        QObject::connect(
            emulator.get(), &Emulator::notice, [this](const QString &l) { events.append(l); });
        QObject::connect(
            emulator.get(), &Emulator::problem, [this](const QString &l) { problems.append(l); });
        QObject::connect(emulator.get(), &Emulator::finished, [this] { finished = true; });
    }

    QString path(const QString &fileName) const { return dir.filePath(fileName); }
    // True only when every file of the variant exists; a single missing file makes it false.
    bool allFilesPresent() const
    {
        for (const QString &f : ndf::fileNames(settings.variant)) {
            if (!QFileInfo::exists(path(f)))
                return false;
        }
        return true;
    }
    // True only when none of the variant's files exists, so a partial removal counts as not yet
    // lost.
    bool noFilesPresent() const
    {
        for (const QString &f : ndf::fileNames(settings.variant)) {
            if (QFileInfo::exists(path(f)))
                return false;
        }
        return true;
    }
    // Bytes are listed in ndf::fileNames order; ChaosChangesReachTheFiles relies on that order
    // being alpha, inhibit, crosspoint, status.
    QList<QByteArray> contents() const
    {
        QList<QByteArray> all;
        for (const QString &f : ndf::fileNames(settings.variant))
            all.append(readFile(path(f)));
        return all;
    }
    // Matches by prefix, so "server lost" also finds a longer notice that starts with it.
    bool hasEvent(const QString &prefix) const
    {
        return std::any_of(events.cbegin(), events.cend(),
            [&prefix](const QString &e) { return e.startsWith(prefix); });
    }

    // The directory and everything the emulator wrote is removed when the fixture is destroyed,
    // giving each test an empty start.
    QTemporaryDir dir;
    EmulatorSettings settings;
    std::unique_ptr<Emulator> emulator;
    QStringList events;
    QStringList problems;
    bool finished = false;
};

// While the server is lost, a request file dropped by a panel stays untouched and the route keeps
// its value. After restore, the files return byte for byte, and the request is applied and then
// deleted.
TEST_F(EmulatorTest, LostServerRemovesFilesAndLeavesRequestsWaiting)
{
    create(generateSwitcher(16, 8, kTypeWithOff));
    ASSERT_TRUE(emulator->start());
    const QList<QByteArray> before = contents();

    emulator->loseServer();
    EXPECT_TRUE(noFilesPresent());
    // After restore, this request leaves destination 1 routed to source 9, which is what the check
    // on routedSource(1) expects.
    writeFile(path(u"xpt00001.wcf"_s), bytes({9, 1}));
    test::runEventsFor(100); // ten poll periods
    EXPECT_TRUE(QFileInfo::exists(path(u"xpt00001.wcf"_s)));
    EXPECT_EQ(emulator->state().routedSource(1), 1);
    EXPECT_TRUE(noFilesPresent());

    emulator->restoreServer();
    // The restore rewrites the files at once with their old bytes, before the pending request is
    // read; that request later changes the crosspoint file checked below.
    EXPECT_EQ(contents(), before);
    ASSERT_TRUE(waitUntil([this] { return !QFileInfo::exists(path(u"xpt00001.wcf"_s)); }));
    EXPECT_EQ(emulator->state().routedSource(1), 9);
    EXPECT_EQ(readFile(path(u"lxptmap.ndf"_s)),
        ndf::crosspointFile(emulator->state(), Variant::Extended));
    EXPECT_EQ(problems, QStringList());
}

// Here the loss is scheduled through settings rather than called: it begins after 0.05 s and ends
// 0.3 s later.
TEST_F(EmulatorTest, PlannedLossRemovesAndRestoresTheFiles)
{
    settings.variant = Variant::Plain;
    settings.loseAfterSeconds = 0.05;
    settings.loseForSeconds = 0.3;
    create(generateSwitcher(256, 256, kTypeBasic));
    ASSERT_TRUE(emulator->start());
    ASSERT_TRUE(allFilesPresent());
    const QList<QByteArray> before = contents();

    // Each wait spans one phase: first all files gone with isServerLost true, then all back with
    // isServerLost false.
    ASSERT_TRUE(waitUntil([this] { return noFilesPresent(); }));
    EXPECT_TRUE(emulator->isServerLost());
    ASSERT_TRUE(waitUntil([this] { return allFilesPresent(); }));
    EXPECT_FALSE(emulator->isServerLost());
    EXPECT_EQ(contents(), before);
    EXPECT_TRUE(hasEvent(u"server lost"_s));
    EXPECT_TRUE(hasEvent(u"server back"_s));
}

// With a 0.05 s duration the emulator ends on its own; "stopped" must be the very last notice and
// the watcher must be inactive.
TEST_F(EmulatorTest, StopsByItselfAfterTheDuration)
{
    settings.durationSeconds = 0.05;
    create(generateSwitcher(8, 8, kTypeBasic));
    ASSERT_TRUE(emulator->start());
    ASSERT_TRUE(waitUntil([this] { return finished; }));
    EXPECT_EQ(events.last(), u"stopped"_s);
    EXPECT_FALSE(emulator->watcher().isActive());
}

// A fixed seed keeps the 300 takes repeatable. Inhibit pairs are (destination, source).
// Destination 3 gets a name a panel does not offer, so it must never be picked, and neither must
// source 4.
TEST_F(EmulatorTest, RandomTakesKeepToWhatAPanelOffers)
{
    settings.seed = 42;
    SwitcherDescription d = generateSwitcher(5, 4, kTypeWithOff);
    // Destination 0 may only get source 3 or OFF; destination 1 nothing but OFF.
    d.inhibits = {{0, 0}, {0, 1}, {0, 2}, {0, 4}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
    // Entries whose name begins with "{" are not offered.
    d.sources[4].name = "{SPARE} ";
    d.destinations[3].name = unusedName();
    create(d);
    ASSERT_TRUE(emulator->start());
    QList<std::pair<int, int>> takes;
    QObject::connect(&emulator->state(), &SwitcherState::crosspointChanged,
        [&takes](int destination, int source) {
            takes.append({destination, source});
        });

    // The change byte is a quint8 and goes up by one per take, so the expected value wraps mod
    // 256; from 1, for example, it would be 301 mod 256 = 45.
    const quint8 before = emulator->state().changeByte();
    for (int i = 0; i < 300; ++i)
        emulator->randomTake();

    // Every random take produces exactly one crosspointChanged, so none of the 300 calls is
    // skipped or refused.
    ASSERT_EQ(takes.size(), 300);
    EXPECT_EQ(emulator->state().changeByte(), quint8(before + 300));
    QSet<int> destinations;
    QSet<int> sources;
    for (const auto &[destination, source] : takes) {
        destinations.insert(destination);
        sources.insert(source);
        ASSERT_FALSE(emulator->state().isInhibited(destination, source))
            << destination << " " << source;
    }
    // Only the offered destinations 0 to 2 are picked. Among sources, 4 is missing because it is
    // spare, and 5 is the OFF entry, the only one destination 1 may take.
    EXPECT_EQ(destinations, (QSet<int> {0, 1, 2}));
    EXPECT_EQ(sources, (QSet<int> {0, 1, 2, 3, 5}));
    // Destination 1 can only ever be given OFF, so whatever the random order, it ends on 5.
    EXPECT_EQ(emulator->state().routedSource(1), 5);
    EXPECT_EQ(readFile(path(u"lxptmap.ndf"_s)),
        ndf::crosspointFile(emulator->state(), Variant::Extended));
    EXPECT_EQ(problems, QStringList());
}

// At 200 takes per second the timer fires about every 5 ms; three "(random)" notices show it keeps
// running without any direct randomTake call.
TEST_F(EmulatorTest, RandomTakesRunOnTheirTimer)
{
    settings.randomTakesPerSecond = 200;
    create(generateSwitcher(8, 8, kTypeBasic));
    ASSERT_TRUE(emulator->start());
    ASSERT_TRUE(waitUntil([this] {
        return std::count_if(events.cbegin(), events.cend(), [](const QString &e) {
            return e.contains(u"(random)"_s);
        }) >= 3;
    }));
}

// The last source is spare, so a rename has to choose among the offered entries. Four salvos give
// the Salvo kind something to play.
TEST_F(EmulatorTest, ChaosChangesReachTheFiles)
{
    settings.seed = 7;
    SwitcherDescription d = generateSwitcher(16, 8, kTypeWithOff);
    d.sources[15].name = "{SPARE} ";
    generateSalvos(d, 4);
    create(d);
    ASSERT_TRUE(emulator->start());
    SwitcherState &state = emulator->state();
    // Rebuilds every file from the live state and compares it with the disk, so any change that
    // skips writing a file shows up as a mismatch.
    const auto filesShowTheState = [&] {
        return contents()
            == QList<QByteArray> {ndf::alphaFile(state, Variant::Extended),
                ndf::inhibitFile(state, Variant::Extended),
                ndf::crosspointFile(state, Variant::Extended), ndf::statusFile(state)};
    };
    // Kinds for the network half have nothing to play on here.
    for (const ChaosKind kind : {ChaosKind::LinkDown, ChaosKind::Silent, ChaosKind::Close,
             ChaosKind::Restart, ChaosKind::Garbage})
        EXPECT_FALSE(emulator->chaos(kind)) << chaosKindName(kind).toStdString();

    for (int round = 0; round < 30; ++round) {
        // The description is snapshotted before the three chaos moves and compared entry by entry
        // afterwards; channels must not move, only names.
        const SwitcherDescription before = state.describe();
        ASSERT_TRUE(emulator->chaos(ChaosKind::Rename));
        ASSERT_TRUE(emulator->chaos(ChaosKind::Inhibit));
        ASSERT_TRUE(emulator->chaos(ChaosKind::Salvo));
        const SwitcherDescription after = state.describe();
        int renamed = 0;
        for (const auto list :
            {&SwitcherDescription::sources, &SwitcherDescription::destinations}) {
            for (qsizetype k = 0; k < (before.*list).size(); ++k) {
                const Entry &was = (before.*list)[k];
                const Entry &is = (after.*list)[k];
                ASSERT_EQ(was.channel, is.channel);
                if (was.name != is.name) {
                    ++renamed;
                    EXPECT_FALSE(was.name.startsWith('{')) << "only names a panel offers";
                    EXPECT_FALSE(is.name.startsWith('{'));
                }
            }
        }
        // Exactly one entry across sources and destinations is renamed per round, and neither its
        // old nor its new name starts with "{".
        EXPECT_EQ(renamed, 1);
        // Collects the destination of every pair added or removed. A single destination means the
        // Inhibit move touched one row only.
        QSet<int> inhibitedOn;
        for (const auto &i : before.inhibits)
            if (!after.inhibits.contains(i))
                inhibitedOn.insert(i.first);
        for (const auto &i : after.inhibits)
            if (!before.inhibits.contains(i))
                inhibitedOn.insert(i.first);
        EXPECT_EQ(inhibitedOn.size(), 1) << "the inhibits of one destination change";
        // Each crosspoint of the salvo was taken, or refused for an inhibit.
        static const QRegularExpression played(u"^chaos salvo: salvo (\\d+) "_s);
        // Each round adds one "chaos salvo:" notice, so there are round + 1 of them; the captured
        // number is the salvo index used to look up its crosspoints.
        const QStringList salvos = events.filter(u"chaos salvo:"_s);
        ASSERT_EQ(salvos.size(), round + 1);
        const auto match = played.match(salvos.last());
        ASSERT_TRUE(match.hasMatch()) << salvos.last().toStdString();
        // The pairs are (output, input): every one either ended routed or was refused because the
        // pair is inhibited.
        for (const auto &[o, i] : state.salvo(match.captured(1).toInt())->crosspoints)
            EXPECT_TRUE(state.routedSource(o) == i || state.isInhibited(o, i)) << o << ":" << i;
        ASSERT_TRUE(filesShowTheState()) << round;
    }

    // Faults that last: one at a time, and gone after their time.
    ASSERT_TRUE(emulator->chaos(ChaosKind::Lose, 0.3));
    EXPECT_TRUE(noFilesPresent());
    EXPECT_FALSE(emulator->chaos(ChaosKind::Lose));
    ASSERT_TRUE(waitUntil([this] { return allFilesPresent(); }));
    EXPECT_TRUE(filesShowTheState());

    int flips = 0;
    bool fileFollowed = true;
    // The handler reads Status.ndf while the signal is delivered, so fileFollowed stays true only
    // if the file already holds the new byte at each flip.
    QObject::connect(&state, &SwitcherState::statusChanged, [&](quint8 status) {
        ++flips;
        fileFollowed = fileFollowed && readFile(path(u"Status.ndf"_s)) == bytes({status});
    });
    ASSERT_TRUE(emulator->chaos(ChaosKind::Status));
    EXPECT_FALSE(emulator->chaos(ChaosKind::Status));
    // During the status fault the byte reads 0 and returns to 1 when it ends. Each flip is undone,
    // so the count is even and at least two.
    EXPECT_EQ(state.statusByte(), 0);
    ASSERT_TRUE(waitUntil([this] { return hasEvent(u"chaos status over"_s); }));
    EXPECT_EQ(state.statusByte(), 1);
    EXPECT_EQ(flips % 2, 0);
    EXPECT_GE(flips, 2);
    EXPECT_TRUE(fileFollowed) << "the status file follows every flip";
    EXPECT_TRUE(filesShowTheState());
    // The only problems allowed are "take refused", which come from salvo crosspoints that hit an
    // inhibit.
    EXPECT_EQ(problems.filter(u"take refused"_s).size(), problems.size());
}

// Chaos fires every 0.02 s among three kinds, and random takes run at 200/s, until calm at 0.4 s.
// After calm, the server must be back, the status byte 1, and nothing may change any more.
TEST_F(EmulatorTest, CalmEndsTheFaultsAndTheRandomTakes)
{
    settings.seed = 3;
    settings.randomTakesPerSecond = 200;
    settings.chaosSeconds = 0.02;
    settings.chaosKinds = {ChaosKind::Lose, ChaosKind::Status, ChaosKind::Rename};
    settings.calmAfterSeconds = 0.4;
    create(generateSwitcher(16, 8, kTypeBasic));
    ASSERT_TRUE(emulator->start());
    ASSERT_TRUE(waitUntil([this] { return emulator->isCalm(); }));
    EXPECT_TRUE(hasEvent(u"chaos lose: "_s));
    EXPECT_TRUE(hasEvent(u"chaos status: "_s));
    EXPECT_TRUE(hasEvent(u"chaos rename: "_s));
    // The calm notice must be the last one, so no fault ending or take may slip in after it.
    EXPECT_EQ(events.last(), u"calm: no more chaos and no more random takes"_s);
    EXPECT_TRUE(allFilesPresent());
    EXPECT_FALSE(emulator->isServerLost());
    EXPECT_EQ(emulator->state().statusByte(), 1);

    const SwitcherDescription now = emulator->state().describe();
    const QList<QByteArray> files = contents();
    const qsizetype seen = events.size();
    // Over 300 ms of event processing, the description, the files and the notice count all stay as
    // they were at calm.
    test::runEventsFor(300);
    EXPECT_EQ(emulator->state().describe(), now);
    EXPECT_EQ(contents(), files);
    EXPECT_EQ(events.size(), seen);
}

// dump() writes a description that loadSwitcherFile reads back equal to the live state. stop()
// writes the same kind of file to settings.dumpPath.
TEST_F(EmulatorTest, DumpDescribesTheSwitcherAsItStands)
{
    settings.seed = 11;
    settings.dumpPath = path(u"dump.txt"_s);
    SwitcherDescription d = generateSwitcher(12, 6, kTypeWithOff);
    generateSalvos(d, 3);
    create(d);
    ASSERT_TRUE(emulator->start());
    for (int i = 0; i < 20; ++i) {
        emulator->randomTake();
        emulator->chaos(ChaosKind::Rename);
        emulator->chaos(ChaosKind::Inhibit);
    }
    ASSERT_TRUE(emulator->dump(path(u"now.txt"_s)));
    const ParseResult now = loadSwitcherFile(path(u"now.txt"_s));
    ASSERT_TRUE(now.description) << now.error.toStdString();
    EXPECT_EQ(*now.description, emulator->state().describe());
    // Twenty rounds of takes, renames and inhibits have moved the state away from the generated
    // description.
    EXPECT_NE(*now.description, d);

    // Stopping writes it too, with what changed since.
    ASSERT_EQ(emulator->state().take(2, 12), SwitcherState::TakeResult::Applied);
    emulator->stop();
    const ParseResult last = loadSwitcherFile(settings.dumpPath);
    ASSERT_TRUE(last.description) << last.error.toStdString();
    EXPECT_EQ(last.description->routes.at(2), 12);
    EXPECT_EQ(*last.description, emulator->state().describe());
}

// One case: the map files to create, each with its first byte, and the change byte the emulator
// should then start from.
struct ChangeByteCase
{
    const char *what;
    QList<std::pair<const char *, int>> maps; // file name, first byte
    int expected;
};

void PrintTo(const ChangeByteCase &c, std::ostream *os)
{
    *os << c.what;
}

class InitialChangeByte : public ::testing::TestWithParam<ChangeByteCase>
{ };

// Each listed file is written as three bytes whose first is the given value, and initialChangeByte
// reads the directory as it stands.
TEST_P(InitialChangeByte, FollowsTheMapThePanelReadsNow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &[fileName, first] : GetParam().maps)
        writeFile(dir.filePath(QString::fromLatin1(fileName)), bytes({first, 0, 0}));
    EXPECT_EQ(Emulator::initialChangeByte(dir.path()), GetParam().expected);
}

// With no map the start is 1. Otherwise it is the map's first byte plus one, wrapping 0xFF to
// 0x00. When both maps exist, lxptmap.ndf decides: 0x41 gives 0x42, whatever Xptmap.ndf holds.
INSTANTIATE_TEST_SUITE_P(Maps, InitialChangeByte,
    ::testing::Values(ChangeByteCase {"none", {}, 1},
        ChangeByteCase {"plain", {{"Xptmap.ndf", 0x10}}, 0x11},
        ChangeByteCase {"wraps", {{"Xptmap.ndf", 0xFF}}, 0x00},
        ChangeByteCase {"extendedFirst", {{"Xptmap.ndf", 0x10}, {"lxptmap.ndf", 0x41}}, 0x42}),
    [](const auto &info) { return std::string(info.param.what); });

// The old map's first byte is 0x30, so start writes 0x31, a change byte the old file never held.
TEST_F(EmulatorTest, StartsWithAChangeByteTheOldMapDidNotHave)
{
    writeFile(path(u"Xptmap.ndf"_s), bytes({0x30}));
    settings.variant = Variant::Plain;
    create(generateSwitcher(256, 256, kTypeBasic));
    ASSERT_TRUE(emulator->start());
    EXPECT_EQ(readFile(path(u"Xptmap.ndf"_s)).at(0), char(0x31));
}

} // namespace
} // namespace switchersim
