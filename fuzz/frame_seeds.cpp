// Writes the seeds of fuzz_frames: valid server streams behind the four header bytes that
// fuzz_frames.cpp describes. The seeds are kept in the repository.
//
//   build-fuzz/fuzz/fuzz_frame_seeds fuzz/corpus/frames

#include "FrameInput.h"
#include "support/ServerFrames.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace SF = ServerFrames;

namespace {

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

// Header: flags, panel destinations (2 bits each), choice seed (low byte first).
QByteArray header(quint8 flags, quint8 outputs, quint16 seed)
{
    QByteArray h;
    h.append(static_cast<char>(flags));
    h.append(static_cast<char>(outputs));
    h.append(static_cast<char>(seed & 0xFF));
    h.append(static_cast<char>(seed >> 8));
    return h;
}

// An input that sends the endless frame: the flood bits in its first byte, and a choice seed
// that gives the whole input a hash fuzz_frames floods on.
QByteArray flooding(quint8 flags, quint8 outputs, const QByteArray &stream)
{
    for (quint32 seed = 0; seed <= 0xFFFF; ++seed) {
        const QByteArray input
            = header(flags | fuzz::kFloodFlags, outputs, static_cast<quint16>(seed)) + stream;
        if (fuzz::floods(reinterpret_cast<const std::uint8_t *>(input.constData()),
                static_cast<std::size_t>(input.size())))
            return input;
    }
    return QByteArray();
}

bool write(const QDir &dir, const char *name, const QByteArray &bytes)
{
    QFile f(dir.filePath(QString::fromLatin1(name)));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_frame_seeds DIRECTORY\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }

    // The link goes down and up again with other tables: the panels reload on the next tick.
    const QByteArray relink = hex("f1f4") + SF::switcherType(1301)
        + SF::alpha(10, {{"Cam 1", 0}, {"Cam 2", 1}, {"Cam 3", 2}, {"VT", 3}})
        + SF::alpha(20, {{"PGM", 0}, {"PVW", 1}, {"CLEAN", 2}})
        + SF::alpha(50, {{"ALL CAMS", 0}, {"PGM OFF", 7}}) + SF::xpt(0, {{3}, {0}, {}})
        + SF::salvoEvents({{3, 1}, {0, 4}}) + hex("f5f5f5");
    // The same tables for a switcher without OFF source, names from an offset on.
    const QByteArray relink1201 = hex("f1f4") + SF::switcherType(1201)
        + SF::alpha(10, {{"", 0}, {"B", 1}, {"A", 2}}, 1) + SF::alpha(20, {{"X", 1}, {"Y", 0}})
        + SF::alpha(50, {}) + SF::xpt(0, {{2}, {1}}) + SF::salvoEvents({}) + hex("f5");
    // Takes on every destination, some to sources the tables lack.
    QByteArray takes;
    for (int k = 0; k < 12; ++k)
        takes += SF::take(k % 7, k % 4) + (k % 3 == 0 ? hex("f5") : QByteArray());
    takes += SF::take(40, 1) + SF::take(2, 300);
    // Inhibits that hide routed sources, then takes onto them.
    const QByteArray inhibits = SF::inhibit(0,
                                    {{{1, true}, {6, false}}, {{2, false}, {3, true}, {2, false}},
                                        {{7, true}}, {{3, false}, {4, true}}})
        + SF::take(0, 0) + SF::take(3, 1) + SF::take(5, 3) + hex("f5")
        + SF::inhibit(1, {{{7, false}}});
    // Crosspoint maps: several outputs, ties, one output, a block fuller than a record holds.
    const QByteArray maps = SF::xpt(0, {{4}, {5, 1}, {6}, {}})
        + SF::xptTagged(1, {{{10, 2}, {0, 1}}, {{10, 0}}}) + SF::xpt(2, {{1}})
        + SF::xpt(3, {std::vector<int>(65, 2)}) + hex("f5");
    // The password request with frames behind it.
    const QByteArray password = SF::passwordRequest() + hex("f5") + SF::take(1, 0)
        + SF::passwordRequest() + SF::take(2, 1) + hex("f5f4");
    // Polls, identify, frames cut off by the next command byte, bytes outside any frame.
    const QByteArray noise = hex("f5f3f4816464ff816565ff") + hex("0102fe0408") + SF::take(4, 2)
        + hex("fc0a08f6ff7f7f") + SF::salvoEvents({{1, 0}, {0, 0}, {2, 1}});
    // An endless frame: the first piece opens a name table the flood never ends.
    const QByteArray endless = hex("fc0a0806") + SF::take(1, 2) + hex("f5");

    struct Seed
    {
        const char *name;
        QByteArray bytes;
    };
    const Seed seeds[] = {
        {"relink", header(0x00, 0x04, 1) + relink},
        {"relink-1201-three-panels", header(0x01, 0x24, 2) + relink1201},
        {"takes-preset-exchange", header(0x41, 0x24, 3) + takes},
        {"inhibits-hidden", header(0x21, 0x34, 4) + inhibits},
        {"crosspoint-maps", header(0x01, 0xE4, 5) + maps},
        {"password-none", header(0x00, 0x04, 6) + password},
        {"password-configured", header(0x02, 0x04, 7) + password},
        {"password-window", header(0x04, 0x04, 8) + password},
        {"noise-repaired", header(0x08, 0x00, 9) + noise},
        {"endless-frame", flooding(0x00, 0x04, endless)},
        {"salvo-keys", header(0x40, 0x00, 11) + hex("f5f5f5f5") + SF::take(0, 3) + hex("f5f5f5")},
    };
    for (const Seed &s : seeds) {
        if (s.bytes.isEmpty() || !write(dir, s.name, s.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", s.name);
            return 1;
        }
    }
    return 0;
}
