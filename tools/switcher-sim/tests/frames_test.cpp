/*
 * Checks the byte-level frames of the switcher protocol: builders against hand-worked bytes, the
 * 7-bit pair encoding, the checksum, inhibit run lengths, the decoders, and FrameReader splitting
 * a stream into pieces. As the cases show, a frame opens with a command byte that has bit 7 set,
 * carries only 7-bit bytes, then a checksum, and ends with 0xFF; a poll is a lone command byte.
 * Numbers travel as pairs, low seven bits first. The checksum is the sum of the bytes between the
 * command byte and itself, mod 128. FrameReader is fed with append() and emptied by calling next()
 * until it returns nothing.
 */
#include "frames.h"
#include "testsupport.h"

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace switchersim::frames {
namespace {

using test::bytes;

// The length is passed on, so embedded 0x00 bytes stay in the array instead of ending the string
// as a plain char pointer would.
QByteArray operator""_b(const char *text, std::size_t size)
{
    return QByteArray(text, qsizetype(size));
}

// A named case pairing a builder call with the exact frame it must produce.
struct Built
{
    const char *what;
    std::function<QByteArray()> build;
    QByteArray expected; // worked out by hand
};

void PrintTo(const Built &b, std::ostream *os)
{
    *os << b.what;
}

class Builders : public ::testing::TestWithParam<Built>
{ };

TEST_P(Builders, ProduceTheseBytes)
{
    const QByteArray frame = GetParam().build();
    EXPECT_EQ(frame, GetParam().expected);
    // A lone command byte such as the poll has no checksum or end byte, so only longer frames get
    // the checksum and bit-7 checks.
    if (frame.size() > 1) {
        EXPECT_TRUE(checksumMatches(frame));
        // Only the command byte and the end byte have bit 7 set.
        for (qsizetype i = 1; i + 1 < frame.size(); ++i)
            EXPECT_LT(quint8(frame[i]), 0x80) << "position " << i;
    }
}

// Each case name becomes the test name through the last lambda, so it must be a valid gtest name.
// Example checksum: the salvo execute body 0x64 + 0x03 + 0x00 = 0x67.
INSTANTIATE_TEST_SUITE_P(Frames, Builders,
    ::testing::Values(Built {"poll", [] { return single(kPoll); }, bytes({0xF5})},
        Built {"identify", [] { return identify(); }, bytes({0x81, 0x64, 0x64, 0xFF})},
        Built {"standardRequest", [] { return infoRequest(kStandardRequest); },
            bytes({0xF2, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xFF})},
        Built {"passwordRequest", [] { return infoRequest(kRequestPassword); },
            bytes({0xF2, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF})},
        // 1201 = 9 * 128 + 49; checksum 1 + 49 + 9 = 59.
        Built {"switcherType1201", [] { return switcherType(1201); },
            bytes({0xE5, 0x01, 0x00, 0x00, 0x31, 0x09, 0x00, 0x00, 0x3B, 0xFF})},
        // 1301 = 10 * 128 + 21; checksum 1 + 21 + 10 = 32.
        Built {"switcherType1301", [] { return switcherType(1301); },
            bytes({0xE5, 0x01, 0x00, 0x00, 0x15, 0x0A, 0x00, 0x00, 0x20, 0xFF})},
        // Header 10 + 8 + 2 = 20, "CAM 1   " 386, "VTR 2   " 430, 130 = 0x02 0x01: 839 mod 128.
        Built {"alphaTwoEntries",
            [] { return alphaTable(kSourceTable, {{"CAM 1   ", 0}, {"VTR 2   ", 130}}); },
            "\xFC\x0A\x08\x02\x00\x00\x00"
            "CAM 1   \x00\x00"
            "VTR 2   \x02\x01"
            "\x47\xFF"_b},
        Built {"alphaFromEntryOne",
            [] { return alphaTable(kSourceTable, {{"CAM 1   ", 0}, {"VTR 2   ", 130}}, 1); },
            "\xFC\x0A\x08\x02\x00\x01\x00"
            "        \x00\x00"
            "VTR 2   \x02\x01"
            "\x46\xFF"_b},
        // Short names are padded; bytes with bit 7 set would start a frame and become '?'.
        // 20 + 8 + 1, "?T      " 339, 3: 371 mod 128.
        Built {"alphaPadsAndMasks", [] { return alphaTable(kDestinationTable, {{"\xC9T", 3}}); },
            "\xFC\x14\x08\x01\x00\x00\x00"
            "?T      \x03\x00"
            "\x73\xFF"_b},
        Built {"alphaEmptySalvoTable", [] { return alphaTable(kSalvoTable, {}); },
            bytes({0xFC, 0x32, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3A, 0xFF})},
        // Outputs 0..2: source 5, source 200 (0x48 0x01), nothing. 3 + 6 + 74 = 83.
        Built {"mapPlain",
            [] { return crosspointMap(0, {{{0, 5, 0, 0}}, {{0, 200, 0, 0}}, {}}, MapKind::Plain); },
            bytes({0xF6, 0x00, 0x03, 0x00, 0x00, 0x00, //
                0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, //
                0x01, 0x00, 0x00, 0x48, 0x01, 0x00, 0x00, //
                0x00, 0x00, 0x00, //
                0x53, 0xFF})},
        // Outputs 4 and 5: source 7, and tied to destination 2. 0x4A + 2 + 4 + 8 + 13 = 101.
        Built {"mapTagged",
            [] { return crosspointMap(4, {{{0, 7, 0, 0}}, {{kTieTag, 2, 0, 0}}}, MapKind::Tagged); },
            bytes({0xF6, 0x4A, 0x02, 0x00, 0x04, 0x00, //
                0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, //
                0x01, 0x00, 0x00, 0x0A, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, //
                0x65, 0xFF})},
        // Output 0: five inhibited, then three allowed. 1 + 2 + 5 + 64 + 3 = 75.
        Built {"inhibitRuns", [] { return inhibitMap(0, {{{5, true}, {3, false}}}); },
            bytes({0xF8, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x05, 0x40, 0x03, 0x00, 0x4B,
                0xFF})},
        // 300 = 2 * 128 + 44: low 7 bits, then flag and the next 6 bits.
        Built {"inhibitLongRun", [] { return inhibitMap(0, {{{300, true}}}); },
            bytes({0xF8, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x2C, 0x42, 0x70, 0xFF})},
        // Salvo 0 without key: 1 <- 2. Salvo 1 key 3: 0 <- 1, 2 <- 130. Checksum 17.
        Built {"salvoEvents", [] { return salvoEvents({{0, {{1, 2}}}, {3, {{0, 1}, {2, 130}}}}); },
            bytes({0xEB, 0x00, 0x02, 0x00, 0x00, 0x00, //
                0x00, 0x00, 0x01, 0x00, //
                0x01, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                0x03, 0x00, 0x02, 0x00, //
                0x00, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                0x02, 0x00, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                0x11, 0xFF})},
        Built {"takeReport", [] { return take(5, 12); },
            bytes({0xFE, 0x04, 0x08, 0x0C, 0x00, 0x05, 0x00, 0x1D, 0xFF})},
        Built {"takeWideNumbers", [] { return take(200, 130); },
            bytes({0xFE, 0x04, 0x08, 0x02, 0x01, 0x48, 0x01, 0x58, 0xFF})},
        Built {"takeOff", [] { return take(5, 0, kTakeWordOff); },
            bytes({0xFE, 0x00, 0x08, 0x00, 0x00, 0x05, 0x00, 0x0D, 0xFF})},
        Built {"identifyAnswer", [] { return identifyAnswer(); },
            bytes({0x81, 0x05, 0x01, 0x06, 0xFF})},
        Built {"passwordReply", [] { return passwordReply("ab"); },
            bytes({0x80, 0x00, 0x02, 0x61, 0x62, 0x45, 0xFF})},
        Built {"passwordCancelled", [] { return passwordReply(""); },
            bytes({0x80, 0x00, 0x00, 0x00, 0xFF})},
        Built {"salvoExecute", [] { return salvoExecute(3); },
            bytes({0xEA, 0x64, 0x03, 0x00, 0x67, 0xFF})}),
    [](const auto &info) { return std::string(info.param.what); });

// 16383 = 127 * 128 + 127 gives 7F 7F, the largest value a pair holds; 133 = 1 * 128 + 5 gives 05
// 01. pairAt reads them back from an offset.
TEST(Pairs, LowGroupFirst)
{
    QByteArray out;
    appendPair(out, 16383);
    appendPair(out, 133);
    appendPair(out, 0);
    EXPECT_EQ(out, bytes({0x7F, 0x7F, 0x05, 0x01, 0x00, 0x00}));
    EXPECT_EQ(pairAt(out, 0), 16383);
    EXPECT_EQ(pairAt(out, 2), 133);
}

// The sum starts after the command byte, so a lone command byte sums to 0.
TEST(Checksum, LeavesOutTheCommandByte)
{
    EXPECT_EQ(checksum(bytes({0xEA, 0x64, 0x03, 0x00})), 0x67);
    EXPECT_EQ(checksum(bytes({0x81})), 0);
    // Reduced modulo 128.
    EXPECT_EQ(checksum(bytes({0xFC, 0x7F, 0x7F, 0x03})), (0x7F + 0x7F + 3) % 128);
    // 0x05 + 0x01 = 0x06 matches; 0x07 does not, and a lone end byte has no checksum to match.
    EXPECT_TRUE(checksumMatches(bytes({0x81, 0x05, 0x01, 0x06, 0xFF})));
    EXPECT_FALSE(checksumMatches(bytes({0x81, 0x05, 0x01, 0x07, 0xFF})));
    EXPECT_FALSE(checksumMatches(bytes({0xFF})));
}

// Neighbouring equal flags merge into one run; an empty row gives no runs.
TEST(InhibitRuns, SpellTheRow)
{
    EXPECT_EQ(inhibitRuns({}).size(), 0);
    const QList<InhibitRun> runs = inhibitRuns({true, true, false, false, false, true});
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].length, 2);
    EXPECT_TRUE(runs[0].inhibited);
    EXPECT_EQ(runs[1].length, 3);
    EXPECT_FALSE(runs[1].inhibited);
    EXPECT_EQ(runs[2].length, 1);
    EXPECT_TRUE(runs[2].inhibited);

    // A row of 4096 allowed outputs stays a single run, however long it is.
    const QList<InhibitRun> wide = inhibitRuns(std::vector<bool>(4096, false));
    ASSERT_EQ(wide.size(), 1);
    EXPECT_EQ(wide[0].length, 4096);
    const QByteArray frame = inhibitMap(0, {wide});
    // 4096 = 0x20 * 128: low group 0, then the next six bits without the flag.
    EXPECT_EQ(frame.mid(8, 2), bytes({0x00, 0x20}));
}

