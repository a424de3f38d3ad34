#include "XlsxReader.h"

#include "CellTexts.h"
#include "MemoryBudget.h"
#include "XmlScanner.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <atomic>
#include <functional>
#include <limits>
#include <thread>
#include <zip.h>

namespace excel {

namespace {

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

constexpr qint64 kMiB = 1024 * 1024;

QString TooLargeText(const QString &part, qint64 limit)
{
    return QStringLiteral("工作簿过大或已损坏（%1 解压后超过 %2 MB），无法读取").arg(part).arg(limit / kMiB);
}

// The package, read from the file's bytes held in memory. Its parts are
// found by OPC names, which compare without case; some writers put "\"
// where "/" belongs.
class Package
{
public:
    explicit Package(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t *src = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &err);
        if (src) {
            m_zip = zip_open_from_source(src, ZIP_RDONLY, &err);
            if (!m_zip)
                zip_source_free(src);
        }
        zip_error_fini(&err);
        if (!m_zip)
            return;
        const zip_int64_t n = zip_get_num_entries(m_zip, 0);
        for (zip_int64_t i = 0; i < n; ++i)
            if (const char *name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
                m_index.insert(Normal(QString::fromUtf8(name)), zip_uint64_t(i));
    }
    ~Package()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    bool ok() const { return m_zip; }
    qint64 bytes() const { return m_bytes.size(); }

