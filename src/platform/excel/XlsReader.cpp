#include "XlsReader.h"

#include "CellGrid.h"
#include "CompoundFile.h"
#include "MemoryBudget.h"
#include "SharedStrings.h"

#include <QHash>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace excel {

namespace {

// Record types of the workbook stream.
enum : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kXf = 0x00E0,
    kMergedCells = 0x00E5,
    kRString = 0x00D6,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kFormula3 = 0x0206,
    kString = 0x0207,
    kRk = 0x027E,
    kFormula4 = 0x0406,
    kFormat = 0x041E,
    kBof = 0x0809,
    kDimensions = 0x0200,
};

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

void SetFailure(OpenFailure *failure, OpenFailure value)
{
    if (failure)
        *failure = value;
}

quint16 U16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 U32(const char *p) { return qFromLittleEndian<quint32>(p); }

double F64(const char *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

double RkValue(quint32 rk)
{
    double v;
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 0x01) ? v / 100 : v;
}

// One record: its type and its bytes, a view into the stream.
struct Record {
    quint16 type = 0;
    const char *data = nullptr;
    qsizetype size = 0;
};

// Walks the records of the stream from an offset; stops at the stream's
// end or at a record that runs past it.
class Records
{
public:
    Records(const QByteArray &stream, qsizetype from) : m_stream(stream), m_at(from) {}

    bool next(Record &r)
    {
        if (m_at < 0 || m_at + 4 > m_stream.size())
            return false;
        const char *p = m_stream.constData() + m_at;
        const qsizetype size = U16(p + 2);
        if (m_at + 4 + size > m_stream.size())
            return false;
        r = {U16(p), p + 4, size};
        m_at += 4 + size;
        return true;
    }
    quint16 peekType() const
    {
        return m_at >= 0 && m_at + 4 <= m_stream.size() ? U16(m_stream.constData() + m_at) : 0;
    }
    qsizetype at() const { return m_at; }

private:
    const QByteArray &m_stream;
    qsizetype m_at;
};

// A record together with the CONTINUE records after it, and where each
// piece starts: a text cut at a piece's start repeats its flag byte there.
class Continued
{
public:
    Continued(const Record &first, Records &records)
    {
        m_data.append(first.data, first.size);
        Record r;
        while (records.peekType() == kContinue && records.next(r)) {
            m_starts.push_back(m_data.size());
            m_data.append(r.data, r.size);
        }
        m_starts.push_back(std::numeric_limits<qsizetype>::max());
    }

    bool has(qsizetype n) const { return m_at + n <= m_data.size(); }
    quint8 u8() { return has(1) ? quint8(m_data.at(m_at++)) : 0; }
    quint16 u16()
    {
        if (!has(2)) {
            m_at = m_data.size();
            return 0;
        }
        const quint16 v = U16(m_data.constData() + m_at);
        m_at += 2;
        return v;
    }
    quint32 u32()
    {
        if (!has(4)) {
            m_at = m_data.size();
            return 0;
        }
        const quint32 v = U32(m_data.constData() + m_at);
        m_at += 4;
        return v;
    }
    void skip(qint64 n) { m_at = qsizetype(std::min<qint64>(m_data.size(), m_at + std::max<qint64>(0, n))); }

    // count characters, one or two bytes each by the flag; at a piece's
    // start the rest follows its own flag byte.
    QString chars(int count, bool wide)
    {
        QString out;
        out.reserve(count);
        while (count > 0 && m_at < m_data.size()) {
            while (m_starts[m_next] < m_at)
                ++m_next;
            if (m_starts[m_next] == m_at) {
                wide = u8() & 0x01;
                ++m_next;
                continue;
            }
            const qsizetype end = std::min(m_starts[m_next], m_data.size());
            const int fit = int(std::min<qsizetype>(count, (end - m_at) / (wide ? 2 : 1)));
            if (fit == 0)
                break;
            const char *p = m_data.constData() + m_at;
            if (wide) {
                const qsizetype base = out.size();
                out.resize(base + fit);
                for (int i = 0; i < fit; ++i)
                    out[base + i] = QChar(U16(p + 2 * i));
            } else {
                out.append(QLatin1StringView(p, fit));
            }
            m_at += qsizetype(fit) * (wide ? 2 : 1);
            count -= fit;
        }
        return out;
    }

