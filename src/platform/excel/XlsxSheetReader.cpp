/*
 * Reads a worksheet part in two stages. PartWindows cuts the XML into runs, and a PieceReader
 * turns each run into a list of steps, with the texts in an arena of the piece's own and nothing
 * known of the cells before it. One PieceWriter then replays the steps into the CellGrid, carrying
 * the current row and column from piece to piece, so the pieces must reach it in the part's order.
 * A refusal travels as a step too, so it takes its turn after the cells before it. Merged ranges
 * are gathered on the way and applied once the whole part is in.
 */
#include "XlsxSheetReader.h"

#include "CellGrid.h"
#include "MemoryBudget.h"
#include "PartStream.h"
#include "PartWindows.h"
#include "SharedStrings.h"
#include "TextArena.h"
#include "XlsxText.h"
#include "XmlScanner.h"

#include <QDate>
#include <charconv>
#include <cmath>

namespace excel {

namespace {

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString OffGridText(const QString &sheet, const QString &where)
{
    return QStringLiteral("工作表【%1】有单元格在工作表范围之外（%2）").arg(sheet, where);
}

// The time of an ISO 8601 value ("08:30:00", "23:44:51.894", a zone after
// it left out) in seconds since midnight; -1 for what is no time.
double IsoSeconds(QStringView t)
{
    // The shortest form is the eight characters of "08:30:00", with the colons at 2 and 5. A date
    // such as "2024-05-01" fails here, which is how IsoDateText tells the two apart.
    if (t.size() < 8 || t.at(2) != QLatin1Char(':') || t.at(5) != QLatin1Char(':'))
        return -1;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int h = t.mid(0, 2).toInt(&ok1), m = t.mid(3, 2).toInt(&ok2), sec = t.mid(6, 2).toInt(&ok3);
    // Hour 24 and second 60 pass, so "24:00:00" and "23:59:60" both give 86400, the end of the
    // day.
    if (!ok1 || !ok2 || !ok3 || h > 24 || m > 59 || sec > 60)
        return -1;
    double seconds = h * 3600 + m * 60 + sec;
    // Each digit of the fraction weighs a tenth of the one before: "23:44:51.894" is 85491 + 0.8 +
    // 0.09 + 0.004. The first character that is no digit ends it, which drops a zone.
    if (t.size() > 9 && t.at(8) == QLatin1Char('.')) {
        double scale = 0.1;
        for (qsizetype i = 9; i < t.size() && t.at(i).isDigit(); ++i, scale /= 10)
            seconds += (t.at(i).unicode() - '0') * scale;
    }
    return seconds;
}

// A "d" cell: an ISO 8601 date, date-time or time, shown by the cell's
// format as a serial of the same moment would be (rounded as Excel rounds
// it). Under a format that shows no date or time the value's own form
// decides, as a date-time of Excel's day 0 (1899-12-30 or -31) is a time.
// What is no such value reads as written, a date before the epoch in the
// reader's form.
QString IsoDateText(const QString &value, NumberFormat format, bool date1904)
{
    // With no T the value is either a bare time or a bare date; the time is tried first, as its
    // colons cannot be mistaken.
    const qsizetype t = value.indexOf(QLatin1Char('T'));
    const QStringView datePart = t < 0 ? QStringView(value) : QStringView(value).left(t);
    const QStringView timePart = t < 0 ? QStringView() : QStringView(value).mid(t + 1);
    QDate date;
    double seconds = 0;
    bool hasDate = false, hasTime = false;
    if (t < 0 && IsoSeconds(value) >= 0) {
        seconds = IsoSeconds(value);
        hasTime = true;
    } else {
        // Ten characters hold yyyy-MM-dd; what follows them, such as a zone, is not looked at.
        date = QDate::fromString(datePart.left(10).toString(), Qt::ISODate);
        if (!date.isValid())
            return value;
        hasDate = true;
        if (t >= 0) {
            seconds = IsoSeconds(timePart);
            if (seconds < 0)
                return value;
            hasTime = true;
        }
    }
    // On day zero the days stay 0 and only the time counts. A bare date of 1899-12-31 is not day
    // zero: it has no time to show.
    const bool dayZero = !hasDate || (hasTime && (date == QDate(1899, 12, 31) || date == QDate(1899, 12, 30)));
    if (format.kind == NumberKind::Number)
        format = {dayZero ? NumberKind::Time : hasTime ? NumberKind::DateTime : NumberKind::Date, 0};
    double days = 0;
    if (!dayZero) {
        const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
        // 1900-03-01 lies 61 days after the epoch, which is its serial. 1900-02-28 lies 60 days
        // after it and becomes 59, leaving 60 to the day that never was, and 1900-01-01 becomes 1.
        days = double(epoch.daysTo(date));
        // Excel's 1900-02-29 lies between the 28th and March.
        if (!date1904 && date < QDate(1900, 3, 1))
            days -= 1;
        // The first serial is 1 in the 1900 system and 0 in the 1904 one. An earlier day has no
        // serial, so it is written out, its time cut to whole seconds.
        if (days < (date1904 ? 0 : 1))
            return hasTime ? date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + timePart.left(8).toString()
                           : date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    // The time is the fraction of the day: 08:30:00 is 30600 seconds, or about 0.3542.
    return SerialDateText(days + seconds / 86400.0, format, date1904);
}

// One step of a piece, put into the grid in the part's order: a row by
// its number or the one after the last, a cell (its row -1: the current
// row's; its column -1: the one after the last), a merged range, the
// sheet's width, or the refusal the piece stopped at.
struct Op {
    enum Kind : quint8 { RowAt, RowNext, CellAt, Merge, Columns, Refuse };
    // The meaning depends on the kind: for Merge, row is an index into the piece's merges; for
    // Columns, column is a count and not a position.
    qint32 row = 0, column = 0;
    Cell cell = 0;
    Kind kind = CellAt;
};

// What one run gave: the steps, and in the RunRead base how far the run was used. Cells in ops may
// be places in texts, so they mean nothing without this piece and must be moved to the grid's
// arena before it goes.
struct SheetPiece : RunRead {
    std::vector<Op> ops;
    // Texts and formatted numbers of the piece's cells, until they are put.
    std::unique_ptr<TextArena> texts = std::make_unique<TextArena>();
    // Merge steps point into this by index, so both are cut back together when a unit is undone.
    std::vector<CellRange> merges;
    // Set along with a Refuse step, which is the last of ops.
    QString refusal;
};

// Reads one run into one SheetPiece. It is good for a single read(), which moves the piece out,
// and it holds the context by reference, so that must outlive it.
class PieceReader
{
public:
    PieceReader(QByteArrayView run, bool last, const SheetContext &ctx)
        : m_xml(XmlScanner::Run(run.data(), run.size(), last)), m_start(run.data()), m_ctx(ctx)
    {
    }

    // Goes through the run unit by unit until it ends, breaks or refuses the sheet. Ahead of each
    // token it notes the scanner's mark and the sizes of ops, merges and texts, so that a unit cut
    // by the run's end can be undone completely.
    SheetPiece read()
    {
        for (;;) {
            const XmlScanner::Mark mark = m_xml.mark();
            const size_t ops = m_piece.ops.size(), merges = m_piece.merges.size();
            const qint64 texts = m_piece.texts->size();
            const XmlScanner::Token token = m_xml.next();
            if (token == XmlScanner::End || token == XmlScanner::More || token == XmlScanner::Error) {
                m_piece.broken = token == XmlScanner::Error;
                return finish(mark);
            }
            if (token != XmlScanner::Start)
                continue;
            // A unit is the element and what lies inside it, read whole or
            // not at all: a cut one is read again with the next window.
            const int depth = m_xml.depth();
            // A row is one unit with all its cells. Outside a row, each element is a unit of its
            // own.
            const bool row = m_xml.name() == "row";
            bool go = element();
            // The row's closing tag brings the depth below the row's own and ends the loop; a
            // refusal or a cut cell ends it sooner.
            while (row && go && !m_xml.cut() && m_xml.depth() >= depth) {
                const XmlScanner::Token t = m_xml.next();
                if (t == XmlScanner::End || t == XmlScanner::Error || t == XmlScanner::More) {
                    m_piece.broken = t == XmlScanner::Error;
                    break;
                }
                if (t == XmlScanner::Start)
                    go = element();
            }
            // Everything the unit added goes, and the piece stops ahead of it. Were its steps left
            // in, the cells would be put twice when the next window reads the unit again.
            if (m_xml.cut() || m_piece.broken) {
                m_piece.ops.resize(ops);
                m_piece.merges.resize(merges);
                m_piece.texts->truncate(texts);
                return finish(mark);
            }
            if (!go)
                return finish(m_xml.mark());   // refused: the piece ends here
        }
    }

private:
    // Sets the scanner back to the mark and hands the piece over. stop is the offset of the mark
    // from the run's start, so what lies behind it is left for the next window.
    SheetPiece finish(const XmlScanner::Mark &mark)
    {
        m_xml.reset(mark);
        m_piece.stop = mark.p - m_start;
        m_piece.depth = mark.depth;
        m_piece.lowest = m_xml.lowestDepth();
        m_piece.seen = m_xml.seen();
        return std::move(m_piece);
    }

    // Queues the refusal as a step, so the writer first puts the cells before it and then reports
    // it. The false it returns goes up through element() to end read().
    bool refuse(const QString &text)
    {
        m_piece.refusal = text;
        m_piece.ops.push_back({0, 0, 0, Op::Refuse});
        return false;
    }

    // The element the scanner stands on; false when it refuses the sheet.
    bool element()
    {
        const QByteArrayView name = m_xml.name();
        if (name == "row") {
            // The number of a row without r depends on rows that may lie in an earlier piece, so
            // it is left to the writer.
            const QByteArrayView r = m_xml.attribute("r");
            if (r.isEmpty()) {
                m_piece.ops.push_back({0, 0, 0, Op::RowNext});
                return true;
            }
            bool ok = false;
            const qint64 n = r.toLongLong(&ok);
            // Rows count from 1 in the part and from 0 in the grid: r="5" becomes row 4. Anything
            // outside 1 to kMaxRows refuses the sheet.
            if (!ok || n < 1 || n > kMaxRows)
                return refuse(OffGridText(m_ctx.sheet, QStringLiteral("第%1行").arg(QString::fromUtf8(r))));
            m_piece.ops.push_back({qint32(n - 1), 0, 0, Op::RowAt});
            return true;
        }
        if (name == "c")
            return cell();
        if (name == "mergeCell") {
            const QByteArrayView ref = m_xml.attribute("ref");
            const qsizetype colon = ref.indexOf(':');
            int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            // Both ends need a column and a row. A range that lacks one, or has no colon, is
            // passed over without refusing the sheet.
            if (colon > 0 && ParseCellReference(ref.first(colon), &c1, &r1) && ParseCellReference(ref.sliced(colon + 1), &c2, &r2) &&
                r1 >= 0 && r2 >= 0) {
                // The index is taken before the range is added, so it is the place the next line
                // fills. The corners may come in either order: "C3:A1" covers rows 0 to 2 and
                // columns 0 to 2.
                m_piece.ops.push_back({qint32(m_piece.merges.size()), 0, 0, Op::Merge});
                m_piece.merges.push_back({std::min(r1, r2), std::max(r1, r2), std::min(c1, c2), std::max(c1, c2)});
            }
            return true;
        }
        if (name == "dimension") {
            const QByteArrayView ref = m_xml.attribute("ref");
            int c = -1, r = -1;
            const qsizetype colon = ref.indexOf(':');
            // The end of the range gives the width: "A1:F20" ends at column 5, so six columns are
            // announced. Without a usable range the step is left out.
            if (colon > 0 && ParseCellReference(ref.sliced(colon + 1), &c, &r))
                m_piece.ops.push_back({0, qint32(c + 1), 0, Op::Columns});
        }
        return true;
    }

    // Turns a <c> into at most one CellAt step. A missing reference leaves column and row at -1,
    // for the writer to fill in.
    bool cell()
    {
        const QByteArrayView ref = m_xml.attribute("r");
        int column = -1, row = -1;
        if (!ref.isEmpty() && !ParseCellReference(ref, &column, &row))
            return refuse(OffGridText(m_ctx.sheet, QString::fromUtf8(ref)));
        const QByteArrayView type = m_xml.attribute("t");
        bool ok = false;
        // A missing or unreadable s means cell format 0.
        int style = m_xml.attribute("s").toInt(&ok);
        if (!ok)
            style = 0;
        QString value;
        QByteArrayView raw;
        bool isRaw = false, inlineText = false;
        if (!m_xml.selfClosing()) {
            const int depth = m_xml.depth();
            for (;;) {
                const XmlScanner::Token t = m_xml.next();
                // The scan ends at the cell's own closing tag, the first to bring the depth below
                // that of <c>.
                if (t == XmlScanner::End || t == XmlScanner::Error || t == XmlScanner::More ||
                    (t == XmlScanner::Close && m_xml.depth() < depth))
                    break;
                if (t != XmlScanner::Start)
                    continue;
                if (m_xml.name() == "v") {
                    // True means raw holds the value's bytes as the part has them; otherwise value
                    // holds the decoded text. The two cases go to rawValue() and decodedValue()
                    // below.
                    isRaw = m_xml.elementText(&raw, &value);
                } else if (m_xml.name() == "is") {
                    value = RichText(m_xml);
                    inlineText = true;
                } else {
                    m_xml.skipElement();   // <f>, <extLst>
                }
            }
            // Returns true because a cut is no refusal; read() sees cut() itself and undoes the
            // unit.
            if (m_xml.cut())
                return true;   // the unit is read again
        }
        Cell c = CellGrid::kEmpty;
        // An <is> decides over the t attribute, whatever that says.
        if (inlineText)
            c = text(value.toUtf8());
        else if (isRaw)
            c = rawValue(type, style, raw);
        else
            c = decodedValue(type, style, value);
        if (c != CellGrid::kEmpty)
            m_piece.ops.push_back({row, column, c, Op::CellAt});
        return true;
    }

    Cell text(QByteArrayView utf8)
    {
        if (utf8.isEmpty())
            return CellGrid::kEmpty;   // an empty or formatted cell needs no room
        return CellGrid::TextAt(m_piece.texts->addText(utf8));
    }

    // A plain number goes into the cell itself where it fits. One with a date or other format
    // always goes to the arena, as the cell has no room to say which format it has.
    Cell number(double v, NumberFormat format)
    {
        if (format.kind == NumberKind::Number)
            if (const std::optional<Cell> c = CellGrid::InlineNumber(v))
                return *c;
        return CellGrid::NumberAt(m_piece.texts->addNumber(v, CellGrid::FormatByte(format)));
    }

    // An index outside the table, an empty string, or a workbook without shared strings all give
    // an empty cell.
    Cell shared(qint64 index) const
    {
        const SharedStrings *s = m_ctx.strings.get();
        return s && index >= 0 && index < s->size() && !s->bytes(index).isEmpty() ? CellGrid::SharedCell(index) : CellGrid::kEmpty;
    }

    // A value as the part holds it: shared strings and numbers without a
    // string made on the way, the rest as decoded.
    Cell rawValue(QByteArrayView type, int style, QByteArrayView raw)
    {
        if (type == "s") {
            bool ok = false;
            const qint64 index = raw.trimmed().toLongLong(&ok);
            return ok ? shared(index) : CellGrid::kEmpty;
        }
        if (type.isEmpty() || type == "n") {
            const NumberFormat format = m_ctx.format(style);
            // Plain numbers are first tried straight from their bytes. Other formats skip this,
            // since their cell must carry the format.
            if (format.kind == NumberKind::Number)
                if (const std::optional<Cell> c = CellGrid::DecimalCell(raw))
                    return *c;
            double v = 0;
            const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), v);
            // The number must fill the whole value and be finite. from_chars takes no leading
            // blank or plus sign, so "+5" goes on to decodedValue(), where Qt reads it.
            if (ec == std::errc() && end == raw.data() + raw.size() && std::isfinite(v))
                return number(v, format);
        }
        return decodedValue(type, style, QString::fromUtf8(raw));
    }

