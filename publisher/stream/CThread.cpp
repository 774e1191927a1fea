#include "CThread.h"

#include "MediaHeader.h"
#include "SupportCheck.h"
#include "TorreClient.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kReadChunk = 16384;

STPACKETINFO Packet(int nType, uint8_t* pData, int nLen)
{
    STPACKETINFO p;
    memset(&p, 0, sizeof(p));
    p.nPacketType = nType;
    p.pData = pData;
    p.nDataLen = nLen;
    return p;
}

bool Refused(int r)
{
    return r != 0 && r != PUB_ERR_NOT_ACCEPTED;
}

} // namespace

// ---- CThread ----

CThread::~CThread()
{
    // Derived destructors have already ended the run; this is for a thread deleted before it ran.
    m_bRemove = true;
    m_bStopRequest = true;
    m_bActive = false;
    WaitForRun();
    delete m_pPublisher;
}

bool CThread::StoreTaskAndPublisher(const QString& strName, const QString& strSource, const QString& strStreamName,
                                    int nProtocol, int nTaskId, const char* slot)
{
    if (!m_bTaskStored) {
        m_strName = strName;
        m_strSource = strSource;
        m_strStreamName = strStreamName;
        m_nProtocol = nProtocol;
        m_nTaskId = nTaskId;
        m_bTaskStored = true;
    }
    if (!m_pPublisher) {
        if (m_nProtocol == PROTOCOL_HLS)
            m_pPublisher = new CHtrlPublisher;
        else if (m_nProtocol == PROTOCOL_RTSP)
            m_pPublisher = new CRtspPulisher;
        else
            return false;
        // The publisher is fed on this task's threads; its reports reach this object's slot on
        // the GUI thread.
        if (!connect(m_pPublisher, SIGNAL(SigDetRet(int)), this, slot, Qt::QueuedConnection))
            return false;
    }
    return true;
}

void CThread::WaitForRun()
{
    wait();
    m_runEnd.Joined();
}

// A pause is kept where the output is paced, not where the source is read: what the transform has
// queued then stays queued, and viewers stop at once whatever the bit rate.
void CThread::HoldOutput()
{
    if (m_pPublisher)
        m_pPublisher->Hold(true);
}

void CThread::Report(int nState, bool bRemove)
{
    Q_EMIT SigUpdateTask(STTASKINFO{nState, m_nTaskId, bRemove});
}

void CThread::StartRun()
{
    if (m_pPublisher)
        m_pPublisher->Hold(false);
    m_bRunning = true;
    m_bActive = true;
    m_bJustStarted = true;
    m_bStopRequest = false;
    start();
}

// ---- CThreadLocalFile ----

CThreadLocalFile::CThreadLocalFile(QObject* parent) : CThread(parent) {}

CThreadLocalFile::~CThreadLocalFile()
{
    m_bRemove = true;
    m_bStopRequest = true;
    m_bActive = false;
    WaitForRun();
}

int CThreadLocalFile::EmptyPassBackoffMs(int nEmptyPasses)
{
    if (nEmptyPasses <= 1)
        return 0; // the first pass may still sit in the transform's queue
    return std::min(2000, 100 << std::min(nEmptyPasses - 2, 5));
}

bool CThreadLocalFile::SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName,
                                       int nProtocol, int nTaskId)
{
    if (!m_pBuffer)
        m_pBuffer.reset(new (std::nothrow) uint8_t[kReadChunk]);
    if (!m_pBuffer)
        return false;
    if (!StoreTaskAndPublisher(strName, strSource, strStreamName, nProtocol, nTaskId, SLOT(OnDetectRes(int))))
        return false;
    m_pPublisher->InitServer();
    StartRun();
    return true;
}

bool CThreadLocalFile::StopTask(int nTaskId, bool bRemove)
{
    if (nTaskId != m_nTaskId)
        return false;
    HoldOutput();
    m_bRemove = bRemove;
    m_bStopRequest = true;
    m_bActive = false;
    return true;
}

void CThreadLocalFile::OnDetectRes(int nCode)
{
    Q_EMIT SigDetRet(nCode);
    Report(PUBLISH_FAILED);
}

void CThreadLocalFile::Fail(bool bStop, int nCode)
{
    m_bFailed = true;
    Report(PUBLISH_FAILED);
    if (bStop)
        m_pPublisher->Stop();
    if (nCode >= 0)
        Q_EMIT SigDetRet(nCode);
}

