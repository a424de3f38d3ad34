// The remote methods around bills: saving, printing, state changes, reports.
#include "ServerMethods.h"

#include "AccountDb.h"
#include "BillWriter.h"
#include "DataReader.h"
#include "GuardedWrite.h"
#include "LatestBill.h"
#include "MethodError.h"
#include "MethodParams.h"
#include "SqlGuard.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <optional>

using namespace methodparams;

// Serves the bill calls of signed-in operators: saving, print data, state changes and reports on
// the call's account set. Parameters come as lists of texts, and their lengths and numbers are
// checked before they are used. Saves are planned first and then run through the account set's
// shared saving turn, while state changes and print counts open a write transaction on its writer
// connection. Print rows are left in m_system under the user's name, whereas a report's JSON is
// returned directly. Refusals an operator may meet in normal work mostly come back as the first
// text of the reply, and malformed requests throw MethodError.
void ServerMethods::addBillMethods()
{
    add(QStringLiteral("AA_EditBill"), Access::Operator, &ServerMethods::editBill);
    add(QStringLiteral("PR_Print"), Access::Operator, &ServerMethods::printBill);
    // Besides deleting, this entry audits, voids and reverses both; billState tells them apart by
    // its parameters.
    add(QStringLiteral("AA_NoPassDelBill"), Access::Operator, &ServerMethods::billState);
    // Registered as a table because allReport returns ready JSON bytes, not a QJsonValue.
    addTable(QStringLiteral("RE_AllReport"), Access::Operator, &ServerMethods::allReport);
}

StaffInfo ServerMethods::currentOperator(const Call &call)
{
    // Reads on the writer connection. Code inside a saving turn must use the other overload with
    // the turn's own connection instead.
    return currentOperator(call, currentDb(call).writer());
}

// Loads the staff member of the call's session from db. The caller picks the connection, so
// editBill gets the operator as its transaction sees him.
StaffInfo ServerMethods::currentOperator(const Call &call, SqliteDb &db)
{
    const StaffInfo op = StaffInfo::load(db, call.state.staffId);
    // An id of 0 or less means no staff row stands behind the session. Callers can therefore use
    // the result without testing it again.
    if (op.id <= 0)
        throw MethodError(QStringLiteral("请先登录！"));
    return op;
}

// Plans the save outside the transaction, then checks rights and writes inside it. The reply has
// three texts: error (empty on success), sale id and bill code.
QJsonValue ServerMethods::editBill(Call &call)
{
    // List 0 is the header. Lists 1, 3 and 5 count the inserts, updates and deletes per table, and
    // 2, 4 and 6 hold their texts: 5 to an insert, 4 to an update, 1 to a delete. One table with
    // an insert count of 2 thus needs 10 texts in list 2.
    QVector<QStringList> arrays;
    for (int i = 0; i < 7; ++i)
        arrays << texts(call.params, i);
    AccountDb &db = currentDb(call);
    // Made ready before the turn: a save holds the account set's saving
    // connection for its part of the transaction alone, so operators saving
    // side by side wait for each other's statements only and share their
    // commit (SaveGroup).
    BillPlan plan = BillPlan::make(arrays);
    QStringList answer;
    // Set when the database fails the save, whether run() returns the error or throws it. A
    // MethodError is not caught here and goes on to the caller.
    std::optional<SqliteError> notStored;
    try {
        notStored = db.saves().run([&](SqliteDb &tx) {
            GuardedWrite w(tx, GuardedWrite::Scope::Savepoint);
            // The operator, his rights and the bill he changes are read in
            // the transaction, so no other write comes between them and the save.
            const StaffInfo op = currentOperator(call, tx);
            // Must come before edit(), which is given the writer w and would already change rows.
            if (const QString refusal = billEditRefusal(tx, op, arrays[0]); !refusal.isEmpty()) {
                // The id and code the client sent go back in the places a finished save uses, so
                // the reply keeps its shape.
                answer = {refusal, arrays[0].value(3).trimmed(), arrays[0].value(8).trimmed()};
                return false;
            }
            const BillWriter::Result r = BillWriter(db, op).edit(plan, w);
            answer = {r.error, QString::number(r.saleId), r.billCode};
            return w.committed();
        });
    } catch (const SqliteError &e) {
        notStored = e;
    }
    // The lambda may already have put a success into answer when the storing fails afterwards, so
    // the answer is made anew from the plan.
    if (notStored) {
        const BillWriter::Result r = BillWriter::failed(plan, *notStored);
        answer = {r.error, QString::number(r.saleId), r.billCode};
    }
    return reply(answer);
}

