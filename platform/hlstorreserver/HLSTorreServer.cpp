#include "HLSTorreServer.h"

#include "AvLog.h"
#include "HlsHttpServer.h"
#include "HlsTimeline.h"
#include "LibavPtr.h"
#include "MediaHeader.h"
#include "Rtp.h"

#include <QDebug>

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace mediakit;
using hls::CHlsTimeline;
using hls::HttpReply;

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

// A picture waiting in the open segment: decode times are given once the segment is complete.
struct PendingFrame {
    std::vector<uint8_t> data;
    int64_t nPts = 0;
    bool bKey = false;
};

// Each field says who may touch it: the HLS_TRS_ control calls (which the publisher makes one at a
// time), the input (HLS_TRS_InputData, on the publisher's transform thread) and the HTTP thread.
struct Publication {
    // Set before the publication is listed in g_pubs, then read-only.
    int nId = -1;
    std::string name; // "<base>.m3u8"
    std::string base;
    std::atomic<bool> bStarted{false}; // set under g_mutex, so a name lookup sees it with the list
    bool bHaveParam = false;           // control calls only
    // Set under mutex; read by the control calls and by the input under mutex.
    HLS_TRS_MsgCallBack pfnMsg = nullptr;
    void* pMsgUser = nullptr;

    // Guards what the input builds; held while a segment is muxed, never by the HTTP thread.
    std::mutex mutex;
    AVCodecID codecId = AV_CODEC_ID_H264; // from the publication's media header
    CRtpDepacketizer depay{RtpCodec::H264};
    CHlsTimeline timeline;
    AvIoPtr io; // what mux writes through, so declared (and freed) after it
    AvOutputPtr mux{nullptr, AvOutputDeleter{false}};
    std::string current; // the muxer's output for the segment being written
    std::vector<PendingFrame> pending;
    size_t nPendingBytes = 0;
    bool bOverflow = false;
    // A live stream's failed writes: the first is logged, the rest counted until one succeeds.
    AvFailureRun writeFailures{"HLSTorreServer CloseSegment()", "av_write_frame", ""};
    int64_t nSegmentStart = 0;
    bool bSegmentOpen = false;
    int64_t nNextSeq = 0;

    // Guards what the HTTP thread reads: the finished segments and the playlist that lists them.
    std::mutex listMutex;
    std::deque<Segment> segments;
    std::shared_ptr<const std::string> playlist; // null until the first segment
};

// Under g_mutex while it is g_server; the stop takes it out under the lock and then owns it alone.
struct Server {
    hls::CHttpServer http;
    bool bStarted = false;
};

std::mutex g_mutex; // guards g_server and g_pubs
std::unique_ptr<Server> g_server;
std::map<int, std::shared_ptr<Publication>> g_pubs;
int g_nNextId = 0; // under g_mutex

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

void CloseMuxer(Publication* pub)
{
    pub->mux.reset();
    pub->io.reset();
    pub->writeFailures.end();
}

// Opens the publication's muxer; on failure none is left, so the next key picture tries again.
bool OpenMuxer(Publication* pub)
{
    AVFormatContext* ctx = nullptr;
    int r = avformat_alloc_output_context2(&ctx, nullptr, "mpegts", nullptr);
    pub->mux.reset(ctx);
    if (r < 0 || !ctx) {
        LogAvFailure("HLSTorreServer OpenMuxer()", "avformat_alloc_output_context2", pub->name, r);
        CloseMuxer(pub);
        return false;
    }
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (!st) {
        LogAvFailure("HLSTorreServer OpenMuxer()", "avformat_new_stream", pub->name, AVERROR(ENOMEM));
        CloseMuxer(pub);
        return false;
    }
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = pub->codecId;
    st->time_base = AVRational{1, int(kClock)};
    pub->io = makeCustomIo(kIoBufferSize, true, pub, nullptr, WriteSegmentBytes);
    ctx->pb = pub->io.get();
    if (!ctx->pb) {
        LogAvFailure("HLSTorreServer OpenMuxer()", "avio_alloc_context", pub->name, AVERROR(ENOMEM));
        CloseMuxer(pub);
        return false;
    }
    r = avformat_write_header(ctx, nullptr);
    if (r < 0) {
        LogAvFailure("HLSTorreServer OpenMuxer()", "avformat_write_header", pub->name, r);
        CloseMuxer(pub);
        return false;
    }
    return true;
}

// The list a player reads: the last few segments, from the oldest listed on.
std::shared_ptr<const std::string> MakePlaylist(const Publication& pub, const std::deque<Segment>& segments)
{
    const size_t first = segments.size() > kPlaylistSegments ? segments.size() - kPlaylistSegments : 0;
    double maxDur = 1;
    for (size_t i = first; i < segments.size(); ++i)
        maxDur = std::max(maxDur, segments[i].dDurationS);
    std::string s = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(int(std::ceil(maxDur)))
        + "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(segments[first].nSeq) + "\n";
    char line[64];
    for (size_t i = first; i < segments.size(); ++i) {
        snprintf(line, sizeof(line), "#EXTINF:%.3f,\n", segments[i].dDurationS);
        s += line;
        s += pub.base + "/" + std::to_string(segments[i].nSeq) + ".ts\n";
    }
    return std::make_shared<const std::string>(std::move(s));
}

