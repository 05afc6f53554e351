#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace switchersim {

inline constexpr int kNameLength = 8;
inline constexpr int kMaxChannels = 4096;
inline constexpr int kPlainChannels = 256;
inline constexpr int kTypeBasic = 1201;
inline constexpr int kTypeWithOff = 1301; // the panel adds an OFF source after the last one
inline constexpr int kMaxSalvos = 999; // "SALVO999" is the last generated name that fits
inline constexpr int kMaxSalvoKey = 255;

// Which set of data files the emulator keeps.
enum class Variant { Plain, Extended };

// One list entry: a channel (from 0) and its name of exactly kNameLength bytes.
struct Entry
{
    int channel = 0;
    QByteArray name;

    bool operator==(const Entry &) const = default;
};

// A named list of crosspoints the server carries out on request, by its number.
struct Salvo
{
    int number = 0;
    QByteArray name; // kNameLength bytes
    int key = 0; // 1..255: the panel asks the operator for it first; 0: no key
    QList<std::pair<int, int>> crosspoints; // (destination, source); sources.size() means OFF

    bool operator==(const Salvo &) const = default;
};

// A switcher as loaded from a description file or generated.
// Both lists hold every channel 0..size-1 exactly once, in the order the server reports them.
struct SwitcherDescription
{
    int type = kTypeBasic;
    QList<Entry> sources;
    QList<Entry> destinations;
    QList<std::pair<int, int>> inhibits; // (destination, source)
    QList<int> routes; // source routed to each destination channel; sources.size() means OFF
    QList<Salvo> salvos; // numbered 0..size-1, listed in this order

    bool operator==(const SwitcherDescription &) const = default;
};

// Eight "{" mark a list entry the server does not use.
QByteArray unusedName();

// Blank-padded 8-byte name in the single-byte code page, or nothing when the text is longer
// than 8 characters or has a character that does not fit.
std::optional<QByteArray> encodeName(const QString &text);

// Names an operator would expect: "CAM 1", "VTR 3", ... for sources, "OUT 12" for destinations.
QByteArray generatedSourceName(int channel);
QByteArray generatedDestinationName(int channel);

SwitcherDescription generateSwitcher(int sources, int destinations, int type);

// "SALVO 1", ..., "SALVO 99", "SALVO100", ...: the name of salvo number (from 0).
QByteArray generatedSalvoName(int number);
// Replaces the salvos by count generated ones of 1 to 4 crosspoints each, none of them
// inhibited; every third salvo has key (number mod 255) + 1.
void generateSalvos(SwitcherDescription &description, int count);

// Empty when the description can be served with the given data files (none: network only),
// else the reason.
QString checkDescription(const SwitcherDescription &description, std::optional<Variant> files);

struct ParseResult
{
    std::optional<SwitcherDescription> description;
    QString error; // "line N: ..." when description is empty
};

ParseResult parseSwitcherText(const QByteArray &text);
ParseResult loadSwitcherFile(const QString &path);

// The description as a description file: every channel named in list order, every inhibit,
// route and salvo spelled out, so that reading it back gives the same switcher.
QByteArray switcherText(const SwitcherDescription &description);

} // namespace switchersim
