/*
 * Converts switcher descriptions between their in-memory form and a line-based text format, and
 * also makes them up and checks them. generateSwitcher and generateSalvos build a complete
 * description from counts alone, with generated names, routes and salvos. checkDescription
 * validates any description and returns the first problem as a message. parseSwitcherText decodes
 * UTF-8 and hands the text to Parser, which first stores each keyword line in its own field, then
 * checks channel references and builds the description once the source and destination counts are
 * known. switcherText writes a description back with the same keywords and quoted names.
 */
#include "switcherdescription.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {

// Fills a whole name with '{' bytes; buildList gives this name to every channel that has no name
// line.
QByteArray unusedName()
{
    return QByteArray(kNameLength, '{');
}

// Returns nullopt when text is longer than kNameLength or holds a character outside 0x20–0x7E and
// 0xA0–0xFF. Otherwise it returns one byte per character, padded with blanks: "CAM 1" becomes "CAM
// 1" plus three blanks, and an empty text becomes all blanks.
std::optional<QByteArray> encodeName(const QString &text)
{
    if (text.size() > kNameLength)
        return std::nullopt;
    QByteArray name;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Printable characters of the single-byte code page only; no control codes.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u > 0xFF)
            return std::nullopt;
        // The check above keeps u within one byte, so the narrowing keeps its value.
        name.append(char(u));
    }
    return name.leftJustified(kNameLength, ' ');
}

namespace {

QByteArray numberedName(const char *prefix, int number)
{
    return QByteArray(QByteArray(prefix) + ' ' + QByteArray::number(number))
        .leftJustified(kNameLength, ' ');
}

} // namespace

// Example: channel 8 is in block 1, kind "VTR", number 0*8+0+1, giving "VTR 1". Channel 50 is in
// block 6, which wraps back to "CAM", number 1*8+2+1, giving "CAM 11": the second round of a kind
// continues its numbering from 9.
QByteArray generatedSourceName(int channel)
{
    // Blocks of eight of each kind, taking turns, as a station tends to wire its inputs.
    static constexpr std::array<const char *, 6> kinds {"CAM", "VTR", "GFX", "SRV", "SAT", "LINE"};
    const int block = channel / 8;
    const int kind = block % int(kinds.size());
    const int number = block / int(kinds.size()) * 8 + channel % 8 + 1;
    return numberedName(kinds[std::size_t(kind)], number);
}

QByteArray generatedDestinationName(int channel)
{
    return numberedName("OUT", channel + 1);
}

// Each destination c starts routed from source c % sources, so 3 sources over 5 destinations give
// routes 0,1,2,0,1; with no sources every route is 0. Inhibits and salvos stay empty here.
SwitcherDescription generateSwitcher(int sources, int destinations, int type)
{
    SwitcherDescription d;
    d.type = type;
    for (int c = 0; c < sources; ++c)
        d.sources.append({c, generatedSourceName(c)});
    for (int c = 0; c < destinations; ++c) {
        d.destinations.append({c, generatedDestinationName(c)});
        d.routes.append(sources > 0 ? c % sources : 0);
    }
    return d;
}

// number is zero-based and shown one-based: 0 gives "SALVO 1", 98 gives "SALVO 99" and 99 gives
// "SALVO100".
QByteArray generatedSalvoName(int number)
{
    const QByteArray digits = QByteArray::number(number + 1);
    // Eight bytes at most: the blank goes once the number has three digits.
    return QByteArray(digits.size() < 3 ? "SALVO " : "SALVO")
        .append(digits)
        .leftJustified(kNameLength, ' ');
}