// Muxes the open segment's pictures, now that all are known, and lists the segment; nEnd is the
// presentation time of the key picture that begins the next one.
void CloseSegment(Publication* pub, int64_t nEnd)
{
    if (!pub->bSegmentOpen)
        return;
    std::vector<int64_t> pts(pub->pending.size());
    for (size_t i = 0; i < pts.size(); ++i)
        pts[i] = pub->pending[i].nPts;
    const std::vector<int64_t> dts = pub->timeline.Decode(&pts);
    for (size_t i = 0; i < pts.size() && !pub->bOverflow; ++i) {
        const PendingFrame& f = pub->pending[i];
        AvPacketPtr pkt = makePacket();
        if (!pkt || av_new_packet(pkt.get(), int(f.data.size())) < 0)
            continue;
        memcpy(pkt->data, f.data.data(), f.data.size());
        pkt->pts = pts[i];
        pkt->dts = dts[i];
        pkt->stream_index = 0;
        if (f.bKey)
            pkt->flags |= AV_PKT_FLAG_KEY;
        const int r = av_write_frame(pub->mux.get(), pkt.get());
        if (r < 0)
            pub->writeFailures.fail(r);
        else
            pub->writeFailures.end();
    }
    const int r = av_write_frame(pub->mux.get(), nullptr);
    if (r < 0)
        pub->writeFailures.fail(r);
    avio_flush(pub->mux->pb);
    if (!pub->bOverflow && !pub->current.empty()) {
        Segment s;
        s.nSeq = pub->nNextSeq++;
        s.dDurationS = double(std::max<int64_t>(nEnd - pub->nSegmentStart, 1)) / kClock;
        s.data = std::make_shared<const std::string>(std::move(pub->current));
        std::lock_guard<std::mutex> lk(pub->listMutex);
        pub->segments.push_back(std::move(s));
        while (pub->segments.size() > kKeptSegments)
            pub->segments.pop_front();
        pub->playlist = MakePlaylist(*pub, pub->segments);
    }
    pub->current.clear();
    pub->pending.clear();
    pub->nPendingBytes = 0;
    pub->bOverflow = false;
    pub->bSegmentOpen = false;
    // The next segment begins with its own PAT and PMT, so it plays on its own.
    av_opt_set(pub->mux->priv_data, "mpegts_flags", "resend_headers", 0);
}

void OnFrame(Publication* pub, RtpFrame& f)
{
    const int64_t pts = pub->timeline.Present(f.timestamp, f.keyFrame);
    if (!pub->mux) {
        if (!f.keyFrame || !OpenMuxer(pub))
            return; // a segment must start at a key frame
    }
    if (f.keyFrame && pub->bSegmentOpen && pts - pub->nSegmentStart >= kTargetSegment90k)
        CloseSegment(pub, pts);
    if (!pub->bSegmentOpen) {
        if (!f.keyFrame)
            return;
        pub->bSegmentOpen = true;
        pub->nSegmentStart = pts;
    }
    if (pub->bOverflow || pub->nPendingBytes + f.data.size() > kMaxSegmentBytes) {
        pub->bOverflow = true; // a stream without key frames: the segment is dropped, not grown
        pub->pending.clear();
        pub->nPendingBytes = 0;
        return;
    }
    pub->nPendingBytes += f.data.size();
    pub->pending.push_back(PendingFrame{std::move(f.data), pts, f.keyFrame});
}

void Message(const Publication& pub, const char* text)
{
    if (pub.pfnMsg)
        pub.pfnMsg(pub.nId, text, pub.pMsgUser);
}

bool IsDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Answers a request path from memory: "/<name>.m3u8" or "/<base>/<sequence>.ts" of a started
// publication; anything else is 404.
HttpReply Serve(const std::string& path)
{
    HttpReply reply; // 404, not cached
    if (path.size() < 2 || path[0] != '/')
        return reply;
    const std::string rest = path.substr(1);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        if (!ValidName(rest))
            return reply;
        auto pub = FindPubByName(rest, false);
        if (!pub)
            return reply;
        std::lock_guard<std::mutex> lk(pub->listMutex);
        if (!pub->playlist)
            return reply;
        reply.body = pub->playlist;
        reply.nStatus = 200;
        reply.szContentType = "application/vnd.apple.mpegurl";
        reply.szCacheControl = "public, max-age=1"; // short-lived: the list changes with every segment
        return reply;
    }
    const std::string base = rest.substr(0, slash), file = rest.substr(slash + 1);
    if (file.size() < 4 || file.size() > 21 || file.compare(file.size() - 3, 3, ".ts") != 0
        || !IsDigits(file.substr(0, file.size() - 3)) || !ValidName(base + ".m3u8"))
        return reply;
    auto pub = FindPubByName(base, true);
    if (!pub)
        return reply;
    const int64_t seq = std::stoll(file.substr(0, file.size() - 3));
    std::lock_guard<std::mutex> lk(pub->listMutex);
    for (const Segment& s : pub->segments) {
        if (s.nSeq == seq)
            reply.body = s.data;
    }
    if (reply.body) {
        reply.nStatus = 200;
        reply.szContentType = "video/mp2t";
        reply.szCacheControl = "public, max-age=31536000, immutable"; // a segment never changes once listed
    }
    return reply;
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
    if (!s->http.Bind(nPort)) {
        qWarning("HLSTorreServer HLS_TRS_Create() bind Fail port=%d", nPort);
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
    if (!g_server->http.Start(hls::HttpLimits{}, &Serve))
        return HLS_TRS_ERR_NETWORK;
    g_server->bStarted = true;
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
    s->http.Stop();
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
    return g_server ? g_server->http.Port() : 0;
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
    pub->writeFailures.setWhat(name);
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
    for (RtpFrame& f : frames) {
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
    pub->pending.clear();
    pub->nPendingBytes = 0;
    pub->current.clear();
    pub->bOverflow = false;
    pub->bSegmentOpen = false;
    {
        std::lock_guard<std::mutex> lkList(pub->listMutex);
        pub->segments.clear();
        pub->playlist.reset();
    }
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
