// The source threads of the publishing tasks: a local file read in a loop, a network stream relayed
// through TorreClient, the desktop captured by Grabix. Each owns its publisher and reports task
// states (SigUpdateTask) and result codes (SigDetRet) to the main dialog.
//
// SetTaskAndStart and StopTask run on the GUI thread: they set the flags the run and the media
// callbacks read, then wake the run, which takes the request up at once. Reports come from
// whichever thread sees the event; connect them queued.
#pragma once

#include "CProtocol.h"
#include "Grabix.h"
#include "PublisherTypes.h"
#include "RunEnd.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

class CThread : public QThread {
    Q_OBJECT
public:
    explicit CThread(QObject* parent = nullptr) : QThread(parent) {}
    // Ends the run (a removal), waits for it, then frees what the thread owns.
    ~CThread() override;

    virtual bool SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName,
                                 int nProtocol, int nTaskId) = 0;
    // Pause (bRemove false) or removal: holds the publisher's output before its next packet, stops
    // the feed and wakes the run, which reports the stop. False for another task's id. Any thread.
    virtual bool StopTask(int nTaskId, bool bRemove);

    CProtocol* Publisher() const { return m_pPublisher.get(); }
    int TaskId() const { return m_nTaskId; }

Q_SIGNALS:
    void SigUpdateTask(STTASKINFO info);
    void SigDetRet(int nCode);

protected:
    // The run of every kind: BeginRun, then turns until a removal is taken. Each turn reports
    // publishing when a start is due and the kind is ready, takes a stop request (a removal first
    // releases what the kind holds), then does the kind's work; with none to do, it waits for a wake.
    void run() override;

    // The kind's set-up at the start of the run.
    virtual void BeginRun() {}
    // Whether a due start may be reported as publishing.
    virtual bool ReadyToReport() const { return true; }
    // A removal taken by the run: release what the kind holds before the final report.
    virtual void ReleaseForRemoval() {}
    // The kind's work of one turn; false when it has none until the next wake. nSeen is the wake
    // count at the start of the turn (for WaitForWake).
    virtual bool RunTurn(quint64 nSeen)
    {
        (void)nSeen;
        return false;
    }

    // Stores the task once (resumes keep the first values) and makes the protocol's publisher, whose
    // result codes reach the kind's slot queued on the GUI thread.
    template <class Kind>
    bool StoreTaskAndPublisher(const QString& strName, const QString& strSource, const QString& strStreamName,
                               int nProtocol, int nTaskId, void (Kind::*pfnOnCode)(int))
    {
        StoreTask(strName, strSource, strStreamName, nProtocol, nTaskId);
        if (m_pPublisher)
            return true;
        if (!MakePublisher())
            return false;
        return bool(connect(m_pPublisher.get(), &CProtocol::SigDetRet, static_cast<Kind*>(this), pfnOnCode,
                            Qt::QueuedConnection));
    }
    void Report(int nState, bool bRemove = false);
    // Resumes the publisher's output and the run.
    void StartRun();
    // Every destructor's first step: a removal, then the wait for the run (it calls the kind's
    // hooks, so it must end before the kind's members go).
    void EndRun();
    // Tells the run that a flag it acts on has changed. Any thread.
    void Wake();
    // Waits until a wake after nSeen, at most nMs (no limit when negative); true when woken.
    bool WaitForWake(quint64 nSeen, int nMs);
    // QThread::wait, then what the run wrote is the caller's to read or free. QThread orders its end
    // inside Qt, where ThreadSanitizer cannot see it; the run's end mark (RunEnd.h, made first in
    // every run()) states the same order where it can.
    void WaitForRun();

    // Each field says who may touch it. The task's fields and the publisher are written on the GUI
    // thread while no run is going (SetTaskAndStart, before start()), then only read, by the run too;
    // the flags are atomics the GUI thread sets and the run and the media callbacks poll.
    QString m_strName, m_strSource, m_strStreamName;
    int m_nTaskId = -1;
    int m_nProtocol = -1;
    bool m_bTaskStored = false;
    std::unique_ptr<CProtocol> m_pPublisher; // made once, freed by the destructor after the run

    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStopRequest{false};
    std::atomic<bool> m_bRemove{false};
    std::atomic<bool> m_bActive{false};
    std::atomic<bool> m_bJustStarted{false};
    mediakit::RunEnd m_runEnd; // released by the run's last step, acquired by WaitForRun

private:
    void StoreTask(const QString& strName, const QString& strSource, const QString& strStreamName, int nProtocol,
                   int nTaskId);
    bool MakePublisher();
    void RequestStop(bool bRemove);
    quint64 Wakes();

    std::mutex m_wakeMutex; // guards m_nWakes; the run waits on m_wakeCv
    std::condition_variable m_wakeCv;
    quint64 m_nWakes = 0;
};

class CThreadLocalFile : public CThread {
    Q_OBJECT
public:
    explicit CThreadLocalFile(QObject* parent = nullptr);
    ~CThreadLocalFile() override;
    bool SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName, int nProtocol,
                         int nTaskId) override;

    // The pause after a pass over the file: none while passes yield packets, then growing with each
    // empty pass up to two seconds (a file whose data yields nothing must not spin).
    static int EmptyPassBackoffMs(int nEmptyPasses);

public Q_SLOTS:
    void OnDetectRes(int nCode);

