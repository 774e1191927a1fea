// GStreamer headers use the word "signals": this file is compiled with QT_NO_KEYWORDS.
#include "TorreServer.h"

#include "ByteIO.h"
#include "GstRef.h"
#include "MediaHeader.h"
#include "ParamSets.h"
#include "Rtp.h"
#include "StreamTime.h"
#include "TimeUtil.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbasepayload.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <QDebug>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

using trs::AddRef;
using trs::GRef;

namespace {

constexpr guint64 kAppSrcMaxBytes = 2u << 20;

// Stamps the packets of one RTP stream from their own time stamps. The presentation time is the
// anchor plus the packet's media time, so a client sees the source's frame spacing, and the order of
// B-frames, however unevenly and however late a busy machine delivers the packets: a source that
// stalls and then sends what it held back at once (or a relay that fell behind) still has each
// picture presented at its own time, never at its arrival. The decode time is the arrival: the sinks
// sync on it, so they never hold a packet back, however far the two lie apart. (Presentation may then
// come before decoding, by the reordering of the first B-frames or by the time a source kept ahead:
// nothing downstream minds, and moving the anchor for it would put two pictures at one time.) Only a
// time stamp that jumps (more than a second back or ten seconds ahead) places the stream anew from
// the arrival.
class CRtpStamper {
public:
    struct Times {
        GstClockTime pts, dts;
    };
    Times Stamp(uint32_t nRtp, uint32_t nClockRate, GstClockTime nArrival)
    {
        const int64_t nRate = nClockRate ? nClockRate : 90000;
        if (nRate != m_nRate) {
            m_nRate = nRate;
            m_join = mediakit::TimelineJoin(Rule(nRate));
        }
        const int64_t nOut = m_join.Next(m_unwrap.Next(nRtp));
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

// --- the forwarder: a payloader for packets that are RTP already --------------------------------

// What a viewer's source carries: the RTP packets of one picture (or one sound packet) in one
// buffer, each behind its 16-bit big-endian length. One such buffer serves every viewer of the
// publication (each gets a reference with time stamps of its own), so a picture is copied once
// whatever the number of viewers, and each viewer's source wakes once a picture.
constexpr const char* kPictureCaps = "application/x-rtp-picture";

// The forwarder cuts such a buffer back into its packets, one list a picture. Each client's stream
// gets sequence numbers and time stamps of its own (the time stamps from the buffers' presentation
// times, as any payloader makes them, so sound and pictures keep their relation), while payload and
// marker go on as they came: a picture of many slices stays one picture, and nothing is taken
// apart and put together again per client. Its output caps repeat what the source's caps say
// (sprop-parameter-sets and the like), which is where the server takes the description from.
GstStaticPadTemplate g_forwardSink =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-rtp-picture"));
GstStaticPadTemplate g_forwardSrc =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-rtp"));
constexpr const char* kForwardElement = "trsrtpforward";

gboolean ForwardSetCaps(GstRTPBasePayload* pay, GstCaps* caps)
{
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const gchar* media = gst_structure_get_string(s, "media");
    const gchar* encoding = gst_structure_get_string(s, "encoding-name");
    gint nRate = 0, nPt = 96;
    if (!media || !encoding || !gst_structure_get_int(s, "clock-rate", &nRate) || nRate <= 0)
        return FALSE;
    gst_structure_get_int(s, "payload", &nPt);
    gst_rtp_base_payload_set_options(pay, media, nPt >= 96, encoding, guint32(nRate));
    GstStructure* extra = gst_structure_copy(s);
    gst_structure_remove_fields(extra, "media", "encoding-name", "clock-rate", "payload", "ssrc", "clock-base",
                                "seqnum-base", "timestamp-offset", "seqnum-offset", nullptr);
    const gboolean bOk = gst_rtp_base_payload_set_outcaps_structure(pay, extra);
    gst_structure_free(extra);
    return bOk;
}

// Sets the times of a buffer that goes to a source. The source's thread takes it, and frees it,
// after a hand-over ordered by GLib's own locks, which ThreadSanitizer does not see: so only
// GStreamer's code touches a buffer that crosses threads, and the times are copied in from one
// that stays here.
void SetTimes(GstBuffer* buf, GstClockTime pts, GstClockTime dts)
{
    GstBuffer* times = gst_buffer_new();
    GST_BUFFER_PTS(times) = pts;
    GST_BUFFER_DTS(times) = dts;
    gst_buffer_copy_into(buf, times, GST_BUFFER_COPY_TIMESTAMPS, 0, gsize(-1));
    gst_buffer_unref(times);
}

GstFlowReturn ForwardBuffer(GstRTPBasePayload* pay, GstBuffer* picture)
{
    GstMapInfo map;
    if (!gst_buffer_map(picture, &map, GST_MAP_READ)) {
        gst_buffer_unref(picture);
        return GST_FLOW_ERROR;
    }
    GstBufferList* list = gst_buffer_list_new();
    for (size_t pos = 0; pos + 2 <= map.size;) {
        const size_t n = mediakit::bytes::Be16(map.data + pos);
        pos += 2;
        if (n > map.size - pos)
            break;
        GstBuffer* packet = gst_buffer_new_memdup(map.data + pos, gsize(n));
        // GStreamer reads the times (see SetTimes).
        gst_buffer_copy_into(packet, picture, GST_BUFFER_COPY_TIMESTAMPS, 0, gsize(-1));
        gst_buffer_list_add(list, packet);
        pos += n;
    }
    gst_buffer_unmap(picture, &map);
    gst_buffer_unref(picture);
    if (gst_buffer_list_length(list) == 0) {
        gst_buffer_list_unref(list);
        return GST_FLOW_OK;
    }
    return gst_rtp_base_payload_push_list(pay, list);
}

void ForwardClassInit(gpointer klass, gpointer)
{
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &g_forwardSink);
    gst_element_class_add_static_pad_template(element, &g_forwardSrc);
    gst_element_class_set_static_metadata(element, "RTP forwarder", "Codec/Payloader/Network/RTP",
                                          "Sends RTP packets on under sequence numbers and time stamps of its own",
                                          "Ostrana");
    GstRTPBasePayloadClass* pay = GST_RTP_BASE_PAYLOAD_CLASS(klass);
    pay->set_caps = ForwardSetCaps;
    pay->handle_buffer = ForwardBuffer;
}

void RegisterForwarder()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const GType type =
            g_type_register_static_simple(GST_TYPE_RTP_BASE_PAYLOAD, "TrsRtpForward", sizeof(GstRTPBasePayloadClass),
                                          ForwardClassInit, sizeof(GstRTPBasePayload), nullptr, GTypeFlags(0));
        gst_element_register(nullptr, kForwardElement, GST_RANK_NONE, type);
    });
}

