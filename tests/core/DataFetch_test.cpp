#include "core/ConnectServer.h"
#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "platform/rpc/Connection.h"

#include "ServerSuite.h"

#include <QMap>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// One demo server for the suite; each test connects the session record to
// it and logs the administrator in.
class DataFetchTest : public ServerSuite
{
protected:
    void SetUp() override
    {
        SessionState &s = Session();
        s.Proxy.reset();
        s.AppDir = appDir.path();
        s.ServerIP = server->host();
        s.Port = server->port();
        s.ConType = 0;
        s.VerifyCode.clear();
        s.SessionId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        s.LastDataSet = rpc::DataSet();
        ASSERT_TRUE(ConnectServer(conn).ok);
        ASSERT_EQ(s.Proxy->XT_LoginAccout(1), QJsonArray{QString()});
        ASSERT_EQ(s.Proxy
                      ->XT_LoginUser(QJsonArray::fromStringList({QStringLiteral("1"), QStringLiteral("1"),
                                                                 QStringLiteral("1"), server->options().demoPassword,
                                                                 QStringLiteral("1"), s.SessionId}))
                      .at(0)
                      .toString(),
                  QStringLiteral("0"));
    }
    void TearDown() override { Session().Proxy.reset(); }

    static void expectScratchClear()
    {
        const SessionState &s = Session();
        EXPECT_TRUE(s.JsonRequest.isEmpty());
        EXPECT_TRUE(s.JsonResult.isNull());
        EXPECT_TRUE(s.JsonElement.isNull());
    }

    QTemporaryDir appDir;
    rpc::Connection conn;
};


} // namespace

TEST_F(DataFetchTest, RowsLandInLastDataSetOnTheirFirstRow)
{
    ASSERT_TRUE(FetchDataSet(1, QStringLiteral("v_aa_company a"), QStringLiteral("companyid,name"),
                             QStringLiteral("companyid asc"), 2, QString()));
    const rpc::DataSet &rows = Session().LastDataSet;
    ASSERT_EQ(rows.recordCount(), 100);
    EXPECT_EQ(rows.recNo(), 0);
    EXPECT_EQ(rows.integer(QStringLiteral("companyid")), 101);
    EXPECT_EQ(LastFetchError(), QString());
    EXPECT_EQ(conn.lastRequestBody(),
              QByteArray(R"({"_parameters":[["1","v_aa_company a","companyid,name","companyid asc","2",""]]})"));
    expectScratchClear();
}

TEST_F(DataFetchTest, ASecondFetchReplacesTheFirst)
{
    ASSERT_TRUE(FetchDataSet(0, QStringLiteral("aa_department a"), QStringLiteral("name"), QStringLiteral("name"), 1,
                             QString()));
    const rpc::DataSet kept = Session().LastDataSet;   // a copy stays what it was
    ASSERT_GT(kept.recordCount(), 1);
    ASSERT_TRUE(FetchDataSet(0, QStringLiteral("aa_department a"), QStringLiteral("departmentid,name"),
                             QStringLiteral("name"), 1, QStringLiteral("name='营业厅'")));
    EXPECT_EQ(Session().LastDataSet.recordCount(), 1);
    EXPECT_EQ(Session().LastDataSet.fieldCount(), 2);
    EXPECT_EQ(Session().LastDataSet.text(QStringLiteral("name")), QStringLiteral("营业厅"));
    EXPECT_GT(kept.recordCount(), 1);
    EXPECT_EQ(kept.fieldCount(), 1);
}

TEST_F(DataFetchTest, FailureKeepsTheRowsAndTheReason)
{
    ASSERT_TRUE(FetchDataSet(0, QStringLiteral("aa_department a"), QStringLiteral("name"), QStringLiteral("name"), 1,
                             QString()));
    const int before = Session().LastDataSet.recordCount();

    EXPECT_FALSE(FetchDataSet(0, QStringLiteral("no_such_table"), QStringLiteral("*"), QStringLiteral("1"), 1, QString()));
    EXPECT_EQ(Session().LastDataSet.recordCount(), before);
    EXPECT_FALSE(LastFetchError().isEmpty());
    expectScratchClear();

    // A lost link is a failure like any other, with the link's text.
    conn.close();
    EXPECT_FALSE(FetchDataSet(0, QStringLiteral("aa_department a"), QStringLiteral("name"), QStringLiteral("name"), 1,
                              QString()));
    EXPECT_EQ(LastFetchError(), QStringLiteral("Connection Closed Gracefully."));
    Session().Proxy.reset();
    EXPECT_FALSE(FetchDataSet(0, QStringLiteral("aa_department a"), QStringLiteral("name"), QStringLiteral("name"), 1,
                              QString()));
    EXPECT_EQ(Session().LastDataSet.recordCount(), before);

    ASSERT_TRUE(ConnectServer(conn).ok);
    EXPECT_TRUE(FetchDataSet(0, QStringLiteral("aa_department a"), QStringLiteral("name"), QStringLiteral("name"), 1,
                             QString()));
    EXPECT_EQ(LastFetchError(), QString());
}

