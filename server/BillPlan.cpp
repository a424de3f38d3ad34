#include "BillPlan.h"

#include "LiteralList.h"
#include "MethodError.h"
#include "RewriteCache.h"
#include "SqlDialect.h"
#include "SqliteDb.h"

#include <QHash>
#include <array>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {

int countOf(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0)
        throw MethodError(QStringLiteral("参数格式不正确！"));
    return n;
}

template <typename T, typename Make>
BillPlan::Checked<T> checked(Make make)
{
    try {
        return {make(), std::nullopt};
    } catch (const MethodError &e) {
        return {T{}, e.message()};
    }
}

// A client's column list for the inserts into a table, checked, and what
// the inserts naming it are made of.
struct ColumnList {
    BillPlan::Checked<QString> checked;   // the names, ", "-separated
    LiteralList::Affinities affinities;   // of the names
    QString insertHead;                   // "insert into t (names) values ", the master's column first if any
    QString boundInsert;                  // with the values as parameters (LiteralList)
    int valueCount = 0;                   // the client's values of a row
    // The inserts of 2 to BillPlan::mostRowsTogether() rows at once, by rows.
    std::array<QString, BillPlan::mostRowsTogether() + 1> rowsInserts;
    // A bill's: the insert that numbers it too (BillPlan::numberedInsert),
    // and where the names hold the columns the server reads or sets first.
    QString numberedInsert;
    int opnameAt = -1, departmentAt = -1, billdateAt = -1;
    // The guard's verdicts of those texts (GuardedWrite::Statement::verdict):
    // kept with them, so a save looks none of them up in RewriteCache.
    using Verdict = std::shared_ptr<std::atomic<bool>>;
    Verdict boundVerdict = std::make_shared<std::atomic<bool>>(false);
    Verdict numberedVerdict = std::make_shared<std::atomic<bool>>(false);
    std::array<Verdict, BillPlan::mostRowsTogether() + 1> rowsVerdicts;
};

// The insert of a bill's header with the server's columns first: its
// number, state, audit stamp and issuer (?1 to ?5), the columns it starts
// without, then the client's names but its issuer, which is the server's.
QString numberedInsert(const QStringList &names, int opnameAt)
{
    QString sql =
        QStringLiteral("insert into ss_sale (billcode, billstate, empdate, empname, opname, printqty, smsqty, "
                       "zfdate, zfname");
    QString values = QStringLiteral("?1, ?2, ?3, ?4, ?5, 0, 0, null, null");
    int next = 6;
    for (int i = 0; i < names.size(); ++i) {
        if (i == opnameAt)
            continue;
        sql += QStringLiteral(", ") + names[i];
        values += QStringLiteral(", ?") + QString::number(next++);
    }
    return sql + QStringLiteral(") values (") + values + QLatin1Char(')');
}

// The insert of rows lines of columns at once, their values bound one line
// after the other; the master row's column, when the lines name it, is ?1 in
// every line.
QString rowsInsert(const QString &head, int values, int rows, bool scoped)
{
    QString sql = head;
    sql.reserve(sql.size() + rows * (values + 1) * 6);
    int next = scoped ? 2 : 1;
    for (int r = 0; r < rows; ++r) {
        sql += r ? QStringLiteral(", (") : QStringLiteral("(");
        if (scoped)
            sql += QStringLiteral("?1");
        for (int v = 0; v < values; ++v) {
            if (scoped || v)
                sql += QStringLiteral(", ");
            sql += QLatin1Char('?') + QString::number(next++);
        }
        sql += QLatin1Char(')');
    }
    return sql;
}

