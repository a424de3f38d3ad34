/*
 * Runs the server proxy over real connections to a test server and checks what goes out, what
 * comes back and how failures are reported. A proxy method fills a command, sends its inputs as a
 * JSON list and answers a Result, whose value() gives the reply or raises the RpcError. The
 * fixture connects under a new user name for each test; reading and writing data also needs logIn,
 * because the server ties the account set and operator to that name. Tests that write rows delete
 * them again, and the last test restarts a server of its own.
 */
#include "core/ServerProxy.h"
#include "platform/rpc/ClientDataSet.h"
#include "platform/rpc/Connection.h"
#include "platform/rpc/RpcError.h"
#include "platform/rpc/ServerMethodCommand.h"

#include "ServerSuite.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kDemoPassword = QStringLiteral("demo123");

// A name the server has not seen carries no account set and no operator, so a test that uses one
// starts logged out whatever ran before it.
QString newUserName() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

QJsonArray texts(const QStringList &items) { return QJsonArray::fromStringList(items); }

// The page stands before the condition in the request, though the parameters take it last so that
// it can be left out. Mode 0 reads rows, 1 reads one page and 2 is used for counting; the mode and
// the page travel as texts.
QJsonArray dataSetRequest(const QString &mode, const QString &from, const QString &fields, const QString &order,
                          const QString &where = QString(), const QString &page = QStringLiteral("1"))
{
    return texts({mode, from, fields, order, page, where});
}

// Builds the exact bytes expected on the wire. The comparison is bytewise, so the compact form
// matters: indentation or a blank would make it fail.
QByteArray body(const QJsonArray &params)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), params}}).toJson(QJsonDocument::Compact);
}

// Runs f and hands back the error it raises, so that a test can compare kind and message. If
// nothing is raised, a marker text comes back with kind Protocol, which matches none of the
// callers' expectations; exceptions of other types pass through.
template <typename F>
rpc::RpcError errorOf(F &&f)
{
    try {
        f();
    } catch (const rpc::RpcError &e) {
        return e;
    }
    return rpc::RpcError(rpc::RpcError::Kind::Protocol, QStringLiteral("<no error>"));
}

class ServerProxyTest : public ServerSuite
{
protected:
    void SetUp() override { connectAs(newUserName()); }

    // The old proxy goes first because it holds a plain pointer to the connection, and assigning
    // conn destroys that connection. The new proxy is built once the connection is open.
    void connectAs(const QString &userName)
    {
        proxy.reset();
        conn = std::make_unique<rpc::Connection>();
        conn->setParams({userName, QStringLiteral("PC[<test> <linux> <26.0.6498.35721(Build2017101601)>]"),
                         server->host(), server->port()});
        conn->open();
        proxy = std::make_unique<ServerProxy>(conn.get());
    }

    // Chooses the demo account set and logs the administrator (staffid 1) in.
    void logIn(int staffId = 1)
    {
        // An ASSERT in a helper ends only the helper, so after a failed login the test runs on and
        // reports further failures.
        ASSERT_EQ(proxy->XT_LoginAccout(1).value(), QJsonArray{QString()});
        const QString id = QString::number(staffId);
        const QJsonArray reply = proxy->XT_LoginUser(
            texts({QStringLiteral("1"), id, id, kDemoPassword, QStringLiteral("1"), conn->params().User_Name})).value();
        // A login reports success as "0" with any error text in element 1, unlike the write
        // methods, where an empty element 0 means success.
        ASSERT_EQ(reply.at(0).toString(), QStringLiteral("0")) << reply.at(1).toString().toStdString();
    }

    std::unique_ptr<rpc::Connection> conn;
    std::unique_ptr<ServerProxy> proxy;
};


} // namespace

