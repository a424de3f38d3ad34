/*
 * Encrypts texts into marked strings and opens them again with libsodium's secretbox, under one
 * random key kept in a per-user file. Protect and Unprotect each start libsodium, load the key
 * through LoadKey into a Key that wipes itself, and work on a single buffer of nonce,
 * authentication tag and ciphertext. Failures surface as SecretError, including a tag that does
 * not match.
 */
#include "Secret.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace secret {

namespace {

void EnsureSodium()
{
    // The static runs sodium_init once, even with several threads; it returns 1 when the library
    // was already initialised, hence the test for >= 0.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw SecretError("libsodium cannot be initialised");
}

// Wipes the key from memory when it goes out of scope.
struct Key {
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    Key() { sodium_memzero(bytes, sizeof bytes); }
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
};

bool ReadKey(const QString &path, Key &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Asks for one byte more than a key so that an overlong file shows: with 32-byte keys, a
    // 40-byte file yields 33 bytes and is refused instead of being cut to a wrong key.
    const QByteArray data = file.read(crypto_secretbox_KEYBYTES + 1);
    if (data.size() != qsizetype(crypto_secretbox_KEYBYTES))
        throw SecretError(("the key file " + path + " is damaged").toStdString());
    memcpy(key.bytes, data.constData(), sizeof key.bytes);
    return true;
}

// Writes a new key to a private temporary file and links it into place, so
// a second process racing us either wins (we then read its key) or loses;
// no one ever reads a half-written key.
void CreateKey(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw SecretError(("cannot create the folder " + dir).toStdString());
    ::chmod(QFile::encodeName(dir).constData(), S_IRWXU);

    Key key;
    randombytes_buf(key.bytes, sizeof key.bytes);

    // mkstemp replaces the X's in this buffer, so temp holds the real name afterwards. It sits
    // beside the final file because a hard link cannot cross file systems.
    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw SecretError(("cannot create the key file " + path).toStdString());
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    const ssize_t written = ::write(fd, key.bytes, sizeof key.bytes);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (written != ssize_t(sizeof key.bytes) || !synced) {
        ::unlink(temp.constData());
        throw SecretError(("cannot write the key file " + path).toStdString());
    }
    // link refuses a name that is taken, where rename would replace another process's key and
    // leave values protected with it unopenable. EEXIST therefore counts as success.
    const int linked = ::link(temp.constData(), QFile::encodeName(path).constData());
    // Saved at once, since unlink may change errno.
    const int linkError = errno;
    ::unlink(temp.constData());
    if (linked != 0 && linkError != EEXIST)
        throw SecretError(("cannot store the key file " + path).toStdString());
}

// Only protecting makes a key: opening a value without one cannot succeed,
// and a key made then would hide that the old one was lost.
void LoadKey(Key &key, bool createWhenMissing)
{
    const QString path = KeyFilePath();
    if (ReadKey(path, key))
        return;
    if (!createWhenMissing)
        throw SecretError(("there is no key file " + path + " to open the protected value with").toStdString());
    CreateKey(path);
    // Reads back what is on disk, which may be another process's key rather than the one just
    // generated.
    if (!ReadKey(path, key))
        throw SecretError(("cannot read the key file " + path).toStdString());
}

} // namespace

QString KeyFilePath()
{
    const QString home = qEnvironmentVariable("LANLI_HOME");
    if (!home.isEmpty())
        return QDir(home).absoluteFilePath(QStringLiteral("secret.key"));
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        throw SecretError("no per-user configuration folder is available");
    return dir + QStringLiteral("/secret.key");
}

bool IsProtected(const QString &stored)
{
    return stored.startsWith(QLatin1String(kProtectedPrefix));
}

QString Protect(const QString &plain)
{
    if (plain.isEmpty())
        return {};
    EnsureSodium();
    Key key;
    LoadKey(key, true);

    const QByteArray message = plain.toUtf8();
    // The layout is nonce (24 bytes), tag (16), then ciphertext as long as the message: "abc"
    // gives 43 bytes, or 60 base64 characters after the marker.
    QByteArray box(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // Must differ for each message under one key; it is stored in clear because opening needs it.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce, key.bytes);
    return QLatin1String(kProtectedPrefix) + QString::fromLatin1(box.toBase64());
}

QString Unprotect(const QString &stored)
{
    if (!IsProtected(stored))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.mid(qsizetype(qstrlen(kProtectedPrefix))).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Anything shorter than nonce plus tag, 40 bytes, cannot be a box, and the sizes computed
    // below would go negative.
    if (!decoded || decoded.decoded.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw SecretError("the protected value is damaged");
    EnsureSodium();
    Key key;
    LoadKey(key, false);

    const QByteArray &box = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    // For a 43-byte box this is 19, tag included, which leaves 3 bytes of text.
    const qsizetype cipherSize = box.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray plain(cipherSize - qsizetype(crypto_secretbox_MACBYTES), '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipherSize), nonce, key.bytes)
        != 0)
        throw SecretError("the protected value cannot be opened with this user's key");
    const QString result = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return result;
}

} // namespace secret
