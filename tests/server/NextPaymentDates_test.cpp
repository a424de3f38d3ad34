// A customer's next payment date follows his latest bill that stands, as
// his meter readings do, against the stand-in over loopback: a saved,
// modified, imported, voided, un-voided or deleted bill moves it, an audit,
// a modification that keeps the day or an old receipt entered late do not,
// and with no bill of his left standing he has the date he had before bills
// moved it. Bills of one day rank by entry, whatever time of day one carries.

#include "NextPaymentDate.h"
#include "OfficeClient.h"
#include "ServerSuite.h"

#include <QDate>
#include <future>
#include <vector>

namespace {

using namespace office;

class NextPaymentDatesTest : public ServerSuite
{
protected:
    void SetUp() override { client = login(*server); }

    // A customer as the customer editor adds him, paying every `days` days
    // (固定天数) from a first next date (empty: none).
    void addCustomer(const QString &code, int days, const QString &next)
    {
        const QString date = next.isEmpty() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(next);
        const auto r = client->callTexts(
            QStringLiteral("AA_Insert2"),
            {"aa_company", "tablecode,name,namecode,chargetype,cycledays,nextdate,s_curqty1",
             QStringLiteral("'%1','户%1','H',0,%2,%3,0").arg(code).arg(days).arg(date), QStringLiteral("tablecode='%1'").arg(code),
             "客户户号", "companyid", "0", "1", "1"});
        ASSERT_TRUE(r.ok() && r.text(0).isEmpty()) << r.error().toStdString() << r.text(0).toStdString();
    }
    QString field(const QString &code, const QString &name)
    {
        return column(*client, "aa_company", name, QStringLiteral("tablecode='%1'").arg(code)).value(0);
    }
    QString next(const QString &code) { return field(code, QStringLiteral("nextdate")); }
    qint64 companyId(const QString &code) { return field(code, QStringLiteral("companyid")).toLongLong(); }
    QStringList lineIds(qint64 saleId)
    {
        return column(*client, "ss_saledetail", "saledetailid", QStringLiteral("saleid=%1").arg(saleId), "saledetailid");
    }
    // The modification bill entry sends with this set-list.
    void modify(qint64 saleId, const QString &assignments)
    {
        save(*client, modifiedBill(saleId, assignments, lineIds(saleId), {{"水费1", 0, 0}}));
    }
    // A bill of one 水费1 line read from `from` to `to`.
    qint64 bill(const QString &code, const QString &day, double from = 0, double to = 0)
    {
        return save(*client, newBill(code, day, {{"水费1", from, to}}));
    }

