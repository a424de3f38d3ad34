/*
 * Keeps client states, settings and account sets in a SQLite file and mirrors them in memory. The
 * constructor brings the schema up to date, loads the mirror and then starts a keeper thread,
 * which writes last-call times and prunes clients that never logged in. Reads are answered from
 * the mirror, except the prepared rows, which stay in the file alone. Changes go to the file under
 * m_lock first and to the mirror under m_memory after. Where locks nest, m_lock comes before
 * m_memory or m_keeperLock; taking them the other way round can deadlock.
 */
#include "SystemDb.h"

#include "MethodError.h"
#include "ServerLimits.h"

#include <QDateTime>
#include <QFileInfo>
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

const qint64 kDefaultBuild = 2017101601;

// The salt serves as the key of the generic hash, so the same code under another salt gives
// another result. Both the storing and the checking of a code go through here and must stay in
// step.
QByteArray codeHash(const QString &code, const QByteArray &salt)
{
    const QByteArray utf8 = code.toUtf8();
    QByteArray out(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(utf8.constData()), size_t(utf8.size()),
                       reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()));
    return out;
}

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// A last-call time is written when the one on file is this old.
constexpr qint64 kLastSeenEvery = 60;

} // namespace

SystemDb::SystemDb(const QString &path)
{
    // Asked before the file is opened, since opening may create it.
    m_isNew = !QFileInfo::exists(path);
    m_db = SqliteDb(path, SqliteDb::Mode::ReadWrite);
    // Prepared rows come and go in megabytes: the pages they free go back
    // to the file system rather than keep the file at its largest. A file
    // made before is converted once.
    if (m_db.scalar(QStringLiteral("pragma auto_vacuum")).toInt() != 2) {
        // In an empty file the mode takes effect if set before the first table exists, so this
        // precedes the schema. In a file with tables it takes effect only through the vacuum.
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
        " preparedrows blob, lastseen text, everloggedin integer not null default 0);"));
    // A file made before clients were told apart by whether they ever
    // logged in: those logged in now have.
    if (m_db.scalar(QStringLiteral("select count(*) from pragma_table_info('clientstate') where name = 'everloggedin'")).toInt() == 0)
        m_db.exec(QStringLiteral("alter table clientstate add column everloggedin integer not null default 0;"
                                 "update clientstate set everloggedin = 1 where staffid > 0;"));
    // Needs the everloggedin column added above, and must precede the first setting(), which looks
    // only in memory.
    load();
    if (setting(QStringLiteral("build")).isEmpty())
        setBuild(kDefaultBuild);
    dropStalePreparedRows(QString());
    pruneUnusedClients(nowSeconds());
    // Started last: until here one thread has everything to itself, which is why the calls above
    // may use m_db without m_lock. An exception after this line would destroy a joinable thread
    // and end the process.
    m_keeper = std::thread([this] { keeper(); });
}

SystemDb::~SystemDb()
{
    {
        // The flag changes under the keeper's lock so that it cannot slip in between the keeper's
        // check and its sleep, where the wake-up would be lost. The join then waits out a write in
        // progress, as the keeper uses m_db and the maps. Last-call times still pending are not
        // written here; writeLastSeen(true) does that.
        std::lock_guard guard(m_keeperLock);
        m_stopping = true;
    }
    m_keeperWake.notify_all();
    m_keeper.join();
}

void SystemDb::load()
{
    std::lock_guard memory(m_memory);
    // The order matters: addAccountSet finds its place by binary search.
    SqliteStatement sets = m_db.prepare(QStringLiteral("select sysinfoid, accountname from accountset order by sysinfoid"));
    while (sets.step())
        m_accountSets.append({int(sets.integer(0)), sets.text(1)});
    SqliteStatement settings = m_db.prepare(QStringLiteral("select key, value from setting"));
    while (settings.step())
        m_settings.insert(settings.text(0), settings.text(1));
    // The file holds the time as UTC text; strftime turns it into seconds, and a missing time
    // becomes 0.
    SqliteStatement clients = m_db.prepare(QStringLiteral(
        "select username, verified, accountsetid, staffid, ifnull(cast(strftime('%s', lastseen) as integer), 0), everloggedin"
        " from clientstate"));
    while (clients.step()) {
        Client c;
        c.state = {clients.integer(1) != 0, int(clients.integer(2)), int(clients.integer(3)), clients.integer(4)};
        // Memory and file agree at this point, so writeLastSeen has nothing to write until the
        // client calls again.
        c.written = c.state.lastSeen;
        c.everLoggedIn = clients.integer(5) != 0;
        // Adds one for each client without a login. Whoever inserts or removes a client, or sets
        // its everLoggedIn, must keep this count right.
        m_unusedClients += !c.everLoggedIn;
        m_clients.insert(clients.text(0), c);
    }
}

