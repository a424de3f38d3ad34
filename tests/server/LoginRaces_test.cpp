#include "LoginRefusals.h"
#include "RpcTestClient.h"
#include "SeededStaff.h"
#include "ServerHarness.h"
#include "SqliteDb.h"
#include "StaffInfo.h"
#include "StaffPasswords.h"

#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <barrier>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Logins of many operators at the same moment, beside guessers, against the
// real server over HTTP: every rightful login gets in with its log line, and
// no guesser gets more checks, more memory or more log lines than his share.

namespace {

using namespace std::chrono_literals;

const QString kPassword = QStringLiteral("demo123");
// Staff seeded beside the demo's three: operators 11..34, administrators 41..50.
constexpr int kFirstOperator = 11;
constexpr int kOperators = 24;
constexpr int kFirstAdministrator = 41;
constexpr int kAdministrators = 10;

QStringList loginRequest(RpcTestClient &c, int staffId, const QString &password)
{
    const QString id = QString::number(staffId);
    return {QStringLiteral("1"), id, id, password, QStringLiteral("1"), c.userName()};
}

// Connected, code checked and account set chosen: what the login window has
// done before 确定.
RpcTestClient readyClient(const ServerHarness &server, const QString &from = QString())
{
    RpcTestClient c(server.host(), server.port());
    if (!from.isEmpty())
        c.setSourceAddress(from);
    c.connect();
    c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
    c.call(QStringLiteral("XT_LoginAccout"), {1});
    return c;
}

// Sends one request per client, all released at the same moment; the
// replies in client order.
std::vector<RpcTestClient::Reply> atOnce(std::vector<RpcTestClient> &clients,
                                         const std::function<RpcTestClient::Reply(RpcTestClient &, int)> &send)
{
    std::vector<RpcTestClient::Reply> replies(clients.size());
    std::barrier start(std::ptrdiff_t(clients.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < clients.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            replies[i] = send(clients[i], int(i));
        });
    for (std::thread &t : threads)
        t.join();
    return replies;
}

// Until the guesser has sent at least that many guesses, with a ceiling
// far beyond what any machine needs.
void waitForGuesses(const std::atomic<int> &guesses, int atLeast)
{
    const auto giveUp = std::chrono::steady_clock::now() + 120s;
    while (guesses < atLeast && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(guesses.load(), atLeast) << "the guesser stopped calling";
}

class LoginRacesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new ServerHarness();
        server->start();
        seedStaff(*server, kFirstOperator, kOperators, kPassword);
        seedStaff(*server, kFirstAdministrator, kAdministrators, kPassword, QStringLiteral("系统管理员"));
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    static QString accountFile() { return server->dataDir() + QStringLiteral("/account_1.db"); }
    static qint64 scalar(const QString &sql)
    {
        SqliteDb db(accountFile(), SqliteDb::Mode::ReadOnly);
        db.exec(QStringLiteral("pragma busy_timeout = 5000"));
        return db.scalar(sql).toLongLong();
    }
    static qint64 lastLogId() { return scalar(QStringLiteral("select ifnull(max(logid), 0) from xt_log")); }
    static qint64 logLines(qint64 after, const QString &condition)
    {
        return scalar(QStringLiteral("select count(*) from xt_log where logid > %1 and %2").arg(after).arg(condition));
    }

    static inline ServerHarness *server = nullptr;
};

// Nobody's login fails because others log in at the same moment or a
// guesser hammers the server meanwhile: each gets in, his session is live,
// and the log has his line; the guesser's flood leaves a few lines only.
TEST_F(LoginRacesTest, SimultaneousLoginsAllGetInWithTheirLogLine)
{
    const struct {
        const char *what;
        std::vector<int> staff;
        int guessed;             // the staff member a guesser loops wrong passwords on, 0 for none
        const char *guesserFrom; // his address, "" for the operators' own
    } cases[] = {
        {"8 operators", {11, 12, 13, 14, 15, 16, 17, 18}, 0, ""},
        {"10 administrators", {41, 42, 43, 44, 45, 46, 47, 48, 49, 50}, 0, ""},
        {"10 clients as the one demo administrator", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, ""},
        {"8 operators while a client of their office loops wrong passwords", {19, 20, 21, 22, 23, 24, 25, 26}, 2, ""},
        {"10 administrators while another computer loops wrong passwords", {41, 42, 43, 44, 45, 46, 47, 48, 49, 50}, 3,
         "127.0.0.2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = lastLogId();
        std::atomic<bool> stop{false};
        std::atomic<int> guesses{0};
        std::thread guesser;
        if (c.guessed > 0) {
            guesser = std::thread([&] {
                RpcTestClient g = readyClient(*server, QString::fromLatin1(c.guesserFrom));
                while (!stop) {
                    g.callTexts(QStringLiteral("XT_LoginUser"),
                                loginRequest(g, c.guessed, QStringLiteral("guess%1").arg(guesses.load())));
                    ++guesses;
                }
            });
            waitForGuesses(guesses, 20);
        }
        std::vector<RpcTestClient> clients;
        for (size_t i = 0; i < c.staff.size(); ++i)
            clients.push_back(readyClient(*server));
        const auto replies = atOnce(clients, [&](RpcTestClient &client, int i) {
            return client.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(client, c.staff[size_t(i)], kPassword));
        });
        // The guessing goes on past the logins until it is a flood, however
        // slowly a loaded machine lets the guesser call.
        if (c.guessed > 0)
            waitForGuesses(guesses, 60);
        stop = true;
        if (guesser.joinable())
            guesser.join();

        for (size_t i = 0; i < replies.size(); ++i) {
            ASSERT_EQ(replies[i].status, 200) << replies[i].error().toStdString();
            EXPECT_EQ(replies[i].text(0), QStringLiteral("0")) << "staff " << c.staff[i] << ": " << replies[i].text(1).toStdString();
            const auto read = clients[i].callTexts(QStringLiteral("AA_GetRowsPages"), {"2", "ss_sale", "*", "", "1", ""});
            EXPECT_EQ(read.status, 200) << "the session is live: " << read.error().toStdString();
        }
        EXPECT_EQ(logLines(before, QStringLiteral("opcontent = '登录系统'")), qint64(c.staff.size()));
        if (c.guessed > 0) {
            EXPECT_GT(guesses.load(), 50);
            // One line when the guessing began and one when the lock did,
            // however many were refused in the minute.
            EXPECT_LE(logLines(before, QStringLiteral("opcontent like '登录被拒绝%'")), 2) << guesses.load();
        }
    }
}

// What a guesser tried, one row each: the refusal or the bound that stops it.
TEST_F(LoginRacesTest, GuessersGetTheirShareAndNoMore)
{
    // 24 wrong passwords for one staff member at the same moment: only the
    // free failures are checked, the rest are refused unchecked, and then
    // even the right password is.
    {
        SCOPED_TRACE("24 simultaneous guesses");
        std::vector<RpcTestClient> clients;
        for (int i = 0; i < 24; ++i)
            clients.push_back(readyClient(*server, QStringLiteral("127.0.0.3")));
        const auto replies = atOnce(clients, [](RpcTestClient &c, int i) {
            return c.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(c, 27, QStringLiteral("wrong%1").arg(i)));
        });
        int checked = 0, refused = 0;
        for (const auto &r : replies) {
            checked += r.text(0) == QLatin1String("2");
            refused += r.text(0) == QLatin1String("3");
        }
        EXPECT_EQ(checked, 5);
        EXPECT_EQ(refused, 19);
        RpcTestClient rightful = readyClient(*server, QStringLiteral("127.0.0.3"));
        EXPECT_EQ(rightful.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(rightful, 27, kPassword)).text(0),
                  QStringLiteral("3"));
    }
    // The administrator locked at the guesser's address logs in from his own
    // at once.
    {
        SCOPED_TRACE("administrator locked out elsewhere");
        RpcTestClient guesser = readyClient(*server, QStringLiteral("127.0.0.4"));
        for (int i = 0; i < 8; ++i)
            guesser.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(guesser, 1, QStringLiteral("x%1").arg(i)));
        EXPECT_EQ(guesser.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(guesser, 1, kPassword)).text(0), QStringLiteral("3"));
        RpcTestClient admin = readyClient(*server, QStringLiteral("127.0.0.5"));
        EXPECT_EQ(admin.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(admin, 1, kPassword)).text(0), QStringLiteral("0"));
    }
    // Guessing one administrator from many addresses: past ten failures the
    // guesses take turns two seconds apart, and the administrator still gets in.
    {
        SCOPED_TRACE("guesses from many addresses");
        for (const char *from : {"127.0.0.6", "127.0.0.7"}) {
            RpcTestClient g = readyClient(*server, QString::fromLatin1(from));
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(g.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(g, 42, QStringLiteral("y%1").arg(i))).text(0),
                          QStringLiteral("2"));
        }
        RpcTestClient late = readyClient(*server, QStringLiteral("127.0.0.8"));
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(late.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(late, 42, QStringLiteral("z%1").arg(i))).text(0),
                      QStringLiteral("2"));
        EXPECT_GE(std::chrono::steady_clock::now() - t0, 3500ms) << "each guess waited for its turn";
        RpcTestClient admin = readyClient(*server, QStringLiteral("127.0.0.9"));
        const auto reply = admin.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(admin, 42, kPassword));
        EXPECT_EQ(reply.text(0), QStringLiteral("0")) << reply.text(1).toStdString();
    }
    // Many hashes at once (64 MB each) from staff with no failures at all:
    // only a few run side by side, so the server's memory stays bounded.
    {
        SCOPED_TRACE("memory of simultaneous hashes");
        auto peakMegabytes = [] {
            QFile status(QStringLiteral("/proc/%1/status").arg(server->pid()));
            if (!status.open(QIODevice::ReadOnly))
                return qint64(-1);
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("VmHWM:\\s*(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
            return m.hasMatch() ? m.captured(1).toLongLong() / 1024 : qint64(-1);
        };
        const qint64 before = peakMegabytes();
        ASSERT_GT(before, 0);
        std::vector<RpcTestClient> clients;
        for (int i = 0; i < kOperators; ++i)
            clients.push_back(readyClient(*server, QStringLiteral("127.0.1.%1").arg(i + 1)));
        const auto replies = atOnce(clients, [](RpcTestClient &c, int i) {
            return c.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(c, kFirstOperator + i, QStringLiteral("no")));
        });
        for (const auto &r : replies)
            EXPECT_EQ(r.text(0), QStringLiteral("2")) << r.status << " " << r.error().toStdString();
        EXPECT_LE(peakMegabytes(), before + (StaffPasswords::hashesAtOnce() + 1) * 64) << "from " << before << " MB";
    }
}

