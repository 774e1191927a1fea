// GStreamer headers use the word "signals": this file is compiled with QT_NO_KEYWORDS.
#include "TorreServer.h"

#include "ParamSets.h"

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

namespace {

constexpr guint64 kAppSrcMaxBytes = 2u << 20;

// Stamps the packets of one RTP stream from their own time stamps: each packet is placed at the
// anchor plus its media time, so a client sees the source's frame spacing however unevenly a busy
// machine delivers the packets. A packet is never placed later than it came: one that arrives
// earlier than its place moves the anchor back to it, so the sinks never hold a packet back and the
// delay stays that of the quickest packet. A time stamp that jumps (more than a second back or ten
// seconds ahead) places the stream anew from the arrival.
class CRtpStamper {
public:
    void Reset() { m_bHave = false; }
    GstClockTime Stamp(uint32_t nRtp, uint32_t nClockRate, GstClockTime nArrival)
    {
        const int64_t nRate = nClockRate ? nClockRate : 90000;
        const int64_t d = int32_t(nRtp - m_nLastRtp);
        m_nLastRtp = nRtp;
        if (!m_bHave || d < -nRate || d > 10 * nRate) {
            m_bHave = true;
            m_nExt = 0;
            m_nAnchorNs = int64_t(nArrival);
            return nArrival;
        }
        m_nExt += d;
        int64_t t = m_nAnchorNs
            + (m_nExt >= 0 ? 1 : -1)
                * int64_t(gst_util_uint64_scale_int(guint64(m_nExt >= 0 ? m_nExt : -m_nExt), GST_SECOND, int(nRate)));
        if (t > int64_t(nArrival)) {
            m_nAnchorNs -= t - int64_t(nArrival);
            t = int64_t(nArrival);
        }
        return GstClockTime(std::max<int64_t>(t, 0));
    }

private:
    bool m_bHave = false;
    uint32_t m_nLastRtp = 0;
    int64_t m_nExt = 0;      // media time since the anchor, in the stream's clock
    int64_t m_nAnchorNs = 0; // running time of media time 0
};

struct Publication {
    int nId = -1;
    std::string path;
    bool bStarted = false;
    bool bHaveParam = false;
    STRTSPPUBPARAM param{};
    std::vector<uint8_t> config;
    TRS_MsgCallBack pfnMsg = nullptr;
    void* pMsgUser = nullptr;
    GstRTSPMediaFactory* pFactory = nullptr; // owned reference while mounted

    std::mutex srcMutex; // guards the sources of the shared session; pushes come from any thread
    GstRTSPMedia* pMedia = nullptr;
    GstElement* pVideoSrc = nullptr;
    GstElement* pAudioSrc = nullptr;
    CRtpStamper videoStamper, audioStamper; // for the sources above
};

struct Server {
    int nPort = 0;
    GMainContext* pContext = nullptr;
    GMainLoop* pLoop = nullptr;
    GstRTSPServer* pServer = nullptr;
    GSource* pSource = nullptr;
    std::thread loopThread;
    bool bStarted = false;
};

std::mutex g_mutex; // guards g_server and g_pubs (not the sources inside a publication)
std::unique_ptr<Server> g_server;
std::map<int, std::shared_ptr<Publication>> g_pubs;
int g_nNextId = 0;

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

void ClearSources(Publication* pub)
{
    std::lock_guard<std::mutex> lk(pub->srcMutex);
    if (pub->pVideoSrc)
        gst_object_unref(pub->pVideoSrc);
    if (pub->pAudioSrc)
        gst_object_unref(pub->pAudioSrc);
    if (pub->pMedia)
        gst_object_unref(pub->pMedia);
    pub->pVideoSrc = pub->pAudioSrc = nullptr;
    pub->pMedia = nullptr;
}

GstCaps* VideoCaps(const Publication& pub)
{
    std::string sprop;
    for (const auto& nal : mediakit::SplitAnnexB(pub.config.data(), pub.config.size())) {
        if (nal.second == 0)
            continue;
        if (!sprop.empty())
            sprop += ',';
        sprop += mediakit::Base64Encode(nal.first, nal.second);
    }
    GstCaps* caps = gst_caps_new_simple(
        "application/x-rtp", "media", G_TYPE_STRING, "video", "clock-rate", G_TYPE_INT,
        int(pub.param.nVideoClockRate ? pub.param.nVideoClockRate : 90000), "encoding-name", G_TYPE_STRING, "H264",
        "payload", G_TYPE_INT, int(pub.param.nVideoPayloadType), "packetization-mode", G_TYPE_STRING, "1", nullptr);
    if (!sprop.empty())
        gst_caps_set_simple(caps, "sprop-parameter-sets", G_TYPE_STRING, sprop.c_str(), nullptr);
    return caps;
}

GstCaps* AudioCaps(const Publication& pub)
{
    const bool bAlaw = pub.param.nAudioCodec == 28945;
    return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "clock-rate", G_TYPE_INT,
                               int(pub.param.nAudioClockRate ? pub.param.nAudioClockRate : 8000), "encoding-name",
                               G_TYPE_STRING, bAlaw ? "PCMA" : "PCMU", "payload", G_TYPE_INT,
                               int(pub.param.nAudioPayloadType), nullptr);
}

