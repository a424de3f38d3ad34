#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The conditions of 高级查询 and the one WHERE fragment over v_ss_sale
// (alias a) they make.

// The three date ranges, in the order they enter the fragment.
enum QueryDateRange { RangeBillDate = 0, RangeAuditDate, RangeVoidDate, QueryDateRangeCount };

// The text conditions, in the order they enter the fragment.
enum QueryTextCondition {
    CondBillCode = 0,   // 单据编号
    CondIssuer,         // 开单人
    CondAuditor,        // 审核人
    CondVoider,         // 作废人
    CondCompanyNo,      // 户号
    CondCompanyName,    // 户名
    CondLinkman,        // 联系人
    CondAddress,        // 地址
    CondPayee,          // 收款人
    CondDepartment,     // 业务部门
    CondPaymentMethod,  // 收款方式
    CondManager,        // 主管
    CondAccountant,     // 会计
    QueryTextConditionCount
};

// 单据状态 items: 全部业务, 待审核业务, 已审核业务, 已作废业务.
const QStringList &AdvancedQueryStateCaptions();

struct AdvancedQueryConditions {
    struct Range {
        bool ticked = false;
        QDate from;
        QDate to;
    };
    struct Text {
        bool ticked = false;
        QString text;
    };
    std::array<Range, QueryDateRangeCount> ranges;
    std::array<Text, QueryTextConditionCount> texts;
    bool stateTicked = true;
    int state = 0;   // index into AdvancedQueryStateCaptions()

    // As the dialog opens on the given day: 开单日期 ticked, every range
    // from the first of the month to the day, 单据状态 ticked on 全部业务.
    static AdvancedQueryConditions Defaults(const QDate &today);
};

// " 1=1 " and the fragment of every ticked condition: each range with its two
// dates as yyyy-mm-dd, each text condition whose text is not empty with the
// text through SqlQuote, then the bill state.
QString ComposeAdvancedQueryWhere(const AdvancedQueryConditions &conditions);

// Where a drop-down list of the dialog is filled from: the one field of
// each row of table in the order given.
struct ConditionSource {
    QString table;
    QString field;
    QString order;
    QString where;
};
// The source of a text condition's list; nullopt for the plain edits
// (单据编号, 联系人, 地址).
std::optional<ConditionSource> SourceOf(QueryTextCondition condition);
// The items of a source, read with FetchDataSet ("0", page 1); nullopt when
// the read failed.
std::optional<QStringList> ReadConditionItems(const ConditionSource &source);