    // The part's bytes, in UTF-8 (XmlScanner::Utf8Document), their memory
    // taken from share; nothing when the package has no such part, or one
    // that cannot be read, or one that would inflate past the bound (then
    // with *tooLarge set), or pass the budget or be no XML that a workbook
    // holds (then with the reason in *why).
    std::optional<QByteArray> part(const QString &name, BudgetShare *share, bool *tooLarge = nullptr,
                                   QString *why = nullptr) const
    {
        const auto it = m_index.constFind(Normal(name));
        if (it == m_index.constEnd())
            return std::nullopt;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, it.value(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return std::nullopt;
        if (qint64(st.size) > XlsxWorkbook::partLimit(bytes()) || st.size > zip_uint64_t(std::numeric_limits<qsizetype>::max())) {
            if (tooLarge)
                *tooLarge = true;
            return std::nullopt;
        }
        if (!share->take(qint64(st.size))) {
            if (why)
                *why = OutOfMemoryText(share->budget()->limit());
            return std::nullopt;
        }
        zip_file_t *file = zip_fopen_index(m_zip, it.value(), 0);
        if (!file)
            return std::nullopt;
        // Never more than the stated size, whatever the stream inflates to.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_int64_t done = 0;
        while (done < zip_int64_t(st.size)) {
            const zip_int64_t n = zip_fread(file, data.data() + done, st.size - zip_uint64_t(done));
            if (n <= 0)
                break;
            done += n;
        }
        zip_fclose(file);
        if (done != zip_int64_t(st.size))
            return std::nullopt;
        return XmlScanner::Utf8Document(std::move(data), why, share);
    }

private:
    static QString Normal(QString name)
    {
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        return name.toCaseFolded();
    }

    QByteArray m_bytes;
    zip_t *m_zip = nullptr;
    QHash<QString, zip_uint64_t> m_index;
};

// Strings of the package may carry characters XML cannot hold as _xHHHH_.
QString Unescaped(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out.append(QChar(code));
                i += 6;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

// An attribute of the current element; a copy, as the reader's attribute
// list is handed out by value.
QString Attribute(const QXmlStreamReader &xml, QLatin1StringView name)
{
    return xml.attributes().value(name).toString();
}

// The relationship id of an element (r:id), whatever its prefix.
QString RelationshipId(const QXmlStreamReader &xml)
{
    for (const QXmlStreamAttribute &a : xml.attributes())
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return {};
}

struct Relationship {
    QString id, type, target;
};

// Nothing when the part is no readable XML.
std::optional<std::vector<Relationship>> Relationships(const QByteArray &xmlText)
{
    std::vector<Relationship> out;
    QXmlStreamReader xml(xmlText);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship"))
            out.push_back({Attribute(xml, QLatin1String("Id")), Attribute(xml, QLatin1String("Type")),
                           Attribute(xml, QLatin1String("Target"))});
    if (xml.hasError())
        return std::nullopt;
    return out;
}

// A relationship's target as a part name: relative to the folder of the
// part that names it, or absolute from the package's root.
QString PartName(const QString &base, QString target)
{
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
    QStringList parts = (slash < 0 ? QString() : base.left(slash)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != QLatin1String(".")) {
            parts << p;
        }
    }
    return parts.join(QLatin1Char('/'));
}

QString RelationshipsPartOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

struct SheetEntry {
    QString name, part;
};

// What the workbook part says: its worksheets in order, where its shared
// strings and styles are, and its date system.
struct WorkbookInfo {
    std::vector<SheetEntry> sheets;
    QString sharedStrings, styles;
    bool date1904 = false;
};

// The namespaces of the workbook's own elements: transitional, strict, or
// none from writers that leave it out. Extensions (Excel 2013 writes an
// x15:workbookPr of its own) are none of them.
bool MainNamespace(const QXmlStreamReader &xml)
{
    const QStringView ns = xml.namespaceUri();
    return ns.isEmpty() || ns == QLatin1String("http://schemas.openxmlformats.org/spreadsheetml/2006/main") ||
           ns == QLatin1String("http://purl.oclc.org/ooxml/spreadsheetml/main");
}

std::optional<WorkbookInfo> ReadWorkbook(const Package &package, QString *error, OpenFailure *failure,
                                         MemoryBudget *budget)
{
    const QString broken = QStringLiteral("不是可读的 Excel 文件（%1 已损坏）");
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    bool tooLarge = false;
    QString why;
    BudgetShare share(budget);
    if (const auto root = package.part(QStringLiteral("_rels/.rels"), &share, &tooLarge))
        if (const auto rels = Relationships(*root))
            for (const Relationship &r : *rels)
                if (r.type.endsWith(QLatin1String("/officeDocument")))
                    workbookPart = PartName(QString(), r.target);
    share.release();
    // A part that did not come: too large for the bound or the budget, no
    // XML a workbook holds, or otherwise.
    auto refuse = [&](const QString &part, const QString &otherwise) {
        if (tooLarge || budget->exhausted()) {
            SetError(error, tooLarge ? TooLargeText(part, XlsxWorkbook::partLimit(package.bytes())) : why);
            *failure = OpenFailure::TooLarge;
        } else {
            SetError(error, why.isEmpty() ? otherwise : QStringLiteral("不是可读的 Excel 文件（%1：%2）").arg(part, why));
        }
        return std::nullopt;
    };
    const std::optional<QByteArray> workbook = package.part(workbookPart, &share, &tooLarge, &why);
    if (!workbook)
        return refuse(workbookPart, QStringLiteral("不是可读的 Excel 文件（没有工作簿）"));
    WorkbookInfo info;
    const QString relsPart = RelationshipsPartOf(workbookPart);
    const std::optional<QByteArray> relsText = package.part(relsPart, &share, &tooLarge, &why);
    const std::optional<std::vector<Relationship>> rels = relsText ? Relationships(*relsText) : std::nullopt;
    if (!rels)
        return refuse(relsPart, broken.arg(relsPart));
    for (const Relationship &r : *rels) {
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            info.sharedStrings = PartName(workbookPart, r.target);
        else if (r.type.endsWith(QLatin1String("/styles")))
            info.styles = PartName(workbookPart, r.target);
    }
    QXmlStreamReader xml(*workbook);
    int extensions = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("extLst"))
            --extensions;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("extLst"))
            ++extensions;
        if (extensions > 0 || !MainNamespace(xml))
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QString v = Attribute(xml, QLatin1String("date1904"));
            info.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            const QString id = RelationshipId(xml);
            const auto r = std::find_if(rels->begin(), rels->end(), [&](const Relationship &r) { return r.id == id; });
            // Chart, macro and dialog sheets are no worksheets.
            if (r == rels->end()) {
                SetError(error, broken.arg(relsPart));
                return std::nullopt;
            }
            if (r->type.endsWith(QLatin1String("/worksheet")))
                info.sheets.push_back({Attribute(xml, QLatin1String("name")), PartName(workbookPart, r->target)});
        }
    }
    if (xml.hasError()) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件（%1）").arg(xml.errorString()));
        return std::nullopt;
    }
    return info;
}