// Replaces d.salvos with count salvos, each derived only from its number, the channel counts, the
// inhibits and the type, so equal inputs give equal salvos.
void generateSalvos(SwitcherDescription &d, int count)
{
    const int n = int(d.sources.size());
    const int m = int(d.destinations.size());
    // A flat table of inhibited crosspoints, indexed destination * n + source. Inhibits outside
    // the switcher are skipped here rather than reported.
    std::vector<bool> inhibited(std::size_t(n) * std::size_t(m), false);
    for (const auto &[o, i] : d.inhibits) {
        if (o >= 0 && o < m && i >= 0 && i < n)
            inhibited[std::size_t(o) * std::size_t(n) + std::size_t(i)] = true;
    }
    // The list is cleared before the size check, so a switcher without sources or destinations
    // ends with no salvos.
    d.salvos.clear();
    if (n < 1 || m < 1)
        return;
    for (int number = 0; number < count; ++number) {
        Salvo salvo;
        salvo.number = number;
        salvo.name = generatedSalvoName(number);
        // Every third salvo (numbers 2, 5, 8, ...) gets a key from 1 to kMaxSalvoKey. The others
        // get 0, which checkDescription accepts and switcherText leaves out.
        salvo.key = number % 3 == 2 ? number % kMaxSalvoKey + 1 : 0;
        // A salvo has one to four crosspoints, cycling with the number and capped at m. Because k
        // stays below m, the destinations (number*4+k)%m within one salvo all differ. Example:
        // number 5 with 10 destinations and 6 sources gives destinations 0 and 1, with preferred
        // sources 0 and 3.
        const int size = std::min(number % 4 + 1, m);
        for (int k = 0; k < size; ++k) {
            const int destination = (number * 4 + k) % m;
            const int preferred = (number + 3 * k + 1) % n;
            int source = -1;
            // Walks forward from the preferred source, wrapping around, to the first source not
            // inhibited for this destination.
            for (int step = 0; step < n && source < 0; ++step) {
                const int candidate = (preferred + step) % n;
                if (!inhibited[std::size_t(destination) * std::size_t(n) + std::size_t(candidate)])
                    source = candidate;
            }
            // When every source is inhibited, a type-1301 switcher switches the destination off
            // (source n). Otherwise the crosspoint is dropped, so such a salvo can be shorter than
            // planned, or empty.
            if (source < 0 && d.type == kTypeWithOff)
                source = n;
            if (source >= 0)
                salvo.crosspoints.append({destination, source});
        }
        d.salvos.append(salvo);
    }
}

