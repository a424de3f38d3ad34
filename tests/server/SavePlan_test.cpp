// A save is made ready before the write's turn: its plain literals bound as
// parameters store what the literals store, a save refused in its turn after
// that preparation leaves nothing behind, a kept verdict or rewrite never
// answers for another table or another fragment, and operators saving side
// by side keep their bills, numbers and the customers' readings apart.

#include "AccountSchema.h"
#include "BillPlan.h"
#include "GuardedWrite.h"
#include "LiteralList.h"
#include "MethodFixture.h"
#include "OfficeClient.h"
#include "RewriteCache.h"
#include "ServerSuite.h"
#include "SqlDialect.h"
#include "SqliteDb.h"

#include <QHash>
#include <QRegularExpression>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace {

using office::texts;

// What a row holds, column by column: SQLite's own quoting, which tells
// integer from real from text.
QStringList stored(SqliteDb &db, const QString &table, const QStringList &columns, qint64 rowid)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QStringLiteral("quote(%1)").arg(c);
    SqliteStatement st = db.prepare(QStringLiteral("select %1 from %2 where rowid = ?").arg(quoted.join(QLatin1Char(',')), table));
    st.bind(1, rowid);
    QStringList out;
    if (st.step())
        for (int i = 0; i < st.columnCount(); ++i)
            out << st.text(i);
    return out;
}

// Each value list stored once as the literals the client sent and once as
// the parameters made of them: the rows are the same, value for value.
TEST(LiteralListTest, ParametersStoreWhatTheLiteralsStore)
{
    SqliteDb db(QStringLiteral(":memory:"), SqliteDb::Mode::ReadWrite);
    AccountSchema::create(db);
    const AccountSchema::Table &line = AccountSchema::knownTable(QStringLiteral("ss_saledetail"));
    const QStringList columns{"defaultname", "remark", "lastqty", "curqty", "price", "amt", "printno", "f1"};
    const QStringList cases{
        "'水费1','',0,10,2.8,28,0,'0'",
        "'O''Neil','it''s',-5,-0,12.50,12.0,7,'9'",
        "'',NULL,0.1,100.25,-0.0,-12.345,-3,''",
        "'a',' spaced ',123456789012345678,-123456789012345678,99999999999999.9999,0.0001,0,'x'",
        "'0012','12.50',007,0010,1.10,2.000,2.5,'-'",
        " 'x' , 'y' , 1 , 2 , 3.5 , 4 , 5 , 'z' ",
        "'水费2','收据：十二月',3,4,5,6,8,null",
        // Texts repeated, one that goes on past the text before, one empty after.
        "'0','0',0,10,0,10,1,'0'",
        "'x','x''y',1,2,3,4,5,'x'",
        "'ab','ab',1,2,3,4,5,''",
    };
    for (const QString &values : cases) {
        SCOPED_TRACE(values.toStdString());
        const auto params = LiteralList::parameters(line, columns, values);
        ASSERT_TRUE(params.has_value());
        db.exec(QStringLiteral("insert into ss_saledetail (%1) values (%2)").arg(columns.join(QLatin1Char(',')), values));
        const qint64 literal = db.lastInsertId();
        SqliteStatement st = db.prepare(QStringLiteral("insert into ss_saledetail (%1) values (%2)")
                                            .arg(columns.join(QLatin1Char(',')), LiteralList::placeholders(int(params->size()))));
        st.bindAll(*params);
        st.run();
        const qint64 bound = db.lastInsertId();
        EXPECT_EQ(stored(db, "ss_saledetail", columns, bound), stored(db, "ss_saledetail", columns, literal));
    }

    // What is no plain literal, or would be stored otherwise as a
    // parameter, runs as sent.
    const QStringList asSent{
        "'a','b',1+1,2,3,4,5,'c'",          // an expression
        "'a','b',abs(-1),2,3,4,5,'c'",      // a function
        "'a','b',1e5,2,3,4,5,'c'",          // an exponent
        "'a',1.5,1,2,3,4,5,'c'",            // a decimal into a text column
        "'a','b',1,2,3,4,5",                // fewer values than columns
        "'a','b',1,2,3,4,5,'c','d'",        // more
        "'a','b',1234567890123456789,2,3,4,5,'c'",   // past 18 digits
        "'a','b',x'00',2,3,4,5,'c'",        // a blob
        "'a','b',1,2,3,4,5,'c',",           // a trailing comma
        "'a','b',1.,2,3,4,5,'c'",           // a decimal point without digits after it
        "'a','b',+1,2,3,4,5,'c'",           // a sign SQLite reads as an operator
        "'a','b' || 'c',1,2,3,4,5,'c'",     // text joined
        "'unclosed,1,2,3,4,5,6,'c'",
    };
    for (const QString &values : asSent)
        EXPECT_FALSE(LiteralList::parameters(line, columns, values).has_value()) << values.toStdString();
}

