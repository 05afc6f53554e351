#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct Variables;

// The server's network data files: where they are, when they changed, and their byte layouts.
// Every reader takes the file's bytes as they were read and checks each count against the
// bytes that are really there; on any fault it returns false and leaves the store as it was.
namespace NetworkFiles {

inline const QString kXptMap = QStringLiteral("Xptmap.ndf");
inline const QString kXptMapExtended = QStringLiteral("lxptmap.ndf");
inline const QString kAlpha = QStringLiteral("Alpha.ndf");
inline const QString kAlphaExtended = QStringLiteral("lalpha.ndf");
inline const QString kInhibit = QStringLiteral("Inhbt.ndf");
inline const QString kInhibitExtended = QStringLiteral("linhbt.ndf");
inline const QString kStatus = QStringLiteral("Status.ndf");

constexpr int kPlainChannels = 256;

// One data file found in the server directory.
struct Found
{
    QString path;
    bool extended = false;
};

// The path of an entry in dir, its name matched without regard to case (a share may spell it
// "XPTMAP.NDF"); nothing when it is not there. A directory found under the name fails to read.
std::optional<QString> locate(const QString &dir, const QString &name);
// The extended variant when present, else the plain one.
std::optional<Found> locateKind(const QString &dir, const QString &plain, const QString &extended);

// The first byte of a file, opened read-only; nothing when it cannot be read.
std::optional<quint8> readFirstByte(const QString &path);
// The whole content of a file, opened read-only; nothing when it cannot be read.
std::optional<QByteArray> readAll(const QString &path);
// The same into `data`, reusing its memory; false when the file cannot be read.
bool readAllInto(const QString &path, QByteArray &data);
// When a file last changed, to the nanosecond, and its size: a file rewritten within one
// second, or rewritten with the same time, is still seen as changed.
struct FileStamp
{
    qint64 modifiedNs = -1;
    qint64 size = -1;
    bool operator==(const FileStamp &) const = default;
};
// The stamp of a file; the default (no time, no size) when it is gone.
FileStamp stampOf(const QString &path);

// Crosspoint map, and its change byte into *changeByte. plainOutputs: destinations the plain
// layout is read for.
bool readXptMap(const QByteArray &data, bool extended, int plainOutputs, Variables &v,
    quint8 *changeByte = nullptr);

// Source and destination names. A file declaring no sources or no destinations is refused
// as a short one; *emptyCounts tells the caller which it was.
bool readAlpha(const QByteArray &data, bool extended, Variables &v, bool *emptyCounts = nullptr);

// Inhibit map.
bool readInhibits(const QByteArray &data, bool extended, Variables &v);

// Link status byte.
bool readStatus(const QByteArray &data, quint8 &status);

} // namespace NetworkFiles
