/*
 * Builds the byte frames a Server Module would send, so the link's tests can feed them to a panel.
 * Each builder starts a fresh QByteArray with one leading tag byte and often a kind byte. It then
 * appends its header and its per-entry fields. Multi-entry frames carry the entry count and the
 * first index, each written through ByteManipulation::appendPair. Every builder ends in finish,
 * which hands the bytes to ByteManipulation::finishFrame. The builders share no state, so the
 * tests can call them in any order.
 */
#pragma once

// Frames as the Server Module sends them, for the link's tests.

#include "tcplink/ByteManipulation.h"

#include <QByteArray>

#include <utility>
#include <vector>

namespace ServerFrames {

// Takes the frame by value and returns it, so every builder can end with a single return
// finish(f).
inline QByteArray finish(QByteArray f)
{
    ByteManipulation::finishFrame(f);
    return f;
}

inline void pair(QByteArray &f, int v)
{
    ByteManipulation::appendPair(f, v);
}

// Each name is padded with spaces or cut to nameLength bytes (truncate is true), so every entry
// has the same width. With the default of 8, "tape" becomes "tape    ", followed by its number.
inline QByteArray alpha(int type, const std::vector<std::pair<QByteArray, int>> &entries,
    int start = 0, int nameLength = 8)
{
    QByteArray f;
    f.append(char(0xFC));
    f.append(char(type));
    f.append(char(nameLength));
    pair(f, static_cast<int>(entries.size()));
    pair(f, start);
    for (const auto &[name, number] : entries) {
        f += name.leftJustified(nameLength, ' ', true);
        pair(f, number);
    }
    return finish(f);
}

// Untagged map of kind 0: per output, its routed sources.
inline QByteArray xpt(int first, const std::vector<std::vector<int>> &routes)
{
    // Each output's block is its source count, one zero byte, then each source paired with 0.
    // xpt(0, {{1},{2},{0}}) gives three blocks of one source each, for outputs 0, 1 and 2.
    QByteArray f;
    f.append(char(0xF6));
    f.append(char(0));
    pair(f, static_cast<int>(routes.size()));
    pair(f, first);
    for (const auto &sources : routes) {
        pair(f, static_cast<int>(sources.size()));
        f.append(char(0));
        for (int s : sources) {
            pair(f, s);
            pair(f, 0);
        }
    }
    return finish(f);
}

// Tagged map of kind 10: per output, (tag, value A) entries.
inline QByteArray xptTagged(int first, const std::vector<std::vector<std::pair<int, int>>> &blocks)
{
    QByteArray f;
    f.append(char(0xF6));
    // The 0x40 bit over kind 10 gives the byte 0x4A. Each entry is then its tag byte, value A and
    // two zero pairs.
    f.append(char(0x40 | 10));
    pair(f, static_cast<int>(blocks.size()));
    pair(f, first);
    for (const auto &entries : blocks) {
        pair(f, static_cast<int>(entries.size()));
        f.append(char(0));
        for (const auto &[tag, a] : entries) {
            f.append(char(tag));
            pair(f, a);
            pair(f, 0);
            pair(f, 0);
        }
    }
    return finish(f);
}

inline QByteArray take(int source, int output)
{
    QByteArray f;
    f.append(char(0xFE));
    pair(f, 1028);
    pair(f, source);
    pair(f, output);
    return finish(f);
}

inline QByteArray switcherType(int type)
{
    QByteArray f;
    f.append(char(0xE5));
    f.append(char(1));
    f.append(QByteArray(2, '\0'));
    pair(f, type);
    f.append(QByteArray(2, '\0'));
    return finish(f);
}

// Per output, runs of (length, inhibited).
inline QByteArray inhibit(int first, const std::vector<std::vector<std::pair<int, bool>>> &rows)
{
    QByteArray f;
    f.append(char(0xF8));
    f.append(char(0));
    pair(f, static_cast<int>(rows.size()));
    pair(f, first);
    for (const auto &runs : rows) {
        pair(f, static_cast<int>(runs.size()));
        for (const auto &[length, inhibited] : runs) {
            // The length is split over two bytes: the low 7 bits go in the first, the next 6 bits
            // in the second, and the flag is bit 0x40 of the second. So 200 is stored as 0x48 then
            // 0x01, or 0x41 when inhibited. Lengths above 8191 keep only their low 13 bits.
            f.append(char(length & 0x7F));
            f.append(char(((length >> 7) & 0x3F) | (inhibited ? 0x40 : 0)));
        }
    }
    return finish(f);
}

// Per salvo: its key and the number of (unread) 13-byte entries.
inline QByteArray salvoEvents(const std::vector<std::pair<int, int>> &salvos)
{
    QByteArray f;
    f.append(char(0xEB));
    f.append(char(0));
    pair(f, static_cast<int>(salvos.size()));
    pair(f, 0);
    for (const auto &[key, entries] : salvos) {
        pair(f, key);
        pair(f, entries);
        // Filler of 0x01 bytes stands in for the entries, 13 per entry, so {7, 2} adds 26 bytes
        // after its key and count.
        f.append(QByteArray(13 * entries, '\x01'));
    }
    return finish(f);
}

inline QByteArray passwordRequest()
{
    QByteArray f = QByteArray::fromHex("f202000000000000000000");
    return finish(f);
}

} // namespace ServerFrames
