/*
 * Deletes small folder trees inside a temporary directory and checks what is gone and what
 * survives. The fixture builds two neighbours, Tmp to be deleted and outside, whose file must
 * still exist after links to it are removed. A separate test checks that BusyGuard stays active
 * through nested scopes.
 */
#include "core/BusyGuard.h"
#include "core/DeleteFolderTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

class DeleteFolderTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        tmp = root.filePath(QStringLiteral("Tmp"));
        outside = root.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(tmp + QStringLiteral("/a/b")));
        ASSERT_TRUE(QDir().mkpath(outside));
        writeFile(tmp + QStringLiteral("/top.txt"));
        // A dot file is hidden on Unix, and directory listings skip it unless asked; one left
        // behind would keep its folder from being removed.
        writeFile(tmp + QStringLiteral("/.hidden"));
        writeFile(tmp + QStringLiteral("/a/b/deep.txt"));
        writeFile(outside + QStringLiteral("/keep.txt"));
    }

    QTemporaryDir root;
    QString tmp;
    QString outside;
};

TEST_F(DeleteFolderTreeTest, RemovesTheWholeTree)
{
    EXPECT_TRUE(DeleteFolderTree(tmp));
    EXPECT_FALSE(QFileInfo::exists(tmp));
}

TEST_F(DeleteFolderTreeTest, RemovesLinksInsideWithoutFollowingThem)
{
    // One link points to a folder and one to a file, since following either would reach the data
    // in outside.
    ASSERT_TRUE(QFile::link(outside, tmp + QStringLiteral("/a/linked-dir")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), tmp + QStringLiteral("/linked-file")));
    EXPECT_TRUE(DeleteFolderTree(tmp));
    EXPECT_FALSE(QFileInfo::exists(tmp));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

TEST_F(DeleteFolderTreeTest, ALinkedFolderLosesOnlyTheLink)
{
    const QString link = root.filePath(QStringLiteral("TmpLink"));
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_TRUE(DeleteFolderTree(link));
    // isSymLink looks at the link itself, whereas exists would follow it to its target.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

TEST_F(DeleteFolderTreeTest, NothingToDoIsNoError)
{
    EXPECT_TRUE(DeleteFolderTree(QString()));
    EXPECT_TRUE(DeleteFolderTree(root.filePath(QStringLiteral("missing"))));
    // An empty path must not fall back to some default folder; the prepared tree is still there.
    EXPECT_TRUE(QFileInfo::exists(tmp + QStringLiteral("/top.txt")));
}

TEST(BusyGuard, ActiveWhileAnyGuardLives)
{
    EXPECT_FALSE(BusyGuard::active());
    {
        BusyGuard outer;
        {
            BusyGuard inner;
            EXPECT_TRUE(BusyGuard::active());
        }
        // The inner guard has ended but the outer one lives, so a plain on/off flag cleared by the
        // first destructor would fail here.
        EXPECT_TRUE(BusyGuard::active());
    }
    EXPECT_FALSE(BusyGuard::active());
}

} // namespace