    std::unique_ptr<RpcTestClient> client;
};

TEST_F(NextPaymentDatesTest, TheDateFollowsTheLatestBillThatStands)
{
    addCustomer("ND01", 30, "2024-12-01");
    const qint64 first = bill("ND01", "2024-03-01");
    EXPECT_EQ(next("ND01"), "2024-03-31");
    const qint64 second = bill("ND01", "2024-04-10");
    EXPECT_EQ(next("ND01"), "2024-05-10");

    // Voided, the first bill is the latest again; un-voided, the second.
    EXPECT_EQ(billAction(*client, "1", "1", second), "");
    EXPECT_EQ(next("ND01"), "2024-03-31");
    EXPECT_EQ(billAction(*client, "2", "1", second), "");
    EXPECT_EQ(next("ND01"), "2024-05-10");

    // The latest bill's date moved.
    modify(second, "billdate='2024-04-20'");
    EXPECT_EQ(next("ND01"), "2024-05-20");

    // A date typed into 客户资料 stays through what leaves the latest bill
    // where it was: a modification that keeps its day, an audit, an old
    // paper receipt entered late, that receipt voided.
    EXPECT_EQ(updateCustomer(*client, companyId("ND01"), "nextdate='2024-06-30'", "companyid<0"), "");
    modify(second, "remark='改'");
    EXPECT_EQ(next("ND01"), "2024-06-30");
    EXPECT_EQ(billAction(*client, "1", "0", first), "");
    const qint64 receipt = bill("ND01", "2024-01-15");
    EXPECT_EQ(billAction(*client, "1", "1", receipt), "");
    EXPECT_EQ(next("ND01"), "2024-06-30");

    // Dated back behind the first bill, the second is no longer the latest.
    modify(second, "billdate='2024-02-01'");
    EXPECT_EQ(next("ND01"), "2024-03-31");
    // Deleted, the latest of all is still the first.
    EXPECT_EQ(billAction(*client, "0", "0", second), "");
    EXPECT_EQ(next("ND01"), "2024-03-31");
    // Voided, nothing stands: the date the operator typed.
    EXPECT_EQ(billAction(*client, "1", "1", first), "");
    EXPECT_EQ(next("ND01"), "2024-06-30");
}

// A bill moved to another customer moves both customers' dates.
TEST_F(NextPaymentDatesTest, ABillMovedToAnotherCustomerMovesBothDates)
{
    addCustomer("ND02", 10, "2024-09-09");
    addCustomer("ND03", 20, "");
    const qint64 moved = bill("ND02", "2024-05-01");
    EXPECT_EQ(next("ND02"), "2024-05-11");
    modify(moved, "companyno='ND03'");
    EXPECT_EQ(next("ND02"), "2024-09-09");
    EXPECT_EQ(next("ND03"), "2024-05-21");
    EXPECT_EQ(billAction(*client, "0", "0", moved), "");
    EXPECT_EQ(next("ND03"), "");
}

// With no bill of his left standing, each customer has the date he had
// before bills moved it, however it was written: by the customer editor,
// by the customer import, by hand since, or none.
TEST_F(NextPaymentDatesTest, WithoutABillLeftTheDateIsTheOneBeforeTheBills)
{
    addCustomer("ND10", 30, "2024-12-25");
    addCustomer("ND11", 30, "");
    addCustomer("ND12", 30, "2024-01-01");
    EXPECT_EQ(updateCustomer(*client, companyId("ND12"), "nextdate='2024-11-11'", "companyid<0"), "");
    // The customer import's request: the sheet row's mapped keys and cells.
    const auto r = client->call(QStringLiteral("AA_InputData"),
                                {texts({"1", "5", "2", "1"}), texts({"*客户户号", "*户名", "交费方式", "天数/日期", "下次交费"}),
                                 texts({"ND13", "导入户", "固定天数", "30", "2024-10-10"})});
    ASSERT_EQ(r.text(0), "") << r.error().toStdString();

    const struct {
        const char *code, *before;
    } customers[] = {{"ND10", "2024-12-25"}, {"ND11", ""}, {"ND12", "2024-11-11"}, {"ND13", "2024-10-10"}};
    for (const auto &c : customers) {
        const QString code = QString::fromLatin1(c.code);
        const qint64 only = bill(code, "2024-06-01");
        EXPECT_EQ(next(code), "2024-07-01") << c.code;
        EXPECT_EQ(billAction(*client, "1", "1", only), "") << c.code;
        EXPECT_EQ(next(code), QString::fromLatin1(c.before)) << c.code << " voided";
        EXPECT_EQ(billAction(*client, "2", "1", only), "") << c.code;
        EXPECT_EQ(next(code), "2024-07-01") << c.code << " un-voided";
        // Un-voided it is pending again, and may be deleted.
        EXPECT_EQ(billAction(*client, "0", "0", only), "") << c.code;
        EXPECT_EQ(next(code), QString::fromLatin1(c.before)) << c.code << " deleted";
    }
}

// The demo's customers were given their dates before the server kept them:
// the first bill that moves one keeps what it was.
TEST_F(NextPaymentDatesTest, ADemoCustomerGoesBackToHisOwnDate)
{
    const QStringList unbilled =
        column(*client, "aa_company", "tablecode",
               "nextdate is not null and chargetype=0 and cycledays>0 and tablecode not in (select companyno from ss_sale)",
               "tablecode");
    ASSERT_FALSE(unbilled.isEmpty());
    const QString code = unbilled.first();
    const QString own = next(code);
    const qint64 imported = save(*client, importedBill(code, "2024-06-01 09:15:00", {{"水费1", 0, 0}}));
    EXPECT_NE(next(code), own);
    EXPECT_EQ(billAction(*client, "1", "1", imported), "");
    EXPECT_EQ(next(code), own);

    // One with standing bills goes back to the date his latest gives.
    const QStringList billed = column(*client, "v_aa_company a", "tablecode",
                                      "chargetype=0 and cycledays>0 and newdate is not null", "tablecode");
    ASSERT_FALSE(billed.isEmpty());
    const QString other = billed.first();
    const QDate latest = QDate::fromString(
        column(*client, "v_aa_company a", "newdate", QStringLiteral("tablecode='%1'").arg(other)).value(0), Qt::ISODate);
    const double days = field(other, QStringLiteral("cycledays")).toDouble();
    const qint64 today = save(*client, importedBill(other, QDate::currentDate().toString(Qt::ISODate) + " 08:30:00", {}));
    EXPECT_EQ(billAction(*client, "1", "1", today), "");
    EXPECT_EQ(next(other), NextPaymentDate::after(latest, 0, days).toString(Qt::ISODate));
}

// An imported bill dated "<today> 08:30:00" and a bill entered after it
// that day, dated "<today>": the entered one is the latest. Its readings are
// the customer's, it moves the next date, and voiding the imported one
// changes neither.
TEST_F(NextPaymentDatesTest, ABillEnteredAfterAnImportedBillOfTheSameDayWins)
{
    addCustomer("ND20", 30, "");
    const QDate today = QDate::currentDate();
    const QString day = today.toString(Qt::ISODate);
    const qint64 imported = save(*client, importedBill("ND20", day + " 08:30:00", {{"水费1", 400, 500}}));
    EXPECT_EQ(field("ND20", "s_curqty1"), "500");
    EXPECT_EQ(next("ND20"), today.addDays(30).toString(Qt::ISODate));

    // Typed by hand in between, so that only the entered bill can move it.
    EXPECT_EQ(updateCustomer(*client, companyId("ND20"), "nextdate='2099-01-01'", "companyid<0"), "");
    bill("ND20", day, 500, 600);
    EXPECT_EQ(field("ND20", "s_curqty1"), "600");
    EXPECT_EQ(next("ND20"), today.addDays(30).toString(Qt::ISODate));
    EXPECT_EQ(column(*client, "v_aa_company a", "newdate", "tablecode='ND20'").value(0), day);

    EXPECT_EQ(billAction(*client, "1", "1", imported), "");
    EXPECT_EQ(field("ND20", "s_curqty1"), "600");
    EXPECT_EQ(updateCustomer(*client, companyId("ND20"), "nextdate='2099-01-01'", "companyid<0"), "");
    EXPECT_EQ(billAction(*client, "2", "1", imported), "");
    EXPECT_EQ(field("ND20", "s_curqty1"), "600") << "un-voided, the imported bill is still the earlier one";
    EXPECT_EQ(next("ND20"), "2099-01-01");
}

// One operator voids a customer's September bills, latest first, while
// another enters his August receipts, latest first: whatever the
// interleaving, the customer ends with the readings and the next date of
// the latest August bill, which was entered while September still stood.
TEST_F(NextPaymentDatesTest, OperatorsVoidingAndSavingSideBySideLeaveTheLatestStandingBill)
{
    addCustomer("ND30", 10, "");
    constexpr int kEach = 12;
    std::vector<qint64> september;
    for (int d = 1; d <= kEach; ++d)
        september.push_back(bill("ND30", QStringLiteral("2024-09-%1").arg(d, 2, 10, QLatin1Char('0')), 2000 + d - 1, 2000 + d));
    EXPECT_EQ(next("ND30"), "2024-09-22");

    auto voider = std::async(std::launch::async, [&september] {
        auto c = login(*server);
        for (auto it = september.rbegin(); it != september.rend(); ++it)
            EXPECT_EQ(billAction(*c, "1", "1", *it), "");
    });
    auto saver = std::async(std::launch::async, [] {
        auto c = login(*server);
        for (int d = kEach; d >= 1; --d)
            save(*c, newBill("ND30", QStringLiteral("2024-08-%1").arg(d, 2, 10, QLatin1Char('0')),
                             {{"水费1", 1000.0 + d - 1, 1000.0 + d}}));
    });
    voider.get();
    saver.get();
    EXPECT_EQ(field("ND30", "s_curqty1"), QString::number(1000 + kEach));
    EXPECT_EQ(next("ND30"), "2024-08-22");
}

} // namespace
