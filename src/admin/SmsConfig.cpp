/*
 * Carries the SMS settings between the oa_smsconfig table, an SmsConfigRow and the session.
 * LoadSmsConfig reads the row, SaveSmsConfig writes it back through AA_Update1, and ApplySmsConfig
 * copies it into the session. Saving does not touch the session, so a caller that wants new
 * settings in effect applies them itself.
 */
#include "SmsConfig.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "core/ServerProxy.h"

namespace {

QString text(const QString &column, const QString &value)
{
    return column + QStringLiteral("='") + SqlQuote(value) + QLatin1Char('\'');
}

QString keyCondition(const SmsConfigRow &row) { return QStringLiteral("smsconfigid=%1").arg(row.id); }

} // namespace

std::optional<SmsConfigRow> LoadSmsConfig()
{
    // Ordered by key, so the row with the lowest smsconfigid is taken if there are several.
    auto fetched = FetchDataSet(0, QStringLiteral("oa_smsconfig a"), QStringLiteral("*"), QStringLiteral("smsconfigid asc"), 1,
                                QString());
    // A failed read and an empty table both give nullopt; the caller cannot tell them apart.
    if (!fetched)
        return std::nullopt;
    rpc::DataSet &d = *fetched;
    d.first();
    if (d.eof())
        return std::nullopt;
    SmsConfigRow row;
    row.id = d.integer(QStringLiteral("smsconfigid"));
    row.sendType = d.integer(QStringLiteral("sendtype"));
    row.defaultTemplate = d.integer(QStringLiteral("defaulttemplet"));
    row.gatewayAccount = d.text(QStringLiteral("webname"));
    row.gatewayPassword = d.text(QStringLiteral("webpwd"));
    // Columns templet1 to templet6 land in templates[0] to templates[5]; SmsConfigSetList uses the
    // same shift.
    for (int i = 0; i < 6; ++i)
        row.templates[std::size_t(i)] = d.text(QStringLiteral("templet%1").arg(i + 1));
    row.companyName = d.text(QStringLiteral("companyname"));
    row.signature = d.text(QStringLiteral("signature"));
    return row;
}

QString SmsConfigSetList(const SmsConfigRow &row)
{
    // Every setting is written, changed or not, so the row must be complete: a field left at its
    // default overwrites the stored value.
    QStringList pieces{QStringLiteral("sendtype=%1").arg(row.sendType),
                       QStringLiteral("defaulttemplet=%1").arg(row.defaultTemplate), text(QStringLiteral("webname"), row.gatewayAccount),
                       text(QStringLiteral("webpwd"), row.gatewayPassword)};
    for (int i = 0; i < 6; ++i)
        pieces << text(QStringLiteral("templet%1").arg(i + 1), row.templates[std::size_t(i)]);
    pieces << text(QStringLiteral("companyname"), row.companyName) << text(QStringLiteral("signature"), row.signature);
    return pieces.join(QLatin1Char(','));
}

QJsonArray SmsConfigUpdateRequest(const SmsConfigRow &row)
{
    // smsconfigid<0 matches no row: the row has no uniqueness test.
    return QJsonArray{QStringLiteral("oa_smsconfig"), SmsConfigSetList(row), keyCondition(row), QStringLiteral("smsconfigid<0"),
                      keyCondition(row)};
}

SmsConfigSaveOutcome SaveSmsConfig(const SmsConfigRow &row)
{
    SmsConfigSaveOutcome out;
    const rpc::Result<QJsonArray> reply = Server().AA_Update1(SmsConfigUpdateRequest(row));
    // A failed call, or a reply whose first element is missing or not a string, gets the general
    // failure text. Otherwise an empty string means saved, and any other text is the server's
    // reason, passed on as it is.
    if (!reply || !reply->at(0).isString()) {
        out.saved = false;
        out.message = QStringLiteral("保存失败！");
        return out;
    }
    out.message = reply->at(0).toString();
    out.saved = out.message.isEmpty();
    return out;
}

void ApplySmsConfig(SessionState &s, const SmsConfigRow &row)
{
    // The stored number is turned into a send mode here; the other settings are copied unchanged.
    s.SmsSendType = SmsSendModeOf(row.sendType);
    s.SmsDefaultTemplate = row.defaultTemplate;
    s.SmsWebName = row.gatewayAccount;
    s.SmsWebPassword = row.gatewayPassword;
    s.SmsTemplates = row.templates;
    s.SmsCompanyName = row.companyName;
    s.SmsSignature = row.signature;
}