// --- publications and their viewers --------------------------------------------------------------

// One client's pipeline (every client has its own, so each can start at a key picture). Made on the
// client's thread (media-configure); once in its publication's list, every field is under that
// publication's srcMutex; EndSessions and the unprepared callback take a viewer out of the list
// and then own it alone.
//
// A viewer is opened at once: an access-unit delimiter goes out as soon as its pipeline runs, which
// is all the server waits for to describe the stream, so a DESCRIBE is answered from what the
// publication knows without waiting for a picture. Its pictures then start at the next key
// picture, with the delimiter's time: the delimiter opens the access unit of that picture.
struct Viewer {
    GRef<GstRTSPMedia> pMedia; // given back last, after its sources
    GRef<GstElement> pVideoSrc;
    GRef<GstElement> pAudioSrc;
    CRtpStamper videoStamper, audioStamper;
    bool bOpened = false;       // the delimiter went out
    GstClockTime nOpenedAt = 0; // its running time
    GstClockTime nLag = 0;      // presentation runs this far behind arrival: the first picture took nOpenedAt
    bool bKeyed = false;        // the first key picture has gone to this client; everything follows it

    // A client that plays over TCP is written to from the publication's own thread: its pictures
    // go to its connection's interleaved channel as they come, numbered and stamped here, past its
    // pipeline (whose source, forwarder, RTP session and sender would take two thread wake-ups a
    // picture for each client). The pipeline still carries the delimiter, whose number and time
    // the answer to PLAY announces, and the end of stream. Decided once, at the first key picture;
    // UDP clients, and one that was not playing yet, keep to the pipeline.
    GWeakRef client; // set when it plays; the connection the transport writes to
    bool bDirect = false;
    bool bPausedOnce = false;   // it asked for PAUSE: its pictures go through its pipeline from then on
    uint16_t nDirectSeq = 0;    // the next packet's sequence number
    uint32_t nDirectTs = 0;     // the RTP time of nDirectAt
    GstClockTime nDirectAt = 0; // the delimiter's presentation (running time)
    uint32_t nDirectSsrc = 0;
    uint8_t nDirectPt = 0;
    int nDirectRate = 90000;

    Viewer() { g_weak_ref_init(&client, nullptr); }
    ~Viewer() { g_weak_ref_clear(&client); }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Gives the references back now, where the caller holds no lock.
    void Release()
    {
        g_weak_ref_set(&client, nullptr);
        pVideoSrc.reset();
        pAudioSrc.reset();
        pMedia.reset();
    }
};

// The control fields (to pFactory) are written by the TRS_ calls, which the publisher makes one at a
// time; after TRS_StartPublish only bStarted and pFactory change, and only by those calls. The
// server's client threads read the others (parameters, message callback) without a lock once
// mounted: mounting hands them over through GStreamer's own locks, and they no longer change.
struct Publication {
    int nId = -1;
    std::string path;
    bool bStarted = false;
    bool bHaveParam = false;
    STRTSPPUBPARAM param{};
    std::vector<uint8_t> config; // Annex-B parameter sets of the parameters
    TRS_MsgCallBack pfnMsg = nullptr;
    void* pMsgUser = nullptr;
    GRef<GstRTSPMediaFactory> pFactory; // while mounted

    // Guards what follows: packets come from any thread, viewers come and go on the server's threads.
    std::mutex srcMutex;
    std::vector<std::unique_ptr<Viewer>> viewers;
    bool bEnded = false; // unmounted: no viewer is taken any more
    // The video packets of the picture being received, framed for the viewers' sources (each behind
    // its length), so that every viewer gets a picture whole, in one hand-over, and one that waits
    // for a key picture gets all of it, parameter sets first.
    std::vector<uint8_t> pictureBytes;
    std::vector<std::pair<size_t, size_t>> picturePackets; // each packet's offset and length in pictureBytes
    bool bPictureOpen = false;
    bool bPictureKey = false;
    bool bPictureSplit = false; // part of it went out already (too big to keep whole)
    uint32_t nPictureTs = 0;
    // The parameter sets of the last key picture, for the description when the parameters had none.
    std::vector<uint8_t> learnedConfig;
};

// A picture larger than this goes out in parts; viewers waiting for a key picture start at a later one.
constexpr size_t kMaxPictureBytes = 8u << 20;

// --- client connections and their limits -----------------------------------------------------------

struct Limits {
    int nIdleTimeoutMs = 10000;
    int nMaxPerAddress = 64;
    bool bCapLoopback = false;
};

// What the server keeps of each client connection: where it comes from and when it last showed it
// is alive. Written on the server's threads (its loop: connections come and go; the clients' own
// threads: requests and answers), read by the reaper on the loop.
struct Connection {
    std::string address;
    int64_t nSinceMs = 0;    // connected, last whole request or last answer
    int nPending = 0;        // requests received and not answered yet
    bool bClosing = false;   // closed by the server (or refused): it no longer counts against its address
    bool bNoDelay = true;    // its small packets are not held back (see OnClientConnected)
    int64_t nPlayingMs = -1; // when the reaper first saw it with a session
};

// Never destroyed: a client connection may be finalised on one of the server's pool threads after
// TRS_Stop has returned, even while the process exits (its weak reference then calls OnClientGone).
std::mutex& g_connMutex = *new std::mutex; // a leaf: guards what follows
Limits& g_limits = *new Limits;
std::unordered_map<const void*, Connection>& g_conns = *new std::unordered_map<const void*, Connection>; // by client
std::unordered_map<std::string, int>& g_perAddress = *new std::unordered_map<std::string, int>;

constexpr int kReapIntervalMs = 250;

