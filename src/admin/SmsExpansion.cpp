/*
 * Turns an SMS template into the finished text by replacing its placeholders with column values of
 * one bill or customer. ExpandSmsText fetches the row into the data module's shared
 * Clt_SmsTemplet1 and hands it to the replace functions, which do no fetching of their own. For a
 * bill, the detail lines come second: they are fetched into Clt_SmsTemplet2 only if the text still
 * holds their placeholder once the bill's fields are filled in. Both datasets are shared, so each
 * expansion overwrites the rows of the one before.
 */
#include "SmsExpansion.h"

#include "MobileNumber.h"
#include "SmsTemplates.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "core/SharedResources.h"
#include "platform/rpc/ClientDataSet.h"

#include <QJsonArray>
#include <initializer_list>
#include <utility>

namespace {

using Replacement = std::pair<const char16_t *, const char *>;   // placeholder, column

// Placeholders are matched literally, angle brackets included. The company word has no brackets,
// so wherever these four characters stand in a text they are replaced, also inside a value that
// was just put in.
const QString kDetailPlaceholder = QStringLiteral("<收费明细>");
const QString kCompanyWord = QStringLiteral("公司简称");

// Each replacement sees the text as the ones before it left it, so a value
// put in by an earlier step can hold a later step's placeholder.
QString ReplaceAll(QString text, const rpc::DataSet &row, std::initializer_list<Replacement> steps)
{
    // The column is read even when the text lacks its placeholder, so the row must have every
    // column of the list, whatever the template uses.
    for (const auto &[placeholder, column] : steps)
        text.replace(QString::fromUtf16(placeholder), row.text(QString::fromLatin1(column)), Qt::CaseSensitive);
    return text;
}

// Close, prepare, open: whatever an earlier expansion left in the dataset is
// replaced. A failure leaves the dataset closed, which reads as "no row".
void Fetch(rpc::ClientDataSet &dataset, const QString &from, const QString &order, const QString &key, int id)
{
    (void)Server().openPackData(QJsonArray{QStringLiteral("0"), from, QStringLiteral("*"), order, QStringLiteral("1"),
                                           key + QLatin1Char('=') + QString::number(id)},
                                dataset);
}

// The order matters: a failed fetch leaves the dataset closed, and isEmpty is asked only of an
// open one.
bool HasRow(const rpc::ClientDataSet &dataset) { return dataset.active() && !dataset.isEmpty(); }

} // namespace

// A contact without a valid number gives "", never a lone name. With both, the result has the
// "mobile,name" form that SplitReceiverLine takes apart again at the first comma.
QString BillReceiver(const rpc::DataSet &bill)
{
    QString receiver = NormalizeMobile(bill.text(QStringLiteral("phone")));
    const QString linkman = bill.text(QStringLiteral("linkman"));
    if (!receiver.isEmpty() && !linkman.isEmpty())
        receiver += QLatin1Char(',') + linkman;
    return receiver;
}

// The order of the list shows in the result: a remark that contains "<单据编号>" gets the bill number
// put in, because that step comes later, while a remark that contains "<户名>" keeps it as it
// stands.
QString ReplaceBillFields(const QString &text, const rpc::DataSet &bill)
{
    QString out = ReplaceAll(text, bill,
                             {{u"<客户户号>", "companyno"},
                              {u"<户名>", "companyname"},
                              {u"<联系人>", "linkman"},
                              {u"<联系电话>", "phone"},
                              {u"<地址>", "adr"},
                              {u"<主管>", "zgname"},
                              {u"<会计>", "kjname"},
                              {u"<收款人>", "skrname"},
                              {u"<收款方式>", "skfsname"},
                              {u"<总金额>", "totalamt"},
                              {u"<大写金额>", "cnamt"},
                              {u"<水费1>", "amt1"},
                              {u"<水费2>", "amt2"},
                              {u"<水费3>", "amt3"},
                              {u"<水费4>", "amt4"},
                              {u"<水费5>", "amt5"},
                              {u"<水费6>", "amt6"},
                              {u"<自定义费用1>", "q_amt1"},
                              {u"<自定义费用2>", "q_amt2"},
                              {u"<备注>", "remark"},
                              {u"<业务部门>", "departmentname"},
                              {u"<开单日期>", "billdate"},
                              {u"<单据编号>", "billcode"}});
    // Runs last, so the company word is also replaced where a bill value brought it in.
    return out.replace(kCompanyWord, Session().SmsCompanyName, Qt::CaseSensitive);
}

