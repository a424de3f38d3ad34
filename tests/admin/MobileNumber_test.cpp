#include "admin/MobileNumber.h"

#include <gtest/gtest.h>

namespace {

struct MobileCase {
    const char *phone;
    const char *expected;
};

const MobileCase kCases[] = {
    // Every mainland range, 13x to 19x, passes unchanged.
    {"13812345678", "13812345678"},
    {"14712345678", "14712345678"},
    {"15012345678", "15012345678"},
    {"16612345678", "16612345678"},
    {"17012345678", "17012345678"},
    {"18012345678", "18012345678"},
    {"19912345678", "19912345678"},
    // Other prefixes, fixed lines and short numbers do not.
    {"12012345678", ""},
    {"10012345678", ""},
    {"23812345678", ""},
    {"0571-88123456", ""},
    {"88123456", ""},
    {"1391234567", ""},
    {"", ""},
    // Whatever follows the eleventh character is dropped.
    {"13912345678,王伟", "13912345678"},
    {"13912345678 13812345678", "13912345678"},
    {"13912345678   ", "13912345678"},
    // Nothing is trimmed, and all eleven characters must be ASCII digits.
    {" 13912345678", ""},
    {"139-1234-5678", ""},
    {"1381234567x", ""},
    {"13812 45678", ""},
    {"13８12345678", ""},
    {"13８１２３４５６７８", ""},
    // Blanks or signs inside the number, which the server refuses, fail here already.
    {"13 12345678", ""},
    {"13-12345678", ""},
    {"13+12345678", ""},
    {"13+-1234567", ""},
};

TEST(NormalizeMobile, Table)
{
    for (const MobileCase &c : kCases) {
        const QString phone = QString::fromUtf8(c.phone);
        EXPECT_EQ(NormalizeMobile(phone), QString::fromUtf8(c.expected)) << c.phone;
    }
}

TEST(NormalizeMobile, ANumberThatPassedPassesAgainUnchanged)
{
    for (const MobileCase &c : kCases) {
        const QString once = NormalizeMobile(QString::fromUtf8(c.phone));
        EXPECT_EQ(NormalizeMobile(once), once) << c.phone;
    }
}

} // namespace
