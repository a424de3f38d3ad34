// The remote methods of base data, SMS queueing and server upkeep.
#include "ServerMethods.h"

#include "AccountDb.h"
#include "AccountSchema.h"
#include "BillWriter.h"
#include "CustomerWrite.h"
#include "DataWriter.h"
#include "GuardedWrite.h"
#include "MethodError.h"
#include "MethodParams.h"
#include "NameCodes.h"
#include "ServerLimits.h"
#include "SqlGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <sqlite3.h>

using namespace methodparams;

namespace {

// Local time as fixed-width text, so that comparing two stamps as strings also compares them in
// time.
QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// A text the client passed through its SQL quoting, as the plain text it stands for.
QString unquoted(const QString &quoted)
{
    // Replaces each doubled quote in one pass: O''Brien becomes O'Brien. Callers bind the result
    // as a statement parameter, where quoting isn't needed, so without this step the doubled quote
    // would be stored.
    QString out = quoted;
    return out.replace(QLatin1String("''"), QLatin1String("'"));
}

// The client's column list, checked; with autoNumber its last column is the
// code the server fills in and is taken off.
QString insertColumns(const AccountSchema::Table &t, const QString &list, bool autoNumber)
{
    // Each name must be a column of this table, since the list goes straight into the insert's
    // SQL. The key column is refused because the database assigns the row's id.
    QStringList columns;
    for (const QString &c : list.split(QLatin1Char(','))) {
        const QString name = c.trimmed();
        if (!t.hasColumn(name))
            throw MethodError(QStringLiteral("字段不存在：%1").arg(name));
        if (name.compare(t.key, Qt::CaseInsensitive) == 0)
            throw MethodError(QStringLiteral("字段不允许修改：%1").arg(name));
        columns << name;
    }
    // With automatic numbering, "name, tablecode" comes back as "name", so the value list must
    // hold one value fewer than the column list the client sent. A second tablecode left in the
    // list is refused too, because insertRow writes that column itself.
    if (autoNumber) {
        if (columns.isEmpty() || columns.last().compare(QLatin1String("tablecode"), Qt::CaseInsensitive) != 0)
            throw MethodError(QStringLiteral("参数格式不正确！"));
        columns.removeLast();
        if (columns.contains(QStringLiteral("tablecode"), Qt::CaseInsensitive))
            throw MethodError(QStringLiteral("参数格式不正确！"));
    }
    return columns.join(QStringLiteral(", "));
}

// Inserts one row of client fragments and, with autoNumber, numbers it.
// Returns the new key; code receives the row's tablecode.
qint64 insertRow(GuardedWrite &w, const AccountSchema::Table &t, const QString &columnList, const QString &valueList,
                 bool autoNumber, QString &code)
{
    // The columns are checked and the values pass through GuardedWrite::rewritten before either
    // becomes part of the statement. Both can throw, and at that point nothing has been inserted.
    const QString columns = insertColumns(t, columnList, autoNumber);
    const QString values = GuardedWrite::rewritten(valueList);
    w.run(t.name, QStringLiteral("insert into %1 (%2) values (%3)").arg(t.name, columns, values));
    // Read straight after the insert: a later insert on the same connection would replace this id,
    // and the numbering below and the caller's detail rows depend on it.
    const qint64 id = w.db().lastInsertId();
    // The row goes in without its number and gets it in a second statement. Both run under the
    // caller's GuardedWrite and before its commit, so the two steps belong to one write.
    if (autoNumber) {
        code = BillWriter::takeCode(w.db(), t.name, QStringLiteral("tablecode"), QString(), QDate::currentDate());
        SqliteStatement st = w.db().prepare(QStringLiteral("update %1 set tablecode = ? where %2 = ?").arg(t.name, t.key));
        st.bindAll({code, id});
        st.run();
    } else if (t.hasColumn(QStringLiteral("tablecode"))) {
        // Reads back the code the client supplied, as it was stored. For a table without a
        // tablecode column, code stays as the caller passed it, which is empty in both callers.
        code = w.db().scalar(QStringLiteral("select tablecode from %1 where %2 = ?").arg(t.name, t.key), {id}).toString();
    }
    return id;
}

// The mobile number in a bill's phone, as the client's bill SMS takes it:
// its first 11 characters when they start like a mobile number.
QString billMobile(SqliteDb &db, qint64 saleId)
{
    // A missing bill, a null phone and a short phone all end in the same empty result, because the
    // null turns into an empty string and fails the length test.
    const QString phone = db.scalar(QStringLiteral("select ifnull(phone, '') from ss_sale where saleid = ?"), {saleId}).toString();
    if (phone.size() < 11)
        return QString();
    // A phone of "13800000000 office" gives "13800000000". Just the first two characters are
    // tested here; queueSms compares the result with a number it has already checked to be eleven
    // digits, so other text in the remaining nine places can't match.
    const QString mobile = phone.left(11);
    for (const char *start : {"13", "15", "17", "18"})
        if (mobile.startsWith(QLatin1String(start)))
            return mobile;
    return QString();
}

} // namespace