// A list taken as sent gives what the rewritten list gives, and a list the
// rewriter refuses or changes is not taken as sent: the save answers as it
// did when every list was rewritten first.
TEST(LiteralListTest, ListsTakenAsSentBindWhatTheirRewriteBinds)
{
    const AccountSchema::Table &line = AccountSchema::knownTable(QStringLiteral("ss_saledetail"));
    const auto columns =
        *LiteralList::affinities(line, {"defaultname", "remark", "lastqty", "curqty", "price", "amt", "printno", "f1"});
    const QStringList taken{
        "'水费1','',0,10,2.8,28,0,'0'",          "'O''Neil','it''s',-5,-0,12.50,12.0,7,'9'",
        "'',NULL,0.1,100.25,-0.0,-12.345,-3,''", " 'x' ,\t'y' ,\r\n1 , 2 , 3.5 , 4 , 5 , 'z' ",
        "'a  b','--;?@#',1,2,3,4,5,'/* )( */'",   // what the rewriter refuses outside a literal, inside one
        "'水费2','收据：十二月',3,4,5,6,8,null",
        // Texts repeated, one that goes on past the text before, one empty after.
        "'0','0',0,10,0,10,1,'0'",
        "'x','x''y',1,2,3,4,5,'x'",
        "'ab','ab',1,2,3,4,5,''",
    };
    QStringList notTaken{
        QStringLiteral("'a\x01','b',1,2,3,4,5,'c'"),   // a control character, refused even in a literal
        QStringLiteral("'a','b\x7f',1,2,3,4,5,'c'"),
        QString::fromUtf8("'a',\u3000'b',1,2,3,4,5,'c'"),   // spacing only the rewriter reads as spacing
        QStringLiteral("N'a','b',1,2,3,4,5,'c'"),           // a wide literal, rewritten
        QStringLiteral("'a','b' + 'c',1,2,3,4,5,'c'"),
        QStringLiteral("'a','b',isnull(1, 0),2,3,4,5,'c'"),
        QStringLiteral("'") + QString(int(SqlDialect::maxFragmentLength()), QLatin1Char('x')) +
            QStringLiteral("','b',1,2,3,4,5,'c'"),   // past the rewriter's bound
    };
    for (const QString &values : taken) {
        SCOPED_TRACE(values.toStdString());
        const auto sent = BillPlan::sentParameters(columns, values);
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(*sent, *LiteralList::parameters(columns, SqlDialect::rewrite(values)));
    }
    for (const QString &values : notTaken)
        EXPECT_FALSE(BillPlan::sentParameters(columns, values).has_value()) << values.left(40).toStdString();
}

class SavePlanTest : public MethodFixture
{
protected:
    static QStringList lineItem(int slot, const QString &amount, const QString &duplicate = QStringLiteral("saledetailid=0"))
    {
        return {QStringLiteral("defaultname,name,lastqty,curqty,qty,price,amt,printno"),
                QStringLiteral("'水费%1','水费%1',100,%2,10,1,%3,%1").arg(slot).arg(100 + slot * 10).arg(amount), duplicate, "",
                "saledetailid"};
    }
    // A new bill of customer KH0001 with these lines, totalling total.
    static QJsonArray bill(const QList<QStringList> &lines, const QString &total, const QString &number = QString())
    {
        QStringList items;
        for (const QStringList &l : lines)
            items += l;
        return {array({"0", "0", "1", "0", "saleid", "billtype,billdate,companyno,companyname,totalamt,cnamt",
                       QStringLiteral("0,'2024-05-06','KH0001','王伟',%1,''").arg(total), "1", number, "1"}),
                array({QString::number(lines.size())}), array(items), array({"0"}), QJsonArray(), array({"0"}), QJsonArray()};
    }
    QStringList save(const QJsonArray &request) { return callTexts(QStringLiteral("admin"), QStringLiteral("AA_EditBill"), request); }

    void SetUp() override
    {
        MethodFixture::SetUp();
        db().writer().exec(QStringLiteral("insert into aa_company (tablecode, name, s_curqty1) values ('KH0001', '王伟', 55);"));
    }

    // Everything a save writes, as counts and the customer's reading.
    QString footprint()
    {
        return QStringLiteral("%1 bills, %2 lines, %3 log lines, %4 counters at %5, reading %6")
            .arg(scalar("select count(*) from ss_sale"))
            .arg(scalar("select count(*) from ss_saledetail"))
            .arg(scalar("select count(*) from xt_log"))
            .arg(scalar("select count(*) from xt_codecounter"))
            .arg(scalar("select ifnull(sum(lastno), 0) from xt_codecounter"))
            .arg(text("select s_curqty1 from aa_company where tablecode = 'KH0001'"));
    }
};

