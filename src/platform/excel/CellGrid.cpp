/*
 * Packs the values of a sheet into 32-bit cells and keeps them in blocks of 4096 rows, each
 * allocated when the first cell falls into it. A value is made into a cell, goes in with put and
 * comes back through at; text and blank then branch on its top two bits to an inline number, the
 * shared strings or the arena. Block memory is asked of the budget before it is allocated, and
 * m_taken remembers the sum so that the destructor can return it.
 */
#include "CellGrid.h"

#include "MemoryBudget.h"
#include "SharedStrings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace excel {

namespace {

// Tag 00 is an inline number: bits 28 and 29 hold the count of decimals, the low 28 bits a signed
// integer. So -12.5 is m = -125 with k = 1, stored as 0x1FFFFF83.
constexpr Cell kTagMask = 0xC0000000u;
constexpr Cell kShared = 0x40000000u;
constexpr Cell kText = 0x80000000u;
constexpr Cell kNumber = 0xC0000000u;
constexpr qint32 kInlineLimit = 1 << 27;
constexpr double kPowers[] = {1, 10, 100, 1000};

// A number of up to three decimals: m / 10^k, which is the very double
// the decimal's text parses to (both round the same exact quotient).
Cell Inline(qint32 m, int k)
{
    if (m == 0)
        k = 1;   // 0 itself is no cell
    return (Cell(k) << 28) | (Cell(m) & 0x0FFFFFFFu);
}

double InlineValue(Cell cell)
{
    qint32 m = qint32(cell & 0x0FFFFFFFu);
    if (m & 0x08000000)
        m -= 0x10000000;
    return double(m) / kPowers[(cell >> 28) & 3];
}

bool BlankBytes(QByteArrayView bytes)
{
    // Compared unsigned, since a plain char may be signed and the UTF-8 bytes of text beyond
    // ASCII, all 0x80 or more, would then look like blanks.
    for (char c : bytes)
        if (quint8(c) > 0x20)
            return false;
    return true;
}

} // namespace

CellGrid::CellGrid(MemoryBudget *budget, std::shared_ptr<const SharedStrings> strings, bool date1904)
    : m_budget(budget), m_strings(std::move(strings)), m_date1904(date1904), m_arena(budget)
{
}

CellGrid::~CellGrid()
{
    if (m_budget)
        m_budget->give(m_taken);
}

void CellGrid::detach()
{
    // Without the pointer the destructor gives nothing back, so the grid may outlive the budget,
    // and later calls of take succeed unasked.
    m_budget = nullptr;
    m_taken = 0;
    m_arena.detach();
}

Cell CellGrid::SharedCell(qint64 index) { return index >= 0 && index < 0x40000000 ? kShared | Cell(index) : kEmpty; }

std::optional<Cell> CellGrid::DecimalCell(QByteArrayView t)
{
    qsizetype i = 0;
    const bool negative = i < t.size() && t.at(i) == '-';
    if (negative)
        ++i;
    const qsizetype start = i;
    qint64 m = 0;
    // Ten whole digits at most keep m far from overflow; an eleventh is left unread and fails the
    // length test below.
    for (; i < t.size() && t.at(i) >= '0' && t.at(i) <= '9' && i - start < 10; ++i)
        m = m * 10 + (t.at(i) - '0');
    if (i == start)
        return std::nullopt;
    int k = 0;
    if (i < t.size() && t.at(i) == '.') {
        // A fourth decimal is read just to be refused: "12.5" gives m = 125 and k = 1, "1.2345"
        // reaches k = 4, and "12." stays at k = 0.
        for (++i; i < t.size() && t.at(i) >= '0' && t.at(i) <= '9' && k < 4; ++i, ++k)
            m = m * 10 + (t.at(i) - '0');
        if (k == 0 || k > 3)
            return std::nullopt;
    }
    if (i != t.size() || m >= kInlineLimit || (negative && m == 0))
        return std::nullopt;   // "-0" is no 0 to the parser
    return Inline(qint32(negative ? -m : m), k);
}

std::optional<Cell> CellGrid::InlineNumber(double v)
{
    if (!std::isfinite(v) || (v == 0 && std::signbit(v)))
        return std::nullopt;
    // The fewest decimals that fit win: 12.5 fails at k = 0 and passes at k = 1 with x = 125.
    // Multiplying can round to a whole number by accident, hence the division back. The limit test
    // comes first because it also keeps the cast to qint32 in range.
    for (int k = 0; k < 4; ++k) {
        const double x = v * kPowers[k];
        if (std::fabs(x) >= kInlineLimit)
            return std::nullopt;
        if (x == std::trunc(x) && double(qint32(x)) / kPowers[k] == v)
            return Inline(qint32(x), k);
    }
    return std::nullopt;
}

quint8 CellGrid::FormatByte(NumberFormat format)
{
    return quint8(int(format.kind) * 4 + std::clamp(format.secondDigits, 0, 3));
}

bool CellGrid::textCell(QByteArrayView utf8, Cell *cell)
{
    const qint64 place = m_arena.addText(utf8);
    if (place == TextArena::kNoPlace)
        return false;
    *cell = TextAt(place);
    return true;
}

bool CellGrid::numberCell(double value, NumberFormat format, Cell *cell)
{
    // An inline cell has no room for a format, so dates and times go to the arena even when their
    // serial is whole.
    if (format.kind == NumberKind::Number)
        if (const std::optional<Cell> c = InlineNumber(value)) {
            *cell = *c;
            return true;
        }
    const qint64 place = m_arena.addNumber(value, FormatByte(format));
    if (place == TextArena::kNoPlace)
        return false;
    *cell = NumberAt(place);
    return true;
}

