/*
 * Reads the server's .ndf files through NetworkFiles: source and destination names, crosspoint
 * maps, inhibit tables and status, each in a plain and an extended layout, into a Variables store.
 * Each reader returns false on a refusal. A crosspoint or status reader also hands back a change
 * or status byte apart from the store. The tests check that every truncated file or impossible
 * count is refused with the store and that byte unchanged. They also check that files are found by
 * name without regard to case, with the extended name preferred, and that reading into a reused
 * buffer leaves exactly the file's bytes.
 */
#include "filelink/NetworkFiles.h"

#include "model/Variables.h"
#include "support/NdfFixture.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <functional>
#include <numeric>

namespace NF = NetworkFiles;

namespace {

// 256 input names of 8 bytes, 256 input channel bytes, 256 output names and 256 output channel
// bytes: 2048 + 256 + 2048 + 256 = 4608. Input channels run backwards (255 - i), and output
// channels equal their index.
QByteArray plainAlpha()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b += name8("IN " + QByteArray::number(i));
    for (int i = 0; i < 256; ++i)
        b.append(static_cast<char>(255 - i));
    for (int o = 0; o < 256; ++o)
        b += name8("OUT " + QByteArray::number(o));
    for (int o = 0; o < 256; ++o)
        b.append(static_cast<char>(o));
    return b;
}

TEST(NetworkFileLayouts, PlainNamesAreAlways256OfType1201)
{
    // The earlier type 1301 and 12 inputs must be overwritten by the plain layout's fixed 1201 and
    // 256.
    Variables v;
    v.iSwitcherType = 1301;
    v.iNumInputs = 12;
    const QByteArray data = plainAlpha();
    ASSERT_EQ(data.size(), 4608);
    ASSERT_TRUE(NF::readAlpha(data, false, v));
    EXPECT_EQ(v.iSwitcherType, 1201);
    EXPECT_EQ(v.iNumInputs, 256);
    EXPECT_EQ(v.iNumOutputs, 256);
    EXPECT_EQ(v.sInputAlpha[3], QByteArray("IN 3    "));
    // Input 3 was written with channel 255 - 3 = 252.
    EXPECT_EQ(v.iInputChannel[3], 252);
    EXPECT_EQ(v.sOutputAlpha[255], QByteArray("OUT 255 "));
    EXPECT_EQ(v.iOutputChannel[200], 200);
}

TEST(NetworkFileLayouts, ExtendedNamesOfType1301GainTheOffSource)
{
    TestSwitcher s = TestSwitcher::simple(100, 3);
    s.type = 1301;
    s.sources[4] = {"{{{{{{{{", 0};
    Variables v;
    ASSERT_TRUE(NF::readAlpha(s.alphaExtended(), true, v));
    EXPECT_EQ(v.iSwitcherType, 1301);
    // 100 sources become 101 because type 1301 appends "- OFF -" as the last source, with channel
    // and index equal to its row, 100.
    EXPECT_EQ(v.iNumInputs, 101);
    ASSERT_EQ(v.sInputAlpha.size(), 101u);
    EXPECT_EQ(v.sInputAlpha[100], QByteArray("- OFF -"));
    EXPECT_EQ(v.iInputChannel[100], 100);
    EXPECT_EQ(v.iInputIndex[100], 100);
    EXPECT_EQ(v.sInputAlpha[4], QByteArray("{{{{{{{{"));
    EXPECT_EQ(v.iNumOutputs, 3);
    EXPECT_EQ(v.sOutputAlpha[2], QByteArray("DST 3   "));
}

TEST(NetworkFileLayouts, CrosspointMaps)
{
    Variables v;
    quint8 change = 0;
    // Plain map: byte 0 is the change counter, then one source byte per output, so output 7 sits
    // at byte 1 + 7.
    QByteArray plain(257, '\0');
    plain[0] = char(9);
    plain[1 + 7] = char(200);
    ASSERT_TRUE(NF::readXptMap(plain, false, 256, v, &change));
    EXPECT_EQ(change, 9);
    EXPECT_EQ(v.tXptMap[7].iSource[0], 200);

    TestSwitcher s = TestSwitcher::simple(10, 3);
    s.change = 77;
    s.routes = {{4}, {}, {1, 2, 3}};
    v.iNumInputs = 11;
    ASSERT_TRUE(NF::readXptMap(s.xptExtended(), true, 256, v, &change));
    ASSERT_EQ(v.tXptMap.size(), 3u);
    EXPECT_EQ(change, 77);
    EXPECT_EQ(v.tXptMap[0].iSource[0], 4);
    EXPECT_EQ(v.tXptMap[1].byCount, 0);
    // iNumInputs is 11, so an output with nothing routed reads source 11 - 1 = 10.
    EXPECT_EQ(v.tXptMap[1].iSource[0], 10) << "nothing routed reads as the last source";
    EXPECT_EQ(v.tXptMap[2].byCount, 3);
    EXPECT_EQ(v.tXptMap[2].iSource[2], 3);

    // The count of 65 makes the read fail. The change byte and the map both keep the previous
    // read, 77 and three sources on output 2.
    s.routes[2].assign(65, 1);
    s.change = 78;
    EXPECT_FALSE(NF::readXptMap(s.xptExtended(), true, 256, v, &change));
    EXPECT_EQ(change, 77) << "a map that failed must be read again on the next poll";
    EXPECT_EQ(v.tXptMap[2].byCount, 3);
}

