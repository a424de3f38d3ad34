/*
 * Holds the texts and row visibility of the fee grid and decides where Enter moves next. Until
 * reset runs, every fee row counts as hidden and the captions are empty, so load the column and
 * fee configurations first and then call reset.
 */
#include "EntrySheet.h"

QString EntrySheet::cell(int col, int row) const
{
    if (col < 0 || col >= kColumns || row < 0 || row >= kRows)
        return QString();
    return m_cells[row][col];
}

void EntrySheet::setCell(int col, int row, const QString &text)
{
    if (col < 0 || col >= kColumns || row < 0 || row >= kRows)
        return;
    m_cells[row][col] = text;
}

void EntrySheet::setRowShown(int row, bool shown)
{
    if (row >= 1 && row < kRows)
        m_rowShown[row] = shown;
}

void EntrySheet::reset()
{
    for (int c = 0; c < kColumns; ++c)
        m_cells[0][c] = columns.caption(c);
    for (int r = 1; r < kRows; ++r) {
        const QString key = keyOfRow(r);
        m_cells[r][0] = fees.FeeCaption(key);
        // FeeWidthOf also gives -1 for a fee missing from the configuration, so such a row is
        // hidden as well.
        m_rowShown[r] = fees.FeeWidthOf(key) != -1;
    }
    clearData();
}

void EntrySheet::clearData()
{
    for (int r = 1; r < kRows; ++r)
        clearRow(r);
    keptAmount = 0;
}

void EntrySheet::clearRow(int row)
{
    // Row 0 passes the range check of setCell and would lose its column captions here.
    for (int c = 1; c < kColumns; ++c)
        setCell(c, row, QString());
}

int EntrySheet::firstShownRow(int after) const
{
    for (int r = qMax(1, after + 1); r < kRows; ++r)
        if (m_rowShown[r])
            return r;
    return 0;
}

std::optional<GridCell> NextEntryCell(const EntrySheet &sheet, int col, int row)
{
    for (int c = col + 1; c < EntrySheet::kColumns; ++c)
        if (sheet.columnShown(c))
            return GridCell{c, row};
    if (row >= EntrySheet::kRows - 1)
        return std::nullopt;
    // With all columns shown and row 4 hidden, Enter in column 7 of row 3 leads to column 1 of row
    // 5.
    const int next = sheet.firstShownRow(row);
    if (next == 0)
        return std::nullopt;
    // Column 1 as a rule; a hidden column 1 would take the typing out of sight.
    for (int c = 1; c < EntrySheet::kColumns; ++c)
        if (sheet.columnShown(c))
            return GridCell{c, next};
    return GridCell{1, next};
}
