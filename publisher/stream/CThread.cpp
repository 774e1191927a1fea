/*
 * Source threads that feed a publisher, one kind per source: a local file read in chunks and
 * replayed from its start, a network stream whose packets arrive on the connection's callback, and
 * the desktop through one encoder shared by the whole process. The base run loop owns the order:
 * it reports success once a started run is ready, takes a stop request (a pause keeps the thread,
 * a removal releases the kind's resources and leaves the loop), then gives the kind a turn.
 * Control calls from other threads only set flags and bump a wake counter; the run thread acts on
 * them.
 */
#include "CThread.h"
#include "FluminoLog.h"

#include "MediaHeader.h"
#include "SupportCheck.h"
#include "TorreClient.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Size of the file reader's buffer and of each read after the media header, which is read into the
// same buffer.
constexpr int kReadChunk = 16384;

// Every field other than type, data and length is zeroed, so a publisher finds no leftover values
// in what it is handed.
STPACKETINFO Packet(int nType, uint8_t* pData, int nLen)
{
    STPACKETINFO p;
    memset(&p, 0, sizeof(p));
    p.nPacketType = nType;
    p.pData = pData;
    p.nDataLen = nLen;
    return p;
}

// A result of 0 or PUB_ERR_NOT_ACCEPTED lets feeding go on; any other code fails the task. The
// header feeds test for exactly 0 instead, so a header that is not accepted fails.
bool Refused(int r)
{
    return r != 0 && r != PUB_ERR_NOT_ACCEPTED;
}

} // namespace

// ---- CThread ----

CThread::~CThread()
{
    // The kinds' destructors have already ended the run; this is for a thread deleted before it ran.
    EndRun();
}

// Only the first call's values are kept: a later start on the same thread keeps the name, source,
// protocol and task id it stored first.
void CThread::StoreTask(const QString& strName, const QString& strSource, const QString& strStreamName, int nProtocol,
                        int nTaskId)
{
    if (m_bTaskStored)
        return;
    m_strName = strName;
    m_strSource = strSource;
    m_strStreamName = strStreamName;
    m_nProtocol = nProtocol;
    m_nTaskId = nTaskId;
    m_bTaskStored = true;
}

// Any other protocol makes no publisher; the result then only says whether one already existed.
bool CThread::MakePublisher()
{
    if (m_nProtocol == PROTOCOL_HLS)
        m_pPublisher = std::make_unique<CHtrlPublisher>();
    else if (m_nProtocol == PROTOCOL_RTSP)
        m_pPublisher = std::make_unique<CRtspPulisher>();
    return m_pPublisher != nullptr;
}

// The run is joined before its end is marked as joined.
void CThread::WaitForRun()
{
    wait();
    m_runEnd.Joined();
}

void CThread::Report(int nState, bool bRemove)
{
    Q_EMIT SigUpdateTask(STTASKINFO{nState, m_nTaskId, bRemove});
}

// The counter only grows; a waiter compares it with a value read earlier, so a wake is never lost
// between reading the flags and waiting.
quint64 CThread::Wakes()
{
    std::lock_guard<std::mutex> lk(m_wakeMutex);
    return m_nWakes;
}

void CThread::Wake()
{
    {
        std::lock_guard<std::mutex> lk(m_wakeMutex);
        ++m_nWakes;
    }
    m_wakeCv.notify_all();
}

// With nMs below 0 the wait has no limit and returns true. Otherwise false means the time ran out
// with no new wake. Example: nSeen is 4 and a Wake made it 5 before the call, so the predicate is
// already true and no wait happens.
bool CThread::WaitForWake(quint64 nSeen, int nMs)
{
    std::unique_lock<std::mutex> lk(m_wakeMutex);
    const auto woken = [this, nSeen] { return m_nWakes != nSeen; };
    if (nMs < 0) {
        m_wakeCv.wait(lk, woken);
        return true;
    }
    return m_wakeCv.wait_for(lk, std::chrono::milliseconds(nMs), woken);
}

