#pragma once

#include "core/GridColumns.h"
#include "platform/rpc/DataSet.h"
#include "platform/rpc/Result.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace rpc {
class DataSet;
}

// The two bill reports (单据汇总 and 单据明细) over RE_AllReport: the
// conditions of their panel as a where fragment, the operator's
// restrictions, the bill-state and fee-item clauses, and the totals row the
// client adds below the server's rows. The summary names the bills a; the
// detail report names the bills b and their lines a.


// The refusal of 导出 in the report named by module (单据汇总, 单据明细).
QString ReportExportRefusal(const QString &module);

// What RE_AllReport computes: the five groupings of the summary (汇总类型,
// in the order of SummaryKindCaptions()) or the fee lines of the detail
// report. The value is the kind the server takes.
enum class ReportKind {
    ByCustomer = 0,
    BySupervisor = 1,
    ByAccountant = 2,
    ByPayee = 3,
    ByChargeType = 4,
    DetailLines = 20,
};
const QStringList &SummaryKindCaptions();
// The field each summary row is keyed by: companyno, zgname, kjname,
// skrname, skfsname.
QString SummaryKeyField(ReportKind kind);

// A date range condition of the panel.
struct ReportDateCondition {
    bool ticked = false;
    QDate from;
    QDate to;
};
// A text condition of the panel.
struct ReportTextCondition {
    bool ticked = false;
    QString text;
};

// The panel's conditions in the order their clauses are appended.
struct ReportConditions {
    ReportDateCondition billDate;   // 开单日期
    ReportDateCondition auditDate;  // 审核日期
    ReportDateCondition voidDate;   // 作废日期
    enum Text {
        BillCode = 0,   // 单据编号
        Issuer,         // 开单人
        Auditor,        // 审核人
        Voider,         // 作废人
        CompanyNo,      // 户号
        CompanyName,    // 户名
        Linkman,        // 联系人
        Address,        // 地址
        Payee,          // 收款人
        Department,     // 业务部门
        ChargeType,     // 收款方式
        TextCount
    };
    std::array<ReportTextCondition, TextCount> texts{};
};

// The WHERE of 查询: a ticked date range always adds its clause, a ticked
// text condition only when its text is not empty; texts pass through
// SqlQuote. alias is the bill's alias (a in the summary, b in the detail).
QString ReportConditionsWhere(const ReportConditions &conditions, const QString &alias);
// The 开单日期 clause alone, the WHERE of the first show.
QString ReportDateClause(const QString &field, const QDate &from, const QDate &to);

// The restrictions of an operator who is no administrator: own bills with
// 0101202, own department with 0101402; empty for administrators.
QString ReportRestrictions(const QString &alias, const QString &role, const QString &rights, const QString &name,
                           const QString &department);
// Voided bills only, or else audited bills only.
QString ReportStateClause(const QString &alias, bool voided);

// The eight fee items of the detail report, in list order.
const QStringList &ReportFeeItems();
// The fee-item clause of the ticked items; empty when none or all are ticked.
QString ReportFeeFilter(const QStringList &ticked);
// The detail report's fragment: where, a space, the fee filter and the
// non-zero amount clause.
QString DetailReportWhere(const QString &where, const QString &feeFilter);

// Sends RE_AllReport ["0", kind, where, ""] and hands back the rows,
// positioned on the first row, or the failure.
rpc::Result<rpc::DataSet> SendReport(ReportKind kind, const QString &where);

// The running sum of a totals cell in the general number text: the shortest
// decimal form with up to 15 significant digits.
QString AddToTotal(const QString &running, const QString &value);

// The totals row while the rows are read: "0" under every summed column,
// "-" under the others.
class ReportTotals
{
public:
    // summed[i]: whether column i is summed.
    explicit ReportTotals(std::vector<bool> summed);
    void add(int column, const QString &value);
    const QStringList &texts() const { return m_texts; }

private:
    std::vector<bool> m_summed;
    QStringList m_texts;
};
