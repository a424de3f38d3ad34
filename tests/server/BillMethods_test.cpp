/*
 * Tests how bills and settings are saved, numbered and printed, by sending AA_EditBill and
 * PR_Print the arrays a client would send. newBill() and modifyBill() build a BillRequest, a test
 * alters its header or items, and save() flattens it with params() and returns the reply texts.
 * The tests then read the stored bill, lines, log and counters with plain SQL. Bill numbers are
 * checked twice over, by calling BillWriter::nextBillCode directly and by comparing it with what a
 * save gives. Rules, settings and rights are changed in the database between saves, so the order
 * of steps within a test matters.
 */
#include "AccountSchema.h"
#include "BillWriter.h"
#include "MethodFixture.h"
#include "WriteRules.h"

#include <QDate>
#include <sqlite3.h>

namespace {

// Twenty columns, in the order line() writes its values. A test that adds a column to a line has
// to append a value at the end as well.
const QString kLineColumns = QStringLiteral(
    "defaultname,name,lastqty,curqty,lostqty,qty,price,amt,remark,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,printno");

// One insert item is five texts: columns, values, a key condition, an empty text and the key's
// name. The readings are fixed at 100 and 110, and 110 is what a saved bill later leaves on its
// customer's record.
QStringList line(const QString &key, const QString &name, const QString &amt, int printNo = 1)
{
    return {kLineColumns,
            QStringLiteral("'%1','%2',100,110,0,10,2.8,%3,'','0','0','8','2','','','','','',''," ).arg(key, name, amt) +
                QString::number(printNo),
            QStringLiteral("saledetailid=0"), QString(), QStringLiteral("saledetailid")};
}

// A save request before it is flattened. An insert holds five texts, an update four (set list,
// condition, key condition, condition) and a delete one condition.
struct BillRequest {
    QStringList header;
    QList<QStringList> inserts;
    QList<QStringList> updates;
    QStringList deletes;

