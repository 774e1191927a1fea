#include "KeySeal.h"
#include "PlayerLog.h"

#include "CPlayHelper.h"
#include "ConfigLocation.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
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

enum class KeyFile { Usable, Missing, Unusable };

// Reads a key file; only a regular file of this user of exactly 32 bytes counts.
// Looser permissions than 0600 are tightened rather than trusted as they are.
KeyFile LoadKey(const QByteArray& path, SealKey* pKey, bool bQuiet = false)
{
    pKey->valid = false;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st;
        return ::lstat(path.constData(), &st) != 0 && errno == ENOENT ? KeyFile::Missing : KeyFile::Unusable;
    }
    struct stat st;
    bool bOk = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size == kKeyBytes;
    if (bOk && (st.st_mode & 077) != 0)
        bOk = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    if (bOk)
        bOk = ReadAll(fd, pKey->bytes, kKeyBytes);
    ::close(fd);
    pKey->valid = bOk;
    if (!bOk && !bQuiet)
        qCWarning(lcPlayer) << "KeySeal::LoadKey unusable key file" << path;
    return bOk ? KeyFile::Usable : KeyFile::Unusable;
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
        return LoadKey(path, pKey) == KeyFile::Usable;
    // Lost a race against another process: its key is the one to use.
    return nLinkErr == EEXIST && LoadKey(path, pKey) == KeyFile::Usable;
}

const char kRetiredInfix[] = ".unusable-";

// An unusable key file is never deleted or overwritten: it is renamed aside, so its bytes stay for
// whoever can repair it (Open tries retired files too), and a new key can take its place. True when
// the name is free for a new key (also when another process has just moved the file itself).
bool RetireKeyFile(const QByteArray& path)
{
    const QByteArray base = path + kRetiredInfix
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz")).toLatin1();
    for (int i = 0; i < 100; ++i) {
        const QByteArray retired = i == 0 ? base : base + '-' + QByteArray::number(i);
        // Never over an earlier retired file: each may be the only copy of some key.
        if (::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, retired.constData(), RENAME_NOREPLACE) == 0) {
            qCWarning(lcPlayer) << "KeySeal::RetireKeyFile kept the unusable key file as" << retired;
            return true;
        }
        if (errno == ENOENT)
            return true;
        if (errno != EEXIST)
            break;
    }
    qCWarning(lcPlayer) << "KeySeal::RetireKeyFile rename Fail errno=" << errno << path;
    return false;
}

// The key new values are sealed with: the key file's, a fresh one when there is none, and a fresh
// one in place of an unusable file (kept aside).
bool GetSealingKey(SealKey* pKey)
{
    const QByteArray path = QFile::encodeName(KeySeal::KeyFilePath());
    switch (LoadKey(path, pKey)) {
    case KeyFile::Usable: return true;
    case KeyFile::Unusable:
        if (!RetireKeyFile(path))
            return false;
        break;
    case KeyFile::Missing: break;
    }
    return CreateKey(path, pKey);
}