// Under g_connMutex: a connection that is being closed leaves its address's count.
void MarkClosing(Connection* c)
{
    if (c->bClosing)
        return;
    c->bClosing = true;
    auto a = g_perAddress.find(c->address);
    if (a != g_perAddress.end() && --a->second <= 0)
        g_perAddress.erase(a);
}

void MarkClosing(const void* client)
{
    std::lock_guard<std::mutex> lk(g_connMutex);
    auto it = g_conns.find(client);
    if (it != g_conns.end())
        MarkClosing(&it->second);
}

bool IsLoopback(const std::string& address)
{
    return address.compare(0, 4, "127.") == 0 || address == "::1" || address.compare(0, 11, "::ffff:127.") == 0;
}

// --- the server ---------------------------------------------------------------------------------

// Every field under g_mutex while the server is g_server; TRS_Stop takes it out under the lock and
// then owns it alone. The loop thread touches none of it: it runs the context it was given.
struct Server {
    int nPort = 0;
    GRef<GMainContext> pContext;
    GRef<GMainLoop> pLoop;
    GRef<GstRTSPServer> pServer;
    GRef<GSource> pSource;
    GRef<GSource> pReaper;
    std::thread loopThread;
    bool bStarted = false;
};

std::mutex g_mutex; // guards g_server and g_pubs (not the viewers inside a publication)
std::unique_ptr<Server> g_server;
std::map<int, std::shared_ptr<Publication>> g_pubs;
int g_nNextId = 0; // under g_mutex

// The client threads: connections share them beyond this many, so a thousand idle sockets cost
// sockets, not threads. Nothing a client asks for waits long on its thread (a description is
// answered at once), so sharing one holds nobody up.
constexpr int kClientThreads = 16;

std::shared_ptr<Publication> FindPub(int nId)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_pubs.find(nId);
    return it == g_pubs.end() ? nullptr : it->second;
}

// The server and the context its loop runs, while it runs.
struct ServerRefs {
    GRef<GstRTSPServer> server;
    GRef<GMainContext> context;
};

ServerRefs CurrentServer()
{
    std::lock_guard<std::mutex> lk(g_mutex);
    ServerRefs r;
    if (g_server) {
        r.server = AddRef(g_server->pServer.get());
        if (g_server->bStarted)
            r.context.reset(g_main_context_ref(g_server->pContext.get()));
    }
    return r;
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

bool HasAudio(const Publication& pub)
{
    return pub.param.nAudioCodec == MK_ACODEC_G711U || pub.param.nAudioCodec == MK_ACODEC_G711A;
}

GRef<GstCaps> VideoCaps(const Publication& pub, const std::vector<uint8_t>& config)
{
    std::string sprop;
    for (const auto& nal : mediakit::SplitAnnexB(config.data(), config.size())) {
        if (nal.second == 0)
            continue;
        if (!sprop.empty())
            sprop += ',';
        sprop += mediakit::Base64Encode(nal.first, nal.second);
    }
    GRef<GstCaps> caps(gst_caps_new_simple(
        kPictureCaps, "media", G_TYPE_STRING, "video", "clock-rate", G_TYPE_INT,
        int(pub.param.nVideoClockRate ? pub.param.nVideoClockRate : 90000), "encoding-name", G_TYPE_STRING, "H264",
        "payload", G_TYPE_INT, int(pub.param.nVideoPayloadType), "packetization-mode", G_TYPE_STRING, "1", nullptr));
    if (!sprop.empty())
        gst_caps_set_simple(caps.get(), "sprop-parameter-sets", G_TYPE_STRING, sprop.c_str(), nullptr);
    return caps;
}

GRef<GstCaps> AudioCaps(const Publication& pub)
{
    const bool bAlaw = pub.param.nAudioCodec == MK_ACODEC_G711A;
    return GRef<GstCaps>(gst_caps_new_simple(kPictureCaps, "media", G_TYPE_STRING, "audio", "clock-rate", G_TYPE_INT,
                                             int(pub.param.nAudioClockRate ? pub.param.nAudioClockRate : 8000),
                                             "encoding-name", G_TYPE_STRING, bAlaw ? "PCMA" : "PCMU", "payload",
                                             G_TYPE_INT, int(pub.param.nAudioPayloadType), nullptr));
}

// The parameter sets (Annex B, SPS then PPS) a key picture's packets carry; empty without both.
std::vector<uint8_t> ParamSetsOf(const Publication& pub)
{
    mediakit::CRtpDepacketizer depay(mediakit::RtpCodec::H264);
    std::vector<mediakit::RtpFrame> frames;
    for (const auto& pkt : pub.picturePackets)
        depay.Push(pub.pictureBytes.data() + pkt.first, pkt.second, &frames);
    depay.Flush(&frames);
    std::vector<uint8_t> sps, pps;
    static const uint8_t kStart[4] = {0, 0, 0, 1};
    for (const mediakit::RtpFrame& f : frames) {
        for (const auto& nal : mediakit::SplitAnnexB(f.data.data(), f.data.size())) {
            const int type = nal.second ? mediakit::H264NalType(nal.first) : 0;
            std::vector<uint8_t>* dst = type == 7 ? &sps : type == 8 ? &pps : nullptr;
            if (dst && dst->empty()) {
                dst->assign(kStart, kStart + 4);
                dst->insert(dst->end(), nal.first, nal.first + nal.second);
            }
        }
    }
    if (sps.empty() || pps.empty())
        return {};
    sps.insert(sps.end(), pps.begin(), pps.end());
    return sps;
}

void SetupSource(GstElement* src, const GRef<GstCaps>& caps)
{
    // Time stamps are set when the packets are handed over, not by the source itself (see
    // RunningTime).
    g_object_set(src, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "max-bytes", kAppSrcMaxBytes,
                 "block", FALSE, "leaky-type", GST_APP_LEAKY_TYPE_DOWNSTREAM, "caps", caps.get(), nullptr);
}

// The running time of a source, or GST_CLOCK_TIME_NONE.
// The source's own push-time stamping (do-timestamp) races the media going to PLAYING: the
// pipeline hands the clock to its elements before their base time is set, so a packet pushed in
// that window gets the bare clock time (hours since boot) as running time. The payloader then
// starts its RTP clock there and every later packet lies hours in the past: the client is
// answered PLAY but never gets a frame. Packets are stamped here only once the source plays,
// when clock and base time agree (before that a live source would not send them anyway), from
// their own RTP time stamps (CRtpStamper). The source's own streaming thread asks for data only
// once it plays (bPlayingOnly false there): clock and base time are set by then, though the state
// may not say so yet.
GstClockTime RunningTime(GstElement* src, bool bPlayingOnly)
{
    bool bPlaying = true;
    if (bPlayingOnly) {
        GST_OBJECT_LOCK(src);
        bPlaying = GST_STATE(src) == GST_STATE_PLAYING;
        GST_OBJECT_UNLOCK(src);
    }
    const GRef<GstClock> clock(bPlaying ? gst_element_get_clock(src) : nullptr);
    if (!clock)
        return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock.get());
    const GstClockTime base = gst_element_get_base_time(src);
    return now < base ? GST_CLOCK_TIME_NONE : now - base;
}

