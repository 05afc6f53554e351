/*
 * Converts between single bytes and characters. Bytes 0x80 to 0x9F go through a 32-entry table,
 * and every other byte maps to the character of the same code; encoding reverses this with a range
 * test and then a search of the table.
 */
#include "CodePage.h"

namespace CodePage {
namespace {

// Characters of bytes 0x80..0x9F; the undefined bytes map to the control character of the
// same value.
constexpr char16_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

} // namespace

QChar decodeByte(quint8 byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHighTable[byte - 0x80]);
    return QChar(static_cast<char16_t>(byte));
}

QString decode(const QByteArray &bytes)
{
    // Sized once and filled in place, one character per byte.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char b : bytes)
        *out++ = decodeByte(static_cast<quint8>(b));
    return text;
}

std::optional<quint8> encodeChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<quint8>(u);
    // A linear search of the 32 entries. The undefined bytes' control characters are in the table,
    // so they encode back to their own byte.
    for (int i = 0; i < 32; ++i) {
        if (kHighTable[i] == u)
            return static_cast<quint8>(0x80 + i);
    }
    return std::nullopt;
}

// Upper-cases one character at a time, so the key keeps one character per byte of the name.
QString sortKey(const QByteArray &name)
{
    QString key = decode(name);
    for (QChar &c : key)
        c = c.toUpper();
    return key;
}

std::optional<QByteArray> encode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        const std::optional<quint8> b = encodeChar(c);
        // One character that cannot be mapped fails the whole text; nothing partial is returned.
        if (!b)
            return std::nullopt;
        bytes.append(static_cast<char>(*b));
    }
    return bytes;
}

} // namespace CodePage
