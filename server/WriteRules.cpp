/*
 * Decides whether an operator may change a table, in two stages. WriteRules looks at the request
 * before the write: a fixed list of rules says which methods, rights and full deletes a table
 * admits. StaffSnapshot looks at the result: it is built before a staff write, then reads the
 * staff again to refuse what the change led to or to describe it for the log. The category and
 * customer checks query the rows that a delete or a renumbering would touch. Refusals are returned
 * as text for the operator, and an empty text means no objection.
 */
#include "WriteRules.h"

#include "AccountSchema.h"
#include "BillWriter.h"
#include "SqliteDb.h"

#include <sqlite3.h>

#include <QVector>

namespace {

using Rule = WriteRules::Rule;
using W = WriteRules;

// The rows are filled by position: table, allowed methods, module, the insert, update and delete
// rights, the methods that may delete everything, administrators only, caption, closing text.
// Swapping two right codes would compile and check the wrong right.
QVector<Rule> buildRules()
{
    const unsigned plain = W::Insert1 | W::Update1 | W::Delete1;
    auto dictionary = [&](const char *table, const char *caption) {
        return Rule{QString::fromLatin1(table), plain | W::Insert2, QStringLiteral("系统字典"), QStringLiteral("0100103"),
                    QStringLiteral("0100104"), QStringLiteral("0100105"), W::Delete1, false, QString::fromUtf8(caption), {}};
    };
    // Settings carry no right codes, since being an administrator is the whole test. Their methods
    // double as the full-delete mask, so a setting that admits AA_Delete1 may also be emptied by
    // it.
    auto settings = [&](const char *table, unsigned methods, const char *caption) {
        return Rule{QString::fromLatin1(table), methods, {}, {}, {}, {}, methods, true, QString::fromUtf8(caption), {}};
    };
    const QString bills = QStringLiteral("操作被阻止！\r\n原因：单据只能在单据录入中保存，在单据查询中审核、反审核、作废、反作废或删除！");
    // The two masks work separately. aa_companytype admits Tree1 and Delete1 but may be emptied
    // through Tree1 alone, so AA_Delete1 with a blank condition is refused there. Tables with a
    // closing text have no methods at all.
    return {
        dictionary("aa_chargetype", "收款方式"),
        dictionary("aa_remark", "常用备注"),
        dictionary("aa_phrase", "常用短信"),
        {QStringLiteral("aa_department"), plain | W::Insert2, QStringLiteral("部门目录"), QStringLiteral("0100403"),
         QStringLiteral("0100404"), QStringLiteral("0100405"), W::Delete1, false, QStringLiteral("部门"), {}},
        {QStringLiteral("aa_companytype"), W::Tree1 | W::Delete1, QStringLiteral("客户分类"), QStringLiteral("0100203"),
         QStringLiteral("0100204"), QStringLiteral("0100205"), W::Tree1, false, QStringLiteral("客户分类"), {}},
        {QStringLiteral("aa_company"), plain | W::Insert2 | W::InputData, QStringLiteral("客户目录"),
         QStringLiteral("0100303"), QStringLiteral("0100304"), QStringLiteral("0100305"), 0, false,
         QStringLiteral("客户"), {}},
        {QStringLiteral("aa_staff"), plain | W::MultiTable, QStringLiteral("员工目录"), QStringLiteral("0100503"),
         QStringLiteral("0100504"), QStringLiteral("0100505"), 0, false, QStringLiteral("员工"), {}},
        {QStringLiteral("xt_authoritydetail"), plain | W::MultiTable, QStringLiteral("员工目录"), QStringLiteral("0100503"),
         QStringLiteral("0100504"), QStringLiteral("0100505"), 0, false, QStringLiteral("员工权限"), {}},
        {QStringLiteral("oa_sms"), W::Delete1, QStringLiteral("短信查询"), {}, {}, QStringLiteral("0101105"), 0, false,
         QStringLiteral("短信"), {}},
        settings("xt_accountset", plain, "系统设置"),
        settings("xt_billconfig", plain, "单据编号设置"),
        settings("xt_lvcfg", plain, "列设置"),
        settings("oa_smsconfig", W::Update1, "短信参数"),
        {QStringLiteral("ss_sale"), 0, {}, {}, {}, {}, 0, false, QStringLiteral("单据"), bills},
        {QStringLiteral("ss_saledetail"), 0, {}, {}, {}, {}, 0, false, QStringLiteral("单据明细"), bills},
        {QStringLiteral("xt_log"), 0, {}, {}, {}, {}, 0, false, QStringLiteral("日志"),
         QStringLiteral("操作被阻止！\r\n原因：日志只由服务器记录，不能修改！")},
    };
}

// Flattens a member into one text for comparing. Column 0 is skipped because it is the id that
// keys the hash. Nulls get a marker so that null and empty text differ, and the separator keeps
// "ab","c" apart from "a","bc". A column added to the query in read() joins the comparison by
// itself.
QString staffRow(SqliteStatement &st)
{
    QStringList parts;
    for (int i = 1; i < st.columnCount(); ++i)
        parts << (st.isNull(i) ? QStringLiteral("<null>") : st.value(i).toString());
    return parts.join(QChar(0x1f));
}

} // namespace

