// GStreamer headers use the word "signals": this file is compiled with QT_NO_KEYWORDS.
#include "TorreServer.h"

#include "GstRef.h"
#include "ParamSets.h"
#include "StreamTime.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <QDebug>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using trs::AddRef;
using trs::GRef;

namespace {

constexpr guint64 kAppSrcMaxBytes = 2u << 20;

// Stamps the packets of one RTP stream from their own time stamps. The presentation time is the
// anchor plus the packet's media time, so a client sees the source's frame spacing, and the order of
// B-frames, however unevenly a busy machine delivers the packets. The decode time is the arrival:
// the sinks sync on it, so they never hold a packet back. (Presentation may then come before
// decoding, by the reordering of the first B-frames: nothing downstream minds, and moving the
// anchor for it would put two pictures at one time.) A time stamp that jumps (more than a second
// back or ten seconds ahead), or a presentation that has drifted more than a second from the
// arrivals, places the stream anew from the arrival.
class CRtpStamper {
public:
    struct Times {
        GstClockTime pts, dts;
    };
    void Reset()
    {
        m_unwrap.Reset();
        m_join.Reset();
    }
    Times Stamp(uint32_t nRtp, uint32_t nClockRate, GstClockTime nArrival)
    {
        const int64_t nRate = nClockRate ? nClockRate : 90000;
        if (nRate != m_nRate) {
            m_nRate = nRate;
            m_join = mediakit::TimelineJoin(Rule(nRate));
        }
        const int64_t nIn = m_unwrap.Next(nRtp);
        const int64_t nDrift = m_nAnchorNs + ToNs(m_join.Continued(nIn) - m_nAnchorOut) - int64_t(nArrival);
        if (nDrift < -int64_t(GST_SECOND) || nDrift > int64_t(GST_SECOND))
            m_join.NewPass();
        const int64_t nOut = m_join.Next(nIn);
        if (m_join.NewPassBegun()) {
            m_nAnchorOut = nOut;
            m_nAnchorNs = int64_t(nArrival);
            return {nArrival, nArrival};
        }
        return {GstClockTime(std::max<int64_t>(m_nAnchorNs + ToNs(nOut - m_nAnchorOut), 0)), nArrival};
    }

private:
    static mediakit::TimelineRule Rule(int64_t nRate)
    {
        mediakit::TimelineRule rule;
        rule.nClockRate = nRate;
        rule.nMaxBack = nRate;
        rule.nMaxAhead = 10 * nRate;
        return rule;
    }
    int64_t ToNs(int64_t nTicks) const
    {
        const guint64 n = gst_util_uint64_scale_int(guint64(nTicks >= 0 ? nTicks : -nTicks), GST_SECOND, int(m_nRate));
        return nTicks >= 0 ? int64_t(n) : -int64_t(n);
    }

    int64_t m_nRate = 0;
    mediakit::RtpTimeUnwrap m_unwrap;
    mediakit::TimelineJoin m_join;
    int64_t m_nAnchorOut = 0; // the stream's time at the anchor, in its clock
    int64_t m_nAnchorNs = 0;  // running time of the anchor
};

// True when an RTP payload of H.264 (RFC 6184) holds, or begins, an IDR slice.
bool StartsIdr(const uint8_t* p, size_t n)
{
    if (n < 1)
        return false;
    const int type = p[0] & 0x1F;
    if (type == 5)
        return true;
    if (type == 28 || type == 29) // FU-A/B: the start fragment names the NAL unit
        return n >= 2 && (p[1] & 0x80) && (p[1] & 0x1F) == 5;
    if (type == 24) { // STAP-A: 16-bit sizes before each NAL unit
        for (size_t i = 1; i + 2 < n;) {
            const size_t len = size_t(p[i]) << 8 | p[i + 1];
            if (len > 0 && i + 2 + len <= n && (p[i + 2] & 0x1F) == 5)
                return true;
            i += 2 + len;
        }
    }
    return false;
}

// One client's pipeline (every client has its own, so each can start at a key picture). Made on the
// client's thread (media-configure); once in its publication's list, every field is under that
// publication's srcMutex; EndSessions and the unprepared callback take a viewer out of the list
// and then own it alone.
struct Viewer {
    GRef<GstRTSPMedia> pMedia; // given back last, after its sources
    GRef<GstElement> pVideoSrc;
    GRef<GstElement> pAudioSrc;
    CRtpStamper videoStamper, audioStamper;
    bool bKeyed = false; // the first key picture has gone to this client; everything follows it

