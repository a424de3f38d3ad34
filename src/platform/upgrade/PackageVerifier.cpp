/*
 * Decides whether a downloaded package may be run. The chain starts at the configured public key:
 * the key vouches for the info fields through an Ed25519 signature, and those fields vouch for the
 * file through its size and SHA-256. verifyPackage walks that chain in order and is the one place
 * here that builds a VerifiedPackage. Each failed check leaves by an UpgradeError whose kind tells
 * the caller which link broke.
 */
#include "PackageVerifier.h"

#include "UpgradeError.h"

#include "platform/system/ClientSettings.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <mutex>
#include <stdexcept>

namespace upgrade {

void InitSodium()
{
    // sodium_init returns 0 on first success, 1 when already initialised and -1 on failure, hence
    // the test for >= 0. call_once makes concurrent first calls wait for the result; a failure is
    // remembered, so later calls throw again without a retry.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

PackageVerifier::PackageVerifier(QByteArray publicKey) : m_publicKey(std::move(publicKey))
{
    InitSodium();
    // libsodium reads the key through a bare pointer and cannot see its length, so a shorter array
    // must never reach verifyInfo.
    if (m_publicKey.size() != int(crypto_sign_PUBLICKEYBYTES))
        throw UpgradeError(UpgradeError::Kind::BadPublicKey,
                           QStringLiteral("升级公钥设置（config.ini 的 [Upgrade] PublicKey）不是有效的公钥。"));
}

QByteArray PackageVerifier::ParsePublicKey(const QString &text)
{
    // Blank text gets its own kind, so that a caller can tell a missing setting from a mistyped
    // one.
    if (text.trimmed().isEmpty())
        throw UpgradeError(UpgradeError::Kind::NoPublicKey,
                           QStringLiteral("没有设置升级公钥（config.ini 的 [Upgrade] PublicKey），无法确认升级包的来源，不进行升级。"));
    const auto key = DecodeHexOrBase64(text, int(crypto_sign_PUBLICKEYBYTES));
    if (!key)
        throw UpgradeError(UpgradeError::Kind::BadPublicKey,
                           QStringLiteral("升级公钥设置（config.ini 的 [Upgrade] PublicKey）不是有效的公钥。"));
    return *key;
}

PackageVerifier PackageVerifier::FromConfig(const sys::ClientSettings &settings)
{
    return PackageVerifier(ParsePublicKey(settings.upgradePublicKey()));
}

void PackageVerifier::verifyInfo(const UpgradeInfo &info) const
{
    const QByteArray message = CanonicalText(info);
    // The length test must stay first: the verify call reads 64 signature bytes whatever the array
    // holds.
    if (info.signature.size() != int(crypto_sign_BYTES)
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(info.signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char *>(m_publicKey.constData()))
               != 0)
        throw UpgradeError(UpgradeError::Kind::BadSignature,
                           QStringLiteral("升级信息的签名不正确：它不是发布者签发的，升级包不会被运行。"));
}

QByteArray PackageVerifier::FileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UpgradeError(UpgradeError::Kind::FileError, QStringLiteral("无法读取升级包 %1。").arg(path));
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // Hashing in 64 KiB pieces keeps memory use constant, however large the package is.
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        // Taking a read error for the end of the file would yield the digest of a truncated file.
        if (n < 0)
            throw UpgradeError(UpgradeError::Kind::FileError, QStringLiteral("无法读取升级包 %1。").arg(path));
        if (n == 0)
            break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()), quint64(n));
    }
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(digest.data()));
    return digest;
}

VerifiedPackage PackageVerifier::verifyPackage(const UpgradeInfo &info, const QString &path) const
{
    // Repeated here because size and sha256 count for nothing until the signature over this very
    // info holds.
    verifyInfo(info);
    // QFileInfo reports size 0 for a file that does not exist, so with a parsed info (size at
    // least 1) a missing package ends as SizeMismatch, not FileError.
    const qint64 size = QFileInfo(path).size();
    if (size != info.size)
        throw UpgradeError(UpgradeError::Kind::SizeMismatch,
                           QStringLiteral("升级包大小不符：应为 %1 字节，实际 %2 字节，升级包不会被运行。")
                               .arg(info.size)
                               .arg(size));
    // Comes after the size test because it has to read the whole file.
    if (FileSha256(path) != info.sha256)
        throw UpgradeError(UpgradeError::Kind::HashMismatch,
                           QStringLiteral("升级包的校验值（SHA-256）与签名的不符：文件已被改动或损坏，升级包不会被运行。"));
    return VerifiedPackage(path, info);
}

} // namespace upgrade