// The lines' duplicate test that names a key no insert gives ("saledetailid=0",
// sent with every line) is told apart from every other test as the pattern
// "^\s*(\w+)\s*=\s*(-?\d{1,18})\s*$" (a number at most 0) tells it.
TEST(SavePlanRulesTest, ATestOfAKeyNoInsertGivesIsToldAsThePatternTellsIt)
{
    const AccountSchema::Table &lines = AccountSchema::knownTable(QStringLiteral("ss_saledetail"));
    const QRegularExpression form(QStringLiteral("^\\s*(\\w+)\\s*=\\s*(-?\\d{1,18})\\s*$"));
    auto byPattern = [&](const QString &condition) {
        const QRegularExpressionMatch m = form.match(condition);
        return m.hasMatch() && m.captured(1).compare(lines.key, Qt::CaseInsensitive) == 0 && m.captured(2).toLongLong() <= 0;
    };
    const QStringList conditions{
        "saledetailid=0", " SaleDetailId = 0 ", "saledetailid=-5", "saledetailid=-0", "saledetailid=1", "saledetailid=00",
        "saledetailid=\t0\n", "saledetailid = 0\r\n", "\vsaledetailid\f=0", "saledetailid=", "saledetailid=-",
        "saledetailid==0", "saledetailid=0 or 1=1", "saledetailid=0;", "saledetailid=0.0", "saledetailid=+0",
        "saledetailid=-999999999999999999", "saledetailid=-9999999999999999999", "saledetailid=000000000000000000",
        "saledetailid=0000000000000000000", "saleid=0", "saledetailid2=0", "=0", "", "  ", "saledetailid",
        "saledetailid\u00a0=0", "saledetailid=\u00a00", "saledetailid=\u0660", "saledétailid=0", "saledetailid=0\u3000",
        "s aledetailid=0", "saledetailid=-1 ", "saledetailid = - 1"};
    for (const QString &c : conditions)
        EXPECT_EQ(BillPlan::namesUnmadeKey(lines, c), byPattern(c)) << c.toStdString();
}

// Saves refused in their turn, each at a step after the header and some
// lines were written from what was made ready before it: nothing of them is
// left, the first time (the guard compiles the statements in the turn) and
// again once their texts passed it before (compiled ahead, without it).
TEST_F(SavePlanTest, ASaveRefusedInItsTurnLeavesNothing)
{
    ASSERT_EQ(save(bill({lineItem(1, "10")}, "10", "SF-TAKEN")).value(0), QString());
    struct Case {
        const char *what;
        QJsonArray request;
        QString refusal;
    };
    const Case cases[] = {
        {"a number already given", bill({lineItem(1, "10"), lineItem(2, "20")}, "30", "SF-TAKEN"),
         QStringLiteral("单据编号【SF-TAKEN】已存在！")},
        {"a negative total", bill({lineItem(1, "-10"), lineItem(2, "-20")}, "-30"), QStringLiteral("总金额不能为负！")},
        {"lines that do not add up", bill({lineItem(1, "10"), lineItem(2, "20")}, "31"),
         QStringLiteral("单据明细的金额合计【30】与总金额【31】不符！")},
        {"an unknown column on the third line",
         bill({lineItem(1, "10"), lineItem(2, "20"), {"defaultname,nosuch", "'水费3',1", "saledetailid=0", "", "saledetailid"}}, "30"),
         QStringLiteral("字段不存在：nosuch")},
        {"a query in the second line's values",
         bill({lineItem(1, "10"), {"defaultname,amt", "'水费2',(select count(*) from aa_staff)", "saledetailid=0", "", "saledetailid"}},
              "10"),
         QStringLiteral("操作被拒绝：保存的内容中不能含有查询")},
        {"a duplicate test that finds the bill's own line",
         bill({lineItem(1, "10"), lineItem(2, "20", QStringLiteral("defaultname='水费1'"))}, "30"), QString()},
    };
    const QString before = footprint();
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (round ? ", texts known" : ", texts new"));
            const QStringList r = save(c.request);
            if (c.refusal.isEmpty())
                EXPECT_FALSE(r.value(0).isEmpty()) << "saved";
            else
                EXPECT_EQ(r.value(0), c.refusal);
            EXPECT_EQ(r.value(1), "0");
            EXPECT_EQ(footprint(), before);
        }
    }
}