    // Gives the references back now, where the caller holds no lock.
    void Release()
    {
        pVideoSrc.reset();
        pAudioSrc.reset();
        pMedia.reset();
    }
};

// The control fields (to pFactory) are written by the TRS_ calls, which the publisher makes one at a
// time; after TRS_StartPublish only bStarted and pFactory change, and only by those calls. The
// server's client threads read the others (caps, message callback) without a lock once mounted:
// mounting hands them over through GStreamer's own locks, and they no longer change.
struct Publication {
    int nId = -1;
    std::string path;
    bool bStarted = false;
    bool bHaveParam = false;
    STRTSPPUBPARAM param{};
    std::vector<uint8_t> config;
    TRS_MsgCallBack pfnMsg = nullptr;
    void* pMsgUser = nullptr;
    GRef<GstRTSPMediaFactory> pFactory; // while mounted

    // Guards the viewers and the picture being received; packets come from any thread, viewers
    // come and go on the server's client threads.
    std::mutex srcMutex;
    std::vector<std::unique_ptr<Viewer>> viewers;
    bool bEnded = false; // unmounted: no viewer is taken any more
    // The video packets of the picture being received, so a viewer that waits for a key picture
    // gets all of it, parameter sets first, when its IDR slice shows.
    std::vector<std::vector<uint8_t>> picture;
    size_t nPictureBytes = 0;
    bool bPictureKey = false;
    bool bHaveLast = false, bLastMarker = false;
    uint32_t nLastTs = 0;
};

// A picture larger than this is not kept for waiting viewers; they start at a later key picture.
constexpr size_t kMaxPictureBytes = 8u << 20;

// Every field under g_mutex while the server is g_server; TRS_Stop takes it out under the lock and
// then owns it alone. The loop thread touches none of it: it runs the context it was given.
struct Server {
    int nPort = 0;
    GRef<GMainContext> pContext;
    GRef<GMainLoop> pLoop;
    GRef<GstRTSPServer> pServer;
    GRef<GSource> pSource;
    std::thread loopThread;
    bool bStarted = false;
};

std::mutex g_mutex; // guards g_server and g_pubs (not the viewers inside a publication)
std::unique_ptr<Server> g_server;
std::map<int, std::shared_ptr<Publication>> g_pubs;
int g_nNextId = 0; // under g_mutex

// Clients get a thread each, up to this many; beyond it they share. A client waits on its own
// thread while its pipeline starts (until the next key picture), so one publication's clients
// never hold up another's.
constexpr int kClientThreads = 256;

std::shared_ptr<Publication> FindPub(int nId)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_pubs.find(nId);
    return it == g_pubs.end() ? nullptr : it->second;
}

// "rtsp://host:port/vod/name" and "/vod/name" both mount at "/vod/name".
std::string PathOf(const std::string& name)
{
    std::string path = name;
    const size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        const size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    if (path.empty() || path[0] != '/')
        path.insert(path.begin(), '/');
    const size_t q = path.find_first_of("?#");
    if (q != std::string::npos)
        path.resize(q);
    return path;
}

bool ValidPath(const std::string& path)
{
    if (path.size() < 2 || path.find("..") != std::string::npos)
        return false;
    for (char c : path) {
        if (!g_ascii_isalnum(c) && c != '/' && c != '_' && c != '-' && c != '.')
            return false;
    }
    return true;
}