    // Seven arrays: the header, then a count and the items for inserts, updates and deletes in
    // turn. The counts are of items and not of texts: two new lines send "2" followed by ten
    // texts.
    QJsonArray params() const
    {
        QStringList ins, upd;
        for (const auto &i : inserts)
            ins += i;
        for (const auto &u : updates)
            upd += u;
        return {arr(header), arr({QString::number(inserts.size())}), arr(ins),
                arr({QString::number(updates.size())}), arr(upd),
                arr({QString::number(deletes.size())}), arr(deletes)};
    }
    static QJsonArray arr(const QStringList &l)
    {
        QJsonArray out;
        for (const QString &s : l)
            out.append(s);
        return out;
    }
};

// Builds a bill that saves as it stands. An empty code asks the server for the next number, while
// a given one is sent as typed.
BillRequest newBill(const QString &customer = QStringLiteral("KH0001"), const QString &total = QStringLiteral("28"),
                    const QString &code = QString(), const QString &date = QStringLiteral("2017-10-16"))
{
    BillRequest r;
    // Tests alter this header by position: 2 is the action (1 new, 2 modify, 0 leaves the header
    // alone), 3 the bill's id, 5 the columns, 6 their values or the set list, and 8 the typed
    // number.
    r.header = {"0", "0", "1", "0", "saleid",
                "billtype,billdate,opname,companyno,companyname,departmentname,amt1,totalamt,cnamt",
                QStringLiteral("0,'%1','冒名',%2,'O''Neil','营业厅',%3,%3,'贰拾捌元整'").arg(date, "'" + customer + "'", total),
                "2", code, "1"};
    // The first line carries the whole total and the second is zero, so the lines add up to
    // totalamt for whatever total is passed. The zero line also serves the print test.
    r.inserts = {line("水费1", "自来水费", total, 1), line("水费2", "污水处理费", "0", 2)};
    return r;
}

// Changes the header alone unless the test adds items. setList is the text of an SQL set clause,
// and the typed number stays empty because a new code goes into the set list.
BillRequest modifyBill(qint64 saleId, const QString &setList)
{
    BillRequest r;
    r.header = {"0", "0", "2", QString::number(saleId), "saleid", "", setList, "2", "", "1"};
    return r;
}

// Each test begins with an operator who may save and modify bills and set their department and
// number. The payee's right, 0101504, is left out, so a test that sets skrname grants it itself.
class BillMethodsTest : public MethodFixture
{
protected:
    void SetUp() override
    {
        MethodFixture::SetUp();
        // Bill entry's save, the bill query's modify, and the department
        // and number fields these bills set.
        grantOperator({"0100603", "0100704", "0101604", "0101704"});
    }
    // Replies with three texts: the error, empty on success, then the bill's id and its code. An
    // error that is thrown comes back as one text beginning with "raised: ".
    QStringList save(const BillRequest &r, const QString &user = QStringLiteral("op"))
    {
        return callTexts(user, QStringLiteral("AA_EditBill"), r.params());
    }
    qint64 bills() { return scalar(QStringLiteral("select count(*) from ss_sale")); }
    qint64 lines() { return scalar(QStringLiteral("select count(*) from ss_saledetail")); }
};

TEST_F(BillMethodsTest, NewBillIsNumberedLinkedLoggedAndOwnedByTheOperator)
{
    const QStringList first = save(newBill());
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0], QString());
    const qint64 saleId = first[1].toLongLong();
    EXPECT_GT(saleId, 0);
    EXPECT_EQ(first[2], QStringLiteral("SF-20171016-0001"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ss_saledetail where saleid = %1").arg(saleId)), 2);
    // No condition is needed here, as this is still the only bill stored.
    EXPECT_EQ(scalar(QStringLiteral("select billstate from ss_sale")), 0);
    EXPECT_EQ(text(QStringLiteral("select companyname from ss_sale")), QStringLiteral("O'Neil"));
    // The request's opname is not trusted: the bill is the logged-in operator's.
    EXPECT_EQ(text(QStringLiteral("select opname from ss_sale")), QStringLiteral("张明"));
    EXPECT_EQ(text(QStringLiteral("select opcontent || '|' || opname || '|' || billcode from xt_log where logflag = 1 and billid = %1").arg(saleId)),
              QStringLiteral("新增单据|张明|SF-20171016-0001"));

    // The date is part of the prefix, so a second bill of the same day gets 0002 and the first of
    // the next day starts again at 0001.
    EXPECT_EQ(save(newBill()).value(2), QStringLiteral("SF-20171016-0002"));
    EXPECT_EQ(save(newBill(QStringLiteral("KH0001"), "28", QString(), QStringLiteral("2017-10-17"))).value(2),
              QStringLiteral("SF-20171017-0001"));
    // A typed number is kept; a number taken already is refused.
    EXPECT_EQ(save(newBill(QStringLiteral("KH0001"), "28", QStringLiteral("SF-20171016-0009"))).value(2),
              QStringLiteral("SF-20171016-0009"));
    // The typed 0009 moved the numbering on: the next number is 0010, and the gap from 0003 to
    // 0008 is not filled.
    EXPECT_EQ(save(newBill()).value(2), QStringLiteral("SF-20171016-0010"));
    const QStringList taken = save(newBill(QStringLiteral("KH0001"), "28", QStringLiteral("SF-20171016-0009")));
    // A refused new bill answers with the id 0 and the number that was asked for.
    EXPECT_EQ(taken, (QStringList{QStringLiteral("单据编号【SF-20171016-0009】已存在！"), "0", "SF-20171016-0009"}));
}

// Calls nextBillCode without saving anything, so each case of the table shows its rule's first
// number.
TEST_F(BillMethodsTest, NumberingFollowsTheRule)
{
    const QDate day(2017, 10, 16);
    // The expected codes read as mark, date part and number joined by separator. dateseparator
    // puts the same separator inside the date, giving 2017-10 instead of 201710, and shows nothing
    // where separator is empty. The number keeps the width of startno, so "001" gives three
    // digits.
    const struct {
        const char *codetype, *separator, *startno;
        int dateseparator, departmentlimit;
        const char *department, *expected;
    } cases[] = {
        {"年", "-", "0001", 0, 0, "", "SF-2017-0001"},
        {"年月", "-", "0001", 1, 0, "", "SF-2017-10-0001"},
        {"月年", "-", "0001", 0, 0, "", "SF-102017-0001"},
        {"年月日", "", "0001", 1, 0, "", "SF201710160001"},
        {"月日年", ".", "001", 1, 0, "", "SF.10.16.2017.001"},
        {"自定义", "-", "00000001", 0, 0, "", "SF-00000001"},
        {"年月日", "", "0100", 0, 0, "", "SF201710160100"},        // the start number counts
        {"年月日", "-", "0001", 0, 1, "收费一部", "SFB-20171016-0001"},  // per department, by its mark
        {"年月日", "-", "0001", 0, 1, "无此部门", "SF-20171016-0001"},
        {"季", "-", "0001", 0, 0, "", "SF-0001"},                  // an unknown mode has no date part
    };
    for (const auto &c : cases) {
        // There is no where clause: the rule table is taken to hold a single row, which each case
        // overwrites whole so that nothing carries over from the case before.
        SqliteStatement st = db().writer().prepare(QStringLiteral(
            "update xt_billconfig set codetype = ?, separator = ?, startno = ?, dateseparator = ?, departmentlimit = ?"));
        st.bindAll({QString::fromUtf8(c.codetype), QString::fromUtf8(c.separator), QString::fromUtf8(c.startno),
                    c.dateseparator, c.departmentlimit});
        st.run();
        EXPECT_EQ(BillWriter::nextBillCode(db().writer(), QString::fromUtf8(c.department), day), QString::fromUtf8(c.expected))
            << c.codetype << " " << c.separator << " " << c.startno;
    }
    // Numbers go on from the highest one of the same prefix; other texts do not count.
    db().writer().exec(QStringLiteral("update xt_billconfig set codetype = '年月日', separator = '-', startno = '0001', "
                                      "dateseparator = 0, departmentlimit = 0;"
                                      "insert into ss_sale (billcode) values ('SF-20171016-0007'), ('SF-20171016-00x9'), "
                                      "('SF-20171015-0042'), ('SF-20171016-');"));
    // 0007 is the highest number of this prefix, so 0008 follows. 00x9 is not a number, 0042
    // belongs to the day before, and the code that ends after its separator has no number at all.
    EXPECT_EQ(BillWriter::nextBillCode(db().writer(), QString(), day), QStringLiteral("SF-20171016-0008"));
    // Without any rule the bills are still numbered by day.
    db().writer().exec(QStringLiteral("delete from xt_billconfig"));
    // The day as eight digits and a number of four, with no mark and no separator.
    EXPECT_EQ(BillWriter::nextBillCode(db().writer(), QString(), QDate(2018, 1, 2)), QStringLiteral("201801020001"));
}

// A saved bill takes the number nextBillCode gives for its department and
// day under each rule, the department's mark found by its name as stored,
// and a number a code already holds is passed over.
TEST_F(BillMethodsTest, SavedBillsTakeTheNumberTheRuleGives)
{
    const QDate day(2017, 10, 16);
    const struct {
        const char *codetype, *separator;
        int dateseparator, departmentlimit;
        const char *department;   // the header's departmentname, as sent
        const char *name;         // the name it stores
    } cases[] = {
        {"年月日", "-", 0, 0, "'营业厅'", "营业厅"},
        {"年月", "-", 1, 0, "'营业厅'", "营业厅"},
        {"年月日", "-", 0, 1, "'收费一部'", "收费一部"},
        {"年月日", "-", 0, 1, "'营业厅'", "营业厅"},
        {"年月日", "-", 0, 1, "'无此部门'", "无此部门"},
        {"年月日", "-", 0, 1, "''", ""},
        {"年月日", "-", 0, 1, "null", ""},
        // Stored as a blob, the name is no text of the departments' names;
        // read as text it is.
        {"年月日", "-", 0, 1, "x'E694B6E8B4B9E4B880E983A8'", "收费一部"},
        {"自定义", "", 0, 0, "'营业厅'", "营业厅"},
    };
    // Bills pile up across the cases, so a prefix met again goes on from its last number. That is
    // why the expected code is asked for each time instead of being written in the table.
    for (const auto &c : cases) {
        SqliteStatement st = db().writer().prepare(QStringLiteral(
            "update xt_billconfig set codetype = ?, separator = ?, dateseparator = ?, departmentlimit = ?"));
        st.bindAll({QString::fromUtf8(c.codetype), QString::fromUtf8(c.separator), c.dateseparator, c.departmentlimit});
        st.run();
        BillRequest r = newBill();
        // Only the department inside the value list is swapped. The replacement brings its own SQL
        // form, so null and a blob literal can stand where a quoted text was.
        r.header[6].replace(QStringLiteral("'营业厅'"), QString::fromUtf8(c.department));
        // Two saves per case: a prefix's first number may be reached by another way than the ones
        // after it.
        for (int n = 0; n < 2; ++n) {
            const QString expected = BillWriter::nextBillCode(db().writer(), QString::fromUtf8(c.name), day);
            const QStringList saved = save(r);
            EXPECT_EQ(saved.value(0), QString()) << c.codetype << " " << c.department;
            EXPECT_EQ(saved.value(2), expected) << c.codetype << " " << c.department << " #" << n;
        }
    }
    // Two cases name the department that has a mark, once as text and once as a blob, with two
    // bills each. The unknown, empty and null names must not get SFB.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ss_sale where billcode like 'SFB-20171016-%'")), 4);

    // The dot makes a prefix no bill has yet, so numbering starts at 0001 and the dashed codes
    // stored before do not count.
    db().writer().exec(
        QStringLiteral("update xt_billconfig set codetype = '年月日', separator = '.', departmentlimit = 0"));
    ASSERT_EQ(save(newBill()).value(2), QStringLiteral("SF.20171016.0001"));
    // Codes written where the counter never saw them hold the next numbers.
    db().writer().exec(
        QStringLiteral("insert into ss_sale (billcode) values ('SF.20171016.0002'), ('SF.20171016.0003');"
                       "update xt_codecounter set lastno = 1 where prefix = 'SF.20171016.';"));
    // The counter was put back to 1, so 0002 and 0003 are the next candidates and both are taken;
    // the save goes on to 0004 and leaves the counter at 4. The bill after it gets 0005 directly.
    EXPECT_EQ(save(newBill()).value(2), QStringLiteral("SF.20171016.0004"));
    EXPECT_EQ(scalar(QStringLiteral("select lastno from xt_codecounter where prefix = 'SF.20171016.'")), 4);
    EXPECT_EQ(save(newBill()).value(2), QStringLiteral("SF.20171016.0005"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ss_sale where billcode = 'SF.20171016.0004'")), 1);

    // Without any rule the bills are numbered by day.
    db().writer().exec(QStringLiteral("delete from xt_billconfig"));
    EXPECT_EQ(save(newBill()).value(2), QStringLiteral("201710160001"));
}

// After each save the counter of the bill's prefix holds the number just
// given: moved by the code's storing where it can, written by the save
// where it cannot (a prefix's first number, a number of more than 15
// digits), on either way a bill is numbered (as it goes in, or after, for
// a department sent as a blob).
TEST_F(BillMethodsTest, TheCounterHoldsEachNumberGiven)
{
    // Each way of numbering is tried with a short number and with one of 16 digits.
    // 999999999999998 lies one below the largest number of 15 digits, so a few saves from it carry
    // the number past that length.
    const struct {
        const char *startno, *department;
    } cases[] = {
        {"0001", "'营业厅'"},
        {"0001", "x'E890A5E4B89AE58E85'"},
        {"0000000000000001", "'营业厅'"},
        {"0000000000000001", "x'E890A5E4B89AE58E85'"},
        {"999999999999998", "'营业厅'"},
    };
    for (const auto &c : cases) {
        // Dropping the counter makes each case begin with a prefix that has no counter row,
        // although bills of earlier cases are still stored.
        db().writer().exec(QStringLiteral("delete from xt_codecounter"));
        SqliteStatement st = db().writer().prepare(QStringLiteral(
            "update xt_billconfig set codetype = '自定义', separator = '-', startno = ?, departmentlimit = 0"));
        st.bindAll({QString::fromLatin1(c.startno)});
        st.run();
        BillRequest r = newBill();
        r.header[6].replace(QStringLiteral("'营业厅'"), QString::fromUtf8(c.department));
        for (int n = 0; n < 4; ++n) {
            const QStringList saved = save(r);
            ASSERT_EQ(saved.value(0), QString()) << c.startno << " " << c.department;
            ASSERT_TRUE(saved.value(2).startsWith(QStringLiteral("SF-"))) << saved.value(2).toStdString();
            // mid(3) cuts off "SF-", and reading the rest as a number drops its leading zeros:
            // SF-0001 has to leave lastno at 1.
            EXPECT_EQ(scalar(QStringLiteral("select lastno from xt_codecounter where prefix = 'SF-'")),
                      saved.value(2).mid(3).toLongLong())
                << c.startno << " " << c.department << " #" << n;
        }
    }
}

// A code written by hand moves its prefix's counter, at the same cost
// whether the counter keeps one prefix or every day's of years; an account
// set whose counters were kept before their prefixes' lengths were gets
// them when it is opened.
TEST_F(BillMethodsTest, ACodeWrittenByHandMovesItsCounterAtOneCostHoweverManyPrefixesAreKept)
{
    SqliteDb &w = db().writer();
    // Returns how many virtual machine steps SQLite took for one insert. Steps are counted instead
    // of time because they do not depend on the machine's load, so two inserts can be compared
    // closely.
    const auto insertSteps = [&w](const char *code) {
        SqliteStatement st = w.prepare(QStringLiteral("insert into ss_sale (billcode) values (?)"));
        // The last argument 1 sets the count back to zero, and the 0 after the run reads it
        // without a reset.
        sqlite3_stmt_status(st.handle(), SQLITE_STMTSTATUS_VM_STEP, 1);   // a kept statement counts on
        st.bind(1, QString::fromLatin1(code));
        st.run();
        return sqlite3_stmt_status(st.handle(), SQLITE_STMTSTATUS_VM_STEP, 0);
    };
    const auto last = [this](const char *prefix) {
        return scalar(
            QStringLiteral("select lastno from xt_codecounter where counter = 'ss_sale.billcode' and prefix = '%1'")
                .arg(QLatin1String(prefix)));
    };
    // Under one rule every prefix has one length; after a change of rule
    // the table has prefixes of two, and each is looked up.
    for (const bool rulesChanged : {false, true}) {
        // The second round clears the 2000 prefixes of the first, then adds one that is a
        // character longer. The small measurement is thus taken again on a table of two rows, now
        // with two lengths.
        if (rulesChanged)
            w.exec(QStringLiteral("delete from xt_codecounter; insert into xt_codecounter (counter, prefix, lastno) "
                                  "values ('ss_sale.billcode', 'SFB-20171016-', 1)"));
        // Puts the counter back to 1, so that the 7 read after the insert can only come from that
        // insert.
        w.exec(QStringLiteral("insert or replace into xt_codecounter (counter, prefix, lastno) "
                              "values ('ss_sale.billcode', 'SF.20171016.', 1)"));
        // The code is written straight into the table, past the save, so it is the storing itself
        // that has to move the counter.
        const int few = insertSteps("SF.20171016.0007");
        EXPECT_EQ(last("SF.20171016."), 7) << rulesChanged;

        // Adds 2000 prefixes from SF.20000001. to SF.20002000., as long as the one under test but
        // none equal to it, so its own row stays as it is.
        w.exec(QStringLiteral(
            "with recursive d(n) as (select 1 union all select n + 1 from d where n < 2000) "
            "insert or ignore into xt_codecounter select 'ss_sale.billcode', 'SF.' || (20000000 + n) || '.', 1 from d"));
        const int many = insertSteps("SF.20171016.0008");
        EXPECT_EQ(last("SF.20171016."), 8) << rulesChanged;
        // The allowance of 20 steps is far below one step for each added prefix, so looking
        // through all the rows would fail here.
        EXPECT_LT(many, few + 20) << few << " " << rulesChanged;
    }
    // The longer prefix is still found among the 2000 shorter ones.
    insertSteps("SFB-20171016-0002");
    EXPECT_EQ(last("SFB-20171016-"), 2);

    // Emptying the table of lengths makes an account set that has counters but no lengths.
    // create() runs on the existing tables here and has to fill the lengths in while keeping the
    // counters.
    w.exec(QStringLiteral("delete from xt_codeprefixlength"));
    AccountSchema::create(w);
    insertSteps("SF.20171016.0009");
    insertSteps("SFB-20171016-0003");
    // The end of this code is not a number, so the counter must stay at 9.
    insertSteps("SF.20171016.00x10");
    EXPECT_EQ(last("SF.20171016."), 9);
    EXPECT_EQ(last("SFB-20171016-"), 3);
}

// A new bill follows the account set's settings as they stand when it is
// saved, the first row of a key counting: audited at once with
// autopassbill, its lines adding up to the total within the rounding of
// amtpoint's decimals.
TEST_F(BillMethodsTest, ANewBillFollowsTheAccountSetsSettings)
{
    BillRequest offByFraction = newBill();
    // The lines now add up to 28.4 against a total of 28. Without decimals both round to 28 and
    // the bill passes; with two decimals they differ and it is refused.
    offByFraction.inserts[0] = line("水费1", "自来水费", "28.4");
    const QString mismatch = QStringLiteral("单据明细的金额合计【28.4】与总金额【28】不符！");
    const struct {
        const char *what;
        QStringList settings;   // key=value rows, in the order of their ids
        BillRequest bill;
        QString refusal;
        const char *state;   // billstate|empname|empdate's form
    } cases[] = {
        {"none", {}, newBill(), QString(), "0||"},
        {"audited at once", {"autopassbill=1"}, newBill(), QString(), "1|张明|####-##-## ##:##:##"},
        {"the first row counts", {"autopassbill=0", "autopassbill=1"}, newBill(), QString(), "0||"},
        {"the first row counts, audited",
         {"autopassbill= 1 ", "autopassbill=0"},
         newBill(),
         QString(),
         "1|张明|####-##-## ##:##:##"},
        {"lines off by a fraction", {}, offByFraction, mismatch, ""},
        {"off by a fraction, two decimals", {"amtpoint=2"}, offByFraction, mismatch, ""},
        {"off by a fraction, no decimals", {"amtpoint=0"}, offByFraction, QString(), "0||"},
        {"off by a fraction, no decimals first",
         {"amtpoint=0", "amtpoint=2", "autopassbill=1"},
         offByFraction,
         QString(),
         "1|张明|####-##-## ##:##:##"},
    };
    for (const auto &c : cases) {
        // Both keys are removed first, so the cases without rows show what holds when a setting is
        // absent: no audit at once, and the strict comparison that two decimals give.
        db().writer().exec(QStringLiteral("delete from xt_accountset where cfgkey in ('autopassbill', 'amtpoint')"));
        for (const QString &row : c.settings) {
            SqliteStatement st = db().writer().prepare(
                QStringLiteral("insert into xt_accountset (cfgkey, name, cfgvalues, typeflag) values (?, ?, ?, 0)"));
            // The text before the equals sign serves as key and name, and what follows it is the
            // value, blanks included: " 1 " has to count as 1.
            st.bindAll({row.section('=', 0, 0), row.section('=', 0, 0), row.section('=', 1)});
            st.run();
        }
        const QStringList r = save(c.bill);
        EXPECT_EQ(r.value(0), c.refusal) << c.what;
        // A refused bill has no row whose state could be read.
        if (!c.refusal.isEmpty())
            continue;
        const QString where = QStringLiteral(" from ss_sale where saleid = ") + r.value(1);
        QString stamp = text(QStringLiteral("select ifnull(empdate, '')") + where);
        // The time of the audit differs in each run, so its digits are masked and just its form,
        // ####-##-## ##:##:##, is compared. A bill that was not audited gives an empty text.
        for (QChar &ch : stamp)
            if (ch.isDigit())
                ch = QLatin1Char('#');
        const QString state =
            text(QStringLiteral("select billstate || '|' || ifnull(empname, '') || '|'") + where) + stamp;
        EXPECT_EQ(state, QString::fromUtf8(c.state)) << c.what;
    }
}

// Saves one after the other read their operator, rule and settings as they
// stand: changed by another connection (the staff editor's) or by the
// settings' own save, which runs where the bills are saved, the next bill
// follows; an operator removed between two saves saves no more.
TEST_F(BillMethodsTest, EachSaveReadsTheOperatorRuleAndSettingsAsTheyStand)
{
    const QStringList first = save(newBill());
    ASSERT_EQ(first.value(0), QString());
    EXPECT_EQ(first.value(2), QStringLiteral("SF-20171016-0001"));

    // The settings' save, as the system settings dialog sends it: a new
    // setting and a changed rule in one request.
    const qint64 ruleId = scalar(QStringLiteral("select billconfigid from xt_billconfig"));
    // Saves two tables in one request, so each count array has two entries, the settings first and
    // the numbering rules second. "1","0" is one new setting and no new rule; "0","1" is no
    // changed setting and one changed rule.
    const QJsonArray settings{array({"100", "0", "0", "0", "", "", "", "1", "", "2"}),
                              array({"1", "0"}),
                              array({"cfgkey,name,cfgvalues,typeflag", "'autopassbill','自动审核','1',0", "accountsetid=0",
                                     "", "accountsetid"}),
                              array({"0", "1"}),
                              array({"billmark='XS'", QStringLiteral("billconfigid=%1").arg(ruleId), "billconfigid=0",
                                     QStringLiteral("billconfigid=%1").arg(ruleId)}),
                              array({"0", "0"}),
                              QJsonArray{}};
    ASSERT_EQ(callTexts(QStringLiteral("admin"), QStringLiteral("AA_EditBill"), settings).value(0), QString());
    const QStringList second = save(newBill());
    ASSERT_EQ(second.value(0), QString());
    // The new mark makes a new prefix, so the number starts at 0001 again, and the state of 1
    // shows that the new setting reached the same save.
    EXPECT_EQ(second.value(2), QStringLiteral("XS-20171016-0001"));
    EXPECT_EQ(scalar(QStringLiteral("select billstate from ss_sale where saleid = ") + second.value(1)), 1);

    // Changes the operator's name, the rule and the setting past the server's methods, so a save
    // that relied on values kept from the last request would show the old ones.
    db().writer().exec(QStringLiteral("update aa_staff set name = '张明明' where staffid = 2;"
                                      "update xt_billconfig set billmark = 'YS';"
                                      "update xt_accountset set cfgvalues = '0' where cfgkey = 'autopassbill'"));
    const QStringList third = save(newBill());
    ASSERT_EQ(third.value(0), QString());
    EXPECT_EQ(third.value(2), QStringLiteral("YS-20171016-0001"));
    const QString where = QStringLiteral(" from ss_sale where saleid = ") + third.value(1);
    EXPECT_EQ(text(QStringLiteral("select opname || '|' || billstate") + where), QStringLiteral("张明明|0"));

    db().writer().exec(QStringLiteral("delete from aa_staff where staffid = 2"));
    // The missing operator is raised as an error and not answered as a refusal, hence one text
    // instead of three.
    EXPECT_EQ(save(newBill()), QStringList{QStringLiteral("raised: 请先登录！")});
    // Three saves succeeded, and the last one stored nothing.
    EXPECT_EQ(bills(), 3);
}

// A new bill that is its customer's latest moves the readings of every
// record of his number and the next date of the first of them, each where
// the bill and the record give one: a bill without water lines leaves the
// readings, a record without a payment rule its date. A bill entered late
// and a number no record has move nothing.
TEST_F(BillMethodsTest, ANewLatestBillMovesItsCustomersRecords)
{
    // Records 11 and 12 share one customer number. 13 has no cycledays and therefore no rule for
    // its next date, while 14 has 10 days. Old readings and dates differ from record to record, so
    // a change to the wrong one shows.
    db().writer().exec(QStringLiteral(
        "insert into aa_company (companyid, tablecode, name, chargetype, cycledays, nextdate, s_curqty1, s_curqty2) values "
        "(11, 'KH0001', '甲', 0, 30, '2017-12-01', 5, 5), (12, 'KH0001', '甲二', 0, 30, '2017-12-02', 6, 6), "
        "(13, 'KH0002', '乙', 0, null, '2017-12-03', 7, 7), (14, 'KH0003', '丙', 0, 10, '2017-12-04', 8, 8);"));
    // Gives the two readings, the next date and the date kept in xt_nextdatebase for the record,
    // with "-" when no such row exists.
    auto record = [&](int id) {
        return text(
            QStringLiteral("select s_curqty1 || '|' || s_curqty2 || '|' || ifnull(nextdate, '') || '|' || "
                           "ifnull((select nextdate from xt_nextdatebase b where b.companyid = c.companyid), '-') "
                           "from aa_company c where companyid = %1")
                .arg(id));
    };
    BillRequest noWater = newBill(QStringLiteral("KH0003"));
    // One line that is not a water fee carries the full 28, so the bill still adds up.
    noWater.inserts = {line("其他费", "其他", "28")};
    // The cases build on each other and must keep their order. The bill of 2017-10-16 plus 30 days
    // gives 2017-11-15, and the one of 10-20 gives 11-19, while xt_nextdatebase keeps 2017-12-01,
    // the date from before the first move. For record 14, 10-16 plus 10 days is 10-26.
    const struct {
        const char *what;
        BillRequest bill;
        const char *records[4];   // companyid 11 .. 14 after the save
    } cases[] = {
        {"first bill",
         newBill(),
         {"110|110|2017-11-15|2017-12-01", "110|110|2017-12-02|-", "7|7|2017-12-03|-", "8|8|2017-12-04|-"}},
        {"next bill",
         newBill(QStringLiteral("KH0001"), "28", QString(), QStringLiteral("2017-10-20")),
         {"110|110|2017-11-19|2017-12-01", "110|110|2017-12-02|-", "7|7|2017-12-03|-", "8|8|2017-12-04|-"}},
        {"entered late",
         newBill(QStringLiteral("KH0001"), "28", QString(), QStringLiteral("2017-10-01")),
         {"110|110|2017-11-19|2017-12-01", "110|110|2017-12-02|-", "7|7|2017-12-03|-", "8|8|2017-12-04|-"}},
        {"no payment rule",
         newBill(QStringLiteral("KH0002")),
         {"110|110|2017-11-19|2017-12-01", "110|110|2017-12-02|-", "110|110|2017-12-03|-", "8|8|2017-12-04|-"}},
        {"no water line",
         noWater,
         {"110|110|2017-11-19|2017-12-01", "110|110|2017-12-02|-", "110|110|2017-12-03|-",
          "8|8|2017-10-26|2017-12-04"}},
        {"no record",
         newBill(QStringLiteral("KH0099")),
         {"110|110|2017-11-19|2017-12-01", "110|110|2017-12-02|-", "110|110|2017-12-03|-",
          "8|8|2017-10-26|2017-12-04"}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(save(c.bill).value(0), QString()) << c.what;
        // All four records are compared after each save, so a bill that moves another customer's
        // record fails as well.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(record(11 + i), QString::fromUtf8(c.records[i])) << c.what << ", companyid " << 11 + i;
    }
}

// Each field with a right of its own is refused by that right alone,
// whichever others the operator holds, in the order the fields are checked.
TEST_F(BillMethodsTest, EachBillFieldNeedsItsOwnRight)
{
    // The expected texts come from WriteRules itself, so the test checks which right is asked for
    // and not how the message is worded.
    const QString number = WriteRules::missingRight(QStringLiteral("修改单据编号"), WriteRules::Kind::Update),
                  department =
                      WriteRules::missingRight(QStringLiteral("修改单据中的业务部门"), WriteRules::Kind::Update),
                  payee = WriteRules::missingRight(QStringLiteral("修改单据中的收款人"), WriteRules::Kind::Update);
    // Saved while the rights from SetUp still hold, since the loop takes them away before the
    // modify cases use this bill.
    const qint64 own = save(newBill()).value(1).toLongLong();
    // Needs all three rights: a typed number, a department and a payee. The %1 stays in the number
    // until the loop fills it in.
    BillRequest all = newBill(QStringLiteral("KH0001"), "28", QStringLiteral("HAND-%1"));
    all.header[5] += QStringLiteral(",skrname");
    all.header[6] += QStringLiteral(",'admin'");
    BillRequest payeeOnly = newBill();
    payeeOnly.header[5] += QStringLiteral(",skrname");
    payeeOnly.header[6] += QStringLiteral(",'admin'");
    // With this department a new bill is saved without the department right, as the case holding
    // just 0101504 shows, while 营业厅 needs it. That leaves the payee as the one field checked.
    payeeOnly.header[6].replace(QStringLiteral("'营业厅'"), QStringLiteral("'收费一部'"));
    const struct {
        const char *what;
        QStringList rights;   // of the three
        BillRequest bill;
        QString refusal;
    } cases[] = {
        {"no right", {}, all, number},
        {"number", {"0101704"}, all, department},
        {"number, department", {"0101704", "0101604"}, all, payee},
        {"number, payee", {"0101704", "0101504"}, all, department},
        {"department, payee", {"0101604", "0101504"}, all, number},
        {"all three", {"0101704", "0101604", "0101504"}, all, QString()},
        {"payee alone, without its right", {"0101704", "0101604"}, payeeOnly, payee},
        {"payee alone, with its right", {"0101504"}, payeeOnly, QString()},
        {"changed department and payee",
         {"0101604"},
         modifyBill(own, QStringLiteral("departmentname='收费一部',skrname='admin'")),
         payee},
        {"changed department and payee",
         {"0101504"},
         modifyBill(own, QStringLiteral("departmentname='收费一部',skrname='admin'")),
         department},
        {"changed number and payee",
         {"0101504", "0101704"},
         modifyBill(own, QStringLiteral("billcode='HAND-X',skrname='admin'")),
         QString()},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Takes away the three field rights, those from SetUp among them. The rights to save and
        // modify have other codes and stay, so a refusal can come only from a field.
        db().writer().exec(
            QStringLiteral("delete from xt_authoritydetail where tablecode like '01015%' or tablecode like '01016%' "
                           "or tablecode like '01017%'"));
        grantOperator(c.rights);
        BillRequest bill = c.bill;
        // Gives each typed number its own ending, so a number already taken is not what refuses
        // the bill. Requests without the placeholder are left as they are.
        bill.header[8].replace(QStringLiteral("%1"), QString::number(++n));
        EXPECT_EQ(save(bill).value(0), c.refusal) << c.what << " " << c.rights.join(',').toStdString();
    }
}

TEST_F(BillMethodsTest, RefusedBillsStoreNothing)
{
    // Adds one line to a bill that is otherwise good, so the two lines before it could be stored.
    // The added amounts also spoil the sum of 28, yet the expected errors name the line's own
    // trouble, which is therefore found first.
    auto withLine = [](QStringList l) {
        BillRequest r = newBill();
        r.inserts.append(l);
        return r;
    };
    BillRequest badHeaderColumn = newBill();
    badHeaderColumn.header[5] += QStringLiteral(",billstate");
    badHeaderColumn.header[6] += QStringLiteral(",1");
    BillRequest unknownColumn = newBill();
    unknownColumn.header[5] += QStringLiteral(",hash");
    unknownColumn.header[6] += QStringLiteral(",'x'");
    BillRequest badCounts = newBill();
    // One line remains while the count, written over below, says two.
    badCounts.inserts.removeLast();
    QJsonArray badCountsParams = badCounts.params();
    badCountsParams[1] = QJsonArray{QStringLiteral("2")};
    QStringList lineWithSaleId = line("水费3", "x", "1");
    lineWithSaleId[0] += QStringLiteral(",saleid");
    lineWithSaleId[1] += QStringLiteral(",99");
    QStringList lineReadingSecrets = line("水费3", "x", "1");
    // Puts a subquery where the line's name would stand.
    lineReadingSecrets[1].replace(QStringLiteral("'x'"), QStringLiteral("(select hash from xt_staffsecret limit 1)"));
    QStringList lineTwoStatements = line("水费3", "x", "1");
    // Closes the value list early so that a second statement would follow it in the same text.
    lineTwoStatements[1] += QStringLiteral("); delete from aa_company; select (1");
    QStringList lineBadValues = line("水费3", "x", "1");
    lineBadValues[1] += QStringLiteral(",1");   // one value too many: the last line fails after the others ran

    const struct {
        const char *what;
        QJsonArray params;
        const char *error;
    } cases[] = {
        {"server-kept header column", badHeaderColumn.params(), "字段不允许修改：billstate"},
        {"unknown header column", unknownColumn.params(), "字段不存在：hash"},
        {"counts that do not match the items", badCountsParams, "参数不完整！"},
        {"a line naming its bill", withLine(lineWithSaleId).params(), "字段不允许修改：saleid"},
        {"a line reading the password table", withLine(lineReadingSecrets).params(), "操作被拒绝"},
        {"a line with a second statement", withLine(lineTwoStatements).params(), ""},
        {"a failing last line", withLine(lineBadValues).params(), "保存失败"},
        {"a negative total", newBill(QStringLiteral("KH0001"), QStringLiteral("-0.01")).params(), "总金额不能为负！"},
    };
    for (const auto &c : cases) {
        const QStringList r = callTexts(QStringLiteral("op"), QStringLiteral("AA_EditBill"), c.params);
        ASSERT_EQ(r.size(), 3) << c.what << ": " << r.join('|').toStdString();
        EXPECT_FALSE(r[0].isEmpty()) << c.what;
        // An empty expected error matches whatever text came back. The second-statement case
        // therefore asks for some refusal, without fixing its words.
        EXPECT_TRUE(r[0].contains(QString::fromUtf8(c.error))) << c.what << ": " << r[0].toStdString();
        EXPECT_EQ(r[1], QStringLiteral("0")) << c.what;
        // Bills, lines and log all have to be empty: what ran before the failing step is undone
        // with it.
        EXPECT_EQ(bills(), 0) << c.what;
        EXPECT_EQ(lines(), 0) << c.what;
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from xt_log")), 0) << c.what;
    }
    // With negative totals allowed the same bill is saved.
    db().writer().exec(QStringLiteral("update xt_accountset set cfgvalues = '2' where cfgkey = 'editminus'"));
    EXPECT_EQ(save(newBill(QStringLiteral("KH0001"), QStringLiteral("-0.01"))).value(0), QString());
}

TEST_F(BillMethodsTest, ModifyReplacesLinesOfPendingBillsOnly)
{
    const qint64 saleId = save(newBill()).value(1).toLongLong();
    // A second bill with lines of its own, there to show that changes to the first do not touch
    // it.
    const qint64 other = save(newBill(QStringLiteral("KH0002"))).value(1).toLongLong();
    const qint64 otherLine = scalar(QStringLiteral("select min(saledetailid) from ss_saledetail where saleid = %1").arg(other));

    BillRequest change = modifyBill(saleId, QStringLiteral("companyname='李四',billcode='SF-X1',amt1=30,totalamt=30"));
    // Collects the ids of the bill's present lines as one comma-separated text, then makes a
    // delete item of each.
    for (const QString &id : db().writer().scalar(QStringLiteral("select group_concat(saledetailid) from ss_saledetail where saleid = %1").arg(saleId))
                               .toString().split(',')) {
        change.deletes << QStringLiteral("saledetailid=%1").arg(id);
    }
    // The new line's amount equals the new total, so the lines and the header still agree after
    // the change.
    change.inserts = {line("水费1", "自来水费", "30")};
    EXPECT_EQ(save(change), (QStringList{QString(), QString::number(saleId), "SF-X1"}));
    EXPECT_EQ(text(QStringLiteral("select companyname || '|' || totalamt from ss_sale where saleid = %1").arg(saleId)),
              QStringLiteral("李四|30"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ss_saledetail where saleid = %1").arg(saleId)), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ss_saledetail where saleid = %1").arg(other)), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xt_log where opcontent = '修改单据' and billid = %1").arg(saleId)), 1);

    // What the server keeps cannot be set, and a refused change leaves the bill as it was.
    for (const char *setList : {"billstate=1", "printqty=5", "opname='x'", "billcode=''",
                                "billcode=(select billcode from ss_sale where saleid <> saleid + 0 limit 1)"}) {
        const QStringList r = save(modifyBill(saleId, QString::fromUtf8(setList)));
        EXPECT_FALSE(r.value(0).isEmpty()) << setList;
        // A refused change answers with the id of its bill, whereas a refused new bill answers
        // with 0.
        EXPECT_EQ(r.value(1), QString::number(saleId)) << setList;
    }
    EXPECT_EQ(text(QStringLiteral("select billcode || '|' || billstate || '|' || printqty from ss_sale where saleid = %1").arg(saleId)),
              QStringLiteral("SF-X1|0|0"));
    BillRequest stealLine = modifyBill(saleId, QStringLiteral("amt1=30"));
    // The line belongs to the other bill, but the saleid it is given is that of the bill being
    // modified. That value is accepted for the column, so the refusal comes from the condition
    // finding no row.
    stealLine.updates = {{QStringLiteral("saleid=%1").arg(saleId), QStringLiteral("saledetailid=%1").arg(otherLine),
                          "saledetailid=0", QStringLiteral("saledetailid=%1").arg(otherLine)}};
    // The line is not this bill's: nothing matches, and the change is refused whole.
    EXPECT_EQ(save(stealLine).value(0), QStringLiteral("单据已被其他操作员修改，本次修改未保存！请关闭窗口后重新打开此单据。"));
    EXPECT_EQ(scalar(QStringLiteral("select saleid from ss_saledetail where saledetailid = %1").arg(otherLine)), other);
    // The replacement above left this bill with exactly one line, so the query has one result.
    const qint64 ownLine = scalar(QStringLiteral("select saledetailid from ss_saledetail where saleid = %1").arg(saleId));
    // The reverse case: the bill's own line is to go to another bill. With action 0 the header is
    // not written, so nothing but the line's change can be refused, and a foreign saleid is
    // refused by the field's name.
    BillRequest moveLine = modifyBill(saleId, QString());
    moveLine.header[2] = "0";
    moveLine.updates = {{QStringLiteral("saleid=%1").arg(other), QStringLiteral("saledetailid=%1").arg(ownLine), "saledetailid=0",
                         QStringLiteral("saledetailid=%1").arg(ownLine)}};
    EXPECT_EQ(save(moveLine).value(0), QStringLiteral("字段不允许修改：saleid"));
    EXPECT_EQ(scalar(QStringLiteral("select saleid from ss_saledetail where saledetailid = %1").arg(ownLine)), saleId);

    // Audited and voided bills are not modified.
    for (const auto &[state, message] : {std::pair{1, "单据已审核，不能修改！"}, std::pair{2, "单据已作废，不能修改！"}}) {
        db().writer().exec(QStringLiteral("update ss_sale set billstate = %1 where saleid = %2").arg(state).arg(saleId));
        // The code is empty in this reply, unlike the reply to a saved change.
        EXPECT_EQ(save(modifyBill(saleId, QStringLiteral("amt1=1"))), (QStringList{QString::fromUtf8(message), QString::number(saleId), ""}));
    }
    EXPECT_EQ(save(modifyBill(9999, QStringLiteral("amt1=1"))).value(0), QStringLiteral("单据不存在！"));
}

TEST_F(BillMethodsTest, SettingsAreForAdministratorsAndSavedTogether)
{
    const qint64 pageSizeId = scalar(QStringLiteral("select accountsetid from xt_accountset where cfgkey = 'pagesize'"));
    const qint64 ruleId = scalar(QStringLiteral("select billconfigid from xt_billconfig"));
    // Fills the request for the two tables, the settings first and the numbering rules second. The
    // count arrays decide which table an item belongs to, as the items themselves stand in one
    // flat list.
    auto settings = [&](const QStringList &updates, const QStringList &updateCounts, const QStringList &deletes,
                        const QStringList &deleteCounts) {
        return QJsonArray{array({"100", "0", "0", "0", "", "", "", "1", "", "2"}), array({"0", "0"}), array({}),
                          array(updateCounts), array(updates), array(deleteCounts), array(deletes)};
    };
    const QStringList pageSize{QStringLiteral("cfgvalues='30'"), QStringLiteral("accountsetid=%1").arg(pageSizeId),
                               "accountsetid=0", QStringLiteral("accountsetid=%1").arg(pageSizeId)};
    const QStringList deleteRule{QStringLiteral("billconfigid=%1").arg(ruleId)};

    // The request is a valid one, sent again by the administrator below. The operator's bill
    // rights from SetUp do not help him here.
    EXPECT_EQ(callTexts(QStringLiteral("op"), QStringLiteral("AA_EditBill"), settings(pageSize, {"1", "0"}, deleteRule, {"0", "1"})).value(0),
              BillWriter::administratorOnly());
    // An item meant for the numbering rules that fails takes the settings change with it.
    const QStringList wrongTable{QStringLiteral("cfgvalues='x'"), QStringLiteral("billconfigid=%1").arg(ruleId), "billconfigid=0",
                                 QStringLiteral("billconfigid=%1").arg(ruleId)};
    EXPECT_FALSE(callTexts(QStringLiteral("admin"), QStringLiteral("AA_EditBill"), settings(pageSize + wrongTable, {"1", "1"}, {}, {"0", "0"}))
                     .value(0)
                     .isEmpty());
    // Still the old page size: the item that would have stored 30 was undone with the failing one.
    EXPECT_EQ(db().pageSize(), 100);
    // Items of the settings cannot reach other tables.
    const QStringList intoStaff{QStringLiteral("cfgvalues=(select count(*) from xt_staffsecret)"),
                                QStringLiteral("accountsetid=%1").arg(pageSizeId), "accountsetid=0",
                                QStringLiteral("accountsetid=%1").arg(pageSizeId)};
    EXPECT_TRUE(callTexts(QStringLiteral("admin"), QStringLiteral("AA_EditBill"), settings(intoStaff, {"1", "0"}, {}, {"0", "0"}))
                    .value(0)
                    .contains(QStringLiteral("操作被拒绝")));

    // One request changes a setting and deletes the rule. Success answers with the id 0 and an
    // empty code, as no bill is involved.
    EXPECT_EQ(callTexts(QStringLiteral("admin"), QStringLiteral("AA_EditBill"), settings(pageSize, {"1", "0"}, deleteRule, {"0", "1"})),
              (QStringList{QString(), "0", ""}));
    EXPECT_EQ(db().pageSize(), 30);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xt_billconfig")), 0);
    // One entry for the whole request, although it touched two tables, and none for the refused
    // requests before it.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xt_log where logflag = 2")), 1);
}

TEST_F(BillMethodsTest, PrintPreparesHeaderAndLinesAndCountsPrints)
{
    grantOperator({QStringLiteral("0100611")});
    const qint64 saleId = save(newBill()).value(1).toLongLong();
    // part 0 prepares the bill's header and part 1 its lines. The reply holds the error and the
    // number of rows, and the rows themselves are read afterwards through providerRows().
    auto print = [&](const QString &part, qint64 id) {
        return callTexts(QStringLiteral("op"), QStringLiteral("PR_Print"),
                         oneArray({"0", "0", part, QString::number(id), "", "2"}));
    };
    EXPECT_EQ(print("0", saleId), (QStringList{QString(), "1"}));
    QJsonObject header = providerRows(QStringLiteral("op"));
    EXPECT_EQ(header.value(QStringLiteral("billcode")).toArray(), QJsonArray{QStringLiteral("SF-20171016-0001")});
    // The stored state 0 is delivered as the text to print.
    EXPECT_EQ(header.value(QStringLiteral("by_billstate")).toArray(), QJsonArray{QStringLiteral("待审核")});

    // The zero-amount line is left off unless the account set prints zero lines.
    EXPECT_EQ(print("1", saleId), (QStringList{QString(), "1"}));
    EXPECT_EQ(providerRows(QStringLiteral("op")).value(QStringLiteral("name")).toArray(), QJsonArray{QStringLiteral("自来水费")});
    db().writer().exec(QStringLiteral("update xt_accountset set cfgvalues = '1' where cfgkey = 'printzero'"));
    EXPECT_EQ(print("1", saleId), (QStringList{QString(), "2"}));
    // The header was prepared once and the lines twice, and the bill counts one print, so
    // preparing the lines adds none.
    EXPECT_EQ(scalar(QStringLiteral("select printqty from ss_sale where saleid = %1").arg(saleId)), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xt_log where opcontent = '打印单据'")), 1);

    // Design mode has the columns and no rows, and counts nothing.
    EXPECT_EQ(print("0", 0), (QStringList{QString(), "0"}));
    EXPECT_TRUE(providerRows(QStringLiteral("op")).contains(QStringLiteral("totalamt")));
    EXPECT_EQ(scalar(QStringLiteral("select sum(printqty) from ss_sale")), 1);

    // The fifth text adds a condition to the query. This one closes the bracket it is put into and
    // goes on to read another table, which has to raise an error instead of giving rows.
    EXPECT_TRUE(callTexts(QStringLiteral("op"), QStringLiteral("PR_Print"),
                          oneArray({"0", "0", "0", QString::number(saleId), "1=1) or (select count(*) from xt_staffsecret", "2"}))
                    .value(0)
                    .startsWith(QStringLiteral("raised: ")));
    EXPECT_EQ(print("7", saleId).value(0), QStringLiteral("raised: 打印类型不正确：7"));
}

} // namespace
