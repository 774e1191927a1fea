#include "HLSTorreServer.h"

#include "AvLog.h"
#include "LibavPtr.h"
#include "MediaHeader.h"
#include "Rtp.h"

#include <httplib.h>

#include <QDebug>

extern "C" {
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace mediakit;

namespace {

constexpr int64_t kClock = 90000;
constexpr int64_t kTargetSegment90k = 2 * kClock; // a segment is cut at the first key frame after 2 s
constexpr size_t kPlaylistSegments = 6;
constexpr size_t kKeptSegments = 10; // a few more than listed, for viewers still fetching older ones
constexpr size_t kMaxSegmentBytes = 64u << 20;
constexpr int kIoBufferSize = 64 * 1024;

struct Segment {
    int64_t nSeq = 0;
    double dDurationS = 0;
    std::shared_ptr<const std::string> data;
};

struct Publication {
    int nId = -1;
    std::string name; // "<base>.m3u8"
    std::string base;
    bool bStarted = false;
    bool bHaveParam = false;
    HLS_TRS_MsgCallBack pfnMsg = nullptr;
    void* pMsgUser = nullptr;

    std::mutex mutex; // guards everything below; input and HTTP threads meet here
    std::deque<Segment> segments;
    int64_t nNextSeq = 0;

    AVCodecID codecId = AV_CODEC_ID_H264; // from the publication's media header
    CRtpDepacketizer depay{RtpCodec::H264};
    bool bHaveTs = false;
    uint32_t nLastRtp = 0;
    int64_t nLastOut = 0; // last output time stamp, 90 kHz; the line never goes back
    int64_t nLastDur = 3600;
    AvOutputPtr mux{nullptr, AvOutputDeleter{false}};
    std::string current;
    bool bOverflow = false;
    int64_t nSegmentStart = 0;
    bool bSegmentOpen = false;
};

struct Server {
    int nPort = 0;
    httplib::Server http;
    std::thread thread;
    bool bStarted = false;
};

std::mutex g_mutex; // guards g_server and g_pubs
std::unique_ptr<Server> g_server;
std::map<int, std::shared_ptr<Publication>> g_pubs;
int g_nNextId = 0;

std::shared_ptr<Publication> FindPub(int nId)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_pubs.find(nId);
    return it == g_pubs.end() ? nullptr : it->second;
}

std::shared_ptr<Publication> FindPubByName(const std::string& name, bool bBase)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    for (auto& kv : g_pubs) {
        if (kv.second->bStarted && (bBase ? kv.second->base : kv.second->name) == name)
            return kv.second;
    }
    return nullptr;
}

bool ValidName(const std::string& name)
{
    if (name.size() < 6 || name.size() > 128 || name.compare(name.size() - 5, 5, ".m3u8") != 0)
        return false;
    for (char c : name) {
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            return false;
    }
    return name.find("..") == std::string::npos;
}

int WriteSegmentBytes(void* opaque, uint8_t* buf, int size)
{
    auto* pub = static_cast<Publication*>(opaque);
    if (pub->current.size() + size_t(size) > kMaxSegmentBytes) {
        pub->bOverflow = true; // a stream without key frames: the segment is dropped, not grown
        return size;
    }
    pub->current.append(reinterpret_cast<const char*>(buf), size_t(size));
    return size;
}

bool OpenMuxer(Publication* pub)
{
    AVFormatContext* ctx = nullptr;
    int r = avformat_alloc_output_context2(&ctx, nullptr, "mpegts", nullptr);
    pub->mux.reset(ctx);
    if (r < 0 || !ctx) {
        LogAvFailure("HLSTorreServer OpenMuxer()", "avformat_alloc_output_context2", pub->name, r);
        return false;
    }
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (!st)
        return false;
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = pub->codecId;
    st->time_base = AVRational{1, int(kClock)};
    auto* buf = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    ctx->pb = buf ? avio_alloc_context(buf, kIoBufferSize, 1, pub, nullptr, WriteSegmentBytes, nullptr) : nullptr;
    if (!ctx->pb) {
        av_free(buf);
        return false;
    }
    r = avformat_write_header(ctx, nullptr);
    if (r < 0) {
        LogAvFailure("HLSTorreServer OpenMuxer()", "avformat_write_header", pub->name, r);
        return false;
    }
    return true;
}