// Reads either the header (part 0) or the lines (part 1) of one bill, parks the rows for the user
// to fetch, and replies with an empty error and the row count.
QJsonValue ServerMethods::printBill(Call &call)
{
    const QStringList r = texts(call.params, 0);
    if (r.size() < 6)
        throw MethodError(QStringLiteral("参数不完整！"));
    AccountDb &db = currentDb(call);
    const StaffInfo op = currentOperator(call);
    // Bill entry prints with its 打印 right, the bill query with its own;
    // the request does not tell which window asks, so either will do. A
    // refused print reads, counts and logs nothing, and leaves no rows of an
    // earlier request to be fetched in its place.
    if (!op.hasRight(db.writer(), QStringLiteral("0100611")) && !op.hasRight(db.writer(), QStringLiteral("0100711"))) {
        m_system.setPreparedRows(call.userName, QByteArray());
        throw MethodError(
            QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->单据查询中添加【打印】权限！"));
    }
    const QString part = r[2].trimmed();
    bool ok = false;
    // Only the parsed number goes into the SQL below, not the text that was sent.
    const qint64 saleId = r[3].trimmed().toLongLong(&ok);
    if (!ok)
        throw MethodError(QStringLiteral("参数格式不正确！"));
    // The client's condition passes the guard's rewriter first. The brackets added next keep an
    // "or" inside it from escaping the saleid test.
    const QString where = GuardedWrite::rewritten(r[4]);
    const QString extra = where.isEmpty() ? QString() : QStringLiteral(" and (%1)").arg(where);

    QString sql;
    if (part == QLatin1String("0")) {
        sql = QStringLiteral("select a.* from v_ss_sale a where a.saleid = %1%2").arg(saleId).arg(extra);
    } else if (part == QLatin1String("1")) {
        // Lines of no amount are left off the receipt unless the account set prints them.
        const bool printZero = db.setting(QStringLiteral("printzero")).trimmed().toInt() != 0;
        const bool byPrintNo = db.setting(QStringLiteral("defineprintno")).trimmed().toInt() != 0;
        // The last three places are filled by one arg() call, so a "%2" within the client's
        // condition is not taken for a place marker.
        sql = QStringLiteral("select a.* from ss_saledetail a where a.saleid = %1%2%3 order by %4")
                  .arg(saleId)
                  .arg(printZero ? QString() : QStringLiteral(" and ifnull(a.amt, 0) <> 0"), extra,
                       byPrintNo ? QStringLiteral("a.printno, a.saledetailid") : QStringLiteral("a.saledetailid"));
    } else {
        throw MethodError(QStringLiteral("打印类型不正确：%1").arg(r[2]));
    }
    DataReader reader(db);
    // Must be set before select(), so that the rows are held to what this caller may read.
    reader.limitTo(readScope(call));
    const rpc::DataSet rows = reader.select(sql);
    // Encoded before the count below is raised, so the rows show the bill as it was before this
    // print.
    m_system.setPreparedRows(call.userName, rpc::encodeTableJson(rows));

    // A print is counted once, with the bill's header rows.
    if (part == QLatin1String("0") && saleId > 0 && rows.recordCount() > 0) {
        SqliteDb &w = db.writer();
        // The count and its log entry share one transaction: if either fails, both are undone and
        // the error goes on.
        w.beginWrite();
        try {
            SqliteStatement st = w.prepare(QStringLiteral("update ss_sale set printqty = ifnull(printqty, 0) + 1 where saleid = ?"));
            st.bind(1, saleId);
            st.run();
            BillWriter::log(w, 1, saleId, rows.value(0, QStringLiteral("billcode")).toString(), op.name,
                            QStringLiteral("打印单据"));
            w.commitWrite();
        } catch (...) {
            w.rollbackWrite();
            throw;
        }
    }
    return reply({QString(), QString::number(rows.recordCount())});
}

namespace {

// Words the refusal for a right of the bill query. billState passes the action's name,
// billEditRefusal the one for modifying.
QString billQueryRefusal(const QString &action)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->单据查询中添加【%1】权限！")
        .arg(action);
}

} // namespace

