/*
 * Builds the column lists and WHERE conditions for customer searches, the category tree, payment
 * reminders and unpaid customers; it returns SQL text and runs nothing. Keywords and level codes
 * pass through SqlQuote before they are placed between quotes. A category is matched by the start
 * of levelcode, which takes in the levels below it. Conditions written with the prefix "a." need a
 * query that gives its table that alias.
 */
#include "CustomerFilters.h"

#include "core/SqlQuote.h"

namespace {

// A null node and a node with a negative id both mean "no category"; id 0 counts as one.
bool isCategory(const CompanyTypeNode *node) { return node && node->id >= 0; }

QString like(const QString &column, const QString &k)
{
    // The key must already be escaped, since it is placed between the quotes as it comes.
    return column + QStringLiteral(" like '%") + k + QStringLiteral("%'");
}

QString fields(const QString &keys, const QStringList &columns)
{
    QString out = keys;
    for (const QString &c : columns)
        out += QLatin1Char(',') + c;
    return out;
}

} // namespace

QString CustomerListFields(const QStringList &columns)
{
    return fields(QStringLiteral("companyid,tablecode,companytypeid"), columns);
}

QString ReminderListFields(const QStringList &columns) { return fields(QStringLiteral("companyid,tablecode"), columns); }

QString CategorySuffix(const CompanyTypeNode *category)
{
    if (!isCategory(category))
        return QString();
    // Level code 01 gives like '01%', which matches 01 and 0102. The text opens with " and", so it
    // can only follow another condition.
    return QStringLiteral(" and a.levelcode like '") + SqlQuote(category->levelcode) + QStringLiteral("%'");
}

std::optional<QString> CustomerSearchWhere(CustomerSearchMode mode, const QString &keyword, const CompanyTypeNode *category)
{
    const QString k = SqlQuote(keyword);
    QString where;
    // The mode matters only with a keyword. Without one, " 1=1" gives the category suffix a
    // condition to follow, in ShowAll mode as well.
    if (k.isEmpty()) {
        where = QStringLiteral(" 1=1");
    } else {
        // The parentheses keep the "or" together; without them the category's "and" would bind to
        // the last comparison alone.
        const QString name = QStringLiteral(" (") + like(QStringLiteral("a.name"), k) + QStringLiteral(" or ") +
                             like(QStringLiteral("a.namecode"), k) + QLatin1Char(')');
        switch (mode) {
        case CustomerSearchMode::ByCode:
            where = QLatin1Char(' ') + like(QStringLiteral("a.tablecode"), k);
            break;
        case CustomerSearchMode::ByName:
            where = name;
            break;
        case CustomerSearchMode::ByLinkman:
            where = QLatin1Char(' ') + like(QStringLiteral("a.linkman"), k);
            break;
        case CustomerSearchMode::ByPhone:
            where = QStringLiteral(" (") + like(QStringLiteral("a.phone"), k) + QLatin1Char(')');
            break;
        case CustomerSearchMode::ByAddress:
            where = QLatin1Char(' ') + like(QStringLiteral("a.adr"), k) + QLatin1Char(' ');
            break;
        case CustomerSearchMode::Fuzzy:
            where = QStringLiteral(" (") + like(QStringLiteral("a.tablecode"), k) + QStringLiteral(" or ") + name +
                    QStringLiteral(" or ") + like(QStringLiteral("a.linkman"), k) + QStringLiteral(" or ") +
                    like(QStringLiteral("a.phone"), k) + QStringLiteral(" or ") + like(QStringLiteral("a.adr"), k) +
                    QLatin1Char(')');
            break;
        case CustomerSearchMode::ShowAll:
            // No value, as opposed to an empty text, tells the caller that this mode yields no
            // condition; the category is not applied.
            return std::nullopt;
        }
    }
    return where + CategorySuffix(category);
}

QString PickerSearchWhere(const QString &keyword, const CompanyTypeNode *category)
{
    const QString k = SqlQuote(keyword);
    // An empty keyword gives like '%%', which any non-NULL text matches. The columns are bare, but
    // a category adds a.levelcode, so the alias is needed then.
    QString where = QStringLiteral("1=1 and (") + like(QStringLiteral("tablecode"), k);
    for (const char *c : {"name", "namecode", "linkman", "phone", "remark", "adr"})
        where += QStringLiteral(" or ") + like(QString::fromLatin1(c), k);
    return where + QLatin1Char(')') + CategorySuffix(category);
}

QString CategoryClickWhere(const CompanyTypeNode &node)
{
    if (!isCategory(&node))
        return QStringLiteral("companyid>0");
    return QStringLiteral(" (levelcode like '") + SqlQuote(node.levelcode) + QStringLiteral("%')");
}

QString ShowAllWhere(const CompanyTypeNode *selected)
{
    // Without a category the condition is empty, so the caller must not put a bare "where" before
    // it.
    if (!isCategory(selected))
        return QString();
    return QStringLiteral("levelcode like '") + SqlQuote(selected->levelcode) + QStringLiteral("%'");
}

QString ReminderWhere(int daysAhead)
{
    // Whole days from today to the next payment; style 23 cuts the time off. With daysAhead 3 on
    // 10 May, 13 May counts 3 and is included, 14 May is not, and 9 May counts -1 and comes in as
    // overdue.
    const QString days = QStringLiteral("datediff(d,convert(nvarchar,getdate(),23),nextdate)");
    return QStringLiteral(" nextdate is not null and (") + days + QStringLiteral(" between 0 and ") +
           QString::number(daysAhead) + QStringLiteral(" or ") + days + QStringLiteral("<0)");
}

QString UnpaidWhere(UnpaidKind kind, const QDate &date)
{
    const QString d = date.toString(QStringLiteral("yyyy-MM-dd"));
    switch (kind) {
    case UnpaidKind::NeverPaid:
        return QStringLiteral(" newdate is null");
    case UnpaidKind::NotPaidSince:
        // A NULL newdate fails this comparison, so customers who never paid are left out; Either
        // adds them with its own test.
        return QStringLiteral(" newdate<='") + d + QLatin1Char('\'');
    case UnpaidKind::Either:
        break;
    }
    return QStringLiteral(" (newdate is null or newdate<='") + d + QStringLiteral("')");
}

// The first of the current month: 17 May gives 1 May.
QDate UnpaidDefaultDate(const QDate &today) { return QDate(today.year(), today.month(), 1); }
