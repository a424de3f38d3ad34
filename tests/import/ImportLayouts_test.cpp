/*
 * Pins down the two import layouts and the mapping made from them, with no server or file
 * involved. The first test fixes the entries, key order and sample names by layout number, the
 * second the matching of one key against a list of column headings. The third builds whole
 * mappings with AutoMapping and asks FirstUnmappedRequiredKey whether an import could start.
 */
#include "import/ImportLayouts.h"

#include <gtest/gtest.h>

namespace {

// Headings are matched character for character, so the single blank before 1 matters: a case below
// with two blanks finds no column.
const QString kMode = QStringLiteral("*收据模式(0-输入框模式 1-列表模式)");

TEST(ImportLayoutsTest, EachNumberHasItsEntryKeysAndSamples)
{
    EXPECT_EQ(LayoutEntry(0), QStringLiteral("水费收据资料1"));
    EXPECT_EQ(LayoutEntry(1), QStringLiteral("客户资料"));
    EXPECT_EQ(LayoutEntry(2), QString());
    EXPECT_EQ(LayoutKeys(0).size(), 24);
    EXPECT_EQ(LayoutKeys(1).size(), 33);
    // Numbers on either side of the known 0 and 1 give empty lists rather than an error.
    EXPECT_TRUE(LayoutKeys(-1).isEmpty());
    EXPECT_TRUE(LayoutKeys(2).isEmpty());
    EXPECT_EQ(LayoutSamples(0), (QStringList{QStringLiteral("水费收据资料导入模板1-1.xls"), QStringLiteral("水费收据资料导入模板1-2.xls")}));
    EXPECT_EQ(LayoutSamples(1), QStringList{QStringLiteral("客户资料导入模板.xls")});

    // The bill import reads the first two rows by place.
    EXPECT_EQ(BillImportKeys().at(0), QStringLiteral("*明细行数"));
    EXPECT_EQ(BillImportKeys().at(1), kMode);
    EXPECT_EQ(BillImportKeys().at(5), QStringLiteral("*客户户号"));
    EXPECT_EQ(BillImportKeys().last(), QStringLiteral("明细备注"));
    // The numbered 计数 and 单价 keys look alike, so fixed positions catch a key that was added,
    // dropped or moved.
    EXPECT_EQ(CustomerImportKeys().at(7), QStringLiteral("水费计数1"));
    EXPECT_EQ(CustomerImportKeys().at(24), QStringLiteral("水费单价6"));
    EXPECT_EQ(CustomerImportKeys().at(30), QStringLiteral("天数/日期"));
    EXPECT_EQ(CustomerImportKeys().last(), QStringLiteral("备注"));

    // The filter keeps the layout's order, so the expected lists check the order of the required
    // keys as well as their stars.
    auto required = [](const QStringList &keys) {
        QStringList r;
        for (const QString &k : keys)
            if (IsRequiredKey(k))
                r << k;
        return r;
    };
    EXPECT_EQ(required(BillImportKeys()), (QStringList{QStringLiteral("*明细行数"), kMode, QStringLiteral("*客户户号"),
                                                       QStringLiteral("*系统项目名称"), QStringLiteral("*自定义项目名称")}));
    EXPECT_EQ(required(CustomerImportKeys()), (QStringList{QStringLiteral("*客户户号"), QStringLiteral("*户名")}));
}

TEST(ImportLayoutsTest, AutomaticMappingTakesTheKeyWithOrWithoutItsStar)
{
    // An empty mapped value means that no column may be taken for the key.
    struct Case {
        QString key;
        QStringList columns;
        QString mapped;
    } cases[] = {
        {kMode, {QStringLiteral("收据模式(0-输入框模式 1-列表模式)")}, QStringLiteral("收据模式(0-输入框模式 1-列表模式)")},
        {kMode, {kMode}, kMode},
        {kMode, {QStringLiteral("收据模式")}, QString()},
        {kMode, {QStringLiteral("收据模式(0-输入框模式  1-列表模式)")}, QString()},   // two blanks
        {QStringLiteral("*客户户号"), {QStringLiteral("客户户号")}, QStringLiteral("客户户号")},
        {QStringLiteral("*客户户号"), {QStringLiteral("*客户户号")}, QStringLiteral("*客户户号")},
        {QStringLiteral("*客户户号"), {QStringLiteral("户号")}, QString()},
        {QStringLiteral("*客户户号"), {QStringLiteral("客户户号 ")}, QString()},
        {QStringLiteral("户名"), {QStringLiteral("*户名")}, QString()},   // the star belongs to the key only
        {QStringLiteral("户名"), {QStringLiteral("F1"), QStringLiteral("户名"), QStringLiteral("户名")}, QStringLiteral("户名")},
        {QStringLiteral("*户名"), {QStringLiteral("户名"), QStringLiteral("*户名")}, QStringLiteral("户名")},   // first column wins
        {QStringLiteral("单价"), {QStringLiteral("单价1")}, QString()},
        {QStringLiteral("天数/日期"), {QStringLiteral("天数/日期")}, QStringLiteral("天数/日期")},
    };
    // The key and columns are printed because a failure inside the loop would not tell which case
    // it was.
    for (const Case &c : cases)
        EXPECT_EQ(AutoMappedColumn(c.key, c.columns), c.mapped) << c.key.toStdString() << " / " << c.columns.join("|").toStdString();
}

TEST(ImportLayoutsTest, TheImportStartsOnlyWithEveryRequiredKeyMapped)
{
    // These are the five required bill keys without their stars, as a sheet may head its columns.
    const QStringList required{QStringLiteral("明细行数"), QStringLiteral("收据模式(0-输入框模式 1-列表模式)"),
                               QStringLiteral("客户户号"), QStringLiteral("系统项目名称"), QStringLiteral("自定义项目名称")};
    ImportMapping m = AutoMapping(0, required);
    // Unmapped keys keep their place with an empty column, so five headings still give all 24
    // entries, in layout order.
    ASSERT_EQ(m.size(), size_t(24));
    EXPECT_EQ(FirstUnmappedRequiredKey(m), QString());
    for (size_t i = 0; i < m.size(); ++i)
        EXPECT_EQ(m[i].first, BillImportKeys().at(int(i)));
    // With one heading dropped the other four still map, so the first key missing must be the
    // dropped one, reported with its star.
    for (const QString &drop : required) {
        QStringList fewer = required;
        fewer.removeAll(drop);
        EXPECT_EQ(FirstUnmappedRequiredKey(AutoMapping(0, fewer)), QLatin1Char('*') + drop);
    }

    ImportMapping customers = AutoMapping(1, {QStringLiteral("客户户号"), QStringLiteral("户名")});
    EXPECT_EQ(FirstUnmappedRequiredKey(customers), QString());
    int mapped = 0;
    for (const auto &[key, column] : customers)
        mapped += column.isEmpty() ? 0 : 1;
    // Only 客户户号 and 户名 have a column. The other 31 of the 33 keys are optional and do not hold up
    // the import.
    EXPECT_EQ(mapped, 2);
    EXPECT_EQ(FirstUnmappedRequiredKey(AutoMapping(1, {QStringLiteral("户名")})), QStringLiteral("*客户户号"));
    // An unknown layout number gives a mapping without entries.
    EXPECT_TRUE(AutoMapping(7, {QStringLiteral("户名")}).empty());
}

} // namespace
