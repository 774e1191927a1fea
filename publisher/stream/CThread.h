// The source threads of the publishing tasks: a local file read in a loop, a network stream relayed
// through TorreClient, the desktop captured by Grabix. Each owns its publisher and reports task
// states (SigUpdateTask) and result codes (SigDetRet) to the main dialog.
//
// SetTaskAndStart and StopTask run on the GUI thread and only set flags that the run loop and the
// media callbacks poll. Reports come from whichever thread sees the event; connect them queued.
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
#include <cstdio>
#include <memory>

class CThread : public QThread {
    Q_OBJECT
public:
    explicit CThread(QObject* parent = nullptr) : QThread(parent) {}
    // Waits for the run to end, then frees what the thread owns.
    ~CThread() override;

    virtual bool SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName,
                                 int nProtocol, int nTaskId) = 0;
    virtual bool StopTask(int nTaskId, bool bRemove) = 0;

    CProtocol* Publisher() const { return m_pPublisher; }
    int TaskId() const { return m_nTaskId; }

Q_SIGNALS:
    void SigUpdateTask(STTASKINFO info);
    void SigDetRet(int nCode);

protected:
    // Stores the task once (resumes keep the first values) and makes the protocol's publisher.
    bool StoreTaskAndPublisher(const QString& strName, const QString& strSource, const QString& strStreamName,
                               int nProtocol, int nTaskId, const char* slot);
    void Report(int nState, bool bRemove = false);
    // Resumes the publisher's output and the run.
    void StartRun();
    // Pause or removal: the publisher's output stops before its next packet.
    void HoldOutput();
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
    CProtocol* m_pPublisher = nullptr; // owned; made once, freed by the destructor after the run

    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStopRequest{false};
    std::atomic<bool> m_bRemove{false};
    std::atomic<bool> m_bActive{false};
    std::atomic<bool> m_bJustStarted{false};
    mediakit::RunEnd m_runEnd; // released by the run's last step, acquired by WaitForRun
};

class CThreadLocalFile : public CThread {
    Q_OBJECT
public:
    explicit CThreadLocalFile(QObject* parent = nullptr);
    ~CThreadLocalFile() override;
    bool SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName, int nProtocol,
                         int nTaskId) override;
    bool StopTask(int nTaskId, bool bRemove) override;

    // The pause after a pass over the file: none while passes yield packets, then growing with each
    // empty pass up to two seconds (a file whose data yields nothing must not spin).
    static int EmptyPassBackoffMs(int nEmptyPasses);

public Q_SLOTS:
    void OnDetectRes(int nCode);

protected:
    void run() override;

private:
    void Fail(bool bStop, int nCode);
    // Made on the GUI thread before the first run, then the run's alone.
    std::unique_ptr<uint8_t[]> m_pBuffer;
    FILE* m_pFile = nullptr;            // run thread only
    std::atomic<bool> m_bFailed{false}; // run thread only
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
    bool StopTask(int nTaskId, bool bRemove) override;

public Q_SLOTS:
    void OnNetMsg(int nMsg);
    void OnProtoError(int nCode);

protected:
    void run() override;

private:
    static void OnStreamData(int nHandle, int nDataType, uint8_t* pData, int nLen, void* pUser);
    void HandleStreamData(int nDataType, uint8_t* pData, int nLen);
    void CloseStream();

    CNetStream* m_pNetStream = nullptr; // owned; made on the GUI thread before the first run, freed after the last
    QMutex m_streamMutex;               // serialises closing the stream (GUI slot and run loop)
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
    bool StopTask(int nTaskId, bool bRemove) override;

    // System format PS, video H.264, no audio.
    static const uint8_t* DesktopHeader();

public Q_SLOTS:
    void OnProtoError(int nCode);

protected:
    void run() override;

private:
    static void OnCaptureData(STGRABIXDATA* pData, void* pUser);
    std::atomic<bool> m_bCaptureFlowing{false};
    std::atomic<bool> m_bEncoderReady{false};
    std::atomic<bool> m_bPublisherReady{true};
};
