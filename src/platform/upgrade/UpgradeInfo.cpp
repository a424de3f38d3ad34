/*
 * Converts between the info file's text, the UpgradeInfo struct and the exact bytes that get
 * signed. ParseUpgradeInfo validates every field it keeps, so code behind it can rely on lengths
 * and ranges. CanonicalText rebuilds the signed bytes from the struct, not from the file, and
 * FormatUpgradeInfo reuses it so that both agree on field order and spelling.
 */
#include "UpgradeInfo.h"

#include "UpgradeError.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

namespace upgrade {

namespace {

// Part of the signed bytes but not of the info file. Changing it invalidates every signature made
// so far.
constexpr const char kContextLine[] = "lanli-upgrade-1\n";

[[noreturn]] void Bad(const QString &why)
{
    throw UpgradeError(UpgradeError::Kind::BadInfoFile, QStringLiteral("升级信息文件无法识别：%1").arg(why));
}

// Stricter than toInt alone, which would also take a sign. maxLength keeps the later conversion
// from overflowing: nine digits give at most 999999999, which fits an int.
bool AllDigits(const QString &text, int maxLength)
{
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Empty text passes too, so callers test the length as well.
bool IsHex(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    return hex.match(text).hasMatch();
}

} // namespace

UpgradeInfo::PackageKind UpgradeInfo::packageKind() const
{
    // Anything not ending in .sh counts as a Debian package; this holds because ParseUpgradeInfo
    // lets only .deb and .sh through. A new kind needs a change in both places.
    return package.endsWith(QLatin1String(".sh")) ? PackageKind::Script : PackageKind::DebianPackage;
}

std::optional<QByteArray> DecodeHexOrBase64(const QString &text, int size)
{
    const QString value = text.trimmed();
    // Length tells the two notations apart: for 32 bytes hexadecimal takes 64 characters, base64
    // only 43 or 44.
    if (value.size() == 2 * size && IsHex(value))
        return QByteArray::fromHex(value.toLatin1());
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
    if (!base64.match(value).hasMatch())
        return std::nullopt;
    // Without the abort option Qt skips illegal characters, and damaged text could still decode to
    // something.
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

UpgradeInfo ParseUpgradeInfo(const QByteArray &text)
{
    if (text.size() > kMaxInfoFileSize)
        Bad(QStringLiteral("文件过大"));
    QHash<QString, QString> fields;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return of files with Windows line ends.
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Covers both a line without '=' (-1) and one with nothing before it (0).
        if (eq <= 0)
            Bad(QStringLiteral("第%1行不是“名称=值”").arg(i + 1));
        const QString key = line.left(eq).trimmed().toLower();
        // A second value for a field would leave it open which one was signed.
        if (fields.contains(key))
            Bad(QStringLiteral("“%1”出现了两次").arg(key));
        // Only the first '=' separates, so base64 padding at the end of a signature stays in the
        // value.
        fields.insert(key, line.mid(eq + 1).trimmed());
    }
    for (const char *key : {"version", "package", "size", "sha256", "signature"})
        if (!fields.contains(QLatin1String(key)))
            Bad(QStringLiteral("缺少“%1”").arg(QLatin1String(key)));

    UpgradeInfo info;
    const QString version = fields.value(QStringLiteral("version"));
    if (!AllDigits(version, 9))
        Bad(QStringLiteral("版本号“%1”不是整数").arg(version));
    info.version = version.toInt();

    // The name becomes a file in the download folder and chooses the
    // installer: no folders, no hidden files, only the kinds we install.
    info.package = fields.value(QStringLiteral("package"));
    static const QRegularExpression fileName(QStringLiteral("^[A-Za-z0-9_+~-][A-Za-z0-9._+~-]*$"));
    if (!fileName.match(info.package).hasMatch() || info.package.contains(QLatin1String("..")))
        Bad(QStringLiteral("安装包名称“%1”无效").arg(info.package));
    if (!info.package.endsWith(QLatin1String(".deb")) && !info.package.endsWith(QLatin1String(".sh")))
        throw UpgradeError(UpgradeError::Kind::UnsupportedPackage,
                           QStringLiteral("升级包“%1”不是本客户端能安装的类型（.deb 或 .sh）。").arg(info.package));

    const QString size = fields.value(QStringLiteral("size"));
    // Twelve digits cannot overflow a qint64; the range test then narrows the value to 1 up to
    // 1073741824 bytes.
    if (!AllDigits(size, 12) || size.toLongLong() <= 0 || size.toLongLong() > kMaxPackageSize)
        Bad(QStringLiteral("安装包大小“%1”无效").arg(size));
    info.size = size.toLongLong();

    const QString hash = fields.value(QStringLiteral("sha256"));
    if (hash.size() != 64 || !IsHex(hash))
        Bad(QStringLiteral("SHA-256 值无效"));
    info.sha256 = QByteArray::fromHex(hash.toLatin1());

    const auto signature = DecodeHexOrBase64(fields.value(QStringLiteral("signature")), 64);
    if (!signature)
        Bad(QStringLiteral("签名无效"));
    info.signature = *signature;
    return info;
}

// Numbers and hash are written anew, so spelling in the file does not matter: "version=007" and an
// upper-case hash yield the same bytes as "version=7" and lower case. Any change to order or
// format here breaks existing signatures.
QByteArray CanonicalText(const UpgradeInfo &info)
{
    QByteArray text(kContextLine);
    text += "version=" + QByteArray::number(info.version) + '\n';
    text += "package=" + info.package.toUtf8() + '\n';
    text += "size=" + QByteArray::number(info.size) + '\n';
    text += "sha256=" + info.sha256.toHex() + '\n';
    return text;
}

QByteArray FormatUpgradeInfo(const UpgradeInfo &info)
{
    // sizeof counts the terminating NUL, so 17 - 1 = 16 drops exactly the context line with its
    // newline.
    QByteArray text = CanonicalText(info).mid(int(sizeof(kContextLine)) - 1);
    text += "signature=" + info.signature.toHex() + '\n';
    return text;
}

} // namespace upgrade
