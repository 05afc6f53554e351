/*
 * Builds and parses the frames of a byte protocol in which a byte with bit 7 set starts a frame
 * and every byte inside it keeps bit 7 clear. Each builder starts with a command byte, appends
 * fields, and calls finish(), which adds a checksum and the end byte; numbers travel as two 7-bit
 * bytes, low first. Each decoder checks the length, the command and the checksum before it reads
 * fields back with pairAt. FrameReader cuts a growing buffer into stray bytes, single-byte codes,
 * whole frames, and frames broken off by a new command byte.
 */
#include "frames.h"

namespace switchersim::frames {

namespace {

quint8 byteAt(QByteArrayView bytes, qsizetype position)
{
    return quint8(bytes[position]);
}

QByteArray start(quint8 code)
{
    return QByteArray(1, char(code));
}

// Names are single-byte text, but a byte with bit 7 set would start a new frame on the wire.
QByteArray tableName(const QByteArray &name)
{
    // Truncates or pads the name to exactly kTableNameLength bytes, so each table entry takes the
    // same width.
    QByteArray out = name.left(kTableNameLength).leftJustified(kTableNameLength, ' ');
    for (char &c : out) {
        if (quint8(c) >= 0x80)
            c = '?';
    }
    return out;
}

} // namespace

void appendPair(QByteArray &out, int value)
{
    // Only 14 bits survive, and anything above 16383 is lost. For example, 300 becomes 44 followed
    // by 2.
    const int low = value & 0x7F;
    out.append(char(low));
    out.append(char(((value - low) / 128) & 0x7F));
}

int pairAt(QByteArrayView frame, qsizetype position)
{
    // Reverses appendPair: the bytes 44 and 2 give 2 * 128 + 44 = 300.
    return byteAt(frame, position + 1) * 128 + byteAt(frame, position);
}

quint8 checksum(QByteArrayView unfinished)
{
    // The command byte is left out of the sum. Taking the sum modulo 128 keeps the checksum below
    // 0x80, so it can never be read as a frame boundary.
    int sum = 0;
    for (qsizetype i = 1; i < unfinished.size(); ++i)
        sum = (sum + byteAt(unfinished, i)) % 128;
    return quint8(sum);
}

QByteArray finish(QByteArray unfinished)
{
    const quint8 sum = checksum(unfinished);
    unfinished.append(char(sum));
    unfinished.append(char(kEnd));
    return unfinished;
}

bool checksumMatches(QByteArrayView frame)
{
    // The shortest possible frame is a command byte, a checksum and an end byte.
    if (frame.size() < 3)
        return false;
    // The checksum sits just before the end byte and covers everything before it.
    return checksum(frame.first(frame.size() - 2)) == byteAt(frame, frame.size() - 2);
}

QByteArray single(quint8 code)
{
    return start(code);
}

QByteArray identify()
{
    QByteArray out = start(kIdentify);
    out.append(char(0x64));
    return finish(out);
}

QByteArray infoRequest(quint64 mask)
{
    // Only the low 42 bits of the mask are sent. The frame is 13 bytes long, which is the length
    // decodeInfoRequest requires.
    QByteArray out = start(kInfoRequest);
    // Six 7-bit groups, least significant first, then four unused bytes.
    for (int group = 0; group < 6; ++group)
        out.append(char((mask >> (7 * group)) & 0x7F));
    out.append(4, '\0');
    return finish(out);
}

QByteArray switcherType(int type)
{
    QByteArray out = start(kSwitcherType);
    out.append(char(1));
    out.append(2, '\0');
    appendPair(out, type);
    out.append(2, '\0');
    return finish(out);
}

// The count field holds the full list size. Entries before start are sent as blank names with
// number 0, so every entry keeps its position in the table.
QByteArray alphaTable(int tableType, const QList<NameEntry> &entries, int start)
{
    QByteArray out = frames::start(kAlphaTable);
    out.append(char(tableType));
    out.append(char(kTableNameLength));
    appendPair(out, int(entries.size()));
    appendPair(out, start);
    out.reserve(out.size() + entries.size() * (kTableNameLength + 2) + 2);
    for (qsizetype k = 0; k < entries.size(); ++k) {
        if (k < start) {
            out.append(QByteArray(kTableNameLength, ' '));
            appendPair(out, 0);
        } else {
            out.append(tableName(entries[k].name));
            appendPair(out, entries[k].number);
        }
    }
    return finish(out);
}

QByteArray crosspointMap(int firstOutput, const QList<QList<MapEntry>> &blocks, MapKind kind)
{
    // A tagged map puts an extra tag byte before each entry and a third pair after it.
    const bool tagged = kind == MapKind::Tagged;
    QByteArray out = start(kCrosspointMap);
    out.append(char(tagged ? 0x40 | 10 : 0));
    appendPair(out, int(blocks.size()));
    appendPair(out, firstOutput);
    for (const QList<MapEntry> &block : blocks) {
        appendPair(out, int(block.size()));
        out.append('\0'); // output byte, unused by the panel
        for (const MapEntry &e : block) {
            if (tagged)
                out.append(char(e.tag & 0x7F));
            appendPair(out, e.a);
            appendPair(out, e.b);
            if (tagged)
                appendPair(out, e.c);
        }
    }
    return finish(out);
}

QList<InhibitRun> inhibitRuns(const std::vector<bool> &row)
{
    // A run length is sent in 13 bits: 7 in the first byte and 6 in the second. A longer stretch
    // is split, so 10000 equal flags become runs of 8191 and 1809.
    constexpr int maxRun = 0x1FFF; // 13 bits
    QList<InhibitRun> runs;
    for (const bool flag : row) {
        // A new run starts on the first flag, whenever the flag changes, or when the current run
        // is full. An empty row yields no runs.
        if (runs.isEmpty() || runs.last().inhibited != flag || runs.last().length == maxRun)
            runs.append({0, flag});
        ++runs.last().length;
    }
    return runs;
}

QByteArray inhibitMap(int firstOutput, const QList<QList<InhibitRun>> &rows)
{
    QByteArray out = start(kInhibitMap);
    out.append('\0');
    appendPair(out, int(rows.size()));
    appendPair(out, firstOutput);
    for (const QList<InhibitRun> &runs : rows) {
        appendPair(out, int(runs.size()));
        for (const InhibitRun &run : runs) {
            out.append(char(run.length & 0x7F));
            // Bit 6 marks an inhibited run, and the low 6 bits carry the upper part of the length.
            out.append(char((run.inhibited ? 0x40 : 0) | ((run.length >> 7) & 0x3F)));
        }
    }
    return finish(out);
}

QByteArray salvoEvents(const QList<SalvoRecord> &salvos)
{
    QByteArray out = start(kSalvoEvents);
    out.append('\0');
    appendPair(out, int(salvos.size()));
    appendPair(out, 0);
    for (const SalvoRecord &salvo : salvos) {
        appendPair(out, salvo.key);
        appendPair(out, int(salvo.crosspoints.size()));
        // 13 bytes per crosspoint; the panel skips them. Destination and source, then zeros.
        for (const auto &[destination, source] : salvo.crosspoints) {
            appendPair(out, destination);
            appendPair(out, source);
            out.append(9, '\0');
        }
    }
    return finish(out);
}

QByteArray take(int output, int source, int takeWord)
{
    // The fields go out as take word, source, then output, giving a 9-byte frame that decodeTake
    // accepts.
    QByteArray out = start(kTake);
    appendPair(out, takeWord);
    appendPair(out, source);
    appendPair(out, output);
    return finish(out);
}

QByteArray identifyAnswer()
{
    QByteArray out = start(kIdentify);
    out.append(char(0x05));
    out.append(char(0x01));
    return finish(out);
}

QByteArray passwordReply(QByteArrayView characters)
{
    QByteArray out = start(kPasswordReply);
    out.append('\0');
    out.append(char(characters.size()));
    out.append(characters);
    return finish(out);
}

QByteArray salvoExecute(int salvo)
{
    QByteArray out = start(kSalvoExecute);
    out.append(char(0x64));
    appendPair(out, salvo);
    return finish(out);
}

std::optional<quint64> decodeInfoRequest(QByteArrayView frame)
{
    if (frame.size() != 13 || byteAt(frame, 0) != kInfoRequest || !checksumMatches(frame))
        return std::nullopt;
    quint64 mask = 0;
    for (int group = 0; group < 6; ++group)
        mask |= quint64(byteAt(frame, 1 + group) & 0x7F) << (7 * group);
    return mask;
}

std::optional<TakeRequest> decodeTake(QByteArrayView frame)
{
    if (frame.size() != 9 || byteAt(frame, 0) != kTake || !checksumMatches(frame))
        return std::nullopt;
    // The three pairs are read back in the order take() writes them.
    return TakeRequest {pairAt(frame, 1), pairAt(frame, 3), pairAt(frame, 5)};
}

std::optional<int> decodeSalvoExecute(QByteArrayView frame)
{
    // The frame must be exactly 6 bytes: the command, the fixed 0x64 byte, one pair, the checksum
    // and the end byte.
    if (frame.size() != 6 || byteAt(frame, 0) != kSalvoExecute || byteAt(frame, 1) != 0x64
        || !checksumMatches(frame))
        return std::nullopt;
    return pairAt(frame, 2);
}

std::optional<PasswordAnswer> decodePasswordReply(QByteArrayView frame)
{
    if (frame.size() < 5 || byteAt(frame, 0) != kPasswordReply || byteAt(frame, 1) != 0
        || !checksumMatches(frame))
        return std::nullopt;
    // The characters are everything between the count byte and the checksum, whatever the count
    // byte says.
    return PasswordAnswer {byteAt(frame, 2), frame.sliced(3, frame.size() - 5).toByteArray()};
}

bool FrameReader::isSingleByte(quint8 code)
{
    return code == kPoll || code == kLinkOk || code == kLinkDown || code == kNoOperation;
}

std::optional<FrameReader::Piece> FrameReader::next()
{
    if (m_buffer.isEmpty())
        return std::nullopt;
    // Hands out the first length bytes as a piece and removes them from the buffer.
    const auto take = [this](Kind kind, qsizetype length) {
        Piece piece {kind, m_buffer.first(length)};
        m_buffer.remove(0, length);
        return piece;
    };

    // Any bytes with bit 7 clear that come before a command byte are returned together as one
    // stray piece.
    qsizetype first = 0;
    while (first < m_buffer.size() && quint8(m_buffer[first]) < 0x80)
        ++first;
    if (first > 0)
        return take(Kind::Stray, first);

    const quint8 code = quint8(m_buffer[0]);
    if (code == kEnd)
        return take(Kind::Stray, 1); // an end byte without a frame
    if (isSingleByte(code))
        return take(Kind::Single, 1);

    // The first byte with bit 7 set after the command byte either ends the frame or, as the
    // start of the next one, shows that this one is broken.
    for (qsizetype j = 1; j < m_buffer.size(); ++j) {
        const quint8 b = quint8(m_buffer[j]);
        if (b < 0x80)
            continue;
        // On a broken frame, the new command byte stays in the buffer, so the next call starts the
        // next frame with it.
        return b == kEnd ? take(Kind::Frame, j + 1) : take(Kind::Broken, j);
    }
    // Only when no boundary has arrived yet and the buffer has grown past the limit is the whole
    // buffer dropped as overlong.
    if (m_buffer.size() > m_limit)
        return take(Kind::Overlong, m_buffer.size());
    // Otherwise the frame is still incomplete, so the call waits for more bytes and leaves the
    // buffer untouched.
    return std::nullopt;
}

} // namespace switchersim::frames
