#include "XlsxReader.h"

#include "CellTexts.h"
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

    // The part's bytes; nothing when the package has no such part, or one
    // that cannot be read, or one that would inflate past the bound (then
    // with *tooLarge set).
    std::optional<QByteArray> part(const QString &name, bool *tooLarge = nullptr) const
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
        return data;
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

std::optional<WorkbookInfo> ReadWorkbook(const Package &package, QString *error, OpenFailure *failure)
{
    const QString broken = QStringLiteral("不是可读的 Excel 文件（%1 已损坏）");
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    bool tooLarge = false;
    if (const auto root = package.part(QStringLiteral("_rels/.rels"), &tooLarge))
        if (const auto rels = Relationships(*root))
            for (const Relationship &r : *rels)
                if (r.type.endsWith(QLatin1String("/officeDocument")))
                    workbookPart = PartName(QString(), r.target);
    const std::optional<QByteArray> workbook = package.part(workbookPart, &tooLarge);
    if (!workbook) {
        if (tooLarge) {
            SetError(error, TooLargeText(workbookPart, XlsxWorkbook::partLimit(package.bytes())));
            *failure = OpenFailure::TooLarge;
        } else {
            SetError(error, QStringLiteral("不是可读的 Excel 文件（没有工作簿）"));
        }
        return std::nullopt;
    }
    WorkbookInfo info;
    const QString relsPart = RelationshipsPartOf(workbookPart);
    const std::optional<QByteArray> relsText = package.part(relsPart, &tooLarge);
    const std::optional<std::vector<Relationship>> rels = relsText ? Relationships(*relsText) : std::nullopt;
    if (!rels) {
        if (tooLarge) {
            SetError(error, TooLargeText(relsPart, XlsxWorkbook::partLimit(package.bytes())));
            *failure = OpenFailure::TooLarge;
        } else {
            SetError(error, broken.arg(relsPart));
        }
        return std::nullopt;
    }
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

// More shared strings than any sheet of kMaxTableCells cells could show
// half of are no workbook an import is made for; the bound keeps the
// memory of a hostile package in check.
constexpr qint64 kMaxSharedStrings = kMaxTableCells / 2;

std::optional<QStringList> ReadStringsPiece(QByteArrayView text, std::atomic<qint64> &total)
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
            if (ok && count > 0)
                strings.reserve(qsizetype(std::min<qint64>(count, text.size() / 9)));
        } else if (xml.name() == "si") {
            if (++total > kMaxSharedStrings)
                return std::nullopt;
            strings << RichText(xml);
        }
    }
    if (!xml.complete())
        return std::nullopt;
    return strings;
}

