#pragma once

#include "RowRules.h"
#include "platform/rpc/DataSet.h"

#include <QString>
#include <QStringList>

class AccountDb;
class SqliteStatement;

// The generic read of the client (AA_GetDataSet and its relatives): the six
// elements of a DataSetRequest turned into one guarded SELECT on the
// read-only connection, its rows typed for the wire.
class DataReader
{
public:
    struct Request {
        int mode = 0;          // 0 all rows, 1 one page, 2 counts
        QString from;
        QString fields;
        QString order;
        int page = 1;
        QString where;

        // Throws MethodError when the array is not a DataSetRequest.
        static Request fromTexts(const QStringList &texts);
    };
    struct Counts {
        qint64 pages = 0;
        qint64 records = 0;
    };

    // What becomes of a read's rows: columns() once the statement's columns
    // are known, then row() for each row. A read prepared again calls
    // columns() again, and its rows start over.
    class Rows
    {
    public:
        virtual ~Rows() = default;
        virtual void columns(const SqliteStatement &st) = 0;
        virtual void row(const SqliteStatement &st) = 0;
    };
    // A read's rows as the table object's JSON text (see TableWriter).
    struct Table {
        QByteArray json;
        qint64 rows = 0;
    };

    explicit DataReader(AccountDb &db) : m_db(db) {}

    rpc::DataSet read(const Request &request);
    // The same rows as their table's text, written as they are read and
    // taken from the call's reply allowance as it grows.
    Table readJson(const Request &request);
    Counts counts(const Request &request);

    // Holds the reads to some columns of one table (see SqlGuard::limitReads).
    void limitReads(const QString &table, const QStringList &columns)
    {
        m_limitTable = table;
        m_limitColumns = columns;
    }

    // Holds every statement of this reader to what the operator may see.
    void limitTo(ReadScope scope) { m_scope = std::move(scope); }

    // Runs one SELECT of the server's own making under the read guard.
    rpc::DataSet select(const QString &sql);
    Table selectJson(const QString &sql);

    // "name" or "name alias" or "name as alias" of a known table or view.
    static QString checkedFrom(const QString &from);

private:
    QString baseSelect(const Request &request) const;
    QString readSql(const Request &request) const;
    // Runs the statement under the read guard, its rows to rows; a statement
    // prepared while the schema changed under it is prepared again.
    void run(const QString &sql, Rows &rows);
    // One try of run(); throws the SqliteError of a schema changed under it.
    void runOnce(const QString &sql, Rows &rows);

    AccountDb &m_db;
    QString m_limitTable;
    QStringList m_limitColumns;
    ReadScope m_scope;
};