// The hold is released first so the publisher sends on what it kept; all flags are set before
// start(), and a stop request not yet taken is dropped. start() does nothing while the thread
// still runs from before a pause, so the Wake is what resumes it.
void CThread::StartRun()
{
    if (m_pPublisher)
        m_pPublisher->Hold(false);
    m_bRemove = false;
    m_bRunning = true;
    m_bActive = true;
    m_bJustStarted = true;
    m_bStopRequest = false;
    start();
    Wake(); // a paused run is waiting
}

// A pause is kept where the output is paced, not where the source is read: what the transform has
// queued then stays queued, and viewers stop at once whatever the bit rate.
void CThread::RequestStop(bool bRemove)
{
    // The output is held before the run thread sees the request, so nothing more is sent while it
    // gets there.
    if (m_pPublisher)
        m_pPublisher->Hold(true);
    m_bRemove = bRemove;
    m_bActive = false;
    m_bStopRequest = true; // last: the run reads the remove flag after taking the request
    Wake();
}

// A call for another task's id changes nothing and returns false.
bool CThread::StopTask(int nTaskId, bool bRemove)
{
    if (nTaskId != m_nTaskId)
        return false;
    RequestStop(bRemove);
    return true;
}

// A removal clears m_bRunning in the loop, so the join below returns.
void CThread::EndRun()
{
    RequestStop(true);
    WaitForRun();
}

// The mark is made on entry, so the run's end is marked on every return, including the one without
// a publisher.
void CThread::run()
{
    const mediakit::RunEnd::Mark endMark(m_runEnd);
    if (!m_pPublisher)
        return;
    BeginRun();
    while (m_bRunning) {
        // Taken before the flags are read: a request made after this turn has read them wakes the
        // wait below at once.
        const quint64 nSeen = Wakes();
        if (m_bJustStarted && ReadyToReport()) {
            m_bJustStarted = false;
            Report(PUBLISH_SUCCEEDED);
        }
        // A pause reports stopped and stays in the loop; the kinds' turns then return false and
        // the thread sleeps until the next wake.
        if (m_bStopRequest.exchange(false)) {
            const bool bRemove = m_bRemove;
            m_bRunning = !bRemove;
            if (bRemove)
                ReleaseForRemoval();
            Report(PUBLISH_STOPPED, bRemove);
        }
        // A turn returns true when it has more to do at once; otherwise the loop sleeps until a
        // Wake newer than nSeen.
        if (m_bRunning && !RunTurn(nSeen))
            WaitForWake(nSeen, -1);
    }
}

// ---- CThreadLocalFile ----

CThreadLocalFile::CThreadLocalFile(QObject* parent) : CThread(parent) {}

CThreadLocalFile::~CThreadLocalFile()
{
    EndRun();
}

// Example: passes 0 and 1 give 0 ms, 2 gives 100, 3 gives 200, 6 gives 1600, and 7 or more give
// 2000, since 100 shifted by 5 is 3200 and is capped.
int CThreadLocalFile::EmptyPassBackoffMs(int nEmptyPasses)
{
    if (nEmptyPasses <= 1)
        return 0; // the first pass may still sit in the transform's queue
    return std::min(2000, 100 << std::min(nEmptyPasses - 2, 5));
}

bool CThreadLocalFile::SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName,
                                       int nProtocol, int nTaskId)
{
    // The buffer is allocated once, without throwing; when it fails, no task is stored.
    if (!m_pBuffer)
        m_pBuffer.reset(new (std::nothrow) uint8_t[kReadChunk]);
    if (!m_pBuffer)
        return false;
    if (!StoreTaskAndPublisher(strName, strSource, strStreamName, nProtocol, nTaskId, &CThreadLocalFile::OnDetectRes))
        return false;
    m_pPublisher->InitServer();
    StartRun();
    return true;
}

// Forwards the code and reports failure; m_bFailed is not set and the publisher is not stopped, so
// reading goes on.
void CThreadLocalFile::OnDetectRes(int nCode)
{
    Q_EMIT SigDetRet(nCode);
    Report(PUBLISH_FAILED);
}