// Every key a stored value may have been sealed with: the key file's first, then retired files
// that have become readable again.
std::vector<std::unique_ptr<SealKey>> OpeningKeys()
{
    std::vector<std::unique_ptr<SealKey>> keys;
    const QString strPath = KeySeal::KeyFilePath();
    QStringList paths{strPath};
    const QFileInfo fi(strPath);
    for (const QString& strName :
         QDir(fi.absolutePath())
             .entryList({fi.fileName() + kRetiredInfix + '*'}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        paths << fi.absoluteDir().filePath(strName);
    for (const QString& p : paths) {
        std::unique_ptr<SealKey> pKey(new SealKey);
        if (LoadKey(QFile::encodeName(p), pKey.get(), p != strPath) == KeyFile::Usable)
            keys.push_back(std::move(pKey));
    }
    return keys;
}

bool OpenWith(const SealKey& key, const QByteArray& blob, QString* pstrPlain)
{
    const int nCipher = blob.size() - kNonceBytes - kTagBytes;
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
        && EVP_DecryptUpdate(ctx, nullptr, &nLen, reinterpret_cast<const unsigned char*>(aad.constData()), aad.size())
            == 1
        && EVP_DecryptUpdate(ctx, pPlain, &nLen, pIn + kNonceBytes, nCipher) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1
        && EVP_DecryptFinal_ex(ctx, pPlain + nLen, &nLen) == 1)
        bOk = true;
    EVP_CIPHER_CTX_free(ctx);
    if (bOk)
        *pstrPlain = QString::fromUtf8(plain);
    OPENSSL_cleanse(plain.data(), plain.size());
    return bOk;
}

} // namespace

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
    if (IsSealed(strPlainKey))
        return strPlainKey;
    SealKey key;
    if (!GetSealingKey(&key)) {
        qCWarning(lcPlayer) << "KeySeal::Seal no sealing key; the key is not saved";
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
        && EVP_EncryptUpdate(ctx, nullptr, &nLen, reinterpret_cast<const unsigned char*>(aad.constData()), aad.size())
            == 1
        && EVP_EncryptUpdate(ctx, pOut + kNonceBytes, &nLen, reinterpret_cast<const unsigned char*>(plain.constData()),
                             plain.size())
            == 1
        && EVP_EncryptFinal_ex(ctx, pOut + kNonceBytes + nLen, &nLen) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, pOut + kNonceBytes + plain.size()) == 1)
        bOk = true;
    EVP_CIPHER_CTX_free(ctx);
    if (!bOk)
        return QString();
    return QLatin1String(kPrefix) + QString::fromLatin1(out.toBase64());
}

QString Open(const QString& strStored, bool* pbUnopened)
{
    if (pbUnopened)
        *pbUnopened = false;
    if (!IsSealed(strStored))
        return strStored;
    const QByteArray blob = QByteArray::fromBase64(strStored.mid(int(sizeof(kPrefix)) - 1).toLatin1());
    QString strKey;
    if (blob.size() >= kNonceBytes + kTagBytes) {
        for (const auto& pKey : OpeningKeys())
            if (OpenWith(*pKey, blob, &strKey))
                return strKey;
    }
    if (pbUnopened)
        *pbUnopened = true;
    return QString();
}

QString SealUrl(const QString& strUrl)
{
    int nStart = 0, nLength = 0;
    if (!CPlayHelper::FindUrlPassword(strUrl, &nStart, &nLength))
        return strUrl;
    const QString strPassword = strUrl.mid(nStart, nLength);
    if (IsSealed(QUrl::fromPercentEncoding(strPassword.toLatin1())))
        return strUrl; // kept as read: this account could not open it
    const QString strSealed = Seal(strPassword);
    QString strOut = strUrl;
    if (strSealed.isEmpty())
        return strOut.remove(nStart - 1, nLength + 1); // "user:password@" becomes "user@"
    return strOut.replace(nStart, nLength, QString::fromLatin1(QUrl::toPercentEncoding(strSealed)));
}

QString OpenUrl(const QString& strStored, bool* pbUnopened)
{
    if (pbUnopened)
        *pbUnopened = false;
    int nStart = 0, nLength = 0;
    if (!CPlayHelper::FindUrlPassword(strStored, &nStart, &nLength))
        return strStored;
    const QString strSealed = QUrl::fromPercentEncoding(strStored.mid(nStart, nLength).toLatin1());
    if (!IsSealed(strSealed))
        return strStored; // a password written by hand
    bool bUnopened = false;
    const QString strPassword = Open(strSealed, &bUnopened);
    if (bUnopened) {
        if (pbUnopened)
            *pbUnopened = true;
        return strStored;
    }
    QString strOut = strStored;
    return strOut.replace(nStart, nLength, strPassword);
}

} // namespace KeySeal
