// Frames of a program or transport stream, cut from the stream's own packets (PES) here rather than by
// libavformat. A packet's time stamps belong to the first picture whose first byte lies in it. Where a
// packet starts a few bytes into a picture's start code, libavformat's parsers hand its stamps to the
// picture before (which then shows at its neighbour's time) and the picture they belong to goes
// without, or with them again; which pictures that hits depends only on where the writer cut its
// packets, so it changes with every encoder setting that changes picture sizes.
#pragma once

#include "LibavPtr.h"
#include "PictureOrder.h"

#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace clipwright {

class PesFrameReader {
public:
    static constexpr int kNoOrder = INT_MIN;

    // Whether the pictures of stream nVideo of a recording read by demuxer `container` are cut here:
    // H.264 and H.265 in program and transport streams.
    static bool Wanted(const AVFormatContext* in, int nVideo, const std::string& container);

    // Turns libavformat's parsing off for in, which takes effect with the next seek: the caller seeks
    // before the first Read (and calls Restart after every seek).
    PesFrameReader(AVFormatContext* in, int nVideo);
    ~PesFrameReader();
    PesFrameReader(const PesFrameReader&) = delete;
    PesFrameReader& operator=(const PesFrameReader&) = delete;

    // Forgets what was read before a seek.
    void Restart();

    // The next frame of any stream, as av_read_frame would give it; libav's result (AVERROR_EOF at
    // the end). A picture of nVideo carries the stamps of the packet it starts in, or none.
    int Read(AVPacket* pkt);

    // The picture order count of the last picture of nVideo that Read returned, or kNoOrder.
    int LastPictureOrder() const { return m_nLastOrder; }

private:
    struct Frame {
        mediakit::AvPacketPtr pkt;
        int nOrder = kNoOrder;
    };
    // Where a packet of the stream starts among the bytes fed to its parser, and what it carried.
    struct PesStart {
        int64_t nOffset = 0;
        int64_t pts = AV_NOPTS_VALUE, dts = AV_NOPTS_VALUE, pos = -1;
        bool bKey = false;
    };
    struct StreamCut;

    StreamCut& Cut(int nStream);
    void Feed(StreamCut& s, const AVPacket* raw);
    void Drain(StreamCut& s);
    void TakeFrame(StreamCut& s, const uint8_t* data, int size);

    AVFormatContext* m_in;
    int m_nVideo;
    std::vector<std::unique_ptr<StreamCut>> m_streams; // by stream index; grows as streams appear
    std::deque<Frame> m_ready;
    mediakit::AvPacketPtr m_raw;
    bool m_bEof = false;
    int m_nError = 0; // what ended reading, when not the end of the input
    int m_nLastOrder = kNoOrder;
};

// AVI and raw streams store H.264 and H.265 pictures whole but say nothing of where they are shown.
using mediakit::PictureOrder;

} // namespace clipwright
