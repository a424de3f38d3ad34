#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

struct zip;

namespace excel {

class BudgetShare;
class MemoryBudget;
class PartStream;

// The ZIP package of an .xlsx, read from the file's bytes held in memory,
// through libzip. Its parts are found by OPC names, which compare without
// case; some writers put "\" where "/" belongs. The package's directory is
// paid for from the budget before it is read: a package of a million
// entries costs what a million entries cost, and no more is read of it
// than the few parts a workbook needs.
class ZipPackage
{
public:
    enum class Opened { Ok, Unreadable, TooLarge };

    ZipPackage(QByteArray bytes, MemoryBudget *budget);
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;
    ~ZipPackage();

    Opened opened() const { return m_opened; }
    qint64 bytes() const { return m_bytes.size(); }
    // What the package holds between readings: the file and its directory.
    qint64 heldBytes() const { return m_bytes.size() + m_directoryBytes; }

    // The part's bytes, in UTF-8 (XmlScanner::Utf8Document), their memory
    // taken from share; nothing when the package has no such part, or one
    // that cannot be read, or one that would inflate past limit (then with
    // *tooLarge set), or pass the budget or be no XML that a workbook
    // holds (then with the reason in *why). For the small parts.
    std::optional<QByteArray> part(const QString &name, qint64 limit, BudgetShare *share, bool *tooLarge = nullptr,
                                   QString *why = nullptr) const;
    // The part read as it inflates; nothing when there is no such part or
    // it cannot be opened, or (with *tooLarge set) it says it inflates past limit.
    std::unique_ptr<PartStream> stream(const QString &name, qint64 limit, MemoryBudget *budget, bool *tooLarge) const;
    bool has(const QString &name) const { return bool(find(name)); }

private:
    std::optional<quint64> find(const QString &name) const;

    QByteArray m_bytes;
    MemoryBudget *m_budget;
    zip *m_zip = nullptr;
    qint64 m_directoryBytes = 0;
    Opened m_opened = Opened::Unreadable;
};

} // namespace excel
