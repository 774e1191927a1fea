#include "Grabix.h"

#include "AvLog.h"
#include "LibavPtr.h"
#include "MediaHeader.h"
#include "ProgramStream.h"

#include <QDebug>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

using namespace mediakit;

namespace {

// Each field says who may touch it: the caller's thread (the Grabix_ calls, one at a time) and the
// capture thread (Run: capture, encode, and the callback, all on it).
struct Grabber {
    std::mutex mutex; // guards the callback pair and the state flags; held while the callback runs
    GRABIX_StreamCallBack pfn = nullptr;
    void* pUser = nullptr;
    STGRABIXPARAM param{}; // set while stopped; the capture thread reads it
    bool bHaveParam = false;
    bool bRunning = false;
    std::atomic<bool> bStop{false}; // set by the caller, polled by the capture thread
    std::thread thread;             // caller's thread: made by Start, joined by Stop

    // Opened by Start on the caller's thread before the capture thread exists, then the capture
    // thread's alone until Stop has joined it and closes them.
    AvInputPtr in;
    AvCodecContextPtr enc;
    SwsContextPtr sws;
    std::unique_ptr<CPsMuxer> ps;
    int nInWidth = 0, nInHeight = 0;
    AVPixelFormat inFormat = AV_PIX_FMT_NONE;
    // Capture thread: the time line in frame slots (time base 1/frame rate). A run's first capture
    // is at nSlotBase, one slot after the last picture of the run before.
    int64_t nRunStartUs = AV_NOPTS_VALUE; // monotonic time of this run's first capture
    int64_t nSlotBase = 0;
    int64_t nLastSlot = -1;
};

int Interrupt(void* opaque)
{
    return static_cast<Grabber*>(opaque)->bStop.load() ? 1 : 0;
}

bool Deliver(Grabber* g, const uint8_t* p, size_t len)
{
    std::lock_guard<std::mutex> lk(g->mutex);
    if (g->pfn) {
        STGRABIXDATA d{const_cast<uint8_t*>(p), uint32_t(len)};
        g->pfn(&d, g->pUser);
    }
    return true;
}

int OpenCapture(Grabber* g)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        qWarning("Grabix Grabix_Start() no X display (DISPLAY is not set)");
        return GRABIX_ERR_DISPLAY;
    }
    avdevice_register_all();
    const AVInputFormat* fmt = av_find_input_format("x11grab");
    if (!fmt) {
        qWarning("Grabix Grabix_Start() no x11grab input");
        return GRABIX_ERR_DISPLAY;
    }
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx)
        return GRABIX_ERR_DISPLAY;
    ctx->interrupt_callback = {Interrupt, g};
    AVDictionary* opts = nullptr;
    av_dict_set_int(&opts, "framerate", g->param.nFrameRate, 0);
    av_dict_set(&opts, "draw_mouse", "1", 0);
    int r = avformat_open_input(&ctx, display, fmt, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        LogAvFailure("Grabix Grabix_Start()", "avformat_open_input", display, r);
        return GRABIX_ERR_DISPLAY;
    }
    g->in.reset(ctx);
    if (ctx->nb_streams < 1)
        return GRABIX_ERR_DISPLAY;
    const AVCodecParameters* par = ctx->streams[0]->codecpar;
    g->nInWidth = par->width;
    g->nInHeight = par->height;
    g->inFormat = AVPixelFormat(par->format);
    return GRABIX_OK;
}

} // namespace

EncodedSize FitScreen(int nScreenWidth, int nScreenHeight, int nBoxWidth, int nBoxHeight)
{
    if (nScreenWidth < 2 || nScreenHeight < 2)
        return {0, 0};
    // Scaled only down, and by one factor on both axes: a picture that fills a box of another shape
    // is stretched (a 16:10 screen in 1280 x 720 by 11 %), and one enlarged beyond the screen gains
    // bits but no detail. H.264 in 4:2:0 wants even sides; rounding to them moves the shape by less
    // than a pixel.
    int64_t w = nScreenWidth, h = nScreenHeight;
    if (nBoxWidth > 0 && w > nBoxWidth) {
        h = (h * nBoxWidth + w / 2) / w;
        w = nBoxWidth;
    }
    if (nBoxHeight > 0 && h > nBoxHeight) {
        w = (int64_t(nScreenWidth) * nBoxHeight + nScreenHeight / 2) / nScreenHeight;
        h = nBoxHeight;
    }
    const auto even = [](int64_t exact, int64_t bound) {
        int64_t e = (exact + 1) & ~int64_t(1); // the nearer even side (an odd one rounds up)
        if (bound > 0 && e > bound)
            e = bound & ~int64_t(1);
        return int(std::max<int64_t>(e, 2));
    };
    return {even(w, nBoxWidth), even(h, nBoxHeight)};
}

