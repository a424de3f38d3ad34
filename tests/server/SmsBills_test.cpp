// The SMS about bills that the windows queue (one bill's send window, the
// batch over bills) over the wire: each names a bill the operator may see,
// the batch sends to each bill's own mobile number.

#include "ServerSuite.h"
#include "SqliteDb.h"
#include "StaffPeer.h"

#include <barrier>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr int kZhangMing = 2;
// The one answer both for a bill that does not exist and for a bill the operator may not see, so
// the reply does not tell the two apart.
const QString kNoBill = QStringLiteral("单据不存在！");

QJsonArray texts(const QStringList &l)
{
    QJsonArray out;
    for (const QString &s : l)
        out.append(s);
    return out;
}

// One request of the kind with rows of (reference, mobile, text).
QJsonArray request(const char *kind, const QList<QStringList> &rows)
{
    // Each row becomes four texts, the third left empty: ("7", "139", "x") is sent as "7", "139",
    // "", "x". value() gives an empty text for a part the row lacks.
    QStringList flat;
    for (const QStringList &r : rows)
        flat << r.value(0) << r.value(1) << QString() << r.value(2);
    // The header carries the number of rows, which has to agree with the flat list. Two rows of
    // kind 4 give "0", "0", "2", "2", "1", "4" and eight texts.
    return {texts({"0", "0", QString::number(rows.size()), "2", "1", QString::fromLatin1(kind)}), texts(flat)};
}

class SmsBillsTest : public ServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // The base set-up has to come first, as sql() takes the database path from the server it
        // provides.
        ServerSuite::SetUpTestSuite();
        sql(QStringLiteral(
                "insert into xt_authoritydetail (staffid, tablecode) values (%1, '0100703'), (%1, '0101003')")
                .arg(kZhangMing));
    }
    // Writes straight to the account's database file, past the server's methods and their rights.
    // It is static because SetUpTestSuite() calls it before there is a test object.
    static void sql(const QString &statement)
    {
        SqliteDb db(server->dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadWrite);
        // The server has the same file in use. With the timeout the statement waits up to ten
        // seconds for a lock instead of failing at once.
        db.exec(QStringLiteral("pragma busy_timeout = 10000"));
        db.exec(statement);
    }
    struct Bill {
        QString id, mobile;
    };
    // Bills of the demo whose phone is a mobile number, by the condition.
    static QList<Bill> bills(StaffPeer &admin, const QString &where, int n)
    {
        // The caller's condition is joined on with "and", so one that contains "or" must bring its
        // own brackets.
        const QString condition =
            QStringLiteral("substr(phone, 1, 2) in ('13', '15', '17', '18') and length(phone) = 11 and ") + where;
        const QStringList ids = admin.column(QStringLiteral("ss_sale"), QStringLiteral("saleid"), condition);
        QList<Bill> out;
        for (int i = 0; i < n && i < ids.size(); ++i)
            out.append(
                {ids[i],
                 admin.column(QStringLiteral("ss_sale"), QStringLiteral("phone"), QStringLiteral("saleid=") + ids[i])
                     .value(0)});
        // Too few bills fail the test but do not stop it, and the list is then shorter than n.
        // Callers check the size or take value(0), which gives a Bill with empty texts.
        EXPECT_EQ(out.size(), n) << where.toStdString();
        return out;
    }
    static qint64 queued(StaffPeer &admin, const QString &content)
    {
        // Matches by the start of the text: "甲" becomes like '甲%' and counts 甲0 to 甲49. The tests
        // share one database, so each group of messages needs a beginning of its own.
        return admin.count(QStringLiteral("oa_sms"), QStringLiteral("content like '%1%'").arg(content));
    }
    static qint64 smsqty(StaffPeer &admin, const QString &saleId)
    {
        return admin.column(QStringLiteral("ss_sale"), QStringLiteral("smsqty"), QStringLiteral("saleid=") + saleId)
            .value(0)
            .toLongLong();
    }
};

