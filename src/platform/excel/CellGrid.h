#pragma once

#include "CellTexts.h"
#include "TextArena.h"

#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace excel {

class MemoryBudget;
class SharedStrings;

// A cell as a grid holds it, in 32 bits; 0 is no cell. The top two bits
// tell what the rest is: a number of up to 27 bits and a sign with up to
// three decimals (by far the most numbers of a bill), the index of a
// shared string, or the place in the grid's TextArena of a text or of a
// number with its format. The text a sheet shows for a cell is made from
// it only when it is asked for.
using Cell = quint32;

// The cells of one sheet as a reader fills them, from 0: rows in blocks
// of a fixed number, each block only once a cell lies in it, each row as
// wide as the widest so far (rows are mostly as wide as the header). Every
// block, and the arena, is taken from a budget before it is made.
class CellGrid
{
public:
    explicit CellGrid(MemoryBudget *budget, std::shared_ptr<const SharedStrings> strings = {}, bool date1904 = false);
    CellGrid(const CellGrid &) = delete;
    CellGrid &operator=(const CellGrid &) = delete;
    ~CellGrid();

    static constexpr Cell kEmpty = 0;
    // The cell of a shared string; kEmpty for an index no list can hold.
    static Cell SharedCell(qint64 index);
    // A decimal as the parts write it ("-12.5"), when a cell holds it as it is.
    static std::optional<Cell> DecimalCell(QByteArrayView digits);
    // A number without a format, when a cell holds it as it is.
    static std::optional<Cell> InlineNumber(double value);
    // Cells of a text or a number kept in the grid's arena; false when
    // the budget cannot hold them.
    bool textCell(QByteArrayView utf8, Cell *cell);
    bool numberCell(double value, NumberFormat format, Cell *cell);
    // Whether the cell is a text or number kept in an arena, and where.
    static bool InArena(Cell cell) { return cell >= 0x80000000u; }
    static qint64 ArenaPlace(Cell cell) { return qint64(cell & 0x3FFFFFFFu); }
    static Cell WithPlace(Cell cell, qint64 place) { return (cell & 0xC0000000u) | Cell(place); }
    static Cell TextAt(qint64 place) { return 0x80000000u | Cell(place); }
    static Cell NumberAt(qint64 place) { return 0xC0000000u | Cell(place); }
    static quint8 FormatByte(NumberFormat format);

    // False, with nothing put, when the budget cannot hold it.
    bool put(int row, int column, Cell cell);
    // Rows will be about that wide: room for them at once (a hint, from
    // the sheet's own dimension).
    void expectColumns(int columns);
    Cell at(int row, int column) const;
    void clear(int row, int column);

    // The rows up to the last that holds a cell, and a row's width up to
    // its last cell put (a cell emptied later still counts).
    int height() const { return m_height; }
    int rowWidth(int row) const;

    QString text(Cell cell) const;
    QString text(int row, int column) const { return text(at(row, column)); }
    // Whether the cell holds no value: empty, or only characters up to U+0020.
    bool blank(Cell cell) const;

    TextArena &arena() { return m_arena; }
    MemoryBudget *budget() const { return m_budget; }
    // Keeps the cells, no longer counted by the budget they came from.
    void detach();

private:
    struct Block {
        std::unique_ptr<Cell[]> cells;
        std::unique_ptr<quint16[]> widths;
    };
    static constexpr int kBlockShift = 12;
    static constexpr int kBlockRows = 1 << kBlockShift;

    bool take(qint64 bytes);
    bool widen(int columns);
    qint64 blockBytes(int stride) const { return qint64(kBlockRows) * (qint64(stride) * qint64(sizeof(Cell)) + 2); }

    MemoryBudget *m_budget;
    std::shared_ptr<const SharedStrings> m_strings;
    bool m_date1904;
    TextArena m_arena;
    std::vector<Block> m_blocks;
    int m_stride = 0, m_height = 0;
    qint64 m_taken = 0;
};

} // namespace excel
