#include "CProtocol.h"
#include "FluminoLog.h"

#include "ByteIO.h"
#include "RtpParamBlock.h"
#include "ServerConfig.h"
#include "TaskUrl.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Serialises the first creation of either server: two tasks may start at once on their own threads.
std::mutex g_serverMutex;
std::atomic<bool> g_bRtspReady{false};
std::atomic<bool> g_bHlsReady{false};

constexpr int kCreateTries = 5;
constexpr int kTransformQueueBytes = 0x80000;
// The servers' reserved arguments, as their headers ask.
constexpr int kRtspServerMode = 2;
constexpr int kHlsServerMode = 0;
constexpr int kServerStartArg = 10;

void OnRtspMessage(int, int, void*) {}

void OnHlsMessage(int nId, const char* szText, void*)
{
    qCDebug(lcFlumino) << "HLS"
                       << "nStreamId" << nId << "time" << QDateTime::currentDateTime().toString(QString());
    qCDebug(lcFlumino) << "PcInfo" << (szText ? szText : "");
}

} // namespace

uint32_t PacingDelayMs(uint32_t nRef, uint32_t nTs)
{
    const uint32_t d = nTs - nRef;
    return d > 0 && d < 1000 ? d : 0;
}

uint32_t CPacer::Next(uint32_t nTs, int64_t nNowMs)
{
    const bool bSteady = m_bHave && PacingDelayMs(m_nLastTs, nTs) > 0;
    const bool bSame = m_bHave && nTs == m_nLastTs;
    m_nLastTs = nTs;
    if (!bSteady && !bSame) {
        m_bHave = true;
        m_nAnchorTs = nTs;
        m_nAnchorMs = nNowMs;
        return 0;
    }
    const int64_t nDue = m_nAnchorMs + int64_t(uint32_t(nTs - m_nAnchorTs));
    if (nDue < nNowMs - 1000) {
        m_nAnchorTs = nTs; // far behind (a stalled feed): start again from here, no burst
        m_nAnchorMs = nNowMs;
        return 0;
    }
    return nDue > nNowMs ? uint32_t(std::min<int64_t>(nDue - nNowMs, 999)) : 0;
}

CProtocol::CProtocol(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<STTASKINFO>("STTASKINFO");
    m_clock.start();
}

CProtocol::~CProtocol()
{
    // Stop may have returned early (nothing counted) or failed half-way; the transform still holds
    // this object as its user pointer, so it goes first.
    ReleaseTransform();
    m_callbackMutex.lock();
    m_callbackMutex.unlock();
}

QString CProtocol::PublishName() const
{
    return QString::fromLocal8Bit(m_szName);
}

void CProtocol::ResetKeyFrame()
{
    m_bKeyFrame = false;
}

// The feeding thread runs ahead of the output by what the transform has queued: the reset is taken
// up by the transform's thread before its next video packet. Remuxa keeps its time stamps running on
// across a new start of the input, so where in the output the reset lands costs at most one frame's
// pacing.
void CProtocol::ResetTimeBase()
{
    m_bResetPacer = true;
}

void CProtocol::Hold(bool bHold)
{
    {
        std::lock_guard<std::mutex> lk(m_holdMutex);
        m_bHold = bHold;
    }
    m_holdCv.notify_all();
}

bool CProtocol::IsHeld()
{
    std::lock_guard<std::mutex> lk(m_holdMutex);
    return m_bHold;
}

bool CProtocol::InitServerOnce(std::atomic<bool>* pbReady, int (*pfnCreate)(int, int), int nMode, int nPort,
                               int (*pfnStart)(int))
{
    if (pbReady->load())
        return true;
    std::lock_guard<std::mutex> lk(g_serverMutex);
    if (pbReady->load())
        return true;
    int r = -1;
    for (int i = 0; i < kCreateTries && r != 0; ++i) {
        r = pfnCreate(nMode, nPort);
        if (r != 0)
            QThread::msleep(100); // the port may be free again in a moment (a server just closed)
    }
    if (r != 0) {
        qCWarning(lcFlumino, "CProtocol::InitServer() create Fail port=%d result=%#x", nPort, unsigned(r));
        return false;
    }
    r = pfnStart(kServerStartArg);
    if (r != 0) {
        qCWarning(lcFlumino, "CProtocol::InitServer() start Fail port=%d result=%#x", nPort, unsigned(r));
        return false;
    }
    *pbReady = true;
    return true;
}

