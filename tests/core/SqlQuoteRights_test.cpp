/*
 * Checks quote doubling for SQL text, the make-up of right codes and the lookup of a code in an
 * operator's rights. The three-argument HasRight gets role and rights from its caller, so tables
 * of cases can drive it. The one-argument form takes both from the shared Session(), which its
 * test therefore changes and puts back.
 */
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlQuote, DoublesSingleQuotesOnly)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"O'Neil", "O''Neil"},
        {"plain", "plain"},
        {"''", "''''"},
        {"'; drop table aa_company; --", "''; drop table aa_company; --"},
        {"50%_off ", "50%_off "},
        {"", ""},
        {"张'三", "张''三"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SqlQuote(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Rights, RightCodeIsModuleAndActionWithFixedWidths)
{
    // The code is "01", the module in three digits and the action in two: module 7 with browse
    // gives 01, 007, 02.
    EXPECT_EQ(RightCode(7, RightBrowse), QStringLiteral("0100702"));
    EXPECT_EQ(RightCode(10, RightBrowse), QStringLiteral("0101002"));
    EXPECT_EQ(RightCode(123, RightPrint), QStringLiteral("0112311"));
}

TEST(Rights, HasRightMatchesWholeCodesOrTheAdministratorRole)
{
    // Without the comma, "0100702" followed by "0100201" would contain "0070201" from its third
    // digit on, so entries have to be compared whole.
    const struct {
        const char *code;
        const char *role;
        const char *rights;
        bool granted;
    } cases[] = {
        {"0100702", "系统管理员", "", true},
        {"0100702", "管理员", "", true},
        {"", "管理员", "", true},
        {"0100702", "收费员", "0100702", true},
        {"0100702", "收费员", "0100703", false},
        {"0100702", "收费员", "0100101,0100702,0100803", true},
        {"0100702", "收费员", "0100101, 0100702 ,0100803", true},
        // A code is never found across the joint of two codes, nor inside a
        // longer entry.
        {"0070201", "收费员", "0100702,0100201", false},
        {"0100702", "收费员", "010070203", false},
        {"010070", "收费员", "0100702", false},
        {"", "收费员", "0100702", false},
        {"", "收费员", "", false},
        {"0100702", "", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HasRight(QString::fromUtf8(c.code), QString::fromUtf8(c.role), QString::fromUtf8(c.rights)),
                  c.granted)
            << c.code << " / " << c.role << " / " << c.rights;
}

TEST(Rights, HasRightReadsTheSessionsOperator)
{
    SessionState &s = Session();
    // Session() outlives this test, so the old role and rights are kept for restoring.
    const QString role = s.OperatorRole;
    const QString rights = s.OperatorRights;
    s.OperatorRole = QStringLiteral("收费员");
    s.OperatorRights = QStringLiteral("0100702,0101002");
    EXPECT_TRUE(HasRight(QStringLiteral("0101002")));
    EXPECT_FALSE(HasRight(QStringLiteral("0101102")));
    s.OperatorRole = role;
    s.OperatorRights = rights;
}

} // namespace
