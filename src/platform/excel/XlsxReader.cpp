#include "XlsxReader.h"

#include "CellTexts.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <zip.h>

namespace excel {

namespace {

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Owns the open package for the length of a call.
class Package
{
public:
    explicit Package(const QString &path)
    {
        int rc = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &rc);
    }
    ~Package()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    bool ok() const { return m_zip; }

    // The part's bytes; nothing when the package has no such part.
    std::optional<QByteArray> part(const QString &name) const
    {
        const QByteArray entry = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, entry.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return std::nullopt;
        zip_file_t *file = zip_fopen(m_zip, entry.constData(), 0);
        if (!file)
            return std::nullopt;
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
    zip_t *m_zip = nullptr;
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

std::vector<Relationship> Relationships(const QByteArray &xmlText)
{
    std::vector<Relationship> out;
    QXmlStreamReader xml(xmlText);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship"))
            out.push_back({Attribute(xml, QLatin1String("Id")), Attribute(xml, QLatin1String("Type")),
                           Attribute(xml, QLatin1String("Target"))});
    return out;
}

// A relationship's target as a part name: relative to the folder of the
// part that names it, or absolute from the package's root.
QString PartName(const QString &base, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
    QStringList parts = (slash < 0 ? QString() : base.left(slash)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".."))
            parts.removeLast();
        else if (p != QLatin1String("."))
            parts << p;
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

std::optional<WorkbookInfo> ReadWorkbook(const Package &package, QString *error)
{
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (const auto root = package.part(QStringLiteral("_rels/.rels")))
        for (const Relationship &r : Relationships(*root))
            if (r.type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = PartName(QString(), r.target);
    const std::optional<QByteArray> workbook = package.part(workbookPart);
    if (!workbook) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件（没有工作簿）"));
        return std::nullopt;
    }
    WorkbookInfo info;
    std::vector<Relationship> rels;
    if (const auto relsText = package.part(RelationshipsPartOf(workbookPart)))
        rels = Relationships(*relsText);
    for (const Relationship &r : rels) {
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            info.sharedStrings = PartName(workbookPart, r.target);
        else if (r.type.endsWith(QLatin1String("/styles")))
            info.styles = PartName(workbookPart, r.target);
    }
    QXmlStreamReader xml(*workbook);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QString v = Attribute(xml, QLatin1String("date1904"));
            info.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            const QString id = RelationshipId(xml);
            for (const Relationship &r : rels)
                if (r.id == id && r.type.endsWith(QLatin1String("/worksheet")))
                    info.sheets.push_back({Attribute(xml, QLatin1String("name")), PartName(workbookPart, r.target)});
        }
    }
    if (xml.hasError()) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件（%1）").arg(xml.errorString()));
        return std::nullopt;
    }
    return info;
}

// The text of the current <si> or <is>: its <t> runs, phonetic runs left out.
QString RichText(QXmlStreamReader &xml)
{
    const QString endName = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText();
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == endName)
                break;
        }
    }
    return Unescaped(text);
}

// Large parts are read in pieces on several threads: QXmlStreamReader takes
// most of the time of a big sheet, and one reader works through one part
// at a time. Each piece is a document of its own: the part's root start
// tag (with its namespace declarations), a run of whole child elements,
// the root's end tag. Nothing is shared between the threads but the
// read-only shared strings and formats.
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

// The part cut into up to n documents at the start tags of its elements of
// that name; the whole part when it is small or not in the expected shape.
std::vector<QByteArray> SplitPart(const QByteArray &xml, const char *element, int n)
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
    const QByteArray rootClose = "</" + rootTag.mid(1, nameEnd - 1) + '>';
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
    std::vector<QByteArray> pieces;
    qsizetype from = first;
    for (int i = 1; i <= n && from < end; ++i) {
        qsizetype to = i == n ? end : StartTagAt(xml, open, first + (end - first) * i / n);
        if (to < 0 || to > end)
            to = end;
        if (to <= from)
            continue;
        pieces.push_back(rootTag + xml.mid(from, to - from) + rootClose);
        from = to;
    }
    return pieces;
}