// The text of the <si> or <is> the scanner stands on: its <t> runs,
// phonetic runs left out.
QString RichText(XmlScanner &xml)
{
    const int depth = xml.depth();
    QString text;
    int phonetic = 0;
    for (;;) {
        const XmlScanner::Token token = xml.next();
        if (token == XmlScanner::End || token == XmlScanner::Error)
            break;
        if (token == XmlScanner::Start) {
            if (xml.name() == "rPh")
                ++phonetic;
            else if (xml.name() == "t" && phonetic == 0)
                text += xml.elementText();
        } else if (token == XmlScanner::Close) {
            if (xml.depth() < depth)
                break;
            if (xml.name() == "rPh")
                --phonetic;
        }
    }
    return Unescaped(text);
}

// Large parts are read in pieces on several threads, each piece a run of
// whole child elements of the root, left where it lies in the part.
// Nothing is shared between the threads but the read-only shared strings
// and formats.
constexpr qsizetype kPieceBytes = 256 * 1024;

int PieceCount(qsizetype bytes)
{
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    return int(std::clamp<qsizetype>(bytes / kPieceBytes, 1, threads));
}

// Where the start tag <element or <prefix:element begins at or after from; -1 when none.
qsizetype StartTagAt(const QByteArray &xml, const QByteArray &tag, qsizetype from)
{
    for (qsizetype at = xml.indexOf(tag, from); at >= 0; at = xml.indexOf(tag, at + 1)) {
        const qsizetype after = at + tag.size();
        if (after < xml.size() && (xml.at(after) == ' ' || xml.at(after) == '>' || xml.at(after) == '/' ||
                                   xml.at(after) == '\t' || xml.at(after) == '\r' || xml.at(after) == '\n'))
            return at;
    }
    return -1;
}

// The part cut into up to n runs at the start tags of its elements of that
// name; the whole part when it is small or not in the expected shape.
std::vector<QByteArrayView> SplitPart(const QByteArray &xml, const char *element, int n)
{
    if (n <= 1)
        return {xml};
    // The root's start tag: the first tag that is no declaration, comment or instruction.
    qsizetype rootStart = -1;
    for (qsizetype at = xml.indexOf('<'); at >= 0; at = xml.indexOf('<', at + 1))
        if (at + 1 < xml.size() && xml.at(at + 1) != '?' && xml.at(at + 1) != '!') {
            rootStart = at;
            break;
        }
    const qsizetype rootEnd = rootStart < 0 ? -1 : xml.indexOf('>', rootStart);
    if (rootEnd < 0 || xml.at(rootEnd - 1) == '/')
        return {xml};
    const QByteArray rootTag = xml.mid(rootStart, rootEnd - rootStart + 1);
    qsizetype nameEnd = 1;
    while (nameEnd < rootTag.size() && !strchr(" \t\r\n>/", rootTag.at(nameEnd)))
        ++nameEnd;
    // The element's prefix, as the root's is: "x:row" in a part of "x:worksheet".
    const qsizetype colon = rootTag.left(nameEnd).indexOf(':');
    const QByteArray prefix = colon < 0 ? QByteArray() : rootTag.mid(1, colon);
    const QByteArray open = '<' + prefix + element;
    const QByteArray close = "</" + prefix + element + '>';
    const qsizetype first = StartTagAt(xml, open, rootEnd);
    const qsizetype lastClose = xml.lastIndexOf(close);
    if (first < 0 || lastClose < first)
        return {xml};
    const qsizetype end = lastClose + close.size();
    std::vector<QByteArrayView> pieces;
    qsizetype from = first;
    for (int i = 1; i <= n && from < end; ++i) {
        qsizetype to = i == n ? end : StartTagAt(xml, open, first + (end - first) * i / n);
        if (to < 0 || to > end)
            to = end;
        if (to <= from)
            continue;
        pieces.push_back(QByteArrayView(xml).sliced(from, to - from));
        from = to;
    }
    return pieces;
}

// Runs read on every piece, one thread each, and gives the results in order.
template <class Result>
std::vector<Result> ReadPieces(const std::vector<QByteArrayView> &pieces, const std::function<Result(QByteArrayView)> &read)
{
    std::vector<Result> results(pieces.size());
    std::vector<std::thread> threads;
    for (size_t i = 1; i < pieces.size(); ++i)
        threads.emplace_back([&, i] { results[i] = read(pieces[i]); });
    results[0] = read(pieces[0]);
    for (std::thread &t : threads)
        t.join();
    return results;
}

// A shared string costs its place in the list (twice: the list grows by
// doubling, and the pieces' lists are joined into one) and its characters.
qint64 SharedStringBytes(const QString &s) { return 2 * kCellSlotBytes + StringBytes(s.size()); }

