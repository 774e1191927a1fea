// CPlayWnd snapshots and continuous capture. Snapshots and the start and end of a run are on the
// GUI thread; PostConCapData runs on the library's display thread.
#include "CPlayWnd.h"
#include "PlayerLog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMetaObject>
#include <QMutexLocker>

#include <cstdlib>
#include <cstring>
#include <new>

#include "CConCapList.h"
#include "CConCapThread.h"
#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "CPlayLogic.h"
#include "CapPicStorage.h"

namespace {

using Language::Text;

} // namespace

// ---------------------------------------------------------------------------------------------------
// Snapshots

int CPlayWnd::CapPic(int nSaveType, QString strFolder, QString* pstrPath)
{
    // The picture size lands in m_nCapPicWidth and m_nCapPicHeight and stays there. A size of zero
    // or less is refused right after, the same as a failed query.
    if (!GetImageSize(&m_nCapPicWidth, &m_nCapPicHeight)) {
        qCWarning(lcPlayer, "CapOnePic fail 1");
        return 0;
    }
    if (m_nCapPicWidth < 1 || m_nCapPicHeight < 1) {
        qCWarning(lcPlayer, "CapOnePic fail 2");
        return 0;
    }
    const quint64 nBufSize = CPlayLogic::CapPicBufSize(m_nCapPicWidth, m_nCapPicHeight);
    const QString strNativeFolder = QDir::toNativeSeparators(strFolder);
    quint64 u64Free = 0;
    if (!CapPicStorage::GetFreeSpace(strNativeFolder, &u64Free)) {
        qCWarning(lcPlayer, "CapOnePic fail 1");
        return 0;
    }
    // Free space must be strictly larger than one picture buffer. Free space equal to the buffer
    // size already returns 2.
    if (u64Free <= nBufSize) {
        qCWarning(lcPlayer, "CapOnePic fail 1");
        return 2;
    }
    // The buffer only ever grows. A larger one from an earlier snapshot is reused, and
    // m_nCapPicBufSize keeps its real capacity rather than the size this picture needs.
    if (m_nCapPicBufSize < nBufSize) {
        delete[] m_pCapPicBuf;
        m_pCapPicBuf = nullptr;
        m_nCapPicBufSize = 0;
    }
    if (!m_pCapPicBuf) {
        m_pCapPicBuf = new (std::nothrow) unsigned char[nBufSize];
        if (!m_pCapPicBuf) {
            qCWarning(lcPlayer, "CapOnePic fail 4");
            return 0;
        }
        m_nCapPicBufSize = nBufSize;
    }
    if (!QDir(strNativeFolder).exists())
        QDir().mkpath(strNativeFolder); // a failure shows when the file is written
    const QDateTime dtNow = QDateTime::currentDateTime();
    DWORD nOutLen = 0;
    // Any save type other than 0 asks for JPEG. The library fills at most the buffer's capacity
    // and reports the bytes it used in nOutLen, which is all that gets written.
    if (nSaveType != 0) {
        if (!Vidr_GetJPEG(m_lPort, m_pCapPicBuf, DWORD(m_nCapPicBufSize), &nOutLen)) {
            qCWarning(lcPlayer, "CPlayWnd::CapPic() Vidr_GetJPEG() FAIL dwErr=%d", int(Vidr_GetLastError(m_lPort)));
            return 0;
        }
    } else if (!Vidr_GetBMP(m_lPort, m_pCapPicBuf, DWORD(m_nCapPicBufSize), &nOutLen)) {
        qCWarning(lcPlayer, "CPlayWnd::CapPic() Vidr_GetBMP() FAIL dwErr=%d", int(Vidr_GetLastError(m_lPort)));
        return 0;
    }
    // The file name comes from the time taken before the grab, so a slow grab does not move the
    // name.
    const QString strPath =
        CPlayHelper::LinkFolderAndFileName(strNativeFolder, CPlayLogic::CapPicFileName(dtNow, nSaveType));
    // A picture cut short (full disk, file size limit) is a failure and leaves no file behind.
    if (!CapPicStorage::WriteWholeFile(strPath, reinterpret_cast<const char*>(m_pCapPicBuf), qint64(nOutLen))) {
        qCWarning(lcPlayer) << "CapOnePic fail 5" << strPath;
        return 3;
    }
    // The path is handed back only on code 1. Codes 0, 2 and 3 leave *pstrPath untouched.
    if (pstrPath)
        *pstrPath = strPath;
    return 1;
}

int CPlayWnd::CapPicShowResult(int nSaveType, QString strFolder)
{
    // Nothing is grabbed and no text is shown here, so the caller sees a plain 0.
    if (!IsPlayingOrPaused())
        return 0;
    QString strPath;
    const int nRet = CapPic(nSaveType, strFolder, &strPath);
    // Only the success text carries the path, which makes the text clickable. The default branch
    // covers 0 and any other code.
    switch (nRet) {
    case 1: ShowDisplayInfo(Text("IDS_MainWnd_CaptureSuccess", "Capture succeeded.") + " : " + strPath, strPath); break;
    case 2: ShowDisplayInfo(Text("IDS_Global_DiskNotEnough", "No enough space.")); break;
    case 3: ShowDisplayInfo(Text("IDS_SnippraDlg_WriteFileFail", "Failed to write the file.")); break;
    default: ShowDisplayInfo(Text("IDS_MainWnd_CaptureFail", "Capture failed.")); break;
    }
    return nRet;
}