// Runs read on every piece, one thread each, and gives the results in order.
template <class Result>
std::vector<Result> ReadPieces(const std::vector<QByteArray> &pieces, const std::function<Result(const QByteArray &)> &read)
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

std::optional<QStringList> ReadStringsPiece(const QByteArray &text)
{
    QStringList strings;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("sst")) {
                bool ok = false;
                const int count = Attribute(xml, QLatin1String("uniqueCount")).toInt(&ok);
                if (ok && count > 0)
                    strings.reserve(count);
            } else if (xml.name() == QLatin1String("si")) {
                strings << RichText(xml);
            }
        }
    }
    if (xml.hasError())
        return std::nullopt;
    return strings;
}

std::optional<QStringList> ReadSharedStrings(const QByteArray &text)
{
    const std::vector<std::optional<QStringList>> pieces = ReadPieces<std::optional<QStringList>>(
        SplitPart(text, "si", PieceCount(text.size())), ReadStringsPiece);
    QStringList strings;
    for (const std::optional<QStringList> &p : pieces) {
        if (!p)
            return std::nullopt;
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

// The column (from 0) of a reference such as "AB12"; -1 when it has none.
int ReferenceColumn(QStringView ref)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref.at(i).unicode();
        if (c >= u'A' && c <= u'Z')
            column = column * 26 + (c - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            column = column * 26 + (c - u'a' + 1);
        else
            break;
    }
    return i == 0 || column > 16384 ? -1 : column - 1;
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

struct SheetContext {
    const QStringList &strings;
    const std::vector<NumberKind> &formats;
    bool date1904;
};

QString CellValue(QStringView type, int style, const QString &value, const SheetContext &ctx)
{
    if (type.isEmpty() || type == QLatin1String("n")) {
        if (value.isEmpty())
            return {};
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return value;
        const NumberKind kind =
            style >= 0 && size_t(style) < ctx.formats.size() ? ctx.formats[size_t(style)] : NumberKind::Number;
        return kind == NumberKind::Number ? NumberCellText(number) : SerialDateText(number, kind, ctx.date1904);
    }
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.toInt(&ok);
        return ok && index >= 0 && index < ctx.strings.size() ? ctx.strings.at(index) : QString();
    }
    if (type == QLatin1String("b"))
        return value == QLatin1String("1") || value == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0");
    if (type == QLatin1String("str"))
        return Unescaped(value);
    if (type == QLatin1String("d"))
        return IsoDateText(value);
    return {};   // "e": an error value
}

// The cells of a worksheet part, or of a piece of one (SplitPart), each row
// at the place its r attribute gives. *counted is set when a row has no r,
// so that its place depends on the rows before it.
std::optional<std::vector<QStringList>> ReadCells(const QByteArray &text, const SheetContext &ctx, QString *error,
                                                  bool *counted = nullptr)
{
    std::vector<QStringList> rows;
    QXmlStreamReader xml(text);
    int row = -1;
    int column = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("row")) {
            bool ok = false;
            const int r = Attribute(xml, QLatin1String("r")).toInt(&ok);
            row = ok && r >= 1 ? r - 1 : row + 1;
            if ((!ok || r < 1) && counted)
                *counted = true;
            if (row > 1048575)
                break;
            column = -1;
        } else if (name == QLatin1String("c")) {
            if (row < 0)
                row = 0;
            const QXmlStreamAttributes attributes = xml.attributes();
            const int c = ReferenceColumn(attributes.value(QLatin1String("r")));
            column = c >= 0 ? c : column + 1;
            const QStringView type = attributes.value(QLatin1String("t"));
            bool ok = false;
            int style = attributes.value(QLatin1String("s")).toInt(&ok);
            if (!ok)
                style = 0;
            QString value;
            bool inline_ = false;
            while (!xml.atEnd()) {
                const QXmlStreamReader::TokenType token = xml.readNext();
                if (token == QXmlStreamReader::StartElement) {
                    if (xml.name() == QLatin1String("v"))
                        value = xml.readElementText();
                    else if (xml.name() == QLatin1String("is")) {
                        value = RichText(xml);
                        inline_ = true;
                    } else
                        xml.skipCurrentElement();   // <f>, <extLst>
                } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c")) {
                    break;
                }
            }
            const QString cell = inline_ ? value : CellValue(type, style, value, ctx);
            if (size_t(row) >= rows.size())
                rows.resize(size_t(row) + 1);
            QStringList &cells = rows[size_t(row)];
            while (cells.size() <= column)
                cells.append(QString());
            cells[column] = cell;
        }
    }
    if (xml.hasError()) {
        SetError(error, QStringLiteral("工作表无法读取（%1）").arg(xml.errorString()));
        return std::nullopt;
    }
    return rows;
}

