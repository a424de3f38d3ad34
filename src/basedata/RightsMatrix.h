#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <array>

// The rights of one staff member as the staff editor shows them: 17 module
// rows by 10 action columns, each cell ticked or not, beside the ticks as
// loaded from the server. Column 0 holds the row number, column 1 the
// module's caption, columns 2 to 11 the actions (the action's number is
// its column, as in the right code "01" + module + action).
class RightsMatrix : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kModules = 17;
    static constexpr int kFirstAction = 2;
    static constexpr int kLastAction = 11;
    static constexpr int kColumns = kLastAction + 1;

    explicit RightsMatrix(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Whether the index is a cell of a right (not the number or the caption).
    static bool isRightCell(const QModelIndex &index);
    // The right code of module row m (1..17) and action column a (2..11).
    static QString code(int module, int action);

    // No ticks, none loaded.
    void clear();
    // The member's codes as loaded: ticked and unchanged. Codes outside the
    // grid are left alone: neither shown nor ever sent back.
    void load(const QStringList &codes);

    bool isTicked(int module, int action) const;
    bool isChanged(int module, int action) const;
    void setTicked(int module, int action, bool ticked);
    void toggle(int module, int action);
    void toggle(const QModelIndex &index);   // nothing unless a right cell

    // The batch ticks of the popup.
    void setAll(bool ticked);
    void setModule(int module, bool ticked);   // one row
    void setAction(int action, bool ticked);   // one column

    bool hasChanges() const;
    // The codes ticked since loading and those cleared, row by row and
    // within a row column by column.
    QStringList granted() const;
    QStringList revoked() const;
    // Every code ticked now, in the same order.
    QStringList ticked() const;

private:
    struct Cell {
        bool ticked = false;
        bool loaded = false;
    };
    Cell &cell(int module, int action) { return m_cells[module - 1][action - kFirstAction]; }
    const Cell &cell(int module, int action) const { return m_cells[module - 1][action - kFirstAction]; }
    // Rows first..last, action columns from..to, to the tick.
    void setRange(int firstModule, int lastModule, int firstAction, int lastAction, bool ticked);
    template <class Pick>
    QStringList codes(Pick pick) const;

    std::array<std::array<Cell, kLastAction - kFirstAction + 1>, kModules> m_cells{};
};
