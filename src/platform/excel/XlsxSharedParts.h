#pragma once

#include "CellTexts.h"

#include <QByteArray>
#include <memory>
#include <vector>

namespace excel {

class MemoryBudget;
class PartStream;
class SharedStrings;

// The parts of an .xlsx that every sheet reads its cells with: the shared
// strings, read as they inflate (PartWindows), and the styles' cell formats.
class XlsxSharedParts
{
public:
    enum class Read { Ok, Broken, StreamFailed, OutOfMemory };

    // The strings into *strings, their memory taken from budget.
    static Read sharedStrings(PartStream &part, MemoryBudget *budget, std::shared_ptr<SharedStrings> *strings);
    // The kind of every cell format (the s attribute of a cell), by index.
    static std::vector<NumberFormat> cellFormats(const QByteArray &styles);
};

} // namespace excel