TEST_F(DataFetchTest, PageInfoWritesThePanels)
{
    const struct {
        const char *from;
        const char *where;
        int page;
        int result;
        QStringList panels;   // panel 0, 1, 2 after the call; "keep" means untouched
    } cases[] = {
        {"v_aa_company a", "", 1, 4, {QStringLiteral("总记录：400"), QStringLiteral("总页数：4"), QStringLiteral("当前页：1")}},
        {"v_aa_company a", "companyid<=150", 2, 2,
         {QStringLiteral("总记录：150"), QStringLiteral("总页数：2"), QStringLiteral("当前页：2")}},
        {"v_aa_company a", "1=0", 1, 0, {QStringLiteral("总记录：0"), QStringLiteral("总页数：0"), QStringLiteral("当前页：0")}},
        {"no_such_view a", "", 1, 0, {QStringLiteral("keep"), QStringLiteral("总页数：0"), QStringLiteral("当前页：0")}},
    };
    for (const auto &c : cases) {
        QMap<int, QString> panels{{0, QStringLiteral("keep")}, {1, QStringLiteral("keep")}, {2, QStringLiteral("keep")}};
        const int pages = FetchPageInfo(2, QString::fromLatin1(c.from), QStringLiteral("*"), QStringLiteral("companyid"),
                                        c.page, QString::fromLatin1(c.where),
                                        [&](int panel, const QString &text) { panels[panel] = text; });
        EXPECT_EQ(pages, c.result) << c.from << " " << c.where;
        EXPECT_EQ(panels.values(), c.panels) << c.from << " " << c.where;
        expectScratchClear();
    }
}

TEST(ClearJsonScratch, ForgetsRequestAndReplyButKeepsCountsRowsAndProxy)
{
    SessionState &s = Session();
    rpc::Connection conn;
    s.Proxy = std::make_unique<ServerProxy>(&conn);
    s.JsonRequest = QJsonArray{QStringLiteral("a")};
    for (auto &p : s.JsonParams)
        p = QJsonArray{1};
    s.JsonElement = QStringLiteral("e");
    s.JsonResult = QJsonArray{QString()};
    s.InsertItems = QStringList{QStringLiteral("insert into x")};
    s.UpdateItems = QStringList{QStringLiteral("u1"), QStringLiteral("u2")};
    s.DeleteItems = QStringList{QStringLiteral("d")};
    s.InsertCount = 1;
    s.UpdateCount = 2;
    s.DeleteCount = 1;
    rpc::Column c;
    c.name = QStringLiteral("x");
    s.LastDataSet = rpc::DataSet({c}, {{1}});

    ClearJsonScratch();
    EXPECT_TRUE(s.JsonRequest.isEmpty());
    for (const auto &p : s.JsonParams)
        EXPECT_TRUE(p.isEmpty());
    EXPECT_TRUE(s.JsonElement.isNull());
    EXPECT_TRUE(s.JsonResult.isNull());
    EXPECT_TRUE(s.InsertItems.isEmpty());
    EXPECT_TRUE(s.UpdateItems.isEmpty());
    EXPECT_TRUE(s.DeleteItems.isEmpty());
    EXPECT_EQ(s.InsertCount, 1);
    EXPECT_EQ(s.UpdateCount, 2);
    EXPECT_EQ(s.DeleteCount, 1);
    EXPECT_EQ(s.LastDataSet.recordCount(), 1);
    EXPECT_TRUE(s.Proxy);
    s.Proxy.reset();
    s.LastDataSet = rpc::DataSet();
    s.InsertCount = s.UpdateCount = s.DeleteCount = 0;
}