// Each decoder returns an empty result on a wrong checksum, a wrong length or another command byte
// rather than a partial value.
TEST(Decoders, ReadWhatAPanelSends)
{
    EXPECT_EQ(decodeInfoRequest(bytes(
                  {0xF2, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xFF})),
        kStandardRequest);
    // 0x7FFFFFFF fits in the request's 7-bit groups and survives the round trip unchanged.
    EXPECT_EQ(decodeInfoRequest(infoRequest(0x7FFFFFFF)), 0x7FFFFFFFu);
    // Wrong checksum, one byte short, another command.
    EXPECT_FALSE(decodeInfoRequest(
        bytes({0xF2, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xFF})));
    EXPECT_FALSE(decodeInfoRequest(
        bytes({0xF2, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xFF})));
    EXPECT_FALSE(decodeInfoRequest(switcherType(1201)));

    // Fields come in this order: take word, source, output. 04 08 = 4 + 8 * 128 = 1028, 02 01 =
    // 130, 48 01 = 72 + 128 = 200.
    const auto t = decodeTake(bytes({0xFE, 0x04, 0x08, 0x02, 0x01, 0x48, 0x01, 0x58, 0xFF}));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->takeWord, 1028);
    EXPECT_EQ(t->source, 130);
    EXPECT_EQ(t->output, 200);
    const auto off = decodeTake(bytes({0xFE, 0x00, 0x08, 0x00, 0x00, 0x05, 0x00, 0x0D, 0xFF}));
    ASSERT_TRUE(off);
    // An OFF take carries take word 1024, as take() wrote for kTakeWordOff.
    EXPECT_EQ(off->takeWord, 1024);
    // The first frame has its checksum one too low (1C instead of 1D); the second is one byte
    // short.
    EXPECT_FALSE(decodeTake(bytes({0xFE, 0x04, 0x08, 0x0C, 0x00, 0x05, 0x00, 0x1C, 0xFF})));
    EXPECT_FALSE(decodeTake(bytes({0xFE, 0x04, 0x08, 0x0C, 0x00, 0x05, 0x11, 0xFF})));

    EXPECT_EQ(decodeSalvoExecute(bytes({0xEA, 0x64, 0x03, 0x00, 0x67, 0xFF})), 3);
    // The checksum 0x65 + 3 = 0x68 is right, but the second byte differs from 0x64, so it is not a
    // salvo execute.
    EXPECT_FALSE(decodeSalvoExecute(bytes({0xEA, 0x65, 0x03, 0x00, 0x68, 0xFF})));

    // The count pair 02 00 precedes the characters. The checksum is 2 + 0x61 + 0x62 = 0xC5, which
    // is 0x45 mod 128.
    const auto reply = decodePasswordReply(bytes({0x80, 0x00, 0x02, 0x61, 0x62, 0x45, 0xFF}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->count, 2);
    EXPECT_EQ(reply->characters, "ab"_ba);
    const auto empty = decodePasswordReply(bytes({0x80, 0x00, 0x00, 0x00, 0xFF}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->characters, QByteArray());
    EXPECT_FALSE(decodePasswordReply(bytes({0x80, 0x00, 0x02, 0x61, 0x62, 0x44, 0xFF})));
}

// Everything a reader hands back, as kind letters and bytes.
QList<std::pair<char, QByteArray>> drain(FrameReader &reader)
{
    // Calls next() until it returns nothing. The letters show what the tests see: S a lone command
    // byte, F a complete frame, X stray bytes, B a start cut by a new command byte, O a start that
    // outran the limit.
    QList<std::pair<char, QByteArray>> out;
    while (const auto piece = reader.next()) {
        // The letter is picked by the kind's integer value, so the string must follow the order of
        // that enumeration.
        const char kind = "SFXBO"[int(piece->kind)];
        out.append({kind, piece->bytes});
    }
    return out;
}

// Bytes before any command byte come out together as one stray piece, and nothing stays buffered.
TEST(FrameReader, DropsBytesBeforeTheFirstCommandByte)
{
    FrameReader reader;
    reader.append(bytes({0x00, 0x12, 0xF4}));
    const auto pieces = drain(reader);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0], std::pair('X', bytes({0x00, 0x12})));
    EXPECT_EQ(pieces[1], std::pair('S', bytes({0xF4})));
    EXPECT_EQ(reader.buffered(), 0);
}

