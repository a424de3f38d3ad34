/*
 * Builds the SQL fragments and texts of a bill list and sends the state changes of its bills. A
 * load takes its fields from BillListFields and its WHERE from ComposeQuickQuery or a lone scope
 * clause, with BillRestrictions appended. HiddenBillValues turns a row read into the values kept
 * behind the columns. The state actions are constant records for SendBillStateChange; RefusalLine
 * and ExceptionLine word what went wrong.
 */
#include "BillQuery.h"

#include "core/DataFetch.h"
#include "core/ReplyText.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "core/ServerProxy.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <stdexcept>

// HiddenBillValues reads all six of these by name, so a field dropped here would be missing there.
QString BillBaseFields() { return QStringLiteral("saleid,billcode,printqty,opname,billstate,billtype"); }

QString BillListFields(const std::vector<ListColumnInfo> &columns)
{
    QString fields = BillBaseFields();
    for (const ListColumnInfo &c : columns)
        fields += QLatin1Char(',') + c.colname;
    return fields;
}

QStringList HiddenBillValues(const rpc::DataSet &rows)
{
    // The order is that of HiddenBillColumn; a value moved here must move there too.
    return {rows.text(QStringLiteral("billcode")),
            QString::number(rows.integer(QStringLiteral("saleid"))),
            QStringLiteral("0"),
            rows.text(QStringLiteral("opname")),
            QString::number(rows.integer(QStringLiteral("billstate"))),
            QString::number(rows.integer(QStringLiteral("printqty"))),
            QString::number(rows.integer(QStringLiteral("billtype")))};
}

int BillStateImage(int billState, int printQty)
{
    switch (billState) {
    case 0:
        return 0;
    case 2:
        return 3;
    case 1:
        return printQty >= 1 ? 1 : -1;
    default:
        return -1;
    }
}

const QStringList &QueryScopeCaptions()
{
    // A caption's position is the scope number QueryScopeClause switches on; the last, 5, reaches
    // its default branch.
    static const QStringList items{QStringLiteral("今日业务"),   QStringLiteral("本月业务"),   QStringLiteral("待审核业务"),
                                   QStringLiteral("已审核业务"), QStringLiteral("已作废业务"), QStringLiteral("全部业务")};
    return items;
}

const QStringList &QueryFieldCaptions()
{
    // The positions are field numbers: 0 to 11 follow the array in FieldClause, 13 falls through
    // to remark, 12 and 14 have their own constants. Inserting a caption shifts all that follow.
    static const QStringList items{
        QStringLiteral("按单据编号查询"), QStringLiteral("按开单日期查询"), QStringLiteral("按开单人查询"),
        QStringLiteral("按户号查询"),     QStringLiteral("按户名查询"),     QStringLiteral("按联系人查询"),
        QStringLiteral("按联系电话查询"), QStringLiteral("按地址查询"),     QStringLiteral("按主管查询"),
        QStringLiteral("按会计查询"),     QStringLiteral("按收款人查询"),   QStringLiteral("按收款方式查询"),
        QStringLiteral("按总金额查询"),   QStringLiteral("按备注查询"),     QStringLiteral("显示全部")};
    return items;
}

// Style 23 renders a date as yyyy-mm-dd, so the comparison is by day and ignores the time.
QString TodayBillsWhere() { return QStringLiteral("convert(nvarchar,a.billdate,23)=convert(nvarchar,getdate(),23)"); }

QString QueryScopeClause(int scope, bool appended)
{
    QString clause;
    switch (scope) {
    case 0:
        clause = TodayBillsWhere();
        break;
    case 1:
        clause = QStringLiteral("Year(billdate)=Year(getdate()) and Month(billdate)=Month(getdate())");
        break;
    case 2:
        clause = QStringLiteral("billstate=0");
        break;
    case 3:
        clause = QStringLiteral("billstate=1");
        break;
    case 4:
        clause = QStringLiteral("billstate=2");
        break;
    default:
        clause = QStringLiteral("saleid>0");
        break;
    }
    return appended ? QStringLiteral(" and ") + clause : clause;
}

namespace {

QString FieldClause(int field, const QString &k)
{
    static const char *const like[] = {"billcode", "billdate", "opname", "companyno", "companyname", "linkman", "phone",
                                       "adr",      "zgname",   "kjname", "skrname",   "skfsname"};
    // In '%%2%' only the middle %2 is a placeholder; the outer percent signs stay as LIKE
    // wildcards. The two-argument arg() fills both places in one pass, so a %1 inside the keyword
    // is left alone. Field 0 with 88 gives billcode like '%88%'.
    if (field == 0 || field == 1)
        return QStringLiteral(" %1 like '%%2%'").arg(QLatin1String(like[field]), k);
    if (field >= 2 && field <= 11)
        return QStringLiteral(" (%1 like '%%2%')").arg(QLatin1String(like[field]), k);
    if (field == kQueryFieldAmount)
        return QStringLiteral(" totalamt=") + k;
    return QStringLiteral(" (remark like '%") + k + QStringLiteral("%')");
}

} // namespace