// Binds the names that remote callers use to their handlers, so renaming one here breaks its
// callers. Access::Operator is the common entry condition; narrower rules, such as the
// administrator test in backup, are applied inside the handlers.
void ServerMethods::addBaseDataMethods()
{
    add(QStringLiteral("AA_Insert2"), Access::Operator, &ServerMethods::insert2);
    add(QStringLiteral("AA_MutliTB"), Access::Operator, &ServerMethods::multiTable);
    add(QStringLiteral("AA_Tree1"), Access::Operator, &ServerMethods::editTree);
    add(QStringLiteral("AA_InputData"), Access::Operator, &ServerMethods::inputData);
    add(QStringLiteral("OA_Mysms"), Access::Operator, &ServerMethods::queueSms);
    add(QStringLiteral("XT_Refresh"), Access::Operator, &ServerMethods::refresh);
    add(QStringLiteral("XT_BakMyData"), Access::Operator, &ServerMethods::backup);
}

// Takes one list: table, columns, values, duplicate condition and its caption at 0 to 4, and the
// numbering flag at 6. The answer holds a message, the new key and the row's code, and an empty
// message means success. A short list or an unknown table throws before the try block, while a
// MethodError inside it becomes the reply's message.
QJsonValue ServerMethods::insert2(Call &call)
{
    const QStringList r = texts(call.params, 0);
    if (r.size() < 9)
        throw MethodError(QStringLiteral("参数不完整！"));
    AccountDb &db = currentDb(call);
    const AccountSchema::Table &t = AccountSchema::knownTable(r[0]);
    if (const QString refusal = writeRefusal(call, t.name, WriteRules::Insert2, WriteRules::Kind::Insert, r); !refusal.isEmpty())
        return reply({refusal, QStringLiteral("0"), QString()});
    const bool autoNumber = r[6].trimmed() == QLatin1String("1");
    try {
        // The duplicate test and the insert share one write, so the count still holds when the row
        // goes in. Returning early without commit is how a refusal leaves the table unchanged.
        GuardedWrite w(db.writer());
        // A number the server makes is new; the duplicate test is the client's number's.
        const QString duplicate = autoNumber ? QString() : GuardedWrite::rewritten(r[3]);
        if (!duplicate.isEmpty() && w.count(t.name, duplicate) > 0)
            return reply({DataWriter::duplicateMessage(r[4], r[3]), QStringLiteral("0"), QString()});
        QString code;
        const qint64 id = insertRow(w, t, r[1], r[2], autoNumber, code);
        // The customer follow-up needs the new row's id, so it comes after the insert, and it
        // comes before the commit so that both are saved together.
        if (t.name == QLatin1String("aa_company"))
            CustomerWrite().done(w.db(), {id});
        w.commit();
        return reply({QString(), QString::number(id), code});
    } catch (const MethodError &e) {
        return reply({e.message(), QStringLiteral("0"), QString()});
    }
}

