// What a client's SQL fragment may cost the stand-in, over loopback: past
// the fragments' length bound it is refused before it is read, before login
// and after, on reads and writes; the longest the client composes passes;
// one at the bound comes back within the budget without taking much memory,
// while others are served beside it.

#include "RawHttp.h"
#include "RpcTestClient.h"
#include "ServerSuite.h"
#include "SqlDialect.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString kPassword = QStringLiteral("demo123");

QStringList dataSetRequest(const QString &from, const QString &fields, const QString &where, const QString &order = QString())
{
    return {QStringLiteral("0"), from, fields, order, QStringLiteral("1"), where};
}

// "column in (item,item,...)" of exactly length characters.
QString longList(const QString &column, const QString &item, const QString &separator, qsizetype length)
{
    QString out = column + QStringLiteral(" in (") + item;
    while (out.size() + separator.size() + item.size() + 1 <= length)
        out += separator + item;
    while (out.size() + 1 < length)
        out += QLatin1Char(' ');
    return out + QLatin1Char(')');
}

class FragmentCostsTest : public ServerSuite
{
protected:
    // Connected with its account set chosen: what a peer has before any login.
    RpcTestClient anonymous()
    {
        RpcTestClient c(server->host(), server->port());
        c.connect();
        c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
        c.call(QStringLiteral("XT_LoginAccout"), {1});
        return c;
    }
    RpcTestClient administrator()
    {
        RpcTestClient c = anonymous();
        const auto r = c.callTexts(QStringLiteral("XT_LoginUser"), {"1", "1", "1", kPassword, "1", c.userName()});
        EXPECT_EQ(r.text(0), QStringLiteral("0")) << r.text(1).toStdString();
        return c;
    }
    // The refusal of a reply, whether raised or answered as a text.
    static QString refusalOf(const RpcTestClient::Reply &r)
    {
        return r.status == 200 ? r.text(0) : r.error();
    }
    static qint64 remarks() { return rawhttp::countRows(*server, QStringLiteral("aa_remark")); }
};

TEST_F(FragmentCostsTest, PastTheBoundIsRefusedAtOnceBeforeAndAfterLoginAndChangesNothing)
{
    const qsizetype bound = SqlDialect::maxFragmentLength();
    const QString justPast = longList(QStringLiteral("staffid"), QStringLiteral("1"), QStringLiteral(","), bound + 1);
    ASSERT_EQ(justPast.size(), bound + 1);
    const QString eightMb = longList(QStringLiteral("staffid"), QStringLiteral("1"), QStringLiteral(","), 8 * 1024 * 1024);
    const QString deleteAll = QStringLiteral("remarkid > 0 or ") + longList(QStringLiteral("remarkid"), QStringLiteral("1"), QStringLiteral(","), bound);
    const qint64 remarksBefore = remarks();
    ASSERT_GT(remarksBefore, 0);

    RpcTestClient before = anonymous();
    RpcTestClient admin = administrator();
    const struct {
        const char *what;
        RpcTestClient *client;
        QString method;
        QStringList request;
    } cases[] = {
        {"a condition one past the bound, before login", &before, "AA_GetDataSet", dataSetRequest("aa_staff", "staffid", justPast)},
        {"8 MB of condition, before login", &before, "AA_GetDataSet", dataSetRequest("aa_staff", "staffid", eightMb)},
        {"a condition one past the bound", &admin, "AA_GetDataSet", dataSetRequest("aa_staff", "staffid", justPast)},
        {"8 MB of condition", &admin, "AA_GetDataSet", dataSetRequest("aa_staff", "staffid", eightMb)},
        {"a field list past the bound", &admin, "AA_GetDataSet", dataSetRequest("aa_staff", justPast, QString())},
        {"an order past the bound", &admin, "AA_GetDataSet", dataSetRequest("aa_staff", "staffid", QString(), justPast)},
        {"a count past the bound", &admin, "AA_GetRowsPages", dataSetRequest("aa_staff", "staffid", justPast)},
        {"a delete whose condition would take every remark", &admin, "AA_Delete1", {"aa_remark", deleteAll}},
    };
    const QString boundText = QString::number(bound);
    for (const auto &k : cases) {
        const auto start = Clock::now();
        const auto r = k.client->callTexts(k.method, k.request);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const QString refusal = refusalOf(r);
        EXPECT_TRUE(refusal.contains(QStringLiteral("过长")) && refusal.contains(boundText))
            << k.what << ": " << r.status << " " << refusal.left(200).toStdString();
        // However busy the machine: refused long before the statement's budget would end.
        EXPECT_LT(seconds, 20.0) << k.what;
    }
    EXPECT_EQ(remarks(), remarksBefore);
    EXPECT_EQ(admin.call(QStringLiteral("EchoString"), {QStringLiteral("alive")}).result().toString(), QStringLiteral("alive"));
}

