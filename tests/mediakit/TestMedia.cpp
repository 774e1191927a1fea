/*
 * Builds small encoded test streams with libavcodec and decodes files or packet lists back into
 * per-picture frame codes. EncodeTestVideo and EncodeTestAudio configure an encoder and send
 * generated frames, calling DrainEncoder after each send to copy packets into a TestStream. They
 * then call FlushAndFinish, which flushes the encoder and stores its parameters in the stream.
 * DecodeFile and DecodePackets push packets through a decoder, and ReceiveFrames reads the frame
 * code drawn by DrawTestPicture from each picture's luma plane. ReadAll, WriteAll and
 * FfprobeFrameCount are file and external-tool helpers.
 */
#include "TestMedia.h"

#include "TestPattern.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QProcess>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <memory>

TestStream::~TestStream()
{
    // par stays null unless FlushAndFinish succeeded; avcodec_parameters_free ignores a null
    // pointer.
    avcodec_parameters_free(&par);
}

namespace {

// Collects every packet the encoder has ready. EAGAIN (wants more input) and EOF (fully flushed)
// both end the loop normally, and any other negative code reports failure.
bool DrainEncoder(AVCodecContext* ctx, TestStream* out)
{
    AVPacket* pkt = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int r = avcodec_receive_packet(ctx, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            break;
        if (r < 0) {
            ok = false;
            break;
        }
        TestPacket p;
        // The bytes are copied because pkt is reused for the next receive and its buffer is
        // released by av_packet_unref.
        p.data.assign(pkt->data, pkt->data + pkt->size);
        p.pts = pkt->pts;
        p.dts = pkt->dts;
        p.key = pkt->flags & AV_PKT_FLAG_KEY;
        out->packets.push_back(std::move(p));
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return ok;
}

// Drains what the encoder still holds, takes its parameters when every step went well, and frees
// the encoder and its frame either way.
bool FlushAndFinish(bool ok, AVCodecContext* ctx, AVFrame* f, TestStream* out)
{
    // A null frame puts the encoder into draining mode, so DrainEncoder then runs until
    // AVERROR_EOF and collects delayed packets; when ok is already false, short-circuiting skips
    // the flush.
    ok = ok && avcodec_send_frame(ctx, nullptr) >= 0 && DrainEncoder(ctx, out);
    if (ok) {
        if (ctx->extradata && ctx->extradata_size > 0)
            out->extradata.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
        out->timeBase = ctx->time_base;
        // Parameters are allocated only on success, and the TestStream destructor frees them.
        out->par = avcodec_parameters_alloc();
        avcodec_parameters_from_context(out->par, ctx);
    }
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return ok;
}

} // namespace

bool EncodeTestVideo(const std::string& encoder, int width, int height, int frames, int gop, bool globalHeader,
                     TestStream* out, AVPixelFormat pixFmt, const std::string& x264Params)
{
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* c = avcodec_find_encoder_by_name(encoder.c_str());
    if (!c)
        return false;
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->width = width;
    ctx->height = height;
    // With pts set to the frame index, each frame is one tick of 1/25 s, so frame 10 sits at 0.4
    // s.
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->gop_size = gop;
    // Without B-frames, packets come out in display order.
    ctx->max_b_frames = 0;
    // mjpeg is always given full-range yuvj420p, whatever pixFmt says.
    ctx->pix_fmt = encoder == "mjpeg" ? AV_PIX_FMT_YUVJ420P : pixFmt;
    if (globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    if (encoder == "libx264") {
        av_dict_set(&opts, "preset", "ultrafast", 0);
        if (!x264Params.empty())
            av_dict_set(&opts, "x264-params", x264Params.c_str(), 0);
    } else if (encoder == "libx265") {
        av_dict_set(&opts, "preset", "ultrafast", 0);
        av_dict_set(&opts, "x265-params", "log-level=error:open-gop=0", 0);
    } else {
        // Encoders other than x264/x265 use a fixed quantiser of 3, expressed in lambda units.
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * 3;
    }
    bool ok = avcodec_open2(ctx, c, &opts) >= 0;
    av_dict_free(&opts);
    AVFrame* f = av_frame_alloc();
    f->format = ctx->pix_fmt;
    f->width = width;
    f->height = height;
    // The frame is allocated even when opening failed, so FlushAndFinish always has one to free.
    ok = ok && av_frame_get_buffer(f, 0) >= 0;
    for (int i = 0; ok && i < frames; ++i) {
        // The encoder may still reference the previous frame's buffers, so the frame is made
        // writable before each redraw.
        ok = av_frame_make_writable(f) >= 0;
        // The chroma planes of 4:2:2 / 4:4:4 are larger; the pattern fills the 4:2:0 part.
        mediakit::YuvPlanes p{f->data[0], f->linesize[0], f->data[1], f->linesize[1],
                              f->data[2], f->linesize[2], width,      height};
        // The frame index i is drawn as the picture's code, which ReadFrameCode later recovers
        // when decoding.
        mediakit::DrawTestPicture(p, uint32_t(i), -1);
        f->pts = i;
        ok = ok && avcodec_send_frame(ctx, f) >= 0 && DrainEncoder(ctx, out);
    }
    // FlushAndFinish frees ctx and f on every path.
    return FlushAndFinish(ok, ctx, f, out);
}

bool EncodeTestAudio(AVCodecID codec, int sampleRate, double seconds, bool globalHeader, TestStream* out)
{
    const AVCodec* c = avcodec_find_encoder(codec);
    if (!c)
        return false;
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->sample_rate = sampleRate;
    // The AAC encoder gets planar float input; every other codec gets signed 16-bit samples.
    ctx->sample_fmt = codec == AV_CODEC_ID_AAC ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->bit_rate = 32000;
    // Timestamps count samples, so pts equals the sample position.
    ctx->time_base = AVRational{1, sampleRate};
    if (globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(ctx, c, nullptr) >= 0;
    // When the encoder reports no fixed frame size, 160 samples per frame are used.
    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 160;
    AVFrame* f = av_frame_alloc();
    f->format = ctx->sample_fmt;
    f->sample_rate = sampleRate;
    av_channel_layout_copy(&f->ch_layout, &ctx->ch_layout);
    f->nb_samples = frameSize;
    ok = ok && av_frame_get_buffer(f, 0) >= 0;
    const int64_t total = int64_t(seconds * sampleRate);
    // Only whole frames are sent: at 8000 Hz for 1.0 s with frameSize 1024, total is 8000, frames
    // start at 0 through 6144, giving 7 frames (7168 samples) and dropping the last 832.
    for (int64_t pos = 0; ok && pos + frameSize <= total; pos += frameSize) {
        ok = av_frame_make_writable(f) >= 0;
        for (int i = 0; i < frameSize; ++i) {
            // A 440 Hz sine at amplitude 0.3; the layout is mono, so only plane 0 is written.
            const double v = 0.3 * std::sin(2 * M_PI * 440.0 * double(pos + i) / sampleRate);
            if (ctx->sample_fmt == AV_SAMPLE_FMT_FLTP)
                reinterpret_cast<float*>(f->data[0])[i] = float(v);
            else
                reinterpret_cast<int16_t*>(f->data[0])[i] = int16_t(v * 32767);
        }
        f->pts = pos;
        ok = ok && avcodec_send_frame(ctx, f) >= 0 && DrainEncoder(ctx, out);
    }
    return FlushAndFinish(ok, ctx, f, out);
}

namespace {

// Takes every frame the decoder has ready, keeping the size of the last one and one code per
// picture.
void ReceiveFrames(AVCodecContext* dec, AVFrame* frame, DecodedVideo* out)
{
    while (avcodec_receive_frame(dec, frame) >= 0) {
        out->width = frame->width;
        out->height = frame->height;
        uint32_t code = 0;
        const bool ok = mediakit::ReadFrameCode(frame->data[0], frame->linesize[0], frame->width, frame->height, &code);
        out->frameCodes.push_back(ok ? int(code) : -1);
        av_frame_unref(frame);
    }
}

} // namespace

DecodedVideo DecodeFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& options)
{
    DecodedVideo out;
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* fc = nullptr;
    AVDictionary* opts = nullptr;
    for (const auto& kv : options)
        av_dict_set(&opts, kv.first.c_str(), kv.second.c_str(), 0);
    const int r = avformat_open_input(&fc, path.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    // On open failure, opened stays false and every count stays zero.
    if (r < 0)
        return out;
    if (avformat_find_stream_info(fc, nullptr) < 0) {
        avformat_close_input(&fc);
        return out;
    }
    out.opened = true;
    out.streams = int(fc->nb_streams);
    if (AVDictionaryEntry* e = av_dict_get(fc->metadata, "creation_time", nullptr, 0))
        out.creationTime = e->value;
    if (AVDictionaryEntry* e = av_dict_get(fc->metadata, "date", nullptr, 0))
        out.date = e->value;
    // All streams are counted, but only the first video stream is decoded.
    int vIndex = -1;
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVMediaType t = fc->streams[i]->codecpar->codec_type;
        if (t == AVMEDIA_TYPE_VIDEO) {
            ++out.videoStreams;
            if (vIndex < 0)
                vIndex = int(i);
        } else if (t == AVMEDIA_TYPE_AUDIO) {
            ++out.audioStreams;
        }
    }
    if (vIndex >= 0) {
        const AVCodecParameters* par = fc->streams[vIndex]->codecpar;
        out.videoCodec = avcodec_get_name(par->codec_id);
        const AVCodec* dc = avcodec_find_decoder(par->codec_id);
        AVCodecContext* dec = dc ? avcodec_alloc_context3(dc) : nullptr;
        if (dec && avcodec_parameters_to_context(dec, par) >= 0 && avcodec_open2(dec, dc, nullptr) >= 0) {
            AVPacket* pkt = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            while (av_read_frame(fc, pkt) >= 0) {
                if (pkt->stream_index == vIndex) {
                    // The send result is ignored; ReceiveFrames drains whatever became available
                    // after each packet.
                    avcodec_send_packet(dec, pkt);
                    ReceiveFrames(dec, frame, &out);
                } else if (fc->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                    ++out.audioPackets;
                }
                av_packet_unref(pkt);
            }
            // A null packet flushes the decoder so frames it still holds are collected.
            avcodec_send_packet(dec, nullptr);
            ReceiveFrames(dec, frame, &out);
            av_frame_free(&frame);
            av_packet_free(&pkt);
        }
        // avcodec_free_context accepts a null context, covering the case where no decoder was
        // found.
        avcodec_free_context(&dec);
    }
    avformat_close_input(&fc);
    return out;
}

// No extradata is set on the context, so the decoder only sees what the packets themselves carry.
DecodedVideo DecodePackets(AVCodecID codec, const std::vector<std::vector<uint8_t>>& packets)
{
    DecodedVideo out;
    const AVCodec* dc = avcodec_find_decoder(codec);
    AVCodecContext* dec = dc ? avcodec_alloc_context3(dc) : nullptr;
    if (!dec || avcodec_open2(dec, dc, nullptr) < 0) {
        avcodec_free_context(&dec);
        return out;
    }
    out.opened = true;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const auto& data : packets) {
        // If a packet cannot be allocated, feeding stops but the decoder is still flushed.
        if (av_new_packet(pkt, int(data.size())) < 0)
            break;
        std::copy(data.begin(), data.end(), pkt->data);
        avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
        ReceiveFrames(dec, frame, &out);
    }
    avcodec_send_packet(dec, nullptr);
    ReceiveFrames(dec, frame, &out);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    return out;
}

// An unopenable file and an empty file both yield an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // The file is closed even after a short write; success needs both the full write and the
    // close.
    return std::fclose(f) == 0 && ok;
}

int FfprobeFrameCount(const std::string& path, const std::string& extraArgs)
{
    QStringList args = {"-v", "error"};
    // extraArgs is split on single spaces, so an argument cannot itself contain a space.
    if (!extraArgs.empty())
        args += QString::fromStdString(extraArgs).split(' ', Qt::SkipEmptyParts);
    // ffprobe decodes the first video stream and prints just its frame count, with csv=p=0
    // suppressing the section name.
    args += {"-count_frames", "-select_streams",           "v:0", "-show_entries", "stream=nb_read_frames", "-of",
             "csv=p=0",       QString::fromStdString(path)};
    QProcess p;
    p.start("/usr/bin/ffprobe", args);
    // A run over 60 seconds or a non-zero exit code gives -1.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    bool ok = false;
    // The first output line is parsed: "250" yields 250, while text such as "N/A" fails toInt and
    // yields -1.
    const int n = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n').value(0).trimmed().toInt(&ok);
    return ok ? n : -1;
}
