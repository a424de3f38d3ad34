#pragma once

#include "UpgradeInfo.h"

#include <QByteArray>
#include <QString>

// The publisher's side of the upgrade: the signing key and the info file of
// a new package. The signing tool and the tests use it; the client only
// verifies.
namespace upgrade {

struct SigningKeyPair {
    QByteArray publicKey;   // 32 bytes: goes into every installation's config.ini
    QByteArray secretKey;   // 64 bytes: stays with the publisher
};

SigningKeyPair GenerateSigningKey();

// The signed info of a package with these bytes. Throws UpgradeError
// BadInfoFile for a bad name, version or key, UnsupportedPackage for a kind
// the client cannot install.
UpgradeInfo SignPackage(const QByteArray &packageBytes, const QString &packageName, int version,
                        const QByteArray &secretKey);

// Signs the canonical fields of info in place.
void SignInfo(UpgradeInfo &info, const QByteArray &secretKey);

} // namespace upgrade
