/*
 * Reads decimal numbers from typed text. numberLength measures the longest numeric prefix. value
 * takes that prefix wherever it ends, while plainNumber insists that it is the whole trimmed text.
 * wholeNumber and clampedWholeNumber then round and bound the result. Only the measured span ever
 * reaches strtod.
 */
#include "NumericText.h"

#include <QString>

#include <cmath>
#include <cstdlib>

namespace NumericText {
namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Length of the longest prefix of text (from pos) that forms a decimal number, or 0.
qsizetype numberLength(QStringView text, qsizetype pos)
{
    qsizetype i = pos;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    // A point counts only next to a digit on either side: "5." and ".5" both give length 2, a lone
    // "." gives 0.
    if (i < n && text[i] == u'.') {
        qsizetype j = i + 1;
        qsizetype fraction = 0;
        while (j < n && isDigit(text[j])) {
            ++j;
            ++fraction;
        }
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0)
        return 0;
    // An exponent is kept only with at least one digit: in "1e" or "2e+" the number ends before
    // the e, length 1.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        qsizetype expDigits = 0;
        while (j < n && isDigit(text[j])) {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0)
            i = j;
    }
    return i - pos;
}

double toDouble(QStringView number)
{
    // strtod needs a terminated string, so the span is copied into its own byte array; it holds
    // only ASCII signs, digits, point and e.
    const QByteArray ascii = number.toLatin1();
    return std::strtod(ascii.constData(), nullptr);
}

} // namespace

double value(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    const qsizetype len = numberLength(text, pos);
    // "  12.5kg" gives 12.5; "kg" gives 0.
    return len > 0 ? toDouble(text.mid(pos, len)) : 0.0;
}

std::optional<double> plainNumber(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    const qsizetype len = numberLength(trimmed, 0);
    // Trailing text fails here: "12 kg" gives nothing.
    if (len == 0 || len != trimmed.size())
        return std::nullopt;
    const double v = toDouble(trimmed);
    // "1e999" measures as a number but converts to infinity, so it is refused.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

double roundHalfEven(double x)
{
    // The default floating-point rounding mode rounds to nearest, ties to even.
    return std::nearbyint(x);
}

std::optional<qint64> wholeNumber(QStringView text, qint64 lo, qint64 hi)
{
    const std::optional<double> v = plainNumber(text);
    if (!v)
        return std::nullopt;
    // The bounds test the rounded value: "2.5" gives 2, "3.5" gives 4, and "10.4" with hi 10
    // passes as 10.
    const double r = roundHalfEven(*v);
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi))
        return std::nullopt;
    return static_cast<qint64>(r);
}

std::optional<qint64> clampedWholeNumber(QStringView text, qint64 lo, qint64 hi)
{
    // The bounds test the prefix value, so "999x" with hi 100 gives 100 although it is not plain,
    // while "50x" in range gives nothing.
    const double v = value(text);
    if (v < static_cast<double>(lo))
        return lo;
    if (v > static_cast<double>(hi))
        return hi;
    return wholeNumber(text, lo, hi);
}

} // namespace NumericText
