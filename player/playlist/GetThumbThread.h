// The playlist's worker: reads one queued local file at a time (existence, size, absolute time range,
// duration, encryption) on a playback port of its own and turns its first decoded picture into a 96x64
// thumbnail. Each job ends in one result record; the worker takes its next job only after the playlist
// has collected that result (GetFileInfo).
#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

#include "PlaylistTypes.h"
#include "Vidarun.h"

// The job queue. Every operation holds the mutex for its whole duration; no other lock is taken meanwhile.
// The queue never holds two jobs for one path: an add drops the earlier job of that path (exact,
// case-sensitive), so the newer key wins and the job moves to the requested end.
class ThumbJobList {
public:
    bool AddBack(const ThumbJobInfo& stJob);
    bool AddFront(const ThumbJobInfo& stJob);
    // False for a null pointer or an empty queue; else moves the first job into *pJob.
    bool TakeFirst(ThumbJobInfo* pJob);
    // False for an empty path; else drops that path's job, if any, and true.
    bool Remove(const QString& strFilePath);
    bool Clear();
    // A copy of the queue in order, for the owner's checks.
    QList<ThumbJobInfo> Jobs() const;

private:
    void RemoveLocked(const QString& strFilePath);

    mutable QMutex m_Mutex;
    QList<ThumbJobInfo> m_listJobs; // guarded by m_Mutex
};

class GetThumbThread : public QThread {
    Q_OBJECT
public:
    enum { THUMB_WIDTH = 96, THUMB_HEIGHT = 64 };

    // Takes a playback port; does not start the thread.
    explicit GetThumbThread(QObject* pParent = nullptr);
    // Stops the loop, waits for it without limit (a job in progress finishes first), closes the file and
    // frees the port.
    ~GetThumbThread() override;

    // Queue operations, GUI thread. False for an empty path.
    bool AddFileBack(const QString& strFilePath, const QString& strKey);
    bool AddFileFront(const QString& strFilePath, const QString& strKey);
    bool RemoveFile(const QString& strFilePath);
    bool ClearFiles();
    // The queued paths in order (a copy).
    QStringList QueuedFiles() const;

    // The hand-over, GUI thread: copies the last result (all but Thumbnail and PlayProgress) into *pInfo,
    // swaps the thumbnail into *pImage (the worker keeps what *pImage held) and releases the worker for
    // its next job. False when either pointer is null.
    bool GetFileInfo(Item_FileInfo* pInfo, QImage* pImage);

    int GetPort() const { return m_lPort; }

signals:
    // Emitted on the worker thread when a result waits to be collected.
    void Sig_FileInfoReady();

protected:
    void run() override;

private:
    void RunJob(const ThumbJobInfo& stJob);
    // Sleeps up to nMs, woken early by a collected result, a new job or the stop request.
    void WaitForWork(int nMs);
    void Wake();
    // Decode thread: makes the thumbnail from the first YV12 picture after Vidr_Play.
    bool SeveDecData(char* pBuf, int nSize, VIDR_FRAME_INFO* pFrameInfo);
    void SetDecodeDone();

    static void Callback_EncryptType(int nPort, VIDR_ENCRYPT_INFO* pEncryptInfo, void* pUser, int nReserved);
    static void Callback_DecData(int nPort, char* pBuf, int nSize, VIDR_FRAME_INFO* pFrameInfo, void* pUser,
                                 int nReserved);
    static void Callback_FileEnd(int nPort, void* pUser);

    int m_lPort;
    // The five flags cross threads: written by one, read by another (release / acquire).
    std::atomic<bool> m_bDecodeDone;
    std::atomic<bool> m_bWaitFirstFrame;
    std::atomic<bool> m_bEncrypt;
    QString m_strCurFile; // worker thread only
    char* m_pBmpBuf;      // decode thread between Vidr_Play and Vidr_Stop
    int m_nBmpBufSize;
    char* m_pSmallBuf;
    int m_nSmallBufSize;
    QImage m_imgThumbnail;    // decode thread while a job decodes, then worker, then the hand-over
    Item_FileInfo m_stResult; // worker until it clears m_bResultTaken, playlist until it sets it
    std::atomic<bool> m_bResultTaken;
    std::atomic<bool> m_bStop;
    ThumbJobList m_JobList;

    // Wakes the loop and the picture wait early; the flags above stay the truth, this only shortens sleeps.
    QMutex m_WakeMutex;
    QWaitCondition m_Wake;
    QByteArray m_baCrop; // decode thread: a picture cropped to multiples of 4
};
