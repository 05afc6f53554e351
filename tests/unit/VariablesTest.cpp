/*
 * Checks that Variables starts with its fixed table sizes and marker values, that
 * rebuildInputIndex and rebuildOutputIndex turn each channel number back into the position that
 * holds it, and how Array1D and Array2D keep their contents across resize and reset. It also
 * checks which operations change their stamp. The setInputs helper replaces the whole input table
 * so that each index test starts from a known layout, with every index slot set to -1 before the
 * rebuild under test.
 */
#include "model/Variables.h"

#include "model/Array1D.h"
#include "model/Array2D.h"
#include "support/TestSupport.h"

namespace {

// Keeps iNumInputs, the name list, the channel list and the index the same length, e.g. five
// entries give five names, five channels and five index slots of -1.
void setInputs(Variables &v, const std::vector<std::pair<QByteArray, qint16>> &entries)
{
    v.iNumInputs = static_cast<qint16>(entries.size());
    v.sInputAlpha.clear();
    v.iInputChannel.clear();
    for (const auto &[name, channel] : entries) {
        v.sInputAlpha.push_back(name);
        v.iInputChannel.push_back(channel);
    }
    v.iInputIndex.assign(entries.size(), -1);
}

TEST(Variables, StartValues)
{
    const Variables v;
    EXPECT_EQ(v.iNumInputs, 256);
    EXPECT_EQ(v.iNumOutputs, 256);
    EXPECT_EQ(v.sInputAlpha.size(), 256u);
    EXPECT_EQ(v.tXptMap.size(), 256u);
    EXPECT_EQ(v.iInhibit.rows(), 256);
    EXPECT_EQ(v.iInhibit.cols(), 256);
    EXPECT_EQ(v.iComboPanel, 999);
    EXPECT_EQ(v.iSelectedSalvo, 16383);
    EXPECT_EQ(v.lStayOnTop, -1);
    EXPECT_EQ(v.iTimeOutCount, 500);
}

// Trace: channels are 3, 0, 0, 1, 3 at positions 0 to 4; channel 0 finds position 1, the unused
// entry at position 2 does not take channel 0 over, channel 1 finds position 3, and channel 3 ends
// at position 4.
TEST(Variables, RebuildIndexMapsChannelsToPositions)
{
    Variables v;
    setInputs(v,
        {{"CAM 1   ", 3}, {"CAM 2   ", 0}, {"{{{{{{{{", 0}, // unused: maps its own position
            {"VTR 1   ", 1}, {"VTR 2   ", 3}}); // same channel as position 0: the later one wins
    EXPECT_TRUE(v.rebuildInputIndex());
    EXPECT_EQ(v.iInputIndex[0], 1);
    EXPECT_EQ(v.iInputIndex[1], 3);
    EXPECT_EQ(v.iInputIndex[2], 2);
    EXPECT_EQ(v.iInputIndex[3], 4);
}

// With four inputs the index has slots 0 to 3, so channel 7 and channel -1 fall outside it; the
// rebuild reports false but still fills the valid slots.
TEST(Variables, RebuildIndexReportsChannelsOutsideTheIndex)
{
    Variables v;
    setInputs(v, {{"CAM 1   ", 0}, {"CAM 2   ", 7}, {"CAM 3   ", -1}, {"CAM 4   ", 2}});
    EXPECT_FALSE(v.rebuildInputIndex());
    EXPECT_EQ(v.iInputIndex[0], 0);
    EXPECT_EQ(v.iInputIndex[2], 3); // entries after a bad one are still indexed

    v.iNumOutputs = 3;
    v.sOutputAlpha = {"OUT 1   ", "OUT 2   ", "OUT 3   "};
    // Channel 2 sits at position 0, channel 0 at position 1 and channel 1 at position 2, which
    // inverts to the index {1, 2, 0}.
    v.iOutputChannel = {2, 0, 1};
    EXPECT_TRUE(v.rebuildOutputIndex());
    EXPECT_EQ(v.iOutputIndex, (std::vector<qint16> {1, 2, 0}));
}

// Growing keeps earlier cells and adds empty ones, value() falls back to its default for an index
// past the end, shrinking drops the cells beyond the new size, and reset empties every cell.
TEST(Array1D, ResizeKeepsContents)
{
    Array1D<QByteArray> a(6);
    a.set(5, QByteArray("CAM 5   "));
    a.resize(9);
    ASSERT_EQ(a.size(), 9);
    EXPECT_EQ(a(5), QByteArray("CAM 5   "));
    EXPECT_TRUE(a(8).isEmpty());
    EXPECT_EQ(a.value(9, "none"), QByteArray("none"));
    a.resize(2);
    EXPECT_EQ(a.size(), 2);
    EXPECT_FALSE(a.contains(5));
    a.reset(3);
    EXPECT_TRUE(a(0).isEmpty());
}

// A cache keyed by the stamp must see every write and no read.
TEST(Array2D, StampNamesTheContent)
{
    // Every read below goes through the const reference ro, so a read cannot reach the non-const
    // accessor that a write uses.
    Array2D<int> a(3, 2);
    const Array2D<int> &ro = a;
    const auto first = ro.stamp();
    EXPECT_EQ(ro(1, 1), 0);
    EXPECT_EQ(ro.value(2, 1), 0);
    EXPECT_EQ(ro.stamp(), first) << "reading";

    const Array2D<int> copy = a;
    EXPECT_EQ(copy.stamp(), first) << "a copy holds the same content";
    // A write through the non-const call operator must move the stamp, while the earlier copy
    // keeps the old one.
    a(1, 1) = 5;
    const auto written = ro.stamp();
    EXPECT_NE(written, first);
    EXPECT_EQ(copy.stamp(), first);

    // Resize, reset and fill each count as new content, even though reset and fill here keep the 4
    // by 2 shape.
    a.resize(4, 2);
    EXPECT_NE(ro.stamp(), written);
    const auto resized = ro.stamp();
    a.reset(4, 2);
    EXPECT_NE(ro.stamp(), resized);
    const auto reset = ro.stamp();
    a.fill(1);
    EXPECT_NE(ro.stamp(), reset);

    // After the move the source is left empty (0 rows), and its stamp must not match the content
    // that moved away.
    Array2D<int> moved = std::move(a);
    EXPECT_EQ(moved(0, 0), 1);
    EXPECT_EQ(ro.rows(), 0);
    EXPECT_NE(ro.stamp(), moved.stamp()) << "what is left after a move is other content";
}

TEST(Array1D, StampNamesTheContent)
{
    Array1D<int> a(3);
    const Array1D<int> &ro = a;
    const auto first = ro.stamp();
    EXPECT_EQ(ro(1), 0);
    EXPECT_EQ(ro.value(7), 0);
    // Writing the value a cell already holds leaves the stamp alone, unlike the Array2D write
    // through the call operator above.
    a.set(1, 0);
    EXPECT_EQ(ro.stamp(), first) << "reading, and writing what is there";

    const Array1D<int> copy = a;
    EXPECT_EQ(copy.stamp(), first) << "a copy holds the same content";
    a.set(1, 5);
    const auto written = ro.stamp();
    EXPECT_NE(written, first);
    EXPECT_EQ(copy.stamp(), first);

    // A resize to the current size is not a change; growing from 3 to 4 is.
    a.resize(3);
    EXPECT_EQ(ro.stamp(), written) << "the same size";
    a.resize(4);
    EXPECT_NE(ro.stamp(), written);
    const auto resized = ro.stamp();
    a.reset(4);
    EXPECT_NE(ro.stamp(), resized);

    a.set(0, 1);
    Array1D<int> moved = std::move(a);
    EXPECT_EQ(moved(0), 1);
    EXPECT_EQ(ro.size(), 0);
    EXPECT_NE(ro.stamp(), moved.stamp()) << "what is left after a move is other content";
}

} // namespace
