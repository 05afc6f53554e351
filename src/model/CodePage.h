#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The single-byte code page of the switcher's names and of the configuration file
// (Windows-1252). Every byte value maps to one character and back, the five bytes the code
// page leaves undefined included, so that no stored byte is ever lost.
namespace CodePage {

QString decode(const QByteArray &bytes);
QChar decodeByte(quint8 byte);

// Nothing when a character has no byte in the code page.
std::optional<QByteArray> encode(const QString &text);
std::optional<quint8> encodeChar(QChar c);

// What names are sorted on: the name upper-cased, compared by character code.
QString sortKey(const QByteArray &name);

} // namespace CodePage