protected:
    // The support check, the publisher's task, the file and its media header.
    void BeginRun() override;
    bool ReadyToReport() const override { return !m_bFailed; }
    void ReleaseForRemoval() override;
    // Feeds the next chunk, from the start again at the end of the file; idle while paused or failed.
    bool RunTurn(quint64 nSeen) override;

private:
    struct FileCloser {
        void operator()(FILE* f) const { fclose(f); }
    };
    void Fail(bool bStop, int nCode);
    // Made on the GUI thread before the first run, then the run's alone.
    std::unique_ptr<uint8_t[]> m_pBuffer;
    std::unique_ptr<FILE, FileCloser> m_pFile; // open while the run lasts; run thread only
    std::atomic<bool> m_bFailed{false};        // run thread only
    // Run thread only: what the publisher had sent at the last end of the file, and the passes since
    // then that sent nothing.
    quint64 m_nPacketsAtPass = 0;
    int m_nEmptyPasses = 0;
};

// A TorreClient connection with its data callback; messages become SigNetStreamMsg.
class CNetStream : public QObject {
    Q_OBJECT
public:
    typedef void (*DataCallBack)(int nHandle, int nDataType, uint8_t* pData, int nLen, void* pUser);
    explicit CNetStream(QObject* parent = nullptr) : QObject(parent) {}
    // Closes a connection that is still open: its callbacks point at this object.
    ~CNetStream() override;
    bool Open(const QString& strUrl);
    bool Close();
    void SetDataCallBack(DataCallBack pfn, void* pUser);

Q_SIGNALS:
    void SigNetStreamMsg(int nMsg);

private:
    static void DataTrampoline(int nHandle, int nDataType, unsigned char* pData, int nLen, void* pUser);
    static void MsgTrampoline(int nHandle, int nMsg, char* pContent, int nLen, void* pUser);
    int m_nHandle = -1;
    DataCallBack m_pfnData = nullptr;
    void* m_pUser = nullptr;
};

class CThreadNetStream : public CThread {
    Q_OBJECT
public:
    explicit CThreadNetStream(QObject* parent = nullptr) : CThread(parent) {}
    ~CThreadNetStream() override;
    bool SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName, int nProtocol,
                         int nTaskId) override;

public Q_SLOTS:
    void OnNetMsg(int nMsg);
    void OnProtoError(int nCode);

protected:
    // The publisher's task, then the connection.
    void BeginRun() override;
    bool ReadyToReport() const override;
    void ReleaseForRemoval() override;
    // Takes a failed task's publication down.
    bool RunTurn(quint64 nSeen) override;

private:
    static void OnStreamData(int nHandle, int nDataType, uint8_t* pData, int nLen, void* pUser);
    void HandleStreamData(int nDataType, uint8_t* pData, int nLen);
    void CloseStream();
    // The task failed: no more data is fed, and the run takes the publication down. Any thread.
    void Withdraw();

    std::unique_ptr<CNetStream> m_pNetStream; // made on the GUI thread before the first run, freed after the last
    QMutex m_streamMutex;                     // serialises closing the stream (GUI slot and run loop)
    std::atomic<bool> m_bStreamOpen{false};
    std::atomic<bool> m_bPublisherReady{true};
    std::atomic<bool> m_bDataFlowing{false};
    std::atomic<int> m_nDescriptions{0};
    // The task failed: the run loop takes its publication down, so clients are refused at once
    // instead of waiting for pictures that will not come.
    std::atomic<bool> m_bWithdraw{false};
};

// The process's one screen encoder (only one desktop task exists at a time).
class CScreenEncoder {
public:
    typedef void (*StreamCallBack)(STGRABIXDATA* pData, void* pUser);
    static CScreenEncoder* GetInstance();
    bool Start();
    bool Stop();
    // Waits for a callback in progress, so a cleared callback is never called afterwards.
    void SetStreamCallBack(StreamCallBack pfn, void* pUser);
    // The record handed to the encoder: 25 fps, 1280 x 720, 4 Mbit/s.
    static STGRABIXPARAM DefaultParam();

private:
    CScreenEncoder() : m_param(DefaultParam()) {}
    static void Trampoline(STGRABIXDATA* pData, void* pUser);
    QMutex m_mutex; // guards the callback pair; held while it runs
    StreamCallBack m_pfn = nullptr;
    void* m_pUser = nullptr;
    GRABIX_HANDLE m_hHandle = nullptr;
    STGRABIXPARAM m_param;
};

class CThreadDesktop : public CThread {
    Q_OBJECT
public:
    explicit CThreadDesktop(QObject* parent = nullptr) : CThread(parent) {}
    ~CThreadDesktop() override;
    bool SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName, int nProtocol,
                         int nTaskId) override;

    // System format PS, video H.264, no audio.
    static const uint8_t* DesktopHeader();

public Q_SLOTS:
    void OnProtoError(int nCode);

protected:
    // The publisher's task and header, then the encoder.
    void BeginRun() override;
    bool ReadyToReport() const override { return m_bEncoderReady && m_bPublisherReady; }
    void ReleaseForRemoval() override;
    // Takes the publication of a task whose capture failed down.
    bool RunTurn(quint64 nSeen) override;

private:
    static void OnCaptureData(STGRABIXDATA* pData, void* pUser);
    // The capture's data was refused: the task stops for good, and so does its publication, so its
    // viewers end instead of waiting for pictures that will not come.
    std::atomic<bool> m_bWithdraw{false};
    std::atomic<bool> m_bCaptureFlowing{false};
    std::atomic<bool> m_bEncoderReady{false};
    std::atomic<bool> m_bPublisherReady{true};
};
