// File, path, text and time helpers shared by every program of the suite. All static.
#pragma once

#include "VidarunTypes.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

class QLabel;
class QUrl;
class QWidget;

// What AnalyzeFileInfo reads from a recording: the system format (container), video codec and
// audio codec, in the playback library's code space (0 "no"/"No" when there is none).
struct _FA_FILE_INFO_ {
    int nSystemFormat = 0;
    int nVideoCodec = 0;
    int nAudioCodec = 0;
};

class CPlayHelper {
public:
    // ---- Files and paths. Paths are taken as they stand: blanks, quotes and non-ASCII
    // characters are never trimmed or re-quoted.

    // True when strFilePath names an existing regular file; *pbExist (when given) gets the same.
    static bool IsFileExist(const QString& strFilePath, bool* pbExist = nullptr);
    // Size in bytes of an existing regular file; false (u64Size = 0) otherwise.
    static bool GetFileDiskSize(const QString& strFilePath, quint64& u64Size);
    // Free bytes (available to this user) of the disk holding strPath, which need not exist:
    // the nearest existing parent folder is asked. False (u64Free = 0) when none can be asked.
    static bool GetDiskFreeSpaceW(const QString& strPath, quint64& u64Free);
    // strFolder + "/" + strFileName, with exactly one '/' between them; an empty folder gives
    // the name alone.
    static QString LinkFolderAndFileName(const QString& strFolder, const QString& strFileName);
    // The part after the last '/' (the whole text without one; empty for a trailing '/').
    static QString GetFileNameFormPath(const QString& strFilePath);
    // The part before the last '/' ("/" for a file in the root; empty without a '/').
    static QString GetFolderFromPath(const QString& strFilePath);
    // Folder picker; empty when cancelled.
    static QString BrowseDirectory(QWidget* pParent, const QString& strTitle, const QString& strStartFolder);
    // strFilePath named with the extension strExt (without its dot): a name without an extension, or
    // whose extension is that of another recording container (".mp4" for a transport stream), gets
    // strExt instead; a name with any other dot keeps it and gets strExt added.
    static QString WithFileExtension(const QString& strFilePath, const QString& strExt);
    // A file can be made at strFilePath as far as its folder goes: the folder (the working folder for
    // a bare name) exists, is a folder and this user may write in it.
    static bool CanWriteInFolderOf(const QString& strFilePath);

    // ---- Text.

    // The terminated UTF-16 text pszText as 8-bit text for our libraries: the local 8-bit
    // encoding of file names (QFile::encodeName, UTF-8 on Linux), NUL-terminated in pBuf.
    // nBufSize counts the terminator: the text fits when its bytes + 1 <= nBufSize.
    // False (and an empty pBuf when nBufSize > 0) when it does not fit or on bad arguments.
    static bool UnicodeToAscii(const ushort* pszText, char* pBuf, int nBufSize);
    // The inverse: terminated 8-bit text to terminated UTF-16 in pBuf of nBufSize units
    // (terminator included). False (empty pBuf) when it does not fit.
    static bool AsciiToUnicode(const char* pszText, ushort* pBuf, int nBufSize);
    // Makes the local 8-bit file-name encoding lossless: under a UTF-8 locale, bytes that are not
    // valid UTF-8 decode to U+DC80..U+DCFF and encode back to the same bytes, so QFile::decodeName
    // and QFile::encodeName (and QCoreApplication::arguments, QDir, QFileInfo) keep any file name
    // the system gives. Call once before the first file name is decoded. Other locales are left as
    // they are. Idempotent.
    static void InstallFileNameCodec();
    // True when strName holds bytes that are no text (kept by the codec above as U+DC80..U+DCFF).
    static bool HasRawFileNameBytes(const QString& strName);
    // The companion programs' language argument: true, with *pnLanguage set, when the first of lstArgs
    // (the arguments after the program name) is an unsigned decimal number greater than 0.
    static bool LanguageFromArguments(const QStringList& lstArgs, int* pnLanguage);
    // A local file as a "file:" URL and back, by the name's bytes (percent-encoded), so names that
    // are not UTF-8 survive drag and drop. LocalPathFromUrl is empty for any other URL.
    static QUrl UrlFromLocalPath(const QString& strPath);
    static QString LocalPathFromUrl(const QUrl& url);
    // A path or URL fit to show the user: a URL's user part masked (MaskUrlPasswords) and bytes of
    // a file name that are no text shown as U+FFFD. Every title, status, list, tooltip, message and
    // log line that shows a path or URL goes through it.
    static QString DisplayText(const QString& strPathOrUrl);
    // The address with its user part ("user:password@", "user@") shown as "***@"; an address
    // without one as it stands. The one masker of the player's texts and logs.
    static QString MaskUrlPasswords(const QString& strAddress);
    // Where the password of the URL strUrl lies ("scheme://user:password@host..."): true with
    // *pnStart and *pnLength set when it has a non-empty one.
    static bool FindUrlPassword(const QString& strUrl, int* pnStart, int* pnLength);
    // Shows strText in the label, shortened with an ellipsis at the end to the label's
    // current width. False for a null label.
    static bool SetTextLabelElidedText(QLabel* pLabel, const QString& strText);
    // A decryption key as the 16 bytes the playback library takes: the key's text in the
    // suite's key encoding (GB18030), zero-padded, cut after 16 bytes, no terminator when
    // it fills the buffer. False when pbyKey is null or the text did not fit whole.
    static bool DecryptKeyToBytes(const QString& strKey, unsigned char* pbyKey16);

    // ---- Time on VIDR_SYSTEM_TIME (calendar fields, no time zone).

