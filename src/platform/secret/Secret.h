#pragma once

#include <QString>
#include <stdexcept>

namespace secret {

// A protected value that cannot be opened: another user's key, a lost key
// file, or a damaged value.
class SecretError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Protected values start with this marker; anything else is a plain value.
inline constexpr const char *kProtectedPrefix = "lanli-secret:v1:";

// Encrypts for the current user with the user's key (created on first use).
// The result is the marker followed by base64 of nonce and ciphertext; the
// same text protects to a different value every time. An empty text stays
// empty: there is nothing to hide and "" must keep meaning "none stored".
QString Protect(const QString &plain);

// The clear text of a protected value. A value without the marker is
// returned unchanged, so plain values written by older installations are
// still read (and are stored protected on the next write). Throws
// SecretError when a protected value cannot be opened.
QString Unprotect(const QString &stored);

bool IsProtected(const QString &stored);

// Where the user's key lives: $LANLI_HOME/secret.key when LANLI_HOME is set
// (tests and portable installations), otherwise secret.key in the user's
// configuration folder of the application. Readable by the user only.
QString KeyFilePath();

} // namespace secret
