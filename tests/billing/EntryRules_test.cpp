// The rules of bill entry that need no server: fee names and entry columns,
// line and total computation, amount digits and the Enter order.

#include "billing/BillComputation.h"
#include "billing/EntrySheet.h"
#include "billing/FeeNameTable.h"

#include <gtest/gtest.h>

namespace {

// Each row gives width, caption and key. The order is that of the grid, so an index here is also
// the grid column: 0 is 项目 and 3 is 损耗.
std::vector<EntryConfigRow> DefaultColumns()
{
    return {{100, "项目", "项目"}, {80, "上月计数", "上月计数"}, {80, "本月计数", "本月计数"}, {60, "损耗", "损耗"},
            {80, "实用", "实用"},  {70, "单价", "单价"},         {90, "金额", "金额"},         {200, "备注", "备注"}};
}

// The order matters. Eleven header labels take slots 0 to 10, so sheet row r stands at index 10+r:
// 水费1 at 11 is row 1 and 自定义费用2 at 18 is row 8. Tests change captions and widths by these indexes.
std::vector<EntryConfigRow> DefaultFees()
{
    std::vector<EntryConfigRow> rows;
    for (const char *k : {"客户户号", "户名", "联系人", "联系电话", "地址", "主管", "会计", "收款人", "收款方式", "业务部门",
                          "备注", "水费1", "水费2", "水费3", "水费4", "水费5", "水费6", "自定义费用1", "自定义费用2"})
        rows.push_back({80, QString::fromUtf8(k), QString::fromUtf8(k)});
    return rows;
}

// Loads columns and fees before reset, the same order as for the real configuration. Tests pass
// altered lists to hide or drop entries.
EntrySheet MakeSheet(std::vector<EntryConfigRow> columns = DefaultColumns(), std::vector<EntryConfigRow> fees = DefaultFees())
{
    EntrySheet s;
    s.columns.load(columns);
    s.fees.load(fees);
    s.reset();
    return s;
}

} // namespace

// Captions may be changed by the user while keys stay fixed, so lookups go both ways: from key to
// caption, slot and width, and from caption back to key.
TEST(FeeNameTable, LookupsAndMissingKeys)
{
    FeeNameTable t;
    auto rows = DefaultFees();
    rows[11].colcaption = "自来水费";
    rows[12].colwidth = -1;
    t.load(rows);
    EXPECT_EQ(t.FeeCaption("水费1"), "自来水费");
    EXPECT_EQ(t.FeeKeyOf("自来水费"), "水费1");
    EXPECT_EQ(t.FeeSlotOf("水费1"), 11);
    EXPECT_EQ(t.FeeWidthOf("水费2"), -1);
    // A key no slot holds: hidden, labelled by itself, no slot, no key.
    EXPECT_EQ(t.FeeWidthOf("电费"), -1);
    EXPECT_EQ(t.FeeCaption("电费"), "电费");
    // kSlots is one past the last slot and stands for not found; check for it before using the
    // result as an index.
    EXPECT_EQ(t.FeeSlotOf("电费"), FeeNameTable::kSlots);
    EXPECT_EQ(t.FeeKeyOf("没有的名称"), "");
    // Unfilled slots never answer for the empty key.
    EXPECT_EQ(t.FeeSlotOf(""), FeeNameTable::kSlots);
}

// 40 rows are offered for 31 slots. k0 to k30 are kept, and k31 gets slot 31, which is the value
// for not found.
TEST(FeeNameTable, MoreThanThirtyOneRowsAreClamped)
{
    std::vector<EntryConfigRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back({10, QStringLiteral("c%1").arg(i), QStringLiteral("k%1").arg(i)});
    FeeNameTable t;
    t.load(rows);
    EXPECT_EQ(t.filled(), 31);
    EXPECT_EQ(t.FeeSlotOf("k30"), 30);
    EXPECT_EQ(t.FeeSlotOf("k31"), 31);
}

// 项目 takes column 0 wherever it is configured, and 损耗, listed before it here, moves to 1. The
// ninth row gets no column.
TEST(EntryColumnKeys, ItemPinnedFirstAndExtraColumnsDropped)
{
    auto cols = DefaultColumns();
    std::swap(cols[0], cols[3]);   // 损耗 configured before 项目
    cols.push_back({50, "多余", "多余"});
    EntryColumnKeys k;
    k.load(cols);
    EXPECT_EQ(k.key(0), "项目");
    EXPECT_EQ(k.GridColumnOf("损耗"), 1);
    EXPECT_EQ(k.GridColumnOf("多余"), EntryColumnKeys::kNone);
    EXPECT_EQ(k.GridColumnOf(""), EntryColumnKeys::kNone);
}

