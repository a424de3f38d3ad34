#pragma once

#include "core/CategoryTree.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// The WHERE fragments of the customer lists over "v_aa_company a": the
// customer list's seven search modes and its category tree, the picker's
// search, the payment reminders and the unpaid-customer conditions. Keywords
// and level codes enter with their quotes doubled; the category of a node
// that is null or the root 全部 (id below 0) adds no filter.

inline const QString kCustomerView = QStringLiteral("v_aa_company a");
inline const QString kCustomerOrder = QStringLiteral("companyid asc");
inline const QString kReminderOrder = QStringLiteral("nextdate asc");

// The field list of the customer list: its three hidden keys, then the
// configured columns; the reminders have two hidden keys.
QString CustomerListFields(const QStringList &columns);
QString ReminderListFields(const QStringList &columns);

// The items of 字段名 in their order.
enum class CustomerSearchMode { ByCode, ByName, ByLinkman, ByPhone, ByAddress, Fuzzy, ShowAll };

// 查询 in the customer list: " 1=1" for an empty keyword whatever the mode;
// none for 显示全部 with a keyword (the search does nothing).
std::optional<QString> CustomerSearchWhere(CustomerSearchMode mode, const QString &keyword, const CompanyTypeNode *category);
// 查询 in the customer picker: every text column, then the category.
QString PickerSearchWhere(const QString &keyword, const CompanyTypeNode *category);

// A click on a node of the tree; the root lists every customer.
QString CategoryClickWhere(const CompanyTypeNode &node);
// 显示全部 chosen in 字段名: the category of the selected node, or "".
QString ShowAllWhere(const CompanyTypeNode *selected);
// " and a.levelcode like 'lc%'" for a category; "" for none or the root.
QString CategorySuffix(const CompanyTypeNode *category);

// The due customers: a next date from today up to daysAhead days ahead, or
// already past (whole days of the server's date).
QString ReminderWhere(int daysAhead);

// The three items of 未交费类型.
enum class UnpaidKind { NeverPaid, NotPaidSince, Either };
// The condition on the latest payment, with the date as 'yyyy-MM-dd'.
QString UnpaidWhere(UnpaidKind kind, const QDate &date);
// What the dialog starts with: the first day of the month of today.
QDate UnpaidDefaultDate(const QDate &today);
