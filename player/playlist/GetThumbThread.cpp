/*
 * Reads basic facts and a first-frame thumbnail from each queued media file on a worker thread,
 * one file at a time. AddFileBack and AddFileFront queue a path, and a path that is already queued
 * moves to the new place. run takes jobs in order, and RunJob opens each file on the decoder port
 * from the constructor and plays it without a window. It waits until the decode callback has
 * turned the first YV12 picture into a QImage, or the encryption or file-end callback reports, or
 * time runs out. The result goes to m_stResult and m_imgThumbnail and is announced by
 * Sig_FileInfoReady, and the next job starts only after GetFileInfo collects it.
 */
#include "GetThumbThread.h"
#include "PlayerLog.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QMutexLocker>

#include <stdlib.h>
#include <string.h>

#include "CPlayHelper.h"
#include "FrameDownSampler.h"

namespace {
// kThumbPictureSize is one YV12 picture at thumbnail size, made of a full luma plane and two
// quarter-size chroma planes, 1.5 bytes per pixel.
const int kSmallBufSize = GetThumbThread::THUMB_WIDTH * GetThumbThread::THUMB_HEIGHT * 2;         // 12288
const int kBmpBufSize = GetThumbThread::THUMB_WIDTH * GetThumbThread::THUMB_HEIGHT * 5;           // 30720
const int kThumbPictureSize = GetThumbThread::THUMB_WIDTH * GetThumbThread::THUMB_HEIGHT * 3 / 2; // 9216
// The loop turn bounds how long run can go without checking m_bStop.
const int kLoopTurnMs = 100;
// The picture wait is bounded at 80 × 50 = 4000 ms.
const int kPictureWaitTurns = 80;
const int kPictureWaitTurnMs = 50;
const int kPathBufSize = 1040;
} // namespace

// ---------------------------------------------------------------------------------------------------
// ThumbJobList

void ThumbJobList::RemoveLocked(const QString& strFilePath)
{
    // The caller must hold m_Mutex. Removing only the first match is enough because AddBack and
    // AddFront drop any queued job with the same path before adding, so each path is queued at
    // most once.
    for (int i = 0; i < m_listJobs.size(); ++i) {
        if (m_listJobs.at(i).FilePath == strFilePath) {
            m_listJobs.removeAt(i);
            return;
        }
    }
}

// Re-queuing a path moves it to the end and replaces its key.
bool ThumbJobList::AddBack(const ThumbJobInfo& stJob)
{
    QMutexLocker lock(&m_Mutex);
    RemoveLocked(stJob.FilePath);
    m_listJobs.append(stJob);
    return true;
}

// The job goes to the head, so the next TakeFirst returns it.
bool ThumbJobList::AddFront(const ThumbJobInfo& stJob)
{
    QMutexLocker lock(&m_Mutex);
    RemoveLocked(stJob.FilePath);
    m_listJobs.prepend(stJob);
    return true;
}

// Returns false for a null target or an empty queue, and the target is then left untouched.
bool ThumbJobList::TakeFirst(ThumbJobInfo* pJob)
{
    if (!pJob)
        return false;
    QMutexLocker lock(&m_Mutex);
    if (m_listJobs.isEmpty())
        return false;
    *pJob = m_listJobs.takeFirst();
    return true;
}

// A path that is not queued still returns true. A job already taken by run is not affected.
bool ThumbJobList::Remove(const QString& strFilePath)
{
    if (strFilePath.isEmpty())
        return false;
    QMutexLocker lock(&m_Mutex);
    RemoveLocked(strFilePath);
    return true;
}

bool ThumbJobList::Clear()
{
    QMutexLocker lock(&m_Mutex);
    m_listJobs.clear();
    return true;
}

// The list is copied under the lock, so callers iterate without holding m_Mutex.
QList<ThumbJobInfo> ThumbJobList::Jobs() const
{
    QMutexLocker lock(&m_Mutex);
    return m_listJobs;
}

// ---------------------------------------------------------------------------------------------------
// GetThumbThread

