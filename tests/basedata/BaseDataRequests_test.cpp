// The requests of the dictionary and department editors, and the writes
// they go through against the stand-in server.

#include "../core/OperatorSession.h"
#include "RequestTexts.h"
#include "basedata/BaseDataWrites.h"
#include "basedata/DictionaryLists.h"
#include "basedata/Departments.h"
#include "core/DataFetch.h"
#include "core/SessionState.h"

#include <gtest/gtest.h>

namespace {

// The texts of an update are the table, the set list, the key condition, the duplicate condition
// and the key condition again. Only a changed name is tested for duplicates; otherwise the
// condition is chargetypeid<0, which the row's own positive key cannot meet.
TEST(BaseDataSetList, OnlyChangedFieldsInTheirOrder)
{
    // The boolean is the default mark and is sent as -1 or 0. With equal values in loaded and now
    // the set list is empty, but a request is still built.
    struct Case {
        DictionaryEntry loaded, now;
        QString set, duplicate;
    } cases[] = {
        {{"现金", "XJ", false}, {"现金", "XJ", true}, "defaultflag=-1", "chargetypeid<0"},
        {{"现金", "XJ", true}, {"现金", "XJ", false}, "defaultflag=0", "chargetypeid<0"},
        {{"现金", "XJ", false}, {"现金", "X'J", false}, "namecode='X''J'", "chargetypeid<0"},
        {{"现金", "XJ", false}, {"O'Neil", "ON", true}, "name='O''Neil',namecode='ON',defaultflag=-1", "name='O''Neil'"},
        {{"现金", "XJ", false}, {"现金", "XJ", false}, "", "chargetypeid<0"},
    };
    // An unknown caption gives a null pointer, so this works only with a caption from the list.
    const DictionaryList &list = *DictionaryListOf("收款方式");
    for (const Case &c : cases) {
        const QStringList r = texts(DictionaryUpdateRequest(list, 7, c.loaded, c.now));
        EXPECT_EQ(r, (QStringList{"aa_chargetype", c.set, "chargetypeid=7", c.duplicate, "chargetypeid=7"})) << c.set.toStdString();
    }
}

// The insert texts are the table, the columns, the values, the duplicate condition, the label and
// the key column. An empty code is sent as '' and not left out.
TEST(BaseDataRequests, InsertsSendEveryFieldQuoted)
{
    EXPECT_EQ(texts(DictionaryInsertRequest(*DictionaryListOf("常用短信"), "name", {"别'忘", "", true})),
              (QStringList{"aa_phrase", "name,namecode,defaultflag", "'别''忘','',-1", "name='别''忘'", "短信", "phraseid"}));
    // The values follow the column list, not the order of the struct: D9 stands fourth in
    // DepartmentValues but is sent last, as billmark, after the remark.
    EXPECT_EQ(texts(DepartmentInsertRequest({"收费'三部", "SFSB", "王'五", "D9", "楼'下"})),
              (QStringList{"aa_department", "name,namecode,controller,remark,billmark", "'收费''三部','SFSB','王''五','楼''下','D9'",
                           "name='收费''三部'", "部门", "departmentid"}));
    EXPECT_EQ(DictionaryListOf("单据备注")->table, "aa_remark");
    EXPECT_EQ(DictionaryListOf("单据备注")->label, "备注");
    EXPECT_EQ(DictionaryListOf("其他"), nullptr);
}

// With only the remark changed, the duplicate condition is departmentid<0; once the name changes
// too, it becomes the new name with its quote doubled.
TEST(BaseDataRequests, DepartmentUpdateNamesOnlyWhatChanged)
{
    const DepartmentValues loaded{"营业厅", "YYT", "王经理", "D1", ""};
    DepartmentValues remark = loaded;
    remark.remark = "一楼";
    EXPECT_EQ(texts(DepartmentUpdateRequest(3, loaded, remark)),
              (QStringList{"aa_department", "remark='一楼'", "departmentid=3", "departmentid<0", "departmentid=3"}));
    DepartmentValues all{"前'台", "QT", "李四", "D7", "x"};
    EXPECT_EQ(texts(DepartmentUpdateRequest(3, loaded, all))[1],
              "name='前''台',namecode='QT',controller='李四',remark='x',billmark='D7'");
    EXPECT_EQ(texts(DepartmentUpdateRequest(3, loaded, all))[3], "name='前''台'");
}

// The steps build on one another: the row added first is the one that is duplicated, renamed,
// changed and finally deleted, so their order matters.
TEST(BaseDataWrites, AgainstTheServer)
{
    OperatorSession op;
    // The writes go through the session's connection, so the login has to come first.
    op.login(1);
    SessionState &s = Session();

    const WriteOutcome added = InsertRow(DepartmentInsertRequest({"收费'三部", "SFSB", "", "", ""}));
    ASSERT_TRUE(added.done) << added.message.toStdString();
    EXPECT_GT(added.newId, 0);
    auto fetched = FetchDataSet(0, "aa_department", "*", "name asc", 1, "departmentid=" + QString::number(added.newId));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->text("name"), "收费'三部");

    // The name is the duplicate test: the second insert is refused, no row added.
    const WriteOutcome again = InsertRow(DepartmentInsertRequest({"收费'三部", "", "", "", ""}));
    EXPECT_FALSE(again.done);
    // A refusal is not a failure: done and failed are both false and the message says why. failed
    // is kept for calls without a usable answer, as at the end of this test.
    EXPECT_FALSE(again.failed);
    EXPECT_FALSE(again.message.isEmpty());
    auto fetched2 = FetchDataSet(0, "aa_department", "*", "name asc", 1, "name='收费''三部'");
    ASSERT_TRUE(fetched2);
    EXPECT_EQ(fetched2->recordCount(), 1);

    const DepartmentValues loaded{"收费'三部", "SFSB", "", "", ""};
    DepartmentValues renamed = loaded;
    renamed.name = "营业厅";
    const WriteOutcome clash = UpdateRow(DepartmentUpdateRequest(added.newId, loaded, renamed));
    EXPECT_FALSE(clash.done);
    EXPECT_FALSE(clash.message.isEmpty());

    DepartmentValues remark = loaded;
    remark.remark = "新";
    EXPECT_TRUE(UpdateRow(DepartmentUpdateRequest(added.newId, loaded, remark)).done);
    auto fetched3 = FetchDataSet(0, "aa_department", "*", "name asc", 1, "departmentid=" + QString::number(added.newId));
    ASSERT_TRUE(fetched3);
    EXPECT_EQ(fetched3->text("remark"), "新");

    EXPECT_TRUE(DeleteRows("aa_department", "departmentid=" + QString::number(added.newId)).done);
    // An empty condition deletes every row of the table, and the count of 0 below confirms it.
    EXPECT_TRUE(DeleteRows("aa_phrase", QString()).done);
    auto fetched4 = FetchDataSet(0, "aa_phrase", "*", "name asc", 1, QString());
    ASSERT_TRUE(fetched4);
    EXPECT_EQ(fetched4->recordCount(), 0);

    // Without a connection the write fails as a value.
    s.Proxy.reset();
    const WriteOutcome lost = UpdateRow(DepartmentUpdateRequest(1, loaded, remark));
    EXPECT_TRUE(lost.failed);
    EXPECT_FALSE(lost.done);
}

} // namespace
