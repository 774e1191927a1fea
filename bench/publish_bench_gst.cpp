// publish_bench_gst: the GStreamer programs of publish_bench, one process per job.
//
//   publish_bench_gst serve PORT PATH 'LAUNCH'
//       The reference publisher: a plain gst-rtsp-server serving one launch line, shared by all its
//       clients, as a user of that library writes it. Prints "URL ..." once it listens and ends
//       on SIGTERM.
//   publish_bench_gst watch URL SCREEN_WIDTH SCREEN_HEIGHT PICTURES
//       The latency client: RTSP over TCP with no jitter buffer (rtspsrc latency=0); the units of a
//       picture are gathered until its last packet (RTP marker) and decoded at once by one decoder
//       thread with low delay, so no picture waits for the next one. For each decoded picture it reads the screen clock
//       drawn by `publish_bench --clock` and prints "L <milliseconds>" (the monotonic clock now minus the time drawn),
//       or "X" when the clock cannot be read. Ends after PICTURES pictures or 60 s.
#include "ScreenClock.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <glib-unix.h>

#include <csignal>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int Serve(const char* port, const char* path, const char* launch)
{
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer* server = gst_rtsp_server_new();
    g_object_set(server, "address", "127.0.0.1", "service", port, nullptr);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch);
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    const std::string mount = std::string("/") + path;
    gst_rtsp_mount_points_add_factory(mounts, mount.c_str(), factory);
    g_object_unref(mounts);
    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        fprintf(stderr, "publish_bench_gst: cannot listen on port %s\n", port);
        return 1;
    }
    printf("URL rtsp://127.0.0.1:%s%s\n", port, mount.c_str());
    fflush(stdout);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer l) {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return gboolean(G_SOURCE_REMOVE);
        },
        loop);
    g_main_loop_run(loop);
    g_object_unref(server);
    g_main_loop_unref(loop);
    return 0;
}

// Decodes one picture's units and prints the age of the clock it shows; the pictures decoded.
int Decode(AVCodecContext* dec, AVPacket* pkt, AVFrame* frame, std::vector<uint8_t>* pPicture, int nScreenWidth,
           int nScreenHeight)
{
    int n = 0;
    av_new_packet(pkt, int(pPicture->size()));
    memcpy(pkt->data, pPicture->data(), pPicture->size());
    pPicture->clear();
    if (avcodec_send_packet(dec, pkt) >= 0) {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            const int64_t now = ScreenClockNowMs();
            int64_t drawn = 0;
            if (ReadScreenClock(frame->data[0], frame->linesize[0], frame->width, frame->height, nScreenWidth,
                                nScreenHeight, &drawn))
                printf("L %lld\n", (long long)ScreenClockAge(drawn, now));
            else
                printf("X\n");
            fflush(stdout);
            ++n;
            av_frame_unref(frame);
        }
    }
    av_packet_unref(pkt);
    return n;
}

int Watch(const char* url, int nScreenWidth, int nScreenHeight, int nPictures)
{
    const std::string launch = std::string("rtspsrc location=") + url
        + " protocols=tcp latency=0 ! rtph264depay ! video/x-h264,stream-format=byte-stream,alignment=nal ! "
          "appsink name=sink sync=false max-buffers=1000";
    GError* err = nullptr;
    GstElement* pipe = gst_parse_launch(launch.c_str(), &err);
    if (!pipe) {
        fprintf(stderr, "publish_bench_gst: %s\n", err ? err->message : "no pipeline");
        return 1;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipe), "sink");
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    dec->thread_count = 1;
    dec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(dec, codec, nullptr) < 0)
        return 1;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    gst_element_set_state(pipe, GST_STATE_PLAYING);
    const int64_t tEnd = ScreenClockNowMs() + 60000;
    int nDone = 0;
    std::vector<uint8_t> picture;
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    while (nDone < nPictures && ScreenClockNowMs() < tEnd) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND);
        if (!sample) {
            if (gst_app_sink_is_eos(GST_APP_SINK(sink)))
                break;
            continue;
        }
        GstBuffer* buf = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buf && gst_buffer_map(buf, &map, GST_MAP_READ)) {
            // A unit of another picture ends the one gathered (its marker packet was lost).
            if (!picture.empty() && GST_BUFFER_PTS(buf) != pts)
                nDone += Decode(dec, pkt, frame, &picture, nScreenWidth, nScreenHeight);
            pts = GST_BUFFER_PTS(buf);
            picture.insert(picture.end(), map.data, map.data + map.size);
            gst_buffer_unmap(buf, &map);
            if (GST_BUFFER_FLAG_IS_SET(buf, GST_BUFFER_FLAG_MARKER))
                nDone += Decode(dec, pkt, frame, &picture, nScreenWidth, nScreenHeight);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipe, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipe);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    return nDone > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    if (argc == 5 && strcmp(argv[1], "serve") == 0)
        return Serve(argv[2], argv[3], argv[4]);
    if (argc == 6 && strcmp(argv[1], "watch") == 0)
        return Watch(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    fprintf(stderr,
            "usage: %s serve PORT PATH 'LAUNCH'\n"
            "       %s watch URL SCREEN_WIDTH SCREEN_HEIGHT PICTURES\n",
            argv[0], argv[0]);
    return 2;
}
