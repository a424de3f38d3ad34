// A customer's current meter readings follow his latest bill that stands,
// against the stand-in over loopback: a saved, modified, imported, voided,
// un-voided or deleted bill moves them, an audit or a bill entered late
// does not, and two operators saving for one customer side by side leave
// the readings of the latest bill.

#include "OfficeClient.h"
#include "ServerSuite.h"

#include <future>
#include <vector>

namespace {

using namespace office;

class MeterReadingsTest : public ServerSuite
{
protected:
    void SetUp() override { client = login(*server); }

    // s_curqty1, s_curqty2, s_curqty3 of the customer.
    QStringList readings(const QString &code)
    {
        QStringList out;
        for (int n = 1; n <= 3; ++n)
            out << column(*client, "aa_company", QStringLiteral("s_curqty%1").arg(n),
                          QStringLiteral("tablecode='%1'").arg(code))
                       .value(0);
        return out;
    }
    QStringList lineIds(qint64 saleId)
    {
        return column(*client, "ss_saledetail", "saledetailid", QStringLiteral("saleid=%1").arg(saleId),
                      "saledetailid");
    }

    std::unique_ptr<RpcTestClient> client;
};

TEST_F(MeterReadingsTest, TheReadingsFollowTheLatestBillThatStands)
{
    addCustomer(*client, "MR01", "2058,50,7");

    save(*client, newBill("MR01", "2024-03-01", {{"水费1", 2058, 2070}}));
    EXPECT_EQ(readings("MR01"), QStringList({"2070", "50", "7"})) << "a fee without a line keeps its reading";

    const qint64 second = save(*client, newBill("MR01", "2024-04-01", {{"水费1", 2070, 2081}, {"水费2", 50, 61}}));
    EXPECT_EQ(readings("MR01"), QStringList({"2081", "61", "7"}));

    // An old paper receipt entered late is no later reading.
    save(*client, newBill("MR01", "2024-02-01", {{"水费1", 2040, 2058}}));
    EXPECT_EQ(readings("MR01"), QStringList({"2081", "61", "7"}));

    // The reading corrected on the latest bill.
    save(*client, modifiedBill(second, "remark='抄错'", lineIds(second), {{"水费1", 2070, 2090}, {"水费2", 50, 61}}));
    EXPECT_EQ(readings("MR01"), QStringList({"2090", "61", "7"}));

    // Voided, the latest is the first bill again; 水费2, which it does not
    // bill, goes back to where the voided bill started it.
    EXPECT_EQ(billAction(*client, "1", "1", second), "");
    EXPECT_EQ(readings("MR01"), QStringList({"2070", "50", "7"}));
    EXPECT_EQ(billAction(*client, "2", "1", second), "");
    EXPECT_EQ(readings("MR01"), QStringList({"2090", "61", "7"}));

    // A pending bill deleted gives its readings back.
    const qint64 third = save(*client, newBill("MR01", "2024-05-01", {{"水费1", 2090, 2100}, {"水费3", 7, 9}}));
    EXPECT_EQ(readings("MR01"), QStringList({"2100", "61", "9"}));
    EXPECT_EQ(billAction(*client, "0", "0", third), "");
    EXPECT_EQ(readings("MR01"), QStringList({"2090", "61", "7"}));

    // An audit changes no bill's place: a reading set by hand since (a new
    // meter) stays.
    EXPECT_EQ(updateCustomer(*client,
                             column(*client, "aa_company", "companyid", "tablecode='MR01'").value(0).toLongLong(),
                             "s_curqty1=0", "companyid<0"),
              "");
    EXPECT_EQ(billAction(*client, "1", "0", second), "");
    EXPECT_EQ(readings("MR01"), QStringList({"0", "61", "7"}));

    // A bill dated back behind another is no longer the latest.
    const qint64 fourth = save(*client, newBill("MR01", "2024-06-01", {{"水费1", 0, 15}}));
    EXPECT_EQ(readings("MR01"), QStringList({"15", "61", "7"}));
    save(*client, modifiedBill(fourth, "billdate='2024-01-01'", lineIds(fourth), {{"水费1", 0, 15}}));
    EXPECT_EQ(readings("MR01"), QStringList({"2090", "61", "7"}));
}

// The last bill of a customer voided or deleted: the readings go back to
// where it started. A bill moved to another customer moves the readings of both.
TEST_F(MeterReadingsTest, WithoutABillLeftTheReadingsGoBackToWhereTheLastStarted)
{
    addCustomer(*client, "MR02", "300,0,0");
    addCustomer(*client, "MR03", "900,0,0");
    const qint64 bill = save(*client, newBill("MR02", "2024-03-01", {{"水费1", 300, 312}}));
    EXPECT_EQ(readings("MR02").value(0), "312");
    EXPECT_EQ(billAction(*client, "1", "1", bill), "");
    EXPECT_EQ(readings("MR02").value(0), "300");
    EXPECT_EQ(billAction(*client, "2", "1", bill), "");
    EXPECT_EQ(readings("MR02").value(0), "312");

    save(*client, modifiedBill(bill, "companyno='MR03'", lineIds(bill), {{"水费1", 900, 930}}));
    EXPECT_EQ(readings("MR02").value(0), "300");
    EXPECT_EQ(readings("MR03").value(0), "930");
    EXPECT_EQ(billAction(*client, "0", "0", bill), "");
    EXPECT_EQ(readings("MR03").value(0), "900");
}

// The bill import sends one new bill per sheet bill, with its own header
// columns and numbers: its readings count as bill entry's do.
TEST_F(MeterReadingsTest, AnImportedBillMovesTheReadings)
{
    addCustomer(*client, "MR04", "10,20,0");
    const QJsonArray bill = importedBill("MR04", "2024-07-01", {{"水费1", 10, 18}, {"水费2", 20, 26}});
    save(*client, bill);
    EXPECT_EQ(readings("MR04"), QStringList({"18", "26", "0"}));
}

// Two operators saving bills for one customer at once, each on his own
// days: whatever the order of the saves, the readings are those of the
// bill of the latest day.
TEST_F(MeterReadingsTest, OperatorsSavingSideBySideLeaveTheLatestBillsReadings)
{
    addCustomer(*client, "MR05", "1000,0,0");
    constexpr int kEach = 12;
    std::vector<std::future<void>> operators;
    for (int who = 0; who < 2; ++who) {
        operators.push_back(std::async(std::launch::async, [who] {
            auto c = login(*server);
            for (int i = 0; i < kEach; ++i) {
                const int day = 1 + 2 * i + who;   // one takes the odd days, the other the even ones
                save(*c, newBill("MR05", QStringLiteral("2024-08-%1").arg(day, 2, 10, QLatin1Char('0')),
                                 {{"水费1", 1000.0 + day - 1, 1000.0 + day}}));
            }
        }));
    }
    for (auto &o : operators)
        o.get();
    EXPECT_EQ(readings("MR05").value(0), QString::number(1000 + 2 * kEach));
}

// The demo's customers start where their latest bill that stands ended.
TEST_F(MeterReadingsTest, DemoReadingsAgreeWithTheDemoBills)
{
    const QStringList codes = column(*client, "aa_company", "tablecode", "tablecode like 'KH%'", "tablecode");
    ASSERT_GE(codes.size(), 100);
    int billed = 0;
    for (const QString &code : codes.mid(0, 60)) {
        const QString latest =
            column(*client, "ss_sale", "saleid", QStringLiteral("companyno='%1' and billstate<>2").arg(code),
                   "billdate desc, saleid desc")
                .value(0);
        if (latest.isEmpty())
            continue;
        ++billed;
        for (int n = 1; n <= 2; ++n) {
            const QString cur = column(*client, "ss_saledetail", "curqty",
                                       QStringLiteral("saleid=%1 and defaultname='水费%2'").arg(latest).arg(n))
                                    .value(0);
            EXPECT_EQ(readings(code).value(n - 1), cur) << code.toStdString() << " 水费" << n;
        }
    }
    EXPECT_GT(billed, 10);
}

}   // namespace
