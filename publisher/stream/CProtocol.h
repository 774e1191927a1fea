// The publishers: a source thread hands its publisher a media header and then the raw stream; the
// publisher feeds them through a Remuxa transform and sends the RTP packets it gets back, paced to
// real time from the first key frame on, to its protocol's server.
//
// Threads: SetTask, InputData, ConvertHeader and Stop run on the task's feeding thread (one at a
// time); OnDetailData runs on the transform's thread and sleeps there to pace the feed. SigDetRet
// is emitted from either and reaches its receivers queued. Hold and ResetTimeBase may come from any
// thread: they only leave a request that the transform's thread takes up.
#pragma once

#include "PublisherTypes.h"
#include "Remuxa.h"
#include "SupportCheck.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "HLSTorreServer.h"
#include "TorreServer.h"

// The pause before a video packet of time stamp nTs when the previous one had nRef: the difference
// when it lies between 1 and 999 ms, else none (a jump or a step back is not waited for).
uint32_t PacingDelayMs(uint32_t nRef, uint32_t nTs);

// Holds video packets to real time against a clock anchored at the first packet (and again after
// any jump), so the time spent between packets is not added to every pause: a live source fed at
// its own rate then passes without building up delay. "now" is given so the rule can be tested.
class CPacer {
public:
    // The pause before the packet with time stamp nTs; the anchor moves when PacingDelayMs sees a
    // jump, or when the feed has fallen more than a second behind.
    uint32_t Next(uint32_t nTs, int64_t nNowMs);
    void Reset() { m_bHave = false; }

private:
    bool m_bHave = false;
    uint32_t m_nLastTs = 0;
    uint32_t m_nAnchorTs = 0;
    int64_t m_nAnchorMs = 0;
};

class CProtocol : public QObject {
    Q_OBJECT
public:
    explicit CProtocol(QObject* parent = nullptr);
    // Releases whatever Stop did not: the transform (which points at this object) and the publication.
    ~CProtocol() override;

    virtual bool SetTask(int nKind, const QString& strName, const QString& strSource, const QString& strStreamName,
                         int nTaskId, int nResultCode) = 0;
    virtual bool Stop();
    virtual void ResetKeyFrame();
    virtual int InputData(STPACKETINFO packet, bool bSkip);
    virtual int ConvertHeader(STPACKETINFO packet, int nProtocol, STPACKETINFO* pOut, bool* pConverted);
    virtual bool InitServer() = 0;
    virtual void Reserved1(int, int) {}
    virtual void Reserved2(int, int) {}
    virtual void ResetTimeBase();

    // Holds the output where it is paced (a paused task): nothing more reaches the server, what the
    // transform delivers meanwhile is kept in order, and releasing the hold sends it on from the
    // packet after the last one sent. Any thread; takes effect before the next packet leaves.
    void Hold(bool bHold);

    bool IsHealthy() const { return m_bHealthy.load(); }
    bool IsPublished() const { return m_bPublished.load(); }
    // The server's id of the publication, -1 while there is none (any thread).
    int PublishId() const { return m_nPublishId.load(); }
    // The name the server publishes under (RTSP: the URL; HLS: "<stream>.m3u8").
    QString PublishName() const;
    // Packets of types 2, 3 and 4 the transform has delivered so far (any thread).
    quint64 FramePackets() const { return m_nFramePackets.load(); }

Q_SIGNALS:
    void SigPublishResult(STTASKINFO info);
    void SigDetRet(int nCode);

protected:
    // The protocol's library calls.
    virtual int LibCreatePublish() = 0;
    virtual void LibSetMsgCallBack() = 0;
    virtual int LibSetPublishParam() = 0;
    virtual int LibStartPublish() = 0;
    virtual int LibInputData(const uint8_t* pData, int nLen) = 0;
    virtual int LibStopPublish() = 0;
    virtual int LibDestroyPublish() = 0;
    // RTSP hooks the callback before starting the transform, HLS after.
    virtual bool HookBeforeStart() const = 0;
    // RTSP stops itself on the errors the callback meets; HLS only turns unhealthy.
    virtual bool StopOnCallbackError() const = 0;
    virtual void OnParamBlock(const uint8_t*, uint32_t) {}
    virtual CPacer* Pacer() { return &m_pacer; }

    // Under the shared server-creation lock: create (bounded retries) and start once per process.
    bool InitServerOnce(std::atomic<bool>* pbReady, int (*pfnCreate)(int, int), int nMode, int nPort,
                        int (*pfnStart)(int));

    void MarkUnhealthy() { m_bHealthy = false; }
    void CountAttempt() { ++m_nAttempts; }

    // Each field says who may touch it: the feeding thread (SetTask, InputData, ConvertHeader,
    // Stop), the transform's thread (OnDetailData and what it calls), or atomics for any thread.
    // SetTask's values are written before the transform starts, then only read, by any thread.
    CPacer m_pacer; // the pacing reference (video packets); transform thread only
    std::atomic<bool> m_bKeyFrame{false};