GetThumbThread::GetThumbThread(QObject* pParent)
    : QThread(pParent), m_lPort(-1), m_bDecodeDone(false), m_bWaitFirstFrame(false), m_bEncrypt(false),
      m_pBmpBuf(nullptr), m_nBmpBufSize(0), m_pSmallBuf(nullptr), m_nSmallBufSize(0), m_bResultTaken(true),
      m_bStop(false)
{
    // m_lPort stays -1 when no port is obtained, and run then returns at once.
    int nPort = -1;
    if (Vidr_GetPort(&nPort))
        m_lPort = nPort;
}

// The thread is stopped and joined before the port is closed and the buffers freed, because the
// decode callbacks use both. A job in progress first finishes its picture wait, which takes up to
// 4 s.
GetThumbThread::~GetThumbThread()
{
    m_bStop.store(true);
    Wake();
    wait();
    if (m_lPort >= 0) {
        Vidr_CloseFile(m_lPort);
        Vidr_FreePort(m_lPort);
        m_lPort = -1;
    }
    free(m_pBmpBuf);
    m_pBmpBuf = nullptr;
    m_nBmpBufSize = 0;
    free(m_pSmallBuf);
    m_pSmallBuf = nullptr;
    m_nSmallBufSize = 0;
}

// Waking lets an idle thread start the job without waiting out its current turn.
bool GetThumbThread::AddFileBack(const QString& strFilePath, const QString& strKey)
{
    if (strFilePath.isEmpty())
        return false;
    ThumbJobInfo stJob;
    stJob.FilePath = strFilePath;
    stJob.DecryptKey = strKey;
    m_JobList.AddBack(stJob);
    Wake();
    return true;
}

bool GetThumbThread::AddFileFront(const QString& strFilePath, const QString& strKey)
{
    if (strFilePath.isEmpty())
        return false;
    ThumbJobInfo stJob;
    stJob.FilePath = strFilePath;
    stJob.DecryptKey = strKey;
    m_JobList.AddFront(stJob);
    Wake();
    return true;
}

bool GetThumbThread::RemoveFile(const QString& strFilePath)
{
    if (strFilePath.isEmpty())
        return false;
    return m_JobList.Remove(strFilePath);
}

bool GetThumbThread::ClearFiles()
{
    return m_JobList.Clear();
}

QStringList GetThumbThread::QueuedFiles() const
{
    QStringList list;
    for (const ThumbJobInfo& stJob : m_JobList.Jobs())
        list.append(stJob.FilePath);
    return list;
}

// The caller's image and the thumbnail are swapped, so the caller's old image stays in
// m_imgThumbnail until the next RunJob clears it. Setting m_bResultTaken allows run to take the
// next job, and Wake cuts short its current wait.
bool GetThumbThread::GetFileInfo(Item_FileInfo* pInfo, QImage* pImage)
{
    if (!pInfo || !pImage)
        return false;
    CopyFileInfo(&m_stResult, pInfo);
    m_imgThumbnail.swap(*pImage);
    m_bResultTaken.store(true);
    Wake();
    return true;
}

// Taking m_WakeMutex means a wake cannot fall between a waiter's flag check and its wait, since
// the picture wait checks m_bDecodeDone under the same mutex.
void GetThumbThread::Wake()
{
    QMutexLocker lock(&m_WakeMutex);
    m_Wake.wakeAll();
}

// The timeout lets the loop see m_bStop even when nobody wakes it.
void GetThumbThread::WaitForWork(int nMs)
{
    QMutexLocker lock(&m_WakeMutex);
    m_Wake.wait(&m_WakeMutex, nMs);
}

// The flag is stored before waking, so a woken waiter always sees it.
void GetThumbThread::SetDecodeDone()
{
    m_bDecodeDone.store(true);
    Wake();
}

void GetThumbThread::run()
{
    if (m_lPort < 0)
        return;
    for (;;) {
        if (m_bStop.load()) {
            qCDebug(lcPlayer) << "GetThumbThread break";
            break;
        }
        // The turn is at most 100 ms; a collected result, a new job or the stop request end it early.
        // With a result collected and a job waiting there is nothing to sleep for.
        if (!m_bResultTaken.load() || m_JobList.Jobs().isEmpty())
            WaitForWork(kLoopTurnMs);
        // While a result is uncollected no job starts, because RunJob would overwrite m_stResult
        // and m_imgThumbnail before the owner read them.
        if (!m_bResultTaken.load())
            continue;
        ThumbJobInfo stJob;
        if (!m_JobList.TakeFirst(&stJob))
            continue;
        // RunJob blocks this thread for the whole picture wait.
        RunJob(stJob);
    }
    qCDebug(lcPlayer) << "GetThumbThread stop";
}

