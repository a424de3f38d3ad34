#include "DemoData.h"

#include "AccountDb.h"
#include "StaffPasswords.h"
#include "SystemDb.h"
#include "core/pinyin/Pinyin.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>
#include <QVariantList>
#include <cmath>
#include <sodium.h>

namespace {

void insert(SqliteDb &db, const QString &table, const QStringList &columns, const QVariantList &values)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    SqliteStatement st = db.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                                        .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    st.bindAll(values);
    st.run();
}

// Amount in Chinese capitals, as receipts print it.
QString capitals(qint64 cents)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QStringList units{QStringLiteral(""), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
    static const QStringList groups{QStringLiteral(""), QStringLiteral("万"), QStringLiteral("亿")};
    const qint64 yuan = cents / 100;
    QString out;
    if (yuan > 0) {
        const QString s = QString::number(yuan);
        bool zero = false;
        for (int i = 0; i < s.size(); ++i) {
            const int d = s[i].digitValue();
            const int pos = int(s.size()) - 1 - i;
            if (d == 0) {
                zero = true;
            } else {
                if (zero)
                    out += digits[0];
                zero = false;
                out += digits[d] + units[pos % 4];
            }
            if (pos % 4 == 0 && pos > 0)
                out += groups[pos / 4];
        }
        out += QStringLiteral("元");
    }
    const int jiao = int(cents / 10 % 10);
    const int fen = int(cents % 10);
    if (jiao == 0 && fen == 0)
        return (out.isEmpty() ? QStringLiteral("零元") : out) + QStringLiteral("整");
    if (jiao)
        out += digits[jiao] + QStringLiteral("角");
    else if (!out.isEmpty())
        out += digits[0];
    if (fen)
        out += digits[fen] + QStringLiteral("分");
    return out;
}

// The ten receipt digit columns (分 角 元 拾 佰 仟 万 拾万 佰万, then 仟万 with every higher digit).
QVariantList amountDigits(qint64 cents)
{
    const QString s = QString::number(double(cents) / 100.0, 'f', 2);
    const int n = int(s.size());
    auto at = [&](int index) { return index >= 0 && index < n ? QString(s[index]) : QString(); };
    QVariantList out{at(n - 1), at(n - 2), at(n - 4)};
    for (int k = 3; k <= 8; ++k)
        out << at(n - k - 2);
    out << (n - 10 > 0 ? s.left(n - 10) : QString());
    return out;
}

// The default bill template (格式1), and the text it gave for the bills of
// the SMS already queued.
const QString kBillSms = QStringLiteral("尊敬的<户名>，您于<开单日期>交纳水费<总金额>元（<大写金额>），单号<单据编号>。公司简称感谢您的支持。");
const QString kBillSmsSent = QStringLiteral("尊敬的%1，您于%2交纳水费%3元（%4），单号%5。演示水务公司感谢您的支持。【演示水务】");

const QStringList kDigitColumns{"f1", "j1", "y1", "s1", "b1", "q1", "w1", "sw1", "bw1", "qw1"};

