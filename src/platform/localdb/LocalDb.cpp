/*
 * Runs SQL on SQLite files through Qt's SQL module and builds new database files from scripts. A
 * LocalDb holds only a path and a connection name; its methods look the Qt connection up by that
 * name, and close() removes it. Queries and changes both go through Prepare, which binds and runs
 * the statement, and database failures end in Fail, which throws. CreateMissingDatabases hands the
 * seed scripts to CreateFromScript, which runs them through a LocalDb of its own.
 */
#include "LocalDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>

namespace localdb {

namespace {

QString NewConnectionName(const QString &path)
{
    // Qt keys connections by name; two handles on one file, or the same file
    // opened again after a close, must never share one.
    static std::atomic<quint64> counter{0};
    return QStringLiteral("localdb:%1:%2").arg(++counter).arg(path);
}

[[noreturn]] void Fail(const QString &path, const QString &what, const QSqlError &error)
{
    // Both texts go in with one arg call, so a "%1" inside the file name or the SQL text is not
    // taken for a place marker.
    QString message = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), what);
    if (error.isValid())
        message += QStringLiteral(": ") + error.text();
    throw LocalDbError(message.toStdString());
}

QSqlQuery Prepare(const QSqlDatabase &db, const QString &path, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        Fail(path, QStringLiteral("cannot prepare \"%1\"").arg(sql), q.lastError());
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &value = params.at(i);
        // Qt binds a null QString as SQL NULL; callers mean an empty text
        // (the columns are NOT NULL). A real NULL is passed as QVariant().
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            q.bindValue(i, QStringLiteral(""));
        else
            q.bindValue(i, value);
    }
    if (!q.exec())
        Fail(path, QStringLiteral("cannot run \"%1\"").arg(sql), q.lastError());
    return q;
}

} // namespace

QVariant LocalRow::value(const QString &column) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return m_values.value(i);
    }
    throw LocalDbError(QStringLiteral("no column %1 in the row").arg(column).toStdString());
}

LocalDb::LocalDb(const QString &filePath) : m_path(QFileInfo(filePath).absoluteFilePath())
{
    // SQLite would create a missing file as an empty database, so its absence has to be caught
    // before open().
    if (!QFileInfo(m_path).isFile())
        Fail(m_path, QStringLiteral("the database file does not exist"), {});

    m_connection = NewConnectionName(m_path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        // The destructor does not run when a constructor throws, so the connection is removed
        // here, after its error has been copied out.
        close();
        Fail(m_path, QStringLiteral("cannot open the database"), error);
    }
    // SQLite opens lazily: read the schema now so a damaged file fails here,
    // at start-up, and not in the middle of some later window.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        const QSqlError error = probe.lastError();
        probe = QSqlQuery();
        close();
        Fail(m_path, QStringLiteral("the file is not a readable database"), error);
    }
}

LocalDb::~LocalDb() { close(); }

// The source is left with an empty connection name, which makes its close() do nothing; otherwise
// both objects would remove the same connection.
LocalDb::LocalDb(LocalDb &&other) noexcept
    : m_path(std::move(other.m_path)), m_connection(std::exchange(other.m_connection, QString()))
{
}

LocalDb &LocalDb::operator=(LocalDb &&other) noexcept
{
    if (this != &other) {
        close();
        m_path = std::move(other.m_path);
        m_connection = std::exchange(other.m_connection, QString());
    }
    return *this;
}