// Returns an empty string when the description is consistent, else the first problem found.
// Passing Variant::Plain adds the limits of the plain files. The checks run in this order: type,
// counts, plain limits, channel lists, routes, inhibits, salvos.
QString checkDescription(const SwitcherDescription &d, std::optional<Variant> files)
{
    if (d.type != kTypeBasic && d.type != kTypeWithOff)
        return u"switcher type %1 is not 1201 or 1301"_s.arg(d.type);
    const qsizetype n = d.sources.size();
    const qsizetype m = d.destinations.size();
    if (n < 1 || n > kMaxChannels || m < 1 || m > kMaxChannels)
        return u"a switcher has 1 to %1 sources and destinations, not %2 x %3"_s.arg(kMaxChannels)
            .arg(n)
            .arg(m);
    if (files == Variant::Plain) {
        if (d.type != kTypeBasic)
            return u"the plain files cannot carry switcher type %1; use the extended files"_s.arg(
                d.type);
        if (n > kPlainChannels || m > kPlainChannels)
            return u"the plain files hold at most %1 sources and %1 destinations, not %2 x %3"_s
                .arg(kPlainChannels)
                .arg(n)
                .arg(m);
    }
    // True when the entries' channels are exactly 0..size-1, each once, and every name is
    // kNameLength bytes long; the order of the entries does not matter.
    const auto coversAllChannels = [](const QList<Entry> &entries) {
        QList<bool> seen(entries.size(), false);
        for (const Entry &e : entries) {
            if (e.channel < 0 || e.channel >= entries.size() || seen[e.channel]
                || e.name.size() != kNameLength)
                return false;
            seen[e.channel] = true;
        }
        return true;
    };
    if (!coversAllChannels(d.sources) || !coversAllChannels(d.destinations))
        return u"every channel needs exactly one list entry with an 8-byte name"_s;
    if (d.routes.size() != m)
        return u"every destination needs a route"_s;
    // A route equal to n means the destination is switched off, which only type 1301 allows; a
    // route below 0 or above n is out of range.
    for (qsizetype o = 0; o < m; ++o) {
        const int s = d.routes[o];
        if (s == n && d.type != kTypeWithOff)
            return u"destination %1 is switched off, which needs switcher type 1301"_s.arg(o);
        if (s < 0 || s > n)
            return u"destination %1 is routed from source %2, beyond the %3 sources"_s.arg(o)
                .arg(s)
                .arg(n);
    }
    for (const auto &[o, i] : d.inhibits) {
        if (o < 0 || o >= m || i < 0 || i >= n)
            return u"inhibit %1 %2 is outside the switcher"_s.arg(o).arg(i);
    }
    if (d.salvos.size() > kMaxSalvos)
        return u"at most %1 salvos, not %2"_s.arg(kMaxSalvos).arg(d.salvos.size());
    // The panel looks salvo keys up by salvo number: the numbers must be 0..count-1.
    QList<bool> numbered(d.salvos.size(), false);
    for (const Salvo &salvo : d.salvos) {
        if (salvo.number < 0 || salvo.number >= d.salvos.size() || numbered[salvo.number])
            return u"salvo numbers run from 0 to %1 without gaps, each once; salvo %2 does not "
                   "fit"_s.arg(d.salvos.size() - 1)
                       .arg(salvo.number);
        numbered[salvo.number] = true;
        if (salvo.name.size() != kNameLength)
            return u"salvo %1 needs an 8-byte name"_s.arg(salvo.number);
        // Key 0 passes and stands for a salvo without a key.
        if (salvo.key < 0 || salvo.key > kMaxSalvoKey)
            return u"salvo %1 has key %2, not 1 to %3"_s.arg(salvo.number)
                .arg(salvo.key)
                .arg(kMaxSalvoKey);
        // As with routes, source n means off and is valid only for type 1301.
        for (const auto &[o, i] : salvo.crosspoints) {
            if (o < 0 || o >= m || i < 0 || i > n)
                return u"salvo %1: crosspoint %2:%3 is outside the switcher"_s.arg(salvo.number)
                    .arg(o)
                    .arg(i);
            if (i == n && d.type != kTypeWithOff)
                return u"salvo %1 switches destination %2 off, which needs switcher type 1301"_s
                    .arg(salvo.number)
                    .arg(o);
        }
    }
    return {};
}