// What a request of kind 3 or 4 queues: nothing without a bill, a bill that
// is not there or, for the batch, another number than the bill's.
TEST_F(SmsBillsTest, MessagesAboutBillsNeedTheBillAndTheBatchItsMobile)
{
    StaffPeer admin(*server, 1);
    StaffPeer op(*server, kZhangMing);
    const QList<Bill> b = bills(admin, QStringLiteral("1=1"), 2);
    ASSERT_EQ(b.size(), 2);
    const QString missing = QStringLiteral("99999999");
    const QString typed = QStringLiteral("13900000001");
    QList<QStringList> fifty;
    // The index is padded to eight digits, so the numbers run from 13900000000 to 13900000049, all
    // different and eleven digits long.
    for (int i = 0; i < 50; ++i)
        fifty.append({"0", QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("甲%1").arg(i)});

    const struct {
        const char *what;
        QJsonArray params;
        QString reply;
        const char *content;   // what the queued texts start with
        // A request is taken whole or not at all. In the 丁 case the first row is good, yet 0 are
        // expected because the second names no bill.
        qint64 rows;           // how many are queued
    } cases[] = {
        {"batch, 50 numbers without a bill", request("4", fifty), kNoBill, "甲", 0},
        {"batch, a bill to another number", request("4", {{b[0].id, typed, "乙"}}),
         QStringLiteral("手机号码不是该单据的手机号码：%1").arg(typed), "乙", 0},
        {"batch, a bill that is not there", request("4", {{missing, b[0].mobile, "丙"}}), kNoBill, "丙", 0},
        {"batch, a good row and one without a bill", request("4", {{b[0].id, b[0].mobile, "丁"}, {"0", typed, "丁"}}),
         kNoBill, "丁", 0},
        {"send window, no bill", request("3", {{"0", typed, "戊"}}), kNoBill, "戊", 0},
        {"send window, a bill that is not there", request("3", {{missing, typed, "己"}}), kNoBill, "己", 0},
        {"batch, two bills each to its mobile",
         request("4", {{b[0].id, b[0].mobile, "庚"}, {b[1].id, b[1].mobile, "庚"}}), QString(), "庚", 2},
        // The window opened for a bill takes numbers typed beside the bill's.
        {"send window, a bill to its mobile and a typed number",
         request("3", {{b[0].id, b[0].mobile, "辛"}, {b[0].id, typed, "辛"}}), QString(), "辛", 2},
    };
    // The counters are compared with their values before the loop, since the bills may already
    // carry messages.
    const qint64 before0 = smsqty(admin, b[0].id), before1 = smsqty(admin, b[1].id);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(op.first(QStringLiteral("OA_Mysms"), c.params), c.reply);
        EXPECT_EQ(queued(admin, QString::fromUtf8(c.content)), c.rows);
    }
    // Reads bill and number as one text per message, which shows that neither bill got the other's
    // number. Both lists are sorted, so the order in which the rows come back does not matter.
    QStringList sent = admin.column(QStringLiteral("oa_sms"), QStringLiteral("x"), QStringLiteral("content like '庚%'"),
                                    QStringLiteral("referid || '|' || mobile as x"));
    sent.sort();
    QStringList expected{b[0].id + QLatin1Char('|') + b[0].mobile, b[1].id + QLatin1Char('|') + b[1].mobile};
    expected.sort();
    EXPECT_EQ(sent, expected);
    // One message of the 庚 batch and two of the 辛 window make three: the typed number counts on
    // the bill too. The refused requests that name this bill, 乙 and 丁, add nothing.
    EXPECT_EQ(smsqty(admin, b[0].id), before0 + 3);
    EXPECT_EQ(smsqty(admin, b[1].id), before1 + 1);
}

