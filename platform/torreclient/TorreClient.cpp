// The stream client over libavformat: RTSP/HTTP in, the session as SDP plus RTP (libavformat's RTP
// muxer, one per stream) out, on one receive thread per open connection.
#include "TorreClient.h"
#include "TrcUrl.h"

#include <algorithm>
#include <QDebug>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

constexpr int kRtpPacketSize = 1400;
constexpr int kIoBufferSize = 4096;
constexpr int kSdpBufferSize = 16384;
constexpr int kMaxUrlLength = 4096;
// Longest a stream over HTTP is read to learn its codecs; RTSP takes them from the server's SDP.
constexpr int64_t kMaxAnalyzeUs = 2000000;

std::string avErrorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof(buf));
    return buf;
}

struct Settings {
    std::string url;
    int nTimeoutMs = TRC_DEFAULT_TIMEOUT_MS;
    int nMode = TRC_TRANSMIT_TCP;
    int nPort = 0;
};

struct Connection;

// One re-packetised stream: an RTP muxer writing into onRtpPacket.
struct OutStream {
    Connection* pConn = nullptr;
    AVFormatContext* pMux = nullptr;
    int nInIndex = -1;
    int nDataType = TRC_DATA_VIDEO;
    int64_t nLastPts = AV_NOPTS_VALUE;
    int64_t nLastDts = AV_NOPTS_VALUE; // in the muxer's time base
    bool bWriteErrorLogged = false;
    bool bStripAdts = false; // AAC arriving with ADTS headers (MPEG-TS); RTP carries raw frames

    ~OutStream()
    {
        if (!pMux)
            return;
        if (pMux->pb) {
            av_freep(&pMux->pb->buffer);
            avio_context_free(&pMux->pb);
        }
        avformat_free_context(pMux);
    }
};

// One open attempt and, when it succeeds, its receive thread. Shared between the handle's
// session (until TRC_Close swaps it out) and the receive thread.
struct Connection {
    int nHandle = -1;
    TRC_DataCallBack pfnData = nullptr;
    void* pDataUser = nullptr;
    int nTimeoutMs = TRC_DEFAULT_TIMEOUT_MS;

    std::atomic<bool> bClosing{false};
    std::atomic<bool> bTimedOut{false};
    // Monotonic time (av_gettime_relative) after which blocking I/O gives up; 0 for none.
    std::atomic<int64_t> nDeadlineUs{0};

    // Set up by openConnection on the caller's thread, then owned by the receive thread.
    AVFormatContext* pIn = nullptr;
    std::vector<std::unique_ptr<OutStream>> outs;
    std::vector<int> streamToOut; // input stream index -> index in outs, -1 when not carried
    std::string strSdp;
    std::thread rx;

    ~Connection() { release(); }

    void release()
    {
        outs.clear();
        streamToOut.clear();
        if (pIn)
            avformat_close_input(&pIn); // sends TEARDOWN without waiting for the answer
    }
};

struct Session {
    std::mutex m; // guards settings, pfnMsg, pMsgUser and conn
    Settings settings;
    TRC_MsgCallBack pfnMsg = nullptr;
    void* pMsgUser = nullptr;
    std::shared_ptr<Connection> conn;
    std::mutex opMutex; // serialises TRC_Open against the swap in TRC_Close
};

// Never destroyed, so receive threads of handles still open at exit never meet a destroyed table.
std::mutex& g_tableMutex = *new std::mutex;
std::map<int, std::shared_ptr<Session>>& g_sessions = *new std::map<int, std::shared_ptr<Session>>; // guarded by g_tableMutex
int g_nNextHandle = 1; // guarded by g_tableMutex

std::shared_ptr<Session> findSession(int h)
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_sessions.find(h);
    return it == g_sessions.end() ? nullptr : it->second;
}

