/*
 * Keeps the server address and two secrets in two local tables, each rewritten as a single row.
 * Reading takes the first row and passes the stored secret through OpenSecret; writing protects
 * the secret first and then swaps the row by delete and insert in one transaction.
 * ReadServerSettings fills the SessionState that WriteServerSettings takes its values from.
 */
#include "LocalSettings.h"

#include "SessionState.h"
#include "platform/secret/Secret.h"

namespace {

// A protected value this user cannot open is treated as absent: start-up
// must not fail over a convenience, and the value is re-entered anyway.
QString OpenSecret(const QString &stored)
{
    try {
        return secret::Unprotect(stored);
    } catch (const secret::SecretError &) {
        return {};
    }
}

} // namespace

void ReadServerSettings(const localdb::LocalDb &local, SessionState &session)
{
    const localdb::LocalRow row = local.firstRow(QStringLiteral("select * from Server"));
    // A row without columns stands for an empty table. The same four fields are set here as below,
    // so nothing from an earlier connection stays in the session.
    if (row.columnCount() == 0) {
        session.Port = kDefaultServerPort;
        session.ConType = 0;
        session.ServerIP = QString::fromLatin1(kDefaultServerIP);
        session.VerifyCode.clear();
        return;
    }
    session.ConType = row.value(QStringLiteral("ConType")).toInt();
    session.ServerIP = row.text(QStringLiteral("ServerIP"));
    session.Port = row.value(QStringLiteral("Port")).toInt();
    session.VerifyCode = OpenSecret(row.text(QStringLiteral("PWD")));
}

void WriteServerSettings(localdb::LocalDb &local, const SessionState &session)
{
    // Protecting comes before the delete, so an exception here leaves the stored row as it was.
    const QString code = secret::Protect(session.VerifyCode);
    localdb::LocalDb::Transaction tx(local);
    local.exec(QStringLiteral("delete from Server"));
    local.exec(QStringLiteral("insert into Server (ConType, ServerIP, Port, PWD) values (?, ?, ?, ?)"),
               {session.ConType, session.ServerIP, session.Port, code});
    tx.commit();
}

QString ReadRememberedPassword(const localdb::LocalDb &local)
{
    const localdb::LocalRow row = local.firstRow(QStringLiteral("select * from RemberPWD"));
    if (row.columnCount() == 0)
        return {};
    return OpenSecret(row.text(QStringLiteral("PWD")));
}

void WriteRememberedPassword(localdb::LocalDb &local, const QString &password)
{
    // An empty password is protected and inserted like any other, so forgetting it still leaves a
    // row.
    const QString stored = secret::Protect(password);
    localdb::LocalDb::Transaction tx(local);
    local.exec(QStringLiteral("delete from RemberPWD"));
    local.exec(QStringLiteral("insert into RemberPWD (PWD) values (?)"), {stored});
    tx.commit();
}
