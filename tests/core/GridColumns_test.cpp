/*
 * Tests how grid column settings are read, checked, saved and restored across two stores: the
 * xt_lvcfg table on the server and g_config in the local config.db. A read prefers the server's
 * rows for a grid and falls back to the local ones when the server has none; a failed request
 * yields no result instead. Saving writes the edits locally and rebuilds the server's rows from
 * them, and restoring removes the server's rows and resets the local ones. The request builders,
 * the column list and the validation are tested without a connection, the rest through a logged-in
 * OperatorSession. The last group checks that the delivered local rows match what bill entry, the
 * customer editor and the server queries ask for.
 */
#include "core/GridColumns.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"

#include "OperatorSession.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// A JSON value that is not a string would turn into an empty text here, so the comparisons also
// show that the requests consist of strings.
QStringList texts(const QJsonArray &a)
{
    QStringList out;
    for (const auto &v : a)
        out << v.toString();
    return out;
}

// Caption, width and order also fill the default fields, so a test that needs them to differ
// changes the row afterwards. The id is not set, as GridInsertRequest does not send one.
GridColumnRow serverRow(const QString &grid, const QString &colname, const QString &caption, int width, int colno)
{
    GridColumnRow r;
    r.gridname = grid;
    r.colname = colname;
    r.colcaption = caption;
    r.colwidth = width;
    r.alignment = 0;
    r.colno = colno;
    r.defaultcaption = caption;
    r.defaultwidth = width;
    r.defaultcolno = colno;
    return r;
}

// Needs a logged-in session, since it goes through Session().Proxy. The first element of the reply
// is the error text, empty on success. ASSERT_EQ leaves only this helper on failure; the calling
// test goes on.
void upload(const GridColumnRow &row)
{
    const QJsonArray reply = Session().Proxy->AA_Insert1(GridInsertRequest(row)).value();
    ASSERT_EQ(reply.at(0).toString(), QString()) << reply.at(0).toString().toStdString();
}

// The grid name is put between the quotes as it is, so it must not contain an apostrophe itself.
int serverRowCount(const QString &grid)
{
    auto fetched = FetchDataSet(0, QStringLiteral("xt_lvcfg"), QStringLiteral("lvcfgid"), QStringLiteral("lvcfgid asc"), 1,
                                QStringLiteral("gridname='") + grid + QLatin1Char('\''));
    EXPECT_TRUE(fetched);
    return fetched->recordCount();
}

QStringList captionsOf(const std::vector<GridColumnRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.colcaption;
    return out;
}

TEST(GridColumnRequests, FollowTheReadersAndQuoteTheTexts)
{
    // The List reader leaves hidden columns out in the query itself through colwidth>0. Bill entry
    // and the dialog have no such condition and receive hidden rows too.
    const GridServerQuery list = ServerQueryFor(GridReader::List, gridname::BillQuery);
    EXPECT_EQ(list.fields, QStringLiteral("*"));
    EXPECT_EQ(list.order, QStringLiteral("colno asc"));
    EXPECT_EQ(list.where, QStringLiteral("gridname='单据查询主表' and colwidth>0"));
    const GridServerQuery editor = ServerQueryFor(GridReader::CustomerEditor, gridname::CustomerList);
    EXPECT_EQ(editor.fields, QStringLiteral("colcaption,defaultcaption"));
    // The customer editor and the dialog break ties in colno by lvcfgid; the List and bill entry
    // queries sort by colno alone.
    EXPECT_EQ(editor.order, QStringLiteral("colno asc,lvcfgid asc"));
    const GridServerQuery entry = ServerQueryFor(GridReader::BillEntry, gridname::EntryFees);
    EXPECT_EQ(entry.fields, QStringLiteral("colwidth,colcaption,defaultcaption"));
    EXPECT_EQ(entry.order, QStringLiteral("colno asc"));
    EXPECT_EQ(entry.where, QStringLiteral("gridname='单据录入打印明细'"));
    const GridServerQuery dialog = ServerQueryFor(GridReader::Dialog, gridname::BillSummary(3));
    EXPECT_EQ(dialog.fields, QStringLiteral("defaultcaption,colcaption,colwidth,colno"));
    EXPECT_EQ(dialog.order, QStringLiteral("colno asc,lvcfgid asc"));
    EXPECT_EQ(dialog.where, QStringLiteral("gridname='单据汇总3'"));

    EXPECT_EQ(texts(GridDeleteRequest(gridname::EntryColumns)), (QStringList{"xt_lvcfg", "gridname='单据录入明细'"}));

    // The numeric fields all get different values (-1, 1, 11, 80, 12), so two swapped columns
    // would show up in the value list below. The caption holds two apostrophes, each of which must
    // be doubled inside the SQL text, while numbers stay unquoted.
    GridColumnRow r = serverRow(gridname::EntryFees, QStringLiteral("amt1"), QStringLiteral("O'Neil's 水费"), -1, 11);
    r.alignment = 1;
    r.defaultcaption = QStringLiteral("水费1");
    r.defaultwidth = 80;
    r.defaultcolno = 12;
    EXPECT_EQ(texts(GridInsertRequest(r)),
              (QStringList{"xt_lvcfg",
                           "gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno",
                           "'单据录入打印明细','amt1','O''Neil''s 水费',-1,1,11,'水费1',80,12", "lvcfgid<0", "",
                           "lvcfgid"}));
}

