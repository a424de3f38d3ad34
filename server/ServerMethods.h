#pragma once

#include "DataWriter.h"
#include "LoginRefusals.h"
#include "LoginThrottle.h"
#include "MethodArgs.h"
#include "RowRules.h"
#include "StaffInfo.h"
#include "WriteRules.h"
#include "SystemDb.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

struct ServerOptions;
class AccountDb;

// The remote methods of TServerMethods1. Calls that only read run side by
// side, each thread on connections of its own; calls that write take turns,
// so a write never waits on SQLite's busy time-out.
class ServerMethods
{
public:
    ServerMethods(const ServerOptions &options, SystemDb &system, QString dataDir);
    ~ServerMethods();

    bool has(const QString &method) const;

    // What a method answers: a JSON value, or a table already written as its
    // JSON text (large reads skip building the JSON value).
    struct Answer {
        QJsonValue value;
        QByteArray tableJson;
    };
    // Runs a method for the client userName. Throws MethodError with the text
    // the client shows.
    // peer: the client's network address, for the throttling of failed logins.
    Answer answer(const QString &userName, const QString &method, const MethodArgs &params,
                  const QString &peer = QString());
    // The same with a table read back into its JSON value, for callers in
    // this process.
    QJsonValue call(const QString &userName, const QString &method, const QJsonArray &params);

    // The business database of an account set, opened (and created) on first use.
    AccountDb &accountDb(int sysinfoid);

private:
    struct Call {
        const QString &userName;
        const MethodArgs &params;
        SystemDb::ClientState &state;
        QString peer;
    };
    using Handler = std::function<Answer(Call &)>;
    enum class Access { Anyone, Verified, Operator };
    struct Method {
        Access access = Access::Operator;
        Handler handler;
    };

    void add(const QString &name, Access access, QJsonValue (ServerMethods::*handler)(Call &));
    // A method whose answer is a table, as its JSON text.
    void addTable(const QString &name, Access access, QByteArray (ServerMethods::*handler)(Call &));
    AccountDb &currentDb(const Call &call);
    // What a request left open on this thread's connections, ended.
    void settleConnections();
    // Ends a login the client has left unused too long, else notes the call.
    void keepLogin(const QString &userName, SystemDb::ClientState &state);
    // The operator's idle minutes, from memory: all staff of an account set
    // are read at once when first needed and again after a write that named
    // the staff table.
    qint64 idleMinutes(int accountSetId, int staffId);
    void noteIdleMinutes(int accountSetId, int staffId, qint64 minutes, quint64 seenAt);
    void forgetIdleMinutes();
    // An attempt at a password admitted now (the others answered): throws
    // RetryLater while it waits for its turn.
    LoginThrottle::Admission admitAttempt(const QString &holder, const QVector<LoginThrottle::Key> &keys, bool check);

    QJsonValue echoString(Call &call);
    QJsonValue checkServerState(Call &call);
    QByteArray getAccountSets(Call &call);
    QJsonValue loginAccountSet(Call &call);
    QJsonValue loginUser(Call &call);
    QByteArray getDataSet(Call &call);
    QJsonValue getRowsPages(Call &call);
    QJsonValue getPackData(Call &call);
    QByteArray getRecords(Call &call);
    QJsonValue insert1(Call &call);
    QJsonValue update1(Call &call);
    QJsonValue delete1(Call &call);
    QJsonValue changePassword(Call &call);
    // A new password written in turn with the other writes, hashed before.
    void storePassword(AccountDb &db, int staffId, const QString &password);
    QJsonValue getUserInfo(Call &call);
    QJsonValue warnData(Call &call);

    // Bills (BillMethods.cpp).
    QJsonValue editBill(Call &call);
    QJsonValue printBill(Call &call);
    QJsonValue billState(Call &call);
    QByteArray allReport(Call &call);

    // Base data, SMS and upkeep (BaseDataMethods.cpp).
    QJsonValue insert2(Call &call);
    QJsonValue multiTable(Call &call);
    QJsonValue editTree(Call &call);
    QJsonValue inputData(Call &call);
    QJsonValue queueSms(Call &call);
    QJsonValue refresh(Call &call);
    QJsonValue backup(Call &call);
    void addBaseDataMethods();

    // The operator the client has logged in, for the server's own checks.
    StaffInfo currentOperator(const Call &call);
    // The same, read on db (inside a write's transaction).
    StaffInfo currentOperator(const Call &call, SqliteDb &db);
    // Why a generic write of the table is refused for this operator, "" when
    // it may go on (the write rules of WriteRules.h, plus the own idle minutes).
    QString writeRefusal(const Call &call, const QString &table, WriteRules::Method method, WriteRules::Kind kind,
                         const QStringList &request);
    // The server's rules that need the rows a write touches, and the line
    // the operation log receives when it succeeds (logLine, filled in).
    DataWriter::Checks writeChecks(const Call &call, const QString &table, WriteRules::Kind kind,
                                   const std::shared_ptr<QString> &logLine);
    void logWrite(const Call &call, const QString &line);
    // The same for a write that may have removed its own operator: the name
    // is taken before the write.
    void logWrite(const Call &call, const QString &line, const QString &operatorName);
    // The same line written inside a generic write's transaction (DataWriter::Checks::done).
    static std::function<void(SqliteDb &)> logInside(const std::shared_ptr<QString> &line, const QString &operatorName);
    // A login, unlock or refused login of staffId in the system log.
    static void logLogin(AccountDb &db, int staffId, const QString &outcome);
    // The same in turn with the other writes.
    void writeLoginLine(int accountSetId, int staffId, const QString &text);
    // A refused login into the system log, bounded (LoginRefusals.h).
    void logRefusal(int accountSetId, int staffId, const QString &peer, const QString &reason);
    void writeDueRefusals(bool all = false);
    void writeRefusalLines(const QVector<LoginRefusals::Line> &lines);
    // The rows of bills and settings the operator may read (RowRules.h).
    ReadScope readScope(const Call &call);
    // Why op may not save this bill header (rights and the own-bill rules), "" when he may.
    QString billEditRefusal(SqliteDb &db, const StaffInfo &op, const QStringList &header);
    void addBillMethods();

    const ServerOptions &m_options;
    SystemDb &m_system;
    QString m_dataDir;
    QHash<QString, Method> m_methods;
    std::mutex m_accountsLock;
    std::map<int, std::unique_ptr<AccountDb>> m_accounts;
    std::mutex m_writeLock;
    // Failed logins and verification codes, each key with its own policy;
    // only as many passwords checked at once as may be hashed side by side.
    LoginThrottle m_logins;
    std::mutex m_idleLock;
    QHash<int, QHash<int, qint64>> m_idleMinutes;   // account set, staff member: idle minutes
    quint64 m_idleGeneration = 0;                    // grows with every write that named the staff table
    LoginRefusals m_refusals;
};