// The flags and thumbnail are reset first, so a job that fails early reports no thumbnail and no
// encryption.
void GetThumbThread::RunJob(const ThumbJobInfo& stJob)
{
    const QString& P = stJob.FilePath;
    const QString& K = stJob.DecryptKey;
    bool bInvalid = false;
    quint64 u64Size = 0;
    DWORD dwDuration = 0;
    FILE_INFO_SYNC stRange;
    memset(&stRange, 0, sizeof(stRange));
    m_bEncrypt.store(false);
    m_bDecodeDone.store(false);
    m_bWaitFirstFrame.store(false);
    m_imgThumbnail = QImage();
    m_strCurFile = P;

    // Each break skips to the result. Any step not reached leaves the range zeroed, the duration 0
    // and the size 0.
    do {
        bool bExist = false;
        CPlayHelper::IsFileExist(P, &bExist);
        if (!bExist) {
            bInvalid = true;
            break;
        }
        // The size is read before the range, so a file whose range cannot be read is reported
        // invalid but keeps its size.
        CPlayHelper::GetFileDiskSize(P, u64Size);
        if (!CPlayHelper::GetFileGlobalTimeRange(P, &stRange)) {
            memset(&stRange, 0, sizeof(stRange));
            bInvalid = true;
            break;
        }
        // Closes whatever the port still holds, such as a file a previous job opened before
        // Vidr_Play failed and it broke out.
        Vidr_CloseFile(m_lPort);
        if (!Vidr_SetEncryptTypeCallBack(m_lPort, 1, Callback_EncryptType, this)) {
            qCWarning(lcPlayer) << "GetThumbThread::run() Callback_EncryptType Fail GetLastError()="
                                << Vidr_GetLastError(m_lPort);
            break;
        }
        if (!Vidr_SetDecCallBackExMend(m_lPort, Callback_DecData, nullptr, 0, this)) {
            qCWarning(lcPlayer) << "GetThumbThread::run() Vidr_SetDecCallBackExMend Fail GetLastError()="
                                << Vidr_GetLastError(m_lPort);
            break;
        }
        if (!Vidr_SetFileEndCallback(m_lPort, Callback_FileEnd, this)) {
            qCWarning(lcPlayer) << "GetThumbThread::run() Vidr_SetFileEndCallback Fail GetLastError()="
                                << Vidr_GetLastError(m_lPort);
            break;
        }
        // The key buffer is zero-filled before conversion, so any bytes the conversion leaves
        // unwritten are zero. An empty key sets no key at all.
        if (!K.isEmpty()) {
            unsigned char abyKey[16];
            memset(abyKey, 0, sizeof(abyKey));
            CPlayHelper::DecryptKeyToBytes(K, abyKey);
            Vidr_SetSecretKey(m_lPort, 1, reinterpret_cast<char*>(abyKey), 128);
        }
        char szPath[kPathBufSize];
        if (!CPlayHelper::UnicodeToAscii(P.utf16(), szPath, kPathBufSize))
            break;
        if (!Vidr_OpenFile(m_lPort, szPath)) {
            bInvalid = true;
            qCWarning(lcPlayer) << "GetThumbThread::run() Vidr_OpenFile Fail GetLastError()="
                                << Vidr_GetLastError(m_lPort);
            break;
        }
        dwDuration = Vidr_GetFileTime(m_lPort);
        m_bEncrypt.store(false);
        m_bDecodeDone.store(false);
        // The flags are set just before Vidr_Play, so SeveDecData takes only the first picture of
        // this play.
        m_bWaitFirstFrame.store(true);
        if (!Vidr_Play(m_lPort, nullptr)) {
            bInvalid = true;
            qCWarning(lcPlayer) << "GetThumbThread::run() Vidr_Play without window Fail GetLastError()="
                                << Vidr_GetLastError(m_lPort);
            break;
        }
        // At most 80 turns of 50 ms; a picture, the encryption report or the file end end the wait early.
        QDeadlineTimer deadline(kPictureWaitTurns * kPictureWaitTurnMs);
        {
            QMutexLocker lock(&m_WakeMutex);
            // The condition is shared with new jobs, collection and stop, so a wake can come for
            // another reason. The loop re-checks the flag, and each wait is capped by the time
            // left on the deadline.
            while (!m_bDecodeDone.load() && !deadline.hasExpired())
                m_Wake.wait(&m_WakeMutex, qMin<qint64>(kPictureWaitTurnMs, deadline.remainingTime()));
        }
        if (!m_bDecodeDone.load())
            qCWarning(lcPlayer) << "GetThumbThread::run() wait DecCallback";
        // The file is stopped and closed before the result is reported, leaving the port free for
        // the next job.
        Vidr_Stop(m_lPort);
        Vidr_CloseFile(m_lPort);
    } while (false);

    // An invalid file gets MEDIA_SOURCE_NONE. IsEncrypt is whatever the encryption callback last
    // stored for this file.
    m_stResult.IsInvalid = bInvalid;
    m_stResult.MediaType = bInvalid ? MEDIA_SOURCE_NONE : MEDIA_SOURCE_FILE;
    m_stResult.FilePath = P;
    m_stResult.FileSize = u64Size;
    m_stResult.IsEncrypt = m_bEncrypt.load();
    m_stResult.FileTimeRange = stRange;
    m_stResult.FileDuration = dwDuration;
    m_stResult.DecryptKey = K;
    m_stResult.IsFileInfoReady = true;
    // The flag is cleared before the emit, so a GetFileInfo called from a directly connected slot
    // sets it back to true and is not overwritten afterwards.
    m_bResultTaken.store(false);
    emit Sig_FileInfoReady();
    m_strCurFile.clear();
}