// A verdict kept for one statement answers for nothing else: the same
// duplicate test sent for another table, or a test one clause longer, meets
// the guard or SQLite again; the kept one still saves.
TEST_F(SavePlanTest, AKeptVerdictOrRewriteAnswersForItsOwnTextAndTableOnly)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(save(bill({lineItem(1, "10"), lineItem(2, "20")}, "30")).value(0), QString());
    EXPECT_TRUE(RewriteCache::passed(QStringLiteral("ss_saledetail"), 1,
                                     GuardedWrite::countSql(QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid=0"))));
    EXPECT_FALSE(RewriteCache::passed(QStringLiteral("xt_accountset"), 1,
                                      GuardedWrite::countSql(QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid=0"))));
    EXPECT_FALSE(RewriteCache::passed(QStringLiteral("ss_saledetail"), 0,
                                      GuardedWrite::countSql(QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid=0"))));

    const QString before = footprint();
    EXPECT_EQ(save(bill({lineItem(1, "10", QStringLiteral("saledetailid=0 or exists (select 1 from aa_staff)"))}, "10")).value(0),
              QStringLiteral("操作被拒绝：保存的内容中不能含有查询"));
    EXPECT_EQ(save(bill({lineItem(1, "10", QStringLiteral("saledetailid=0 or length(zfname) > 0"))}, "10")).value(0),
              QStringLiteral("保存失败：no such column: zfname"));
    // The settings' table, with the bills' test: a column it has not.
    const QStringList settings = callTexts(
        QStringLiteral("admin"), QStringLiteral("AA_EditBill"),
        {array({"100", "0", "0", "0", "", "", "", "1", "", "1"}), array({"1"}),
         array({"cfgkey,name,cfgvalues", "'x','x','1'", "saledetailid=0", "", "accountsetid"}), array({"0"}), QJsonArray(),
         array({"0"}), QJsonArray()});
    EXPECT_EQ(settings.value(0), QStringLiteral("保存失败：no such column: saledetailid"));
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(save(bill({lineItem(1, "10")}, "10")).value(0), QString());

    // Rewrites are kept by their exact text.
    const QString a = QStringLiteral("isnull(a, 0) = 1"), b = QStringLiteral("isnull(b, 0) = 1");
    ASSERT_NE(SqlDialect::rewrite(a), SqlDialect::rewrite(b));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(RewriteCache::rewritten(a), SqlDialect::rewrite(a));
        EXPECT_EQ(RewriteCache::rewritten(b), SqlDialect::rewrite(b));
    }
    EXPECT_THROW(RewriteCache::rewritten(QStringLiteral("a = 1; drop table x")), SqlDialectError);
    EXPECT_THROW(RewriteCache::rewritten(QStringLiteral("a = 1; drop table x")), SqlDialectError);
}

// A column list kept from one save answers for its own table and refused
// columns only, and refuses each time it is sent: an unknown or a
// server-kept column again, a line's list sent as a header's or a header's
// as a line's.
TEST_F(SavePlanTest, AKeptColumnListAnswersForItsOwnTableAndRefusesAgain)
{
    auto withHeader = [](const QString &columns, const QString &values) {
        QJsonArray request = bill({lineItem(1, "10")}, "10");
        QJsonArray header = request[0].toArray();
        header[5] = columns;
        header[6] = values;
        request[0] = header;
        return request;
    };
    const QStringList line = lineItem(1, "10");
    auto lineWith = [&](const QString &column, const QString &value) {
        QStringList out = line;
        out[0] += QLatin1Char(',') + column;
        out[1] += QLatin1Char(',') + value;
        return out;
    };
    const QString header = QStringLiteral("billtype,billdate,companyno,totalamt"),
                  headerValues = QStringLiteral("0,'2024-05-06','KH0001',10");
    ASSERT_EQ(save(withHeader(header, headerValues)).value(0), QString());

    const struct {
        const char *what;
        QJsonArray request;
        QString refusal;
    } cases[] = {
        {"an unknown header column", withHeader(header + ",nosuch", headerValues + ",1"),
         QStringLiteral("字段不存在：nosuch")},
        {"a server-kept header column", withHeader(header + ",billstate", headerValues + ",1"),
         QStringLiteral("字段不允许修改：billstate")},
        {"a line naming its bill", bill({lineWith("saleid", "1")}, "10"), QStringLiteral("字段不允许修改：saleid")},
        {"a line's key", bill({lineWith("saledetailid", "1")}, "10"), QStringLiteral("字段不允许修改：saledetailid")},
        {"an unknown line column", bill({lineWith("billstate", "1")}, "10"), QStringLiteral("字段不存在：billstate")},
        {"a line's list for the header", withHeader(line[0], line[1]), QStringLiteral("字段不存在：defaultname")},
        {"the header's list for a line", bill({{header, headerValues, "saledetailid=0", "", "saledetailid"}}, "10"),
         QStringLiteral("字段不存在：billtype")},
    };
    const QString before = footprint();
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (round ? ", list known" : ", list new"));
            const QStringList r = save(c.request);
            EXPECT_EQ(r.value(0), c.refusal);
            EXPECT_EQ(footprint(), before);
        }
    }
    // The lists that passed still save.
    EXPECT_EQ(save(withHeader(header, headerValues)).value(0), QString());
}

// A line's duplicate test is answered once a save only where no line of it
// can change the answer (a key no insert gives): a test that an earlier
// line of the same save meets refuses the save, and a key already on file
// refuses it at its first line.
TEST_F(SavePlanTest, DuplicateTestsSeeTheSavesOwnEarlierLines)
{
    const QString before = footprint();
    const QString byName = QStringLiteral("defaultname='水费1'");
    EXPECT_EQ(save(bill({lineItem(1, "10", byName), lineItem(2, "10"), lineItem(1, "10", byName)}, "30")).value(0),
              QStringLiteral("记录【水费1】已存在！"));
    EXPECT_EQ(footprint(), before);

    ASSERT_EQ(save(bill({lineItem(1, "10"), lineItem(2, "10")}, "20")).value(0), QString());
    const QString saved = footprint();
    db().writer().exec(
        QStringLiteral("insert into ss_saledetail (saledetailid, saleid, defaultname) values (0, 0, 'x');"));
    EXPECT_EQ(save(bill({lineItem(1, "10"), lineItem(2, "10")}, "20")).value(0), QStringLiteral("记录已存在！"));
    db().writer().exec(QStringLiteral("delete from ss_saledetail where saledetailid = 0;"));
    EXPECT_EQ(footprint(), saved);
}

// Lines of one column list whose values are all plain literals are written
// by one statement together; a line of another list, one with an
// expression, or one with a duplicate test that other lines can answer
// otherwise starts a new one. Each line is stored in its place, as its own
// insert would store it: its keys in the order sent, on the bill, the same
// values as the literals it sent, the first time and once the texts are kept.
TEST_F(SavePlanTest, LinesWrittenTogetherAreStoredAsTheirOwnInserts)
{
    const QString plain = QStringLiteral("defaultname,name,lastqty,curqty,qty,price,amt,printno");
    const QString other = QStringLiteral("defaultname,remark,amt,printno,f1");
    struct Line {
        QString columns, values, duplicate;
    };
    const QList<Line> lines{
        {plain, "'水费1','自来水费',100,110,10,2.8,28,1", "saledetailid=0"},
        {plain, "'水费2','污水',0,0,10,0.5,5.5,2", "saledetailid=0"},
        {plain, "'水费3','',-1,7,8,1,8,3", ""},
        {plain, "'水费4','x',1,2,1+1,1,2,4", "saledetailid=0"},   // an expression: alone
        {plain, "'水费5','O''Neil',5,5,0,1,0,5", "saledetailid=0"},
        {other, "'自定义1','备注',12.5,6,'9'", "saledetailid=0"},   // another list
        {plain, "'水费6','y',0,1,1,1,1,7", "name='nobody'"},       // a test other lines could meet
        {plain, "'水费7','z',0,1,1,1,1,8", "saledetailid=-1"},
    };
    QStringList items;
    for (const Line &l : lines)
        items << l.columns << l.values << l.duplicate << "" << "saledetailid";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "texts kept" : "texts new");
        QJsonArray request = bill({}, "58");
        request[1] = array({QString::number(lines.size())});
        request[2] = array(items);
        const QStringList r = save(request);
        ASSERT_EQ(r.value(0), QString());
        const qint64 saleId = r.value(1).toLongLong();
        SqliteDb &w = db().writer();
        SqliteStatement keys =
            w.prepare(QStringLiteral("select saledetailid from ss_saledetail where saleid = ? order by saledetailid"));
        keys.bind(1, saleId);
        QVector<qint64> saved;
        while (keys.step())
            saved << keys.integer(0);
        ASSERT_EQ(saved.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i].values.toStdString());
            w.exec(QStringLiteral("insert into ss_saledetail (%1) values (%2)").arg(lines[i].columns, lines[i].values));
            const qint64 literal = w.lastInsertId();
            const QStringList columns = lines[i].columns.split(QLatin1Char(','));
            EXPECT_EQ(stored(w, "ss_saledetail", columns, saved[i]), stored(w, "ss_saledetail", columns, literal));
            w.exec(QStringLiteral("delete from ss_saledetail where saledetailid = %1").arg(literal));
        }
    }
}

