/*
 * Finds the server's data files in a directory, reads their bytes, and parses the crosspoint,
 * name, inhibit and status layouts into the Variables store. Every parser walks the bytes through
 * a ByteReader and checks each declared count against the bytes left before reading, so a short
 * file is refused and never overrun. locate matches names without regard to case through one
 * cached directory listing. readAllInto reuses a caller's buffer for large files, and stampOf
 * gives the nanosecond time and size that polls compare. readInhibits keeps only as many sources
 * as iNumInputs holds, so the names file is read before the inhibit file.
 */
#include "NetworkFiles.h"

#include "model/Texts.h"
#include "model/Variables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <limits>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace NetworkFiles {
namespace {

// A cursor over untrusted bytes: every read is checked against what is left.
class ByteReader
{
public:
    // Holds a reference, not a copy: the array must outlive the reader. The position starts at its
    // first byte.
    explicit ByteReader(const QByteArray &data) : m_data(data) { }

    qsizetype remaining() const { return m_data.size() - m_pos; }
    // Negative counts are refused here, so a count taken from the file that came out negative
    // fails like a short file.
    bool has(qint64 n) const { return n >= 0 && n <= remaining(); }

    bool byte(quint8 &out)
    {
        if (!has(1))
            return false;
        out = static_cast<quint8>(m_data[m_pos++]);
        return true;
    }
    bool int16(qint16 &out)
    {
        if (!has(2))
            return false;
        const auto lo = static_cast<quint8>(m_data[m_pos]);
        const auto hi = static_cast<quint8>(m_data[m_pos + 1]);
        // Little-endian and two's complement: bytes 0x34 0x12 give 0x1234, and 0xFF 0xFF give -1.
        out = static_cast<qint16>(static_cast<quint16>(lo | (hi << 8)));
        m_pos += 2;
        return true;
    }
    bool bytes(qsizetype n, QByteArray &out)
    {
        if (!has(n))
            return false;
        out = m_data.mid(m_pos, n);
        m_pos += n;
        return true;
    }
    // A raw pointer at the cursor, for bulk reads. It is not checked, so callers call has() for
    // the whole span first and then read through it.
    const char *here() const { return m_data.constData() + m_pos; }
    void skip(qsizetype n) { m_pos += n; }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

// Every name is a fixed field of this many bytes, kept with all its bytes as they stand in the
// file.
constexpr int kNameLength = 8;

struct NameList
{
    std::vector<QByteArray> names;
    std::vector<qint16> channels;
};

// Checks the whole span of count names up front, so the per-name reads below cannot fail and their
// results are not looked at. For example, 256 names need 2048 bytes.
bool readNames(ByteReader &r, int count, NameList &list)
{
    if (count < 0 || !r.has(qint64(count) * kNameLength))
        return false;
    list.names.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        r.bytes(kNameLength, list.names[static_cast<size_t>(i)]);
    return true;
}

// The same pattern for two-byte channel numbers. A negative count makes the span negative, which
// has() refuses.
bool readChannels16(ByteReader &r, int count, NameList &list)
{
    if (!r.has(qint64(count) * 2))
        return false;
    list.channels.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        r.int16(list.channels[static_cast<size_t>(i)]);
    return true;
}

// One byte per channel, widened so that plain and extended lists share the qint16 type; the values
// run from 0 to 255.
bool readChannels8(ByteReader &r, int count, NameList &list)
{
    if (!r.has(count))
        return false;
    list.channels.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        quint8 b = 0;
        r.byte(b);
        list.channels[static_cast<size_t>(i)] = b;
    }
    return true;
}

} // namespace

// Tries the exact spelling first, which costs one existence check and no listing.
std::optional<QString> locate(const QString &dir, const QString &name)
{
    if (dir.isEmpty())
        return std::nullopt;
    const QString exact = QDir(dir).filePath(name);
    if (QFileInfo::exists(exact))
        return exact;

    // Under another spelling: look the name up in the directory's listing. The listing is
    // read again whenever the directory changed, and also while its last change is so recent
    // that a further change might still carry the same time.
    struct Listing
    {
        QString dir;
        QDateTime changed;
        QDateTime listedAt;
        QHash<QString, QString> byLowerName;
    };
    // One listing for the whole program, of the last directory asked about; asking about another
    // directory rebuilds it.
    static Listing listing;
    const QFileInfo dirInfo(dir);
    if (!dirInfo.isDir())
        return std::nullopt;
    const QDateTime changed = dirInfo.lastModified();
    // The cached listing is trusted only when it is of this directory, the directory's change time
    // is unchanged and valid, and the listing was taken more than 2 s after that change. A listing
    // taken within 2 s of a change could miss a later change that carries the same time. An
    // invalid time always relists.
    const bool settled = listing.dir == dir && listing.changed == changed && changed.isValid()
        && listing.changed.msecsTo(listing.listedAt) > 2000;
    auto relist = [&] {
        listing.dir = dir;
        listing.changed = changed;
        listing.listedAt = QDateTime::currentDateTime();
        listing.byLowerName.clear();
        const QStringList entries = QDir(dir).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries)
            listing.byLowerName.insert(entry.toLower(), entry);
    };
    if (!settled)
        relist();
    const auto it = listing.byLowerName.constFind(name.toLower());
    if (it == listing.byLowerName.constEnd())
        return std::nullopt;
    const QString path = QDir(dir).filePath(*it);
    // The entry is gone since the listing was taken: the listing is rebuilt so the next call sees
    // the directory as it is now, and nothing is reported this time.
    if (!QFileInfo::exists(path)) {
        relist();
        return std::nullopt;
    }
    return path;
}