// Saves one staff row and its permission details as a single write. A head value of 0 selects the
// insert list and any other value the update list; the unused one may be absent. Parameters 5 to
// 10 carry the detail lists for BillWriter::writeDetails.
QJsonValue ServerMethods::multiTable(Call &call)
{
    const QStringList head = texts(call.params, 0);
    const QStringList numbering = texts(call.params, 1);
    const QStringList insert = optionalTexts(call.params, 2);
    const QStringList update = optionalTexts(call.params, 3);
    const QStringList detail = texts(call.params, 4);
    if (head.size() < 2 || numbering.isEmpty() || detail.isEmpty())
        throw MethodError(QStringLiteral("参数不完整！"));
    const bool isNew = head[0].trimmed() == QLatin1String("0");
    QVector<QStringList> items;
    for (int i = 5; i <= 10; ++i)
        items << optionalTexts(call.params, i);
    // Absent lists count nothing.
    for (int i : {0, 2, 4})
        if (items[i].isEmpty())
            items[i] = QStringList{QStringLiteral("0")};

    AccountDb &db = currentDb(call);
    const StaffInfo op = currentOperator(call);
    // Read before the size of the update list is checked, because failed() may need it in an early
    // refusal. A short list gives 0 here and is refused once the write has begun.
    qint64 id = isNew ? 0 : (update.size() > 6 ? update[6].trimmed().toLongLong() : 0);
    // The id is captured by reference, so the reply uses its value at the time of the failure. For
    // a new member the answer is 0 even after insertRow has produced an id, since that row is not
    // committed.
    auto failed = [&](const QString &message) { return reply({message, QString::number(isNew ? 0 : id), QString()}); };

    const QString master = isNew ? insert.value(0) : update.value(0);
    // The statements below name aa_staff and staffid literally and the details go to
    // xt_authoritydetail, so no other pair of tables may get past this point.
    if (master.trimmed().compare(QLatin1String("aa_staff"), Qt::CaseInsensitive) != 0 ||
        detail[0].trimmed().compare(QLatin1String("xt_authoritydetail"), Qt::CaseInsensitive) != 0)
        return failed(QStringLiteral("数据表不正确！"));
    if (const QString refusal = WriteRules::refusal(db.writer(), op, WriteRules::MultiTable, master,
                                                    isNew ? WriteRules::Kind::Insert : WriteRules::Kind::Update);
        !refusal.isEmpty())
        return failed(refusal);
    const AccountSchema::Table &t = AccountSchema::knownTable(master);

    try {
        GuardedWrite w(db.writer());
        // Must be taken before the first change: the refusal test and the log text further down
        // both compare this snapshot with the state after the writes.
        const StaffSnapshot before(w.db());
        QString code;
        if (isNew) {
            if (insert.size() < 6)
                throw MethodError(QStringLiteral("参数不完整！"));
            const bool autoNumber = numbering[0].trimmed() == QLatin1String("1");
            const QString duplicate = autoNumber ? QString() : GuardedWrite::rewritten(insert[3]);
            if (!duplicate.isEmpty() && w.count(t.name, duplicate) > 0)
                throw MethodError(DataWriter::duplicateMessage(insert[4], insert[3]));
            id = insertRow(w, t, insert[1], insert[2], autoNumber, code);
            // The editor leaves ticked login flags out; an account set made
            // before they defaulted to on would keep the new member out.
            QStringList named;
            // With "name, loginflag" as the column list, only loginflag_mobile is set to 1 below.
            // A flag the client did name keeps the value it sent, even if that is 0.
            for (const QString &c : insert[1].split(QLatin1Char(',')))
                named << c.trimmed();
            for (const QString &flag : {QStringLiteral("loginflag"), QStringLiteral("loginflag_mobile")}) {
                if (!named.contains(flag, Qt::CaseInsensitive))
                    w.db().exec(QStringLiteral("update aa_staff set %1 = 1 where staffid = %2").arg(flag).arg(id));
            }
        } else {
            if (update.size() < 7)
                throw MethodError(QStringLiteral("参数不完整！"));
            // An SQL update that matches no row still succeeds, so without this check permission
            // details could be written for a staff id that does not exist.
            if (w.db().scalar(QStringLiteral("select count(*) from aa_staff where staffid = ?"), {id}).toLongLong() == 0)
                throw MethodError(QStringLiteral("员工不存在！"));
            const QString assignments = GuardedWrite::rewritten(update[1]);
            // An empty assignment list leaves the staff row alone, and the permission details are
            // still written.
            if (!assignments.isEmpty()) {
                const QString duplicate = GuardedWrite::rewritten(update[3]);
                // For member 7 the condition becomes "(condition) and staffid <> ?" with 7 bound,
                // so members don't collide with their own stored number. The parentheses keep an
                // "or" inside the client's condition from bypassing the id part.
                if (!duplicate.isEmpty() &&
                    w.count(t.name, QStringLiteral("(%1) and staffid <> ?").arg(duplicate), {id}) > 0)
                    throw MethodError(DataWriter::duplicateMessage(update[4] == update[2] ? QStringLiteral("编号") : update[4], update[3]));
                w.run(t.name, QStringLiteral("update aa_staff set %1 where staffid = ?").arg(assignments), {id});
                // If the assignments changed staffid, no row would be left under the old id and
                // the count would be 0. The throw then skips the commit.
                if (w.db().scalar(QStringLiteral("select count(*) from aa_staff where staffid = ?"), {id}).toLongLong() != 1)
                    throw MethodError(QStringLiteral("字段不允许修改：staffid"));
            }
            // Read after the update, because the assignments may have changed the code that the
            // reply reports.
            code = w.db().scalar(QStringLiteral("select tablecode from aa_staff where staffid = ?"), {id}).toString();
        }
        BillWriter::writeDetails(w, items, {BillWriter::Target{QStringLiteral("xt_authoritydetail"), QStringLiteral("staffid"), id}});
        // The rule is applied to the state that results from the row and detail writes together,
        // so it has to follow both of them and still precede the commit.
        if (const QString refusal = before.refusal(w.db(), op, false); !refusal.isEmpty())
            throw MethodError(refusal);
        // The log line commits with the change: a crash leaves both or neither.
        logWrite(call, before.changes(w.db()), op.name);
        w.commit();
        return reply({QString(), QString::number(id), code});
    } catch (const MethodError &e) {
        return failed(e.message());
    }
}