// m_bFailed comes first so the next turn stops reading. bStop is passed once the header has been
// fed to the publisher, and a negative code emits nothing.
void CThreadLocalFile::Fail(bool bStop, int nCode)
{
    m_bFailed = true;
    Report(PUBLISH_FAILED);
    if (bStop)
        m_pPublisher->Stop();
    if (nCode >= 0)
        Q_EMIT SigDetRet(nCode);
}

void CThreadLocalFile::BeginRun()
{
    // The detection code is always emitted; only the four codes below fail at once, the others go
    // on to SetTask, which receives the code.
    const int nCode = CheckFileSupport(m_strSource, m_nProtocol);
    Q_EMIT SigDetRet(nCode);
    m_bFailed = false;
    if (nCode == DET_VIDEO_NSUPPORT || nCode == DET_PROTOCOL_INVALID || nCode == DET_FAILED
        || nCode == DET_SYS_NSUPPORT) {
        m_bFailed = true;
        Report(PUBLISH_FAILED);
    }
    m_pPublisher->ResetKeyFrame();
    if (!m_pPublisher->SetTask(TASK_LOCAL_FILE, m_strName, m_strSource, m_strStreamName, m_nTaskId, nCode)
        && !m_bFailed)
        Fail(false, -1);
    if (!m_bFailed) {
        m_pFile.reset(fopen(QFile::encodeName(m_strSource).constData(), "rb"));
        if (!m_pFile) {
            qCWarning(lcFlumino, "CThreadLocalFile::BeginRun() fopen Fail errno=%d", errno);
            Fail(false, DET_FILE_OPEN_FAILED);
        }
    }
    // The header is read into the chunk buffer and fed as a whole; the file then stands just after
    // it, where the first turn reads on.
    if (!m_bFailed && fread(m_pBuffer.get(), 1, MK_MEDIAHEADER_SIZE, m_pFile.get()) != MK_MEDIAHEADER_SIZE) {
        qCWarning(lcFlumino, "CThreadLocalFile::BeginRun() fread of the media header Fail");
        Fail(false, DET_PUBLISH_ERROR);
    }
    if (!m_bFailed) {
        if (m_pPublisher->InputData(Packet(PACKET_HEADER, m_pBuffer.get(), MK_MEDIAHEADER_SIZE), false) != 0)
            Fail(true, DET_PUBLISH_ERROR);
        else
            Report(PUBLISH_SUCCEEDED);
    }
    // Baseline for the first end of file: a pass counts as empty only when no frame packets have
    // come since.
    m_nPacketsAtPass = m_pPublisher->FramePackets();
    m_nEmptyPasses = 0;
}

void CThreadLocalFile::ReleaseForRemoval()
{
    // A failed run was already stopped by Fail when it had fed the header.
    if (!m_bFailed)
        m_pPublisher->Stop();
    m_pFile.reset();
}

bool CThreadLocalFile::RunTurn(quint64 nSeen)
{
    // A paused or failed run has nothing to do and sleeps until woken.
    if (!m_bActive || m_bFailed)
        return false;
    if (feof(m_pFile.get())) {
        const quint64 nNow = m_pPublisher->FramePackets();
        // Example: 120 frame packets at the last end and 120 now make one more empty pass; any new
        // packet resets the count to 0.
        m_nEmptyPasses = nNow == m_nPacketsAtPass ? m_nEmptyPasses + 1 : 0;
        m_nPacketsAtPass = nNow;
        // A stop or a pause ends the back-off at once.
        const int nBackoffMs = EmptyPassBackoffMs(m_nEmptyPasses);
        if (nBackoffMs > 0)
            WaitForWake(nSeen, nBackoffMs);
        // The gate is not closed here: the transform's queue still holds the end of the last pass,
        // and it waits for the first key frame of the new pass by itself, in stream order.
        fseek(m_pFile.get(), 0, SEEK_SET);
        // Time stamps restart with the file, so the publisher is asked to take a new pacing
        // reference.
        m_pPublisher->ResetTimeBase();
        return true; // the next turn takes what came meanwhile, then reads
    }
    // A short read at the end sets the end-of-file flag that the next turn sees; each chunk is fed
    // with the header's packet type.
    const size_t n = fread(m_pBuffer.get(), 1, kReadChunk, m_pFile.get());
    if (n > 0 && Refused(m_pPublisher->InputData(Packet(PACKET_HEADER, m_pBuffer.get(), int(n)), false)))
        Fail(true, DET_PUBLISH_ERROR);
    return true;
}

