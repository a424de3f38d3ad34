#include "BillWriter.h"

#include <sqlite3.h>

#include "AccountDb.h"
#include "AccountSchema.h"
#include "BillPlan.h"
#include "CurrentReadings.h"
#include "DataWriter.h"
#include "GuardedWrite.h"
#include "KeptReads.h"
#include "LatestBill.h"
#include "MethodError.h"
#include "WriteRules.h"

#include <QDateTime>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// What a bill modification must leave as it was.
const QStringList kUnchangeable{"saleid", "billstate", "printqty", "smsqty", "empdate",
                                "empname", "zfdate", "zfname", "opname"};

// The local time of now, to the second. Its text is the same all through a
// second, and the conversion to local time is most of what it costs, so
// each thread makes it once a second.
QString stamp()
{
    thread_local qint64 second = std::numeric_limits<qint64>::min();
    thread_local QString text;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        text = QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        second = now;
    }
    return text;
}

QString stateRefusal(qint64 state)
{
    if (state == 1)
        return QStringLiteral("单据已审核，不能修改！");
    if (state == 2)
        return QStringLiteral("单据已作废，不能修改！");
    return QString();
}

// The fields of a bill that an operator sets only with their own right:
// without it the number is the server's, the department his own and the
// payee himself (or left empty), as bill entry fills them.
struct FieldRight {
    const char *column, *right, *module;
};
const FieldRight kFieldRights[] = {{"billcode", "0101704", "修改单据编号"},
                                   {"departmentname", "0101604", "修改单据中的业务部门"},
                                   {"skrname", "0101504", "修改单据中的收款人"}};

// A modified bill's header as the checks around its update compare it, in
// one read: what must stay (as values), the fields with their own rights
// (as text) and its number (as a value).
struct HeaderState {
    QVariantList unchangeable;
    QStringList fields;
    QString code;
};

HeaderState headerState(SqliteDb &db, qint64 saleId)
{
    // The number twice: a column read as text may no longer read as the value it holds.
    static const QString sql =
        QStringLiteral("select %1, billcode, departmentname, skrname, billcode from ss_sale where saleid = ?")
            .arg(kUnchangeable.join(QLatin1Char(',')));
    SqliteStatement st = db.prepare(sql);
    st.bind(1, saleId);
    HeaderState out;
    if (st.step()) {
        const int n = int(kUnchangeable.size());
        for (int i = 0; i < n; ++i)
            out.unchangeable << st.value(i);
        for (int i = 0; i < 3; ++i)
            out.fields << st.text(n + i);
        out.code = st.value(n + 3).toString();
    }
    return out;
}

// The settings a save reads, in one look-up: when a key repeats, the row
// with the smaller accountsetid wins, as AccountDb::setting reads them.
struct SaveSettings {
    bool allowMinus = false, autoPass = false;
    QString amountDecimals;

    // The keys are compared one by one, as the list would be, without the
    // table SQLite makes for a list.
    static SaveSettings read(SqliteDb &db)
    {
        SqliteStatement st = db.prepare(QStringLiteral(
            "select cfgkey, cfgvalues from xt_accountset "
            "where cfgkey = 'editminus' or cfgkey = 'autopassbill' or cfgkey = 'amtpoint' order by accountsetid desc"));
        QHash<QString, QString> values;
        while (st.step())
            values.insert(st.text(0), st.isNull(1) ? QString() : st.value(1).toString());
        return from(values.value(QStringLiteral("editminus")), values.value(QStringLiteral("autopassbill")),
                    values.value(QStringLiteral("amtpoint")));
    }
    // The same values as columns of another look-up: each key's first row.
    static QString columns()
    {
        QStringList out;
        for (const char *key : {"editminus", "autopassbill", "amtpoint"})
            out << QStringLiteral(
                       "(select cfgvalues from xt_accountset where cfgkey = '%1' order by accountsetid limit 1)")
                       .arg(QLatin1String(key));
        return out.join(QStringLiteral(", "));
    }
    static SaveSettings read(const SqliteStatement &st, int at)
    {
        auto value = [&](int i) { return st.isNull(at + i) ? QString() : st.value(at + i).toString(); };
        return from(value(0), value(1), value(2));
    }

private:
    static SaveSettings from(const QString &editMinus, const QString &autoPassBill, const QString &amtPoint)
    {
        SaveSettings out;
        out.allowMinus = editMinus.trimmed().toInt() != 0;
        out.autoPass = autoPassBill.trimmed().toInt() != 0;
        out.amountDecimals = amtPoint;
        return out;
    }
};

// Which of kFieldRights the operator holds, as StaffInfo::hasRight answers:
// read in one look-up when a save first needs one. Nothing a save writes
// grants or takes a right, so the answers hold for the whole turn.
class FieldRights
{
public:
    explicit FieldRights(const StaffInfo &op) : m_op(op) {}

