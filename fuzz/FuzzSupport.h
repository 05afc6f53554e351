#pragma once

// Shared pieces of the fuzz targets: the check that stops the run, a view of the fuzzer's
// bytes that keeps them in the fuzzer's own buffer, and an operator who answers OK.

#include "model/Operator.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken invariant is a finding like a crash: print where and abort, so that libFuzzer
// saves the input.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

// The bytes without a copy: a read past their end lands outside the fuzzer's allocation,
// where AddressSanitizer sees it.
inline QByteArray view(const std::uint8_t *data, std::size_t size)
{
    return QByteArray::fromRawData(
        reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Little-endian signed 16-bit value at offset; the caller has checked the bounds.
inline qint16 le16(const QByteArray &bytes, qsizetype offset)
{
    const auto lo = static_cast<quint8>(bytes[offset]);
    const auto hi = static_cast<quint8>(bytes[offset + 1]);
    return static_cast<qint16>(static_cast<quint16>(lo | (hi << 8)));
}

// Answers every message with OK and shows nothing: no operator is logged in afterwards
// unless the target says so.
class QuietOperator : public Operator
{
public:
    Answer message(const QString &, const QString &, Icon, Buttons) override { return Answer::Ok; }
    void showModal(Window) override { }
    bool login(Login) override { return false; }
    void closeModal(Window) override { }
    void showHelp(const QString &) override { }
};

} // namespace fuzz