namespace {

int OpenEncoder(Grabber* g)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        qWarning("Grabix Grabix_Start() no libx264 encoder");
        return GRABIX_ERR_ENCODER;
    }
    g->enc.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = g->enc.get();
    if (!c) {
        LogAvFailure("Grabix Grabix_Start()", "avcodec_alloc_context3", "libx264", AVERROR(ENOMEM));
        return GRABIX_ERR_ENCODER;
    }
    const int fps = int(g->param.nFrameRate);
    const EncodedSize size = FitScreen(g->nInWidth, g->nInHeight, int(g->param.nWidth), int(g->param.nHeight));
    c->width = size.nWidth;
    c->height = size.nHeight;
    c->sample_aspect_ratio = AVRational{1, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->gop_size = fps; // a key frame a second: a viewer joins within a second
    c->max_b_frames = 0;
    c->bit_rate = g->param.nBitRate;
    c->rc_max_rate = g->param.nMaxBitRate;
    c->rc_buffer_size = int(g->param.nBufferSize);
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    // One slice per picture: many receivers (and recorders copying the stream) take every slice of
    // a sliced picture for a picture of its own. One thread encodes 720p far faster than 25 fps.
    c->thread_count = 1;
    // No global header: parameter sets go with every key frame, as a live stream needs.
    const int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        LogAvFailure("Grabix Grabix_Start()", "avcodec_open2", "libx264", r);
        return GRABIX_ERR_ENCODER;
    }
    g->sws.reset(sws_getContext(g->nInWidth, g->nInHeight, g->inFormat, c->width, c->height, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!g->sws) {
        qWarning("Grabix Grabix_Start() sws_getContext Fail from=%dx%d %s to=%dx%d yuv420p", g->nInWidth, g->nInHeight,
                 av_get_pix_fmt_name(g->inFormat) ? av_get_pix_fmt_name(g->inFormat) : "?", c->width, c->height);
        return GRABIX_ERR_ENCODER;
    }
    CPsMuxer::Options o;
    o.videoCodec = MK_VCODEC_H264;
    o.width = uint16_t(c->width);
    o.height = uint16_t(c->height);
    o.frameInterval90k = uint32_t(90000 / fps);
    g->ps = std::make_unique<CPsMuxer>(o, [g](const uint8_t* p, size_t len) { return Deliver(g, p, len); });
    return GRABIX_OK;
}

void DrainEncoder(Grabber* g, AVPacket* pkt)
{
    while (avcodec_receive_packet(g->enc.get(), pkt) >= 0) {
        const int64_t t90k = av_rescale_q(pkt->pts, g->enc->time_base, AVRational{1, 90000});
        const int64_t d90k = av_rescale_q(pkt->dts, g->enc->time_base, AVRational{1, 90000});
        g->ps->WriteVideo(pkt->data, size_t(pkt->size), t90k, std::min(d90k, t90k),
                          (pkt->flags & AV_PKT_FLAG_KEY) != 0);
        av_packet_unref(pkt);
    }
}

// The frame slot of a picture captured now: its capture time on the run's time line. Pictures are
// stamped with when they were grabbed, not counted, so a machine too busy to grab every slot sends
// fewer pictures at their true times rather than a stream that runs slow and falls ever further
// behind the screen. -1 for a capture in a slot already sent: x11grab, once behind its schedule,
// grabs back to back until it has caught up, and such a picture shows no moment of its own.
int64_t CaptureSlot(Grabber* g)
{
    const int64_t nNowUs = av_gettime_relative();
    if (g->nRunStartUs == AV_NOPTS_VALUE)
        g->nRunStartUs = nNowUs;
    const int64_t nSlot =
        g->nSlotBase + av_rescale_q_rnd(nNowUs - g->nRunStartUs, AV_TIME_BASE_Q, g->enc->time_base, AV_ROUND_NEAR_INF);
    if (nSlot <= g->nLastSlot)
        return -1;
    g->nLastSlot = nSlot;
    return nSlot;
}