    QString refusal(SqliteDb &db, int field)
    {
        if (holds(db, field))
            return QString();
        return WriteRules::missingRight(QString::fromUtf8(kFieldRights[field].module), WriteRules::Kind::Update);
    }

private:
    bool holds(SqliteDb &db, int field)
    {
        if (m_op.isAdministrator())
            return true;
        if (!m_read) {
            SqliteStatement st = db.prepare(
                QStringLiteral("select tablecode = ?2, tablecode = ?3, tablecode = ?4 from xt_authoritydetail "
                               "where staffid = ?1 and (tablecode = ?2 or tablecode = ?3 or tablecode = ?4)"));
            st.bind(1, m_op.id);
            for (int f = 0; f < 3; ++f)
                st.bind(f + 2, QString::fromLatin1(kFieldRights[f].right));
            while (st.step())
                for (int f = 0; f < 3; ++f)
                    m_held[f] = m_held[f] || st.integer(f) != 0;
            m_read = true;
        }
        return m_held[field];
    }

    const StaffInfo &m_op;
    bool m_read = false;
    bool m_held[3] = {false, false, false};
};

// A decimal(18,4) column holds numbers below 10^14.
constexpr double kLargestAmount = 1e14;
constexpr int kFeeRows = BillPlan::feeRows();

bool isAmount(const SqliteStatement &st, int i)
{
    const int type = st.storageType(i);
    if (type == SQLITE_NULL || type == SQLITE_INTEGER)
        return type == SQLITE_NULL || std::abs(double(st.integer(i))) < kLargestAmount;
    return type == SQLITE_FLOAT && std::isfinite(st.real(i)) && std::abs(st.real(i)) < kLargestAmount;
}

// The number of the digits text[from .. from + count), -1 unless all are digits.
int digits(QStringView text, qsizetype from, int count)
{
    int out = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return -1;
        out = out * 10 + (text[i].unicode() - '0');
    }
    return out;
}

// The day of text when it is a plain "yyyy-MM-dd" of a year from 1000 on,
// its first ten characters: what bill entry sends and the date parsers take
// as that day. Invalid for any other text, which is left to the parsers.
QDate plainDay(QStringView text)
{
    if (text.size() < 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return {};
    const int y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
    if (y < 1000 || m < 1 || m > 12 || d < 1)
        return {};
    const QDate day(y, m, d);
    return day.isValid() ? day : QDate();
}

// A day in ISO form ("yyyy-MM-dd").
QDate isoDay(const QString &text)
{
    if (text.size() == 10)
        if (const QDate day = plainDay(text); day.isValid())
            return day;
    return QDate::fromString(text, Qt::ISODate);
}

// A plain "HH:mm:ss" of a time of day.
bool plainTime(QStringView text)
{
    if (text.size() != 8 || text[2] != QLatin1Char(':') || text[5] != QLatin1Char(':'))
        return false;
    const int h = digits(text, 0, 2), m = digits(text, 3, 2), s = digits(text, 6, 2);
    return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59;
}

// A stored date or date and time: "yyyy-MM-dd", optionally followed by a time.
bool isDate(const QString &text)
{
    if (text.size() < 10 ||
        (!plainDay(text).isValid() && !QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).isValid()))
        return false;
    if (text.size() == 10)
        return true;
    if (text[10] != QLatin1Char(' ') && text[10] != QLatin1Char('T'))
        return false;
    const QString time = text.mid(11);
    if (plainTime(time))
        return true;
    for (const char *form : {"HH:mm:ss", "HH:mm:ss.zzz", "HH:mm"})
        if (QTime::fromString(time, QLatin1String(form)).isValid())
            return true;
    return false;
}

const QStringList kAmounts{"amt1", "amt2", "amt3", "amt4", "amt5", "amt6", "q_amt1", "q_amt2", "totalamt"};

// What valueRefusal finds of the header: the refusal of its values, else
// its total.
struct HeadValues {
    QString refusal;
    double total = 0;
};

// From a row of st holding kAmounts and then billdate from column at, or
// none (found false).
HeadValues headValues(const SqliteStatement &head, bool found, int at)
{
    if (!found)
        return {QStringLiteral("单据不存在！"), 0};
    for (int i = 0; i < kAmounts.size(); ++i)
        if (!isAmount(head, at + i))
            return {QStringLiteral("单据的【%1】不是有效的金额！").arg(kAmounts[i]), 0};
    const int dateAt = at + int(kAmounts.size());
    if (head.storageType(dateAt) != SQLITE_TEXT || !isDate(head.text(dateAt)))
        return {QStringLiteral("开单日期【%1】不是有效的日期！")
                    .arg(head.isNull(dateAt) ? QString() : head.value(dateAt).toString()),
                0};
    return {QString(), head.isNull(dateAt - 1) ? 0 : head.real(dateAt - 1)};
}

HeadValues headValues(SqliteDb &db, qint64 saleId)
{
    static const QString sql =
        QStringLiteral("select %1, billdate from ss_sale where saleid = ?").arg(kAmounts.join(QLatin1Char(',')));
    SqliteStatement head = db.prepare(sql);
    head.bind(1, saleId);
    const bool found = head.step();
    return headValues(head, found, 0);
}

