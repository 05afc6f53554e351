/*
 * Checks the NumericText helpers against tables of text inputs. value reads the number at the
 * start of a string, clampedWholeNumber clamps by that value and converts the whole text only when
 * the value is inside the bounds, and wholeNumber refuses results that do not fit. Each loop
 * prints the input text when a row fails.
 */
#include "model/NumericText.h"

#include "support/TestSupport.h"

#include <QString>

#include <optional>

namespace {

struct ValueCase
{
    const char16_t *text;
    double value;
};

TEST(NumericText, ValueReadsTheNumberAtTheStart)
{
    // Reading stops at the first character that cannot extend the number: "1.2.3" gives 1.2, "1e"
    // drops the bare exponent and gives 1, "0x10" gives its leading 0, and "- 3" gives 0 because
    // the sign must touch a digit.
    const ValueCase cases[] = {
        {u"150", 150},
        {u"  42", 42},
        {u"12abc", 12},
        {u"abc", 0},
        {u"", 0},
        {u"-5", -5},
        {u"+7", 7},
        {u"150.5", 150.5},
        {u".5", 0.5},
        {u"5.", 5},
        {u"1e3", 1000},
        {u"1e", 1},
        {u"2E-1x", 0.2},
        {u"- 3", 0},
        {u"\t 8 9", 8},
        {u"1.2.3", 1.2},
        {u"0x10", 0},
        {u"99999999999999999999", 1e20},
    };
    for (const ValueCase &c : cases)
        EXPECT_DOUBLE_EQ(NumericText::value(QString::fromUtf16(c.text)), c.value)
            << QString::fromUtf16(c.text).toStdString();
}

struct WholeCase
{
    const char16_t *text;
    std::optional<qint64> clamped; // bounds 1..32500
};

TEST(NumericText, ClampedWholeNumberClampsByValueAndConvertsInside)
{
    // "12 13" yields nothing: its value 12 is in bounds, so the whole text must convert, and it
    // does not; "40000" is out of bounds and clamps to 32500 without conversion.
    const WholeCase cases[] = {
        {u"0", 1},
        {u"40000", 32500},
        {u"abc", 1}, // value 0: clamped, never converted
        {u"", 1},
        {u"150.5", 150}, // halves go to the even neighbour
        {u"151.5", 152},
        {u"1.5", 2},
        {u" 100 ", 100},
        {u"1e3", 1000},
        {u"100abc", std::nullopt}, // inside the bounds, so the text itself must convert
        {u"12 13", std::nullopt},
        {u"99999999999999999999999", 32500},
        {u"-99999999999999999999999", 1},
    };
    for (const WholeCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(NumericText::clampedWholeNumber(text, 1, 32500), c.clamped) << text.toStdString();
    }
}

TEST(NumericText, WholeNumberRejectsWhatDoesNotFit)
{
    EXPECT_EQ(NumericText::wholeNumber(u"2147483647", INT32_MIN, INT32_MAX), 2147483647);
    EXPECT_EQ(NumericText::wholeNumber(u"2147483648", INT32_MIN, INT32_MAX), std::nullopt);
    // -2.5 rounds to the even neighbour -2; 2147483648 and 1e400 lie outside the int32 bounds and
    // yield nothing, and so does empty text.
    EXPECT_EQ(NumericText::wholeNumber(u"-2.5", INT32_MIN, INT32_MAX), -2);
    EXPECT_EQ(NumericText::wholeNumber(u"", INT32_MIN, INT32_MAX), std::nullopt);
    EXPECT_EQ(NumericText::wholeNumber(u"1e400", INT32_MIN, INT32_MAX), std::nullopt);
}

} // namespace
