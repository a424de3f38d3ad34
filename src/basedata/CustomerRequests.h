#pragma once

#include "CompanyRecord.h"

#include <QJsonArray>
#include <QString>
#include <optional>

// The writes of the customer editor and the customer list, as the texts
// AA_Insert2, AA_Update1 and AA_Delete1 carry. Texts enter through SqlQuote,
// numbers as NormalizedNumberText, ids as decimal integers only.

inline const QString kCustomerTable = QStringLiteral("aa_company");
inline const QString kCustomerKey = QStringLiteral("companyid");

// The box a failed check sends the focus to.
enum class CustomerField { Code, Name, CycleDays };

struct CustomerSaveStop {
    QString message;
    CustomerField focus;
};

// The checks before a save, in their order: the number (trimmed) on a
// modification, the name as typed, the day of the month of a kind other than
// FixedDays. None when the save may go on.
std::optional<CustomerSaveStop> CheckCustomerSave(const CompanyRecord &now, bool asModify);

// The column list and value list of a new customer. With an empty number
// (blanks count as empty) the columns end in tablecode, one more than the
// values: the server puts the number it makes there.
QString CustomerInsertColumns(const CompanyRecord &r);
QString CustomerInsertValues(const CompanyRecord &r);

// AA_Insert2 [table, columns, values, DuplicateWhere, "客户户号", key,
// "1" to number / "0", "1", operator id].
QJsonArray CustomerInsertRequest(const CompanyRecord &r, int operatorId);

// The SET list of the changed fields only, in the update's order; empty when
// nothing changed. The number is compared trimmed.
QString CustomerSetList(const CompanyRecord &loaded, const CompanyRecord &now);
// The number's test when the number changed, else one that matches no row.
QString CustomerDuplicateWhere(const CompanyRecord &loaded, const CompanyRecord &now);
// AA_Update1 [table, SET list, key test, DuplicateWhere, key test]; none when
// nothing changed (no request is sent).
std::optional<QJsonArray> CustomerUpdateRequest(int companyId, const CompanyRecord &loaded, const CompanyRecord &now);

// 更新客户类别: the picked category (0 or below: none) for one customer.
QJsonArray CustomerCategoryMoveRequest(int companyId, int pickedCategoryId);

// The key test of one customer, for AA_Delete1 and the read-back.
QString CustomerKeyWhere(int companyId);

// A key read from a list row: a decimal integer above 0, or none. Nothing
// else may reach a fragment.
std::optional<int> ParseRowId(const QString &text);