std::optional<WorkbookInfo> OpenedWorkbook(const Package &package, QString *error)
{
    if (!package.ok()) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件（ZIP 包无法打开）"));
        return std::nullopt;
    }
    return ReadWorkbook(package, error);
}

} // namespace

std::optional<QStringList> XlsxSheetNames(const QString &path, QString *error)
{
    const Package package(path);
    const std::optional<WorkbookInfo> info = OpenedWorkbook(package, error);
    if (!info)
        return std::nullopt;
    QStringList names;
    for (const SheetEntry &s : info->sheets)
        names << s.name;
    return names;
}

std::optional<SheetTable> XlsxReadSheet(const QString &path, const QString &sheet, QString *error)
{
    const Package package(path);
    const std::optional<WorkbookInfo> info = OpenedWorkbook(package, error);
    if (!info)
        return std::nullopt;
    const SheetEntry *entry = nullptr;
    for (const SheetEntry &s : info->sheets)
        if (s.name == sheet) {
            entry = &s;
            break;
        }
    if (!entry) {
        SetError(error, QStringLiteral("工作表【%1】不存在").arg(sheet));
        return std::nullopt;
    }
    QStringList strings;
    if (!info->sharedStrings.isEmpty()) {
        const std::optional<QByteArray> text = package.part(info->sharedStrings);
        std::optional<QStringList> read = text ? ReadSharedStrings(*text) : std::nullopt;
        if (!read) {
            SetError(error, QStringLiteral("无法读取工作簿的共享字符串"));
            return std::nullopt;
        }
        strings = std::move(*read);
    }
    std::vector<NumberKind> formats;
    if (!info->styles.isEmpty())
        if (const std::optional<QByteArray> text = package.part(info->styles))
            formats = ReadCellFormats(*text);
    const std::optional<QByteArray> sheetText = package.part(entry->part);
    if (!sheetText) {
        SetError(error, QStringLiteral("无法读取工作表【%1】").arg(sheet));
        return std::nullopt;
    }
    const SheetContext ctx{strings, formats, info->date1904};
    struct Piece {
        std::optional<std::vector<QStringList>> rows;
        QString error;
        bool counted = false;
    };
    const std::vector<Piece> pieces = ReadPieces<Piece>(
        SplitPart(*sheetText, "row", PieceCount(sheetText->size())), [&ctx](const QByteArray &text) {
            Piece p;
            p.rows = ReadCells(text, ctx, &p.error, &p.counted);
            return p;
        });
    std::vector<QStringList> rows;
    bool apart = pieces.size() > 1;
    for (const Piece &p : pieces)
        apart = apart && p.rows && !p.counted;
    if (pieces.size() == 1) {
        if (!pieces[0].rows) {
            SetError(error, pieces[0].error);
            return std::nullopt;
        }
        rows = *pieces[0].rows;
    } else if (!apart) {
        // Rows placed by counting, or a piece that did not read: the part as one.
        std::optional<std::vector<QStringList>> all = ReadCells(*sheetText, ctx, error);
        if (!all)
            return std::nullopt;
        rows = std::move(*all);
    } else {
        for (const Piece &p : pieces) {
            if (p.rows->size() > rows.size())
                rows.resize(p.rows->size());
            for (size_t r = 0; r < p.rows->size(); ++r)
                if (!(*p.rows)[r].isEmpty())
                    rows[r] = (*p.rows)[r];
        }
    }
    return MakeSheetTable(std::move(rows));
}

} // namespace excel