    // The cell for a value in decoded form, and the fallback for what rawValue() could not settle
    // from the bytes.
    Cell decodedValue(QByteArrayView type, int style, const QString &value)
    {
        if (type.isEmpty() || type == "n") {
            if (value.isEmpty())
                return CellGrid::kEmpty;
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (!ok)
                return text(value.toUtf8());
            // Infinity and NaN, where the value spells them out, have no numeric cell and are
            // stored as the text they show.
            if (!std::isfinite(v)) {
                const NumberFormat format = m_ctx.format(style);
                return text((format.kind == NumberKind::Number ? NumberCellText(v) : SerialDateText(v, format, m_ctx.date1904)).toUtf8());
            }
            return number(v, m_ctx.format(style));
        }
        if (type == "s") {
            bool ok = false;
            const qint64 index = value.toLongLong(&ok);
            return ok ? shared(index) : CellGrid::kEmpty;
        }
        if (type == "b") {
            if (value.isEmpty())
                return CellGrid::kEmpty;   // a boolean cell that holds no value
            // The value becomes 1 or 0; anything but "1" and "true" counts as 0. The dereference
            // relies on both numbers having an inline form.
            return *CellGrid::InlineNumber(value == QLatin1String("1") || value == QLatin1String("true") ? 1 : 0);
        }
        if (type == "str")
            return text(UnescapedText(value).toUtf8());
        if (type == "d")
            return text(IsoDateText(value, m_ctx.format(style), m_ctx.date1904).toUtf8());
        return CellGrid::kEmpty;   // "e": an error value
    }