    // Time-field grades of AddGlobalTime, in the order of the record's fields.
    enum ETimeGrade {
        TIME_GRADE_YEAR = 0,
        TIME_GRADE_MONTH = 1,
        TIME_GRADE_DAY = 2,
        TIME_GRADE_HOUR = 3,
        TIME_GRADE_MINUTE = 4,
        TIME_GRADE_SECOND = 5,
        TIME_GRADE_MILLISECOND = 6,
    };

    // True when a is earlier than b, to the second (milliseconds are not compared):
    // equal times are not earlier, so a time equal to a range's end lies inside it.
    static bool IsOneTimeEarly(const VIDR_SYSTEM_TIME* pA, const VIDR_SYSTEM_TIME* pB);
    static bool IsOneTimeEarly(const VIDR_SYSTEM_TIME& a, const VIDR_SYSTEM_TIME& b) { return IsOneTimeEarly(&a, &b); }
    // A real calendar time from 1970-01-01 to 9999-12-31 with every field in range
    // (leap years included). False for null.
    static bool IsSystemTimeValid(const VIDR_SYSTEM_TIME* pTime);
    static bool IsSystemTimeValid(const VIDR_SYSTEM_TIME& stTime) { return IsSystemTimeValid(&stTime); }
    // Adds nCount units of the grade (negative goes back), carrying into the other fields;
    // a month or year step keeps the day where the target month has it, else its last day.
    // False, leaving the time as it was, for an invalid time, an unknown grade or a result
    // outside the valid range.
    static bool AddGlobalTime(VIDR_SYSTEM_TIME* pTime, int nGrade, int nCount = 1);
    // Whole seconds from a to b (milliseconds ignored); 0 when b is not later or a time is invalid.
    static quint64 GetTimeSpan_Second(const VIDR_SYSTEM_TIME* pA, const VIDR_SYSTEM_TIME* pB);
    static quint64 GetTimeSpan_Second(const VIDR_SYSTEM_TIME& a, const VIDR_SYSTEM_TIME& b)
    {
        return GetTimeSpan_Second(&a, &b);
    }
    // Days from a's date to b's date (one less than the calendar days the span touches);
    // 0 when b's date is not later or a time is invalid.
    static int GetTimeSpan_Day(const VIDR_SYSTEM_TIME* pA, const VIDR_SYSTEM_TIME* pB);
    static int GetTimeSpan_Day(const VIDR_SYSTEM_TIME& a, const VIDR_SYSTEM_TIME& b) { return GetTimeSpan_Day(&a, &b); }
    // Milliseconds from 1970-01-01 00:00:00.000 to the time, taken as calendar time;
    // 0 for an invalid time. Ordered like the times themselves.
    static quint64 GetGlobalTimeStamp(const VIDR_SYSTEM_TIME* pTime);
    static quint64 GetGlobalTimeStamp(const VIDR_SYSTEM_TIME& stTime) { return GetGlobalTimeStamp(&stTime); }
    // The time at fraction dPrecent (0..1) of [start, end], to the millisecond: 0 gives the
    // start, 1 the end. False for a fraction outside 0..1, invalid times or end before start.
    static bool GetGlobalTimeByPrecent(double dPrecent, VIDR_SYSTEM_TIME* pTime, const VIDR_SYSTEM_TIME* pStart,
                                       const VIDR_SYSTEM_TIME* pEnd);
    static bool GetGlobalTimeByPrecent(double dPrecent, VIDR_SYSTEM_TIME& stTime, const VIDR_SYSTEM_TIME& stStart,
                                       const VIDR_SYSTEM_TIME& stEnd)
    {
        return GetGlobalTimeByPrecent(dPrecent, &stTime, &stStart, &stEnd);
    }
    // The inverse: the fraction (0..1) at which the time lies in [start, end], to the
    // millisecond (the start gives 0, the end 1; a one-instant range gives 0). False for a
    // time outside the range, invalid times or end before start.
    static bool GetPrecentByGlobalTime(const VIDR_SYSTEM_TIME* pTime, double& dPrecent, const VIDR_SYSTEM_TIME* pStart,
                                       const VIDR_SYSTEM_TIME* pEnd);
    static bool GetPrecentByGlobalTime(const VIDR_SYSTEM_TIME& stTime, double& dPrecent,
                                       const VIDR_SYSTEM_TIME& stStart, const VIDR_SYSTEM_TIME& stEnd)
    {
        return GetPrecentByGlobalTime(&stTime, dPrecent, &stStart, &stEnd);
    }

    // ---- Helpers that ask the playback library; defined together with it.

    // A recording the playback library can play.
    static bool CheckFile(const QString& strFilePath);
    // Whether the recording is encrypted (*pbEncrypt); false when it cannot be read.
    static bool IsEncryption(const QString& strFilePath, bool* pbEncrypt);
    // Container type and codecs of a recording.
    static bool AnalyzeFileInfo(const QString& strFilePath, _FA_FILE_INFO_* pInfo);
    // The recording's absolute start and end time; false when it has none.
    static bool GetFileGlobalTimeRange(const QString& strFilePath, FILE_INFO_SYNC* pRange);
    // True when the recordings (in window order) share a synchronous time: fills the two
    // ranges (the start of *pRangeA begins, the end of *pRangeB ends the synchronised period)
    // and appends one range per path, in the order of the paths.
    static bool IsSynchronizeFiles(const std::vector<QString>& vecFilePaths, FILE_INFO_SYNC* pRangeA,
                                   FILE_INFO_SYNC* pRangeB, std::vector<FILE_INFO_SYNC>& vecFileRanges);
};