// The list is built once and not changed afterwards, so the returned pointer stays valid. Case and
// surrounding blanks are ignored; a table that is not listed gives null, which callers must test.
const WriteRules::Rule *WriteRules::rule(const QString &table)
{
    static const QVector<Rule> rules = buildRules();
    const QString name = table.trimmed();
    for (const Rule &r : rules)
        if (r.table.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// DeleteAll takes the default branch and shares its word with Delete, as both need the same right.
QString WriteRules::actionName(Kind kind)
{
    switch (kind) {
    case Kind::Insert:
        return QStringLiteral("新增");
    case Kind::Update:
        return QStringLiteral("修改");
    default:
        return QStringLiteral("删除");
    }
}

QString WriteRules::missingRight(const QString &module, Kind kind) { return missingRight(module, actionName(kind)); }

// Both texts go into one arg call, so a "%2" inside the module name would not be replaced by the
// action.
QString WriteRules::missingRight(const QString &module, const QString &action)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->%1中添加【%2】权限！")
        .arg(module, action);
}

// Source 3 needs 0100703 and 0101003, source 5 needs 0101002 and 0101003, while 4 and 6 need just
// the right in the table. The first one missing is the one named in the refusal.
QString WriteRules::smsRefusal(SqliteDb &db, const StaffInfo &op, int source)
{
    // Kinds 1 and 2 follow a bill's save or print by themselves.
    static const struct {
        int source;
        const char *right, *module, *action;
    } windows[] = {{3, "0100703", "单据查询", "新增"}, {4, "0100703", "单据查询", "新增"},
                   {5, "0101002", "发送短信", "浏览"}, {6, "0100303", "客户目录", "新增"}};
    for (const auto &w : windows)
        if (w.source == source && !op.hasRight(db, QString::fromLatin1(w.right)))
            return missingRight(QString::fromUtf8(w.module), QString::fromUtf8(w.action));
    // The send window queues only with its own 新增, for a bill as for typed numbers.
    if ((source == 3 || source == 5) && !op.hasRight(db, QStringLiteral("0101003")))
        return missingRight(QStringLiteral("发送短信"), QStringLiteral("新增"));
    return QString();
}

// The order of the tests decides which reason the operator reads: closed table, administrators
// only, method, full delete, and the single right last.
QString WriteRules::refusal(SqliteDb &db, const StaffInfo &op, Method method, const QString &table, Kind kind,
                            const QString &where)
{
    const Rule *r = rule(table);
    if (!r)
        return AccountSchema::table(table.trimmed()) ? QStringLiteral("操作被阻止！\r\n原因：数据表【%1】不能这样修改！").arg(table.trimmed())
                                                     : QString();   // the write itself names the unknown table
    // Tested before the operator is looked at, so it stops administrators as well.
    if (!r->closed.isEmpty())
        return r->closed;
    if (r->administratorsOnly && !op.isAdministrator())
        return BillWriter::administratorOnly();
    if (!(r->methods & method))
        return QStringLiteral("操作被阻止！\r\n原因：%1不能这样修改！").arg(r->caption);
    // A condition of blanks counts as none. From here on the delete is a DeleteAll and must pass
    // the mask below.
    if (kind == Kind::Delete && where.trimmed().isEmpty())
        kind = Kind::DeleteAll;
    // With a blank condition, AA_Delete1 passes here for aa_department and then still needs
    // 0100405; for aa_company the mask is 0, so it is refused.
    if (kind == Kind::DeleteAll && !(r->deleteAll & method))
        return QStringLiteral("操作被阻止！\r\n原因：%1不能全部删除，删除条件不能为空！").arg(r->caption);
    // DeleteAll falls through to the delete right. An empty code means that no single right is
    // asked for, as with the settings, whose administrator test is already done.
    const QString &code = kind == Kind::Insert ? r->insertRight : kind == Kind::Update ? r->updateRight : r->deleteRight;
    if (!code.isEmpty() && !op.hasRight(db, code))
        return missingRight(r->module, kind);
    return QString();
}

// Reads the staff at once, so it must be built before the write it is to judge.
StaffSnapshot::StaffSnapshot(SqliteDb &db) : m_before(read(db)) {}

// Members come first and rights are attached to them afterwards, so the two queries cannot change
// places.
QHash<qint64, StaffSnapshot::Member> StaffSnapshot::read(SqliteDb &db)
{
    QHash<qint64, Member> out;
    SqliteStatement st = db.prepare(QStringLiteral(
        "select staffid, tablecode, name, namecode, departmentname, type, loginflag, loginflag_mobile, idlemin from aa_staff"));
    while (st.step()) {
        Member &m = out[st.integer(0)];
        m.row = staffRow(st);
        m.name = st.text(2);
        // The type can list several roles, so "会计/管理员" also makes an administrator.
        m.administrator = st.text(5).contains(QStringLiteral("管理员"));
        m.idleMinutes = st.value(8);
        // The storage class is tested along with the range: 30 stored as text, or 5.5, is not
        // valid, while null is.
        m.idleMinutesValid = st.isNull(8) || (st.storageType(8) == SQLITE_INTEGER && st.integer(8) >= 0 &&
                                              st.integer(8) <= kMostIdleMinutes);
    }
    SqliteStatement rs = db.prepare(QStringLiteral("select staffid, tablecode from xt_authoritydetail"));
    while (rs.step()) {
        // Looks up with find because out[] would create a nameless member for a right whose staff
        // id has no row, and changes() would report it as new.
        const auto it = out.find(rs.integer(0));
        if (it != out.end())
            it->rights.insert(rs.text(1));
    }
    return out;
}

// Compares the staff as they stand now with the snapshot, so it must run after the write on a
// connection that sees it. Because it judges the result, it does not matter which request made the
// change.
QString StaffSnapshot::refusal(SqliteDb &db, const StaffInfo &op, bool deleting) const
{
    const QHash<qint64, Member> after = read(db);
    // Whoever writes them, and by whichever request: idle minutes out of
    // range are refused (a value stored before stays until it is changed).
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto was = m_before.constFind(it.key());
        // A stored -5 that was there before passes as long as it is untouched; changing 10 to -5,
        // or adding a member with -5, is refused.
        if (!it->idleMinutesValid && (was == m_before.constEnd() || was->idleMinutes != it->idleMinutes))
            return idleMinutesRefusal();
    }
    if (!op.isAdministrator()) {
        if (const QString raised = raising(after, op); !raised.isEmpty())
            return raised;
    }

    // Bills and log lines name their operator: a name stands for one member.
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        // Unchanged names are skipped, so two members who already share a name do not block edits
        // to others.
        const auto was = m_before.constFind(it.key());
        if (was != m_before.constEnd() && was->name == it->name)
            continue;
        // Names are compared trimmed, so renaming a member to "Li " clashes with an existing "Li".
        for (auto other = after.constBegin(); other != after.constEnd(); ++other)
            if (other.key() != it.key() && other->name.trimmed() == it->name.trimmed())
                return QStringLiteral("操作被阻止！\r\n原因：员工姓名【%1】已存在！").arg(it->name.trimmed());
    }

    bool anyAdministrator = false;
    for (const Member &m : after)
        anyAdministrator = anyAdministrator || m.administrator;
    // This also catches a write that leaves no staff at all. The flag changes nothing but the
    // advice given.
    if (!anyAdministrator)
        return deleting ? QStringLiteral("操作被阻止！\r\n原因：员工目录中至少要有一个类型为“管理员”的员工！\r\n建议：先新增或修改一个员工的类型为“管理员”！\r\n"
                                         "如果员工有多个类型可以填写为“管理员/主管/会计/收款人/跟单人/业务员”等！")
                        : QStringLiteral("操作被阻止！\r\n原因：员工目录中至少要有一个类型为“管理员”的员工！\r\n建议：类型中选择“管理员”！\r\n"
                                         "如果该员工有多个类型可以填写为“管理员/主管/会计/收款人/跟单人/业务员”等！");
    return QString();
}