int interruptCallback(void* opaque)
{
    auto* c = static_cast<Connection*>(opaque);
    if (c->bClosing.load())
        return 1;
    const int64_t deadline = c->nDeadlineUs.load();
    if (deadline > 0 && av_gettime_relative() > deadline) {
        c->bTimedOut = true;
        return 1;
    }
    return 0;
}

int onRtpPacket(void* opaque, uint8_t* buf, int size)
{
    auto* o = static_cast<OutStream*>(opaque);
    Connection* c = o->pConn;
    if (size > 0 && c->pfnData && !c->bClosing.load())
        c->pfnData(c->nHandle, o->nDataType, buf, size, c->pDataUser);
    return size;
}

int mapOpenError(int err, const Connection& c)
{
    if (c.bClosing.load())
        return TRC_ERR_FAIL;
    if (c.bTimedOut.load() || err == AVERROR(ETIMEDOUT))
        return TRC_ERR_TIMEOUT;
    switch (err) {
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
        return TRC_ERR_AUTH;
    case AVERROR_PROTOCOL_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
        return TRC_ERR_PLUGIN;
    case AVERROR_HTTP_BAD_REQUEST:
    case AVERROR_HTTP_NOT_FOUND:
    case AVERROR_HTTP_OTHER_4XX:
    case AVERROR_INVALIDDATA:
        return TRC_ERR_PROTOCOL;
    default:
        return TRC_ERR_FAIL;
    }
}

// Static payload types only for G.711 (what receivers recognise without an rtpmap); everything
// else gets a dynamic one, set explicitly so the SDP and the packets agree.
int payloadTypeFor(const AVCodecParameters* par)
{
    if (par->ch_layout.nb_channels == 1 && par->sample_rate == 8000) {
        if (par->codec_id == AV_CODEC_ID_PCM_MULAW)
            return 0;
        if (par->codec_id == AV_CODEC_ID_PCM_ALAW)
            return 8;
    }
    return par->codec_type == AVMEDIA_TYPE_VIDEO ? 96 : 97;
}

// AudioSpecificConfig for AAC that came with ADTS headers and no global header (as from MPEG-TS).
bool setAacConfigFromAdts(AVCodecParameters* par)
{
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    int freqIndex = -1;
    for (int i = 0; i < 13; ++i) {
        if (rates[i] == par->sample_rate)
            freqIndex = i;
    }
    const int channels = par->ch_layout.nb_channels;
    if (freqIndex < 0 || channels <= 0 || channels > 7)
        return false;
    const int objectType = par->profile >= 0 ? par->profile + 1 : 2; // FF_PROFILE_AAC_LOW is 1, AAC LC is 2
    const int config = (objectType << 11) | (freqIndex << 7) | (channels << 3);
    par->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return false;
    par->extradata[0] = uint8_t(config >> 8);
    par->extradata[1] = uint8_t(config & 0xff);
    par->extradata_size = 2;
    return true;
}

