#pragma once

#include "CellTexts.h"
#include "WorkbookReader.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace excel {

class MemoryBudget;
class PartStream;
class SharedStrings;

// What every sheet of a workbook reads its cells with.
struct SheetContext {
    std::shared_ptr<const SharedStrings> strings;
    const std::vector<NumberFormat> &formats;
    bool date1904;
    QString sheet;

    NumberFormat format(int style) const
    {
        return style >= 0 && size_t(style) < formats.size() ? formats[size_t(style)] : NumberFormat();
    }
};

// The cells of a worksheet part as it inflates (PartWindows), each at the
// place its reference gives, or its row's r and the place after the cell
// before: shared strings by their index, numbers as numbers, other texts
// once each. A row number the part repeats adds its cells to the row's.
// A cell off the grid, cells past the budget, or XML that cannot be read
// refuse the sheet, with the reason.
class XlsxSheetReader
{
public:
    // Nothing, with the reason in *error; *streamFailed set when the part
    // itself failed (PartStream::failure() tells why).
    static std::optional<SheetTable> read(PartStream &part, const SheetContext &ctx, MemoryBudget *budget, QString *error,
                                          bool *streamFailed);
};

// A cell reference such as "AB12": its column and row from 0, the row -1
// when the reference has no digits. False for what is no reference or
// lies off the grid (A0, XFE1, A1048577).
bool ParseCellReference(QByteArrayView ref, int *column, int *row);

} // namespace excel