void LocalDb::close()
{
    if (m_connection.isEmpty())
        return;
    {
        // This handle has its own block so that it is gone before removeDatabase, which wants no
        // object still using the connection. The false keeps the lookup from opening a closed one.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

LocalRows LocalDb::query(const QString &sql, const QVariantList &params) const
{
    QSqlQuery q = Prepare(QSqlDatabase::database(m_connection, false), m_path, sql, params);
    LocalRows rows;
    const QSqlRecord record = q.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    while (q.next()) {
        QVariantList values;
        values.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            values << q.value(i);
        rows.emplace_back(columns, std::move(values));
    }
    return rows;
}

LocalRow LocalDb::firstRow(const QString &sql, const QVariantList &params) const
{
    LocalRows rows = query(sql, params);
    return rows.empty() ? LocalRow() : std::move(rows.front());
}

int LocalDb::exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = Prepare(QSqlDatabase::database(m_connection, false), m_path, sql, params);
    return q.numRowsAffected();
}

// The connection is looked up through db each time, so db must outlive the transaction and must
// not be moved meanwhile. SQLite does not nest transactions: a second begin on the same connection
// throws here.
LocalDb::Transaction::Transaction(LocalDb &db) : m_db(db)
{
    QSqlDatabase conn = QSqlDatabase::database(m_db.m_connection, false);
    if (!conn.transaction())
        Fail(m_db.m_path, QStringLiteral("cannot begin a transaction"), conn.lastError());
}

LocalDb::Transaction::~Transaction()
{
    if (!m_done)
        QSqlDatabase::database(m_db.m_connection, false).rollback();
}

void LocalDb::Transaction::commit()
{
    QSqlDatabase conn = QSqlDatabase::database(m_db.m_connection, false);
    if (!conn.commit())
        Fail(m_db.m_path, QStringLiteral("cannot commit"), conn.lastError());
    // Reached only after a commit that worked; when it fails, the destructor still rolls back.
    m_done = true;
}

// One pass with a flag for being inside quotes: "insert into t values('a;b'); -- x;y" gives one
// statement, as one ';' is inside the text and another in the comment. Blank pieces are dropped,
// and the last statement needs no ';'.
QStringList LocalDb::SplitScript(const QString &script)
{
    QStringList statements;
    QString current;
    bool inText = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (!inText && c == QLatin1Char('-') && i + 1 < script.size() && script.at(i + 1) == QLatin1Char('-')) {
            // Stops on the line break, which the loop's own ++i then passes; the break added below
            // takes its place and keeps the words on either side apart.
            while (i < script.size() && script.at(i) != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char('\''))
            inText = !inText;     // a doubled quote toggles twice and stays inside
        if (!inText && c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

void LocalDb::CreateFromScript(const QString &filePath, const QString &script)
{
    const QString path = QFileInfo(filePath).absoluteFilePath();
    if (QFileInfo::exists(path))
        Fail(path, QStringLiteral("the database exists already"), {});
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    {
        // LocalDb refuses a missing file, so an empty one is made first; SQLite takes an empty
        // file for a new database.
        QFile create(partial);
        if (!create.open(QIODevice::WriteOnly))
            Fail(path, QStringLiteral("cannot create the file"), {});
    }
    try {
        // Both objects are destroyed before the rename or the removal, so the file is closed by
        // then; Windows would not move an open one. The script runs inside this transaction and so
        // must not begin one of its own.
        LocalDb db(partial);
        Transaction tx(db);
        for (const QString &statement : SplitScript(script))
            db.exec(statement);
        tx.commit();
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        Fail(path, QStringLiteral("cannot move the new database into place"), {});
    }
}

QStringList CreateMissingDatabases(const QString &seedDir, const QString &dataDir)
{
    QStringList created;
    const QDir seeds(seedDir);
    for (const QFileInfo &script : seeds.entryInfoList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        const QString name = script.completeBaseName() + QStringLiteral(".db");
        const QString target = QDir(dataDir).filePath(name);
        // Existing databases are left alone, so after a failure halfway the call can be repeated:
        // those already made are skipped.
        if (QFileInfo::exists(target))
            continue;
        QFile file(script.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            throw LocalDbError(QStringLiteral("cannot read %1").arg(script.absoluteFilePath()).toStdString());
        LocalDb::CreateFromScript(target, QString::fromUtf8(file.readAll()));
        created << name;
    }
    return created;
}

} // namespace localdb
