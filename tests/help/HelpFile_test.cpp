#include "BuildInfo.h"
#include "platform/system/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QHash>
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
        return chm_retrieve_object(m_chm.get(), &ui, reinterpret_cast<unsigned char *>(out.data()), 0,
                                   LONGINT64(ui.length)) == LONGINT64(ui.length);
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
    // The bytes decoded in an iconv code page; null when they are not text
    // in it, so a page in another encoding cannot pass for one in it.
    static QString decode(const QByteArray &bytes, const char *codePage)
    {
        iconv_t cd = iconv_open("UTF-8", codePage);
        if (cd == reinterpret_cast<iconv_t>(-1))
            return QString();
        QByteArray in = bytes, out(bytes.size() * 2 + 16, '\0');
        char *inPtr = in.data(), *outPtr = out.data();
        size_t inLeft = size_t(in.size()), outLeft = size_t(out.size());
        const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0;
        iconv_close(cd);
        return ok ? QString::fromUtf8(out.constData(), out.size() - qsizetype(outLeft)) : QString();
    }
    // The help's #SYSTEM records: code -> data.
    QHash<quint16, QByteArray> systemRecords()
    {
        QHash<quint16, QByteArray> records;
        QByteArray system;
        if (!read(QStringLiteral("/#SYSTEM"), system))
            return records;
        const auto le16 = [&](qsizetype at) { return quint16(quint8(system[at]) | quint8(system[at + 1]) << 8); };
        for (qsizetype at = 4; at + 4 <= system.size();) {
            const quint16 code = le16(at), length = le16(at + 2);
            if (at + 4 + length > system.size())
                break;
            records.insert(code, system.mid(at + 4, length));
            at += 4 + length;
        }
        return records;
    }
    // The ANSI code page viewers decode the help in, from the language the
    // help declares (#SYSTEM record 4 starts with its LCID); null for a
    // language this help is not written for.
    const char *codePage()
    {
        const QByteArray info = systemRecords().value(4);
        if (info.size() < 4)
            return nullptr;
        const quint32 lcid =
            quint8(info[0]) | quint8(info[1]) << 8 | quint8(info[2]) << 16 | quint32(quint8(info[3])) << 24;
        return lcid == 0x0804 ? "CP936" : nullptr;
    }
    static QString sourceText(const QString &name)
    {
        QFile source(sources().filePath(name));
        return source.open(QIODevice::ReadOnly) ? QString::fromUtf8(source.readAll()) : QString();
    }
    static QString captured(const QString &text, const QString &pattern)
    {
        return QRegularExpression(pattern).match(text).captured(1);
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

TEST_F(HelpFileTest, EveryPageReadsInTheCodePageOfTheHelpsLanguage)
{
    const char *cp = codePage();
    ASSERT_TRUE(cp) << "the help declares Chinese (PRC), 0x804";
    // The window title of the viewers.
    QByteArray title = systemRecords().value(3);
    while (title.endsWith('\0'))
        title.chop(1);
    EXPECT_EQ(decode(title, cp), QStringLiteral("澜栎客户端帮助"));

    const QStringList pages =
        sources().entryList({QStringLiteral("*.htm"), QStringLiteral("*.css")}, QDir::Files, QDir::Name);
    ASSERT_GE(pages.size(), 10);
    for (const QString &page : pages) {
        SCOPED_TRACE(page.toStdString());
        QByteArray stored;
        ASSERT_TRUE(read(QLatin1Char('/') + page, stored));
        const QString text = decode(stored, cp);
        ASSERT_FALSE(text.isEmpty()) << "not text in the help's code page";
        QString source = sourceText(page);
        ASSERT_FALSE(source.isEmpty());
        if (page.endsWith(QLatin1String(".css"))) {
            EXPECT_EQ(text, source);
            continue;
        }
        const QString title = captured(source, QStringLiteral("<title>(.*)</title>"));
        ASSERT_FALSE(title.isEmpty());
        EXPECT_EQ(captured(text, QStringLiteral("<title>(.*)</title>")), title);
        EXPECT_EQ(captured(text, QStringLiteral("<h1>(.*)</h1>")), title);
        // Declared as what it is, and otherwise the page as written.
        const QString declared = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">");
        EXPECT_TRUE(text.contains(declared.arg(QLatin1String("gb2312"))));
        EXPECT_EQ(text, source.replace(declared.arg(QLatin1String("utf-8")), declared.arg(QLatin1String("gb2312"))));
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
    const char *cp = codePage();
    ASSERT_TRUE(cp);
    QByteArray toc;
    ASSERT_TRUE(read(QStringLiteral("/toc.hhc"), toc));
    const QString contents = decode(toc, cp);
    ASSERT_FALSE(contents.isEmpty());
    const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)(#[^\"]*)?\""));
    for (const QString &page : sources().entryList({QStringLiteral("*.htm")}, QDir::Files)) {
        SCOPED_TRACE(page.toStdString());
        QByteArray html;
        ASSERT_TRUE(read(QLatin1Char('/') + page, html));
        const QString text = decode(html, cp);
        const QString title = captured(text, QStringLiteral("<h1>(.*)</h1>"));
        ASSERT_FALSE(title.isEmpty());
        EXPECT_TRUE(contents.contains(
            QStringLiteral("<param name=\"Name\" value=\"%1\"><param name=\"Local\" value=\"%2\">").arg(title, page)));
        for (auto it = link.globalMatch(text); it.hasNext();) {
            QByteArray target;
            const QString to = it.next().captured(1);
            EXPECT_TRUE(read(QLatin1Char('/') + to, target)) << page.toStdString() << " -> " << to.toStdString();
        }
    }
}

TEST_F(HelpFileTest, TheIndexReadsInTheSameCodePageAndLeadsToPagesOfTheHelp)
{
    const char *cp = codePage();
    ASSERT_TRUE(cp);
    QByteArray stored;
    ASSERT_TRUE(read(QStringLiteral("/index.hhk"), stored));
    const QString index = decode(stored, cp);
    ASSERT_FALSE(index.isEmpty());
    EXPECT_EQ(index, sourceText(QStringLiteral("index.hhk")));
    const QRegularExpression entry(
        QStringLiteral("<param name=\"Name\" value=\"([^\"]+)\"><param name=\"Local\" value=\"([^\"]+)\">"));
    int entries = 0;
    for (auto it = entry.globalMatch(index); it.hasNext(); ++entries) {
        const auto m = it.next();
        QByteArray page;
        EXPECT_TRUE(read(QLatin1Char('/') + m.captured(2), page)) << m.captured(1).toStdString();
    }
    EXPECT_GE(entries, 20);
    EXPECT_TRUE(index.contains(QStringLiteral("value=\"单据录入\"")));
}

}   // namespace
