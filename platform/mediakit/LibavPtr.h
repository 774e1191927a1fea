// Owning handles for FFmpeg objects, shared by every library and tool that uses libav*: one way to
// free each kind, so no caller writes its own deleter or frees by hand on each early return.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace mediakit {

struct AvDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(AVFrame* p) const { av_frame_free(&p); }
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
    void operator()(SwsContext* p) const { sws_freeContext(p); }
    void operator()(SwrContext* p) const { swr_free(&p); }
    void operator()(AVBufferRef* p) const { av_buffer_unref(&p); }
};

// An input context opened by avformat_open_input.
struct AvInputDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};

// An output context from avformat_alloc_output_context2; closes its own file I/O when it has one
// (AVFMT_NOFILE muxers and caller-supplied AVIO leave pb to the caller).
struct AvOutputDeleter {
    bool bOwnsIo = true;
    void operator()(AVFormatContext* p) const
    {
        if (!p)
            return;
        if (bOwnsIo && p->pb && !(p->oformat && (p->oformat->flags & AVFMT_NOFILE)))
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};

// Our own I/O under a format context (avio_alloc_context over an av_malloc buffer, which libav may
// have replaced by then): frees the buffer it holds and the context. The format context that reads
// or writes through it is freed first.
struct AvIoDeleter {
    void operator()(AVIOContext* p) const
    {
        if (!p)
            return;
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
};

using AvPacketPtr = std::unique_ptr<AVPacket, AvDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, AvDeleter>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, AvDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, AvDeleter>;
using AvBufferRefPtr = std::unique_ptr<AVBufferRef, AvDeleter>;
using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputDeleter>;
using AvOutputPtr = std::unique_ptr<AVFormatContext, AvOutputDeleter>;
using AvIoPtr = std::unique_ptr<AVIOContext, AvIoDeleter>;

// An I/O context over a buffer of nBufferSize bytes that calls the given functions; null when
// either allocation fails (nothing is left to free then).
inline AvIoPtr makeCustomIo(int nBufferSize, bool bWrite, void* opaque, decltype(AVIOContext::read_packet) pfnRead,
                            decltype(AVIOContext::write_packet) pfnWrite, decltype(AVIOContext::seek) pfnSeek = nullptr)
{
    auto* buf = static_cast<uint8_t*>(av_malloc(size_t(nBufferSize)));
    if (!buf)
        return nullptr;
    AVIOContext* p = avio_alloc_context(buf, nBufferSize, bWrite ? 1 : 0, opaque, pfnRead, pfnWrite, pfnSeek);
    if (!p)
        av_free(buf);
    return AvIoPtr(p);
}

inline AvPacketPtr makePacket()
{
    return AvPacketPtr(av_packet_alloc());
}
inline AvFramePtr makeFrame()
{
    return AvFramePtr(av_frame_alloc());
}

// libav's own text for an error code, for the one log line a failed call gets.
inline std::string avErrorText(int nErr)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(nErr, buf, sizeof(buf));
    return buf;
}

} // namespace mediakit
