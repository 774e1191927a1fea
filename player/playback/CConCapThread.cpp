/*
 * Runs the continuous-capture writer shared by all play windows. AddConCapData is called from the
 * display threads: it wraps the picture record in a CConCapNode that takes over the picture's ring
 * range, appends the node to the job list, then sets m_bNewJob and wakes the condition. run()
 * loops on the writer thread, pausing 50 ms between pictures, taking the first job, handing it to
 * WriteNode and deleting it, which releases the ring range. m_mutexWake and m_condWake guard the
 * stop and new-job flags and the two converter pointers, so SetConverters may swap converters
 * while the writer runs.
 */
#include "CConCapThread.h"
#include "PlayerLog.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QMutexLocker>

#include <new>

#include "CapPicStorage.h"

CConCapThread::CConCapThread()
    : QThread(nullptr), m_bStop(false), m_bNewJob(false), m_pfnBmp(&Vidr_ConvertToBmpFile),
      m_pfnJpeg(&Vidr_ConvertToJpegFile)
{}

CConCapThread::~CConCapThread()
{
    // wait() returns at once when the thread was never started, so destroying an unused writer
    // does not block.
    Stop();
    wait();
}

void CConCapThread::SetConverters(ConvertFun pfnBmp, ConvertFun pfnJpeg)
{
    QMutexLocker lock(&m_mutexWake);
    // A null argument restores the library default, so m_pfnBmp and m_pfnJpeg are never null when
    // WriteNode calls through them.
    m_pfnBmp = pfnBmp ? pfnBmp : &Vidr_ConvertToBmpFile;
    m_pfnJpeg = pfnJpeg ? pfnJpeg : &Vidr_ConvertToJpegFile;
}

bool CConCapThread::AddConCapData(VIDR_DISPLAY_INFO* pstDisplayInfo, QString strPath, int nSaveType, int nWndIndex,
                                  std::shared_ptr<CConCapRing> pRing, unsigned int nRingOffset)
{
    // Each early failure releases the range the caller reserved, since no node exists yet to
    // release it on deletion; left held, the range would make later overlapping Reserve calls on
    // that ring fail.
    if (!pstDisplayInfo) {
        if (pRing)
            pRing->Release(nRingOffset);
        return false;
    }
    CConCapNode* pNode = new (std::nothrow) CConCapNode;
    if (!pNode) {
        if (pRing)
            pRing->Release(nRingOffset);
        return false;
    }
    // From here the node owns the range: deleting the node, including the delete after a failed
    // AddNode, releases it.
    if (pRing)
        pNode->HoldRange(std::move(pRing), nRingOffset);
    // The record is copied, so its pBuf still points into the ring; the held range is what keeps
    // those bytes from being overwritten before WriteNode reads them.
    pNode->stDisplayInfo = *pstDisplayInfo;
    pNode->strPath = strPath;
    pNode->nSaveType = nSaveType;
    pNode->nWndIndex = nWndIndex;
    if (!m_list.AddNode(pNode)) {
        delete pNode;
        return false;
    }
    // The flag is set under the mutex Pause waits on, so a writer about to wait with bWakeOnJob
    // sees either the flag or the wake.
    QMutexLocker lock(&m_mutexWake);
    m_bNewJob = true;
    m_condWake.wakeAll();
    return true;
}

bool CConCapThread::DelConCapDataByWndIndex(int nWndIndex)
{
    return m_list.DelNodeByWndIndex(nWndIndex);
}

bool CConCapThread::Stop()
{
    QMutexLocker lock(&m_mutexWake);
    m_bStop = true;
    m_condWake.wakeAll();
    return true;
}

bool CConCapThread::IsStopping() const
{
    QMutexLocker lock(&m_mutexWake);
    return m_bStop;
}

