#include "SystemDb.h"

#include "MethodError.h"
#include "ServerLimits.h"

#include <QFileInfo>
#include <sodium.h>

namespace {

const qint64 kDefaultBuild = 2017101601;

QByteArray codeHash(const QString &code, const QByteArray &salt)
{
    const QByteArray utf8 = code.toUtf8();
    QByteArray out(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(utf8.constData()), size_t(utf8.size()),
                       reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()));
    return out;
}

} // namespace

SystemDb::SystemDb(const QString &path)
{
    m_isNew = !QFileInfo::exists(path);
    m_db = SqliteDb(path, SqliteDb::Mode::ReadWrite);
    // Prepared rows come and go in megabytes: the pages they free go back
    // to the file system rather than keep the file at its largest. A file
    // made before is converted once.
    if (m_db.scalar(QStringLiteral("pragma auto_vacuum")).toInt() != 2) {
        m_db.exec(QStringLiteral("pragma auto_vacuum=incremental;"));
        if (!m_isNew)
            m_db.exec(QStringLiteral("vacuum;"));
    }
    m_db.exec(QStringLiteral(
        "pragma journal_mode=wal;"
        // A commit is in the log file once it returns, so client states
        // survive the server process dying; the disk is flushed at each
        // checkpoint instead of at each of the many small commits.
        "pragma synchronous=normal;"
        "create table if not exists accountset (sysinfoid integer primary key, accountname text not null);"
        "create table if not exists setting (key text primary key, value text);"
        "create table if not exists clientstate (username text primary key, verified integer not null default 0,"
        " accountsetid integer not null default 0, staffid integer not null default 0,"
        " preparedrows blob, lastseen text);"));
    if (setting(QStringLiteral("build")).isEmpty())
        setBuild(kDefaultBuild);
    dropStalePreparedRows(QString());
}

void SystemDb::dropStalePreparedRows(const QString &keep)
{
    // A running client calls every half minute; rows of one not seen for an
    // hour are never fetched.
    SqliteStatement st = m_db.prepare(QStringLiteral(
        "update clientstate set preparedrows = null where preparedrows is not null and username <> ?"
        " and ifnull(lastseen, '') < datetime('now', '-1 hour')"));
    st.bind(1, keep);
    st.run();
    if (m_db.changes() > 0)
        m_db.exec(QStringLiteral("pragma incremental_vacuum;"));
}

QVector<SystemDb::AccountSet> SystemDb::accountSets()
{
    std::lock_guard guard(m_lock);
    QVector<AccountSet> out;
    SqliteStatement st = m_db.prepare(QStringLiteral("select sysinfoid, accountname from accountset order by sysinfoid"));
    while (st.step())
        out.append({int(st.integer(0)), st.text(1)});
    return out;
}

std::optional<SystemDb::AccountSet> SystemDb::accountSet(int sysinfoid)
{
    std::lock_guard guard(m_lock);
    SqliteStatement st = m_db.prepare(QStringLiteral("select sysinfoid, accountname from accountset where sysinfoid = ?"));
    st.bind(1, sysinfoid);
    if (!st.step())
        return std::nullopt;
    return AccountSet{int(st.integer(0)), st.text(1)};
}

void SystemDb::addAccountSet(int sysinfoid, const QString &name)
{
    std::lock_guard guard(m_lock);
    SqliteStatement st = m_db.prepare(QStringLiteral("insert into accountset (sysinfoid, accountname) values (?, ?)"));
    st.bindAll({sysinfoid, name});
    st.run();
}

qint64 SystemDb::build() { return setting(QStringLiteral("build")).toLongLong(); }

void SystemDb::setBuild(qint64 build) { setSetting(QStringLiteral("build"), QString::number(build)); }

void SystemDb::setVerifyCode(const QString &code)
{
    std::lock_guard guard(m_lock);
    const QString before = setting(QStringLiteral("verifycode"));
    QString stored;
    if (!code.isEmpty()) {
        if (verifyCodeMatches(code) && !before.isEmpty())
            return;   // the same code again: earlier acceptances stay valid
        QByteArray salt(crypto_generichash_KEYBYTES, '\0');
        randombytes_buf(salt.data(), size_t(salt.size()));
        stored = QString::fromLatin1(salt.toHex() + '$' + codeHash(code, salt).toHex());
    }
    if (stored == before)
        return;
    setSetting(QStringLiteral("verifycode"), stored);
    m_db.exec(QStringLiteral("update clientstate set verified = 0"));
}