// Moves a bill between the states 0 (open), 1 (audited) and 2 (void), or deletes it. The reply is
// one text, empty on success.
QJsonValue ServerMethods::billState(Call &call)
{
    const QStringList r = texts(call.params, 0);
    if (r.size() < 4)
        throw MethodError(QStringLiteral("参数不完整！"));
    const QString op = r[1].trimmed();
    const QString kind = r[2].trimmed();
    bool ok = false;
    const qint64 saleId = r[3].trimmed().toLongLong(&ok);

    struct Action {
        QString right, name, log;
    };
    // op 0 deletes whatever kind says; otherwise op 1 does and 2 undoes, with kind 0 for auditing
    // and 1 for voiding. So op 2 with kind 1 un-voids and needs right 0100709.
    Action action;
    if (op == QLatin1String("0"))
        action = {QStringLiteral("0100705"), QStringLiteral("删除"), QStringLiteral("删除单据")};
    else if (op == QLatin1String("1") && kind == QLatin1String("0"))
        action = {QStringLiteral("0100706"), QStringLiteral("审核"), QStringLiteral("审核单据")};
    else if (op == QLatin1String("2") && kind == QLatin1String("0"))
        action = {QStringLiteral("0100707"), QStringLiteral("反审核"), QStringLiteral("反审核单据")};
    else if (op == QLatin1String("1") && kind == QLatin1String("1"))
        action = {QStringLiteral("0100708"), QStringLiteral("作废"), QStringLiteral("作废单据")};
    else if (op == QLatin1String("2") && kind == QLatin1String("1"))
        action = {QStringLiteral("0100709"), QStringLiteral("反作废"), QStringLiteral("反作废单据")};
    else
        return reply({QStringLiteral("操作方式不正确！")});

    AccountDb &account = currentDb(call);
    SqliteDb &db = account.writer();
    const StaffInfo who = currentOperator(call);
    if (!who.hasRight(db, action.right))
        return reply({billQueryRefusal(action.name)});

    // Begun before the state is read, so the state tested below is still the bill's state when the
    // update runs.
    db.beginWrite();
    // Ends the transaction on the returning paths: an empty error commits, any other text rolls
    // back. Each return inside the try has to go through it, or the transaction stays open.
    auto done = [&](const QString &error) {
        if (error.isEmpty())
            db.commitWrite();
        else
            db.rollbackWrite();
        return reply({error});
    };
    try {
        SqliteStatement st = db.prepare(QStringLiteral("select billstate, billcode, empname from ss_sale where saleid = ?"));
        st.bind(1, saleId);
        // A bill the operator may not see is none of his to change.
        if (!ok || !st.step() || !readScope(call).seesBill(db, saleId))
            return done(QStringLiteral("单据不存在！"));
        const qint64 state = st.integer(0);
        // Read now because the log entry needs it after a delete has removed the row.
        const QString billCode = st.text(1);
        // Auditing sets empname, un-auditing clears it and voiding leaves it alone. An audited
        // bill that is voided therefore still shows that it was audited, and un-voiding returns it
        // to 1; one never audited returns to 0.
        const bool wasAudited = !st.isNull(2);
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        auto exec = [&](const QString &sql, const QVariantList &params) {
            SqliteStatement u = db.prepare(sql);
            u.bindAll(params);
            u.run();
        };

        // Deleting, voiding and un-voiding change which bill is the
        // customer's latest; auditing does not.
        std::optional<LatestBill> latest;
        // Built while the bill's row is still unchanged, since a delete leaves nothing to look up;
        // follow() runs once the change is made.
        if (op == QLatin1String("0") || kind == QLatin1String("1"))
            latest.emplace(db, saleId);
        if (op == QLatin1String("0")) {
            if (state == 1)
                return done(QStringLiteral("单据已审核，不能删除！"));
            if (state == 2)
                return done(QStringLiteral("单据已作废，不能删除！"));
            // Lines go first, so no line is ever without its header, even within the transaction.
            exec(QStringLiteral("delete from ss_saledetail where saleid = ?"), {saleId});
            exec(QStringLiteral("delete from ss_sale where saleid = ?"), {saleId});
        } else if (kind == QLatin1String("0") && op == QLatin1String("1")) {
            if (state != 0)
                return done(state == 1 ? QStringLiteral("单据已审核！") : QStringLiteral("单据已作废，不能审核！"));
            exec(QStringLiteral("update ss_sale set billstate = 1, empdate = ?, empname = ? where saleid = ?"), {now, who.name, saleId});
        } else if (kind == QLatin1String("0")) {
            if (state != 1)
                return done(state == 0 ? QStringLiteral("单据未审核！") : QStringLiteral("单据已作废，不能反审核！"));
            exec(QStringLiteral("update ss_sale set billstate = 0, empdate = null, empname = null where saleid = ?"), {saleId});
        } else if (op == QLatin1String("1")) {
            if (state == 2)
                return done(QStringLiteral("单据已作废！"));
            // Open and audited bills can both be voided. The audit stamp is deliberately left out
            // of this update, as un-voiding relies on it.
            exec(QStringLiteral("update ss_sale set billstate = 2, zfdate = ?, zfname = ? where saleid = ?"), {now, who.name, saleId});
        } else {
            if (state != 2)
                return done(QStringLiteral("单据未作废！"));
            // A voided bill goes back to the state it had before.
            exec(QStringLiteral("update ss_sale set billstate = ?, zfdate = null, zfname = null where saleid = ?"),
                 {wasAudited ? 1 : 0, saleId});
        }
        if (latest)
            latest->follow(db);
        // Logged before the commit, so a change and its log entry are stored together or not at
        // all.
        BillWriter::log(db, 1, saleId, billCode, who.name, action.log);
        return done(QString());
    } catch (...) {
        db.rollbackWrite();
        throw;
    }
}