void SystemDb::keeper()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_keeperLock);
    Clock::time_point nextPrune = Clock::now() + std::chrono::minutes(5);
    while (!m_stopping) {
        // Wakes after 15 seconds, or at once for a stop or an early prune. The condition is
        // checked before sleeping, so a request made while the keeper was working is not missed.
        m_keeperWake.wait_for(lock, std::chrono::seconds(15), [this] { return m_stopping || m_pruneSoon; });
        if (m_stopping)
            break;
        const bool prune = m_pruneSoon || Clock::now() >= nextPrune;
        m_pruneSoon = false;
        // Released before any work on the file: setClient takes this lock while holding m_lock,
        // and the work below takes m_lock, so keeping it would let the two wait for each other.
        lock.unlock();
        try {
            writeLastSeen(false);
            if (prune)
                pruneUnusedClients(nowSeconds());
        } catch (const SqliteError &e) {
            std::fprintf(stderr, "lanli-server: cannot write the client states: %s\n", qPrintable(e.message()));
        }
        lock.lock();
        // Counted from the end of the prune, also of an early one, so a slow prune is not followed
        // directly by another.
        if (prune)
            nextPrune = Clock::now() + std::chrono::minutes(5);
    }
}

// Collects the due times under m_memory and writes them after releasing it, so calls never wait
// for the disk. With 1000 on file, a last call at 1059 is left alone and one at 1060 is written;
// with all, 1001 is enough.
void SystemDb::writeLastSeen(bool all)
{
    QVector<QPair<QString, qint64>> due;
    {
        std::lock_guard memory(m_memory);
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
            if (it->state.lastSeen > it->written && (all || it->state.lastSeen - it->written >= kLastSeenEvery)) {
                due.append({it.key(), it->state.lastSeen});
                it->written = it->state.lastSeen;
            }
    }
    if (due.isEmpty())
        return;
    QVector<QVariantList> rows;
    for (const auto &[userName, lastSeen] : due)
        rows.append({userName, lastSeen});
    // A client known only from touchClient has no row yet, so this may create it, with the column
    // defaults: not verified, nobody logged in, never logged in.
    runForEach(QStringLiteral("insert into clientstate (username, lastseen) values (?, datetime(?, 'unixepoch')) "
                              "on conflict(username) do update set lastseen = excluded.lastseen"),
               rows);
}

// Either all rows take effect or none, at the cost of one commit. The caller must have no
// transaction open, as SQLite does not nest begin.
void SystemDb::runForEach(const QString &sql, const QVector<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    std::lock_guard file(m_lock);
    m_db.exec(QStringLiteral("begin"));
    try {
        SqliteStatement st = m_db.prepare(sql);
        for (const QVariantList &values : rows) {
            st.bindAll(values);
            st.run();
            // A statement must be reset before it can take the next row's values; after the last
            // row, this leaves it finished for the commit.
            sqlite3_reset(st.handle());
        }
        m_db.exec(QStringLiteral("commit"));
    } catch (...) {
        m_db.exec(QStringLiteral("rollback"));
        throw;
    }
}

// Picks the clients and removes them from memory under m_memory, then deletes their rows without
// it. A removed client that calls again simply starts as a new one.
void SystemDb::pruneUnusedClients(qint64 now)
{
    QStringList gone;
    {
        std::lock_guard memory(m_memory);
        QVector<QPair<qint64, QString>> kept;
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
            if (it->everLoggedIn)
                continue;
            // A client last seen exactly 3600 seconds ago still stays.
            if (now - it->state.lastSeen > unusedClientSeconds)
                gone.append(it.key());
            else
                kept.append({it->state.lastSeen, it.key()});
        }
        if (kept.size() > mostUnusedClients) {
            // Moves the oldest to the front without sorting the rest: with 10003 kept, past is the
            // fourth place and the three before it go. Equal times are decided by the user name.
            const auto past = kept.begin() + (kept.size() - mostUnusedClients);
            std::nth_element(kept.begin(), past, kept.end());
            for (auto it = kept.begin(); it != past; ++it)
                gone.append(it->second);
        }
        // Removed only now, since removing during the loop above would disturb its iterator.
        for (const QString &userName : gone)
            m_clients.remove(userName);
        m_unusedClients -= int(gone.size());
    }
    QVector<QVariantList> rows;
    for (const QString &userName : gone)
        rows.append({userName});
    // A client that has logged in meanwhile keeps its row.
    runForEach(QStringLiteral("delete from clientstate where username = ? and everloggedin = 0"), rows);
}

