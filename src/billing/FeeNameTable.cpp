#include "FeeNameTable.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "platform/localdb/LocalDb.h"

std::optional<std::vector<EntryConfigRow>> ReadEntryConfig(const QString &gridName, const localdb::LocalDb &config)
{
    if (!FetchDataSet(0, QStringLiteral("xt_lvcfg"), QStringLiteral("colwidth,colcaption,defaultcaption"),
                      QStringLiteral("colno asc"), 1, QStringLiteral("gridname='%1'").arg(SqlQuote(gridName))))
        return std::nullopt;
    std::vector<EntryConfigRow> rows;
    rpc::DataSet &data = Session().LastDataSet;
    for (data.first(); !data.eof(); data.next())
        rows.push_back({data.integer(QStringLiteral("colwidth")), data.text(QStringLiteral("colcaption")),
                        data.text(QStringLiteral("defaultcaption"))});
    if (!rows.empty())
        return rows;
    try {
        const localdb::LocalRows local = config.query(
            QStringLiteral("select colwidth,colcaption,defaultcaption from g_config where gridname=? "
                           "order by colno asc,recid asc"),
            {gridName});
        for (const localdb::LocalRow &r : local)
            rows.push_back({r.value(0).toInt(), r.value(1).toString(), r.value(2).toString()});
    } catch (const localdb::LocalDbError &) {
        return std::nullopt;
    }
    return rows;
}

void FeeNameTable::load(const std::vector<EntryConfigRow> &rows)
{
    // An empty configuration leaves the names in force.
    if (rows.empty())
        return;
    m_slots = {};
    m_filled = qMin(int(rows.size()), kSlots);
    for (int i = 0; i < m_filled; ++i)
        m_slots[i] = {rows[i].colwidth, rows[i].colcaption, rows[i].defaultcaption};
}

int FeeNameTable::find(const QString &key) const
{
    for (int i = 0; i < m_filled; ++i)
        if (m_slots[i].key == key)
            return i;
    return -1;
}

int FeeNameTable::FeeWidthOf(const QString &key) const
{
    const int i = find(key);
    return i < 0 ? -1 : m_slots[i].width;
}

QString FeeNameTable::FeeCaption(const QString &key) const
{
    const int i = find(key);
    return i < 0 ? key : m_slots[i].caption;
}

QString FeeNameTable::FeeKeyOf(const QString &caption) const
{
    for (int i = 0; i < m_filled; ++i)
        if (m_slots[i].caption == caption)
            return m_slots[i].key;
    return QString();
}

int FeeNameTable::FeeSlotOf(const QString &key) const
{
    const int i = find(key);
    return i < 0 ? kSlots : i;
}

EntryColumnKeys::EntryColumnKeys()
{
    // The delivered layout, in force until a configuration is read.
    const std::array<QString, kColumns> keys{EntryKey::Item, EntryKey::LastQty, EntryKey::CurQty, EntryKey::LostQty,
                                             EntryKey::Qty,  EntryKey::Price,   EntryKey::Amount, EntryKey::Remark};
    const std::array<int, kColumns> widths{100, 80, 80, 60, 80, 70, 90, 200};
    m_keys = keys;
    m_captions = keys;
    m_widths = widths;
}

void EntryColumnKeys::load(const std::vector<EntryConfigRow> &rows)
{
    if (rows.empty())
        return;
    std::vector<EntryConfigRow> ordered;
    for (const EntryConfigRow &r : rows)
        if (r.defaultcaption == EntryKey::Item) {
            ordered.push_back(r);
            break;
        }
    bool itemTaken = !ordered.empty();
    if (!itemTaken)
        ordered.push_back({100, EntryKey::Item, EntryKey::Item});
    for (const EntryConfigRow &r : rows) {
        if (itemTaken && r.defaultcaption == EntryKey::Item) {
            itemTaken = false;   // the one moved to the front
            continue;
        }
        ordered.push_back(r);
    }
    for (int i = 0; i < kColumns; ++i) {
        if (i < int(ordered.size())) {
            m_keys[i] = ordered[i].defaultcaption;
            m_captions[i] = ordered[i].colcaption;
            m_widths[i] = ordered[i].colwidth;
        } else {
            m_keys[i].clear();
            m_captions[i].clear();
            m_widths[i] = -1;
        }
    }
}

int EntryColumnKeys::GridColumnOf(const QString &key) const
{
    if (key.isEmpty())
        return kNone;
    for (int i = 0; i < kColumns; ++i)
        if (m_keys[i] == key)
            return i;
    return kNone;
}