GstClockTime Behind(GstClockTime t, GstClockTime nLag)
{
    return t > nLag ? t - nLag : 0;
}

// Under the publication's srcMutex.
void OpenViewer(const Publication& pub, Viewer* v, GstClockTime now)
{
    // An RTP packet of one access-unit delimiter (any slice types), framed; the forwarder numbers
    // and stamps it.
    const uint8_t packet[16] = {0, 14,   0x80, uint8_t(pub.param.nVideoPayloadType & 0x7F), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0x09, 0xF0};
    GstBuffer* buf = gst_buffer_new_memdup(packet, sizeof(packet));
    SetTimes(buf, now, now);
    gst_app_src_push_buffer(GST_APP_SRC(v->pVideoSrc.get()), buf);
    // Its source would ask again every time its queue runs dry, once a picture: nothing more is due.
    g_object_set(v->pVideoSrc.get(), "emit-signals", FALSE, nullptr);
    v->bOpened = true;
    v->nOpenedAt = now;
}

// Hands the stored part of the picture (one buffer for every viewer) to one viewer. Under the
// publication's srcMutex.
void PushPicture(GstBuffer* picture, Viewer* v, const CRtpStamper::Times& t)
{
    GstBuffer* buf = gst_buffer_copy(picture); // its own time stamps; the bytes are shared
    SetTimes(buf, Behind(t.pts, v->nLag), t.dts);
    gst_app_src_push_buffer(GST_APP_SRC(v->pVideoSrc.get()), buf); // full: the source drops (live)
}

// The video transport of a client that plays over TCP, or null.
GRef<GstRTSPStreamTransport> TcpTransport(GstRTSPMedia* media)
{
    GstRTSPStream* stream = media ? gst_rtsp_media_get_stream(media, 0) : nullptr;
    if (!stream)
        return nullptr;
    GRef<GstRTSPStreamTransport> found;
    GList* transports = gst_rtsp_stream_transport_filter(stream, nullptr, nullptr);
    for (GList* t = transports; t && !found; t = t->next) {
        auto* trans = GST_RTSP_STREAM_TRANSPORT(t->data);
        const GstRTSPTransport* tr = gst_rtsp_stream_transport_get_transport(trans);
        if (tr && tr->lower_transport == GST_RTSP_LOWER_TRANS_TCP)
            found = AddRef(trans);
    }
    g_list_free_full(transports, g_object_unref);
    return found;
}

// At a viewer's first key picture: when it plays over TCP, its pictures go to its connection from
// here on, numbered on from the delimiter its forwarder sent (the one the answer to PLAY named).
// Under the publication's srcMutex.
bool StartDirect(Viewer* v)
{
    if (v->bPausedOnce)
        return false;
    const GRef<GstRTSPClient> client(static_cast<GstRTSPClient*>(g_weak_ref_get(&v->client)));
    if (!client || !TcpTransport(v->pMedia.get()))
        return false;
    const GRef<GstElement> bin(gst_rtsp_media_get_element(v->pMedia.get()));
    const GRef<GstElement> pay(bin ? gst_bin_get_by_name(GST_BIN(bin.get()), "pay0") : nullptr);
    if (!pay)
        return false;
    GstStructure* stats = nullptr;
    g_object_get(pay.get(), "stats", &stats, nullptr);
    if (!stats)
        return false;
    // The delimiter was the only packet it sent: its number and time are the last ones, and it was
    // presented at nOpenedAt.
    guint nSeq = 0, nTs = 0, nSsrc = 0, nPt = 0, nRate = 0;
    const bool bOk = gst_structure_get_uint(stats, "seqnum", &nSeq) && gst_structure_get_uint(stats, "timestamp", &nTs)
        && gst_structure_get_uint(stats, "ssrc", &nSsrc) && gst_structure_get_uint(stats, "pt", &nPt)
        && gst_structure_get_uint(stats, "clock-rate", &nRate) && nRate > 0;
    gst_structure_free(stats);
    if (!bOk)
        return false;
    v->bDirect = true;
    v->nDirectSeq = uint16_t(nSeq + 1);
    v->nDirectTs = nTs;
    v->nDirectAt = v->nOpenedAt;
    v->nDirectSsrc = nSsrc;
    v->nDirectPt = uint8_t(nPt & 0x7F);
    v->nDirectRate = int(nRate);
    return true;
}