// Takes no lock itself: the caller holds m_lock, or is the constructor. The times compare as text
// because both sides are UTC in the same year-to-second layout; a missing time counts as the empty
// text, which sorts before any date and so is stale.
void SystemDb::dropStalePreparedRows(const QString &keep)
{
    // A running client calls every half minute; rows of one not seen for an
    // hour are never fetched.
    SqliteStatement st = m_db.prepare(QStringLiteral(
        "update clientstate set preparedrows = null where preparedrows is not null and username <> ?"
        " and ifnull(lastseen, '') < datetime('now', '-1 hour')"));
    // The exception is needed because touchClient updates memory only: the file may still show an
    // old time for the client whose rows were just stored.
    st.bind(1, keep);
    st.run();
    if (m_db.changes() > 0)
        m_db.exec(QStringLiteral("pragma incremental_vacuum;"));
}

QVector<SystemDb::AccountSet> SystemDb::accountSets()
{
    std::lock_guard memory(m_memory);
    return m_accountSets;
}

std::optional<SystemDb::AccountSet> SystemDb::accountSet(int sysinfoid)
{
    std::lock_guard memory(m_memory);
    for (const AccountSet &a : m_accountSets)
        if (a.sysinfoid == sysinfoid)
            return a;
    return std::nullopt;
}

void SystemDb::addAccountSet(int sysinfoid, const QString &name)
{
    std::lock_guard file(m_lock);
    SqliteStatement st = m_db.prepare(QStringLiteral("insert into accountset (sysinfoid, accountname) values (?, ?)"));
    st.bindAll({sysinfoid, name});
    st.run();
    std::lock_guard memory(m_memory);
    // Keeps the list ordered as load() left it: with 1, 3 and 7 present, 5 goes in before 7.
    // Memory follows the file, so an insert that throws, as for a sysinfoid already there, leaves
    // the list unchanged.
    const auto at = std::lower_bound(m_accountSets.begin(), m_accountSets.end(), sysinfoid,
                                     [](const AccountSet &a, int id) { return a.sysinfoid < id; });
    m_accountSets.insert(at, AccountSet{sysinfoid, name});
}

qint64 SystemDb::build() { return setting(QStringLiteral("build")).toLongLong(); }

void SystemDb::setBuild(qint64 build) { setSetting(QStringLiteral("build"), QString::number(build)); }

void SystemDb::setVerifyCode(const QString &code)
{
    // Held to the end so that no setClient comes between the new code and the clearing of
    // acceptances. setSetting takes it again, which the recursive mutex allows.
    std::lock_guard file(m_lock);
    const QString before = setting(QStringLiteral("verifycode"));
    QString stored;
    if (!code.isEmpty()) {
        // With no code stored verifyCodeMatches accepts anything, so without the second condition
        // a first code would pass for unchanged and never be stored.
        if (verifyCodeMatches(code) && !before.isEmpty())
            return;   // the same code again: earlier acceptances stay valid
        QByteArray salt(crypto_generichash_KEYBYTES, '\0');
        randombytes_buf(salt.data(), size_t(salt.size()));
        stored = QString::fromLatin1(salt.toHex() + '$' + codeHash(code, salt).toHex());
    }
    // A fresh salt makes the text differ for any code, so this catches just the case of an empty
    // code when none was set.
    if (stored == before)
        return;
    setSetting(QStringLiteral("verifycode"), stored);
    m_db.exec(QStringLiteral("update clientstate set verified = 0"));
    std::lock_guard memory(m_memory);
    for (Client &c : m_clients)
        c.state.verified = false;
}

bool SystemDb::verifyCodeRequired() { return !setting(QStringLiteral("verifycode")).isEmpty(); }

bool SystemDb::verifyCodeMatches(const QString &code)
{
    const QString stored = setting(QStringLiteral("verifycode"));
    if (stored.isEmpty())
        return true;
    const qsizetype dollar = stored.indexOf(QLatin1Char('$'));
    // A stored value without the separator matches no code, rather than counting as no check.
    if (dollar < 0)
        return false;
    const QByteArray salt = QByteArray::fromHex(stored.left(dollar).toLatin1());
    const QByteArray expected = QByteArray::fromHex(stored.mid(dollar + 1).toLatin1());
    const QByteArray actual = codeHash(code, salt);
    // The sizes are compared first because sodium_memcmp reads the given length from both; it
    // takes the same time wherever the bytes differ.
    return expected.size() == actual.size() &&
           sodium_memcmp(expected.constData(), actual.constData(), size_t(actual.size())) == 0;
}

SystemDb::ClientState SystemDb::client(const QString &userName)
{
    std::lock_guard memory(m_memory);
    const auto it = m_clients.constFind(userName);
    return it == m_clients.constEnd() ? ClientState() : it->state;
}