int CProtocol::InputData(STPACKETINFO packet, bool bSkip)
{
    if (!m_bHealthy)
        return PUB_ERR_UNHEALTHY;
    int r = 0;
    if (packet.nPacketType == PACKET_HEADER && !m_bTransformStarted) {
        r = StartTransform(packet.pData, packet.nDataLen);
        if (r != 0 && r != PUB_ERR_NOT_ACCEPTED) {
            MarkUnhealthy();
            return PUB_ERR_NOT_ACCEPTED;
        }
        if (r == 0)
            m_bTransformStarted = true;
    }
    const REMUXA_HANDLE h = m_hTransform.load();
    if (packet.pData && packet.nDataLen > 0 && h && !bSkip) {
        // The screen encoder hands over one whole picture at a time: the transform sends each on
        // as soon as it has it, rather than when the next one shows it ended.
        const int nType =
            m_nKind == TASK_DESKTOP && packet.nPacketType != PACKET_HEADER ? REMUXA_INPUT_WHOLE : REMUXA_INPUT_ANY;
        r = REMUXA_InputData(h, nType, packet.pData, packet.nDataLen);
        if (r != 0 && r != PUB_ERR_NOT_ACCEPTED)
            MarkUnhealthy();
        // The description a header was made from follows it: the transform takes the parameter
        // sets from it that many cameras send nowhere else.
        if (r == 0 && packet.nPacketType == PACKET_HEADER && !m_pendingSdp.isEmpty()) {
            REMUXA_InputData(h, 0, reinterpret_cast<const uint8_t*>(m_pendingSdp.constData()), m_pendingSdp.size());
            m_pendingSdp.clear();
        }
    }
    return r;
}

int CProtocol::ConvertHeader(STPACKETINFO packet, int nProtocol, STPACKETINFO* pOut, bool* pConverted)
{
    bool bConverted = false;
    const int nCode = m_converter.ConvertHeader(packet.nPacketType, reinterpret_cast<const char*>(packet.pData),
                                                packet.nDataLen, nProtocol, &bConverted);
    if (pOut) {
        *pOut = packet;
        if (bConverted) {
            pOut->nPacketType = PACKET_HEADER;
            pOut->nDataLen = MK_MEDIAHEADER_SIZE;
            pOut->pData = const_cast<uint8_t*>(m_converter.Header());
        }
    }
    if (bConverted && packet.pData && packet.nDataLen > 0)
        m_pendingSdp = QByteArray(reinterpret_cast<const char*>(packet.pData), packet.nDataLen);
    if (pConverted)
        *pConverted = bConverted;
    return nCode;
}

