#pragma once

#include <QJsonArray>
#include <QString>
#include <array>
#include <optional>

struct SessionState;

// The account set's one row of SMS settings (oa_smsconfig) as 短信参数设置
// edits it: read whole, written back whole.
struct SmsConfigRow {
    int id = 0;                        // smsconfigid
    // sendtype: 0 none, 1 after a bill is saved, 2 after it is printed (the
    // digits of SmsSource); any other stored digit is kept as it is.
    int sendType = 0;
    int defaultTemplate = 0;           // defaulttemplet, 0..2: 格式1..格式3
    QString gatewayAccount;            // webname
    QString gatewayPassword;           // webpwd; never shown in clear
    std::array<QString, 6> templates;  // templet1..templet6
    QString companyName;
    QString signature;
};

// The first row of oa_smsconfig; nothing when the read fails or the table
// is empty.
std::optional<SmsConfigRow> LoadSmsConfig();

// sendtype=..,defaulttemplet=..,webname='..',..,signature='..': texts as
// typed with their quotes doubled, no blanks between the pieces.
QString SmsConfigSetList(const SmsConfigRow &row);
// The AA_Update1 request of the row, keyed by its smsconfigid.
QJsonArray SmsConfigUpdateRequest(const SmsConfigRow &row);

struct SmsConfigSaveOutcome {
    bool saved = false;
    QString message;   // the server's text, or "保存失败！" when the call failed
};

// Writes the row; nothing in the session changes.
SmsConfigSaveOutcome SaveSmsConfig(const SmsConfigRow &row);

// The settings copy of the session after a save: the values as typed.
void ApplySmsConfig(SessionState &s, const SmsConfigRow &row);