// An operator held to his own bills queues messages about those alone.
TEST_F(SmsBillsTest, AnOperatorHeldToHisBillsQueuesOnlyAboutThem)
{
    // This row narrows what the operator may reach instead of widening it: with it, bills that do
    // not carry his name in one of the four fields below are refused.
    sql(QStringLiteral("insert into xt_authoritydetail (staffid, tablecode) values (%1, '0101202')").arg(kZhangMing));
    StaffPeer admin(*server, 1);
    StaffPeer op(*server, kZhangMing);
    const QString his = QStringLiteral("(opname='张明' or zgname='张明' or kjname='张明' or skrname='张明')");
    const Bill own = bills(admin, his, 1).value(0);
    // The brackets in his make "not" cover all four comparisons. Where none of them matches but a
    // field is null, the condition is neither true nor false in SQL, and the bill is passed over.
    const Bill other = bills(admin, QStringLiteral("not ") + his, 1).value(0);
    for (const char *kind : {"3", "4"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(op.first(QStringLiteral("OA_Mysms"),
                           request(kind, {{other.id, other.mobile, QStringLiteral("壬%1").arg(kind)}})),
                  kNoBill);
        EXPECT_EQ(op.first(QStringLiteral("OA_Mysms"),
                           request(kind, {{own.id, own.mobile, QStringLiteral("癸%1").arg(kind)}})),
                  QString());
    }
    EXPECT_EQ(queued(admin, QStringLiteral("壬")), 0);
    // One message for each kind, 癸3 and 癸4.
    EXPECT_EQ(queued(admin, QStringLiteral("癸")), 2);
    // Takes the restriction back, because the suite's other tests use the same operator on bills
    // that need not be his. The checks above do not end the test when they fail, so this line is
    // still reached.
    sql(QStringLiteral("delete from xt_authoritydetail where staffid = %1 and tablecode = '0101202'").arg(kZhangMing));
}

// Two operators queue the batch over the same bill at one moment: every
// message is queued and counted on the bill.
TEST_F(SmsBillsTest, SimultaneousBatchesOverOneBillAreAllCounted)
{
    StaffPeer admin(*server, 1);
    const Bill bill = bills(admin, QStringLiteral("billstate=1"), 1).value(0);
    ASSERT_FALSE(bill.id.isEmpty());
    const qint64 before = smsqty(admin, bill.id);
    std::vector<std::unique_ptr<StaffPeer>> peers;
    // Three sessions, two of them for the same operator. They are set up before the threads start,
    // so that only the requests compete.
    for (const int staffId : {1, kZhangMing, kZhangMing})
        peers.push_back(std::make_unique<StaffPeer>(*server, staffId));
    constexpr int kRounds = 4;
    // Each thread writes its own element, which needs no lock. A vector of bool would pack several
    // results into one byte and lose that.
    std::vector<int> ok(peers.size(), 0);
    // Holds the threads back until all have arrived. The count must equal the number of threads,
    // or they would wait for ever.
    std::barrier start(std::ptrdiff_t(peers.size()));
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    for (size_t i = 0; i < peers.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round)
                ok[i] +=
                    peers[i]
                        ->first(QStringLiteral("OA_Mysms"),
                                request("4", {{bill.id, bill.mobile, QStringLiteral("同时%1-%2").arg(i).arg(round)}}))
                        .isEmpty();
        });
    // The results may be read only after the joins, when no thread writes them any more.
    for (std::thread &t : threads)
        t.join();
    for (size_t i = 0; i < peers.size(); ++i)
        EXPECT_EQ(ok[i], kRounds) << i;
    EXPECT_EQ(queued(admin, QStringLiteral("同时")), qint64(peers.size()) * kRounds);
    // Three peers with four rounds each make twelve. If two requests read the same smsqty and both
    // wrote it back plus one, the messages would all be there but the counter would fall short.
    EXPECT_EQ(smsqty(admin, bill.id), before + qint64(peers.size()) * kRounds);
}

}   // namespace