std::optional<QStringList> ReadStringsPiece(QByteArrayView text, MemoryBudget *budget, std::atomic<qint64> &total)
{
    QStringList strings;
    XmlScanner xml(text.constData(), text.size());
    for (;;) {
        const XmlScanner::Token token = xml.next();
        if (token == XmlScanner::End)
            break;
        if (token == XmlScanner::Error)
            return std::nullopt;
        if (token != XmlScanner::Start)
            continue;
        if (xml.name() == "sst") {
            bool ok = false;
            const qint64 count = xml.attribute("uniqueCount").toLongLong(&ok);
            // A <si> takes nine bytes at least: a count past that is a lie.
            if (ok && count > 0 && budget->take(std::min<qint64>(count, text.size() / 9) * kCellSlotBytes))
                strings.reserve(qsizetype(std::min<qint64>(count, text.size() / 9)));
        } else if (xml.name() == "si") {
            QString s = RichText(xml);
            if (!budget->take(SharedStringBytes(s)))
                return std::nullopt;
            ++total;
            strings << std::move(s);
        }
    }
    if (!xml.complete())
        return std::nullopt;
    return strings;
}

// The shared strings, their memory taken from budget.
std::optional<QStringList> ReadSharedStrings(const QByteArray &text, QString *error, MemoryBudget *budget)
{
    std::atomic<qint64> total = 0;
    const std::vector<std::optional<QStringList>> pieces = ReadPieces<std::optional<QStringList>>(
        SplitPart(text, "si", PieceCount(text.size())),
        [&](QByteArrayView piece) { return ReadStringsPiece(piece, budget, total); });
    if (budget->exhausted()) {
        SetError(error, OutOfMemoryText(budget->limit()));
        return std::nullopt;
    }
    QStringList strings;
    strings.reserve(qsizetype(total.load()));
    for (const std::optional<QStringList> &p : pieces) {
        if (!p) {
            SetError(error, QStringLiteral("无法读取工作簿的共享字符串"));
            return std::nullopt;
        }
        strings += *p;
    }
    return strings;
}

// The kind of every cell format (the s attribute of a cell), by index.
std::vector<NumberFormat> ReadCellFormats(const QByteArray &text)
{
    QHash<int, NumberFormat> custom;
    std::vector<NumberFormat> kinds;
    QXmlStreamReader xml(text);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt")) {
                custom.insert(Attribute(xml, QLatin1String("numFmtId")).toInt(),
                              FormatCodeFormat(Attribute(xml, QLatin1String("formatCode"))));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = Attribute(xml, QLatin1String("numFmtId")).toInt();
                kinds.push_back(custom.contains(id) ? custom.value(id) : BuiltInFormat(id));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return kinds;
}

// A cell reference such as "AB12": its column and row from 0, the row -1
// when the reference has no digits. False for what is no reference or
// lies off the grid (A0, XFE1, A1048577).
char16_t Unit(QChar c) { return c.unicode(); }
char16_t Unit(char c) { return char16_t(uchar(c)); }

template <class View>
bool ParseReference(View ref, int *column, int *row)
{
    qint64 c = 0, r = 0;
    qsizetype i = 0;
    for (; i < ref.size() && i < 4; ++i) {
        const char16_t ch = Unit(ref.at(i));
        if (ch >= u'A' && ch <= u'Z')
            c = c * 26 + (ch - u'A' + 1);
        else if (ch >= u'a' && ch <= u'z')
            c = c * 26 + (ch - u'a' + 1);
        else
            break;
    }
    if (i == 0 || c > kMaxColumns)
        return false;
    const qsizetype digits = i;
    for (; i < ref.size() && i - digits < 8; ++i) {
        const char16_t ch = Unit(ref.at(i));
        if (ch < u'0' || ch > u'9')
            return false;
        r = r * 10 + (ch - u'0');
    }
    if (i != ref.size() || (i > digits && (r < 1 || r > kMaxRows)))
        return false;
    *column = int(c - 1);
    *row = i > digits ? int(r - 1) : -1;
    return true;
}