// Each case calls a method, compares the request bytes, checks the reply and then finds the same
// reply in the proxy's command slot. The cases run in table order, which matters: the insert
// creates the department that the update changes and the delete removes.
TEST_F(ServerProxyTest, MethodsSendTheirInputsInOrderAndAnswerTheirElements)
{
    logIn();
    using Check = std::function<void(const QJsonValue &)>;
    auto elements = [](QStringList expected) {
        return Check([expected](const QJsonValue &v) { EXPECT_EQ(v.toArray(), QJsonArray::fromStringList(expected)); });
    };
    // For writes the text in element 0 decides: empty is success, otherwise it is the reason for
    // the refusal.
    auto firstEmpty = Check([](const QJsonValue &v) {
        ASSERT_TRUE(v.isArray());
        EXPECT_EQ(v.toArray().at(0).toString(), QString());
    });
    auto numeric = Check([](const QJsonValue &v) {
        bool ok = false;
        v.toArray().at(0).toString().toInt(&ok);
        EXPECT_TRUE(ok) << QJsonDocument(v.toArray()).toJson().toStdString();
    });
    // The expected answer, 4 and 400, is pages and rows: 400 companies at 100 a page make 4 pages.
    const QJsonArray countsRequest = dataSetRequest(QStringLiteral("2"), QStringLiteral("v_aa_company a"),
                                                    QStringLiteral("*"), QStringLiteral("companyid"));
    // The elements are table, columns, values, duplicate condition, the noun for the message and
    // the id column. Values are SQL literals, so a quote inside one is doubled: 'it''s' stores
    // it's.
    const QJsonArray insertRequest =
        texts({QStringLiteral("aa_department"), QStringLiteral("name,remark"), QStringLiteral("'往返部','it''s'"),
               QStringLiteral("name='往返部'"), QStringLiteral("部门"), QStringLiteral("departmentid")});
    // The duplicate condition departmentid<0 is one that no row meets, so it finds nothing and the
    // update goes through.
    const QJsonArray updateRequest =
        texts({QStringLiteral("aa_department"), QStringLiteral("remark='x'"), QStringLiteral("name='往返部'"),
               QStringLiteral("departmentid<0"), QStringLiteral("name='往返部'")});
    const QJsonArray deleteRequest = texts({QStringLiteral("aa_department"), QStringLiteral("name='往返部'")});

    const struct {
        const char *method;
        // Wrapped in a function so that the call is made inside the loop and not while the table
        // is built; lastRequestBody() would otherwise show the last call for each case.
        std::function<QJsonValue()> invoke;
        QJsonArray wire;   // the _parameters the call must send
        Check reply;
    } cases[] = {
        {"EchoString", [&] { return QJsonValue(proxy->EchoString(QStringLiteral("it's 水费")).value()); },
         {QStringLiteral("it's 水费")},
         [](const QJsonValue &v) { EXPECT_EQ(v.toString(), QStringLiteral("it's 水费")); }},
        {"XT_CheckSrvState", [&] { return QJsonValue(proxy->XT_CheckSrvState(QString()).value()); }, {QString()},
         [](const QJsonValue &v) {
             const QJsonArray a = v.toArray();
             ASSERT_GE(a.size(), 3);
             EXPECT_EQ(a.at(0).toString(), QStringLiteral("1"));
             EXPECT_EQ(a.at(1).toString(), QStringLiteral("1"));
             EXPECT_EQ(a.at(2).toString(), QStringLiteral("2017101601"));
         }},
        {"XT_LoginAccout", [&] { return QJsonValue(proxy->XT_LoginAccout(1).value()); }, {1}, elements({QString()})},
        {"AA_GetRowsPages", [&] { return QJsonValue(proxy->AA_GetRowsPages(countsRequest).value()); }, {countsRequest},
         elements({QStringLiteral("4"), QStringLiteral("400")})},
        {"AA_Insert1", [&] { return QJsonValue(proxy->AA_Insert1(insertRequest).value()); }, {insertRequest},
         [](const QJsonValue &v) {
             EXPECT_EQ(v.toArray().at(0).toString(), QString());
             EXPECT_GT(v.toArray().at(1).toString().toInt(), 0);
         }},
        {"AA_Update1", [&] { return QJsonValue(proxy->AA_Update1(updateRequest).value()); }, {updateRequest}, firstEmpty},
        {"AA_Delete1", [&] { return QJsonValue(proxy->AA_Delete1(deleteRequest).value()); }, {deleteRequest}, firstEmpty},
        {"XT_Warndata", [&] { return QJsonValue(proxy->XT_Warndata().value()); }, {}, numeric},
        {"XT_GetUserInfo", [&] { return QJsonValue(proxy->XT_GetUserInfo().value()); }, {},
         [](const QJsonValue &v) { EXPECT_TRUE(v.isArray()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        const QJsonValue reply = c.invoke();
        EXPECT_EQ(conn->lastRequestBody(), body(c.wire));
        c.reply(reply);
        ASSERT_NE(proxy->command(QString::fromLatin1(c.method)), nullptr);
        EXPECT_EQ(proxy->command(QString::fromLatin1(c.method))->result(), reply);
    }
}

TEST_F(ServerProxyTest, DataSetsArriveWithTheirColumnsTypesAndTexts)
{
    logIn();
    ASSERT_EQ(proxy->AA_Insert1(texts({QStringLiteral("aa_company"), QStringLiteral("tablecode,name,s_price1,nextdate"),
                                       QStringLiteral("'KH-Q','O''Neil','12.50','2024-03-05'"),
                                       QStringLiteral("tablecode='KH-Q'"), QStringLiteral("客户户号"),
                                       QStringLiteral("companyid")})).value()
                  .at(0)
                  .toString(),
              QString());

    // tablecode is asked for twice, and the second one must arrive as tablecode_1 so that column
    // names stay distinct. The doubled quote in the condition finds the name O'Neil.
    const rpc::DataSet one = proxy->AA_GetDataSet(
        dataSetRequest(QStringLiteral("0"), QStringLiteral("v_aa_company a"),
                       QStringLiteral("companyid,tablecode,name,s_price1,nextdate,tablecode"),
                       QStringLiteral("companyid asc"), QStringLiteral("name='O''Neil'"))).value();
    ASSERT_EQ(one.recordCount(), 1);
    const struct {
        const char *name;
        int type;
    } columns[] = {{"companyid", rpc::ftInt32}, {"tablecode", rpc::ftWideString}, {"name", rpc::ftWideString},
                   {"s_price1", rpc::ftBcd},    {"nextdate", rpc::ftDate},        {"tablecode_1", rpc::ftWideString}};
    ASSERT_EQ(one.fieldCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(one.columns()[i].name, QString::fromLatin1(columns[i].name)) << i;
        EXPECT_EQ(one.columns()[i].type, columns[i].type) << i;
    }
    EXPECT_EQ(one.text(QStringLiteral("name")), QStringLiteral("O'Neil"));
    EXPECT_EQ(one.number(QStringLiteral("s_price1")), 12.5);
    EXPECT_EQ(one.text(QStringLiteral("nextdate")), QStringLiteral("2024-03-05"));
    EXPECT_EQ(one.value(0, 5).toString(), QStringLiteral("KH-Q"));

    // An empty WHERE reads every row; mode 1 one page of the account set's page size.
    const rpc::DataSet all = proxy->AA_GetDataSet(dataSetRequest(QStringLiteral("0"), QStringLiteral("aa_company a"),
                                                                 QStringLiteral("companyid"), QStringLiteral("companyid"))).value();
    EXPECT_EQ(all.recordCount(), 401);
    const rpc::DataSet page = proxy->AA_GetDataSet(dataSetRequest(QStringLiteral("1"), QStringLiteral("aa_company a"),
                                                                  QStringLiteral("companyid"), QStringLiteral("companyid"),
                                                                  QString(), QStringLiteral("5"))).value();
    // At 100 rows a page, pages 1 to 4 hold rows 1 to 400 and page 5 holds row 401 alone, which is
    // index 400 in the full read. Both reads are ordered by companyid, or the two rows could
    // differ.
    ASSERT_EQ(page.recordCount(), 1);
    EXPECT_EQ(page.eof(), false);   // positioned on its first row
    EXPECT_EQ(page.integer(QStringLiteral("companyid")), all.value(400, 0).toInt());

    const rpc::DataSet sets = proxy->XT_GetAccout().value();
    EXPECT_GE(sets.indexOf(QStringLiteral("accountname")), 0);
    ASSERT_EQ(sets.recordCount(), 1);
    EXPECT_EQ(sets.integer(QStringLiteral("sysinfoid")), 1);

    proxy->AA_Delete1(texts({QStringLiteral("aa_company"), QStringLiteral("tablecode='KH-Q'")})).value();
}

TEST_F(ServerProxyTest, DuplicateWhereRefusesTheWrite)
{
    logIn();
    // The fourth element is the condition that refuses the insert when a row already meets it, and
    // the fifth supplies the noun at the start of the message 部门【重复部】已存在！.
    const QJsonArray insert = texts({QStringLiteral("aa_department"), QStringLiteral("name"), QStringLiteral("'重复部'"),
                                     QStringLiteral("name='重复部'"), QStringLiteral("部门"),
                                     QStringLiteral("departmentid")});
    ASSERT_EQ(proxy->AA_Insert1(insert).value().at(0).toString(), QString());
    EXPECT_EQ(proxy->AA_Insert1(insert).value().at(0).toString(), QStringLiteral("部门【重复部】已存在！"));
    // A row may not take another row's name either.
    const QJsonArray update = texts({QStringLiteral("aa_department"), QStringLiteral("name='重复部'"),
                                     QStringLiteral("name='营业厅'"), QStringLiteral("name='重复部'"),
                                     QStringLiteral("name='营业厅'")});
    EXPECT_FALSE(proxy->AA_Update1(update).value().at(0).toString().isEmpty());
    const rpc::DataSet rows = proxy->AA_GetDataSet(dataSetRequest(QStringLiteral("0"), QStringLiteral("aa_department"),
                                                                  QStringLiteral("name"), QStringLiteral("name"),
                                                                  QStringLiteral("name='重复部'"))).value();
    EXPECT_EQ(rows.recordCount(), 1);
    proxy->AA_Delete1(texts({QStringLiteral("aa_department"), QStringLiteral("name='重复部'")})).value();
}

TEST_F(ServerProxyTest, ProviderRowsFillTheClientDataSet)
{
    logIn();
    // Reading through the provider takes two steps: AA_GetPackData has the server prepare the
    // rows, then open() fetches them by the provider name MyDSP. The second request carries no
    // query, so it returns whatever was prepared last.
    proxy->AA_GetPackData(dataSetRequest(QStringLiteral("0"), QStringLiteral("aa_department"),
                                         QStringLiteral("departmentid,name"), QStringLiteral("departmentid"))).value();
    rpc::ClientDataSet cds;
    cds.open(*conn);
    ASSERT_GT(cds.recordCount(), 0);
    EXPECT_EQ(cds.columns()[1].name, QStringLiteral("name"));
    EXPECT_EQ(conn->lastRequestBody(), QByteArray(R"({"_parameters":["MyDSP"]})"));

    // Each preparing call replaces the remembered rows.
    proxy->AA_GetPackData(dataSetRequest(QStringLiteral("0"), QStringLiteral("aa_department"), QStringLiteral("name"),
                                         QStringLiteral("name"), QStringLiteral("1=0"))).value();
    cds.open(*conn);
    // The condition 1=0 matches no row, yet the column layout arrives: no records but one field,
    // in place of the earlier two.
    EXPECT_EQ(cds.recordCount(), 0);
    EXPECT_EQ(cds.fieldCount(), 1);
}

TEST_F(ServerProxyTest, ServerFailuresAnswerAsErrorsWithTheServersText)
{
    // Before a login only the login window's reads are allowed.
    const rpc::Result<QJsonArray> refused = proxy->AA_GetRowsPages(
        dataSetRequest(QStringLiteral("2"), QStringLiteral("v_ss_sale a"), QStringLiteral("*"), QStringLiteral("saleid")));
    // The call itself does not throw; the failure sits in the Result until value() is called.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), rpc::RpcError::Kind::Server);
    EXPECT_TRUE(refused.message().contains(QStringLiteral("请先登录"))) << refused.message().toStdString();
    EXPECT_TRUE(proxy->command(QStringLiteral("AA_GetRowsPages"))->result().isNull());
    // value() of a failed result raises the same error.
    EXPECT_EQ(errorOf([&] { (void)refused.value(); }).message(), refused.message());

    logIn();
    const rpc::Result<rpc::DataSet> bad = proxy->AA_GetDataSet(
        dataSetRequest(QStringLiteral("0"), QStringLiteral("no_such_table"), QStringLiteral("*"), QStringLiteral("1")));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), rpc::RpcError::Kind::Server);
    EXPECT_FALSE(bad.message().isEmpty());

    // A failed provider read leaves the dataset closed, whatever it held.
    rpc::ClientDataSet cds;
    // Opened with good rows first, so that the failure afterwards has an active dataset to close.
    ASSERT_TRUE(proxy->openPackData(dataSetRequest(QStringLiteral("0"), QStringLiteral("aa_department"),
                                                   QStringLiteral("name"), QStringLiteral("name")), cds));
    EXPECT_TRUE(cds.active());
    const rpc::Result<void> failed = proxy->openPackData(
        dataSetRequest(QStringLiteral("0"), QStringLiteral("no_such_table"), QStringLiteral("*"), QStringLiteral("1")), cds);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.message().isEmpty());
    EXPECT_FALSE(cds.active());
}