// Writes the stored part of the picture to a viewer's connection, presented at pts (nothing for a
// client that has gone). False when the client is there without a transport: it paused, and goes
// back to its pipeline, whose numbers the answer to its next PLAY names. Under the publication's
// srcMutex.
bool SendDirect(const Publication& pub, Viewer* v, GstClockTime pts)
{
    const GRef<GstRTSPClient> client(static_cast<GstRTSPClient*>(g_weak_ref_get(&v->client)));
    if (!client)
        return true;
    const GRef<GstRTSPStreamTransport> trans = TcpTransport(v->pMedia.get());
    if (!trans)
        return false;
    const bool bAhead = pts >= v->nDirectAt;
    const guint64 nTicks =
        gst_util_uint64_scale_int(bAhead ? pts - v->nDirectAt : v->nDirectAt - pts, v->nDirectRate, GST_SECOND);
    const uint32_t nTs = bAhead ? v->nDirectTs + uint32_t(nTicks) : v->nDirectTs - uint32_t(nTicks);
    GstBufferList* list = gst_buffer_list_new_sized(guint(pub.picturePackets.size()));
    for (const auto& pkt : pub.picturePackets) {
        const uint8_t* p = pub.pictureBytes.data() + pkt.first;
        uint8_t head[12];
        head[0] = p[0];
        head[1] = uint8_t((p[1] & 0x80) | v->nDirectPt); // the marker stays
        mediakit::bytes::PutBe16(head + 2, v->nDirectSeq++);
        mediakit::bytes::PutBe32(head + 4, nTs);
        mediakit::bytes::PutBe32(head + 8, v->nDirectSsrc);
        GstBuffer* buf = gst_buffer_new_allocate(nullptr, pkt.second, nullptr);
        gst_buffer_fill(buf, 0, head, sizeof(head));
        gst_buffer_fill(buf, sizeof(head), p + sizeof(head), pkt.second - sizeof(head));
        gst_buffer_list_add(list, buf);
    }
    gst_rtsp_stream_transport_send_rtp_list(trans.get(), list); // a full backlog drops, as a live source does
    gst_buffer_list_unref(list);
    return true;
}

// Sends the picture stored so far on: to every viewer that has its key picture, and to those that
// wait for one when it is a key picture and whole. Under the publication's srcMutex.
void FlushPicture(Publication& pub, bool bEnd)
{
    const bool bWholeKey = pub.bPictureKey && !pub.bPictureSplit && bEnd;
    if (bWholeKey && pub.config.empty())
        pub.learnedConfig = ParamSetsOf(pub);
    GstBuffer* picture = nullptr; // made for the first viewer that takes it
    for (auto& v : pub.viewers) {
        if (!v->pVideoSrc)
            continue;
        const GstClockTime now = RunningTime(v->pVideoSrc.get(), true);
        if (now == GST_CLOCK_TIME_NONE)
            continue;
        if (!v->bOpened) // its source never asked for data: the first picture opens it
            OpenViewer(pub, v.get(), now);
        if (!v->bKeyed) {
            if (!bWholeKey)
                continue;
            v->bKeyed = true;
            v->nLag = now > v->nOpenedAt ? now - v->nOpenedAt : 0;
            StartDirect(v.get());
        }
        if (pub.picturePackets.empty())
            continue;
        const CRtpStamper::Times t = v->videoStamper.Stamp(pub.nPictureTs, pub.param.nVideoClockRate, now);
        if (v->bDirect && !v->bPausedOnce && SendDirect(pub, v.get(), Behind(t.pts, v->nLag)))
            continue;
        v->bDirect = false;
        if (!picture)
            picture = gst_buffer_new_memdup(pub.pictureBytes.data(), gsize(pub.pictureBytes.size()));
        PushPicture(picture, v.get(), t);
    }
    if (picture)
        gst_buffer_unref(picture);
    pub.pictureBytes.clear();
    pub.picturePackets.clear();
    if (bEnd) {
        pub.bPictureOpen = false;
        pub.bPictureKey = false;
        pub.bPictureSplit = false;
    } else {
        pub.bPictureSplit = true;
    }
}

// The source asks for data once its pipeline runs: that is when the delimiter goes out.
void OnNeedData(GstAppSrc* src, guint, gpointer data)
{
    auto pub = FindPub(GPOINTER_TO_INT(data));
    if (!pub)
        return;
    std::lock_guard<std::mutex> lk(pub->srcMutex);
    for (auto& v : pub->viewers) {
        if (v->pVideoSrc.get() != GST_ELEMENT(src))
            continue;
        if (!v->bOpened) {
            const GstClockTime now = RunningTime(GST_ELEMENT(src), false);
            if (now != GST_CLOCK_TIME_NONE)
                OpenViewer(*pub, v.get(), now);
        }
        break;
    }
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
    std::vector<uint8_t> learned;
    if (pub->config.empty()) {
        std::lock_guard<std::mutex> lk(pub->srcMutex);
        learned = pub->learnedConfig;
    }
    if (viewer->pVideoSrc) {
        SetupSource(viewer->pVideoSrc.get(), VideoCaps(*pub, pub->config.empty() ? learned : pub->config));
        g_signal_connect(viewer->pVideoSrc.get(), "need-data", G_CALLBACK(OnNeedData), GINT_TO_POINTER(pub->nId));
    }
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

// --- ending a publication's sessions ---------------------------------------------------------------

// The medias of an ended publication, whose clients are sent away once their end of stream is out.
struct Ending {
    GRef<GstRTSPServer> server;
    std::vector<GRef<GstRTSPMedia>> medias;
    // Made on one thread, used on the server's loop: the hand-over goes through GLib's own locks,
    // which ThreadSanitizer does not see, so it is stated here as well.
    std::atomic<bool> bHandedOver{false};
    bool Has(GstRTSPMedia* m) const
    {
        return std::any_of(medias.begin(), medias.end(), [m](const GRef<GstRTSPMedia>& p) { return p.get() == m; });
    }
};

// The client's sessions lose the ended medias; a client left with nothing else to play is closed,
// so its viewer ends whether it plays over TCP or UDP.
GstRTSPFilterResult EndClientSessions(GstRTSPServer*, GstRTSPClient* client, gpointer data)
{
    const auto* ending = static_cast<const Ending*>(data);
    bool bEnded = false, bOther = false;
    GList* sessions = gst_rtsp_client_session_filter(client, nullptr, nullptr);
    for (GList* s = sessions; s; s = s->next) {
        GstRTSPSession* session = GST_RTSP_SESSION(s->data);
        GList* medias = gst_rtsp_session_filter(session, nullptr, nullptr);
        for (GList* m = medias; m; m = m->next) {
            GstRTSPSessionMedia* sm = GST_RTSP_SESSION_MEDIA(m->data);
            if (ending->Has(gst_rtsp_session_media_get_media(sm))) {
                gst_rtsp_session_release_media(session, sm);
                bEnded = true;
            } else {
                bOther = true;
            }
        }
        g_list_free_full(medias, g_object_unref);
    }
    g_list_free_full(sessions, g_object_unref);
    if (bEnded && !bOther) {
        MarkClosing(client);
        gst_rtsp_client_close(client);
    }
    return GST_RTSP_FILTER_KEEP;
}

gboolean EndViewers(gpointer data)
{
    auto* ending = static_cast<Ending*>(data);
    if (!ending->bHandedOver.load(std::memory_order_acquire))
        return G_SOURCE_REMOVE;
    gst_rtsp_server_client_filter(ending->server.get(), EndClientSessions, ending);
    return G_SOURCE_REMOVE;
}

// The end of stream goes out first; this long after, the sessions end and their connections close.
constexpr guint kEndDelayMs = 200;

// Ends every viewer's stream, and then its session and connection (on the server's loop). A
// client whose description is still being prepared (its pipeline never ran) is answered at once:
// the error ends the wait with a refusal instead of leaving it hanging.
void EndSessions(const ServerRefs& srv, Publication* pub)
{
    std::vector<std::unique_ptr<Viewer>> viewers;
    {
        std::lock_guard<std::mutex> lk(pub->srcMutex);
        pub->bEnded = true;
        viewers.swap(pub->viewers);
        pub->pictureBytes.clear();
        pub->picturePackets.clear();
        pub->bPictureOpen = false;
    }
    auto ending = std::make_unique<Ending>();
    for (auto& v : viewers) {
        if (v->pVideoSrc)
            gst_app_src_end_of_stream(GST_APP_SRC(v->pVideoSrc.get()));
        if (v->pAudioSrc)
            gst_app_src_end_of_stream(GST_APP_SRC(v->pAudioSrc.get()));
        if (!v->bOpened && v->pVideoSrc) {
            GError* err = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, "publication ended");
            gst_element_post_message(v->pVideoSrc.get(),
                                     gst_message_new_error(GST_OBJECT(v->pVideoSrc.get()), err, nullptr));
            g_error_free(err);
        }
        ending->medias.push_back(std::move(v->pMedia));
        v->Release();
    }
    if (!srv.server || !srv.context || ending->medias.empty())
        return; // a server that stops closes every connection itself
    ending->server = AddRef(srv.server.get());
    ending->bHandedOver.store(true, std::memory_order_release);
    GSource* timer = g_timeout_source_new(kEndDelayMs);
    g_source_set_callback(timer, EndViewers, ending.release(), [](gpointer p) {
        auto* e = static_cast<Ending*>(p);
        e->bHandedOver.load(std::memory_order_acquire);
        delete e;
    });
    g_source_attach(timer, srv.context.get());
    g_source_unref(timer);
}

