#include "KeySeal.h"

#include "ConfigLocation.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kPrefix[] = "ostrana-key-v1:";
const int kKeyBytes = 32;
const int kNonceBytes = 12;
const int kTagBytes = 16;
const int kMaxPlainKeyChars = 16;

// Holds the sealing key and wipes it when it goes.
struct SealKey {
    unsigned char bytes[kKeyBytes];
    bool valid = false;
    ~SealKey() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

bool ReadAll(int fd, unsigned char* pBuf, int nSize)
{
    int nDone = 0;
    while (nDone < nSize) {
        const ssize_t n = ::read(fd, pBuf + nDone, nSize - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nDone += static_cast<int>(n);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* pBuf, int nSize)
{
    int nDone = 0;
    while (nDone < nSize) {
        const ssize_t n = ::write(fd, pBuf + nDone, nSize - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nDone += static_cast<int>(n);
    }
    return true;
}

// Reads the key file; only a regular file of this user of exactly 32 bytes counts.
// Looser permissions than 0600 are tightened rather than trusted as they are.
bool LoadKey(const QByteArray& path, SealKey* pKey)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool bOk = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size == kKeyBytes;
    if (bOk && (st.st_mode & 077) != 0)
        bOk = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    if (bOk)
        bOk = ReadAll(fd, pKey->bytes, kKeyBytes);
    ::close(fd);
    pKey->valid = bOk;
    if (!bOk)
        qDebug() << "KeySeal::LoadKey unusable key file" << path;
    return bOk;
}

// Makes a new key and publishes it atomically: written to a private temporary file first and then
// linked under the final name, so a second process either wins or finds the complete file.
bool CreateKey(const QByteArray& path, SealKey* pKey)
{
    if (!EnsureFolder(UserConfigFolder()))
        return false;
    QByteArray tmpl = path + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    SealKey fresh;
    bool bOk = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && RAND_bytes(fresh.bytes, kKeyBytes) == 1
               && WriteAll(fd, fresh.bytes, kKeyBytes) && ::fsync(fd) == 0;
    bOk = (::close(fd) == 0) && bOk;
    int nLinkErr = 0;
    if (bOk && ::link(tmpl.constData(), path.constData()) != 0) {
        nLinkErr = errno;
        bOk = false;
    }
    ::unlink(tmpl.constData());
    if (bOk)
        return LoadKey(path, pKey);
    // Lost a race against another process: its key is the one to use.
    return nLinkErr == EEXIST && LoadKey(path, pKey);
}

bool GetKey(bool bCreate, SealKey* pKey)
{
    const QByteArray path = QFile::encodeName(KeySeal::KeyFilePath());
    if (LoadKey(path, pKey))
        return true;
    if (!bCreate || ::access(path.constData(), F_OK) == 0)
        return false;  // never replace an existing key: values sealed under it would be lost
    return CreateKey(path, pKey);
}

}  // namespace

namespace KeySeal {

QString KeyFilePath()
{
    return UserConfigFolder() + QStringLiteral("/SealKey.bin");
}

bool IsSealed(const QString& strStored)
{
    return strStored.size() > kMaxPlainKeyChars && strStored.startsWith(QLatin1String(kPrefix));
}

QString Seal(const QString& strPlainKey)
{
    if (strPlainKey.isEmpty())
        return QString();
    SealKey key;
    if (!GetKey(true, &key)) {
        qDebug() << "KeySeal::Seal no sealing key; the key is not saved";
        return QString();
    }
    const QByteArray plain = strPlainKey.toUtf8();
    const QByteArray aad(kPrefix);
    QByteArray out(kNonceBytes + plain.size() + kTagBytes, '\0');
    unsigned char* pOut = reinterpret_cast<unsigned char*>(out.data());
    if (RAND_bytes(pOut, kNonceBytes) != 1)
        return QString();

    bool bOk = false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int nLen = 0;
    if (ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.bytes, pOut) == 1
        && EVP_EncryptUpdate(ctx, nullptr, &nLen, reinterpret_cast<const unsigned char*>(aad.constData()), aad.size()) == 1
        && EVP_EncryptUpdate(ctx, pOut + kNonceBytes, &nLen, reinterpret_cast<const unsigned char*>(plain.constData()), plain.size()) == 1
        && EVP_EncryptFinal_ex(ctx, pOut + kNonceBytes + nLen, &nLen) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, pOut + kNonceBytes + plain.size()) == 1)
        bOk = true;
    EVP_CIPHER_CTX_free(ctx);
    if (!bOk)
        return QString();
    return QLatin1String(kPrefix) + QString::fromLatin1(out.toBase64());
}

QString Open(const QString& strStored)
{
    if (!IsSealed(strStored))
        return strStored;

    const QByteArray blob = QByteArray::fromBase64(strStored.mid(int(sizeof(kPrefix)) - 1).toLatin1());
    const int nCipher = blob.size() - kNonceBytes - kTagBytes;
    SealKey key;
    if (nCipher < 0 || !GetKey(false, &key))
        return QString();

    const unsigned char* pIn = reinterpret_cast<const unsigned char*>(blob.constData());
    const QByteArray aad(kPrefix);
    QByteArray plain(nCipher, '\0');
    unsigned char* pPlain = reinterpret_cast<unsigned char*>(plain.data());
    unsigned char tag[kTagBytes];
    memcpy(tag, pIn + kNonceBytes + nCipher, kTagBytes);

    bool bOk = false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int nLen = 0;
    if (ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.bytes, pIn) == 1
        && EVP_DecryptUpdate(ctx, nullptr, &nLen, reinterpret_cast<const unsigned char*>(aad.constData()), aad.size()) == 1
        && EVP_DecryptUpdate(ctx, pPlain, &nLen, pIn + kNonceBytes, nCipher) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1
        && EVP_DecryptFinal_ex(ctx, pPlain + nLen, &nLen) == 1)
        bOk = true;
    EVP_CIPHER_CTX_free(ctx);
    if (!bOk) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return QString();
    }
    const QString strKey = QString::fromUtf8(plain);
    OPENSSL_cleanse(plain.data(), plain.size());
    return strKey;
}

}  // namespace KeySeal