TEST_F(ServerProxyTest, EachOperationPreparesItsCommandOncePerProxy)
{
    EXPECT_EQ(proxy->command(QStringLiteral("EchoString")), nullptr);
    EXPECT_EQ(proxy->prepareCount(QStringLiteral("EchoString")), 0);
    for (int i = 0; i < 3; ++i)
        proxy->EchoString(QString()).value();
    proxy->XT_CheckSrvState(QString()).value();
    EXPECT_EQ(proxy->prepareCount(QStringLiteral("EchoString")), 1);
    EXPECT_EQ(proxy->prepareCount(QStringLiteral("XT_CheckSrvState")), 1);
    const rpc::ServerMethodCommand *echo = proxy->command(QStringLiteral("EchoString"));
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->commandType(), QStringLiteral("DataSnap.ServerMethod"));
    EXPECT_EQ(echo->text(), QStringLiteral("TServerMethods1.EchoString"));
    // Slots without an operation stay empty.
    EXPECT_EQ(proxy->command(QStringLiteral("ReverseString")), nullptr);

    // A new proxy on the same connection starts with empty slots.
    ServerProxy second(conn.get());
    // Prepared commands belong to the proxy and not to the connection, so the first proxy's
    // command does not count here.
    EXPECT_EQ(second.prepareCount(QStringLiteral("EchoString")), 0);
    second.EchoString(QString()).value();
    EXPECT_EQ(second.prepareCount(QStringLiteral("EchoString")), 1);
}