// A row finds its key by its position and not by its caption, so two fees with the same caption do
// not get mixed up on saving.
TEST(EntrySheet, DuplicateCaptionsKeepEachRowsKey)
{
    auto fees = DefaultFees();
    fees[12].colcaption = "水费1";   // 水费2 captioned like 水费1
    EntrySheet s = MakeSheet(DefaultColumns(), fees);
    EXPECT_EQ(s.cell(0, 1), "水费1");
    EXPECT_EQ(s.cell(0, 2), "水费1");
    EXPECT_EQ(EntrySheet::keyOfRow(2), "水费2");
}

// A fee without configuration counts as hidden, here row 8, whose entry was last in the list.
// Writing to a column that is not there does nothing, and reading it gives an empty text.
TEST(EntrySheet, MissingFeeKeyHidesItsRowAndMissingColumnIgnoresWrites)
{
    auto fees = DefaultFees();
    fees.pop_back();   // no 自定义费用2
    auto cols = DefaultColumns();
    cols.erase(cols.begin() + 3);   // no 损耗
    EntrySheet s = MakeSheet(cols, fees);
    EXPECT_FALSE(s.rowShown(8));
    EXPECT_TRUE(s.rowShown(7));
    s.setAt("损耗", 1, "5");
    EXPECT_EQ(s.at("损耗", 1), "");
}

// The texts are the cells before the calculation, with an empty one for a blank cell; wantQty and
// wantAmount are the cells after it.
struct RowCase {
    const char *name;
    int row;
    const char *last, *cur, *loss, *qty, *price;
    int decimals;
    const char *wantQty, *wantAmount;
};

class RecalcRowTable : public ::testing::TestWithParam<RowCase> {};

TEST_P(RecalcRowTable, ComputesUsageAndAmount)
{
    const RowCase &c = GetParam();
    EntrySheet s = MakeSheet();
    s.setAt("上月计数", c.row, c.last);
    s.setAt("本月计数", c.row, c.cur);
    s.setAt("损耗", c.row, c.loss);
    s.setAt("实用", c.row, c.qty);
    s.setAt("单价", c.row, c.price);
    // The edited column is the current reading in every case, even for the custom fees, whose
    // readings are ignored.
    RecalcRow(s, s.columns.GridColumnOf("本月计数"), c.row, "实用*单价", c.decimals);
    EXPECT_EQ(s.at("实用", c.row), c.wantQty);
    EXPECT_EQ(s.at("金额", c.row), c.wantAmount);
}

// Usage is current minus previous plus loss. Without a current reading, or on a custom fee row,
// the typed usage stays: 4*2=8.00 and 3*10=30. 2.675 must give 2.68 although its binary value lies
// slightly below the half, and without a price the amount is not touched. Each name becomes part
// of a test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecalcRowTable,
    ::testing::Values(RowCase{"water", 1, "100", "125", "", "", "2.5", 2, "25", "62.50"},
                      RowCase{"loss", 1, "120", "120", "2", "0", "3", 0, "2", "6"},
                      RowCase{"lossNotNumber", 1, "100", "110", "abc", "", "2", 0, "10", "20"},
                      RowCase{"curEmpty", 1, "100", "", "", "4", "2", 2, "4", "8.00"},
                      RowCase{"negative", 2, "125", "100", "", "", "2", 2, "-25", "-50.00"},
                      RowCase{"customIgnoresReadings", 7, "100", "200", "", "3", "10", 0, "3", "30"},
                      RowCase{"halfAway", 1, "0", "1", "", "", "2.675", 2, "1", "2.68"},
                      RowCase{"priceEmptyKeepsAmount", 1, "0", "5", "", "", "", 2, "5", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RecalcRow, HandTypedAmountReplacedOnlyWhenComputable)
{
    EntrySheet s = MakeSheet();
    s.setAt("实用", 7, "2");
    s.setAt("单价", 7, "");
    s.setAt("金额", 7, "99");
    RecalcRow(s, s.columns.GridColumnOf("金额"), 7, "实用*单价", 2);
    EXPECT_EQ(s.at("金额", 7), "99");
    s.setAt("单价", 7, "5");
    RecalcRow(s, s.columns.GridColumnOf("金额"), 7, "实用*单价", 2);
    EXPECT_EQ(s.at("金额", 7), "10.00");
    // The remark column is not a computing column.
    s.setAt("单价", 7, "6");
    RecalcRow(s, s.columns.GridColumnOf("备注"), 7, "实用*单价", 2);
    EXPECT_EQ(s.at("金额", 7), "10.00");
}

// Blank amounts count as nothing and negative ones are subtracted: 62.5-70=-7.5. A text that is no
// number makes the result not ok and is quoted in the error.
TEST(RecalcTotal, SumsRoundsAndReportsNonNumbers)
{
    EntrySheet s = MakeSheet();
    s.setAt("金额", 1, "62.50");
    BillTotal t = RecalcTotal(s, 2);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.total, "62.5");
    EXPECT_EQ(t.capitals, "陆拾贰元伍角");
    s.setAt("金额", 2, "-70");
    t = RecalcTotal(s, 2);
    EXPECT_EQ(t.total, "-7.5");
    s.setAt("金额", 3, "abc");
    t = RecalcTotal(s, 2);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, "'abc' is not a valid floating point value");
    // Amounts of stored lines the sheet does not show stay in the total.
    s.setAt("金额", 3, "");
    s.keptAmount = 10;
    // -7.5 plus the kept 10 is 2.5, which rounds up to 3 without decimals.
    EXPECT_EQ(RecalcTotal(s, 0).total, "3");
}