// The lists kept per table, refused columns, master's column and text: bill
// entry sends the same ones save after save, and checking a list and making
// its insert cost more than the rest of a line's plan. Bounded as
// RewriteCache is: past its size it starts over empty, and a list longer
// than the fragments kept there is made each time.
class ColumnLists
{
public:
    static std::shared_ptr<const ColumnList> of(const AccountSchema::Table &t, const QString &text,
                                                const QStringList &refused, const QString &scopeColumn)
    {
        if (text.size() > RewriteCache::maxKeptLength())
            return make(t, text, refused, scopeColumn);
        const Key key{t.name, refused, scopeColumn, text};
        static ColumnLists lists;
        {
            std::shared_lock guard(lists.m_lock);
            if (const auto it = lists.m_lists.constFind(key); it != lists.m_lists.constEnd())
                return *it;
        }
        std::shared_ptr<const ColumnList> made = make(t, text, refused, scopeColumn);
        std::lock_guard guard(lists.m_lock);
        if (lists.m_lists.size() >= RewriteCache::maxEntries())
            lists.m_lists.clear();
        lists.m_lists.insert(key, made);
        return made;
    }

private:
    // The parts as they are, sharing the texts' data: a list is hashed where
    // it stands rather than copied into one text with the others first.
    struct Key {
        QString table;
        QStringList refused;
        QString scopeColumn, text;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.table, k.refused, k.scopeColumn, k.text);
        }
    };

    static std::shared_ptr<const ColumnList> make(const AccountSchema::Table &t, const QString &text,
                                                  const QStringList &refused, const QString &scopeColumn)
    {
        auto out = std::make_shared<ColumnList>();
        out->checked = checked<QString>([&] { return BillPlan::checkedColumns(t, text, refused); });
        if (out->checked.error)
            return out;
        const QStringList names = out->checked.value.split(QStringLiteral(", "));
        // The names passed the check against t's columns.
        out->affinities = *LiteralList::affinities(t, names);
        // Such an insert also names the master row's column (scopeColumn,
        // bound first in the turn): the row is stored with it at once
        // rather than given it by an update after, which comes to the same
        // row, as no trigger of a detail table reads its master's column.
        const bool scoped = !scopeColumn.isEmpty();
        const QString named = scoped ? scopeColumn + QStringLiteral(", ") + out->checked.value : out->checked.value;
        out->insertHead = QStringLiteral("insert into %1 (%2) values ").arg(t.name, named);
        out->boundInsert = out->insertHead + QLatin1Char('(') +
                           LiteralList::placeholders(int(names.size()) + (scoped ? 1 : 0)) + QLatin1Char(')');
        out->valueCount = int(names.size());
        for (int rows = 2; rows <= BillPlan::mostRowsTogether(); ++rows) {
            out->rowsInserts[size_t(rows)] = rowsInsert(out->insertHead, out->valueCount, rows, scoped);
            out->rowsVerdicts[size_t(rows)] = std::make_shared<std::atomic<bool>>(false);
        }
        if (t.name == QLatin1String("ss_sale") && !scoped) {
            auto at = [&](const char *name) {
                for (int i = 0; i < names.size(); ++i)
                    if (names[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                        return i;
                return -1;
            };
            out->opnameAt = at("opname");
            out->departmentAt = at("departmentname");
            out->billdateAt = at("billdate");
            out->numberedInsert = numberedInsert(names, out->opnameAt);
        }
        return out;
    }

    std::shared_mutex m_lock;   // shared by the lookups, as RewriteCache's
    QHash<Key, std::shared_ptr<const ColumnList>> m_lists;
};

// The statements of one plan by text: lines of one text share one, so its
// kept verdict is looked up once for them all.
class PlannedStatements
{
public:
    GuardedWrite::Statement prepared(const QString &table, const QString &sql, int ownSelects, QVariantList bound = {},
                                     ColumnList::Verdict verdict = nullptr)
    {
        for (const GuardedWrite::Statement &st : m_made)
            if (st.ownSelects == ownSelects && st.table == table && st.sql == sql) {
                GuardedWrite::Statement out = st;
                out.bound = std::move(bound);
                return out;
            }
        GuardedWrite::Statement out =
            GuardedWrite::prepared(table, sql, ownSelects, true, std::move(bound), std::move(verdict));
        // A few texts per plan at most: the header's, a line's and its duplicate test.
        if (m_made.size() < 8) {
            m_made.push_back(out);
            m_made.back().bound.clear();
        }
        return out;
    }

private:
    std::vector<GuardedWrite::Statement> m_made;
};

// A client's values list for a row of columns, rewritten, and its values
// as parameters when they are plain literals.
struct RowValues {
    BillPlan::Checked<QString> text;
    std::optional<QVariantList> parameters;
};

RowValues rowValues(const ColumnList &columns, const QString &sent)
{
    RowValues out;
    if (!columns.checked.error)
        out.parameters = BillPlan::sentParameters(columns.affinities, sent);
    if (out.parameters) {
        out.text.value = sent;
        return out;
    }
    out.text = checked<QString>([&] { return GuardedWrite::rewritten(sent); });
    if (!out.text.error && !columns.checked.error)
        out.parameters = LiteralList::parameters(columns.affinities, out.text.value);
    return out;
}

// The insert of a row of t: with the client's values as parameters when
// they are plain literals, so its text is the same save after save.
GuardedWrite::Statement insertStatement(PlannedStatements &planned, const AccountSchema::Table &t,
                                        const ColumnList &columns, RowValues &values, bool hasScope, bool &scoped)
{
    scoped = false;
    if (values.parameters) {
        scoped = hasScope;
        return planned.prepared(t.name, columns.boundInsert, 0, std::move(*values.parameters), columns.boundVerdict);
    }
    return GuardedWrite::prepared(
        t.name, QStringLiteral("insert into %1 (%2) values (%3)").arg(t.name, columns.checked.value, values.text.value),
        0, false);
}

} // namespace