std::optional<Found> locateKind(const QString &dir, const QString &plain, const QString &extended)
{
    // Extended wins: when both spellings are present, the plain file is never looked at.
    if (auto path = locate(dir, extended))
        return Found {*path, true};
    if (auto path = locate(dir, plain))
        return Found {*path, false};
    return std::nullopt;
}

std::optional<quint8> readFirstByte(const QString &path)
{
    QFile file(path);
    char byte = 0;
    // Unbuffered: one byte read, not the first 16 KiB of the map on every poll.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.read(&byte, 1) != 1)
        return std::nullopt;
    return static_cast<quint8>(byte);
}

std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    // An error during reading discards the part already read, so a caller never parses a truncated
    // file as a whole one.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

bool readAllInto(const QString &path, QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Read into the memory the buffer already has: a large file read again and again does
    // not cost a fresh allocation each time.
    const qint64 size = std::max<qint64>(file.size(), 0);
    // Resizing to the stated size keeps the buffer's capacity when it is already large enough.
    data.resize(size);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(data.data() + got, size - got);
        // Stops at the end of the file or on an error; a file that shrank after its size was taken
        // leaves only what was read.
        if (n <= 0)
            break;
        got += n;
    }
    data.resize(got);
    data += file.readAll(); // grown since its size was taken
    // A read error anywhere reports false, even though data still holds the bytes that were read.
    return file.error() == QFileDevice::NoError;
}

FileStamp stampOf(const QString &path)
{
    // POSIX stat is used because it gives the change time to the nanosecond.
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {
        qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec, qint64(info.st_size)};
}

bool readXptMap(
    const QByteArray &data, bool extended, int plainOutputs, Variables &v, quint8 *changeByte)
{
    ByteReader r(data);
    quint8 change = 0;
    // In both layouts the first byte is the change byte that the poll compares.
    if (!r.byte(change))
        return false;
    if (!extended) {
        // Plain layout: one source byte per destination, for as many destinations as the caller
        // asks for. Any bytes after them are ignored.
        if (plainOutputs < 0 || !r.has(plainOutputs))
            return false;
        // The map only grows here. Destinations beyond plainOutputs keep their entries, and only
        // the first source of each record is written.
        if (v.tXptMap.size() < static_cast<size_t>(plainOutputs))
            v.tXptMap.resize(static_cast<size_t>(plainOutputs));
        for (int o = 0; o < plainOutputs; ++o) {
            quint8 source = 0;
            r.byte(source);
            v.tXptMap[static_cast<size_t>(o)].iSource[0] = source;
        }
        if (changeByte)
            *changeByte = change;
        return true;
    }
    qint16 outputs = 0;
    // Extended layout: a destination count, then for each destination a count and that many
    // two-byte sources. The check against outputs*2 only makes sure there is room for the counts
    // still to come; each record is checked again below.
    if (!r.int16(outputs) || outputs < 0 || !r.has(qint64(outputs) * 2))
        return false;
    // Parsed into a fresh vector that is moved in only at the end, so a failure part way through
    // leaves the store's map untouched.
    std::vector<XptRecord> map(static_cast<size_t>(outputs));
    for (XptRecord &record : map) {
        qint16 count = 0;
        // A count above kMaxEntries would not fit the record's fixed source array.
        if (!r.int16(count) || count < 0 || count > XptRecord::kMaxEntries)
            return false;
        if (!r.has(qint64(count) * 2))
            return false;
        record.byCount = static_cast<quint8>(count);
        for (int k = 0; k < count; ++k)
            r.int16(record.iSource[static_cast<size_t>(k)]);
        // A destination with no sources reads as the last source index, taken from iNumInputs as
        // it stands when this runs.
        if (count == 0)
            record.iSource[0] = static_cast<qint16>(v.iNumInputs - 1);
    }
    v.tXptMap = std::move(map);
    if (changeByte)
        *changeByte = change;
    return true;
}

