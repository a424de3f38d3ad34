/*
 * Turns an operator's rights into SQL conditions and refusals. ReadScope::of collects a narrowed
 * select for each table he may read only in part, and apply puts those a statement mentions before
 * it as common table expressions, so that the plain table name means the narrowed rows. Before
 * that, names splits the statement so that a limited table named after a dot can be refused.
 * seesBill tests one bill by the same condition, without the expressions. The two refusal
 * functions return an empty text when the operator may go on, else the message to show.
 */
#include "RowRules.h"

#include "AccountSchema.h"
#include "MethodError.h"
#include "SqliteDb.h"

namespace {

// SQLite too takes every character past 127 as part of a name, so a Chinese table or column name
// stays one token.
bool identifierStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() > 127; }
bool identifierPart(QChar c) { return identifierStart(c) || c.isDigit() || c == QLatin1Char('$'); }

// The tokens of a statement that matter here: names (bare or quoted, in
// lower case) and dots; literals, comments and other punctuation are skipped.
struct Token {
    bool dot = false;
    QString name;
};

// Skipping literals and comments whole keeps a dot or table name inside them from counting. An
// unclosed one runs to the end of the text, which ends the loop.
QVector<Token> names(const QString &sql)
{
    QVector<Token> out;
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            for (++i; i < n; ++i)
                if (sql[i] == QLatin1Char('\'')) {
                    // A doubled quote is a quote within the literal: 'it''s' is skipped as one,
                    // where stopping at the second quote would read s as a name.
                    if (i + 1 < n && sql[i + 1] == QLatin1Char('\''))
                        ++i;
                    else
                        break;
                }
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString name;
            for (++i; i < n; ++i) {
                if (sql[i] == close) {
                    // Only "]" has no doubled form. A quoted name gives one token whatever it
                    // holds, so [a.b] yields a single name and no dot.
                    if (close != QLatin1Char(']') && i + 1 < n && sql[i + 1] == close) {
                        name += close;
                        ++i;
                        continue;
                    }
                    break;
                }
                name += sql[i];
            }
            ++i;
            out.append(Token{false, name.toLower()});
        } else if (identifierStart(c)) {
            const int from = i;
            while (i < n && identifierPart(sql[i]))
                ++i;
            out.append(Token{false, sql.mid(from, i - from).toLower()});
        } else if (c.isDigit()) {
            // A number, with its decimals and exponent: "1.5" holds no dot between names.
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == QLatin1Char('.')))
                ++i;
        } else {
            if (c == QLatin1Char('.'))
                out.append(Token{true, {}});
            ++i;
        }
    }
    return out;
}

} // namespace