void CloseMuxer(Publication* pub)
{
    if (!pub->mux)
        return;
    AVIOContext* pb = pub->mux->pb;
    pub->mux.reset();
    if (pb) {
        av_freep(&pb->buffer);
        avio_context_free(&pb);
    }
}

void CloseSegment(Publication* pub, int64_t nEnd)
{
    if (!pub->bSegmentOpen)
        return;
    av_write_frame(pub->mux.get(), nullptr);
    avio_flush(pub->mux->pb);
    if (!pub->bOverflow && !pub->current.empty()) {
        Segment s;
        s.nSeq = pub->nNextSeq++;
        s.dDurationS = double(std::max<int64_t>(nEnd - pub->nSegmentStart, 1)) / kClock;
        s.data = std::make_shared<const std::string>(std::move(pub->current));
        pub->segments.push_back(std::move(s));
        while (pub->segments.size() > kKeptSegments)
            pub->segments.pop_front();
    }
    pub->current.clear();
    pub->bOverflow = false;
    pub->bSegmentOpen = false;
    // The next segment begins with its own PAT and PMT, so it plays on its own.
    av_opt_set(pub->mux->priv_data, "mpegts_flags", "resend_headers", 0);
}

// Continues the time line across a source's restart: a step back or a jump of more than ten seconds
// follows on one frame after the last output.
int64_t NextTimestamp(Publication* pub, uint32_t rtp)
{
    int64_t out;
    if (!pub->bHaveTs) {
        out = 0;
    } else {
        const int64_t d = int32_t(rtp - pub->nLastRtp);
        out = (d <= 0 || d > 10 * kClock) ? pub->nLastOut + pub->nLastDur : pub->nLastOut + d;
        if (d > 0 && d < kClock)
            pub->nLastDur = d;
    }
    pub->bHaveTs = true;
    pub->nLastRtp = rtp;
    pub->nLastOut = out;
    return out;
}

void OnFrame(Publication* pub, const RtpFrame& f)
{
    const int64_t ts = NextTimestamp(pub, f.timestamp);
    if (!pub->mux) {
        if (!f.keyFrame || !OpenMuxer(pub))
            return; // a segment must start at a key frame
    }
    if (f.keyFrame && pub->bSegmentOpen && ts - pub->nSegmentStart >= kTargetSegment90k)
        CloseSegment(pub, ts);
    if (!pub->bSegmentOpen) {
        if (!f.keyFrame)
            return;
        pub->bSegmentOpen = true;
        pub->nSegmentStart = ts;
    }
    AvPacketPtr pkt = makePacket();
    if (!pkt || av_new_packet(pkt.get(), int(f.data.size())) < 0)
        return;
    memcpy(pkt->data, f.data.data(), f.data.size());
    pkt->pts = pkt->dts = ts;
    pkt->stream_index = 0;
    if (f.keyFrame)
        pkt->flags |= AV_PKT_FLAG_KEY;
    const int r = av_write_frame(pub->mux.get(), pkt.get());
    if (r < 0)
        LogAvFailure("HLSTorreServer OnFrame()", "av_write_frame", pub->name, r);
}

std::string Playlist(Publication* pub)
{
    std::lock_guard<std::mutex> lk(pub->mutex);
    if (pub->segments.empty())
        return std::string();
    const size_t first = pub->segments.size() > kPlaylistSegments ? pub->segments.size() - kPlaylistSegments : 0;
    double maxDur = 1;
    for (size_t i = first; i < pub->segments.size(); ++i)
        maxDur = std::max(maxDur, pub->segments[i].dDurationS);
    std::string s = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(int(std::ceil(maxDur)))
        + "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(pub->segments[first].nSeq) + "\n";
    char line[64];
    for (size_t i = first; i < pub->segments.size(); ++i) {
        snprintf(line, sizeof(line), "#EXTINF:%.3f,\n", pub->segments[i].dDurationS);
        s += line;
        s += pub->base + "/" + std::to_string(pub->segments[i].nSeq) + ".ts\n";
    }
    return s;
}