void CConCapThread::Pause(int nMs, bool bWakeOnJob)
{
    QMutexLocker lock(&m_mutexWake);
    QDeadlineTimer deadline(nMs);
    // Looping absorbs spurious wakeups: it waits again until Stop or, with bWakeOnJob, a new job;
    // the deadline caps the total at nMs, and a false wait means it passed.
    while (!m_bStop && !(bWakeOnJob && m_bNewJob)) {
        if (!m_condWake.wait(&m_mutexWake, deadline))
            break;
    }
    // Only a job-aware pause clears the flag, so a job added during the 50 ms pause still cuts the
    // next 1000 ms idle wait short.
    if (bWakeOnJob)
        m_bNewJob = false;
}

void CConCapThread::run()
{
    qCDebug(lcPlayer, "CConCapThread Start");
    while (!IsStopping()) {
        // One picture per 50 ms at most, so capture never starves playback of CPU.
        Pause(50, false);
        if (IsStopping())
            break;
        CConCapNode* pNode = nullptr;
        // An empty list sends the writer into the 1000 ms wait, which a new job or Stop ends
        // early.
        if (!m_list.TakeFirstNode(&pNode) || !pNode) {
            Pause(1000, true);
            continue;
        }
        WriteNode(pNode);
        delete pNode;
    }
    qCDebug(lcPlayer, "CConCapThread break");
    // Pictures already queued are written before the thread ends.
    CConCapNode* pNode = nullptr;
    // Each job is written and deleted, releasing its ring range, before the next one is taken,
    // until the list is empty.
    while (m_list.TakeFirstNode(&pNode) && pNode) {
        WriteNode(pNode);
        delete pNode;
        pNode = nullptr;
    }
    qCDebug(lcPlayer, "CConCapThread stop");
}

bool CConCapThread::WriteNode(CConCapNode* pNode)
{
    const VIDR_DISPLAY_INFO& info = pNode->stDisplayInfo;
    // Only YV12 pictures whose length is width*height*3/2 are written: 1920x1080 needs 2073600*3/2
    // = 3110400 bytes. An empty path or a save type other than 0 or 1 also drops the job, and none
    // of these cases emits the failure signal.
    if (!info.pBuf || info.nBufLen <= 0 || info.nWidth <= 0 || info.nHeight <= 0 || info.nType != VIDR_T_YV12
        || info.nWidth * info.nHeight * 3 / 2 != info.nBufLen || pNode->strPath.isEmpty()
        || (pNode->nSaveType != 0 && pNode->nSaveType != 1))
        return false;
    ConvertFun pfnConvert = nullptr;
    {
        QMutexLocker lock(&m_mutexWake);
        // The pointer is read under the lock because SetConverters may change it from another
        // thread.
        pfnConvert = pNode->nSaveType == 0 ? m_pfnBmp : m_pfnJpeg;
    }
    // The converter writes under a temporary name: a picture cut short by a full disk never shows
    // up under the picture's own name.
    const QString strTemp = CapPicStorage::TempPathFor(pNode->strPath);
    bool bOk = pfnConvert(info.pBuf, info.nBufLen, info.nWidth, info.nHeight, info.nType,
                          QFile::encodeName(strTemp).constData())
        != 0;
    if (!bOk) {
        // The partial temporary file is removed, so a failed conversion leaves nothing on disk.
        QFile::remove(strTemp);
        if (pNode->nSaveType == 0)
            qCWarning(lcPlayer, "CConCapThread Vidr_ConvertToBmpFile fail");
        else
            qCWarning(lcPlayer, "CConCapThread Vidr_ConvertToJpegFile fail");
    } else if (!CapPicStorage::CommitTempFile(strTemp, pNode->strPath, nullptr)) {
        qCWarning(lcPlayer) << "CConCapThread rename fail" << pNode->strPath;
        // A failed rename into the final name counts as a failed picture.
        bOk = false;
    }
    if (!bOk)
        emit Sig_ConCapPicFail(pNode->nWndIndex);
    return bOk;
}
