/*
 * Holds the rules for system settings and bill numbering rows, and saves the changes of both.
 * ApplySettingsValueRules and ApplyNumberingRules correct the current row of a dataset that is in
 * edit state, each relying on functions that work on plain values. SaveSystemSettings later
 * gathers the logged changes of both datasets into one request and sorts the reply into saved,
 * refused or failed.
 */
#include "SystemSettings.h"

#include "DeltaSql.h"
#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "platform/rpc/RpcError.h"

#include <utility>

QString YesNoRemark() { return QStringLiteral("1---是   0---否"); }
QString FolderRemark() { return QStringLiteral("服务器电脑上路径"); }

QString SettingsValueOnPost(int accountSetId, const QString &remark, const QString &value)
{
    QString out = value;
    // Applies to every row with this remark: "0" and "1" stay, while "", "2" or "yes" become "1".
    if (remark == YesNoRemark() && out != QLatin1String("0") && out != QLatin1String("1"))
        out = QStringLiteral("1");
    if (accountSetId == kBoundedSettingId) {
        bool ok = false;
        const int n = out.trimmed().toInt(&ok, 10);
        // The number is written back from its parsed form, so " 15 " becomes "15" and "007"
        // becomes "7"; "0", "2001" and "abc" all become "20".
        out = ok && n >= 1 && n <= 2000 ? QString::number(n) : QStringLiteral("20");
    }
    return out;
}

void ApplySettingsValueRules(rpc::ClientDataSet &settings)
{
    const QString before = settings.text(QStringLiteral("cfgvalues"));
    const QString after = SettingsValueOnPost(settings.field(QStringLiteral("accountsetid")).toInt(),
                                              settings.text(QStringLiteral("remark")), before);
    // Written only on a real difference, so a value that already fits is not set again.
    if (after != before)
        settings.setValue(QStringLiteral("cfgvalues"), after);
}

QString ToggledYesNo(const QString &value) { return value == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("0"); }

const QStringList &CodeTypes()
{
    static const QStringList all{QStringLiteral("年"), QStringLiteral("年月"), QStringLiteral("月年"),
                                 QStringLiteral("年月日"), QStringLiteral("月日年"), QStringLiteral("自定义")};
    return all;
}

const QStringList &StartNumbers()
{
    static const QStringList all{"01", "001", "0001", "00001", "000001", "0000001", "00000001"};
    return all;
}

// The fallback is itself one of CodeTypes, so normalizing a second time changes nothing.
QString NormalizedCodeType(const QString &codeType) { return CodeTypes().contains(codeType) ? codeType : QStringLiteral("自定义"); }
QString NormalizedStartNo(const QString &startNo) { return StartNumbers().contains(startNo) ? startNo : QStringLiteral("0001"); }

QString ExampleBillNumber(const QString &billMark, const QString &separator, const QString &codeType,
                          const QString &startNo, bool dateSeparator, const QDate &day)
{
    // The flag governs only the separators inside the date; those around it are always set. For
    // mark "XS", separator "-", mode "年月", start "0001" and a day in March 2024 the result is
    // "XS-2024-03-0001" with the flag and "XS-202403-0001" without it.
    const QString s = dateSeparator ? separator : QString();
    const QString y = day.toString(QStringLiteral("yyyy"));
    const QString m = day.toString(QStringLiteral("MM"));
    const QString d = day.toString(QStringLiteral("dd"));
    QString date;
    if (codeType == QStringLiteral("年"))
        date = y;
    else if (codeType == QStringLiteral("年月"))
        date = y + s + m;
    else if (codeType == QStringLiteral("月年"))
        date = m + s + y;
    else if (codeType == QStringLiteral("年月日"))
        date = y + s + m + s + d;
    else if (codeType == QStringLiteral("月日年"))
        date = m + s + d + s + y;
    // Mode "自定义" matches no branch above and leaves the date empty; leaving it out here avoids a
    // doubled separator and gives "XS-0001".
    if (date.isEmpty())
        return billMark + separator + startNo;
    return billMark + separator + date + separator + startNo;
}

