#pragma once

#include <QString>
#include <stdexcept>

namespace upgrade {

// Why an upgrade step could not go on. The text is for the operator (it is
// what the upgrade windows show); the kind is for the code that decides what
// happens next.
class UpgradeError : public std::runtime_error
{
public:
    enum class Kind {
        NoHost,              // no upgrade host is configured
        Unreachable,         // connection refused, name not found, time-out
        NoInfoFile,          // the host answered, but has no info file
        BadInfoFile,         // the info file cannot be read
        TransferFailed,      // the host answered with an error or broke off
        TooLarge,            // more bytes than the info file announced
        SizeMismatch,        // fewer bytes than announced
        Cancelled,           // the operator stopped the download
        NoPublicKey,         // no publisher key in config.ini
        BadPublicKey,        // the configured key is not a key
        BadSignature,        // the info file was not signed by the publisher
        HashMismatch,        // the package is not the one that was signed
        UnsupportedPackage,  // a kind of package this client does not install
        FileError,           // the package cannot be stored or read locally
        StartFailed,         // the installer could not be started
    };

    UpgradeError(Kind kind, const QString &text);

    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }

private:
    Kind m_kind;
    QString m_text;
};

} // namespace upgrade