// Why the bill as saved may not stay: amounts that are no finite numbers
// within the columns' range, a date that is none (head), more lines than
// fee rows or lines that do not add up to the total (within the rounding to
// the account set's decimals that bill entry applies to the total). The
// lines are read in their order, and their readings (CurrentReadings) go
// to readings on the way.
QString valueRefusal(SqliteDb &db, qint64 saleId, const HeadValues &head, const QString &amountDecimals,
                     QHash<int, QVariant> &readings)
{
    if (!head.refusal.isEmpty())
        return head.refusal;
    const double total = head.total;

    static const QStringList numbers{"lastqty", "curqty", "lostqty", "qty", "price", "amt"};
    static const QString sql =
        QStringLiteral("select %1, defaultname from ss_saledetail where saleid = ? order by saledetailid")
            .arg(numbers.join(QLatin1Char(',')));
    SqliteStatement lines = db.prepare(sql);
    lines.bind(1, saleId);
    int count = 0;
    double sum = 0;
    while (lines.step()) {
        if (++count > kFeeRows)
            return QStringLiteral("单据明细不能超过%1行！").arg(kFeeRows);
        for (int i = 0; i < numbers.size(); ++i)
            if (!isAmount(lines, i))
                return QStringLiteral("单据明细的【%1】不是有效的数字！").arg(numbers[i]);
        sum += lines.isNull(5) ? 0 : lines.real(5);
        CurrentReadings::addLine(readings, lines.text(6), lines.value(1));
    }
    // A bill of no lines at all (every fee row hidden) has nothing to add up.
    if (count == 0)
        return QString();
    bool ok = false;
    const int decimals = amountDecimals.trimmed().toInt(&ok);
    const double rounding = ok && decimals >= 0 && decimals <= 4 ? 0.5 * std::pow(10.0, -decimals) : 0;
    if (std::abs(sum - total) > rounding + 1e-6 * qMax(1.0, std::abs(total)))
        return QStringLiteral("单据明细的金额合计【%1】与总金额【%2】不符！")
            .arg(QString::number(sum, 'g', 15), QString::number(total, 'g', 15));
    return QString();
}

// Numbers of up to 15 digits count; longer ones are no part of a sequence.
constexpr qint64 kLargestNumber = 999999999999999;

struct Numbering {
    QString counter;   // table.column
    QString prefix;
    qint64 next = 1;
    int width = 1;
    // The number the prefix's counter held when read, if it held one.
    std::optional<qint64> counted;

    QString code() const { return prefix + QString::number(next).rightJustified(width, QLatin1Char('0')); }
    // Whether storing the code in a bill's header moves the counter to next
    // by itself: the header's trigger moves a counter the prefix has, held
    // below the code's number of 1 to 15 digits, to that number
    // (AccountSchema). Nothing else writes the counters in the turn.
    bool movedByStoring() const
    {
        const qsizetype digits = code().size() - prefix.size();
        return counted && *counted < next && digits >= 1 && digits <= 15;
    }
};

// A numbering rule of xt_billconfig.
struct NumberingRule {
    QString mark, codeType, separator, startNo;
    bool withSeparator = false, perDepartment = false;

    // Without a rule bills are numbered by day, other records by a plain sequence.
    explicit NumberingRule(const QString &table)
    {
        const bool bills = table.compare(QLatin1String("ss_sale"), Qt::CaseInsensitive) == 0;
        codeType = bills ? QStringLiteral("年月日") : QStringLiteral("自定义");
        startNo = bills ? QStringLiteral("0001") : QStringLiteral("001");
    }
    // The rule of st's row, whose billmark, codetype, separator, startno,
    // dateseparator and departmentlimit are from column at.
    void read(const SqliteStatement &st, int at)
    {
        mark = st.text(at).trimmed();
        codeType = st.text(at + 1).trimmed();
        separator = st.text(at + 2).trimmed();
        startNo = st.text(at + 3).trimmed();
        withSeparator = st.integer(at + 4) != 0;
        perDepartment = st.integer(at + 5) != 0;
    }
};

// The columns of a rule, for a select of xt_billconfig.
const char *const kRuleColumns = "billmark, codetype, separator, startno, dateseparator, departmentlimit";

// What a save reads of its numbering with a bill's header, the department
// named by department (an SQL expression): the rule's id and columns as r,
// then the department's mark where the rule numbers per department. The
// rule is joined on the table ?2 names.
QString numberingColumns(const QString &department)
{
    return QStringLiteral("r.billconfigid, r.%1, case when r.departmentlimit is not null and r.departmentlimit <> 0 "
                          "and %2 <> '' then (select ifnull(billmark, '') from aa_department where name = %2 order "
                          "by departmentid limit 1) end")
        .arg(QString::fromLatin1(kRuleColumns).replace(QStringLiteral(", "), QStringLiteral(", r.")), department);
}
const char *const kRuleJoin = "left join xt_billconfig r on r.billconfigid = (select billconfigid from xt_billconfig "
                              "where lower(tablename) = lower(?2) order by billconfigid limit 1)";

NumberingRule ruleOf(SqliteDb &db, const QString &table)
{
    NumberingRule out(table);
    static const QString sql = QStringLiteral("select %1 from xt_billconfig where lower(tablename) = lower(?) "
                                              "order by billconfigid limit 1")
                                   .arg(QLatin1String(kRuleColumns));
    SqliteStatement rule = db.prepare(sql);
    rule.bind(1, table);
    if (rule.step())
        out.read(rule, 0);
    return out;
}

// The department's mark, where the rule numbers per department.
QString departmentMark(SqliteDb &db, const QString &department)
{
    return db
        .scalar(QStringLiteral(
                    "select ifnull(billmark, '') from aa_department where name = ? order by departmentid limit 1"),
                {department})
        .toString()
        .trimmed();
}