    XmlScanner m_xml;
    // The run's first byte, from which finish() measures stop.
    const char *m_start;
    const SheetContext &m_ctx;
    SheetPiece m_piece;
};

// Puts the pieces' steps into the grid in order, with what lies between
// pieces: the current row and column.
class PieceWriter
{
public:
    PieceWriter(CellGrid &grid, const SheetContext &ctx, std::vector<CellRange> &merges)
        : m_grid(grid), m_ctx(ctx), m_merges(merges)
    {
    }

    // Replays one piece. False means the sheet is refused, with the reason in refusal(); the steps
    // after that point are not done.
    bool write(SheetPiece &p)
    {
        for (const Op &op : p.ops) {
            switch (op.kind) {
            case Op::RowAt:
                // The column goes back to -1, so a first cell without a reference lands in column
                // 0.
                m_row = op.row;
                m_column = -1;
                break;
            case Op::RowNext:
                ++m_row;
                m_column = -1;
                // m_row counts from 0, so kMaxRows itself is the first row off the grid; the
                // message adds 1 for the number a user knows.
                if (m_row >= kMaxRows)
                    return refuse(OffGridText(m_ctx.sheet, QStringLiteral("第%1行").arg(qint64(m_row) + 1)));
                break;
            case Op::Columns:
                m_grid.expectColumns(op.column);
                break;
            case Op::Merge:
                m_merges.push_back(p.merges[size_t(op.row)]);
                break;
            case Op::Refuse:
                return refuse(p.refusal);
            case Op::CellAt: {
                // A cell that comes before any row belongs to the first row.
                if (m_row < 0)
                    m_row = 0;
                // A given column also moves the running one: after a cell in C (2), a cell without
                // a reference goes to D (3).
                m_column = op.column >= 0 ? op.column : m_column + 1;
                if (m_column >= kMaxColumns)
                    return refuse(OffGridText(m_ctx.sheet, QStringLiteral("第%1列").arg(m_column + 1)));
                Cell cell = op.cell;
                bool held = true;
                // The piece's arena goes away with the piece, so a number is copied with its
                // format, and a text is handed to the grid as bytes. Other cells are put as they
                // are.
                if (CellGrid::InArena(cell)) {
                    const qint64 at = CellGrid::ArenaPlace(cell);
                    // Among arena cells, those from this value up are numbers with a format; those
                    // below are texts.
                    if (cell >= 0xC0000000u) {
                        quint8 format = 0;
                        const double v = p.texts->number(at, &format);
                        const qint64 place = m_grid.arena().addNumber(v, format);
                        held = place != TextArena::kNoPlace;
                        cell = CellGrid::NumberAt(place);
                    } else {
                        held = m_grid.textCell(p.texts->bytes(at), &cell);
                    }
                }
                // A cell whose content found no room is not put, as its place would be void. Both
                // failures are reported as the budget running out.
                if (!held || !m_grid.put(op.row >= 0 ? op.row : m_row, m_column, cell))
                    return refuse(OutOfMemoryText(m_grid.budget()->limit()));
                break;
            }
            }
        }
        return true;
    }

