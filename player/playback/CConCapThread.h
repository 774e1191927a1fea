// The continuous-capture writer shared by all play windows: one QThread that takes the windows'
// jobs in order and turns each raw picture into a BMP or JPEG file, at most one every 50 ms.
//
// AddConCapData runs on the windows' display threads, DelConCapDataByWndIndex and Stop on the GUI
// thread, run() on the writer thread; the job list has its own lock. Sig_ConCapPicFail is emitted on
// the writer thread (queued to the grid).
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <memory>

#include "CConCapList.h"
#include "Vidarun.h"

class CConCapThread : public QThread {
    Q_OBJECT
public:
    // Raw picture (buffer, length, width, height, picture type) to a file at a UTF-8 path; non-zero on
    // success. The library's Vidr_ConvertToBmpFile and Vidr_ConvertToJpegFile by default.
    using ConvertFun = BOOL (*)(char* pBuf, int nSize, int nWidth, int nHeight, int nType, const char* sFileName);

    CConCapThread();
    // Stops and waits: a running QThread must not be destroyed.
    ~CConCapThread() override;

    // Queues a job for the picture the record points to. With pRing the job takes over the range
    // [nRingOffset, nRingOffset + length) reserved there, and releases it once written or dropped
    // (also when this call fails).
    bool AddConCapData(VIDR_DISPLAY_INFO* pstDisplayInfo, QString strPath, int nSaveType, int nWndIndex,
                       std::shared_ptr<CConCapRing> pRing = nullptr, unsigned int nRingOffset = 0);
    bool DelConCapDataByWndIndex(int nWndIndex);
    // Ends run(): jobs already queued are still written first, without the pause between pictures.
    bool Stop();
    int PendingCount() const { return m_list.Count(); }

    void SetConverters(ConvertFun pfnBmp, ConvertFun pfnJpeg);

signals:
    void Sig_ConCapPicFail(int nWndIndex);

protected:
    void run() override;

private:
    // Writes one job under a temporary name and renames it into place; false on failure.
    bool WriteNode(CConCapNode* pNode);
    // Waits up to nMs; returns early on Stop, and on a new job when bWakeOnJob.
    void Pause(int nMs, bool bWakeOnJob);
    bool IsStopping() const;

    CConCapList m_list;
    mutable QMutex m_mutexWake; // guards the four members below
    QWaitCondition m_condWake;
    bool m_bStop;
    bool m_bNewJob;
    ConvertFun m_pfnBmp;
    ConvertFun m_pfnJpeg;
};