TEST(NetworkFileLayouts, ExtendedInhibitDigits)
{
    TestSwitcher s = TestSwitcher::simple(9, 5);
    s.inhibits = {{3, 7}};
    Variables v;
    v.iNumInputs = 9;
    QByteArray data = s.inhibitExtended();
    // After 4 header bytes come 9 bytes per destination, one per source, so 4 + 2 * 9 + 1 is
    // destination 2, source 1.
    data[4 + 2 * 9 + 1] = '5'; // a digit other than 0 or 1 keeps its value
    data[4 + 2 * 9 + 2] = 'x'; // anything else reads as 0
    ASSERT_TRUE(NF::readInhibits(data, true, v));
    EXPECT_EQ(v.iInhibit.rows(), 5);
    EXPECT_EQ(v.iInhibit.cols(), 9);
    // value() at the last row and column returns 0, where nothing was inhibited.
    EXPECT_EQ(v.iInhibit.value(4, 8), 0);
    EXPECT_EQ(v.iInhibit(3, 7), 1);
    EXPECT_EQ(v.iInhibit(3, 6), 0);
    EXPECT_EQ(v.iInhibit(2, 1), 5);
    EXPECT_EQ(v.iInhibit(2, 2), 0);

    // The plain inhibit file is 256 × 256 bytes indexed row * 256 + column, so byte 3 * 256 + 7
    // sets destination 3, source 7.
    QByteArray plain(65536, '\0');
    plain[3 * 256 + 7] = 1;
    ASSERT_TRUE(NF::readInhibits(plain, false, v));
    EXPECT_EQ(v.iInhibit(3, 7), 1);
}

// Every file cut short at any length, and counts that lie about the bytes that follow, are
// refused and leave the store as it was.
TEST(NetworkFileLayouts, ShortAndLyingFilesAreRefused)
{
    TestSwitcher s = TestSwitcher::simple(6, 4);
    s.type = 1301;
    s.routes = {{1}, {2, 3}, {}, {5}};
    // Puts every reader behind one signature, so the same truncation loop can run each layout.
    struct Kind
    {
        const char *name;
        QByteArray bytes;
        // `side`: the change byte or status byte a reader gives apart from the store.
        std::function<bool(const QByteArray &, Variables &, quint8 &side)> read;
    };
    const std::vector<Kind> kinds = {
        {"alpha", s.alphaExtended(),
            [](const QByteArray &b, Variables &v, quint8 &) {
                return NF::readAlpha(b, true, v);
            }},
        {"plain alpha", plainAlpha(),
            [](const QByteArray &b, Variables &v, quint8 &) {
                return NF::readAlpha(b, false, v);
            }},
        {"xpt", s.xptExtended(),
            [](const QByteArray &b, Variables &v, quint8 &side) {
                return NF::readXptMap(b, true, 256, v, &side);
            }},
        {"plain xpt", QByteArray(257, '\1'),
            [](const QByteArray &b, Variables &v, quint8 &side) {
                return NF::readXptMap(b, false, 256, v, &side);
            }},
        {"inhibit", s.inhibitExtended(),
            [](const QByteArray &b, Variables &v, quint8 &) {
                return NF::readInhibits(b, true, v);
            }},
        {"plain inhibit", QByteArray(65536, '\1'),
            [](const QByteArray &b, Variables &v, quint8 &) {
                return NF::readInhibits(b, false, v);
            }},
        {"status", s.statusFile(),
            [](const QByteArray &b, Variables &, quint8 &side) {
                return NF::readStatus(b, side);
            }},
    };
    for (const Kind &kind : kinds) {
        Variables v;
        quint8 side = 0;
        // The whole file must read first. Otherwise a refused cut could come from bad bytes, not
        // from the cut.
        ASSERT_TRUE(kind.read(kind.bytes, v, side)) << kind.name;
        // Every length of the small files; a few of the large plain ones.
        const qsizetype size = kind.bytes.size();
        // For large files only four cut points are tried. Files of up to 512 bytes are cut at
        // every length from 0 to size - 1.
        std::vector<qsizetype> lengths = {0, 1, size / 2, size - 1};
        if (size <= 512) {
            lengths.resize(static_cast<size_t>(size));
            std::iota(lengths.begin(), lengths.end(), 0);
        }
        for (qsizetype len : lengths) {
            // Each cut reads into a fresh store with iNumInputs set to 6. A refusal must leave
            // that 6, the 256-entry map, the 256-row inhibit table and a zero side byte.
            Variables fresh;
            fresh.iNumInputs = 6;
            quint8 freshSide = 0;
            ASSERT_FALSE(kind.read(kind.bytes.left(len), fresh, freshSide))
                << kind.name << " cut at " << len;
            EXPECT_EQ(fresh.iNumInputs, 6);
            EXPECT_EQ(fresh.tXptMap.size(), 256u);
            EXPECT_EQ(fresh.iInhibit.rows(), 256);
            EXPECT_EQ(freshSide, 0);
        }
    }

    const QByteArray badCounts[] = {
        QByteArray::fromHex("01ffff"), // xpt: -1 destinations
        QByteArray::fromHex("01ff7f0000"), // xpt: 32767 destinations, one present
        QByteArray::fromHex("010100ffff"), // xpt: a count of -1
        QByteArray::fromHex("0101004100"), // xpt: a count of 65
    };
    for (const QByteArray &bytes : badCounts) {
        Variables v;
        EXPECT_FALSE(NF::readXptMap(bytes, true, 256, v)) << bytes.toHex().constData();
    }
    const QByteArray badAlpha[] = {
        QByteArray::fromHex("b1040000"), // no sources
        QByteArray::fromHex("b104ffff"), // -1 sources
        QByteArray::fromHex("b104ff7f4142"), // 32767 sources, two bytes present
    };
    for (const QByteArray &bytes : badAlpha) {
        Variables v;
        EXPECT_FALSE(NF::readAlpha(bytes, true, v)) << bytes.toHex().constData();
        // A refused name file leaves iNumInputs at the 256 a fresh store holds.
        EXPECT_EQ(v.iNumInputs, 256);
    }
    Variables v;
    // 32767 destinations of no sources: nothing to keep, nothing allocated for them.
    v.iNumInputs = 4097;
    // The header asks for 32767 rows of zero sources. It is accepted with no columns, and value()
    // far outside returns 0.
    ASSERT_TRUE(NF::readInhibits(QByteArray::fromHex("ff7f0000"), true, v));
    EXPECT_EQ(v.iInhibit.cols(), 0);
    EXPECT_EQ(v.iInhibit.value(32766, 4000), 0);
    // The same row count with 32767 sources and only two bytes, or one row with a negative source
    // count, is refused.
    EXPECT_FALSE(NF::readInhibits(QByteArray::fromHex("ff7fff7f3031"), true, v));
    EXPECT_FALSE(NF::readInhibits(QByteArray::fromHex("0100ffff"), true, v));
}