std::optional<QVariantList> BillPlan::sentParameters(const LiteralList::Affinities &columns, const QString &sent)
{
    // The rewriter refuses these wherever they stand, inside a literal too.
    if (sent.size() > SqlDialect::maxFragmentLength())
        return std::nullopt;
    for (const QChar c : sent)
        if (SqlDialect::isControl(c))
            return std::nullopt;
    return LiteralList::parameters(columns, sent);
}

bool BillPlan::namesUnmadeKey(const AccountSchema::Table &t, const QString &condition)
{
    // "key = n", n a whole number of 1 to 18 digits that is at most 0, with
    // white space (ASCII) around the parts: read by hand, as every save
    // asks it of its lines' test.
    const QStringView c(condition);
    const qsizetype n = c.size();
    qsizetype i = 0;
    const auto space = [](QChar ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); };
    const auto word = [](QChar ch) {
        return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_';
    };
    const auto skipSpace = [&] {
        while (i < n && space(c[i]))
            ++i;
    };
    skipSpace();
    const qsizetype nameFrom = i;
    while (i < n && word(c[i]))
        ++i;
    const QStringView name = c.sliced(nameFrom, i - nameFrom);
    skipSpace();
    if (name.isEmpty() || i >= n || c[i] != u'=')
        return false;
    ++i;
    skipSpace();
    const bool negative = i < n && c[i] == u'-';
    if (negative)
        ++i;
    const qsizetype digitsFrom = i;
    qint64 v = 0;
    const auto digit = [&] { return i < n && c[i] >= u'0' && c[i] <= u'9'; };
    for (; digit() && i - digitsFrom < 18; ++i)
        v = v * 10 + (c[i].unicode() - u'0');
    if (i == digitsFrom || digit())
        return false;
    skipSpace();
    if (i != n)
        return false;
    return name.compare(t.key, Qt::CaseInsensitive) == 0 && (negative || v == 0);
}

template <typename T>
const T &BillPlan::Checked<T>::get() const
{
    if (error)
        throw MethodError(*error);
    return value;
}

template struct BillPlan::Checked<QString>;
template struct BillPlan::Checked<bool>;
template struct BillPlan::Checked<const AccountSchema::Table *>;

const QStringList &BillPlan::serverKept()
{
    static const QStringList kept{"saleid", "billcode", "billstate", "printqty", "smsqty",
                                  "empdate", "empname", "zfdate", "zfname"};
    return kept;
}

QString BillPlan::checkedColumns(const AccountSchema::Table &t, const QString &list, const QStringList &refused)
{
    QStringList out;
    for (const QString &c : list.split(QLatin1Char(','))) {
        const QString name = c.trimmed();
        if (!t.hasColumn(name))
            throw MethodError(QStringLiteral("字段不存在：%1").arg(name));
        if (refused.contains(name, Qt::CaseInsensitive))
            throw MethodError(QStringLiteral("字段不允许修改：%1").arg(name));
        out << name;
    }
    return out.join(QStringLiteral(", "));
}

BillPlan::Items BillPlan::Items::from(const QVector<QStringList> &a, int tables)
{
    Items out;
    auto counts = [tables](const QStringList &list, QVector<int> &into, int perItem, const QStringList &items) {
        if (list.size() != tables)
            throw MethodError(QStringLiteral("参数不完整！"));
        int total = 0;
        for (const QString &s : list) {
            into << countOf(s);
            total += into.last();
        }
        if (qint64(total) * perItem != items.size())
            throw MethodError(QStringLiteral("参数不完整！"));
    };
    out.inserts = a[2];
    out.updates = a[4];
    out.deletes = a[6];
    counts(a[1], out.insertCounts, 5, out.inserts);
    counts(a[3], out.updateCounts, 4, out.updates);
    counts(a[5], out.deleteCounts, 1, out.deletes);
    return out;
}