// Refuses four things: touching an administrator, making one, granting a right the operator lacks,
// and lifting a limit he is under himself. Rights held before the write are the measure, so a
// right he grants himself in the same write does not count as his own. If he is not in the
// snapshot, own stays empty and each newly granted right is refused.
QString StaffSnapshot::raising(const QHash<qint64, Member> &after, const StaffInfo &op) const
{
    // What an operator who is no administrator could use to raise himself.
    QSet<QString> own;
    if (const auto self = m_before.constFind(op.id); self != m_before.constEnd())
        own = self->rights;
    for (auto it = m_before.constBegin(); it != m_before.constEnd(); ++it) {
        if (!it->administrator)
            continue;
        const auto now = after.constFind(it.key());
        // The row text covers all the columns read, so even an administrator's idle minutes are
        // out of reach here.
        if (now == after.constEnd() || now->row != it->row || now->rights != it->rights)
            return QStringLiteral("操作被阻止！\r\n原因：只有管理员才能修改或删除类型为“管理员”的员工！");
    }
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto was = m_before.constFind(it.key());
        if (it->administrator && (was == m_before.constEnd() || !was->administrator))
            return QStringLiteral("操作被阻止！\r\n原因：只有管理员才能把员工的类型设为“管理员”！");
        for (const QString &code : it->rights) {
            // Rights the member already had may stay. With own {0100303}, a member going from
            // {0100304} to {0100303, 0100304} passes, and adding 0100305 is refused.
            if (own.contains(code) || (was != m_before.constEnd() && was->rights.contains(code)))
                continue;
            return QStringLiteral("操作被阻止！\r\n原因：不能授予自己没有的权限【%1】！").arg(code);
        }
        // A limiting right taken away widens what the member sees or
        // changes: only one who is not limited by it himself lifts it.
        for (const char *limit : {"0101202", "0101402", "0101304"}) {
            const QString code = QString::fromLatin1(limit);
            // A new member must carry the limit too, or a limited operator could create one
            // without it. A member who lacked the limit before the write is left as he is.
            if (own.contains(code) && !it->rights.contains(code))
                if (was == m_before.constEnd() || was->rights.contains(code))
                    return QStringLiteral("操作被阻止！\r\n原因：不能取消自己也受其限制的权限【%1】！").arg(code);
        }
    }
    return QString();
}

