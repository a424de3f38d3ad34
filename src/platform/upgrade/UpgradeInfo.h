#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace upgrade {

// The upgrade information file on the upgrade host: plain UTF-8 text, one
// "key=value" a line, blank lines and lines starting with '#' ignored.
//
//     version=6
//     package=lanli-client_26.0.6500_amd64.deb
//     size=1834212
//     sha256=<64 hexadecimal digits>
//     signature=<Ed25519 signature, hexadecimal or base64>
//
// The publisher signs CanonicalText(): the four fields above in this order
// behind a fixed first line, so neither the package nor its version can be
// changed without the signature failing. Other keys are allowed and never
// used, because nothing vouches for them.
struct UpgradeInfo {
    enum class PackageKind { DebianPackage, Script };

    int version = 0;
    QString package;        // a plain file name; its ending says how it is installed
    qint64 size = 0;        // bytes
    QByteArray sha256;      // 32 bytes
    QByteArray signature;   // 64 bytes

    PackageKind packageKind() const;
};

inline constexpr qint64 kMaxInfoFileSize = 64 * 1024;
inline constexpr qint64 kMaxPackageSize = qint64(1) << 30;

// Reads an info file; throws UpgradeError (BadInfoFile, or
// UnsupportedPackage for a package name this client cannot install).
UpgradeInfo ParseUpgradeInfo(const QByteArray &text);

// The bytes the signature is made over.
QByteArray CanonicalText(const UpgradeInfo &info);

// An info file that ParseUpgradeInfo reads back as info; the signature is
// written in hexadecimal.
QByteArray FormatUpgradeInfo(const UpgradeInfo &info);

// Keys and signatures are written either in hexadecimal or in base64 (with
// or without padding). The value must decode to exactly size bytes.
std::optional<QByteArray> DecodeHexOrBase64(const QString &text, int size);

} // namespace upgrade
