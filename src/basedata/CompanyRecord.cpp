/*
 * Reads a customer row into a CompanyRecord, finds its fields by column name and lists the columns
 * an edit changed. ChangedCompanyColumns walks updateOrder over the loaded and the current record
 * and picks the comparison by column: integers, numbers by value, or exact text. A new column must
 * therefore be added to updateOrder and to the lookup of its kind, or its change goes unnoticed.
 */
#include "CompanyRecord.h"

#include "core/NumberText.h"
#include "core/SessionState.h"

#include <QHash>

namespace {

// The update's order of every column the editor writes.
const QStringList &updateOrder()
{
    // Built once, on first use. The result of ChangedCompanyColumns follows this order, which
    // differs from CompanyNumberColumns: cycledays comes last here, after the date and the kind.
    static const QStringList columns = [] {
        QStringList c{"tablecode", "name", "namecode", "companytypeid", "linkman", "idcard", "phone", "adr", "remark"};
        for (int i = 1; i <= 6; ++i)
            c << QStringLiteral("s_curqty%1").arg(i) << QStringLiteral("s_lostqty%1").arg(i) << QStringLiteral("s_price%1").arg(i);
        c << "q_qty1" << "q_price1" << "q_qty2" << "q_price2" << "nextdate" << "chargetype" << "cycledays";
        return c;
    }();
    return columns;
}

// Two number texts differ as numbers; a text that is none differs from any
// other text.
bool numbersDiffer(const QString &loaded, const QString &now)
{
    // Both sides are cleaned first, so "" equals "0" and " 1.50 " equals "1.5". If either is still
    // no number, the texts decide: "abc" against "0" is a change.
    const QString a = MeantNumberText(loaded), b = MeantNumberText(now);
    double x = 0, y = 0;
    if (ParsePlainNumber(a, &x) && ParsePlainNumber(b, &y))
        return x != y;
    return a != b;
}

} // namespace

std::optional<PaymentCycleKind> PaymentCycleKindOf(int digit)
{
    // The range is tested before the cast, so -1 and 16 give no kind instead of an enum value
    // without a name.
    if (digit < 0 || digit >= kPaymentCycleKindCount)
        return std::nullopt;
    return static_cast<PaymentCycleKind>(digit);
}

QString PaymentCycleCaption(PaymentCycleKind kind)
{
    // The digit is the index into the names, so the enum and that list must keep the same order.
    return PaymentCycleNames().value(static_cast<int>(kind));
}

CompanyRecord CompanyRecordFromRow(const rpc::DataSet &rows, int row)
{
    auto text = [&](const char *column) {
        const QVariant v = rows.value(row, QString::fromLatin1(column));
        // NULL becomes an empty text. For the integer fields toInt then gives 0, which is "no
        // category" for companytypeid; a NULL quantity stays "" and is later compared as 0.
        return v.isNull() ? QString() : v.toString();
    };
    CompanyRecord r;
    r.companyId = text("companyid").toInt();
    r.tablecode = text("tablecode");
    r.name = text("name");
    r.namecode = text("namecode");
    r.companyTypeId = text("companytypeid").toInt();
    r.linkman = text("linkman");
    r.idcard = text("idcard");
    r.phone = text("phone");
    r.adr = text("adr");
    r.remark = text("remark");
    for (int i = 0; i < 6; ++i) {
        // The arrays count from 0 and the columns from 1: curQty[0] holds s_curqty1.
        r.curQty[i] = text(QStringLiteral("s_curqty%1").arg(i + 1).toLatin1());
        r.lostQty[i] = text(QStringLiteral("s_lostqty%1").arg(i + 1).toLatin1());
        r.price[i] = text(QStringLiteral("s_price%1").arg(i + 1).toLatin1());
    }
    r.customQty1 = text("q_qty1");
    r.customPrice1 = text("q_price1");
    r.customQty2 = text("q_qty2");
    r.customPrice2 = text("q_price2");
    r.chargeType = text("chargetype").toInt();
    r.cycleDays = text("cycledays");
    // Ten characters are the date part: "2024-05-01 00:00:00" is kept as "2024-05-01", and an
    // empty text stays empty.
    r.nextDate = text("nextdate").left(10);
    r.companyTypeName = text("by_companytype");
    r.levelcode = text("levelcode");
    r.chargeTypeCaption = text("by_chargetype");
    r.newDate = text("newdate").left(10);
    return r;
}