std::unique_ptr<OutStream> makeOutStream(Connection* c, const AVOutputFormat* rtpFormat, int nInIndex)
{
    const AVStream* in = c->pIn->streams[nInIndex];
    auto o = std::make_unique<OutStream>();
    o->pConn = c;
    o->nInIndex = nInIndex;
    o->nDataType = in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? TRC_DATA_VIDEO : TRC_DATA_AUDIO;

    if (avformat_alloc_output_context2(&o->pMux, rtpFormat, nullptr, nullptr) < 0 || !o->pMux)
        return nullptr;
    AVStream* out = avformat_new_stream(o->pMux, nullptr);
    if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
        return nullptr;
    out->codecpar->codec_tag = 0;
    out->time_base = in->time_base;
    // RTSP sessions rarely state the picture size and the H.264/H.265 payload does not carry it, but
    // the muxer insists on one; the parameter sets in the SDP keep describing the real size.
    if (out->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (out->codecpar->width <= 0 || out->codecpar->height <= 0)) {
        out->codecpar->width = 16;
        out->codecpar->height = 16;
    }
    if (out->codecpar->codec_id == AV_CODEC_ID_AAC && out->codecpar->extradata_size == 0) {
        if (!setAacConfigFromAdts(out->codecpar))
            return nullptr;
        o->bStripAdts = true;
    }

    auto* buf = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buf)
        return nullptr;
    o->pMux->pb = avio_alloc_context(buf, kIoBufferSize, 1, o.get(), nullptr, onRtpPacket, nullptr);
    if (!o->pMux->pb) {
        av_free(buf);
        return nullptr;
    }
    o->pMux->pb->max_packet_size = kRtpPacketSize;
    o->pMux->packet_size = kRtpPacketSize;
    // Decode time stamps are made up below and may start below zero; they must not shift pts.
    o->pMux->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;

    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtpflags", "skip_rtcp", 0); // the receiver gets RTP only
    av_dict_set_int(&opts, "payload_type", payloadTypeFor(in->codecpar), 0);
    const int r = avformat_write_header(o->pMux, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        qDebug("TorreClient makeOutStream() avformat_write_header Fail stream=%d codec=%s err=%s", nInIndex,
               avcodec_get_name(in->codecpar->codec_id), avErrorText(r).c_str());
        return nullptr;
    }
    return o;
}

// The muxers have no destination, so the description lacks the "c=" line SDP requires; the
// unspecified address says the media arrive by other means (here: the data callback).
std::string withConnectionLine(std::string sdp)
{
    if (sdp.find("\nc=") != std::string::npos)
        return sdp;
    const size_t t = sdp.find("\nt=");
    const size_t eol = t == std::string::npos ? std::string::npos : sdp.find('\n', t + 1);
    if (eol == std::string::npos)
        return sdp;
    sdp.insert(eol + 1, "c=IN IP4 0.0.0.0\r\n");
    return sdp;
}