    std::atomic<bool> m_bHealthy{true};
    std::atomic<bool> m_bPublished{false};
    std::atomic<int> m_nPublishId{-1};
    std::atomic<int> m_nAttempts{0};
    int m_nHeaders = 0;                         // transform thread only
    int m_nKind = 0;                            // SetTask
    bool m_bAudio = true;                       // SetTask
    uint8_t m_header[MK_MEDIAHEADER_SIZE] = {}; // transform thread only
    char m_szName[129] = {};                    // SetTask
    // SetTask (the name), then the transform's thread (the header, the publication made from it).
    STPUBLISHINFO m_publishInfo{0, MK_MEDIAHEADER_SIZE, m_header, 0, m_szName};
    CHeaderConverter m_converter; // feeding thread only
    QByteArray m_pendingSdp;      // the description of the last converted header, until it is fed; feeding thread

private:
    // A packet for the server kept while the output is held.
    struct HeldPacket {
        QByteArray data;
        uint16_t wDataType;
        uint16_t wFrameType;
        uint32_t dwTimeStamp;
    };

    static void OnDetailData(STDETAILDATA* pData, void* pUser);
    void HandleDetail(const STDETAILDATA& d);
    bool IsHeld();
    void Keep(const STDETAILDATA& d);
    // Sends what a hold kept, in order; false when a new hold stops it half-way.
    bool SendKept();
    // Paces a video packet and sends it; false, with nothing sent, when a hold comes first.
    bool PaceAndSend(const STDETAILDATA& d);
    int StartTransform(const uint8_t* pData, int nLen);
    int CreatePublish();
    void FailFromCallback();
    // Stops and frees the transform; false when a call failed.
    bool ReleaseTransform();

    std::atomic<REMUXA_HANDLE> m_hTransform{nullptr};
    std::atomic<bool> m_bTransformStarted{false};
    std::atomic<quint64> m_nFramePackets{0};
    // Held while the transform's callback runs, so the destructor can wait out one that stopped the
    // transform from inside (the transform cannot be joined from there).
    QMutex m_callbackMutex;
    QElapsedTimer m_clock;                           // monotonic time for the pacer; started by the constructor
    uint8_t m_transHeader[MK_MEDIAHEADER_SIZE] = {}; // feeding thread only

    std::mutex m_holdMutex; // guards m_bHold; the pacing sleep waits on m_holdCv to end at a hold
    std::condition_variable m_holdCv;
    bool m_bHold = false;
    std::atomic<bool> m_bResetPacer{false}; // ResetTimeBase's request
    // Transform thread only.
    std::deque<HeldPacket> m_kept;
    bool m_bKeptSinceSend = false; // a hold broke the pacing: it starts afresh at the next packet
};

// Publishes over RTSP (TorreServer) at rtsp://<address>:<port>/vod|live/<stream>.
class CRtspPulisher : public CProtocol {
    Q_OBJECT
public:
    explicit CRtspPulisher(QObject* parent = nullptr);
    ~CRtspPulisher() override;
    bool SetTask(int nKind, const QString& strName, const QString& strSource, const QString& strStreamName, int nTaskId,
                 int nResultCode) override;
    bool InitServer() override;
    int ConvertHeader(STPACKETINFO packet, int nProtocol, STPACKETINFO* pOut, bool* pConverted) override;

    // Builds the URL; empty when it exceeds 128 bytes.
    static QByteArray BuildUrl(int nKind, const QString& strHost, int nPort, const QString& strStreamName);

protected:
    int LibCreatePublish() override;
    void LibSetMsgCallBack() override;
    int LibSetPublishParam() override;
    int LibStartPublish() override;
    int LibInputData(const uint8_t* pData, int nLen) override;
    int LibStopPublish() override;
    int LibDestroyPublish() override;
    bool HookBeforeStart() const override { return true; }
    bool StopOnCallbackError() const override { return true; }
    void OnParamBlock(const uint8_t* pData, uint32_t nLen) override;

private:
    // Transform thread only (the parameter block, then the publication made from it).
    STRTSPPUBPARAM m_param{};
    QByteArray m_config; // buffer 1: the parameter sets
    QByteArray m_extra;  // buffer 2: the block's four bytes D
};

// Publishes over HLS (HLSTorreServer) at http://<address>:<port>/<stream>.m3u8.
class CHtrlPublisher : public CProtocol {
    Q_OBJECT
public:
    explicit CHtrlPublisher(QObject* parent = nullptr);
    ~CHtrlPublisher() override;
    bool SetTask(int nKind, const QString& strName, const QString& strSource, const QString& strStreamName, int nTaskId,
                 int nResultCode) override;
    bool InitServer() override;

protected:
    int LibCreatePublish() override;
    void LibSetMsgCallBack() override;
    int LibSetPublishParam() override;
    int LibStartPublish() override;
    int LibInputData(const uint8_t* pData, int nLen) override;
    int LibStopPublish() override;
    int LibDestroyPublish() override;
    bool HookBeforeStart() const override { return false; }
    bool StopOnCallbackError() const override { return false; }
    // The HLS publisher keeps a reference of its own that ResetTimeBase does not clear.
    CPacer* Pacer() override { return &m_hlsPacer; }

private:
    CPacer m_hlsPacer; // transform thread only
    // The server takes the record's presence, not its values: both words are reserved, fixed at 1, 2.
    STHLSPUBPARAM m_hlsParam{1, 2}; // SetTask
};

// End the servers (the main dialog's close): stop, then destroy when the stop succeeded.
bool StopRtspServer();
bool StopHlsServer();
