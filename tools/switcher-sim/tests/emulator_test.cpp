#include "emulator.h"
#include "testsupport.h"

#include <QFileInfo>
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
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings.directory = dir.path();
        settings.variant = Variant::Extended;
        settings.pollIntervalMs = 10;
    }

    void create(const SwitcherDescription &description)
    {
        emulator = std::make_unique<Emulator>(description, settings);
        QObject::connect(
            emulator.get(), &Emulator::notice, [this](const QString &l) { events.append(l); });
        QObject::connect(
            emulator.get(), &Emulator::problem, [this](const QString &l) { problems.append(l); });
        QObject::connect(emulator.get(), &Emulator::finished, [this] { finished = true; });
    }

    QString path(const QString &fileName) const { return dir.filePath(fileName); }
    bool allFilesPresent() const
    {
        for (const QString &f : ndf::fileNames(settings.variant)) {
            if (!QFileInfo::exists(path(f)))
                return false;
        }
        return true;
    }
    bool noFilesPresent() const
    {
        for (const QString &f : ndf::fileNames(settings.variant)) {
            if (QFileInfo::exists(path(f)))
                return false;
        }
        return true;
    }
    QList<QByteArray> contents() const
    {
        QList<QByteArray> all;
        for (const QString &f : ndf::fileNames(settings.variant))
            all.append(readFile(path(f)));
        return all;
    }
    bool hasEvent(const QString &prefix) const
    {
        return std::any_of(events.cbegin(), events.cend(),
            [&prefix](const QString &e) { return e.startsWith(prefix); });
    }

    QTemporaryDir dir;
    EmulatorSettings settings;
    std::unique_ptr<Emulator> emulator;
    QStringList events;
    QStringList problems;
    bool finished = false;
};

TEST_F(EmulatorTest, LostServerRemovesFilesAndLeavesRequestsWaiting)
{
    create(generateSwitcher(16, 8, kTypeWithOff));
    ASSERT_TRUE(emulator->start());
    const QList<QByteArray> before = contents();

    emulator->loseServer();
    EXPECT_TRUE(noFilesPresent());
    writeFile(path(u"xpt00001.wcf"_s), bytes({9, 1}));
    test::runEventsFor(100); // ten poll periods
    EXPECT_TRUE(QFileInfo::exists(path(u"xpt00001.wcf"_s)));
    EXPECT_EQ(emulator->state().routedSource(1), 1);
    EXPECT_TRUE(noFilesPresent());

    emulator->restoreServer();
    EXPECT_EQ(contents(), before);
    ASSERT_TRUE(waitUntil([this] { return !QFileInfo::exists(path(u"xpt00001.wcf"_s)); }));
    EXPECT_EQ(emulator->state().routedSource(1), 9);
    EXPECT_EQ(readFile(path(u"lxptmap.ndf"_s)),
        ndf::crosspointFile(emulator->state(), Variant::Extended));
    EXPECT_EQ(problems, QStringList());
}

TEST_F(EmulatorTest, PlannedLossRemovesAndRestoresTheFiles)
{
    settings.variant = Variant::Plain;
    settings.loseAfterSeconds = 0.05;
    settings.loseForSeconds = 0.3;
    create(generateSwitcher(256, 256, kTypeBasic));
    ASSERT_TRUE(emulator->start());
    ASSERT_TRUE(allFilesPresent());
    const QList<QByteArray> before = contents();

    ASSERT_TRUE(waitUntil([this] { return noFilesPresent(); }));
    EXPECT_TRUE(emulator->isServerLost());
    ASSERT_TRUE(waitUntil([this] { return allFilesPresent(); }));
    EXPECT_FALSE(emulator->isServerLost());
    EXPECT_EQ(contents(), before);
    EXPECT_TRUE(hasEvent(u"server lost"_s));
    EXPECT_TRUE(hasEvent(u"server back"_s));
}

TEST_F(EmulatorTest, StopsByItselfAfterTheDuration)
{
    settings.durationSeconds = 0.05;
    create(generateSwitcher(8, 8, kTypeBasic));
    ASSERT_TRUE(emulator->start());
    ASSERT_TRUE(waitUntil([this] { return finished; }));
    EXPECT_EQ(events.last(), u"stopped"_s);
    EXPECT_FALSE(emulator->watcher().isActive());
}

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

    const quint8 before = emulator->state().changeByte();
    for (int i = 0; i < 300; ++i)
        emulator->randomTake();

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
    EXPECT_EQ(destinations, (QSet<int> {0, 1, 2}));
    EXPECT_EQ(sources, (QSet<int> {0, 1, 2, 3, 5}));
    EXPECT_EQ(emulator->state().routedSource(1), 5);
    EXPECT_EQ(readFile(path(u"lxptmap.ndf"_s)),
        ndf::crosspointFile(emulator->state(), Variant::Extended));
    EXPECT_EQ(problems, QStringList());
}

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

TEST_P(InitialChangeByte, FollowsTheMapThePanelReadsNow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &[fileName, first] : GetParam().maps)
        writeFile(dir.filePath(QString::fromLatin1(fileName)), bytes({first, 0, 0}));
    EXPECT_EQ(Emulator::initialChangeByte(dir.path()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Maps, InitialChangeByte,
    ::testing::Values(ChangeByteCase {"none", {}, 1},
        ChangeByteCase {"plain", {{"Xptmap.ndf", 0x10}}, 0x11},
        ChangeByteCase {"wraps", {{"Xptmap.ndf", 0xFF}}, 0x00},
        ChangeByteCase {"extendedFirst", {{"Xptmap.ndf", 0x10}, {"lxptmap.ndf", 0x41}}, 0x42}),
    [](const auto &info) { return std::string(info.param.what); });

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
