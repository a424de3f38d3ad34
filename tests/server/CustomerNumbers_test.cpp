// A customer who has bills keeps his number, against the stand-in over
// loopback: the editor's change of 客户户号 is refused naming him, his bills
// stay his and he still cannot be deleted; without bills the number changes.

#include "OfficeClient.h"
#include "ServerSuite.h"

namespace {

using namespace office;

class CustomerNumbersTest : public ServerSuite
{
protected:
    void SetUp() override { client = login(*server); }
    QStringList codeOf(qint64 companyId)
    {
        return column(*client, "aa_company", "tablecode", QStringLiteral("companyid=%1").arg(companyId));
    }
    int billsOf(const QString &code)
    {
        return int(column(*client, "ss_sale", "saleid", QStringLiteral("companyno='%1'").arg(code)).size());
    }
    std::unique_ptr<RpcTestClient> client;
};

TEST_F(CustomerNumbersTest, ACustomerWithBillsKeepsHisNumber)
{
    const qint64 billed = addCustomer(*client, "CN01", "0,0,0");
    save(*client, newBill("CN01", "2024-03-01", {{"水费1", 0, 5}}));
    save(*client, newBill("CN01", "2024-04-01", {{"水费1", 5, 9}}));

    const struct {
        const char *what, *assignments, *duplicateWhere;
    } renumberings[] = {
        {"as the editor sends it", "tablecode='CN09'", "tablecode='CN09'"},
        {"with other fields", "name='新户名',tablecode='CN09',remark='x'", "tablecode='CN09'"},
        {"without the duplicate test", "tablecode='CN09'", "companyid<0"},
        {"by an expression", "tablecode=tablecode||'A'", "companyid<0"},
        {"to nothing", "tablecode=NULL", "companyid<0"},
    };
    for (const auto &r : renumberings) {
        EXPECT_EQ(
            updateCustomer(*client, billed, QString::fromUtf8(r.assignments), QString::fromUtf8(r.duplicateWhere)),
            QStringLiteral("该客户【CN01】已有单据，不能修改客户户号！"))
            << r.what;
        EXPECT_EQ(codeOf(billed), QStringList{"CN01"}) << r.what;
    }
    EXPECT_EQ(billsOf("CN01"), 2);
    EXPECT_EQ(billsOf("CN09"), 0);
    EXPECT_EQ(column(*client, "aa_company", "name", QStringLiteral("companyid=%1").arg(billed)), QStringList{"户CN01"})
        << "a refused change is refused whole";

    // What else the editor changes is his to change.
    EXPECT_EQ(updateCustomer(*client, billed, "name='改名',tablecode='CN01'", "companyid<0"), "");
    EXPECT_EQ(column(*client, "aa_company", "name", QStringLiteral("companyid=%1").arg(billed)), QStringList{"改名"});
    // And he still cannot be deleted.
    const auto removed =
        client->callTexts(QStringLiteral("AA_Delete1"), {"aa_company", QStringLiteral("companyid=%1").arg(billed)});
    EXPECT_EQ(removed.text(0), QStringLiteral("该客户【CN01】已有单据，不能删除！"));
}

TEST_F(CustomerNumbersTest, ACustomerWithoutBillsTakesANewNumber)
{
    const qint64 fresh = addCustomer(*client, "CN02", "0,0,0");
    EXPECT_EQ(updateCustomer(*client, fresh, "tablecode='CN03'", "tablecode='CN03'"), "");
    EXPECT_EQ(codeOf(fresh), QStringList{"CN03"});
    // A bill whose customer is gone, voided or not, still holds the number.
    const qint64 other = addCustomer(*client, "CN04", "0,0,0");
    const qint64 bill = save(*client, newBill("CN04", "2024-03-01", {{"水费1", 0, 5}}));
    EXPECT_EQ(billAction(*client, "1", "1", bill), "");
    EXPECT_EQ(updateCustomer(*client, other, "tablecode='CN05'", "tablecode='CN05'"),
              QStringLiteral("该客户【CN04】已有单据，不能修改客户户号！"));
}

}   // namespace
