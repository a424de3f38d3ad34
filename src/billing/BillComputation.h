#pragma once

#include <QString>

class EntrySheet;

// The text itself when it is a plain number, else "0": the form in which a
// cell enters a value list, so nothing but a number ever reaches the SQL.
QString NumberOrZero(const QString &text);
// The same rule for the loss of the usage formula.
QString LossOrZero(const QString &text);
// The ten digit characters of an amount (AmtToNum positions 0..9), each
// quoted, joined by ",": for 12.5 "'0','5','2','1','','','','','',''".
QString AmountDigits(double amount);
// The number a text denotes; 0 when it is not one.
double NumberValue(const QString &text);

// Recomputes a fee row after its cell (col, row) was selected or edited: a
// water fee's 实用 from its readings and loss, then 金额 from the amount
// formula over 实用 and 单价 with the given decimals. A step that cannot be
// computed leaves its cell as it is. The total is not touched.
void RecalcRow(EntrySheet &sheet, int col, int row, const QString &formula, int amountDecimals);

struct BillTotal {
    bool ok = false;
    QString total;      // 总金额 in its shortest form
    QString capitals;   // 大写金额
    QString error;      // why it could not be computed
};

// The sum of the 金额 cells of rows 1..8 and the kept amounts, brought to
// the account set's decimals. A 金额 cell that is neither empty nor a number
// gives no total and the conversion's message.
BillTotal RecalcTotal(const EntrySheet &sheet, int amountDecimals);