int CProtocol::StartTransform(const uint8_t* pData, int nLen)
{
    if (!pData || nLen < MK_MEDIAHEADER_SIZE) {
        if (StopOnCallbackError())
            MarkUnhealthy();
        return PUB_ERR_NOT_ACCEPTED;
    }
    {
        // No transform thread runs yet: what an earlier one kept belongs to a stream that ended.
        QMutexLocker lk(&m_callbackMutex);
        m_kept.clear();
        m_bKeptSinceSend = false;
    }
    memcpy(m_transHeader, pData, MK_MEDIAHEADER_SIZE);
    STTRANSPARAM param{m_transHeader, MK_MEDIAHEADER_SIZE, REMUXA_TARGET_RTP, uint32_t(kTransformQueueBytes)};
    REMUXA_HANDLE h = nullptr;
    int r = REMUXA_Create(&h, &param);
    if (r != 0) {
        qCWarning(lcFlumino, "CProtocol::StartTransform() REMUXA_Create Fail result=%#x", unsigned(r));
        if (StopOnCallbackError())
            MarkUnhealthy();
        return r;
    }
    m_hTransform = h;
    const auto hook = [this, h] {
        const int r = REMUXA_RegisterDetailDataCallBack(h, &CProtocol::OnDetailData, this);
        if (r != 0)
            qCWarning(lcFlumino, "CProtocol::StartTransform() REMUXA_RegisterDetailDataCallBack Fail result=%#x",
                      unsigned(r));
        return r;
    };
    const auto start = [h] {
        const int r = REMUXA_Start(h, 0, 0);
        if (r != 0)
            qCWarning(lcFlumino, "CProtocol::StartTransform() REMUXA_Start Fail result=%#x", unsigned(r));
        return r;
    };
    if (HookBeforeStart()) {
        r = hook();
        if (r == 0)
            r = start();
    } else {
        r = start();
        if (r == 0)
            r = hook();
    }
    if (r != 0) {
        // A transform that did not start is no use and must not call back into this object.
        REMUXA_Stop(h);
        REMUXA_Release(h);
        m_hTransform = nullptr;
        if (StopOnCallbackError())
            MarkUnhealthy();
    }
    return r;
}

void CProtocol::OnDetailData(STDETAILDATA* pData, void* pUser)
{
    auto* self = static_cast<CProtocol*>(pUser);
    if (!pData || !self)
        return;
    QMutexLocker lk(&self->m_callbackMutex);
    self->HandleDetail(*pData);
}

void CProtocol::FailFromCallback()
{
    MarkUnhealthy();
    if (StopOnCallbackError())
        Stop();
    Q_EMIT SigDetRet(DET_PUBLISH_ERROR);
}

void CProtocol::HandleDetail(const STDETAILDATA& d)
{
    if (!m_bHealthy || !d.pData)
        return;
    switch (d.wDataType) {
    case REMUXA_DATA_HEADER:
        if (d.nDataLen >= MK_MEDIAHEADER_SIZE) {
            memcpy(m_header, d.pData, MK_MEDIAHEADER_SIZE);
            m_publishInfo.pHeader = m_header;
            m_publishInfo.nHeaderLen = MK_MEDIAHEADER_SIZE;
            ++m_nHeaders;
        }
        return;
    case REMUXA_DATA_PARAM: OnParamBlock(d.pData, d.nDataLen); return;
    case REMUXA_DATA_VIDEO:
    case REMUXA_DATA_AUDIO:
    case REMUXA_DATA_OTHER: break; // packets for the server
    default: return;
    }
    ++m_nFramePackets;
    if (m_nHeaders == 0) {
        MarkUnhealthy();
        if (StopOnCallbackError()) {
            Stop();
            Q_EMIT SigDetRet(DET_PUBLISH_ERROR);
        }
        return;
    }
    if (!m_bPublished) {
        if (CreatePublish() != 0) {
            FailFromCallback();
            return;
        }
        m_bPublished = true;
    }
    // A held output keeps the transform running: it empties its queue into m_kept, so the feeding
    // thread never waits on a paused task, and nothing queued ahead of the pacing reaches viewers.
    if (IsHeld() || !SendKept() || !PaceAndSend(d))
        Keep(d);
}

void CProtocol::Keep(const STDETAILDATA& d)
{
    m_kept.push_back(HeldPacket{QByteArray(reinterpret_cast<const char*>(d.pData), int(d.nDataLen)), d.wDataType,
                                d.wFrameType, d.dwTimeStamp});
    m_bKeptSinceSend = true;
}

bool CProtocol::SendKept()
{
    while (!m_kept.empty() && m_bHealthy) {
        const HeldPacket& p = m_kept.front();
        const STDETAILDATA d{reinterpret_cast<uint8_t*>(const_cast<char*>(p.data.constData())), uint32_t(p.data.size()),
                             p.wDataType, p.wFrameType, p.dwTimeStamp};
        if (IsHeld() || !PaceAndSend(d))
            return false;
        m_kept.pop_front();
    }
    return m_kept.empty();
}

