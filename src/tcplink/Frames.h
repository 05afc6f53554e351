#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The frames of the Server Module protocol: builders of what the panel sends, and readers of
// what it receives. Readers never read past the frame; where a frame is cut short or lies
// about its length they return what they could read and say so.
namespace Frames {

enum Code : quint8 {
    kPasswordReply = 0x80,
    kIdentify = 0x81,
    kSwitcherType = 0xE5,
    kSalvoEvents = 0xEB,
    kSalvoExecute = 0xEA,
    kLinkDown = 0xF1,
    kInfoRequest = 0xF2,
    kIgnored = 0xF3,
    kLinkOk = 0xF4,
    kPoll = 0xF5,
    kCrosspointMap = 0xF6,
    kInhibitMap = 0xF8,
    kAlphaTable = 0xFC,
    kTake = 0xFE,
};

enum AlphaType { kSources = 10, kDestinations = 20, kSalvos = 50 };

QByteArray infoRequest(qint32 mask);
// A take of source to output; off: switch the output off instead.
QByteArray take(int output, int source, bool off);
QByteArray salvoExecute(int salvo);
QByteArray passwordReply(const QString &password);
QByteArray identifyAnswer();

// The checksum byte before the end byte matches the bytes between command and checksum.
bool checksumOk(const QByteArray &frame);

// The longest frame of kind `command` the panel can take from a switcher of `sources` sources
// (its OFF source included), `destinations` destinations and `salvos` salvos; 0 for the kinds
// whose length does not grow with the switcher.
qint64 largestFrame(quint8 command, int sources, int destinations, int salvos);

// Identify: true when it asks for the panel's answer.
bool identifyWantsAnswer(const QByteArray &frame);
// The server asking for the password.
bool isPasswordRequest(const QByteArray &frame);
std::optional<int> switcherType(const QByteArray &frame);

struct Take
{
    int source = 0;
    int output = 0;
};
std::optional<Take> take(const QByteArray &frame);

// A name table, its entries sorted by upper-cased name (entries below the start index blank).
struct AlphaTable
{
    int type = 0;
    std::vector<QByteArray> names;
    std::vector<qint16> numbers;
};
std::optional<AlphaTable> alphaTable(const QByteArray &frame);

struct XptEntry
{
    quint8 tag = 0;
    qint16 a = 0;
    qint16 b = 0;
    qint16 c = 0;
};
struct XptBlock
{
    int output = 0;
    int count = 0; // entries the block announces
    quint8 outputByte = 0;
    std::vector<XptEntry> entries; // those present in the frame
};
struct CrosspointMap
{
    int first = 0;
    int outputs = 0;
    bool threeValues = false;
    std::vector<XptBlock> blocks;
    bool complete = false; // every announced block and entry was there
    bool lengthOk = false; // and the frame is exactly as long as announced
};
// Nothing when the checksum is wrong.
std::optional<CrosspointMap> crosspointMap(const QByteArray &frame);

struct InhibitRun
{
    int length = 0;
    bool inhibited = false;
};
struct InhibitMap
{
    int first = 0;
    int outputs = 0;
    std::vector<std::vector<InhibitRun>> rows; // from output `first` on
    bool complete = false;
    bool lengthOk = false;
};
std::optional<InhibitMap> inhibitMap(const QByteArray &frame);

struct SalvoEvents
{
    int count = 0;
    std::vector<qint16> keys; // those present in the frame
    bool complete = false;
};
std::optional<SalvoEvents> salvoEvents(const QByteArray &frame);

} // namespace Frames
