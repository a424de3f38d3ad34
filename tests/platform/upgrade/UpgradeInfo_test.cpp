/*
 * Tests the info file that announces an upgrade, from its text form to its signature, and the
 * public key setting the client checks it with. Small builders make a well-formed file with one
 * line replaced, or a signed info with one field changed, so a refusal can be put down to that
 * single change. Refusals arrive as UpgradeError, and the tests compare its kind.
 */
#include "platform/system/ClientSettings.h"
#include "platform/upgrade/PackageVerifier.h"
#include "platform/upgrade/UpgradeError.h"
#include "platform/upgrade/UpgradeInfo.h"
#include "platform/upgrade/UpgradeSigning.h"

#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

using upgrade::UpgradeError;
using Kind = upgrade::UpgradeError::Kind;

namespace {

// 64 hexadecimal digits stand for the 32 bytes of a SHA-256 hash. The value has the right form but
// belongs to no package; parsing does not compare it with one.
const QByteArray kHash(64, 'a');
// 128 hexadecimal digits, for a signature of 64 bytes.
const QByteArray kSignature = QByteArray(128, 'b');

// Builds an info file from good lines, putting line in place of the one for replaceKey. An empty
// line leaves the field out, and a line with a newline inside adds two: "size=100\nsize=200" gives
// the duplicate field. A key that matches none of the five changes nothing.
QByteArray InfoWith(const QByteArray &replaceKey, const QByteArray &line)
{
    QByteArray text;
    const std::pair<QByteArray, QByteArray> fields[] = {
        {"version", "version=6"},          {"package", "package=lanli-client_26.0_amd64.deb"},
        {"size", "size=100"},              {"sha256", "sha256=" + kHash},
        {"signature", "signature=" + kSignature}};
    for (const auto &[key, value] : fields) {
        if (key == replaceKey) {
            if (!line.isEmpty())
                text += line + '\n';
        } else {
            text += value + '\n';
        }
    }
    return text;
}

// Returns the kind of error that parsing throws. Text that is accepted fails the test here, and
// the returned kind then serves merely to end the function.
Kind ParseFailure(const QByteArray &text)
{
    try {
        upgrade::ParseUpgradeInfo(text);
    } catch (const UpgradeError &e) {
        EXPECT_FALSE(e.text().isEmpty());
        return e.kind();
    }
    ADD_FAILURE() << "accepted: " << text.constData();
    return Kind::StartFailed;
}

} // namespace

TEST(UpgradeInfo, SignedInfoSurvivesFormatAndParse)
{
    const auto keys = upgrade::GenerateSigningKey();
    const upgrade::UpgradeInfo signed_ =
        upgrade::SignPackage("package bytes", QStringLiteral("lanli-client_26.1_amd64.deb"), 12, keys.secretKey);
    const upgrade::UpgradeInfo read = upgrade::ParseUpgradeInfo(upgrade::FormatUpgradeInfo(signed_));
    EXPECT_EQ(read.version, 12);
    EXPECT_EQ(read.package, QStringLiteral("lanli-client_26.1_amd64.deb"));
    // The length of "package bytes": SignPackage takes the size from the bytes it is given.
    EXPECT_EQ(read.size, 13);
    EXPECT_EQ(read.sha256, signed_.sha256);
    EXPECT_EQ(read.signature, signed_.signature);
    EXPECT_EQ(read.packageKind(), upgrade::UpgradeInfo::PackageKind::DebianPackage);
    EXPECT_NO_THROW(upgrade::PackageVerifier(keys.publicKey).verifyInfo(read));
}

