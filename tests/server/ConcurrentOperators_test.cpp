// Several operators on one account set at once, against the stand-in over
// loopback: saves and reads side by side keep the write-ahead log small, a
// bill modified by someone else since it was loaded is not overwritten, a
// view refresh never hides the views from a read, one heavy request holds
// the others no longer than its budget, and a write and its log line survive
// a kill together.

#include "OfficeClient.h"
#include "RpcTestClient.h"
#include "ServerSuite.h"
#include "SqliteDb.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

QJsonArray texts(const QStringList &items) { return QJsonArray::fromStringList(items); }

const QString kLineColumns = QStringLiteral("defaultname,name,lastqty,curqty,lostqty,qty,price,amt,remark,"
                                            "f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,printno");

QStringList lineItem(int slot, double amount)
{
    return {kLineColumns,
            QStringLiteral("'水费%1','水费%1',0,10,0,10,%2,%3,'','0','0','0','0','0','0','0','0','0','0',%1")
                .arg(slot)
                .arg(amount / 10)
                .arg(amount),
            "saledetailid=0", "", "saledetailid"};
}

// A new bill of the demo's first customer with one line per amount.
QJsonArray newBill(const QList<double> &amounts)
{
    double total = 0;
    QStringList items;
    for (int i = 0; i < amounts.size(); ++i) {
        total += amounts[i];
        items += lineItem(i + 1, amounts[i]);
    }
    return {texts({"0", "0", "1", "0", "saleid", "billtype,billdate,companyno,companyname,departmentname,amt1,totalamt,cnamt",
                   QStringLiteral("0,'2024-05-06','KH0001','王伟','营业厅',%1,%1,''").arg(total), "2", "", "1"}),
            texts({QString::number(amounts.size())}), texts(items), texts({"0"}), texts({}), texts({"0"}), texts({})};
}

// A modification of bill saleId as the entry window sends it: the header's
// amounts, every line it loaded deleted, the shown lines written anew.
QJsonArray modifiedBill(qint64 saleId, const QList<qint64> &loadedLines, const QList<double> &amounts)
{
    double total = 0;
    QStringList items;
    for (int i = 0; i < amounts.size(); ++i) {
        total += amounts[i];
        items += lineItem(i + 1, amounts[i]);
    }
    QStringList deletes;
    for (qint64 id : loadedLines)
        deletes << QStringLiteral("saledetailid=%1").arg(id);
    return {texts({"0", "0", "2", QString::number(saleId), "saleid", "",
                   QStringLiteral("amt1=%1,totalamt=%1,cnamt=''").arg(total), "2", "", "1"}),
            texts({QString::number(amounts.size())}), texts(items), texts({"0"}), texts({}),
            texts({QString::number(deletes.size())}), texts(deletes)};
}

class ConcurrentOperatorsTest : public ServerSuite
{
protected:
    static std::unique_ptr<RpcTestClient> operatorClient(const ServerHarness &s = *server) { return office::login(s); }

    // One column of a read, as texts; "failed: ..." when the read failed.
    static QStringList read(RpcTestClient &c, const QString &from, const QString &field, const QString &where,
                            const QString &order = QString())
    {
        return office::column(c, from, field, where, order);
    }

    static QList<qint64> lineIds(RpcTestClient &c, qint64 saleId)
    {
        QList<qint64> out;
        for (const QString &id : read(c, "ss_saledetail", "saledetailid", QStringLiteral("saleid=%1").arg(saleId), "saledetailid"))
            out << id.toLongLong();
        return out;
    }

    static qint64 save(RpcTestClient &c, const QJsonArray &bill)
    {
        const auto r = c.call(QStringLiteral("AA_EditBill"), bill);
        EXPECT_TRUE(r.ok() && r.text(0).isEmpty()) << r.error().toStdString() << r.text(0).toStdString();
        return r.text(1).toLongLong();
    }

    static qint64 walBytes() { return QFileInfo(server->dataDir() + QStringLiteral("/account_1.db-wal")).size(); }
};

