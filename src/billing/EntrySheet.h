#pragma once

#include "Bill.h"
#include "FeeNameTable.h"

#include <QString>
#include <array>
#include <optional>

// The fee grid of bill entry as data: 9 rows by 8 columns of texts, row 0
// the column captions, column 0 the fee captions, rows 1..8 the fee lines in
// FeeKey order. Column 8 is the "no such column" of GridColumnOf: reading it
// gives "" and writing it does nothing. The entry frame shows this sheet and
// the computations and the save work on it, so neither needs a widget.
class EntrySheet
{
public:
    static constexpr int kRows = 9;
    static constexpr int kColumns = 8;

    EntryColumnKeys columns;
    FeeNameTable fees;

    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString &text);
    // By column key; a key without a column reads "" and ignores writes.
    QString at(const QString &key, int row) const { return cell(columns.GridColumnOf(key), row); }
    void setAt(const QString &key, int row, const QString &text) { setCell(columns.GridColumnOf(key), row, text); }

    bool rowShown(int row) const { return row >= 1 && row < kRows && m_rowShown[row]; }
    void setRowShown(int row, bool shown);
    // A column with a width of 0 or less takes no Enter stop.
    bool columnShown(int col) const { return col >= 0 && col < kColumns && columns.width(col) > 0; }

    // Relabels the captions and the fee rows from the two configurations
    // and empties every data cell.
    void reset();
    void clearData();
    // Empties columns 1..7 of a row; the fee caption stays.
    void clearRow(int row);

    // The fee key of a row: fixed by the row's position, so two fees given
    // the same caption still keep their own keys.
    static QString keyOfRow(int row) { return FeeKey::OfRow(row); }
    int firstShownRow(int after = 0) const;   // 0 when there is none

    // Amounts of stored lines the sheet does not show but that stay with
    // the bill; they count in the total.
    double keptAmount = 0;

private:
    std::array<std::array<QString, kColumns>, kRows> m_cells;
    std::array<bool, kRows> m_rowShown{};
};

struct GridCell {
    int col = 0;
    int row = 0;
    bool operator==(const GridCell &) const = default;
};

// Where Enter goes from the cell (col, row): across the shown columns to the
// right, then column 1 of the next shown row; nullopt in the last shown cell
// of the last shown row.
std::optional<GridCell> NextEntryCell(const EntrySheet &sheet, int col, int row);