QString DetailListText(const rpc::DataSet &lines, const QString &lineTemplate)
{
    // Walking the rows moves the cursor, which the const parameter does not allow, so the loop
    // runs over a local dataset.
    rpc::DataSet rows = lines;
    QString list;
    for (rows.first(); !rows.eof(); rows.next()) {
        // Custom fees have no meter, so their readings stay blank.
        const bool custom = rows.text(QStringLiteral("defaultname")).contains(QStringLiteral("自定义"));
        // Only the two counts and the loss go through here; quantity, price and amount are shown
        // for custom fees too.
        auto reading = [&](const char *column) {
            return custom ? QString() : rows.text(QString::fromLatin1(column));
        };
        QString line = lineTemplate;
        line.replace(QStringLiteral("<项目>"), rows.text(QStringLiteral("name")));
        line.replace(QStringLiteral("<上月计数>"), reading("lastqty"));
        line.replace(QStringLiteral("<本月计数>"), reading("curqty"));
        line.replace(QStringLiteral("<损耗>"), reading("lostqty"));
        line.replace(QStringLiteral("<实用>"), rows.text(QStringLiteral("qty")));
        line.replace(QStringLiteral("<单价>"), rows.text(QStringLiteral("price")));
        line.replace(QStringLiteral("<金额>"), rows.text(QStringLiteral("amt")));
        line.replace(QStringLiteral("<备注>"), rows.text(QStringLiteral("remark")));
        // The separator goes in front of every line but the first: rows that give "A:5" and "B:7"
        // become "A:5、B:7". No rows give "".
        if (list.isEmpty())
            list = line;
        else
            list += QStringLiteral("、") + line;
    }
    return list;
}

// Shares most placeholders with ReplaceBillFields but reads other columns for some: "<客户户号>" is
// tablecode here and companyno there.
QString ReplaceCustomerFields(const QString &text, const rpc::DataSet &customer)
{
    QString out = ReplaceAll(text, customer,
                             {{u"<客户户号>", "tablecode"},
                              {u"<户名>", "name"},
                              {u"<联系人>", "linkman"},
                              {u"<联系电话>", "phone"},
                              {u"<地址>", "adr"},
                              {u"<天数/日期>", "cycledays"},
                              {u"<最新交费>", "newdate"},
                              {u"<下次交费>", "nextdate"},
                              {u"<备注>", "remark"}});
    return out.replace(kCompanyWord, Session().SmsCompanyName, Qt::CaseSensitive);
}

QString ExpandSmsText(int kind, int id, const QString &templateText)
{
    if (!sharedResourcesExist())
        return templateText;   // no data module, nowhere to fetch into
    SharedResources &dm = sharedResources();
    rpc::ClientDataSet *master = &dm.Clt_SmsTemplet1;
    rpc::ClientDataSet *detail = &dm.Clt_SmsTemplet2;

    // Kind 6 reads v_aa_company by companyid, kind 1 reads ss_sale by saleid; the same id
    // therefore means a different record on each side of 5.
    const bool customer = kind >= 5;
    if (customer)
        Fetch(*master, QStringLiteral("v_aa_company"), QStringLiteral("companyid asc"), QStringLiteral("companyid"), id);
    else
        Fetch(*master, QStringLiteral("ss_sale"), QStringLiteral("saleid asc"), QStringLiteral("saleid"), id);
    // This holds for the receiver kind as well: a missing bill gives templateText back, whereas a
    // bill without a valid mobile number gives "".
    if (!HasRow(*master))
        return templateText;

    if (kind == SmsKindReceiver) {
        const QString receiver = BillReceiver(master->toDataSet());
        master->close();
        return receiver;
    }
    if (customer)
        return ReplaceCustomerFields(templateText, master->toDataSet());   // stays open till the next fetch

    // Must come before the detail lines are put in: a "<备注>" of the line template then takes the
    // detail row's remark and is not touched by the bill's.
    QString text = ReplaceBillFields(templateText, master->toDataSet());
    if (text.contains(kDetailPlaceholder)) {
        Fetch(*detail, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid asc"), QStringLiteral("saleid"), id);
        // Without detail rows the placeholder stays in the text.
        if (HasRow(*detail))
            text.replace(kDetailPlaceholder, DetailListText(detail->toDataSet(), SmsTemplate(SmsTemplateDetailLine)));
        detail->close();
    }
    master->close();
    return text;
}