// The longest fragments the client composes: a batch of 500 ticked bills
// read by key (the batch SMS reads its bills 500 at a time) with the longest
// keys, and the SMS settings with all six templates written to their
// column's length, every character a quote the client doubles.
TEST_F(FragmentCostsTest, TheLongestFragmentsTheClientComposesPass)
{
    RpcTestClient admin = administrator();
    QStringList ids;
    for (int i = 0; i < 499; ++i)
        ids << QString::number(2147483647 - i);
    ids << QStringLiteral("1");
    const QString batch = QStringLiteral(" saleid in (%1)").arg(ids.join(QLatin1Char(',')));
    RecordProperty("batch_characters", int(batch.size()));
    const auto read = admin.callTexts(QStringLiteral("AA_GetDataSet"), dataSetRequest("ss_sale a", "*", batch, "saleid asc"));
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read.result().toObject().value(QStringLiteral("saleid")).toArray().size(), 1);

    const auto config = admin.callTexts(QStringLiteral("AA_GetDataSet"),
                                        dataSetRequest("oa_smsconfig a", "smsconfigid", QString(), "smsconfigid asc"));
    ASSERT_TRUE(config.ok()) << config.error().toStdString();
    const QJsonArray configIds = config.result().toObject().value(QStringLiteral("smsconfigid")).toArray();
    ASSERT_FALSE(configIds.isEmpty());
    const QString key = QStringLiteral("smsconfigid=%1").arg(configIds.at(0).toInteger());
    QStringList set{QStringLiteral("sendtype=0"), QStringLiteral("defaulttemplet=1"), QStringLiteral("webname='gateway'"),
                    QStringLiteral("webpwd='secret'")};
    for (int i = 1; i <= 6; ++i)
        set << QStringLiteral("templet%1='%2'").arg(i).arg(QString(500, QLatin1Char('\'')).replace(QLatin1String("'"), QLatin1String("''")));
    set << QStringLiteral("companyname='澜栎水务'") << QStringLiteral("signature='澜栎'");
    const QString settings = set.join(QLatin1Char(','));
    RecordProperty("settings_characters", int(settings.size()));
    EXPECT_LT(settings.size() * 8, SqlDialect::maxFragmentLength()) << "the bound leaves little room above what the client sends";
    const auto saved = admin.callTexts(QStringLiteral("AA_Update1"), {"oa_smsconfig", settings, key, "smsconfigid<0", key});
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    EXPECT_EQ(saved.text(0), QString());
    const auto templet = admin.callTexts(QStringLiteral("AA_GetDataSet"), dataSetRequest("oa_smsconfig a", "templet6", key));
    EXPECT_EQ(templet.result().toObject().value(QStringLiteral("templet6")).toArray().at(0).toString(), QString(500, QLatin1Char('\'')));
}

// Fragments at the bound, four at once (reads before and after login, with
// and without spacing, and a write), beside an operator who keeps reading:
// each comes back answered or stopped at its budget, the server's peak
// memory grows by little, and the operator is served meanwhile.
TEST_F(FragmentCostsTest, AtTheBoundComesBackWithinTheBudgetBesideOthers)
{
    const qsizetype bound = SqlDialect::maxFragmentLength();
    const QString dense = longList(QStringLiteral("staffid"), QStringLiteral("1"), QStringLiteral(","), bound);
    const QString spaced = longList(QStringLiteral("staffid"), QStringLiteral("1"), QStringLiteral(" , "), bound);
    const QString remarkKeys = longList(QStringLiteral("remarkid"), QStringLiteral("-1"), QStringLiteral(","), bound);
    ASSERT_EQ(dense.size(), bound);
    ASSERT_EQ(spaced.size(), bound);
    const qint64 remarksBefore = remarks();

    std::vector<RpcTestClient> peers;
    peers.push_back(anonymous());
    for (int i = 0; i < 3; ++i)
        peers.push_back(administrator());
    RpcTestClient reader = administrator();
    const struct {
        const char *what;
        QString method;
        QStringList request;
    } cases[] = {
        {"dense, before login", "AA_GetDataSet", dataSetRequest("aa_staff", "staffid", dense)},
        {"dense, after login", "AA_GetDataSet", dataSetRequest("aa_staff", "staffid", dense)},
        {"spaced, after login", "AA_GetDataSet", dataSetRequest("aa_staff", "staffid", spaced)},
        {"a delete of no remark", "AA_Delete1", {"aa_remark", remarkKeys}},
    };
    const qint64 pid = server->pid();
    QFile peak(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (peak.open(QIODevice::WriteOnly))
        peak.write("5");   // the peak starts over from the memory of now
    peak.close();
    const qint64 residentBefore = rawhttp::memoryKb(pid, "VmRSS");

    std::atomic<int> running{int(std::size(cases))};
    std::vector<std::future<std::pair<RpcTestClient::Reply, double>>> calls;
    for (size_t i = 0; i < std::size(cases); ++i) {
        calls.push_back(std::async(std::launch::async, [&, i] {
            const auto start = Clock::now();
            auto r = peers[i].callTexts(cases[i].method, cases[i].request);
            --running;
            return std::make_pair(r, std::chrono::duration<double>(Clock::now() - start).count());
        }));
    }
    int readsBeside = 0;
    while (running > 0) {
        const auto r = reader.callTexts(QStringLiteral("AA_GetDataSet"), dataSetRequest("aa_staff", "staffid", "staffid=1"));
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        ++readsBeside;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto [r, seconds] = calls[i].get();
        const QString refusal = refusalOf(r);
        const bool answered = r.status == 200 && (cases[i].method != QLatin1String("AA_Delete1") || r.text(0).isEmpty());
        EXPECT_TRUE(answered || refusal.contains(QStringLiteral("秒"))) << cases[i].what << ": " << refusal.left(200).toStdString();
        // A loose ceiling: the budget is two seconds of the statement's own time.
        EXPECT_LT(seconds, 30.0) << cases[i].what;
        RecordProperty(cases[i].what, std::to_string(seconds));
    }
    const qint64 growthKb = rawhttp::memoryKb(pid, "VmHWM") - residentBefore;
    RecordProperty("peak_growth_kb", std::to_string(growthKb));
    // Without the bound's care one such fragment took hundreds of megabytes.
    EXPECT_LT(growthKb, 200 * 1024);
    EXPECT_GE(readsBeside, 1);
    EXPECT_EQ(remarks(), remarksBefore);
}

} // namespace