// Connects, learns the streams and prepares the re-packetisers and the SDP. Caller's thread.
int openConnection(Connection* c, const Settings& st)
{
    const std::string masked = trc::MaskUrl(st.url);
    const trc::UrlKind kind = trc::ClassifyUrl(st.url);
    if (kind == trc::UrlKind::Unsupported) {
        qDebug("TorreClient TRC_Open() unsupported address url=%s", masked.c_str());
        return TRC_ERR_PROTOCOL;
    }
    std::string url = st.url;
    if (st.nMode == TRC_TRANSMIT_HTTP && st.nPort > 0)
        url = trc::ReplacePort(url, st.nPort);

    const int64_t timeoutUs = int64_t(st.nTimeoutMs) * 1000;
    const AVInputFormat* inFormat = nullptr;
    AVDictionary* opts = nullptr;
    if (kind == trc::UrlKind::Rtsp) {
        inFormat = av_find_input_format("rtsp");
        if (!inFormat) {
            qDebug("TorreClient TRC_Open() no rtsp demuxer");
            return TRC_ERR_PLUGIN;
        }
        const bool bSecure = trc::IsSecureScheme(st.url);
        const char* transport = st.nMode == TRC_TRANSMIT_UDP    ? "udp"
                                : st.nMode == TRC_TRANSMIT_HTTP ? (bSecure ? "https" : "http")
                                                                : "tcp";
        av_dict_set(&opts, "rtsp_transport", transport, 0);
        av_dict_set_int(&opts, "timeout", timeoutUs, 0); // socket I/O
        av_dict_set_int(&opts, "buffer_size", 1 << 20, 0);
        av_dict_set(&opts, "protocol_whitelist", "rtsp,rtsps,rtp,srtp,udp,tcp,tls,http,https,crypto", 0);
    } else {
        av_dict_set_int(&opts, "timeout", timeoutUs, 0);
        av_dict_set_int(&opts, "rw_timeout", timeoutUs, 0);
        av_dict_set(&opts, "protocol_whitelist", "http,https,tcp,tls,crypto", 0);
    }

    c->pIn = avformat_alloc_context();
    if (!c->pIn) {
        av_dict_free(&opts);
        return TRC_ERR_FAIL;
    }
    c->pIn->interrupt_callback.callback = interruptCallback;
    c->pIn->interrupt_callback.opaque = c;
    c->nDeadlineUs = av_gettime_relative() + timeoutUs;

    int r = avformat_open_input(&c->pIn, url.c_str(), inFormat, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        const int code = mapOpenError(r, *c);
        qDebug("TorreClient TRC_Open() avformat_open_input Fail url=%s err=%s code=%d", masked.c_str(),
               avErrorText(r).c_str(), code);
        return code; // avformat_open_input freed the context
    }

    bool bNeedInfo = kind != trc::UrlKind::Rtsp;
    for (unsigned i = 0; i < c->pIn->nb_streams; ++i) {
        if (c->pIn->streams[i]->codecpar->codec_id == AV_CODEC_ID_NONE)
            bNeedInfo = true;
    }
    if (bNeedInfo) {
        c->pIn->max_analyze_duration = std::min<int64_t>(kMaxAnalyzeUs, timeoutUs);
        r = avformat_find_stream_info(c->pIn, nullptr);
        if (r < 0 && (c->bTimedOut || c->bClosing)) {
            const int code = mapOpenError(r, *c);
            qDebug("TorreClient TRC_Open() avformat_find_stream_info Fail url=%s err=%s code=%d", masked.c_str(),
                   avErrorText(r).c_str(), code);
            return code;
        }
    }

    const AVOutputFormat* rtpFormat = av_guess_format("rtp", nullptr, nullptr);
    if (!rtpFormat) {
        qDebug("TorreClient TRC_Open() no rtp muxer");
        return TRC_ERR_PLUGIN;
    }
    c->streamToOut.assign(c->pIn->nb_streams, -1);
    for (unsigned i = 0; i < c->pIn->nb_streams; ++i) {
        const AVCodecParameters* par = c->pIn->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        auto o = makeOutStream(c, rtpFormat, int(i));
        if (!o)
            continue;
        c->streamToOut[i] = int(c->outs.size());
        c->outs.push_back(std::move(o));
    }
    if (c->outs.empty()) {
        qDebug("TorreClient TRC_Open() no stream can be carried over RTP url=%s", masked.c_str());
        return TRC_ERR_PLUGIN;
    }

    std::vector<AVFormatContext*> muxers;
    for (auto& o : c->outs)
        muxers.push_back(o->pMux);
    std::vector<char> sdp(kSdpBufferSize, 0);
    r = av_sdp_create(muxers.data(), int(muxers.size()), sdp.data(), int(sdp.size()));
    if (r < 0) {
        qDebug("TorreClient TRC_Open() av_sdp_create Fail err=%s", avErrorText(r).c_str());
        return TRC_ERR_FAIL;
    }
    c->strSdp = withConnectionLine(sdp.data());
    c->nDeadlineUs = 0;
    return 0;
}

void sendMessage(const std::shared_ptr<Session>& s, Connection* c, int nType, std::string text)
{
    TRC_MsgCallBack pfn;
    void* user;
    {
        std::lock_guard<std::mutex> lock(s->m);
        pfn = s->pfnMsg;
        user = s->pMsgUser;
    }
    if (!pfn || c->bClosing.load())
        return;
    pfn(c->nHandle, nType, text.data(), int(text.size()), user);
}