    // An XLUnicodeRichExtendedString: its characters, its formatting runs
    // and phonetic data skipped.
    QString unicodeString(bool shortCount = false)
    {
        const int count = shortCount ? u8() : u16();
        const quint8 flags = u8();
        const int runs = (flags & 0x08) ? u16() : 0;
        const quint32 extra = (flags & 0x04) ? u32() : 0;
        QString text = chars(count, flags & 0x01);
        skip(qint64(runs) * 4);
        skip(extra);
        return text;
    }

    const QByteArray &data() const { return m_data; }

private:
    QByteArray m_data;
    std::vector<qsizetype> m_starts;
    size_t m_next = 0;
    qsizetype m_at = 0;
};

// The code page of a CODEPAGE record as the converter knows it; Windows-1252
// for those it has no name for, as Excel falls back to the system's.
const char *CodePageName(int page)
{
    switch (page) {
    case 437: return "IBM437";
    case 720: return "ibm-720";
    case 737: return "ibm-737";
    case 775: return "IBM775";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 855: return "IBM855";
    case 857: return "IBM857";
    case 858: return "IBM00858";
    case 860: return "IBM860";
    case 861: return "IBM861";
    case 862: return "IBM862";
    case 863: return "IBM863";
    case 864: return "IBM864";
    case 865: return "IBM865";
    case 866: return "ibm-866";
    case 869: return "IBM869";
    case 874: return "windows-874";
    case 932: case 10001: return "Shift_JIS";
    case 936: case 10008: return "GBK";
    case 949: case 10003: return "windows-949";
    case 950: case 10002: return "Big5";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: case 32768: case 10079: return "macintosh";
    case 10006: return "x-mac-greek";
    case 10007: return "x-mac-cyrillic";
    case 10029: return "x-mac-centraleurroman";
    case 10081: return "x-mac-turkish";
    default: return "windows-1252";
    }
}

QString OffGridText(const QString &sheet, int row, int column)
{
    return QStringLiteral("工作表【%1】有单元格在工作表范围之外（第%2行第%3列）").arg(sheet).arg(row + 1).arg(column + 1);
}

} // namespace

QString XlsWorkbook::decode(const char *bytes, qsizetype size)
{
    bool ascii = true;
    for (qsizetype i = 0; i < size && ascii; ++i)
        ascii = quint8(bytes[i]) < 0x80;
    // A Qt without ICU knows no code pages: Latin-1 is closest to Windows-1252.
    if (ascii || !m_codePage.isValid())
        return QString::fromLatin1(bytes, size);
    m_codePage.resetState();
    return m_codePage.decode(QByteArrayView(bytes, size));
}

std::unique_ptr<Workbook> XlsWorkbook::open(QByteArray file, QString *error, OpenFailure *failure)
{
    SetFailure(failure, OpenFailure::Unreadable);
    MemoryBudget budget;
    auto outOfMemory = [&] {
        SetError(error, OutOfMemoryText(budget.limit()));
        SetFailure(failure, OpenFailure::TooLarge);
        return nullptr;
    };
    BudgetShare fileShare(&budget);
    if (!fileShare.take(file.size()))
        return outOfMemory();
    std::unique_ptr<CompoundFile> cf = CompoundFile::parse(std::move(file), error, &budget);
    if (!cf)
        return budget.exhausted() ? outOfMemory() : nullptr;
    // An .xlsx under a password is a compound file holding the encrypted package.
    if (cf->hasStream(QStringLiteral("EncryptedPackage"))) {
        SetError(error, QStringLiteral("工作簿设有打开密码，无法读取；请在 Excel 中取消密码并保存后再导入"));
        SetFailure(failure, OpenFailure::PasswordProtected);
        return nullptr;
    }
    bool view = false;
    QString why;
    std::optional<QByteArray> stream = cf->stream(QStringLiteral("Workbook"), &why, &view);
    if (!stream && why.isEmpty())
        stream = cf->stream(QStringLiteral("Book"), &why, &view);
    if (!stream) {
        if (budget.exhausted())
            return outOfMemory();
        SetError(error, why.isEmpty() ? QStringLiteral("不是可读的 Excel 文件（没有工作簿）") : why);
        return nullptr;
    }
    std::unique_ptr<XlsWorkbook> book(new XlsWorkbook);
    // A stream that is a view keeps the file; a copy is held instead of it.
    BudgetShare streamShare(&budget);
    if (view) {
        book->m_file = cf->file();
    } else if (!streamShare.take(stream->size())) {
        return outOfMemory();
    }
    cf.reset();
    if (!view)
        fileShare.release();
    book->m_stream = std::move(*stream);
    if (!book->readGlobals(error, failure, &budget)) {
        if (budget.exhausted())
            return outOfMemory();
        return nullptr;
    }
    book->m_heldBytes = budget.held();
    fileShare.keep();
    streamShare.keep();
    if (book->m_strings)
        book->m_strings->detach();
    SetFailure(failure, OpenFailure::None);
    return book;
}

