/*
 * Tests how ClientSettings reads and writes config.ini in the data folder. The reading test writes
 * a whole file, opens it and compares each getter with an Expected record, including the defaults
 * for missing or unusable values. The writing tests call the setters and compare the file byte for
 * byte, or check that a failed write throws. Every case gets its own temporary folder, so no
 * setting carries over.
 */
#include "platform/system/ClientSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using sys::ClientSettings;
using WebPage = sys::ClientSettings::WebPage;

// Replaces the whole file. It must run before the ClientSettings under test is made, so that the
// object finds the content in place.
void WriteIni(const QTemporaryDir &dir, const QByteArray &text)
{
    QFile f(dir.filePath(QStringLiteral("config.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Gives empty bytes when the file is missing, the same as for an empty file.
QByteArray ReadIni(const QTemporaryDir &dir)
{
    QFile f(dir.filePath(QStringLiteral("config.ini")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What every reader gives for one file.
struct Expected {
    // The cases fill this struct by position. A field added, removed or moved here needs the same
    // change in every case, and two neighbouring strings swapped by mistake still compile.
    int accountSetId;
    int operatorId;
    bool tipOfTheDay;
    QString faq, webSite, feedback;
    QStringList contactLines;
    QString timeServer;
    // Empty when the key is missing or not a number: "ntp" gives no port rather than port 0.
    std::optional<int> timePort;
    QString demoServer, wanIpHost, calculator, upgradeHost, publicKey;
    bool https;
    QString certificate;
};

TEST(ClientSettings, EveryKeyIsReadFromItsSection)
{
    // The second case pads its values with blanks, which must be trimmed: "dbid= 3 " reads as 3.
    // Its empty ContactLine2 is dropped, so one contact line remains. In the third case "abc" as
    // an id falls back to 0, and KnowsFlag=x leaves the tip switched on, as only a readable 0
    // turns it off here.
    const struct {
        const char *name;
        QByteArray ini;
        Expected expected;
    } cases[] = {
        {"no file",
         QByteArray(),
         {0, 0, true, {}, {}, {}, {}, QStringLiteral("pool.ntp.org"), std::nullopt, {}, {}, {}, {}, {}, false, {}}},
        {"every key, padded",
         "[Other]\ndbid= 3 \nmyid=7\n"
         "[Cfg]\nKnowsFlag=0\n"
         "[Net]\nFaqPage= http://faq.example/ \nWebSite=https://www.example/\nFeedbackPage=http://fb.example/\n"
         "ContactLine1= 电话 123 \nContactLine2=\nTimeServer= ntp.example \nTimePort= 1123 \n"
         "DemoServer= demo.example \nWanIpHost= ip.example \n"
         "[Tools]\nCalculator= /usr/bin/xcalc \n"
         "[Upgrade]\nHost=up.example\nPublicKey=AB+/cd==\n"
         "[Server]\nHttps=1\nCertificateFile= certs/server.pem \n",
         {3,
          7,
          false,
          QStringLiteral("http://faq.example/"),
          QStringLiteral("https://www.example/"),
          QStringLiteral("http://fb.example/"),
          {QStringLiteral("电话 123")},
          QStringLiteral("ntp.example"),
          1123,
          QStringLiteral("demo.example"),
          QStringLiteral("ip.example"),
          QStringLiteral("/usr/bin/xcalc"),
          QStringLiteral("up.example"),
          QStringLiteral("AB+/cd=="),
          true,
          QStringLiteral("certs/server.pem")}},
        {"numbers that are not numbers, a key that is a list",
         "[Other]\ndbid=abc\nmyid=\n[Cfg]\nKnowsFlag=x\n[Net]\nContactLine2=b\nTimePort=ntp\n"
         "[Upgrade]\nPublicKey=ab,cd\n[Server]\nHttps=false\n",
         {0,
          0,
          true,
          {},
          {},
          {},
          {QStringLiteral("b")},
          QStringLiteral("pool.ntp.org"),
          std::nullopt,
          {},
          {},
          {},
          {},
          QStringLiteral(","),
          false,
          {}}},
    };
    for (const auto &c : cases) {
        // Adds the case name to each failure below, which would otherwise show only the line.
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // A default-constructed QByteArray is null, while one made from a literal is not. So only
        // the "no file" case runs without a config.ini.
        if (!c.ini.isNull())
            WriteIni(dir, c.ini);
        const ClientSettings settings(dir.path());
        const Expected &e = c.expected;
        EXPECT_EQ(settings.rememberedAccountSetId(), e.accountSetId);
        EXPECT_EQ(settings.rememberedOperatorId(), e.operatorId);
        EXPECT_EQ(settings.tipOfTheDayAtStart(), e.tipOfTheDay);
        EXPECT_EQ(settings.webPage(WebPage::Faq), e.faq);
        EXPECT_EQ(settings.webPage(WebPage::WebSite), e.webSite);
        EXPECT_EQ(settings.webPage(WebPage::Feedback), e.feedback);
        EXPECT_EQ(settings.contactLines(), e.contactLines);
        EXPECT_EQ(settings.timeServer(), e.timeServer);
        EXPECT_EQ(settings.timePort(), e.timePort);
        EXPECT_EQ(settings.demoServer(), e.demoServer);
        EXPECT_EQ(settings.wanIpHost(), e.wanIpHost);
        EXPECT_EQ(settings.calculator(), e.calculator);
        EXPECT_EQ(settings.upgradeHost(), e.upgradeHost);
        EXPECT_EQ(settings.upgradePublicKey(), e.publicKey);
        EXPECT_EQ(settings.serverHttps(), e.https);
        EXPECT_EQ(settings.serverCertificateFile(), e.certificate);
    }
}

// Installations keep their files: what the client writes lands under the
// sections and keys they already have, next to what it does not know.
TEST(ClientSettings, WritesKeepTheFilesSectionsAndKeys)
{
    QTemporaryDir dir;
    // A section the setters below do not touch; it has to survive their writes.
    WriteIni(dir, "[Net]\nWebSite=https://www.example/\n");
    ClientSettings settings(dir.path());
    settings.setRememberedAccountSetId(3);
    settings.setRememberedOperatorId(12);
    settings.setTipOfTheDayAtStart(false);
    // The settings object is still alive here, so the setters must have brought their values to
    // disk by the time they return. The sections come out in alphabetical order, and false is
    // stored as 0.
    EXPECT_EQ(ReadIni(dir), QByteArray("[Cfg]\nKnowsFlag=0\n\n[Net]\nWebSite=https://www.example/\n\n"
                                       "[Other]\ndbid=3\nmyid=12\n"));
    // Switches the flag back and sets the operator to 0, the value a missing key gives as well.
    // The account set id checked below must keep its 3 through both writes.
    settings.setTipOfTheDayAtStart(true);
    settings.setRememberedOperatorId(0);
    EXPECT_TRUE(settings.tipOfTheDayAtStart());
    EXPECT_EQ(settings.rememberedOperatorId(), 0);
    EXPECT_EQ(settings.rememberedAccountSetId(), 3);
    EXPECT_EQ(settings.filePath(), QDir(dir.path()).filePath(QStringLiteral("config.ini")));
    // The keys have the form section/key, so Net/FaqPage is the FaqPage entry under [Net] in the
    // file above.
    EXPECT_EQ(ClientSettings::WebPageKey(WebPage::Faq), QStringLiteral("Net/FaqPage"));
    EXPECT_EQ(ClientSettings::WebPageKey(WebPage::WebSite), QStringLiteral("Net/WebSite"));
    EXPECT_EQ(ClientSettings::WebPageKey(WebPage::Feedback), QStringLiteral("Net/FeedbackPage"));
}

// A setting that cannot be saved has to surface as std::runtime_error instead of getting lost.
// Constructor and setter stand in one statement, so a throw from either satisfies the test.
TEST(ClientSettings, AFlagThatCannotBeWrittenIsReported)
{
    QTemporaryDir dir;
    // A plain file in the middle of the path stops even root, which a read-only folder would not.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The data folder would be below a plain file: nothing can be written there.
    EXPECT_THROW(ClientSettings(dir.filePath(QStringLiteral("file/data"))).setTipOfTheDayAtStart(false),
                 std::runtime_error);
}

} // namespace