// Idle minutes are whole minutes from 0 to a day, whoever writes them and
// however: beyond, a login would never end on the server.
TEST_F(LoginRacesTest, IdleMinutesStayWithinADay)
{
    RpcTestClient op = readyClient(*server);
    ASSERT_EQ(op.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(op, 12, kPassword)).text(0), QStringLiteral("0"));
    RpcTestClient admin = readyClient(*server);
    ASSERT_EQ(admin.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(admin, 41, kPassword)).text(0), QStringLiteral("0"));
    const QString refusal = idleMinutesRefusal();
    const struct {
        const char *what;
        RpcTestClient *who;
        const char *method;
        QStringList request;
        bool accepted;
        int staff;            // whose idle minutes to look at afterwards
        qint64 stored;        // what they are then
    } cases[] = {
        {"own, 2147483647", &op, "AA_Update1", {"aa_staff", "idlemin=2147483647", "staffid=12", "staffid=0", "staffid=12"}, false, 12, 30},
        {"own, a day and a minute", &op, "AA_Update1", {"aa_staff", "idlemin=1441", "staffid=12", "staffid=0", "staffid=12"}, false, 12, 30},
        {"own, negative", &op, "AA_Update1", {"aa_staff", "idlemin=-1", "staffid=12", "staffid=0", "staffid=12"}, false, 12, 30},
        {"own, a day", &op, "AA_Update1", {"aa_staff", "idlemin=1440", "staffid=12", "staffid=0", "staffid=12"}, true, 12, 1440},
        {"own, off", &op, "AA_Update1", {"aa_staff", "idlemin=0", "staffid=12", "staffid=0", "staffid=12"}, true, 12, 0},
        {"administrator for another", &admin, "AA_Update1",
         {"aa_staff", "name='员工13',idlemin=99999", "staffid=13", "staffid=0", "staffid=13"}, false, 13, 30},
        {"administrator, a fraction", &admin, "AA_Update1", {"aa_staff", "idlemin=2.5", "staffid=13", "staffid=0", "staffid=13"}, false, 13, 30},
        {"administrator, new staff", &admin, "AA_Insert1",
         {"aa_staff", "tablecode,name,type,idlemin", "'S99','员工99','收款人',100000", "staffid<0", "编号", "staffid"}, false, 99, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = c.who->callTexts(QString::fromLatin1(c.method), c.request);
        ASSERT_EQ(reply.status, 200) << reply.error().toStdString();
        EXPECT_EQ(reply.text(0), c.accepted ? QString() : refusal);
        EXPECT_EQ(scalar(QStringLiteral("select ifnull(max(idlemin), 0) from aa_staff where staffid = %1 or name = '员工%1'").arg(c.staff)),
                  c.stored);
    }

    // The staff editor's save of a member (AA_MutliTB) is held to the same bound.
    {
        auto t = [](const QStringList &l) { return QJsonArray::fromStringList(l); };
        const QJsonArray modify{t({"1", "1", "1", "1"}), t({"0", "3", "1"}), QJsonValue(),
                                t({"aa_staff", "idlemin=50000", "staffid=13", "staffid<0", "staffid=13", "staffid", "13"}),
                                t({"xt_authoritydetail"}), t({"0"}), t({}), t({"0"}), t({}), t({"0"}), t({})};
        const auto reply = admin.call(QStringLiteral("AA_MutliTB"), modify);
        ASSERT_EQ(reply.status, 200) << reply.error().toStdString();
        EXPECT_EQ(reply.text(0), refusal);
        EXPECT_EQ(scalar(QStringLiteral("select idlemin from aa_staff where staffid = 13")), 30);
    }

    // A value stored before the bound: the login answers the bound, other
    // changes of the row go through, and the login still ends after a day.
    {
        SqliteDb db(accountFile(), SqliteDb::Mode::ReadWrite);
        db.exec(QStringLiteral("pragma busy_timeout = 5000; update aa_staff set idlemin = 2147483647 where staffid = 14"));
    }
    RpcTestClient old = readyClient(*server);
    const auto login = old.callTexts(QStringLiteral("XT_LoginUser"), loginRequest(old, 14, kPassword));
    ASSERT_EQ(login.text(0), QStringLiteral("0"));
    EXPECT_EQ(login.text(4), QStringLiteral("1440"));
    EXPECT_EQ(admin.callTexts(QStringLiteral("AA_Update1"), {"aa_staff", "departmentname='收费一部'", "staffid=14", "staffid=0", "staffid=14"})
                  .text(0),
              QString());
    // A day and a minute later, as the server finds it when it starts again
    // (it keeps the last call in memory and on file alike).
    server->stop();
    {
        SqliteDb system(server->dataDir() + QStringLiteral("/system.db"), SqliteDb::Mode::ReadWrite);
        system.exec(QStringLiteral("pragma busy_timeout = 5000"));
        SqliteStatement st = system.prepare(
            QStringLiteral("update clientstate set lastseen = datetime('now', '-1441 minutes') where username = ?"));
        st.bind(1, old.userName());
        st.run();
    }
    server->start();
    old.setPort(server->port());
    old.forgetSession();
    old.connect();
    EXPECT_EQ(old.callTexts(QStringLiteral("AA_GetRowsPages"), {"2", "ss_sale", "*", "", "1", ""}).error(), QStringLiteral("请先登录！"));
}

