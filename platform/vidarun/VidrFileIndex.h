// Exact frame numbering of an open file, built by the port's index thread (VidrFileIndex.cpp).
#pragma once

#include <cstdint>
#include <vector>

namespace vidr {

// Exact frame numbering of an open file, built by a background scan of its video packets.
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
    std::vector<Key> keys;          // sorted by frame number
    int64_t nStartPts = 0;
    double dTimeBase = 0; // seconds per pts unit
    double dFrameMs = 40;
    int nTotal = 0;

    int frameOfPts(int64_t nPts) const;
    // True when a packet with time stamp nPts is a picture before nFrame: if no other picture refers
    // to it, a seek or step to nFrame need not decode it. False when the numbering has no time stamps.
    bool showsBefore(int64_t nPts, int nFrame) const;
    int64_t msOfFrame(int nFrame) const;
    int frameAtMs(int64_t nMs) const;
    // The first frame whose time is not before nMs; the last frame when every frame is.
    int firstFrameFromMs(int64_t nMs) const;
    int64_t durationMs() const;
    // Index into keys of the key frame at or before nFrame, stepped back nEarlier further keys.
    int keyFor(int nFrame, int nEarlier) const;
};

} // namespace vidr
