#pragma once

#include <QString>

struct SessionState;

namespace rpc {
class DataSet;
}

// The account set's settings as every window reads them from Session():
// the xt_accountset rows (cfgkey, cfgvalues), the reminder counter, the
// registered unit name and the SMS settings of oa_smsconfig.

// What the main window shows of a load.
struct AccountSettingsLoad {
    QString caption;          // the main window's caption
    int reminderCount = 0;    // customers whose payment falls due
    bool settingsRead = false;
    bool smsRead = false;
};

// The caption when the account set names no software name of its own.
QString DefaultMainCaption();
// The formula of the bill rows' amounts.
QString DefaultAmountFormula();

// Takes one setting row. Keys are matched exactly; rows with other keys
// are skipped (false). A value that cannot be read sets the field back to
// its start value instead of leaving the previous account set's value in
// force; jfahead falls back to 0 and amtpoint to -1. softname goes to
// *softname.
bool ApplyAccountSetting(SessionState &session, const QString &key, const QString &value, QString *softname);

// Walks every row; later rows overwrite earlier ones, so with the server's
// "accountsetid desc" order the smaller accountsetid wins.
void ApplyAccountSettings(SessionState &session, rpc::DataSet &rows, QString *softname);

// The first row of oa_smsconfig; no row gives 0 and empty texts.
void ApplySmsSettings(SessionState &session, rpc::DataSet &rows);

// softname as stored, or the default caption when it is blank.
QString MainCaption(const QString &softname);

// The reminder count from XT_Warndata's first element; 0 when it is not a
// whole number.
int ReminderCount(const QString &element);

// Reads everything from the server into Session(). Every step guards its
// own call: a failed read leaves its fields as they were and never stops
// the later steps.
AccountSettingsLoad LoadAccountSettings();
