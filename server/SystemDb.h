#pragma once

#include "SqliteDb.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <mutex>
#include <optional>

// The server's own database: the account sets, the server settings and the
// state of every client, keyed by the client's User_Name so that a client
// that reconnects (also to a restarted server) carries on where it was.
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
        QDateTime lastSeen;     // UTC, of the client's last recorded call; invalid when never
    };

    explicit SystemDb(const QString &path);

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
    void setClient(const QString &userName, const ClientState &state);
    // Records a call of the client now, for the end of idle logins.
    void touchClient(const QString &userName);
    QByteArray preparedRows(const QString &userName);
    // Throws MethodError when the rows are over the reply limit (and keeps none).
    void setPreparedRows(const QString &userName, const QByteArray &rows);

private:
    // Forgets the rows prepared for clients gone for a while, except keep's.
    void dropStalePreparedRows(const QString &keep);
    QString setting(const QString &key);
    void setSetting(const QString &key, const QString &value);

    // Calls run side by side; their short statements here take turns.
    std::recursive_mutex m_lock;
    SqliteDb m_db;
    bool m_isNew = false;
};
