#pragma once

#include "SmsSendMode.h"
#include "platform/rpc/DataSet.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

class ServerProxy;

// Strings start empty, numbers 0 and flags false; start-up and the settings
// load fill them.
//
// The one process-wide record of the client: connection settings, the
// operator, the account set's settings and the hand-over fields between
// windows. Server calls hand their results back; nothing of one call stays
// here for the next. Written at start-up,
// login and settings reload; read everywhere. Only the GUI thread touches it.
struct SessionState {
    // Connection and build
    QString AppDir;                 // the data folder (see AppPaths)
    QString ServerIP;
    int Port = 0;
    int ConType = 0;                // 0 as typed, 1 resolve the name, 2 dynamic-address account
    QString VerifyCode;
    QString SessionId;              // braced upper-case GUID, made once per run
    int ClientBuild = 2017101601;
    int ServerBuild = 0;
    int ServerRunning = 0;
    int VerifyCodeAccepted = 0;
    bool Connected = false;
    std::unique_ptr<ServerProxy> Proxy;

    // Login and operator
    bool LoggedIn = false;
    int AccountSetId = 0;
    QString AccountSetName;
    int OperatorId = 0;
    QString OperatorName;
    QString OperatorRole;
    QString OperatorRights;
    QString OperatorDepartment;
    int AutoLockMinutes = 0;
    QString RememberedPassword;
    bool LoginOverMain = false;
    bool SrvConfigOverMain = false;
    int MainClientHeight = 0;
    int MainClientWidth = 0;

    // Account-set settings
    int PageSize = 0;
    int AmountDecimals = 0;
    int ReminderDaysAhead = 0;
    bool PrintPreview = false;
    bool DefaultPrint = false;
    bool EditMinus = false;
    bool UseAccountName = false;
    bool PrintFixed = false;
    bool DefinePrintNo = false;
    bool PrintZero = false;
    bool AutoPassBill = false;
    QString DefaultFormula;          // "实用*单价" once the settings are loaded
    QString RegisteredUnitName;
    SmsSendMode SmsSendType = SmsSendMode::Off;
    int SmsDefaultTemplate = 0;
    QString SmsWebName;
    QString SmsWebPassword;         // never logged or shown
    std::array<QString, 6> SmsTemplates;
    QString SmsCompanyName;
    QString SmsSignature;

    // Hand-over fields
    QString NewBillCustomerCode;
    int CopySaleId = 0;
    double ParsedNumber = 0;

    SessionState();
    ~SessionState();
    SessionState(const SessionState &) = delete;
    SessionState &operator=(const SessionState &) = delete;
};

// The record of this process.
SessionState &Session();

// The session's proxy; before a connection is made, one that is not connected
// and answers every call with the NotConnected error.
ServerProxy &Server();

// The 16 payment-cycle captions, indexed by the customer's chargetype 0..15.
const QStringList &PaymentCycleNames();
