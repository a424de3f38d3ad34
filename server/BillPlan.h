#pragma once

#include "AccountSchema.h"
#include "GuardedWrite.h"
#include "LiteralList.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>
#include <vector>

// What an AA_EditBill request can be made ready for before the write's
// turn, from the request alone: its seven arrays checked as far as no
// stored row is needed, the client's fragments rewritten and checked
// against the tables' columns, the texts of the statements that hold them
// made, a value list of plain literals taken as bound parameters
// (LiteralList), and the statements whose texts passed the guard before
// marked so (GuardedWrite::prepared). Whatever of that fails is kept with the
// step it belongs to and answered when the save reaches that step in its
// turn (BillWriter), after the checks that come before it and need the
// stored rows, so a save answers exactly as one made wholly in its turn
// would.
struct BillPlan {
    // A value made before the turn, or the refusal its making raised.
    template <typename T>
    struct Checked {
        T value{};
        std::optional<QString> error;
        const T &get() const;   // throws MethodError with the refusal
    };

    // The counts and items of the detail tables.
    struct Items {
        QVector<int> insertCounts, updateCounts, deleteCounts;
        QStringList inserts, updates, deletes;

        // a[1] .. a[6] are the counts and items. Throws MethodError.
        static Items from(const QVector<QStringList> &a, int tables);
        bool empty() const { return inserts.isEmpty() && updates.isEmpty() && deletes.isEmpty(); }
    };

    // A detail table of a multi-table write, as far as it is known before the turn.
    struct Table {
        QString name;
        QString scopeColumn;   // its rows belong to the master row through this column; empty: no master
    };

    // The items of each detail table, checked and rewritten.
    struct ItemsPlan {
        struct Insert {
            Checked<QString> columns, values, duplicate;
            GuardedWrite::Statement count, insert;
            bool scoped = false;   // the insert names the master row's column, bound first
            // The duplicate test names a key no insert gives (namesUnmadeKey):
            // its answer is the same before and after any of the lines.
            bool duplicateAlike = false;
            // The lines from this one on that one statement writes, together
            // (rows > 1): lines of one column list whose values are all
            // parameters, no duplicate test after the first but one answered
            // alike, so the rows come out as the lines' own inserts one after
            // the other would leave them.
            int rows = 1;
            GuardedWrite::Statement together;
        };
        struct Update {
            Checked<QString> assignments, keyWhere, duplicate;
        };
        struct Delete {
            Checked<QString> where;
            GuardedWrite::Statement remove;
        };
        struct PerTable {
            Checked<const AccountSchema::Table *> table;
            std::vector<Insert> inserts;
            std::vector<Update> updates;
            std::vector<Delete> deletes;
        };
        Items items;
        std::vector<PerTable> tables;

        static ItemsPlan make(Items items, const QVector<Table> &tables);
    };

    static BillPlan make(const QVector<QStringList> &arrays);

    bool incomplete = false;   // fewer arrays or header elements than a save has
    QStringList header;
    QString target;
    Checked<bool> shape;       // the target, the detail tables and their counts
    // A bill.
    QString mode;
    bool tooManyLines = false;
    Checked<QString> headerColumns, headerValues;   // a new bill's header
    GuardedWrite::Statement headerInsert;
    // The same header with the server's columns too, where its values are
    // all parameters (empty sql otherwise): a bill the server numbers goes
    // in with its number, state and issuer, bound first as ?1 to ?5
    // (billcode, billstate, empdate, empname, opname), and no update of the
    // row follows. With it, the department's and the date's values as sent
    // (null where the list has none), from which the number is made.
    GuardedWrite::Statement numberedInsert;
    QVariant sentDepartment, sentDate;
    Checked<QString> assignments;                   // a modified bill's header
    GuardedWrite::Statement headerUpdate;
    ItemsPlan details;

    // A bill has one line per fee row of bill entry.
    static constexpr int feeRows() { return 8; }
    // The header columns the server keeps: a client's header may not write them.
    static const QStringList &serverKept();
    // "key = n" for a number no insert gives: keys are given from 1 up
    // (integer primary key autoincrement).
    static bool namesUnmadeKey(const AccountSchema::Table &t, const QString &condition);
    // The parameters of a client's values list of plain literals, taken
    // from it as sent: the rewriter changes no literal of such a list and no
    // comma between them (its spacing it only shortens), so a list whose
    // literals change save after save is not rewritten. A list
    // the rewriter would refuse or change has none here.
    static std::optional<QVariantList> sentParameters(const LiteralList::Affinities &columns, const QString &sent);
    // The most lines one statement writes together.
    static constexpr int mostRowsTogether() { return 8; }
    // The known columns of table, none of refused, in a column list of the client. Throws MethodError.
    static QString checkedColumns(const AccountSchema::Table &t, const QString &list, const QStringList &refused);
};