TEST(ServerProxy, SlotsFollowTheServersDeclarationOrder)
{
    const auto &names = ServerProxy::methodNames();
    EXPECT_STREQ(names[0], "DSServerModuleCreate");
    EXPECT_STREQ(names[2], "EchoString");
    EXPECT_STREQ(names[5], "AA_GetDataSet");
    EXPECT_STREQ(names[15], "XT_GetAccout");
    EXPECT_STREQ(names[21], "XT_TestLink");
    EXPECT_STREQ(names[28], "AA_BigFld");
    EXPECT_STREQ(names[30], "XT_BakMyData");
}

TEST(ServerProxy, WithoutAConnectionEveryCallAnswersTheNoConnectionError)
{
    ServerProxy proxy(nullptr);
    EXPECT_FALSE(proxy.isConnected());
    rpc::ClientDataSet cds;
    // Opened on an empty dataset, so that finding it inactive later shows that openPackData closed
    // it even without a connection.
    cds.open(rpc::DataSet());
    const QString notConnected = QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened.");
    const std::vector<std::pair<const char *, QString>> calls{
        {"EchoString", proxy.EchoString(QString()).message()},
        {"AA_GetDataSet", proxy.AA_GetDataSet(QJsonArray{}).message()},
        {"AA_Update1", proxy.AA_Update1(QJsonArray{}).message()},
        {"PR_Print", proxy.PR_Print(QJsonArray{}).message()},
        {"XT_GetAccout", proxy.XT_GetAccout().message()},
        {"openPackData", proxy.openPackData(QJsonArray{}, cds).message()},
    };
    for (const auto &[name, message] : calls)
        EXPECT_EQ(message, notConnected) << name;
    EXPECT_FALSE(cds.active());
    EXPECT_EQ(proxy.AA_Delete1(QJsonArray{}).error().kind(), rpc::RpcError::Kind::NotConnected);
    EXPECT_TRUE(proxy.AA_Delete1(QJsonArray{}).error().linkLost());
    EXPECT_EQ(proxy.command(QStringLiteral("AA_Delete1")), nullptr);   // nothing was prepared
}