// The verification code is guessed like a password: a few tries per
// address, then not even compared, while other addresses are let in.
TEST(VerifyCodeGuessing, IsLockedPerAddress)
{
    ServerHarness server({true, kPassword, {QStringLiteral("--verify-code"), QStringLiteral("letmein")}});
    server.start();
    auto check = [&](const QString &from, const QString &code) {
        RpcTestClient c(server.host(), server.port());
        c.setSourceAddress(from);
        c.connect();
        return c.call(QStringLiteral("XT_CheckSrvState"), {code}).array().at(1).toString();
    };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(check(QStringLiteral("127.0.0.2"), QStringLiteral("guess%1").arg(i)), QStringLiteral("0"));
    EXPECT_EQ(check(QStringLiteral("127.0.0.2"), QStringLiteral("letmein")), QStringLiteral("0")) << "locked: not compared";
    EXPECT_EQ(check(QStringLiteral("127.0.0.3"), QStringLiteral("letmein")), QStringLiteral("1"));
    // Simultaneous guesses from a fresh address lock it as well.
    std::vector<RpcTestClient> clients;
    for (int i = 0; i < 30; ++i) {
        clients.emplace_back(server.host(), server.port());
        clients.back().setSourceAddress(QStringLiteral("127.0.0.4"));
        clients.back().connect();
    }
    const auto replies = atOnce(clients, [&](RpcTestClient &c, int i) {
        return c.call(QStringLiteral("XT_CheckSrvState"), {QStringLiteral("g%1").arg(i)});
    });
    for (const auto &r : replies)
        EXPECT_EQ(r.array().at(1).toString(), QStringLiteral("0")) << r.status << " " << r.error().toStdString();
    EXPECT_EQ(check(QStringLiteral("127.0.0.4"), QStringLiteral("letmein")), QStringLiteral("0"));
}

