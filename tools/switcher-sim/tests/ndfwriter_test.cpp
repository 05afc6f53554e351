/*
 * Checks the byte layouts that the ndf functions produce and how NdfWriter keeps a directory of
 * data files in step with a SwitcherState. Small hand-built switchers are traced byte by byte in
 * both variants, and a 4096-wide generated one checks only file sizes. The fixture tests give each
 * case a fresh temporary directory. They cover writing one variant while removing the other,
 * skipping unchanged files, replacing the map under an open reader, pausing after removeAll, and
 * reporting an unwritable directory through the problem signal.
 */
#include "ndfwriter.h"
#include "switcherstate.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {
namespace {

using test::bytes;
using test::name;
using test::readFile;

// Three sources listed out of channel order with one unused entry, two destinations,
// type 1301, destination 1 switched off, source 2 inhibited for destination 1.
SwitcherDescription tinyExtended()
{
    SwitcherDescription d;
    d.type = kTypeWithOff;
    // Names are written in list order, not channel order, so the alpha file reads VTR 1, CAM 1,
    // then the unused entry, which comes out as eight '{' characters.
    d.sources = {{2, name("VTR 1")}, {0, name("CAM 1")}, {1, unusedName()}};
    d.destinations = {{0, name("PGM")}, {1, name("AUX 1")}};
    // Each pair is destination then source: {1, 2} sets the third character of destination 1's row
    // in the extended inhibit file.
    d.inhibits = {{1, 2}};
    // Routes are indexed by destination channel: destination 0 takes source 2, and destination 1
    // holds 3, one past the last source channel, which the extended map writes as an empty entry
    // list.
    d.routes = {2, 3};
    return d;
}

// Two sources, two destinations listed out of channel order, source 1 inhibited for destination 1.
SwitcherDescription tinyPlain()
{
    SwitcherDescription d;
    d.type = kTypeBasic;
    d.sources = {{0, name("CAM 1")}, {1, name("CAM 2")}};
    // Destination names keep this list order in the plain alpha file, so their channel bytes read
    // 1, 0.
    d.destinations = {{1, name("OUT 2")}, {0, name("OUT 1")}};
    d.inhibits = {{1, 1}};
    d.routes = {1, 0};
    return d;
}

TEST(NdfBytes, ExtendedFilesOfTinySwitcher)
{
    ASSERT_EQ(checkDescription(tinyExtended(), Variant::Extended), QString());
    // The second argument is the starting change byte, which leads each crosspoint file.
    SwitcherState state(tinyExtended(), 0x01);

    // Layout: the word 0x0515 (1301, little-endian), a 16-bit source count of 3, three
    // space-padded 8-byte names, their 16-bit channels 2, 0, 1, then the same for the two
    // destinations.
    EXPECT_EQ(ndf::alphaFile(state, Variant::Extended),
        bytes({0x15, 0x05, 0x03, 0x00}) + "VTR 1   CAM 1   {{{{{{{{"
            + bytes({0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00}) + "PGM     AUX 1   "
            + bytes({0x00, 0x00, 0x01, 0x00}));
    // Change byte 1, a 16-bit destination count of 2, then for each destination a 16-bit entry
    // count followed by that many 16-bit sources: destination 0 lists source 2, destination 1
    // lists none.
    EXPECT_EQ(ndf::crosspointFile(state, Variant::Extended),
        bytes({0x01, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00}));
    // Destination and source counts, then one '0' or '1' character per source for each destination
    // row.
    EXPECT_EQ(ndf::inhibitFile(state, Variant::Extended),
        bytes({0x02, 0x00, 0x03, 0x00}) + "000" + "001");
    EXPECT_EQ(ndf::statusFile(state), bytes({0x01}));

    // Each applied take bumps the change byte, so it goes from 1 to 3 here. Destination 0 is set
    // to 3 and loses its entry, while destination 1 gains source 0.
    ASSERT_EQ(state.take(1, 0), SwitcherState::TakeResult::Applied);
    ASSERT_EQ(state.take(0, 3), SwitcherState::TakeResult::Applied);
    EXPECT_EQ(ndf::crosspointFile(state, Variant::Extended),
        bytes({0x03, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));
    state.setStatusByte(0);
    EXPECT_EQ(ndf::statusFile(state), bytes({0x00}));
}

TEST(NdfBytes, PlainFilesOfTinySwitcherArePaddedTo256)
{
    ASSERT_EQ(checkDescription(tinyPlain(), Variant::Plain), QString());
    SwitcherState state(tinyPlain(), 0xFE);

    // Plain map: the change byte, then one source byte per destination channel up to 256, so 257
    // bytes. Destination 0 holds 1 and destination 1 holds 0.
    QByteArray map = bytes({0xFE, 0x01, 0x00});
    map.append(254, '\0');
    EXPECT_EQ(ndf::crosspointFile(state, Variant::Plain), map);

    // Plain alpha: 256 name slots of 8 bytes with empty slots filled with '{', then 256 channel
    // bytes, once for sources and once for destinations: 2 × (2048 + 256) = 4608 bytes.
    QByteArray alpha = "CAM 1   CAM 2   ";
    alpha.append(254 * 8, '{');
    alpha += bytes({0x00, 0x01});
    alpha.append(254, '\0');
    alpha += "OUT 2   OUT 1   ";
    alpha.append(254 * 8, '{');
    alpha += bytes({0x01, 0x00});
    alpha.append(254, '\0');
    ASSERT_EQ(alpha.size(), 4608);
    EXPECT_EQ(ndf::alphaFile(state, Variant::Plain), alpha);

    // A 256 × 256 grid of one byte per pair; the inhibited pair (1, 1) sets byte 257.
    QByteArray inhibit(65536, '\0');
    inhibit[1 * 256 + 1] = 1;
    EXPECT_EQ(ndf::inhibitFile(state, Variant::Plain), inhibit);

    // The change byte wraps around and still differs from the one before.
    ASSERT_EQ(state.take(1, 1), SwitcherState::TakeResult::Inhibited);
    // The inhibited take leaves the byte at 0xFE. The two applied takes move it to 0xFF and then
    // to 0x00, and repeating the same route still counts as a change.
    ASSERT_EQ(state.take(0, 0), SwitcherState::TakeResult::Applied);
    ASSERT_EQ(state.take(0, 0), SwitcherState::TakeResult::Applied);
    map[0] = char(0x00);
    map[1] = char(0x00);
    EXPECT_EQ(ndf::crosspointFile(state, Variant::Plain), map);
}

TEST(NdfBytes, FullSizeExtendedFilesHaveTheRightLengths)
{
    // At 4096 on each side the sizes come to 16387 bytes of map, 81926 of alpha and 16777220 of
    // inhibits.
    SwitcherState state(generateSwitcher(4096, 4096, kTypeWithOff));
    EXPECT_EQ(ndf::crosspointFile(state, Variant::Extended).size(), 1 + 2 + 4096 * 4);
    EXPECT_EQ(ndf::alphaFile(state, Variant::Extended).size(), 2 + 2 + 4096 * 10 + 2 + 4096 * 10);
    EXPECT_EQ(ndf::inhibitFile(state, Variant::Extended).size(), 4 + 4096 * 4096);
}

// files() also lists hidden entries, sorted by name, so a temporary file left over by a write
// would show up in the comparisons.
class NdfWriterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString &fileName) const { return dir.filePath(fileName); }
    QStringList files() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QDateTime modified(const QString &fileName) const
    {
        return QFileInfo(path(fileName)).fileTime(QFileDevice::FileModificationTime);
    }
    // Sets each file's modification time to a fixed past moment so that a later rewrite shows as a
    // changed time; setFileTime needs an open file, hence the open.
    void backdate(const QStringList &fileNames)
    {
        for (const QString &f : fileNames) {
            QFile file(path(f));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }

    QTemporaryDir dir;
    const QDateTime old = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
};

TEST_F(NdfWriterTest, WritesOneVariantAndRemovesTheOther)
{
    // Files of the other variant left from an earlier run must be removed by a plain writer.
    for (const QString &stale : ndf::fileNames(Variant::Extended))
        test::writeFile(path(stale), "stale");

    SwitcherState state(tinyPlain());
    NdfWriter writer(state, dir.path(), Variant::Plain);
    ASSERT_TRUE(writer.writeAll());

    // Nothing else is left behind: no temporary files, no extended files.
    EXPECT_EQ(
        files(), (QStringList {u"Alpha.ndf"_s, u"Inhbt.ndf"_s, u"Status.ndf"_s, u"Xptmap.ndf"_s}));
    EXPECT_EQ(readFile(path(u"Alpha.ndf"_s)), ndf::alphaFile(state, Variant::Plain));
    EXPECT_EQ(readFile(path(u"Inhbt.ndf"_s)), ndf::inhibitFile(state, Variant::Plain));
    EXPECT_EQ(readFile(path(u"Xptmap.ndf"_s)), ndf::crosspointFile(state, Variant::Plain));
    EXPECT_EQ(readFile(path(u"Status.ndf"_s)), bytes({0x01}));

    // Status.ndf has the same name in both variants, so the extended writer keeps it and drops the
    // three plain-only files.
    SwitcherState extendedState(tinyExtended());
    NdfWriter extendedWriter(extendedState, dir.path(), Variant::Extended);
    ASSERT_TRUE(extendedWriter.writeAll());
    EXPECT_EQ(files(),
        (QStringList {u"Status.ndf"_s, u"lalpha.ndf"_s, u"linhbt.ndf"_s, u"lxptmap.ndf"_s}));
}

TEST_F(NdfWriterTest, RewritesOnlyWhatChanged)
{
    SwitcherState state(tinyExtended());
    NdfWriter writer(state, dir.path(), Variant::Extended);
    ASSERT_TRUE(writer.writeAll());
    const QStringList all = ndf::fileNames(Variant::Extended);
    backdate(all);

    // The content is unchanged, so this second writeAll must leave every backdated time as it is.
    ASSERT_TRUE(writer.writeAll());
    for (const QString &f : all)
        EXPECT_EQ(modified(f), old) << f.toStdString() << " was rewritten without a change";

    // No writeAll follows: the writer reacts to the state change by itself and rewrites only the
    // status file.
    state.setStatusByte(0);
    EXPECT_NE(modified(u"Status.ndf"_s), old);
    EXPECT_EQ(readFile(path(u"Status.ndf"_s)), bytes({0x00}));

    ASSERT_EQ(state.take(0, 0), SwitcherState::TakeResult::Applied);
    EXPECT_NE(modified(u"lxptmap.ndf"_s), old);
    EXPECT_EQ(readFile(path(u"lxptmap.ndf"_s)), ndf::crosspointFile(state, Variant::Extended));

    EXPECT_EQ(modified(u"lalpha.ndf"_s), old);
    EXPECT_EQ(modified(u"linhbt.ndf"_s), old);
}

TEST_F(NdfWriterTest, ReplacesTheMapInsteadOfOverwritingIt)
{
    SwitcherState state(tinyPlain());
    NdfWriter writer(state, dir.path(), Variant::Plain);
    ASSERT_TRUE(writer.writeAll());
    const QByteArray before = readFile(path(u"Xptmap.ndf"_s));

    // A reader that opened the file before the take keeps reading one whole, old file.
    QFile reader(path(u"Xptmap.ndf"_s));
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    // Writing the map in place would let this open handle see new bytes; replacing the file keeps
    // the handle on the old content.
    ASSERT_EQ(state.take(0, 0), SwitcherState::TakeResult::Applied);
    EXPECT_EQ(reader.readAll(), before);

    const QByteArray after = readFile(path(u"Xptmap.ndf"_s));
    EXPECT_EQ(after, ndf::crosspointFile(state, Variant::Plain));
    // The change byte is what tells the old and new maps apart.
    EXPECT_NE(after.at(0), before.at(0));
}

TEST_F(NdfWriterTest, RemoveAllStopsFollowingUntilWriteAll)
{
    SwitcherState state(tinyPlain());
    NdfWriter writer(state, dir.path(), Variant::Plain);
    ASSERT_TRUE(writer.writeAll());
    // removeAll deletes every data file and stops the writer from following the state.
    ASSERT_TRUE(writer.removeAll());
    EXPECT_TRUE(files().isEmpty());

    ASSERT_EQ(state.take(0, 0), SwitcherState::TakeResult::Applied);
    EXPECT_TRUE(files().isEmpty());

    // writeAll resumes following, and the map includes the take made while the writer was stopped.
    ASSERT_TRUE(writer.writeAll());
    EXPECT_EQ(readFile(path(u"Xptmap.ndf"_s)), ndf::crosspointFile(state, Variant::Plain));
}

TEST_F(NdfWriterTest, ReportsAnUnwritableDirectory)
{
    SwitcherState state(tinyPlain());
    // Neither directory level exists, so writing fails and must be reported through the problem
    // signal.
    NdfWriter writer(state, dir.filePath(u"missing/deeper"_s), Variant::Plain);
    QStringList problems;
    QObject::connect(
        &writer, &NdfWriter::problem, [&problems](const QString &p) { problems.append(p); });
    EXPECT_FALSE(writer.writeAll());
    ASSERT_FALSE(problems.isEmpty());
    // The first reported problem has to name the alpha file.
    EXPECT_TRUE(problems.first().contains(u"Alpha.ndf"_s)) << problems.first().toStdString();
}

} // namespace
} // namespace switchersim