// ---- CNetStream ----

CNetStream::~CNetStream()
{
    Close();
}

bool CNetStream::Open(const QString& strUrl)
{
    // The handle is stored only after all three calls succeed; a failure after creation destroys
    // it, and m_nHandle keeps its old value.
    const int h = TRC_Create(strUrl.toLocal8Bit().constData(), 0);
    if (h < 0) {
        qCWarning(lcFlumino, "CNetStream::Open() TRC_Create Fail result=%#x", unsigned(h));
        return false;
    }
    int r = TRC_Open(h, &CNetStream::DataTrampoline, this);
    if (r != 0) {
        qCWarning(lcFlumino, "CNetStream::Open() TRC_Open Fail result=%#x", unsigned(r));
        TRC_Destroy(h);
        return false;
    }
    r = TRC_SetMsgCallBack(h, &CNetStream::MsgTrampoline, this);
    if (r != 0) {
        qCWarning(lcFlumino, "CNetStream::Open() TRC_SetMsgCallBack Fail result=%#x", unsigned(r));
        TRC_Destroy(h);
        return false;
    }
    m_nHandle = h;
    return true;
}

// The handle is destroyed only after a successful close. A failed close keeps it, so a later Close
// tries again; a failed destroy still clears it but returns false.
bool CNetStream::Close()
{
    if (m_nHandle < 0)
        return true;
    const int r1 = TRC_Close(m_nHandle);
    const int r2 = r1 == 0 ? TRC_Destroy(m_nHandle) : -1;
    if (r1 == 0)
        m_nHandle = -1;
    return r1 == 0 && r2 == 0;
}

// BeginRun sets this before opening, so the first data finds it.
void CNetStream::SetDataCallBack(DataCallBack pfn, void* pUser)
{
    m_pfnData = pfn;
    m_pUser = pUser;
}

// Data that arrives while no callback is set is dropped.
void CNetStream::DataTrampoline(int nHandle, int nDataType, unsigned char* pData, int nLen, void* pUser)
{
    auto* self = static_cast<CNetStream*>(pUser);
    if (self && self->m_pfnData)
        self->m_pfnData(nHandle, nDataType, pData, nLen, self->m_pUser);
}

// Only the message code passes on; the receiver in CThreadNetStream is connected queued.
void CNetStream::MsgTrampoline(int, int nMsg, char*, int, void* pUser)
{
    auto* self = static_cast<CNetStream*>(pUser);
    if (self)
        Q_EMIT self->SigNetStreamMsg(nMsg);
}

// ---- CThreadNetStream ----

CThreadNetStream::~CThreadNetStream()
{
    EndRun();
    // The connection's callbacks point at this thread and its publisher: it ends first.
    CloseStream();
}

bool CThreadNetStream::SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName,
                                       int nProtocol, int nTaskId)
{
    // The connection is created once per thread; its messages are queued to this object's thread
    // instead of running on the connection's callback thread.
    if (!m_pNetStream) {
        m_pNetStream = std::make_unique<CNetStream>();
        connect(m_pNetStream.get(), &CNetStream::SigNetStreamMsg, this, &CThreadNetStream::OnNetMsg,
                Qt::QueuedConnection);
    }
    if (!StoreTaskAndPublisher(strName, strSource, strStreamName, nProtocol, nTaskId, &CThreadNetStream::OnProtoError))
        return false;
    StartRun();
    return true;
}

void CThreadNetStream::CloseStream()
{
    // The lock keeps this from overlapping BeginRun's Open; the flag makes a second call do
    // nothing.
    QMutexLocker lk(&m_streamMutex);
    if (m_pNetStream && m_bStreamOpen) {
        m_pNetStream->Close();
        m_bStreamOpen = false;
    }
}

// Clearing m_bActive makes HandleStreamData drop data at once; the run thread stops the publisher
// on its next turn.
void CThreadNetStream::Withdraw()
{
    m_bActive = false;
    m_bWithdraw = true;
    Wake();
}

