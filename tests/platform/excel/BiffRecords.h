#pragma once

// BIFF records written one by one, for workbooks as other writers lay
// them out: cells of every record type, formats, formulas with their
// stored results, merged ranges, BIFF5 and BIFF8 globals.

#include "XlsFile.h"
#include "platform/excel/CellTexts.h"

#include <optional>

namespace xlstest::biff {

inline QByteArray Rec(quint16 type, const QByteArray &data) { return XlsFile::record(type, data); }

inline QByteArray U16(quint16 v)
{
    QByteArray b;
    XlsFile::put16(b, v);
    return b;
}

inline QByteArray U32(quint32 v)
{
    QByteArray b;
    XlsFile::put32(b, v);
    return b;
}

inline QByteArray F64(double v)
{
    QByteArray b;
    XlsFile::putDouble(b, v);
    return b;
}

inline QByteArray Wide(const QString &t)
{
    QByteArray b;
    for (QChar c : t)
        XlsFile::put16(b, c.unicode());
    return b;
}

inline QByteArray Cell(int row, int col, int xf) { return U16(quint16(row)) + U16(quint16(col)) + U16(quint16(xf)); }

inline QByteArray Number(int row, int col, double v, int xf = 0) { return Rec(0x0203, Cell(row, col, xf) + F64(v)); }

// A BIFF8 LABEL: the text as UTF-16.
inline QByteArray Label(int row, int col, const QString &t, int xf = 0)
{
    return Rec(0x0204, Cell(row, col, xf) + U16(quint16(t.size())) + QByteArray(1, '\1') + Wide(t));
}

// A BIFF5 LABEL or RSTRING: bytes in the code page.
inline QByteArray Label5(int row, int col, const QByteArray &bytes, bool rich = false)
{
    QByteArray data = Cell(row, col, 0) + U16(quint16(bytes.size())) + bytes;
    if (rich)
        data += QByteArray(1, '\1') + QByteArray("\0\0", 2);   // one formatting run
    return Rec(rich ? 0x00D6 : 0x0204, data);
}

inline QByteArray BoolErr(int row, int col, int value, bool error)
{
    return Rec(0x0205, Cell(row, col, 0) + QByteArray(1, char(value)) + QByteArray(1, error ? '\1' : '\0'));
}

// A FORMULA record with its stored result (8 bytes) and a formula of one token.
inline QByteArray Formula(int row, int col, const QByteArray &result, int xf = 0)
{
    return Rec(0x0006, Cell(row, col, xf) + result + U16(0) + U32(0) + U16(3) + QByteArray("\x1E\x01\x00", 3));
}

inline QByteArray Special(int kind, int value = 0)
{
    QByteArray b(8, '\0');
    b[0] = char(kind);
    b[2] = char(value);
    b[6] = char(0xFF);
    b[7] = char(0xFF);
    return b;
}

inline QByteArray String8(const QString &t) { return Rec(0x0207, U16(quint16(t.size())) + QByteArray(1, '\1') + Wide(t)); }

inline QByteArray Merged(const std::vector<excel::CellRange> &ranges)
{
    QByteArray b = U16(quint16(ranges.size()));
    for (const excel::CellRange &r : ranges)
        b += U16(quint16(r.firstRow)) + U16(quint16(r.lastRow)) + U16(quint16(r.firstColumn)) + U16(quint16(r.lastColumn));
    return Rec(0x00E5, b);
}

// XF records whose number formats are the given ids, index 0 first.
inline QByteArray Xfs(const std::vector<int> &formats, bool biff5 = false)
{
    QByteArray out;
    for (int id : formats)
        out += Rec(0x00E0, U16(0) + U16(quint16(id)) + QByteArray(biff5 ? 12 : 16, '\0'));
    return out;
}

inline QByteArray Format8(int id, const QString &code)
{
    return Rec(0x041E, U16(quint16(id)) + U16(quint16(code.size())) + QByteArray(1, '\1') + Wide(code));
}

struct XlsSheet {
    QByteArray name;      // UTF-16 in BIFF8, code-page bytes in BIFF5
    QByteArray cells;     // the records between BOF and EOF
    int type = 0;         // 0 worksheet, 1 macro sheet, 2 chart
};

// The workbook stream: globals (BOF, the given records, the sheets, EOF)
// and each sheet's substream. With wrongOffsets every sheet's recorded
// place is off, as some writers leave it.
inline QByteArray Stream(const QByteArray &globals, const std::vector<XlsSheet> &sheets, bool biff5 = false, bool wrongOffsets = false)
{
    const quint16 version = biff5 ? 0x0500 : 0x0600;
    auto build = [&](const std::vector<quint32> &offsets) {
        QByteArray g = XlsFile::bof(0x0005, version) + globals;
        for (size_t i = 0; i < sheets.size(); ++i) {
            QByteArray b = U32(offsets.empty() ? 0 : offsets[i]) + QByteArray(1, '\0') + QByteArray(1, char(sheets[i].type));
            if (biff5)
                b += QByteArray(1, char(sheets[i].name.size())) + sheets[i].name;
            else
                b += QByteArray(1, char(sheets[i].name.size() / 2)) + QByteArray(1, '\1') + sheets[i].name;
            g += Rec(0x0085, b);
        }
        return g + Rec(0x000A, {});
    };
    std::vector<QByteArray> bodies;
    for (const XlsSheet &s : sheets)
        bodies.push_back(XlsFile::bof(s.type == 2 ? 0x0020 : 0x0010, version) + s.cells + Rec(0x000A, {}));
    std::vector<quint32> offsets;
    quint32 at = quint32(build({}).size());
    for (const QByteArray &b : bodies) {
        offsets.push_back(wrongOffsets ? at + 3 : at);
        at += quint32(b.size());
    }
    QByteArray stream = build(offsets);
    for (const QByteArray &b : bodies)
        stream += b;
    return stream;
}

inline XlsSheet Sheet8(const QString &name, const QByteArray &cells, int type = 0) { return {Wide(name), cells, type}; }

} // namespace xlstest::biff