// The time of an ISO 8601 value ("08:30:00", "23:44:51.894", a zone after
// it left out) in seconds since midnight; -1 for what is no time.
double IsoSeconds(QStringView t)
{
    if (t.size() < 8 || t.at(2) != QLatin1Char(':') || t.at(5) != QLatin1Char(':'))
        return -1;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int h = t.mid(0, 2).toInt(&ok1), m = t.mid(3, 2).toInt(&ok2), sec = t.mid(6, 2).toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || h > 24 || m > 59 || sec > 60)
        return -1;
    double seconds = h * 3600 + m * 60 + sec;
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
    const bool dayZero = !hasDate || (hasTime && (date == QDate(1899, 12, 31) || date == QDate(1899, 12, 30)));
    if (format.kind == NumberKind::Number)
        format = {dayZero ? NumberKind::Time : hasTime ? NumberKind::DateTime : NumberKind::Date, 0};
    double days = 0;
    if (!dayZero) {
        const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
        days = double(epoch.daysTo(date));
        // Excel's 1900-02-29 lies between the 28th and March.
        if (!date1904 && date < QDate(1900, 3, 1))
            days -= 1;
        if (days < (date1904 ? 0 : 1))
            return hasTime ? date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + timePart.left(8).toString()
                           : date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return SerialDateText(days + seconds / 86400.0, format, date1904);
}

// Whether NumberCellText would give the text back as it is: a plain
// decimal of at most 15 significant digits, no leading or trailing zeros,
// no exponent, not below 0.0001 ("1e-05" is how such a number reads).
bool IsShortestNumberText(QByteArrayView t)
{
    qsizetype i = 0;
    if (i < t.size() && t.at(i) == '-')
        ++i;
    const qsizetype intStart = i;
    while (i < t.size() && t.at(i) >= '0' && t.at(i) <= '9')
        ++i;
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && t.at(intStart) == '0'))
        return false;
    const bool zero = intDigits == 1 && t.at(intStart) == '0';
    if (i == t.size())
        return intDigits <= 15 && !(zero && intStart == 1);   // "-0" reads "0"
    if (t.at(i) != '.')
        return false;
    const qsizetype fracStart = ++i;
    while (i < t.size() && t.at(i) >= '0' && t.at(i) <= '9')
        ++i;
    const qsizetype fracDigits = i - fracStart;
    if (i != t.size() || fracDigits == 0 || t.at(i - 1) == '0')
        return false;
    if (!zero)
        return intDigits + fracDigits <= 15;
    qsizetype leading = 0;
    while (leading < fracDigits && t.at(fracStart + leading) == '0')
        ++leading;
    return leading <= 3 && fracDigits - leading <= 15;
}

struct SheetContext;
QString CellValue(QStringView type, int style, const QString &value, const SheetContext &ctx);

struct SheetContext {
    const QStringList &strings;
    const std::vector<NumberFormat> &formats;
    bool date1904;
    QString sheet;

    NumberFormat format(int style) const
    {
        return style >= 0 && size_t(style) < formats.size() ? formats[size_t(style)] : NumberFormat();
    }
};

QString CellValue(QStringView type, int style, const QString &value, const SheetContext &ctx)
{
    if (type.isEmpty() || type == QLatin1String("n")) {
        if (value.isEmpty())
            return {};
        const NumberFormat format = ctx.format(style);
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return value;
        return format.kind == NumberKind::Number ? NumberCellText(number) : SerialDateText(number, format, ctx.date1904);
    }
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.toInt(&ok);
        return ok && index >= 0 && index < ctx.strings.size() ? ctx.strings.at(index) : QString();
    }
    if (type == QLatin1String("b")) {
        if (value.isEmpty())
            return {};   // a boolean cell that holds no value
        return value == QLatin1String("1") || value == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0");
    }
    if (type == QLatin1String("str"))
        return Unescaped(value);
    if (type == QLatin1String("d"))
        return IsoDateText(value, ctx.format(style), ctx.date1904);
    return {};   // "e": an error value
}

// CellValue of a value as the part holds it: shared strings and numbers
// without a string made on the way, the rest through CellValue.
QString RawCellValue(QByteArrayView type, int style, QByteArrayView raw, const SheetContext &ctx)
{
    if (type == "s") {
        bool ok = false;
        const int index = raw.trimmed().toInt(&ok);
        return ok && index >= 0 && index < ctx.strings.size() ? ctx.strings.at(index) : QString();
    }
    if (type.isEmpty() || type == "n") {
        // Most numbers are stored as they are shown: no need to read and write them again.
        if (ctx.format(style).kind == NumberKind::Number && IsShortestNumberText(raw))
            return QString::fromLatin1(raw);
    }
    return CellValue(QString::fromLatin1(type), style, QString::fromUtf8(raw), ctx);
}

