/*
 * Checks how numbers become text and how typed text becomes a number. Rounding works on the
 * shortest decimal form of a double instead of its binary value, and amounts either get a fixed
 * number of decimals or fall back to the plain form. Parsing accepts far less than the usual
 * library functions do.
 */
#include "core/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FixedCase {
    double value;
    int decimals;
    const char *text;
};

TEST(NumberText, FixedTextRoundsTheShortestDecimalHalfAwayFromZero)
{
    // The double nearest to 1.005 lies slightly below it, so rounding the binary value would give
    // 1.00; going by the digits 1.005 gives 1.01. A negative value that rounds to zero loses its
    // sign: -0.004 is 0.00, but -0.005 is -0.01.
    const FixedCase cases[] = {
        {2.5, 0, "3"},          {-2.5, 0, "-3"},       {0.5, 0, "1"},          {1.5, 0, "2"},
        {2.675, 2, "2.68"},     {1.005, 2, "1.01"},    {-1.005, 2, "-1.01"},   {0.125, 2, "0.13"},
        {1.0049999, 2, "1.00"}, {0.995, 2, "1.00"},    {9.995, 2, "10.00"},    {99.5, 0, "100"},
        {2.5, 2, "2.50"},       {0, 2, "0.00"},        {-0.001, 2, "0.00"},    {-0.004, 2, "0.00"},
        {-0.005, 2, "-0.01"},   {1e-20, 4, "0.0000"},  {12345.6789, 1, "12345.7"},
        {1e20, 2, "100000000000000000000.00"},         {0.1 + 0.2, 2, "0.30"}, {1.45, 1, "1.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FixedText(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value << " @" << c.decimals;
}

TEST(NumberText, NumberTextIsPlainWithFifteenSignificantDigits)
{
    // Fifteen digits hide the binary remainder of 0.1 + 0.2. Larger numbers are filled up with
    // zeros, so 123456789012345678 ends in 346000, and no exponent appears at either end.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {2.5, "2.5"},
        {42, "42"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.00001, "0.00001"},
        {-0.000012345, "-0.000012345"},
        {1e20, "100000000000000000000"},
        {123456789012345678.0, "123456789012346000"},
        {-0.0, "0"},
        {0, "0"},
        {-7, "-7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NumberText(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(NumberText, NonFiniteValuesHaveNoText)
{
    // Infinity and NaN give an empty text from all three functions.
    EXPECT_EQ(NumberText(std::numeric_limits<double>::infinity()), QString());
    EXPECT_EQ(FixedText(std::nan(""), 2), QString());
    EXPECT_EQ(FormatAmount(-std::numeric_limits<double>::infinity(), 2), QString());
}

TEST(NumberText, FormatAmountFollowsTheAccountSetsDecimals)
{
    // 0 to 4 are used as the number of decimals. The other values here, -1, 5 and 7, select the
    // plain text, so 2.5 stays 2.5.
    const struct {
        double amount;
        int decimals;
        const char *text;
    } cases[] = {
        {2.5, 0, "3"},      {2.5, 1, "2.5"},     {2.5, 2, "2.50"},   {2.5, 3, "2.500"}, {2.5, 4, "2.5000"},
        {2.5, -1, "2.5"},   {2.5, 7, "2.5"},     {2.5, 5, "2.5"},    {2.675, 2, "2.68"}, {1.005, 2, "1.01"},
        {0.00001, -1, "0.00001"}, {1234.5, -1, "1234.5"}, {-2.5, 0, "-3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatAmount(c.amount, c.decimals), QString::fromLatin1(c.text)) << c.amount << " @" << c.decimals;
}

TEST(NumberText, RoundHalfAwayGivesTheRoundedValue)
{
    EXPECT_DOUBLE_EQ(RoundHalfAway(2.675, 2), 2.68);
    EXPECT_DOUBLE_EQ(RoundHalfAway(-2.5, 0), -3);
    EXPECT_DOUBLE_EQ(RoundHalfAway(1.005, 2), 1.01);
}

TEST(NumberText, ParsePlainNumberIsStrict)
{
    // Only ASCII digits, one point and a leading minus pass, with at least one digit. Blanks, a
    // plus sign, exponents, thousands separators and full-width digits are refused.
    const struct {
        const char *text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},    {"-3.5", true, -3.5}, {"0.001", true, 0.001}, {".5", true, 0.5},
        {"5.", true, 5},     {"007", true, 7},     {"", false, 0},         {".", false, 0},
        {"-", false, 0},     {"+5", false, 0},     {" 5", false, 0},       {"5 ", false, 0},
        {"1e5", false, 0},   {"1E-5", false, 0},   {"inf", false, 0},      {"nan", false, 0},
        {"0x10", false, 0},  {"1,000", false, 0},  {"1.2.3", false, 0},    {"--5", false, 0},
        {"5-", false, 0},    {"１２", false, 0},
    };
    for (const auto &c : cases) {
        // The preset value is no expected result, so a success that leaves it untouched fails the
        // comparison below.
        double value = -99;
        EXPECT_EQ(ParsePlainNumber(QString::fromUtf8(c.text), &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    // A number too large for a double is no number.
    EXPECT_FALSE(ParsePlainNumber(QString(400, QLatin1Char('9')), nullptr));
}

} // namespace
