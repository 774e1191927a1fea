// A real RTSP server on 127.0.0.1 for the stream-client tests, built on gst-rtsp-server.
//
//   trc_rtsp_fixture --launch "( filesrc location=F ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )"
//                    [--port N] [--mount /test] [--user U --pass P] [--silent]
//                    [--jump-back-after-ms N] [--protocols tcp|udp]
//
// Prints "PORT <n>" on stdout once it listens (port 0 picks a free one) and quits when its stdin
// closes, so a crashed test leaves no server behind. A line "drop" on stdin closes every client
// connection there is, when the test has seen what it waited for.
//   --user/--pass     every request needs HTTP basic credentials
//   --silent          each payloader sends its first packet (the one the media prerolls with), then nothing
//   --jump-back-after-ms  this long after a stream's first packet its RTP time line goes back by
//                     50 s and runs on from there, as after an encoder restart or a looped file
//   --protocols       the only lower transport offered; others are refused with 461
// GStreamer headers only; no Qt here.
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

namespace {

struct Options {
    int nPort = 0;
    std::string mount = "/test";
    std::string launch;
    std::string user;
    std::string pass;
    bool bSilent = false;
    int nJumpBackAfterMs = 0;
    std::string protocols;
};

constexpr guint64 kJumpBackSeconds = 50;

GMainLoop* g_loop = nullptr;

// Lets the first buffer through (the media prerolls with it) and then holds the streaming thread:
// dropping instead would run the file to its end at once and end the session.
GstPadProbeReturn holdAfterFirst(GstPad*, GstPadProbeInfo*, gpointer data)
{
    auto* nPassed = static_cast<gint*>(data);
    return g_atomic_int_add(nPassed, 1) == 0 ? GST_PAD_PROBE_PASS : GST_PAD_PROBE_OK;
}

// Per payloader: moves the RTP time stamps of everything sent after the deadline back by 20 s.
struct JumpBack {
    gint64 nAfterUs = 0;
    gint64 nFirstUs = 0; // monotonic time of the first packet, 0 before it
    guint32 nClockRate = 0;
};

gboolean shiftTimestamp(GstBuffer** buf, guint, gpointer data)
{
    auto* j = static_cast<JumpBack*>(data);
    *buf = gst_buffer_make_writable(*buf);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (gst_rtp_buffer_map(*buf, GST_MAP_READWRITE, &rtp)) {
        const guint64 nBack = kJumpBackSeconds * j->nClockRate;
        gst_rtp_buffer_set_timestamp(&rtp, guint32(gst_rtp_buffer_get_timestamp(&rtp) - nBack));
        gst_rtp_buffer_unmap(&rtp);
    }
    return TRUE;
}

GstPadProbeReturn jumpBack(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* j = static_cast<JumpBack*>(data);
    const gint64 now = g_get_monotonic_time();
    if (j->nFirstUs == 0)
        j->nFirstUs = now;
    if (now - j->nFirstUs < j->nAfterUs)
        return GST_PAD_PROBE_OK;
    if (j->nClockRate == 0) {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        gint rate = 90000;
        if (caps)
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "clock-rate", &rate);
        if (caps)
            gst_caps_unref(caps);
        j->nClockRate = guint32(rate);
    }
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
        shiftTimestamp(&buf, 0, j);
        GST_PAD_PROBE_INFO_DATA(info) = buf;
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        gst_buffer_list_foreach(list, shiftTimestamp, j);
        GST_PAD_PROBE_INFO_DATA(info) = list;
    }
    return GST_PAD_PROBE_OK;
}

// Adds a probe to the source pad of every payloader (pay0, pay1, ...) of the media.
void probePayloaders(GstRTSPMedia* media, GstPadProbeType type, GstPadProbeCallback callback,
                     gpointer (*makeData)(gpointer), gpointer arg)
{
    GstElement* bin = gst_rtsp_media_get_element(media);
    for (int i = 0;; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "pay%d", i);
        GstElement* pay = gst_bin_get_by_name(GST_BIN(bin), name);
        if (!pay)
            break;
        GstPad* src = gst_element_get_static_pad(pay, "src");
        gst_pad_add_probe(src, type, callback, makeData(arg), g_free);
        gst_object_unref(src);
        gst_object_unref(pay);
    }
    gst_object_unref(bin);
}