// Every message from the connection is taken as a failure.
void CThreadNetStream::OnNetMsg(int)
{
    Q_EMIT SigDetRet(DET_NET_OPEN_FAILED);
    Report(PUBLISH_FAILED);
    CloseStream();
    Withdraw();
}

// Unlike Withdraw this leaves m_bActive set; the publisher is stopped by the run's next turn.
void CThreadNetStream::OnProtoError(int nCode)
{
    Q_EMIT SigDetRet(nCode);
    Report(PUBLISH_FAILED);
    m_bWithdraw = true;
    Wake();
}

void CThreadNetStream::OnStreamData(int, int nDataType, uint8_t* pData, int nLen, void* pUser)
{
    auto* self = static_cast<CThreadNetStream*>(pUser);
    if (self)
        self->HandleStreamData(nDataType, pData, nLen);
}

// Runs on the connection's thread. ConvertHeader turns each packet into one the publisher takes,
// and bConverted says the packet produced a description.
void CThreadNetStream::HandleStreamData(int nDataType, uint8_t* pData, int nLen)
{
    if (m_bRemove || !m_bActive)
        return;
    STPACKETINFO out;
    bool bConverted = false;
    const int nCode = m_pPublisher->ConvertHeader(Packet(nDataType, pData, nLen), m_nProtocol, &out, &bConverted);
    if (bConverted) {
        // The counter is not reset here, so only the first description of the thread's life emits
        // its code or fails the task; m_bDataFlowing false keeps ReadyToReport from reporting
        // success.
        if (m_nDescriptions.fetch_add(1) == 0) {
            Q_EMIT SigDetRet(nCode);
            if (nCode != DET_OK && nCode != DET_AUDIO_NSUPPORT) {
                m_bDataFlowing = false;
                Report(PUBLISH_FAILED);
                Withdraw();
            }
        }
    }
    // Packets with any other code are never fed.
    if (nCode != DET_OK && nCode != DET_AUDIO_NSUPPORT)
        return;
    if (!m_bDataFlowing.exchange(true))
        Wake(); // a due start is reported once data flows
    // Checked again: the withdraw above or a stop from another thread may have come meanwhile.
    if (m_bRemove || !m_bActive)
        return;
    if (Refused(m_pPublisher->InputData(out, false))) {
        Q_EMIT SigDetRet(DET_PUBLISH_ERROR);
        Report(PUBLISH_FAILED);
        Withdraw();
    }
}

void CThreadNetStream::BeginRun()
{
    // Set before Open, so the connection never delivers to an unset callback.
    m_pNetStream->SetDataCallBack(&CThreadNetStream::OnStreamData, this);
    if (!m_pPublisher->SetTask(TASK_NET_STREAM, m_strName, m_strSource, m_strStreamName, m_nTaskId, 0)) {
        Report(PUBLISH_FAILED);
        m_bPublisherReady = false;
    }
    // A stream left open from an earlier run is kept; a failed SetTask skips opening.
    if (m_bPublisherReady && !m_bStreamOpen) {
        QMutexLocker lk(&m_streamMutex);
        if (m_pNetStream->Open(m_strSource)) {
            m_bStreamOpen = true;
        } else {
            // The lock is released before the signals are emitted.
            lk.unlock();
            Q_EMIT SigDetRet(DET_NET_OPEN_FAILED);
            Report(PUBLISH_FAILED);
        }
    }
}

bool CThreadNetStream::ReadyToReport() const
{
    return m_bPublisherReady && m_bStreamOpen && m_bDataFlowing && m_bActive;
}

void CThreadNetStream::ReleaseForRemoval()
{
    // The stream closes first so no callback feeds the publisher while it stops.
    CloseStream();
    if (m_bPublisherReady)
        m_pPublisher->Stop();
}

bool CThreadNetStream::RunTurn(quint64)
{
    // The exchange makes each withdraw request act once; the turn then returns false and the run
    // sleeps until woken.
    if (m_bWithdraw.exchange(false) && m_bPublisherReady) {
        CloseStream(); // no callback feeds the publisher while it goes
        m_pPublisher->Stop();
    }
    return false;
}