// Describes the difference between the snapshot and the staff now, for the log. With no difference
// the text is empty, and logInside then writes nothing.
QString StaffSnapshot::changes(SqliteDb &db) const
{
    const QHash<qint64, Member> after = read(db);
    QStringList out;
    auto name = [&](qint64 id) {
        // Prefers the present name, so a renamed member is logged under the new one; a deleted
        // member is found in the snapshot.
        const auto m = after.constFind(id) != after.constEnd() ? after.constFind(id) : m_before.constFind(id);
        return QStringLiteral("%1 staffid=%2").arg(m->name).arg(id);
    };
    for (auto it = m_before.constBegin(); it != m_before.constEnd(); ++it) {
        const auto now = after.constFind(it.key());
        if (now == after.constEnd()) {
            out << QStringLiteral("删除员工（%1）").arg(name(it.key()));
            // A deleted member's rights are not listed one by one.
            continue;
        }
        if (now->row != it->row)
            out << QStringLiteral("修改员工（%1）").arg(name(it.key()));
        QStringList added, removed;
        for (const QString &c : now->rights)
            if (!it->rights.contains(c))
                added << c;
        for (const QString &c : it->rights)
            if (!now->rights.contains(c))
                removed << c;
        // Sets have no fixed order, so the codes are sorted to make the lines readable and
        // repeatable. Going from {0100303} to {0100304} gives one line for the added code and one
        // for the removed.
        added.sort();
        removed.sort();
        if (!added.isEmpty())
            out << QStringLiteral("增加权限（%1）：%2").arg(name(it.key()), added.join(QLatin1Char(',')));
        if (!removed.isEmpty())
            out << QStringLiteral("取消权限（%1）：%2").arg(name(it.key()), removed.join(QLatin1Char(',')));
    }
    // The loop above walks the old members, so new ones have to be picked up here.
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (m_before.contains(it.key()))
            continue;
        out << QStringLiteral("新增员工（%1）").arg(name(it.key()));
        if (!it->rights.isEmpty()) {
            QStringList codes = it->rights.values();
            codes.sort();
            out << QStringLiteral("增加权限（%1）：%2").arg(name(it.key()), codes.join(QLatin1Char(',')));
        }
    }
    return out.join(QStringLiteral("；"));
}