// The last number given under each prefix is kept in xt_codecounter, so a
// number costs a few indexed lookups however many codes are on file. A prefix
// without a counter yet starts after the highest number of the codes with it.
// The number found may still be held by a code written by hand (skipTaken).
// markOfDepartment, when given, is departmentMark(db, department) read
// before.
Numbering counted(SqliteDb &db, const QString &table, const QString &column, const QString &department,
                  const QDate &day, const NumberingRule &rule, const QString *markOfDepartment)
{
    QString mark = rule.mark;
    if (rule.perDepartment && !department.isEmpty())
        mark += markOfDepartment ? *markOfDepartment : departmentMark(db, department);
    const QString date = BillWriter::datePart(rule.codeType, day, rule.separator, rule.withSeparator);

    Numbering n;
    n.counter = table.toLower() + QLatin1Char('.') + column.toLower();
    n.prefix = date.isEmpty() ? mark + rule.separator : mark + rule.separator + date + rule.separator;
    bool ok = false;
    const qint64 start = rule.startNo.toLongLong(&ok);
    n.width = qMax(1, int(rule.startNo.size()));
    n.next = ok && start > 0 ? start : 1;

    const QVariant last = db.scalar(
        QStringLiteral("select lastno from xt_codecounter where counter = ? and prefix = ?"), {n.counter, n.prefix});
    if (!last.isNull()) {
        n.next = qMax(n.next, qMin(last.toLongLong(), kLargestNumber) + 1);
        if (last.typeId() == QMetaType::LongLong)
            n.counted = last.toLongLong();
    } else {
        // Digits sort below ':', so the range holds every code of the prefix
        // with a number and the index on the column serves it.
        SqliteStatement st = db.prepare(
            QStringLiteral("select %1 from %2 where %1 >= ? and %1 < ? and substr(%1, 1, ?) = ?").arg(column, table));
        st.bindAll({n.prefix, n.prefix + QLatin1Char(':'), int(n.prefix.size()), n.prefix});
        while (st.step()) {
            const QString rest = st.text(0).mid(n.prefix.size());
            bool digits = !rest.isEmpty() && rest.size() <= 15;
            for (const QChar c : rest)
                digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (digits)
                n.next = qMax(n.next, rest.toLongLong() + 1);
        }
    }
    return n;
}

// A code written by hand may hold the number already: the first free one from n.
void skipTaken(SqliteDb &db, const QString &table, const QString &column, Numbering &n)
{
    // Made once for the table and column a thread numbers in turn, so the
    // kept statement is found by where its text stands.
    thread_local struct {
        QString table, column, sql;
    } made;
    if (made.sql.isEmpty() || made.table != table || made.column != column)
        made = {table, column, QStringLiteral("select 1 from %1 where %2 = ? limit 1").arg(table, column)};
    SqliteStatement taken = db.prepare(made.sql);
    for (;;) {
        taken.bind(1, n.code());
        const bool used = taken.step();
        sqlite3_reset(taken.handle());
        if (!used)
            break;
        ++n.next;
    }
}

Numbering numbering(SqliteDb &db, const QString &table, const QString &column, const QString &department,
                    const QDate &day)
{
    Numbering n = counted(db, table, column, department, day, ruleOf(db, table), nullptr);
    skipTaken(db, table, column, n);
    return n;
}

// The number n is given: the counter of its prefix goes to it.
void keepCounter(SqliteDb &db, const Numbering &n)
{
    SqliteStatement st =
        db.prepare(QStringLiteral("insert into xt_codecounter (counter, prefix, lastno) values (?, ?, ?) "
                                  "on conflict(counter, prefix) do update set lastno = excluded.lastno"));
    st.bindAll({n.counter, n.prefix, n.next});
    st.run();
}

} // namespace

QString BillWriter::administratorOnly()
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->员工资料中增加管理员权限！");
}

void BillWriter::log(SqliteDb &db, int flag, qint64 billId, const QString &billCode, const QString &opName,
                     const QString &content)
{
    SqliteStatement st = db.prepare(QStringLiteral(
        "insert into xt_log (billid, logflag, opname, opdate, billcode, opcontent) values (?, ?, ?, ?, ?, ?)"));
    st.bindAll({billId, flag, opName, stamp(), billCode, content});
    st.run();
}

BillWriter::Result BillWriter::edit(BillPlan &plan, GuardedWrite &w)
{
    if (plan.incomplete)
        return {QStringLiteral("参数不完整！"), 0, QString()};
    const QStringList &header = plan.header;
    try {
        plan.shape.get();
        if (plan.target == QLatin1String("0"))
            return saveBill(plan, w);
        return saveSettings(plan, w);
    } catch (const MethodError &e) {
        return {e.message(), plan.target == QLatin1String("0") ? header[3].trimmed().toLongLong() : 0,
                plan.target == QLatin1String("0") ? header[8].trimmed() : QString()};
    } catch (const SqliteError &e) {
        return failed(plan, e);
    }
}

BillWriter::Result BillWriter::failed(const BillPlan &plan, const SqliteError &e)
{
    if (plan.incomplete)
        return {QStringLiteral("参数不完整！"), 0, QString()};
    return {QStringLiteral("保存失败：%1").arg(e.message()), plan.header[3].trimmed().toLongLong(), plan.header[8].trimmed()};
}