bool CProtocol::PaceAndSend(const STDETAILDATA& d)
{
    // Only a file is read faster than real time. A camera or the desktop arrives at its own pace
    // already: pacing it again would hold every picture behind whatever queued while the
    // publication was being set up, for as long as the task runs.
    if (d.wDataType == REMUXA_DATA_VIDEO && m_nKind == TASK_LOCAL_FILE) {
        if (m_bResetPacer.exchange(false))
            m_pacer.Reset();
        if (m_bKeptSinceSend) {
            // After a pause the clock has run on without the stream: pacing starts again here.
            Pacer()->Reset();
            m_bKeptSinceSend = false;
        }
        const uint32_t nDelay = Pacer()->Next(d.dwTimeStamp, m_clock.elapsed());
        if (nDelay) {
            std::unique_lock<std::mutex> lk(m_holdMutex);
            if (m_holdCv.wait_for(lk, std::chrono::milliseconds(nDelay), [this] { return m_bHold; }))
                return false;
        }
    }
    // The gate opens in stream order, with the first key frame that is sent.
    if (d.wFrameType == REMUXA_FRAME_KEY)
        m_bKeyFrame = true;
    if (m_bKeyFrame && LibInputData(d.pData, int(d.nDataLen)) != 0) {
        MarkUnhealthy();
        Q_EMIT SigDetRet(DET_PUBLISH_ERROR);
    }
    return true;
}

int CProtocol::CreatePublish()
{
    if (m_bPublished)
        return PUB_ERR_EXISTS;
    CountAttempt();
    const int nId = LibCreatePublish();
    if (nId < 0) {
        qCWarning(lcFlumino, "CProtocol::CreatePublish() create Fail name=%s result=%#x", m_szName, unsigned(nId));
        if (StopOnCallbackError())
            MarkUnhealthy();
        return PUB_ERR_EXISTS;
    }
    m_nPublishId = nId;
    LibSetMsgCallBack();
    int r = LibSetPublishParam();
    if (r == 0)
        r = LibStartPublish();
    if (r != 0) {
        qCWarning(lcFlumino, "CProtocol::CreatePublish() set-up Fail name=%s result=%#x", m_szName, unsigned(r));
        if (StopOnCallbackError())
            MarkUnhealthy();
    }
    return r;
}

bool CProtocol::ReleaseTransform()
{
    const REMUXA_HANDLE h = m_hTransform.exchange(nullptr);
    m_bTransformStarted = false;
    if (!h)
        return true;
    const int r1 = REMUXA_Stop(h);
    const int r2 = REMUXA_Release(h);
    if (r1 != 0 || r2 != 0)
        qCWarning(lcFlumino, "CProtocol::ReleaseTransform() REMUXA_Stop result=%#x REMUXA_Release result=%#x",
                  unsigned(r1), unsigned(r2));
    return r1 == 0 && r2 == 0;
}

bool CProtocol::Stop()
{
    // A started transform is released even when no publication was attempted yet: it holds this
    // object as its user pointer.
    if (m_nAttempts == 0 && !m_hTransform.load())
        return true;
    if (m_hTransform.load() && !ReleaseTransform())
        return false;
    if (m_nPublishId.load() != -1) {
        const int r1 = LibStopPublish();
        const int r2 = LibDestroyPublish();
        m_nPublishId = -1;
        m_bPublished = false;
        if (r1 != 0 || r2 != 0) {
            qCWarning(lcFlumino, "CProtocol::Stop() name=%s stop result=%#x destroy result=%#x", m_szName, unsigned(r1),
                      unsigned(r2));
            return false;
        }
    }
    if (m_nAttempts > 0)
        --m_nAttempts;
    return true;
}

// ---- RTSP ----

CRtspPulisher::CRtspPulisher(QObject* parent) : CProtocol(parent) {}

CRtspPulisher::~CRtspPulisher()
{
    Stop();
}

