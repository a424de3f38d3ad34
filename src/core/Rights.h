#pragma once

#include <QString>

// Right codes are "01" + a 3-digit module (the row of the rights matrix) + a
// 2-digit action.
enum RightAction : int {
    RightBrowse = 2,     // 浏览
    RightAdd = 3,        // 新增
    RightModify = 4,     // 修改
    RightDelete = 5,     // 删除
    RightAudit = 6,      // 审核
    RightUnaudit = 7,    // 反审核
    RightVoid = 8,       // 作废
    RightUnvoid = 9,     // 反作废
    RightExport = 10,    // 导出
    RightPrint = 11,     // 打印
};

// "01" + module as 3 digits + action as 2 digits, e.g. RightCode(7, 2) = "0100702".
QString RightCode(int module, int action);

// True when the operator's role contains "管理员" or the code is one of the
// operator's granted codes (Session().OperatorRole and OperatorRights).
bool HasRight(const QString &code);

// The same check on explicit values. The rights text lists the granted codes
// separated by commas; a code matches only a whole entry, never the end of
// one code joined to the start of the next. An empty code never matches.
bool HasRight(const QString &code, const QString &role, const QString &rights);