// A new bill the server numbers goes in with its number, state and issuer
// where its values tell the stored department and date; otherwise it is
// stored first and numbered from its row (here: the total sent as an
// expression). Each pair of bills, one each way, under each rule and
// setting, is stored alike: the same prefix with consecutive numbers, the
// same state, audit, issuer and cleared columns, the counter at the second.
TEST_F(SavePlanTest, ABillNumberedAsItGoesInIsStoredAsOneNumberedAfter)
{
    SqliteDb &w = db().writer();
    w.exec(QStringLiteral("insert into aa_department (name, billmark) values ('营业厅', 'YY'), ('城东', null);"));
    struct Case {
        const char *what;
        const char *rule;   // xt_billconfig values, or none
        bool autoPass;
        QString columns, values;   // the header's but its total, which follows
        QString refusal = {};      // none: the bill is saved
    };
    const QString base = QStringLiteral("billtype,billdate,companyno,companyname");
    const Case cases[] = {
        {"by day, no rule", nullptr, false, base, "0,'2024-05-06','KH0001','王伟'"},
        {"audited at once", nullptr, true, base, "0,'2024-05-06 10:11:12','KH0001','王伟'"},
        {"per department, with its mark", "'收据','SF','年月日','-','001',1,'ss_sale'", false, base + ",departmentname",
         "0,'2024-05-07','KH0001','王伟','营业厅'"},
        {"per department, one without a mark", "'收据','SF','年月日','-','001',1,'ss_sale'", true,
         base + ",departmentname", "0,'2024-05-07','KH0001','王伟','城东'"},
        {"per department, none named", "'收据','SF','年月','','01',0,'ss_sale'", false, base + ",departmentname",
         "0,'2024-05-08','KH0001','王伟',null"},
        {"the issuer sent is not the one kept", "'收据','SK','自定义','','1',0,'ss_sale'", false,
         base + ",opname,departmentname", "0,'2024-05-09','KH0001','王伟','别人',''"},
        {"no date: refused alike", nullptr, false, "billtype,companyno,companyname", "0,'KH0001','王伟'",
         QStringLiteral("开单日期【】不是有效的日期！")},
    };
    auto strings = [](const QJsonArray &a) {
        QStringList out;
        for (const QJsonValue &v : a)
            out << v.toString();
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w.exec(QStringLiteral("delete from xt_billconfig; delete from xt_accountset where cfgkey = 'autopassbill';"));
        if (c.rule)
            w.exec(QStringLiteral("insert into xt_billconfig (billtype, billmark, codetype, separator, startno, "
                                  "dateseparator, tablename) values (%1);")
                       .arg(QString::fromUtf8(c.rule)));
        if (c.rule && QString::fromUtf8(c.rule).contains(QStringLiteral("'-','001',1")))
            w.exec(QStringLiteral("update xt_billconfig set departmentlimit = 1;"));
        if (c.autoPass)
            w.exec(QStringLiteral("insert into xt_accountset (cfgkey, name, cfgvalues, typeflag) "
                                  "values ('autopassbill', 'autopassbill', '1', 0);"));
        QStringList rows;
        for (const QString &total : {QStringLiteral("10"), QStringLiteral("5+5")}) {
            QJsonArray request = bill({lineItem(1, "10")}, "10");
            QStringList head = strings(request[0].toArray());
            head[5] = c.columns + QStringLiteral(",totalamt");
            head[6] = c.values + QLatin1Char(',') + total;
            request[0] = array(head);
            // Which way it goes is the plan's.
            QVector<QStringList> arrays;
            for (const QJsonValue &a : request)
                arrays << strings(a.toArray());
            EXPECT_EQ(BillPlan::make(arrays).numberedInsert.sql.isEmpty(), total != QLatin1String("10"));
            const QStringList r = save(request);
            ASSERT_EQ(r.value(0), c.refusal);
            if (!c.refusal.isEmpty())
                continue;
            rows << text(
                QStringLiteral("select billcode || '|' || billstate || '|' || printqty || '|' || smsqty || '|' "
                               "|| opname || '|' || ifnull(empname, '-') || '|' || (empdate is null) || '|' "
                               "|| ifnull(zfdate, '-') || ifnull(zfname, '-') || '|' || ifnull(departmentname, '-') "
                               "from ss_sale where saleid = ") +
                r.value(1));
        }
        if (rows.size() < 2)
            continue;
        const QString first = rows[0].section(QLatin1Char('|'), 0, 0), second = rows[1].section(QLatin1Char('|'), 0, 0);
        SqliteStatement counter = w.prepare(QStringLiteral(
            "select prefix, lastno from xt_codecounter where counter = 'ss_sale.billcode' and substr(?1, 1, length(prefix)) = prefix "
            "order by length(prefix) desc limit 1"));
        counter.bind(1, second);
        ASSERT_TRUE(counter.step()) << second.toStdString();
        const QString prefix = counter.text(0);
        EXPECT_TRUE(first.startsWith(prefix)) << first.toStdString();
        EXPECT_EQ(first.size(), second.size());
        EXPECT_EQ(first.mid(prefix.size()).toLongLong() + 1, second.mid(prefix.size()).toLongLong());
        EXPECT_EQ(counter.integer(1), second.mid(prefix.size()).toLongLong());
        EXPECT_EQ(rows[0].section(QLatin1Char('|'), 1), rows[1].section(QLatin1Char('|'), 1));
        EXPECT_EQ(rows[0].section(QLatin1Char('|'), 4, 4), QStringLiteral("admin"));
    }
}

