/*
 * Finds customer rows and copies a chosen one into the bill being entered. A where text from one
 * of the two builders goes to QueryCustomers, and the rows it returns go with a row index to
 * ApplyCustomerRow, which fills both the header and the fee sheet. Amounts are not computed here,
 * so the sheet needs recomputing afterwards.
 */
#include "CustomerLookup.h"

#include "EntrySheet.h"
#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "core/ServerProxy.h"
#include "platform/rpc/ClientDataSet.h"

#include <QJsonArray>
#include <exception>

QString CustomerSearchWhere(const QString &typed)
{
    if (typed.isEmpty())
        return QString();
    // The text lands between quotes in the SQL, so it is escaped first. In the pattern %1 is the
    // marker and the percent signs around it are LIKE wildcards: typing ab gives like '%ab%' in
    // all three conditions.
    const QString k = SqlQuote(typed);
    return QStringLiteral("tablecode like '%%1%' or name like '%%1%' or namecode like '%%1%'").arg(k);
}

QString CustomerCodeWhere(const QString &code)
{
    return QStringLiteral("tablecode='%1'").arg(SqlQuote(code));
}

rpc::DataSet QueryCustomers(const QString &where)
{
    rpc::ClientDataSet query;
    if (!Server().openPackData(QJsonArray{QStringLiteral("0"), QStringLiteral("aa_company"), QStringLiteral("*"),
                                          QStringLiteral("tablecode asc"), QStringLiteral("1"), where},
                               query))
        return rpc::DataSet();
    return query.toDataSet();
}

namespace {
QString Text(const rpc::DataSet &rows, int row, const QString &column)
{
    // A column the result lacks reads as empty text, so an absent field blanks its cell instead of
    // stopping the copy.
    const int c = rows.indexOf(column);
    return c < 0 ? QString() : rpc::DataSet::displayText(rows.value(row, c));
}
} // namespace

void ApplyCustomerRow(const rpc::DataSet &customers, int row, Bill &header, EntrySheet &sheet)
{
    if (row < 0 || row >= customers.recordCount())
        return;
    header.companyno = Text(customers, row, QStringLiteral("tablecode"));
    header.companyname = Text(customers, row, QStringLiteral("name"));
    header.linkman = Text(customers, row, QStringLiteral("linkman"));
    header.phone = Text(customers, row, QStringLiteral("phone"));
    header.adr = Text(customers, row, QStringLiteral("adr"));

    const QString zero = QStringLiteral("0");
    for (int r = 1; r <= FeeKey::kCount; ++r) {
        const bool shown = sheet.rowShown(r);
        // Rows 1 to 6 read the s_ columns under their own number; the later rows restart at 1 with
        // the q_ columns, so row 7 takes q_qty1 and q_price1. Hidden rows get 0 as quantity and
        // price, which clears what an earlier customer left there.
        if (r <= 6) {
            const QString n = QString::number(r);
            const QString reading = shown ? Text(customers, row, QStringLiteral("s_curqty") + n) : zero;
            sheet.setAt(EntryKey::LastQty, r, reading);
            sheet.setAt(EntryKey::CurQty, r, reading);
            sheet.setAt(EntryKey::LostQty, r, shown ? Text(customers, row, QStringLiteral("s_lostqty") + n) : zero);
            sheet.setAt(EntryKey::Qty, r, zero);
            sheet.setAt(EntryKey::Price, r, shown ? Text(customers, row, QStringLiteral("s_price") + n) : zero);
        } else {
            const QString n = QString::number(r - 6);
            sheet.setAt(EntryKey::LastQty, r, QString());
            sheet.setAt(EntryKey::CurQty, r, QString());
            sheet.setAt(EntryKey::LostQty, r, QString());
            sheet.setAt(EntryKey::Qty, r, shown ? Text(customers, row, QStringLiteral("q_qty") + n) : zero);
            sheet.setAt(EntryKey::Price, r, shown ? Text(customers, row, QStringLiteral("q_price") + n) : zero);
        }
    }
}

void FillNameAndContact(QString &name, QString &linkman)
{
    if (name.isEmpty() && !linkman.isEmpty())
        name = linkman;
    else if (!name.isEmpty() && linkman.isEmpty())
        linkman = name;
}