void BillWriter::writeDetails(GuardedWrite &w, const QVector<QStringList> &arrays, const QVector<Target> &tables)
{
    QVector<BillPlan::Table> known;
    for (const Target &t : tables)
        known.append({t.table, t.scopeColumn});
    BillPlan::ItemsPlan plan = BillPlan::ItemsPlan::make(
        BillPlan::Items::from(QVector<QStringList>{QStringList()} + arrays, int(tables.size())), known);
    writeItems(w, plan, tables);
}

void BillWriter::writeItems(GuardedWrite &w, BillPlan::ItemsPlan &plan, const QVector<Target> &tables)
{
    const BillPlan::Items &items = plan.items;
    int insertAt = 0, updateAt = 0;
    for (int i = 0; i < tables.size(); ++i) {
        const Target &target = tables[i];
        BillPlan::ItemsPlan::PerTable &planned = plan.tables[size_t(i)];
        const AccountSchema::Table &t = *planned.table.get();
        const bool scoped = !target.scopeColumn.isEmpty();
        const QString scope = scoped ? QStringLiteral(" and %1 = ?").arg(target.scopeColumn) : QString();
        const QVariantList scopeParams = scoped ? QVariantList{target.scopeId} : QVariantList{};

        // A duplicate test that names a key no insert gives is answered
        // alike for every line (bill entry sends "saledetailid=0" with each):
        // a client's insert may not name the key, new keys are above every
        // key the table ever held, and no other write comes while this one
        // holds the turn.
        QHash<QString, qint64> unmadeKeys;
        for (size_t k = 0; k < planned.inserts.size();) {
            BillPlan::ItemsPlan::Insert &ins = planned.inserts[k];
            // Lines written together are checked first, each as before its own insert.
            for (int r = 0; r < ins.rows; ++r) {
                BillPlan::ItemsPlan::Insert &line = planned.inserts[k + size_t(r)];
                line.columns.get();
                line.values.get();
                const QString &duplicate = line.duplicate.get();
                if (duplicate.isEmpty())
                    continue;
                qint64 found = 0;
                if (const auto known = unmadeKeys.constFind(duplicate); known != unmadeKeys.constEnd())
                    found = *known;
                else if (line.duplicateAlike)
                    found = *unmadeKeys.insert(duplicate, w.count(line.count));
                else
                    found = w.count(line.count);
                if (found > 0)
                    throw MethodError(DataWriter::duplicateMessage(items.inserts[insertAt + 5 * r + 3],
                                                                   items.inserts[insertAt + 5 * r + 2]));
            }
            w.run(ins.rows > 1 ? ins.together : ins.insert, ins.scoped ? scopeParams : QVariantList{});
            if (scoped && !ins.scoped) {
                SqliteStatement st = w.db().prepare(QStringLiteral("update %1 set %2 = ? where rowid = ?").arg(t.name, target.scopeColumn));
                st.bindAll({target.scopeId, w.db().lastInsertId()});
                st.run();
            }
            insertAt += 5 * ins.rows;
            k += size_t(ins.rows);
        }
        for (const BillPlan::ItemsPlan::Update &up : planned.updates) {
            const QString &assignments = up.assignments.get();
            const QString &keyWhere = up.keyWhere.get();
            const QString &duplicate = up.duplicate.get();
            const int at = updateAt;
            updateAt += 4;
            if (keyWhere.isEmpty())
                throw MethodError(QStringLiteral("缺少修改条件！"));
            // A changed row none of whose changes reached the client's list changes nothing.
            if (assignments.isEmpty())
                continue;
            if (!duplicate.isEmpty() &&
                w.count(t.name, QStringLiteral("(%1) and not (%2)").arg(duplicate, keyWhere)) > 0)
                throw MethodError(DataWriter::duplicateMessage(QString(), items.updates[at + 2]));
            const QVector<qint64> before = scoped ? w.keys(t.name, t.key, keyWhere + scope, scopeParams) : QVector<qint64>{};
            if (target.asLoaded && before.isEmpty())
                throw MethodError(changedSinceLoaded());
            w.run(t.name, QStringLiteral("update %1 set %2 where (%3)%4").arg(t.name, assignments, keyWhere, scope), scopeParams);
            if (scoped) {
                // A line stays with its bill and keeps its key.
                for (qint64 key : before) {
                    const qint64 still = w.db().scalar(QStringLiteral("select count(*) from %1 where %2 = ? and %3 = ?").arg(t.name, t.key, target.scopeColumn),
                                                       {key, target.scopeId}).toLongLong();
                    if (still != 1)
                        throw MethodError(QStringLiteral("字段不允许修改：%1").arg(target.scopeColumn));
                }
            }
        }
        for (BillPlan::ItemsPlan::Delete &del : planned.deletes) {
            if (del.where.get().isEmpty())
                throw MethodError(QStringLiteral("缺少删除条件！"));
            w.run(del.remove, scopeParams);
            if (target.asLoaded && w.db().changes() == 0)
                throw MethodError(changedSinceLoaded());
        }
    }
}