namespace {

// A line of the description file cut into its keyword and the rest.
struct Line
{
    // One-based line number, used by lineError.
    int number;
    // Already lowercased by parse, so keywords match in any case.
    QString keyword;
    QString rest;
};

// A source or destination name line, kept with its line number until the counts are known and
// buildList can check the channel.
struct NamedChannel
{
    int line;
    int channel;
    QByteArray name;
};

// A destination and a source from an inhibit, route or salvo line. They are range-checked against
// the counts only after every line has been read.
struct Pair
{
    int line;
    int first;
    int second; // -1 for "off"
};

// A salvo line as read. Its crosspoints keep -1 for off until checkSalvos replaces it with the
// source count.
struct SalvoLine
{
    int line;
    int number;
    QByteArray name;
    int key;
    QList<Pair> crosspoints;
};

QString lineError(int line, const QString &message)
{
    return u"line %1: %2"_s.arg(line).arg(message);
}

// Splits off the first whitespace-separated word.
std::pair<QString, QString> firstWord(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    // The remainder is trimmed, so "" gives two empty strings and "5" gives "5" and an empty rest.
    return {text.left(end), text.mid(end).trimmed()};
}

// Decimal only. Returns nullopt when text is not a number or lies outside min..max, both ends
// included.
std::optional<int> number(const QString &text, int min, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

// The first pass of parse collects each keyword's lines into their own field. The second pass
// builds the SwitcherDescription once the counts are known, and only then checks channel
// references, because lines may come in any order. Fields accumulate across calls, and
// parseSwitcherText uses a new Parser for each text.
class Parser
{
public:
    ParseResult parse(const QString &text);

private:
    QString parseLine(const Line &line);
    QString parseSetting(const Line &line, std::optional<int> &setting, int min, int max);
    QString parseName(const Line &line, QList<NamedChannel> &entries);
    QString parsePair(const Line &line, QList<Pair> &pairs, bool offAllowed);
    QString parseSalvo(const Line &line);
    QString checkSalvos(const SwitcherDescription &d, QList<Salvo> &salvos) const;
    std::optional<QList<Entry>> buildList(
        const QList<NamedChannel> &named, int count, const char *what, QString &error) const;

    // Empty until its line is seen, which lets parseSetting reject a second line and lets parse
    // fall back to a default.
    std::optional<int> m_type;
    std::optional<int> m_sources;
    std::optional<int> m_destinations;
    QList<NamedChannel> m_sourceNames;
    QList<NamedChannel> m_destinationNames;
    QList<Pair> m_inhibits;
    QList<Pair> m_routes;
    QList<SalvoLine> m_salvos;
};

ParseResult Parser::parse(const QString &text)
{
    // Lines are split on '\n' alone; trimming then removes a trailing '\r' along with any
    // indentation.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        // Only whole lines are comments; a '#' later in a line stays part of it.
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const auto [keyword, rest] = firstWord(trimmed);
        const QString error = parseLine({int(i + 1), keyword.toLower(), rest});
        if (!error.isEmpty())
            return {std::nullopt, error};
    }

    SwitcherDescription d;
    // Without a type line the switcher gets the basic type.
    d.type = m_type.value_or(kTypeBasic);
    // An explicit count wins. Otherwise the count is the highest named channel plus one, so name
    // lines for channels 0 and 5 alone give 6 channels, and no name lines give 0.
    const auto countOf = [](const std::optional<int> &given, const QList<NamedChannel> &named) {
        if (given)
            return *given;
        int highest = -1;
        for (const NamedChannel &e : named)
            highest = std::max(highest, e.channel);
        return highest + 1;
    };
    const int n = countOf(m_sources, m_sourceNames);
    const int m = countOf(m_destinations, m_destinationNames);
    // A zero count can only mean there was neither a count line nor a name line, since
    // parseSetting accepts no count below 1.
    if (n == 0)
        return {std::nullopt, u"no sources: give a \"sources\" or a \"source\" line"_s};
    if (m == 0)
        return {
            std::nullopt, u"no destinations: give a \"destinations\" or a \"destination\" line"_s};

    QString error;
    const auto sources = buildList(m_sourceNames, n, "source", error);
    if (!sources)
        return {std::nullopt, error};
    const auto destinations = buildList(m_destinationNames, m, "destination", error);
    if (!destinations)
        return {std::nullopt, error};
    d.sources = *sources;
    d.destinations = *destinations;

    for (const Pair &p : m_inhibits) {
        if (p.first >= m)
            return {std::nullopt,
                lineError(
                    p.line, u"destination %1 is beyond the %2 destinations"_s.arg(p.first).arg(m))};
        if (p.second >= n)
            return {std::nullopt,
                lineError(p.line, u"source %1 is beyond the %2 sources"_s.arg(p.second).arg(n))};
        d.inhibits.append({p.first, p.second});
    }

    // Each destination starts routed as in generateSwitcher, o % n, and route lines then override
    // single destinations. A route of -1 (off) is stored as n.
    for (int o = 0; o < m; ++o)
        d.routes.append(o % n);
    for (const Pair &p : m_routes) {
        if (p.first >= m)
            return {std::nullopt,
                lineError(
                    p.line, u"destination %1 is beyond the %2 destinations"_s.arg(p.first).arg(m))};
        if (p.second >= n)
            return {std::nullopt,
                lineError(p.line, u"source %1 is beyond the %2 sources"_s.arg(p.second).arg(n))};
        if (p.second < 0 && d.type != kTypeWithOff)
            return {std::nullopt, lineError(p.line, u"\"off\" needs switcher type 1301"_s)};
        d.routes[p.first] = p.second < 0 ? n : p.second;
    }

    // Salvos are appended in the order of their lines, not sorted by number.
    const QString salvoError = checkSalvos(d, d.salvos);
    if (!salvoError.isEmpty())
        return {std::nullopt, salvoError};
    return {d, {}};
}

// Turns the collected salvo lines into salvos appended to salvos. parseSalvo refuses a repeated
// number, so if every number is below the line count, the numbers are exactly 0..count-1. Example:
// salvos 0, 1 and 3 make a count of 3, so salvo 3 is reported as leaving a gap.
QString Parser::checkSalvos(const SwitcherDescription &d, QList<Salvo> &salvos) const
{
    const int n = int(d.sources.size());
    const int m = int(d.destinations.size());
    for (const SalvoLine &s : m_salvos) {
        if (s.number >= m_salvos.size())
            return lineError(s.line,
                u"salvo %1 leaves a gap: salvos are numbered from 0 without gaps"_s.arg(s.number));
        Salvo salvo {s.number, s.name, s.key, {}};
        for (const Pair &p : s.crosspoints) {
            if (p.first >= m)
                return lineError(
                    p.line, u"destination %1 is beyond the %2 destinations"_s.arg(p.first).arg(m));
            if (p.second >= n)
                return lineError(
                    p.line, u"source %1 is beyond the %2 sources"_s.arg(p.second).arg(n));
            if (p.second < 0 && d.type != kTypeWithOff)
                return lineError(p.line, u"\"off\" needs switcher type 1301"_s);
            salvo.crosspoints.append({p.first, p.second < 0 ? n : p.second});
        }
        salvos.append(salvo);
    }
    return {};
}

QString Parser::parseLine(const Line &line)
{
    if (line.keyword == u"type") {
        const QString error = parseSetting(line, m_type, kTypeBasic, kTypeWithOff);
        // parseSetting accepted the whole range kTypeBasic..kTypeWithOff, but only its two ends
        // are switcher types.
        if (error.isEmpty() && *m_type != kTypeBasic && *m_type != kTypeWithOff)
            return lineError(line.number, u"the switcher type is 1201 or 1301"_s);
        return error;
    }
    if (line.keyword == u"sources")
        return parseSetting(line, m_sources, 1, kMaxChannels);
    if (line.keyword == u"destinations")
        return parseSetting(line, m_destinations, 1, kMaxChannels);
    if (line.keyword == u"source")
        return parseName(line, m_sourceNames);
    if (line.keyword == u"destination")
        return parseName(line, m_destinationNames);
    if (line.keyword == u"inhibit")
        return parsePair(line, m_inhibits, false);
    if (line.keyword == u"salvo")
        return parseSalvo(line);
    if (line.keyword == u"route") {
        const QString error = parsePair(line, m_routes, true);
        if (!error.isEmpty())
            return error;
        // Compares the route just appended, the last one, with each earlier route. A second route
        // line for a destination is refused even when it names the same source.
        for (qsizetype i = 0; i + 1 < m_routes.size(); ++i) {
            if (m_routes[i].first == m_routes.last().first)
                return lineError(line.number,
                    u"destination %1 already has a route on line %2"_s.arg(m_routes[i].first)
                        .arg(m_routes[i].line));
        }
        return {};
    }
    return lineError(line.number, u"unknown keyword \"%1\""_s.arg(line.keyword));
}

QString Parser::parseSetting(const Line &line, std::optional<int> &setting, int min, int max)
{
    // A repeated setting is an error even when it gives the same value.
    if (setting)
        return lineError(line.number, u"\"%1\" is given twice"_s.arg(line.keyword));
    const auto value = number(line.rest, min, max);
    if (!value)
        return lineError(line.number,
            u"\"%1\" needs one number from %2 to %3"_s.arg(line.keyword).arg(min).arg(max));
    setting = value;
    return {};
}

QString Parser::parseName(const Line &line, QList<NamedChannel> &entries)
{
    // The channel is the first word; the name is the rest, inner blanks included.
    const auto [channelText, nameText] = firstWord(line.rest);
    const auto channel = number(channelText, 0, kMaxChannels - 1);
    if (!channel)
        return lineError(line.number,
            u"\"%1\" needs a channel from 0 to %2 and a name"_s.arg(line.keyword)
                .arg(kMaxChannels - 1));
    if (nameText.isEmpty())
        return lineError(line.number, u"%1 %2 has no name"_s.arg(line.keyword).arg(*channel));
    QString text = nameText;
    // Quotes are removed only when they enclose the whole rest, so "" gives an all-blank name and
    // a lone quote stays part of the name.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    const auto name = encodeName(text);
    if (!name)
        return lineError(line.number,
            u"name \"%1\" is longer than 8 characters or has a character outside Latin-1"_s.arg(
                text));
    for (const NamedChannel &e : entries) {
        if (e.channel == *channel)
            return lineError(line.number,
                u"%1 %2 is already named on line %3"_s.arg(line.keyword).arg(*channel).arg(e.line));
    }
    entries.append({line.number, *channel, *name});
    return {};
}

// Needs exactly two words after the keyword. The second may be "off" where offAllowed is set, and
// is then stored as -1.
QString Parser::parsePair(const Line &line, QList<Pair> &pairs, bool offAllowed)
{
    const QStringList words = line.rest.simplified().split(u' ', Qt::SkipEmptyParts);
    const auto first = words.size() == 2 ? number(words[0], 0, kMaxChannels - 1) : std::nullopt;
    std::optional<int> second;
    if (words.size() == 2)
        second = offAllowed && words[1].toLower() == u"off" ? -1
                                                            : number(words[1], 0, kMaxChannels - 1);
    if (!first || !second)
        return lineError(line.number,
            u"\"%1\" needs a destination and a source from 0 to %2%3"_s.arg(line.keyword)
                .arg(kMaxChannels - 1)
                .arg(offAllowed ? u" or \"off\""_s : QString()));
    pairs.append({line.number, *first, *second});
    return {};
}

// Reads "salvo NUMBER NAME [key K] D:S ...". The name is either quoted or made of the words before
// the key and the crosspoints.
QString Parser::parseSalvo(const Line &line)
{
    const auto usage = [&line] {
        return lineError(line.number,
            u"\"salvo\" needs a number from 0 to %1, a name, maybe \"key K\" and crosspoints "
            "DESTINATION:SOURCE"_s.arg(kMaxSalvos - 1));
    };
    const auto [numberText, afterNumber] = firstWord(line.rest);
    const auto salvoNumber = number(numberText, 0, kMaxSalvos - 1);
    if (!salvoNumber)
        return usage();
    // Repeated salvo numbers are refused here; checkSalvos relies on this when it looks for gaps.
    for (const SalvoLine &s : m_salvos) {
        if (s.number == *salvoNumber)
            return lineError(
                line.number, u"salvo %1 is already given on line %2"_s.arg(s.number).arg(s.line));
    }

    // Words with their positions, so that an unquoted name keeps its inner blanks.
    struct Word
    {
        qsizetype start;
        QString text;
    };
    // Splits text on whitespace and keeps each word's start offset within text.
    const auto wordsOf = [](const QString &text) {
        QList<Word> words;
        qsizetype i = 0;
        while (i < text.size()) {
            while (i < text.size() && text[i].isSpace())
                ++i;
            const qsizetype begin = i;
            while (i < text.size() && !text[i].isSpace())
                ++i;
            if (i > begin)
                words.append({begin, text.mid(begin, i - begin)});
        }
        return words;
    };
    // A word is a crosspoint when it has exactly one colon, with a channel before it and a channel
    // or "off" after it.
    const auto isCrosspoint = [](const QString &word) {
        const QStringList parts = word.split(u':');
        return parts.size() == 2 && number(parts[0], 0, kMaxChannels - 1)
            && (parts[1].toLower() == u"off" || number(parts[1], 0, kMaxChannels - 1));
    };

    QString nameText;
    QList<Word> tail;
    // With a quoted name, everything after the closing quote is the tail. The name itself may then
    // hold blanks, '#' or words such as "key".
    if (afterNumber.startsWith(u'"')) {
        const qsizetype close = afterNumber.indexOf(u'"', 1);
        if (close < 0)
            return lineError(line.number, u"the closing quote of the salvo name is missing"_s);
        nameText = afterNumber.mid(1, close - 1);
        tail = wordsOf(afterNumber.mid(close + 1));
    } else {
        // The crosspoints and the key are the last words; the name is what comes before.
        const QList<Word> words = wordsOf(afterNumber);
        // Example: "Morning news key 3 0:1 4:off" has six words. The backward walk over
        // crosspoints stops at "3", "key 3" then moves first to 2, the name becomes "Morning news"
        // and the tail is "key 3 0:1 4:off".
        qsizetype first = words.size();
        while (first > 0 && isCrosspoint(words[first - 1].text))
            --first;
        const auto isDigits = [](const QString &word) {
            return std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); });
        };
        // "key" counts only when an all-digit word follows it, and the key's range is checked when
        // the tail is read. Otherwise "key" stays part of the name.
        if (first >= 2 && words[first - 2].text.toLower() == u"key"
            && isDigits(words[first - 1].text))
            first -= 2;
        nameText
            = first < words.size() ? afterNumber.left(words[first].start).trimmed() : afterNumber;
        tail = words.mid(first);
    }
    // Only a quoted name may be empty.
    if (nameText.isEmpty() && !afterNumber.startsWith(u'"'))
        return lineError(line.number, u"salvo %1 has no name"_s.arg(*salvoNumber));
    const auto name = encodeName(nameText);
    if (!name)
        return lineError(line.number,
            u"name \"%1\" is longer than 8 characters or has a character outside Latin-1"_s.arg(
                nameText));

    SalvoLine salvo {line.number, *salvoNumber, *name, 0, {}};
    qsizetype next = 0;
    // The key may appear only at the start of the tail; a later "key" word fails the crosspoint
    // check.
    if (next < tail.size() && tail[next].text.toLower() == u"key") {
        const auto key
            = next + 1 < tail.size() ? number(tail[next + 1].text, 1, kMaxSalvoKey) : std::nullopt;
        if (!key)
            return lineError(
                line.number, u"\"key\" needs a number from 1 to %1"_s.arg(kMaxSalvoKey));
        salvo.key = *key;
        next += 2;
    }
    for (; next < tail.size(); ++next) {
        const QString &word = tail[next].text;
        if (!isCrosspoint(word))
            return lineError(line.number,
                u"\"%1\" is not a crosspoint DESTINATION:SOURCE (channels from 0 to %2, or "
                "\"off\")"_s.arg(word)
                    .arg(kMaxChannels - 1));
        const QStringList parts = word.split(u':');
        const int destination = *number(parts[0], 0, kMaxChannels - 1);
        const int source
            = parts[1].toLower() == u"off" ? -1 : *number(parts[1], 0, kMaxChannels - 1);
        // A destination may appear only once within a salvo.
        for (const Pair &p : salvo.crosspoints) {
            if (p.first == destination)
                return lineError(line.number,
                    u"destination %1 appears twice in salvo %2"_s.arg(destination)
                        .arg(*salvoNumber));
        }
        salvo.crosspoints.append({line.number, destination, source});
    }
    if (salvo.crosspoints.isEmpty())
        return lineError(
            line.number, u"salvo %1 has no crosspoints DESTINATION:SOURCE"_s.arg(*salvoNumber));
    m_salvos.append(salvo);
    return {};
}

