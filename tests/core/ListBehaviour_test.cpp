// The list rules that need no widgets: row order, page buttons, row numbers
// and the spreading of a check box.

#include "core/ListBehaviour.h"

#include <gtest/gtest.h>

namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(ListSort, CompareTextFoldsOnlyLatinLettersAndComparesCodeUnits)
{
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"abc", "ABC", 0},      {"abc", "abd", -1},    {"Zeta", "alpha", 1}, {"ab", "abc", -1},
        // 'a' folds to 'A' (0x41), which comes before '_' (0x5F).
        {"", "", 0},            {"_", "a", 1},
        {"é", "É", 1},          {"张", "李", -1},        {"李", "张", 1},        {"KH0010", "kh0009", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Sign(CompareListText(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.sign) << c.a << " vs " << c.b;
}

TEST(ListSort, CellsCompareAsTextOrByValueAndTheFlagReverses)
{
    struct Case {
        const char *a, *b;
        bool asText;
        int plainSign;   // expected sign with SortOrder::Plain
    } cases[] = {
        {"3.00001", "3.00005", false, 0},   // closer than 0.0001: equal
        {"1000000", "1", false, 1},         // by value, not by text
        {"-500000", "500000", false, -1},
        {"2.5", "10", false, -1},
        {"", "5", false, -1},               // empty counts as 0
        {"abc", "5", false, -1},            // no number counts as 0
        {"abc", "abd", true, 1},            // text sorts Z to A in plain order
        {"B", "a", true, -1},
        {"same", "SAME", true, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Sign(CompareListCells(c.a, c.b, c.asText, SortOrder::Plain)), c.plainSign) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareListCells(c.a, c.b, c.asText, SortOrder::Reversed)), -c.plainSign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(NextSortOrder(SortOrder::Plain), SortOrder::Reversed);
    EXPECT_EQ(NextSortOrder(SortOrder::Reversed), SortOrder::Plain);
}

std::string Buttons(const ListPaging &p)
{
    std::string s;
    for (bool on : p.enabled)
        s += on ? '1' : '0';
    return s;
}

TEST(ListPagingRules, PageButtonsFollowTheCurrentPage)
{
    ListPaging p;
    p.newQuery();
    p.afterLoad(3);
    EXPECT_EQ(Buttons(p), "00111");   // 首页 上一页 下一页 尾页 全部

    ASSERT_TRUE(p.next());
    p.afterLoad(3);
    EXPECT_EQ(p.currentPage, 2);
    EXPECT_EQ(Buttons(p), "11111");
    // 下一页 on the page before the last: the last page, 下一页 and 尾页 off.
    ASSERT_TRUE(p.next());
    p.afterLoad(3);
    EXPECT_EQ(p.currentPage, 3);
    EXPECT_EQ(Buttons(p), "11001");
    // Pressed anyway on the last page: no load, the page stays.
    EXPECT_FALSE(p.next());
    EXPECT_EQ(p.currentPage, 3);

    ASSERT_TRUE(p.prior());
    p.afterLoad(3);
    EXPECT_EQ(Buttons(p), "11111");
    // 上一页 on page 2 loads page 1 and turns 首页 and 上一页 off.
    ASSERT_TRUE(p.prior());
    p.afterLoad(3);
    EXPECT_EQ(p.currentPage, 1);
    EXPECT_EQ(Buttons(p), "00111");
    EXPECT_FALSE(p.prior());
    EXPECT_EQ(p.currentPage, 1);

    ASSERT_TRUE(p.last());
    p.afterLoad(3);
    EXPECT_EQ(p.currentPage, 3);
    EXPECT_EQ(Buttons(p), "11001");
    ASSERT_TRUE(p.first());
    p.afterLoad(3);
    EXPECT_EQ(p.currentPage, 1);
    EXPECT_EQ(Buttons(p), "00111");
}

TEST(ListPagingRules, OnePageNoRowsAndAllRows)
{
    struct Case {
        int pages;
        const char *buttons;
    } cases[] = {{0, "00000"}, {1, "00000"}, {2, "00111"}};
    for (const Case &c : cases) {
        ListPaging p;
        p.newQuery();
        p.afterLoad(c.pages);
        EXPECT_EQ(Buttons(p), c.buttons) << c.pages;
    }

    // 全部: one request for every row, then every page button off until the next new query.
    ListPaging p;
    p.newQuery();
    p.afterLoad(4);
    ASSERT_TRUE(p.next());
    p.afterLoad(4);
    p.all();
    EXPECT_EQ(p.mode, PagingMode::AllRows);
    EXPECT_EQ(p.currentPage, 1);
    p.afterLoad(0);
    p.afterAllRows();
    EXPECT_EQ(Buttons(p), "00000");
    p.newQuery();
    EXPECT_EQ(p.mode, PagingMode::Paged);
    p.afterLoad(4);
    EXPECT_EQ(Buttons(p), "00111");

    // A failed count leaves no page 0 behind.
    ListPaging failed;
    failed.afterLoad(0);
    EXPECT_FALSE(failed.next());
    EXPECT_EQ(failed.currentPage, 1);
    failed.last();
    EXPECT_EQ(failed.currentPage, 1);
}

TEST(ListRowNumbers, AbsoluteOverPagesAndFromOneWithoutPages)
{
    EXPECT_EQ(AbsoluteRowNumber(0, 1, 100, true), 1);
    EXPECT_EQ(AbsoluteRowNumber(4, 3, 100, true), 205);
    EXPECT_EQ(AbsoluteRowNumber(4, 3, 100, false), 5);
    EXPECT_EQ(AbsoluteRowNumber(-1, 1, 100, true), 0);
}

TEST(ListChecks, AChangeSpreadsToTheOtherSelectedRows)
{
    struct Case {
        const char *name;
        std::vector<bool> before;
        std::vector<int> selected;
        int row;
        bool newState;
        std::vector<bool> after;
        int delta;
    } cases[] = {
        {"one of three selected, unchecked rows checked", {false, false, false, false}, {0, 1, 2}, 1, true,
         {true, true, true, false}, 3},
        {"unchecked again", {true, true, true, false}, {0, 1, 2}, 1, false, {false, false, false, false}, -3},
        // Space on a checked row with two other rows selected: all three unchecked, whatever they were.
        {"space on a checked row", {true, false, true, true}, {0, 1, 3}, 0, false, {false, false, true, false}, -2},
        {"no other row selected", {false, true}, {}, 0, true, {true, true}, 1},
        {"others in that state already", {false, true, true}, {0, 1, 2}, 0, true, {true, true, true}, 1},
    };
    for (Case &c : cases) {
        std::vector<bool> states = c.before;
        // A click finds the row in its new state already; Space before the toggle.
        EXPECT_EQ(SpreadCheck(states, c.selected, c.row, c.newState), c.delta) << c.name;
        EXPECT_EQ(states, c.after) << c.name;
    }
}

} // namespace