std::optional<QStringList> ReadSharedStrings(const QByteArray &text, QString *error)
{
    std::atomic<qint64> total = 0;
    const std::vector<std::optional<QStringList>> pieces = ReadPieces<std::optional<QStringList>>(
        SplitPart(text, "si", PieceCount(text.size())),
        [&total](QByteArrayView piece) { return ReadStringsPiece(piece, total); });
    if (total > kMaxSharedStrings) {
        SetError(error, QStringLiteral("工作簿过大（共享字符串超过%1个），无法读取").arg(kMaxSharedStrings));
        return std::nullopt;
    }
    QStringList strings;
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
std::vector<NumberKind> ReadCellFormats(const QByteArray &text)
{
    QHash<int, NumberKind> custom;
    std::vector<NumberKind> kinds;
    QXmlStreamReader xml(text);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt")) {
                custom.insert(Attribute(xml, QLatin1String("numFmtId")).toInt(),
                              FormatCodeKind(Attribute(xml, QLatin1String("formatCode"))));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = Attribute(xml, QLatin1String("numFmtId")).toInt();
                kinds.push_back(custom.contains(id) ? custom.value(id) : BuiltInFormatKind(id));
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

// An ISO 8601 value of a "d" cell in the reader's forms.
QString IsoDateText(const QString &value)
{
    if (value.contains(QLatin1Char('T'))) {
        QDateTime t = QDateTime::fromString(value.left(19), Qt::ISODate);
        if (t.isValid()) {
            if (t.date() == QDate(1899, 12, 31) || t.date() == QDate(1899, 12, 30))
                return t.time().toString(QStringLiteral("HH:mm:ss"));
            return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
    }
    const QDate d = QDate::fromString(value.left(10), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : value;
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
    const std::vector<NumberKind> &formats;
    bool date1904;
    QString sheet;
};

QString CellValue(QStringView type, int style, const QString &value, const SheetContext &ctx)
{
    if (type.isEmpty() || type == QLatin1String("n")) {
        if (value.isEmpty())
            return {};
        const NumberKind kind =
            style >= 0 && size_t(style) < ctx.formats.size() ? ctx.formats[size_t(style)] : NumberKind::Number;
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return value;
        return kind == NumberKind::Number ? NumberCellText(number) : SerialDateText(number, kind, ctx.date1904);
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
        return IsoDateText(value);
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
        const NumberKind kind =
            style >= 0 && size_t(style) < ctx.formats.size() ? ctx.formats[size_t(style)] : NumberKind::Number;
        // Most numbers are stored as they are shown: no need to read and write them again.
        if (kind == NumberKind::Number && IsShortestNumberText(raw))
            return QString::fromLatin1(raw);
    }
    return CellValue(QString::fromLatin1(type), style, QString::fromUtf8(raw), ctx);
}

QString OffGridText(const QString &sheet, const QString &where)
{
    return QStringLiteral("工作表【%1】有单元格在工作表范围之外（%2）").arg(sheet, where);
}

// The cells of a worksheet part, or of a piece of one (SplitPart), each
// at the place its reference gives, or its row's r and the place after
// the cell before. *counted is set when a row has no r, so that its place
// depends on the rows before it. A cell off the grid, or more cells than a
// table holds, refuse the sheet, with *refused set.
std::optional<std::vector<QStringList>> ReadCells(QByteArrayView text, const SheetContext &ctx, QString *error,
                                                  bool *refused, bool *counted = nullptr)
{
    auto refuse = [&](const QString &text) {
        SetError(error, text);
        *refused = true;
        return std::nullopt;
    };
    std::vector<QStringList> rows;
    XmlScanner xml(text.constData(), text.size());
    int row = -1;
    int column = -1;
    qint64 heldCells = 0;
    qsizetype width = 0;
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
            if (size_t(cellRow) >= rows.size())
                rows.resize(size_t(cellRow) + 1);
            QStringList &cells = rows[size_t(cellRow)];
            if (cells.size() <= column) {
                heldCells += column + 1 - cells.size();
                if (heldCells > kMaxTableCells)
                    return refuse(TooManyCellsText(ctx.sheet));
                // Rows are mostly as wide as the one before.
                if (cells.capacity() <= column)
                    cells.reserve(std::max<qsizetype>(column + 1, width));
                cells.resize(column + 1);
                width = std::max<qsizetype>(width, cells.size());
            }
            cells[column] = std::move(cell);
        }
    }
    if (!xml.complete()) {
        SetError(error, QStringLiteral("工作表无法读取（XML 不完整或有错）"));
        return std::nullopt;
    }
    return rows;
}

// The merged ranges of a worksheet part ("B2:C3" in <mergeCell ref>), found
// in its bytes: they follow the cells, which may have been read in pieces.
std::vector<CellRange> ReadMerges(const QByteArray &xml)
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
            ParseReference(QStringView(range).mid(colon + 1), &c2, &r2) && r1 >= 0 && r2 >= 0)
            out.push_back({std::min(r1, r2), std::max(r1, r2), std::min(c1, c2), std::max(c1, c2)});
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
    std::vector<NumberKind> formats;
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
    auto state = std::make_unique<State>(std::move(file));
    if (!state->package.ok()) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件（ZIP 包无法打开）"));
        return nullptr;
    }
    std::optional<WorkbookInfo> info = ReadWorkbook(state->package, error, failure);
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
    if (!d->shared) {
        d->shared = true;
        bool tooLarge = false;
        if (!d->info.sharedStrings.isEmpty()) {
            const std::optional<QByteArray> text = d->package.part(d->info.sharedStrings, &tooLarge);
            std::optional<QStringList> read = text ? ReadSharedStrings(*text, &d->sharedError) : std::nullopt;
            if (tooLarge)
                d->sharedError = TooLargeText(d->info.sharedStrings, limit);
            else if (!text)
                d->sharedError = QStringLiteral("无法读取工作簿的共享字符串");
            if (read)
                d->strings = std::move(*read);
        }
        if (!d->info.styles.isEmpty())
            if (const std::optional<QByteArray> text = d->package.part(d->info.styles, &tooLarge))
                d->formats = ReadCellFormats(*text);
        if (tooLarge && d->sharedError.isEmpty())
            d->sharedError = TooLargeText(d->info.styles, limit);
    }
    if (!d->sharedError.isEmpty()) {
        SetError(error, d->sharedError);
        return std::nullopt;
    }
    bool tooLarge = false;
    std::optional<QByteArray> sheetText = d->package.part(entry->part, &tooLarge);
    if (!sheetText) {
        SetError(error, tooLarge ? TooLargeText(entry->part, limit) : QStringLiteral("无法读取工作表【%1】").arg(sheet));
        return std::nullopt;
    }
    const SheetContext ctx{d->strings, d->formats, d->info.date1904, sheet};
    struct Piece {
        std::optional<std::vector<QStringList>> rows;
        QString error;
        bool refused = false;
        bool counted = false;
    };
    std::vector<CellRange> merges = ReadMerges(*sheetText);
    std::vector<QStringList> rows;
    {
        std::vector<Piece> pieces = ReadPieces<Piece>(
            SplitPart(*sheetText, "row", PieceCount(sheetText->size())), [&ctx](QByteArrayView text) {
                Piece p;
                p.rows = ReadCells(text, ctx, &p.error, &p.refused, &p.counted);
                return p;
            });
        // A piece refused for what it holds: the whole part holds it too.
        for (const Piece &p : pieces)
            if (p.refused) {
                SetError(error, p.error);
                return std::nullopt;
            }
        bool apart = pieces.size() > 1;
        for (const Piece &p : pieces)
            apart = apart && p.rows && !p.counted;
        if (pieces.size() == 1) {
            if (!pieces[0].rows) {
                SetError(error, pieces[0].error);
                return std::nullopt;
            }
            rows = std::move(*pieces[0].rows);
        } else if (!apart) {
            // Rows placed by counting, or a piece that did not read: the part as one.
            pieces.clear();
            bool refused = false;
            std::optional<std::vector<QStringList>> all = ReadCells(*sheetText, ctx, error, &refused);
            if (!all)
                return std::nullopt;
            rows = std::move(*all);
        } else {
            size_t height = 0;
            for (const Piece &p : pieces)
                height = std::max(height, p.rows->size());
            rows.resize(height);
            for (Piece &p : pieces)
                for (size_t r = 0; r < p.rows->size(); ++r)
                    if (!(*p.rows)[r].isEmpty())
                        rows[r] = std::move((*p.rows)[r]);
        }
    }
    sheetText.reset();
    BlankCoveredCells(rows, merges);
    return MakeSheetTable(std::move(rows), sheet, error);
}

} // namespace excel
