#include "BuildInfo.h"
#include "platform/system/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <chm_lib.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <memory>

namespace {

// The compiled help read back with the CHM library the Linux viewers use.
class HelpFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        qunsetenv("LANLI_INSTALL_DIR");
        path = new QString(QDir(sys::InstallDir()).filePath(QStringLiteral("帮助.CHM")));
    }
    static void TearDownTestSuite()
    {
        delete path;
        path = nullptr;
    }
    void SetUp() override
    {
        m_chm.reset(chm_open(QFile::encodeName(*path).constData()));
        ASSERT_TRUE(m_chm) << path->toStdString();
    }

    // The object's bytes; false when the help has no such object.
    bool read(const QString &name, QByteArray &out)
    {
        chmUnitInfo ui;
        if (chm_resolve_object(m_chm.get(), QFile::encodeName(name).constData(), &ui) != CHM_RESOLVE_SUCCESS)
            return false;
        out.resize(qsizetype(ui.length));
        return chm_retrieve_object(m_chm.get(), &ui, reinterpret_cast<unsigned char *>(out.data()), 0, LONGINT64(ui.length))
               == LONGINT64(ui.length);
    }
    static QStringList objects(chmFile *h)
    {
        QStringList names;
        chm_enumerate(
            h, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES,
            [](chmFile *, chmUnitInfo *ui, void *context) {
                static_cast<QStringList *>(context)->append(QString::fromUtf8(ui->path));
                return CHM_ENUMERATOR_CONTINUE;
            },
            &names);
        return names;
    }
    static QString fromCodePage936(const QByteArray &bytes)
    {
        iconv_t cd = iconv_open("UTF-8", "GBK");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return QString();
        QByteArray in = bytes, out(bytes.size() * 2 + 16, '\0');
        char *inPtr = in.data(), *outPtr = out.data();
        size_t inLeft = size_t(in.size()), outLeft = size_t(out.size());
        const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
        iconv_close(cd);
        return ok ? QString::fromUtf8(out.constData(), out.size() - qsizetype(outLeft)) : QString();
    }
    static QDir sources() { return QDir(QString::fromUtf8(buildinfo::kSourceDir) + QStringLiteral("/docs/help")); }

    struct Closer {
        void operator()(chmFile *h) const { chm_close(h); }
    };
    std::unique_ptr<chmFile, Closer> m_chm;
    static inline QString *path = nullptr;
};

TEST_F(HelpFileTest, IsACompiledHelpFileInTheInstallationFolder)
{
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4), QByteArray("ITSF"));
    EXPECT_GT(file.size(), 10000);
    QByteArray system;
    EXPECT_TRUE(read(QStringLiteral("/#SYSTEM"), system));
}

TEST_F(HelpFileTest, HoldsEveryPageAsWritten)
{
    const QStringList pages = sources().entryList({QStringLiteral("*.htm"), QStringLiteral("*.css")}, QDir::Files, QDir::Name);
    ASSERT_GE(pages.size(), 10);
    for (const QString &page : pages) {
        QFile source(sources().filePath(page));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray stored;
        ASSERT_TRUE(read(QLatin1Char('/') + page, stored)) << page.toStdString();
        EXPECT_EQ(stored, source.readAll()) << page.toStdString();
    }
    // Nothing else that a reader would take for a page.
    QStringList stored;
    for (const QString &name : objects(m_chm.get()))
        if (name.endsWith(QLatin1String(".htm")) || name.endsWith(QLatin1String(".css")))
            stored << name.mid(1);
    stored.sort();
    EXPECT_EQ(stored, pages);
}

TEST_F(HelpFileTest, TheContentsListEveryPageByItsHeadingAndNoLinkLeadsOutside)
{
    QByteArray toc;
    ASSERT_TRUE(read(QStringLiteral("/toc.hhc"), toc));
    const QString contents = fromCodePage936(toc);
    ASSERT_FALSE(contents.isEmpty());
    const QRegularExpression heading(QStringLiteral("<h1>(.*)</h1>"));
    const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)(#[^\"]*)?\""));
    for (const QString &page : sources().entryList({QStringLiteral("*.htm")}, QDir::Files)) {
        QByteArray html;
        ASSERT_TRUE(read(QLatin1Char('/') + page, html));
        const QString text = QString::fromUtf8(html);
        const QString title = heading.match(text).captured(1);
        ASSERT_FALSE(title.isEmpty()) << page.toStdString();
        EXPECT_TRUE(contents.contains(QStringLiteral("<param name=\"Name\" value=\"%1\"><param name=\"Local\" value=\"%2\">")
                                          .arg(title, page)))
            << page.toStdString();
        for (auto it = link.globalMatch(text); it.hasNext();) {
            QByteArray target;
            const QString to = it.next().captured(1);
            EXPECT_TRUE(read(QLatin1Char('/') + to, target)) << page.toStdString() << " -> " << to.toStdString();
        }
    }
}

} // namespace
