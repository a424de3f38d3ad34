#pragma once

#include "core/GridColumns.h"

#include <QString>
#include <array>
#include <vector>

// The keys of bill entry's grid columns and header fields.
namespace EntryKey {
inline const QString Item = QStringLiteral("项目");
inline const QString LastQty = QStringLiteral("上月计数");
inline const QString CurQty = QStringLiteral("本月计数");
inline const QString LostQty = QStringLiteral("损耗");
inline const QString Qty = QStringLiteral("实用");
inline const QString Price = QStringLiteral("单价");
inline const QString Amount = QStringLiteral("金额");
inline const QString Remark = QStringLiteral("备注");

inline const QString CustomerNo = QStringLiteral("客户户号");
inline const QString CustomerName = QStringLiteral("户名");
inline const QString Linkman = QStringLiteral("联系人");
inline const QString Phone = QStringLiteral("联系电话");
inline const QString Address = QStringLiteral("地址");
inline const QString Supervisor = QStringLiteral("主管");
inline const QString Accountant = QStringLiteral("会计");
inline const QString Payee = QStringLiteral("收款人");
inline const QString ChargeType = QStringLiteral("收款方式");
inline const QString Department = QStringLiteral("业务部门");
} // namespace EntryKey

// One configured column or named field: what bill entry reads of a row of
// the grid-column configuration.
struct EntryConfigRow {
    int colwidth = 0;          // -1 hides
    QString colcaption;
    QString defaultcaption;    // the key
};

// What bill entry takes of the rows ReadGridColumns(GridReader::BillEntry, ...)
// gives for 单据录入明细 or 单据录入打印明细, in their order.
std::vector<EntryConfigRow> EntryConfigRows(const std::vector<GridColumnRow> &rows);

// The fee names and header labels ("单据录入打印明细"): 31 slots of width,
// caption and key in configured order. Further rows are ignored.
class FeeNameTable
{
public:
    static constexpr int kSlots = 31;
    struct Slot {
        int width = 0;
        QString caption;
        QString key;
    };

    void load(const std::vector<EntryConfigRow> &rows);
    const Slot &slot(int index) const { return m_slots.at(index); }
    int filled() const { return m_filled; }

    // -1 for a key no slot holds, so a fee without a configured name is
    // hidden rather than shown and saved under an empty name.
    int FeeWidthOf(const QString &key) const;
    // The key itself for a key no slot holds: a label keeps its own name.
    QString FeeCaption(const QString &key) const;
    // "" when no slot has the caption.
    QString FeeKeyOf(const QString &caption) const;
    // 0..30, or 31 when no slot holds the key.
    int FeeSlotOf(const QString &key) const;

private:
    int find(const QString &key) const;
    std::array<Slot, kSlots> m_slots;
    int m_filled = 0;   // slots beyond hold nothing and match no key
};

// The grid columns ("单据录入明细"): for each of the 8 columns its key,
// caption and width. 项目 always stays column 0, whatever order the
// configuration gives it, so computations never write over the fee names.
class EntryColumnKeys
{
public:
    static constexpr int kColumns = 8;
    static constexpr int kNone = 8;

    EntryColumnKeys();
    void load(const std::vector<EntryConfigRow> &rows);

    // 0..7, or 8 when no column has the key.
    int GridColumnOf(const QString &key) const;
    const QString &key(int column) const { return m_keys.at(column); }
    const QString &caption(int column) const { return m_captions.at(column); }
    int width(int column) const { return m_widths.at(column); }

private:
    std::array<QString, kColumns> m_keys;
    std::array<QString, kColumns> m_captions;
    std::array<int, kColumns> m_widths;
};

// Places a label so that it ends one pixel before x: the label's new left.
inline int AlignLabel(int labelWidth, int x) { return x - labelWidth - 1; }
