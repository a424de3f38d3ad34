#include "platform/secret/Secret.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class SecretTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        m_had = qEnvironmentVariableIsSet("LANLI_HOME");
        m_old = qgetenv("LANLI_HOME");
        qputenv("LANLI_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override
    {
        if (m_had)
            qputenv("LANLI_HOME", m_old);
        else
            qunsetenv("LANLI_HOME");
    }
    QTemporaryDir home;

private:
    bool m_had = false;
    QByteArray m_old;
};

TEST_F(SecretTest, RoundTripsAndNeverStoresTheClearText)
{
    for (const QString &plain : {QStringLiteral("demo123"), QStringLiteral("密码 with spaces 'and' quotes"),
                                 QString(1000, QLatin1Char('x'))}) {
        const QString stored = secret::Protect(plain);
        EXPECT_TRUE(secret::IsProtected(stored));
        EXPECT_TRUE(stored.startsWith(QLatin1String(secret::kProtectedPrefix)));
        EXPECT_FALSE(stored.contains(plain));
        EXPECT_EQ(secret::Unprotect(stored), plain);
        // A fresh nonce each time: equal passwords do not look equal.
        EXPECT_NE(secret::Protect(plain), stored);
    }
}

TEST_F(SecretTest, PlainAndEmptyValuesAreReadUnchanged)
{
    EXPECT_EQ(secret::Unprotect(QStringLiteral("oldplain")), QStringLiteral("oldplain"));
    EXPECT_EQ(secret::Unprotect(QString()), QString());
    EXPECT_EQ(secret::Protect(QString()), QString());
    EXPECT_FALSE(secret::IsProtected(QStringLiteral("oldplain")));
    // Reading a plain value needs no key and makes none.
    EXPECT_FALSE(QFile::exists(secret::KeyFilePath()));
}

TEST_F(SecretTest, TheKeyFileIsReadableByTheUserOnly)
{
    secret::Protect(QStringLiteral("x"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(secret::KeyFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QFile(secret::KeyFilePath()).size(), 32);
}

TEST_F(SecretTest, DamagedValuesAndAnotherKeyAreRefused)
{
    const QString stored = secret::Protect(QStringLiteral("secret"));
    QString flipped = stored;
    // A character inside the text: near the end, base64 may carry bits
    // that decode to nothing, and flipping those changes no byte.
    const qsizetype at = qsizetype(qstrlen(secret::kProtectedPrefix)) + 10;
    flipped[at] = flipped.at(at) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_THROW(secret::Unprotect(flipped), secret::SecretError);
    EXPECT_THROW(secret::Unprotect(QLatin1String(secret::kProtectedPrefix) + QStringLiteral("@@@")), secret::SecretError);
    EXPECT_THROW(secret::Unprotect(QLatin1String(secret::kProtectedPrefix)), secret::SecretError);

    // Another user (another key) cannot open it, and a lost key is not
    // silently replaced by a new one when reading.
    QTemporaryDir other;
    qputenv("LANLI_HOME", other.path().toLocal8Bit());
    EXPECT_THROW(secret::Unprotect(stored), secret::SecretError);
    EXPECT_FALSE(QFile::exists(secret::KeyFilePath()));
    secret::Protect(QStringLiteral("makes a key"));
    EXPECT_THROW(secret::Unprotect(stored), secret::SecretError);
}

} // namespace