// ---- CScreenEncoder ----

CScreenEncoder* CScreenEncoder::GetInstance()
{
    // One encoder for the process: every desktop task shares it and its single stream callback.
    static CScreenEncoder s_encoder;
    return &s_encoder;
}

STGRABIXPARAM CScreenEncoder::DefaultParam()
{
    STGRABIXPARAM p;
    memset(&p, 0, sizeof(p));
    p.nFrameRate = 25;
    p.nWidth = 1280;
    p.nHeight = 720;
    // The bit rate, its maximum and the buffer size take one value; every other field stays zero.
    p.nBitRate = p.nMaxBitRate = p.nBufferSize = 0x400000;
    return p;
}

void CScreenEncoder::Trampoline(STGRABIXDATA* pData, void* pUser)
{
    auto* self = static_cast<CScreenEncoder*>(pUser);
    if (!self || !pData)
        return;
    // Delivery runs under the same lock SetStreamCallBack takes, so once a reset to null returns,
    // no delivery reaches the old receiver.
    QMutexLocker lk(&self->m_mutex);
    if (self->m_pfn && self->m_pUser)
        self->m_pfn(pData, self->m_pUser);
}

void CScreenEncoder::SetStreamCallBack(StreamCallBack pfn, void* pUser)
{
    QMutexLocker lk(&m_mutex);
    m_pfn = pfn;
    m_pUser = pUser;
}

bool CScreenEncoder::Start()
{
    m_hHandle = Grabix_CreateHandle();
    if (!m_hHandle) {
        qCWarning(lcFlumino, "CScreenEncoder::Start() Grabix_CreateHandle Fail");
        return false;
    }
    // The name of the failing step is kept for the log; each step runs only when the one before
    // succeeded.
    const char* pszCall = "Grabix_RegisterStreamCallBack";
    int r = Grabix_RegisterStreamCallBack(m_hHandle, &CScreenEncoder::Trampoline, this);
    if (r == 0) {
        pszCall = "Grabix_SetStreamPara";
        r = Grabix_SetStreamPara(m_hHandle, &m_param);
    }
    if (r == 0) {
        pszCall = "Grabix_Start";
        r = Grabix_Start(m_hHandle);
    }
    if (r != 0) {
        qCWarning(lcFlumino, "CScreenEncoder::Start() %s Fail result=%#x", pszCall, unsigned(r));
        // A handle that did not start is of no use; it is not left behind for the next task.
        Grabix_DestroyHandle(m_hHandle);
        m_hHandle = nullptr;
        return false;
    }
    return true;
}

bool CScreenEncoder::Stop()
{
    if (!m_hHandle)
        return true;
    // A failed stop keeps the handle and returns false, so the caller may try again; the handle is
    // destroyed only after a successful stop.
    const int r = Grabix_Stop(m_hHandle);
    if (r != 0) {
        qCWarning(lcFlumino, "CScreenEncoder::Stop() Grabix_Stop Fail result=%#x", unsigned(r));
        return false;
    }
    Grabix_DestroyHandle(m_hHandle);
    m_hHandle = nullptr;
    return true;
}

// ---- CThreadDesktop ----

const uint8_t* CThreadDesktop::DesktopHeader()
{
    // Built once on first use; the struct wraps the array so the lambda can return it. The header
    // names a PS stream with H.264 video and no audio.
    static const auto s_header = [] {
        struct Bytes {
            uint8_t b[MK_MEDIAHEADER_SIZE];
        } bytes;
        mediakit::WriteMediaHeader(mediakit::MakeMediaHeader(SYSFMT_PS, MK_VCODEC_H264, MK_ACODEC_NONE), bytes.b);
        return bytes;
    }();
    return s_header.b;
}

CThreadDesktop::~CThreadDesktop()
{
    EndRun();
    // Whether or not the encoder stopped, nothing it delivers may reach this object any more.
    CScreenEncoder* pEncoder = CScreenEncoder::GetInstance();
    // m_bEncoderReady is set only by a successful start here and cleared by a successful stop in
    // ReleaseForRemoval.
    if (m_bEncoderReady)
        pEncoder->Stop();
    pEncoder->SetStreamCallBack(nullptr, nullptr);
}

