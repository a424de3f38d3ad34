#pragma once

#include <QDate>
#include <QString>
#include <array>

// The eight fixed fee keys. They name the fee rows 1 to 8 of bill entry in
// this order and tie each row to the bill's amount column and to the
// customer's stored readings and prices.
namespace FeeKey {
inline const QString Water1 = QStringLiteral("水费1");
inline const QString Water2 = QStringLiteral("水费2");
inline const QString Water3 = QStringLiteral("水费3");
inline const QString Water4 = QStringLiteral("水费4");
inline const QString Water5 = QStringLiteral("水费5");
inline const QString Water6 = QStringLiteral("水费6");
inline const QString Custom1 = QStringLiteral("自定义费用1");
inline const QString Custom2 = QStringLiteral("自定义费用2");

inline constexpr int kCount = 8;
// The key of fee row 1..8; "" for any other row.
QString OfRow(int row);
// The fee row 1..8 of a key; 0 when the text is not a fee key.
int RowOf(const QString &key);
// The bill's amount column of a fee row: amt1..amt6, q_amt1, q_amt2.
QString AmountColumnOfRow(int row);
// A water fee's usage follows from its meter readings.
bool IsWater(const QString &key);
// A custom fee is billed by quantity and price; it has no readings.
bool IsCustom(const QString &key);
} // namespace FeeKey

// A bill's billstate, as stored.
enum class BillState {
    Pending = 0,   // 待审核
    Audited = 1,   // 已审核
    Voided = 2,    // 已作废
};
// The name of a stored billstate; "" for a digit that is no state.
QString BillStateName(int state);

// The header of a bill as composed (ss_sale). All values are the texts of
// the entry controls; amounts and digits are derived from the fee lines when
// the bill is saved.
struct Bill {
    int saleid = 0;             // 0 until the server has stored the bill
    QDate billdate;
    QString billcode;
    QString opname;
    QString companyno;
    QString companyname;
    QString linkman;
    QString phone;
    QString adr;
    QString zgname;
    QString kjname;
    QString skrname;
    QString skfsname;
    QString departmentname;
    QString remark;
    QString totalamt;           // the total as shown
    QString cnamt;              // the total in capitals as shown
};

// One detail line (ss_saledetail) with its numbers as texts.
struct BillLine {
    int saledetailid = 0;
    QString defaultname;        // the fee key
    QString name;               // the fee caption when saved
    QString lastqty, curqty, lostqty, qty, price, amt;
    QString remark;
    int printno = 0;
};

// The header's text columns in the order the save tests them, with their
// values in a bill.
struct BillTextColumn {
    const char *column;
    QString Bill::*member;
};
const std::array<BillTextColumn, 11> &BillPartyColumns();   // companyno .. remark