QString stamp(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// A third level of categories under some of the second, and customers in
// them with every payment kind, so that the tree, 交费提醒 and 未交费客户查询
// have something to show on the first run. Its own random sequence keeps
// the rest of the demo as it was.
void seedCustomerTree(SqliteDb &db, const QDate &today)
{
    QRandomGenerator rnd(20240229);
    struct Branch {
        const char *parentLevel, *levelcode, *name;
        double price;
    };
    const Branch branches[] = {{"0101", "010101", "老城区", 2.8}, {"0101", "010102", "新城区", 3.0},
                               {"0202", "020201", "开发区", 4.2}, {"0202", "020202", "老工业区", 4.0},
                               {"0201", "020101", "临街商铺", 4.6}, {"0201", "020102", "餐饮", 5.2}};
    QList<int> ids;
    for (const Branch &b : branches) {
        const QVariant parent = db.scalar(QStringLiteral("select companytypeid from aa_companytype where levelcode = ?"),
                                          {QString::fromLatin1(b.parentLevel)});
        insert(db, "aa_companytype", {"parentid", "name", "namecode", "tablecode", "levelcode"},
               {parent, QString::fromUtf8(b.name), QString(), QString::fromLatin1(b.levelcode), QString::fromLatin1(b.levelcode)});
        ids << int(db.lastInsertId());
    }
    const QStringList surnames{"郑", "何", "罗", "高", "林", "梁", "宋", "谢", "唐", "韩", "冯", "邓"};
    const QStringList given{"建国", "秀英", "志强", "桂兰", "海燕", "文博", "子涵", "浩然", "雨桐", "国华"};
    const QStringList streets{"东风路", "和平街", "文化路", "光明巷", "幸福里"};
    QStringList columns{"tablecode", "name", "namecode", "companytypeid", "linkman", "idcard", "phone", "adr",
                        "s_curqty1", "s_lostqty1", "s_price1", "s_curqty2", "s_price2", "q_qty1", "q_price1",
                        "chargetype", "cycledays", "nextdate", "remark", "jf_smsqty"};
    for (int i = 0; i < 200; ++i) {
        const int branch = int(rnd.bounded(int(std::size(branches))));
        const QString name = surnames[int(rnd.bounded(surnames.size()))] + given[int(rnd.bounded(given.size()))];
        const int kind = i % 16;
        const int cycle = kind == 0 ? (rnd.bounded(2) ? 30 : 60) : int(rnd.bounded(1, 29));
        // Most are due within two months, some overdue, some without a date.
        const QVariant next = rnd.bounded(8) == 0 ? QVariant()
                                                  : QVariant(today.addDays(rnd.bounded(-20, 60)).toString(Qt::ISODate));
        const double reading = double(rnd.bounded(50, 2000));
        insert(db, "aa_company", columns,
               {QStringLiteral("KH%1").arg(201 + i, 4, 10, QLatin1Char('0')), name, PinyinCode(name), ids[branch], name,
                QString(), QStringLiteral("15%1%2").arg(rnd.bounded(10)).arg(rnd.bounded(100000000), 8, 10, QLatin1Char('0')),
                streets[int(rnd.bounded(streets.size()))] + QStringLiteral("%1号").arg(rnd.bounded(1, 200)), reading,
                rnd.bounded(3) == 0 ? 1.5 : 0.0, branches[branch].price, std::round(reading * 0.6), 0.8,
                rnd.bounded(4) == 0 ? 1 : 0, rnd.bounded(4) == 0 ? 5 : 0, kind, cycle, next,
                kind >= 12 ? QStringLiteral("长周期交费") : QString(), 0});
    }
}

// The fees the demo bills charge: the meters of 水费1 and 水费2.
struct DemoFee {
    const char *key, *name;
};
const DemoFee kDemoFees[] = {{"水费1", "自来水费"}, {"水费2", "污水处理费"}};

// The account set's names of bill entry's fields and fees (录入费用配置),
// as the delivered configuration has them but for the fees the demo bills
// charge, named as those bills name them: a bill entered by hand reads like
// the demo's own, and each fee has one name in the reports. The server's
// rows of a grid name stand for all of them, so every row is here.
void seedEntryFeeNames(SqliteDb &db)
{
    const struct {
        const char *colname, *key;
        int width, alignment;
    } rows[] = {{"companyno", "客户户号", 90, 0}, {"companyname", "户名", 100, 0},
                {"linkman", "联系人", 80, 0}, {"phone", "联系电话", 100, 0},
                {"adr", "地址", 150, 0}, {"zgname", "主管", 80, 0},
                {"kjname", "会计", 80, 0}, {"skrname", "收款人", 80, 0},
                {"skfsname", "收款方式", 80, 0}, {"departmentname", "业务部门", 80, 0},
                {"remark", "备注", 150, 0}, {"amt1", "水费1", 80, 1},
                {"amt2", "水费2", 80, 1}, {"amt3", "水费3", 80, 1},
                {"amt4", "水费4", 80, 1}, {"amt5", "水费5", 80, 1},
                {"amt6", "水费6", 80, 1}, {"q_amt1", "自定义费用1", 80, 1},
                {"q_amt2", "自定义费用2", 80, 1}, {"billdate", "开单日期", 150, 0},
                {"billcode", "单据编号", 120, 0}, {"opname", "开单人", 80, 0},
                {"totalamt", "总金额", 90, 1}, {"cnamt", "大写金额", 200, 0},
                {"empname", "审核人", 80, 0}, {"empdate", "审核日期", 90, 0},
                {"zfname", "作废人", 80, 0}, {"zfdate", "作废日期", 90, 0},
                {"by_billstate", "单据状态", 100, 0}, {"printqty", "打印次数", 70, 1},
                {"smsqty", "短信次数", 70, 1}};
    int colno = 0;
    for (const auto &r : rows) {
        const QString key = QString::fromUtf8(r.key);
        QString name = key;
        for (const DemoFee &fee : kDemoFees)
            if (key == QString::fromUtf8(fee.key))
                name = QString::fromUtf8(fee.name);
        insert(db, "xt_lvcfg",
               {"gridname", "colname", "colcaption", "colwidth", "alignment", "colno", "defaultcaption", "defaultwidth",
                "defaultcolno"},
               {QStringLiteral("单据录入打印明细"), QString::fromLatin1(r.colname), name,
                r.width, r.alignment, colno, key, r.width, colno});
        ++colno;
    }
}

} // namespace

