// A customer saved without 助记码, by the import or by any other write that
// leaves it empty, gets the initials of his name in the same write, as the
// customer editor gives them, so bill entry finds him by typing them. A
// code the write gives is kept.

#include "OfficeClient.h"
#include "ServerSuite.h"

namespace {

using namespace office;

class CustomerNameCodesTest : public ServerSuite
{
protected:
    void SetUp() override { client = login(*server); }

    QString code(const QString &tablecode)
    {
        return column(*client, "aa_company", "namecode", QStringLiteral("tablecode='%1'").arg(tablecode)).value(0);
    }
    qint64 companyId(const QString &tablecode)
    {
        return column(*client, "aa_company", "companyid", QStringLiteral("tablecode='%1'").arg(tablecode)).value(0).toLongLong();
    }
    QString import(const QStringList &keys, const QStringList &cells)
    {
        const auto r = client->call(QStringLiteral("AA_InputData"),
                                    {texts({"1", QString::number(keys.size()), "2", "1"}), texts(keys), texts(cells)});
        return r.ok() ? r.text(0) : QStringLiteral("failed: ") + r.error();
    }

    std::unique_ptr<RpcTestClient> client;
};

TEST_F(CustomerNameCodesTest, AnImportedCustomerIsFoundByHisInitials)
{
    ASSERT_EQ(import({"*客户户号", "*户名", "地址"}, {"KH9002", "杨磊", "幸福路1号"}), "");
    EXPECT_EQ(code("KH9002"), "YL");
    // What bill entry asks for when the operator types "yl" into 客户户号.
    EXPECT_TRUE(column(*client, "aa_company", "tablecode", "tablecode like '%yl%' or name like '%yl%' or namecode like '%yl%'",
                       "tablecode asc")
                    .contains("KH9002"));

    // A re-import of him, and of a customer whose code was emptied since,
    // leaves each with the initials of his name.
    EXPECT_EQ(updateCustomer(*client, companyId("KH9002"), "namecode=''", "companyid<0"), "");
    ASSERT_EQ(import({"*客户户号", "*户名"}, {"KH9002", "杨磊"}), "");
    EXPECT_EQ(code("KH9002"), "YL");
}

TEST_F(CustomerNameCodesTest, EveryWriteThatLeavesTheCodeEmptyFillsIt)
{
    // The editor's insert and the generic one, with no code, an empty one
    // and blanks; a code given stays as given.
    const struct {
        const char *method, *code, *columns, *values, *namecode;
    } inserts[] = {
        {"AA_Insert2", "NC01", "tablecode,name", "'NC01','王小二'", "WXE"},
        {"AA_Insert2", "NC02", "tablecode,name,namecode", "'NC02','李 四','  '", "L S"},
        {"AA_Insert1", "NC03", "tablecode,name,namecode", "'NC03','张三',''", "ZS"},
        {"AA_Insert1", "NC04", "tablecode,name,namecode", "'NC04','张三','zhang'", "zhang"},
        {"AA_Insert1", "NC05", "tablecode,name", "'NC05',''", ""},
    };
    for (const auto &c : inserts) {
        const QString method = QString::fromLatin1(c.method);
        QStringList request{"aa_company", QString::fromLatin1(c.columns), QString::fromUtf8(c.values),
                            QStringLiteral("tablecode='%1'").arg(QLatin1String(c.code)), "客户户号", "companyid"};
        if (method == QLatin1String("AA_Insert2"))
            request << "0" << "1" << "1";
        const auto r = client->callTexts(method, request);
        ASSERT_TRUE(r.ok() && r.text(0).isEmpty()) << c.code << " " << r.text(0).toStdString();
        EXPECT_EQ(code(QString::fromLatin1(c.code)), QString::fromUtf8(c.namecode)) << c.code;
    }

    // An update that empties the code; one that renames a customer who has a code.
    EXPECT_EQ(updateCustomer(*client, companyId("NC04"), "namecode=null", "companyid<0"), "");
    EXPECT_EQ(code("NC04"), "ZS");
    EXPECT_EQ(updateCustomer(*client, companyId("NC01"), "name='赵六'", "companyid<0"), "");
    EXPECT_EQ(code("NC01"), "WXE");
    EXPECT_EQ(updateCustomer(*client, companyId("NC05"), "name='钱七'", "companyid<0"), "");
    EXPECT_EQ(code("NC05"), "QQ");
}

} // namespace