    const QString &refusal() const { return m_refusal; }

private:
    bool refuse(const QString &text)
    {
        m_refusal = text;
        return false;
    }

    CellGrid &m_grid;
    const SheetContext &m_ctx;
    std::vector<CellRange> &m_merges;
    // Kept from piece to piece, as a row may be numbered by the one before it in an earlier piece.
    // -1 stands before the first row or column.
    int m_row = -1, m_column = -1;
    QString m_refusal;
};

} // namespace

// Letters are read as a number in base 26 with A as 1, then digits as the row. "AB12" gives 1 * 26
// + 2 = 28 and 12, so column 27 and row 11. Neither output is touched when it returns false.
bool ParseCellReference(QByteArrayView ref, int *column, int *row)
{
    qint64 c = 0, r = 0;
    qsizetype i = 0;
    // Four letters are enough to see that a name is too long: the lowest of them, AAAA, is 18279
    // and already past the last column, XFD or 16384.
    for (; i < ref.size() && i < 4; ++i) {
        const char ch = ref.at(i);
        if (ch >= 'A' && ch <= 'Z')
            c = c * 26 + (ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            c = c * 26 + (ch - 'a' + 1);
        else
            break;
    }
    if (i == 0 || c > kMaxColumns)
        return false;
    const qsizetype digits = i;
    // Stopping after eight digits keeps r small; a longer number leaves characters over and fails
    // the check below.
    for (; i < ref.size() && i - digits < 8; ++i) {
        const char ch = ref.at(i);
        if (ch < '0' || ch > '9')
            return false;
        r = r * 10 + (ch - '0');
    }
    if (i != ref.size() || (i > digits && (r < 1 || r > kMaxRows)))
        return false;
    *column = int(c - 1);
    *row = i > digits ? int(r - 1) : -1;
    return true;
}

// Runs both stages and turns the outcome into a table or a reason. *error is left as it was when
// *streamFailed is set, so the caller words that case.
std::optional<SheetTable> XlsxSheetReader::read(PartStream &part, const SheetContext &ctx, MemoryBudget *budget, QString *error,
                                                bool *streamFailed)
{
    *streamFailed = false;
    auto grid = std::make_unique<CellGrid>(budget, ctx.strings, ctx.date1904);
    std::vector<CellRange> merges;
    // One writer serves the whole sheet, while each run gets a PieceReader of its own.
    PieceWriter writer(*grid, ctx, merges);
    bool complete = false;
    const PartWindows::Outcome outcome = PartWindows::read<SheetPiece>(
        part, "row", budget, [&](QByteArrayView run, bool last) { return PieceReader(run, last, ctx).read(); },
        [&](SheetPiece &p) { return writer.write(p); }, &complete);
    switch (outcome) {
    case PartWindows::Outcome::Read:
        // A part read without a fault that still is not complete is treated like broken XML.
        if (complete)
            break;
        [[fallthrough]];
    case PartWindows::Outcome::Broken:
        SetError(error, QStringLiteral("工作表无法读取（XML 不完整或有错）"));
        return std::nullopt;
    // The writer returned false, so its refusal() holds the reason.
    case PartWindows::Outcome::Stopped:
        SetError(error, writer.refusal());
        return std::nullopt;
    case PartWindows::Outcome::Failed:
        *streamFailed = true;
        return std::nullopt;
    case PartWindows::Outcome::OutOfMemory:
        SetError(error, OutOfMemoryText(budget->limit()));
        return std::nullopt;
    }
    // Done last, because a worksheet lists its merged ranges after its cells.
    if (!BlankCoveredCells(*grid, merges, budget)) {
        SetError(error, OutOfMemoryText(budget->limit()));
        return std::nullopt;
    }
    return MakeSheetTable(std::move(grid));
}

} // namespace excel