// Mode 0 adds a category, mode 1 edits one and mode 2 empties the whole table. Modes 0 and 2 take
// the table name from position 0 of the list, mode 1 from position 1. The reply is a single
// message, empty on success.
QJsonValue ServerMethods::editTree(Call &call)
{
    const int mode = integer(call.params, 0);
    const QStringList r = texts(call.params, 1);
    AccountDb &db = currentDb(call);
    const QString tableName = mode == 1 ? r.value(1) : r.value(0);
    const AccountSchema::Table &t = AccountSchema::knownTable(tableName);
    // The table name comes from the client, and the branches below use these two columns by name,
    // so a known table without them is turned away here.
    if (!t.hasColumn(QStringLiteral("levelcode")) || !t.hasColumn(QStringLiteral("parentid")))
        return reply({QStringLiteral("数据表不正确！")});
    // An unknown mode is checked under the delete-all rule and then refused by the last branch
    // below, so it never writes.
    const WriteRules::Kind kind = mode == 0   ? WriteRules::Kind::Insert
                                  : mode == 1 ? WriteRules::Kind::Update
                                              : WriteRules::Kind::DeleteAll;
    if (const QString refusal = WriteRules::refusal(db.writer(), currentOperator(call), WriteRules::Tree1, t.name, kind);
        !refusal.isEmpty())
        return reply({refusal});
    QString logLine;
    try {
        GuardedWrite w(db.writer());
        SqliteDb &sql = w.db();
        if (mode == 0) {
            if (r.size() < 6)
                throw MethodError(QStringLiteral("参数不完整！"));
            // Negative ids and text that is not a number become 0, which means top level from here
            // on.
            const qint64 parent = qMax<qint64>(0, r[4].trimmed().toLongLong());
            QString parentLevel;
            if (parent > 0) {
                // The ifnull turns a missing level code into an empty string, so a null result can
                // only mean that the parent row does not exist.
                const QVariant level = sql.scalar(QStringLiteral("select ifnull(levelcode, '') from %1 where %2 = ?").arg(t.name, t.key), {parent});
                if (level.isNull())
                    throw MethodError(QStringLiteral("上级分类不存在！"));
                parentLevel = level.toString();
            }
            const QString duplicate = GuardedWrite::rewritten(r[2]);
            if (!duplicate.isEmpty() && w.count(t.name, duplicate) > 0)
                throw MethodError(DataWriter::duplicateMessage(QStringLiteral("编号"), r[2]));
            // The client's fragment must supply name, namecode and parentid in that order. Its
            // parentid is provisional: the update below replaces it with the parent that was
            // checked above.
            w.run(t.name, QStringLiteral("insert into %1 (name, namecode, parentid) values (%2)").arg(t.name, GuardedWrite::rewritten(r[1])));
            const qint64 id = sql.lastInsertId();

            // Every child's level code is its parent's followed by two digits of its own.
            int next = 1;
            // Null, 0 and -1 all count as top level here, and the new row itself is left out.
            // Under parent "01" with children "0101" and "0103", next becomes 4 and the new code
            // "0104"; the gap at 02 is not filled. Codes of another length or prefix are ignored.
            SqliteStatement siblings = sql.prepare(
                QStringLiteral("select levelcode from %1 where max(ifnull(parentid, 0), 0) = ? and %2 <> ?").arg(t.name, t.key));
            siblings.bindAll({parent, id});
            while (siblings.step()) {
                const QString level = siblings.text(0);
                if (level.size() == parentLevel.size() + 2 && level.startsWith(parentLevel))
                    next = qMax(next, level.mid(parentLevel.size()).toInt() + 1);
            }
            // A third digit would break the fixed width of two per level that the sibling scan
            // relies on. The row is already inserted at this point, so the throw must come before
            // the commit.
            if (next > 99)
                throw MethodError(QStringLiteral("同级分类已满！"));
            const QString level = parentLevel + QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0'));
            const QString code = unquoted(r[5]).trimmed();
            // The category's own code falls back to the level code when the client leaves it
            // blank, so a new row under "01" without a code is stored with "0104" in both columns.
            SqliteStatement st = sql.prepare(QStringLiteral("update %1 set parentid = ?, levelcode = ?, tablecode = ? where %2 = ?").arg(t.name, t.key));
            // A top-level category names -1 as its parent, as the client's trees expect.
            st.bindAll({parent > 0 ? parent : -1, level, code.isEmpty() ? level : code, id});
            st.run();
        } else if (mode == 1) {
            if (r.size() < 7)
                throw MethodError(QStringLiteral("参数不完整！"));
            const qint64 id = r[5].trimmed().toLongLong();
            SqliteStatement before = sql.prepare(QStringLiteral("select parentid, levelcode from %1 where %2 = ?").arg(t.name, t.key));
            before.bind(1, id);
            if (!before.step())
                throw MethodError(QStringLiteral("分类不存在！"));
            // Keeps the parent and level code as they were before the client's assignments run,
            // for the comparison after the update.
            const QVariantList was{before.value(0), before.value(1)};
            const QString duplicate = GuardedWrite::rewritten(r[3]);
            // In this mode the client's text is the value to compare with tablecode, while mode 0
            // takes a whole condition. The edited row is excluded, so saving it with its code
            // unchanged is not a duplicate.
            if (!duplicate.isEmpty() && w.count(t.name, QStringLiteral("tablecode = (%1) and %2 <> ?").arg(duplicate, t.key), {id}) > 0)
                throw MethodError(DataWriter::duplicateMessage(QStringLiteral("编号"), r[3]));
            const QString assignments = GuardedWrite::rewritten(r[2]);
            if (!assignments.isEmpty())
                w.run(t.name, QStringLiteral("update %1 set %2 where %3 = ?").arg(t.name, assignments, t.key), {id});
            // Reads the row again under the same id. Assignments that moved the row in the tree
            // show up as a difference, and ones that changed its key leave no row to read; both
            // are refused before the commit.
            SqliteStatement after = sql.prepare(QStringLiteral("select parentid, levelcode from %1 where %2 = ?").arg(t.name, t.key));
            after.bind(1, id);
            // The place in the tree is the server's: the level codes of the whole subtree hang on it.
            if (!after.step() || after.value(0) != was[0] || after.value(1) != was[1])
                throw MethodError(QStringLiteral("字段不允许修改：levelcode"));
        } else if (mode == 2) {
            if (const QString refusal = categoryrules::deleteAllRefusal(sql); !refusal.isEmpty())
                throw MethodError(refusal);
            // Counted before the delete, because the log line reports how many rows were removed.
            const qint64 n = sql.scalar(QStringLiteral("select count(*) from %1").arg(t.name)).toLongLong();
            sql.exec(QStringLiteral("delete from %1").arg(t.name));
            logLine = QStringLiteral("全部删除%1：%2条").arg(WriteRules::rule(t.name)->caption).arg(n);
        } else {
            throw MethodError(QStringLiteral("操作方式不正确！"));
        }
        // The text is filled only by delete-all and is empty for adding and editing. The call
        // stands before the commit, so a failure while logging also stops the change.
        logWrite(call, logLine);
        w.commit();
        return reply({QString()});
    } catch (const MethodError &e) {
        return reply({e.message()});
    }
}