bool SystemDb::verifyCodeRequired() { return !setting(QStringLiteral("verifycode")).isEmpty(); }

bool SystemDb::verifyCodeMatches(const QString &code)
{
    std::lock_guard guard(m_lock);
    const QString stored = setting(QStringLiteral("verifycode"));
    if (stored.isEmpty())
        return true;
    const qsizetype dollar = stored.indexOf(QLatin1Char('$'));
    if (dollar < 0)
        return false;
    const QByteArray salt = QByteArray::fromHex(stored.left(dollar).toLatin1());
    const QByteArray expected = QByteArray::fromHex(stored.mid(dollar + 1).toLatin1());
    const QByteArray actual = codeHash(code, salt);
    return expected.size() == actual.size() &&
           sodium_memcmp(expected.constData(), actual.constData(), size_t(actual.size())) == 0;
}

SystemDb::ClientState SystemDb::client(const QString &userName)
{
    std::lock_guard guard(m_lock);
    SqliteStatement st = m_db.prepare(
        QStringLiteral("select verified, accountsetid, staffid, lastseen from clientstate where username = ?"));
    st.bind(1, userName);
    ClientState out;
    if (st.step()) {
        out.verified = st.integer(0) != 0;
        out.accountSetId = int(st.integer(1));
        out.staffId = int(st.integer(2));
        out.lastSeen = QDateTime::fromString(st.text(3), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        out.lastSeen.setTimeSpec(Qt::UTC);
    }
    return out;
}

void SystemDb::touchClient(const QString &userName)
{
    std::lock_guard guard(m_lock);
    SqliteStatement st = m_db.prepare(QStringLiteral(
        "insert into clientstate (username, lastseen) values (?, datetime('now')) "
        "on conflict(username) do update set lastseen = excluded.lastseen"));
    st.bind(1, userName);
    st.run();
}

void SystemDb::setClient(const QString &userName, const ClientState &state)
{
    std::lock_guard guard(m_lock);
    // One statement, one commit: logins of many clients at once take turns
    // here. Without a login the rows prepared for the last one are of no use.
    SqliteStatement st = m_db.prepare(QStringLiteral(
        "insert into clientstate (username, verified, accountsetid, staffid, lastseen) values (?, ?, ?, ?, datetime('now')) "
        "on conflict(username) do update set verified = excluded.verified, accountsetid = excluded.accountsetid, "
        "staffid = excluded.staffid, lastseen = excluded.lastseen, "
        "preparedrows = case when excluded.staffid = 0 then null else preparedrows end"));
    st.bindAll({userName, state.verified ? 1 : 0, state.accountSetId, state.staffId});
    st.run();
    if (state.staffId == 0 && m_db.changes() > 0)
        m_db.exec(QStringLiteral("pragma incremental_vacuum;"));
}

QByteArray SystemDb::preparedRows(const QString &userName)
{
    std::lock_guard guard(m_lock);
    SqliteStatement st = m_db.prepare(QStringLiteral("select preparedrows from clientstate where username = ?"));
    st.bind(1, userName);
    return st.step() ? st.blob(0) : QByteArray();
}

void SystemDb::setPreparedRows(const QString &userName, const QByteArray &rows)
{
    std::lock_guard guard(m_lock);
    touchClient(userName);
    const bool tooLarge = rows.size() > ServerLimits::current().replyBytes;
    SqliteStatement st = m_db.prepare(QStringLiteral("update clientstate set preparedrows = ? where username = ?"));
    // Rows too large to hand over leave none behind, not the ones before.
    st.bindAll({tooLarge ? QVariant() : QVariant(rows), userName});
    st.run();
    dropStalePreparedRows(userName);
    if (tooLarge)
        throw MethodError(ServerLimits::replyRefusal());
}

QString SystemDb::setting(const QString &key)
{
    std::lock_guard guard(m_lock);
    return m_db.scalar(QStringLiteral("select value from setting where key = ?"), {key}).toString();
}

void SystemDb::setSetting(const QString &key, const QString &value)
{
    std::lock_guard guard(m_lock);
    SqliteStatement st = m_db.prepare(QStringLiteral(
        "insert into setting (key, value) values (?, ?) on conflict(key) do update set value = excluded.value"));
    st.bindAll({key, value});
    st.run();
}