QString OffGridText(const QString &sheet, const QString &where)
{
    return QStringLiteral("工作表【%1】有单元格在工作表范围之外（%2）").arg(sheet, where);
}

// The cells of a worksheet part, or of a piece of one (SplitPart), into
// grid, each at the place its reference gives, or its row's r and the
// place after the cell before. *counted is set when a row has no r, so
// that its place depends on the rows before it. A cell off the grid, or
// cells past the budget, refuse the sheet, with *refused set.
bool ReadCells(QByteArrayView text, const SheetContext &ctx, CellGrid &grid, QString *error, bool *refused,
               bool *counted = nullptr)
{
    auto refuse = [&](const QString &text) {
        SetError(error, text);
        *refused = true;
        return false;
    };
    XmlScanner xml(text.constData(), text.size());
    int row = -1;
    int column = -1;
    for (;;) {
        const XmlScanner::Token token = xml.next();
        if (token == XmlScanner::End || token == XmlScanner::Error)
            break;
        if (token != XmlScanner::Start)
            continue;
        const QByteArrayView name = xml.name();
        if (name == "row") {
            const QByteArrayView r = xml.attribute("r");
            if (r.isEmpty()) {
                ++row;
                if (counted)
                    *counted = true;
            } else {
                bool ok = false;
                const qint64 n = r.toLongLong(&ok);
                if (!ok || n < 1 || n > kMaxRows)
                    return refuse(OffGridText(ctx.sheet, QStringLiteral("第%1行").arg(QString::fromUtf8(r))));
                row = int(n - 1);
            }
            if (row >= kMaxRows)
                return refuse(OffGridText(ctx.sheet, QStringLiteral("第%1行").arg(qint64(row) + 1)));
            column = -1;
        } else if (name == "c") {
            if (row < 0)
                row = 0;
            const QByteArrayView ref = xml.attribute("r");
            int cellRow = row;
            if (ref.isEmpty()) {
                ++column;
            } else {
                int c = -1, r = -1;
                if (!ParseReference(ref, &c, &r))
                    return refuse(OffGridText(ctx.sheet, QString::fromUtf8(ref)));
                column = c;
                if (r >= 0)
                    cellRow = r;
            }
            if (column >= kMaxColumns)
                return refuse(OffGridText(ctx.sheet, QStringLiteral("第%1列").arg(column + 1)));
            const QByteArrayView type = xml.attribute("t");
            bool ok = false;
            int style = xml.attribute("s").toInt(&ok);
            if (!ok)
                style = 0;
            QString value;
            QByteArrayView raw;
            bool isRaw = false;
            bool inline_ = false;
            if (!xml.selfClosing()) {
                const int depth = xml.depth();
                for (;;) {
                    const XmlScanner::Token t = xml.next();
                    if (t == XmlScanner::End || t == XmlScanner::Error || (t == XmlScanner::Close && xml.depth() < depth))
                        break;
                    if (t != XmlScanner::Start)
                        continue;
                    if (xml.name() == "v") {
                        isRaw = xml.elementText(&raw, &value);
                    } else if (xml.name() == "is") {
                        value = RichText(xml);
                        inline_ = true;
                    } else {
                        xml.skipElement();   // <f>, <extLst>
                    }
                }
            }
            QString cell = inline_ ? value
                           : isRaw ? RawCellValue(type, style, raw, ctx)
                                   : CellValue(QString::fromUtf8(type), style, value, ctx);
            if (cell.isEmpty())
                continue;   // an empty or formatted cell needs no room
            if (!grid.put(cellRow, column, std::move(cell), !inline_ && type == "s"))
                return refuse(OutOfMemoryText(grid.budget()->limit()));
        }
    }
    if (!xml.complete()) {
        SetError(error, QStringLiteral("工作表无法读取（XML 不完整或有错）"));
        return false;
    }
    return true;
}