TEST(GridColumnLists, SkipColnoRowsAndStopAt150)
{
    // One colno row and 160 field rows go in. The colno row is dropped without using up a place,
    // so the 150 kept columns run from f0 to f149.
    std::vector<GridColumnRow> rows;
    rows.push_back(serverRow(QStringLiteral("g"), QStringLiteral("colno"), QStringLiteral("序号"), 40, 0));
    for (int i = 0; i < 160; ++i)
        rows.push_back(serverRow(QStringLiteral("g"), QStringLiteral("f%1").arg(i), QStringLiteral("c%1").arg(i), 50, i + 1));
    const std::vector<ListColumnInfo> cols = ListColumnsFrom(rows);
    ASSERT_EQ(int(cols.size()), kMaxListColumns);
    EXPECT_EQ(cols.front(), (ListColumnInfo{QStringLiteral("f0"), QStringLiteral("c0"), 50, 0}));
    EXPECT_EQ(cols.back().colname, QStringLiteral("f149"));
}

// One table row for ValidateGridConfig. The column index follows the order of the cells in
// GridConfigEdit: 1 is the caption, 2 the width, 3 the order. Passing cases leave it at 0, and it
// is not compared for them.
struct ValidationCase {
    const char *name;
    const char *grid;
    GridConfigEdit row;
    const char *message;   // "" passes
    int column;
};

class GridValidation : public ::testing::TestWithParam<ValidationCase>
{
};

TEST_P(GridValidation, RefusesTheFirstBadCellWithItsText)
{
    const ValidationCase &c = GetParam();
    // This row has to pass in whichever grid a case names, otherwise the error would be reported
    // for row 0 instead of row 1.
    const GridConfigEdit good{QStringLiteral("备注"), QStringLiteral("备注"), QStringLiteral("80"), QStringLiteral("3")};
    // A good row first, so the failing row's index is checked as well.
    const auto error = ValidateGridConfig(QString::fromUtf8(c.grid), {good, c.row});
    if (QString::fromUtf8(c.message).isEmpty()) {
        EXPECT_FALSE(error.has_value()) << error->message.toStdString();
        // Leaves before the checks below, which read through the optional and need an error to be
        // there.
        return;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->row, 1);
    EXPECT_EQ(error->column, c.column);
    EXPECT_EQ(error->message, QString::fromUtf8(c.message));
}

// Width and order are passed as text because validation has to see input that is no number, such
// as "a", "1.5" or an empty cell.
GridConfigEdit edit(const char *def, const char *caption, const char *width, const char *order)
{
    return {QString::fromUtf8(def), QString::fromUtf8(caption), QString::fromUtf8(width), QString::fromUtf8(order)};
}

// GoogleTest builds the test name from this, so case names must be unique and hold only letters,
// digits or underscores.
std::string ValidationName(const ::testing::TestParamInfo<ValidationCase> &info) { return info.param.name; }