// Imports one customer per call from two parallel lists, sheet headings and cell values. Every
// cell is checked and converted before beginWrite, so a bad one is reported with nothing written.
QJsonValue ServerMethods::inputData(Call &call)
{
    const QStringList header = texts(call.params, 0);
    const QStringList keys = texts(call.params, 1);
    const QStringList values = texts(call.params, 2);
    if (header.isEmpty() || header[0].trimmed() != QLatin1String("1"))
        return reply({QStringLiteral("导入类型不正确！")});
    if (keys.size() != values.size())
        return reply({QStringLiteral("参数不完整！")});

    // The sheet keys and the customer columns they fill.
    static const QHash<QString, QString> columns = [] {
        QHash<QString, QString> m{{"*客户户号", "tablecode"}, {"*户名", "name"},       {"联系人", "linkman"},
                                  {"身份证号", "idcard"},     {"联系电话", "phone"},   {"地址", "adr"},
                                  {"自定义实用1", "q_qty1"},  {"自定义单价1", "q_price1"}, {"自定义实用2", "q_qty2"},
                                  {"自定义单价2", "q_price2"}, {"天数/日期", "cycledays"}, {"备注", "remark"},
                                  {"类别", "companytypeid"},  {"交费方式", "chargetype"}, {"下次交费", "nextdate"}};
        // Six numbered groups of three headings: 水费计数3 fills s_curqty3, 水费损耗3 fills s_lostqty3 and
        // 水费单价3 fills s_price3. Headings are matched exactly after trimming, including the leading
        // star on the two required ones.
        for (int i = 1; i <= 6; ++i) {
            m.insert(QStringLiteral("水费计数%1").arg(i), QStringLiteral("s_curqty%1").arg(i));
            m.insert(QStringLiteral("水费损耗%1").arg(i), QStringLiteral("s_lostqty%1").arg(i));
            m.insert(QStringLiteral("水费单价%1").arg(i), QStringLiteral("s_price%1").arg(i));
        }
        return m;
    }();
    // A mapped column that is neither listed here nor handled by its own branch below is read as a
    // number. A new text column therefore has to be added here as well as to the map.
    static const QStringList textColumns{"tablecode", "name", "linkman", "idcard", "phone", "adr", "remark"};
    // The position in this list is the stored value: 固定天数 is 0, 固定每月日期 is 1 and 固定三年日期 is 15.
    // Reordering or inserting names would change the meaning of stored customers.
    static const QStringList cycleNames{"固定天数", "固定每月日期", "固定两月日期", "固定三月日期", "固定四月日期", "固定五月日期",
                                        "固定六月日期", "固定七月日期", "固定八月日期", "固定九月日期", "固定十月日期",
                                        "固定十一月日期", "固定一年日期", "固定一年半日期", "固定两年日期", "固定三年日期"};

    qint64 rowBytes = 0;
    // Sizes are UTF-8 bytes, not characters, so a common Chinese character counts as three. Single
    // cells are tested first so that the message can name the one at fault; the sum then catches a
    // row of many moderate cells. A size equal to the limit passes.
    for (int i = 0; i < keys.size(); ++i) {
        const qint64 bytes = values[i].toUtf8().size();
        if (bytes > SqlGuard::maxStoredRowBytes())
            return reply({QStringLiteral("导入项【%1】过长：超过%2，已拒绝！")
                              .arg(keys[i].trimmed(), ServerLimits::sizeText(SqlGuard::maxStoredRowBytes()))});
        rowBytes += bytes;
    }
    if (rowBytes > SqlGuard::maxStoredRowBytes())
        return reply({QStringLiteral("客户资料过长：一行超过%1，已拒绝！").arg(ServerLimits::sizeText(SqlGuard::maxStoredRowBytes()))});

    AccountDb &db = currentDb(call);
    SqliteDb &sql = db.writer();
    QStringList names;
    QVariantList bound;
    QVector<bool> blank;
    // Fills names, bound and blank in step, one entry per cell, so that the same index means the
    // same cell in all three until empty cells are dropped.
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i].trimmed();
        const QString column = columns.value(key);
        if (column.isEmpty())
            return reply({QStringLiteral("未知的导入项：%1").arg(key)});
        const QString v = values[i].trimmed();
        QVariant value;
        if (textColumns.contains(column)) {
            value = v;
        } else if (column == QLatin1String("companytypeid")) {
            if (!v.isEmpty()) {
                // The cell may hold either the category's name or its code, and the lowest id wins
                // if several match. An empty cell leaves the value null.
                value = sql.scalar(QStringLiteral("select companytypeid from aa_companytype where name = ? or tablecode = ? order by companytypeid limit 1"), {v, v});
                if (value.isNull())
                    return reply({QStringLiteral("客户类别【%1】不存在！").arg(v)});
            }
        } else if (column == QLatin1String("chargetype")) {
            // Names are tried before numbers: "固定两月日期" and "2" both give 2. An empty cell gives 0,
            // while "16" is refused because the sixteen names end at 15.
            bool ok = false;
            const int n = v.toInt(&ok);
            const int byName = int(cycleNames.indexOf(v));
            if (v.isEmpty())
                value = 0;
            else if (byName >= 0)
                value = byName;
            else if (ok && n >= 0 && n < cycleNames.size())
                value = n;
            else
                return reply({QStringLiteral("交费方式【%1】不正确！").arg(v)});
        } else if (column == QLatin1String("nextdate")) {
            if (!v.isEmpty()) {
                // ISO form is tried on the whole cell, then the other patterns on the part before
                // the first space. "2031/3/5 0:00:00" is cut to "2031/3/5" and stored as
                // 2031-03-05, so one form reaches the table whatever the sheet used.
                QDate d = QDate::fromString(v, Qt::ISODate);
                for (const char *f : {"yyyy/M/d", "yyyy-M-d", "yyyy.M.d", "yyyyMMdd"})
                    if (!d.isValid())
                        d = QDate::fromString(v.section(QLatin1Char(' '), 0, 0), QLatin1String(f));
                if (!d.isValid())
                    return reply({QStringLiteral("下次交费【%1】不是日期！").arg(v)});
                value = d.toString(Qt::ISODate);
            }
        } else {
            // The conversion follows the C locale, so "1.5" is accepted and "1,5" is refused. An
            // empty cell counts as 0 for a new customer; for an existing one it is dropped further
            // down.
            bool ok = v.isEmpty();
            const double n = v.toDouble(&ok);
            if (!v.isEmpty() && !ok)
                return reply({QStringLiteral("%1【%2】不是数字！").arg(key, v)});
            value = v.isEmpty() ? 0.0 : n;
        }
        names << column;
        bound << value;
        blank << v.isEmpty();
    }
    // If the heading is absent, indexOf gives -1 and value() returns an empty variant instead of
    // failing, so a missing column and an empty cell lead to the same refusal.
    const QString code = bound.value(int(names.indexOf(QStringLiteral("tablecode")))).toString();
    const QString name = bound.value(int(names.indexOf(QStringLiteral("name")))).toString();
    if (!names.contains(QStringLiteral("tablecode")) || code.isEmpty())
        return reply({QStringLiteral("客户户号不能为空！")});
    if (!names.contains(QStringLiteral("name")) || name.isEmpty())
        return reply({QStringLiteral("户名不能为空！")});

    // A customer already on file takes the sheet's values; a new one is added.
    const QVariant existing = sql.scalar(QStringLiteral("select companyid from aa_company where tablecode = ? order by companyid limit 1"), {code});
    // Whether this is an insert or an update depends on the lookup above, so the permission check
    // can't come any earlier.
    if (const QString refusal = WriteRules::refusal(sql, currentOperator(call), WriteRules::InputData, QStringLiteral("aa_company"),
                                                    existing.isNull() ? WriteRules::Kind::Insert : WriteRules::Kind::Update);
        !refusal.isEmpty())
        return reply({refusal});
    if (!existing.isNull()) {
        // An empty cell says nothing about the customer: a re-import of a
        // sheet without readings or prices keeps the stored ones.
        for (int i = int(names.size()) - 1; i >= 0; --i)
            if (blank[i]) {
                names.removeAt(i);
                bound.removeAt(i);
            }
    }
    QStringList marks;
    // An insert needs bare placeholders beside its column list, and an update needs pairs such as
    // "phone = ?". Both follow the order of bound.
    for (const QString &c : names)
        marks << (existing.isNull() ? QStringLiteral("?") : c + QStringLiteral(" = ?"));
    sql.beginWrite();
    try {
        SqliteStatement st = existing.isNull()
                                 ? sql.prepare(QStringLiteral("insert into aa_company (%1) values (%2)").arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))
                                 : sql.prepare(QStringLiteral("update aa_company set %1 where companyid = ?").arg(marks.join(QLatin1Char(','))));
        const qint64 id = existing.isNull() ? 0 : existing.toLongLong();
        // For an existing customer this is built from the stored row before the update runs, and
        // done() is called on it afterwards; moving it below st.run() would show it the new values
        // instead.
        const CustomerWrite write = existing.isNull() ? CustomerWrite() : CustomerWrite(sql, {id});
        // Appended last because the id fills the final placeholder, the one in the where clause.
        if (!existing.isNull())
            bound << existing;
        st.bindAll(bound);
        st.run();
        // The last argument tells whether nextdate was among the written columns. For an existing
        // customer an empty date cell has been dropped by now and counts as not given.
        write.done(sql, {existing.isNull() ? sql.lastInsertId() : id}, names.contains(QStringLiteral("nextdate")));
        sql.commitWrite();
    } catch (...) {
        sql.rollbackWrite();
        throw;
    }
    return reply({QString()});
}

