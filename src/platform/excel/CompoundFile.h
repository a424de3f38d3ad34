#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace excel {

class MemoryBudget;

// A compound file (the OLE2 container of .xls workbooks) held in memory:
// its directory and the streams of its root storage. Reading is lenient
// where Excel is (a short last sector, a stream longer than its chain, a
// size with garbage in its high half), and strict where a hostile file
// could loop or reach outside the file (a chain that comes back to a
// sector it passed is refused, sector numbers past the end end it). What
// the container holds besides the file (its tables, its directory, the
// streams copied out of it) is taken from a budget.
class CompoundFile
{
public:
    // Nothing when the bytes are no compound file, with the reason in *error
    // (the budget's refusal when it ran out).
    static std::unique_ptr<CompoundFile> parse(QByteArray file, QString *error, MemoryBudget *budget);
    ~CompoundFile();
    CompoundFile(const CompoundFile &) = delete;
    CompoundFile &operator=(const CompoundFile &) = delete;

    // The stream of that name in the root storage, compared without case
    // ("WORKBOOK" is "Workbook"); nothing when there is none, or when it
    // cannot be held (then with the reason in *error). A stream that lies
    // in the file in one run is handed out as a view of the file (*view
    // set), which must then be kept (file()); the caller takes the memory
    // of any other.
    std::optional<QByteArray> stream(const QString &name, QString *error = nullptr, bool *view = nullptr) const;
    bool hasStream(const QString &name) const;
    const QByteArray &file() const { return m_file; }

private:
    struct Entry {
        QString name;
        quint8 type = 0;   // 1 storage, 2 stream, 5 root
        quint32 left = 0, right = 0, child = 0, start = 0;
        quint64 size = 0;
    };

    enum class Chain { Read, Loops, TooLarge };

    CompoundFile() = default;
    const Entry *find(const QString &name) const;
    // The sectors of a chain, up to size bytes (quint64(-1): to its end).
    Chain sectors(quint32 start, quint64 size, std::vector<quint32> *out) const;
    Chain chain(quint32 start, quint64 size, QByteArray *out) const;
    Chain miniChain(quint32 start, quint64 size, QByteArray *out) const;

    MemoryBudget *m_budget = nullptr;
    qint64 m_taken = 0;   // the tables and the directory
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
