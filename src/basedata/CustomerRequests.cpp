/*
 * Builds the column, value, SET and condition texts for adding, changing and moving customers, and
 * checks a record before it is saved. Inserts and updates both format values through sqlValue, so
 * a column is written the same way in either. The column list and the value list of an insert walk
 * the same insertOrder, which keeps each value under its column. An update compares the loaded
 * record with the current one and gives no request when they agree.
 */
#include "CustomerRequests.h"

#include "core/SqlQuote.h"

namespace {

QString quoted(const QString &text) { return QLatin1Char('\'') + SqlQuote(text) + QLatin1Char('\''); }

// The value of one column as a request writes it.
QString sqlValue(const CompanyRecord &r, const QString &column)
{
    // Built once, as this runs for each column of each request. Number columns leave here without
    // quotes, so they must be caught before the quoted fallback at the end.
    static const QStringList numbers = CompanyNumberColumns();
    if (numbers.contains(column))
        return NormalizedNumberText(CompanyNumberText(r, column));
    // Zero or a negative id means no category and is stored as NULL, the same rule
    // CustomerCategoryMoveRequest follows.
    if (column == QLatin1String("companytypeid"))
        return r.companyTypeId > 0 ? QString::number(r.companyTypeId) : QStringLiteral("NULL");
    if (column == QLatin1String("chargetype"))
        return QString::number(r.chargeType);
    // An empty date has to become NULL, since quoting it would send '' to a date column.
    if (column == QLatin1String("nextdate"))
        return r.nextDate.isEmpty() ? QStringLiteral("NULL") : quoted(r.nextDate);
    // Trimmed here so that the stored number equals the one CustomerInsertRequest puts in its
    // duplicate test.
    if (column == QLatin1String("tablecode"))
        return quoted(r.tablecode.trimmed());
    return quoted(CompanyFieldText(r, column));
}

// Every column of an insert but the number, in the insert's order.
const QStringList &insertOrder()
{
    // The loop groups by index: s_curqty1, s_lostqty1, s_price1, then s_curqty2 and so on to 6. A
    // column added here reaches both insert lists, but sqlValue must be able to format it.
    static const QStringList columns = [] {
        QStringList c{"name", "namecode", "linkman", "phone", "adr", "remark"};
        for (int i = 1; i <= 6; ++i)
            c << QStringLiteral("s_curqty%1").arg(i) << QStringLiteral("s_lostqty%1").arg(i) << QStringLiteral("s_price%1").arg(i);
        c << "chargetype" << "cycledays" << "nextdate" << "companytypeid" << "idcard" << "q_qty1" << "q_price1" << "q_qty2"
          << "q_price2";
        return c;
    }();
    return columns;
}

QString numberTest(const QString &code) { return QStringLiteral("tablecode=") + quoted(code); }

// Accepts one or two plain digits up to 31, so "0", "07" and "31" pass while "", "32", "-1" and "
// 5" fail. The length limit also keeps toInt clear of overflow.
bool isDayOfMonth(const QString &text)
{
    if (text.isEmpty() || text.size() > 2)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return text.toInt() <= 31;
}

} // namespace

std::optional<CustomerSaveStop> CheckCustomerSave(const CompanyRecord &now, bool asModify)
{
    if (asModify && now.tablecode.trimmed().isEmpty())
        return CustomerSaveStop{QStringLiteral("客户户号不能为空！"), CustomerField::Code};
    if (now.name.isEmpty())
        return CustomerSaveStop{QStringLiteral("户名不能为空！"), CustomerField::Name};
    // FixedDays skips this test, so 45 is stopped for the other kinds but not for that one.
    if (now.chargeType != static_cast<int>(PaymentCycleKind::FixedDays) && !isDayOfMonth(now.cycleDays))
        return CustomerSaveStop{QStringLiteral("天数/日期请填写0至31之间的整数！"), CustomerField::CycleDays};
    return std::nullopt;
}

QString CustomerInsertColumns(const CompanyRecord &r)
{
    // With number "A1" the list starts with tablecode and the values start with 'A1'. With a blank
    // number tablecode moves to the end, where it has no value and so cannot shift the others.
    const bool numbered = !r.tablecode.trimmed().isEmpty();
    QStringList c;
    if (numbered)
        c << QStringLiteral("tablecode");
    c += insertOrder();
    if (!numbered)
        c << QStringLiteral("tablecode");
    return c.join(QLatin1Char(','));
}

QString CustomerInsertValues(const CompanyRecord &r)
{
    QStringList v;
    if (!r.tablecode.trimmed().isEmpty())
        v << sqlValue(r, QStringLiteral("tablecode"));
    for (const QString &c : insertOrder())
        v << sqlValue(r, c);
    return v.join(QLatin1Char(','));
}

QJsonArray CustomerInsertRequest(const CompanyRecord &r, int operatorId)
{
    // The same trimmed number decides the duplicate test and the numbering flag, in step with the
    // two lists, which trim for themselves.
    const QString code = r.tablecode.trimmed();
    return QJsonArray{kCustomerTable,
                      CustomerInsertColumns(r),
                      CustomerInsertValues(r),
                      numberTest(code),
                      QStringLiteral("客户户号"),
                      kCustomerKey,
                      code.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"),
                      QStringLiteral("1"),
                      QString::number(operatorId)};
}

QString CustomerSetList(const CompanyRecord &loaded, const CompanyRecord &now)
{
    // Works on a copy so that blanks typed around the number neither count as a change nor get
    // written.
    CompanyRecord trimmed = now;
    trimmed.tablecode = now.tablecode.trimmed();
    QStringList set;
    for (const QString &c : ChangedCompanyColumns(loaded, trimmed))
        set << c + QLatin1Char('=') + sqlValue(trimmed, c);
    return set.join(QLatin1Char(','));
}

QString CustomerDuplicateWhere(const CompanyRecord &loaded, const CompanyRecord &now)
{
    const QString code = now.tablecode.trimmed();
    // An unchanged number would match the customer's own row, so the test is swapped for one on
    // negative keys, which row ids, being above 0, never meet.
    return code != loaded.tablecode ? numberTest(code) : QStringLiteral("companyid<0");
}

std::optional<QJsonArray> CustomerUpdateRequest(int companyId, const CompanyRecord &loaded, const CompanyRecord &now)
{
    const QString set = CustomerSetList(loaded, now);
    if (set.isEmpty())
        return std::nullopt;
    const QString key = CustomerKeyWhere(companyId);
    return QJsonArray{kCustomerTable, set, key, CustomerDuplicateWhere(loaded, now), key};
}

QJsonArray CustomerCategoryMoveRequest(int companyId, int pickedCategoryId)
{
    const QString key = CustomerKeyWhere(companyId);
    const QString set = pickedCategoryId > 0 ? QStringLiteral("companytypeid=") + QString::number(pickedCategoryId)
                                             : QStringLiteral("companytypeid=null");
    // No number changes in a move, so the duplicate test is again one that matches no customer.
    return QJsonArray{kCustomerTable, set, key, QStringLiteral("companyid=0"), key};
}

QString CustomerKeyWhere(int companyId) { return QStringLiteral("companyid=") + QString::number(companyId); }

std::optional<int> ParseRowId(const QString &text)
{
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    // Checked digit by digit because toInt alone would also take a sign or surrounding blanks.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    // Ten digits can still exceed an int: "2147483647" is accepted, "2147483648" clears ok and
    // gives none.
    const int id = text.toInt(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}