void Message(const Publication& pub, const char* text)
{
    if (pub.pfnMsg)
        pub.pfnMsg(pub.nId, text, pub.pMsgUser);
}

void InstallRoutes(httplib::Server& http)
{
    http.Get(R"(/([A-Za-z0-9_.-]+\.m3u8))", [](const httplib::Request& req, httplib::Response& res) {
        auto pub = FindPubByName(req.matches[1], false);
        const std::string text = pub ? Playlist(pub.get()) : std::string();
        if (text.empty()) {
            res.status = 404;
            res.set_header("Cache-Control", "no-cache");
            return;
        }
        // Short-lived: the list changes with every segment.
        res.set_header("Cache-Control", "public, max-age=1");
        res.set_content(text, "application/vnd.apple.mpegurl");
    });
    http.Get(R"(/([A-Za-z0-9_.-]+)/([0-9]{1,18})\.ts)", [](const httplib::Request& req, httplib::Response& res) {
        auto pub = FindPubByName(req.matches[1], true);
        std::shared_ptr<const std::string> data;
        if (pub) {
            const int64_t seq = std::stoll(req.matches[2]);
            std::lock_guard<std::mutex> lk(pub->mutex);
            for (const Segment& s : pub->segments) {
                if (s.nSeq == seq)
                    data = s.data;
            }
        }
        if (!data) {
            res.status = 404;
            res.set_header("Cache-Control", "no-cache");
            return;
        }
        // A segment never changes once listed.
        res.set_header("Cache-Control", "public, max-age=31536000, immutable");
        res.set_content(*data, "video/mp2t");
    });
}

// The video codec the publication's media header names: H.264 (also without a header) or MPEG-4.
bool VideoOf(const STPUBLISHINFO& info, Publication* pub)
{
    STMEDIAHEADER h;
    if (!info.pHeader || !ReadMediaHeader(info.pHeader, info.nHeaderLen, &h) || h.wVideoCodec == MK_VCODEC_H264)
        return true;
    if (h.wVideoCodec != MK_VCODEC_MPEG4)
        return false;
    pub->codecId = AV_CODEC_ID_MPEG4;
    pub->depay = CRtpDepacketizer(RtpCodec::MPEG4);
    return true;
}

} // namespace

int HLS_TRS_Create(int, int nPort)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    if (g_server)
        return HLS_TRS_ERR_STATE;
    if (nPort <= 0 || nPort > 65535)
        return HLS_TRS_ERR_PARAM;
    auto s = std::make_unique<Server>();
    s->nPort = nPort;
    InstallRoutes(s->http);
    if (!s->http.bind_to_port("0.0.0.0", nPort)) {
        qDebug("HLSTorreServer HLS_TRS_Create() bind Fail port=%d", nPort);
        return HLS_TRS_ERR_NETWORK;
    }
    g_server = std::move(s);
    return HLS_TRS_OK;
}

int HLS_TRS_Start(int)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!g_server || g_server->bStarted)
        return HLS_TRS_ERR_STATE;
    Server* s = g_server.get();
    s->thread = std::thread([s] { s->http.listen_after_bind(); });
    s->bStarted = true;
    return HLS_TRS_OK;
}

int HLS_TRS_Stop(void)
{
    std::unique_ptr<Server> s;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        if (!g_server)
            return HLS_TRS_ERR_STATE;
        s = std::move(g_server);
        g_pubs.clear();
    }
    s->http.stop();
    if (s->thread.joinable())
        s->thread.join();
    return HLS_TRS_OK;
}

int HLS_TRS_Destory(void)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_server ? HLS_TRS_ERR_STATE : HLS_TRS_OK;
}

int HLS_TRS_GetPort(void)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_server ? g_server->nPort : 0;
}

