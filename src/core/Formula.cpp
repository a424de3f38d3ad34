#include "Formula.h"

#include "NumberText.h"

#include <cmath>

// The evaluator rewrites the text itself: brackets are replaced by their
// values, then products and quotients, then sums and differences, each
// intermediate value written back as a plain decimal. An exponent form such
// as "1E-5" would be read back as a difference, so none is ever written.

namespace {

struct Outcome {
    bool ok = false;
    QString text;   // the value, or the error text
};

Outcome Fail(const QString &text)
{
    return {false, text};
}

bool IsDigitOrPoint(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}

bool IsSumSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

bool IsOperator(QChar c)
{
    return IsSumSign(c) || c == QLatin1Char('*') || c == QLatin1Char('/');
}

// Puts a value in place of text[from, to). A negative value right after a '-'
// folds into it ("2--6" would leave a lone '-' for the next stage to read as
// a number): "-" + "-6" becomes "6" at the start or after another operator,
// and "5-" + "-6" becomes "5+6".
void WriteBack(QString &text, qsizetype from, qsizetype to, double value)
{
    QString written = NumberText(value);
    if (value < 0 && from > 0 && text[from - 1] == QLatin1Char('-')) {
        written.remove(0, 1);
        const bool unary = from - 1 == 0 || IsOperator(text[from - 2]);
        if (unary) {
            --from;
        } else {
            text[from - 1] = QLatin1Char('+');
        }
    }
    text.replace(from, to - from, written);
}

// Reads an operand: any number of leading '-' each change the sign.
bool ReadOperand(const QString &text, bool negate, double *value)
{
    double v = 0;
    if (!ParsePlainNumber(text, &v) || text.startsWith(QLatin1Char('-')))
        return false;
    *value = negate ? -v : v;
    return true;
}

Outcome Evaluate(QString text);

Outcome ReplaceBrackets(QString &text)
{
    while (true) {
        const qsizetype open = text.lastIndexOf(QLatin1Char('('));
        if (open < 0)
            return {true, QString()};
        const qsizetype close = text.indexOf(QLatin1Char(')'), open);
        if (close < 0)
            return Fail(FormulaError::UnclosedBracket);
        // No operator between a bracket and a number: "2(3)" is no product.
        if ((open > 0 && (IsDigitOrPoint(text[open - 1]) || text[open - 1] == QLatin1Char(')')))
            || (close + 1 < text.size() && IsDigitOrPoint(text[close + 1])))
            return Fail(FormulaError::General);
        const Outcome inner = Evaluate(text.mid(open + 1, close - open - 1));
        if (!inner.ok)
            return inner;
        double value = 0;
        if (!ParsePlainNumber(inner.text, &value))
            return Fail(FormulaError::General);
        if (value < 0) {
            WriteBack(text, open, close + 1, value);
        } else {
            text.replace(open, close - open + 1, inner.text);
        }
    }
}

Outcome ReplaceProducts(QString &text)
{
    while (true) {
        qsizetype op = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('*') || text[i] == QLatin1Char('/')) {
                op = i;
                break;
            }
        }
        if (op < 0)
            return {true, QString()};
        if (op == 0 || op == text.size() - 1)
            return Fail(FormulaError::ProductAtEdge);

        qsizetype leftStart = op;
        while (leftStart > 0 && !IsSumSign(text[leftStart - 1]))
            --leftStart;
        qsizetype pos = op + 1;
        bool negate = false;
        while (pos < text.size() && text[pos] == QLatin1Char('-')) {
            negate = !negate;
            ++pos;
        }
        qsizetype rightEnd = pos;
        while (rightEnd < text.size() && !IsOperator(text[rightEnd]))
            ++rightEnd;
        if (rightEnd < text.size() && rightEnd == text.size() - 1)
            return Fail(FormulaError::ProductTrailingOperator);

        const QString right = text.mid(pos, rightEnd - pos);
        const bool divide = text[op] == QLatin1Char('/');
        if (divide && right == QLatin1String("0"))
            return Fail(FormulaError::DivisionByZero);
        double a = 0;
        double b = 0;
        if (!ReadOperand(text.mid(leftStart, op - leftStart), false, &a) || !ReadOperand(right, negate, &b))
            return Fail(FormulaError::General);
        if (divide && b == 0)
            return Fail(FormulaError::General);
        const double value = divide ? a / b : a * b;
        if (!std::isfinite(value))
            return Fail(FormulaError::General);
        WriteBack(text, leftStart, rightEnd, value);
    }
}

Outcome ReplaceSums(QString &text)
{
    while (true) {
        qsizetype op = -1;
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (IsSumSign(text[i])) {
                op = i;
                break;
            }
        }
        if (op < 0) {
            double value = 0;
            if (!ParsePlainNumber(text, &value))
                return Fail(FormulaError::General);
            // A lone number keeps its own form unless a sign was written.
            if (!text.contains(QLatin1Char('-')))
                return {true, text};
            return {true, NumberText(value)};
        }
        if (op == text.size() - 1)
            return Fail(FormulaError::SumTrailingOperator);

        qsizetype pos = op + 1;
        bool negate = text[op] == QLatin1Char('-');
        while (pos < text.size() && text[pos] == QLatin1Char('-')) {
            negate = !negate;
            ++pos;
        }
        qsizetype rightEnd = pos;
        while (rightEnd < text.size() && !IsSumSign(text[rightEnd]))
            ++rightEnd;
        if (rightEnd < text.size() && rightEnd == text.size() - 1)
            return Fail(FormulaError::SumTrailingSign);

        double a = 0;
        double b = 0;
        if (!ParsePlainNumber(text.left(op), &a) || !ReadOperand(text.mid(pos, rightEnd - pos), negate, &b))
            return Fail(FormulaError::General);
        const double value = a + b;
        if (!std::isfinite(value))
            return Fail(FormulaError::General);
        text.replace(0, rightEnd, NumberText(value));
    }
}

Outcome Evaluate(QString text)
{
    if (text.isEmpty())
        return Fail(FormulaError::Empty);
    Outcome step = ReplaceBrackets(text);
    if (!step.ok)
        return step;
    step = ReplaceProducts(text);
    if (!step.ok)
        return step;
    return ReplaceSums(text);
}

} // namespace

QString EvaluateFormula(const QString &formula)
{
    QString text = formula;
    text.remove(QLatin1Char(' '));
    if (text.isEmpty())
        return FormulaError::Empty;
    static const QString alphabet = QStringLiteral("0123456789.+-*/()[]{}");
    for (QChar c : text)
        if (!alphabet.contains(c))
            return FormulaError::IllegalCharacter;
    for (QChar &c : text) {
        if (c == QLatin1Char('[') || c == QLatin1Char('{'))
            c = QLatin1Char('(');
        else if (c == QLatin1Char(']') || c == QLatin1Char('}'))
            c = QLatin1Char(')');
    }
    return Evaluate(text).text;
}
