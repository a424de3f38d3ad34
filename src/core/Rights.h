#pragma once

#include <QString>

// Right codes are "01" + a 3-digit module (the row of the rights matrix) + a
// 2-digit action. The codes are stored data (xt_authoritydetail) and must
// keep their digits; code names them through the catalog below.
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

// The seventeen rows of the rights matrix, numbered as the codes number them.
enum class RightModule : int {
    Dictionary = 1,            // 系统字典
    CustomerCategories = 2,    // 客户分类
    Customers = 3,             // 客户目录
    Departments = 4,           // 部门目录
    Staff = 5,                 // 员工目录
    BillEntry = 6,             // 单据录入
    BillQuery = 7,             // 单据查询
    BillSummary = 8,           // 单据汇总
    BillDetail = 9,            // 单据明细
    SmsSend = 10,              // 发送短信
    SmsQuery = 11,             // 短信查询
    OwnBillsOnly = 12,         // 只允许浏览自己的单据
    ModifyOwnBillsOnly = 13,   // 只允许修改自己的单据
    OwnDepartmentOnly = 14,    // 只允许浏览自己部门的单据
    ChangePayee = 15,          // 修改单据中的收款人
    ChangeDepartment = 16,     // 修改单据中的业务部门
    ChangeBillNumber = 17,     // 修改单据编号
};
inline constexpr int kRightModuleCount = 17;

// "01" + module as 3 digits + action as 2 digits, e.g. RightCode(7, 2) = "0100702".
QString RightCode(int module, int action);
QString RightCode(RightModule module, RightAction action);

// The caption of a module row ("单据查询") and of an action column ("删除").
QString RightModuleCaption(RightModule module);
QString RightActionCaption(RightAction action);

// The codes that code checks, by what they allow.
namespace Right {
inline const QString DictionaryBrowse = QStringLiteral("0100102");
inline const QString DictionaryAdd = QStringLiteral("0100103");
inline const QString DictionaryModify = QStringLiteral("0100104");
inline const QString DictionaryDelete = QStringLiteral("0100105");
inline const QString DictionaryExport = QStringLiteral("0100110");
inline const QString CategoriesBrowse = QStringLiteral("0100202");
inline const QString CategoriesAdd = QStringLiteral("0100203");
inline const QString CategoriesModify = QStringLiteral("0100204");
inline const QString CategoriesDelete = QStringLiteral("0100205");
inline const QString CustomersBrowse = QStringLiteral("0100302");
inline const QString CustomersAdd = QStringLiteral("0100303");
inline const QString CustomersModify = QStringLiteral("0100304");
inline const QString CustomersDelete = QStringLiteral("0100305");
inline const QString CustomersExport = QStringLiteral("0100310");
inline const QString DepartmentsBrowse = QStringLiteral("0100402");
inline const QString DepartmentsAdd = QStringLiteral("0100403");
inline const QString DepartmentsModify = QStringLiteral("0100404");
inline const QString DepartmentsDelete = QStringLiteral("0100405");
inline const QString DepartmentsExport = QStringLiteral("0100410");
inline const QString StaffBrowse = QStringLiteral("0100502");
inline const QString StaffAdd = QStringLiteral("0100503");
inline const QString StaffModify = QStringLiteral("0100504");
inline const QString StaffDelete = QStringLiteral("0100505");
inline const QString StaffExport = QStringLiteral("0100510");
inline const QString BillEntryAdd = QStringLiteral("0100603");
inline const QString BillEntryPrint = QStringLiteral("0100611");
inline const QString BillQueryBrowse = QStringLiteral("0100702");
inline const QString BillQuerySms = QStringLiteral("0100703");
inline const QString BillQueryModify = QStringLiteral("0100704");
inline const QString BillQueryDelete = QStringLiteral("0100705");
inline const QString BillQueryAudit = QStringLiteral("0100706");
inline const QString BillQueryUnaudit = QStringLiteral("0100707");
inline const QString BillQueryVoid = QStringLiteral("0100708");
inline const QString BillQueryUnvoid = QStringLiteral("0100709");
inline const QString BillQueryExport = QStringLiteral("0100710");
inline const QString BillQueryPrint = QStringLiteral("0100711");
inline const QString BillSummaryBrowse = QStringLiteral("0100802");
inline const QString BillSummaryExport = QStringLiteral("0100810");
inline const QString BillDetailBrowse = QStringLiteral("0100902");
inline const QString BillDetailExport = QStringLiteral("0100910");
inline const QString SmsSendBrowse = QStringLiteral("0101002");
inline const QString SmsSendAdd = QStringLiteral("0101003");
inline const QString SmsQueryBrowse = QStringLiteral("0101102");
inline const QString SmsQueryDelete = QStringLiteral("0101105");
inline const QString SmsQueryExport = QStringLiteral("0101110");
inline const QString OwnBillsOnly = QStringLiteral("0101202");
inline const QString ModifyOwnBillsOnly = QStringLiteral("0101304");
inline const QString OwnDepartmentOnly = QStringLiteral("0101402");
inline const QString ChangePayee = QStringLiteral("0101504");
inline const QString ChangeDepartment = QStringLiteral("0101604");
inline const QString ChangeBillNumber = QStringLiteral("0101704");
} // namespace Right

// An operator whose role names 管理员 (also "主管/管理员") holds every right.
bool isAdministrator(const QString &role);
// The same for the logged-in operator (Session().OperatorRole).
bool isAdministrator();

// True when the operator is an administrator or the code is one of the
// operator's granted codes (Session().OperatorRole and OperatorRights).
bool HasRight(const QString &code);

// The same check on explicit values. The rights text lists the granted codes
// separated by commas; a code matches only a whole entry, never the end of
// one code joined to the start of the next. An empty code never matches.
bool HasRight(const QString &code, const QString &role, const QString &rights);

// The refusals shown when a check fails: with the hint that names where the
// right is added, "操作被阻止！\r\n原因：您没有此项权限！\r\n" + hint.
QString RefusalText(const QString &hint);
// "…建议：请联系管理员在基础数据->员工资料->" + module + "中添加【" + action + "】权限！"
QString RightRefusalText(const QString &module, const QString &action);
// "…建议：请在基础数据->员工目录->员工资料中增加管理员权限！"
QString AdministratorRefusalText();
