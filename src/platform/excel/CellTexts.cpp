#include "CellTexts.h"

#include "WorkbookReader.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace excel {

QString NumberCellText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

NumberKind FormatCodeKind(const QString &code)
{
    bool date = false, time = false, elapsed = false;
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
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? n : close;
            continue;
        }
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
                elapsed = true;
                previous = QLatin1Char('h');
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
    settleMonth(false);
    if (elapsed && !date)
        return NumberKind::Elapsed;
    time = time || elapsed;
    if (date && time)
        return NumberKind::DateTime;
    if (date)
        return NumberKind::Date;
    if (time)
        return NumberKind::Time;
    return NumberKind::Number;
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

QString SerialDateText(double serial, NumberKind kind, bool date1904)
{
    if (kind == NumberKind::Number || !std::isfinite(serial) || serial < 0 || serial > 2958466)
        return NumberCellText(serial);
    double days = std::floor(serial);
    qint64 seconds = qint64(std::llround((serial - days) * 86400.0));
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    if (kind == NumberKind::Elapsed) {
        const qint64 total = qint64(days) * 86400 + seconds;
        return QStringLiteral("%1:%2:%3")
            .arg(total / 3600, 2, 10, QLatin1Char('0'))
            .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(total % 60, 2, 10, QLatin1Char('0'));
    }
    // Written by hand: a date column of a large sheet is read faster so
    // than through the format strings of QDate.
    char text[20];
    auto two = [&text](int at, int v) {
        text[at] = char('0' + v / 10);
        text[at + 1] = char('0' + v % 10);
    };
    auto clock = [&](int at) {
        two(at, int(seconds / 3600));
        text[at + 2] = ':';
        two(at + 3, int(seconds / 60 % 60));
        text[at + 5] = ':';
        two(at + 6, int(seconds % 60));
    };
    // Day 0 of the 1900 system is no calendar day: only its time is shown.
    if (kind == NumberKind::Time || (!date1904 && days < 1)) {
        clock(0);
        return QString::fromLatin1(text, 8);
    }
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
    clock(11);
    return QString::fromLatin1(text, 19);
}

bool IsBlankCell(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

void BlankCoveredCells(std::vector<QStringList> &rows, const std::vector<CellRange> &merges)
{
    // Ranges that overlap (which Excel never writes) could make this loop
    // long; past a few times the cells held it stops.
    qint64 cells = 0;
    for (const QStringList &r : rows)
        cells += r.size();
    qint64 budget = 4 * cells + 4096;
    for (const CellRange &m : merges) {
        const int lastRow = std::min<qint64>(m.lastRow, qint64(rows.size()) - 1);
        for (int r = std::max(0, m.firstRow); r <= lastRow && budget > 0; ++r) {
            QStringList &cells = rows[size_t(r)];
            const int lastColumn = std::min<qint64>(m.lastColumn, cells.size() - 1);
            for (int c = std::max(0, m.firstColumn); c <= lastColumn; ++c, --budget)
                if (r != m.firstRow || c != m.firstColumn)
                    cells[c] = QString();
        }
    }
}

QString TooManyCellsText(const QString &sheet)
{
    return QStringLiteral("工作表【%1】过大（超过%2个单元格），无法读取").arg(sheet).arg(kMaxTableCells);
}

std::optional<SheetTable> MakeSheetTable(std::vector<QStringList> rows, const QString &sheet, QString *error)
{
    SheetTable table;
    while (!rows.empty()) {
        const QStringList &last = rows.back();
        if (std::any_of(last.begin(), last.end(), [](const QString &t) { return !IsBlankCell(t); }))
            break;
        rows.pop_back();
    }
    if (rows.empty())
        return table;
    qsizetype width = 0;
    for (const QStringList &r : rows)
        width = std::max(width, r.size());
    if (qint64(width) * qint64(rows.size()) > kMaxTableCells) {
        if (error)
            *error = TooManyCellsText(sheet);
        return std::nullopt;
    }
    const QStringList &header = rows.front();
    for (qsizetype c = 0; c < width; ++c) {
        const QString name = c < header.size() ? header.at(c) : QString();
        table.columns << (name.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : name);
    }
    table.rows.reserve(rows.size() - 1);
    for (size_t r = 1; r < rows.size(); ++r) {
        QStringList &cells = rows[r];
        cells.reserve(width);
        while (cells.size() < width)
            cells.append(QString());
        table.rows.push_back(std::move(cells));
    }
    return table;
}

} // namespace excel
