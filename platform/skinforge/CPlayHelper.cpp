#include "CPlayHelper.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QStorageInfo>
#include <QTextCodec>

#include <climits>

#include <cmath>
#include <cstring>

namespace {

const qint64 MS_PER_SECOND = 1000;
const qint64 MS_PER_DAY = 86400 * MS_PER_SECOND;
const int MIN_VALID_YEAR = 1970;
const int MAX_VALID_YEAR = 9999;

qint64 EpochJulianDay()
{
    return QDate(1970, 1, 1).toJulianDay();
}

QDate DateOf(const VIDR_SYSTEM_TIME& stTime)
{
    return QDate(stTime.dwYear, stTime.dwMon, stTime.dwDay);
}

// Milliseconds since 1970-01-01 of a valid time.
qint64 StampOf(const VIDR_SYSTEM_TIME& stTime)
{
    const qint64 nDays = DateOf(stTime).toJulianDay() - EpochJulianDay();
    const qint64 nSeconds = nDays * 86400 + stTime.dwHour * 3600 + stTime.dwMin * 60 + stTime.dwSec;
    return nSeconds * MS_PER_SECOND + stTime.dwMs;
}

qint64 SecondStampOf(const VIDR_SYSTEM_TIME& stTime)
{
    return StampOf(stTime) / MS_PER_SECOND;
}

// The time of a stamp; false when it lies outside the valid years.
bool TimeFromStamp(qint64 nStamp, VIDR_SYSTEM_TIME* pTime)
{
    if (nStamp < 0) {
        return false;
    }
    const qint64 nDays = nStamp / MS_PER_DAY;
    qint64 nRest = nStamp % MS_PER_DAY;
    const QDate date = QDate::fromJulianDay(EpochJulianDay() + nDays);
    if (!date.isValid() || date.year() > MAX_VALID_YEAR) {
        return false;
    }
    pTime->dwYear = date.year();
    pTime->dwMon = date.month();
    pTime->dwDay = date.day();
    pTime->dwHour = int(nRest / (3600 * MS_PER_SECOND));
    nRest %= 3600 * MS_PER_SECOND;
    pTime->dwMin = int(nRest / (60 * MS_PER_SECOND));
    nRest %= 60 * MS_PER_SECOND;
    pTime->dwSec = int(nRest / MS_PER_SECOND);
    pTime->dwMs = int(nRest % MS_PER_SECOND);
    return true;
}

bool IsSeparator(QChar ch)
{
    return ch == QLatin1Char('/');
}

// The three times of a range conversion, all valid and start <= end.
bool RangeStamps(const VIDR_SYSTEM_TIME* pStart, const VIDR_SYSTEM_TIME* pEnd, qint64& nStart, qint64& nEnd)
{
    if (!CPlayHelper::IsSystemTimeValid(pStart) || !CPlayHelper::IsSystemTimeValid(pEnd)) {
        return false;
    }
    nStart = StampOf(*pStart);
    nEnd = StampOf(*pEnd);
    return nStart <= nEnd;
}

} // namespace

bool CPlayHelper::IsFileExist(const QString& strFilePath, bool* pbExist)
{
    const bool bExist = !strFilePath.isEmpty() && QFileInfo(strFilePath).isFile();
    if (pbExist != nullptr) {
        *pbExist = bExist;
    }
    return bExist;
}

bool CPlayHelper::GetFileDiskSize(const QString& strFilePath, quint64& u64Size)
{
    u64Size = 0;
    if (strFilePath.isEmpty()) {
        return false;
    }
    const QFileInfo fileInfo(strFilePath);
    if (!fileInfo.isFile()) {
        return false;
    }
    u64Size = quint64(fileInfo.size());
    return true;
}

bool CPlayHelper::GetDiskFreeSpaceW(const QString& strPath, quint64& u64Free)
{
    u64Free = 0;
    if (strPath.isEmpty()) {
        return false;
    }
    // QStorageInfo of a missing path is invalid, so ask the nearest folder that exists.
    QString strProbe = QDir::cleanPath(QFileInfo(strPath).absoluteFilePath());
    while (!QFileInfo::exists(strProbe)) {
        const QString strParent = QFileInfo(strProbe).absolutePath();
        if (strParent == strProbe) {
            return false;
        }
        strProbe = strParent;
    }
    const QStorageInfo storage(strProbe);
    if (!storage.isValid() || !storage.isReady()) {
        return false;
    }
    const qint64 nAvailable = storage.bytesAvailable();
    if (nAvailable < 0) {
        return false;
    }
    u64Free = quint64(nAvailable);
    return true;
}

QString CPlayHelper::LinkFolderAndFileName(const QString& strFolder, const QString& strFileName)
{
    if (strFolder.isEmpty()) {
        return strFileName;
    }
    QString strName = strFileName;
    if (!strName.isEmpty() && IsSeparator(strName.at(0))) {
        strName.remove(0, 1);
    }
    if (IsSeparator(strFolder.at(strFolder.size() - 1))) {
        return strFolder + strName;
    }
    return strFolder + QLatin1Char('/') + strName;
}

