/*
 * Checks the next payment date from three sides: the date rule alone, the rule as a saved bill
 * applies it, and the reminder list that reads the result. The fixture seeds a look-ahead of 3
 * days and one customer type, after which the tests add customers by SQL and save bills through
 * AA_EditBill. What the server stored is then read either straight from aa_company or through the
 * view v_aa_company, so the write path and the read path are checked separately.
 */
#include "MethodFixture.h"
#include "NextPaymentDate.h"
#include "PaymentReminders.h"
#include "platform/rpc/DataSet.h"

#include <QDate>

namespace {

// Kind 0 adds days to the bill date: 2024-01-31 plus 30 runs through the 29 days of February to
// 2024-03-01. Other valid kinds move on by whole months and then take the given day, cut to the
// length of the target month. In this table 1 to 12 behave as that many months, while 13, 14 and
// 15 give 18, 24 and 36: 2023-02-10 with kind 13 lands in August 2024.
TEST(NextPaymentDate, MovesOnByTheKindAcrossMonthEnds)
{
    const struct {
        const char *bill;
        int kind;
        // A double, so that fractions such as 5.5 and 7.5 reach the rule and are seen to be
        // refused for both sorts of kind.
        double days;
        const char *next;   // "" : left as it is
    } cases[] = {
        {"2024-01-31", 0, 30, "2024-03-01"},
        {"2024-02-28", 0, 1, "2024-02-29"},
        {"2023-02-28", 0, 1, "2023-03-01"},
        {"2024-12-15", 0, 30, "2025-01-14"},
        {"2024-01-31", 1, 31, "2024-02-29"},   // clamped to February's last day
        {"2023-01-31", 1, 31, "2023-02-28"},
        {"2024-01-05", 1, 30, "2024-02-29"},
        {"2024-03-31", 1, 31, "2024-04-30"},
        {"2024-02-29", 1, 29, "2024-03-29"},
        {"2024-02-29", 12, 29, "2025-02-28"},   // a year after 29 February
        {"2024-02-10", 14, 29, "2026-02-28"},
        {"2023-02-10", 13, 29, "2024-08-29"},
        {"2023-02-10", 15, 29, "2026-02-28"},
        {"2024-11-20", 2, 5, "2025-01-05"},
        {"2024-06-01", 11, 1, "2025-05-01"},
        {"2024-06-01", 6, 31, "2024-12-31"},
        {"2024-06-01", 1, 0, ""},
        {"2024-06-01", 0, 0, ""},
        {"2024-06-01", 1, 32, ""},
        {"2024-06-01", 1, 5.5, ""},
        {"2024-06-01", 0, 7.5, ""},
        {"2024-06-01", 16, 5, ""},
        {"2024-06-01", -1, 5, ""},
    };
    for (const auto &c : cases) {
        // An invalid QDate is the answer for input outside the rule: day 0, day 32, a fraction, or
        // a kind outside 0 to 15.
        const QDate next = NextPaymentDate::after(QDate::fromString(QString::fromLatin1(c.bill), Qt::ISODate), c.kind, c.days);
        EXPECT_EQ(next.isValid() ? next.toString(Qt::ISODate) : QString(), QString::fromLatin1(c.next))
            << c.bill << " kind " << c.kind << " days " << c.days;
    }
}

class CustomerMethodsTest : public MethodFixture
{
protected:
    void SetUp() override
    {
        MethodFixture::SetUp();
        // The look-ahead jfahead is stored as text. Type 1 must exist because addCustomer gives
        // that companytypeid to its customers.
        db().writer().exec(QStringLiteral(
            "insert into xt_accountset (cfgkey, name, cfgvalues, typeflag) values ('jfahead', '提前天数', '3', 0);"
            "insert into aa_companytype (companytypeid, parentid, name, tablecode, levelcode) values (1, -1, '居民', '01', '01');"));
    }
    // The code serves as the name too. A null next leaves the customer without a date, which
    // differs from an empty string.
    void addCustomer(const QString &code, int kind, const QString &days, const QVariant &next)
    {
        SqliteStatement st = db().writer().prepare(QStringLiteral(
            "insert into aa_company (tablecode, name, companytypeid, chargetype, cycledays, nextdate, s_price1) values (?, ?, 1, ?, ?, ?, 2.8)"));
        st.bindAll({code, code, kind, days, next});
        st.run();
    }
    // Sends a bill as the admin user and returns the texts of the answer; the first one is empty
    // when the bill was accepted. The date goes in as given, so a caller can add a time of day.
    QStringList saveBill(const QString &customer, const QString &date)
    {
        QJsonArray p{array({"0", "0", "1", "0", "saleid", "billtype,billdate,companyno,companyname,totalamt",
                            QStringLiteral("0,'%1','%2','户',28").arg(date, customer), "1", "", "1"}),
                     array({"0"}), array({}), array({"0"}), array({}), array({"0"}), array({})};
        return callTexts(QStringLiteral("admin"), QStringLiteral("AA_EditBill"), p);
    }
    // Null is turned into an empty string, so a missing date compares as text like the others.
    QString nextOf(const QString &code)
    {
        return text(QStringLiteral("select ifnull(nextdate, '') from aa_company where tablecode = '%1'").arg(code));
    }
    // Sorted by nextdate ascending, which the reminder test relies on when it compares the codes
    // as an ordered list.
    rpc::DataSet read(const QString &fields, const QString &where)
    {
        return rpc::decodeTable(
            call(QStringLiteral("op"), QStringLiteral("AA_GetDataSet"), oneArray({"0", "v_aa_company a", fields, "nextdate asc", "1", where}))
                .toObject());
    }
};

TEST_F(CustomerMethodsTest, ASavedBillMovesTheNextDateOn)
{
    addCustomer("M1", 1, "31", "2024-01-31");
    addCustomer("D0", 0, "30", "2024-01-31");
    addCustomer("Z0", 1, "0", "2024-01-31");
    addCustomer("N0", 0, "30", QVariant());
    // The bill has a time of day, yet the dates expected below are plain days, counted from
    // 2024-01-31.
    for (const char *c : {"M1", "D0", "Z0", "N0"})
        ASSERT_EQ(saveBill(QString::fromLatin1(c), "2024-01-31 10:20:30").value(0), QString()) << c;
    EXPECT_EQ(nextOf("M1"), "2024-02-29");
    EXPECT_EQ(nextOf("D0"), "2024-03-01");
    EXPECT_EQ(nextOf("Z0"), "2024-01-31");   // day 0: left as it is
    EXPECT_EQ(nextOf("N0"), "2024-03-01");   // a customer without a date gets one

    // A receipt entered late, dated before the customer's latest bill, moves nothing.
    ASSERT_EQ(saveBill("M1", "2024-01-10").value(0), QString());
    EXPECT_EQ(nextOf("M1"), "2024-02-29");
    // A voided later bill does not hold it back; the next one moves it again.
    db().writer().exec(QStringLiteral("update ss_sale set billstate = 2 where companyno = 'M1' and billdate like '2024-01-31%'"));
    ASSERT_EQ(saveBill("M1", "2024-01-20").value(0), QString());
    EXPECT_EQ(nextOf("M1"), "2024-02-29");
    // From 2024-02-29 one month on is March, where day 31 exists. The clamp to 29 in February is
    // therefore not carried over: the day comes from cycledays, not from the previous next date.
    ASSERT_EQ(saveBill("M1", "2024-02-29").value(0), QString());
    EXPECT_EQ(nextOf("M1"), "2024-03-31");

    // The view's latest payment skips the voided bill.
    EXPECT_EQ(read("tablecode,newdate", "tablecode='M1'").value(0, QStringLiteral("newdate")).toString(), "2024-02-29");
}

// The list condition and the XT_Warndata count must pick the same customers. There is no lower
// limit, so a date 40 days past is still due; the upper limit is inclusive, so with 3 days IN3
// counts and IN4 does not. A customer without a next date is never due.
TEST_F(CustomerMethodsTest, TheCounterAndTheReminderListAgree)
{
    const QDate today = QDate::currentDate();
    const struct {
        const char *code;
        int offset;   // days from today; 999: no next date
        bool due;
    } customers[] = {{"PAST", -40, true}, {"YDAY", -1, true}, {"TDAY", 0, true}, {"IN3", 3, true},
                     {"IN4", 4, false}, {"FAR", 60, false}, {"NONE", 999, false}};
    for (const auto &c : customers)
        addCustomer(QString::fromLatin1(c.code), 0, "30",
                    c.offset == 999 ? QVariant() : QVariant(today.addDays(c.offset).toString(Qt::ISODate)));

    const rpc::DataSet due = read("companyid,tablecode,nextdate", PaymentReminders::dueCondition(3));
    QStringList codes;
    for (int i = 0; i < due.recordCount(); ++i)
        codes << due.value(i, QStringLiteral("tablecode")).toString();
    EXPECT_EQ(codes, (QStringList{"PAST", "YDAY", "TDAY", "IN3"}));
    EXPECT_EQ(callTexts(QStringLiteral("op"), QStringLiteral("XT_Warndata"), {}), QStringList{"4"});

    // The look-ahead is the account set's; a value that is no number is 0.
    db().writer().exec(QStringLiteral("update xt_accountset set cfgvalues = 'x' where cfgkey = 'jfahead'"));
    // With a look-ahead of 0 only PAST, YDAY and TDAY remain, hence 3.
    EXPECT_EQ(callTexts(QStringLiteral("op"), QStringLiteral("XT_Warndata"), {}), QStringList{"3"});
}

// The values are compared as text, so 5.0 must arrive as 5 and 2.80 as 2.8. The type name and
// levelcode come from the type row seeded in SetUp, and newdate is null because this customer has
// no bill.
TEST_F(CustomerMethodsTest, TheViewAnswersNumbersInTheirShortestForm)
{
    db().writer().exec(QStringLiteral(
        "insert into aa_company (tablecode, name, companytypeid, chargetype, cycledays, s_price1, s_curqty1, q_price2) "
        "values ('A1', '王一', 1, 1, 5.0, 2.80, 120, 0.125)"));
    const rpc::DataSet row = read("*", "tablecode='A1'");
    ASSERT_EQ(row.recordCount(), 1);
    for (const auto &[column, wire] : QList<std::pair<QString, QString>>{
             {"cycledays", "5"}, {"s_price1", "2.8"}, {"s_curqty1", "120"}, {"q_price2", "0.125"},
             {"by_companytype", "居民"}, {"levelcode", "01"}, {"by_chargetype", "固定每月日期"}})
        EXPECT_EQ(row.value(0, column).toString(), wire) << column.toStdString();
    EXPECT_TRUE(row.value(0, QStringLiteral("newdate")).isNull());
}

} // namespace