// The merged ranges of a worksheet part ("B2:C3" in <mergeCell ref>), found
// in its bytes: they follow the cells, which may have been read in pieces.
std::optional<std::vector<CellRange>> ReadMerges(const QByteArray &xml, MemoryBudget *budget)
{
    std::vector<CellRange> out;
    // After the cells: where <sheetData> closes (or is empty).
    qsizetype at = std::max(xml.lastIndexOf("sheetData>"), xml.lastIndexOf("sheetData/>"));
    if (at < 0)
        return out;
    for (at = xml.indexOf("mergeCell", at); at >= 0; at = xml.indexOf("mergeCell", at + 9)) {
        const qsizetype end = xml.indexOf('>', at);
        const qsizetype ref = xml.indexOf("ref=", at);
        if (end < 0 || ref < 0 || ref > end)
            continue;
        const char quote = xml.at(ref + 4);
        const qsizetype close = xml.indexOf(quote, ref + 5);
        if (close < 0 || close > end)
            continue;
        const QString range = QString::fromLatin1(xml.mid(ref + 5, close - ref - 5));
        const qsizetype colon = range.indexOf(QLatin1Char(':'));
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        if (colon > 0 && ParseReference(QStringView(range).left(colon), &c1, &r1) &&
            ParseReference(QStringView(range).mid(colon + 1), &c2, &r2) && r1 >= 0 && r2 >= 0) {
            if (out.size() == out.capacity() && !budget->take(qint64(std::max<size_t>(out.capacity(), 64)) * qint64(sizeof(CellRange))))
                return std::nullopt;
            out.push_back({std::min(r1, r2), std::max(r1, r2), std::min(c1, c2), std::max(c1, c2)});
        }
    }
    return out;
}

} // namespace

struct XlsxWorkbook::State {
    explicit State(QByteArray bytes) : package(std::move(bytes)) {}
    Package package;
    WorkbookInfo info;
    // Read with the first sheet and kept for the next.
    bool shared = false;
    QString sharedError;
    QStringList strings;
    std::vector<NumberFormat> formats;
    // What the workbook holds between its readings: the file, and the
    // shared strings once read.
    qint64 heldBytes = 0;
};

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<State> state) : d(std::move(state)) {}
XlsxWorkbook::~XlsxWorkbook() = default;

qint64 XlsxWorkbook::partLimit(qint64 packageBytes)
{
    // Sheets of real data inflate some ten to thirty times; a hundred times
    // the package, never under 32 MiB and never over 256 MiB, leaves room
    // for them and none for a bomb.
    return std::clamp<qint64>(packageBytes * 100, 32 * kMiB, 256 * kMiB);
}

std::unique_ptr<Workbook> XlsxWorkbook::open(QByteArray file, QString *error, OpenFailure *failure)
{
    OpenFailure ignored;
    if (!failure)
        failure = &ignored;
    *failure = OpenFailure::Unreadable;
    MemoryBudget budget;
    if (!budget.take(file.size())) {
        SetError(error, OutOfMemoryText(budget.limit()));
        *failure = OpenFailure::TooLarge;
        return nullptr;
    }
    auto state = std::make_unique<State>(std::move(file));
    state->heldBytes = budget.held();
    if (!state->package.ok()) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件（ZIP 包无法打开）"));
        return nullptr;
    }
    std::optional<WorkbookInfo> info = ReadWorkbook(state->package, error, failure, &budget);
    if (!info)
        return nullptr;
    state->info = std::move(*info);
    *failure = OpenFailure::None;
    return std::unique_ptr<Workbook>(new XlsxWorkbook(std::move(state)));
}

QStringList XlsxWorkbook::sheetNames() const
{
    QStringList names;
    for (const SheetEntry &s : d->info.sheets)
        names << s.name;
    return names;
}