// ---------------------------------------------------------------------------------------------------
// Continuous capture

bool CPlayWnd::ConCapPic(bool bStart, int nMode, int nGap, int nMaxNum, QString strFolder, int nSaveType)
{
    // A gap of 0 passes and takes every frame. In mode 1 the frame counter is never below 0. In
    // mode 0 no stamp difference is below 0.
    if ((nMode != 0 && nMode != 1) || (nSaveType != 0 && nSaveType != 1) || nGap < 0 || nMaxNum <= 0
        || strFolder.isEmpty() || !IsPlayingOrPaused())
        return false;
    {
        QMutexLocker lock(&m_mutexConCap);
        if (bStart) {
            const int nWidth = m_nPicWidth, nHeight = m_nPicHeight;
            // nNeed is room for fifteen YV12 pictures at the current size. For 1920x1080 that is
            // 3110400 × 15 = 46656000 bytes. While the size is still unknown, nNeed is 0 and any
            // existing ring is kept.
            const quint64 nNeed = (nWidth > 0 && nHeight > 0) ? quint64(nWidth) * quint64(nHeight) * 3 / 2 * 15 : 0;
            // Dropping our reference frees nothing that a queued job still points into.
            if (m_pConCapBuf && m_pConCapBuf->Size() < nNeed)
                m_pConCapBuf.reset();
            if (!m_pConCapBuf) {
                const quint64 nSize = CPlayLogic::ConCapRingSize(nWidth, nHeight);
                // CConCapRing::Create takes an unsigned int, so a larger ring is refused instead
                // of being cut short.
                if (nSize > 0xFFFFFFFFull)
                    return false;
                m_pConCapBuf = CConCapRing::Create(static_cast<unsigned int>(nSize));
                if (!m_pConCapBuf)
                    return false;
                // The write position resets only for a new ring. A kept ring carries on where the
                // previous run stopped.
                m_nConCapBufPos = 0;
            }
            m_nConCapPicMode = nMode;
            m_nConCapPicGap = nGap;
            m_nMaxConCapPicNum = nMaxNum;
            m_strConCapPicFolder = strFolder;
            m_nConCapPicSaveType = nSaveType;
            m_nConCapPicCount = 0;
            // A frame count of -1 lets mode 1 take the first frame at once. In mode 0 the last
            // stamp starts at 0. With a gap of 2, a first stamp of 1500 gives |1500 − 0| < 2000,
            // so that frame is skipped.
            m_nConCapFrameCount = -1;
            m_nConCapLastStamp = 0;
            m_bConCapSkipLogged = false;
            // The flag goes up last, still under the lock, so the display thread never sees a run
            // with half-set parameters.
            m_bConCapPic = true;
        } else {
            // Stopping only lowers the flag. Jobs already queued with the writer stay there,
            // unlike in ConCapPicFail.
            m_bConCapPic = false;
        }
    }
    if (bStart)
        ShowDisplayInfo(Text("IDS_MainWnd_ConCapWarningDiskSpace", "Continuous capturing,please note the disk space!"));
    else
        ShowDisplayInfo(Text("IDS_MainWnd_ConCapCompleted", "Continuous shooting completed."));
    return true;
}