// Feeds one demuxed packet through its stream's RTP muxer; the muxer calls onRtpPacket per RTP packet.
void repacketise(Connection* c, AVPacket* pkt)
{
    if (pkt->stream_index < 0 || pkt->stream_index >= int(c->streamToOut.size()))
        return;
    const int idx = c->streamToOut[pkt->stream_index];
    if (idx < 0)
        return;
    OutStream* o = c->outs[idx].get();
    const AVStream* in = c->pIn->streams[pkt->stream_index];

    // The RTP time stamp comes from pts; a packet without one keeps the previous one.
    if (pkt->pts == AV_NOPTS_VALUE)
        pkt->pts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : o->nLastPts;
    if (pkt->pts == AV_NOPTS_VALUE)
        pkt->pts = 0;
    o->nLastPts = pkt->pts;

    if (o->bStripAdts && pkt->size >= 7 && pkt->data[0] == 0xff && (pkt->data[1] & 0xf6) == 0xf0) {
        const int header = (pkt->data[1] & 0x01) ? 7 : 9; // protection_absent, else a CRC follows
        if (pkt->size <= header)
            return;
        pkt->data += header;
        pkt->size -= header;
    }

    av_packet_rescale_ts(pkt, in->time_base, o->pMux->streams[0]->time_base);
    // RTP stamps packets from pts alone, but the muxer refuses a decode time that goes back or passes
    // pts. Packets from the network carry pts only, and with B-frames pts is not in sending order, so
    // the decode time trails pts by a second and never goes back.
    const int64_t nLead = av_rescale_q(1, AVRational{1, 1}, o->pMux->streams[0]->time_base);
    const int64_t nDts = pkt->pts - nLead;
    o->nLastDts = o->nLastDts == AV_NOPTS_VALUE ? nDts : std::max(o->nLastDts, nDts);
    pkt->dts = o->nLastDts;
    pkt->stream_index = 0;
    pkt->pos = -1;
    const int r = av_write_frame(o->pMux, pkt);
    if (r < 0 && !o->bWriteErrorLogged) {
        o->bWriteErrorLogged = true;
        qDebug("TorreClient repacketise() av_write_frame Fail handle=%d stream=%d err=%s", c->nHandle, o->nInIndex,
               avErrorText(r).c_str());
    }
}