GRef<GstCaps> VideoCaps(const Publication& pub)
{
    std::string sprop;
    for (const auto& nal : mediakit::SplitAnnexB(pub.config.data(), pub.config.size())) {
        if (nal.second == 0)
            continue;
        if (!sprop.empty())
            sprop += ',';
        sprop += mediakit::Base64Encode(nal.first, nal.second);
    }
    GRef<GstCaps> caps(gst_caps_new_simple(
        "application/x-rtp", "media", G_TYPE_STRING, "video", "clock-rate", G_TYPE_INT,
        int(pub.param.nVideoClockRate ? pub.param.nVideoClockRate : 90000), "encoding-name", G_TYPE_STRING, "H264",
        "payload", G_TYPE_INT, int(pub.param.nVideoPayloadType), "packetization-mode", G_TYPE_STRING, "1", nullptr));
    if (!sprop.empty())
        gst_caps_set_simple(caps.get(), "sprop-parameter-sets", G_TYPE_STRING, sprop.c_str(), nullptr);
    return caps;
}

GRef<GstCaps> AudioCaps(const Publication& pub)
{
    const bool bAlaw = pub.param.nAudioCodec == 28945;
    return GRef<GstCaps>(gst_caps_new_simple(
        "application/x-rtp", "media", G_TYPE_STRING, "audio", "clock-rate", G_TYPE_INT,
        int(pub.param.nAudioClockRate ? pub.param.nAudioClockRate : 8000), "encoding-name", G_TYPE_STRING,
        bAlaw ? "PCMA" : "PCMU", "payload", G_TYPE_INT, int(pub.param.nAudioPayloadType), nullptr));
}

bool HasAudio(const Publication& pub)
{
    return pub.param.nAudioCodec == 28944 || pub.param.nAudioCodec == 28945;
}

void SetupSource(GstElement* src, const GRef<GstCaps>& caps)
{
    // Time stamps are set in Push, not by the source itself (see there).
    g_object_set(src, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "max-bytes", kAppSrcMaxBytes,
                 "block", FALSE, "leaky-type", GST_APP_LEAKY_TYPE_DOWNSTREAM, "caps", caps.get(), nullptr);
}

// The running time of a source that plays, or GST_CLOCK_TIME_NONE.
// The source's own push-time stamping (do-timestamp) races the media going to PLAYING: the
// pipeline hands the clock to its elements before their base time is set, so a packet pushed in
// that window gets the bare clock time (hours since boot) as running time. The payloader then
// starts its RTP clock there and every later packet lies hours in the past: the client is
// answered PLAY but never gets a frame. Packets are stamped here only once the source plays,
// when clock and base time agree (before that a live source would not send them anyway), from
// their own RTP time stamps (CRtpStamper).
GstClockTime RunningTime(GstElement* src)
{
    GST_OBJECT_LOCK(src);
    const bool bPlaying = GST_STATE(src) == GST_STATE_PLAYING;
    GST_OBJECT_UNLOCK(src);
    const GRef<GstClock> clock(bPlaying ? gst_element_get_clock(src) : nullptr);
    if (!clock)
        return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock.get());
    const GstClockTime base = gst_element_get_base_time(src);
    return now < base ? GST_CLOCK_TIME_NONE : now - base;
}

void Push(GstElement* src, CRtpStamper* stamper, uint32_t nClockRate, const uint8_t* p, size_t n, GstClockTime now)
{
    const uint32_t nRtp = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
    GstBuffer* buf = gst_buffer_new_memdup(p, gsize(n));
    const CRtpStamper::Times t = stamper->Stamp(nRtp, nClockRate, now);
    GST_BUFFER_PTS(buf) = t.pts;
    GST_BUFFER_DTS(buf) = t.dts;
    gst_app_src_push_buffer(GST_APP_SRC(src), buf); // full: the source drops it (live stream)
}

void OnMediaUnprepared(GstRTSPMedia* media, gpointer data)
{
    auto pub = FindPub(GPOINTER_TO_INT(data));
    if (!pub)
        return;
    std::unique_ptr<Viewer> gone;
    bool bLast = false;
    {
        std::lock_guard<std::mutex> lk(pub->srcMutex);
        for (auto it = pub->viewers.begin(); it != pub->viewers.end(); ++it) {
            if ((*it)->pMedia.get() == media) {
                gone = std::move(*it);
                pub->viewers.erase(it);
                bLast = pub->viewers.empty();
                break;
            }
        }
    }
    if (!gone)
        return;
    gone->Release();
    if (bLast && pub->pfnMsg)
        pub->pfnMsg(pub->nId, TRS_MSG_SESSION_END, pub->pMsgUser);
}

