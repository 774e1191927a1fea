// Time stamps of the pictures of one input where its container left them out, so that every picture
// copied keeps its own presentation time and is decoded in an order a muxer takes.
//
// Presentation times. Raw streams carry none: their frames follow each other at the frame rate.
// Program and transport streams stamp only the pictures that start a packet of the stream, and some
// writers leave them off whole frames, key frames among them: such a frame is decoded a frame after
// the one before. Without reordering a picture is shown when it is decoded. With reordering, the
// order a picture is shown in is its picture order count, which the slice headers carry
// (PesFrameReader has it from the parser): a picture is shown as many frames after a stamped picture
// of the same coded sequence as the counts differ by steps (two a frame in most H.264, one in H.265;
// learnt from the stamped pictures). A key picture that starts a coded sequence (its count 0) is
// shown as long after it is decoded as such key pictures before it were (the reorder delay); one
// whose count goes on from the pictures before, as an open group's does, by its count like any
// other. A picture whose time cannot be told keeps its
// presentation time unknown, as in the source; one read before any stamp of a packet stream keeps
// both unknown and is not copied.
//
// AVI and raw streams count their pictures in the order they are stored: their decode times (given
// by AVI, counted here for a raw stream) are frame numbers, and no picture says where it is shown.
// With reordering and an order of the pictures (PictureOrder), they are shown as a decoder that holds
// back as many pictures as the stream reorders shows them: the picture shown k-th at the decode time
// of the picture read as many after the k-th; those still held at the end, and before a key picture
// whose order starts afresh, a frame apart after the last decode time. This needs only the pictures'
// order, not how far apart they are, and shows a gap in the decode times (empty chunks an AVI writer
// left) where ffmpeg shows it.
//
// Decode times. Pictures read in a row are decoded a frame apart, none after it is shown. The first
// pictures read from a start or after a seek may come without one while they have a presentation
// time: libavformat works decode times out of the presentation times only once it has read as many
// pictures as are held back for reordering, and a program stream writer may leave out those that
// would be negative (a program or transport stream reads a missing decode time as the presentation
// time, so there a decode time equal to it counts as missing). Such pictures wait for the first one
// that has its decode time and are decoded a frame apart before it. Where none comes, their decode
// times are their presentation times in ascending order, moved back by the least amount that shows
// no picture before it is decoded (the presentation times themselves where nothing is reordered).
#pragma once

#include "LibavPtr.h"

#include <climits>
#include <cstdint>
#include <deque>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace clipwright {

class PictureStamps {
public:
    static constexpr int kNoOrder = INT_MIN; // a picture whose order count is not known

    // What the rules know of the stream.
    struct Stream {
        int64_t nFrameTicks = 0; // one frame in the stream's time base; 0: unknown
        int nReorderFrames = 0;  // frames a decoder holds back before showing one
        int nPocStep = 2;        // order counts a frame until learnt: 2 in H.264, 1 in H.265
        bool bPes = false;       // a program or transport stream
        bool bCounted = false;   // AVI or a raw stream: decode times count the pictures stored
    };
    static Stream StreamOf(const AVStream* st, const std::string& container);

    // How many pictures wait at most for one with a decode time.
    static constexpr size_t kMaxWaiting = 32;

    explicit PictureStamps(const Stream& s);

    // After a seek the frames before are no guide: forgets them, and the pictures not yet taken.
    void Restart();

    // Takes the next picture in decode order (its reference moves out of pkt) with its order count.
    void Push(AVPacket* pkt, int poc);
    // No picture follows until a Restart: the waiting ones are given their times.
    void Finish();
    // Moves the next picture whose times are settled into pkt, in the order pushed; false when none is.
    bool Pop(AVPacket* pkt);

private:
    struct Picture {
        mediakit::AvPacketPtr pkt;
        int poc = kNoOrder;
        bool bWaiting = false; // counted: its presentation time is not settled yet
    };

    void PushCounted(Picture p);
    void ShowNext(int64_t nShowAt);
    void ShowAll();
    void Settle(Picture& p);
    void SettleBefore(int64_t nDts);
    void SettleInOrderShown();
    void LearnPocStep(int64_t pts, int poc);

    int64_t m_nFrameTicks = 0;
    bool m_bReorders = false;
    bool m_bPes = false;
    bool m_bCounted = false;
    int m_nReorderFrames = 0;
    int64_t m_nKeyDelay = 0;
    int64_t m_nLastDts = AV_NOPTS_VALUE;
    int64_t m_nUnstamped = 0; // frames counted in a stream without any time stamp
    int m_nPocStep = 2;
    int64_t m_nAnchorPts = AV_NOPTS_VALUE; // the last picture with a presentation time and an order
    int m_nAnchorPoc = 0;
    std::deque<Picture> m_pictures; // pushed, not popped: the settled ones first (counted: bWaiting)
    size_t m_nSettled = 0;
    size_t m_nWaiting = 0; // counted: pictures whose presentation time is not settled yet
};

} // namespace clipwright
