/*
 * Opens an .xlsx package and reads its sheets on demand. open() follows the relationships from the
 * package's root to the workbook part and notes the worksheets, the date system and where the
 * shared parts lie, without reading a cell. readSheet() loads the shared strings and styles on its
 * first call and keeps them, or the reason they failed, in State for the later ones. Each reading
 * has a memory budget of its own, charged at the start with what the workbook already holds.
 */
#include "XlsxWorkbook.h"

#include "MemoryBudget.h"
#include "PartStream.h"
#include "SharedStrings.h"
#include "XlsxSharedParts.h"
#include "XlsxSheetReader.h"
#include "XmlEncoding.h"
#include "ZipPackage.h"

#include <QXmlStreamReader>
#include <algorithm>

namespace excel {

namespace {

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

constexpr qint64 kMiB = 1024 * 1024;

// The limit comes in bytes and is shown in MB.
QString TooLargeText(const QString &part, qint64 limit)
{
    return QStringLiteral("工作簿过大或已损坏（%1 解压后超过 %2 MB），无法读取").arg(part).arg(limit / kMiB);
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
    // The namespace check passes over a plain id attribute, which is no relationship.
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
    // Broken or cut XML shows up only once the loop has ended; the relationships found until then
    // are dropped with it.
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
            // A ".." at the root stays at the root.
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
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". Without a slash the index is -1, so
    // the folder comes out empty and the whole name is kept.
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
    // Part names, empty when the workbook has no such part; readSheet() then skips it.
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

// Reads the workbook part and its relationships. *failure is written only for TooLarge; otherwise
// the value open() set beforehand stands.
std::optional<WorkbookInfo> ReadWorkbook(const ZipPackage &package, QString *error, OpenFailure *failure,
                                         MemoryBudget *budget)
{
    const QString broken = QStringLiteral("不是可读的 Excel 文件（%1 已损坏）");
    // The usual place, used when the root's relationships are missing, unreadable or name no
    // workbook.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    bool tooLarge = false;
    QString why;
    BudgetShare share(budget);
    if (const auto root = package.part(QStringLiteral("_rels/.rels"), XlsxWorkbook::partLimit(package.bytes()), &share, &tooLarge))
        if (const auto rels = Relationships(*root))
            for (const Relationship &r : *rels)
                if (r.type.endsWith(QLatin1String("/officeDocument")))
                    workbookPart = PartName(QString(), r.target);
    // The root's relationships are out of scope by now, so their share is given back before the
    // next parts are read.
    share.release();
    // A part that did not come: too large for the bound or the budget, no
    // XML a workbook holds, or otherwise.
    auto refuse = [&](const QString &part, const QString &otherwise) {
        // Size comes first: a part that was cut off for its size or the budget must be reported as
        // TooLarge and not as damaged.
        if (tooLarge || budget->exhausted()) {
            SetError(error, tooLarge ? TooLargeText(part, XlsxWorkbook::partLimit(package.bytes())) : why);
            *failure = OpenFailure::TooLarge;
        } else {
            SetError(error, why.isEmpty() ? otherwise : QStringLiteral("不是可读的 Excel 文件（%1：%2）").arg(part, why));
        }
        return std::nullopt;
    };
    const std::optional<QByteArray> workbook = package.part(workbookPart, XlsxWorkbook::partLimit(package.bytes()), &share, &tooLarge, &why);
    if (!workbook)
        return refuse(workbookPart, QStringLiteral("不是可读的 Excel 文件（没有工作簿）"));
    WorkbookInfo info;
    const QString relsPart = RelationshipsPartOf(workbookPart);
    const std::optional<QByteArray> relsText = package.part(relsPart, XlsxWorkbook::partLimit(package.bytes()), &share, &tooLarge, &why);
    const std::optional<std::vector<Relationship>> rels = relsText ? Relationships(*relsText) : std::nullopt;
    // Missing and unreadable relationships end alike, as no sheet could be found without them.
    if (!rels)
        return refuse(relsPart, broken.arg(relsPart));
    for (const Relationship &r : *rels) {
        // Types are compared by their ending, since the transitional and strict forms differ in
        // what comes before it.
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            info.sharedStrings = PartName(workbookPart, r.target);
        else if (r.type.endsWith(QLatin1String("/styles")))
            info.styles = PartName(workbookPart, r.target);
    }
    QXmlStreamReader xml(*workbook);
    // How many extLst elements are open. Whatever lies in one is ignored, even if it bears the
    // name of a workbook element.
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
            // A missing attribute reads as an empty string and so means the 1900 system.
            const QString v = Attribute(xml, QLatin1String("date1904"));
            info.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            const QString id = RelationshipId(xml);
            // A sheet names its part only by relationship id. An id that leads nowhere refuses the
            // whole workbook, so that no sheet goes missing unnoticed.
            const auto r = std::find_if(rels->begin(), rels->end(), [&](const Relationship &r) { return r.id == id; });
            // Chart, macro and dialog sheets are no worksheets.
            if (r == rels->end()) {
                SetError(error, broken.arg(relsPart));
                return std::nullopt;
            }
            // Only worksheets enter the list, so sheetNames() does not offer the others and
            // readSheet() does not find them.
            if (r->type.endsWith(QLatin1String("/worksheet")))
                info.sheets.push_back({Attribute(xml, QLatin1String("name")), PartName(workbookPart, r->target)});
        }
    }
    // An error may come after some sheets were read; the list is then dropped and not returned in
    // part.
    if (xml.hasError()) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件（%1）").arg(xml.errorString()));
        return std::nullopt;
    }
    return info;
}