// Only the first call after Vidr_Play does any work, because the flag is cleared at once. A
// picture that fails is not retried on a later frame.
bool GetThumbThread::SeveDecData(char* pBuf, int nSize, VIDR_FRAME_INFO* pFrameInfo)
{
    if (!m_bWaitFirstFrame.load())
        return true;
    m_bWaitFirstFrame.store(false);
    if (!pBuf || !pFrameInfo)
        return false;

    // The buffers are kept across jobs and allocated once, and a smaller recorded size forces
    // reallocation.
    if (m_nSmallBufSize < kSmallBufSize) {
        free(m_pSmallBuf);
        m_pSmallBuf = nullptr;
    }
    if (!m_pSmallBuf) {
        m_pSmallBuf = static_cast<char*>(malloc(kSmallBufSize));
        if (!m_pSmallBuf) {
            m_nSmallBufSize = 0;
            SetDecodeDone();
            return false;
        }
    }
    m_nSmallBufSize = kSmallBufSize;

    // The down-sampler takes only sizes in multiples of 4: drop the last (at most 3) columns and rows of
    // other pictures (854x480, 1366x768, ...) instead of leaving them without a thumbnail.
    int W = pFrameInfo->nWidth, H = pFrameInfo->nHeight;
    uint8_t* pSrc = reinterpret_cast<uint8_t*>(pBuf);
    // W4 and H4 round down to multiples of 4, while cw and ch round the chroma planes up for odd
    // sizes. For 854x480 this gives 852x480 and 427x240, so nNeeded = 409920 + 204960 = 614880.
    const int W4 = W & ~3, H4 = H & ~3;
    const int cw = (W + 1) / 2, ch = (H + 1) / 2;
    const qint64 nNeeded = static_cast<qint64>(W) * H + 2LL * cw * ch;
    // The size check makes sure all three planes can be read before any row is copied.
    if (W <= 0 || H <= 0 || nSize < nNeeded) {
        SetDecodeDone();
        return false;
    }
    // Cropping happens only when a size is not a multiple of 4 and the cropped size is non-empty.
    // Widths or heights below 4 go to the down-sampler unchanged.
    if ((W4 != W || H4 != H) && W4 > 0 && H4 > 0) {
        m_baCrop.resize(W4 * H4 * 3 / 2);
        uint8_t* pDst = reinterpret_cast<uint8_t*>(m_baCrop.data());
        for (int y = 0; y < H4; ++y)
            memcpy(pDst + static_cast<qint64>(y) * W4, pSrc + static_cast<qint64>(y) * W, W4);
        const uint8_t* pSrcPlane = pSrc + static_cast<qint64>(W) * H;
        uint8_t* pDstPlane = pDst + static_cast<qint64>(W4) * H4;
        // The two chroma planes are copied in their stored order, each as H4/2 rows of W4/2 bytes
        // taken from rows cw wide. For 854x480 that is 240 rows of 426 bytes taken from rows of
        // 427.
        for (int n = 0; n < 2; ++n) {
            for (int y = 0; y < H4 / 2; ++y)
                memcpy(pDstPlane + static_cast<qint64>(y) * (W4 / 2), pSrcPlane + static_cast<qint64>(y) * cw, W4 / 2);
            pSrcPlane += static_cast<qint64>(cw) * ch;
            pDstPlane += static_cast<qint64>(W4 / 2) * (H4 / 2);
        }
        // The cropped picture lives in m_baCrop until the next call resizes it.
        pSrc = pDst;
        W = W4;
        H = H4;
    }

    TRELDS_DownSmpParam stParam;
    stParam.src = pSrc;
    stParam.srcW = W;
    stParam.srcH = H;
    stParam.dst = reinterpret_cast<uint8_t*>(m_pSmallBuf);
    stParam.dstW = THUMB_WIDTH;
    stParam.dstH = THUMB_HEIGHT;
    if (TRELDS_DownSmpOneFrame(&stParam) != TRELDS_OK) {
        qCWarning(lcPlayer) << "GetThumbThread::SeveDecData() TRELDS_DownSmpOneFrame fail";
        // Later pictures are not tried, so waiting out the picture time would only stall the queue.
        SetDecodeDone();
        return false;
    }

    if (m_nBmpBufSize < kBmpBufSize) {
        free(m_pBmpBuf);
        m_pBmpBuf = nullptr;
    }
    if (!m_pBmpBuf) {
        m_pBmpBuf = static_cast<char*>(malloc(kBmpBufSize));
        if (!m_pBmpBuf) {
            m_nBmpBufSize = 0;
            SetDecodeDone();
            return false;
        }
    }
    m_nBmpBufSize = kBmpBufSize;

    int nBmpLen = 0;
    // nBmpLen receives the actual BMP length, which can be shorter than the buffer.
    if (!Vidr_ConvertToBmp(m_pSmallBuf, kThumbPictureSize, THUMB_WIDTH, THUMB_HEIGHT, VIDR_T_YV12, m_pBmpBuf,
                           m_nBmpBufSize, &nBmpLen)) {
        qCWarning(lcPlayer) << "GetThumbThread::SeveDecData() Vidr_ConvertToBmp fail GetLastError()="
                            << Vidr_GetLastError(-1);
        SetDecodeDone();
        return false;
    }
    // A failed load leaves m_imgThumbnail null, and the result then carries no thumbnail.
    m_imgThumbnail.loadFromData(reinterpret_cast<const uchar*>(m_pBmpBuf), nBmpLen, "BMP");
    SetDecodeDone();
    return true;
}

// This callback also ends the picture wait, so a file that reports encryption before its first
// picture gets no thumbnail.
void GetThumbThread::Callback_EncryptType(int, VIDR_ENCRYPT_INFO* pEncryptInfo, void* pUser, int)
{
    if (!pEncryptInfo || !pUser)
        return;
    GetThumbThread* pThis = static_cast<GetThumbThread*>(pUser);
    pThis->m_bEncrypt.store(pEncryptInfo->nEncrypted != 0);
    pThis->SetDecodeDone();
}

void GetThumbThread::Callback_DecData(int, char* pBuf, int nSize, VIDR_FRAME_INFO* pFrameInfo, void* pUser, int)
{
    // Frames that are not YV12 are ignored, and the wait goes on for a later one.
    if (!pUser || !pFrameInfo || pFrameInfo->nType != VIDR_T_YV12)
        return;
    static_cast<GetThumbThread*>(pUser)->SeveDecData(pBuf, nSize, pFrameInfo);
}

// A file that ends without a usable picture ends the wait here instead of running out the
// deadline.
void GetThumbThread::Callback_FileEnd(int, void* pUser)
{
    if (pUser)
        static_cast<GetThumbThread*>(pUser)->SetDecodeDone();
}