QString CPlayHelper::GetFileNameFormPath(const QString& strFilePath)
{
    const int nPos = strFilePath.lastIndexOf(QLatin1Char('/'));
    return nPos < 0 ? strFilePath : strFilePath.mid(nPos + 1);
}

QString CPlayHelper::GetFolderFromPath(const QString& strFilePath)
{
    const int nPos = strFilePath.lastIndexOf(QLatin1Char('/'));
    if (nPos < 0) {
        return QString();
    }
    if (nPos == 0) {
        return QStringLiteral("/");
    }
    return strFilePath.left(nPos);
}

QString CPlayHelper::WithFileExtension(const QString& strFilePath, const QString& strExt)
{
    // Every container the suite reads or writes, so a name the user gave for one becomes the other's.
    static const QStringList s_lstRecordingExts{"mp4",  "m4v", "mov", "mkv", "avi", "ts",   "ps",   "mpg",
                                                "mpeg", "vob", "own", "264", "265", "h264", "h265", "hevc"};
    if (strExt.isEmpty() || strFilePath.isEmpty())
        return strFilePath;
    const int nSlash = strFilePath.lastIndexOf(QLatin1Char('/'));
    const int nDot = strFilePath.lastIndexOf(QLatin1Char('.'));
    if (nDot > nSlash + 1) {
        const QString strOld = strFilePath.mid(nDot + 1);
        if (strOld.compare(strExt, Qt::CaseInsensitive) == 0)
            return strFilePath;
        if (strOld.isEmpty() || s_lstRecordingExts.contains(strOld.toLower()))
            return strFilePath.left(nDot + 1) + strExt;
    }
    return strFilePath + QLatin1Char('.') + strExt;
}

bool CPlayHelper::CanWriteInFolderOf(const QString& strFilePath)
{
    const QString strFolder = GetFolderFromPath(strFilePath);
    const QFileInfo folder(strFolder.isEmpty() ? QStringLiteral(".") : strFolder);
    return folder.isDir() && folder.isWritable();
}