void receiveLoop(std::shared_ptr<Session> s, std::shared_ptr<Connection> c)
{
    pthread_setname_np(pthread_self(), "torreclient-rx");
    if (c->pfnData && !c->bClosing.load()) {
        std::string sdp = c->strSdp; // callers may keep the pointer only for the call
        c->pfnData(c->nHandle, TRC_DATA_SDP, reinterpret_cast<BYTE*>(sdp.data()), int(sdp.size()), c->pDataUser);
    }

    AVPacket* pkt = av_packet_alloc();
    const int64_t silenceUs = int64_t(c->nTimeoutMs) * 1000;
    int nMsg = 0;
    std::string text;
    while (pkt && !c->bClosing.load()) {
        c->nDeadlineUs = av_gettime_relative() + silenceUs;
        const int r = av_read_frame(c->pIn, pkt);
        if (r == AVERROR(EAGAIN)) {
            av_usleep(10000);
            continue;
        }
        if (r < 0) {
            if (c->bClosing.load())
                break;
            if (r == AVERROR_EOF) {
                nMsg = TRC_MSG_STREAM_END;
                text = "Stream ended.";
            } else {
                nMsg = TRC_MSG_CONNECTION_LOST;
                text = c->bTimedOut.load() ? "No data within " + std::to_string(c->nTimeoutMs) + " ms."
                                           : "Connection lost: " + avErrorText(r);
            }
            qDebug("TorreClient receiveLoop() av_read_frame ended handle=%d err=%s", c->nHandle, avErrorText(r).c_str());
            break;
        }
        repacketise(c.get(), pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (nMsg)
        sendMessage(s, c.get(), nMsg, text);
    c->release();
}

// Joins the receive thread, or lets it finish by itself when called from inside one of its callbacks.
void stopReceiver(const std::shared_ptr<Connection>& c)
{
    c->bClosing = true;
    if (!c->rx.joinable())
        return;
    if (c->rx.get_id() == std::this_thread::get_id())
        c->rx.detach(); // the thread holds its own reference and ends after this callback
    else
        c->rx.join();
}

} // namespace

extern "C" {

int TRC_Create(const char* szUrl, int nReserved)
{
    (void)nReserved;
    if (!szUrl || !*szUrl || strnlen(szUrl, kMaxUrlLength + 1) > size_t(kMaxUrlLength))
        return -1;
    auto s = std::make_shared<Session>();
    s->settings.url = szUrl;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    while (g_sessions.count(g_nNextHandle))
        g_nNextHandle = g_nNextHandle == INT32_MAX ? 1 : g_nNextHandle + 1;
    const int h = g_nNextHandle;
    g_nNextHandle = g_nNextHandle == INT32_MAX ? 1 : g_nNextHandle + 1;
    g_sessions[h] = s;
    return h;
}

int TRC_SetTimeout(int lHandle, int nTimeoutMs)
{
    auto s = findSession(lHandle);
    if (!s || nTimeoutMs <= 0)
        return -1;
    std::lock_guard<std::mutex> lock(s->m);
    s->settings.nTimeoutMs = nTimeoutMs;
    return 0;
}

int TRC_SetTransmitMode(int lHandle, int nTransmitMode, int nPort)
{
    auto s = findSession(lHandle);
    if (!s || nTransmitMode < TRC_TRANSMIT_TCP || nTransmitMode > TRC_TRANSMIT_HTTP || nPort < 0 || nPort > 65535)
        return -1;
    std::lock_guard<std::mutex> lock(s->m);
    s->settings.nMode = nTransmitMode;
    s->settings.nPort = nPort;
    return 0;
}

int TRC_SetMsgCallBack(int lHandle, TRC_MsgCallBack pfnMsg, void* pUser)
{
    auto s = findSession(lHandle);
    if (!s)
        return -1;
    std::lock_guard<std::mutex> lock(s->m);
    s->pfnMsg = pfnMsg;
    s->pMsgUser = pUser;
    return 0;
}

int TRC_Open(int lHandle, TRC_DataCallBack pfnData, void* pUser)
{
    auto s = findSession(lHandle);
    if (!s)
        return TRC_ERR_FAIL;
    std::lock_guard<std::mutex> op(s->opMutex);
    Settings st;
    auto c = std::make_shared<Connection>();
    {
        std::lock_guard<std::mutex> lock(s->m);
        if (s->conn)
            return TRC_ERR_FAIL; // already open: close first
        st = s->settings;
        s->conn = c; // visible to TRC_Close, which may interrupt the set-up
    }
    c->nHandle = lHandle;
    c->pfnData = pfnData;
    c->pDataUser = pUser;
    c->nTimeoutMs = st.nTimeoutMs;

    const int r = openConnection(c.get(), st);
    if (r != 0) {
        c->release();
        std::lock_guard<std::mutex> lock(s->m);
        s->conn.reset();
        return r;
    }
    c->rx = std::thread(receiveLoop, s, c);
    return 0;
}

int TRC_Close(int lHandle)
{
    auto s = findSession(lHandle);
    if (!s)
        return -1;
    {
        std::lock_guard<std::mutex> lock(s->m);
        if (s->conn)
            s->conn->bClosing = true; // a pending TRC_Open gives up
    }
    std::shared_ptr<Connection> c;
    {
        std::lock_guard<std::mutex> op(s->opMutex); // waits for a pending TRC_Open to return
        std::lock_guard<std::mutex> lock(s->m);
        c.swap(s->conn);
    }
    if (c)
        stopReceiver(c); // outside the locks: a callback may itself call TRC_Close
    return 0;
}

int TRC_Destroy(int lHandle)
{
    if (TRC_Close(lHandle) != 0)
        return -1;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    return g_sessions.erase(lHandle) ? 0 : -1;
}

} // extern "C"