// Why a part read as it inflates did not come, for the operator: what is
// the part as a reader names it ("工作表【收据】").
QString StreamFailureText(const PartStream &part, const QString &what, const QString &name, qint64 limit)
{
    // The cases with a cause the operator can act on get their own words; the rest share the
    // general one.
    switch (part.failure()) {
    case PartStream::Failure::TooLarge:
        return TooLargeText(name, limit);
    case PartStream::Failure::UnknownEncoding:
        return QStringLiteral("%1无法读取（XML 编码 %2 无法识别）").arg(what, QString::fromLatin1(part.declared()));
    case PartStream::Failure::NotInEncoding:
        return XmlEncoding::NotInEncodingText(what, part.declared());
    case PartStream::Failure::Doctype:
        return QStringLiteral("%1无法读取（含有文档类型声明）").arg(what);
    case PartStream::Failure::OutOfMemory:
        return OutOfMemoryText();
    default:
        return QStringLiteral("无法读取%1").arg(what);
    }
}

} // namespace

struct XlsxWorkbook::State {
    // The order of the members matters: openBudget is declared before package, so it takes the
    // size of bytes before they are moved away and exists when the package's constructor uses it.
    explicit State(QByteArray bytes) : openBudget(Holding(bytes.size())), package(std::move(bytes), openBudget.get()) {}
    // A budget with the file already taken from it, as the file stays in memory as long as the
    // workbook.
    static std::unique_ptr<MemoryBudget> Holding(qint64 file)
    {
        auto budget = std::make_unique<MemoryBudget>();
        budget->take(file);
        return budget;
    }
    // What the package's directory is taken from while it is opened.
    std::unique_ptr<MemoryBudget> openBudget;
    ZipPackage package;
    WorkbookInfo info;
    // Read with the first sheet and kept for the next.
    bool shared = false;
    // Once set, it answers every later readSheet(), as the shared parts are not read a second
    // time.
    QString sharedError;
    std::shared_ptr<SharedStrings> strings;
    // By cell format index; empty when there are no styles, and SheetContext::format() then gives
    // the default format.
    std::vector<NumberFormat> formats;
    // What the workbook holds between its readings: the file, its
    // directory, and the shared strings once read.
    qint64 heldBytes = 0;
};

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<State> state) : d(std::move(state)) {}
// Defined here because State is complete only in this file, and deleting it needs the whole type.
XlsxWorkbook::~XlsxWorkbook() = default;

// A package of 100 KiB gets the lower bound of 32 MiB, one of 1 MiB gets 100 MiB, and one of 50
// MiB would pass the upper bound and gets 4 GiB.
qint64 XlsxWorkbook::partLimit(qint64 packageBytes)
{
    // Sheets of real data inflate some ten to thirty times; a hundred times
    // the package, never under 32 MiB, leaves room for them and none for a
    // bomb. Parts are read as they inflate, so only time bounds the most:
    // 4 GiB is more than a sheet the budget can hold has.
    return std::clamp<qint64>(packageBytes * 100, 32 * kMiB, 4096 * kMiB);
}

// Gives a workbook, or null with the reason in *error and its kind in *failure. Both pointers may
// be null.
std::unique_ptr<Workbook> XlsxWorkbook::open(QByteArray file, QString *error, OpenFailure *failure)
{
    OpenFailure ignored;
    // With a stand-by target the code below can write *failure unchecked. It starts as Unreadable,
    // so the returns for a damaged file need not set it, and becomes None only at the end.
    if (!failure)
        failure = &ignored;
    *failure = OpenFailure::Unreadable;
    // Checked before the package is opened, so that an oversized file costs no further memory.
    if (file.size() > kMaxReadBytes) {
        SetError(error, OutOfMemoryText());
        *failure = OpenFailure::TooLarge;
        return nullptr;
    }
    auto state = std::make_unique<State>(std::move(file));
    MemoryBudget *b = state->openBudget.get();
    // A directory that does not fit the budget is told apart from a damaged package, as the caller
    // gets a different kind of failure.
    if (state->package.opened() == ZipPackage::Opened::TooLarge) {
        SetError(error, OutOfMemoryText(b->limit()));
        *failure = OpenFailure::TooLarge;
        return nullptr;
    }
    if (state->package.opened() != ZipPackage::Opened::Ok) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件（ZIP 包无法打开）"));
        return nullptr;
    }
    // Only what stays is counted: the texts of the workbook part and its relationships are gone
    // once ReadWorkbook() returns.
    state->heldBytes = state->package.heldBytes();
    std::optional<WorkbookInfo> info = ReadWorkbook(state->package, error, failure, b);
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