TEST(UpgradeInfo, ReadsCommentsBlanksCarriageReturnsAndBase64Signature)
{
    // Puts the tolerated variations into one file: a comment, an empty line, CRLF endings, spaces
    // around a capitalised key and its value, an upper-case hash, a Base64 signature and an
    // unknown field. The 64 signature bytes become 88 Base64 characters, and parsing must give the
    // raw bytes back.
    const QByteArray text = "# published 2024-05-01\r\n\r\n  Version = 7 \r\npackage=update.sh\r\nsize=5\r\n"
                            "sha256=" + kHash.toUpper() + "\r\nsignature=" + QByteArray(64, '\x11').toBase64()
                            + "\r\nnotes=anything\r\n";
    const upgrade::UpgradeInfo info = upgrade::ParseUpgradeInfo(text);
    EXPECT_EQ(info.version, 7);
    EXPECT_EQ(info.package, QStringLiteral("update.sh"));
    EXPECT_EQ(info.packageKind(), upgrade::UpgradeInfo::PackageKind::Script);
    EXPECT_EQ(info.signature, QByteArray(64, '\x11'));
}

TEST(UpgradeInfo, RefusesMalformedFiles)
{
    struct Case {
        const char *name;
        QByteArray text;
        Kind kind;
    };
    // Apart from the last two, each case spoils one field of a good file. cltupdate.exe alone gets
    // UnsupportedPackage, since it is a plain file name of a kind the client cannot install,
    // whereas names with a folder or a leading dot make the file itself bad. The short signature
    // has 126 digits, 63 bytes, one too few.
    const Case cases[] = {
        {"no version", InfoWith("version", ""), Kind::BadInfoFile},
        {"no signature", InfoWith("signature", ""), Kind::BadInfoFile},
        {"version not a number", InfoWith("version", "version=6a"), Kind::BadInfoFile},
        {"negative version", InfoWith("version", "version=-6"), Kind::BadInfoFile},
        {"dotted version", InfoWith("version", "version=6.1"), Kind::BadInfoFile},
        {"duplicate field", InfoWith("size", "size=100\nsize=200"), Kind::BadInfoFile},
        {"line without '='", InfoWith("size", "size 100"), Kind::BadInfoFile},
        {"package in a folder", InfoWith("package", "package=../bin/lanli.deb"), Kind::BadInfoFile},
        {"package absolute", InfoWith("package", "package=/usr/bin/x.sh"), Kind::BadInfoFile},
        {"hidden package", InfoWith("package", "package=.profile.sh"), Kind::BadInfoFile},
        {"windows setup", InfoWith("package", "package=cltupdate.exe"), Kind::UnsupportedPackage},
        {"size zero", InfoWith("size", "size=0"), Kind::BadInfoFile},
        {"size over the limit", InfoWith("size", "size=99999999999"), Kind::BadInfoFile},
        {"short hash", InfoWith("sha256", "sha256=abcd"), Kind::BadInfoFile},
        {"hash not hex", InfoWith("sha256", "sha256=" + QByteArray(64, 'g')), Kind::BadInfoFile},
        {"short signature", InfoWith("signature", "signature=" + QByteArray(126, 'b')), Kind::BadInfoFile},
        {"signature garbage", InfoWith("signature", "signature=***"), Kind::BadInfoFile},
        {"too large", QByteArray(upgrade::kMaxInfoFileSize + 1, '#'), Kind::BadInfoFile},
        {"html error page", "<html><body>Not here</body></html>", Kind::BadInfoFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseFailure(c.text), c.kind);
    }
}

