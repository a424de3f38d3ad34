#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <stdexcept>
#include <vector>

namespace localdb {

// Every failure of a local database: missing or unreadable file, bad
// statement, failed write. The message names the file.
class LocalDbError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Yes/no columns keep the values of the files they replace, so orderings
// such as "defaultstyle asc" put the yes rows first as before.
inline constexpr int kYes = -1;
inline constexpr int kNo = 0;
inline int YesNo(bool value) { return value ? kYes : kNo; }
inline bool IsYes(const QVariant &value) { return value.toInt() != 0; }

// One row of a result, columns in select order.
class LocalRow
{
public:
    LocalRow() = default;
    LocalRow(QStringList columns, QVariantList values) : m_columns(std::move(columns)), m_values(std::move(values)) {}

    int columnCount() const { return int(m_columns.size()); }
    const QStringList &columns() const { return m_columns; }
    QVariant value(int index) const { return m_values.value(index); }
    // By column name, case-insensitively as in the original SQL engine;
    // an unknown name throws, so a misspelt column is never read as empty.
    QVariant value(const QString &column) const;
    QString text(const QString &column) const { return value(column).toString(); }

private:
    QStringList m_columns;
    QVariantList m_values;
};

using LocalRows = std::vector<LocalRow>;

// One local SQLite database file (config.db, local.db, print.db, knows.db).
// Values always travel as bound parameters ("?" placeholders, in order);
// SQL text is never built from values. A null QString binds as the empty
// text, QVariant() as NULL. Only the GUI thread uses it.
class LocalDb
{
public:
    // Opens an existing database; a missing file or one that is not a
    // readable database throws LocalDbError. Nothing is created or repaired.
    explicit LocalDb(const QString &filePath);
    ~LocalDb();
    LocalDb(LocalDb &&other) noexcept;
    LocalDb &operator=(LocalDb &&other) noexcept;
    LocalDb(const LocalDb &) = delete;
    LocalDb &operator=(const LocalDb &) = delete;

    const QString &filePath() const { return m_path; }

    LocalRows query(const QString &sql, const QVariantList &params = {}) const;
    // The first row, or an empty row (columnCount() 0) when there is none.
    LocalRow firstRow(const QString &sql, const QVariantList &params = {}) const;
    // Runs a statement that changes data; returns the rows it touched.
    int exec(const QString &sql, const QVariantList &params = {});

    // All or nothing: commit() keeps the changes, leaving the scope without
    // it rolls them back.
    class Transaction
    {
    public:
        explicit Transaction(LocalDb &db);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        LocalDb &m_db;
        bool m_done = false;
    };

    // Creates a new database file from an SQL script (statements separated
    // by ';', '--' comments allowed). The file is written under a temporary
    // name and appears only when the whole script ran. Throws when the file
    // exists already or the script fails.
    static void CreateFromScript(const QString &filePath, const QString &script);

    // Splits a script into statements, keeping ';' inside quoted texts.
    static QStringList SplitScript(const QString &script);

private:
    void close();

    QString m_path;
    QString m_connection;
};

// For every <name>.sql in seedDir, creates <name>.db in dataDir unless it
// exists. Returns the databases created (file names).
QStringList CreateMissingDatabases(const QString &seedDir, const QString &dataDir);

} // namespace localdb
