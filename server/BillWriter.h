#pragma once

#include "BillPlan.h"
#include "StaffInfo.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

class AccountDb;
class GuardedWrite;
class SqliteDb;
class SqliteError;

// The multi-table write of AA_EditBill: a bill header with its lines, or the
// account-set settings with the numbering rules. The client sends SQL
// fragments; each runs through the dialect rewriter against the one table it
// is for, and the whole request is one transaction. What needs no stored row
// is made ready before the write's turn (BillPlan); the turn holds the
// transaction alone.
class BillWriter
{
public:
    struct Result {
        QString error;       // empty: saved
        qint64 saleId = 0;   // the bill's id, also on failure (0 for a new bill)
        QString billCode;
    };

    BillWriter(AccountDb &db, StaffInfo op) : m_db(db), m_op(std::move(op)) {}

    // The save of a request made ready before the turn, in w's transaction
    // (the write's turn, taken on the writing connection the plan was made
    // on): committed when it succeeds, else left for w to roll back.
    Result edit(BillPlan &plan, GuardedWrite &w);
    // The answer of a save whose turn could not be taken.
    static Result failed(const BillPlan &plan, const SqliteError &e);

    // The next free number under the numbering rule of the bills, for a bill
    // of department on day.
    static QString nextBillCode(SqliteDb &db, const QString &department, const QDate &day);
    // The same for the code column of another table with a numbering rule
    // (xt_billconfig.tablename); table and column are the server's own names.
    static QString nextCode(SqliteDb &db, const QString &table, const QString &column, const QString &department,
                            const QDate &day);
    // The next number as nextCode finds it, taken: inside the transaction
    // that saves it, so the number stays unique under concurrent saves and
    // is given back when the save does not commit.
    static QString takeCode(SqliteDb &db, const QString &table, const QString &column, const QString &department,
                            const QDate &day);
    // The date part of a number for a numbering mode ("年月日" ...).
    static QString datePart(const QString &codeType, const QDate &day, const QString &separator, bool withSeparator);

    static void log(SqliteDb &db, int flag, qint64 billId, const QString &billCode, const QString &opName,
                    const QString &content);

    static QString administratorOnly();

    // A detail table of a multi-table write.
    struct Target {
        QString table;
        QString scopeColumn;   // its rows belong to the master row through this column; empty: no master
        qint64 scopeId = 0;
        // The items name rows the sender loaded: an update or delete that
        // finds none of them was made against rows someone else has changed
        // since, and refuses the whole write.
        bool asLoaded = false;
    };

    static QString changedSinceLoaded()
    {
        return QStringLiteral("单据已被其他操作员修改，本次修改未保存！请关闭窗口后重新打开此单据。");
    }
    // The items of the detail tables: six arrays, insert counts, insert items,
    // update counts, update items, delete counts, delete items, one count per table.
    static void writeDetails(GuardedWrite &w, const QVector<QStringList> &arrays, const QVector<Target> &tables);

private:
    Result saveBill(BillPlan &plan, GuardedWrite &w);
    Result saveSettings(BillPlan &plan, GuardedWrite &w);
    static void writeItems(GuardedWrite &w, BillPlan::ItemsPlan &plan, const QVector<Target> &tables);

    AccountDb &m_db;
    StaffInfo m_op;
};