bool XlsWorkbook::readGlobals(QString *error, OpenFailure *failure, MemoryBudget *budget)
{
    Records records(m_stream, 0);
    Record r;
    if (!records.next(r) || r.type != kBof || r.size < 4) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件（不是 Excel 97-2003 或 5.0/95 工作簿）"));
        return false;
    }
    // BIFF8 names 0x0600 in its BOF; BIFF5 and BIFF7 0x0500.
    m_biff8 = U16(r.data) == 0x0600 || (U16(r.data) != 0x0500 && r.size >= 16);
    int codePage = m_biff8 ? 1200 : 1252;
    QHash<int, NumberFormat> formats;
    std::vector<int> xfFormats;
    struct Bound {
        QString name;
        qsizetype offset;
        bool worksheet;
    };
    std::vector<Bound> bounds;
    // Characters of BIFF5 sheet names wait for the code page, which may come later.
    std::vector<QByteArray> bound5Names;
    std::vector<std::pair<int, QByteArray>> format5Codes;
    bool ended = false;
    while (!ended && records.next(r)) {
        switch (r.type) {
        case kEof:
            ended = true;
            break;
        case kFilePass:
            SetError(error, QStringLiteral("工作簿设有打开密码，无法读取；请在 Excel 中取消密码并保存后再导入"));
            SetFailure(failure, OpenFailure::PasswordProtected);
            return false;
        case kCodePage:
            if (r.size >= 2)
                codePage = U16(r.data);
            break;
        case kDateMode:
            if (r.size >= 2)
                m_date1904 = U16(r.data) == 1;
            break;
        case kXf:
            if (r.size >= 4)
                xfFormats.push_back(U16(r.data + 2));
            break;
        case kFormat: {
            if (r.size < 3)
                break;
            const int id = U16(r.data);
            if (m_biff8) {
                Continued c(r, records);
                c.skip(2);
                formats.insert(id, FormatCodeFormat(c.unicodeString()));
            } else {
                const int n = std::min<int>(quint8(r.data[2]), int(r.size) - 3);
                format5Codes.emplace_back(id, QByteArray(r.data + 3, n));
            }
            break;
        }
        case kBoundSheet: {
            if (r.size < 7)
                break;
            const qsizetype offset = qsizetype(U32(r.data));
            const bool worksheet = quint8(r.data[5]) == 0;
            if (m_biff8) {
                Continued c(r, records);
                c.skip(6);
                bounds.push_back({c.unicodeString(true), offset, worksheet});
            } else {
                const int n = std::min<int>(quint8(r.data[6]), int(r.size) - 7);
                bound5Names.emplace_back(r.data + 7, n);
                bounds.push_back({QString(), offset, worksheet});
            }
            break;
        }
        case kSst: {
            Continued c(r, records);
            BudgetShare copy(budget);
            if (!copy.take(c.data().size()))
                return false;
            c.skip(4);
            const quint32 unique = c.u32();
            m_strings = std::make_shared<SharedStrings>(budget);
            // Each string takes three bytes at least: a count past that is a lie.
            if (!m_strings->reserve(qsizetype(std::min<quint64>(unique, quint64(c.data().size() / 3)))))
                return false;
            for (quint32 i = 0; i < unique && c.has(3); ++i)
                if (!m_strings->add(c.unicodeString()))
                    return false;
            break;
        }
        default:
            break;
        }
    }
    if (!m_biff8 || codePage != 1200)
        m_codePage = QStringDecoder(CodePageName(codePage));
    if (!m_codePage.isValid())
        m_codePage = QStringDecoder("windows-1252");
    size_t next5 = 0;
    for (Bound &b : bounds)
        if (!m_biff8)
            b.name = decode(bound5Names[next5].constData(), bound5Names[next5].size()), ++next5;
    for (const auto &[id, code] : format5Codes)
        formats.insert(id, FormatCodeFormat(decode(code.constData(), code.size())));
    m_xfFormats.reserve(xfFormats.size());
    for (int id : xfFormats)
        m_xfFormats.push_back(formats.contains(id) ? formats.value(id) : BuiltInFormat(id));

    // Where the substreams begin, in order: the place of a sheet whose
    // recorded offset some writer got wrong.
    std::vector<qsizetype> substreams;
    {
        int depth = 0;
        for (Records rest(m_stream, records.at()); true;) {
            const qsizetype at = rest.at();
            if (!rest.next(r))
                break;
            if (r.type == kBof) {
                if (depth == 0)
                    substreams.push_back(at);
                ++depth;
            } else if (r.type == kEof && depth > 0) {
                --depth;
            }
        }
    }
    auto isBof = [this](qsizetype at) {
        return at >= 0 && at + 4 <= m_stream.size() && U16(m_stream.constData() + at) == kBof;
    };
    for (size_t i = 0; i < bounds.size(); ++i) {
        if (!bounds[i].worksheet)
            continue;
        qsizetype at = bounds[i].offset;
        if (!isBof(at))
            at = i < substreams.size() ? substreams[i] : -1;
        m_sheets.push_back({bounds[i].name, at});
    }
    return true;
}

