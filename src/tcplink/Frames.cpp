/*
 * Builds the outgoing frames of the Server Module protocol and parses the incoming ones. A built
 * frame is a command byte and 7-bit data, closed by finishFrame with its checksum and end byte. A
 * parser first checks the frame's size and checksum, then reads 7-bit pairs from fixed offsets or
 * through DataReader, which stops before the checksum. The map parsers return whatever they could
 * read, with complete and lengthOk telling whether every block was read and whether the size
 * matched the counts. largestFrame gives a size bound for each long command from the switcher's
 * dimensions.
 */
#include "Frames.h"

#include "ByteManipulation.h"
#include "model/CodePage.h"
#include "model/Variables.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Frames {
namespace {

using ByteManipulation::appendPair;
using ByteManipulation::finishFrame;
using ByteManipulation::Join7Bit;

// Reads the byte as unsigned, so bytes from 0x80 up compare as 128..255 and not as negative
// values.
quint8 at(const QByteArray &f, qsizetype i)
{
    return static_cast<quint8>(f[i]);
}

// Reads the data part of a frame (between command byte and checksum).
class DataReader
{
public:
    // m_end stops two bytes before the end, so the checksum and end byte are never read as data;
    // it is clamped to 0 for frames shorter than two bytes.
    DataReader(const QByteArray &frame, qsizetype pos)
        : m_frame(frame), m_pos(pos), m_end(std::max<qsizetype>(frame.size() - 2, 0))
    { }
    // Rejects negative n. With a 10-byte frame and pos 6, m_end is 8, so has(2) is true and has(3)
    // is false.
    bool has(qint64 n) const { return n >= 0 && m_pos + n <= m_end; }
    bool byte(quint8 &out)
    {
        if (!has(1))
            return false;
        out = at(m_frame, m_pos++);
        return true;
    }
    bool pair(qint16 &out)
    {
        if (!has(2))
            return false;
        out = Join7Bit(at(m_frame, m_pos), at(m_frame, m_pos + 1));
        m_pos += 2;
        return true;
    }
    // Not bounded; once past m_end, every later has() fails.
    void skip(qint64 n) { m_pos += n; }
    qsizetype pos() const { return m_pos; }

private:
    const QByteArray &m_frame;
    qsizetype m_pos;
    qsizetype m_end;
};

} // namespace

// Sends the mask as 7-bit groups, lowest first. The cast through quint32 keeps a negative mask
// from sign-extending. Mask 129 gives 1, 1, 0, 0, 0, then the zero sixth group and four zero
// bytes.
QByteArray infoRequest(qint32 mask)
{
    const qint64 m = static_cast<quint32>(mask);
    QByteArray f;
    f.append(static_cast<char>(kInfoRequest));
    f.append(static_cast<char>(m & 0x7F));
    f.append(static_cast<char>((m / 128) & 0x7F));
    f.append(static_cast<char>((m / 16384) & 0x7F));
    f.append(static_cast<char>((m / (qint64(1) << 21)) & 0x7F));
    f.append(static_cast<char>((m / (qint64(1) << 28)) & 0x7F));
    f.append(static_cast<char>(0)); // the sixth group of a 32-bit mask is always 0
    f.append(QByteArray(4, '\0'));
    finishFrame(f);
    return f;
}

// With off set, the first pair takes the other value and the source is sent as 0, so the source
// argument is ignored. Output 200 becomes the pair 0x48, 0x01.
QByteArray take(int output, int source, bool off)
{
    QByteArray f;
    f.append(static_cast<char>(kTake));
    appendPair(f, off ? 1024 : 1028);
    appendPair(f, off ? 0 : source);
    appendPair(f, output);
    finishFrame(f);
    return f;
}

// A fixed byte, then the salvo number as a pair.
QByteArray salvoExecute(int salvo)
{
    QByteArray f;
    f.append(static_cast<char>(kSalvoExecute));
    f.append(static_cast<char>(0x64));
    appendPair(f, salvo);
    finishFrame(f);
    return f;
}

// The length byte is the character count. Each character then adds its nonzero low and high bytes:
// "ab" sends 0x61 0x62, and a character above 0xFF adds two bytes. An empty password sends length
// 0 and no characters.
QByteArray passwordReply(const QString &password)
{
    QByteArray f;
    f.append(static_cast<char>(kPasswordReply));
    f.append(static_cast<char>(0));
    f.append(static_cast<char>(password.size() & 0xFF));
    for (QChar c : password) {
        const char16_t u = c.unicode();
        if (u & 0xFF)
            f.append(static_cast<char>(u & 0xFF));
        if (u >> 8)
            f.append(static_cast<char>(u >> 8));
    }
    finishFrame(f);
    return f;
}

