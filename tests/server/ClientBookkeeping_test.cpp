// What the server keeps per client and per HTTP session: bounded however
// many a peer makes, in memory for every call, and on file across a restart.

#include "OfficeClient.h"
#include "RawHttp.h"
#include "RpcTestClient.h"
#include "ServerHarness.h"
#include "SqliteDb.h"
#include "SystemDb.h"

#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Makes count HTTP sessions from the address, pipelined on one connection,
// each with a new User_Name.
void makeSessions(const ServerHarness &server, const char *from, int count)
{
    rawhttp::RawSocket s(server.port(), from);
    ASSERT_TRUE(s.connected());
    std::string requests;
    for (int i = 0; i < count; ++i)
        requests += "GET /datasnap/rest/DSAdmin/GetPlatformName HTTP/1.1\r\nHost: x\r\n" +
                    rawhttp::basicAuthorization(RpcTestClient::newUserName()) + "\r\n";
    ASSERT_TRUE(s.send(requests));
    std::string replies;
    while (rawhttp::answersIn(replies) < count) {
        const std::string more = s.receive(10000ms, 1);
        ASSERT_FALSE(more.empty()) << rawhttp::answersIn(replies) << " of " << count << " answered";
        replies += more;
    }
}

RpcTestClient connectedFrom(const ServerHarness &server, const QString &from)
{
    RpcTestClient c(server.host(), server.port());
    c.setSourceAddress(from);
    EXPECT_EQ(c.connect().status, 200);
    return c;
}

bool expired(const RpcTestClient::Reply &r)
{
    return r.status == 401 && r.body.contains(QStringLiteral("SessionExpired"));
}

// With 4 connections an address and 64 in all the server keeps 32 sessions
// an address and 128 in all: past either the one unused longest goes, while
// a client that keeps calling keeps its session.
TEST(HttpSessions, PastTheirBoundTheOldestUnusedGoFirst)
{
    ServerHarness server({true, QStringLiteral("demo123"),
                          {QStringLiteral("--connections"), QStringLiteral("64"), QStringLiteral("--connections-per-address"),
                           QStringLiteral("4")}});
    server.start();
    RpcTestClient busy = connectedFrom(server, QStringLiteral("127.0.0.5"));
    RpcTestClient idle = connectedFrom(server, QStringLiteral("127.0.0.5"));
    RpcTestClient neighbour = connectedFrom(server, QStringLiteral("127.0.0.6"));
    auto call = [](RpcTestClient &c) { return c.call(QStringLiteral("EchoString"), {QStringLiteral("x")}); };

    // One address's bound: its own oldest unused session goes, nobody else's.
    for (int round = 0; round < 4; ++round) {
        makeSessions(server, "127.0.0.5", 10);
        const auto r = call(busy);
        ASSERT_EQ(r.status, 200) << "round " << round << ": " << r.error().toStdString();
    }
    EXPECT_TRUE(expired(call(idle)));
    EXPECT_EQ(call(neighbour).status, 200);

    // The bound of all: sessions of ten more addresses, 32 each, push out the
    // neighbour's, unused since, but not the one still calling.
    for (int a = 1; a <= 10; ++a) {
        makeSessions(server, QStringLiteral("127.0.1.%1").arg(a).toLatin1().constData(), 32);
        const auto r = call(busy);
        ASSERT_EQ(r.status, 200) << "address " << a << ": " << r.error().toStdString();
    }
    EXPECT_TRUE(expired(call(neighbour)));
    // A client whose session went authenticates again and carries on.
    neighbour.forgetSession();
    EXPECT_EQ(neighbour.connect().status, 200);
    EXPECT_EQ(call(neighbour).status, 200);
}

// Rows of clients that never logged in go after an hour unused, and past
// their bound the oldest first; a client that has logged in keeps his.
TEST(ClientRows, UnusedOnesArePrunedOldestFirst)
{
    ServerHarness server;
    server.start();
    server.stop();
    const QString file = server.dataDir() + QStringLiteral("/system.db");
    {
        SqliteDb db(file, SqliteDb::Mode::ReadWrite);
        db.exec(QStringLiteral(
            "begin;"
            // The bound's worth within the last 40 minutes, and 50 older
            // ones a second apart.
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < %1)"
            " insert into clientstate (username, lastseen) select printf('{RECENT-%05d}', i),"
            " datetime('now', printf('-%d seconds', case when i < %2 then i / 4 else 3000 + i end)) from n;"
            "insert into clientstate (username, lastseen) values ('{OLD-UNUSED}', datetime('now', '-2 hours'));"
            "insert into clientstate (username, accountsetid, staffid, lastseen, everloggedin)"
            " values ('{OLD-LOGGED-IN}', 1, 0, datetime('now', '-2 hours'), 1);"
            "commit;")
                    .arg(SystemDb::mostUnusedClients + 49)
                    .arg(SystemDb::mostUnusedClients));
    }
    server.start();
    SqliteDb db(file, SqliteDb::Mode::ReadOnly);
    db.exec(QStringLiteral("pragma busy_timeout = 5000"));
    auto count = [&](const QString &where) {
        return db.scalar(QStringLiteral("select count(*) from clientstate where ") + where).toLongLong();
    };
    EXPECT_EQ(count(QStringLiteral("username like '{RECENT-%'")), SystemDb::mostUnusedClients);
    EXPECT_EQ(count(QStringLiteral("username >= '{RECENT-%1}' and username like '{RECENT-%'").arg(SystemDb::mostUnusedClients)), 0)
        << "the oldest went";
    EXPECT_EQ(count(QStringLiteral("username = '{OLD-UNUSED}'")), 0);
    EXPECT_EQ(count(QStringLiteral("username = '{OLD-LOGGED-IN}'")), 1);
}