namespace {

// What a new bill is numbered by, known before its row is stored: its
// department and day as the row will hold them, its numbering rule, the
// department's mark and the settings.
struct SentNumbering {
    NumberingRule rule{QStringLiteral("ss_sale")};
    std::optional<QString> markOfDepartment;
    SaveSettings settings;
};
struct SentHeader {
    QString department;
    QDate day;
    SentNumbering numbering;
};

// A bill the server numbers can go in numbered (BillPlan::numberedInsert)
// where its values tell the stored department and date for certain: a
// department sent as a text (a text column keeps it as it is) or none, and a
// date sent as a text that begins with a plain day (which no number's
// literal does, so the date column keeps it as text) or none. Any other
// bill is stored first and numbered from its row as stored.
std::optional<SentHeader> sentHeader(SqliteDb &db, const BillPlan &plan)
{
    if (plan.numberedInsert.sql.isEmpty() || !plan.header[8].trimmed().isEmpty())
        return std::nullopt;
    SentHeader out;
    bool departmentIsText = false;
    if (plan.sentDepartment.typeId() == QMetaType::QString) {
        out.department = plan.sentDepartment.toString();
        // Stored as its UTF-8, which gives back these very characters.
        if (!out.department.isValidUtf16())
            return std::nullopt;
        departmentIsText = true;
    } else if (!plan.sentDepartment.isNull()) {
        return std::nullopt;
    }
    if (plan.sentDate.typeId() == QMetaType::QString) {
        out.day = plainDay(plan.sentDate.toString());
        if (!out.day.isValid())
            return std::nullopt;
    } else if (!plan.sentDate.isNull()) {
        return std::nullopt;
    } else {
        out.day = QDate::currentDate();
    }
    // The same for every bill of the department until a rule, a department
    // or a setting changes.
    const QString key = departmentIsText ? QLatin1Char('t') + out.department : QStringLiteral("n");
    out.numbering = KeptReads::keptOrRead<SentNumbering>(db.keptReads(), KeptReads::Numbering, key, [&] {
        enum { kRuleId, kRuleAt, kDepartmentMark = kRuleAt + 6, kSettings };
        static const QString read =
            QStringLiteral("select %1, %2 from (select 1) %3")
                .arg(numberingColumns(QStringLiteral("?1")), SaveSettings::columns(), QLatin1String(kRuleJoin));
        SqliteStatement st = db.prepare(read);
        st.bind(1, departmentIsText ? QVariant(out.department) : QVariant());
        st.bind(2, QStringLiteral("ss_sale"));
        st.step();
        SentNumbering n;
        if (!st.isNull(kRuleId))
            n.rule.read(st, kRuleAt);
        if (n.rule.perDepartment && !out.department.isEmpty() && departmentIsText)
            n.markOfDepartment = st.value(kDepartmentMark).toString().trimmed();
        n.settings = SaveSettings::read(st, kSettings);
        return n;
    });
    return out;
}

}   // namespace

