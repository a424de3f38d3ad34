#pragma once

#include "core/GridColumns.h"
#include "platform/rpc/Result.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace rpc {
class DataSet;
}

// The bill query's requests over the bill view v_ss_sale (alias a): the
// fields it asks for, the quick query's conditions, the operator's
// restrictions and what each list row keeps behind its columns.

inline const QString kBillView = QStringLiteral("v_ss_sale a");
inline const QString kBillOrder = QStringLiteral("saleid desc");
inline const QString kBillCountOrder = QStringLiteral("saleid asc");

// The fixed fields every bill row is read with, before the configured columns.
QString BillBaseFields();
// BillBaseFields() followed by "," + colname of each column.
QString BillListFields(const std::vector<ListColumnInfo> &columns);

// The hidden sub-items of a bill row, directly after the configured columns
// (sub-item N-1 on, N the number of columns).
enum HiddenBillColumn {
    HiddenBillCode = 0,   // N-1
    HiddenSaleId,         // N
    HiddenZero,           // N+1, always "0"
    HiddenOpName,         // N+2
    HiddenBillState,      // N+3
    HiddenPrintQty,       // N+4
    HiddenBillType,       // N+5
    HiddenBillColumnCount
};
// The seven values of the current row of a bill dataset.
QStringList HiddenBillValues(const rpc::DataSet &rows);

// The row image of a bill: 0 pending, 3 voided, 1 audited and printed, -1
// audited and not printed yet (and any other state).
int BillStateImage(int billState, int printQty);

// The quick query's scope (查询范围) and field (字段名) items.
const QStringList &QueryScopeCaptions();
const QStringList &QueryFieldCaptions();
constexpr int kQueryFieldAmount = 12;    // 按总金额查询
constexpr int kQueryFieldShowAll = 14;   // 显示全部
// The scope's clause, alone (after a change of scope) or appended (with the
// leading " and ") after a quick query.
QString QueryScopeClause(int scope, bool appended);
// The WHERE of today's bills, the window's first query.
QString TodayBillsWhere();

// What 查询 does with the keyword.
struct QuickQuery {
    enum class Kind {
        Load,        // where is the list's new WHERE
        NotNumber,   // 按总金额查询 with a keyword that is no number: refuse
        Nothing,     // 显示全部 with a keyword: nothing at all
    };
    Kind kind = Kind::Load;
    QString where;
};
QuickQuery ComposeQuickQuery(int field, int scope, const QString &keyword);
inline const QString kAmountNotNumber = QStringLiteral("总金额应为数字，请重新输入！");

// The clauses added to the WHERE at fetch time for an operator who is no
// administrator: own bills with 0101202, own department with 0101402.
QString BillRestrictions(const QString &role, const QString &rights, const QString &name, const QString &department);

// The rights and refusal texts of the window's actions.
// "操作被阻止！...单据查询中添加【<action>】权限！"
QString BillActionRefusal(const QString &action);
QString OwnBillRefusal();
inline const QString kModifyPrintedQuestion = QStringLiteral("单据已被打印，是否确定再次修改？");

// The five state actions through AA_NoPassDelBill.
struct BillStateOp {
    QString name;            // 删除, 审核 ...
    QString right;
    QString op;
    QString kind;
    QString question;
    QString exceptionText;   // the failure line's text after the bill number when the call fails
    bool removesRows = false;
};
const BillStateOp &BillActionDelete();
const BillStateOp &BillActionAudit();
const BillStateOp &BillActionUnaudit();
const BillStateOp &BillActionVoid();
const BillStateOp &BillActionUnvoid();

// Sends ["0", op, kind, saleid, OperatorId] and answers the reply's element
// 0 ("" when the server did it, else its reason) or the failed call; a reply
// without that text is a failure.
rpc::Result<QString> SendBillStateChange(const BillStateOp &action, int saleId);

// The failure line of one bill: billcode + "：" + reason for a refusal.
QString RefusalLine(const QString &billCode, const QString &reason);
// ... and for a failed call.
QString ExceptionLine(const BillStateOp &action, const QString &billCode);