void CThreadLocalFile::run()
{
    const mediakit::RunEnd::Mark endMark(m_runEnd);
    if (!m_pPublisher)
        return;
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
        m_pFile = fopen(QFile::encodeName(m_strSource).constData(), "rb");
        if (!m_pFile)
            Fail(false, DET_FILE_OPEN_FAILED);
    }
    if (!m_bFailed && fread(m_pBuffer.get(), 1, 40, m_pFile) != 40)
        Fail(false, DET_PUBLISH_ERROR);
    if (!m_bFailed) {
        if (m_pPublisher->InputData(Packet(PACKET_HEADER, m_pBuffer.get(), 40), false) != 0)
            Fail(true, DET_PUBLISH_ERROR);
        else
            Report(PUBLISH_SUCCEEDED);
    }
    quint64 nPacketsAtPass = m_pPublisher->FramePackets();
    int nEmptyPasses = 0;
    while (m_bRunning) {
        if (m_bFailed)
            msleep(100);
        else if (!m_bActive && !m_bRemove)
            msleep(30);
        if (m_bJustStarted && !m_bFailed) {
            Report(PUBLISH_SUCCEEDED);
            m_bJustStarted = false;
        }
        if (m_bStopRequest) {
            const bool bRemove = m_bRemove;
            m_bRunning = !bRemove;
            m_bStopRequest = false;
            if (bRemove && !m_bFailed)
                m_pPublisher->Stop();
            Report(PUBLISH_STOPPED, bRemove);
        }
        if (!m_bActive || m_bFailed)
            continue;
        if (feof(m_pFile)) {
            const quint64 nNow = m_pPublisher->FramePackets();
            nEmptyPasses = nNow == nPacketsAtPass ? nEmptyPasses + 1 : 0;
            nPacketsAtPass = nNow;
            for (int nWait = EmptyPassBackoffMs(nEmptyPasses); nWait > 0 && m_bActive; nWait -= 50)
                msleep(50);
            // The gate is not closed here: the transform's queue still holds the end of the last pass,
            // and it waits for the first key frame of the new pass by itself, in stream order.
            fseek(m_pFile, 0, SEEK_SET);
            m_pPublisher->ResetTimeBase();
        }
        const size_t n = fread(m_pBuffer.get(), 1, kReadChunk, m_pFile);
        if (n == 0)
            continue;
        if (Refused(m_pPublisher->InputData(Packet(PACKET_HEADER, m_pBuffer.get(), int(n)), false)))
            Fail(true, DET_PUBLISH_ERROR);
    }
    if (m_pFile) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
}

// ---- CNetStream ----

CNetStream::~CNetStream()
{
    Close();
}

bool CNetStream::Open(const QString& strUrl)
{
    const int h = TRC_Create(strUrl.toLocal8Bit().constData(), 0);
    if (h < 0)
        return false;
    int r = TRC_Open(h, &CNetStream::DataTrampoline, this);
    if (r != 0) {
        qDebug("CNetStream::Open() TRC_Open Fail result=%#x", unsigned(r));
        TRC_Destroy(h);
        return false;
    }
    r = TRC_SetMsgCallBack(h, &CNetStream::MsgTrampoline, this);
    if (r != 0) {
        TRC_Destroy(h);
        return false;
    }
    m_nHandle = h;
    return true;
}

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

void CNetStream::SetDataCallBack(DataCallBack pfn, void* pUser)
{
    m_pfnData = pfn;
    m_pUser = pUser;
}

void CNetStream::DataTrampoline(int nHandle, int nDataType, unsigned char* pData, int nLen, void* pUser)
{
    auto* self = static_cast<CNetStream*>(pUser);
    if (self && self->m_pfnData)
        self->m_pfnData(nHandle, nDataType, pData, nLen, self->m_pUser);
}

void CNetStream::MsgTrampoline(int, int nMsg, char*, int, void* pUser)
{
    auto* self = static_cast<CNetStream*>(pUser);
    if (self)
        Q_EMIT self->SigNetStreamMsg(nMsg);
}

// ---- CThreadNetStream ----

CThreadNetStream::~CThreadNetStream()
{
    m_bRemove = true;
    m_bStopRequest = true;
    m_bActive = false;
    WaitForRun();
    // The connection's callbacks point at this thread and its publisher: it ends first.
    CloseStream();
    delete m_pNetStream;
    m_pNetStream = nullptr;
}

bool CThreadNetStream::SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName,
                                       int nProtocol, int nTaskId)
{
    if (!m_bTaskStored) {
        m_strName = strName;
        m_strSource = strSource;
        m_strStreamName = strStreamName;
        m_nProtocol = nProtocol;
        m_nTaskId = nTaskId;
        m_bTaskStored = true;
    }
    if (!m_pNetStream) {
        m_pNetStream = new CNetStream;
        connect(m_pNetStream, &CNetStream::SigNetStreamMsg, this, &CThreadNetStream::OnNetMsg, Qt::QueuedConnection);
    }
    if (!StoreTaskAndPublisher(strName, strSource, strStreamName, nProtocol, nTaskId, SLOT(OnProtoError(int))))
        return false;
    m_bRemove = false;
    StartRun();
    return true;
}

