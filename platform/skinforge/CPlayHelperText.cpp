// The CPlayHelper helpers for text that holds file names and URLs: the lossless file-name codec
// and the one place that makes a path or URL fit to show.
#include "CPlayHelper.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>
#include <QUrl>

#include <algorithm>

namespace {

const ushort kEscapeBase = 0xDC00; // byte b (0x80..0xFF) that is no UTF-8 travels as U+DC00 + b

bool IsRawByte(QChar c)
{
    return c.unicode() >= kEscapeBase + 0x80 && c.unicode() <= kEscapeBase + 0xFF;
}

// UTF-8 for file names that are bytes: a byte that does not belong to a valid UTF-8 sequence is
// kept as a lone surrogate U+DC80..U+DCFF and written back as that byte, so decoding and encoding
// give back exactly the bytes the system gave. Valid UTF-8 reads and writes as usual.
class FileNameCodec : public QTextCodec {
public:
    QByteArray name() const override { return QByteArrayLiteral("x-ostrana-utf-8-file-names"); }
    int mibEnum() const override { return -106; }

protected:
    QString convertToUnicode(const char* pIn, int nLength, ConverterState* pState) const override
    {
        QByteArray bytes;
        if (pState && pState->remainingChars > 0) {
            for (int i = 0; i < pState->remainingChars; ++i)
                bytes.append(char(pState->state_data[i]));
            pState->remainingChars = 0;
        }
        bytes.append(pIn, nLength);
        const uchar* p = reinterpret_cast<const uchar*>(bytes.constData());
        const int n = bytes.size();
        QString out;
        out.reserve(n);
        int i = 0;
        while (i < n) {
            const uchar b = p[i];
            if (b < 0x80) {
                out.append(QChar(b));
                ++i;
                continue;
            }
            int nNeed = 0;
            uint cp = 0;
            uchar lo = 0x80, hi = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                nNeed = 1;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                nNeed = 2;
                cp = b & 0x0F;
                lo = b == 0xE0 ? 0xA0 : 0x80;
                hi = b == 0xED ? 0x9F : 0xBF; // no UTF-8 for surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                nNeed = 3;
                cp = b & 0x07;
                lo = b == 0xF0 ? 0x90 : 0x80;
                hi = b == 0xF4 ? 0x8F : 0xBF;
            }
            int nGot = 0;
            bool bValid = nNeed > 0;
            while (bValid && nGot < nNeed && i + 1 + nGot < n) {
                const uchar c = p[i + 1 + nGot];
                if (c < (nGot == 0 ? lo : 0x80) || c > (nGot == 0 ? hi : 0xBF)) {
                    bValid = false;
                    break;
                }
                cp = (cp << 6) | (c & 0x3F);
                ++nGot;
            }
            if (bValid && nGot < nNeed) {
                // The input ends inside a sequence: wait for the rest when more is coming.
                if (pState && nGot + 1 <= 3) {
                    for (int k = 0; k <= nGot; ++k)
                        pState->state_data[k] = p[i + k];
                    pState->remainingChars = nGot + 1;
                    return out;
                }
                bValid = false;
            }
            if (!bValid) {
                out.append(QChar(ushort(kEscapeBase + b)));
                ++i;
                continue;
            }
            if (cp > 0xFFFF) {
                out.append(QChar(QChar::highSurrogate(cp)));
                out.append(QChar(QChar::lowSurrogate(cp)));
            } else {
                out.append(QChar(ushort(cp)));
            }
            i += 1 + nNeed;
        }
        return out;
    }

    QByteArray convertFromUnicode(const QChar* pIn, int nLength, ConverterState* pState) const override
    {
        QByteArray out;
        out.reserve(nLength * 3);
        QString chars;
        if (pState && pState->remainingChars > 0) {
            chars.append(QChar(ushort(pState->state_data[0])));
            pState->remainingChars = 0;
        }
        chars.append(pIn, nLength);
        const int n = chars.size();
        for (int i = 0; i < n; ++i) {
            const ushort c = chars.at(i).unicode();
            uint cp = c;
            if (QChar::isHighSurrogate(c)) {
                if (i + 1 < n && QChar::isLowSurrogate(chars.at(i + 1).unicode())) {
                    cp = QChar::surrogateToUcs4(c, chars.at(i + 1).unicode());
                    ++i;
                } else if (i + 1 == n && pState) {
                    pState->state_data[0] = c;
                    pState->remainingChars = 1;
                    break;
                } else {
                    out.append('?');
                    continue;
                }
            } else if (QChar::isLowSurrogate(c)) {
                if (IsRawByte(QChar(c)))
                    out.append(char(c - kEscapeBase));
                else
                    out.append('?');
                continue;
            }
            if (cp < 0x80) {
                out.append(char(cp));
            } else if (cp < 0x800) {
                out.append(char(0xC0 | (cp >> 6)));
                out.append(char(0x80 | (cp & 0x3F)));
            } else if (cp < 0x10000) {
                out.append(char(0xE0 | (cp >> 12)));
                out.append(char(0x80 | ((cp >> 6) & 0x3F)));
                out.append(char(0x80 | (cp & 0x3F)));
            } else {
                out.append(char(0xF0 | (cp >> 18)));
                out.append(char(0x80 | ((cp >> 12) & 0x3F)));
                out.append(char(0x80 | ((cp >> 6) & 0x3F)));
                out.append(char(0x80 | (cp & 0x3F)));
            }
        }
        return out;
    }
};