int HLS_TRS_CreatePublish(const STPUBLISHINFO* pInfo)
{
    if (!pInfo || !pInfo->pName || pInfo->nNameLen == 0)
        return HLS_TRS_ERR_PARAM;
    const std::string name(pInfo->pName, strnlen(pInfo->pName, pInfo->nNameLen));
    if (!ValidName(name))
        return HLS_TRS_ERR_PARAM;
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!g_server)
        return HLS_TRS_ERR_STATE;
    for (const auto& kv : g_pubs) {
        if (kv.second->name == name)
            return HLS_TRS_ERR_EXISTS;
    }
    auto pub = std::make_shared<Publication>();
    if (!VideoOf(*pInfo, pub.get()))
        return HLS_TRS_ERR_PARAM;
    pub->nId = g_nNextId++;
    pub->name = name;
    pub->base = name.substr(0, name.size() - 5);
    g_pubs[pub->nId] = pub;
    return pub->nId;
}

int HLS_TRS_SetMsgCallBack(int nPublishId, HLS_TRS_MsgCallBack pfn, void* pUser)
{
    auto pub = FindPub(nPublishId);
    if (!pub)
        return HLS_TRS_ERR_PARAM;
    std::lock_guard<std::mutex> lk(pub->mutex);
    pub->pfnMsg = pfn;
    pub->pMsgUser = pUser;
    return HLS_TRS_OK;
}

int HLS_TRS_SetPublishParam(int nPublishId, int nParamType, const void* pParam, int nParamLen)
{
    auto pub = FindPub(nPublishId);
    if (!pub || nParamType != 0 || !pParam || nParamLen != int(sizeof(STHLSPUBPARAM)))
        return HLS_TRS_ERR_PARAM;
    pub->bHaveParam = true;
    return HLS_TRS_OK;
}

int HLS_TRS_StartPublish(int nPublishId)
{
    auto pub = FindPub(nPublishId);
    if (!pub)
        return HLS_TRS_ERR_PARAM;
    std::lock_guard<std::mutex> lk(g_mutex);
    if (pub->bStarted || !pub->bHaveParam)
        return HLS_TRS_ERR_STATE;
    pub->bStarted = true;
    Message(*pub, "publication started");
    return HLS_TRS_OK;
}

int HLS_TRS_InputData(int nPublishId, int, const uint8_t* pData, int nLen)
{
    if (!pData || nLen < 12)
        return HLS_TRS_ERR_PARAM;
    auto pub = FindPub(nPublishId);
    if (!pub)
        return HLS_TRS_ERR_PARAM;
    RtpHeader h;
    if (!ParseRtpPacket(pData, size_t(nLen), &h) || h.payloadType < 96)
        return HLS_TRS_OK; // audio and anything else: video only
    std::lock_guard<std::mutex> lk(pub->mutex);
    if (!pub->bStarted)
        return HLS_TRS_OK;
    std::vector<RtpFrame> frames;
    pub->depay.Push(pData, size_t(nLen), &frames);
    for (const RtpFrame& f : frames) {
        if (!f.damaged)
            OnFrame(pub.get(), f);
    }
    return HLS_TRS_OK;
}

int HLS_TRS_StopPublish(int nPublishId)
{
    auto pub = FindPub(nPublishId);
    if (!pub)
        return HLS_TRS_ERR_PARAM;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        pub->bStarted = false;
    }
    std::lock_guard<std::mutex> lk(pub->mutex);
    CloseMuxer(pub.get());
    pub->segments.clear();
    Message(*pub, "publication stopped");
    return HLS_TRS_OK;
}

int HLS_TRS_DestoryPublish(int nPublishId)
{
    std::shared_ptr<Publication> pub;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        auto it = g_pubs.find(nPublishId);
        if (it == g_pubs.end())
            return HLS_TRS_ERR_PARAM;
        pub = it->second;
        g_pubs.erase(it);
    }
    std::lock_guard<std::mutex> lk(pub->mutex);
    CloseMuxer(pub.get());
    return HLS_TRS_OK;
}