// Doubling each quote keeps the text inside its literal: it's becomes 'it''s'. The copy is needed
// because replace changes the string it is called on.
QString rowrules::literal(const QString &text)
{
    QString out = text;
    return QLatin1Char('\'') + out.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// An administrator gets no limits at all; anyone else gets at least those on the log, the messages
// and the gateway settings, so unlimited() is false for him even when he sees every bill.
ReadScope ReadScope::of(SqliteDb &db, const StaffInfo &op)
{
    ReadScope s;
    if (op.isAdministrator())
        return s;
    QStringList conditions;
    // These rights narrow what is read. Holding both joins the conditions with "and", so a bill
    // must meet both; the parentheses matter, as "and" binds tighter than the "or" between the
    // name columns.
    if (op.hasRight(db, QStringLiteral("0101202"))) {
        const QString n = rowrules::literal(op.name);
        conditions << QStringLiteral("(opname = %1 or zgname = %1 or kjname = %1 or skrname = %1)").arg(n);
    }
    if (op.hasRight(db, QStringLiteral("0101402")))
        conditions << QStringLiteral("(departmentname = %1)").arg(rowrules::literal(op.department));
    if (!conditions.isEmpty()) {
        s.m_billCondition = conditions.join(QStringLiteral(" and "));
        // The main. prefix is required: inside an expression itself called ss_sale, the bare name
        // would mean the expression again and not the table.
        s.m_limits.append(Limit{QStringLiteral("ss_sale"), QStringLiteral("select * from main.ss_sale where %1").arg(s.m_billCondition)});
        s.m_limits.append(Limit{QStringLiteral("v_ss_sale"), QStringLiteral("select * from main.v_ss_sale where %1").arg(s.m_billCondition)});
        s.m_limits.append(Limit{QStringLiteral("ss_saledetail"),
                           QStringLiteral("select * from main.ss_saledetail where saleid in (select saleid from main.ss_sale where %1)")
                               .arg(s.m_billCondition)});
    }
    // A customer's latest bill date is of the bills he may see.
    const QString bills = s.m_billCondition.isEmpty() ? QStringLiteral("main.ss_sale")
                                                      : QStringLiteral("(select * from main.ss_sale where %1)").arg(s.m_billCondition);
    if (!s.m_billCondition.isEmpty())
        s.m_limits.append(Limit{QStringLiteral("v_aa_company"), AccountSchema::companyViewSelect(bills)});
    // The system log is the administrators'; an operator reads the log
    // lines of the bills he sees.
    s.m_limits.append(Limit{QStringLiteral("xt_log"),
                            QStringLiteral("select * from main.xt_log where logflag = 1 and billid in (select saleid from %1)").arg(bills)});
    // Operators read only the messages they queued themselves.
    for (const char *table : {"oa_sms", "v_oa_sms"})
        s.m_limits.append(Limit{QString::fromLatin1(table),
                                QStringLiteral("select * from main.%1 where opid = %2").arg(QString::fromLatin1(table)).arg(op.id)});
    // The gateway's password is the administrators' to see and change.
    const AccountSchema::Table *sms = AccountSchema::table(QStringLiteral("oa_smsconfig"));
    // The column list keeps every column in its place, with webpwd blank, so a reader of the
    // result still finds it by name.
    QStringList columns;
    for (const AccountSchema::Column &c : sms->columns)
        columns << (c.name == QLatin1String("webpwd") ? QStringLiteral("'' as webpwd") : c.name);
    s.m_limits.append(Limit{sms->name, QStringLiteral("select %1 from main.oa_smsconfig").arg(columns.join(QStringLiteral(", ")))});
    return s;
}

bool ReadScope::seesBill(SqliteDb &db, qint64 saleId) const
{
    // A bill that is not there is seen by nobody.
    const QString condition = m_billCondition.isEmpty() ? QStringLiteral("1 = 1") : m_billCondition;
    return db.scalar(QStringLiteral("select count(*) from ss_sale where saleid = ? and %1").arg(condition), {saleId})
               .toLongLong() > 0;
}

QString ReadScope::apply(const QString &sql) const
{
    QStringList with;
    // A plain substring test, which may add an expression the statement does not use: one naming
    // only ss_saledetail gets that of ss_sale too. Both texts go into one arg call, so a "%1"
    // within an operator's name is left as it is.
    for (const Limit &l : m_limits)
        if (sql.contains(l.table, Qt::CaseInsensitive))
            with << QStringLiteral("%1 as (%2)").arg(l.table, l.select);
    if (with.isEmpty())
        return sql;
    // A name after a dot is a table of a named schema (no column is named
    // like a table), and main.ss_sale would read past the limit.
    const QVector<Token> tokens = names(sql);
    // For "select * from main.ss_sale" the tokens are select, from, main, a dot and ss_sale; at i
    // = 4 a limited name follows a dot that follows a name, and the statement is refused. A column
    // such as s.opname matches no limit and passes.
    for (int i = 2; i < tokens.size(); ++i) {
        if (tokens[i].dot || !tokens[i - 1].dot || tokens[i - 2].dot)
            continue;
        for (const Limit &l : m_limits)
            if (tokens[i].name == l.table)
                throw MethodError(QStringLiteral("查询被拒绝：不允许读取 %1.%2").arg(tokens[i - 2].name, l.table));
    }
    return QStringLiteral("with ") + with.join(QStringLiteral(", ")) + QLatin1Char(' ') + sql;
}

// One message that is not his refuses the whole list, and an id that does not exist counts as not
// his. An empty list is not refused.
QString rowrules::smsDeleteRefusal(SqliteDb &db, const StaffInfo &op, const QVector<qint64> &smsIds)
{
    if (op.isAdministrator())
        return QString();
    for (const qint64 id : smsIds)
        if (db.scalar(QStringLiteral("select count(*) from oa_sms where smsid = ? and opid = ?"), {id, op.id}).toLongLong() == 0)
            return QStringLiteral("操作被阻止！\r\n原因：只能删除自己发送的短信！");
    return QString();
}

// Right 0101304 is a restriction: an operator without it may modify any bill as far as this check
// goes, and one with it only those whose opname is exactly his name.
QString rowrules::modifyRefusal(SqliteDb &db, const StaffInfo &op, qint64 saleId)
{
    if (op.isAdministrator() || !op.hasRight(db, QStringLiteral("0101304")))
        return QString();
    const QString owner = db.scalar(QStringLiteral("select opname from ss_sale where saleid = ?"), {saleId}).toString();
    if (owner == op.name)
        return QString();
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->只允许修改自己的单中取消【修改】权限！");
}