class SideBySideSavesTest : public ServerSuite
{
};

// Four operators save bills of two customers side by side, each line's
// reading telling whose bill it is: every bill has its own number and
// exactly its own lines, and each customer keeps the readings of his latest
// bill, whichever operator's it was.
TEST_F(SideBySideSavesTest, BillsNumbersAndReadingsStayApart)
{
    constexpr int kSavers = 4, kBillsEach = 25;
    const QString kDay = QStringLiteral("2098-12-31");
    const QString customers[] = {QStringLiteral("KH0001"), QStringLiteral("KH0002")};
    std::vector<std::unique_ptr<RpcTestClient>> clients;
    for (int i = 0; i < kSavers; ++i)
        clients.push_back(office::login(*server));
    struct Sent {
        int saver, bill;
    };
    auto reading = [](int saver, int bill, int line) { return double((saver + 1) * 100000 + bill * 10 + line); };
    std::vector<std::future<QHash<qint64, Sent>>> work;
    for (int s = 0; s < kSavers; ++s) {
        work.push_back(std::async(std::launch::async, [&, s] {
            QHash<qint64, Sent> out;
            for (int n = 0; n < kBillsEach; ++n) {
                QList<office::Line> lines;
                for (int j = 0; j < 1 + (n + s) % 6; ++j)
                    lines.append({QStringLiteral("水费%1").arg(j + 1), 0, reading(s, n, j)});
                const auto r = clients[size_t(s)]->call(QStringLiteral("AA_EditBill"),
                                                         office::newBill(customers[(n + s) % 2], kDay, lines));
                EXPECT_TRUE(r.ok() && r.text(0).isEmpty()) << r.error().toStdString() << r.text(0).toStdString();
                if (r.ok() && r.text(0).isEmpty())
                    out.insert(r.text(1).toLongLong(), {s, n});
            }
            return out;
        }));
    }
    QHash<qint64, Sent> sent;
    for (auto &w : work)
        sent.insert(w.get());
    ASSERT_EQ(sent.size(), kSavers * kBillsEach) << "two saves answered with one bill";

    SqliteDb db(server->dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadOnly);
    QSet<QString> numbers;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        const Sent &k = it.value();
        SCOPED_TRACE(QStringLiteral("bill %1 of saver %2, number %3").arg(it.key()).arg(k.saver).arg(k.bill).toStdString());
        numbers.insert(db.scalar(QStringLiteral("select billcode from ss_sale where saleid = ?"), {it.key()}).toString());
        EXPECT_EQ(db.scalar(QStringLiteral("select companyno from ss_sale where saleid = ?"), {it.key()}).toString(),
                  customers[(k.bill + k.saver) % 2]);
        SqliteStatement lines = db.prepare(QStringLiteral("select curqty from ss_saledetail where saleid = ? order by printno"));
        lines.bind(1, it.key());
        QList<double> got, expected;
        while (lines.step())
            got << lines.real(0);
        for (int j = 0; j < 1 + (k.bill + k.saver) % 6; ++j)
            expected << reading(k.saver, k.bill, j);
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(numbers.size(), sent.size()) << "two bills share a number";

    // Of one day, the bill entered last is the customer's latest: the day
    // is past every bill the demo holds.
    for (const QString &customer : customers) {
        SCOPED_TRACE(customer.toStdString());
        const qint64 latest =
            db.scalar(QStringLiteral("select max(saleid) from ss_sale where companyno = ? and billdate = ?"), {customer, kDay})
                .toLongLong();
        ASSERT_TRUE(sent.contains(latest));
        const Sent k = sent.value(latest);
        const int lines = 1 + (k.bill + k.saver) % 6;
        for (int n = 1; n <= lines; ++n)
            EXPECT_EQ(db.scalar(QStringLiteral("select s_curqty%1 from aa_company where tablecode = ?").arg(n), {customer}).toDouble(),
                      reading(k.saver, k.bill, n - 1))
                << "s_curqty" << n;
    }
}

