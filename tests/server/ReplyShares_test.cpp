#include "RawHttp.h"
#include "RpcTestClient.h"
#include "ServerHarness.h"
#include "StaffPeer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <thread>

// Replies take their allowance as their rows are built: a read past the
// reply limit, or past what the replies being written may hold, stops and is
// refused before its rows take the memory, while other clients are served.

namespace {

using namespace std::chrono_literals;
using namespace rawhttp;
using Clock = std::chrono::steady_clock;

const QString kBusy = QStringLiteral("服务器正忙：同时发出的回复过大，请稍后再试！");

// A read of every customer (400 in the demo set) with a computed text of the
// given length each, and two declared columns.
std::string bigRead(const std::string &session, int textLength, const char *method = "AA_GetDataSet")
{
    const QString fields = QStringLiteral("companyid, name, printf('%.*c', %1, 'x') as t").arg(textLength);
    return withLength(callHead(method, session, ""),
                      params(QJsonArray{array({"0", "aa_company", fields, "companyid", "1", ""})}));
}

// The server's resident memory now, with its peak brought down to it, so
// that what a test does is measured from here (a login's password check
// makes an earlier peak).
qint64 residentFromHere(qint64 pid)
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    EXPECT_TRUE(refs.open(QIODevice::WriteOnly) && refs.write("5") == 1) << "the peak cannot be reset";
    refs.close();
    return memoryKb(pid, "VmRSS");
}

std::string sessionOf(const StaffPeer &peer)
{
    return "Pragma: dssession=" + peer.c.session().toStdString() + "\r\n";
}

// Waits until every socket has something to read (an answer begun, or the end).
bool allAnswering(std::vector<std::unique_ptr<RawSocket>> &sockets, std::chrono::milliseconds ceiling)
{
    for (const auto until = Clock::now() + ceiling; Clock::now() < until; std::this_thread::sleep_for(20ms)) {
        bool all = true;
        for (auto &s : sockets)
            all = all && s->readable();
        if (all)
            return true;
    }
    return false;
}

class ReplyShares : public ::testing::Test
{
protected:
    static ServerHarness *start(qint64 replyLimit)
    {
        ServerHarness::Options options;
        options.extraArgs = QStringList{QStringLiteral("--reply-limit"), QString::number(replyLimit),
                                        QStringLiteral("--request-seconds"), QStringLiteral("60")};
        auto *server = new ServerHarness(options);
        server->start();
        return server;
    }

    // The honest operator's small read, from 127.0.0.1.
    static bool honestRead(StaffPeer &peer)
    {
        const auto r = peer.c.callTexts(QStringLiteral("AA_GetDataSet"),
                                        {"0", "aa_staff", "staffid, name", "", "1", "staffid = 1"});
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        return r.status == 200 && r.result().toObject().value(QStringLiteral("name")).toArray().size() == 1;
    }
};