BillPlan::ItemsPlan BillPlan::ItemsPlan::make(Items items, const QVector<Table> &tables)
{
    ItemsPlan out;
    out.items = std::move(items);
    const Items &it = out.items;
    PlannedStatements planned;
    int insertAt = 0, updateAt = 0, deleteAt = 0;
    out.tables.resize(size_t(tables.size()));
    for (int i = 0; i < tables.size(); ++i) {
        PerTable &plan = out.tables[size_t(i)];
        plan.table = checked<const AccountSchema::Table *>([&] { return &AccountSchema::knownTable(tables[i].name); });
        if (plan.table.error)
            break;   // the write stops at this table
        const AccountSchema::Table &t = *plan.table.value;
        const bool scoped = !tables[i].scopeColumn.isEmpty();
        const QString scope = scoped ? QStringLiteral(" and %1 = ?").arg(tables[i].scopeColumn) : QString();
        QStringList refused{t.key};
        if (scoped)
            refused << tables[i].scopeColumn;

        plan.inserts.reserve(size_t(it.insertCounts[i]));
        // Lines mostly repeat the one before in their column list and duplicate test.
        std::shared_ptr<const ColumnList> columns;
        // Of each line: its column list, when its values are all parameters.
        std::vector<const ColumnList *> boundBy;
        boundBy.reserve(size_t(it.insertCounts[i]));
        QString duplicateBefore;
        GuardedWrite::Statement countBefore;
        bool alikeBefore = false;
        for (int n = 0; n < it.insertCounts[i]; ++n, insertAt += 5) {
            Insert ins;
            if (!columns || it.inserts[insertAt] != it.inserts[insertAt - 5])
                columns = ColumnLists::of(t, it.inserts[insertAt], refused, tables[i].scopeColumn);
            ins.columns = columns->checked;
            RowValues values = rowValues(*columns, it.inserts[insertAt + 1]);
            ins.values = values.text;
            const QString &duplicateSent = it.inserts[insertAt + 2];
            if (n > 0 && duplicateSent == it.inserts[insertAt - 5 + 2])
                ins.duplicate = plan.inserts.back().duplicate;
            else
                ins.duplicate = checked<QString>([&] { return GuardedWrite::rewritten(duplicateSent); });
            if (!ins.columns.error && !ins.values.error && !ins.duplicate.error) {
                // The duplicate test is the one text a sender repeats line
                // after line and save after save ("saledetailid=0").
                if (!ins.duplicate.value.isEmpty()) {
                    if (countBefore.sql.isEmpty() || ins.duplicate.value != duplicateBefore) {
                        countBefore = planned.prepared(t.name, GuardedWrite::countSql(t.name, ins.duplicate.value), 1);
                        duplicateBefore = ins.duplicate.value;
                        alikeBefore = namesUnmadeKey(t, ins.duplicate.value);
                    }
                    ins.count = countBefore;
                    ins.duplicateAlike = alikeBefore;
                }
                ins.insert = insertStatement(planned, t, *columns, values, scoped, ins.scoped);
            }
            const bool bound = !ins.columns.error && !ins.values.error && !ins.duplicate.error &&
                               ins.insert.sql == columns->boundInsert;
            boundBy.push_back(bound ? columns.get() : nullptr);
            plan.inserts.push_back(std::move(ins));
        }
        // Runs of lines one statement writes: each costs SQLite a statement
        // of its own (its start, its end and the table's key counter) more
        // than its row.
        for (size_t k = 0; k < plan.inserts.size();) {
            size_t rows = 1;
            if (const ColumnList *list = boundBy[k])
                while (k + rows < plan.inserts.size() && int(rows) < mostRowsTogether() && boundBy[k + rows] == list &&
                       (plan.inserts[k + rows].duplicate.value.isEmpty() || plan.inserts[k + rows].duplicateAlike))
                    ++rows;
            if (rows > 1) {
                Insert &first = plan.inserts[k];
                QVariantList values;
                values.reserve(qsizetype(rows) * first.insert.bound.size());
                // Lines written together are bound only together: their
                // values move there rather than being copied.
                for (size_t r = k; r < k + rows; ++r)
                    values.append(std::move(plan.inserts[r].insert.bound));
                // SQLite reads the rows of an insert's VALUES as a SELECT of
                // them, its own: the text holds nothing of the client's.
                first.together = planned.prepared(t.name, boundBy[k]->rowsInserts[rows], 1, std::move(values),
                                                  boundBy[k]->rowsVerdicts[rows]);
                first.rows = int(rows);
            }
            k += rows;
        }
        plan.updates.reserve(size_t(it.updateCounts[i]));
        for (int n = 0; n < it.updateCounts[i]; ++n, updateAt += 4) {
            Update up;
            up.assignments = checked<QString>([&] { return GuardedWrite::rewritten(it.updates[updateAt]); });
            up.keyWhere = checked<QString>([&] { return GuardedWrite::rewritten(it.updates[updateAt + 1]); });
            up.duplicate = checked<QString>([&] { return GuardedWrite::rewritten(it.updates[updateAt + 2]); });
            plan.updates.push_back(std::move(up));
        }
        plan.deletes.reserve(size_t(it.deleteCounts[i]));
        for (int n = 0; n < it.deleteCounts[i]; ++n, ++deleteAt) {
            Delete del;
            del.where = checked<QString>([&] { return GuardedWrite::rewritten(it.deletes[deleteAt]); });
            if (!del.where.error && !del.where.value.isEmpty())
                del.remove = GuardedWrite::prepared(
                    t.name, QStringLiteral("delete from %1 where (%2)%3").arg(t.name, del.where.value, scope), 0,
                    false);
            plan.deletes.push_back(std::move(del));
        }
    }
    return out;
}

