// The AA_Tree1 requests of the category editor.

#include "basedata/CategoryRequests.h"
#include "RequestTexts.h"

#include <gtest/gtest.h>

namespace {

// An empty code gives the fixed duplicate condition tablecode='rqv2016' and an empty last text. A
// given code appears in both places, with its quote doubled.
TEST(CategoryRequests, InsertLeavesAnEmptyCodeToTheServer)
{
    EXPECT_EQ(texts(CategoryInsertRequest("aa_companytype", "companytypeid", "城区居民", -1, "")),
              (QStringList{"aa_companytype", "'城区居民','CQJM',-1", "tablecode='rqv2016'", "companytypeid", "-1", ""}));
    EXPECT_EQ(texts(CategoryInsertRequest("aa_companytype", "companytypeid", "O'区", 4, "A'1")),
              (QStringList{"aa_companytype", "'O''区','O''Q',4", "tablecode='A''1'", "companytypeid", "4", "A''1"}));
}

// The row is loaded with code 0102. Sending 0102 again puts 'vodar2010' in the duplicate text,
// while a changed code such as 0103 stands there itself. An unchanged name leaves out name and
// namecode.
TEST(CategoryRequests, UpdateSendsTheNameOnlyWhenItChangedAndTheCodeAlways)
{
    struct Case {
        QString name, code, set, duplicate;
    } cases[] = {
        {"乡镇居民", "0102", "name='乡镇居民',namecode='XZJM',tablecode='0102'", "'vodar2010'"},
        {"城区居民", "09'", "tablecode='09'''", "'09'''"},
        {"城区", "0103", "name='城区',namecode='CQ',tablecode='0103'", "'0103'"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(texts(CategoryUpdateRequest("aa_companytype", "companytypeid", 2, 1, c.name, c.code, "城区居民", "0102")),
                  (QStringList{"0", "aa_companytype", c.set, c.duplicate, "companytypeid", "2", "1"}))
            << c.set.toStdString();
    }
}

} // namespace