// Returns why the operator may not save this bill, or an empty text if he may. editBill calls it
// inside the saving transaction, so the rights and the bill it sees are those the save works on.
QString ServerMethods::billEditRefusal(SqliteDb &db, const StaffInfo &op, const QStringList &header)
{
    if (header.size() < 10 || header[0].trimmed() != QLatin1String("0"))
        return QString();   // settings are the administrators' (BillWriter); a malformed header is refused there
    // Every mode other than "1" is treated as a modification and so meets the stricter checks
    // below.
    const bool isNew = header[2].trimmed() == QLatin1String("1");
    // The bill entry's save needs its right for new and modified bills
    // alike; a modification is opened from the bill query with its own.
    if (!op.hasRight(db, QStringLiteral("0100603")))
        return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->单据录入中添加【新增】权限！");
    if (isNew)
        return QString();
    if (!op.hasRight(db, QStringLiteral("0100704")))
        return billQueryRefusal(QStringLiteral("修改"));
    bool ok = false;
    // A bad number and a bill outside the operator's scope get the same answer, which does not
    // reveal that the bill exists.
    const qint64 saleId = header[3].trimmed().toLongLong(&ok);
    if (!ok || !ReadScope::of(db, op).seesBill(db, saleId))
        return QStringLiteral("单据不存在！");
    return rowrules::modifyRefusal(db, op, saleId);
}

// Builds one of two kinds of report: type 20 lists bill lines with their header's columns, and
// types 0 to 4 sum bills by one header column.
QByteArray ServerMethods::allReport(Call &call)
{
    const QStringList r = texts(call.params, 0);
    if (r.size() < 3)
        throw MethodError(QStringLiteral("参数不完整！"));
    const QString kind = r[1].trimmed();
    // The client's conditions are clauses that each begin with " and ".
    const QString where = GuardedWrite::rewritten(r[2]);
    QString sql;
    if (kind == QLatin1String("20")) {
        sql = QStringLiteral(
                  "select a.*, b.billcode, b.billdate, b.billtype, b.companyno, b.companyname, b.linkman, b.phone, b.adr, "
                  "b.zgname, b.kjname, b.skrname, b.skfsname, b.departmentname, b.opname, b.empname, b.empdate, b.zfname, "
                  "b.zfdate, b.billstate, b.by_billstate, b.totalamt "
                  "from ss_saledetail a join v_ss_sale b on b.saleid = a.saleid where 1 = 1 %1 "
                  "order by %2, b.saleid, a.printno, a.saledetailid")
                  .arg(where, LatestBill::day(QStringLiteral("b")));
    } else {
        // The report type is the index here: "1" groups by zgname, while "5" is refused. Changing
        // the order changes what clients get.
        static const QStringList keys{QStringLiteral("companyno"), QStringLiteral("zgname"), QStringLiteral("kjname"),
                                      QStringLiteral("skrname"), QStringLiteral("skfsname")};
        bool ok = false;
        const int k = kind.toInt(&ok);
        if (!ok || k < 0 || k >= keys.size())
            throw MethodError(QStringLiteral("报表类型不正确：%1").arg(r[1]));
        const QString key = keys[k];
        // Null and empty values fall into one group, as the group by below uses the same
        // expression.
        QString fields = QStringLiteral("ifnull(a.%1, '') as %1").arg(key);
        // Bills are grouped by companyno alone, so max() picks one value for each of these. Each
        // is picked by itself, so name and phone may come from different bills.
        if (k == 0)
            fields += QStringLiteral(", max(a.companyname) as companyname, max(a.linkman) as linkman, max(a.phone) as phone, "
                                     "max(a.adr) as adr");
        fields += QStringLiteral(", count(*) as billqty");
        // SQLite's total() gives 0.0 where sum() would give null for a group without amounts.
        for (const char *c : {"amt1", "amt2", "amt3", "amt4", "amt5", "amt6", "q_amt1", "q_amt2", "totalamt"})
            fields += QStringLiteral(", total(a.%1) as %1").arg(QLatin1String(c));
        // Quantities are summed per bill in a subquery. Joining the lines would repeat each bill:
        // one of 100 with three lines would add 300 to totalamt and 3 to billqty.
        fields += QStringLiteral(", total((select total(d.qty) from ss_saledetail d where d.saleid = a.saleid)) as qty");
        sql = QStringLiteral("select %1 from v_ss_sale a where 1 = 1 %2 group by ifnull(a.%3, '') order by ifnull(a.%3, '')")
                  .arg(fields, where, key);
    }
    DataReader reader(currentDb(call));
    // The client's conditions can only narrow the report within this scope, which is set before
    // the query runs.
    reader.limitTo(readScope(call));
    return reader.selectJson(sql).json;
}