BillWriter::Result BillWriter::saveBill(BillPlan &plan, GuardedWrite &w)
{
    const QStringList &header = plan.header;
    const QString &mode = plan.mode;
    // More new lines than fee rows are refused before any is written.
    if (plan.tooManyLines)
        return {QStringLiteral("单据明细不能超过%1行！").arg(kFeeRows), header[3].trimmed().toLongLong(), header[8].trimmed()};
    SqliteDb &db = w.db();
    // A new bill's are read with its header: nothing the save writes before
    // that is a setting.
    SaveSettings settings;
    if (mode != QLatin1String("1"))
        settings = SaveSettings::read(db);
    FieldRights rights(m_op);
    qint64 saleId = 0;
    QString billCode;
    QString content;
    // What a modification may change of the customers' records.
    std::optional<LatestBill> latestBefore;
    // A new bill's header values, read with the rest of its header.
    std::optional<HeadValues> head;
    LatestBill::NewBill added;

    if (mode == QLatin1String("1")) {
        plan.headerColumns.get();
        plan.headerValues.get();
        const QString table = QStringLiteral("ss_sale"), column = QStringLiteral("billcode");
        std::optional<Numbering> numbered;
        const std::optional<SentHeader> sent = sentHeader(db, plan);
        if (sent) {
            const SentNumbering &n = sent->numbering;
            numbered = counted(db, table, column, sent->department, sent->day, n.rule,
                               n.markOfDepartment ? &*n.markOfDepartment : nullptr);
            // The number goes to the bill where no code holds it yet, as
            // skipTaken finds it; the header's trigger moves the counter to it.
            skipTaken(db, table, column, *numbered);
            const bool autoPass = sent->numbering.settings.autoPass;
            w.run(plan.numberedInsert, {numbered->code(), autoPass ? 1 : 0, autoPass ? QVariant(stamp()) : QVariant(),
                                        autoPass ? QVariant(m_op.name) : QVariant(), m_op.name});
        } else {
            w.run(plan.headerInsert);
        }
        const bool numberedAtInsert = numbered.has_value();
        saleId = db.lastInsertId();

        // The stored header, read once for all of the save that needs it:
        // after the update below, which sets the server's columns alone,
        // nothing in the turn writes a bill's header (the lines' statements
        // change their own table only), nor the numbering rules, the
        // departments or the settings read with it.
        enum {
            kDepartment,
            kBillCode,
            kPayee,
            kCustomer,
            kAmountsAt,
            kBillDate = kAmountsAt + 9,
            kDateText,   // billdate again: a column read as text may no longer tell its storage
            kDay,
            kRuleId,
            kRuleAt,
            kDepartmentMark = kRuleAt + 6,
            kSettings,
        };
        static const QString headColumns =
            QStringLiteral("s.departmentname, s.billcode, s.skrname, s.companyno, %1, s.billdate, s.billdate, %2")
                .arg(QStringLiteral("s.") + kAmounts.join(QStringLiteral(", s.")), LatestBill::day(QStringLiteral("s")));
        static const QString read =
            QStringLiteral("select %1, %2, %3 from ss_sale s %4 where s.saleid = ?1")
                .arg(headColumns, numberingColumns(QStringLiteral("s.departmentname")), SaveSettings::columns(),
                     QLatin1String(kRuleJoin));
        // A bill numbered as it went in had its rule and settings read before.
        static const QString readHead = QStringLiteral("select %1 from ss_sale s where s.saleid = ?1").arg(headColumns);
        QString department;
        QDate day;
        QStringList fields;
        NumberingRule rule(table);
        std::optional<QString> markOfDepartment;
        bool found = false;
        {
            SqliteStatement st = db.prepare(numberedAtInsert ? readHead : read);
            st.bind(1, saleId);
            if (!numberedAtInsert)
                st.bind(2, table);
            found = st.step();
            const bool departmentIsText = st.storageType(kDepartment) == SQLITE_TEXT;
            department = st.text(kDepartment);
            day = isoDay(st.text(kDateText).left(10));
            // In the order of kFieldRights, as a modification reads them.
            if (found)
                fields = QStringList{st.text(kBillCode), department, st.text(kPayee)};
            head = headValues(st, found, kAmountsAt);
            added.customer = st.value(kCustomer).toString();
            added.day = st.value(kDay).toString();
            if (numberedAtInsert)
                settings = sent->numbering.settings;
            else
                settings = found ? SaveSettings::read(st, kSettings) : SaveSettings::read(db);
            if (found && !numberedAtInsert) {
                if (!st.isNull(kRuleId))
                    rule.read(st, kRuleAt);
                // The mark was looked up by the stored name; that is the
                // look-up by the name as read only for a text that reads
                // back to its very bytes.
                const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), kDepartment));
                if (rule.perDepartment && !department.isEmpty() && departmentIsText &&
                    department.toUtf8() ==
                        QByteArray::fromRawData(bytes, sqlite3_column_bytes(st.handle(), kDepartment)))
                    markOfDepartment = st.value(kDepartmentMark).toString().trimmed();
            }
        }
        if (!day.isValid())
            day = QDate::currentDate();
        billCode = header[8].trimmed();
        if (!billCode.isEmpty())
            if (const QString refusal = rights.refusal(db, 0); !refusal.isEmpty())
                throw MethodError(refusal);
        // A department or payee other than bill entry's default is chosen.
        const QString defaults[] = {QString(), m_op.department, m_op.name};
        for (int f : {1, 2})
            if (!fields.value(f).isEmpty() && fields.value(f) != defaults[f])
                if (const QString refusal = rights.refusal(db, f); !refusal.isEmpty())
                    throw MethodError(refusal);
        if (numberedAtInsert) {
            // Numbered as it went in.
        } else if (billCode.isEmpty()) {
            numbered = counted(db, table, column, department, day, found ? rule : ruleOf(db, table),
                               markOfDepartment ? &*markOfDepartment : nullptr);
        } else if (db.scalar(QStringLiteral("select count(*) from ss_sale where billcode = ?"), {billCode})
                       .toLongLong() > 0) {
            throw MethodError(QStringLiteral("单据编号【%1】已存在！").arg(billCode));
        }

        const bool autoPass = settings.autoPass;
        // The bill is the logged-in operator's, whatever name the request carries.
        auto update = [&](bool whileFree) {
            SqliteStatement up = db.prepare(
                whileFree
                    ? QStringLiteral("update ss_sale set billcode = ?1, billstate = ?2, printqty = 0, smsqty = 0, "
                                     "opname = ?3, empdate = ?4, empname = ?5, zfdate = null, zfname = null "
                                     "where saleid = ?6 and not exists (select 1 from ss_sale where billcode = ?1)")
                    : QStringLiteral(
                          "update ss_sale set billcode = ?, billstate = ?, printqty = 0, smsqty = 0, opname = ?, "
                          "empdate = ?, empname = ?, zfdate = null, zfname = null where saleid = ?"));
            up.bindAll({numbered ? numbered->code() : billCode, autoPass ? 1 : 0, m_op.name,
                        autoPass ? QVariant(stamp()) : QVariant(), autoPass ? QVariant(m_op.name) : QVariant(),
                        saleId});
            up.run();
        };
        if (numbered) {
            // The number goes to the bill only where no code holds it yet,
            // what skipTaken would look up first; where one does (or the
            // header is gone) it goes as takeCode finds it. The counter
            // moves to the number given either way: the header's trigger
            // moves it no further than that, and where the code's storing
            // moved it there already it is not written again. A bill
            // numbered as it went in holds its number already.
            bool stored = numberedAtInsert;
            if (!numberedAtInsert) {
                update(true);
                stored = db.changes() == 1;
                if (!stored) {
                    skipTaken(db, table, column, *numbered);
                    update(false);
                    stored = db.changes() == 1;
                }
            }
            if (!stored || !numbered->movedByStoring())
                keepCounter(db, *numbered);
            billCode = numbered->code();
        } else {
            update(false);
        }
        content = QStringLiteral("新增单据");
    } else if (mode == QLatin1String("2") || mode == QLatin1String("0")) {
        bool ok = false;
        saleId = header[3].trimmed().toLongLong(&ok);
        SqliteStatement st = db.prepare(QStringLiteral("select billstate, billcode from ss_sale where saleid = ?"));
        st.bind(1, saleId);
        if (!ok || saleId <= 0 || !st.step())
            throw MethodError(QStringLiteral("单据不存在！"));
        const QString refusal = stateRefusal(st.integer(0));
        if (!refusal.isEmpty())
            throw MethodError(refusal);
        billCode = st.text(1);
        latestBefore.emplace(db, saleId);

        const QString &assignments = plan.assignments.get();
        if (!assignments.isEmpty()) {
            const HeaderState before = headerState(db, saleId);
            w.run(plan.headerUpdate, {saleId});
            const HeaderState after = headerState(db, saleId);
            for (int i = 0; i < kUnchangeable.size(); ++i)
                if (after.unchangeable.value(i) != before.unchangeable.value(i))
                    throw MethodError(QStringLiteral("字段不允许修改：%1").arg(kUnchangeable[i]));
            for (int f = 0; f < after.fields.size(); ++f)
                if (after.fields[f] != before.fields.value(f))
                    if (const QString refusal = rights.refusal(db, f); !refusal.isEmpty())
                        throw MethodError(refusal);
            const QString changed = after.code.trimmed();
            if (changed.isEmpty())
                throw MethodError(QStringLiteral("单据编号不能为空！"));
            if (changed != billCode &&
                db.scalar(QStringLiteral("select count(*) from ss_sale where billcode = ? and saleid <> ?"), {changed, saleId}).toLongLong() > 0)
                throw MethodError(QStringLiteral("单据编号【%1】已存在！").arg(changed));
            billCode = changed;
        }
        content = QStringLiteral("修改单据");
    } else {
        throw MethodError(QStringLiteral("保存方式不正确：%1").arg(mode));
    }

    writeItems(w, plan.details, {Target{QStringLiteral("ss_saledetail"), QStringLiteral("saleid"), saleId, true}});

    if (!head)
        head = headValues(db, saleId);
    if (const QString refusal = valueRefusal(db, saleId, *head, settings.amountDecimals, added.readings);
        !refusal.isEmpty())
        throw MethodError(refusal);
    // The total as valueRefusal found it: no number but null or one.
    if (!settings.allowMinus && head->total < 0)
        throw MethodError(QStringLiteral("总金额不能为负！"));
    if (mode == QLatin1String("1")) {
        added.saleId = saleId;
        LatestBill::billAdded(db, added);
    } else {
        latestBefore->follow(db);
    }
    log(db, 1, saleId, billCode, m_op.name, content);
    w.commit();
    return {QString(), saleId, billCode};
}