void Unmount(const ServerRefs& srv, Publication* pub)
{
    if (!pub->bStarted)
        return;
    pub->bStarted = false;
    if (srv.server) {
        const GRef<GstRTSPMountPoints> mounts(gst_rtsp_server_get_mount_points(srv.server.get()));
        gst_rtsp_mount_points_remove_factory(mounts.get(), pub->path.c_str());
    }
    EndSessions(srv, pub);
    pub->pFactory.reset();
}

// --- connection limits -----------------------------------------------------------------------------

GstRTSPStatusCode OnRequest(GstRTSPClient* client, GstRTSPContext*, gpointer)
{
    std::lock_guard<std::mutex> lk(g_connMutex);
    auto it = g_conns.find(client);
    if (it != g_conns.end()) {
        ++it->second.nPending;
        it->second.nSinceMs = mediakit::MonotonicMs();
    }
    return GST_RTSP_STS_OK;
}

void OnSendMessage(GstRTSPClient* client, GstRTSPSession*, GstRTSPMessage* msg, gpointer)
{
    if (gst_rtsp_message_get_type(msg) != GST_RTSP_MESSAGE_RESPONSE)
        return;
    std::lock_guard<std::mutex> lk(g_connMutex);
    auto it = g_conns.find(client);
    if (it != g_conns.end()) {
        it->second.nPending = std::max(0, it->second.nPending - 1);
        it->second.nSinceMs = mediakit::MonotonicMs();
    }
}

void OnClientGone(gpointer, GObject* client)
{
    std::lock_guard<std::mutex> lk(g_connMutex);
    auto it = g_conns.find(client);
    if (it == g_conns.end())
        return;
    MarkClosing(&it->second);
    g_conns.erase(it);
}

// Calls fn, under its publication's srcMutex, on the viewer of the request's media.
template <typename Fn> void WithViewerOf(GstRTSPContext* ctx, Fn fn)
{
    GstRTSPMedia* media = ctx ? ctx->media : nullptr;
    if (!media && ctx && ctx->sessmedia)
        media = gst_rtsp_session_media_get_media(ctx->sessmedia);
    if (!media)
        return;
    std::vector<std::shared_ptr<Publication>> pubs;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        for (const auto& kv : g_pubs)
            pubs.push_back(kv.second);
    }
    for (const auto& pub : pubs) {
        std::lock_guard<std::mutex> lk(pub->srcMutex);
        for (auto& v : pub->viewers) {
            if (v->pMedia.get() == media) {
                fn(v.get());
                return;
            }
        }
    }
}

// After a client's PLAY: its viewer learns the connection it may be written to directly.
void OnPlayed(GstRTSPClient* client, GstRTSPContext* ctx, gpointer)
{
    WithViewerOf(ctx, [client](Viewer* v) { g_weak_ref_set(&v->client, client); });
}

// A client that paused goes back to its pipeline: the answer to its next PLAY names the numbers
// of the pipeline's next packet, which its own numbering would not match.
void OnPaused(GstRTSPClient*, GstRTSPContext* ctx, gpointer)
{
    WithViewerOf(ctx, [](Viewer* v) { v->bPausedOnce = true; });
}

gboolean CloseRefused(gpointer client)
{
    gst_rtsp_client_close(GST_RTSP_CLIENT(client));
    return G_SOURCE_REMOVE;
}