// Each client's pipeline is made when it asks; its sources take the packets from its first key
// picture on.
void OnMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data)
{
    auto pub = FindPub(GPOINTER_TO_INT(data));
    if (!pub)
        return;
    auto viewer = std::make_unique<Viewer>();
    {
        const GRef<GstElement> bin(gst_rtsp_media_get_element(media));
        viewer->pVideoSrc.reset(gst_bin_get_by_name(GST_BIN(bin.get()), "vsrc"));
        viewer->pAudioSrc.reset(gst_bin_get_by_name(GST_BIN(bin.get()), "asrc"));
    }
    if (viewer->pVideoSrc)
        SetupSource(viewer->pVideoSrc.get(), VideoCaps(*pub));
    if (viewer->pAudioSrc)
        SetupSource(viewer->pAudioSrc.get(), AudioCaps(*pub));
    viewer->pMedia = AddRef(media);
    g_signal_connect(media, "unprepared", G_CALLBACK(OnMediaUnprepared), GINT_TO_POINTER(pub->nId));
    bool bFirst = false;
    {
        std::lock_guard<std::mutex> lk(pub->srcMutex);
        if (!pub->bEnded) {
            bFirst = pub->viewers.empty();
            pub->viewers.push_back(std::move(viewer));
        }
    }
    if (viewer) { // the publication ended meanwhile: its sources end at once
        if (viewer->pVideoSrc)
            gst_app_src_end_of_stream(GST_APP_SRC(viewer->pVideoSrc.get()));
        if (viewer->pAudioSrc)
            gst_app_src_end_of_stream(GST_APP_SRC(viewer->pAudioSrc.get()));
        viewer->Release();
        return;
    }
    if (bFirst && pub->pfnMsg)
        pub->pfnMsg(pub->nId, TRS_MSG_CLIENT_SESSION, pub->pMsgUser);
}

// Removes every client session that plays the media.
GstRTSPFilterResult DropMediaOfSession(GstRTSPSession*, GstRTSPSessionMedia* sm, gpointer media)
{
    return gst_rtsp_session_media_get_media(sm) == media ? GST_RTSP_FILTER_REMOVE : GST_RTSP_FILTER_KEEP;
}

GstRTSPFilterResult DropSessions(GstRTSPClient*, GstRTSPSession* session, gpointer media)
{
    gst_rtsp_session_filter(session, DropMediaOfSession, media);
    return GST_RTSP_FILTER_KEEP;
}

GstRTSPFilterResult DropClientSessions(GstRTSPServer*, GstRTSPClient* client, gpointer media)
{
    gst_rtsp_client_session_filter(client, DropSessions, media);
    return GST_RTSP_FILTER_KEEP;
}

// Ends every viewer's stream. A client still waiting for its pipeline to start (no key picture
// yet) is answered at once: the error ends the wait with a refusal instead of leaving it hanging.
void EndSessions(GstRTSPServer* server, Publication* pub)
{
    std::vector<std::unique_ptr<Viewer>> viewers;
    {
        std::lock_guard<std::mutex> lk(pub->srcMutex);
        pub->bEnded = true;
        viewers.swap(pub->viewers);
        pub->picture.clear();
        pub->nPictureBytes = 0;
    }
    for (auto& v : viewers) {
        if (v->pVideoSrc)
            gst_app_src_end_of_stream(GST_APP_SRC(v->pVideoSrc.get()));
        if (v->pAudioSrc)
            gst_app_src_end_of_stream(GST_APP_SRC(v->pAudioSrc.get()));
        if (!v->bKeyed && v->pVideoSrc) {
            GError* err = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, "publication ended");
            gst_element_post_message(v->pVideoSrc.get(),
                                     gst_message_new_error(GST_OBJECT(v->pVideoSrc.get()), err, nullptr));
            g_error_free(err);
        }
        // The sessions go; the server unprepares each media itself when its last one has (doing it
        // from this thread as well can stall the server's own loop).
        if (server)
            gst_rtsp_server_client_filter(server, DropClientSessions, v->pMedia.get());
        v->Release();
    }
}