// Reads one sheet by name; the first one wins if a name occurs twice. The shared parts are loaded
// ahead of the sheet, as its cells point into them by index.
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
    // The budget is new for each call, so what the workbook keeps from earlier ones has to be
    // charged first.
    budget.take(d->heldBytes);
    if (!d->shared) {
        // Set before the attempt, so that a failure is remembered in sharedError and not tried
        // again with each sheet.
        d->shared = true;
        const QString what = QStringLiteral("工作簿的共享字符串");
        if (!d->info.sharedStrings.isEmpty()) {
            bool tooLarge = false;
            const std::unique_ptr<PartStream> part = d->package.stream(d->info.sharedStrings, limit, &budget, &tooLarge);
            // The size is asked first, as a part refused for its size has a reason of its own to
            // give.
            if (tooLarge) {
                d->sharedError = TooLargeText(d->info.sharedStrings, limit);
            } else if (!part) {
                d->sharedError = QStringLiteral("无法读取工作簿的共享字符串");
            } else {
                std::shared_ptr<SharedStrings> strings;
                switch (XlsxSharedParts::sharedStrings(*part, &budget, &strings)) {
                case XlsxSharedParts::Read::Ok:
                    // The strings live on after this call's budget. Their bytes are added to
                    // heldBytes, to be taken from the budget of the next call, and then they are
                    // detached from this one.
                    d->heldBytes += strings->takenBytes();
                    strings->detach();
                    d->strings = std::move(strings);
                    break;
                case XlsxSharedParts::Read::OutOfMemory:
                    d->sharedError = OutOfMemoryText(budget.limit());
                    break;
                case XlsxSharedParts::Read::StreamFailed:
                    d->sharedError = StreamFailureText(*part, what, d->info.sharedStrings, limit);
                    break;
                case XlsxSharedParts::Read::Broken:
                    d->sharedError = QStringLiteral("无法读取工作簿的共享字符串");
                    break;
                }
            }
        }
        if (!d->info.styles.isEmpty()) {
            bool tooLarge = false;
            QString why;
            // The styles' text is needed only until the formats are drawn from it, so its share
            // ends with this block.
            BudgetShare share(&budget);
            if (const std::optional<QByteArray> text = d->package.part(d->info.styles, limit, &share, &tooLarge, &why))
                d->formats = XlsxSharedParts::cellFormats(*text);
            else if (d->sharedError.isEmpty() && (tooLarge || !why.isEmpty()))
                d->sharedError = tooLarge ? TooLargeText(d->info.styles, limit)
                                          : QStringLiteral("不是可读的 Excel 文件（%1：%2）").arg(d->info.styles, why);
        }
    }
    // Without its shared parts no sheet can be read right, so the reading stops here even if this
    // sheet uses none of them.
    if (!d->sharedError.isEmpty()) {
        SetError(error, d->sharedError);
        return std::nullopt;
    }
    bool tooLarge = false;
    const std::unique_ptr<PartStream> part = d->package.stream(entry->part, limit, &budget, &tooLarge);
    if (!part) {
        SetError(error, tooLarge ? TooLargeText(entry->part, limit) : QStringLiteral("无法读取工作表【%1】").arg(sheet));
        return std::nullopt;
    }
    // The context refers to d->formats and shares the strings, so it is valid only while this
    // workbook exists.
    const SheetContext ctx{d->strings, d->formats, d->info.date1904, sheet};
    bool streamFailed = false;
    std::optional<SheetTable> table = XlsxSheetReader::read(*part, ctx, &budget, error, &streamFailed);
    // read() gave no reason for a failure of the part itself, so the text is made here from
    // part->failure().
    if (streamFailed) {
        const QString what = QStringLiteral("工作表【%1】").arg(sheet);
        switch (part->failure()) {
        case PartStream::Failure::UnknownEncoding:
            SetError(error, QStringLiteral("工作表无法读取（XML 编码 %1 无法识别）").arg(QString::fromLatin1(part->declared())));
            break;
        case PartStream::Failure::Doctype:
            SetError(error, QStringLiteral("工作表无法读取（含有文档类型声明）"));
            break;
        default:
            SetError(error, StreamFailureText(*part, what, entry->part, limit));
            break;
        }
    }
    // Empty after any failure, with the reason already in *error.
    return table;
}

} // namespace excel