QString CPlayHelper::BrowseDirectory(QWidget* pParent, const QString& strTitle, const QString& strStartFolder)
{
    return QFileDialog::getExistingDirectory(pParent, strTitle, strStartFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

bool CPlayHelper::UnicodeToAscii(const ushort* pszText, char* pBuf, int nBufSize)
{
    if (pBuf == nullptr || nBufSize <= 0) {
        return false;
    }
    pBuf[0] = '\0';
    if (pszText == nullptr) {
        return false;
    }
    const QByteArray baText = QFile::encodeName(QString::fromUtf16(pszText));
    if (baText.size() + 1 > nBufSize) {
        return false;
    }
    std::memcpy(pBuf, baText.constData(), size_t(baText.size()) + 1);
    return true;
}

bool CPlayHelper::AsciiToUnicode(const char* pszText, ushort* pBuf, int nBufSize)
{
    if (pBuf == nullptr || nBufSize <= 0) {
        return false;
    }
    pBuf[0] = 0;
    if (pszText == nullptr) {
        return false;
    }
    const QString strText = QFile::decodeName(QByteArray(pszText));
    if (strText.size() + 1 > nBufSize) {
        return false;
    }
    std::memcpy(pBuf, strText.utf16(), (size_t(strText.size()) + 1) * sizeof(ushort));
    return true;
}

bool CPlayHelper::SetTextLabelElidedText(QLabel* pLabel, const QString& strText)
{
    if (pLabel == nullptr) {
        return false;
    }
    const int nWidth = qMax(0, pLabel->contentsRect().width() - 2 * pLabel->margin());
    pLabel->setText(pLabel->fontMetrics().elidedText(strText, Qt::ElideRight, nWidth));
    return true;
}

bool CPlayHelper::DecryptKeyToBytes(const QString& strKey, unsigned char* pbyKey16)
{
    if (pbyKey16 == nullptr) {
        return false;
    }
    std::memset(pbyKey16, 0, 16);
    QTextCodec* pCodec = QTextCodec::codecForName("GB18030");
    if (pCodec == nullptr) {
        return false;
    }
    const QByteArray baKey = pCodec->fromUnicode(strKey);
    std::memcpy(pbyKey16, baKey.constData(), size_t(qMin(baKey.size(), 16)));
    return baKey.size() <= 16;
}

bool CPlayHelper::IsOneTimeEarly(const VIDR_SYSTEM_TIME* pA, const VIDR_SYSTEM_TIME* pB)
{
    if (pA == nullptr || pB == nullptr) {
        return false;
    }
    const int aA[] = {pA->dwYear, pA->dwMon, pA->dwDay, pA->dwHour, pA->dwMin, pA->dwSec};
    const int aB[] = {pB->dwYear, pB->dwMon, pB->dwDay, pB->dwHour, pB->dwMin, pB->dwSec};
    for (int i = 0; i < 6; ++i) {
        if (aA[i] != aB[i]) {
            return aA[i] < aB[i];
        }
    }
    return false;
}

bool CPlayHelper::IsSystemTimeValid(const VIDR_SYSTEM_TIME* pTime)
{
    if (pTime == nullptr) {
        return false;
    }
    if (pTime->dwYear < MIN_VALID_YEAR || pTime->dwYear > MAX_VALID_YEAR) {
        return false;
    }
    if (!QDate::isValid(pTime->dwYear, pTime->dwMon, pTime->dwDay)) {
        return false;
    }
    return pTime->dwHour >= 0 && pTime->dwHour <= 23 && pTime->dwMin >= 0 && pTime->dwMin <= 59 && pTime->dwSec >= 0
        && pTime->dwSec <= 59 && pTime->dwMs >= 0 && pTime->dwMs <= 999;
}

bool CPlayHelper::AddGlobalTime(VIDR_SYSTEM_TIME* pTime, int nGrade, int nCount)
{
    if (!IsSystemTimeValid(pTime)) {
        return false;
    }
    VIDR_SYSTEM_TIME stResult = *pTime;
    if (nGrade == TIME_GRADE_YEAR || nGrade == TIME_GRADE_MONTH) {
        const QDate date =
            nGrade == TIME_GRADE_YEAR ? DateOf(*pTime).addYears(nCount) : DateOf(*pTime).addMonths(nCount);
        if (!date.isValid()) {
            return false;
        }
        stResult.dwYear = date.year();
        stResult.dwMon = date.month();
        stResult.dwDay = date.day();
    } else {
        static const qint64 s_aUnitMs[] = {0, 0, MS_PER_DAY, 3600 * MS_PER_SECOND, 60 * MS_PER_SECOND, MS_PER_SECOND,
                                           1};
        if (nGrade < TIME_GRADE_DAY || nGrade > TIME_GRADE_MILLISECOND) {
            return false;
        }
        if (!TimeFromStamp(StampOf(*pTime) + qint64(nCount) * s_aUnitMs[nGrade], &stResult)) {
            return false;
        }
    }
    if (!IsSystemTimeValid(&stResult)) {
        return false;
    }
    *pTime = stResult;
    return true;
}

quint64 CPlayHelper::GetTimeSpan_Second(const VIDR_SYSTEM_TIME* pA, const VIDR_SYSTEM_TIME* pB)
{
    if (!IsSystemTimeValid(pA) || !IsSystemTimeValid(pB)) {
        return 0;
    }
    const qint64 nSpan = SecondStampOf(*pB) - SecondStampOf(*pA);
    return nSpan > 0 ? quint64(nSpan) : 0;
}

int CPlayHelper::GetTimeSpan_Day(const VIDR_SYSTEM_TIME* pA, const VIDR_SYSTEM_TIME* pB)
{
    if (!IsSystemTimeValid(pA) || !IsSystemTimeValid(pB)) {
        return 0;
    }
    const qint64 nDays = DateOf(*pA).daysTo(DateOf(*pB));
    return nDays > 0 ? int(nDays) : 0;
}

quint64 CPlayHelper::GetGlobalTimeStamp(const VIDR_SYSTEM_TIME* pTime)
{
    if (!IsSystemTimeValid(pTime)) {
        return 0;
    }
    return quint64(StampOf(*pTime));
}

bool CPlayHelper::GetGlobalTimeByPrecent(double dPrecent, VIDR_SYSTEM_TIME* pTime, const VIDR_SYSTEM_TIME* pStart,
                                         const VIDR_SYSTEM_TIME* pEnd)
{
    qint64 nStart = 0, nEnd = 0;
    if (pTime == nullptr || !(dPrecent >= 0.0 && dPrecent <= 1.0) || !RangeStamps(pStart, pEnd, nStart, nEnd)) {
        return false;
    }
    const qint64 nOffset = qint64(std::llround(dPrecent * double(nEnd - nStart)));
    return TimeFromStamp(nStart + qBound<qint64>(0, nOffset, nEnd - nStart), pTime);
}

bool CPlayHelper::GetPrecentByGlobalTime(const VIDR_SYSTEM_TIME* pTime, double& dPrecent,
                                         const VIDR_SYSTEM_TIME* pStart, const VIDR_SYSTEM_TIME* pEnd)
{
    qint64 nStart = 0, nEnd = 0;
    if (!IsSystemTimeValid(pTime) || !RangeStamps(pStart, pEnd, nStart, nEnd)) {
        return false;
    }
    const qint64 nTime = StampOf(*pTime);
    if (nTime < nStart || nTime > nEnd) {
        return false;
    }
    dPrecent = nEnd == nStart ? 0.0 : double(nTime - nStart) / double(nEnd - nStart);
    return true;
}

bool CPlayHelper::LanguageFromArguments(const QStringList& lstArgs, int* pnLanguage)
{
    if (lstArgs.isEmpty())
        return false;
    bool bOk = false;
    const uint nValue = lstArgs.first().toUInt(&bOk, 10);
    if (!bOk || nValue == 0 || nValue > uint(INT_MAX))
        return false;
    if (pnLanguage)
        *pnLanguage = int(nValue);
    return true;
}