void ApplyNumberingRules(rpc::ClientDataSet &rules, const QDate &day)
{
    // The example below is built from these corrected values and not from the stored ones, so it
    // agrees with what the row holds afterwards.
    const QString codeType = NormalizedCodeType(rules.text(QStringLiteral("codetype")));
    const QString startNo = NormalizedStartNo(rules.text(QStringLiteral("startno")));
    if (codeType != rules.text(QStringLiteral("codetype")))
        rules.setValue(QStringLiteral("codetype"), codeType);
    if (startNo != rules.text(QStringLiteral("startno")))
        rules.setValue(QStringLiteral("startno"), startNo);
    // A null boolean counts as false, a null text as empty.
    const QString example = ExampleBillNumber(rules.text(QStringLiteral("billmark")), rules.text(QStringLiteral("separator")),
                                              codeType, startNo, rules.field(QStringLiteral("dateseparator")).toBool(), day);
    if (example != rules.text(QStringLiteral("example")))
        rules.setValue(QStringLiteral("example"), example);
}

rpc::Result<void> LoadPackData(rpc::ClientDataSet &dataset, const QJsonArray &request)
{
    return Server().openPackData(request, dataset);
}

QJsonArray SettingsRowsRequest()
{
    return QJsonArray{QStringLiteral("0"), QStringLiteral("xt_accountset"), QStringLiteral("*"),
                      QStringLiteral("remark asc,cfgkey asc"), QStringLiteral("1"), QStringLiteral("typeflag=0")};
}

QJsonArray NumberingRowsRequest()
{
    return QJsonArray{QStringLiteral("0"), QStringLiteral("xt_billconfig"), QStringLiteral("*"),
                      QStringLiteral("billconfigid asc"), QStringLiteral("1"), QString()};
}

QJsonArray SettingsEditHeader(int operatorId)
{
    return QJsonArray{QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QString(),
                      QString(),           QString(),           QString::number(operatorId), QString(), QStringLiteral("2")};
}

SettingsSaveOutcome SaveSystemSettings(const rpc::ClientDataSet &settings, const rpc::ClientDataSet &rules, int operatorId)
{
    SettingsSaveOutcome out;
    try {
        // Both tables add to the same lists, settings first and numbering rules second. The order
        // is part of the request, and both calls are made even when only one dataset has changes.
        MultiTableChanges changes;
        BuildDeltaSql(changes, settings, QStringLiteral("accountsetid"));
        BuildDeltaSql(changes, rules, QStringLiteral("billconfigid"));
        // The outcome keeps its default kind, NothingToSave, and the server is not called.
        if (changes.total == 0)
            return out;
        const QJsonArray reply = Server()
                                     .AA_EditBill(SettingsEditHeader(operatorId), changes.insertCounts,
                                                  QJsonArray::fromStringList(changes.insertItems), changes.updateCounts,
                                                  QJsonArray::fromStringList(changes.updateItems), changes.deleteCounts,
                                                  QJsonArray::fromStringList(changes.deleteItems))
                                     .value();
        // An empty reply array ends here too, since at(0) is then undefined. Without this test
        // toString would give "" for a reply that is no text, and the save would count as
        // successful.
        if (!reply.at(0).isString())
            throw rpc::RpcError(rpc::RpcError::Kind::Protocol, QStringLiteral("AA_EditBill answered no text."));
        out.message = reply.at(0).toString();
        // An empty answer means success; any other text is the server's reason for refusing and is
        // passed on as it came.
        out.kind = out.message.isEmpty() ? SettingsSaveOutcome::Kind::Saved : SettingsSaveOutcome::Kind::Refused;
    } catch (const std::exception &) {
        // A failed call, or a change log that cannot be written as requests.
        out.kind = SettingsSaveOutcome::Kind::Failed;
        out.message = QStringLiteral("保存失败！");
    }
    return out;
}