void SystemDb::touchClient(const QString &userName)
{
    const qint64 now = nowSeconds();
    std::lock_guard memory(m_memory);
    auto it = m_clients.find(userName);
    if (it == m_clients.end()) {
        // In memory only; the row follows with the keeper's next writeLastSeen, as written starts
        // at 0.
        it = m_clients.insert(userName, Client());
        ++m_unusedClients;
    }
    // Does not go back when the system clock does.
    it->state.lastSeen = std::max(it->state.lastSeen, now);
}

// Ignores the lastSeen in state and uses the present time. Having logged in once sticks: a logout
// passes staffId 0, but the earlier mark is carried over, which keeps the client from being
// pruned.
void SystemDb::setClient(const QString &userName, const ClientState &state)
{
    std::lock_guard file(m_lock);
    const qint64 now = nowSeconds();
    bool everLoggedIn = state.staffId > 0;
    {
        std::lock_guard memory(m_memory);
        everLoggedIn = everLoggedIn || m_clients.value(userName).everLoggedIn;
    }
    // One statement, one commit: logins of many clients at once take turns
    // here. Without a login the rows prepared for the last one are of no use.
    SqliteStatement st = m_db.prepare(QStringLiteral(
        "insert into clientstate (username, verified, accountsetid, staffid, lastseen, everloggedin)"
        " values (?, ?, ?, ?, datetime(?, 'unixepoch'), ?) "
        "on conflict(username) do update set verified = excluded.verified, accountsetid = excluded.accountsetid, "
        "staffid = excluded.staffid, lastseen = excluded.lastseen, everloggedin = excluded.everloggedin, "
        "preparedrows = case when excluded.staffid = 0 then null else preparedrows end"));
    st.bindAll({userName, state.verified ? 1 : 0, state.accountSetId, state.staffId, now, everLoggedIn ? 1 : 0});
    st.run();
    if (state.staffId == 0 && m_db.changes() > 0)
        m_db.exec(QStringLiteral("pragma incremental_vacuum;"));
    bool crowded = false;
    {
        std::lock_guard memory(m_memory);
        // Looked up again because m_memory was free during the statement, and a touch or a prune
        // may have added or removed the client. A new client that logs in is counted just above
        // and uncounted just below, which leaves the total as it was.
        auto it = m_clients.find(userName);
        if (it == m_clients.end()) {
            it = m_clients.insert(userName, Client());
            ++m_unusedClients;
        }
        if (everLoggedIn && !it->everLoggedIn)
            --m_unusedClients;
        it->everLoggedIn = everLoggedIn;
        it->state = state;
        it->state.lastSeen = now;
        it->written = now;
        // The tenth on top keeps the keeper from being woken for each client past the limit: it is
        // called above 11000 and then prunes down to 10000.
        crowded = m_unusedClients > mostUnusedClients + mostUnusedClients / 10;
    }
    if (crowded) {
        std::lock_guard guard(m_keeperLock);
        m_pruneSoon = true;
        m_keeperWake.notify_all();
    }
}

QByteArray SystemDb::preparedRows(const QString &userName)
{
    std::lock_guard file(m_lock);
    SqliteStatement st = m_db.prepare(QStringLiteral("select preparedrows from clientstate where username = ?"));
    st.bind(1, userName);
    return st.step() ? st.blob(0) : QByteArray();
}

void SystemDb::setPreparedRows(const QString &userName, const QByteArray &rows)
{
    std::lock_guard file(m_lock);
    // Marks the client as seen now, in memory, so storing rows counts as a call.
    touchClient(userName);
    const bool tooLarge = rows.size() > ServerLimits::current().replyBytes;
    SqliteStatement st = m_db.prepare(QStringLiteral("update clientstate set preparedrows = ? where username = ?"));
    // Rows too large to hand over leave none behind, not the ones before.
    st.bindAll({tooLarge ? QVariant() : QVariant(rows), userName});
    st.run();
    dropStalePreparedRows(userName);
    // Thrown last, once the earlier rows are already cleared.
    if (tooLarge)
        throw MethodError(ServerLimits::replyRefusal());
}

QString SystemDb::setting(const QString &key)
{
    std::lock_guard memory(m_memory);
    return m_settings.value(key);
}

void SystemDb::setSetting(const QString &key, const QString &value)
{
    std::lock_guard file(m_lock);
    SqliteStatement st = m_db.prepare(QStringLiteral(
        "insert into setting (key, value) values (?, ?) on conflict(key) do update set value = excluded.value"));
    st.bindAll({key, value});
    st.run();
    // Only after the statement has run, so readers never see a value the file did not take.
    std::lock_guard memory(m_memory);
    m_settings.insert(key, value);
}