QByteArray CRtspPulisher::BuildUrl(int nKind, const QString& strHost, int nPort, const QString& strStreamName)
{
    const QByteArray url = ComposeTaskUrl(nKind, PROTOCOL_RTSP, strHost, nPort, strStreamName).toLocal8Bit();
    return url.size() > 128 ? QByteArray() : url;
}

bool CRtspPulisher::InitServer()
{
    CServerConfig* pConfig = CServerConfig::GetInstance();
    if (!pConfig)
        return false;
    if (!InitServerOnce(&g_bRtspReady, TRS_Create, kRtspServerMode, pConfig->GetRtspPort(), TRS_Start)) {
        MarkUnhealthy();
        return false;
    }
    return true;
}

bool CRtspPulisher::SetTask(int nKind, const QString&, const QString&, const QString& strStreamName, int,
                            int nResultCode)
{
    m_bAudio = (nResultCode & 1) == 0;
    m_nKind = nKind;
    if (!InitServer())
        return false;
    QString strHost;
    GetLocalIP(strHost);
    const QByteArray url = BuildUrl(nKind, strHost, CServerConfig::GetInstance()->GetRtspPort(), strStreamName);
    if (url.isEmpty()) {
        qCWarning(lcFlumino, "CRtspPulisher::SetTask() the URL is longer than 128 bytes, stream=%s",
                  qPrintable(strStreamName));
        return false;
    }
    memset(m_szName, 0, sizeof(m_szName));
    memcpy(m_szName, url.constData(), size_t(url.size()));
    m_publishInfo.nNameLen = uint32_t(url.size());
    return true;
}

int CRtspPulisher::ConvertHeader(STPACKETINFO packet, int nProtocol, STPACKETINFO* pOut, bool* pConverted)
{
    bool bConverted = false;
    const int nCode = CProtocol::ConvertHeader(packet, nProtocol, pOut, &bConverted);
    if (bConverted)
        m_bAudio = nCode == DET_OK;
    if (pConverted)
        *pConverted = bConverted;
    return nCode;
}

void CRtspPulisher::OnParamBlock(const uint8_t* p, uint32_t nLen)
{
    mediakit::RtpParamBlock block;
    if (!mediakit::ReadRtpParamBlock(p, nLen, &block))
        return; // a block that does not hold what it says
    m_config = QByteArray(reinterpret_cast<const char*>(block.config.data()), int(block.config.size()));
    // Buffer 2: the picture size, 16-bit little-endian width and height.
    m_extra = QByteArray(int(std::max<size_t>(block.config.size(), 4)), '\0');
    mediakit::bytes::PutLe16(reinterpret_cast<uint8_t*>(m_extra.data()), block.width);
    mediakit::bytes::PutLe16(reinterpret_cast<uint8_t*>(m_extra.data()) + 2, block.height);
    STMEDIAHEADER h;
    mediakit::ReadMediaHeader(m_header, sizeof(m_header), &h);
    m_param = STRTSPPUBPARAM{};
    m_param.nAudioClockRate = 8000;
    m_param.nVideoCodec = h.wVideoCodec;
    m_param.nVideoPayloadType = block.videoPayloadType;
    m_param.pVideoConfig = reinterpret_cast<uint8_t*>(m_config.data());
    m_param.nVideoConfigLen = uint32_t(block.config.size());
    m_param.pVideoExtra = reinterpret_cast<uint8_t*>(m_extra.data());
    m_param.nVideoClockRate = block.videoClockRate;
    m_param.nAudioCodec = m_bAudio ? h.wAudioCodec : 0;
    m_param.nAudioPayloadType = m_bAudio ? block.audioPayloadType : 0;
    m_param.fScale = 1.0f;
}

int CRtspPulisher::LibCreatePublish()
{
    return TRS_CreatePublish(&m_publishInfo);
}

void CRtspPulisher::LibSetMsgCallBack()
{
    TRS_SetMsgCallBack(m_nPublishId, OnRtspMessage, nullptr);
}

int CRtspPulisher::LibSetPublishParam()
{
    return TRS_SetPublishParam(m_nPublishId, TRS_PARAM_RTP, &m_param, int(sizeof(m_param)));
}