// Entries for named channels come first, in the order of their lines, followed by each unnamed
// channel in ascending order with unusedName. parseName already refused duplicates, so only the
// range is checked here; the first channel not below count sets error and returns nullopt.
std::optional<QList<Entry>> Parser::buildList(
    const QList<NamedChannel> &named, int count, const char *what, QString &error) const
{
    QList<Entry> list;
    QList<bool> seen(count, false);
    for (const NamedChannel &e : named) {
        if (e.channel >= count) {
            error = lineError(e.line,
                u"%1 channel %2 is beyond the %3 %1s"_s.arg(QLatin1StringView(what))
                    .arg(e.channel)
                    .arg(count));
            return std::nullopt;
        }
        list.append({e.channel, e.name});
        seen[e.channel] = true;
    }
    // Channels without a name line follow as unused entries.
    for (int c = 0; c < count; ++c) {
        if (!seen[c])
            list.append({c, unusedName()});
    }
    return list;
}

} // namespace

ParseResult parseSwitcherText(const QByteArray &text)
{
    // Any invalid UTF-8 rejects the whole text, so Latin-1 characters in names must be written as
    // UTF-8 in the file.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(text);
    if (decoder.hasError())
        return {std::nullopt, u"the file is not UTF-8 text"_s};
    Parser parser;
    return parser.parse(decoded);
}

