#pragma once

#include <QJsonArray>
#include <QString>

// A row of aa_department as the department editor shows it.
struct DepartmentValues {
    QString name;
    QString namecode;
    QString controller;
    QString billmark;
    QString remark;
    bool operator==(const DepartmentValues &) const = default;
};

// AA_Insert1 [aa_department, columns, values, DuplicateWhere, 部门, departmentid].
QJsonArray DepartmentInsertRequest(const DepartmentValues &v);
// The SET list of the changed fields (name, namecode, controller, remark,
// billmark); empty when nothing changed.
QString DepartmentSetList(const DepartmentValues &loaded, const DepartmentValues &now);
// AA_Update1 [aa_department, SET list, key test, DuplicateWhere, key test].
QJsonArray DepartmentUpdateRequest(int id, const DepartmentValues &loaded, const DepartmentValues &now);
