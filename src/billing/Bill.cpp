/*
 * Holds the lookup tables that tie fee rows, fee keys, column names and Bill members together.
 * OfRow and RowOf share one key array, so they are inverse for rows 1 to 8. Loading and saving
 * walk BillPartyColumns instead of naming each header field.
 */
#include "Bill.h"

namespace FeeKey {

namespace {
// Index 0 holds the key of row 1; reordering would move fees to other rows and amount columns.
const std::array<const QString *, kCount> &keys()
{
    static const std::array<const QString *, kCount> all{&Water1, &Water2, &Water3, &Water4,
                                                         &Water5, &Water6, &Custom1, &Custom2};
    return all;
}
} // namespace

QString OfRow(int row)
{
    return row >= 1 && row <= kCount ? *keys()[row - 1] : QString();
}

int RowOf(const QString &key)
{
    for (int i = 0; i < kCount; ++i)
        if (*keys()[i] == key)
            return i + 1;
    return 0;
}

QString AmountColumnOfRow(int row)
{
    if (row >= 1 && row <= 6)
        return QStringLiteral("amt%1").arg(row);
    // The custom fees restart their count: row 7 gives q_amt1 and row 8 gives q_amt2.
    if (row == 7 || row == 8)
        return QStringLiteral("q_amt%1").arg(row - 6);
    return QString();
}

bool IsWater(const QString &key) { return key.contains(QStringLiteral("水费")); }
bool IsCustom(const QString &key) { return key.contains(QStringLiteral("自定义")); }

} // namespace FeeKey

QString BillStateName(int state)
{
    switch (static_cast<BillState>(state)) {
    case BillState::Pending: return QStringLiteral("待审核");
    case BillState::Audited: return QStringLiteral("已审核");
    case BillState::Voided: return QStringLiteral("已作废");
    }
    // Reached for a number outside the enum, since the cast itself does not check.
    return QString();
}

const std::array<BillTextColumn, 11> &BillPartyColumns()
{
    static const std::array<BillTextColumn, 11> columns{{
        {"companyno", &Bill::companyno},
        {"companyname", &Bill::companyname},
        {"linkman", &Bill::linkman},
        {"phone", &Bill::phone},
        {"adr", &Bill::adr},
        {"zgname", &Bill::zgname},
        {"kjname", &Bill::kjname},
        {"skrname", &Bill::skrname},
        {"skfsname", &Bill::skfsname},
        {"departmentname", &Bill::departmentname},
        {"remark", &Bill::remark},
    }};
    return columns;
}
