/*
 * Does the arithmetic of bill entry on cell texts. RecalcRow works out one fee row, writing the
 * usage first and then the amount that depends on it; RecalcTotal adds up the amounts and derives
 * the total and its capitals. A text that is not a number becomes 0 in the small helpers but stops
 * RecalcTotal.
 */
#include "BillComputation.h"

#include "EntrySheet.h"
#include "core/ChineseAmount.h"
#include "core/Formula.h"
#include "core/NumberText.h"

#include <QStringList>

QString NumberOrZero(const QString &text)
{
    double value = 0;
    return ParsePlainNumber(text, &value) ? text : QStringLiteral("0");
}

QString LossOrZero(const QString &text) { return NumberOrZero(text); }

double NumberValue(const QString &text)
{
    double value = 0;
    return ParsePlainNumber(text, &value) ? value : 0.0;
}

QString AmountDigits(double amount)
{
    QString out;
    out.reserve(40);
    for (const QString &digit : AmtToNumAll(amount)) {
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += QLatin1Char('\'') + digit + QLatin1Char('\'');
    }
    return out;
}

namespace {
bool Evaluate(const QString &formula, double *value)
{
    return ParsePlainNumber(EvaluateFormula(formula), value);
}
} // namespace

void RecalcRow(EntrySheet &sheet, int col, int row, const QString &formula, int amountDecimals)
{
    const EntryColumnKeys &keys = sheet.columns;
    // Row 0 holds the captions, and only the columns tested below feed the usage or the amount;
    // editing another one leaves the row alone.
    if (col >= EntryColumnKeys::kNone || row < 1 || row >= EntrySheet::kRows)
        return;
    const QString &colKey = keys.key(col);
    if (colKey != EntryKey::LastQty && colKey != EntryKey::CurQty && colKey != EntryKey::LostQty &&
        colKey != EntryKey::Qty && colKey != EntryKey::Price && colKey != EntryKey::Amount)
        return;

    const QString key = EntrySheet::keyOfRow(row);
    const QString last = sheet.at(EntryKey::LastQty, row);
    const QString cur = sheet.at(EntryKey::CurQty, row);
    if (FeeKey::IsWater(key) && !last.isEmpty() && !cur.isEmpty()) {
        double used = 0;
        // Readings 120 and 100 with an empty loss give "120-100+0", so the usage is 20.
        if (Evaluate(cur + QLatin1Char('-') + last + QLatin1Char('+') + LossOrZero(sheet.at(EntryKey::LostQty, row)),
                     &used))
            sheet.setAt(EntryKey::Qty, row, NumberText(used));
    }

    QString f = formula;
    // Reads the usage just written above, so this must stay after that step. Usage 20 and price 3
    // turn 实用*单价 into "20*3".
    f.replace(QStringLiteral("实用"), sheet.at(EntryKey::Qty, row));
    f.replace(QStringLiteral("单价"), sheet.at(EntryKey::Price, row));
    double amount = 0;
    if (Evaluate(f, &amount))
        sheet.setAt(EntryKey::Amount, row, FormatAmount(amount, amountDecimals));
}

BillTotal RecalcTotal(const EntrySheet &sheet, int amountDecimals)
{
    double sum = sheet.keptAmount;
    for (int row = 1; row < EntrySheet::kRows; ++row) {
        const QString text = sheet.at(EntryKey::Amount, row);
        if (text.isEmpty())
            continue;
        double value = 0;
        if (!ParsePlainNumber(text, &value))
            return {false, QString(), QString(), QStringLiteral("'%1' is not a valid floating point value").arg(text)};
        sum += value;
    }
    // The rounded text is parsed back so that the total and the capitals come from the same
    // rounded value.
    double t = 0;
    ParsePlainNumber(FormatAmount(sum, amountDecimals), &t);
    return {true, NumberText(t), AmtToCN(t), QString()};
}