BillPlan BillPlan::make(const QVector<QStringList> &arrays)
{
    BillPlan plan;
    if (arrays.size() < 7 || arrays[0].size() < 10) {
        plan.incomplete = true;
        return plan;
    }
    plan.header = arrays[0];
    plan.target = plan.header[0].trimmed();
    const int tables = plan.header[9].trimmed().toInt();
    Items items;
    plan.shape = checked<bool>([&] {
        if (plan.target == QLatin1String("0")) {
            if (tables != 1)
                throw MethodError(QStringLiteral("参数不完整！"));
        } else if (plan.target == QLatin1String("100")) {
            if (tables < 1 || tables > 2)
                throw MethodError(QStringLiteral("参数不完整！"));
        } else {
            throw MethodError(QStringLiteral("保存类型不正确：%1").arg(plan.target));
        }
        items = Items::from(arrays, tables);
        return true;
    });
    if (plan.shape.error)
        return plan;

    if (plan.target == QLatin1String("100")) {
        QVector<Table> settings{{QStringLiteral("xt_accountset"), QString()}, {QStringLiteral("xt_billconfig"), QString()}};
        settings.resize(items.insertCounts.size());
        plan.details = ItemsPlan::make(std::move(items), settings);
        return plan;
    }

    plan.mode = plan.header[2].trimmed();
    // More new lines than fee rows are refused before any is written.
    plan.tooManyLines = items.insertCounts.value(0) > feeRows();
    if (plan.tooManyLines)
        return plan;
    const AccountSchema::Table &sale = AccountSchema::knownTable(QStringLiteral("ss_sale"));
    if (plan.mode == QLatin1String("1")) {
        const std::shared_ptr<const ColumnList> columns =
            ColumnLists::of(sale, plan.header[5], serverKept(), QString());
        plan.headerColumns = columns->checked;
        RowValues values = rowValues(*columns, plan.header[6]);
        plan.headerValues = values.text;
        bool scoped = false;
        PlannedStatements planned;
        if (!plan.headerColumns.error && !plan.headerValues.error) {
            // Kept for the numbered insert: the other takes the list.
            const std::optional<QVariantList> params = values.parameters;
            plan.headerInsert = insertStatement(planned, sale, *columns, values, false, scoped);
            if (params && !columns->numberedInsert.isEmpty()) {
                QVariantList bound = *params;
                if (columns->opnameAt >= 0)
                    bound.removeAt(columns->opnameAt);
                plan.numberedInsert =
                    planned.prepared(sale.name, columns->numberedInsert, 0, std::move(bound), columns->numberedVerdict);
                plan.sentDepartment = columns->departmentAt >= 0 ? params->at(columns->departmentAt) : QVariant();
                plan.sentDate = columns->billdateAt >= 0 ? params->at(columns->billdateAt) : QVariant();
            }
        }
    } else if (plan.mode == QLatin1String("2") || plan.mode == QLatin1String("0")) {
        plan.assignments = checked<QString>(
            [&] { return plan.mode == QLatin1String("2") ? GuardedWrite::rewritten(plan.header[6]) : QString(); });
        if (!plan.assignments.error && !plan.assignments.value.isEmpty())
            plan.headerUpdate = GuardedWrite::prepared(
                sale.name, QStringLiteral("update ss_sale set %1 where saleid = ?").arg(plan.assignments.value), 0,
                false);
    } else {
        return plan;   // refused in the turn, after what comes before it there
    }
    plan.details = ItemsPlan::make(std::move(items), {{QStringLiteral("ss_saledetail"), QStringLiteral("saleid")}});
    return plan;
}