// An address starts with "scheme://"; a local path does not, even with "://" and '@' in a name.
bool StartsWithScheme(const QString& str)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*://"));
    return re.match(str).hasMatch();
}

// The user part of an address: from after "scheme://" (or the start) to the last '@' of the
// authority, which ends at the first '/', '?' or '#'. False when there is none.
bool FindUserInfo(const QString& strAddress, int* pnStart, int* pnAt)
{
    const int nScheme = strAddress.indexOf(QLatin1String("://"));
    const int nAuthority = nScheme < 0 ? 0 : nScheme + 3;
    int nAuthorityEnd = strAddress.size();
    for (const QChar ch : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int n = strAddress.indexOf(ch, nAuthority);
        if (n >= 0 && n < nAuthorityEnd)
            nAuthorityEnd = n;
    }
    if (nAuthorityEnd <= nAuthority)
        return false;
    // The last '@' ends the user part: a password may itself hold an unescaped '@'.
    const int nAt = strAddress.lastIndexOf(QLatin1Char('@'), nAuthorityEnd - 1);
    if (nAt < nAuthority)
        return false;
    *pnStart = nAuthority;
    *pnAt = nAt;
    return true;
}

} // namespace

void CPlayHelper::InstallFileNameCodec()
{
    QTextCodec* pLocale = QTextCodec::codecForLocale();
    if (!pLocale || pLocale->mibEnum() != 106)
        return; // not UTF-8 (already ours, or a single-byte locale where every byte is a character)
    static FileNameCodec* s_pCodec = new FileNameCodec; // Qt owns registered codecs
    QTextCodec::setCodecForLocale(s_pCodec);
}

bool CPlayHelper::HasRawFileNameBytes(const QString& strName)
{
    return std::any_of(strName.begin(), strName.end(), IsRawByte);
}

bool CPlayHelper::FindUrlPassword(const QString& strUrl, int* pnStart, int* pnLength)
{
    int nUser = 0, nAt = 0;
    if (!StartsWithScheme(strUrl) || !FindUserInfo(strUrl, &nUser, &nAt))
        return false;
    const int nColon = strUrl.indexOf(QLatin1Char(':'), nUser);
    if (nColon < 0 || nColon + 1 >= nAt)
        return false;
    if (pnStart)
        *pnStart = nColon + 1;
    if (pnLength)
        *pnLength = nAt - nColon - 1;
    return true;
}

QString CPlayHelper::MaskUrlPasswords(const QString& strAddress)
{
    int nUser = 0, nAt = 0;
    if (!FindUserInfo(strAddress, &nUser, &nAt))
        return strAddress;
    return strAddress.left(nUser) + QLatin1String("***") + strAddress.mid(nAt);
}

QUrl CPlayHelper::UrlFromLocalPath(const QString& strPath)
{
    return QUrl::fromEncoded("file://" + QFile::encodeName(strPath).toPercentEncoding("/"), QUrl::StrictMode);
}

QString CPlayHelper::LocalPathFromUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    // QUrl::toLocalFile would read the escaped bytes as UTF-8 and lose the others.
    return QFile::decodeName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString CPlayHelper::DisplayText(const QString& strPathOrUrl)
{
    // A local path is shown whole, even with an '@' in it; only an address has a user part.
    QString str = StartsWithScheme(strPathOrUrl) ? MaskUrlPasswords(strPathOrUrl) : strPathOrUrl;
    for (QChar& c : str)
        if (IsRawByte(c))
            c = QChar(QChar::ReplacementCharacter);
    return str;
}