// Queues a batch of messages as all or nothing. The header gives the count at 2 and the source
// type at 5; the rows are one flat list with four entries per message: the id it refers to, mobile
// number, contact and content.
QJsonValue ServerMethods::queueSms(Call &call)
{
    const QStringList header = texts(call.params, 0);
    const QStringList rows = texts(call.params, 1);
    if (header.size() < 6)
        return reply({QStringLiteral("参数不完整！")});
    bool ok = false;
    const int count = header[2].trimmed().toInt(&ok);
    // Two messages need exactly eight entries. The product is formed in 64 bits, so a huge count
    // can't overflow into a matching size, and this check is what makes the 4 * i indexing below
    // valid.
    if (!ok || count < 0 || qint64(count) * 4 != rows.size())
        return reply({QStringLiteral("短信数量不正确！")});
    const int source = header[5].trimmed().toInt(&ok);
    if (!ok || source < 1 || source > 6)
        return reply({QStringLiteral("短信类型不正确！")});
    // The bill SMS follows one bill's save or print: one message, to that
    // bill's mobile number. The batch over bills sends each bill's message
    // to its mobile number as well; the send window opened for a bill takes
    // numbers typed beside the bill's, each message still about that bill.
    const bool billSms = source == 1 || source == 2;
    // Types 1 to 4 refer to a bill. Of these, type 3 is the one that may go to a number other than
    // the bill's own.
    const bool aboutBill = source <= 4;
    const bool toBillsMobile = source != 3 && aboutBill;
    constexpr int kMostPerCall = 1000;
    if (billSms && count != 1)
        return reply({QStringLiteral("短信数量不正确！")});
    if (count > kMostPerCall)
        return reply({QStringLiteral("一次最多加入%1条短信！").arg(kMostPerCall)});
    // Measures each message's three text fields together, as sent and before unquoting, and does
    // so before the transaction starts.
    for (int i = 0; i < count; ++i)
        if (qint64(rows[4 * i + 1].toUtf8().size()) + rows[4 * i + 2].toUtf8().size() + rows[4 * i + 3].toUtf8().size() >
            SqlGuard::maxStoredRowBytes())
            return reply({QStringLiteral("短信内容过长：超过%1，已拒绝！").arg(ServerLimits::sizeText(SqlGuard::maxStoredRowBytes()))});

    AccountDb &db = currentDb(call);
    const StaffInfo op = currentOperator(call);
    SqliteDb &sql = db.writer();
    if (const QString refusal = WriteRules::smsRefusal(sql, op, source); !refusal.isEmpty())
        return reply({refusal});
    const ReadScope scope = readScope(call);
    sql.beginWrite();
    try {
        // Taken once, so all messages of one call carry the same creation time.
        const QString created = now();
        for (int i = 0; i < count; ++i) {
            const qint64 refer = rows[4 * i].trimmed().toLongLong(&ok);
            const QString mobile = unquoted(rows[4 * i + 1]).trimmed();
            const QString content = unquoted(rows[4 * i + 3]);
            bool digits = mobile.size() == 11;
            for (const QChar c : mobile)
                digits = digits && c.isDigit();
            // The first failing test decides the message, and the order matters: the id must have
            // parsed before it is used for a lookup, and the bill must be visible to this operator
            // before its phone is compared. A bill outside the operator's scope gets the same
            // answer as one that does not exist.
            QString error;
            if (!ok)
                error = QStringLiteral("参数格式不正确！");
            else if (!digits)
                error = QStringLiteral("手机号码不正确：%1").arg(mobile);
            else if (content.trimmed().isEmpty())
                error = QStringLiteral("短信内容不能为空！");
            else if (aboutBill && (refer <= 0 || !scope.seesBill(sql, refer)))
                error = QStringLiteral("单据不存在！");
            else if (toBillsMobile && billMobile(sql, refer) != mobile)
                error = QStringLiteral("手机号码不是该单据的手机号码：%1").arg(mobile);
            // A plain return does not reach the catch block, so the rollback is done here. It also
            // removes the messages already inserted by earlier turns of the loop.
            if (!error.isEmpty()) {
                sql.rollbackWrite();
                return reply({error});
            }
            SqliteStatement st = sql.prepare(QStringLiteral(
                "insert into oa_sms (referid, sourcetype, opid, opname, mobile, linkman, content, state, createdate) "
                "values (?, ?, ?, ?, ?, ?, ?, 0, ?)"));
            // The owner is the session's operator, whatever id the header names.
            st.bindAll({refer, source, op.id, op.name, mobile, unquoted(rows[4 * i + 2]), content, created});
            st.run();
            // Bills and customers count the messages sent about them.
            if (refer > 0 && source != 5) {
                // Type 6 counts on the customer, types 1 to 4 on the bill, and type 5 on neither.
                // Inside this block the name count is the statement and hides the number of
                // messages that the loop runs on.
                SqliteStatement count = sql.prepare(
                    source == 6 ? QStringLiteral("update aa_company set jf_smsqty = ifnull(jf_smsqty, 0) + 1 where companyid = ?")
                                : QStringLiteral("update ss_sale set smsqty = ifnull(smsqty, 0) + 1 where saleid = ?"));
                count.bind(1, refer);
                count.run();
            }
        }
        sql.commitWrite();
    } catch (...) {
        sql.rollbackWrite();
        throw;
    }
    return reply({QString()});
}

