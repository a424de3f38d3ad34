/*
 * Produces key pairs and signed upgrade infos with libsodium. SignPackage fills the fields from
 * the package bytes, has SignInfo sign their canonical text, and passes the result through the
 * client's own parser before returning it.
 */
#include "UpgradeSigning.h"

#include "PackageVerifier.h"
#include "UpgradeError.h"

#include <sodium.h>

namespace upgrade {

SigningKeyPair GenerateSigningKey()
{
    InitSodium();
    SigningKeyPair pair;
    // Both arrays need their full size first, because libsodium writes through the bare pointers.
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char *>(pair.secretKey.data()));
    return pair;
}

void SignInfo(UpgradeInfo &info, const QByteArray &secretKey)
{
    InitSodium();
    // Checked before info is touched, so a wrong key leaves the old signature in place.
    if (secretKey.size() != int(crypto_sign_SECRETKEYBYTES))
        throw UpgradeError(UpgradeError::Kind::BadInfoFile, QStringLiteral("签名私钥无效。"));
    const QByteArray message = CanonicalText(info);
    info.signature.resize(crypto_sign_BYTES);
    // The null argument declines the signature length, which is fixed for Ed25519.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(info.signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
}

UpgradeInfo SignPackage(const QByteArray &packageBytes, const QString &packageName, int version,
                        const QByteArray &secretKey)
{
    InitSodium();
    UpgradeInfo info;
    info.version = version;
    info.package = packageName;
    info.size = packageBytes.size();
    info.sha256.resize(crypto_hash_sha256_BYTES);
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(info.sha256.data()),
                       reinterpret_cast<const unsigned char *>(packageBytes.constData()),
                       quint64(packageBytes.size()));
    // Version, name, size and hash must all be set by now; a field changed later would no longer
    // match the signature. An empty package gets size 0, which the parser below refuses.
    SignInfo(info, secretKey);
    // What the client would refuse is refused here, before it is published.
    return ParseUpgradeInfo(FormatUpgradeInfo(info));
}

} // namespace upgrade
