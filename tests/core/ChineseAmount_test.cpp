/*
 * Checks how a money amount is turned into Chinese capitals and into single characters for the
 * digit boxes of a receipt, and how the same functions are reached through the report function
 * registry. AmtToCN gives the whole text, AmtToNum one box by position, and AmtToNumAll the ten
 * boxes at once. The tables pin the edge cases: runs of zeros, halves of a cent, negative amounts
 * and amounts too large to write. The registry is a shared instance, so it must be filled before
 * the lookups.
 */
#include "core/ChineseAmount.h"
#include "core/NumberText.h"
#include "core/ReportFunctions.h"

#include "platform/report/FunctionRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ChineseAmount, AmtToCNWritesCapitalsWithTheZeroAndUnitRules)
{
    // Zeros between digits shrink to a single 零, and 整 closes an amount that has no jiao or fen.
    // Rounding to cents comes before the sign is written, so -0.004 has no 负. 1.005 must give one
    // fen although its nearest double lies slightly below 1.005.
    const struct {
        double amount;
        const char *text;
    } cases[] = {
        {0, "零元整"},
        {0.05, "伍分"},
        {0.5, "伍角"},
        {1, "壹元整"},
        {10, "壹拾元整"},
        {100.5, "壹佰元伍角"},
        {100.05, "壹佰元零伍分"},
        {1010.1, "壹仟零壹拾元壹角"},
        {10000, "壹万元整"},
        {100000.01, "壹拾万元零壹分"},
        {1000010, "壹佰万零壹拾元整"},
        {1001001, "壹佰万壹仟零壹元整"},
        {10000001, "壹仟万零壹元整"},
        {12345.67, "壹万贰仟叁佰肆拾伍元陆角柒分"},
        {-12.3, "负壹拾贰元叁角"},
        {0.004, "零元整"},
        {1.005, "壹元零壹分"},
        {2.675, "贰元陆角捌分"},
        {-0.004, "零元整"},
        {100000000, "壹亿元整"},
        {100010000, "壹亿零壹万元整"},
        {123456789012.34, "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰元叁角肆分"},
        {10000000000000, "壹拾万亿元整"},
        {999999999999999, "玖佰玖拾玖万亿玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元整"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AmtToCN(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

TEST(ChineseAmount, AmountsBeyondTheUnitTableHaveNoText)
{
    // 1e15 is the first whole amount without a text, since 999999999999999 in the table above
    // still has one. QString compares null and empty as equal, so these checks accept either.
    const double cases[] = {1e15, -1e15, 1e20, 9.3e16, std::numeric_limits<double>::infinity(), std::nan("")};
    for (double amount : cases) {
        EXPECT_EQ(AmtToCN(amount), QString()) << amount;
        for (int position = 0; position <= 9; ++position)
            EXPECT_EQ(AmtToNum(position, amount), QString()) << amount << " @" << position;
    }
}

TEST(ChineseAmount, AmtToNumPicksOneCharacterByPosition)
{
    // Position 0 is fen, 1 is jiao, 2 is yuan, and each further position is ten times the one
    // before. Positions past the highest digit are empty, not zero.
    const char *const of1234_5[] = {"0", "5", "4", "3", "2", "1", "", "", "", ""};
    for (int position = 0; position <= 9; ++position)
        EXPECT_EQ(AmtToNum(position, 1234.5), QString::fromLatin1(of1234_5[position])) << position;

    // The minus sign takes the box just above the highest digit, here position 3.
    const char *const ofMinus5[] = {"0", "0", "5", "-", "", "", "", "", "", ""};
    for (int position = 0; position <= 9; ++position)
        EXPECT_EQ(AmtToNum(position, -5), QString::fromLatin1(ofMinus5[position])) << position;

    // Everything above 佰万 lands in position 9.
    EXPECT_EQ(AmtToNum(9, 123456789012.0), QStringLiteral("12345"));
    // Position 8 holds the millions digit: 123456789012 splits into 12345, 6 and 789012, and the
    // last six digits fill positions 7 down to 2.
    EXPECT_EQ(AmtToNum(8, 123456789012.0), QStringLiteral("6"));
    EXPECT_EQ(AmtToNum(-1, 5), QString());
    EXPECT_EQ(AmtToNum(10, 5), QString());

    // All positions at once are the positions one by one.
    for (double amount : {1234.5, -5.0, 0.0, 123456789012.0, 1e15, std::nan("")}) {
        const std::array<QString, 10> all = AmtToNumAll(amount);
        for (int position = 0; position <= 9; ++position)
            EXPECT_EQ(all[size_t(position)], AmtToNum(position, amount)) << amount << " @" << position;
    }
}

// The capitals and the digit boxes of one receipt come from one rounding.
TEST(ChineseAmount, CapitalsAndDigitBoxesAgree)
{
    // These amounts have a half cent that must round away from zero in both functions, or a
    // receipt would show two different sums. 10.995 carries all the way to 11.00, so fen and jiao
    // are 0 and yuan is 1.
    const struct {
        double amount;
        const char *fen;
        const char *jiao;
        const char *yuan;
    } cases[] = {
        {1.005, "1", "0", "1"},
        {2.675, "8", "6", "2"},
        {0.125, "3", "1", "0"},
        {10.995, "0", "0", "1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AmtToNum(0, c.amount), QString::fromLatin1(c.fen)) << c.amount;
        EXPECT_EQ(AmtToNum(1, c.amount), QString::fromLatin1(c.jiao)) << c.amount;
        EXPECT_EQ(AmtToNum(2, c.amount), QString::fromLatin1(c.yuan)) << c.amount;
        // An amount already rounded to cents must give the same text, so rounding twice does no
        // harm.
        EXPECT_EQ(AmtToCN(c.amount), AmtToCN(RoundHalfAway(c.amount, 2))) << c.amount;
    }
    EXPECT_EQ(AmtToCN(10.995), QStringLiteral("壹拾壹元整"));
}

TEST(ChineseAmount, NumToCNCoversDigitsMinusAndEmpty)
{
    // Only a single ASCII digit or minus is converted. A full-width digit or a longer string gives
    // an empty text, while empty input gives the literal characters of the entity, not a decoded
    // sign.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"0", "零"}, {"7", "柒"}, {"9", "玖"}, {"-", "负"}, {"", "&#9447;"}, {"12", ""}, {"a", ""}, {"７", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NumToCN(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(ChineseAmount, Round2RoundsCentsInMode2Only)
{
    // The sign is kept and the half goes away from zero. Mode 1 yields 0, not the unrounded
    // amount.
    EXPECT_DOUBLE_EQ(Round2(2, 1.005), 1.01);
    EXPECT_DOUBLE_EQ(Round2(2, -1.005), -1.01);
    EXPECT_DOUBLE_EQ(Round2(1, 1.005), 0);
}

TEST(ReportFunctions, TheThreeFunctionsAreFoundInAnyCase)
{
    RegisterReportFunctions();
    const auto &registry = report::FunctionRegistry::instance();

    const report::UserFunction *amtToCn = registry.find(QStringLiteral("AMTTOCN"));
    // The assertion stops the test here if the lookup fails, because the lines below dereference
    // the pointer.
    ASSERT_NE(amtToCn, nullptr);
    EXPECT_EQ(amtToCn->signature, QStringLiteral("function AmtToCN(dAmt: Double): String;"));
    EXPECT_EQ(amtToCn->category, QStringLiteral("小写金额转大写"));
    EXPECT_EQ(amtToCn->description, QStringLiteral("小写金额转大写的函数"));
    EXPECT_EQ(amtToCn->call({12345.67}).toString(), QStringLiteral("壹万贰仟叁佰肆拾伍元陆角柒分"));

    const report::UserFunction *numToCn = registry.find(QStringLiteral("numtocn"));
    ASSERT_NE(numToCn, nullptr);
    EXPECT_EQ(numToCn->category, QStringLiteral("数字转大写"));
    EXPECT_EQ(numToCn->call({QStringLiteral("7")}).toString(), QStringLiteral("柒"));

    const report::UserFunction *amtToNum = registry.find(QStringLiteral("AmtToNum"));
    ASSERT_NE(amtToNum, nullptr);
    EXPECT_EQ(amtToNum->signature, QStringLiteral("function AmtToNum(iFlag: Integer,dMoney: Double): String;"));
    EXPECT_EQ(amtToNum->category, QStringLiteral("金额转数字"));
    EXPECT_EQ(amtToNum->description, QStringLiteral("金额转数字的函数"));
    EXPECT_EQ(amtToNum->call({1, 1234.5}).toString(), QStringLiteral("5"));

    // Too few arguments give an unassigned value, not a crash.
    EXPECT_FALSE(amtToNum->call({1}).isValid());
    EXPECT_FALSE(amtToCn->call({}).isValid());

    // Registering again replaces, it does not add.
    const std::size_t count = registry.all().size();
    RegisterReportFunctions();
    EXPECT_EQ(registry.all().size(), count);
}

} // namespace