bool readAlpha(const QByteArray &data, bool extended, Variables &v, bool *emptyCounts)
{
    if (emptyCounts)
        *emptyCounts = false;
    ByteReader r(data);
    NameList inputs;
    NameList outputs;
    // The plain layout carries no type, so it keeps this default.
    qint16 type = 1201;
    if (!extended) {
        // Plain layout: 256 eight-byte names and 256 channel bytes, then the same for
        // destinations, so at least 4608 bytes in all.
        if (!readNames(r, kPlainChannels, inputs) || !readChannels8(r, kPlainChannels, inputs)
            || !readNames(r, kPlainChannels, outputs) || !readChannels8(r, kPlainChannels, outputs))
            return false;
    } else {
        qint16 n = 0;
        qint16 m = 0;
        // Extended layout: type, source count n, n names, n two-byte channels, destination count
        // m, m names, m channels. With n = 2 and m = 1 that is 36 bytes.
        if (!r.int16(type) || !r.int16(n))
            return false;
        if (n < 1) {
            if (emptyCounts)
                *emptyCounts = true;
            return false;
        }
        if (!readNames(r, n, inputs) || !readChannels16(r, n, inputs) || !r.int16(m))
            return false;
        if (m < 1) {
            if (emptyCounts)
                *emptyCounts = true;
            return false;
        }
        if (!readNames(r, m, outputs) || !readChannels16(r, m, outputs))
            return false;
        if (type == Switcher::kTypeWithOff) {
            // The switcher's OFF source follows the received ones.
            if (n == std::numeric_limits<qint16>::max())
                return false;
            inputs.names.push_back(Texts::kOffName);
            inputs.channels.push_back(n);
        }
    }

    // Nothing is written to the store before this point, so every refusal above leaves it as it
    // was.
    const int numInputs = static_cast<int>(inputs.names.size());
    const int numOutputs = static_cast<int>(outputs.names.size());
    v.iSwitcherType = type;
    v.iNumInputs = static_cast<qint16>(numInputs);
    v.iNumOutputs = static_cast<qint16>(numOutputs);
    v.sInputAlpha = std::move(inputs.names);
    v.iInputChannel = std::move(inputs.channels);
    v.sOutputAlpha = std::move(outputs.names);
    v.iOutputChannel = std::move(outputs.channels);
    // Index entries start at 0. When the OFF source was appended, its entry points at itself, the
    // last index.
    v.iInputIndex.assign(static_cast<size_t>(numInputs), 0);
    if (type == Switcher::kTypeWithOff && extended)
        v.iInputIndex[static_cast<size_t>(numInputs - 1)] = static_cast<qint16>(numInputs - 1);
    return true;
}

bool readInhibits(const QByteArray &data, bool extended, Variables &v)
{
    ByteReader r(data);
    if (!extended) {
        // Plain layout: a 256 by 256 block of raw byte values, one row per destination, so at
        // least 65536 bytes.
        if (!r.has(qint64(kPlainChannels) * kPlainChannels))
            return false;
        // Grows only: cells outside the 256 square keep their values.
        v.iInhibit.resize(std::max(v.iInhibit.rows(), kPlainChannels),
            std::max(v.iInhibit.cols(), kPlainChannels));
        const auto *p = reinterpret_cast<const quint8 *>(r.here());
        for (int o = 0; o < kPlainChannels; ++o)
            for (int i = 0; i < kPlainChannels; ++i)
                v.iInhibit(o, i) = p[o * kPlainChannels + i];
        return true;
    }
    qint16 a = 0;
    qint16 b = 0;
    // Extended layout: a destination count a and a row width b, then b characters per destination,
    // one digit per source.
    if (!r.int16(a) || !r.int16(b) || a < 0 || b < 0 || !r.has(qint64(a) * b))
        return false;
    // Only the sources the file holds digits for are kept; those beyond read as allowed. So
    // the table never outgrows the file, whatever destination count it declares.
    const int kept = std::min<int>(b, std::max<int>(v.iNumInputs, 0));
    // Nothing can fail from here on: the table is written in place, in the memory it has
    // when its size stays the same.
    if (v.iInhibit.rows() != a || v.iInhibit.cols() != kept)
        v.iInhibit.reset(a, kept);
    const char *digits = r.here();
    for (int o = 0; o < a && kept > 0; ++o) {
        // With a = 3, b = 5 and 4 sources, row o starts at o*5 and its first 4 characters are
        // read; the fifth is passed over.
        const char *from = digits + qint64(o) * b;
        quint8 *to = v.iInhibit.row(o);
        for (int i = 0; i < kept; ++i) {
            // The numeric value of one character: a digit's value, anything else 0.
            const char c = from[i];
            to[i] = (c >= '0' && c <= '9') ? static_cast<quint8>(c - '0') : 0;
        }
    }
    return true;
}

bool readStatus(const QByteArray &data, quint8 &status)
{
    // Only the first byte counts. An empty file fails and leaves status as it was.
    if (data.isEmpty())
        return false;
    status = static_cast<quint8>(data[0]);
    return true;
}

} // namespace NetworkFiles
