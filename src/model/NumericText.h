#pragma once

#include <QStringView>

#include <optional>

// How the program reads numbers typed into its configuration and its dialogs.
namespace NumericText {

// The decimal number at the start of the text, leading blanks skipped (sign, digits, a decimal
// point and an exponent are taken as far as they form a number); 0 when the text does not begin
// with a number.
double value(QStringView text);

// The text as a whole, surrounding blanks allowed, when it is a plain decimal number.
std::optional<double> plainNumber(QStringView text);

// Nearest whole number, a half going to the even neighbour.
double roundHalfEven(double x);

// The text itself converted to a whole number (plain number, rounded half to even) when the
// result lies within [lo, hi]; nothing when it does not convert or does not fit.
std::optional<qint64> wholeNumber(QStringView text, qint64 lo, qint64 hi);

// A numeric value limited to [lo, hi]: below lo gives lo, above hi gives hi, otherwise the text
// itself converted to a whole number, which fails when the text is not a plain number.
std::optional<qint64> clampedWholeNumber(QStringView text, qint64 lo, qint64 hi);

} // namespace NumericText