// Four operators saving bills of eight lines and one reading the whole bill
// list, without a pause: nothing fails and the log stays small. The test runs
// for a number of saves, not a time: what makes the log grow is the saves
// behind a reader, however long a busy machine takes for them. How fast the
// saves stay is measured by BM_SaversBesideReader, not here.
TEST_F(ConcurrentOperatorsTest, SaversBesideAReaderKeepTheLogSmall)
{
    // Each save writes some fifty kilobytes of pages to the log: without a
    // checkpoint these saves would take it to about 180 MB, far past the
    // bound below.
    constexpr int kSavesEach = 900;
    constexpr int kReads = 30;
    std::vector<std::unique_ptr<RpcTestClient>> clients;
    for (int i = 0; i < 5; ++i)
        clients.push_back(operatorClient());
    std::atomic<bool> stop{false};
    std::atomic<int> savers{4}, saves{0}, reads{0}, failures{0};
    std::vector<std::future<void>> workers;
    for (int i = 0; i < 4; ++i) {
        workers.push_back(std::async(std::launch::async, [&, c = clients[i].get()] {
            for (int n = 0; n < kSavesEach && !stop; ++n) {
                const auto r = c->call(QStringLiteral("AA_EditBill"), newBill({1, 2, 3, 4, 5, 6, 7, 8}));
                if (!r.ok() || !r.text(0).isEmpty()) {
                    ++failures;
                    ADD_FAILURE() << r.status << r.error().toStdString() << r.text(0).toStdString();
                    continue;
                }
                ++saves;
            }
            --savers;
        }));
    }
    // The reader reads for as long as anyone saves, and at least kReads times.
    workers.push_back(std::async(std::launch::async, [&, c = clients[4].get()] {
        while (!stop && (savers > 0 || reads < kReads)) {
            const auto r = c->callTexts(QStringLiteral("AA_GetDataSet"), {"0", "v_ss_sale a", "", "a.saleid desc", "1", ""});
            ++reads;
            if (!r.ok()) {
                ++failures;
                ADD_FAILURE() << r.error().toStdString();
            }
        }
    }));
    qint64 largestWal = 0;
    const auto giveUp = Clock::now() + std::chrono::seconds(240);
    while ((savers > 0 || reads < kReads) && Clock::now() < giveUp) {
        largestWal = std::max(largestWal, walBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    largestWal = std::max(largestWal, walBytes());
    stop = true;
    for (auto &w : workers)
        w.get();
    RecordProperty("largest_wal_bytes", std::to_string(largestWal));
    RecordProperty("saves", saves.load());
    RecordProperty("reads", reads.load());
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(saves, 4 * kSavesEach) << "the saves did not end within the ceiling";
    EXPECT_GE(reads, kReads);
    // Copied every thousand pages and started over every four thousand:
    // the log is never far above 16 MB.
    EXPECT_LT(largestWal, 48 * 1024 * 1024) << largestWal;
}

// Two operators load the same bill and both change it: the second save,
// made against lines that are no longer the bill's, is refused whole, and a
// delete naming another bill's line is refused too; both bills keep their
// lines as they were.
TEST_F(ConcurrentOperatorsTest, ModificationOfLinesChangedSinceLoadedIsRefused)
{
    auto first = operatorClient();
    auto second = operatorClient();
    const qint64 bill = save(*first, newBill({20, 20}));
    const qint64 other = save(*first, newBill({5}));
    const QList<qint64> loaded = lineIds(*second, bill);
    ASSERT_EQ(loaded.size(), 2);
    const QList<qint64> otherLines = lineIds(*second, other);

    save(*first, modifiedBill(bill, lineIds(*first, bill), {15, 25}));
    const QList<qint64> afterFirst = lineIds(*first, bill);

    const QString refusal = QStringLiteral("单据已被其他操作员修改，本次修改未保存！请关闭窗口后重新打开此单据。");
    const struct {
        const char *what;
        QList<qint64> deletes;
    } cases[] = {{"the lines as loaded before the other save", loaded},
                 {"one current line and one of another bill", {afterFirst[0], otherLines[0]}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = second->call(QStringLiteral("AA_EditBill"), modifiedBill(bill, c.deletes, {35, 35}));
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_EQ(r.text(0), refusal);
        EXPECT_EQ(r.text(1), QString::number(bill));
        EXPECT_EQ(lineIds(*second, bill), afterFirst);
        EXPECT_EQ(read(*second, "ss_saledetail", "amt", QStringLiteral("saleid=%1").arg(bill), "saledetailid"),
                  QStringList({"15", "25"}));
        EXPECT_EQ(read(*second, "ss_sale", "totalamt", QStringLiteral("saleid=%1").arg(bill)), QStringList({"40"}));
        EXPECT_EQ(lineIds(*second, other), otherLines);
    }
    // Reloaded, the second operator's change goes through.
    save(*second, modifiedBill(bill, lineIds(*second, bill), {35, 35}));
    EXPECT_EQ(read(*second, "ss_saledetail", "amt", QStringLiteral("saleid=%1").arg(bill), "saledetailid"),
              QStringList({"35", "35"}));
}

// Three operators save without a pause while the administrator changes the
// bills' mark, once through the settings' own save and once through a plain
// update of the rule: every save asked after a change has returned carries
// the new mark, and every bill's number stays its own.
TEST_F(ConcurrentOperatorsTest, AMarkChangedBesideSaversNumbersEverySaveAskedAfter)
{
    auto admin = operatorClient();
    const QString ruleId = read(*admin, "xt_billconfig", "billconfigid", "tablename='ss_sale'").value(0);
    ASSERT_FALSE(ruleId.isEmpty());
    const QString byId = QStringLiteral("billconfigid=") + ruleId;
    auto settingsSave = [&](const QString &mark) {
        return admin->call(QStringLiteral("AA_EditBill"),
                           {texts({"100", "0", "0", "0", "", "", "", "1", "", "2"}), texts({"0", "0"}), texts({}),
                            texts({"0", "1"}),
                            texts({QStringLiteral("billmark='%1'").arg(mark), byId, "billconfigid=0", byId}),
                            texts({"0", "0"}), texts({})});
    };
    auto plainUpdate = [&](const QString &mark) {
        return admin->callTexts(QStringLiteral("AA_Update1"),
                                {"xt_billconfig", QStringLiteral("billmark='%1'").arg(mark), byId, "billconfigid<0", byId});
    };
    const struct {
        const char *how;
        std::function<RpcTestClient::Reply(const QString &)> change;
        QString mark;
    } changes[] = {{"the settings' save", settingsSave, "GX"}, {"a plain update", plainUpdate, "HX"}};

    struct Saved {
        int afterChanges;   // how many changes had returned when the save was asked
        QString code;
    };
    std::atomic<int> changesDone{0}, saves{0};
    std::atomic<bool> stop{false}, failed{false};
    std::vector<std::future<std::vector<Saved>>> savers;
    for (int i = 0; i < 3; ++i)
        savers.push_back(std::async(std::launch::async, [&, c = operatorClient()] {
            std::vector<Saved> out;
            while (!stop) {
                const int before = changesDone.load();
                const auto r = c->call(QStringLiteral("AA_EditBill"), newBill({1, 2}));
                const bool saved = r.ok() && r.text(0).isEmpty();
                if (saved)
                    out.push_back({before, r.text(2)});
                else
                    failed = true;
                ++saves;
                saves.notify_all();
                if (!saved) {
                    ADD_FAILURE() << r.error().toStdString() << r.text(0).toStdString();
                    break;
                }
            }
            return out;
        }));
    // The savers stop however the test ends, before their futures are waited for.
    const struct StopSavers {
        std::atomic<bool> &stop;
        ~StopSavers() { stop = true; }
    } stopSavers{stop};
    // Each change comes while the saves go on, and the savers save on after it.
    auto waitForSaves = [&](int more) {
        const int until = saves.load() + more;
        for (int seen = saves.load(); seen < until && !failed; seen = saves.load())
            saves.wait(seen);
    };
    waitForSaves(30);
    for (const auto &c : changes) {
        const auto r = c.change(c.mark);
        ASSERT_TRUE(r.ok() && r.text(0).isEmpty()) << c.how << r.error().toStdString() << r.text(0).toStdString();
        ++changesDone;
        waitForSaves(30);
    }
    stop = true;
    QSet<QString> codes;
    int total = 0;
    for (auto &f : savers)
        for (const Saved &s : f.get()) {
            ++total;
            codes.insert(s.code);
            // A save asked after a change carries its mark, or that of a change after it.
            bool current = s.afterChanges == 0;
            for (size_t k = size_t(std::max(s.afterChanges, 1)) - 1; k < std::size(changes); ++k)
                current = current || s.code.startsWith(changes[k].mark);
            EXPECT_TRUE(current) << s.code.toStdString() << " asked after " << s.afterChanges << " changes";
        }
    EXPECT_EQ(codes.size(), total);
    EXPECT_EQ(plainUpdate(QStringLiteral("SF")).text(0), QString());
}

// One operator refreshes the views again and again while three others read
// through them: every read succeeds.
TEST_F(ConcurrentOperatorsTest, ViewRefreshUnderReadsFailsNoRead)
{
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::unique_ptr<RpcTestClient>> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(operatorClient());
    auto refresher = operatorClient();
    std::vector<std::future<QStringList>> readers;
    for (int i = 0; i < 3; ++i) {
        readers.push_back(std::async(std::launch::async, [&, c = clients[i].get()] {
            QStringList failed;
            while (!stop) {
                for (const char *view : {"v_ss_sale", "v_aa_company", "v_oa_sms"}) {
                    const auto r = c->callTexts(QStringLiteral("AA_GetDataSet"), {"1", view, "count(*) as n", "", "1", ""});
                    ++reads;
                    if (!r.ok())
                        failed << r.error();
                }
            }
            return failed;
        }));
    }
    // Until enough refreshes and reads have met, however long a loaded
    // machine takes for them.
    int refreshes = 0;
    const auto giveUp = Clock::now() + std::chrono::seconds(120);
    while ((refreshes < 20 || reads < 200) && Clock::now() < giveUp) {
        const auto r = refresher->call(QStringLiteral("XT_Refresh"), {0});
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_EQ(r.text(0), "");
        ++refreshes;
    }
    stop = true;
    QStringList failed;
    for (auto &r : readers)
        failed += r.get();
    EXPECT_GE(refreshes, 20);
    EXPECT_GE(reads, 200);
    EXPECT_TRUE(failed.isEmpty()) << failed.size() << " failed, first: " << failed.value(0).toStdString();
}

// The mnemonic codes are spoilt and made again from the names, over and over,
// while two other operators read the customer list: every read succeeds and
// sees every customer's code old or every one new, never a mixture.
TEST_F(ConcurrentOperatorsTest, PinyinRefreshUnderReadsShowsOldOrNewCodes)
{
    const QString file = server->dataDir() + QStringLiteral("/account_1.db");
    auto spoil = [&] {
        SqliteDb db(file, SqliteDb::Mode::ReadWrite);
        db.exec(QStringLiteral("pragma busy_timeout = 10000; update aa_company set namecode = 'OLD'"));
    };
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, oldSeen{0}, newSeen{0};
    std::vector<std::unique_ptr<RpcTestClient>> clients;
    for (int i = 0; i < 2; ++i)
        clients.push_back(operatorClient());
    auto refresher = operatorClient();
    spoil();
    // The codes a finished refresh leaves, as the first refresh makes them.
    ASSERT_EQ(refresher->call(QStringLiteral("XT_Refresh"), {2, 1}).text(0), "");
    const QStringList fresh = read(*refresher, "aa_company", "namecode", "", "companyid");
    ASSERT_GT(fresh.size(), 10);
    ASSERT_FALSE(fresh.contains(QStringLiteral("OLD")));
    std::vector<std::future<QStringList>> readers;
    for (auto &client : clients) {
        readers.push_back(std::async(std::launch::async, [&, c = client.get()] {
            QStringList faults;
            while (!stop) {
                const QStringList codes = read(*c, "aa_company", "namecode", "", "companyid");
                ++reads;
                if (codes == fresh)
                    ++newSeen;
                else if (codes == QStringList(fresh.size(), QStringLiteral("OLD")))
                    ++oldSeen;
                else
                    faults << codes.join(QLatin1Char(',')).left(200);
            }
            return faults;
        }));
    }
    int refreshes = 0;
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < until || oldSeen == 0 || newSeen == 0) {
        spoil();
        const auto r = refresher->call(QStringLiteral("XT_Refresh"), {2, 1});
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_EQ(r.text(0), "");
        ++refreshes;
        if (Clock::now() > until + std::chrono::seconds(60))
            break;
    }
    stop = true;
    QStringList faults;
    for (auto &r : readers)
        faults += r.get();
    EXPECT_GT(refreshes, 3);
    EXPECT_GT(reads, 10);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " reads saw neither, first: " << faults.value(0).toStdString();
    EXPECT_EQ(read(*refresher, "aa_company", "namecode", "", "companyid"), fresh);
}

// A save whose eight duplicate tests (a bill's most lines) would each run to the budget stops
// once the request's budget is spent, and another operator's save waits no
// longer than that; a function call that asks for gigabytes is refused
// before it runs.
TEST_F(ConcurrentOperatorsTest, HeavyRequestHoldsOthersNoLongerThanItsBudget)
{
    auto heavy = operatorClient();
    auto plain = operatorClient();
    QJsonArray bill = newBill({});
    // Each call stays within its own bound; a few hundred of them in one
    // duplicate test take seconds.
    QStringList bounded;
    for (int i = 0; i < 600; ++i)
        bounded << QStringLiteral("length(printf('%.*c', 4000000, '%1'))").arg(QChar(u'a' + i % 26));
    const QString slowTest = QStringLiteral("(%1) < 0").arg(bounded.join(QLatin1Char('+')));
    QStringList items;
    for (int i = 0; i < 8; ++i)
        items << kLineColumns << "'水费1','水费1',0,0,0,0,0,0,'','0','0','0','0','0','0','0','0','0','0',1"
              << slowTest
              << "" << "saledetailid";
    bill[1] = texts({"8"});
    bill[2] = texts(items);

    const auto t0 = Clock::now();
    auto heavySave = std::async(std::launch::async, [&] { return heavy->call(QStringLiteral("AA_EditBill"), bill); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto t1 = Clock::now();
    save(*plain, newBill({28}));
    const double plainWaited = std::chrono::duration<double>(Clock::now() - t1).count();
    const auto r = heavySave.get();
    const double heavyRan = std::chrono::duration<double>(Clock::now() - t0).count();
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_TRUE(r.text(0).contains(QStringLiteral("已停止"))) << r.text(0).toStdString();
    // The budget is two seconds; the rest is room for a loaded machine
    // (per statement the heavy save ran for sixteen).
    EXPECT_LT(heavyRan, 8.0);
    EXPECT_LT(plainWaited, 8.0);

    const struct {
        const char *what;
        QString field;
    } calls[] = {{"a character repeated by printf", "printf('%.*c', 2147483647, 'x')"},
                 {"a width of format", "length(format('%2147483647d', 1))"},
                 {"instr of two long texts", "instr(printf('%.*c', 4000000, 'a'), printf('%.*c', 1000000, 'a') || 'b')"}};
    for (const auto &c : calls) {
        SCOPED_TRACE(c.what);
        const auto at = Clock::now();
        const auto answer = heavy->callTexts(QStringLiteral("AA_GetDataSet"), {"0", "aa_staff", c.field + " as v", "", "1", "staffid=1"});
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - at).count(), 3.0);
        EXPECT_FALSE(answer.ok());
        EXPECT_TRUE(answer.error().contains(QStringLiteral("过大")) || answer.error().contains(QStringLiteral("过长")))
            << answer.error().toStdString();
    }
    // Small widths and short texts give what they always gave.
    const auto ok = heavy->callTexts(QStringLiteral("AA_GetDataSet"),
                                     {"0", "aa_staff", "printf('%05.1f|%-3s|%c', 3.14159, 'ab', 'xyz') as v, instr('水费单', '费') as i, "
                                                       "replace('a''b', '''', '') as r, 'KH01' like 'kh%' as l",
                                      "", "1", "staffid=1"});
    ASSERT_TRUE(ok.ok()) << ok.error().toStdString();
    const QJsonObject row = ok.result().toObject();
    EXPECT_EQ(row.value("v").toArray().at(0).toString(), "003.1|ab |x");
    EXPECT_EQ(row.value("i").toArray().at(0).toInteger(), 2);
    EXPECT_EQ(row.value("r").toArray().at(0).toString(), "ab");
    EXPECT_EQ(row.value("l").toArray().at(0).toInteger(), 1);
}

// Killed again and again while staff members are added: every member on
// file has his 新增员工 line and every such line its member.
TEST(ConcurrentOperatorsKills, StaffChangeAndItsLogLineSurviveKillsTogether)
{
    ServerHarness server;
    server.start();
    std::atomic<int> serial{0};
    for (int round = 0; round < 8; ++round) {
        std::atomic<bool> stop{false};
        std::atomic<int> saved{0};
        std::vector<std::future<void>> savers;
        std::vector<std::unique_ptr<RpcTestClient>> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(std::make_unique<RpcTestClient>(server.host(), server.port()));
            RpcTestClient &c = *clients.back();
            c.connect();
            c.call(QStringLiteral("XT_LoginAccout"), {1});
            c.callTexts(QStringLiteral("XT_LoginUser"), {"1", "1", "1", server.options().demoPassword, "1", c.userName()});
        }
        for (int i = 0; i < 3; ++i) {
            savers.push_back(std::async(std::launch::async, [&, &c = *clients[i]] {
                while (!stop) {
                    const QString name = QStringLiteral("员工%1").arg(++serial);
                    const auto r = c.call(QStringLiteral("AA_MutliTB"),
                                          {texts({"0", "0", "1", "1"}), texts({"1", "2", "1"}),
                                           texts({"aa_staff", "name,type,tablecode", QStringLiteral("'%1','收款人'").arg(name),
                                                  "tablecode=''", "编号", "staffid", "0"}),
                                           QJsonValue(), texts({"xt_authoritydetail"}), texts({"0"}), texts({}), QJsonValue(),
                                           QJsonValue(), QJsonValue(), QJsonValue()});
                    if (r.status == 0)
                        break;   // the server is gone
                    if (r.ok() && r.text(0).isEmpty())
                        ++saved;
                    else
                        ADD_FAILURE() << r.status << r.error().toStdString() << r.text(0).toStdString();
                }
            }));
        }
        const auto giveUp = Clock::now() + std::chrono::seconds(60);
        while (saved < 3 && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(7 * round));
        server.kill();
        stop = true;
        for (auto &s : savers)
            s.get();
        server.start();
    }
    SqliteDb db(server.dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadOnly);
    EXPECT_GT(db.scalar(QStringLiteral("select count(*) from aa_staff where name like '员工%'")).toLongLong(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from aa_staff s where s.name like '员工%' and not exists "
                                       "(select 1 from xt_log l where l.opcontent like '%新增员工（' || s.name || ' staffid=' || s.staffid || '）%')"))
                  .toLongLong(),
              0);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from xt_log l where l.opcontent like '新增员工（员工%' and not exists "
                                       "(select 1 from aa_staff s where l.opcontent like '%新增员工（' || s.name || ' staffid=' || s.staffid || '）%')"))
                  .toLongLong(),
              0);
}

} // namespace
