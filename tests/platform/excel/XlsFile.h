#pragma once

// Writes small .xls workbooks for tests: BIFF8 records (strings through the
// shared string table, numbers as NUMBER cells) in a "Workbook" stream of a
// version-3 compound file. The stream is padded to at least 4096 bytes so
// that it lives in ordinary sectors and no mini stream is needed. Streams
// of any size; no formats, no dates.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariant>
#include <QtEndian>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace xlstest {

// A cell: a QString becomes a text cell, a double or int a number cell, an
// invalid QVariant or an empty text an empty (absent) cell, as Excel itself
// stores no empty texts.
using Row = std::vector<QVariant>;

struct Sheet {
    QString name;
    std::vector<Row> rows;   // row 0 is the header row
};

class XlsFile
{
public:
    static QByteArray workbook(const std::vector<Sheet> &sheets)
    {
        // Shared strings, in first-use order.
        QStringList strings;
        int stringUses = 0;
        for (const Sheet &s : sheets)
            for (const Row &r : s.rows)
                for (const QVariant &v : r)
                    if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) {
                        ++stringUses;
                        if (!strings.contains(v.toString()))
                            strings << v.toString();
                    }

        std::vector<QByteArray> substreams;
        for (const Sheet &s : sheets)
            substreams.push_back(sheetStream(s, strings));

        QByteArray sst;
        put32(sst, quint32(stringUses));
        put32(sst, quint32(strings.size()));
        for (const QString &t : strings) {
            put16(sst, quint16(t.size()));
            sst.append(char(1));   // uncompressed UTF-16LE
            for (QChar c : t)
                put16(sst, c.unicode());
        }
        if (sst.size() > 8224)
            throw std::runtime_error("test workbook: too many strings for one SST record");

        auto globals = [&](int padding, const std::vector<quint32> &offsets) {
            QByteArray g;
            g += bof(0x0005);
            QByteArray cp;
            put16(cp, 1200);   // UTF-16
            g += record(0x0042, cp);
            for (size_t i = 0; i < sheets.size(); ++i) {
                QByteArray b;
                put32(b, offsets.empty() ? 0 : offsets[i]);
                put16(b, 0x0000);   // visible worksheet
                const QString &n = sheets[i].name;
                b.append(char(n.size()));
                b.append(char(1));
                for (QChar c : n)
                    put16(b, c.unicode());
                g += record(0x0085, b);
            }
            g += record(0x00FC, sst);
            if (padding >= 0)
                g += record(0x00EB, QByteArray(padding, '\0'));
            g += record(0x000A, QByteArray());
            return g;
        };

