// Exact frame numbering of an open file, built by the port's index thread (VidrFileIndex.cpp).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vidr {

// Exact frame numbering of an open file, built by a background scan of its video packets. A frame is a
// picture: where the container stamps every packet, frames are numbered in presentation order, and
// pictures that share a time stamp (a camera's clock that stalled, a muxer that rounds to
// milliseconds) are each a frame of their own, in decode order (see RunNumbering for which picture
// takes which of their numbers).
struct FileIndex {
    struct Key {
        int nFrame;     // frame number of the key frame
        int nDecodeIdx; // position of its packet in decode order
        int64_t nPts;
        int64_t nDts;
        int64_t nPos;               // byte position, -1 unknown
        int64_t nTimelineOffset[2]; // of the source's joined parts at this key (video, audio)
    };
    bool bHasPts = false;           // frames are numbered by presentation time stamp, else by decode order
    std::vector<int64_t> ptsSorted; // frame number -> pts (when bHasPts)
    std::vector<int> frameOfDecode; // decode-order position of a packet -> frame number (when bHasPts)
    std::vector<Key> keys;          // sorted by frame number
    int64_t nStartPts = 0;
    double dTimeBase = 0; // seconds per pts unit
    double dFrameMs = 40;
    int nTotal = 0;

    // The frame with time stamp nPts (the first of those that share it), else the nearest one.
    int frameOfPts(int64_t nPts) const;
    // The frames whose time stamp is nPts: [first, second), empty when none.
    std::pair<int, int> framesOfPts(int64_t nPts) const;
    // More than one frame has time stamp nPts.
    bool stampShared(int64_t nPts) const;
    // True when a packet with time stamp nPts is a picture before nFrame: if no other picture refers
    // to it, a seek or step to nFrame need not decode it. False when the numbering has no time stamps,
    // and for a stamp that pictures share: each of them is decoded, since the order in which the
    // decoder gives them out is what tells them apart (RunNumbering).
    bool showsBefore(int64_t nPts, int nFrame) const;
    int64_t msOfFrame(int nFrame) const;
    int frameAtMs(int64_t nMs) const;
    // The first frame whose time is not before nMs; the last frame when every frame is.
    int firstFrameFromMs(int64_t nMs) const;
    int64_t durationMs() const;
    // Index into keys of the key frame at or before nFrame, stepped back nEarlier further keys.
    int keyFor(int nFrame, int nEarlier) const;
};

// Numbers the pictures of one run of a decoder: from where a seek put its reader, packets in decode
// order go in and pictures in presentation order come out. Where the index numbers frames by time
// stamp, a picture's stamp gives its number. Of the pictures that share a stamp, the packets sent say
// which numbers are to come (the index knows each packet's place in decode order), and the decoder
// says which picture shows first: the first one out takes the lowest of those numbers. (A B picture
// may share its stamp with the P picture it refers to, decoded before it and shown after it.) So a
// run must send every packet of a stamp that it decodes at all. Without the index's stamps a
// picture's number is its count (the caller's ordinal).
class RunNumbering {
public:
    // A new run; nDecodeIdx is the decode-order position of its first packet, -1 when unknown.
    void start(int nDecodeIdx);
    // The run's next packet: its picture's number, -1 when the index does not number by time stamps.
    // bSent: it goes to the decoder in full (never skipped), so its picture will come out.
    int packet(const FileIndex* pIdx, int64_t nPts, bool bSent);
    // The next picture out of the decoder, with time stamp nPts (its packet's): its number.
    int picture(const FileIndex* pIdx, int64_t nPts, int nOrdinal);

private:
    int m_nNextPacket = -1; // decode-order position of the next packet, -1 unknown
    int m_nLast = -1;       // number of the last picture out
    // Packets sent whose stamp other pictures share: their stamp and number, until their picture is out.
    std::vector<std::pair<int64_t, int>> m_sent;
};

} // namespace vidr
