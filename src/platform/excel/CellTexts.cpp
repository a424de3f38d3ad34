/*
 * Works out what a sheet shows: whether a number format stands for a date or time, what text a
 * serial number then has, which cells a merged range hides, and which rows and columns make up the
 * finished table. A format code or built-in id becomes a NumberFormat, which the grid keeps beside
 * the number and hands to SerialDateText when the text is asked for. BlankCoveredCells works on a
 * grid or on rows of text through one shared sweep. For a grid it has to run before
 * MakeSheetTable, which takes the grid over and shares it as const.
 */
#include "CellTexts.h"

#include "CellGrid.h"

#include "MemoryBudget.h"
#include "WorkbookReader.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace excel {

QString NumberCellText(double value)
{
    // Whole numbers below 1e15 are printed with all their digits; the rest get 15 significant
    // ones, so 0.1 + 0.2 shows as 0.3 and 1e15 as 1e+15. A NaN or infinity fails the first test
    // and never reaches the cast.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

NumberKind FormatCodeKind(const QString &code) { return FormatCodeFormat(code).kind; }

// Reads the code letter by letter and collects which of date, time and elapsed occur. An m is
// ambiguous: after h, or before s, it means minutes, otherwise a month. In "yyyy-mm-dd hh:mm" the
// first mm is settled as a month by the d, and the second counts as minutes because h came before;
// both flags set give DateTime.
NumberFormat FormatCodeFormat(const QString &code)
{
    bool date = false, time = false, elapsed = false;
    int secondDigits = 0;
    // The letter before the current one (for "h:mm") and whether an 'm'
    // waits for a following 's' to be read as minutes ("mm:ss").
    QChar previous;
    bool monthPending = false;
    auto settleMonth = [&](bool minutes) {
        if (monthPending)
            (minutes ? time : date) = true;
        monthPending = false;
    };
    const qsizetype n = code.size();
    // The zeros after a run of seconds ("ss.00", "[ss].000") that ends before at.
    auto fractionAt = [&](qsizetype at) {
        if (at >= n || code.at(at) != QLatin1Char('.'))
            return;
        int zeros = 0;
        while (at + 1 + zeros < n && code.at(at + 1 + zeros) == QLatin1Char('0'))
            ++zeros;
        secondDigits = std::max(secondDigits, std::min(zeros, 3));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code.at(i);
        // The sections after the first, for negative numbers and zero, do not decide the kind.
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? n : close;
            continue;
        }
        // Each of these takes the next character with it, so the d in "\d" is not read as a day.
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            // Elapsed hours, minutes or seconds: [h]:mm:ss.
            if (!inside.isEmpty() && (inside.count(inside.at(0)) == inside.size()) &&
                (inside.at(0) == QLatin1Char('h') || inside.at(0) == QLatin1Char('m') || inside.at(0) == QLatin1Char('s'))) {
                // Treated like an h just read, so that the mm in "[h]:mm" is minutes and not a
                // month.
                elapsed = true;
                previous = QLatin1Char('h');
                if (inside.at(0) == QLatin1Char('s') && close >= 0)
                    fractionAt(close + 1);
            }
            i = close < 0 ? n : close;
            continue;
        }
        const QChar l = c.toLower();
        // AM/PM and A/P: a clock of twelve hours, and their M is no month.
        if (l == QLatin1Char('a')) {
            const QStringView rest = QStringView(code).mid(i);
            const qsizetype marker = rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive) ? 5
                                     : rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)  ? 3
                                                                                                     : 0;
            if (marker) {
                settleMonth(true);
                time = true;
                i += marker - 1;
                continue;
            }
        }
        if (l == QLatin1Char('y') || l == QLatin1Char('d')) {
            settleMonth(false);
            date = true;
            previous = l;
        } else if (l == QLatin1Char('h')) {
            settleMonth(false);
            time = true;
            previous = l;
        } else if (l == QLatin1Char('s')) {
            settleMonth(true);
            time = true;
            previous = l;
            qsizetype end = i + 1;
            while (end < n && code.at(end).toLower() == QLatin1Char('s'))
                ++end;
            fractionAt(end);
        } else if (l == QLatin1Char('m')) {
            if (previous == QLatin1Char('m'))
                continue;   // the rest of "mm", "mmm"
            settleMonth(false);
            if (previous == QLatin1Char('h'))
                time = true;
            else
                monthPending = true;
            previous = l;
        } else if (l.isLetter() && l.unicode() < 0x80) {
            // "General", AM/PM and other letters end a month or minute run.
            if (l != QLatin1Char('a') && l != QLatin1Char('p'))
                previous = l;
        }
    }
    // An m still waiting at the end never met an s, so "mmm" is a Date.
    settleMonth(false);
    if (elapsed && !date)
        return {NumberKind::Elapsed, secondDigits};
    time = time || elapsed;
    if (date && time)
        return {NumberKind::DateTime, secondDigits};
    if (date)
        return {NumberKind::Date, 0};
    if (time)
        return {NumberKind::Time, secondDigits};
    return {NumberKind::Number, 0};
}