        int bodies = 0;
        for (const QByteArray &b : substreams)
            bodies += int(b.size());
        const int bare = int(globals(0, {}).size()) + bodies;
        const int padding = bare < 4100 ? 4100 - bare : 0;
        std::vector<quint32> offsets;
        quint32 at = quint32(globals(padding, {}).size());
        for (const QByteArray &b : substreams) {
            offsets.push_back(at);
            at += quint32(b.size());
        }
        QByteArray stream = globals(padding, offsets);
        for (const QByteArray &b : substreams)
            stream += b;
        return compoundFile(stream);
    }

    static void write(const QString &path, const std::vector<Sheet> &sheets)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(workbook(sheets)) < 0)
            throw std::runtime_error("test workbook: cannot write " + path.toStdString());
    }

    // The pieces, for tests that write records of their own.
    static void put16(QByteArray &b, quint16 v)
    {
        char c[2];
        qToLittleEndian(v, c);
        b.append(c, 2);
    }
    static void put32(QByteArray &b, quint32 v)
    {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
    }
    static QByteArray record(quint16 type, const QByteArray &data)
    {
        QByteArray r;
        put16(r, type);
        put16(r, quint16(data.size()));
        return r + data;
    }
    static void putDouble(QByteArray &b, double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        put32(b, quint32(bits));
        put32(b, quint32(bits >> 32));
    }
    static QByteArray bof(quint16 kind, quint16 version = 0x0600)
    {
        QByteArray b;
        put16(b, version);   // 0x0600 BIFF8, 0x0500 BIFF5
        if (version == 0x0500) {
            put16(b, kind);
            put16(b, 0x0DBB);
            put16(b, 0x07CC);
            return record(0x0809, b);
        }
        put16(b, kind);
        put16(b, 0x0DBB);
        put16(b, 0x07CC);
        put32(b, 0);
        put32(b, 0x06);
        return record(0x0809, b);
    }

    static QByteArray sheetStream(const Sheet &s, const QStringList &strings)
    {
        int cols = 0;
        for (const Row &r : s.rows)
            cols = std::max(cols, int(r.size()));
        QByteArray out = bof(0x0010);
        QByteArray dim;
        put32(dim, 0);
        put32(dim, quint32(s.rows.size()));
        put16(dim, 0);
        put16(dim, quint16(cols));
        put16(dim, 0);
        out += record(0x0200, dim);
        for (size_t r = 0; r < s.rows.size(); ++r) {
            for (size_t c = 0; c < s.rows[r].size(); ++c) {
                const QVariant &v = s.rows[r][c];
                if (!v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
                    continue;
                QByteArray cell;
                put16(cell, quint16(r));
                put16(cell, quint16(c));
                put16(cell, 0x000F);   // the default cell format
                if (v.typeId() == QMetaType::QString) {
                    put32(cell, quint32(strings.indexOf(v.toString())));
                    out += record(0x00FD, cell);
                } else {
                    const double d = v.toDouble();
                    quint64 bits;
                    std::memcpy(&bits, &d, 8);
                    put32(cell, quint32(bits));
                    put32(cell, quint32(bits >> 32));
                    out += record(0x0203, cell);
                }
            }
        }
        out += record(0x000A, QByteArray());
        return out;
    }

    // The header of a version-3 compound file whose FAT fills its first
    // fats sectors; miniFatStart is kEnd when there is no mini FAT.
    static QByteArray compoundHeader(quint32 fats, quint32 dirStart, quint32 miniFatStart, quint32 miniFatSectors)
    {
        constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE;
        QByteArray header;
        header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        header.append(QByteArray(16, '\0'));
        put16(header, 0x003E);
        put16(header, 0x0003);
        put16(header, 0xFFFE);
        put16(header, 9);
        put16(header, 6);
        header.append(QByteArray(6, '\0'));
        put32(header, 0);             // directory sectors (0 in version 3)
        put32(header, fats);          // FAT sectors
        put32(header, dirStart);      // first directory sector
        put32(header, 0);
        put32(header, 4096);          // mini stream cut-off
        put32(header, miniFatStart);
        put32(header, miniFatSectors);
        put32(header, kEnd);          // no DIFAT sectors
        put32(header, 0);
        for (quint32 i = 0; i < 109; ++i)
            put32(header, i < fats ? i : kFree);
        return header;
    }

    static QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 length)
    {
        constexpr quint32 kNone = 0xFFFFFFFF;
        QByteArray e;
        for (QChar c : name)
            put16(e, c.unicode());
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        e.append(char(type));
        e.append(char(1));   // black
        put32(e, kNone);
        put32(e, kNone);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        put32(e, start);
        put32(e, length);
        put32(e, 0);
        return e;
    }

    // The same with a stream under 4096 bytes kept in the mini stream, as
    // Excel keeps small streams: 64-byte mini sectors inside the root
    // entry's stream, chained by the mini FAT.
    static QByteArray compoundFileMini(const QByteArray &stream, const QString &streamName = QStringLiteral("Workbook"))
    {
        constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
        if (stream.size() >= 4096)
            throw std::runtime_error("test workbook: too large for the mini stream");
        const quint32 minis = quint32((stream.size() + 63) / 64);
        QByteArray container = stream;
        container.append(QByteArray(qsizetype(minis) * 64 - stream.size(), '\0'));
        const quint32 containerSectors = quint32((container.size() + 511) / 512);
        container.append(QByteArray(qsizetype(containerSectors) * 512 - container.size(), '\0'));

        const QByteArray header = compoundHeader(1, 1, 2, 1);

        QByteArray fat;
        put32(fat, kFatSect);
        put32(fat, kEnd);
        put32(fat, kEnd);
        for (quint32 i = 0; i < containerSectors; ++i)
            put32(fat, i + 1 < containerSectors ? 3 + i + 1 : kEnd);
        while (fat.size() < 512)
            put32(fat, kFree);
        QByteArray miniFat;
        for (quint32 i = 0; i < minis; ++i)
            put32(miniFat, i + 1 < minis ? i + 1 : kEnd);
        while (miniFat.size() < 512)
            put32(miniFat, kFree);

        QByteArray dir = directoryEntry(QStringLiteral("Root Entry"), 5, 1, 3, minis * 64);
        dir += directoryEntry(streamName, 2, kNone, 0, quint32(stream.size()));
        dir += directoryEntry(QString(), 0, kNone, 0, 0);
        dir += directoryEntry(QString(), 0, kNone, 0, 0);
        return header + fat + dir + miniFat + container;
    }

    // A version-3 compound file with one stream in its root; a stream
    // under 4096 bytes is padded to that (no mini stream). A FAT of more
    // than the header's 109 sectors is listed on in DIFAT sectors.
    static QByteArray compoundFile(QByteArray stream, const QString &streamName = QStringLiteral("Workbook"))
    {
        constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC, kNone = 0xFFFFFFFF;
        if (stream.size() < 4096)
            stream.append(QByteArray(4096 - stream.size(), '\0'));
        const quint32 size = quint32(stream.size());
        if (stream.size() % 512)
            stream.append(QByteArray(512 - stream.size() % 512, '\0'));
        const quint32 sectors = quint32(stream.size() / 512);
        // The DIFAT sectors first, then the FAT's, then the directory, then the stream.
        quint32 fats = 1, difats = 0;
        for (;;) {
            difats = fats > 109 ? (fats - 109 + 126) / 127 : 0;
            if (fats * 128 >= difats + fats + 1 + sectors)
                break;
            ++fats;
        }
        QByteArray header = compoundHeader(fats, difats + fats, kEnd, 0);
        if (difats > 0) {
            header.replace(68, 4, QByteArray("\0\0\0\0", 4));   // the first DIFAT sector
            QByteArray count;
            put32(count, difats);
            header.replace(72, 4, count);
        }
        for (quint32 i = 0; i < 109; ++i) {
            QByteArray at;
            put32(at, i < fats ? difats + i : kFree);
            header.replace(76 + 4 * qsizetype(i), 4, at);
        }
        QByteArray difat;
        for (quint32 k = 0; k < difats; ++k) {
            for (quint32 i = 0; i < 127; ++i) {
                const quint32 n = 109 + 127 * k + i;
                put32(difat, n < fats ? difats + n : kFree);
            }
            put32(difat, k + 1 < difats ? k + 1 : kEnd);
        }
        QByteArray fat;
        for (quint32 i = 0; i < difats; ++i)
            put32(fat, kDifSect);
        for (quint32 i = 0; i < fats; ++i)
            put32(fat, kFatSect);
        put32(fat, kEnd);
        const quint32 first = difats + fats + 1;
        for (quint32 i = 0; i < sectors; ++i)
            put32(fat, i + 1 < sectors ? first + i + 1 : kEnd);
        while (fat.size() < qsizetype(fats) * 512)
            put32(fat, kFree);

        QByteArray dir = directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
        dir += directoryEntry(streamName, 2, kNone, first, size);
        dir += directoryEntry(QString(), 0, kNone, 0, 0);
        dir += directoryEntry(QString(), 0, kNone, 0, 0);
        return header + difat + fat + dir + stream;
    }
};

} // namespace xlstest
