/*
 * Fetches rows and page counts from a live demo server through FetchDataSet and FetchPageInfo,
 * which take no connection argument and work through the proxy in the shared session record. SetUp
 * therefore connects and logs in before each test. The tests then follow the data both ways: the
 * request body that goes out, and the data set, failure message or status panel texts that come
 * back. One test breaks the link on purpose and checks that a new ConnectServer call restores
 * fetching.
 */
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
    // The order is fixed: the record is filled, ConnectServer creates the proxy from it, then the
    // account set and the operator are chosen through that proxy. If an assertion fails here, the
    // test body is skipped, so no test runs against a half-made session.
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
        ASSERT_TRUE(ConnectServer(conn).ok);
        ASSERT_EQ(s.Proxy->XT_LoginAccout(1).value(), QJsonArray{QString()});
        ASSERT_EQ(s.Proxy
                      ->XT_LoginUser(QJsonArray::fromStringList({QStringLiteral("1"), QStringLiteral("1"),
                                                                 QStringLiteral("1"), server->options().demoPassword,
                                                                 QStringLiteral("1"), s.SessionId}))
                      .value()
                      .at(0)
                      .toString(),
                  QStringLiteral("0"));
    }
    // The proxy is dropped while conn, the connection it was made for, still exists.
    void TearDown() override { Session().Proxy.reset(); }

    QTemporaryDir appDir;
    rpc::Connection conn;
};


} // namespace

TEST_F(DataFetchTest, RowsArriveOnTheirFirstRow)
{
    // Page 2 of 100 rows per page skips companyid 1 to 100, so the first row must be 101.
    const rpc::Result<rpc::DataSet> rows = FetchDataSet(1, QStringLiteral("v_aa_company a"), QStringLiteral("companyid,name"),
                                                        QStringLiteral("companyid asc"), 2, QString());
    ASSERT_TRUE(rows) << rows.message().toStdString();
    ASSERT_EQ(rows->recordCount(), 100);
    // Record numbers start at 0, and the cursor is already on the first row, so fields can be read
    // without moving it.
    EXPECT_EQ(rows->recNo(), 0);
    EXPECT_EQ(rows->integer(QStringLiteral("companyid")), 101);
    EXPECT_EQ(rows.message(), QString());
    // The arguments travel as one list of strings, numbers included, in the order they were
    // passed.
    EXPECT_EQ(conn.lastRequestBody(),
              QByteArray(R"({"_parameters":[["1","v_aa_company a","companyid,name","companyid asc","2",""]]})"));
}

TEST_F(DataFetchTest, EachFetchAnswersItsOwnRows)
{
    const auto all = FetchDataSet(0, QStringLiteral("aa_department a"), QStringLiteral("name"), QStringLiteral("name"), 1,
                                  QString());
    ASSERT_TRUE(all);
    ASSERT_GT(all->recordCount(), 1);
    const auto one = FetchDataSet(0, QStringLiteral("aa_department a"), QStringLiteral("departmentid,name"),
                                  QStringLiteral("name"), 1, QStringLiteral("name='营业厅'"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->recordCount(), 1);
    EXPECT_EQ(one->fieldCount(), 2);
    EXPECT_EQ(one->text(QStringLiteral("name")), QStringLiteral("营业厅"));
    // The first result is checked again after the second fetch: it must keep its own rows and its
    // single column.
    EXPECT_GT(all->recordCount(), 1);
    EXPECT_EQ(all->fieldCount(), 1);
}

TEST_F(DataFetchTest, FailuresAnswerTheirReason)
{
    // The server's refusal comes back as a false result with a text, so callers test the result
    // before reading rows.
    const auto bad = FetchDataSet(0, QStringLiteral("no_such_table"), QStringLiteral("*"), QStringLiteral("1"), 1, QString());
    EXPECT_FALSE(bad);
    EXPECT_FALSE(bad.message().isEmpty());

    // A lost link is a failure like any other, with the link's text.
    conn.close();
    const auto lost = FetchDataSet(0, QStringLiteral("aa_department a"), QStringLiteral("name"), QStringLiteral("name"), 1,
                                   QString());
    EXPECT_FALSE(lost);
    EXPECT_EQ(lost.message(), QStringLiteral("Connection Closed Gracefully."));
    // No proxy at all is a different case from a closed link and has its own message. Neither one
    // crashes.
    Session().Proxy.reset();
    const auto none = FetchDataSet(0, QStringLiteral("aa_department a"), QStringLiteral("name"), QStringLiteral("name"), 1,
                                   QString());
    EXPECT_FALSE(none);
    EXPECT_EQ(none.message(), QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened."));

    // Connecting again is enough: the fetch below works without a second login because SessionId
    // has not changed.
    ASSERT_TRUE(ConnectServer(conn).ok);
    const auto again = FetchDataSet(0, QStringLiteral("aa_department a"), QStringLiteral("name"), QStringLiteral("name"), 1,
                                    QString());
    EXPECT_TRUE(again) << again.message().toStdString();
}

TEST_F(DataFetchTest, PageInfoWritesThePanels)
{
    // Pages hold 100 records, so 400 give 4 pages and 150 give 2. An empty result shows current
    // page 0 although page 1 was asked for. A failed query also returns 0 pages, but leaves the
    // record count panel as it was; only that panel tells the two apart.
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
        // Starting from a marker text shows which panels were written. QMap lists its values by
        // key, so they compare in panel order, and a write to some other panel number would make
        // the list longer.
        QMap<int, QString> panels{{0, QStringLiteral("keep")}, {1, QStringLiteral("keep")}, {2, QStringLiteral("keep")}};
        const int pages = FetchPageInfo(2, QString::fromLatin1(c.from), QStringLiteral("*"), QStringLiteral("companyid"),
                                        c.page, QString::fromLatin1(c.where),
                                        [&](int panel, const QString &text) { panels[panel] = text; });
        EXPECT_EQ(pages, c.result) << c.from << " " << c.where;
        EXPECT_EQ(panels.values(), c.panels) << c.from << " " << c.where;
    }
}
