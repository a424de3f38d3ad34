#include "LoginThrottle.h"
#include "RpcTestClient.h"
#include "ServerSuite.h"
#include "SqliteDb.h"

#include <chrono>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// What a hostile or unlucky peer sends, against the real server: nothing may
// crash it, stall it for the others or get past its guard.

namespace {

const QString kPassword = QStringLiteral("demo123");

QStringList dataSetRequest(const QString &from, const QString &fields, const QString &where)
{
    return {QStringLiteral("0"), from, fields, QString(), QStringLiteral("1"), where};
}

RpcTestClient::Reply logIn(RpcTestClient &c, int staffId, const QString &password = kPassword)
{
    c.connect();
    c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
    c.call(QStringLiteral("XT_LoginAccout"), {1});
    const QString id = QString::number(staffId);
    return c.callTexts(QStringLiteral("XT_LoginUser"), {QStringLiteral("1"), id, id, password, QStringLiteral("1"), c.userName()});
}

QString repeated(const QString &head, int times, const QString &middle, const QString &tail)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += head;
    out += middle;
    for (int i = 0; i < times; ++i)
        out += tail;
    return out;
}

class HostileInputTest : public ServerSuite
{
protected:

    RpcTestClient client() { return RpcTestClient(server->host(), server->port()); }
    RpcTestClient administrator()
    {
        RpcTestClient c = client();
        EXPECT_EQ(logIn(c, 1).text(0), QStringLiteral("0"));
        return c;
    }
    // The account set's data as the server stores it, read beside the server.
    QString fingerprint(const QString &sql)
    {
        SqliteDb db(server->dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadOnly);
        SqliteStatement st = db.prepare(sql);
        QString out;
        while (st.step())
            out += st.text(0) + QLatin1Char('\n');
        return out;
    }
    QString bills() { return fingerprint(QStringLiteral("select saleid || '|' || billcode || '|' || billstate || '|' || ifnull(remark, '') from ss_sale order by saleid")); }
    QString lines() { return fingerprint(QStringLiteral("select count(*) from ss_saledetail")); }
    QString categories() { return fingerprint(QStringLiteral("select name from aa_companytype order by 1")); }
    bool stillAnswers()
    {
        RpcTestClient c = client();
        return c.call(QStringLiteral("EchoString"), {QStringLiteral("alive")}).result().toString() == QLatin1String("alive");
    }

};

TEST_F(HostileInputTest, DeepNestingIsRefusedBeforeAnyoneLogsIn)
{
    RpcTestClient c = client();
    c.connect();
    c.call(QStringLiteral("XT_LoginAccout"), {1});
    // Past the fragments' length bound the nesting is never looked at.
    const struct {
        const char *what;
        QString where;
        QString refusal;
    } cases[] = {
        {"5125 nested len(", repeated(QStringLiteral("len("), 5125, QStringLiteral("name"), QStringLiteral(")")) + QStringLiteral(" > 0"), QStringLiteral("嵌套")},
        {"10000 nested abs(", repeated(QStringLiteral("abs("), 10000, QStringLiteral("1"), QStringLiteral(")")) + QStringLiteral(" > 0"), QStringLiteral("嵌套")},
        {"40000 nested abs(", repeated(QStringLiteral("abs("), 40000, QStringLiteral("1"), QStringLiteral(")")) + QStringLiteral(" > 0"), QStringLiteral("过长")},
        {"101 plain parentheses", repeated(QStringLiteral("("), 101, QStringLiteral("1=1"), QStringLiteral(")")), QStringLiteral("嵌套")},
    };
    for (const auto &k : cases) {
        const auto r = c.callTexts(QStringLiteral("AA_GetDataSet"), dataSetRequest(QStringLiteral("aa_staff"), QStringLiteral("staffid"), k.where));
        EXPECT_EQ(r.status, 500) << k.what;
        EXPECT_TRUE(r.error().contains(k.refusal)) << k.what << ": " << r.error().toStdString();
    }
    // Deep, but still a fragment.
    const auto deep = c.callTexts(QStringLiteral("AA_GetDataSet"),
                                  dataSetRequest(QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                                                 repeated(QStringLiteral("("), 40, QStringLiteral("1=1"), QStringLiteral(")"))));
    EXPECT_EQ(deep.status, 200) << deep.error().toStdString();
    EXPECT_TRUE(stillAnswers());
}

