#pragma once

#include <QString>

// The fixed texts EvaluateFormula answers when a formula cannot be evaluated.
namespace FormulaError {
inline const QString Empty = QStringLiteral("公式错误，公式为空！");
inline const QString IllegalCharacter = QStringLiteral("公式错误，公式含有非法运算符！");
inline const QString UnclosedBracket = QStringLiteral("公式错误，没有配对的”)“！");
inline const QString ProductAtEdge = QStringLiteral("公式错误，首或尾字符是*/运算符！");
inline const QString ProductTrailingOperator = QStringLiteral("公式错误，尾字符是”+-*/”运算符！");
inline const QString DivisionByZero = QStringLiteral("公式错误，除数为零，无意义！");
inline const QString SumTrailingOperator = QStringLiteral("公式错误，尾字符是“+-”运算符！");
inline const QString SumTrailingSign = QStringLiteral("公式错误，尾字符是+-运算符！");
inline const QString General = QStringLiteral("公式错误！");
} // namespace FormulaError

// Evaluates an arithmetic formula of digits, '.', + - * / and the brackets
// ( ) [ ] { } (blanks ignored) and answers the result as text, or one of the
// FormulaError texts. Callers tell the two apart by reading the result as a
// number. A formula that is a single number comes back as typed ("3.50");
// computed values come back as plain decimals with up to 15 significant
// digits ("0.333333333333333", "0.00001").
QString EvaluateFormula(const QString &formula);