// Against a server of its own whose replies may be Limit bytes.
template <qint64 Limit>
class ServerOfReplyLimit : public ReplyShares
{
protected:
    static void SetUpTestSuite() { server = start(Limit); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static inline ServerHarness *server = nullptr;
};

using ReplyLimitTest = ServerOfReplyLimit<1024 * 1024>;

// Reads whose rows would make 40 MB each, from three addresses at once, are
// refused with the reply limit's text once their text passes 1 MB: the
// server's peak memory grows by a small part of the rows, and the operator
// beside them is served. The provider's rows of a refused read are none.
TEST_F(ReplyLimitTest, AReadPastTheLimitIsRefusedBeforeItsRowsAreBuilt)
{
    StaffPeer honest(*server, 1);
    StaffPeer reader(*server, 1);
    const std::string session = sessionOf(reader);
    const qint64 before = residentFromHere(server->pid());
    ASSERT_GT(before, 0);
    const QString refusal = QStringLiteral("查询结果过大：超过1MB，请缩小查询范围或分页读取！");
    const struct {
        const char *method;
        const char *from;
    } cases[] = {{"AA_GetDataSet", "127.0.0.2"}, {"AA_GetDataSet", "127.0.0.3"}, {"AA_GetPackData", "127.0.0.4"}};
    std::vector<std::unique_ptr<RawSocket>> sockets;
    for (const auto &k : cases) {
        sockets.push_back(std::make_unique<RawSocket>(server->port(), k.from));
        ASSERT_TRUE(sockets.back()->send(bigRead(session, 100000, k.method)));
    }
    EXPECT_TRUE(honestRead(honest));
    for (size_t i = 0; i < sockets.size(); ++i) {
        const std::string reply = sockets[i]->receiveAnswer(60000ms);
        EXPECT_EQ(statusOf(reply), 500) << cases[i].method << ": " << reply.substr(0, 300);
        EXPECT_EQ(bodyOf(reply).value(QStringLiteral("error")).toString(), refusal) << reply.substr(0, 300);
    }
    const qint64 grown = memoryKb(server->pid(), "VmHWM") - before;
    EXPECT_LT(grown, 16 * 1024) << "peak grew by " << grown << " kB beside 120 MB of rows";
    const auto records = reader.c.call(QStringLiteral("AS_GetRecords"), {QStringLiteral("MyDSP")});
    ASSERT_EQ(records.status, 200) << records.error().toStdString();
    EXPECT_TRUE(records.result().toObject().value(QStringLiteral("table")).toArray().isEmpty());
    // A read within the limit is served whole.
    const auto fits =
        reader.c.callTexts(QStringLiteral("AA_GetDataSet"),
                           {"0", "aa_company", "companyid, printf('%.*c', 2000, 'y') as t", "companyid", "1", ""});
    ASSERT_EQ(fits.status, 200) << fits.error().toStdString();
    EXPECT_EQ(fits.result().toObject().value(QStringLiteral("t")).toArray().size(), 400);
}

// Replies of 8 MB: one address may hold 16 MB of replies being built or
// written, all of them 32 MB.
using RepliesCrowdTest = ServerOfReplyLimit<8 * 1024 * 1024>;

// Eight reads of 6 MB each from one address, by readers that take nothing
// for now: those past the address's share stop building and are told the
// server is busy, the others (the oldest) are answered whole once read; the peak memory
// stays near the share (16 MB), not near the 48 MB of rows; and an operator from
// another address is served meanwhile. Afterwards the share is free again.
TEST_F(RepliesCrowdTest, BigReadsPastTheAddressShareAreRefusedAsTheyAreBuilt)
{
    constexpr const char *kCrowd = "127.0.0.2";
    constexpr int kText = 15000;   // 400 rows: 6 MB
    StaffPeer honest(*server, 1);
    StaffPeer reader(*server, 1);
    const std::string session = sessionOf(reader);
    const qint64 before = residentFromHere(server->pid());
    ASSERT_GT(before, 0);
    std::vector<std::unique_ptr<RawSocket>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<RawSocket>(server->port(), kCrowd, 4096));
        ASSERT_TRUE(slow.back()->send(bigRead(session, kText)));
    }
    EXPECT_TRUE(allAnswering(slow, 60000ms)) << "not every read was answered or refused";
    EXPECT_TRUE(honestRead(honest));
    const qint64 grown = memoryKb(server->pid(), "VmHWM") - before;
    EXPECT_LT(grown, 48 * 1024) << "peak grew by " << grown << " kB";

    int whole = 0, busy = 0;
    for (auto &s : slow) {
        const std::string reply = s->receiveAnswer(30000ms);
        const int status = statusOf(reply);
        if (status == 503) {
            EXPECT_EQ(bodyOf(reply).value(QStringLiteral("error")).toString(), kBusy);
            ++busy;
            continue;
        }
        ASSERT_EQ(status, 200) << reply.substr(0, 300);
        const QJsonObject table = bodyOf(reply).value(QStringLiteral("result")).toArray().at(0).toObject();
        const QJsonArray texts = table.value(QStringLiteral("t")).toArray();
        ASSERT_EQ(texts.size(), 400);
        EXPECT_EQ(texts.at(399).toString().size(), kText);
        ++whole;
    }
    EXPECT_EQ(whole + busy, 8);
    // Two replies of 6 MB fit the share of 16 MB, three do not; the younger
    // builders give way, so the crowd is never refused whole.
    EXPECT_LE(whole, 2);
    EXPECT_GE(whole, 1);
    EXPECT_GE(busy, 6);

    // The share is free again: the same read from the same address is answered whole.
    RawSocket again(server->port(), kCrowd);
    ASSERT_TRUE(again.send(bigRead(session, kText)));
    const std::string reply = again.receiveAnswer(30000ms);
    ASSERT_EQ(statusOf(reply), 200) << reply.substr(0, 300);
    EXPECT_EQ(bodyOf(reply)
                  .value(QStringLiteral("result"))
                  .toArray()
                  .at(0)
                  .toObject()
                  .value(QStringLiteral("t"))
                  .toArray()
                  .size(),
              400);
}

}   // namespace
