#pragma once

#include "platform/rpc/DataSet.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// How often a customer pays: the value of aa_company.chargetype. Kind 0
// counts days between payments; every other kind names a day of the month
// and the months between payments.
enum class PaymentCycleKind : int {
    FixedDays = 0,
    EveryMonth = 1,
    EveryTwoMonths,
    EveryThreeMonths,
    EveryFourMonths,
    EveryFiveMonths,
    EverySixMonths,
    EverySevenMonths,
    EveryEightMonths,
    EveryNineMonths,
    EveryTenMonths,
    EveryElevenMonths,
    EveryYear,
    EveryYearAndHalf,
    EveryTwoYears,
    EveryThreeYears,
};
inline constexpr int kPaymentCycleKindCount = 16;

// The kind of a stored digit; none for a digit outside 0..15.
std::optional<PaymentCycleKind> PaymentCycleKindOf(int digit);
// Its caption of PaymentCycleNames().
QString PaymentCycleCaption(PaymentCycleKind kind);

// A customer as the editor holds it: every field as the text of its box,
// the numbers included, so that "1.50" stays as typed. A row of v_aa_company
// also carries the view's own columns.
struct CompanyRecord {
    int companyId = 0;
    QString tablecode;
    QString name;
    QString namecode;
    int companyTypeId = 0;    // 0: no category (stored as NULL)
    QString linkman;
    QString idcard;
    QString phone;
    QString adr;
    QString remark;
    std::array<QString, 6> curQty{"0", "0", "0", "0", "0", "0"};    // s_curqty1..6
    std::array<QString, 6> lostQty{"0", "0", "0", "0", "0", "0"};   // s_lostqty1..6
    std::array<QString, 6> price{"0", "0", "0", "0", "0", "0"};     // s_price1..6
    QString customQty1 = QStringLiteral("0");
    QString customPrice1 = QStringLiteral("0");
    QString customQty2 = QStringLiteral("0");
    QString customPrice2 = QStringLiteral("0");
    int chargeType = 0;       // a PaymentCycleKind digit
    QString cycleDays = QStringLiteral("0");
    QString nextDate;         // 'yyyy-MM-dd'; empty: no next payment date

    // Read only, from the view.
    QString companyTypeName;  // by_companytype
    QString levelcode;
    QString chargeTypeCaption;   // by_chargetype
    QString newDate;          // the latest payment, 最新交费
};

// The customer of one row of v_aa_company (the dataset's texts as they come).
CompanyRecord CompanyRecordFromRow(const rpc::DataSet &rows, int row);

// The 23 number fields in the editor's order with their columns:
// s_curqty1, s_lostqty1, s_price1 .. s_price6, q_qty1, q_price1, q_qty2,
// q_price2, cycledays.
QStringList CompanyNumberColumns();
QString CompanyNumberText(const CompanyRecord &r, const QString &column);
// The text of a text column, the next date or a number column; "" for the others.
QString CompanyFieldText(const CompanyRecord &r, const QString &column);

// The value of a number column as a request writes it: "0" for a text that
// is no plain decimal number or is negative, otherwise the text as typed.
QString NormalizedNumberText(const QString &text);

// What a person means by a number box's text: blanks at either end (a
// pasted " 12.5 ") and a leading '+' go, an empty box is 0. A text that is
// still no plain decimal number ("abc", "1e3") stays as it is, for the save
// to refuse with the field named.
QString MeantNumberText(const QString &text);

// The columns whose values differ, in the update's order: texts exactly as
// typed, numbers as numbers ("1.50" equals "1.5"), the kind, the category
// id and the next date. The view's own columns are never compared.
QStringList ChangedCompanyColumns(const CompanyRecord &loaded, const CompanyRecord &now);
inline bool CompanyRecordChanged(const CompanyRecord &loaded, const CompanyRecord &now)
{
    return !ChangedCompanyColumns(loaded, now).isEmpty();
}