NumberKind BuiltInFormatKind(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57 || id == 58)
        return NumberKind::Date;
    if (id == 46)
        return NumberKind::Elapsed;   // [h]:mm:ss
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || id == 45 || id == 47 || id == 55 || id == 56)
        return NumberKind::Time;
    if (id == 22)
        return NumberKind::DateTime;
    return NumberKind::Number;
}

NumberFormat BuiltInFormat(int id)
{
    // 47 is mm:ss.0, the only built-in code with tenths of a second.
    return {BuiltInFormatKind(id), id == 47 ? 1 : 0};
}

QString SerialDateText(double serial, NumberKind kind, bool date1904, int secondDigits)
{
    if (kind == NumberKind::Number || !std::isfinite(serial) || serial < 0 || serial > 2958467)
        return NumberCellText(serial);
    secondDigits = std::clamp(secondDigits, 0, 3);
    // The time of day is counted in the smallest unit shown: with one digit a day has 864000
    // parts, and 0.5 gives 432000, that is 43200 seconds and fraction 0.
    qint64 unit = 1;   // parts of a second shown
    for (int i = 0; i < secondDigits; ++i)
        unit *= 10;
    const qint64 perDay = 86400 * unit;
    double days = std::floor(serial);
    qint64 parts = qint64(std::llround((serial - days) * double(perDay)));
    // Rounding may reach the next midnight: in whole seconds 1.999999 gives 86400 parts of 86400,
    // which becomes day 2 at 00:00:00 rather than a clock of 24:00:00.
    if (parts >= perDay) {
        days += 1;
        parts -= perDay;
    }
    // 9999-12-31 is the last day either system shows.
    const double lastDay = date1904 ? 2957003 : 2958465;
    // Tested after the carry, since 2958465.9999999 in whole seconds has just become day 2958466.
    if (days > lastDay)
        return NumberCellText(serial);
    const qint64 seconds = parts / unit;
    const qint64 fraction = parts % unit;
    char text[32];
    auto two = [&text](int at, int v) {
        text[at] = char('0' + v / 10);
        text[at + 1] = char('0' + v % 10);
    };
    // The fraction after the seconds ending at at; the length with it.
    auto withFraction = [&](int at) {
        if (secondDigits == 0)
            return at;
        text[at] = '.';
        qint64 f = fraction;
        // Filled from the right, so leading zeros stay: a fraction of 5 with two digits gives .05.
        for (int i = secondDigits; i >= 1; --i, f /= 10)
            text[at + i] = char('0' + f % 10);
        return at + 1 + secondDigits;
    };
    if (kind == NumberKind::Elapsed) {
        // Days run on into the hours: 1.5 is 129600 seconds and shows as 36:00:00. The hours are a
        // string of their own because their length varies.
        const qint64 total = qint64(days) * 86400 + seconds;
        QString hours = QString::number(total / 3600);
        if (hours.size() < 2)
            hours.prepend(QLatin1Char('0'));
        text[0] = ':';
        two(1, int(total / 60 % 60));
        text[3] = ':';
        two(4, int(total % 60));
        return hours + QString::fromLatin1(text, withFraction(6));
    }
    // Written by hand: a date column of a large sheet is read faster so
    // than through the format strings of QDate.
    auto clock = [&](int at) {
        two(at, int(seconds / 3600));
        text[at + 2] = ':';
        two(at + 3, int(seconds / 60 % 60));
        text[at + 5] = ':';
        two(at + 6, int(seconds % 60));
        return withFraction(at + 8);
    };
    // Day 0 of the 1900 system is no calendar day: a time shows only its
    // time of day, a date the day Excel shows.
    if (kind == NumberKind::Time || (!date1904 && days < 1 && kind == NumberKind::DateTime))
        return QString::fromLatin1(text, clock(0));
    if (!date1904 && days < 1)
        return QStringLiteral("1900-01-00");
    // Excel counts a 29 February 1900 that never was, as serial 60. Serials below 61 therefore
    // count from one day later: 59 is 1900-02-28 and 61 is 1900-03-01. Serial 60 has no date of
    // its own and comes out as 1900-03-01 too.
    QDate day;
    if (date1904)
        day = QDate(1904, 1, 1).addDays(qint64(days));
    else if (days < 61)
        day = QDate(1899, 12, 31).addDays(qint64(days));
    else
        day = QDate(1899, 12, 30).addDays(qint64(days));
    int y = 0, m = 0, d = 0;
    day.getDate(&y, &m, &d);
    two(0, y / 100);
    two(2, y % 100);
    text[4] = '-';
    two(5, m);
    text[7] = '-';
    two(8, d);
    if (kind == NumberKind::Date)
        return QString::fromLatin1(text, 10);
    text[10] = ' ';
    return QString::fromLatin1(text, clock(11));
}