// Kind 0 rebuilds the views, 1 raises the key counters and 2 recomputes the name codes of
// customers and staff.
QJsonValue ServerMethods::refresh(Call &call)
{
    const int kind = integer(call.params, 0);
    AccountDb &db = currentDb(call);
    const StaffInfo op = currentOperator(call);
    SqliteDb &sql = db.writer();
    // Besides refusing unknown kinds, this keeps the index into the log texts at the end within
    // its three entries.
    if (kind < 0 || kind > 2)
        return reply({QStringLiteral("刷新类型不正确！")});
    // One transaction with its log line: other operators' reads see the old
    // views, keys or codes or the new ones, never none and never half.
    GuardedWrite w(sql);
    if (kind == 2) {
        NameCodes::refresh(sql, QStringLiteral("aa_company"), QStringLiteral("companyid"));
        NameCodes::refresh(sql, QStringLiteral("aa_staff"), QStringLiteral("staffid"));
    } else if (kind == 0) {
        // The views are made again from the server's definitions.
        for (const QString &v : AccountSchema::viewNames())
            sql.exec(QStringLiteral("drop view if exists %1;").arg(v));
        // Runs inside the transaction already open. SQLite's schema changes are transactional, so
        // the drops above and the new definitions take effect together at the commit.
        AccountSchema::createWithin(sql);
    } else {
        // Key counters never fall behind the keys in use.
        for (const AccountSchema::Table &t : AccountSchema::tables())
            sql.exec(QStringLiteral("update sqlite_sequence set seq = max(seq, (select ifnull(max(%1), 0) from %2)) where name = '%2';")
                         .arg(t.key, t.name));
    }
    // Indexed by kind, so the order must stay views, keys, name codes.
    static const QString kLogTexts[] = {QStringLiteral("刷新视图"), QStringLiteral("刷新主键值"), QStringLiteral("刷新首拼码")};
    BillWriter::log(sql, 2, 0, QString(), op.name, kLogTexts[kind]);
    w.commit();
    return reply({QString()});
}

