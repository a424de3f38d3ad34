#include "Rights.h"

#include "SessionState.h"

#include <QStringView>

QString RightCode(int module, int action)
{
    return QStringLiteral("01%1%2").arg(module, 3, 10, QLatin1Char('0')).arg(action, 2, 10, QLatin1Char('0'));
}

bool HasRight(const QString &code)
{
    const SessionState &s = Session();
    return HasRight(code, s.OperatorRole, s.OperatorRights);
}

bool HasRight(const QString &code, const QString &role, const QString &rights)
{
    if (role.contains(QStringLiteral("管理员")))
        return true;
    const QString wanted = code.trimmed();
    if (wanted.isEmpty())
        return false;
    for (QStringView entry : QStringView(rights).split(QLatin1Char(',')))
        if (entry.trimmed() == wanted)
            return true;
    return false;
}