ParseResult loadSwitcherFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    // A description is a few hundred kilobytes at most; refuse anything absurd.
    constexpr qint64 limit = 16 * 1024 * 1024;
    if (file.size() > limit)
        return {std::nullopt, u"the file is larger than 16 MiB"_s};
    return parseSwitcherText(file.read(limit));
}

namespace {

// A name in double quotes, its padding left off, so that blanks and "#" keep their meaning.
QString quotedName(const QByteArray &name)
{
    // Trailing blanks are padding from encodeName and are chopped here; parseName pads them back.
    // Each name byte maps to the Latin-1 character of the same value, as in encodeName.
    QByteArray text = name;
    while (text.endsWith(' '))
        text.chop(1);
    return u'"' + QString::fromLatin1(text) + u'"';
}

} // namespace

// Writes the description with the keywords Parser reads: type and counts first, then every source,
// destination, inhibit and route, then one line per salvo. Names are quoted so inner blanks and
// '#' keep their meaning, source n is written as "off", and a key of 0 is left out.
QByteArray switcherText(const SwitcherDescription &d)
{
    const int n = int(d.sources.size());
    const auto sourceText = [n](int source) {
        return source == n ? u"off"_s : QString::number(source);
    };
    QString out;
    out += u"type %1\nsources %2\ndestinations %3\n"_s.arg(d.type).arg(n).arg(
        d.destinations.size());
    for (const Entry &e : d.sources)
        out += u"source %1 %2\n"_s.arg(e.channel).arg(quotedName(e.name));
    for (const Entry &e : d.destinations)
        out += u"destination %1 %2\n"_s.arg(e.channel).arg(quotedName(e.name));
    for (const auto &[o, i] : d.inhibits)
        out += u"inhibit %1 %2\n"_s.arg(o).arg(i);
    for (qsizetype o = 0; o < d.routes.size(); ++o)
        out += u"route %1 %2\n"_s.arg(o).arg(sourceText(d.routes[o]));
    for (const Salvo &salvo : d.salvos) {
        out += u"salvo %1 %2"_s.arg(salvo.number).arg(quotedName(salvo.name));
        if (salvo.key != 0)
            out += u" key %1"_s.arg(salvo.key);
        for (const auto &[o, i] : salvo.crosspoints)
            out += u" %1:%2"_s.arg(o).arg(sourceText(i));
        out += u'\n';
    }
    return out.toUtf8();
}

} // namespace switchersim