QString DemoData::randomPassword()
{
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    QString out;
    for (int i = 0; i < 12; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return out;
}

void DemoData::seed(SystemDb &system, AccountDb &account, const QString &password)
{
    SqliteDb &db = account.writer();
    QRandomGenerator rnd(20171016);   // the same demo every time
    const QDateTime now = QDateTime::currentDateTime();
    db.exec(QStringLiteral("begin"));

    // As the settings window lists them: a display name, the value and a
    // remark that tells yes/no rows from the others. The page size is the
    // fourth row, the one the window bounds to 1..2000.
    const QString yesNo = QStringLiteral("1---是   0---否");
    struct Setting {
        const char *key, *name, *value;
        QString remark;
    };
    const Setting settings[] = {
        {"softname", "单位名称", "澜栎水费收据系统（演示）", QStringLiteral("打印在收据上的单位名称")},
        {"editminus", "允许负数金额", "0", yesNo},
        {"jfahead", "提前提醒天数", "7", QStringLiteral("下次交费日期前几天开始提醒")},
        {"pagesize", "每页记录数", "100", QStringLiteral("列表每页显示的记录数（1-2000）")},
        {"defineprintno", "自定义打印序号", "0", yesNo},
        {"amtpoint", "金额小数位数", "2", QStringLiteral("金额保留的小数位数")},
        {"printzero", "打印零金额费用", "0", yesNo},
        {"printfixed", "合并打印所选单据", "0", yesNo},
        {"defaultprint", "保存后打印", "1", yesNo},
        {"printpreview", "打印前预览", "1", yesNo},
        {"autopassbill", "保存后自动审核", "0", yesNo},
        {"useaccountname", "使用帐套名称", "1", yesNo},
    };
    for (const Setting &st : settings)
        insert(db, "xt_accountset", {"cfgkey", "name", "cfgvalues", "remark", "typeflag"},
               {QString::fromUtf8(st.key), QString::fromUtf8(st.name), QString::fromUtf8(st.value), st.remark, 0});

    insert(db, "oa_smsconfig",
           {"sendtype", "defaulttemplet", "webname", "webpwd", "templet1", "templet2", "templet3", "templet4",
            "templet5", "templet6", "companyname", "signature"},
           {0, 0, "", "", kBillSms,
            "<户名>（户号<客户户号>）：本次水费<总金额>元，<收费明细>。收款人<收款人>，<收款方式>支付。",
            "<户名>您好，<开单日期>收到<地址>的水费<总金额>元（<大写金额>），<业务部门>开单。如有疑问请来电。",
            "<项目><实用>吨×<单价>元=<金额>元（上月<上月计数>，本月<本月计数>）",
            "尊敬的<户名>（户号<客户户号>），您的下次交费日期为<下次交费>，请按时交纳水费。公司简称",
            "<户名>您好，您上次交费在<最新交费>，<地址>的水费将于<下次交费>到期，请及时交费。公司简称", "演示水务公司",
            "【演示水务】"});
    insert(db, "xt_billconfig",
           {"billtype", "billmark", "codetype", "separator", "startno", "example", "notype", "tablename",
            "dateseparator", "departmentlimit"},
           {"水费收据", "SF", "年月日", "", "0001", "SF" + now.toString(QStringLiteral("yyyyMMdd")) + "0001", 0, "ss_sale", 0, 0});
    insert(db, "xt_billconfig",
           {"billtype", "billmark", "codetype", "separator", "startno", "example", "notype", "tablename",
            "dateseparator", "departmentlimit"},
           {"客户资料", "KH", "自定义", "", "0001", "KH0001", 1, "aa_company", 0, 0});
    seedEntryFeeNames(db);

    const QStringList departments{"营业厅", "收费一部", "收费二部", "抄表组", "财务部"};
    for (int i = 0; i < departments.size(); ++i)
        insert(db, "aa_department", {"name", "namecode", "controller", "billmark", "remark"},
               {departments[i], QString(), i == 0 ? "王经理" : "", QStringLiteral("D%1").arg(i + 1), QString()});

    for (const auto &[table, names] : QList<std::pair<QString, QStringList>>{
             {"aa_chargetype", {"现金", "微信", "支付宝", "银行转账"}},
             {"aa_remark", {"按时交费", "补交欠费", "预交水费"}},
             {"aa_phrase", {"您的水费即将到期，请及时交费。", "感谢您按时交纳水费。"}}}) {
        for (int i = 0; i < names.size(); ++i)
            insert(db, table, {"name", "namecode", "defaultflag"}, {names[i], QString(), i == 0 ? 1 : 0});
    }

    // Staff: one administrator and two operators with different rights.
    struct Staff {
        QString code, name, department, type;
        QStringList rights;
    };
    auto rights = [](std::initializer_list<std::pair<int, QList<int>>> modules) {
        QStringList out;
        for (const auto &[module, actions] : modules)
            for (int a : actions)
                out << QStringLiteral("01%1%2").arg(module, 3, 10, QLatin1Char('0')).arg(a, 2, 10, QLatin1Char('0'));
        return out;
    };
    const QList<Staff> staff{
        {"001", "admin", "营业厅", "系统管理员", {}},
        {"002", "张明", "收费一部", "收款人",
         rights({{1, {2}}, {3, {2, 3, 4}}, {6, {2, 3, 4, 11}}, {7, {2, 10, 11}}, {10, {2}}})},
        {"003", "李芳", "财务部", "会计", rights({{3, {2}}, {7, {2, 6, 7, 10}}, {8, {2, 10}}, {9, {2, 10}}, {11, {2}}})}};
    const QString hash = StaffPasswords::hash(password);
    for (int i = 0; i < staff.size(); ++i) {
        const Staff &s = staff[i];
        insert(db, "aa_staff",
               {"tablecode", "name", "namecode", "departmentname", "type", "loginflag", "loginflag_mobile", "idlemin"},
               {s.code, s.name, QString(), s.department, s.type, 1, 0, i == 0 ? 0 : 30});
        const int id = int(db.lastInsertId());
        StaffPasswords::store(db, id, hash);
        for (const QString &r : s.rights)
            insert(db, "xt_authoritydetail", {"staffid", "tablecode"}, {id, r});
    }

    // Customer categories: two levels here, a third below some of them
    // (seedCustomerTree); level codes are prefixes of their descendants.
    struct Type {
        QString name, levelcode;
        int parent;   // index into the list, -1 for a root
        double price;
    };
    const QList<Type> types{{"居民用户", "01", -1, 2.8},   {"城区居民", "0101", 0, 2.8}, {"乡镇居民", "0102", 0, 2.5},
                            {"非居民用户", "02", -1, 4.2}, {"商业用户", "0201", 3, 4.6}, {"工业用户", "0202", 3, 4.2},
                            {"特种用户", "03", -1, 8.0}};
    QList<int> typeIds;
    for (const Type &t : types) {
        insert(db, "aa_companytype", {"parentid", "name", "namecode", "tablecode", "levelcode"},
               {t.parent < 0 ? -1 : typeIds[t.parent], t.name, QString(), t.levelcode, t.levelcode});
        typeIds << int(db.lastInsertId());
    }
    const QList<int> leaves{1, 2, 4, 5, 6};

    const QStringList surnames{"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡"};
    const QStringList given{"伟", "芳", "娜", "敏", "静", "强", "磊", "军", "洋", "勇", "艳", "杰", "涛", "明", "超", "霞"};
    const QStringList streets{"人民路", "建设路", "解放街", "新华路", "滨江路", "花园街"};
    struct Customer {
        QString code, name, phone, adr;
        double price1, price2;
        double reading, reading2;   // the meters of 水费1 and 水费2
    };
    QList<Customer> customers;
    QStringList companyColumns{"tablecode", "name", "namecode", "companytypeid", "linkman", "idcard", "phone", "adr"};
    for (const char *p : {"s_curqty", "s_lostqty", "s_price"})
        for (int i = 1; i <= 6; ++i)
            companyColumns << QString::fromLatin1(p) + QString::number(i);
    companyColumns += QStringList{"q_qty1", "q_price1", "q_qty2", "q_price2", "chargetype", "cycledays", "nextdate",
                                  "remark", "jf_smsqty"};
    int dayKinds = 0;
    for (int i = 0; i < 200; ++i) {
        const int typeIndex = leaves[int(rnd.bounded(leaves.size()))];
        Customer c;
        c.code = QStringLiteral("KH%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        c.name = surnames[int(rnd.bounded(surnames.size()))] + given[int(rnd.bounded(given.size()))] +
                 (rnd.bounded(2) ? given[int(rnd.bounded(given.size()))] : QString());
        c.phone = QStringLiteral("13%1%2").arg(rnd.bounded(10)).arg(rnd.bounded(100000000), 8, 10, QLatin1Char('0'));
        c.adr = streets[int(rnd.bounded(streets.size()))] + QStringLiteral("%1号").arg(rnd.bounded(1, 300));
        c.price1 = types[typeIndex].price;
        c.price2 = 0.8;
        c.reading = double(rnd.bounded(100, 3000));
        c.reading2 = std::round(c.reading * 0.6);
        customers << c;
        // A quarter pay on a day of the month, taking the monthly to
        // three-yearly kinds in turn; the others every 30 days.
        const bool onADay = rnd.bounded(4) == 0;
        const int chargeType = onADay ? 1 + dayKinds++ % 15 : 0;
        const int cycle = chargeType == 0 ? 30 : int(rnd.bounded(1, 29));
        const QVariant nextDate = rnd.bounded(10) == 0 ? QVariant()
                                                        : QVariant(now.date().addDays(rnd.bounded(-10, 40)).toString(Qt::ISODate));
        QVariantList values{c.code, c.name, PinyinCode(c.name), typeIds[typeIndex], c.name, QString(), c.phone, c.adr};
        for (int k = 1; k <= 6; ++k)
            values << (k == 1 ? c.reading : k == 2 ? c.reading2 : 0.0);
        for (int k = 1; k <= 6; ++k)
            values << 0;
        for (int k = 1; k <= 6; ++k)
            values << (k == 1 ? c.price1 : k == 2 ? c.price2 : 0.0);
        values << 0 << 0 << 0 << 0 << chargeType << cycle << nextDate << QString() << 0;
        insert(db, "aa_company", companyColumns, values);
    }

    // Bills over the past year, in all three states.
    QStringList saleColumns{"billtype", "billdate", "billcode", "opname", "companyno", "companyname", "linkman",
                            "phone", "adr", "zgname", "kjname", "skrname", "skfsname", "departmentname", "remark",
                            "amt1", "amt2", "amt3", "amt4", "amt5", "amt6", "q_amt1", "q_amt2", "totalamt", "cnamt"};
    saleColumns += kDigitColumns;
    saleColumns += QStringList{"billstate", "printqty", "smsqty", "empdate", "empname", "zfdate", "zfname"};
    QStringList detailColumns{"saleid", "defaultname", "name", "lastqty", "curqty", "lostqty", "qty", "price", "amt", "remark"};
    detailColumns += kDigitColumns;
    detailColumns << "printno";
    const QStringList payments{"现金", "微信", "支付宝", "银行转账"};
    QMap<QString, int> perDay;
    const int billCount = 360;
    for (int i = 0; i < billCount; ++i) {
        Customer &c = customers[int(rnd.bounded(customers.size()))];
        const QDateTime when = now.addDays(-qint64(billCount - i)).addSecs(-qint64(rnd.bounded(8 * 3600)));
        const QString day = when.toString(QStringLiteral("yyyyMMdd"));
        const QString code = QStringLiteral("SF%1%2").arg(day).arg(++perDay[day], 4, 10, QLatin1Char('0'));
        const int state = rnd.bounded(10) < 2 ? 0 : rnd.bounded(10) < 9 ? 1 : 2;
        const int opIndex = 1 + int(rnd.bounded(2));
        const Staff &op = staff[opIndex];

        const double used1 = double(rnd.bounded(5, 60));
        const double used2 = std::round(used1 * 0.6);
        const qint64 cents1 = qint64(std::llround(used1 * c.price1 * 100));
        const qint64 cents2 = qint64(std::llround(used2 * c.price2 * 100));
        const qint64 total = cents1 + cents2;
        // The day alone, as bill entry and the import write it.
        QVariantList values{1, when.date().toString(Qt::ISODate), code, op.name, c.code, c.name, c.name, c.phone, c.adr, "王经理", "李芳",
                            op.name, payments[int(rnd.bounded(payments.size()))], op.department, QString(),
                            double(cents1) / 100, double(cents2) / 100, 0, 0, 0, 0, 0, 0, double(total) / 100,
                            capitals(total)};
        values += amountDigits(total);
        values << state << (state == 1 ? int(rnd.bounded(3)) : 0) << 0
               << (state == 1 ? QVariant(stamp(when.addSecs(600))) : QVariant()) << (state == 1 ? QVariant("李芳") : QVariant())
               << (state == 2 ? QVariant(stamp(when.addSecs(1200))) : QVariant()) << (state == 2 ? QVariant("admin") : QVariant());
        insert(db, "ss_sale", saleColumns, values);
        const qint64 saleId = db.lastInsertId();
        // The operation log the server would have written for this bill.
        const QStringList logColumns{"billid", "logflag", "opname", "opdate", "billcode", "opcontent"};
        insert(db, "xt_log", logColumns, {saleId, 1, op.name, stamp(when), code, "新增单据"});
        if (state == 1)
            insert(db, "xt_log", logColumns, {saleId, 1, "李芳", stamp(when.addSecs(600)), code, "审核单据"});
        if (state == 2)
            insert(db, "xt_log", logColumns, {saleId, 1, "admin", stamp(when.addSecs(1200)), code, "作废单据"});
        if (i >= billCount - 3)
            insert(db, "oa_sms", {"referid", "sourcetype", "opid", "opname", "mobile", "linkman", "content", "state", "createdate"},
                   {saleId, 1, opIndex + 1, op.name, c.phone, c.name,
                    kBillSmsSent.arg(c.name, when.date().toString(Qt::ISODate), QString::number(double(total) / 100),
                                     capitals(total), code),
                    0, stamp(when.addSecs(60))});
        if (i >= billCount - 3) {
            SqliteStatement counted = db.prepare(QStringLiteral("update ss_sale set smsqty = 1 where saleid = ?"));
            counted.bind(1, saleId);
            counted.run();
        }

        const struct {
            const DemoFee &fee;
            double used, price;
            qint64 cents;
        } lines[] = {{kDemoFees[0], used1, c.price1, cents1}, {kDemoFees[1], used2, c.price2, cents2}};
        // Each fee reads its own meter; a voided bill billed nothing, so the
        // next bill starts where it started.
        double *meters[] = {&c.reading, &c.reading2};
        int printNo = 1;
        for (int n = 0; n < 2; ++n) {
            const auto &line = lines[n];
            const double last = *meters[n];
            const double current = last + line.used;
            if (state != 2)
                *meters[n] = current;
            QVariantList d{saleId, QString::fromUtf8(line.fee.key), QString::fromUtf8(line.fee.name), last, current, 0,
                           line.used, line.price, double(line.cents) / 100, QString()};
            d += amountDigits(line.cents);
            d << printNo++;
            insert(db, "ss_saledetail", detailColumns, d);
        }
    }
    // The readings are those the latest bill that stands ended at.
    for (const Customer &c : customers) {
        SqliteStatement st = db.prepare(QStringLiteral("update aa_company set s_curqty1 = ?, s_curqty2 = ? where tablecode = ?"));
        st.bindAll({c.reading, c.reading2, c.code});
        st.run();
    }
    seedCustomerTree(db, now.date());
    db.exec(QStringLiteral("commit"));
    system.addAccountSet(accountSetId, QStringLiteral("演示水务公司"));
}
