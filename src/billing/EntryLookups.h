#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace localdb {
class LocalDb;
}

// The drop-down lists of bill entry and their defaults.
struct EntryLookups {
    QStringList supervisors;    // 主管
    QStringList accountants;    // 会计
    QStringList payees;         // 收款人
    QStringList chargeTypes;    // 收款方式
    QString defaultChargeType;  // the last one flagged default, in name order
    QStringList departments;    // 业务部门
    QStringList remarks;        // 备注 and the remark overlay
    QString defaultRemark;
    struct PrintStyle {
        int recId = 0;
        QString name;
    };
    std::vector<PrintStyle> printStyles;   // defaults first
};

// Reads every list; a list whose request fails stays empty with no default.
// print may be null (no print.db): no styles.
EntryLookups LoadEntryLookups(const localdb::LocalDb *print);