// On the server's loop, for every accepted connection: counted against its address, watched for
// requests, closed at once when its address holds too many.
void OnClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer)
{
    static const char* const kRequests[] = {
        "pre-options-request",  "pre-describe-request", "pre-setup-request",         "pre-play-request",
        "pre-pause-request",    "pre-teardown-request", "pre-set-parameter-request", "pre-get-parameter-request",
        "pre-announce-request", "pre-record-request"};
    for (const char* name : kRequests)
        g_signal_connect(client, name, G_CALLBACK(OnRequest), nullptr);
    g_signal_connect(client, "send-message", G_CALLBACK(OnSendMessage), nullptr);
    g_signal_connect(client, "play-request", G_CALLBACK(OnPlayed), nullptr);
    g_signal_connect(client, "pause-request", G_CALLBACK(OnPaused), nullptr);
    GstRTSPConnection* conn = gst_rtsp_client_get_connection(client);
    const gchar* ip = conn ? gst_rtsp_connection_get_ip(conn) : nullptr;
    // While a client sets up, its small packets go out as they come: the first packet after the
    // answer to PLAY is not held back until the client has acknowledged that answer (40 ms of
    // delayed acknowledgement). Once it plays, the reaper lets small writes gather again (a picture
    // is many of them; on the loopback one segment can carry dozens).
    GSocket* sock = conn ? gst_rtsp_connection_get_write_socket(conn) : nullptr;
    if (sock)
        g_socket_set_option(sock, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
    bool bRefuse = false;
    {
        std::lock_guard<std::mutex> lk(g_connMutex);
        Connection c;
        c.address = ip ? ip : "";
        c.nSinceMs = mediakit::MonotonicMs();
        int& nFromThere = g_perAddress[c.address];
        bRefuse = g_limits.nMaxPerAddress > 0 && (g_limits.bCapLoopback || !IsLoopback(c.address))
            && nFromThere >= g_limits.nMaxPerAddress;
        if (bRefuse)
            c.bClosing = true;
        else
            ++nFromThere;
        g_conns[client] = c;
    }
    g_object_weak_ref(G_OBJECT(client), OnClientGone, nullptr);
    if (bRefuse) {
        // After this dispatch, once the connection is in the client's own hands.
        GSource* idle = g_idle_source_new();
        g_source_set_priority(idle, G_PRIORITY_HIGH);
        g_source_set_callback(idle, CloseRefused, g_object_ref(client), g_object_unref);
        g_source_attach(idle, g_main_context_get_thread_default());
        g_source_unref(idle);
    }
}

// A connection without a session that has not sent a whole request for the idle time is closed;
// one that plays (it has a session) is left to the session's own time-out, and a second after it
// was first seen playing its small writes gather again.
GstRTSPFilterResult ReapClient(GstRTSPServer*, GstRTSPClient* client, gpointer)
{
    constexpr int64_t kNoDelayMs = 1000;
    const int64_t now = mediakit::MonotonicMs();
    bool bIdle = false, bSetting = false;
    {
        std::lock_guard<std::mutex> lk(g_connMutex);
        auto it = g_conns.find(client);
        if (it == g_conns.end() || it->second.bClosing)
            return GST_RTSP_FILTER_KEEP;
        const Connection& c = it->second;
        bIdle = c.nPending == 0 && now - c.nSinceMs >= g_limits.nIdleTimeoutMs;
        bSetting = c.bNoDelay && (c.nPlayingMs < 0 || now - c.nPlayingMs >= kNoDelayMs);
    }
    if (!bIdle && !bSetting)
        return GST_RTSP_FILTER_KEEP;
    GList* sessions = gst_rtsp_client_session_filter(client, nullptr, nullptr);
    const bool bPlays = sessions != nullptr;
    g_list_free_full(sessions, g_object_unref);
    if (bPlays) {
        bool bGather = false;
        {
            std::lock_guard<std::mutex> lk(g_connMutex);
            auto it = g_conns.find(client);
            if (it != g_conns.end() && it->second.bNoDelay) {
                if (it->second.nPlayingMs < 0)
                    it->second.nPlayingMs = now;
                else if (now - it->second.nPlayingMs >= kNoDelayMs)
                    bGather = true;
                it->second.bNoDelay = !bGather;
            }
        }
        GstRTSPConnection* conn = bGather ? gst_rtsp_client_get_connection(client) : nullptr;
        GSocket* sock = conn ? gst_rtsp_connection_get_write_socket(conn) : nullptr;
        if (sock)
            g_socket_set_option(sock, IPPROTO_TCP, TCP_NODELAY, 0, nullptr);
        return GST_RTSP_FILTER_KEEP;
    }
    if (!bIdle)
        return GST_RTSP_FILTER_KEEP;
    MarkClosing(client);
    gst_rtsp_client_close(client);
    return GST_RTSP_FILTER_KEEP;
}

gboolean Reap(gpointer server)
{
    gst_rtsp_server_client_filter(GST_RTSP_SERVER(server), ReapClient, nullptr);
    return G_SOURCE_CONTINUE;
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
    RegisterForwarder();
    auto s = std::make_unique<Server>();
    s->nPort = nPort;
    s->pServer.reset(gst_rtsp_server_new());
    gst_rtsp_server_set_address(s->pServer.get(), "0.0.0.0");
    {
        const GRef<GstRTSPThreadPool> pool(gst_rtsp_server_get_thread_pool(s->pServer.get()));
        gst_rtsp_thread_pool_set_max_threads(pool.get(), kClientThreads);
    }
    g_signal_connect(s->pServer.get(), "client-connected", G_CALLBACK(OnClientConnected), nullptr);
    gst_rtsp_server_set_service(s->pServer.get(), std::to_string(nPort).c_str());
    GError* err = nullptr;
    s->pSource.reset(gst_rtsp_server_create_source(s->pServer.get(), nullptr, &err));
    if (!s->pSource) {
        qWarning("TorreServer TRS_Create() gst_rtsp_server_create_source Fail port=%d err=%s", nPort,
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
    s->pReaper.reset(g_timeout_source_new(kReapIntervalMs));
    g_source_set_callback(s->pReaper.get(), Reap, s->pServer.get(), nullptr);
    g_source_attach(s->pReaper.get(), s->pContext.get());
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
    // Every connection is closed below: the viewers' sessions need not be ended one by one.
    ServerRefs srv;
    srv.server = AddRef(s->pServer.get());
    for (auto& kv : pubs)
        Unmount(srv, kv.second.get());
    if (s->bStarted) {
        g_main_loop_quit(s->pLoop.get());
        s->loopThread.join();
        g_source_destroy(s->pReaper.get());
        s->pReaper.reset();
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
    srv.server.reset();
    s->pServer.reset();
    s->pLoop.reset();
    if (s->pContext) {
        while (g_main_context_iteration(s->pContext.get(), FALSE)) {}
        s->pContext.reset();
    }
    // A client still alive somewhere no longer counts against its address.
    std::lock_guard<std::mutex> lk(g_connMutex);
    g_conns.clear();
    g_perAddress.clear();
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

int TRS_SetConnectionLimits(int nIdleTimeoutMs, int nMaxPerAddress, int bCapLoopback)
{
    if (nIdleTimeoutMs <= 0 || nMaxPerAddress < 0)
        return TRS_ERR_PARAM;
    std::lock_guard<std::mutex> lk(g_connMutex);
    g_limits.nIdleTimeoutMs = nIdleTimeoutMs;
    g_limits.nMaxPerAddress = nMaxPerAddress;
    g_limits.bCapLoopback = bCapLoopback != 0;
    return TRS_OK;
}

int TRS_GetConnectionCount(void)
{
    std::lock_guard<std::mutex> lk(g_connMutex);
    return int(std::count_if(g_conns.begin(), g_conns.end(),
                             [](const std::pair<const void* const, Connection>& c) { return !c.second.bClosing; }));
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
    if (p->nVideoCodec != MK_VCODEC_H264 || p->nVideoPayloadType > 127 || p->nAudioPayloadType > 127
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
    const ServerRefs srv = CurrentServer();
    if (!srv.server)
        return TRS_ERR_STATE;
    // The packets go on to each client as they are, renumbered and restamped by the forwarder.
    // The parameter sets travel in the stream, in front of each key picture (the transform puts
    // them there), and in the description.
    std::string launch = std::string("( appsrc name=vsrc ! ") + kForwardElement
        + " name=pay0 pt=" + std::to_string(pub->param.nVideoPayloadType);
    if (HasAudio(*pub))
        launch += std::string(" appsrc name=asrc ! ") + kForwardElement
            + " name=pay1 pt=" + std::to_string(pub->param.nAudioCodec == MK_ACODEC_G711A ? 8 : 0);
    launch += " )";
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    // A pipeline per client: each starts at a key picture of its own, and a client that comes as
    // another leaves never meets a pipeline being taken down.
    gst_rtsp_media_factory_set_shared(factory, FALSE);
    g_signal_connect(factory, "media-configure", G_CALLBACK(OnMediaConfigure), GINT_TO_POINTER(pub->nId));
    pub->pFactory = AddRef(factory);
    const GRef<GstRTSPMountPoints> mounts(gst_rtsp_server_get_mount_points(srv.server.get()));
    gst_rtsp_mount_points_add_factory(mounts.get(), pub->path.c_str(), factory); // takes the first reference
    pub->bStarted = true;
    return TRS_OK;
}

int TRS_InputData(int nPublishId, int, const uint8_t* pData, int nLen)
{
    mediakit::RtpHeader h;
    if (!pData || nLen < 12 || nLen > 65535 || !mediakit::ParseRtpPacket(pData, size_t(nLen), &h))
        return TRS_ERR_PARAM;
    auto pub = FindPub(nPublishId);
    if (!pub)
        return TRS_ERR_PARAM;
    std::lock_guard<std::mutex> lk(pub->srcMutex);
    if (h.payloadType == pub->param.nVideoPayloadType) {
        // A picture ends with its marker, or where a packet of another time stamp shows one was lost.
        if (pub->bPictureOpen && h.timestamp != pub->nPictureTs)
            FlushPicture(*pub, true);
        if (!pub->bPictureOpen) {
            pub->bPictureOpen = true;
            pub->nPictureTs = h.timestamp;
        }
        if (pub->pictureBytes.size() + 2 + size_t(nLen) > kMaxPictureBytes)
            FlushPicture(*pub, false);
        const uint8_t length[2] = {uint8_t(nLen >> 8), uint8_t(nLen)};
        pub->pictureBytes.insert(pub->pictureBytes.end(), length, length + 2);
        pub->picturePackets.emplace_back(pub->pictureBytes.size(), size_t(nLen));
        pub->pictureBytes.insert(pub->pictureBytes.end(), pData, pData + nLen);
        if (mediakit::RtpPayloadStartsKey(mediakit::RtpCodec::H264, h.payload, h.payloadLen))
            pub->bPictureKey = true;
        if (h.marker)
            FlushPicture(*pub, true);
        return TRS_OK;
    }
    if (!HasAudio(*pub) || h.payloadType != pub->param.nAudioPayloadType)
        return TRS_OK; // a stream the publication does not carry
    // Sound joins a viewer's stream with its first picture.
    for (auto& v : pub->viewers) {
        if (!v->pAudioSrc || !v->bKeyed)
            continue;
        const GstClockTime now = RunningTime(v->pAudioSrc.get(), true);
        if (now == GST_CLOCK_TIME_NONE)
            continue;
        const CRtpStamper::Times t = v->audioStamper.Stamp(h.timestamp, pub->param.nAudioClockRate, now);
        GstBuffer* buf = gst_buffer_new_allocate(nullptr, gsize(nLen) + 2, nullptr);
        const uint8_t length[2] = {uint8_t(nLen >> 8), uint8_t(nLen)};
        gst_buffer_fill(buf, 0, length, 2);
        gst_buffer_fill(buf, 2, pData, gsize(nLen));
        SetTimes(buf, Behind(t.pts, v->nLag), t.dts);
        gst_app_src_push_buffer(GST_APP_SRC(v->pAudioSrc.get()), buf);
    }
    return TRS_OK;
}

int TRS_StopPublish(int nPublishId)
{
    auto pub = FindPub(nPublishId);
    if (!pub)
        return TRS_ERR_PARAM;
    Unmount(CurrentServer(), pub.get());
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
    Unmount(CurrentServer(), pub.get());
    return TRS_OK;
}
