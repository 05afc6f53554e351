/*
 * Builds a small switcher in memory and turns it into the four network data files a file-mode
 * panel reads: names, crosspoints, inhibits and status. A test edits the fields, then calls
 * writeTo to lay down all four files, or writes single files from the per-file builders.
 */
#pragma once

// A small switcher written as network data files, byte by byte, for the file-mode tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <set>
#include <utility>
#include <vector>

// Low byte first: 1201 is 0xB1 then 0x04. Values wider than 16 bits lose their upper bits.
inline void appendLe16(QByteArray &b, int v)
{
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}

// Pads with spaces to exactly eight bytes and, with truncate set, cuts longer names: "SRC 1" gains
// three spaces.
inline QByteArray name8(const QByteArray &name)
{
    return name.leftJustified(8, ' ', true);
}

struct TestSwitcher
{
    qint16 type = 1201;
    // List order as the server sends it: (name, channel).
    std::vector<std::pair<QByteArray, int>> sources;
    std::vector<std::pair<QByteArray, int>> destinations;
    // Per destination channel: the routed source channels (empty: nothing routed).
    std::vector<std::vector<int>> routes;
    std::set<std::pair<int, int>> inhibits; // (destination, source)
    quint8 change = 1;
    quint8 status = 1;

    // n sources "SRC 1".."SRC n" and m destinations "DST 1".."DST m" on channels 0.., each
    // destination routed from source 0.
    static TestSwitcher simple(int n, int m)
    {
        TestSwitcher s;
        for (int i = 0; i < n; ++i)
            s.sources.push_back({"SRC " + QByteArray::number(i + 1), i});
        for (int o = 0; o < m; ++o)
            s.destinations.push_back({"DST " + QByteArray::number(o + 1), o});
        s.routes.assign(static_cast<size_t>(m), std::vector<int> {0});
        return s;
    }

    // Type and source count come first, then every source name before every source channel.
    // Destinations follow in the same two blocks.
    QByteArray alphaExtended() const
    {
        QByteArray b;
        appendLe16(b, type);
        appendLe16(b, static_cast<int>(sources.size()));
        for (const auto &s : sources)
            b += name8(s.first);
        for (const auto &s : sources)
            appendLe16(b, s.second);
        appendLe16(b, static_cast<int>(destinations.size()));
        for (const auto &d : destinations)
            b += name8(d.first);
        for (const auto &d : destinations)
            appendLe16(b, d.second);
        return b;
    }
    // The change byte leads, then the destination count, then for each destination its source
    // count followed by those source channels.
    QByteArray xptExtended() const
    {
        QByteArray b;
        b.append(static_cast<char>(change));
        appendLe16(b, static_cast<int>(routes.size()));
        for (const auto &r : routes) {
            appendLe16(b, static_cast<int>(r.size()));
            for (int s : r)
                appendLe16(b, s);
        }
        return b;
    }
    QByteArray inhibitExtended() const
    {
        QByteArray b;
        const int a = static_cast<int>(destinations.size());
        const int n = static_cast<int>(sources.size());
        appendLe16(b, a);
        appendLe16(b, n);
        // One ASCII '1' or '0' per pair, destination by destination: with 3 sources, byte 4 after
        // the four-byte header is destination 1, source 1.
        for (int o = 0; o < a; ++o)
            for (int i = 0; i < n; ++i)
                b.append(inhibits.count({o, i}) ? '1' : '0');
        return b;
    }
    QByteArray statusFile() const { return QByteArray(1, static_cast<char>(status)); }

    static void write(const QString &dir, const QString &name, const QByteArray &bytes)
    {
        QFile f(QDir(dir).filePath(name));
        // A file that cannot be opened is skipped without notice.
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    void writeTo(const QString &dir) const
    {
        write(dir, QStringLiteral("lalpha.ndf"), alphaExtended());
        write(dir, QStringLiteral("lxptmap.ndf"), xptExtended());
        write(dir, QStringLiteral("linhbt.ndf"), inhibitExtended());
        write(dir, QStringLiteral("Status.ndf"), statusFile());
    }
};
