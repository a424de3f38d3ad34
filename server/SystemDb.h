#pragma once

#include "SqliteDb.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// The server's own database: the account sets, the server settings and the
// state of every client, keyed by the client's User_Name so that a client
// that reconnects (also to a restarted server) carries on where it was.
//
// What every call looks at (the client's state, the settings, the account
// sets) is kept in memory as well, so a call reads nothing from the file and
// waits for no write. A change is written as it is made; the time of a
// client's last call only about once a minute, by a thread of its own, so
// after a restart a client is taken as last seen up to a minute or so
// before it really was.
class SystemDb
{
public:
    struct AccountSet {
        int sysinfoid = 0;
        QString accountname;
    };
    struct ClientState {
        bool verified = false;
        int accountSetId = 0;   // 0: none chosen
        int staffId = 0;        // 0: no operator logged in
        qint64 lastSeen = 0;    // seconds since the epoch of the client's last call; 0 when never
    };

    explicit SystemDb(const QString &path);
    ~SystemDb();
    SystemDb(const SystemDb &) = delete;
    SystemDb &operator=(const SystemDb &) = delete;

    bool isNew() const { return m_isNew; }

    QVector<AccountSet> accountSets();
    std::optional<AccountSet> accountSet(int sysinfoid);
    void addAccountSet(int sysinfoid, const QString &name);

    qint64 build();
    void setBuild(qint64 build);

    // The verification code is kept only as a keyed hash; an empty code turns
    // the check off. Setting a different code forgets every earlier acceptance.
    void setVerifyCode(const QString &code);
    bool verifyCodeRequired();
    bool verifyCodeMatches(const QString &code);

    ClientState client(const QString &userName);
    // Written at once (a login, a logout, a change of account set or code);
    // the call counts as the client's last.
    void setClient(const QString &userName, const ClientState &state);
    // Records a call of the client now, for the end of idle logins.
    void touchClient(const QString &userName);
    QByteArray preparedRows(const QString &userName);
    // Throws MethodError when the rows are over the reply limit (and keeps none).
    void setPreparedRows(const QString &userName, const QByteArray &rows);

    // The rows of clients no login has used (they only asked for the
    // server's state) are kept for an hour after their last call, and at
    // most this many: past it the oldest go first.
    static constexpr int mostUnusedClients = 10000;
    static constexpr qint64 unusedClientSeconds = 3600;
    // Writes the last-call times a minute newer than the file's (all newer
    // ones with all); the keeper does so every few seconds.
    void writeLastSeen(bool all);

private:
    struct Client {
        ClientState state;
        bool everLoggedIn = false;
        qint64 written = 0;   // the last-call time as the file has it
    };
    void load();
    void pruneUnusedClients(qint64 now);
    // One statement for each row of values, in one transaction.
    void runForEach(const QString &sql, const QVector<QVariantList> &rows);
    void keeper();
    // Forgets the rows prepared for clients gone for a while, except keep's.
    void dropStalePreparedRows(const QString &keep);
    QString setting(const QString &key);
    void setSetting(const QString &key, const QString &value);

    // The file: its statements take turns. Never taken by a call's
    // bookkeeping, only by writes and by the provider's rows.
    std::recursive_mutex m_lock;
    SqliteDb m_db;
    bool m_isNew = false;

    // What is kept in memory; held only for a look-up or a change, never
    // across a statement.
    std::mutex m_memory;
    QHash<QString, Client> m_clients;
    int m_unusedClients = 0;
    QHash<QString, QString> m_settings;
    QVector<AccountSet> m_accountSets;

    std::mutex m_keeperLock;
    std::condition_variable m_keeperWake;
    bool m_stopping = false;
    bool m_pruneSoon = false;
    std::thread m_keeper;
};