bool IsBlankCell(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

namespace {

// The rows BlankCoveredCells works on: held texts, or a reader's grid.
struct TextRows {
    std::vector<QStringList> &rows;
    int height() const { return int(std::min<size_t>(rows.size(), size_t(kMaxRows))); }
    int width(int r) const { return int(rows[size_t(r)].size()); }
    bool empty(int r, int c) const { return rows[size_t(r)].at(c).isEmpty(); }
    void clear(int r, int c) { rows[size_t(r)][c] = QString(); }
};

struct GridRows {
    CellGrid &grid;
    int height() const { return grid.height(); }
    int width(int r) const { return grid.rowWidth(r); }
    bool empty(int r, int c) const { return grid.at(r, c) == CellGrid::kEmpty; }
    void clear(int r, int c) { grid.clear(r, c); }
};

// Clears the cells hidden under merged ranges. False means the budget refused the working memory,
// and then no cell has been changed. The ranges are clipped and sorted by first and by last row,
// and one pass down the rows adds and removes them as it goes.
template <class Rows>
bool BlankCovered(Rows rows, const std::vector<CellRange> &merges, MemoryBudget *budget)
{
    // Only ranges of more than one cell that begin above the last row held
    // cover anything.
    const int height = rows.height();
    std::vector<CellRange> ranges;
    const qint64 bytes = qint64(merges.size()) * qint64(sizeof(CellRange) + 2 * sizeof(int)) + 8 * (kMaxColumns + 1);
    BudgetShare share(budget);
    if (!share.take(bytes))
        return false;
    // A copy, clipped to the rows held and the widest sheet. A range wholly outside ends up with
    // its last before its first and is dropped, as is one of which a single cell is left.
    for (CellRange m : merges) {
        m.firstRow = std::max(0, m.firstRow);
        m.firstColumn = std::max(0, m.firstColumn);
        m.lastRow = std::min(m.lastRow, height - 1);
        m.lastColumn = std::min(m.lastColumn, kMaxColumns - 1);
        if (m.firstRow > m.lastRow || m.firstColumn > m.lastColumn)
            continue;
        if (m.firstRow == m.lastRow && m.firstColumn == m.lastColumn)
            continue;
        ranges.push_back(m);
    }
    if (ranges.empty())
        return true;
    // A sweep down the rows: the ranges over the current row are held as
    // how many of them cover each column, in a Fenwick tree of differences,
    // so that a range costs its two ends and a cell one look-up.
    std::vector<int> byFirst(ranges.size()), byLast(ranges.size());
    std::iota(byFirst.begin(), byFirst.end(), 0);
    std::iota(byLast.begin(), byLast.end(), 0);
    std::sort(byFirst.begin(), byFirst.end(), [&](int a, int b) { return ranges[size_t(a)].firstRow < ranges[size_t(b)].firstRow; });
    std::sort(byLast.begin(), byLast.end(), [&](int a, int b) { return ranges[size_t(a)].lastRow < ranges[size_t(b)].lastRow; });
    std::vector<qint64> tree(size_t(kMaxColumns) + 2, 0);
    // A range over columns 1 to 3 adds 1 at column 1 and takes 1 away at column 4, so the sum up
    // to a column is 1 for 1 to 3 and 0 from 4 on.
    auto add = [&tree](int column, int delta) {
        for (int i = column + 1; i < int(tree.size()); i += i & -i)
            tree[size_t(i)] += delta;
    };
    auto covering = [&tree](int column) {
        qint64 sum = 0;
        for (int i = column + 1; i > 0; i -= i & -i)
            sum += tree[size_t(i)];
        return sum;
    };
    size_t nextFirst = 0, nextLast = 0;
    qint64 active = 0;
    // The first cells of the ranges that begin on the current row: a range's
    // first cell keeps its value unless another range covers it too.
    std::vector<int> anchors;
    for (int r = 0; r < height; ++r) {
        // Ranges that ended above this row leave first. Each has been added before, since its
        // first row is not below its last.
        while (nextLast < byLast.size() && ranges[size_t(byLast[nextLast])].lastRow < r) {
            const CellRange &m = ranges[size_t(byLast[nextLast++])];
            add(m.firstColumn, -1);
            add(m.lastColumn + 1, 1);
            --active;
        }
        anchors.clear();
        while (nextFirst < byFirst.size() && ranges[size_t(byFirst[nextFirst])].firstRow <= r) {
            const CellRange &m = ranges[size_t(byFirst[nextFirst++])];
            add(m.firstColumn, 1);
            add(m.lastColumn + 1, -1);
            ++active;
            anchors.push_back(m.firstColumn);
        }
        const int width = std::min(rows.width(r), kMaxColumns);
        // The skip comes after both lists have moved on, or the counts would be wrong for later
        // rows.
        if (active == 0 || width == 0)
            continue;
        std::sort(anchors.begin(), anchors.end());
        for (int c = 0; c < width; ++c) {
            if (rows.empty(r, c))
                continue;
            const auto [from, to] = std::equal_range(anchors.begin(), anchors.end(), c);
            // With a range over two rows and two columns, its first cell has one range covering
            // and one anchor and stays; its neighbour has one and none and is cleared. In the
            // second row there are no anchors, so both go. The same range listed twice gives two
            // and two, and the first cell still stays.
            if (covering(c) > qint64(to - from))
                rows.clear(r, c);
        }
    }
    return true;
}

} // namespace

bool BlankCoveredCells(CellGrid &grid, const std::vector<CellRange> &merges, MemoryBudget *budget)
{
    return BlankCovered(GridRows{grid}, merges, budget);
}

bool BlankCoveredCells(std::vector<QStringList> &rows, const std::vector<CellRange> &merges, MemoryBudget *budget)
{
    return BlankCovered(TextRows{rows}, merges, budget);
}

SheetTable MakeSheetTable(std::unique_ptr<CellGrid> grid)
{
    SheetTable table;
    int height = grid->height();
    auto blankRow = [&](int r) {
        for (int c = 0, n = grid->rowWidth(r); c < n; ++c)
            if (!grid->blank(grid->at(r, c)))
                return false;
        return true;
    };
    // Blank rows are cut from the end alone; one between filled rows stays a row of the table.
    while (height > 0 && blankRow(height - 1))
        --height;
    if (height == 0)
        return table;
    int width = 0;
    for (int r = 0; r < height; ++r)
        width = std::max(width, grid->rowWidth(r));
    for (int c = 0; c < width; ++c) {
        // A third column without a header becomes F3. A header of blanks is not empty and is kept
        // as it is.
        const QString name = grid->text(0, c);
        table.columns << (name.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : name);
    }
    // Done before the grid becomes const and is shared: the table may live longer than the budget.
    grid->detach();
    table.rows = SheetRows(std::shared_ptr<const CellGrid>(std::move(grid)), 1, height - 1, width);
    return table;
}

std::optional<SheetTable> MakeSheetTable(const std::vector<QStringList> &rows, QString *error, MemoryBudget *budget)
{
    auto grid = std::make_unique<CellGrid>(budget);
    for (size_t r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            // Nothing is put for an empty text, so empty cells at the right edge add no column.
            if (rows[r].at(c).isEmpty())
                continue;
            Cell cell = CellGrid::kEmpty;
            if (!grid->textCell(rows[r].at(c).toUtf8(), &cell) || !grid->put(int(r), int(c), cell)) {
                if (error)
                    *error = OutOfMemoryText(budget->limit());
                return std::nullopt;
            }
        }
    return MakeSheetTable(std::move(grid));
}

} // namespace excel