// Copies the session's own account set into a new file, removes surplus older copies and then logs
// it. The reply holds a message and, on success, the path of the new file.
QJsonValue ServerMethods::backup(Call &call)
{
    const QStringList r = texts(call.params, 0);
    bool ok = false;
    const int id = r.value(0).trimmed().toInt(&ok);
    AccountDb &db = currentDb(call);
    const StaffInfo op = currentOperator(call);
    if (!ok || id != call.state.accountSetId)
        return reply({QStringLiteral("只能备份当前帐套！"), QString()});
    // A backup is a whole copy of the account set on the server's disk.
    if (!op.isAdministrator())
        return reply({BillWriter::administratorOnly(), QString()});

    const QString folder = m_dataDir + QStringLiteral("/backup");
    if (!QDir().mkpath(folder))
        return reply({QStringLiteral("备份失败：无法创建备份目录！"), QString()});
    // Two backups within one second would share a name, so the loop below adds _2, _3 and so on
    // until the name is free; an existing copy is never opened as the target.
    const QString stem = folder + QStringLiteral("/account_%1_%2").arg(id).arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    QString path = stem + QStringLiteral(".db");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("_%1.db").arg(n);

    sqlite3 *target = nullptr;
    QString error;
    // SQLite normally sets the handle even when opening fails, which is why the error text can be
    // read from it and why it is closed on every path below.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(target));
    } else if (sqlite3_backup *b = sqlite3_backup_init(target, "main", db.writer().handle(), "main")) {
        // The -1 copies all remaining pages in one step. Only SQLITE_DONE means a complete copy; a
        // busy or locked database gives another code and counts as a failure. The backup object
        // must be finished before the target can be closed.
        const int rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            error = QString::fromUtf8(sqlite3_errstr(rc));
    } else {
        error = QString::fromUtf8(sqlite3_errmsg(target));
    }
    // The error text has been copied into a QString by now, since SQLite's own message does not
    // outlive the handle. Closing comes before the removal below because Windows does not delete a
    // file that is still open.
    sqlite3_close(target);
    if (!error.isEmpty()) {
        // A partial copy must not remain, or later runs would count it among the backups to keep.
        // Returning here also means that a failed backup removes no older one.
        QFile::remove(path);
        return reply({QStringLiteral("备份失败：%1").arg(error), QString()});
    }
    // The newest backups stay; the disk does not fill up with older ones.
    const QString pattern = QStringLiteral("account_%1_*.db").arg(id);
    QFileInfoList backups = QDir(folder).entryInfoList({pattern}, QDir::Files);
    // Newest first by file time. On equal times the longer name goes first, so _10 ranks before _9
    // and _2 before the name without a suffix; names of equal length are compared as text, the
    // greater one first.
    std::sort(backups.begin(), backups.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        return ta != tb ? ta > tb : a.fileName().size() != b.fileName().size() ? a.fileName().size() > b.fileName().size()
                                                                               : a.fileName() > b.fileName();
    });
    // With 5 to keep and 7 files, the entries at index 5 and 6 are removed. The file just written
    // is spared wherever it sorts, for example after the system clock was set back.
    for (qsizetype i = ServerLimits::current().backupsKept; i < backups.size(); ++i)
        if (backups[i].absoluteFilePath() != QFileInfo(path).absoluteFilePath())
            QFile::remove(backups[i].absoluteFilePath());
    // Logged only once the copy has succeeded, so the backup file does not contain the line about
    // itself.
    GuardedWrite::alone(db.writer(), [&] { BillWriter::log(db.writer(), 2, 0, QString(), op.name, QStringLiteral("备份数据")); });
    return reply({QString(), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())});
}
