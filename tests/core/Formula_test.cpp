/*
 * Pins what EvaluateFormula returns for a text formula: either the value as plain decimal text or
 * one of the FormulaError texts. Both come back as a string, so one table type and one loop serve
 * good and bad input alike. The cases cover operator order, signs, brackets, the precision of
 * intermediate values and overflow.
 */
#include "core/Formula.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *formula;
    QString result;
};

// EXPECT_EQ lets the loop go on after a mismatch, and the streamed formula tells which row failed.
void ExpectAll(const std::vector<Case> &cases)
{
    for (const auto &c : cases)
        EXPECT_EQ(EvaluateFormula(QString::fromUtf8(c.formula)), c.result) << c.formula;
}

TEST(Formula, EvaluatesByBracketsThenProductsThenSums)
{
    // In 5-2*-3 the product gives -6 first, then 5-(-6) is 11. A lone number without a sign is
    // returned as written, so 3.50 keeps its zero, whereas -07 comes back as -7.
    ExpectAll({
        {"12*3.5", "42"},
        {"120-100+5", "25"},
        {"120-100+-3", "17"},
        {"5-2*-3", "11"},
        {"1+-2+3", "2"},
        {"2*-3*4", "-24"},
        {"[1+2]*{3}", "9"},
        {"2-(1-3)", "4"},
        {"1/3", "0.333333333333333"},
        {"7", "7"},
        {"3.50", "3.50"},
        {"-5", "-5"},
        {"-07", "-7"},
        {"1 + 2", "3"},
        {"10/4", "2.5"},
        {"((2))", "2"},
        {"2*(3+4)-1", "13"},
        {"1--2", "3"},
        {"0*-1", "0"},
    });
}

TEST(Formula, ErrorsGiveTheirFixedTexts)
{
    // The text depends on the exact form: 1/0 has its own message but 1/0.0 gets the general one,
    // and a trailing plus gives three different texts after 5*2, 5 and 1+2. Letters are illegal,
    // so 1e5 is refused as well.
    ExpectAll({
        {"1/0", FormulaError::DivisionByZero},
        {"1/0.0", FormulaError::General},
        {"1/-0.00", FormulaError::General},
        {"*5", FormulaError::ProductAtEdge},
        {"5*", FormulaError::ProductAtEdge},
        {"5*2+", FormulaError::ProductTrailingOperator},
        {"5+", FormulaError::SumTrailingOperator},
        {"1+2+", FormulaError::SumTrailingSign},
        {"(1+2", FormulaError::UnclosedBracket},
        {"2*+3", FormulaError::General},
        {"1.2.3", FormulaError::General},
        {"2,5", FormulaError::IllegalCharacter},
        {"2a", FormulaError::IllegalCharacter},
        {"实用*单价", FormulaError::IllegalCharacter},
        {"1e5", FormulaError::IllegalCharacter},
        {"", FormulaError::Empty},
        {"   ", FormulaError::Empty},
        {"()", FormulaError::Empty},
        {"1+2)", FormulaError::General},
        {".", FormulaError::General},
        {"+5", FormulaError::General},
        {"5+*3", FormulaError::General},
    });
}

// Intermediate values are written back as plain decimals, so small and large
// values take part in the next step instead of breaking it.
TEST(Formula, IntermediateValuesAreWrittenBackWithoutExponent)
{
    // Steps carry 15 significant digits: 1/3 becomes 0.333333333333333, and three times that is
    // 0.999999999999999, not 1. Likewise 10000000000000000-1 would need sixteen digits and comes
    // out unchanged.
    ExpectAll({
        {"0.01*0.001", "0.00001"},
        {"0.01*0.001+1", "1.00001"},
        {"0.00001*2", "0.00002"},
        {"100000000*100000000", "10000000000000000"},
        {"100000000*100000000-1", "10000000000000000"},
        {"1/3*3", "0.999999999999999"},
    });
}

TEST(Formula, NonFiniteResultsAreErrors)
{
    // A double ends near 1.8e308. Here 1e300*1e300 overflows in a product and 1e308+1e308 in a
    // sum, while the number with 400 zeros is too large before any step runs.
    const QString huge = QStringLiteral("1") + QString(300, QLatin1Char('0'));
    EXPECT_EQ(EvaluateFormula(huge + QStringLiteral("*") + huge), FormulaError::General);
    const QString largest = QStringLiteral("1") + QString(308, QLatin1Char('0'));
    EXPECT_EQ(EvaluateFormula(largest + QStringLiteral("+") + largest), FormulaError::General);
    EXPECT_EQ(EvaluateFormula(QStringLiteral("1") + QString(400, QLatin1Char('0')) + QStringLiteral("+1")),
              FormulaError::General);
}

// A bracket next to a number has no operator: that is no formula, not a
// number made of both.
TEST(Formula, BracketsNeedAnOperatorBesideThem)
{
    ExpectAll({
        {"2(3)", FormulaError::General},
        {"(2)3", FormulaError::General},
        {"(1)(2)", FormulaError::General},
        {"2*(3)", "6"},
    });
}

// A negative value written after a '-' folds into it, so products and
// brackets of two negatives still evaluate.
TEST(Formula, NegativeValuesAfterAMinusFold)
{
    // In 1--2*-3 the product of the two negatives is 6, and 1-6 gives -5. In 10-(2-5)*2 the
    // bracket gives -3, doubled -6, and 10+6 is 16.
    ExpectAll({
        {"-2*-3", "6"},
        {"-(0-6)", "6"},
        {"1--2*-3", "-5"},
        {"1+-2*-3", "7"},
        {"5-(-2)*3", "11"},
        {"10-(2-5)*2", "16"},
    });
}

} // namespace