// Two operators type bill numbers of one day by hand while two others save
// bills the server numbers, side by side: a typed number is stored or
// refused as already given, no two bills share a number, and the day's
// counter ends at its highest number, whichever save gave it.
TEST_F(SideBySideSavesTest, TypedAndServerNumbersOfOneDayStayApart)
{
    constexpr int kSavers = 4, kBillsEach = 20;
    const QString kDay = QStringLiteral("2096-03-15"), kPrefix = QStringLiteral("SF20960315");
    std::vector<std::unique_ptr<RpcTestClient>> clients;
    for (int i = 0; i < kSavers; ++i)
        clients.push_back(office::login(*server));
    const QList<office::Line> lines{{QStringLiteral("水费1"), 0, 1}};
    struct Saved {
        qint64 id;
        QString typed;   // empty: numbered by the server
    };
    std::vector<std::future<QList<Saved>>> work;
    for (int s = 0; s < kSavers; ++s) {
        work.push_back(std::async(std::launch::async, [&, s] {
            QList<Saved> out;
            const bool typing = s >= 2;
            for (int n = 0; n < kBillsEach; ++n) {
                QJsonArray bill = office::newBill(QStringLiteral("KH0004"), kDay, lines);
                // The typists' numbers lie ahead of the server's: each one
                // stored moves the counter past it, and the server's next
                // numbers run into the ones typed after.
                const QString typed =
                    typing ? kPrefix + QStringLiteral("%1").arg(100 + 2 * n + (s - 2), 4, 10, QLatin1Char('0')) : QString();
                if (typing) {
                    QJsonArray header = bill[0].toArray();
                    header[8] = typed;
                    bill[0] = header;
                }
                const auto r = clients[size_t(s)]->call(QStringLiteral("AA_EditBill"), bill);
                EXPECT_TRUE(r.ok()) << r.error().toStdString();
                if (r.text(0).isEmpty())
                    out.append({r.text(1).toLongLong(), typed});
                else if (!typing || r.text(0) != QStringLiteral("单据编号【%1】已存在！").arg(typed))
                    ADD_FAILURE() << r.text(0).toStdString();
            }
            return out;
        }));
    }
    QList<Saved> saved;
    for (auto &w : work)
        saved += w.get();

    SqliteDb db(server->dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadOnly);
    int numberedByServer = 0;
    for (const Saved &b : saved) {
        const QString code = db.scalar(QStringLiteral("select billcode from ss_sale where saleid = ?"), {b.id}).toString();
        EXPECT_TRUE(code.startsWith(kPrefix)) << code.toStdString();
        if (b.typed.isEmpty())
            ++numberedByServer;
        else
            EXPECT_EQ(code, b.typed);
    }
    EXPECT_EQ(numberedByServer, 2 * kBillsEach);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(distinct billcode) from ss_sale where billcode like ?"),
                        {kPrefix + QLatin1Char('%')})
                  .toInt(),
              saved.size())
        << "two bills share a number";
    EXPECT_EQ(db.scalar(QStringLiteral("select lastno from xt_codecounter where counter = 'ss_sale.billcode' and prefix = ?"),
                        {kPrefix})
                  .toLongLong(),
              db.scalar(QStringLiteral("select max(cast(substr(billcode, 11) as integer)) from ss_sale where billcode like ?"),
                        {kPrefix + QLatin1Char('%')})
                  .toLongLong());
}