QuickQuery ComposeQuickQuery(int field, int scope, const QString &keyword)
{
    const QString k = SqlQuote(keyword);
    QuickQuery q;
    // Tested first, so an empty keyword loads the whole scope for any field, 显示全部 included. The
    // 1=1 gives the scope's " and " something to follow.
    if (k.isEmpty()) {
        q.where = QStringLiteral(" 1=1");
    } else if (field == kQueryFieldShowAll) {
        q.kind = QuickQuery::Kind::Nothing;
        return q;
    } else {
        if (field == kQueryFieldAmount) {
            // Only a plain decimal number stands in the clause unquoted.
            bool ok = false;
            k.toDouble(&ok);
            static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
            if (!ok || !plain.match(k.trimmed()).hasMatch()) {
                q.kind = QuickQuery::Kind::NotNumber;
                return q;
            }
            q.where = QStringLiteral(" totalamt=") + k.trimmed();
        } else {
            q.where = FieldClause(field, k);
        }
    }
    // The other kinds have returned by now with an empty where, so a caller must look at kind
    // first. Amount 12.5 in scope 2 ends as totalamt=12.5 and billstate=0.
    q.where += QueryScopeClause(scope, true);
    return q;
}

QString BillRestrictions(const QString &role, const QString &rights, const QString &name, const QString &department)
{
    if (isAdministrator(role))
        return {};
    QString where;
    // With both rights the two clauses add up. The parentheses keep the ors from reaching into
    // earlier conditions, and the leading " and " means the result must follow an existing one.
    if (HasRight(Right::OwnBillsOnly, role, rights)) {
        const QString n = SqlQuote(name);
        where += QStringLiteral(" and (a.opname='%1' or a.zgname='%1' or a.kjname='%1' or a.skrname='%1')").arg(n);
    }
    if (HasRight(Right::OwnDepartmentOnly, role, rights))
        where += QStringLiteral(" and (departmentname='%1')").arg(SqlQuote(department));
    return where;
}

QString BillActionRefusal(const QString &action)
{
    return RightRefusalText(QStringLiteral("单据查询"), action);
}

QString OwnBillRefusal()
{
    return RefusalText(QStringLiteral("建议：请联系管理员在基础数据->员工资料->只允许修改自己的单中取消【修改】权限！"));
}

const BillStateOp &BillActionDelete()
{
    // The failure text brings its own colon because ExceptionLine puts it straight after the bill
    // number.
    static const BillStateOp a{QStringLiteral("删除"), Right::BillQueryDelete, QStringLiteral("0"), QStringLiteral("0"),
                               QStringLiteral("是否确定删除？"), QStringLiteral("：删除失败！"), true};
    return a;
}
const BillStateOp &BillActionAudit()
{
    // Audit and its reversal share kind 0, voiding and its reversal kind 1; op 1 applies the
    // state, op 2 takes it back.
    static const BillStateOp a{QStringLiteral("审核"), Right::BillQueryAudit, QStringLiteral("1"), QStringLiteral("0"),
                               QStringLiteral("是否确定审核？"), QStringLiteral("审核失败"), false};
    return a;
}
const BillStateOp &BillActionUnaudit()
{
    static const BillStateOp a{QStringLiteral("反审核"), Right::BillQueryUnaudit, QStringLiteral("2"), QStringLiteral("0"),
                               QStringLiteral("是否确定反审核？"), QStringLiteral("反审核失败"), false};
    return a;
}
const BillStateOp &BillActionVoid()
{
    static const BillStateOp a{QStringLiteral("作废"), Right::BillQueryVoid, QStringLiteral("1"), QStringLiteral("1"),
                               QStringLiteral("是否确定作废？"), QStringLiteral("作废失败"), false};
    return a;
}
const BillStateOp &BillActionUnvoid()
{
    static const BillStateOp a{QStringLiteral("反作废"), Right::BillQueryUnvoid, QStringLiteral("2"), QStringLiteral("1"),
                               QStringLiteral("是否确定反作废？"), QStringLiteral("反作废失败"), false};
    return a;
}

rpc::Result<QString> SendBillStateChange(const BillStateOp &action, int saleId)
{
    // All elements go out as strings: auditing sale 57 sends 0, 1, 0, 57 and the operator id of
    // the current session. A successful call may still carry a refusal in its text, so success
    // alone does not mean the bill changed.
    return WriteReplyText(Server().AA_NoPassDelBill(QJsonArray{QStringLiteral("0"), action.op, action.kind,
                                                               QString::number(saleId), QString::number(Session().OperatorId)}),
                          "AA_NoPassDelBill");
}

QString RefusalLine(const QString &billCode, const QString &reason)
{
    return billCode + QStringLiteral("：") + reason + QStringLiteral("\r\n");
}

QString ExceptionLine(const BillStateOp &action, const QString &billCode)
{
    return billCode + action.exceptionText + QStringLiteral("\r\n");
}