QStringList CompanyNumberColumns()
{
    QStringList c;
    for (int i = 1; i <= 6; ++i)
        c << QStringLiteral("s_curqty%1").arg(i) << QStringLiteral("s_lostqty%1").arg(i) << QStringLiteral("s_price%1").arg(i);
    c << "q_qty1" << "q_price1" << "q_qty2" << "q_price2" << "cycledays";
    return c;
}

QString CompanyNumberText(const CompanyRecord &r, const QString &column)
{
    if (column == QLatin1String("q_qty1"))
        return r.customQty1;
    if (column == QLatin1String("q_price1"))
        return r.customPrice1;
    if (column == QLatin1String("q_qty2"))
        return r.customQty2;
    if (column == QLatin1String("q_price2"))
        return r.customPrice2;
    if (column == QLatin1String("cycledays"))
        return r.cycleDays;
    // The numbered columns are matched by building each name in turn; a column that fits none of
    // them falls through to the empty text.
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i + 1);
        if (column == QLatin1String("s_curqty") + n)
            return r.curQty[i];
        if (column == QLatin1String("s_lostqty") + n)
            return r.lostQty[i];
        if (column == QLatin1String("s_price") + n)
            return r.price[i];
    }
    return QString();
}

QString CompanyFieldText(const CompanyRecord &r, const QString &column)
{
    // Maps a column to the record member holding its text. Columns not listed go on to
    // CompanyNumberText, so a new text column needs an entry here or it reads as "".
    static const QHash<QString, QString CompanyRecord::*> texts{
        {"tablecode", &CompanyRecord::tablecode}, {"name", &CompanyRecord::name},     {"namecode", &CompanyRecord::namecode},
        {"linkman", &CompanyRecord::linkman},     {"idcard", &CompanyRecord::idcard}, {"phone", &CompanyRecord::phone},
        {"adr", &CompanyRecord::adr},             {"remark", &CompanyRecord::remark}, {"nextdate", &CompanyRecord::nextDate}};
    const auto it = texts.constFind(column);
    return it != texts.constEnd() ? r.*(it.value()) : CompanyNumberText(r, column);
}

QString NormalizedNumberText(const QString &text)
{
    // The parsed value serves only the test; the text itself is returned, so "1.50" keeps its zero
    // while "-5" and "abc" become "0".
    double v = 0;
    // Only a plain decimal goes into a request unquoted.
    if (!ParsePlainNumber(text, &v) || v < 0)
        return QStringLiteral("0");
    return text;
}

QString MeantNumberText(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("0");
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    // "+12.5" comes back as "12.5", but a text that fails the test is returned untouched, with its
    // blanks and sign, so the user's own input can be shown.
    return ParsePlainNumber(t, nullptr) ? t : text;
}

QStringList ChangedCompanyColumns(const CompanyRecord &loaded, const CompanyRecord &now)
{
    static const QStringList numbers = CompanyNumberColumns();
    QStringList out;
    for (const QString &c : updateOrder()) {
        // The category id and the kind are integers that CompanyFieldText does not know. It would
        // return "" for both records and hide a change, so they are compared directly before the
        // text branch.
        bool differs;
        if (c == QLatin1String("companytypeid"))
            differs = loaded.companyTypeId != now.companyTypeId;
        else if (c == QLatin1String("chargetype"))
            differs = loaded.chargeType != now.chargeType;
        else if (numbers.contains(c))
            differs = numbersDiffer(CompanyNumberText(loaded, c), CompanyNumberText(now, c));
        else
            differs = CompanyFieldText(loaded, c) != CompanyFieldText(now, c);
        if (differs)
            out << c;
    }
    return out;
}