bool CThreadDesktop::SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName,
                                     int nProtocol, int nTaskId)
{
    if (!StoreTaskAndPublisher(strName, strSource, strStreamName, nProtocol, nTaskId, &CThreadDesktop::OnProtoError))
        return false;
    StartRun();
    return true;
}

void CThreadDesktop::OnProtoError(int nCode)
{
    Q_EMIT SigDetRet(nCode);
    Report(PUBLISH_FAILED);
}

// Runs on the encoder's thread; each encoded piece is fed as PACKET_SDP and is dropped while the
// task is paused, being removed, or no longer flowing.
void CThreadDesktop::OnCaptureData(STGRABIXDATA* pData, void* pUser)
{
    auto* self = static_cast<CThreadDesktop*>(pUser);
    if (!self || !self->m_pPublisher || !pData)
        return;
    if (self->m_bRemove || !self->m_bActive || !self->m_bCaptureFlowing)
        return;
    if (Refused(self->m_pPublisher->InputData(Packet(PACKET_SDP, pData->pData, int(pData->nLen)), false))) {
        self->Report(PUBLISH_FAILED);
        // The publisher is not stopped here: StopTask holds the output and pauses, and the run
        // thread stops the publisher on its next turn through m_bWithdraw.
        self->m_bCaptureFlowing = false;
        self->m_bWithdraw = true;
        self->StopTask(self->m_nTaskId, false);
    }
}

bool CThreadDesktop::RunTurn(quint64)
{
    if (m_bWithdraw.exchange(false) && m_bPublisherReady)
        m_pPublisher->Stop();
    return false;
}

void CThreadDesktop::BeginRun()
{
    m_bPublisherReady = true;
    if (!m_pPublisher->SetTask(TASK_DESKTOP, m_strName, QString(), m_strStreamName, m_nTaskId, 0)) {
        Report(PUBLISH_FAILED);
        m_bPublisherReady = false;
    }
    CScreenEncoder* pEncoder = CScreenEncoder::GetInstance();
    // The shared encoder is pointed at this task even when SetTask failed; the header is fed
    // before the encoder starts, so captured data only follows it.
    pEncoder->SetStreamCallBack(&CThreadDesktop::OnCaptureData, this);
    // A refused header means nothing can be published: the encoder is not started and the task
    // never reports success.
    if (m_bPublisherReady
        && m_pPublisher->InputData(Packet(PACKET_HEADER, const_cast<uint8_t*>(DesktopHeader()), MK_MEDIAHEADER_SIZE),
                                   false)
            != 0) {
        Report(PUBLISH_FAILED);
        m_bPublisherReady = false;
    }
    // Cleared first so a failed start leaves no earlier value behind.
    m_bEncoderReady = false;
    if (m_bPublisherReady) {
        if (pEncoder->Start()) {
            m_bEncoderReady = true;
            m_bCaptureFlowing = true;
        } else {
            Q_EMIT SigDetRet(DET_ENCODER_FAILED);
            Report(PUBLISH_FAILED);
        }
    }
}

void CThreadDesktop::ReleaseForRemoval()
{
    CScreenEncoder* pEncoder = CScreenEncoder::GetInstance();
    // The encoder stops before the publisher, so no capture data arrives while the publisher goes;
    // a failed stop keeps m_bEncoderReady, and the destructor tries again.
    if (m_bEncoderReady) {
        if (pEncoder->Stop()) {
            m_bEncoderReady = false;
        } else {
            Q_EMIT SigDetRet(DET_PUBLISH_ERROR);
            Report(PUBLISH_FAILED);
        }
    }
    if (m_bPublisherReady && !m_pPublisher->Stop()) {
        qCWarning(lcFlumino, "CThreadDesktop::ReleaseForRemoval() CProtocol::Stop Fail task=%d", m_nTaskId);
        Q_EMIT SigDetRet(DET_PUBLISH_ERROR);
        Report(PUBLISH_FAILED);
    }
    // The callback is cleared whatever the stops returned.
    pEncoder->SetStreamCallBack(nullptr, nullptr);
}
