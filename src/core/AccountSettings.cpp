/*
 * Reads the account set's configuration from the server and spreads it over the session's fields.
 * LoadAccountSettings() runs the steps in turn: general settings, caption and formula, reminder
 * count, unit name, SMS settings. Values arrive as text and pass through ParseWholeNumber, with a
 * fixed fallback for what it refuses. The software name does not go into the session but travels
 * through an out parameter into the caption.
 */
#include "AccountSettings.h"

#include "DataFetch.h"
#include "SessionState.h"
#include "ServerProxy.h"
#include "WholeNumber.h"
#include "platform/rpc/DataSet.h"

#include <QJsonArray>

namespace {

// A flag is "not 0", but only a whole number says so.
bool readFlag(const QString &value, bool *flag)
{
    // On unreadable text *flag is left untouched and the caller decides what that means. "2" gives
    // true, "0" gives false.
    int n = 0;
    if (!ParseWholeNumber(value, &n))
        return false;
    *flag = n != 0;
    return true;
}

void readWhole(const QString &value, int *field, int fallback)
{
    int n = 0;
    *field = ParseWholeNumber(value, &n) ? n : fallback;
}

void readFlagOrClear(const QString &value, bool *field)
{
    if (!readFlag(value, field))
        *field = false;
}

} // namespace

QString DefaultMainCaption()
{
    return QStringLiteral("澜栎客户端26.0");
}

QString DefaultAmountFormula()
{
    return QStringLiteral("实用*单价");
}

// The result tells whether the key is known, not whether its value could be read. softname may be
// null, and the row then still counts as taken. For amtpoint the fallback -1 stays distinct from a
// stored "0".
bool ApplyAccountSetting(SessionState &s, const QString &key, const QString &value, QString *softname)
{
    if (key == QLatin1String("pagesize"))
        readWhole(value, &s.PageSize, 0);
    else if (key == QLatin1String("softname")) {
        if (softname)
            *softname = value;
    } else if (key == QLatin1String("editminus"))
        readFlagOrClear(value, &s.EditMinus);
    else if (key == QLatin1String("jfahead"))
        readWhole(value, &s.ReminderDaysAhead, 0);
    else if (key == QLatin1String("defineprintno"))
        readFlagOrClear(value, &s.DefinePrintNo);
    else if (key == QLatin1String("amtpoint"))
        readWhole(value, &s.AmountDecimals, -1);
    else if (key == QLatin1String("printzero"))
        readFlagOrClear(value, &s.PrintZero);
    else if (key == QLatin1String("printfixed"))
        readFlagOrClear(value, &s.PrintFixed);
    else if (key == QLatin1String("defaultprint"))
        readFlagOrClear(value, &s.DefaultPrint);
    else if (key == QLatin1String("printpreview"))
        readFlagOrClear(value, &s.PrintPreview);
    else if (key == QLatin1String("autopassbill"))
        readFlagOrClear(value, &s.AutoPassBill);
    else if (key == QLatin1String("useaccountname"))
        readFlagOrClear(value, &s.UseAccountName);
    else
        return false;
    return true;
}

void ApplyAccountSettings(SessionState &s, rpc::DataSet &rows, QString *softname)
{
    const int keyColumn = rows.indexOf(QStringLiteral("cfgkey"));
    const int valueColumn = rows.indexOf(QStringLiteral("cfgvalues"));
    // Without both columns nothing is touched, so the session keeps its values instead of being
    // reset.
    if (keyColumn < 0 || valueColumn < 0)
        return;
    // Moves the cursor of rows, which is why they are not const. A key that has no row keeps
    // whatever the session held before.
    for (rows.first(); !rows.eof(); rows.next()) {
        ApplyAccountSetting(s, rpc::DataSet::displayText(rows.field(keyColumn)),
                            rpc::DataSet::displayText(rows.field(valueColumn)), softname);
    }
}

// Unlike the general settings, this overwrites each SMS field it handles, so values of an earlier
// load do not survive a missing row or column.
void ApplySmsSettings(SessionState &s, rpc::DataSet &rows)
{
    rows.first();
    // Missing columns read as empty, like a missing row.
    auto text = [&rows](const char *name) {
        const int column = rows.indexOf(QLatin1String(name));
        return rows.eof() || column < 0 ? QString() : rpc::DataSet::displayText(rows.field(column));
    };
    auto whole = [&text](const char *name) {
        int n = 0;
        return ParseWholeNumber(text(name).trimmed(), &n) ? n : 0;
    };
    s.SmsSendType = SmsSendModeOf(whole("sendtype"));
    s.SmsDefaultTemplate = whole("defaulttemplet");
    s.SmsWebName = text("webname");
    s.SmsWebPassword = text("webpwd");
    // The loop below runs to the size of SmsTemplates, so this table needs at least as many names
    // as the session has template slots.
    static const char *const templates[] = {"templet1", "templet2", "templet3", "templet4", "templet5", "templet6"};
    for (std::size_t i = 0; i < s.SmsTemplates.size(); ++i)
        s.SmsTemplates[i] = text(templates[i]);
    s.SmsCompanyName = text("companyname");
    s.SmsSignature = text("signature");
}

QString MainCaption(const QString &softname)
{
    // Trimming serves the blank test only; a name with outer spaces is returned with them.
    return softname.trimmed().isEmpty() ? DefaultMainCaption() : softname;
}

int ReminderCount(const QString &element)
{
    int n = 0;
    return ParseWholeNumber(element.trimmed(), &n) ? n : 0;
}

AccountSettingsLoad LoadAccountSettings()
{
    SessionState &s = Session();
    AccountSettingsLoad load;

    QString softname;
    // If this fetch fails, softname stays empty and the caption below becomes the default one.
    if (auto fetched = FetchDataSet(0, QStringLiteral("xt_accountset a"), QStringLiteral("cfgkey,cfgvalues"),
                                    QStringLiteral("accountsetid desc"), 1, QString())) {
        ApplyAccountSettings(s, *fetched, &softname);
        load.settingsRead = true;
    }
    load.caption = MainCaption(softname);
    s.DefaultFormula = DefaultAmountFormula();

    // Without the count the menu shows none; without the unit name the
    // caption goes without it. Neither stops the login.
    if (const auto reminders = Server().XT_Warndata())
        load.reminderCount = ReminderCount(reminders->at(0).toString());

    // An empty answer is treated like a failed call, and the unit name already in the session
    // stays.
    if (const auto info = Server().XT_GetUserInfo(); info && !info->isEmpty())
        s.RegisteredUnitName = info->at(0).toString();

    // A fetch that succeeds without rows still counts as read and clears the SMS fields; a failed
    // one leaves them alone. With ascending order the smallest smsconfigid supplies the settings.
    if (auto sms = FetchDataSet(0, QStringLiteral("oa_smsconfig a"), QStringLiteral("*"),
                                QStringLiteral("smsconfigid asc"), 1, QString())) {
        ApplySmsSettings(s, *sms);
        load.smsRead = true;
    }
    return load;
}