// An open frame is held whole: next() yields nothing until 0xFF arrives, while buffered() counts
// the held bytes.
TEST(FrameReader, WaitsForTheEndByte)
{
    FrameReader reader;
    reader.append(bytes({0xFC, 0x0A, 0x08}));
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.buffered(), 3);
    reader.append(bytes({0x01}));
    EXPECT_FALSE(reader.next());
    reader.append(bytes({0xFF, 0xF5}));
    const auto pieces = drain(reader);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0], std::pair('F', bytes({0xFC, 0x0A, 0x08, 0x01, 0xFF})));
    EXPECT_EQ(pieces[1], std::pair('S', bytes({0xF5})));
}

// A command byte inside an open frame ends that frame as broken, and reading starts over from the
// new byte.
TEST(FrameReader, ResynchronisesOnTheNextCommandByte)
{
    FrameReader reader;
    reader.append(bytes({0xFE, 0x04, 0xF6, 0x01, 0x01, 0xFF}));
    const auto pieces = drain(reader);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0], std::pair('B', bytes({0xFE, 0x04})));
    EXPECT_EQ(pieces[1], std::pair('F', bytes({0xF6, 0x01, 0x01, 0xFF})));
}

TEST(FrameReader, CutsABrokenStartBeforeItsEndArrives)
{
    // A poll behind an unfinished frame start must not wait for some later end byte.
    FrameReader reader;
    reader.append(bytes({0xF2, 0x00, 0xF5}));
    const auto pieces = drain(reader);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0], std::pair('B', bytes({0xF2, 0x00})));
    EXPECT_EQ(pieces[1], std::pair('S', bytes({0xF5})));
}

