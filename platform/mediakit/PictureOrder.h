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

// An order value per picture, given in decode order, that sorts the pictures as they are shown.
// H.264 and H.265: the picture order count, from libavcodec's parser (it starts afresh at an
// instantaneous refresh picture and steps by a fixed amount a frame). MPEG-4 part 2 and MPEG-1/2:
// from the picture types, since their pictures are shown in decode order but for the B pictures,
// each shown before the anchor (I or P picture) decoded just before it; the values go on over the
// stream (starting afresh only at an intra picture after days of pictures, or where they would leave
// their range) and say nothing of the distance between two pictures.
class PictureOrder {
public:
    static constexpr int kNoOrder = INT_MIN;

    // Whether the pictures of par have order counts: H.264 and H.265. The counts start afresh at
    // every refresh picture, as a group's pictures are numbered.
    static bool Wanted(const AVCodecParameters* par);
    // Whether the pictures of par have an order this reads, by order counts or by picture types:
    // H.264, H.265, MPEG-4 part 2, MPEG-1/2.
    static bool Reads(const AVCodecParameters* par);

    explicit PictureOrder(const AVCodecParameters* par);
    ~PictureOrder();
    PictureOrder(const PictureOrder&) = delete;
    PictureOrder& operator=(const PictureOrder&) = delete;

    // The order value of the picture in pkt, or kNoOrder. Pictures are given in decode order: a
    // value depends on the pictures before.
    int Of(const AVPacket* pkt);

    // Whether no decode can start at the last packet given to Of, whatever its container says: an
    // MPEG-4 part 2 packet that stands for a B picture an earlier packet carried packed behind its
    // anchor (as DivX and Xvid store B pictures in AVI; the packet's own bytes are the next B picture
    // or a not-coded placeholder), or a not-coded picture. Some writers flag such a placeholder as a
    // key picture. Always false for the other codecs.
    bool LastIsNoKey() const { return m_bLastNoKey; }

private:
    int OfMpeg4(const uint8_t* data, size_t size);
    int OfMpeg12(const uint8_t* data, size_t size);
    int Anchor(bool bIntra);
    int BehindAnchor();

    AVCodecID m_codec = AV_CODEC_ID_NONE;
    std::unique_ptr<AVCodecParserContext, void (*)(AVCodecParserContext*)> m_parser{nullptr, &av_parser_close};
    AvCodecContextPtr m_ctx;
    // By picture types (MPEG-4 part 2, MPEG-1/2).
    int m_nAnchor = -1;      // anchors so far: the last one's value is m_nAnchor * kSpan
    int m_nBehind = 0;       // B pictures decoded since the last anchor
    int m_nTimeBits = 0;     // MPEG-4 part 2: bits of a VOP's time increment, from the last VOL; 0 unknown
    bool m_bPackedB = false; // MPEG-4 part 2: a B picture waits packed behind an anchor
    bool m_bLastNoKey = false;
};

} // namespace mediakit