void Unmount(GstRTSPServer* server, Publication* pub)
{
    if (!pub->bStarted)
        return;
    pub->bStarted = false;
    if (server) {
        const GRef<GstRTSPMountPoints> mounts(gst_rtsp_server_get_mount_points(server));
        gst_rtsp_mount_points_remove_factory(mounts.get(), pub->path.c_str());
    }
    EndSessions(server, pub);
    pub->pFactory.reset();
}

GRef<GstRTSPServer> ServerRef()
{
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_server ? AddRef(g_server->pServer.get()) : nullptr;
}

} // namespace

int TRS_Create(int, int nPort)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    if (g_server)
        return TRS_ERR_STATE;
    if (nPort <= 0 || nPort > 65535)
        return TRS_ERR_PARAM;
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    auto s = std::make_unique<Server>();
    s->nPort = nPort;
    s->pServer.reset(gst_rtsp_server_new());
    gst_rtsp_server_set_address(s->pServer.get(), "0.0.0.0");
    {
        const GRef<GstRTSPThreadPool> pool(gst_rtsp_server_get_thread_pool(s->pServer.get()));
        gst_rtsp_thread_pool_set_max_threads(pool.get(), kClientThreads);
    }
    gst_rtsp_server_set_service(s->pServer.get(), std::to_string(nPort).c_str());
    GError* err = nullptr;
    s->pSource.reset(gst_rtsp_server_create_source(s->pServer.get(), nullptr, &err));
    if (!s->pSource) {
        qDebug("TorreServer TRS_Create() gst_rtsp_server_create_source Fail port=%d err=%s", nPort,
               err ? err->message : "?");
        g_clear_error(&err);
        return TRS_ERR_NETWORK;
    }
    g_server = std::move(s);
    return TRS_OK;
}

int TRS_Start(int)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!g_server || g_server->bStarted)
        return TRS_ERR_STATE;
    Server* s = g_server.get();
    s->pContext.reset(g_main_context_new());
    s->pLoop.reset(g_main_loop_new(s->pContext.get(), FALSE));
    g_source_attach(s->pSource.get(), s->pContext.get());
    GMainLoop* loop = s->pLoop.get();
    GMainContext* ctx = s->pContext.get();
    s->loopThread = std::thread([loop, ctx] {
        g_main_context_push_thread_default(ctx);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(ctx);
    });
    s->bStarted = true;
    return TRS_OK;
}

int TRS_Stop(void)
{
    std::unique_ptr<Server> s;
    std::map<int, std::shared_ptr<Publication>> pubs;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        if (!g_server)
            return TRS_ERR_STATE;
        pubs.swap(g_pubs);
        s = std::move(g_server);
    }
    for (auto& kv : pubs)
        Unmount(s->pServer.get(), kv.second.get());
    if (s->bStarted) {
        g_main_loop_quit(s->pLoop.get());
        s->loopThread.join();
    }
    g_source_destroy(s->pSource.get());
    s->pSource.reset();
    // Client connections hold the server and are attached to the context: drain them.
    gst_rtsp_server_client_filter(
        s->pServer.get(),
        [](GstRTSPServer*, GstRTSPClient* client, gpointer) {
            gst_rtsp_client_close(client);
            return GST_RTSP_FILTER_REMOVE;
        },
        nullptr);
    s->pServer.reset();
    s->pLoop.reset();
    if (s->pContext) {
        while (g_main_context_iteration(s->pContext.get(), FALSE)) {}
        s->pContext.reset();
    }
    return TRS_OK;
}

int TRS_Destory(void)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_server ? TRS_ERR_STATE : TRS_OK;
}

int TRS_GetPort(void)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_server ? g_server->nPort : 0;
}

int TRS_GetClientCount(int nPublishId)
{
    auto pub = FindPub(nPublishId);
    if (!pub)
        return 0;
    std::lock_guard<std::mutex> lk(pub->srcMutex);
    return int(pub->viewers.size());
}