bool CellGrid::take(qint64 bytes)
{
    if (!m_budget)
        return true;
    if (!m_budget->take(bytes))
        return false;
    m_taken += bytes;
    return true;
}

bool CellGrid::widen(int columns)
{
    // Wider by a quarter at least, so that rows that widen one by one
    // move the blocks only a few times.
    const int stride = std::min(kMaxColumns, std::max(columns, m_stride + m_stride / 4));
    qint64 held = 0;
    for (const Block &b : m_blocks)
        held += b.cells ? 1 : 0;
    // The new blocks, and one old block beside its copy.
    if (!take(held * (blockBytes(stride) - blockBytes(m_stride))))
        return false;
    for (Block &b : m_blocks) {
        if (!b.cells)
            continue;
        // The parentheses zero the array, which makes the added columns kEmpty. The copy still
        // needs the old stride, so m_stride changes after the loop.
        std::unique_ptr<Cell[]> cells(new Cell[size_t(kBlockRows) * size_t(stride)]());
        for (int r = 0; r < kBlockRows; ++r)
            std::memcpy(cells.get() + size_t(r) * size_t(stride), b.cells.get() + size_t(r) * size_t(m_stride),
                        size_t(m_stride) * sizeof(Cell));
        b.cells = std::move(cells);
    }
    m_stride = stride;
    return true;
}

void CellGrid::expectColumns(int columns)
{
    // Only before the first cell, and only for widths a sheet of bills has:
    // a dimension may claim the whole grid.
    if (m_blocks.empty() && columns > m_stride && columns <= 1024)
        m_stride = columns;
}

bool CellGrid::put(int row, int column, Cell cell)
{
    if (row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns)
        return false;
    if (column >= m_stride && !widen(column + 1))
        return false;
    const size_t b = size_t(row >> kBlockShift);
    if (b >= m_blocks.size()) {
        if (b >= m_blocks.capacity()) {
            const size_t capacity = std::max(b + 1, 2 * m_blocks.capacity());
            if (!take(qint64(capacity - m_blocks.capacity()) * qint64(sizeof(Block))))
                return false;
            m_blocks.reserve(capacity);
        }
        m_blocks.resize(b + 1);
    }
    Block &block = m_blocks[b];
    if (!block.cells) {
        if (!take(blockBytes(m_stride)))
            return false;
        block.cells.reset(new Cell[size_t(kBlockRows) * size_t(m_stride)]());
        block.widths.reset(new quint16[kBlockRows]());
    }
    // Row 5000 is row 904 of block 1. A width never shrinks: a cell put at column 2 after one at
    // column 7 leaves it at 8.
    const int r = row & (kBlockRows - 1);
    block.cells[size_t(r) * size_t(m_stride) + size_t(column)] = cell;
    block.widths[r] = std::max<quint16>(block.widths[r], quint16(column + 1));
    m_height = std::max(m_height, row + 1);
    return true;
}

Cell CellGrid::at(int row, int column) const
{
    // The height test also guards the index into m_blocks, since put has made the list long enough
    // for each row below m_height.
    if (row < 0 || row >= m_height || column < 0 || column >= m_stride)
        return kEmpty;
    const Block &block = m_blocks[size_t(row >> kBlockShift)];
    return block.cells ? block.cells[size_t(row & (kBlockRows - 1)) * size_t(m_stride) + size_t(column)] : kEmpty;
}

void CellGrid::clear(int row, int column)
{
    if (row < 0 || row >= m_height || column < 0 || column >= m_stride)
        return;
    // Height and widths stay as they were, and a text in the arena is not freed.
    Block &block = m_blocks[size_t(row >> kBlockShift)];
    if (block.cells)
        block.cells[size_t(row & (kBlockRows - 1)) * size_t(m_stride) + size_t(column)] = kEmpty;
}

int CellGrid::rowWidth(int row) const
{
    if (row < 0 || row >= m_height)
        return 0;
    const Block &block = m_blocks[size_t(row >> kBlockShift)];
    return block.widths ? block.widths[row & (kBlockRows - 1)] : 0;
}

QString CellGrid::text(Cell cell) const
{
    switch (cell & kTagMask) {
    case 0:
        return cell == kEmpty ? QString() : NumberCellText(InlineValue(cell));
    case kShared: {
        // An index past the end of the list shows as an empty text, and blank() treats it as blank
        // to match.
        const qint64 i = cell & 0x3FFFFFFFu;
        return m_strings && i < m_strings->size() ? m_strings->text(i) : QString();
    }
    case kText:
        return m_arena.text(ArenaPlace(cell));
    default: {
        quint8 code = 0;
        const double v = m_arena.number(ArenaPlace(cell), &code);
        const NumberFormat format{NumberKind(code / 4), code % 4};
        return format.kind == NumberKind::Number ? NumberCellText(v) : SerialDateText(v, format, m_date1904);
    }
    }
}

bool CellGrid::blank(Cell cell) const
{
    switch (cell & kTagMask) {
    case 0:
        return cell == kEmpty;
    case kShared: {
        const qint64 i = cell & 0x3FFFFFFFu;
        return !m_strings || i >= m_strings->size() || BlankBytes(m_strings->bytes(i));
    }
    case kText:
        return BlankBytes(m_arena.bytes(ArenaPlace(cell)));
    default:
        return false;
    }
}

} // namespace excel
