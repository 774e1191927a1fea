// The stream client over libavformat: RTSP/HTTP in, the session as SDP plus RTP (libavformat's RTP
// muxer, one per stream) out, on one receive thread per open connection.
#include "TorreClient.h"
#include "LibavPtr.h"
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

// A stream read from a plain HTTP source is sent on no faster than its time stamps say: such a
// source is often a finite file that would otherwise arrive (and end) long before it could be shown.
// A jump in those time stamps beyond these bounds starts the pacing afresh instead of stalling or
// bursting for the length of the jump.
constexpr int64_t kMaxPaceLeadUs = 2000000;
constexpr int64_t kMaxPaceLagUs = 1000000;
constexpr int64_t kPaceSliceUs = 20000;
// After an RTSP source reports its end, how long the server has to answer on the session: one that
// said the stream ended still does, one that died or dropped the connection cannot.
constexpr int64_t kHangUpCheckUs = 1000000;

using mediakit::avErrorText;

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
    // The muxer writes through our own AVIO context, which the handle leaves to pIo (freed after it).
    mediakit::AvIoPtr pIo;
    mediakit::AvOutputPtr pMux{nullptr, mediakit::AvOutputDeleter{false}};
    int nInIndex = -1;
    int nDataType = TRC_DATA_VIDEO;
    int64_t nLastPts = AV_NOPTS_VALUE;
    // In the muxer's time base: the decode time last given, the highest pts sent and what is added
    // to incoming pts since the source's time line went back.
    int64_t nLastDts = AV_NOPTS_VALUE;
    int64_t nMaxPts = AV_NOPTS_VALUE;
    int64_t nShift = 0;
    bool bWriteErrorLogged = false;
    bool bJumpLogged = false;
    bool bStripAdts = false; // AAC arriving with ADTS headers (MPEG-TS); RTP carries raw frames
    bool bHeaderWritten = false;

    ~OutStream()
    {
        // The RTP muxer frees its packet buffer in its trailer. Every packet was flushed to the
        // callback as it was made, so the trailer sends nothing.
        if (pMux && bHeaderWritten)
            av_write_trailer(pMux.get());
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
    std::string strMaskedUrl; // for log lines
    trc::UrlKind kind = trc::UrlKind::Unsupported;
    mediakit::AvInputPtr pIn;
    int nPaceStream = -1; // input stream whose time stamps pace a plain HTTP source, -1 for none
    std::vector<std::unique_ptr<OutStream>> outs;
    std::vector<int> streamToOut; // input stream index -> index in outs, -1 when not carried
    std::string strSdp;
    std::thread rx;

    ~Connection() { release(); }

    void release()
    {
        outs.clear();
        streamToOut.clear();
        pIn.reset(); // sends TEARDOWN without waiting for the answer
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
std::map<int, std::shared_ptr<Session>>& g_sessions =
    *new std::map<int, std::shared_ptr<Session>>; // guarded by g_tableMutex
int g_nNextHandle = 1;                            // guarded by g_tableMutex

std::shared_ptr<Session> findSession(int h)
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_sessions.find(h);
    return it == g_sessions.end() ? nullptr : it->second;
}

bool deadlinePassed(const Connection& c)
{
    const int64_t deadline = c.nDeadlineUs.load();
    return deadline > 0 && av_gettime_relative() > deadline;
}

int interruptCallback(void* opaque)
{
    auto* c = static_cast<Connection*>(opaque);
    if (c->bClosing.load())
        return 1;
    if (deadlinePassed(*c)) {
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

// Whether the connection's time-out has run out. libavformat's own socket time-out, set to the same
// length, starts later (at the first wait for an answer, not before the connect) and may still fire
// first on a busy machine, where the interrupt callback is polled late; its failure then arrives as
// some other error (an RTSP request without an answer reads as a broken reply). A step that failed
// once the deadline had passed failed for want of an answer, whichever of the two noticed first.
bool pastDeadline(const Connection& c)
{
    return c.bTimedOut.load() || deadlinePassed(c);
}

int mapOpenError(int err, const Connection& c)
{
    if (c.bClosing.load())
        return TRC_ERR_FAIL;
    if (pastDeadline(c) || err == AVERROR(ETIMEDOUT))
        return TRC_ERR_TIMEOUT;
    // A plain HTTP resource that arrived but is nothing a demuxer knows; over RTSP the same error
    // means a reply that broke the protocol.
    if (err == AVERROR_INVALIDDATA && c.kind == trc::UrlKind::Http)
        return TRC_ERR_PLUGIN;
    switch (err) {
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN: return TRC_ERR_AUTH;
    case AVERROR_PROTOCOL_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND: return TRC_ERR_PLUGIN;
    case AVERROR_HTTP_BAD_REQUEST:
    case AVERROR_HTTP_NOT_FOUND:
    case AVERROR_HTTP_OTHER_4XX:
    case AVERROR_INVALIDDATA:
    case AVERROR(EPROTONOSUPPORT): // RTSP 461: the server refuses the transport asked for
        return TRC_ERR_PROTOCOL;
    default: return TRC_ERR_FAIL;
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
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};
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
    const char* codec = avcodec_get_name(in->codecpar->codec_id);
    auto o = std::make_unique<OutStream>();
    o->pConn = c;
    o->nInIndex = nInIndex;
    o->nDataType = in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? TRC_DATA_VIDEO : TRC_DATA_AUDIO;

    AVFormatContext* pMux = nullptr;
    int r = avformat_alloc_output_context2(&pMux, rtpFormat, nullptr, nullptr);
    o->pMux.reset(pMux);
    if (r < 0 || !pMux) {
        qWarning("TorreClient makeOutStream() avformat_alloc_output_context2 Fail url=%s stream=%d err=%s",
                 c->strMaskedUrl.c_str(), nInIndex, avErrorText(r).c_str());
        return nullptr;
    }
    AVStream* out = avformat_new_stream(pMux, nullptr);
    r = out ? avcodec_parameters_copy(out->codecpar, in->codecpar) : AVERROR(ENOMEM);
    if (r < 0) {
        qWarning("TorreClient makeOutStream() avcodec_parameters_copy Fail url=%s stream=%d err=%s",
                 c->strMaskedUrl.c_str(), nInIndex, avErrorText(r).c_str());
        return nullptr;
    }
    out->codecpar->codec_tag = 0;
    out->time_base = in->time_base;
    // RTSP sessions rarely state the picture size and the H.264/H.265 payload does not carry it, but
    // the muxer insists on one; the parameter sets in the SDP keep describing the real size.
    if (out->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (out->codecpar->width <= 0 || out->codecpar->height <= 0)) {
        out->codecpar->width = 16;
        out->codecpar->height = 16;
    }
    if (out->codecpar->codec_id == AV_CODEC_ID_AAC && out->codecpar->extradata_size == 0) {
        if (!setAacConfigFromAdts(out->codecpar)) {
            qWarning("TorreClient makeOutStream() AAC without a usable configuration url=%s stream=%d",
                     c->strMaskedUrl.c_str(), nInIndex);
            return nullptr;
        }
        o->bStripAdts = true;
    }

    o->pIo = mediakit::makeCustomIo(kIoBufferSize, true, o.get(), nullptr, onRtpPacket);
    pMux->pb = o->pIo.get();
    if (!pMux->pb) {
        qWarning("TorreClient makeOutStream() avio_alloc_context Fail url=%s stream=%d", c->strMaskedUrl.c_str(),
                 nInIndex);
        return nullptr;
    }
    pMux->pb->max_packet_size = kRtpPacketSize;
    pMux->packet_size = kRtpPacketSize;
    // Decode time stamps are made up below and may start below zero; they must not shift pts.
    pMux->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;

    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtpflags", "skip_rtcp", 0); // the receiver gets RTP only
    av_dict_set_int(&opts, "payload_type", payloadTypeFor(in->codecpar), 0);
    r = avformat_write_header(pMux, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        qWarning("TorreClient makeOutStream() avformat_write_header Fail url=%s stream=%d codec=%s err=%s",
                 c->strMaskedUrl.c_str(), nInIndex, codec, avErrorText(r).c_str());
        return nullptr;
    }
    o->bHeaderWritten = true;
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
    // The tunnel's port, when given, stands in for the address's own (which then need not be usable).
    std::string url = st.url;
    if (st.nMode == TRC_TRANSMIT_HTTP && st.nPort > 0)
        url = trc::ReplacePort(url, st.nPort);
    c->strMaskedUrl = trc::MaskUrl(url);
    const char* masked = c->strMaskedUrl.c_str();
    c->kind = trc::ClassifyUrl(url);
    if (c->kind == trc::UrlKind::Unsupported) {
        qWarning("TorreClient TRC_Open() unsupported address url=%s", masked);
        return TRC_ERR_PROTOCOL;
    }

    const int64_t timeoutUs = int64_t(st.nTimeoutMs) * 1000;
    const AVInputFormat* inFormat = nullptr;
    AVDictionary* opts = nullptr;
    if (c->kind == trc::UrlKind::Rtsp) {
        inFormat = av_find_input_format("rtsp");
        if (!inFormat) {
            qWarning("TorreClient TRC_Open() no rtsp demuxer url=%s", masked);
            return TRC_ERR_PLUGIN;
        }
        const bool bSecure = trc::IsSecureScheme(st.url);
        const char* transport = st.nMode == TRC_TRANSMIT_UDP ? "udp"
            : st.nMode == TRC_TRANSMIT_HTTP                  ? (bSecure ? "https" : "http")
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

    AVFormatContext* pIn = avformat_alloc_context();
    if (!pIn) {
        av_dict_free(&opts);
        qWarning("TorreClient TRC_Open() avformat_alloc_context Fail url=%s", masked);
        return TRC_ERR_FAIL;
    }
    pIn->interrupt_callback.callback = interruptCallback;
    pIn->interrupt_callback.opaque = c;
    c->nDeadlineUs = av_gettime_relative() + timeoutUs;

    int r = avformat_open_input(&pIn, url.c_str(), inFormat, &opts); // frees the context on failure
    av_dict_free(&opts);
    if (r < 0) {
        const int code = mapOpenError(r, *c);
        qWarning("TorreClient TRC_Open() avformat_open_input Fail url=%s err=%s code=0x%x", masked,
                 avErrorText(r).c_str(), unsigned(code));
        return code;
    }
    c->pIn.reset(pIn);

    bool bNeedInfo = c->kind != trc::UrlKind::Rtsp;
    for (unsigned i = 0; i < pIn->nb_streams; ++i) {
        if (pIn->streams[i]->codecpar->codec_id == AV_CODEC_ID_NONE)
            bNeedInfo = true;
    }
    if (bNeedInfo) {
        pIn->max_analyze_duration = std::min<int64_t>(kMaxAnalyzeUs, timeoutUs);
        r = avformat_find_stream_info(pIn, nullptr);
        if (r < 0) {
            const bool bFatal = pastDeadline(*c) || c->bClosing;
            const int code = bFatal ? mapOpenError(r, *c) : 0;
            // Otherwise the streams found so far are carried.
            qWarning("TorreClient TRC_Open() avformat_find_stream_info Fail url=%s err=%s code=0x%x", masked,
                     avErrorText(r).c_str(), unsigned(code));
            if (bFatal)
                return code;
        }
    }

    const AVOutputFormat* rtpFormat = av_guess_format("rtp", nullptr, nullptr);
    if (!rtpFormat) {
        qWarning("TorreClient TRC_Open() no rtp muxer url=%s", masked);
        return TRC_ERR_PLUGIN;
    }
    c->streamToOut.assign(pIn->nb_streams, -1);
    for (unsigned i = 0; i < pIn->nb_streams; ++i) {
        const AVCodecParameters* par = pIn->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        auto o = makeOutStream(c, rtpFormat, int(i));
        if (!o)
            continue;
        c->streamToOut[i] = int(c->outs.size());
        // The pictures set the pace of a plain HTTP source; its audio only when there are none.
        const bool bPaceByThis = c->nPaceStream < 0
            || (par->codec_type == AVMEDIA_TYPE_VIDEO
                && pIn->streams[c->nPaceStream]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO);
        if (c->kind == trc::UrlKind::Http && bPaceByThis)
            c->nPaceStream = int(i);
        c->outs.push_back(std::move(o));
    }
    if (c->outs.empty()) {
        qWarning("TorreClient TRC_Open() no stream can be carried over RTP url=%s", masked);
        return TRC_ERR_PLUGIN;
    }

    std::vector<AVFormatContext*> muxers;
    for (auto& o : c->outs)
        muxers.push_back(o->pMux.get());
    std::vector<char> sdp(kSdpBufferSize, 0);
    r = av_sdp_create(muxers.data(), int(muxers.size()), sdp.data(), int(sdp.size()));
    if (r < 0) {
        qWarning("TorreClient TRC_Open() av_sdp_create Fail url=%s err=%s", masked, avErrorText(r).c_str());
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
    const AVRational muxTb = o->pMux->streams[0]->time_base;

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

    av_packet_rescale_ts(pkt, in->time_base, muxTb);
    // RTP stamps packets from pts alone, but the muxer refuses a decode time that does not rise or
    // that passes pts. Packets from the network carry pts only, and with B-frames pts is not in
    // sending order, so the decode time trails pts by a second and only ever rises.
    const int64_t nLead = av_rescale_q(1, AVRational{1, 1}, muxTb);
    int64_t nPts = pkt->pts + o->nShift;
    if (o->nLastDts != AV_NOPTS_VALUE && nPts <= o->nLastDts) {
        // Further back than any reordering: the source restarted its time line (an encoder restart,
        // a looped file, a shared mount sought by another viewer). The stream goes on from where it
        // was, one frame later, so the receiver keeps showing pictures instead of waiting the jump out.
        const int64_t nStep = pkt->duration > 0 ? pkt->duration : av_rescale_q(40, AVRational{1, 1000}, muxTb);
        const int64_t nBack = o->nMaxPts - nPts;
        o->nShift += o->nMaxPts + nStep - nPts;
        nPts = o->nMaxPts + nStep;
        if (!o->bJumpLogged) {
            o->bJumpLogged = true;
            qWarning("TorreClient repacketise() time line went back %lld ms, carried on url=%s stream=%d",
                     static_cast<long long>(av_rescale_q(nBack, muxTb, AVRational{1, 1000})), c->strMaskedUrl.c_str(),
                     o->nInIndex);
        }
    }
    o->nMaxPts = o->nMaxPts == AV_NOPTS_VALUE ? nPts : std::max(o->nMaxPts, nPts);
    o->nLastDts = o->nLastDts == AV_NOPTS_VALUE ? nPts - nLead : std::max(o->nLastDts + 1, nPts - nLead);
    pkt->pts = nPts;
    pkt->dts = o->nLastDts;
    pkt->duration = 0;
    pkt->stream_index = 0;
    pkt->pos = -1;
    const int r = av_write_frame(o->pMux.get(), pkt);
    if (r < 0 && !o->bWriteErrorLogged) {
        o->bWriteErrorLogged = true;
        qWarning("TorreClient repacketise() av_write_frame Fail url=%s handle=%d stream=%d err=%s",
                 c->strMaskedUrl.c_str(), c->nHandle, o->nInIndex, avErrorText(r).c_str());
    }
}

// Holds a packet of a plain HTTP source back until its time (see kMaxPaceLeadUs). False when the
// connection closes meanwhile.
class Pacer {
public:
    bool wait(Connection* c, const AVPacket* pkt)
    {
        if (pkt->stream_index != c->nPaceStream)
            return true;
        const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        if (ts == AV_NOPTS_VALUE)
            return true;
        const int64_t nTsUs = av_rescale_q(ts, c->pIn->streams[pkt->stream_index]->time_base, AV_TIME_BASE_Q);
        const int64_t now = av_gettime_relative();
        const int64_t target = m_nWallUs == AV_NOPTS_VALUE ? now : m_nWallUs + (nTsUs - m_nTsUs);
        if (m_nWallUs == AV_NOPTS_VALUE || target > now + kMaxPaceLeadUs || target < now - kMaxPaceLagUs) {
            m_nWallUs = now;
            m_nTsUs = nTsUs;
            return true;
        }
        while (!c->bClosing.load()) {
            const int64_t left = target - av_gettime_relative();
            if (left <= 0)
                return true;
            av_usleep(unsigned(std::min(left, kPaceSliceUs)));
        }
        return false;
    }

private:
    int64_t m_nWallUs = AV_NOPTS_VALUE;
    int64_t m_nTsUs = 0;
};

// An RTSP source reports its end both when the server said so (RTCP BYE) and when the connection
// broke. Only a server that is still there answers a request on the session (a server that refuses
// it or takes too long to answer counts as gone as well).
bool serverHungUp(Connection* c)
{
    c->bTimedOut = false;
    c->nDeadlineUs = av_gettime_relative() + kHangUpCheckUs;
    const int r = av_read_pause(c->pIn.get());
    if (r < 0)
        qWarning("TorreClient serverHungUp() av_read_pause Fail url=%s handle=%d err=%s", c->strMaskedUrl.c_str(),
                 c->nHandle, avErrorText(r).c_str());
    return r < 0;
}

void receiveLoop(std::shared_ptr<Session> s, std::shared_ptr<Connection> c)
{
    pthread_setname_np(pthread_self(), "torreclient-rx");
    if (c->pfnData && !c->bClosing.load()) {
        std::string sdp = c->strSdp; // callers may keep the pointer only for the call
        c->pfnData(c->nHandle, TRC_DATA_SDP, reinterpret_cast<BYTE*>(sdp.data()), int(sdp.size()), c->pDataUser);
    }

    mediakit::AvPacketPtr pkt = mediakit::makePacket();
    const int64_t silenceUs = int64_t(c->nTimeoutMs) * 1000;
    Pacer pacer;
    int nMsg = 0;
    std::string text;
    while (pkt && !c->bClosing.load()) {
        c->nDeadlineUs = av_gettime_relative() + silenceUs;
        const int r = av_read_frame(c->pIn.get(), pkt.get());
        if (r == AVERROR(EAGAIN)) {
            av_usleep(10000);
            continue;
        }
        if (r < 0) {
            if (c->bClosing.load())
                break;
            qWarning("TorreClient receiveLoop() av_read_frame ended url=%s handle=%d err=%s", c->strMaskedUrl.c_str(),
                     c->nHandle, avErrorText(r).c_str());
            const bool bSilent = pastDeadline(*c); // before the hang-up check sets a deadline of its own
            if (r == AVERROR_EOF && (c->kind == trc::UrlKind::Http || !serverHungUp(c.get()))) {
                nMsg = TRC_MSG_STREAM_END;
                text = "Stream ended.";
            } else {
                nMsg = TRC_MSG_CONNECTION_LOST;
                text = bSilent         ? "No data within " + std::to_string(c->nTimeoutMs) + " ms."
                    : r == AVERROR_EOF ? std::string("Connection lost: the server closed the connection.")
                                       : "Connection lost: " + avErrorText(r);
            }
            break;
        }
        if (c->nPaceStream >= 0 && !pacer.wait(c.get(), pkt.get()))
            break;
        repacketise(c.get(), pkt.get());
        av_packet_unref(pkt.get());
    }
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
    if (!szUrl || !*szUrl) {
        qWarning("TorreClient TRC_Create() Fail: no address");
        return -1;
    }
    if (strnlen(szUrl, kMaxUrlLength + 1) > size_t(kMaxUrlLength)) {
        qWarning("TorreClient TRC_Create() Fail: address longer than %d bytes", kMaxUrlLength);
        return -1;
    }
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
    if (!s) {
        qWarning("TorreClient TRC_SetMsgCallBack() Fail: no handle %d", lHandle);
        return -1;
    }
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
