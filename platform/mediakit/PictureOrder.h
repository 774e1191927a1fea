// Where a picture is shown, read from its own bitstream: the one answer to "which picture is which"
// where a container's time stamps repeat, get bumped, or say nothing (AVI, raw streams). The playback
// library's index and the clip library both ask it.
#pragma once

#include "LibavPtr.h"

#include <climits>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mediakit {

// The picture order count of H.264 and H.265 pictures, from libavcodec's parser.
class PictureOrder {
public:
    static constexpr int kNoOrder = INT_MIN;

    // Whether the pictures of par have an order count this reads: H.264 and H.265.
    static bool Wanted(const AVCodecParameters* par);

    explicit PictureOrder(const AVCodecParameters* par);
    ~PictureOrder();
    PictureOrder(const PictureOrder&) = delete;
    PictureOrder& operator=(const PictureOrder&) = delete;

    // The order count of the picture in pkt, or kNoOrder. Pictures are given in decode order: a
    // count depends on the pictures before.
    int Of(const AVPacket* pkt);

private:
    std::unique_ptr<AVCodecParserContext, void (*)(AVCodecParserContext*)> m_parser{nullptr, &av_parser_close};
    AvCodecContextPtr m_ctx;
};

} // namespace mediakit