TEST(UpgradeInfo, SignatureCoversEveryField)
{
    const auto keys = upgrade::GenerateSigningKey();
    const upgrade::PackageVerifier verifier(keys.publicKey);
    const upgrade::UpgradeInfo good =
        upgrade::SignPackage("bytes", QStringLiteral("lanli.deb"), 6, keys.secretKey);
    // Each change keeps the field well formed, for example by flipping one bit and leaving the
    // length alone, so that verification has to notice it and not a check of the form.
    const std::pair<const char *, std::function<void(upgrade::UpgradeInfo &)>> changes[] = {
        {"version", [](upgrade::UpgradeInfo &i) { i.version = 60; }},
        {"package", [](upgrade::UpgradeInfo &i) { i.package = QStringLiteral("other.sh"); }},
        {"size", [](upgrade::UpgradeInfo &i) { i.size += 1; }},
        {"sha256", [](upgrade::UpgradeInfo &i) { i.sha256[0] = char(i.sha256[0] ^ 1); }},
        {"signature", [](upgrade::UpgradeInfo &i) { i.signature[5] = char(i.signature[5] ^ 1); }},
    };
    for (const auto &[field, change] : changes) {
        SCOPED_TRACE(field);
        // A new copy for each round; otherwise the earlier changes would add up and hide a field
        // that the signature leaves out.
        upgrade::UpgradeInfo changed = good;
        change(changed);
        try {
            verifier.verifyInfo(changed);
            // Reached if verifyInfo did not throw. ADD_FAILURE records the failure without
            // throwing, so the remaining fields are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const UpgradeError &e) {
            EXPECT_EQ(e.kind(), Kind::BadSignature);
        }
    }
    // Holds the public half of an unrelated pair, so even the untouched info must be refused.
    const upgrade::PackageVerifier stranger(upgrade::GenerateSigningKey().publicKey);
    EXPECT_THROW(stranger.verifyInfo(good), UpgradeError);
}

TEST(PackageVerifier, PublicKeySetting)
{
    const QByteArray key = upgrade::GenerateSigningKey().publicKey;
    struct Case {
        const char *name;
        QString iniLine;   // "" writes no PublicKey at all
        // No value means that the key must be accepted.
        std::optional<Kind> failure;
    };
    // The same key is written in four accepted spellings. The short one keeps 31 bytes, 62 digits,
    // so it is valid hexadecimal and fails for its length.
    const Case cases[] = {
        {"hexadecimal", QStringLiteral("PublicKey=") + QString::fromLatin1(key.toHex()), std::nullopt},
        {"hexadecimal upper case", QStringLiteral("PublicKey=") + QString::fromLatin1(key.toHex().toUpper()),
         std::nullopt},
        {"base64", QStringLiteral("PublicKey=") + QString::fromLatin1(key.toBase64()), std::nullopt},
        {"base64 unpadded",
         QStringLiteral("PublicKey=") + QString::fromLatin1(key.toBase64(QByteArray::OmitTrailingEquals)),
         std::nullopt},
        {"missing", QString(), Kind::NoPublicKey},
        {"blank", QStringLiteral("PublicKey=   "), Kind::NoPublicKey},
        {"too short", QStringLiteral("PublicKey=") + QString::fromLatin1(key.left(31).toHex()), Kind::BadPublicKey},
        {"secret key by mistake",
         QStringLiteral("PublicKey=") + QString::fromLatin1(upgrade::GenerateSigningKey().secretKey.toBase64()),
         Kind::BadPublicKey},
        {"not a key", QStringLiteral("PublicKey=publisher"), Kind::BadPublicKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, so no setting is carried over from the one before.
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("config.ini"));
        {
            // The block closes the file before the settings are read from it.
            QFile file(ini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            QTextStream(&file) << "[Upgrade]\nHost=example.invalid\n" << c.iniLine << "\n";
        }
        try {
            const auto verifier = upgrade::PackageVerifier::FromConfig(sys::ClientSettings(dir.path()));
            // Reached when FromConfig took the key, which is right just for the cases without an
            // expected failure.
            EXPECT_FALSE(c.failure.has_value());
            upgrade::UpgradeInfo info;
            // 64 zero bytes have the length of a signature but do not sign this info, so the
            // accepted key must still refuse it. EXPECT_THROW catches that error itself, and the
            // handler below sees those from FromConfig.
            info.signature = QByteArray(64, 0);
            EXPECT_THROW(verifier.verifyInfo(info), UpgradeError);
        } catch (const UpgradeError &e) {
            // Must stop here if no failure was expected, because the next line reads the value of
            // c.failure.
            ASSERT_TRUE(c.failure.has_value()) << e.what();
            EXPECT_EQ(e.kind(), *c.failure);
        }
    }
}
