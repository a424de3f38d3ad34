#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace excel {

// A compound file (the OLE2 container of .xls workbooks) held in memory:
// its directory and the streams of its root storage. Reading is lenient
// where Excel is (a short last sector, a stream longer than its chain, a
// size with garbage in its high half), and strict where a hostile file
// could loop or reach outside the file (cyclic chains, sector numbers past
// the end).
class CompoundFile
{
public:
    // Nothing when the bytes are no compound file, with the reason in *error.
    static std::optional<CompoundFile> parse(QByteArray file, QString *error);

    // The stream of that name in the root storage, compared without case
    // ("WORKBOOK" is "Workbook"); nothing when there is none.
    std::optional<QByteArray> stream(const QString &name) const;
    bool hasStream(const QString &name) const;

private:
    struct Entry {
        QString name;
        quint8 type = 0;   // 1 storage, 2 stream, 5 root
        quint32 left = 0, right = 0, child = 0, start = 0;
        quint64 size = 0;
    };

    CompoundFile() = default;
    const Entry *find(const QString &name) const;
    QByteArray chain(quint32 start, quint64 size) const;
    QByteArray miniChain(quint32 start, quint64 size) const;

    QByteArray m_file;
    int m_sectorShift = 9;
    quint64 m_sectorCount = 0;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat, m_miniFat;
    std::vector<Entry> m_entries;
    std::vector<size_t> m_rootChildren;   // indexes into m_entries
    QByteArray m_miniStream;
};

} // namespace excel
