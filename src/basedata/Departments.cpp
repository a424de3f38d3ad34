/*
 * Builds the insert and update arrays for rows of aa_department. Both put a test on the name
 * beside the data, so that a duplicate can be found, and the update takes its SET list from the
 * differences between the loaded and the current values.
 */
#include "Departments.h"

#include "BaseDataWrites.h"
#include "core/SqlQuote.h"

static QString nameTest(const QString &name)
{
    return QStringLiteral("name='") + SqlQuote(name) + QLatin1Char('\'');
}

QJsonArray DepartmentInsertRequest(const DepartmentValues &v)
{
    auto q = [](const QString &t) { return QLatin1Char('\'') + SqlQuote(t) + QLatin1Char('\''); };
    // The order must match the column text below, with remark before billmark, although the struct
    // declares them the other way round.
    const QString values = q(v.name) + QLatin1Char(',') + q(v.namecode) + QLatin1Char(',') + q(v.controller) +
                           QLatin1Char(',') + q(v.remark) + QLatin1Char(',') + q(v.billmark);
    return QJsonArray{QStringLiteral("aa_department"), QStringLiteral("name,namecode,controller,remark,billmark"), values,
                      nameTest(v.name), QStringLiteral("部门"), QStringLiteral("departmentid")};
}

QString DepartmentSetList(const DepartmentValues &loaded, const DepartmentValues &now)
{
    return ChangedSetList({{QStringLiteral("name"), loaded.name, now.name},
                           {QStringLiteral("namecode"), loaded.namecode, now.namecode},
                           {QStringLiteral("controller"), loaded.controller, now.controller},
                           {QStringLiteral("remark"), loaded.remark, now.remark},
                           {QStringLiteral("billmark"), loaded.billmark, now.billmark}});
}

QJsonArray DepartmentUpdateRequest(int id, const DepartmentValues &loaded, const DepartmentValues &now)
{
    const QString keyTest = QStringLiteral("departmentid=") + QString::number(id);
    // An unchanged name would match the department's own row, so a condition on negative ids takes
    // its place.
    const QString duplicate = now.name != loaded.name ? nameTest(now.name) : QStringLiteral("departmentid<0");
    // When nothing changed the array is still built, with an empty SET list; DepartmentSetList
    // tells a caller beforehand.
    return QJsonArray{QStringLiteral("aa_department"), DepartmentSetList(loaded, now), keyTest, duplicate, keyTest};
}
