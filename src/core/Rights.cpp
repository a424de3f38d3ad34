/*
 * Builds right codes, names their parts, decides whether an operator holds one and words the
 * refusal. The check for the logged-in operator takes role and rights from Session() and passes
 * them to the explicit form, where the role is tested before the list of codes.
 */
#include "Rights.h"

#include "SessionState.h"

#include <QStringView>

// Zero padding sets a least width, not a greatest: module 12 and action 4 give "0101204", but a
// module above 999 or an action above 99 would lengthen the code.
QString RightCode(int module, int action)
{
    return QStringLiteral("01%1%2").arg(module, 3, 10, QLatin1Char('0')).arg(action, 2, 10, QLatin1Char('0'));
}

QString RightCode(RightModule module, RightAction action)
{
    return RightCode(static_cast<int>(module), static_cast<int>(action));
}

QString RightModuleCaption(RightModule module)
{
    // The order must follow RightModule, whose values start at 1: BillQuery is 7 and reads
    // captions[6], "单据查询".
    static const char *const captions[kRightModuleCount] = {
        "系统字典", "客户分类", "客户目录", "部门目录", "员工目录", "单据录入",
        "单据查询", "单据汇总", "单据明细", "发送短信", "短信查询", "只允许浏览自己的单据",
        "只允许修改自己的单据", "只允许浏览自己部门的单据", "修改单据中的收款人", "修改单据中的业务部门", "修改单据编号"};
    const int row = static_cast<int>(module);
    return row >= 1 && row <= kRightModuleCount ? QString::fromUtf8(captions[row - 1]) : QString();
}

QString RightActionCaption(RightAction action)
{
    static const char *const captions[10] = {"浏览", "新增", "修改", "删除", "审核", "反审核", "作废", "反作废", "导出", "打印"};
    const int column = static_cast<int>(action);
    // Actions start at 2, so RightDelete (5) reads captions[3], "删除". A value outside the range
    // gives an empty string.
    return column >= RightBrowse && column <= RightPrint ? QString::fromUtf8(captions[column - RightBrowse]) : QString();
}

bool isAdministrator(const QString &role)
{
    return role.contains(QStringLiteral("管理员"));
}

bool isAdministrator()
{
    return isAdministrator(Session().OperatorRole);
}

bool HasRight(const QString &code)
{
    const SessionState &s = Session();
    return HasRight(code, s.OperatorRole, s.OperatorRights);
}

bool HasRight(const QString &code, const QString &role, const QString &rights)
{
    if (isAdministrator(role))
        return true;
    const QString wanted = code.trimmed();
    // Needed because a rights text such as "0100102," splits into a code and an empty entry, which
    // an empty code would otherwise match.
    if (wanted.isEmpty())
        return false;
    // Entries are trimmed as the wanted code is, so blanks around the commas do no harm.
    for (QStringView entry : QStringView(rights).split(QLatin1Char(',')))
        if (entry.trimmed() == wanted)
            return true;
    return false;
}

QString RefusalText(const QString &hint)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n") + hint;
}

QString RightRefusalText(const QString &module, const QString &action)
{
    return RefusalText(QStringLiteral("建议：请联系管理员在基础数据->员工资料->") + module + QStringLiteral("中添加【") + action +
                       QStringLiteral("】权限！"));
}

QString AdministratorRefusalText()
{
    return RefusalText(QStringLiteral("建议：请在基础数据->员工目录->员工资料中增加管理员权限！"));
}
