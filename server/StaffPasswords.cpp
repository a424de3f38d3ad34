#include "StaffPasswords.h"

#include "AccountSchema.h"
#include "SqliteDb.h"

#include <sodium.h>

#include <semaphore>

namespace {

// Each hash takes 64 MiB for the time it runs (the stored hashes carry that
// setting, and a check follows the stored one); however many logins arrive
// at once, only two hash side by side, 128 MiB at most, and the others wait
// for a free slot. Logins are given theirs by LoginThrottle before they
// take a worker, so a login meets a wait here only beside a password change.
std::counting_semaphore<> &hashSlots()
{
    static std::counting_semaphore<> free(StaffPasswords::hashesAtOnce());
    return free;
}

struct HashSlot {
    HashSlot() { hashSlots().acquire(); }
    ~HashSlot() { hashSlots().release(); }
    HashSlot(const HashSlot &) = delete;
    HashSlot &operator=(const HashSlot &) = delete;
};

} // namespace

int StaffPasswords::hashesAtOnce()
{
    return 2;
}

QString StaffPasswords::hash(const QString &password)
{
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const HashSlot slot;
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw SqliteError(QStringLiteral("out of memory while hashing a password"));
    return QString::fromLatin1(out);
}

void StaffPasswords::store(SqliteDb &db, int staffId, const QString &hash)
{
    SqliteStatement st = db.prepare(
        QStringLiteral("insert into %1 (staffid, hash) values (?, ?) on conflict(staffid) do update set hash = excluded.hash")
            .arg(AccountSchema::passwordTable()));
    st.bindAll({staffId, hash});
    st.run();
}

bool StaffPasswords::verify(SqliteDb &db, int staffId, const QString &password)
{
    const QVariant stored =
        db.scalar(QStringLiteral("select hash from %1 where staffid = ?").arg(AccountSchema::passwordTable()), {staffId});
    // Staff added without a password have the empty one, as after a reset.
    if (stored.isNull())
        return password.isEmpty();
    const QByteArray hash = stored.toString().toLatin1();
    const QByteArray utf8 = password.toUtf8();
    const HashSlot slot;
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}