// Messages quote the default caption, not the edited one. EmptyCaption also has a bad width and
// order, which proves that the caption is checked first. A width of -1 or 0 is accepted in
// general, but the pinned column of a grid (项目 in 单据录入明细, 序 in 服务录入明细) must keep order 0, and for
// 项目 the cases also demand a width above 0. The same captions in other grids are free.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridValidation,
    ::testing::Values(
        ValidationCase{"Plain", "单据查询主表", edit("户名", "名称", "100", "2"), "", 0},
        ValidationCase{"HiddenAndZeroWidthsAndNegativeOrder", "单据查询主表", edit("户名", "名称", "-1", "-4"), "", 0},
        ValidationCase{"ZeroWidth", "单据录入打印明细", edit("水费2", "水费2", "0", "9"), "", 0},
        ValidationCase{"EmptyCaption", "单据查询主表", edit("户名", "", "x", "y"), "保存失败！列名(户名)不能为空！", 1},
        ValidationCase{"WidthNotWhole", "单据查询主表", edit("户名", "户名", "1.5", "1"), "保存失败！列名(户名)的列宽必须为整数！", 2},
        ValidationCase{"WidthBlank", "单据查询主表", edit("户名", "户名", "", "1"), "保存失败！列名(户名)的列宽必须为整数！", 2},
        ValidationCase{"WidthBelowMinusOne", "单据查询主表", edit("户名", "户名", "-2", "1"),
                       "保存失败！列名(户名)若不显示其列宽必须等于”-1“！", 2},
        ValidationCase{"OrderNotWhole", "单据查询主表", edit("户名", "户名", "10", "a"), "保存失败！列名(户名)的顺序必须为整数！", 3},
        ValidationCase{"PinnedEntryColumnHidden", "单据录入明细", edit("项目", "项目", "0", "0"),
                       "保存失败！列名(项目)的列宽必须大于“0”！", 2},
        ValidationCase{"PinnedEntryColumnMinusOne", "单据录入明细", edit("项目", "项目", "-1", "0"),
                       "保存失败！列名(项目)的列宽必须大于“0”！", 2},
        ValidationCase{"PinnedEntryColumnMoved", "单据录入明细", edit("项目", "项目", "90", "1"),
                       "保存失败！列名(项目)的顺序必须为“0”！", 3},
        ValidationCase{"PinnedServiceColumnMoved", "服务录入明细", edit("序", "序", "30", "2"),
                       "保存失败！列名(序)的顺序必须为“0”！", 3},
        ValidationCase{"ProjectElsewhereIsFree", "单据录入打印明细", edit("项目", "项目", "0", "5"), "", 0},
        ValidationCase{"SerialElsewhereIsFree", "单据录入明细", edit("序", "序", "0", "5"), "", 0}),
    ValidationName);

// A client logged in as the administrator with the delivered config.db.
class GridColumnsServer : public ::testing::Test
{
protected:
    void SetUp() override { client.login(1); }
    // GoogleTest builds a new fixture for each test, so a test may stop client.server without
    // affecting the client of the next one.
    OperatorSession client;
};

TEST_F(GridColumnsServer, WithoutServerRowsTheLocalRowsAreRead)
{
    const localdb::LocalDb config = client.configDb();
    const auto cols = ReadListColumns(gridname::BillQuery, config);
    ASSERT_TRUE(cols.has_value());
    ASSERT_FALSE(cols->empty());
    // Only shown columns, in colno order.
    const auto all = LocalGridRows(config, gridname::BillQuery);
    // The expected count comes from the unfiltered local rows, so the width condition must hold on
    // the local path just as it does in the server query.
    int shown = 0;
    for (const auto &r : all)
        shown += r.colwidth > 0 ? 1 : 0;
    EXPECT_EQ(int(cols->size()), shown);
    for (const auto &c : *cols)
        EXPECT_GT(c.colwidth, 0);

    const auto fees = ReadGridColumns(GridReader::BillEntry, gridname::EntryFees, config);
    ASSERT_TRUE(fees.has_value());
    // Bill entry reads without a width condition, so the whole set of 31 rows comes back.
    EXPECT_EQ(fees->size(), 31u);
}