// Checks the keys in order and stops at the first category that is in use. Subcategories count
// even when they are among the keys, so a parent and its child cannot go in one delete.
QString categoryrules::deleteRefusal(SqliteDb &db, const QVector<qint64> &keys)
{
    for (qint64 id : keys) {
        if (db.scalar(QStringLiteral("select count(*) from aa_company where companytypeid = ?"), {id}).toLongLong() > 0)
            return QStringLiteral("该类别已有客户使用，不能删除！");
        // The second condition keeps a category that is its own parent from counting as its own
        // child.
        if (db.scalar(QStringLiteral("select count(*) from aa_companytype where parentid = ? and companytypeid <> ?"), {id, id})
                .toLongLong() > 0)
            return QStringLiteral("该类别包含下级分类，请先删除下级分类！");
    }
    return QString();
}

// Subcategories need no test here, as none would be left without its parent. Customers whose
// category id matches no category do not count.
QString categoryrules::deleteAllRefusal(SqliteDb &db)
{
    if (db.scalar(QStringLiteral("select count(*) from aa_company where companytypeid in (select companytypeid from aa_companytype)"))
            .toLongLong() > 0)
        return QStringLiteral("已有客户使用客户分类，不能全部删除！");
    return QString();
}

// Bills refer to a customer by number, not by id, so the query goes through tablecode to find
// them.
QString customerrules::deleteRefusal(SqliteDb &db, const QVector<qint64> &keys)
{
    SqliteStatement st = db.prepare(QStringLiteral(
        "select a.tablecode from aa_company a where a.companyid = ? and exists (select 1 from ss_sale s where s.companyno = a.tablecode)"));
    for (qint64 id : keys) {
        st.bind(1, id);
        const bool billed = st.step();
        // The number is copied before the reset, which ends the row it is read from.
        const QString code = billed ? st.text(0) : QString();
        // SQLite refuses to bind a statement that has been stepped and not reset, so the next key
        // depends on this.
        sqlite3_reset(st.handle());
        if (billed)
            return QStringLiteral("该客户【%1】已有单据，不能删除！").arg(code);
    }
    return QString();
}

// Takes down the numbers by id before a write, in the form renumberRefusal compares against. Ids
// without a row are left out.
QHash<qint64, QString> customerrules::numbers(SqliteDb &db, const QVector<qint64> &keys)
{
    SqliteStatement st = db.prepare(QStringLiteral("select tablecode from aa_company where companyid = ?"));
    QHash<qint64, QString> out;
    for (qint64 id : keys) {
        st.bind(1, id);
        if (st.step())
            out.insert(id, st.text(0));
        sqlite3_reset(st.handle());
    }
    return out;
}

// Runs after the write with the numbers noted before it. If customer 12 went from K001 to K002,
// bills under K001 cause a refusal, since they would no longer lead to him; without such bills the
// change passes.
QString customerrules::renumberRefusal(SqliteDb &db, const QHash<qint64, QString> &before)
{
    SqliteStatement now = db.prepare(QStringLiteral("select tablecode from aa_company where companyid = ?"));
    SqliteStatement billed = db.prepare(QStringLiteral("select 1 from ss_sale where companyno = ? limit 1"));
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        now.bind(1, it.key());
        // A customer whose row is gone counts as not kept, so his old number is checked for bills
        // as well.
        const bool kept = now.step() && now.text(0) == it.value();
        sqlite3_reset(now.handle());
        if (kept)
            continue;
        billed.bind(1, it.value());
        const bool hasBills = billed.step();
        sqlite3_reset(billed.handle());
        if (hasBills)
            return QStringLiteral("该客户【%1】已有单据，不能修改客户户号！").arg(it.value());
    }
    return QString();
}