// A fixed, complete frame, returned as it stands rather than built with finishFrame.
QByteArray identifyAnswer()
{
    return QByteArray::fromHex("81050106ff");
}

// At least a command byte, checksum and end byte are needed. The checksum covers bytes 1 through
// size-3 and is compared with byte size-2.
bool checksumOk(const QByteArray &frame)
{
    if (frame.size() < 3)
        return false;
    return ByteManipulation::CheckSum(frame, 2) == at(frame, frame.size() - 2);
}

bool identifyWantsAnswer(const QByteArray &frame)
{
    return checksumOk(frame) && (frame.size() == 4 || frame.size() == 5) && at(frame, 1) == 0x64;
}

// Checks only the size and byte 1, not the checksum.
bool isPasswordRequest(const QByteArray &frame)
{
    return frame.size() == 13 && at(frame, 1) == 2;
}

// Negative counts count as 0, and the arithmetic is 64-bit. For an inhibit map with 3 sources and
// 2 destinations: 8 + 2 * (2 + 2 * 4) = 28. Commands without a bound give 0.
qint64 largestFrame(quint8 command, int sources, int destinations, int salvos)
{
    const qint64 s = std::max(sources, 0);
    const qint64 d = std::max(destinations, 0);
    const qint64 n = std::max(salvos, 0);
    switch (command) {
    case kInhibitMap:
        // A row for every destination; a run stands for one source or more, and a row may
        // spell one source beyond the switcher's own.
        return 8 + d * (2 + 2 * (s + 1));
    case kCrosspointMap:
        // A block for every destination, of the most sources and ties a record holds, each
        // entry tagged and of three values.
        return 8 + d * (3 + 2 * qint64(XptRecord::kMaxEntries) * 7);
    case kSalvoEvents:
        // A record for every salvo, each setting every destination once.
        return 8 + n * (4 + 13 * d);
    case kAlphaTable:
        // Its own count and name length say its size: at most 16383 names of 127 bytes.
        return 9 + qint64(127 + 2) * 16383;
    default:
        return 0;
    }
}

std::optional<int> switcherType(const QByteArray &frame)
{
    if (frame.size() != 10 || !checksumOk(frame) || at(frame, 1) != 1)
        return std::nullopt;
    return Join7Bit(at(frame, 4), at(frame, 5));
}

// The first value comes from bytes 3–4 and the second from bytes 5–6, in the order Take holds
// them.
std::optional<Take> take(const QByteArray &frame)
{
    if (frame.size() != 9 || !checksumOk(frame))
        return std::nullopt;
    return Take {Join7Bit(at(frame, 3), at(frame, 4)), Join7Bit(at(frame, 5), at(frame, 6))};
}

// Byte 2 is the name length, bytes 3–6 the count and start, and records of length+2 bytes begin at
// byte 7. Length 8 with count 2 needs exactly 29 bytes. Records below start keep an empty name and
// number 0, and are sorted in with the rest.
std::optional<AlphaTable> alphaTable(const QByteArray &frame)
{
    if (frame.size() < 9 || !checksumOk(frame))
        return std::nullopt;
    const int length = at(frame, 2);
    const int count = Join7Bit(at(frame, 3), at(frame, 4));
    const int start = Join7Bit(at(frame, 5), at(frame, 6));
    if (frame.size() != qint64(length + 2) * count + 9)
        return std::nullopt;
    std::vector<QByteArray> names(static_cast<size_t>(count));
    std::vector<qint16> numbers(static_cast<size_t>(count), 0);
    for (int k = start; k < count; ++k) {
        const qsizetype pos = 7 + qsizetype(length + 2) * k;
        names[static_cast<size_t>(k)] = frame.mid(pos, length);
        numbers[static_cast<size_t>(k)]
            = Join7Bit(at(frame, pos + length), at(frame, pos + length + 1));
    }
    // Sorted by upper-cased name, stable: equal names keep the server's order.
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Each key is computed once per name, not in every comparison.
    std::vector<QString> keys(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        keys[static_cast<size_t>(k)] = CodePage::sortKey(names[static_cast<size_t>(k)]);
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        return QString::compare(
                   keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)], Qt::CaseSensitive)
            < 0;
    });
    AlphaTable table;
    table.type = at(frame, 1);
    table.names.reserve(static_cast<size_t>(count));
    table.numbers.reserve(static_cast<size_t>(count));
    // The names are moved, since the unsorted vector is not used again.
    for (int k : order) {
        table.names.push_back(std::move(names[static_cast<size_t>(k)]));
        table.numbers.push_back(numbers[static_cast<size_t>(k)]);
    }
    return table;
}