TEST_F(GridColumnsServer, ServerRowsReplaceTheLocalRowsAsAWhole)
{
    const localdb::LocalDb config = client.configDb();
    // Uploaded out of order: the reader sorts by colno, ties by lvcfgid.
    upload(serverRow(gridname::BillQuery, QStringLiteral("billcode"), QStringLiteral("单号"), 120, 2));
    // This row and the next share colno 1, and the first and last share colno 2, so the dialog
    // order depends on lvcfgid, which follows the order of the uploads.
    upload(serverRow(gridname::BillQuery, QStringLiteral("companyname"), QStringLiteral("客户"), 90, 1));
    upload(serverRow(gridname::BillQuery, QStringLiteral("adr"), QStringLiteral("住址"), 0, 1));
    upload(serverRow(gridname::BillQuery, QStringLiteral("phone"), QStringLiteral("电话"), 80, 2));

    const auto cols = ReadListColumns(gridname::BillQuery, config);
    ASSERT_TRUE(cols.has_value());
    // Four rows were uploaded, but adr has width 0 and is not listed. The local rows of this grid
    // are not mixed in.
    ASSERT_EQ(cols->size(), 3u);
    // companyname is the only shown row with colno 1, so its place is certain. billcode and phone
    // tie on 2, and the List query does not sort further.
    EXPECT_EQ((*cols)[0], (ListColumnInfo{QStringLiteral("companyname"), QStringLiteral("客户"), 90, 0}));
    const auto dialog = ReadGridColumns(GridReader::Dialog, gridname::BillQuery, config);
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(captionsOf(*dialog), (QStringList{"客户", "住址", "单号", "电话"}));

    // Another grid name still reads its local rows.
    const auto other = ReadGridColumns(GridReader::Dialog, gridname::BillDetail, config);
    // The choice between server and local rows is made for each grid name separately.
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->size(), LocalGridRows(config, gridname::BillDetail).size());
}

TEST_F(GridColumnsServer, AFailedReadReportsNothingToUse)
{
    const localdb::LocalDb config = client.configDb();
    client.server.stop();
    // A failed request must stay distinguishable from an empty server table: only the latter falls
    // back to the local rows. Callers therefore have to check the optional before using it.
    EXPECT_FALSE(ReadGridColumns(GridReader::List, gridname::BillQuery, config).has_value());
    EXPECT_FALSE(ReadListColumns(gridname::CustomerList, config).has_value());
}

TEST_F(GridColumnsServer, SaveRebuildsTheServerRowsFromTheLocalTable)
{
    localdb::LocalDb config = client.configDb();
    // A server row without a local twin disappears with the save.
    upload(serverRow(gridname::EntryColumns, QStringLiteral("extra"), QStringLiteral("多余"), 50, 9));

    std::vector<GridConfigEdit> edits;
    // The edits are in the order of the local rows and carry their present values, so only the
    // cells changed below differ after the save.
    for (const auto &r : LocalGridRows(config, gridname::EntryColumns))
        edits.push_back({r.defaultcaption, r.colcaption, QString::number(r.colwidth), QString::number(r.colno)});
    // Must stop the test on a wrong count, because the lines below index up to edits[7].
    ASSERT_EQ(edits.size(), 8u);
    // The apostrophe has to survive the SQL of both stores. Order -3 is valid for a column that is
    // not pinned and moves it to the front, and width -1 hides the other one.
    edits[7].colcaption = QStringLiteral("O'Neil 备注");
    edits[7].colno = QStringLiteral("-3");
    edits[3].colwidth = QStringLiteral("-1");
    ASSERT_FALSE(ValidateGridConfig(gridname::EntryColumns, edits).has_value());

    ASSERT_EQ(SaveGridConfig(gridname::EntryColumns, edits, config), QString());

    // LocalGridRows does not sort by colno: the row moved to -3 is still at index 7, so indexes
    // match those of the edits.
    const auto local = LocalGridRows(config, gridname::EntryColumns);
    ASSERT_EQ(local.size(), 8u);
    EXPECT_EQ(local[7].colcaption, QStringLiteral("O'Neil 备注"));
    EXPECT_EQ(local[7].colno, -3);
    EXPECT_EQ(local[3].colwidth, -1);
    EXPECT_EQ(local[7].defaultcaption, QStringLiteral("备注"));   // defaults untouched

    auto fetched2 = FetchDataSet(0, QStringLiteral("xt_lvcfg"), QStringLiteral("*"), QStringLiteral("lvcfgid asc"), 1,
                                 QStringLiteral("gridname='单据录入明细'"));
    ASSERT_TRUE(fetched2);
    const std::vector<GridColumnRow> server = GridRowsFrom(*fetched2);
    // Eight rows, not nine: the uploaded "extra" row is gone. Sorted by lvcfgid, the server rows
    // stand in the order they were inserted, which is that of the local rows.
    ASSERT_EQ(server.size(), local.size());
    for (size_t i = 0; i < server.size(); ++i) {
        GridColumnRow expected = local[i];
        // The server numbers its rows itself, so the id is taken over before the whole rows are
        // compared.
        expected.id = server[i].id;
        EXPECT_EQ(server[i], expected) << i;
    }
    // Bill entry now reads the saved set, the moved caption first.
    const auto entry = ReadGridColumns(GridReader::BillEntry, gridname::EntryColumns, config);
    ASSERT_TRUE(entry.has_value());
    // Sorted by colno, -3 comes before the 0 of the pinned column.
    EXPECT_EQ(entry->front().colcaption, QStringLiteral("O'Neil 备注"));
}