// Statements that would run for ever or for seconds stop at their budget (or
// are refused outright), and the others are served meanwhile.
TEST_F(HostileInputTest, LongStatementsStopAtTheirBudgetWithoutStallingOthers)
{
    RpcTestClient before = client();
    before.connect();
    before.call(QStringLiteral("XT_LoginAccout"), {1});
    const auto recursive = before.callTexts(
        QStringLiteral("AA_GetDataSet"),
        dataSetRequest(QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                       QStringLiteral("exists(with recursive c(x) as (select 1 union all select x+1 from c) select 1 from c where x < 0)")));
    EXPECT_EQ(recursive.status, 500);
    EXPECT_TRUE(recursive.error().contains(QStringLiteral("递归"))) << recursive.error().toStdString();

    RpcTestClient admin = administrator();
    const auto huge = admin.callTexts(QStringLiteral("AA_GetDataSet"),
                                      dataSetRequest(QStringLiteral("aa_staff"), QStringLiteral("printf('%.*c', 400000000, 'x') as t"), QString()));
    // Refused, or cut at the length limit: never hundreds of megabytes.
    if (huge.status == 200)
        EXPECT_LE(QJsonDocument(huge.body).toJson(QJsonDocument::Compact).size(), 5 * 1024 * 1024);
    else
        EXPECT_FALSE(huge.error().isEmpty());

    // The others log in before the long call starts: a password check is
    // slow on purpose and would blur what is timed.
    RpcTestClient other = client();
    other.connect();
    RpcTestClient reader = administrator();

    // A triple cross join of the bill lines runs far beyond the budget.
    std::atomic<bool> longCallDone{false};
    auto longCall = std::async(std::launch::async, [&] {
        const auto r = admin.callTexts(QStringLiteral("AA_GetDataSet"),
                                       dataSetRequest(QStringLiteral("ss_saledetail a"), QStringLiteral("count(*) as n"),
                                                      QStringLiteral("exists(select 1 from ss_saledetail b, ss_saledetail c "
                                                                     "where b.amt + c.amt = a.amt + 1000000)")));
        longCallDone = true;
        return r;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The others call again and again while the long call runs. A server
    // that makes them wait answers at most the round under way when the
    // long call ends; one that serves them beside it answers round after
    // round, however slow the machine is.
    int roundsBeside = 0, rounds = 0;
    while (!longCallDone && rounds < 10000) {
        ++rounds;
        EXPECT_EQ(other.call(QStringLiteral("EchoString"), {QStringLiteral("x")}).result().toString(), QStringLiteral("x"));
        EXPECT_EQ(reader.callTexts(QStringLiteral("AA_GetDataSet"), dataSetRequest(QStringLiteral("aa_staff"), QStringLiteral("staffid"), QStringLiteral("staffid=1"))).status, 200);
        if (!longCallDone)
            ++roundsBeside;
    }
    EXPECT_GE(roundsBeside, 3) << "the others were served only after the long call (" << rounds << " rounds)";
    const auto stopped = longCall.get();
    EXPECT_EQ(stopped.status, 500);
    EXPECT_TRUE(stopped.error().contains(QStringLiteral("秒"))) << stopped.error().toStdString();
}

// Every trick that once got a fragment past the guard: quoting forms the
// tokenizer did not know, NUL bytes, comments, parameters, stepping out of the
// server's parentheses. Each is refused and nothing changes.
TEST_F(HostileInputTest, GuardTableRefusesEveryTrickAndChangesNothing)
{
    RpcTestClient admin = administrator();
    const QString billsBefore = bills(), linesBefore = lines(), categoriesBefore = categories();
    ASSERT_FALSE(billsBefore.isEmpty());
    const QString nul = QString(QChar(0));
    const struct {
        const char *what;
        QString method;
        QStringList request;
    } cases[] = {
        {"backtick hides a comment in an update", "AA_Update1",
         {"ss_sale", "remark='x' where saleid = 1 or 1 = (select 1 as `'`) -- '", "saleid=1", "", "saleid=1"}},
        {"backtick hides a comment in the condition", "AA_Update1",
         {"ss_sale", "remark='x'", "saleid=1 or 1 = (select 1 as `'`) -- '", "", "saleid=1"}},
        {"brackets hide a comment", "AA_Update1", {"ss_sale", "remark='x'", "saleid=1 or [']] = 1 -- '", "", "saleid=1"}},
        {"double quotes with a doubled quote", "AA_Update1", {"ss_sale", "remark='x'", "saleid=1 or \"a\"\"'\" -- '", "", "saleid=1"}},
        {"NUL ends the server's condition", "AA_Update1", {"ss_sale", "remark='x'" + nul, "saleid=1", "", "saleid=1"}},
        {"parameter takes the server's value", "AA_Update1", {"ss_sale", "remark=?", "saleid=1", "", "saleid=1"}},
        {"condition steps out of its parentheses", "AA_Update1", {"ss_sale", "remark='x'", "saleid=1) or (1=1", "", "saleid=1"}},
        {"backtick hides a comment in a delete", "AA_Delete1", {"ss_saledetail", "saleid=1 or 1 = (select 1 as `'`) -- '"}},
        {"NUL in a delete", "AA_Delete1", {"ss_saledetail", "saleid=-1" + nul + ") or (1=1"}},
        {"control byte", "AA_Delete1", {"ss_saledetail", QStringLiteral("saleid=-1 \x01 or 1=1")}},
        {"block comment", "AA_Delete1", {"ss_saledetail", "saleid=-1 /* */ or 1=1"}},
    };
    for (const auto &k : cases) {
        const auto r = admin.callTexts(k.method, k.request);
        const bool refused = r.status == 500 || !r.text(0).isEmpty();
        EXPECT_TRUE(refused) << k.what;
    }
    EXPECT_EQ(bills(), billsBefore);
    EXPECT_EQ(lines(), linesBefore);

    // The tree's rename takes a condition too.
    QJsonArray rename;
    for (const char *t : {"", "aa_companytype", "name='x' where 1 = (select 1 as `'`) -- '", "", "", "1", ""})
        rename.append(QString::fromUtf8(t));
    const auto tree = admin.call(QStringLiteral("AA_Tree1"), {1, rename});
    EXPECT_TRUE(tree.status == 500 || !tree.text(0).isEmpty());
    EXPECT_EQ(categories(), categoriesBefore);

    // Reads: the server's own FROM, LIMIT and GROUP BY stay in force.
    const struct {
        const char *what;
        QStringList request;
    } reads[] = {
        {"backtick comment cuts the page limit", {"1", "ss_sale", "saleid", "saleid", "1", "1=1 or `'` -- '"}},
        {"bracket comment", {"1", "ss_sale", "saleid", "saleid", "1", "1=1 or [x'] -- '"}},
        {"NUL cuts the limit", {"1", "ss_sale", "saleid", "saleid", "1", "1=1" + nul}},
        {"fields with a comment", {"0", "ss_sale", "saleid from aa_staff `'` --'", "", "1", ""}},
        {"order with a NUL", {"1", "ss_sale", "saleid", "saleid" + nul, "1", ""}},
        {"where steps out", {"1", "ss_sale", "saleid", "saleid", "1", "1=1) union select staffid from aa_staff where (1=1"}},
    };
    for (const auto &k : reads) {
        const auto r = admin.callTexts(QStringLiteral("AA_GetDataSet"), k.request);
        EXPECT_EQ(r.status, 500) << k.what;
    }
    EXPECT_TRUE(stillAnswers());
}

// Silent connections and half-sent bodies hold no worker from the clients
// that call.
TEST_F(HostileInputTest, IdleAndHalfSentConnectionsDoNotStarveOthers)
{
    std::vector<int> sockets;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(server->port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    for (int i = 0; i < 60; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        if (i % 2) {
            const char half[] = "POST /datasnap/rest/TServerMethods1/%22EchoString%22 HTTP/1.1\r\nHost: x\r\n"
                                "Content-Length: 1000\r\n\r\n{\"_par";
            ASSERT_GT(::send(s, half, sizeof half - 1, 0), 0);
        }
        sockets.push_back(s);
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(stillAnswers());
    // Served at once, not after the silent peers' time-outs: when the answer
    // came none of them had been let go yet.
    int letGo = 0;
    for (const int s : sockets) {
        char byte = 0;
        letGo += ::recv(s, &byte, 1, MSG_DONTWAIT) == 0;
    }
    EXPECT_EQ(letGo, 0) << "the caller was answered only after silent peers were let go";
    // The silent ones are let go after a few seconds; the wait is long for a
    // loaded machine, and ends as soon as the server closes.
    char byte = 0;
    timeval wait{60, 0};
    setsockopt(sockets.front(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    EXPECT_EQ(::recv(sockets.front(), &byte, 1, 0), 0) << "an idle connection is closed by the server";
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "a silent peer gets a few seconds";
    for (const int s : sockets)
        ::close(s);
}

TEST_F(HostileInputTest, FailedLoginsLockTheStaffMemberForAWhile)
{
    RpcTestClient guesser = client();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(logIn(guesser, 2, QStringLiteral("guess%1").arg(i)).text(0), QStringLiteral("2"));
    // Now even the right password is not looked at.
    const auto locked = logIn(guesser, 2);
    EXPECT_EQ(locked.text(0), QStringLiteral("3"));
    EXPECT_TRUE(locked.text(1).contains(QStringLiteral("秒后再试"))) << locked.text(1).toStdString();
    // Another staff member of the same office logs in as ever.
    RpcTestClient colleague = client();
    EXPECT_EQ(logIn(colleague, 1).text(0), QStringLiteral("0"));
}

TEST(LoginThrottle, LockGrowsWithEachFailureAndASuccessClearsIt)
{
    using namespace std::chrono;
    LoginThrottle t({3, seconds(10), seconds(60)});
    const auto t0 = LoginThrottle::Clock::now();
    for (int i = 0; i < 2; ++i)
        t.failed(QStringLiteral("k"), t0);
    EXPECT_EQ(t.lockedFor(QStringLiteral("k"), t0), seconds(0));
    t.failed(QStringLiteral("k"), t0);
    EXPECT_EQ(t.lockedFor(QStringLiteral("k"), t0), seconds(10));
    EXPECT_EQ(t.lockedFor(QStringLiteral("k"), t0 + seconds(10)), seconds(0));
    t.failed(QStringLiteral("k"), t0 + seconds(10));
    EXPECT_EQ(t.lockedFor(QStringLiteral("k"), t0 + seconds(10)), seconds(20));
    for (int i = 0; i < 5; ++i)
        t.failed(QStringLiteral("k"), t0 + seconds(40));
    EXPECT_EQ(t.lockedFor(QStringLiteral("k"), t0 + seconds(40)), seconds(60));   // capped
    EXPECT_EQ(t.lockedFor(QStringLiteral("other"), t0 + seconds(40)), seconds(0));
    t.succeeded(QStringLiteral("k"));
    EXPECT_EQ(t.lockedFor(QStringLiteral("k"), t0 + seconds(40)), seconds(0));
}

// A client's identity is no login for ever: it ends at logout and after the
// idle time, also across a restart.
TEST_F(HostileInputTest, LoginsEndAtLogoutAndAfterTheIdleTime)
{
    const QStringList read = dataSetRequest(QStringLiteral("ss_sale"), QStringLiteral("count(*) as n"), QString());
    RpcTestClient c = administrator();
    ASSERT_EQ(c.callTexts(QStringLiteral("AA_GetDataSet"), read).status, 200);
    {
        SqliteDb system(server->dataDir() + QStringLiteral("/system.db"), SqliteDb::Mode::ReadWrite);
        SqliteStatement st = system.prepare(
            QStringLiteral("update clientstate set lastseen = datetime('now', '-21 minutes') where username = ?"));
        st.bind(1, c.userName());
        st.run();
    }
    server->restart();
    c.setPort(server->port());
    c.forgetSession();
    c.connect();
    const auto expired = c.callTexts(QStringLiteral("AA_GetDataSet"), read);
    EXPECT_EQ(expired.status, 500);
    EXPECT_EQ(expired.error(), QStringLiteral("请先登录！"));

    RpcTestClient d = administrator();
    ASSERT_EQ(d.callTexts(QStringLiteral("AA_GetDataSet"), read).status, 200);
    d.callTexts(QStringLiteral("XT_LoginUser"), {"-1", "1", "1", "", "1", d.userName()});
    EXPECT_EQ(d.callTexts(QStringLiteral("AA_GetDataSet"), read).error(), QStringLiteral("请先登录！"));
}

TEST_F(HostileInputTest, DataFolderIsPrivate)
{
    EXPECT_EQ(QFileInfo(server->dataDir()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    for (const QFileInfo &f : QDir(server->dataDir()).entryInfoList(QDir::Files))
        EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0) << f.fileName().toStdString();
}

} // namespace