// Saves side by side share their transaction: those refused after their
// lines were written (lines that do not add up to the total) are undone
// alone, leaving nothing, and take nothing of the others with them, which
// are stored whole with their lines and log lines.
TEST_F(SideBySideSavesTest, RefusedSavesAmongOthersLeaveNothingAndTakeNothing)
{
    constexpr int kSavers = 4, kBillsEach = 20;
    const QString kDay = QStringLiteral("2097-06-30");
    std::vector<std::unique_ptr<RpcTestClient>> clients;
    for (int i = 0; i < kSavers; ++i)
        clients.push_back(office::login(*server));
    const QList<office::Line> lines{{QStringLiteral("水费1"), 0, 1}, {QStringLiteral("水费2"), 0, 2}};
    std::vector<std::future<QList<qint64>>> work;
    for (int s = 0; s < kSavers; ++s) {
        work.push_back(std::async(std::launch::async, [&, s] {
            QList<qint64> kept;
            for (int n = 0; n < kBillsEach; ++n) {
                const bool refused = (n + s) % 2 == 1;
                const auto r = clients[size_t(s)]->call(
                    QStringLiteral("AA_EditBill"),
                    office::newBillOf("billtype,billdate,companyno,companyname,totalamt,cnamt",
                                      QStringLiteral("0,'%1','KH0003','户',%2,''").arg(kDay, refused ? "999" : "0"),
                                      lines));
                EXPECT_TRUE(r.ok()) << r.error().toStdString();
                if (refused)
                    EXPECT_EQ(r.text(0), QStringLiteral("单据明细的金额合计【0】与总金额【999】不符！"));
                else if (r.text(0).isEmpty())
                    kept << r.text(1).toLongLong();
                else
                    ADD_FAILURE() << r.text(0).toStdString();
            }
            return kept;
        }));
    }
    QSet<qint64> kept;
    for (auto &w : work)
        for (qint64 id : w.get())
            kept.insert(id);
    ASSERT_EQ(kept.size(), kSavers * kBillsEach / 2);

    SqliteDb db(server->dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadOnly);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from ss_sale where billdate = ?"), {kDay}).toInt(),
              kept.size());
    for (qint64 id : kept) {
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from ss_saledetail where saleid = ?"), {id}).toInt(), 2)
            << id;
        EXPECT_EQ(
            db.scalar(QStringLiteral("select count(*) from xt_log where billid = ? and opcontent = '新增单据'"), {id})
                .toInt(),
            1)
            << id;
    }
    EXPECT_EQ(
        db.scalar(QStringLiteral("select count(*) from ss_saledetail where saleid not in (select saleid from ss_sale)"))
            .toInt(),
        0);
}

} // namespace