BillWriter::Result BillWriter::saveSettings(BillPlan &plan, GuardedWrite &w)
{
    if (!m_op.isAdministrator())
        throw MethodError(administratorOnly());
    QVector<Target> tables{Target{QStringLiteral("xt_accountset"), QString(), 0},
                           Target{QStringLiteral("xt_billconfig"), QString(), 0}};
    tables.resize(plan.details.items.insertCounts.size());
    writeItems(w, plan.details, tables);
    if (!plan.details.items.empty())
        log(w.db(), 2, 0, QString(), m_op.name, QStringLiteral("修改系统设置"));
    w.commit();
    return {QString(), 0, QString()};
}

QString BillWriter::datePart(const QString &codeType, const QDate &day, const QString &separator, bool withSeparator)
{
    const QString s = withSeparator ? separator : QString();
    QString y, m, d;
    if (day.isValid() && day.year() >= 1000 && day.year() <= 9999) {
        // As "yyyy", "MM" and "dd" write a day of these years.
        y = QString::number(day.year());
        m = QString::number(day.month()).rightJustified(2, QLatin1Char('0'));
        d = QString::number(day.day()).rightJustified(2, QLatin1Char('0'));
    } else {
        y = day.toString(QStringLiteral("yyyy"));
        m = day.toString(QStringLiteral("MM"));
        d = day.toString(QStringLiteral("dd"));
    }
    if (codeType == QStringLiteral("年"))
        return y;
    if (codeType == QStringLiteral("年月"))
        return y + s + m;
    if (codeType == QStringLiteral("月年"))
        return m + s + y;
    if (codeType == QStringLiteral("年月日"))
        return y + s + m + s + d;
    if (codeType == QStringLiteral("月日年"))
        return m + s + d + s + y;
    return QString();
}

QString BillWriter::nextBillCode(SqliteDb &db, const QString &department, const QDate &day)
{
    return nextCode(db, QStringLiteral("ss_sale"), QStringLiteral("billcode"), department, day);
}

QString BillWriter::nextCode(SqliteDb &db, const QString &table, const QString &column, const QString &department,
                             const QDate &day)
{
    return numbering(db, table, column, department, day).code();
}

QString BillWriter::takeCode(SqliteDb &db, const QString &table, const QString &column, const QString &department,
                             const QDate &day)
{
    const Numbering n = numbering(db, table, column, department, day);
    keepCounter(db, n);
    return n.code();
}
