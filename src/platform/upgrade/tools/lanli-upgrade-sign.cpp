// The publisher's tool: makes the signing key and signs the info file of a
// new package.
//
//   lanli-upgrade-sign keygen <secret-key-file>
//       writes a new secret key (owner-readable only) and prints the public
//       key for config.ini [Upgrade] PublicKey
//   lanli-upgrade-sign sign <secret-key-file> <package> <version> [<info-file>]
//       writes the signed info file (clt.inf next to the package by default)
#include "platform/upgrade/PackageVerifier.h"
#include "platform/upgrade/UpgradeError.h"
#include "platform/upgrade/UpgradeSigning.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

// Returns 2, so that scripts can tell a wrong call from a failed operation, which returns 1.
int Usage()
{
    std::fprintf(stderr,
                 "usage: lanli-upgrade-sign keygen <secret-key-file>\n"
                 "       lanli-upgrade-sign sign <secret-key-file> <package> <version> [<info-file>]\n");
    return 2;
}

int Fail(const QString &text)
{
    std::fprintf(stderr, "lanli-upgrade-sign: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int KeyGen(const QString &keyFile)
{
    // Replacing a secret key would lose it, and installations holding its public key would reject
    // whatever the new one signs.
    if (QFileInfo::exists(keyFile))
        return Fail(QStringLiteral("%1 exists already; it is not overwritten").arg(keyFile));
    const upgrade::SigningKeyPair pair = upgrade::GenerateSigningKey();
    QSaveFile file(keyFile);
    // Permissions are narrowed before the key is written, so its bytes never sit in a file with
    // wider access. QSaveFile works on a temporary file until commit(), so a failure at any step
    // leaves no partial key file under the final name.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(pair.secretKey.toBase64() + '\n') < 0 || !file.commit())
        return Fail(QStringLiteral("cannot write %1").arg(keyFile));
    // Printed only after the secret key is stored, so no public key is handed out whose secret
    // half was lost.
    std::printf("[Upgrade]\nPublicKey=%s\n", pair.publicKey.toBase64().constData());
    return 0;
}

int Sign(const QString &keyFile, const QString &packagePath, const QString &versionText, QString infoPath)
{
    QFile key(keyFile);
    if (!key.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1").arg(keyFile));
    // Undoes KeyGen's format, base64 plus a newline. This decoding skips illegal characters rather
    // than failing; a result of the wrong length is refused later by SignInfo.
    const QByteArray secretKey = QByteArray::fromBase64(key.readAll().trimmed());
    QFile package(packagePath);
    if (!package.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1").arg(packagePath));
    bool ok = false;
    const int version = versionText.toInt(&ok);
    // Zero is stopped here although the parser would take it. The upper bound comes from the
    // parser inside SignPackage: 1000000000 passes this test but has ten digits and is refused
    // there.
    if (!ok || version <= 0)
        return Fail(QStringLiteral("the version must be a positive whole number"));
    if (infoPath.isEmpty())
        infoPath = QFileInfo(packagePath).absoluteDir().filePath(QStringLiteral("clt.inf"));

    // Only the file name is signed, without its folder, since the parser rejects names containing
    // a slash.
    const upgrade::UpgradeInfo info =
        upgrade::SignPackage(package.readAll(), QFileInfo(packagePath).fileName(), version, secretKey);
    // Opened only once signing has succeeded; until commit() an existing info file stays as it
    // was.
    QSaveFile out(infoPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(upgrade::FormatUpgradeInfo(info)) < 0 || !out.commit())
        return Fail(QStringLiteral("cannot write %1").arg(infoPath));
    std::printf("%s\n", infoPath.toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 2 && args[0] == QLatin1String("keygen"))
            return KeyGen(args[1]);
        // value(4) yields an empty string when the fifth argument is absent, which makes Sign
        // choose the default path.
        if ((args.size() == 4 || args.size() == 5) && args[0] == QLatin1String("sign"))
            return Sign(args[1], args[2], args[3], args.value(4));
    } catch (const upgrade::UpgradeError &e) {
        // Must precede the std::exception handler, which would otherwise catch this derived type
        // as well. The general one also receives the std::runtime_error from InitSodium.
        return Fail(e.text());
    } catch (const std::exception &e) {
        return Fail(QString::fromUtf8(e.what()));
    }
    // Reached when neither command matched by name and argument count.
    return Usage();
}