QStringList XlsWorkbook::sheetNames() const
{
    QStringList names;
    for (const Sheet &s : m_sheets)
        names << s.name;
    return names;
}

std::optional<SheetTable> XlsWorkbook::readSheet(const QString &sheet, QString *error)
{
    const Sheet *found = nullptr;
    for (const Sheet &s : m_sheets)
        if (s.name == sheet) {
            found = &s;
            break;
        }
    if (!found) {
        SetError(error, QStringLiteral("工作表【%1】不存在").arg(sheet));
        return std::nullopt;
    }
    Records records(m_stream, found->offset);
    Record r;
    if (!records.next(r) || r.type != kBof) {
        SetError(error, QStringLiteral("无法读取工作表【%1】").arg(sheet));
        return std::nullopt;
    }

    MemoryBudget budget;
    budget.take(m_heldBytes);
    auto grid = std::make_unique<CellGrid>(&budget, m_strings, m_date1904);
    std::vector<CellRange> merges;
    bool tooMany = false;
    auto format = [this](int xf) {
        return xf >= 0 && size_t(xf) < m_xfFormats.size() ? m_xfFormats[size_t(xf)] : NumberFormat();
    };
    auto putCell = [&](int row, int column, Cell cell, bool made = true) {
        if (!made || !grid->put(row, column, cell))
            tooMany = true;
    };
    auto putNumber = [&](int row, int column, double v, int xf) {
        Cell cell = CellGrid::kEmpty;
        putCell(row, column, cell, grid->numberCell(v, format(xf), &cell));
    };
    auto putBool = [&](int row, int column, bool v) { putCell(row, column, *CellGrid::InlineNumber(v ? 1 : 0)); };
    auto put = [&](int row, int column, const QString &text) {
        if (text.isEmpty())
            return;   // an empty cell needs no room, as in .xlsx
        Cell cell = CellGrid::kEmpty;
        putCell(row, column, cell, grid->textCell(text.toUtf8(), &cell));
    };
    // A formula whose result is a text: that text is the STRING record after it.
    int pendingRow = -1, pendingColumn = -1;
    int depth = 1;
    int offRow = -1, offColumn = -1;
    while (depth > 0 && !tooMany && records.next(r)) {
        if (r.type == kBof) {
            ++depth;   // an embedded chart: its records are no cells
            continue;
        }
        if (r.type == kEof) {
            --depth;
            continue;
        }
        if (depth > 1)
            continue;
        if (r.size < 6 && r.type != kString)
            continue;
        const int row = r.size >= 4 ? U16(r.data) : 0;
        const int column = r.size >= 4 ? U16(r.data + 2) : 0;
        const int xf = r.size >= 6 ? U16(r.data + 4) : 0;
        switch (r.type) {
        case kNumber:
        case kRk:
        case kLabelSst:
        case kLabel:
        case kRString:
        case kBoolErr:
        case kFormula:
        case kFormula3:
        case kFormula4:
            if (column > 255 && offRow < 0)
                offRow = row, offColumn = column;
            break;
        default:
            break;
        }
        switch (r.type) {
        case kDimensions:
            // The sheet's own width: room for its rows at once.
            grid->expectColumns(m_biff8 && r.size >= 14 ? U16(r.data + 10) : r.size >= 10 ? U16(r.data + 6) : 0);
            break;
        case kNumber:
            if (r.size >= 14)
                putNumber(row, column, F64(r.data + 6), xf);
            break;
        case kRk:
            if (r.size >= 10)
                putNumber(row, column, RkValue(U32(r.data + 6)), xf);
            break;
        case kMulRk: {
            const qsizetype n = (r.size - 6) / 6;
            if (column + n - 1 > 255 && offRow < 0)
                offRow = row, offColumn = int(column + n - 1);
            for (qsizetype i = 0; i < n; ++i) {
                const char *p = r.data + 4 + 6 * i;
                putNumber(row, int(column + i), RkValue(U32(p + 2)), U16(p));
            }
            break;
        }
        case kLabelSst: {
            if (r.size < 10)
                break;
            const quint32 index = U32(r.data + 6);
            if (m_strings && index < quint32(m_strings->size()) && !m_strings->bytes(index).isEmpty())
                putCell(row, column, CellGrid::SharedCell(index));
            break;
        }
        case kLabel:
        case kRString:
            if (m_biff8) {
                Continued c(r, records);
                c.skip(6);
                put(row, column, c.unicodeString());
            } else if (r.size >= 8) {
                // BIFF5: a byte count and the bytes in the code page; a rich
                // string's formatting runs follow them.
                put(row, column, decode(r.data + 8, std::min<int>(U16(r.data + 6), int(r.size) - 8)));
            }
            break;
        case kBoolErr:
            // A boolean reads as 1 or 0, an error (#N/A, #DIV/0!) as nothing.
            if (r.size >= 8 && r.data[7] == 0)
                putBool(row, column, r.data[6]);
            break;
        case kFormula:
        case kFormula3:
        case kFormula4: {
            if (r.size < 14)
                break;
            const char *v = r.data + 6;
            pendingRow = -1;
            if (quint8(v[6]) == 0xFF && quint8(v[7]) == 0xFF) {
                switch (quint8(v[0])) {
                case 0:   // a text, in the STRING record that follows
                    pendingRow = row;
                    pendingColumn = column;
                    break;
                case 1:
                    putBool(row, column, v[2]);
                    break;
                default:   // an error, or the empty text
                    break;
                }
            } else {
                putNumber(row, column, F64(v), xf);
            }
            break;
        }
        case kString:
            if (pendingRow >= 0) {
                QString text;
                if (m_biff8) {
                    Continued c(r, records);
                    text = c.unicodeString();
                } else if (r.size >= 2) {
                    text = decode(r.data + 2, std::min<int>(U16(r.data), int(r.size) - 2));
                }
                put(pendingRow, pendingColumn, text);
                pendingRow = -1;
            }
            break;
        case kMergedCells: {
            const int n = U16(r.data);
            if (!budget.take(qint64(n) * qint64(sizeof(CellRange)))) {
                tooMany = true;
                break;
            }
            for (int i = 0; i < n && 2 + 8 * (i + 1) <= r.size; ++i) {
                const char *p = r.data + 2 + 8 * i;
                merges.push_back({U16(p), U16(p + 2), U16(p + 4), U16(p + 6)});
            }
            break;
        }
        default:
            break;
        }
    }
    if (offRow >= 0) {
        SetError(error, OffGridText(sheet, offRow, offColumn));
        return std::nullopt;
    }
    if (tooMany || !BlankCoveredCells(*grid, merges, &budget)) {
        SetError(error, OutOfMemoryText(budget.limit()));
        return std::nullopt;
    }
    return MakeSheetTable(std::move(grid));
}

} // namespace excel