int TRS_CreatePublish(const STPUBLISHINFO* pInfo)
{
    if (!pInfo || !pInfo->pName || pInfo->nNameLen == 0 || pInfo->nNameLen > 1024)
        return TRS_ERR_PARAM;
    const std::string path = PathOf(std::string(pInfo->pName, strnlen(pInfo->pName, pInfo->nNameLen)));
    if (!ValidPath(path))
        return TRS_ERR_PARAM;
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!g_server)
        return TRS_ERR_STATE;
    for (const auto& kv : g_pubs) {
        if (kv.second->path == path)
            return TRS_ERR_EXISTS;
    }
    auto pub = std::make_shared<Publication>();
    pub->nId = g_nNextId++;
    pub->path = path;
    g_pubs[pub->nId] = pub;
    return pub->nId;
}

int TRS_SetMsgCallBack(int nPublishId, TRS_MsgCallBack pfn, void* pUser)
{
    auto pub = FindPub(nPublishId);
    if (!pub)
        return TRS_ERR_PARAM;
    if (pub->bStarted)
        return TRS_ERR_STATE; // the session's threads read it without a lock
    pub->pfnMsg = pfn;
    pub->pMsgUser = pUser;
    return TRS_OK;
}

int TRS_SetPublishParam(int nPublishId, int nParamType, const void* pParam, int nParamLen)
{
    auto pub = FindPub(nPublishId);
    if (!pub || nParamType != TRS_PARAM_RTP || !pParam || nParamLen != int(sizeof(STRTSPPUBPARAM)))
        return TRS_ERR_PARAM;
    if (pub->bStarted)
        return TRS_ERR_STATE;
    const auto* p = static_cast<const STRTSPPUBPARAM*>(pParam);
    if (p->nVideoCodec != 256 || p->nVideoPayloadType > 127 || p->nAudioPayloadType > 127
        || (p->nVideoConfigLen && !p->pVideoConfig) || p->nVideoConfigLen > 65536)
        return TRS_ERR_PARAM;
    pub->param = *p;
    pub->config.assign(p->pVideoConfig, p->pVideoConfig + p->nVideoConfigLen);
    pub->param.pVideoConfig = nullptr; // the copies are the publication's own
    pub->param.pVideoExtra = nullptr;
    pub->bHaveParam = true;
    return TRS_OK;
}

int TRS_StartPublish(int nPublishId)
{
    auto pub = FindPub(nPublishId);
    if (!pub || !pub->bHaveParam)
        return pub ? TRS_ERR_STATE : TRS_ERR_PARAM;
    if (pub->bStarted)
        return TRS_ERR_STATE;
    const GRef<GstRTSPServer> server = ServerRef();
    if (!server)
        return TRS_ERR_STATE;
    // Depayloading and payloading again gives every client time stamps and sequence numbers of its
    // own, whatever the packets carried. Whole access units between the two, so a picture made of
    // several slices leaves as one frame. The parameter sets travel in the stream, in front of each
    // key picture (the transform puts them there), and in the description: the payloader adds none,
    // since it would put them in front of every IDR slice, between the slices of one picture.
    std::string launch = "( appsrc name=vsrc ! rtph264depay ! video/x-h264,stream-format=byte-stream,alignment=au ! "
                         "rtph264pay name=pay0 config-interval=0 pt="
        + std::to_string(pub->param.nVideoPayloadType);
    if (HasAudio(*pub)) {
        const bool bAlaw = pub->param.nAudioCodec == 28945;
        launch += bAlaw ? " appsrc name=asrc ! rtppcmadepay ! rtppcmapay name=pay1 pt=8"
                        : " appsrc name=asrc ! rtppcmudepay ! rtppcmupay name=pay1 pt=0";
    }
    launch += " )";
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    // A pipeline per client: each starts at a key picture of its own, and a client that comes as
    // another leaves never meets a pipeline being taken down.
    gst_rtsp_media_factory_set_shared(factory, FALSE);
    g_signal_connect(factory, "media-configure", G_CALLBACK(OnMediaConfigure), GINT_TO_POINTER(pub->nId));
    pub->pFactory = AddRef(factory);
    const GRef<GstRTSPMountPoints> mounts(gst_rtsp_server_get_mount_points(server.get()));
    gst_rtsp_mount_points_add_factory(mounts.get(), pub->path.c_str(), factory); // takes the first reference
    pub->bStarted = true;
    return TRS_OK;
}