TEST_F(GridColumnsServer, RestoreClearsTheServerRowsAndBringsBackTheDefaults)
{
    localdb::LocalDb config = client.configDb();
    // A snapshot to compare with after the restore. It can only match because the delivered rows
    // equal their defaults, which EveryRowStartsAtItsDefaults checks.
    const auto delivered = LocalGridRows(config, gridname::EntryFees);
    std::vector<GridConfigEdit> edits;
    // Changes caption, width and order of every row, so a row or field that the restore left out
    // would show in the final comparison.
    for (const auto &r : delivered)
        edits.push_back({r.defaultcaption, QStringLiteral("改") + r.colcaption, QStringLiteral("-1"), QStringLiteral("5")});
    ASSERT_EQ(SaveGridConfig(gridname::EntryFees, edits, config), QString());
    ASSERT_EQ(serverRowCount(gridname::EntryFees), 31);

    ASSERT_EQ(RestoreGridDefaults(gridname::EntryFees, config), QString());
    EXPECT_EQ(serverRowCount(gridname::EntryFees), 0);
    EXPECT_EQ(LocalGridRows(config, gridname::EntryFees), delivered);
}

TEST_F(GridColumnsServer, WritesWithoutAConnectionReportTheirFixedTexts)
{
    localdb::LocalDb config = client.configDb();
    const auto before = LocalGridRows(config, gridname::EntryColumns);
    client.server.stop();
    // Save and restore return an empty text on success and a fixed message on failure. Even a save
    // without edits fails here, since the server's rows cannot be replaced.
    EXPECT_EQ(SaveGridConfig(gridname::EntryColumns, {}, config), QStringLiteral("保存失败！"));
    EXPECT_EQ(RestoreGridDefaults(gridname::EntryColumns, config), QStringLiteral("恢复失败！"));
    EXPECT_EQ(LocalGridRows(config, gridname::EntryColumns), before);
}

// The delivered rows: every key bill entry and the customer editor look up,
// and every list grid's fields known to the server's reads.
class DeliveredRows : public ::testing::Test
{
protected:
    // Collects the default captions, because users can edit colcaption while the default stays
    // fixed as a key. Duplicates collapse in the set, so a set as large as the row count proves
    // the keys unique.
    QSet<QString> keys(const QString &grid) const
    {
        QSet<QString> out;
        for (const auto &r : LocalGridRows(config, grid))
            out.insert(r.defaultcaption);
        return out;
    }
    // Two of the fixture's users work on the local rows alone; the test that needs the server
    // starts it and logs in itself.
    OperatorSession client{false};
    // Must stay below client: members are initialised in the order of their declaration, and this
    // one calls client.configDb().
    localdb::LocalDb config = client.configDb();
};

TEST_F(DeliveredRows, BillEntryFindsEveryKeyItLooksUp)
{
    const auto fees = LocalGridRows(config, gridname::EntryFees);
    EXPECT_EQ(fees.size(), 31u);
    const QSet<QString> feeKeys = keys(gridname::EntryFees);
    EXPECT_EQ(feeKeys.size(), 31) << "keys are unique";
    for (const char *k : {"客户户号", "户名", "联系人", "联系电话", "地址", "主管", "会计", "收款人", "收款方式", "业务部门",
                          "备注", "水费1", "水费2", "水费3", "水费4", "水费5", "水费6", "自定义费用1", "自定义费用2"})
        EXPECT_TRUE(feeKeys.contains(QString::fromUtf8(k))) << k;
    // A width of -1 marks a hidden column.
    for (const auto &r : fees)
        EXPECT_NE(r.colwidth, -1) << "every field and fee is shown at first: " << r.defaultcaption.toStdString();

    auto columns = LocalGridRows(config, gridname::EntryColumns);
    // LocalGridRows does not return the rows by colno, so they are sorted here; the stable sort
    // keeps rows with equal colno in their stored order.
    std::stable_sort(columns.begin(), columns.end(), [](const auto &a, const auto &b) { return a.colno < b.colno; });
    QStringList order;
    for (const auto &r : columns)
        order << r.defaultcaption;
    EXPECT_EQ(order, (QStringList{"项目", "上月计数", "本月计数", "损耗", "实用", "单价", "金额", "备注"}));
    // The first column is the pinned 项目. Order 0 and a positive width are what ValidateGridConfig
    // demands of it, so the delivered rows can be saved unchanged.
    EXPECT_EQ(columns.front().colno, 0);
    EXPECT_GT(columns.front().colwidth, 0);
}