std::optional<CrosspointMap> crosspointMap(const QByteArray &frame)
{
    if (frame.size() < 8 || !checksumOk(frame))
        return std::nullopt;
    CrosspointMap map;
    // Bit 6 means each entry begins with a tag byte, and the kind is then the low four bits; kind
    // 10 means three pairs per entry. A tagged three-value entry is therefore 7 bytes, and a plain
    // one 4.
    const quint8 kindByte = at(frame, 1);
    const bool tagged = kindByte & 0x40;
    const int kind = tagged ? (kindByte & 0x0F) : kindByte;
    map.threeValues = kind == 10;
    map.outputs = Join7Bit(at(frame, 2), at(frame, 3));
    map.first = Join7Bit(at(frame, 4), at(frame, 5));
    const int entrySize = (map.threeValues ? 6 : 4) + (tagged ? 1 : 0);
    DataReader r(frame, 6);
    // Starts with the six header bytes plus the checksum and end byte; each block adds 3 + n *
    // entrySize.
    qint64 announced = 8;
    for (int b = 0; b < map.outputs; ++b) {
        XptBlock block;
        block.output = map.first + b;
        qint16 n = 0;
        if (!r.pair(n) || !r.byte(block.outputByte))
            return map;
        block.count = n;
        announced += 3 + qint64(n) * entrySize;
        // Only as many entries as the frame really holds are taken.
        const qint64 present = std::min<qint64>(n, (frame.size() - 2 - r.pos()) / entrySize);
        // Reserves only what the frame can hold, so a huge announced count cannot reserve beyond
        // it.
        block.entries.reserve(static_cast<size_t>(std::max<qint64>(present, 0)));
        for (int j = 0; j < n; ++j) {
            XptEntry e;
            if ((tagged && !r.byte(e.tag)) || !r.pair(e.a) || !r.pair(e.b)
                || (map.threeValues && !r.pair(e.c))) {
                // The partial block is kept, with the entries read so far; complete stays false.
                map.blocks.push_back(std::move(block));
                return map;
            }
            block.entries.push_back(e);
        }
        map.blocks.push_back(std::move(block));
    }
    map.complete = true;
    // False when bytes remain after the last block, or when fewer were present than announced.
    map.lengthOk = frame.size() == announced;
    return map;
}

std::optional<InhibitMap> inhibitMap(const QByteArray &frame)
{
    if (frame.size() < 8 || !checksumOk(frame))
        return std::nullopt;
    InhibitMap map;
    map.outputs = Join7Bit(at(frame, 2), at(frame, 3));
    map.first = Join7Bit(at(frame, 4), at(frame, 5));
    DataReader r(frame, 6);
    qint64 announced = 8;
    for (int b = 0; b < map.outputs; ++b) {
        qint16 m = 0;
        if (!r.pair(m))
            return map;
        announced += 2 + 2 * qint64(m);
        std::vector<InhibitRun> row;
        for (int k = 0; k < m; ++k) {
            quint8 low = 0;
            quint8 high = 0;
            if (!r.byte(low) || !r.byte(high)) {
                map.rows.push_back(std::move(row));
                return map;
            }
            // SplitFlag takes bit 6 of the high byte as the flag, leaving a 13-bit number: low 5
            // with high 0x41 gives 133, flagged.
            const bool flag = ByteManipulation::SplitFlag(high) == 1;
            row.push_back({Join7Bit(low, high), flag});
        }
        map.rows.push_back(std::move(row));
    }
    map.complete = true;
    map.lengthOk = frame.size() == announced;
    return map;
}

std::optional<SalvoEvents> salvoEvents(const QByteArray &frame)
{
    if (frame.size() < 8 || !checksumOk(frame))
        return std::nullopt;
    SalvoEvents events;
    events.count = Join7Bit(at(frame, 2), at(frame, 3));
    DataReader r(frame, 6);
    for (int k = 0; k < events.count; ++k) {
        qint16 key = 0;
        qint16 entries = 0;
        if (!r.pair(key) || !r.pair(entries))
            return events;
        events.keys.push_back(key);
        // A record's entries are stepped over unread, 13 bytes each; only the keys are kept.
        r.skip(13 * qint64(entries));
    }
    events.complete = true;
    return events;
}

} // namespace Frames
