// Printing over the wire: a print needs the operator's print right on the
// server too, and only a print that reads the bill counts and is logged.

#include "RpcTestClient.h"
#include "ServerSuite.h"
#include "SqliteDb.h"
#include "StaffPeer.h"

#include <QJsonObject>
#include <barrier>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

const QString kNoPrintRight = QStringLiteral(
    "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->单据查询中添加【打印】权限！");
// The demo's 李芳 (staff 3) holds neither print right; 张明 (staff 2) both.
constexpr int kLiFang = 3;
constexpr int kZhangMing = 2;

class PrintRightsTest : public ServerSuite
{
protected:
    static void sql(const QString &statement)
    {
        SqliteDb db(server->dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadWrite);
        db.exec(QStringLiteral("pragma busy_timeout = 10000"));
        db.exec(statement);
    }
    static void setRights(int staffId, const QStringList &codes)
    {
        sql(QStringLiteral(
                "delete from xt_authoritydetail where staffid = %1 and tablecode in ('0100611', '0100711', '0101202')")
                .arg(staffId));
        for (const QString &code : codes)
            sql(QStringLiteral("insert into xt_authoritydetail (staffid, tablecode) values (%1, '%2')")
                    .arg(staffId)
                    .arg(code));
    }

    static RpcTestClient::Reply print(StaffPeer &p, const QString &part, const QString &saleId)
    {
        return p.c.callTexts(QStringLiteral("PR_Print"), {"0", "0", part, saleId, "", "0"});
    }
    // The saleids of the rows the last preparing call left for the client's dataset.
    static QJsonArray prepared(StaffPeer &p)
    {
        const auto r = p.c.call(QStringLiteral("AS_GetRecords"), {QStringLiteral("MyDSP")});
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        return r.result().toObject().value(QStringLiteral("saleid")).toArray();
    }
};

struct Counts {
    qint64 printqty = 0;
    qint64 logLines = 0;
    bool operator==(const Counts &) const = default;
};
void PrintTo(const Counts &c, std::ostream *os)
{
    *os << "printqty " << c.printqty << ", log lines " << c.logLines;
}

Counts countsOf(StaffPeer &admin, const QString &saleId)
{
    return {admin.column(QStringLiteral("ss_sale"), QStringLiteral("printqty"), QStringLiteral("saleid=") + saleId)
                .value(0)
                .toLongLong(),
            admin.count(QStringLiteral("xt_log"), QStringLiteral("billid=%1 and opcontent='打印单据'").arg(saleId))};
}

// 李芳 has no print right: her print of a voided bill is refused before it
// reads anything, and neither her print nor an earlier read of hers leaves
// rows for her dataset; with either print right she prints it, and it counts once.
TEST_F(PrintRightsTest, APrintNeedsAPrintRightAndARefusedOneReadsAndCountsNothing)
{
    StaffPeer admin(*server, 1);
    const QString voided =
        admin.column(QStringLiteral("ss_sale"), QStringLiteral("saleid"), QStringLiteral("billstate=2")).value(0);
    ASSERT_FALSE(voided.isEmpty());
    const Counts before = countsOf(admin, voided);

    StaffPeer liFang(*server, kLiFang);
    // A read of hers before: the refused print must not leave it in its place.
    ASSERT_TRUE(
        liFang.c.callTexts(QStringLiteral("AA_GetPackData"), {"0", "ss_sale a", "saleid", "saleid asc", "1", ""}).ok());
    ASSERT_FALSE(prepared(liFang).isEmpty());
    for (const char *part : {"0", "1"}) {
        SCOPED_TRACE(part);
        const auto refused = print(liFang, QString::fromLatin1(part), voided);
        EXPECT_EQ(refused.status, 500);
        EXPECT_EQ(refused.error(), kNoPrintRight);
        EXPECT_TRUE(prepared(liFang).isEmpty());
    }
    EXPECT_EQ(countsOf(admin, voided), before);

    const struct {
        const char *what;
        QStringList rights;
    } granted[] = {{"bill entry's 打印", {"0100611"}}, {"bill query's 打印", {"0100711"}}};
    qint64 printed = 0;
    for (const auto &g : granted) {
        SCOPED_TRACE(g.what);
        setRights(kLiFang, g.rights);
        const auto header = print(liFang, QStringLiteral("0"), voided);
        ASSERT_TRUE(header.ok()) << header.error().toStdString();
        EXPECT_EQ(header.text(1), QStringLiteral("1"));
        EXPECT_EQ(prepared(liFang), QJsonArray{voided.toLongLong()});
        const auto lines = print(liFang, QStringLiteral("1"), voided);
        ASSERT_TRUE(lines.ok()) << lines.error().toStdString();
        EXPECT_GT(lines.text(1).toInt(), 0);
        ++printed;
        // The header's read counts the print; the lines' read does not again.
        EXPECT_EQ(countsOf(admin, voided), (Counts{before.printqty + printed, before.logLines + printed}));
    }
    setRights(kLiFang, {});
    EXPECT_EQ(print(liFang, QStringLiteral("0"), voided).error(), kNoPrintRight);
    EXPECT_EQ(countsOf(admin, voided), (Counts{before.printqty + printed, before.logLines + printed}));
}

