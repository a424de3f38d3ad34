#include "AccountSchema.h"

#include "GuardedWrite.h"
#include "LatestBill.h"
#include "NextPaymentDate.h"
#include "MethodError.h"
#include "SqliteDb.h"

namespace {

using Column = AccountSchema::Column;
using Table = AccountSchema::Table;

const QString kInt = QStringLiteral("integer");
const QString kDec = QStringLiteral("decimal(18,4)");
const QString kBit = QStringLiteral("bit");
const QString kDateTime = QStringLiteral("datetime");
const QString kDate = QStringLiteral("date");

QString text(int size) { return QStringLiteral("nvarchar(%1)").arg(size); }

void addDigits(QVector<Column> &columns)
{
    for (const char *d : {"f1", "j1", "y1", "s1", "b1", "q1", "w1", "sw1", "bw1", "qw1"})
        columns.append({QString::fromLatin1(d), text(10)});
}

QVector<Table> buildTables()
{
    QVector<Table> t;

    Table sale{QStringLiteral("ss_sale"), QStringLiteral("saleid"), {}};
    sale.columns = {{"saleid", kInt}, {"billtype", kInt}, {"billdate", kDateTime}, {"billcode", text(50)},
                    {"opname", text(50)}, {"companyno", text(50)}, {"companyname", text(100)}, {"linkman", text(50)},
                    {"phone", text(100)}, {"adr", text(100)}, {"zgname", text(50)}, {"kjname", text(50)},
                    {"skrname", text(50)}, {"skfsname", text(50)}, {"departmentname", text(50)}, {"remark", text(200)}};
    for (int i = 1; i <= 6; ++i)
        sale.columns.append({QStringLiteral("amt%1").arg(i), kDec});
    sale.columns += QVector<Column>{{"q_amt1", kDec}, {"q_amt2", kDec}, {"totalamt", kDec}, {"cnamt", text(100)}};
    addDigits(sale.columns);
    sale.columns += QVector<Column>{{"billstate", kInt}, {"printqty", kInt}, {"smsqty", kInt}, {"empdate", kDateTime},
                                    {"empname", text(50)}, {"zfdate", kDateTime}, {"zfname", text(50)}};
    t.append(sale);

    Table detail{QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"), {}};
    detail.columns = {{"saledetailid", kInt}, {"saleid", kInt}, {"defaultname", text(50)}, {"name", text(50)},
                      {"lastqty", kDec}, {"curqty", kDec}, {"lostqty", kDec}, {"qty", kDec}, {"price", kDec},
                      {"amt", kDec}, {"remark", text(200)}};
    addDigits(detail.columns);
    detail.columns.append({"printno", kInt});
    t.append(detail);

    Table company{QStringLiteral("aa_company"), QStringLiteral("companyid"), {}};
    company.columns = {{"companyid", kInt}, {"tablecode", text(50)}, {"name", text(100)}, {"namecode", text(100)},
                       {"companytypeid", kInt}, {"linkman", text(50)}, {"idcard", text(50)}, {"phone", text(100)},
                       {"adr", text(100)}};
    for (const char *prefix : {"s_curqty", "s_lostqty", "s_price"})
        for (int i = 1; i <= 6; ++i)
            company.columns.append({QString::fromLatin1(prefix) + QString::number(i), kDec});
    company.columns += QVector<Column>{{"q_qty1", kDec}, {"q_price1", kDec}, {"q_qty2", kDec}, {"q_price2", kDec},
                                       {"chargetype", kInt}, {"cycledays", kDec}, {"nextdate", kDate},
                                       {"remark", text(200)}, {"jf_smsqty", kInt}};
    t.append(company);

    t.append({QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"),
              {{"companytypeid", kInt}, {"parentid", kInt}, {"name", text(50)}, {"namecode", text(50)},
               {"tablecode", text(50)}, {"levelcode", text(100)}}});
    t.append({QStringLiteral("aa_staff"), QStringLiteral("staffid"),
              {{"staffid", kInt}, {"tablecode", text(50)}, {"name", text(50)}, {"namecode", text(50)},
               {"departmentname", text(50)}, {"type", text(50)},
               // A new member may log in unless the editor says otherwise: it leaves ticked flags out.
               {"loginflag", kBit, QStringLiteral("1")}, {"loginflag_mobile", kBit, QStringLiteral("1")},
               {"idlemin", kInt}}});
    t.append({QStringLiteral("xt_authoritydetail"), QStringLiteral("authoritydetailid"),
              {{"authoritydetailid", kInt}, {"staffid", kInt}, {"tablecode", text(20)}}});
    t.append({QStringLiteral("aa_department"), QStringLiteral("departmentid"),
              {{"departmentid", kInt}, {"name", text(50)}, {"namecode", text(50)}, {"controller", text(50)},
               {"billmark", text(20)}, {"remark", text(200)}}});
    t.append({QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"),
              {{"chargetypeid", kInt}, {"name", text(50)}, {"namecode", text(50)}, {"defaultflag", kBit}}});
    t.append({QStringLiteral("aa_remark"), QStringLiteral("remarkid"),
              {{"remarkid", kInt}, {"name", text(200)}, {"namecode", text(100)}, {"defaultflag", kBit}}});
    t.append({QStringLiteral("aa_phrase"), QStringLiteral("phraseid"),
              {{"phraseid", kInt}, {"name", text(200)}, {"namecode", text(100)}, {"defaultflag", kBit}}});
    t.append({QStringLiteral("xt_accountset"), QStringLiteral("accountsetid"),
              {{"accountsetid", kInt}, {"cfgkey", text(50)}, {"name", text(100)}, {"cfgvalues", text(500)},
               {"remark", text(200)}, {"typeflag", kInt}},
              true});
    t.append({QStringLiteral("xt_billconfig"), QStringLiteral("billconfigid"),
              {{"billconfigid", kInt}, {"billtype", text(20)}, {"billmark", text(20)}, {"codetype", text(6)},
               {"separator", text(5)}, {"startno", text(8)}, {"example", text(50)}, {"notype", kBit},
               {"tablename", text(50)}, {"dateseparator", kBit}, {"departmentlimit", kBit}},
              true});
    t.append({QStringLiteral("xt_lvcfg"), QStringLiteral("lvcfgid"),
              {{"lvcfgid", kInt}, {"gridname", text(50)}, {"colname", text(50)}, {"colcaption", text(50)},
               {"colwidth", kInt}, {"alignment", kInt}, {"colno", kInt}, {"defaultcaption", text(50)},
               {"defaultwidth", kInt}, {"defaultcolno", kInt}},
              true});
    t.append({QStringLiteral("xt_log"), QStringLiteral("logid"),
              {{"logid", kInt}, {"billid", kInt}, {"logflag", kInt}, {"opname", text(50)}, {"opdate", kDateTime},
               {"billcode", text(50)}, {"opcontent", text(1000)}}});
    Table smsConfig{QStringLiteral("oa_smsconfig"), QStringLiteral("smsconfigid"),
                    {{"smsconfigid", kInt}, {"sendtype", kInt}, {"defaulttemplet", kInt}, {"webname", text(50)},
                     {"webpwd", text(100)}}};
    for (int i = 1; i <= 6; ++i)
        smsConfig.columns.append({QStringLiteral("templet%1").arg(i), text(500)});
    smsConfig.columns += QVector<Column>{{"companyname", text(100)}, {"signature", text(50)}};
    // The gateway account and the send mode are the account set's, as the settings are.
    smsConfig.administratorsOnly = true;
    t.append(smsConfig);
    // opid is the queuing operator's staffid: the name alone is no owner,
    // two operators may share one.
    t.append({QStringLiteral("oa_sms"), QStringLiteral("smsid"),
              {{"smsid", kInt}, {"referid", kInt}, {"sourcetype", kInt}, {"opid", kInt}, {"opname", text(50)}, {"mobile", text(50)},
               {"linkman", text(50)}, {"content", text(1000)}, {"state", kInt}, {"createdate", kDateTime},
               {"senddate", kDateTime}}});
    return t;
}

QString chargeTypeNames()
{
    static const char *const names[] = {"固定天数", "固定每月日期", "固定两月日期", "固定三月日期",
                                        "固定四月日期", "固定五月日期", "固定六月日期", "固定七月日期",
                                        "固定八月日期", "固定九月日期", "固定十月日期", "固定十一月日期",
                                        "固定一年日期", "固定一年半日期", "固定两年日期", "固定三年日期"};
    QString out = QStringLiteral("case a.chargetype");
    for (int i = 0; i < 16; ++i)
        out += QStringLiteral(" when %1 then '%2'").arg(i).arg(QString::fromUtf8(names[i]));
    return out + QStringLiteral(" else '' end");
}

} // namespace

const QVector<AccountSchema::Table> &AccountSchema::tables()
{
    static const QVector<Table> all = buildTables();
    return all;
}

const AccountSchema::Table *AccountSchema::table(const QString &name)
{
    for (const Table &t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const AccountSchema::Table &AccountSchema::knownTable(const QString &name)
{
    const Table *t = table(name.trimmed());
    if (!t)
        throw MethodError(QStringLiteral("数据表不存在：%1").arg(name));
    return *t;
}

bool AccountSchema::Table::hasColumn(const QString &column) const
{
    for (const auto &c : columns)
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList AccountSchema::viewNames()
{
    return {QStringLiteral("v_ss_sale"), QStringLiteral("v_aa_company"), QStringLiteral("v_oa_sms")};
}

bool AccountSchema::isClientVisible(const QString &name)
{
    return table(name) || viewNames().contains(name.toLower());
}

QString AccountSchema::companyViewSelect(const QString &bills)
{
    return QStringLiteral(
               "select a.*, t.name as by_companytype, t.levelcode as levelcode, %1 as by_chargetype, "
               "(select %3 from %2 s where s.companyno = a.tablecode and ifnull(s.billstate, 0) <> 2 "
               "order by %3 desc limit 1) as newdate "
               "from main.aa_company a left join main.aa_companytype t on t.companytypeid = a.companytypeid")
        .arg(chargeTypeNames(), bills, LatestBill::day(QStringLiteral("s")));
}

void AccountSchema::create(SqliteDb &db)
{
    GuardedWrite w(db);
    createWithin(db);
    w.commit();
}

void AccountSchema::createWithin(SqliteDb &db)
{
    QString ddl;
    for (const Table &t : tables()) {
        QStringList cols;
        for (const Column &c : t.columns) {
            if (c.name == t.key)
                cols << c.name + QStringLiteral(" integer primary key autoincrement");
            else if (c.type == kBit)
                cols << c.name + QStringLiteral(" bit default %1").arg(c.initial.isEmpty() ? QStringLiteral("0") : c.initial);
            else
                cols << c.name + QLatin1Char(' ') + c.type;
        }
        ddl += QStringLiteral("create table if not exists %1 (%2);\n").arg(t.name, cols.join(QStringLiteral(", ")));
        // A bit column keeps 0 or 1 whatever a client writes into it
        // (SQL Server stores every non-zero value as 1).
        for (const Column &c : t.columns) {
            if (c.type != kBit)
                continue;
            const QString fix = QStringLiteral(
                "update %1 set %2 = case when %2 is null or %2 in (0, '0', '', 'False', 'false') then 0 else 1 end "
                "where %3 = new.%3 and (%2 is null or %2 not in (0, 1) or typeof(%2) <> 'integer');")
                                    .arg(t.name, c.name, t.key);
            ddl += QStringLiteral("create trigger if not exists %1_%2_ins after insert on %1 begin %3 end;\n")
                       .arg(t.name, c.name, fix);
            ddl += QStringLiteral("create trigger if not exists %1_%2_upd after update of %2 on %1 begin %3 end;\n")
                       .arg(t.name, c.name, fix);
        }
    }
    ddl += QStringLiteral("create table if not exists %1 (staffid integer primary key, hash text not null);\n")
               .arg(passwordTable());
    ddl += QStringLiteral("create index if not exists ix_ss_sale_companyno on ss_sale(companyno);\n"
                          "create index if not exists ix_ss_saledetail_saleid on ss_saledetail(saleid);\n"
                          "create index if not exists ix_aa_company_tablecode on aa_company(tablecode);\n"
                          "create index if not exists ix_ss_sale_billcode on ss_sale(billcode);\n"
                          // Every save reads its settings by key, each key's first row.
                          "create index if not exists ix_xt_accountset_key on xt_accountset(cfgkey, accountsetid);\n"
                          // Every save of a bill looks up the customer's latest bill
                          // (LatestBill), and every customer row his latest payment
                          // (newdate), by a seek down this index, from the index alone,
                          // not from every bill's row: by day, then by entry.
                          "drop index if exists ix_ss_sale_company_day;\n"
                          "drop index if exists ix_ss_sale_company_latest;\n");
    ddl += QStringLiteral("create index if not exists ix_ss_sale_company_day_entry on ss_sale(companyno, %1, saleid, billstate);\n")
               .arg(LatestBill::day(QString()));
    // The next payment date each customer goes back to when no bill of his
    // stands (NextPaymentDate): server-only.
    ddl += QStringLiteral("create table if not exists %1 (companyid integer primary key, nextdate text);\n")
               .arg(NextPaymentDate::baseTable());
    // The last number given per numbering prefix (BillWriter): server-only.
    // A code written some other way (typed, or changed later) with a higher
    // number under a counted prefix moves the counter up, so numbering goes
    // on after the highest code as it would when reading all of them.
    ddl += QStringLiteral("create table if not exists xt_codecounter (counter text not null, prefix text not null, "
                          "lastno integer not null, primary key (counter, prefix));\n");
    // The lengths of each counter's prefixes, kept as its prefixes are: the
    // counters' triggers below look a code up by them. Filled again on every
    // opening for an account set made before it.
    ddl += QStringLiteral(
        "create table if not exists xt_codeprefixlength (counter text not null, prefixlength integer not null, "
        "primary key (counter, prefixlength)) without rowid;\n"
        "create trigger if not exists xt_codecounter_prefixlength after insert on xt_codecounter "
        "begin insert or ignore into xt_codeprefixlength values (new.counter, length(new.prefix)); end;\n"
        "insert or ignore into xt_codeprefixlength select distinct counter, length(prefix) from xt_codecounter;\n");
    for (const Table &t : tables()) {
        const QString column = t.name == QLatin1String("ss_sale") ? QStringLiteral("billcode") : QStringLiteral("tablecode");
        if (!t.hasColumn(column))
            continue;
        // A code is looked up under each length its counter's prefixes have,
        // not matched against every prefix the counter ever had (one a day,
        // each department's each day), which grew year by year. A counter
        // whose prefixes share one length, as under one rule, needs one
        // seek; one with several lengths (its rule changed) looks up each.
        // A counter without prefixes looks up nothing.
        const QString lengths =
            QStringLiteral("(select %3 from xt_codeprefixlength where counter = '%1.%2')").arg(t.name, column);
        const QString bump =
            QStringLiteral("update xt_codecounter set lastno = cast(substr(new.%2, length(prefix) + 1) as integer) "
                           "where counter = '%1.%2' and %3 "
                           "and length(new.%2) - length(prefix) between 1 and 15 "
                           "and substr(new.%2, length(prefix) + 1) not glob '*[^0-9]*' "
                           "and cast(substr(new.%2, length(prefix) + 1) as integer) > lastno;")
                .arg(t.name, column);
        const QString oneLength =
            bump.arg(QStringLiteral("prefix = substr(new.%1, 1, %2)")
                         .arg(column, lengths.arg(QStringLiteral("max(prefixlength)"))));
        const QString severalLengths =
            bump.arg(QStringLiteral("prefix in %1")
                         .arg(lengths.arg(QStringLiteral("substr(new.%1, 1, prefixlength)").arg(column))));
        const QString shared = lengths.arg(QStringLiteral("min(prefixlength) = max(prefixlength)"));
        const QString several = lengths.arg(QStringLiteral("min(prefixlength) < max(prefixlength)"));
        // Made anew on every opening, so an account set made with the
        // definition that matched every prefix gets these.
        for (const auto &[name, event] : {std::pair{QStringLiteral("ins"), QStringLiteral("insert")},
                                          std::pair{QStringLiteral("upd"), QStringLiteral("update of %1").arg(column)}}) {
            ddl += QStringLiteral("drop trigger if exists %1_%2_counter_%3;\n"
                                  "create trigger %1_%2_counter_%3 after %4 on %1 when new.%2 is not null and %5 "
                                  "begin %6 end;\n"
                                  "drop trigger if exists %1_%2_counter_%3_lengths;\n"
                                  "create trigger %1_%2_counter_%3_lengths after %4 on %1 when new.%2 is not null and %7 "
                                  "begin %8 end;\n")
                       .arg(t.name, column, name, event, shared, oneLength, several, severalLengths);
        }
    }
    ddl += QStringLiteral(
        "create view if not exists v_ss_sale as select a.*, "
        "case a.billstate when 0 then '待审核' when 1 then '已审核' when 2 then '已作废' else '' end as by_billstate "
        "from ss_sale a;\n");
    // Made anew on every opening, so a data folder made with an older
    // definition orders its customers' latest payments by day as well.
    ddl += QStringLiteral("drop view if exists v_aa_company;\ncreate view v_aa_company as %1;\n").arg(companyViewSelect());
    // Kinds 1 to 4 refer to a bill, 6 (payment reminders) to a customer and
    // 5 to nothing. Made anew on every opening, so a data folder made with an
    // older definition lists its messages the same way.
    // A data folder made before messages had an owner's id gets the column,
    // filled by the name as far as the name tells the owner.
    if (db.scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'oa_sms'")).toLongLong() > 0 &&
        db.scalar(QStringLiteral("select count(*) from pragma_table_info('oa_sms') where name = 'opid'")).toLongLong() == 0)
        ddl += QStringLiteral("alter table oa_sms add column opid integer;\n"
                              "update oa_sms set opid = (select min(staffid) from aa_staff where aa_staff.name = oa_sms.opname);\n");
    ddl += QStringLiteral(
        "drop view if exists v_oa_sms;\n"
        "create view v_oa_sms as select a.smsid, "
        "case a.state when 1 then '已发送' when 2 then '发送失败' else '待发送' end as by_billstate, "
        "a.createdate, a.opid, a.opname, a.senddate, a.linkman, a.mobile, s.billcode, "
        "case a.sourcetype when 1 then '保存后发送' when 2 then '打印后发送' when 6 then '交费提醒' else '手动发送' end "
        "as by_referbilltype, a.content "
        "from oa_sms a left join ss_sale s on s.saleid = a.referid and a.sourcetype between 1 and 4;\n");
    db.exec(ddl);
}