// A 0xFF with no open frame is a stray piece of its own; the frames around it are not disturbed.
TEST(FrameReader, OneFrameAtATimeAndALoneEndByte)
{
    FrameReader reader;
    reader.append(QByteArray(take(5, 12) + bytes({0xFF}) + salvoExecute(3)));
    const auto pieces = drain(reader);
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0], std::pair('F', take(5, 12)));
    EXPECT_EQ(pieces[1], std::pair('X', bytes({0xFF})));
    EXPECT_EQ(pieces[2], std::pair('F', salvoExecute(3)));
}

// With a limit of 16, the start byte plus 16 filler bytes (17 in all) are given up as one piece,
// and the next frame still reads cleanly.
TEST(FrameReader, GivesUpOnAStartWithoutEnd)
{
    FrameReader reader(16);
    reader.append(bytes({0xFC}));
    reader.append(QByteArray(16, 0x41));
    const auto pieces = drain(reader);
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces[0].first, 'O');
    EXPECT_EQ(pieces[0].second.size(), 17);
    reader.append(identifyAnswer());
    EXPECT_EQ(drain(reader), (QList<std::pair<char, QByteArray>> {{'F', identifyAnswer()}}));
}

// Feeding one byte at a time and draining after each must yield the same pieces as the whole
// stream, so no state may be lost between appends.
TEST(FrameReader, ReassemblesFramesFedByteByByte)
{
    const QByteArray stream
        = identify() + single(kPoll) + alphaTable(kSourceTable, {{"A", 1}}) + take(1, 2);
    FrameReader reader;
    QList<std::pair<char, QByteArray>> pieces;
    for (const char c : stream) {
        reader.append(QByteArray(1, c));
        pieces += drain(reader);
    }
    const QList<std::pair<char, QByteArray>> expected {{'F', identify()}, {'S', single(kPoll)},
        {'F', alphaTable(kSourceTable, {{"A", 1}})}, {'F', take(1, 2)}};
    EXPECT_EQ(pieces, expected);
}

} // namespace
} // namespace switchersim::frames