void Run(Grabber* g)
{
    AvPacketPtr in = makePacket();
    AvPacketPtr out = makePacket();
    AvFramePtr frame = makeFrame();
    if (!in || !out || !frame)
        return;
    AVCodecContext* c = g->enc.get();
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    const int nBuf = av_frame_get_buffer(frame.get(), 0);
    if (nBuf < 0) {
        LogAvFailure("Grabix Run()", "av_frame_get_buffer", "libx264", nBuf);
        return;
    }
    // A picture the encoder refuses is lost, and the next one is tried: logged once per run of them.
    AvFailureRun sendFailures("Grabix Run()", "avcodec_send_frame", "libx264");
    while (!g->bStop) {
        const int r = av_read_frame(g->in.get(), in.get());
        if (r < 0) {
            if (!g->bStop)
                LogAvFailure("Grabix Run()", "av_read_frame", "x11grab", r);
            break;
        }
        const int64_t nSlot = CaptureSlot(g);
        if (nSlot < 0) {
            av_packet_unref(in.get());
            continue;
        }
        uint8_t* src[4] = {};
        int srcStride[4] = {};
        av_image_fill_arrays(src, srcStride, in->data, g->inFormat, g->nInWidth, g->nInHeight, 1);
        if (av_frame_make_writable(frame.get()) >= 0) {
            sws_scale(g->sws.get(), src, srcStride, 0, g->nInHeight, frame->data, frame->linesize);
            frame->pts = nSlot;
            const int nSend = avcodec_send_frame(c, frame.get());
            if (nSend >= 0) {
                sendFailures.end();
                DrainEncoder(g, out.get());
            } else {
                sendFailures.fail(nSend);
            }
        }
        av_packet_unref(in.get());
    }
}

void CloseAll(Grabber* g)
{
    g->ps.reset();
    g->sws.reset();
    g->enc.reset();
    g->in.reset();
}

} // namespace

GRABIX_HANDLE Grabix_CreateHandle(void)
{
    return new (std::nothrow) Grabber;
}

int Grabix_RegisterStreamCallBack(GRABIX_HANDLE h, GRABIX_StreamCallBack pfn, void* pUser)
{
    auto* g = static_cast<Grabber*>(h);
    if (!g)
        return GRABIX_ERR_PARAM;
    std::lock_guard<std::mutex> lk(g->mutex);
    g->pfn = pfn;
    g->pUser = pUser;
    return GRABIX_OK;
}

int Grabix_SetStreamPara(GRABIX_HANDLE h, const STGRABIXPARAM* pParam)
{
    auto* g = static_cast<Grabber*>(h);
    if (!g || !pParam || pParam->nFrameRate < 1 || pParam->nFrameRate > 60 || pParam->nWidth > 8192
        || pParam->nHeight > 8192)
        return GRABIX_ERR_PARAM;
    std::lock_guard<std::mutex> lk(g->mutex);
    if (g->bRunning)
        return GRABIX_ERR_STATE;
    g->param = *pParam;
    g->bHaveParam = true;
    return GRABIX_OK;
}

int Grabix_Start(GRABIX_HANDLE h)
{
    auto* g = static_cast<Grabber*>(h);
    if (!g)
        return GRABIX_ERR_PARAM;
    {
        std::lock_guard<std::mutex> lk(g->mutex);
        if (g->bRunning || !g->bHaveParam)
            return GRABIX_ERR_STATE;
    }
    g->bStop = false;
    g->nRunStartUs = AV_NOPTS_VALUE;
    g->nSlotBase = g->nLastSlot + 1;
    int r = OpenCapture(g);
    if (r == GRABIX_OK)
        r = OpenEncoder(g);
    if (r != GRABIX_OK) {
        CloseAll(g);
        return r;
    }
    std::lock_guard<std::mutex> lk(g->mutex);
    g->bRunning = true;
    g->thread = std::thread([g] { Run(g); });
    return GRABIX_OK;
}

int Grabix_Stop(GRABIX_HANDLE h)
{
    auto* g = static_cast<Grabber*>(h);
    if (!g)
        return GRABIX_ERR_PARAM;
    g->bStop = true;
    if (g->thread.joinable()) {
        if (g->thread.get_id() == std::this_thread::get_id())
            return GRABIX_ERR_STATE; // from inside the callback the thread cannot be joined
        g->thread.join();
    }
    CloseAll(g);
    std::lock_guard<std::mutex> lk(g->mutex);
    g->bRunning = false;
    return GRABIX_OK;
}

int Grabix_DestroyHandle(GRABIX_HANDLE h)
{
    auto* g = static_cast<Grabber*>(h);
    if (!g)
        return GRABIX_ERR_PARAM;
    Grabix_Stop(h);
    delete g;
    return GRABIX_OK;
}
