/*
 * Checks CopyText, which takes characters from a one-based start: a start below 1 counts as 1, a
 * count past the end stops there, and no characters left or a count below 1 gives an empty text.
 */
#include "core/CopyText.h"

#include <gtest/gtest.h>

namespace {

TEST(CopyText, TakesCharactersFromAOneBasedStart)
{
    const struct {
        const char *text;
        int start;
        int count;
        const char *part;
    } cases[] = {
        {"abcdef", 5, 10, "ef"}, {"abc", 0, 2, "ab"},  {"abc", 4, 1, ""},  {"abc", 1, 0, ""},
        {"abc", 2, -1, ""},      {"abc", 3, 1, "c"},   {"abc", -5, 1, "a"}, {"", 1, 1, ""},
        {"单据录入", 3, 2, "录入"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CopyText(QString::fromUtf8(c.text), c.start, c.count), QString::fromUtf8(c.part))
            << c.text << " " << c.start << " " << c.count;
}

} // namespace