int CRtspPulisher::LibStartPublish()
{
    return TRS_StartPublish(m_nPublishId);
}

int CRtspPulisher::LibInputData(const uint8_t* pData, int nLen)
{
    // A refusal makes the publisher unhealthy, so this is logged once per publication.
    const int r = TRS_InputData(m_nPublishId, 0, pData, nLen);
    if (r != 0)
        qCWarning(lcFlumino, "CRtspPulisher::LibInputData() TRS_InputData Fail name=%s result=%#x", m_szName,
                  unsigned(r));
    return r;
}

int CRtspPulisher::LibStopPublish()
{
    return TRS_StopPublish(m_nPublishId);
}

int CRtspPulisher::LibDestroyPublish()
{
    return TRS_DestoryPublish(m_nPublishId);
}

// ---- HLS ----

CHtrlPublisher::CHtrlPublisher(QObject* parent) : CProtocol(parent) {}

CHtrlPublisher::~CHtrlPublisher()
{
    Stop();
}

bool CHtrlPublisher::InitServer()
{
    CServerConfig* pConfig = CServerConfig::GetInstance();
    return pConfig
        && InitServerOnce(&g_bHlsReady, HLS_TRS_Create, kHlsServerMode, pConfig->GetHlsPort(), HLS_TRS_Start);
}

bool CHtrlPublisher::SetTask(int nKind, const QString&, const QString&, const QString& strStreamName, int,
                             int nResultCode)
{
    m_bAudio = (nResultCode & 1) == 0;
    m_nKind = nKind;
    if (!InitServer())
        return false;
    const QByteArray name = strStreamName.toLocal8Bit();
    if (name.size() > 123) {
        qCWarning(lcFlumino, "CHtrlPublisher::SetTask() the stream name is longer than 123 bytes, stream=%s",
                  name.constData());
        return false;
    }
    const QByteArray full = name + ".m3u8";
    memset(m_szName, 0, sizeof(m_szName));
    memcpy(m_szName, full.constData(), size_t(full.size()));
    m_publishInfo.nNameLen = uint32_t(full.size());
    CountAttempt();
    return true;
}

int CHtrlPublisher::LibCreatePublish()
{
    return HLS_TRS_CreatePublish(&m_publishInfo);
}

void CHtrlPublisher::LibSetMsgCallBack()
{
    HLS_TRS_SetMsgCallBack(m_nPublishId, OnHlsMessage, nullptr);
}

int CHtrlPublisher::LibSetPublishParam()
{
    return HLS_TRS_SetPublishParam(m_nPublishId, 0, &m_hlsParam, int(sizeof(m_hlsParam)));
}

int CHtrlPublisher::LibStartPublish()
{
    return HLS_TRS_StartPublish(m_nPublishId);
}

int CHtrlPublisher::LibInputData(const uint8_t* pData, int nLen)
{
    // A refusal makes the publisher unhealthy, so this is logged once per publication.
    const int r = HLS_TRS_InputData(m_nPublishId, 0, pData, nLen);
    if (r != 0)
        qCWarning(lcFlumino, "CHtrlPublisher::LibInputData() HLS_TRS_InputData Fail name=%s result=%#x", m_szName,
                  unsigned(r));
    return r;
}

int CHtrlPublisher::LibStopPublish()
{
    return HLS_TRS_StopPublish(m_nPublishId);
}

int CHtrlPublisher::LibDestroyPublish()
{
    return HLS_TRS_DestoryPublish(m_nPublishId);
}

bool StopRtspServer()
{
    std::lock_guard<std::mutex> lk(g_serverMutex);
    if (!g_bRtspReady)
        return true;
    if (TRS_Stop() != 0)
        return false;
    g_bRtspReady = false;
    return TRS_Destory() == 0;
}

bool StopHlsServer()
{
    std::lock_guard<std::mutex> lk(g_serverMutex);
    if (!g_bHlsReady)
        return true;
    if (HLS_TRS_Stop() != 0)
        return false;
    g_bHlsReady = false;
    return HLS_TRS_Destory() == 0;
}