bool CPlayWnd::PostConCapData(VIDR_DISPLAY_INFO* pstDisplayInfo)
{
    if (!m_pConCapThread || !pstDisplayInfo || !pstDisplayInfo->pBuf)
        return false;
    QMutexLocker lock(&m_mutexConCap);
    if (!m_bConCapPic || !m_pConCapBuf)
        return false;
    const VIDR_DISPLAY_INFO& info = *pstDisplayInfo;
    // Only YV12 frames are accepted, and only when their length is exactly w·h·3/2. For 640x480
    // that is 460800 bytes.
    if (info.nBufLen <= 0 || info.nWidth <= 0 || info.nHeight <= 0 || info.nType != VIDR_T_YV12
        || info.nBufLen != info.nWidth * info.nHeight * 3 / 2)
        return false;

    // The limit is noticed on the frame after the last one taken. The lock is released before
    // queuing, because the queued work belongs to the GUI thread.
    if (m_nConCapPicCount >= m_nMaxConCapPicNum) {
        m_bConCapPic = false;
        lock.unlock();
        EndConCapRunFromDisplay("IDS_MainWnd_ConCapCompleted", "Continuous shooting completed.");
        return false;
    }
    quint64 u64Free = 0;
    // A failed free-space query skips only this frame. The run goes on.
    if (!CapPicStorage::GetFreeSpace(m_strConCapPicFolder, &u64Free)) {
        qCWarning(lcPlayer, "CPlayWnd::PostConCapData GetDiskFreeSpace fail");
        return false;
    }
    // At least w·h·4 bytes must be free. For 1920x1080 that is 8294400 bytes; at or below that,
    // the run ends.
    if (u64Free <= quint64(info.nWidth) * quint64(info.nHeight) * 4) {
        m_bConCapPic = false;
        lock.unlock();
        EndConCapRunFromDisplay("IDS_Global_DiskNotEnough", "No enough space.");
        return false;
    }

    // After a take the counter is 1. With a gap of 3, it goes 1→2 (skip), 2→3 (skip), then 3 < 3
    // fails and the frame is taken. That is every third frame.
    if (m_nConCapPicMode == 1) {
        if (m_nConCapFrameCount != -1 && m_nConCapFrameCount < m_nConCapPicGap) {
            ++m_nConCapFrameCount;
            return false;
        }
    } else if (std::abs(qint64(info.nStamp) - qint64(m_nConCapLastStamp)) < qint64(m_nConCapPicGap) * 1000) {
        return false;
    }

    const unsigned int nLen = static_cast<unsigned int>(info.nBufLen);
    const unsigned int nSize = m_pConCapBuf->Size();
    // A picture not smaller than the whole ring is never copied.
    if (nLen >= nSize)
        return false;
    // A picture that grew during the run starts again at the front rather than never fitting.
    if (m_nConCapBufPos >= nSize || quint64(m_nConCapBufPos) + nLen >= nSize)
        m_nConCapBufPos = 0;
    // A place still held by a queued job is not written over: the frame is left out instead.
    if (!m_pConCapBuf->Reserve(m_nConCapBufPos, nLen)) {
        if (!m_bConCapSkipLogged) {
            m_bConCapSkipLogged = true;
            qCWarning(lcPlayer, "CPlayWnd::PostConCapData the writer is behind, frames are left out m_nSubWndIndex=%d",
                      m_nSubWndIndex);
        }
        return false;
    }
    // The writer gets a copy of the frame record whose pBuf points into the ring. It also gets the
    // shared ring and the offset, so the ring outlives this window's reference.
    unsigned char* pDest = m_pConCapBuf->Data() + m_nConCapBufPos;
    std::memcpy(pDest, info.pBuf, nLen);
    VIDR_DISPLAY_INFO stCopy = info;
    stCopy.pBuf = reinterpret_cast<char*>(pDest);
    const QString strPath = CPlayHelper::LinkFolderAndFileName(
        m_strConCapPicFolder, CPlayLogic::CapPicFileName(QDateTime::currentDateTime(), m_nConCapPicSaveType));
    m_pConCapThread->AddConCapData(&stCopy, strPath, m_nConCapPicSaveType, m_nSubWndIndex, m_pConCapBuf,
                                   m_nConCapBufPos);
    ++m_nConCapPicCount;
    // Resetting to 1 starts the mode 1 count for the next pick.
    m_nConCapFrameCount = 1;
    m_nConCapLastStamp = info.nStamp;
    m_nConCapBufPos += nLen;
    // The position wraps early, as soon as the room left after one more picture would be one
    // picture or less. With a ring of 10 and pictures of 3, position 6 gives 6 + 6 ≥ 10, so it
    // wraps to 0.
    if (quint64(m_nConCapBufPos) + 2ull * nLen >= nSize)
        m_nConCapBufPos = 0;
    return true;
}

void CPlayWnd::EndConCapRunFromDisplay(const char* pszKey, const char* pszDefault)
{
    // The display thread only stopped the picking (m_bConCapPic is already false); the text, the
    // redraw, its expiry and the control update belong to the GUI thread and go there queued.
    QMetaObject::invokeMethod(
        this,
        [this, pszKey, pszDefault]() {
            ShowDisplayInfo(Text(pszKey, pszDefault));
            emit Sig_UpdateCtrlStatus();
        },
        Qt::QueuedConnection);
}

bool CPlayWnd::ConCapPicFail()
{
    // Without a writer thread there is nothing to clean up, and the flag stays as it is.
    if (!m_pConCapThread)
        return false;
    {
        QMutexLocker lock(&m_mutexConCap);
        m_bConCapPic = false;
    }
    // The flag is lowered before the queued jobs are removed, so the display thread cannot add new
    // jobs in between.
    m_pConCapThread->DelConCapDataByWndIndex(m_nSubWndIndex);
    ShowDisplayInfo(Text("IDS_MainWnd_CaptureFail", "Capture failed."));
    emit Sig_UpdateCtrlStatus();
    return true;
}

unsigned int CPlayWnd::GetConCapBufSize() const
{
    QMutexLocker lock(&m_mutexConCap);
    return m_pConCapBuf ? m_pConCapBuf->Size() : 0;
}

const unsigned char* CPlayWnd::GetConCapBuf() const
{
    QMutexLocker lock(&m_mutexConCap);
    return m_pConCapBuf ? m_pConCapBuf->Data() : nullptr;
}

int CPlayWnd::GetConCapPicCount() const
{
    // The count is read under the lock because the display thread increments it in PostConCapData.
    QMutexLocker lock(&m_mutexConCap);
    return m_nConCapPicCount;
}
