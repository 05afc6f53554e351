#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>
#include <vector>

namespace switchersim::frames {

// Bytes that start a frame have bit 7 set; everything inside a frame has it clear, and the
// end byte 0xFF appears nowhere else. Numbers travel as 14-bit pairs, low 7 bits first.

// Single-byte frames: just the command byte, no end byte.
inline constexpr quint8 kPoll = 0xF5;
inline constexpr quint8 kLinkOk = 0xF4;
inline constexpr quint8 kLinkDown = 0xF1;
inline constexpr quint8 kNoOperation = 0xF3;

inline constexpr quint8 kEnd = 0xFF;

// Long frames: command byte, data, checksum, end byte.
inline constexpr quint8 kPasswordReply = 0x80;
inline constexpr quint8 kIdentify = 0x81;
inline constexpr quint8 kSwitcherType = 0xE5;
inline constexpr quint8 kSalvoExecute = 0xEA;
inline constexpr quint8 kSalvoEvents = 0xEB;
inline constexpr quint8 kInfoRequest = 0xF2;
inline constexpr quint8 kCrosspointMap = 0xF6;
inline constexpr quint8 kInhibitMap = 0xF8;
inline constexpr quint8 kAlphaTable = 0xFC;
inline constexpr quint8 kTake = 0xFE;

// Bits of an information request.
inline constexpr quint64 kRequestPassword = 0x2;
inline constexpr quint64 kRequestCrosspoints = 0x80;
inline constexpr quint64 kRequestSources = 0x100;
inline constexpr quint64 kRequestDestinations = 0x200;
inline constexpr quint64 kRequestInhibits = 0x1000;
inline constexpr quint64 kRequestSalvos = 0x4000;
// What a panel asks for when its link comes up.
inline constexpr quint64 kStandardRequest = 0x4380;

// Name table types.
inline constexpr int kSourceTable = 10;
inline constexpr int kDestinationTable = 20;
inline constexpr int kSalvoTable = 50;

inline constexpr int kTableNameLength = 8;

// Take words: a normal take, and a take that switches the output off (source sent as 0).
inline constexpr int kTakeWord = 1028;
inline constexpr int kTakeWordOff = 1024;

// A crosspoint map entry tagged with this is a tie: value A names the feeding destination.
inline constexpr int kTieTag = 10;

inline constexpr int kMaxPair = 0x3FFF;

void appendPair(QByteArray &out, int value);
int pairAt(QByteArrayView frame, qsizetype position);

// Sum of the bytes after the command byte, modulo 128. For a frame still being built.
quint8 checksum(QByteArrayView unfinished);
// Appends the checksum and the end byte.
QByteArray finish(QByteArray unfinished);
// True when a complete long frame carries the right checksum.
bool checksumMatches(QByteArrayView frame);

// --- Server to panel -------------------------------------------------------------------------

QByteArray single(quint8 code);
QByteArray identify();
// Also the password request, with mask kRequestPassword.
QByteArray infoRequest(quint64 mask);
QByteArray switcherType(int type);

struct NameEntry
{
    QByteArray name; // kTableNameLength bytes, each below 0x80
    int number = 0;
};
// Entries below start go out blank; the panel only reads from start on.
QByteArray alphaTable(int tableType, const QList<NameEntry> &entries, int start = 0);

enum class MapKind {
    Plain, // kind 0: value A (the source), value B
    Tagged, // kind 10 with a tag byte: tag, values A, B, C
};
struct MapEntry
{
    int tag = 0;
    int a = 0;
    int b = 0;
    int c = 0;
};
// One block per output from firstOutput on; an empty block means nothing is routed.
QByteArray crosspointMap(int firstOutput, const QList<QList<MapEntry>> &blocks, MapKind kind);

struct InhibitRun
{
    int length = 0; // up to 8191
    bool inhibited = false;
};
// The runs that spell a row of inhibit flags, one per source from source 0.
QList<InhibitRun> inhibitRuns(const std::vector<bool> &row);
QByteArray inhibitMap(int firstOutput, const QList<QList<InhibitRun>> &rows);

struct SalvoRecord
{
    int key = 0; // 0: no key
    QList<std::pair<int, int>> crosspoints; // (destination, source)
};
// One record per salvo, in salvo number order: the panel looks keys up by salvo number.
QByteArray salvoEvents(const QList<SalvoRecord> &salvos);

QByteArray take(int output, int source, int takeWord = kTakeWord);

// --- Panel to server -------------------------------------------------------------------------

QByteArray identifyAnswer();
QByteArray passwordReply(QByteArrayView characters);
QByteArray salvoExecute(int salvo);

// The decoders check length and checksum and return nothing for a frame that fails.
std::optional<quint64> decodeInfoRequest(QByteArrayView frame);

struct TakeRequest
{
    int takeWord = 0;
    int source = 0;
    int output = 0;
};
std::optional<TakeRequest> decodeTake(QByteArrayView frame);
std::optional<int> decodeSalvoExecute(QByteArrayView frame);

struct PasswordAnswer
{
    int count = 0; // the character count the panel states
    QByteArray characters;
};
std::optional<PasswordAnswer> decodePasswordReply(QByteArrayView frame);

// --- Cutting frames out of a byte stream -----------------------------------------------------

// Gathers received bytes and hands them back one frame at a time. A frame start that is
// followed by another command byte before its end byte is broken and dropped, so one lost
// byte costs one frame, never the stream.
class FrameReader
{
public:
    enum class Kind {
        Single, // a single-byte frame
        Frame, // a long frame, command byte to end byte
        Stray, // bytes outside any frame, dropped
        Broken, // a frame start cut off by the next command byte, dropped
        Overlong, // more than the limit without an end byte, dropped
    };
    struct Piece
    {
        Kind kind;
        QByteArray bytes;
    };

    static constexpr qsizetype kDefaultLimit = 64 * 1024;

    explicit FrameReader(qsizetype limit = kDefaultLimit) : m_limit(limit) { }

    void append(QByteArrayView bytes) { m_buffer.append(bytes); }
    // The next piece, or nothing while the frame at the front is still incomplete.
    std::optional<Piece> next();
    qsizetype buffered() const { return m_buffer.size(); }

    static bool isSingleByte(quint8 code);

private:
    QByteArray m_buffer;
    qsizetype m_limit;
};

} // namespace switchersim::frames