bool CThreadNetStream::StopTask(int nTaskId, bool bRemove)
{
    if (nTaskId != m_nTaskId)
        return false;
    HoldOutput();
    m_bRemove = bRemove;
    m_bStopRequest = true;
    m_bActive = false;
    return true;
}

void CThreadNetStream::CloseStream()
{
    QMutexLocker lk(&m_streamMutex);
    if (m_pNetStream && m_bStreamOpen) {
        m_pNetStream->Close();
        m_bStreamOpen = false;
    }
}

void CThreadNetStream::OnNetMsg(int)
{
    Q_EMIT SigDetRet(DET_NET_OPEN_FAILED);
    Report(PUBLISH_FAILED);
    CloseStream();
    m_bActive = false;
    m_bWithdraw = true;
}

void CThreadNetStream::OnProtoError(int nCode)
{
    Q_EMIT SigDetRet(nCode);
    Report(PUBLISH_FAILED);
    m_bWithdraw = true;
}

void CThreadNetStream::OnStreamData(int, int nDataType, uint8_t* pData, int nLen, void* pUser)
{
    auto* self = static_cast<CThreadNetStream*>(pUser);
    if (self)
        self->HandleStreamData(nDataType, pData, nLen);
}

void CThreadNetStream::HandleStreamData(int nDataType, uint8_t* pData, int nLen)
{
    if (m_bRemove || !m_bActive)
        return;
    STPACKETINFO out;
    bool bConverted = false;
    const int nCode = m_pPublisher->ConvertHeader(Packet(nDataType, pData, nLen), m_nProtocol, &out, &bConverted);
    if (bConverted) {
        if (m_nDescriptions.fetch_add(1) == 0) {
            Q_EMIT SigDetRet(nCode);
            if (nCode != DET_OK && nCode != DET_AUDIO_NSUPPORT) {
                m_bDataFlowing = false;
                m_bActive = false;
                m_bWithdraw = true;
                Report(PUBLISH_FAILED);
            }
        }
    }
    if (nCode != DET_OK && nCode != DET_AUDIO_NSUPPORT)
        return;
    m_bDataFlowing = true;
    if (m_bRemove || !m_bActive)
        return;
    if (Refused(m_pPublisher->InputData(out, false))) {
        Q_EMIT SigDetRet(DET_PUBLISH_ERROR);
        Report(PUBLISH_FAILED);
        m_bActive = false;
        m_bWithdraw = true;
    }
}

void CThreadNetStream::run()
{
    const mediakit::RunEnd::Mark endMark(m_runEnd);
    if (!m_pPublisher)
        return;
    m_pNetStream->SetDataCallBack(&CThreadNetStream::OnStreamData, this);
    if (!m_pPublisher->SetTask(TASK_NET_STREAM, m_strName, m_strSource, m_strStreamName, m_nTaskId, 0)) {
        Report(PUBLISH_FAILED);
        m_bPublisherReady = false;
    }
    if (m_bPublisherReady && !m_bStreamOpen) {
        QMutexLocker lk(&m_streamMutex);
        if (m_pNetStream->Open(m_strSource)) {
            m_bStreamOpen = true;
        } else {
            lk.unlock();
            Q_EMIT SigDetRet(DET_NET_OPEN_FAILED);
            Report(PUBLISH_FAILED);
        }
    }
    while (m_bRunning) {
        msleep(100);
        if (m_bJustStarted && m_bPublisherReady && m_bStreamOpen && m_bDataFlowing && m_bActive) {
            Report(PUBLISH_SUCCEEDED);
            m_bJustStarted = false;
        }
        if (m_bWithdraw.exchange(false) && m_bPublisherReady) {
            CloseStream(); // no callback feeds the publisher while it goes
            m_pPublisher->Stop();
        }
        if (m_bStopRequest) {
            m_bStopRequest = false;
            const bool bRemove = m_bRemove;
            m_bRunning = !bRemove;
            if (bRemove) {
                CloseStream();
                if (m_bPublisherReady)
                    m_pPublisher->Stop();
            }
            Report(PUBLISH_STOPPED, bRemove);
        }
    }
}

// ---- CScreenEncoder ----

CScreenEncoder* CScreenEncoder::GetInstance()
{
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
    p.nBitRate = p.nMaxBitRate = p.nBufferSize = 0x400000;
    return p;
}

