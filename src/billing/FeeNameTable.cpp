/*
 * Translates between the fixed keys of fees and columns and the widths and captions an operator's
 * configuration gives them. EntryConfigRows reduces grid rows to the three fields both tables
 * load; the default caption serves as the key, so renaming a caption does not break lookups.
 */
#include "FeeNameTable.h"

std::vector<EntryConfigRow> EntryConfigRows(const std::vector<GridColumnRow> &rows)
{
    std::vector<EntryConfigRow> out;
    out.reserve(rows.size());
    for (const GridColumnRow &r : rows)
        out.push_back({r.colwidth, r.colcaption, r.defaultcaption});
    return out;
}

void FeeNameTable::load(const std::vector<EntryConfigRow> &rows)
{
    // An empty configuration leaves the names in force.
    if (rows.empty())
        return;
    m_slots = {};
    // Rows beyond kSlots are ignored. Searches stop at m_filled, so an empty key cannot match an
    // unused slot.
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
    // An unconfigured fee shows its key as caption.
    return i < 0 ? key : m_slots[i].caption;
}

QString FeeNameTable::FeeKeyOf(const QString &caption) const
{
    // When two fees share a caption, the first slot wins, so this is no exact inverse of
    // FeeCaption.
    for (int i = 0; i < m_filled; ++i)
        if (m_slots[i].caption == caption)
            return m_slots[i].key;
    return QString();
}

int FeeNameTable::FeeSlotOf(const QString &key) const
{
    const int i = find(key);
    // kSlots, one past the last valid slot, means not found; check for it before using the result
    // as an index.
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
    // The item column must be column 0, because the sheet keeps its fee captions there. Rows
    // ordered LastQty, Item, Qty become Item, LastQty, Qty; without an Item row, one of width 100
    // is put in front.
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
        // Skips just the row already moved; a second Item row would stay in its place.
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
            // Unused columns get an empty key and width -1, so they are not shown. Configuration
            // rows beyond kColumns are dropped.
            m_keys[i].clear();
            m_captions[i].clear();
            m_widths[i] = -1;
        }
    }
}

int EntryColumnKeys::GridColumnOf(const QString &key) const
{
    // Unused columns have empty keys, so without this test an empty key would find one of them and
    // writes would land there.
    if (key.isEmpty())
        return kNone;
    for (int i = 0; i < kColumns; ++i)
        if (m_keys[i] == key)
            return i;
    return kNone;
}