int TRS_InputData(int nPublishId, int, const uint8_t* pData, int nLen)
{
    if (!pData || nLen < 12)
        return TRS_ERR_PARAM;
    auto pub = FindPub(nPublishId);
    if (!pub)
        return TRS_ERR_PARAM;
    const uint32_t pt = pData[1] & 0x7F;
    const bool bMarker = (pData[1] & 0x80) != 0;
    const uint32_t nRtp = uint32_t(pData[4]) << 24 | uint32_t(pData[5]) << 16 | uint32_t(pData[6]) << 8 | pData[7];
    const size_t n = size_t(nLen);
    std::lock_guard<std::mutex> lk(pub->srcMutex);
    if (pt == pub->param.nVideoPayloadType) {
        // A picture begins after a marker or with a new time stamp.
        if (!pub->bHaveLast || pub->bLastMarker || nRtp != pub->nLastTs) {
            pub->picture.clear();
            pub->nPictureBytes = 0;
            pub->bPictureKey = false;
        }
        pub->bHaveLast = true;
        pub->bLastMarker = bMarker;
        pub->nLastTs = nRtp;
        // The payload after the fixed header, the CSRCs and an extension.
        size_t nHead = 12 + 4 * size_t(pData[0] & 0x0F);
        if ((pData[0] & 0x10) && nHead + 4 <= n)
            nHead += 4 + 4 * (size_t(pData[nHead + 2]) << 8 | pData[nHead + 3]);
        if (nHead < n && StartsIdr(pData + nHead, n - nHead))
            pub->bPictureKey = true;
        if (pub->nPictureBytes + n <= kMaxPictureBytes) {
            pub->picture.emplace_back(pData, pData + n);
            pub->nPictureBytes += n;
        } else {
            pub->bPictureKey = false; // too big to hand over whole
        }
        for (auto& v : pub->viewers) {
            if (!v->pVideoSrc)
                continue;
            const GstClockTime now = RunningTime(v->pVideoSrc.get());
            if (now == GST_CLOCK_TIME_NONE)
                continue;
            if (v->bKeyed) {
                Push(v->pVideoSrc.get(), &v->videoStamper, pub->param.nVideoClockRate, pData, n, now);
            } else if (pub->bPictureKey) {
                // A new viewer starts with a whole key picture, its parameter sets first.
                for (const std::vector<uint8_t>& p : pub->picture)
                    Push(v->pVideoSrc.get(), &v->videoStamper, pub->param.nVideoClockRate, p.data(), p.size(), now);
                v->bKeyed = true;
            }
        }
        return TRS_OK;
    }
    if (!HasAudio(*pub) || pt != pub->param.nAudioPayloadType)
        return TRS_OK; // a stream the publication does not carry
    // Sound joins a viewer's stream with its first picture.
    for (auto& v : pub->viewers) {
        if (!v->pAudioSrc || !v->bKeyed)
            continue;
        const GstClockTime now = RunningTime(v->pAudioSrc.get());
        if (now != GST_CLOCK_TIME_NONE)
            Push(v->pAudioSrc.get(), &v->audioStamper, pub->param.nAudioClockRate, pData, n, now);
    }
    return TRS_OK;
}

int TRS_StopPublish(int nPublishId)
{
    auto pub = FindPub(nPublishId);
    if (!pub)
        return TRS_ERR_PARAM;
    Unmount(ServerRef().get(), pub.get());
    return TRS_OK;
}

int TRS_DestoryPublish(int nPublishId)
{
    std::shared_ptr<Publication> pub;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        auto it = g_pubs.find(nPublishId);
        if (it == g_pubs.end())
            return TRS_ERR_PARAM;
        pub = it->second;
        g_pubs.erase(it);
    }
    Unmount(ServerRef().get(), pub.get());
    return TRS_OK;
}
