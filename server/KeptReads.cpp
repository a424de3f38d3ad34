#include "KeptReads.h"

#include <sqlite3.h>

KeptReads::KeptReads(sqlite3 *db, std::vector<std::string> watched) : m_db(db), m_watched(std::move(watched))
{
    sqlite3_update_hook(m_db, &KeptReads::written, this);
}

KeptReads::~KeptReads()
{
    sqlite3_finalize(m_versionStatement);
    sqlite3_update_hook(m_db, nullptr, nullptr);
}

void KeptReads::look()
{
    // A statement of its own: the connection's cache forgets its statements
    // when the schema changes, and this one reads no table.
    long long version = -1;
    if (!m_versionStatement)
        sqlite3_prepare_v2(m_db, "pragma data_version", -1, &m_versionStatement, nullptr);
    if (m_versionStatement && sqlite3_step(m_versionStatement) == SQLITE_ROW)
        version = sqlite3_column_int64(m_versionStatement, 0);
    sqlite3_reset(m_versionStatement);
    if (version < 0 || version != m_version)
        m_values.clear();
    m_pending.clear();
    m_version = version;
}

void KeptReads::committed()
{
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        m_values.insert(it.key(), it.value());
    m_pending.clear();
}

void KeptReads::written(void *self, int, const char *, const char *table, long long)
{
    auto *kept = static_cast<KeptReads *>(self);
    if (kept->m_values.isEmpty() && kept->m_pending.isEmpty())
        return;
    // Whichever database it is in: a temporary table of the name would
    // stand for the file's in the reads.
    for (const std::string &w : kept->m_watched)
        if (sqlite3_stricmp(w.c_str(), table) == 0) {
            kept->m_values.clear();
            kept->m_pending.clear();
            return;
        }
}