TEST_F(ServerProxyTest, SameUserNameKeepsItsAccountSetAndOperatorAcrossReconnects)
{
    logIn();
    // Copied out before connectAs, which destroys the connection that holds it.
    const QString user = conn->params().User_Name;
    const QJsonArray counts = dataSetRequest(QStringLiteral("2"), QStringLiteral("aa_department"), QStringLiteral("*"),
                                             QStringLiteral("departmentid"));
    conn->close();
    connectAs(user);
    // No logIn ran on this connection, so an answer with two elements, pages and rows, means the
    // server recognised the name.
    EXPECT_EQ(proxy->AA_GetRowsPages(counts).value().size(), 2);

    connectAs(newUserName());
    EXPECT_EQ(errorOf([&] { proxy->AA_GetRowsPages(counts).value(); }).kind(), rpc::RpcError::Kind::Server);
}

TEST(ServerProxyRestart, AnOldSessionAfterARestartIsAClosedLink)
{
    // A server of its own, since the restart and the stop would pull it away from other tests.
    ServerHarness server;
    server.start();
    rpc::Connection conn;
    conn.setParams({newUserName(), QStringLiteral("PC[x]"), server.host(), server.port()});
    conn.open();
    ServerProxy proxy(&conn);
    proxy.EchoString(QString()).value();
    server.restart();
    // The proxy's first call worked, so its session dates from before the restart. The server no
    // longer knows it, and the client must see a closed link and not an ordinary server error.
    const rpc::RpcError e = errorOf([&] { proxy.EchoString(QString()).value(); });
    EXPECT_EQ(e.message(), QStringLiteral("Connection Closed Gracefully."));
    EXPECT_TRUE(e.linkLost());
    server.stop();
    EXPECT_EQ(errorOf([&] { conn.open(); }).message(), QStringLiteral("Socket Error # 10061\r\nConnection refused."));
}