// A client's last call counts across a restart as the file has it, and the
// idle time it is held to is the operator's as it is now, changed or not.
TEST(ClientRows, LastCallAndIdleTimeHoldAcrossARestart)
{
    ServerHarness server;
    server.start();
    std::unique_ptr<RpcTestClient> admin = office::login(server);
    std::vector<RpcTestClient> zhang;
    for (int i = 0; i < 3; ++i) {
        zhang.push_back(office::readyFrom(server, QStringLiteral("127.0.0.1")));
        ASSERT_EQ(office::logInAs(zhang.back(), 2, server.options().demoPassword).text(0), QStringLiteral("0"));
    }
    auto idleMinutes = [&](int minutes) {
        return admin->callTexts(QStringLiteral("AA_Update1"), {"aa_staff", QStringLiteral("idlemin=%1").arg(minutes), "staffid=2",
                                                               "staffid<0", "staffid=2"})
            .text(0);
    };
    ASSERT_EQ(idleMinutes(25), QString());

    // Last seen 22, 22 and 26 minutes ago, as the server finds them.
    server.stop();
    {
        SqliteDb db(server.dataDir() + QStringLiteral("/system.db"), SqliteDb::Mode::ReadWrite);
        const int ago[] = {22, 22, 26};
        for (int i = 0; i < 3; ++i) {
            SqliteStatement st =
                db.prepare(QStringLiteral("update clientstate set lastseen = datetime('now', ?) where username = ?"));
            st.bindAll({QStringLiteral("-%1 minutes").arg(ago[i]), zhang[size_t(i)].userName()});
            st.run();
        }
    }
    server.start();
    for (RpcTestClient *c : {admin.get(), &zhang[0], &zhang[1], &zhang[2]}) {
        c->setPort(server.port());
        c->forgetSession();
        c->connect();
    }
    const QStringList read{"2", "ss_sale", "*", "", "1", ""};
    auto reads = [&](RpcTestClient &c) {
        const auto r = c.callTexts(QStringLiteral("AA_GetRowsPages"), read);
        return r.ok() ? QStringLiteral("read") : r.error();
    };
    EXPECT_EQ(reads(zhang[0]), QStringLiteral("read")) << "within his 25 minutes";
    EXPECT_EQ(reads(zhang[2]), QStringLiteral("请先登录！")) << "past them";
    // His idle time shortened to the least: the login unused for 22 minutes
    // ends at its next call; the one that has called since goes on.
    ASSERT_EQ(idleMinutes(0), QString());
    EXPECT_EQ(reads(zhang[1]), QStringLiteral("请先登录！"));
    EXPECT_EQ(reads(zhang[0]), QStringLiteral("read"));
    // A logout ends it too.
    zhang[0].callTexts(QStringLiteral("XT_LoginUser"), {"-1", "2", "2", "", "1", zhang[0].userName()});
    EXPECT_EQ(reads(zhang[0]), QStringLiteral("请先登录！"));
}

// The time of a client's last call goes to the file in the background and
// is what a server opening the file again finds.
TEST(ClientRows, LastCallIsWrittenForTheNextStart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("system.db"));
    qint64 lastSeen = 0;
    {
        SystemDb db(file);
        db.setClient(QStringLiteral("u"), {true, 1, 2});
        const qint64 loggedIn = db.client(QStringLiteral("u")).lastSeen;
        while (db.client(QStringLiteral("u")).lastSeen == loggedIn) {
            std::this_thread::sleep_for(100ms);
            db.touchClient(QStringLiteral("u"));
        }
        lastSeen = db.client(QStringLiteral("u")).lastSeen;
        db.writeLastSeen(true);
    }
    SystemDb again(file);
    const SystemDb::ClientState state = again.client(QStringLiteral("u"));
    EXPECT_EQ(state.lastSeen, lastSeen);
    EXPECT_EQ(state.staffId, 2);
    EXPECT_TRUE(state.verified);
}

}   // namespace