TEST_F(DeliveredRows, TheCustomerEditorFindsEveryLabel)
{
    const QSet<QString> labels = keys(gridname::CustomerList);
    EXPECT_EQ(labels.size(), 35);
    QStringList wanted{"客户户号", "户名", "助记码", "类别", "联系人", "身份证号", "联系电话", "地址",
                       "自定义实用1", "自定义单价1", "自定义实用2", "自定义单价2", "交费方式", "天数/日期", "下次交费", "备注"};
    for (int n = 1; n <= 6; ++n)
        wanted << QStringLiteral("水费计数%1").arg(n) << QStringLiteral("水费损耗%1").arg(n) << QStringLiteral("水费单价%1").arg(n);
    // Checks the list above, not the data: 16 single labels plus 6 times 3 numbered ones. The grid
    // has 35 labels, one more than is looked up here.
    ASSERT_EQ(wanted.size(), 34);
    for (const QString &w : wanted)
        EXPECT_TRUE(labels.contains(w)) << w.toStdString();
}

TEST_F(DeliveredRows, EveryRowStartsAtItsDefaults)
{
    // Counts rows where any of the three fields differs from its default. A count yields one row
    // even when nothing matches, so value(0) can be read.
    const localdb::LocalRow bad = config.firstRow(QStringLiteral(
        "select count(*) from g_config where colcaption<>defaultcaption or colwidth<>defaultwidth or colno<>defaultcolno"));
    EXPECT_EQ(bad.value(0).toInt(), 0);
}

// Each configured list asks the server for its colnames; a misspelt one
// would empty the whole list.
TEST_F(DeliveredRows, EveryListColumnIsAFieldTheServerAnswers)
{
    client.server.start();
    client.login(1);
    // The fixed fields come first and each configured colname is added after a comma, so
    // "companyid,tablecode" becomes "companyid,tablecode,x" and so on. ListColumnsFrom drops the
    // colno row, which is therefore not requested as a field.
    auto listFields = [&](const QString &grid, const QString &fixed) {
        QString fields = fixed;
        for (const auto &c : ListColumnsFrom(LocalGridRows(config, grid)))
            fields += QLatin1Char(',') + c.colname;
        return fields;
    };
    auto fetched3 = FetchDataSet(0, QStringLiteral("v_ss_sale a"),
                                 listFields(gridname::BillQuery, QStringLiteral("saleid,billcode,printqty,opname,billstate,billtype")),
                                 QStringLiteral("saleid desc"), 1, QString());
    EXPECT_TRUE(fetched3)
        << fetched3.message().toStdString();
    for (const QString &grid : {gridname::CustomerList, gridname::PaymentReminders}) {
        auto fetched4 = FetchDataSet(0, QStringLiteral("v_aa_company a"), listFields(grid, QStringLiteral("companyid,tablecode")),
                                     QStringLiteral("companyid asc"), 1, QString());
        EXPECT_TRUE(fetched4) << grid.toStdString() << ": " << fetched4.message().toStdString();
    }

    // A report chooses its own columns, so a wrong name would cause no error there. Instead each
    // colname is looked up in the returned data set, where a negative index means the column is
    // absent. This covers hidden columns too.
    auto reportHasColumns = [&](const QString &kind, const QString &grid, const QString &where) {
        const rpc::DataSet rows = Session().Proxy->RE_AllReport(QJsonArray{QStringLiteral("0"), kind, where, QString()}).value();
        for (const auto &r : LocalGridRows(config, grid))
            EXPECT_GE(rows.indexOf(r.colname), 0) << grid.toStdString() << ": " << r.colname.toStdString();
    };
    // Each of the five summary kinds has a grid of its own. The detail report below uses other
    // table aliases, hence b.billstate instead of a.billstate.
    for (int kind = 0; kind <= 4; ++kind)
        reportHasColumns(QString::number(kind), gridname::BillSummary(kind), QStringLiteral(" and (a.billstate=1)"));
    reportHasColumns(QStringLiteral("20"), gridname::BillDetail, QStringLiteral(" and (b.billstate=1) and a.amt<>0"));
}

} // namespace
