#pragma once

#include "UpgradeInfo.h"

#include <QByteArray>
#include <QString>

namespace sys {
class ClientSettings;
}

namespace upgrade {

// A downloaded package that passed every check. Only PackageVerifier makes
// one, and PackageRunner starts nothing else.
class VerifiedPackage
{
public:
    const QString &path() const { return m_path; }
    const UpgradeInfo &info() const { return m_info; }

private:
    friend class PackageVerifier;
    VerifiedPackage(QString path, UpgradeInfo info) : m_path(std::move(path)), m_info(std::move(info)) {}

    QString m_path;
    UpgradeInfo m_info;
};

// Checks the publisher's Ed25519 signature over the info file and the
// package's size and SHA-256 against it. The public key is an installation
// setting: config.ini [Upgrade] PublicKey, 32 bytes in hexadecimal or base64.
class PackageVerifier
{
public:
    // Throws UpgradeError BadPublicKey unless the key has 32 bytes.
    explicit PackageVerifier(QByteArray publicKey);

    // Throws UpgradeError: NoPublicKey (unset or blank), BadPublicKey.
    static PackageVerifier FromConfig(const sys::ClientSettings &settings);
    static QByteArray ParsePublicKey(const QString &text);

    // Before the download: throws UpgradeError BadSignature unless the
    // publisher signed exactly these fields.
    void verifyInfo(const UpgradeInfo &info) const;

    // After the download: the signature again, then size and SHA-256 of the
    // file. Throws UpgradeError BadSignature, SizeMismatch, HashMismatch or
    // FileError.
    VerifiedPackage verifyPackage(const UpgradeInfo &info, const QString &path) const;

    // SHA-256 of a file; throws UpgradeError FileError.
    static QByteArray FileSha256(const QString &path);

private:
    QByteArray m_publicKey;
};

// Makes sure libsodium is ready; throws std::runtime_error when it cannot be.
void InitSodium();

} // namespace upgrade