TEST(LoginRefusals, OneLineAMinuteWithTheCountOfTheRest)
{
    using namespace std::chrono;
    LoginRefusals log;
    const auto t0 = LoginRefusals::Clock::now();
    const QString wrong = QStringLiteral("登录被拒绝：密码错误！");
    auto lines = log.refused(1, 2, QStringLiteral("10.0.0.9"), wrong, t0);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].text, wrong);
    for (int i = 1; i < 500; ++i)
        EXPECT_TRUE(log.refused(1, 2, QStringLiteral("10.0.0.9"), wrong, t0 + milliseconds(i * 100)).isEmpty());
    // Another address or staff member has its own line.
    EXPECT_EQ(log.refused(1, 3, QStringLiteral("10.0.0.9"), wrong, t0 + seconds(1)).size(), 1);
    EXPECT_EQ(log.refused(1, 2, QStringLiteral("10.0.0.8"), wrong, t0 + seconds(1)).size(), 1);
    // Within the minute nothing more; after it, the count of the rest.
    EXPECT_TRUE(log.due(t0 + seconds(59)).isEmpty());
    lines = log.due(t0 + seconds(61));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].staffId, 2);
    EXPECT_TRUE(lines[0].text.startsWith(wrong));
    EXPECT_TRUE(lines[0].text.contains(QStringLiteral("又有499次"))) << lines[0].text.toStdString();
    EXPECT_TRUE(lines[0].text.contains(QStringLiteral("10.0.0.9")));
    // Refusals going on still give one line a minute; at the end the rest.
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(log.refused(1, 2, QStringLiteral("10.0.0.9"), wrong, t0 + seconds(62 + i)).isEmpty());
    lines = log.due(t0 + seconds(100), true);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].text.contains(QStringLiteral("又有30次"))) << lines[0].text.toStdString();
    EXPECT_TRUE(log.due(t0 + seconds(200), true).isEmpty());
}

} // namespace