gpointer newJumpBack(gpointer arg)
{
    auto* j = g_new0(JumpBack, 1);
    j->nAfterUs = gint64(GPOINTER_TO_INT(arg)) * 1000;
    return j;
}

void onMediaConfigureJumpBack(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data)
{
    probePayloaders(media, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), jumpBack,
                    newJumpBack, data);
}

gpointer newPassCount(gpointer)
{
    return g_new0(gint, 1);
}

void onMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer)
{
    probePayloaders(
        media, GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        holdAfterFirst, newPassCount, nullptr);
}

GstRTSPFilterResult closeEveryClient(GstRTSPServer*, GstRTSPClient*, gpointer)
{
    return GST_RTSP_FILTER_REMOVE; // the server closes the client's connection
}

// The commands read so far, up to the end of a line.
std::string g_stdinLine;

gboolean onStdin(GIOChannel*, GIOCondition, gpointer data)
{
    char buf[256];
    const ssize_t n = read(0, buf, sizeof(buf));
    if (n <= 0) {
        g_main_loop_quit(g_loop);
        return G_SOURCE_REMOVE;
    }
    g_stdinLine.append(buf, size_t(n));
    for (std::string::size_type nEnd; (nEnd = g_stdinLine.find('\n')) != std::string::npos;) {
        if (g_stdinLine.compare(0, nEnd, "drop") == 0)
            gst_rtsp_server_client_filter(static_cast<GstRTSPServer*>(data), closeEveryClient, nullptr);
        g_stdinLine.erase(0, nEnd + 1);
    }
    return G_SOURCE_CONTINUE;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool bHasValue = i + 1 < argc;
        if (a == "--silent") {
            o.bSilent = true;
        } else if (a == "--port" && bHasValue) {
            o.nPort = std::atoi(argv[++i]);
        } else if (a == "--mount" && bHasValue) {
            o.mount = argv[++i];
        } else if (a == "--launch" && bHasValue) {
            o.launch = argv[++i];
        } else if (a == "--user" && bHasValue) {
            o.user = argv[++i];
        } else if (a == "--pass" && bHasValue) {
            o.pass = argv[++i];
        } else if (a == "--jump-back-after-ms" && bHasValue) {
            o.nJumpBackAfterMs = std::atoi(argv[++i]);
        } else if (a == "--protocols" && bHasValue) {
            o.protocols = argv[++i];
        } else {
            std::fprintf(stderr, "trc_rtsp_fixture: unknown or incomplete option %s\n", a.c_str());
            return false;
        }
    }
    if (o.launch.empty()) {
        std::fprintf(stderr, "trc_rtsp_fixture: --launch is required\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    Options o;
    if (!parse(argc, argv, o))
        return 2;

    g_loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    const std::string service = std::to_string(o.nPort);
    gst_rtsp_server_set_service(server, service.c_str());

    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, o.launch.c_str());
    gst_rtsp_media_factory_set_shared(factory, FALSE);
    if (o.bSilent)
        g_signal_connect(factory, "media-configure", G_CALLBACK(onMediaConfigure), nullptr);
    if (o.nJumpBackAfterMs > 0)
        g_signal_connect(factory, "media-configure", G_CALLBACK(onMediaConfigureJumpBack),
                         GINT_TO_POINTER(o.nJumpBackAfterMs));
    if (o.protocols == "tcp")
        gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_TCP);
    else if (o.protocols == "udp")
        gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_UDP);

    if (!o.user.empty()) {
        GstRTSPAuth* auth = gst_rtsp_auth_new();
        gchar* basic = gst_rtsp_auth_make_basic(o.user.c_str(), o.pass.c_str());
        GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", nullptr);
        gst_rtsp_auth_add_basic(auth, basic, token);
        g_free(basic);
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(server, auth);
        g_object_unref(auth);
        gst_rtsp_media_factory_add_role(factory, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                        GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    }

    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    gst_rtsp_mount_points_add_factory(mounts, o.mount.c_str(), factory);
    g_object_unref(mounts);

    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        std::fprintf(stderr, "trc_rtsp_fixture: cannot listen on port %d\n", o.nPort);
        return 1;
    }
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onStdin, server);

    std::printf("PORT %d\n", gst_rtsp_server_get_bound_port(server));
    std::fflush(stdout);
    g_main_loop_run(g_loop);

    g_io_channel_unref(in);
    g_object_unref(server);
    g_main_loop_unref(g_loop);
    return 0;
}