TEST(NetworkFileLocation, NamesMatchWithoutCaseAndExtendedWins)
{
    QTemporaryDir dir;
    TestSwitcher::write(dir.path(), QStringLiteral("XPTMAP.NDF"), "x");
    // The plain name is found in upper case and reported as not extended.
    auto found = NF::locateKind(dir.path(), NF::kXptMap, NF::kXptMapExtended);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->extended);
    EXPECT_TRUE(found->path.endsWith(QStringLiteral("XPTMAP.NDF")));

    TestSwitcher::write(dir.path(), QStringLiteral("LxptMap.ndf"), "y");
    // Once the extended file also exists, it is the one located, and its content "y" is read.
    found = NF::locateKind(dir.path(), NF::kXptMap, NF::kXptMapExtended);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->extended);
    EXPECT_EQ(NF::readAll(found->path), QByteArray("y"));

    EXPECT_FALSE(NF::locate(dir.path(), NF::kStatus));
    // A directory named like the status file is located but does not read. A missing server
    // directory locates nothing.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Status.ndf")));
    const auto status = NF::locate(dir.path(), NF::kStatus);
    ASSERT_TRUE(status);
    EXPECT_FALSE(NF::readAll(*status)) << "a directory where a file should be does not read";
    EXPECT_FALSE(NF::locate(dir.path() + QStringLiteral("/missing"), NF::kStatus));
}

// The inhibit file is read again into the same buffer: whatever the buffer held before, it
// ends up holding the file exactly.
TEST(NetworkFileLocation, ReadingIntoABufferGivesTheFileExactly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("linhbt.ndf"));
    // The buffer starts with 100 bytes of other content. Each later file is shorter, longer, the
    // same length with different bytes, or empty, so any leftover from a previous content would
    // show.
    QByteArray buffer(100, 'x');
    for (const QByteArray &content :
        {QByteArray("0123456789"), QByteArray(300, '1'), QByteArray(300, '0'), QByteArray()}) {
        TestSwitcher::write(dir.path(), QStringLiteral("linhbt.ndf"), content);
        ASSERT_TRUE(NF::readAllInto(path, buffer));
        EXPECT_EQ(buffer, content);
    }
    EXPECT_FALSE(NF::readAllInto(dir.filePath(QStringLiteral("missing.ndf")), buffer));
}

} // namespace
