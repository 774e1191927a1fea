/*
 * Produces a synthetic test recording. WriteRecording first rejects unsupported option
 * combinations. It then encodes every video frame (a test pattern or the fisheye room) and,
 * optionally, an audio tone into in-memory packet lists, and hands both lists to one of three
 * writers. WritePs and WriteOwn feed the packets, interleaved by decode time, to the
 * program-stream muxer or the own-container writer, wrapping raw AAC in ADTS headers.
 * WriteWithLibav uses a libavformat muxer; for transport streams it muxes into memory so
 * descriptors and an optional media header can be added before the file is written. The encoder
 * contexts stay alive until writing ends because the writers read time bases, codec ids and audio
 * parameters from them.
 */
#include "Recorder.h"
#include "FisheyeRoom.h"

#include "MediaHeader.h"
#include "MediaKey.h"
#include "OwnContainer.h"
#include "ProgramStream.h"
#include "TestPattern.h"
#include "LibavPtr.h"
#include "TimeUtil.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/imgutils.h>
}

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace mediakit;

namespace {

// A copy of one encoder packet. pts and dts are in its own encoder's time base, and audio tells
// which time base applies.
struct EncodedPacket {
    std::vector<uint8_t> data;
    int64_t pts = 0;
    int64_t dts = 0;
    bool key = false;
    bool audio = false;
};

// Returns false, so a caller can write return Fail(...). error may be null.
bool Fail(std::string* error, const std::string& msg)
{
    if (error)
        *error = msg;
    return false;
}

uint16_t VideoCodeOf(const std::string& codec)
{
    if (codec == "h264")
        return MK_VCODEC_H264;
    if (codec == "h265")
        return MK_VCODEC_H265;
    if (codec == "mpeg4")
        return MK_VCODEC_MPEG4;
    if (codec == "mjpeg")
        return MK_VCODEC_MJPEG;
    // 0 marks a name that is not accepted. WriteRecording relies on it for validation.
    return 0;
}

uint16_t AudioCodeOf(const std::string& audio)
{
    if (audio == "aac")
        return MK_ACODEC_AAC;
    if (audio == "pcmu")
        return MK_ACODEC_G711U;
    if (audio == "pcma")
        return MK_ACODEC_G711A;
    return 0;
}

// Takes every packet the encoder has ready. EAGAIN (it wants more input) and EOF (after the flush)
// both count as success. Audio packets are always marked as key packets. The packet is
// unreferenced after each copy so it can be reused.
bool Drain(AVCodecContext* ctx, AVPacket* pkt, bool audio, std::vector<EncodedPacket>* out)
{
    for (;;) {
        const int r = avcodec_receive_packet(ctx, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        EncodedPacket p;
        p.data.assign(pkt->data, pkt->data + pkt->size);
        p.pts = pkt->pts;
        p.dts = pkt->dts;
        p.key = audio || (pkt->flags & AV_PKT_FLAG_KEY);
        p.audio = audio;
        out->push_back(std::move(p));
        av_packet_unref(pkt);
    }
}

// ---- video ----------------------------------------------------------------------------------

AvCodecContextPtr OpenVideoEncoder(const RecordingOptions& s, std::string* codecUsed, bool globalHeader,
                                   std::string* error)
{
    const AVCodec* c = nullptr;
    *codecUsed = s.codec;
    // Without libx264, h264 falls back to MPEG-4 part 2. codecUsed then reports mpeg4, and the
    // pixel format, the options and later the container codec codes all follow that choice. h265
    // has no fallback.
    if (s.codec == "h264") {
        c = avcodec_find_encoder_by_name("libx264");
        if (!c) {
            c = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
            *codecUsed = "mpeg4";
            if (!s.quiet)
                std::fprintf(stderr, "mkrecording: libx264 is not available, writing MPEG-4 part 2\n");
        }
    } else if (s.codec == "h265") {
        c = avcodec_find_encoder_by_name("libx265");
    } else if (s.codec == "mpeg4") {
        c = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    } else if (s.codec == "mjpeg") {
        c = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    }
    if (!c) {
        Fail(error, "no encoder for codec \"" + s.codec + "\"");
        return nullptr;
    }
    AvCodecContextPtr ctx(avcodec_alloc_context3(c));
    ctx->width = s.width;
    ctx->height = s.height;
    // The time base is one frame duration, so frame->pts = i counts frames; at 25/1 fps it is
    // 1/25.
    ctx->time_base = AVRational{s.fpsDen, s.fpsNum};
    ctx->framerate = AVRational{s.fpsNum, s.fpsDen};
    ctx->gop_size = s.gop;
    ctx->keyint_min = s.gop;
    ctx->max_b_frames = s.bFrames;
    // The MJPEG encoder is given the full-range 4:2:0 format and every other encoder the
    // limited-range one.
    ctx->pix_fmt = *codecUsed == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    if (globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    if (*codecUsed == "h264") {
        av_dict_set(&opts, "preset", "veryfast", 0);
        char params[96];
        // scenecut=0 stops x264 from inserting key pictures on scene changes, so they come only
        // from the interval or from a forced picture type.
        std::snprintf(params, sizeof(params), "scenecut=0:open-gop=%d:slices=%d", s.openGop ? 1 : 0, s.slices);
        av_dict_set(&opts, "x264-params", params, 0);
    } else if (*codecUsed == "h265") {
        av_dict_set(&opts, "preset", "ultrafast", 0);
        char params[256];
        std::snprintf(params, sizeof(params),
                      "keyint=%d:min-keyint=%d:scenecut=0:open-gop=%d:bframes=%d:log-level=error", s.gop, s.gop,
                      s.openGop ? 1 : 0, s.bFrames);
        av_dict_set(&opts, "x265-params", params, 0);
    } else {
        // The codecs that are not x264 or x265 get a fixed quantiser of 3 instead of a bit rate.
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * 3;
    }
    const int r = avcodec_open2(ctx.get(), c, &opts);
    // avcodec_open2 leaves any option it did not use in opts. The dictionary is freed whether the
    // open succeeded or not.
    av_dict_free(&opts);
    if (r < 0) {
        Fail(error, "cannot open the " + *codecUsed + " encoder: " + avErrorText(r));
        return nullptr;
    }
    return ctx;
}

bool EncodeVideo(const RecordingOptions& s, AVCodecContext* ctx, std::vector<EncodedPacket>* out, std::string* error)
{
    // One frame buffer is reused for every picture. av_frame_make_writable before each one stops
    // the encoder's reference to the previous picture from being overwritten.
    AvFramePtr frame = makeFrame();
    frame->format = ctx->pix_fmt;
    frame->width = ctx->width;
    frame->height = ctx->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return Fail(error, "out of memory");
    AvPacketPtr pkt = makePacket();
    FisheyeRoomPicture room;
    if (s.fisheye) {
        FisheyeRoom lens;
        // Lens defaults are the picture centre and half the shorter side; 1280x720 gives cx 640,
        // cy 360, r 360. The room is drawn once and copied into every frame.
        lens.cx = s.fishCx >= 0 ? s.fishCx : ctx->width / 2.0;
        lens.cy = s.fishCy >= 0 ? s.fishCy : ctx->height / 2.0;
        lens.r = s.fishR > 0 ? s.fishR : std::min(ctx->width, ctx->height) / 2.0;
        room = DrawFisheyeRoom(lens, ctx->width, ctx->height);
    }
    for (int i = 0; i < s.frames; ++i) {
        if (av_frame_make_writable(frame.get()) < 0)
            return Fail(error, "out of memory");
        // Truncated milliseconds since the first frame; frame 30 at 30000/1001 fps gives
        // 30*1000*1001/30000 = 1001.
        const int64_t relMs = int64_t(i) * 1000 * s.fpsDen / s.fpsNum;
        YuvPlanes planes{frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                         frame->data[2], frame->linesize[2], ctx->width,     ctx->height};
        if (s.fisheye)
            CopyFisheyeRoom(room, s.grain, uint32_t(i), planes);
        else
            DrawTestPicture(planes, uint32_t(i), s.hasStartTime ? s.startTimeMs + relMs : (s.demo ? relMs : -1),
                            s.demo);
        frame->pts = i;
        // An open group's key picture is left to the encoder's own interval: one forced ends the
        // B-frames before it, and x265 then codes none that lead it.
        frame->pict_type = (i % s.gop == 0 && !s.openGop) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(ctx, frame.get()) < 0 || !Drain(ctx, pkt.get(), false, out))
            return Fail(error, "video encoding failed");
        if (!s.quiet && s.demo && i % 250 == 0)
            std::fprintf(stderr, "mkrecording: frame %d/%d\n", i, s.frames);
    }
    // Sending nullptr flushes the encoder, and the final Drain collects the delayed packets that
    // B-frames hold back.
    if (avcodec_send_frame(ctx, nullptr) < 0 || !Drain(ctx, pkt.get(), false, out))
        return Fail(error, "video encoding failed");
    return true;
}

// ---- audio ----------------------------------------------------------------------------------

AvCodecContextPtr OpenAudioEncoder(const RecordingOptions& s, bool globalHeader, std::string* error)
{
    // Any name other than aac or pcmu selects A-law. WriteRecording has already rejected other
    // names.
    const AVCodecID id = s.audio == "aac" ? AV_CODEC_ID_AAC
        : s.audio == "pcmu"               ? AV_CODEC_ID_PCM_MULAW
                                          : AV_CODEC_ID_PCM_ALAW;
    const AVCodec* c = avcodec_find_encoder(id);
    if (!c) {
        Fail(error, "no encoder for audio \"" + s.audio + "\"");
        return nullptr;
    }
    AvCodecContextPtr ctx(avcodec_alloc_context3(c));
    // AAC uses 16 kHz float planar at 32 kb/s. G.711 uses 8 kHz 16-bit input, and its 64 kb/s is
    // 8000 samples of 8 bits each.
    ctx->sample_rate = s.audio == "aac" ? 16000 : 8000;
    ctx->sample_fmt = s.audio == "aac" ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->bit_rate = s.audio == "aac" ? 32000 : 64000;
    // With one tick per sample, pts counts samples.
    ctx->time_base = AVRational{1, ctx->sample_rate};
    if (globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(ctx.get(), c, nullptr);
    if (r < 0) {
        Fail(error, "cannot open the audio encoder: " + avErrorText(r));
        return nullptr;
    }
    return ctx;
}

bool EncodeAudio(const RecordingOptions& s, AVCodecContext* ctx, std::vector<EncodedPacket>* out, std::string* error)
{
    const int rate = ctx->sample_rate;
    // The audio lasts as long as the video: 250 frames at 25/1 fps and 16 kHz give 250*1*16000/25
    // = 160000 samples.
    const int64_t total = int64_t(s.frames) * s.fpsDen * rate / s.fpsNum;
    // AAC fixes its frame size. PCM reports 0, so chunks of 1/25 s are used, which is 320 samples
    // at 8 kHz.
    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : rate / 25;
    AvFramePtr frame = makeFrame();
    frame->format = ctx->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    frame->nb_samples = frameSize;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return Fail(error, "out of memory");
    AvPacketPtr pkt = makePacket();
    for (int64_t pos = 0; pos < total; pos += frameSize) {
        if (av_frame_make_writable(frame.get()) < 0)
            return Fail(error, "out of memory");
        // The buffer is allocated at full size, and only the last chunk is shortened. With 160000
        // AAC samples, 156 chunks of 1024 cover 159744, which leaves 256.
        const int n = int(std::min<int64_t>(frameSize, total - pos));
        frame->nb_samples = n;
        for (int i = 0; i < n; ++i) {
            const double t = double(pos + i) / rate;
            double v;
            if (s.demo) {
                // A soft tick at the start of every second.
                const double inSecond = t - std::floor(t);
                // An 880 Hz tone fades linearly to silence over the first 80 ms of each second.
                // Outside demo mode a steady 440 Hz tone is written instead.
                v = inSecond < 0.08 ? 0.12 * std::sin(2 * M_PI * 880 * t) * (1 - inSecond / 0.08) : 0;
            } else {
                v = 0.25 * std::sin(2 * M_PI * 440 * t);
            }
            // The channel is mono, so data[0] holds every sample in both the planar float and the
            // interleaved 16-bit layout.
            if (ctx->sample_fmt == AV_SAMPLE_FMT_FLTP)
                reinterpret_cast<float*>(frame->data[0])[i] = float(v);
            else
                reinterpret_cast<int16_t*>(frame->data[0])[i] = int16_t(v * 32767);
        }
        frame->pts = pos;
        if (avcodec_send_frame(ctx, frame.get()) < 0 || !Drain(ctx, pkt.get(), true, out))
            return Fail(error, "audio encoding failed");
    }
    if (avcodec_send_frame(ctx, nullptr) < 0 || !Drain(ctx, pkt.get(), true, out))
        return Fail(error, "audio encoding failed");
    return true;
}

// Raw AAC frames become self-describing ADTS frames for the PS and own containers.
std::vector<uint8_t> WithAdts(const AVCodecContext* a, const std::vector<uint8_t>& raw)
{
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};
    // This is the ADTS sampling-frequency index. It stays 4 when the rate is not in the table, and
    // 16000 gives index 8.
    int idx = 4;
    for (int i = 0; i < 13; ++i)
        if (rates[i] == a->sample_rate)
            idx = i;
    const int ch = a->ch_layout.nb_channels;
    // The 13-bit frame length includes the 7 header bytes (200 raw bytes give 207) and is split
    // across bytes 3 to 5. The channel count is split across bytes 2 and 3.
    const size_t len = raw.size() + 7;
    std::vector<uint8_t> out(len);
    out[0] = 0xFF;
    out[1] = 0xF1;
    out[2] = uint8_t((1 << 6) | (idx << 2) | (ch >> 2));
    out[3] = uint8_t(((ch & 3) << 6) | (len >> 11));
    out[4] = uint8_t(len >> 3);
    out[5] = uint8_t(((len & 7) << 5) | 0x1F);
    out[6] = 0xFC;
    if (!raw.empty())
        std::memcpy(out.data() + 7, raw.data(), raw.size());
    return out;
}

// Packets of both streams in decode order on one clock.
std::vector<const EncodedPacket*> Interleave(const std::vector<EncodedPacket>& video, AVRational vtb,
                                             const std::vector<EncodedPacket>& audio, AVRational atb)
{
    // The result points into video and audio, so those vectors must outlive it and stay unchanged.
    std::vector<const EncodedPacket*> all;
    for (const auto& p : video)
        all.push_back(&p);
    for (const auto& p : audio)
        all.push_back(&p);
    // Decode times in different time bases are compared exactly. stable_sort keeps each stream's
    // own order, and on equal times video comes first because it was added first.
    std::stable_sort(all.begin(), all.end(), [&](const EncodedPacket* a, const EncodedPacket* b) {
        return av_compare_ts(a->dts, a->audio ? atb : vtb, b->dts, b->audio ? atb : vtb) < 0;
    });
    return all;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = (prefix.empty() || std::fwrite(prefix.data(), 1, prefix.size(), f) == prefix.size())
        && (data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size());
    // fclose is checked too because buffered bytes are written there. The file is closed even when
    // an fwrite failed.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// Derives the code from the opened encoder. A null context, meaning no audio, gives 0.
uint16_t AudioCodeOf(const AVCodecContext* a)
{
    if (!a)
        return 0;
    switch (a->codec_id) {
    case AV_CODEC_ID_AAC: return MK_ACODEC_AAC;
    case AV_CODEC_ID_PCM_MULAW: return MK_ACODEC_G711U;
    case AV_CODEC_ID_PCM_ALAW: return MK_ACODEC_G711A;
    default: return 0;
    }
}

std::vector<uint8_t> MediaHeaderBytes(uint16_t sysFmt, uint16_t vcodec, const AVCodecContext* a)
{
    STMEDIAHEADER h = MakeMediaHeader(sysFmt, vcodec, AudioCodeOf(a));
    // The audio fields are filled only when there is audio. Bits per sample is always reported as
    // 16.
    if (a) {
        h.byAudioChannels = uint8_t(a->ch_layout.nb_channels);
        h.byBitsPerSample = 16;
        h.dwSampleRate = uint32_t(a->sample_rate);
        h.dwAudioBitRate = uint32_t(a->bit_rate);
    }
    std::vector<uint8_t> out(MK_MEDIAHEADER_SIZE);
    WriteMediaHeader(h, out.data());
    return out;
}

ZqStreamInfo ZqInfoFor(const RecordingOptions& s, const AVCodecContext* a)
{
    ZqStreamInfo z;
    z.hasStartTime = s.hasStartTime;
    z.startTimeMs = s.startTimeMs;
    z.width = uint16_t(s.width);
    z.height = uint16_t(s.height);
    // The frame duration in 90 kHz ticks: 3600 at 25 fps and 3003 at 30000/1001.
    z.frameInterval90k = uint32_t(int64_t(90000) * s.fpsDen / s.fpsNum);
    if (a) {
        z.audioChannels = uint8_t(a->ch_layout.nb_channels);
        z.sampleRate = uint32_t(a->sample_rate);
        z.bitRate = uint32_t(a->bit_rate);
    }
    return z;
}

// ---- containers -----------------------------------------------------------------------------

bool WriteWithLibav(const RecordingOptions& s, AVCodecContext* v, const std::vector<EncodedPacket>& vp,
                    AVCodecContext* a, const std::vector<EncodedPacket>& ap, std::string* error)
{
    const std::string& c = s.container;
    const bool ts = c == "ts" || c == "header+ts";
    // The raw h264 and h265 containers map to the h264 and hevc muxers. WriteRecording has already
    // limited the names to this set.
    const char* fmt = c == "mp4" ? "mp4"
        : c == "mkv"             ? "matroska"
        : c == "avi"             ? "avi"
        : ts                     ? "mpegts"
        : c == "h264"            ? "h264"
                                 : "hevc";
    AVFormatContext* pOc = nullptr;
    if (avformat_alloc_output_context2(&pOc, nullptr, fmt, s.path.c_str()) < 0 || !pOc)
        return Fail(error, std::string("cannot create the ") + fmt + " muxer");
    // A transport stream is written to a memory buffer first, which is not a file to close.
    AvOutputPtr outCtx(pOc, AvOutputDeleter{!ts});
    AVFormatContext* oc = outCtx.get();
    // On any early return, the guard frees the memory buffer of a transport stream. The normal
    // path sets pb to null first, so the guard then does nothing.
    auto closeDynBuf = [](AVFormatContext* f) {
        if (f->pb) {
            uint8_t* buf = nullptr;
            avio_close_dyn_buf(f->pb, &buf);
            av_free(buf);
            f->pb = nullptr;
        }
    };
    // A unique_ptr never calls its deleter on null, so outputs other than transport streams are
    // not touched.
    std::unique_ptr<AVFormatContext, decltype(closeDynBuf)> dynBufGuard(ts ? oc : nullptr, closeDynBuf);
    AVStream* vs = avformat_new_stream(oc, nullptr);
    // The parameters are copied after encoding, so they include the extradata that a global header
    // puts there for mp4 and mkv.
    avcodec_parameters_from_context(vs->codecpar, v);
    vs->time_base = v->time_base;
    vs->avg_frame_rate = v->framerate;
    AVStream* as = nullptr;
    if (a) {
        as = avformat_new_stream(oc, nullptr);
        avcodec_parameters_from_context(as->codecpar, a);
        as->time_base = a->time_base;
    }
    if (s.hasStartTime) {
        // AVI gets only the first 19 characters of the ISO time, the date and the time to the
        // second. The other containers get the full string.
        if (c == "avi")
            av_dict_set(&oc->metadata, "date", FormatIsoTime(s.startTimeMs).substr(0, 19).c_str(), 0);
        else
            av_dict_set(&oc->metadata, "creation_time", FormatIsoTime(s.startTimeMs).c_str(), 0);
    }
    AVDictionary* opts = nullptr;
    if (!s.key.empty()) {
        // The key and the key id derived from it are passed as hex to the mp4 muxer's CENC
        // options. WriteRecording allows a key only for mp4 and the own container.
        const MediaKey key = KeyFromText(s.key);
        const KeyId kid = KeyIdForKey(key);
        av_dict_set(&opts, "encryption_scheme", "cenc-aes-ctr", 0);
        av_dict_set(&opts, "encryption_key", ToHex(key.data(), key.size()).c_str(), 0);
        av_dict_set(&opts, "encryption_kid", ToHex(kid.data(), kid.size()).c_str(), 0);
    }
    int r = ts ? avio_open_dyn_buf(&oc->pb) : avio_open(&oc->pb, s.path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0)
        return Fail(error, "cannot open " + s.path + ": " + avErrorText(r));
    // Writing the header may change the streams' time bases, which is why each packet is rescaled
    // from its encoder's base to its stream's base.
    r = avformat_write_header(oc, &opts);
    av_dict_free(&opts);
    if (r < 0)
        return Fail(error, std::string("the ") + fmt + " muxer refused the streams: " + avErrorText(r));
    AvPacketPtr pkt = makePacket();
    // With no audio, the 1/1 time base is never used because ap is empty.
    for (const EncodedPacket* p : Interleave(vp, v->time_base, ap, a ? a->time_base : AVRational{1, 1})) {
        if (av_new_packet(pkt.get(), int(p->data.size())) < 0)
            return Fail(error, "out of memory");
        std::memcpy(pkt->data, p->data.data(), p->data.size());
        pkt->pts = p->pts;
        pkt->dts = p->dts;
        pkt->flags = p->key ? AV_PKT_FLAG_KEY : 0;
        pkt->stream_index = p->audio ? as->index : vs->index;
        av_packet_rescale_ts(pkt.get(), p->audio ? a->time_base : v->time_base,
                             p->audio ? as->time_base : vs->time_base);
        r = av_interleaved_write_frame(oc, pkt.get());
        av_packet_unref(pkt.get());
        if (r < 0)
            return Fail(error, "writing a packet failed: " + avErrorText(r));
    }
    if ((r = av_write_trailer(oc)) < 0)
        return Fail(error, "finishing the file failed: " + avErrorText(r));
    if (ts) {
        uint8_t* buf = nullptr;
        const int size = avio_close_dyn_buf(oc->pb, &buf);
        oc->pb = nullptr;
        // max(size, 0) keeps a negative size from building a vector.
        std::vector<uint8_t> data(buf, buf + std::max(size, 0));
        av_free(buf);
        if (!AddZqDescriptorsToTs(data, ZqInfoFor(s, a)))
            return Fail(error, "cannot add the descriptors to the transport stream");
        // The header+ts variant puts the media header in front of the transport stream, which
        // already carries its descriptors.
        const std::vector<uint8_t> prefix =
            c == "header+ts" ? MediaHeaderBytes(SYSFMT_TS, VideoCodeOf(s.codec), a) : std::vector<uint8_t>();
        if (!WriteFile(s.path, prefix, data))
            return Fail(error, "cannot write " + s.path);
    }
    return true;
}

bool WritePs(const RecordingOptions& s, AVCodecContext* v, const std::vector<EncodedPacket>& vp, AVCodecContext* a,
             const std::vector<EncodedPacket>& ap, std::string* error)
{
    FILE* f = std::fopen(s.path.c_str(), "wb");
    if (!f)
        return Fail(error, "cannot open " + s.path);
    bool ok = true;
    // The media header is written first, ahead of the program stream.
    if (s.container == "header+ps") {
        const std::vector<uint8_t> h = MediaHeaderBytes(SYSFMT_PS, VideoCodeOf(s.codec), a);
        ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
    }
    CPsMuxer::Options o;
    const ZqStreamInfo z = ZqInfoFor(s, a);
    o.videoCodec = VideoCodeOf(s.codec);
    o.width = z.width;
    o.height = z.height;
    o.frameInterval90k = z.frameInterval90k;
    o.audioCodec = a ? AudioCodeOf(s.audio) : 0;
    o.audioChannels = z.audioChannels;
    o.sampleRate = z.sampleRate;
    o.bitRate = z.bitRate;
    o.hasStartTime = s.hasStartTime;
    o.startTimeMs = s.startTimeMs;
    // The muxer writes through fwrite to f. A short write makes the callback return false.
    CPsMuxer mux(o, [f](const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, f) == n; });
    const AVRational tb90{1, 90000};
    const AVRational atb = a ? a->time_base : AVRational{1, 1};
    // minDts starts at 0, so the shift is never negative. B-frames give negative decode times, for
    // example -2 frames at 25 fps is -7200 ticks, and the same offset on both streams keeps them
    // in sync.
    int64_t minDts = 0;
    for (const auto& p : vp)
        minDts = std::min(minDts, av_rescale_q(p.dts, v->time_base, tb90));
    for (const auto& p : ap)
        minDts = std::min(minDts, av_rescale_q(p.dts, atb, tb90));
    const int64_t offset = -minDts;
    for (const EncodedPacket* p : Interleave(vp, v->time_base, ap, atb)) {
        // Writing stops at the first failure. Finish is then skipped, but the file is still
        // closed.
        if (!ok)
            break;
        if (p->audio) {
            const std::vector<uint8_t> data = a->codec_id == AV_CODEC_ID_AAC ? WithAdts(a, p->data) : p->data;
            ok = mux.WriteAudio(data.data(), data.size(), av_rescale_q(p->pts, atb, tb90) + offset);
        } else {
            ok = mux.WriteVideo(p->data.data(), p->data.size(), av_rescale_q(p->pts, v->time_base, tb90) + offset,
                                av_rescale_q(p->dts, v->time_base, tb90) + offset, p->key);
        }
    }
    ok = ok && mux.Finish();
    ok = std::fclose(f) == 0 && ok;
    return ok ? true : Fail(error, "cannot write " + s.path);
}

// The watermark is attached to key frames only and carries the calendar time of absMs.
std::vector<OwnBlock> PrivateBlocks(const RecordingOptions& s, int frameNo, bool key, int64_t absMs)
{
    std::vector<OwnBlock> blocks;
    if (s.watermark && key) {
        OwnWatermark w;
        const MK_CALENDAR_TIME t = UnixMsToCalendar(absMs);
        w.gTime = PackWatermarkTime(t.dwYear, t.dwMon, t.dwDay, t.dwHour, t.dwMin, t.dwSec);
        w.deviceSN = 20240501;
        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        std::memcpy(w.mac, mac, 6);
        w.deviceType = 3;
        w.deviceInfo = 1;
        w.chan = 1;
        OwnBlock b;
        b.type = OWN_BLOCK_WATERMARK;
        b.payload = SerializeWatermark(w);
        blocks.push_back(std::move(b));
    }
    if (s.privateData) {
        // A box that follows the moving bars, a fixed motion area, and a till receipt line.
        const uint16_t x = uint16_t((frameNo * 4) % std::max(1, s.width - s.width / 4));
        OwnBlock ivs;
        ivs.type = OWN_BLOCK_IVS_MARKS;
        ivs.payload = SerializeMarks(
            {OwnMark{x, uint16_t(s.height / 4), uint16_t(x + s.width / 4), uint16_t(s.height / 2), 0x00FF00}});
        blocks.push_back(std::move(ivs));
        OwnBlock md;
        md.type = OWN_BLOCK_MD_MARKS;
        md.payload = SerializeMarks({OwnMark{uint16_t(s.width / 2), uint16_t(s.height / 2), uint16_t(s.width - 4),
                                             uint16_t(s.height - 4), 0xFF0000}});
        blocks.push_back(std::move(md));
        OwnBlock pos;
        pos.type = OWN_BLOCK_POS_TEXT;
        char text[64];
        // Frame 7 gives "POS 0007 TOTAL 1.75": 7/4 is 1 and 7*25 % 100 is 75.
        std::snprintf(text, sizeof(text), "POS %04d TOTAL %d.%02d", frameNo, frameNo / 4, (frameNo * 25) % 100);
        OwnPosText t;
        t.x = 8;
        t.y = uint16_t(s.height - 24);
        t.rgb = 0xFFFF00;
        t.text = text;
        pos.payload = SerializePosText(t);
        blocks.push_back(std::move(pos));
    }
    return blocks;
}

bool WriteOwn(const RecordingOptions& s, AVCodecContext* v, const std::vector<EncodedPacket>& vp, AVCodecContext* a,
              const std::vector<EncodedPacket>& ap, std::string* error)
{
    COwnWriter::Options o;
    o.videoCodec = VideoCodeOf(s.codec);
    o.width = uint16_t(s.width);
    o.height = uint16_t(s.height);
    // The frame rate in hundredths: 30000/1001 gives 2997.
    o.frameRate100 = uint32_t(int64_t(s.fpsNum) * 100 / s.fpsDen);
    if (a) {
        o.audioCodec = AudioCodeOf(s.audio);
        o.audioChannels = uint8_t(a->ch_layout.nb_channels);
        o.bitsPerSample = 16;
        o.sampleRate = uint32_t(a->sample_rate);
    }
    o.hasStartTime = s.hasStartTime;
    o.startTimeMs = s.startTimeMs;
    o.encrypt = !s.key.empty();
    o.key = KeyFromText(s.key);
    o.withMediaHeader = s.container == "header+own";
    COwnWriter w;
    if (!w.Open(s.path, o))
        return Fail(error, "cannot write " + s.path + " (the own container takes 96x48 to 2560x1920)");
    const AVRational ms{1, 1000};
    const AVRational atb = a ? a->time_base : AVRational{1, 1};
    // frameNo counts video packets in decode order, not presentation order.
    int frameNo = 0;
    for (const EncodedPacket* p : Interleave(vp, v->time_base, ap, atb)) {
        bool ok;
        if (p->audio) {
            const std::vector<uint8_t> data = a->codec_id == AV_CODEC_ID_AAC ? WithAdts(a, p->data) : p->data;
            ok = w.WriteAudioFrame(data.data(), data.size(),
                                   uint32_t(std::max<int64_t>(0, av_rescale_q(p->pts, atb, ms))));
        } else {
            // Times are milliseconds from the start, clamped at 0 for the writer's unsigned
            // timestamps.
            const int64_t rel = std::max<int64_t>(0, av_rescale_q(p->pts, v->time_base, ms));
            ok = w.WriteVideoFrame(p->data.data(), p->data.size(), uint32_t(rel), p->key,
                                   PrivateBlocks(s, frameNo, p->key, s.startTimeMs + rel));
            ++frameNo;
        }
        if (!ok)
            return Fail(error, "cannot write a group to " + s.path);
    }
    return w.Close() ? true : Fail(error, "cannot write " + s.path);
}

} // namespace

bool WriteRecording(const RecordingOptions& s, std::string* error)
{
    // The log level is set before any checks, so encoders and muxers use it as well.
    av_log_set_level(s.quiet ? AV_LOG_ERROR : AV_LOG_WARNING);
    static const char* kContainers[] = {"mp4",       "mkv", "avi",        "ts",   "ps",  "header+ps",
                                        "header+ts", "own", "header+own", "h264", "h265"};
    // Every combination is checked before any encoding starts, so a bad request costs no work.
    if (std::find_if(std::begin(kContainers), std::end(kContainers), [&](const char* c) { return s.container == c; })
        == std::end(kContainers))
        return Fail(error, "unknown container \"" + s.container + "\"");
    if (!VideoCodeOf(s.codec))
        return Fail(error, "unknown codec \"" + s.codec + "\"");
    if (s.audio != "none" && !AudioCodeOf(s.audio))
        return Fail(error, "unknown audio \"" + s.audio + "\"");
    if ((s.container == "h264" && s.codec != "h264") || (s.container == "h265" && s.codec != "h265"))
        return Fail(error, "a raw " + s.container + " stream needs --codec " + s.container);
    if ((s.container == "h264" || s.container == "h265") && s.audio != "none")
        return Fail(error, "a raw video stream carries no audio");
    // Combinations a muxer accepts but no reader (ours or ffmpeg's) can play back.
    if (s.container == "avi" && s.codec == "h265")
        return Fail(error,
                    "AVI has no standard tag for H.265: the file could not be read back; use mkv, mp4, ts, ps or own");
    if ((s.container == "ts" || s.container == "header+ts") && s.codec == "mjpeg")
        return Fail(error,
                    "a transport stream has no stream type for MJPEG: the file could not be read back; use ps, avi, "
                    "mkv or own");
    if (s.container == "mp4" && (s.audio == "pcmu" || s.audio == "pcma"))
        return Fail(error, "MP4 carries no G.711 sound; use aac, or another container");
    const bool own = s.container == "own" || s.container == "header+own";
    if (!s.key.empty() && s.container != "mp4" && !own)
        return Fail(error, "encryption is written for mp4 and the own container only");
    if ((s.watermark || s.privateData) && !own)
        return Fail(error, "watermark and private data are written into the own container only");
    // 4:2:0 chroma needs even dimensions.
    if (s.width % 2 || s.height % 2)
        return Fail(error, "width and height must be even");

    // MP4 and MKV store the codec configuration once, out of band, so their encoders are asked for
    // a global header.
    const bool globalHeader = s.container == "mp4" || s.container == "mkv";
    std::string codecUsed;
    AvCodecContextPtr v = OpenVideoEncoder(s, &codecUsed, globalHeader, error);
    if (!v)
        return false;
    // The writers get the codec that was actually opened, so a fallback to MPEG-4 is reflected in
    // their codec codes.
    RecordingOptions rec = s;
    rec.codec = codecUsed;
    std::vector<EncodedPacket> vp, ap;
    if (!EncodeVideo(rec, v.get(), &vp, error))
        return false;
    AvCodecContextPtr a;
    if (rec.audio != "none") {
        a = OpenAudioEncoder(rec, globalHeader, error);
        if (!a || !EncodeAudio(rec, a.get(), &ap, error))
            return false;
    }
    bool ok;
    if (rec.container == "ps" || rec.container == "header+ps")
        ok = WritePs(rec, v.get(), vp, a.get(), ap, error);
    else if (own)
        ok = WriteOwn(rec, v.get(), vp, a.get(), ap, error);
    else
        ok = WriteWithLibav(rec, v.get(), vp, a.get(), ap, error);
    if (!ok)
        return false;
    if (rec.hasStartTime && rec.setMtime) {
        // The last fallback for a recording's absolute time is its modification time minus its duration.
        const int64_t endMs = rec.startTimeMs + int64_t(rec.frames) * 1000 * rec.fpsDen / rec.fpsNum;
        struct timeval tv[2];
        tv[0].tv_sec = tv[1].tv_sec = time_t(endMs / 1000);
        tv[0].tv_usec = tv[1].tv_usec = suseconds_t((endMs % 1000) * 1000);
        utimes(rec.path.c_str(), tv);
    }
    return true;
}