// Numbers go into the request without quotes, so NumberOrZero lets through plain decimals and
// turns all else into 0, including a comma or an exponent.
TEST(NumberConversions, NumberOrZeroAndAmountDigits)
{
    EXPECT_EQ(NumberOrZero("12.5"), "12.5");
    EXPECT_EQ(NumberOrZero(""), "0");
    EXPECT_EQ(NumberOrZero("1,2"), "0");
    EXPECT_EQ(NumberOrZero("1e3"), "0");
    EXPECT_EQ(NumberOrZero("0);drop table ss_sale;--"), "0");
    EXPECT_EQ(AmountDigits(12.5), "'0','5','2','1','','','','','',''");
    // The ten fields run from hundredths upwards. The last one takes everything that is left, here
    // 12345.
    EXPECT_EQ(AmountDigits(123456789012.0), "'0','0','2','1','0','9','8','7','6','12345'");
}

// Hidden columns are grid columns and hidden rows are sheet rows counted from 1. An empty want
// means there is no next cell and the cursor stays.
struct EnterCase {
    const char *name;
    std::vector<int> hiddenColumns;
    std::vector<int> hiddenRows;
    GridCell from;
    std::optional<GridCell> want;
};

class EnterOrderTable : public ::testing::TestWithParam<EnterCase> {};

TEST_P(EnterOrderTable, NextCell)
{
    const EnterCase &c = GetParam();
    auto cols = DefaultColumns();
    for (int col : c.hiddenColumns)
        cols[col].colwidth = -1;
    auto fees = DefaultFees();
    for (int row : c.hiddenRows)
        fees[10 + row].colwidth = -1;
    EntrySheet s = MakeSheet(cols, fees);
    EXPECT_EQ(NextEntryCell(s, c.from.col, c.from.row), c.want);
}

// Enter moves right, then to the first shown column of the next shown row, passing over the item
// column 0. Hidden cells are skipped in both directions: with rows 2 to 4 hidden, the end of row 1
// leads to row 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnterOrderTable,
    ::testing::Values(EnterCase{"acrossRow", {}, {}, {1, 1}, GridCell{2, 1}},
                      EnterCase{"hiddenLossSkipped", {3}, {}, {2, 1}, GridCell{4, 1}},
                      EnterCase{"wrapsToNextRow", {}, {}, {7, 1}, GridCell{1, 2}},
                      EnterCase{"hiddenRowsSkipped", {}, {2, 3, 4}, {7, 1}, GridCell{1, 5}},
                      EnterCase{"lastCellStays", {}, {}, {7, 8}, std::nullopt},
                      EnterCase{"lastShownRowStays", {}, {8}, {7, 7}, std::nullopt},
                      EnterCase{"hiddenLastColumnWraps", {7}, {}, {6, 1}, GridCell{1, 2}},
                      EnterCase{"hiddenFirstColumnOnWrap", {1}, {}, {7, 1}, GridCell{2, 2}}),
    [](const auto &info) { return std::string(info.param.name); });