bool HasAudio(const Publication& pub)
{
    return pub.param.nAudioCodec == 28944 || pub.param.nAudioCodec == 28945;
}

void SetupSource(GstElement* src, GstCaps* caps)
{
    // Time stamps are set in TRS_InputData, not by the source itself (see there).
    g_object_set(src, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "max-bytes", kAppSrcMaxBytes,
                 "block", FALSE, "leaky-type", GST_APP_LEAKY_TYPE_DOWNSTREAM, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

void OnMediaUnprepared(GstRTSPMedia* media, gpointer data)
{
    auto pub = FindPub(GPOINTER_TO_INT(data));
    if (!pub)
        return;
    bool bMine = false;
    {
        std::lock_guard<std::mutex> lk(pub->srcMutex);
        bMine = pub->pMedia == media;
    }
    // The sources stay: a media that is prepared again keeps its pipeline, and media-configure is
    // not called for it a second time. A new media replaces them.
    if (bMine) {
        if (pub->pfnMsg)
            pub->pfnMsg(pub->nId, TRS_MSG_SESSION_END, pub->pMsgUser);
    }
}

// The shared session's pipeline is made when the first client asks; its sources take the packets.
void OnMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data)
{
    auto pub = FindPub(GPOINTER_TO_INT(data));
    if (!pub)
        return;
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* vsrc = gst_bin_get_by_name(GST_BIN(bin), "vsrc");
    GstElement* asrc = gst_bin_get_by_name(GST_BIN(bin), "asrc");
    gst_object_unref(bin);
    if (vsrc)
        SetupSource(vsrc, VideoCaps(*pub));
    if (asrc)
        SetupSource(asrc, AudioCaps(*pub));
    ClearSources(pub.get());
    {
        std::lock_guard<std::mutex> lk(pub->srcMutex);
        pub->pMedia = GST_RTSP_MEDIA(gst_object_ref(media));
        pub->pVideoSrc = vsrc;
        pub->pAudioSrc = asrc;
        pub->videoStamper.Reset();
        pub->audioStamper.Reset();
    }
    g_signal_connect(media, "unprepared", G_CALLBACK(OnMediaUnprepared), GINT_TO_POINTER(pub->nId));
    if (pub->pfnMsg)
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

void EndSession(GstRTSPServer* server, Publication* pub)
{
    GstRTSPMedia* media = nullptr;
    {
        std::lock_guard<std::mutex> lk(pub->srcMutex);
        if (pub->pVideoSrc)
            gst_app_src_end_of_stream(GST_APP_SRC(pub->pVideoSrc));
        if (pub->pAudioSrc)
            gst_app_src_end_of_stream(GST_APP_SRC(pub->pAudioSrc));
        if (pub->pMedia)
            media = GST_RTSP_MEDIA(gst_object_ref(pub->pMedia));
    }
    if (media) {
        // The sessions go; the server unprepares the media itself when the last one has (doing it
        // from this thread as well can stall the server's own loop).
        if (server)
            gst_rtsp_server_client_filter(server, DropClientSessions, media);
        gst_object_unref(media);
    }
    ClearSources(pub);
}

void Unmount(GstRTSPServer* server, Publication* pub)
{
    if (!pub->bStarted)
        return;
    pub->bStarted = false;
    if (server) {
        GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
        gst_rtsp_mount_points_remove_factory(mounts, pub->path.c_str());
        g_object_unref(mounts);
    }
    EndSession(server, pub);
    if (pub->pFactory) {
        g_object_unref(pub->pFactory);
        pub->pFactory = nullptr;
    }
}

GstRTSPServer* ServerRef()
{
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_server && g_server->pServer ? GST_RTSP_SERVER(g_object_ref(g_server->pServer)) : nullptr;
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
    s->pServer = gst_rtsp_server_new();
    gst_rtsp_server_set_address(s->pServer, "0.0.0.0");
    gst_rtsp_server_set_service(s->pServer, std::to_string(nPort).c_str());
    GError* err = nullptr;
    s->pSource = gst_rtsp_server_create_source(s->pServer, nullptr, &err);
    if (!s->pSource) {
        qDebug("TorreServer TRS_Create() gst_rtsp_server_create_source Fail port=%d err=%s", nPort,
               err ? err->message : "?");
        g_clear_error(&err);
        g_object_unref(s->pServer);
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
    s->pContext = g_main_context_new();
    s->pLoop = g_main_loop_new(s->pContext, FALSE);
    g_source_attach(s->pSource, s->pContext);
    GMainLoop* loop = s->pLoop;
    GMainContext* ctx = s->pContext;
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
        Unmount(s->pServer, kv.second.get());
    if (s->bStarted) {
        g_main_loop_quit(s->pLoop);
        s->loopThread.join();
    }
    g_source_destroy(s->pSource);
    g_source_unref(s->pSource);
    // Client connections hold the server and are attached to the context: drain them.
    gst_rtsp_server_client_filter(
        s->pServer,
        [](GstRTSPServer*, GstRTSPClient* client, gpointer) {
            gst_rtsp_client_close(client);
            return GST_RTSP_FILTER_REMOVE;
        },
        nullptr);
    g_object_unref(s->pServer);
    if (s->pLoop)
        g_main_loop_unref(s->pLoop);
    if (s->pContext) {
        while (g_main_context_iteration(s->pContext, FALSE)) {}
        g_main_context_unref(s->pContext);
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
    GstRTSPServer* server = ServerRef();
    if (!server)
        return TRS_ERR_STATE;
    // Depayloading and payloading again gives every client parameter sets with each key frame
    // and time stamps of the server's own, whatever the packets carried.
    // Whole access units between the two, so a picture made of several slices leaves as one frame.
    std::string launch = "( appsrc name=vsrc ! rtph264depay ! video/x-h264,stream-format=byte-stream,alignment=au ! "
                         "rtph264pay name=pay0 config-interval=-1 pt="
        + std::to_string(pub->param.nVideoPayloadType);
    if (HasAudio(*pub)) {
        const bool bAlaw = pub->param.nAudioCodec == 28945;
        launch += bAlaw ? " appsrc name=asrc ! rtppcmadepay ! rtppcmapay name=pay1 pt=8"
                        : " appsrc name=asrc ! rtppcmudepay ! rtppcmupay name=pay1 pt=0";
    }
    launch += " )";
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    g_signal_connect(factory, "media-configure", G_CALLBACK(OnMediaConfigure), GINT_TO_POINTER(pub->nId));
    pub->pFactory = GST_RTSP_MEDIA_FACTORY(g_object_ref(factory));
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    gst_rtsp_mount_points_add_factory(mounts, pub->path.c_str(), factory); // takes the first reference
    g_object_unref(mounts);
    g_object_unref(server);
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
    const uint32_t nRtp = uint32_t(pData[4]) << 24 | uint32_t(pData[5]) << 16 | uint32_t(pData[6]) << 8 | pData[7];
    std::lock_guard<std::mutex> lk(pub->srcMutex);
    const bool bVideo = pt == pub->param.nVideoPayloadType;
    GstElement* src = bVideo                                     ? pub->pVideoSrc
        : (HasAudio(*pub) && pt == pub->param.nAudioPayloadType) ? pub->pAudioSrc
                                                                 : nullptr;
    if (!src)
        return TRS_OK; // nobody plays it now, or a stream the publication does not carry
    // The source's own push-time stamping (do-timestamp) races the media going to PLAYING: the
    // pipeline hands the clock to its elements before their base time is set, so a packet pushed in
    // that window gets the bare clock time (hours since boot) as running time. The payloader then
    // starts its RTP clock there and every later packet lies hours in the past: the client is
    // answered PLAY but never gets a frame. Packets are stamped here only once the source plays,
    // when clock and base time agree (before that a live source would not send them anyway), from
    // their own RTP time stamps (CRtpStamper).
    GST_OBJECT_LOCK(src);
    const bool bPlaying = GST_STATE(src) == GST_STATE_PLAYING;
    GST_OBJECT_UNLOCK(src);
    GstClock* clock = bPlaying ? gst_element_get_clock(src) : nullptr;
    if (!clock)
        return TRS_OK;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(src);
    if (now < base)
        return TRS_OK;
    const GstClockTime t = bVideo ? pub->videoStamper.Stamp(nRtp, pub->param.nVideoClockRate, now - base)
                                  : pub->audioStamper.Stamp(nRtp, pub->param.nAudioClockRate, now - base);
    GstBuffer* buf = gst_buffer_new_memdup(pData, gsize(nLen));
    GST_BUFFER_PTS(buf) = GST_BUFFER_DTS(buf) = t;
    gst_app_src_push_buffer(GST_APP_SRC(src), buf); // full: the source drops it (live stream)
    return TRS_OK;
}

int TRS_StopPublish(int nPublishId)
{
    auto pub = FindPub(nPublishId);
    if (!pub)
        return TRS_ERR_PARAM;
    GstRTSPServer* server = ServerRef();
    Unmount(server, pub.get());
    if (server)
        g_object_unref(server);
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
    GstRTSPServer* server = ServerRef();
    Unmount(server, pub.get());
    if (server)
        g_object_unref(server);
    return TRS_OK;
}