void CScreenEncoder::Trampoline(STGRABIXDATA* pData, void* pUser)
{
    auto* self = static_cast<CScreenEncoder*>(pUser);
    if (!self || !pData)
        return;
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
    if (!m_hHandle)
        return false;
    int r = Grabix_RegisterStreamCallBack(m_hHandle, &CScreenEncoder::Trampoline, this);
    if (r == 0)
        r = Grabix_SetStreamPara(m_hHandle, &m_param);
    if (r == 0)
        r = Grabix_Start(m_hHandle);
    if (r != 0) {
        qDebug("CScreenEncoder::Start() Fail result=%d", r);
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
    if (Grabix_Stop(m_hHandle) != 0)
        return false;
    Grabix_DestroyHandle(m_hHandle);
    m_hHandle = nullptr;
    return true;
}

// ---- CThreadDesktop ----

const uint8_t* CThreadDesktop::DesktopHeader()
{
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
    m_bRemove = true;
    m_bStopRequest = true;
    m_bActive = false;
    WaitForRun();
    // Whether or not the encoder stopped, nothing it delivers may reach this object any more.
    CScreenEncoder* pEncoder = CScreenEncoder::GetInstance();
    if (m_bEncoderReady)
        pEncoder->Stop();
    pEncoder->SetStreamCallBack(nullptr, nullptr);
}

bool CThreadDesktop::SetTaskAndStart(const QString& strName, const QString& strSource, const QString& strStreamName,
                                     int nProtocol, int nTaskId)
{
    if (!StoreTaskAndPublisher(strName, strSource, strStreamName, nProtocol, nTaskId, SLOT(OnProtoError(int))))
        return false;
    StartRun();
    return true;
}

bool CThreadDesktop::StopTask(int nTaskId, bool bRemove)
{
    if (nTaskId != m_nTaskId)
        return false;
    HoldOutput();
    m_bRemove = bRemove;
    m_bStopRequest = true;
    return true;
}

void CThreadDesktop::OnProtoError(int nCode)
{
    Q_EMIT SigDetRet(nCode);
    Report(PUBLISH_FAILED);
}

void CThreadDesktop::OnCaptureData(STGRABIXDATA* pData, void* pUser)
{
    auto* self = static_cast<CThreadDesktop*>(pUser);
    if (!self || !self->m_pPublisher || !pData)
        return;
    if (self->m_bRemove || !self->m_bActive || !self->m_bCaptureFlowing)
        return;
    if (Refused(self->m_pPublisher->InputData(Packet(PACKET_SDP, pData->pData, int(pData->nLen)), false))) {
        self->Report(PUBLISH_FAILED);
        self->m_bCaptureFlowing = false;
        self->StopTask(self->m_nTaskId, false);
    }
}

void CThreadDesktop::run()
{
    const mediakit::RunEnd::Mark endMark(m_runEnd);
    if (!m_pPublisher)
        return;
    m_bPublisherReady = true;
    if (!m_pPublisher->SetTask(TASK_DESKTOP, m_strName, QString(), m_strStreamName, m_nTaskId, 0)) {
        Report(PUBLISH_FAILED);
        m_bPublisherReady = false;
    }
    CScreenEncoder* pEncoder = CScreenEncoder::GetInstance();
    pEncoder->SetStreamCallBack(&CThreadDesktop::OnCaptureData, this);
    // A refused header means nothing can be published: the encoder is not started and the task
    // never reports success.
    if (m_bPublisherReady
        && m_pPublisher->InputData(Packet(PACKET_HEADER, const_cast<uint8_t*>(DesktopHeader()), 40), false) != 0) {
        Report(PUBLISH_FAILED);
        m_bPublisherReady = false;
    }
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
    while (m_bRunning) {
        msleep(100);
        if (m_bJustStarted && m_bEncoderReady && m_bPublisherReady) {
            Report(PUBLISH_SUCCEEDED);
            m_bRemove = false;
            m_bJustStarted = false;
        }
        if (m_bStopRequest) {
            m_bActive = false;
            const bool bRemove = m_bRemove;
            m_bRunning = !bRemove;
            if (bRemove) {
                if (m_bEncoderReady) {
                    if (pEncoder->Stop()) {
                        m_bEncoderReady = false;
                    } else {
                        Q_EMIT SigDetRet(DET_PUBLISH_ERROR);
                        Report(PUBLISH_FAILED);
                    }
                }
                if (m_bPublisherReady && !m_pPublisher->Stop()) {
                    Q_EMIT SigDetRet(DET_PUBLISH_ERROR);
                    Report(PUBLISH_FAILED);
                }
                pEncoder->SetStreamCallBack(nullptr, nullptr);
            }
            Report(PUBLISH_STOPPED, bRemove);
            m_bStopRequest = false;
        }
    }
}