// An operator held to his own bills prints only those: another's bill gives
// no rows and is not counted.
TEST_F(PrintRightsTest, AnOperatorHeldToHisBillsPrintsAndCountsOnlyThem)
{
    setRights(kZhangMing, {"0100711", "0101202"});
    StaffPeer admin(*server, 1);
    StaffPeer zhangMing(*server, kZhangMing);
    const QString his = QStringLiteral("(opname='张明' or zgname='张明' or kjname='张明' or skrname='张明')");
    const QString other =
        admin.column(QStringLiteral("ss_sale"), QStringLiteral("saleid"), QStringLiteral("not ") + his).value(0);
    const QString own = admin.column(QStringLiteral("ss_sale"), QStringLiteral("saleid"), his).value(0);
    ASSERT_FALSE(other.isEmpty());
    ASSERT_FALSE(own.isEmpty());
    const Counts otherBefore = countsOf(admin, other), ownBefore = countsOf(admin, own);

    EXPECT_EQ(print(zhangMing, QStringLiteral("0"), other).text(1), QStringLiteral("0"));
    EXPECT_TRUE(prepared(zhangMing).isEmpty());
    EXPECT_EQ(print(zhangMing, QStringLiteral("0"), own).text(1), QStringLiteral("1"));
    EXPECT_EQ(countsOf(admin, other), otherBefore);
    EXPECT_EQ(countsOf(admin, own), (Counts{ownBefore.printqty + 1, ownBefore.logLines + 1}));
    setRights(kZhangMing, {"0100711"});
}

// Operators printing the same bill at the same moment, beside one who may
// not: each allowed print counts once and has its line, the refused ones none.
TEST_F(PrintRightsTest, SimultaneousPrintsOfOneBillEachCountOnce)
{
    setRights(kZhangMing, {"0100611", "0100711"});
    StaffPeer admin(*server, 1);
    const QString bill =
        admin.column(QStringLiteral("ss_sale"), QStringLiteral("saleid"), QStringLiteral("billstate=1")).value(0);
    ASSERT_FALSE(bill.isEmpty());
    const Counts before = countsOf(admin, bill);

    struct Printer {
        int staffId;
        bool allowed;
    };
    const std::vector<Printer> printers{
        {1, true}, {kZhangMing, true}, {kZhangMing, true}, {kLiFang, false}, {kLiFang, false}};
    std::vector<std::unique_ptr<StaffPeer>> peers;
    for (const Printer &p : printers)
        peers.push_back(std::make_unique<StaffPeer>(*server, p.staffId));
    constexpr int kRounds = 5;
    std::vector<int> ok(printers.size(), 0), refused(printers.size(), 0);
    std::barrier start(std::ptrdiff_t(printers.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < printers.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                const auto header = print(*peers[i], QStringLiteral("0"), bill);
                const bool read = header.ok() && header.text(1) == QLatin1String("1") &&
                                  prepared(*peers[i]) == QJsonArray{bill.toLongLong()};
                ok[i] += read;
                refused[i] += header.error() == kNoPrintRight && prepared(*peers[i]).isEmpty();
            }
        });
    for (std::thread &t : threads)
        t.join();

    int allowedPrints = 0;
    for (size_t i = 0; i < printers.size(); ++i) {
        SCOPED_TRACE(printers[i].staffId);
        EXPECT_EQ(ok[i], printers[i].allowed ? kRounds : 0);
        EXPECT_EQ(refused[i], printers[i].allowed ? 0 : kRounds);
        allowedPrints += ok[i];
    }
    EXPECT_EQ(countsOf(admin, bill), (Counts{before.printqty + allowedPrints, before.logLines + allowedPrints}));
}

}   // namespace