std::optional<SheetTable> XlsxWorkbook::readSheet(const QString &sheet, QString *error)
{
    const SheetEntry *entry = nullptr;
    for (const SheetEntry &s : d->info.sheets)
        if (s.name == sheet) {
            entry = &s;
            break;
        }
    if (!entry) {
        SetError(error, QStringLiteral("工作表【%1】不存在").arg(sheet));
        return std::nullopt;
    }
    const qint64 limit = partLimit(d->package.bytes());
    MemoryBudget budget;
    budget.take(d->heldBytes);
    if (!d->shared) {
        d->shared = true;
        bool tooLarge = false;
        QString why;
        if (!d->info.sharedStrings.isEmpty()) {
            BudgetShare share(&budget);
            const qint64 before = budget.held();
            const std::optional<QByteArray> text = d->package.part(d->info.sharedStrings, &share, &tooLarge, &why);
            std::optional<QStringList> read = text ? ReadSharedStrings(*text, &d->sharedError, &budget) : std::nullopt;
            if (tooLarge)
                d->sharedError = TooLargeText(d->info.sharedStrings, limit);
            else if (!text)
                d->sharedError = why.isEmpty() ? QStringLiteral("无法读取工作簿的共享字符串")
                                               : QStringLiteral("无法读取工作簿的共享字符串（%1）").arg(why);
            if (read) {
                d->strings = std::move(*read);
                d->heldBytes += budget.held() - before - share.taken();
            }
        }
        if (!d->info.styles.isEmpty()) {
            BudgetShare share(&budget);
            if (const std::optional<QByteArray> text = d->package.part(d->info.styles, &share, &tooLarge, &why))
                d->formats = ReadCellFormats(*text);
            else if (d->sharedError.isEmpty() && (tooLarge || !why.isEmpty()))
                d->sharedError = tooLarge ? TooLargeText(d->info.styles, limit)
                                          : QStringLiteral("不是可读的 Excel 文件（%1：%2）").arg(d->info.styles, why);
        }
    }
    if (!d->sharedError.isEmpty()) {
        SetError(error, d->sharedError);
        return std::nullopt;
    }
    bool tooLarge = false;
    QString why;
    BudgetShare textShare(&budget);
    std::optional<QByteArray> sheetText = d->package.part(entry->part, &textShare, &tooLarge, &why);
    if (!sheetText) {
        if (tooLarge)
            SetError(error, TooLargeText(entry->part, limit));
        else if (budget.exhausted())
            SetError(error, OutOfMemoryText(budget.limit()));
        else if (!why.isEmpty())
            SetError(error, QStringLiteral("工作表无法读取（%1）").arg(why));
        else
            SetError(error, QStringLiteral("无法读取工作表【%1】").arg(sheet));
        return std::nullopt;
    }
    const SheetContext ctx{d->strings, d->formats, d->info.date1904, sheet};
    struct Piece {
        explicit Piece(MemoryBudget *budget) : grid(budget) {}
        CellGrid grid;
        bool read = false;
        QString error;
        bool refused = false;
        bool counted = false;
    };
    std::optional<std::vector<CellRange>> merges = ReadMerges(*sheetText, &budget);
    if (!merges) {
        SetError(error, OutOfMemoryText(budget.limit()));
        return std::nullopt;
    }
    CellGrid all(&budget);
    std::vector<QStringList> rows;
    {
        const std::vector<QByteArrayView> parts = SplitPart(*sheetText, "row", PieceCount(sheetText->size()));
        std::vector<std::unique_ptr<Piece>> pieces = ReadPieces<std::unique_ptr<Piece>>(parts, [&](QByteArrayView text) {
            auto p = std::make_unique<Piece>(&budget);
            p->read = ReadCells(text, ctx, p->grid, &p->error, &p->refused, &p->counted);
            return p;
        });
        // A piece refused for what it holds: the whole part holds it too.
        for (const auto &p : pieces)
            if (p->refused) {
                SetError(error, p->error);
                return std::nullopt;
            }
        bool apart = pieces.size() > 1;
        for (const auto &p : pieces)
            apart = apart && p->read && !p->counted;
        if (pieces.size() == 1) {
            if (!pieces[0]->read) {
                SetError(error, pieces[0]->error);
                return std::nullopt;
            }
            rows = std::move(pieces[0]->grid.rows());
        } else if (!apart) {
            // Rows placed by counting, or a piece that did not read: the part as one.
            for (const auto &p : pieces)
                budget.give(p->grid.takenBytes());
            pieces.clear();
            bool refused = false;
            if (!ReadCells(*sheetText, ctx, all, error, &refused))
                return std::nullopt;
            rows = std::move(all.rows());
        } else {
            size_t height = 0;
            for (const auto &p : pieces)
                height = std::max(height, p->grid.rows().size());
            if (!budget.take(qint64(height) * qint64(sizeof(QStringList)))) {
                SetError(error, OutOfMemoryText(budget.limit()));
                return std::nullopt;
            }
            rows.resize(height);
            for (auto &p : pieces) {
                std::vector<QStringList> &piece = p->grid.rows();
                for (size_t r = 0; r < piece.size(); ++r)
                    if (!piece[r].isEmpty())
                        rows[r] = std::move(piece[r]);
                budget.give(p->grid.listBytes());
            }
        }
    }
    sheetText.reset();
    textShare.release();
    if (!BlankCoveredCells(rows, *merges, &budget)) {
        SetError(error, OutOfMemoryText(budget.limit()));
        return std::nullopt;
    }
    return MakeSheetTable(std::move(rows), error, &budget);
}

} // namespace excel
