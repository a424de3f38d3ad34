#pragma once

#include "platform/rpc/ClientDataSet.h"
#include "platform/rpc/Result.h"

#include <QDate>
#include <QJsonArray>
#include <QString>
#include <QStringList>

// The routines of 系统设置 that need no window: the rules a settings row and
// a numbering row follow when posted, the example bill number, the reads of
// both tables and the one save request that writes the changes of both.

// remark texts that mark the kind of a settings row.
QString YesNoRemark();    // "1---是   0---否"
QString FolderRemark();   // "服务器电脑上路径"
// The settings row whose value is bounded to 1..2000 (default 20).
constexpr int kBoundedSettingId = 4;

// The value a settings row keeps when posted: a yes/no row "0" or "1" (else
// "1"); the bounded row an integer 1..2000 in plain decimal (else "20");
// any other row as typed.
QString SettingsValueOnPost(int accountSetId, const QString &remark, const QString &value);
// Applies it to the current row of the settings dataset (in edit state).
void ApplySettingsValueRules(rpc::ClientDataSet &settings);
// The value a double-click gives a yes/no row: "1" for "0", "0" otherwise.
QString ToggledYesNo(const QString &value);

// The numbering modes and start numbers the grid offers.
const QStringList &CodeTypes();
const QStringList &StartNumbers();
QString NormalizedCodeType(const QString &codeType);   // "自定义" for anything else
QString NormalizedStartNo(const QString &startNo);     // "0001" for anything else

// The example number of a rule on the given day: mark, separator, the date
// part (when the mode has one), separator, start number.
QString ExampleBillNumber(const QString &billMark, const QString &separator, const QString &codeType,
                          const QString &startNo, bool dateSeparator, const QDate &day);
// Normalises codetype and startno of the current numbering row (in edit
// state) and sets its example for the day.
void ApplyNumberingRules(rpc::ClientDataSet &rules, const QDate &day);

// Fills the dataset with the rows of the request (AA_GetPackData, then the
// provider); on a failure the dataset is closed.
rpc::Result<void> LoadPackData(rpc::ClientDataSet &dataset, const QJsonArray &request);
QJsonArray SettingsRowsRequest();   // xt_accountset, typeflag 0
QJsonArray NumberingRowsRequest();  // xt_billconfig

// The header of the settings write: target "100", two detail tables.
QJsonArray SettingsEditHeader(int operatorId);

struct SettingsSaveOutcome {
    enum class Kind { NothingToSave, Saved, Refused, Failed };
    Kind kind = Kind::NothingToSave;
    QString message;   // the server's text when refused, "保存失败！" when failed
};

// Sends the changes of both datasets (settings first) in one AA_EditBill.
// Without changes nothing is sent. The change lists are empty afterwards and
// the datasets' change logs are left as they are, so a refused save can be
// repeated.
SettingsSaveOutcome SaveSystemSettings(const rpc::ClientDataSet &settings, const rpc::ClientDataSet &rules, int operatorId);
