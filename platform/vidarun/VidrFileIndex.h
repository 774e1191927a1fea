// Exact frame numbering of an open file, built by the port's index thread (VidrFileIndex.cpp).
#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct AVPacket;

namespace vidr {

// Exact frame numbering of an open file, built by a background scan of its video packets. A frame is a
// picture, and its number is its place in the order the decoder shows the pictures: group after group
// (from one key picture to the next) in decode order, and within a group by the order each picture's
// own bitstream gives it (the picture order counts of H.264 and H.265, mediakit::PictureOrder), else by
// its time stamp. Stamps give a frame its time, never which picture it is: they repeat, muxers bump one
// by a tick to keep decode stamps rising, and a camera's clock may step back mid-file.
struct FileIndex {
    struct Key {
        int nFrame;     // frame number of the key frame
        int nDecodeIdx; // position of its packet in decode order (the count a decode from it starts at)
        int64_t nPts;
        int64_t nDts;
        int64_t nPos;               // byte position, -1 unknown
        int64_t nTimelineOffset[2]; // of the source's joined parts at this key (video, audio)
        // Where byte positions do not tell the packets apart (a program stream's demuxer gives one to
        // few packets, and the same one to neighbours), the key's packet is told by its bytes: their
        // size and the CRC-32 of their end (tailCrc; nSize 0: not known), read on from the known
        // position of a packet before it (nFromPos, -1 the file's start; nFromIdx its decode-order
        // position), past nTwins earlier keys on that way whose bytes are the same.
        int nSize = 0;
        uint32_t nCrc = 0;
        int64_t nFromPos = -1;
        int nFromIdx = 0;
        int nTwins = 0;
    };
    // Every packet's frame is known (frameOfDecode). Else (no order read and not every picture
    // stamped) frames are counted from a key picture in the order the decoder gives them out.
    bool bByPacket = false;
    bool bHasPts = false;             // frame times come from the stamps (frameTime), else from the rate
    bool bMpeg12 = false;             // MPEG-1/2: a packet without a picture header is no frame
    std::vector<int> frameOfDecode;   // decode-order position of a packet -> its frame (bByPacket)
    std::vector<int64_t> frameTime;   // frame -> its time in stream ticks, never falling (bHasPts)
    std::vector<int64_t> posOfDecode; // decode-order position -> byte position; empty unless all rise
    std::vector<Key> keys;            // sorted by frame number
    int64_t nStartPts = 0;
    double dTimeBase = 0; // seconds per pts unit
    double dFrameMs = 40;
    int nTotal = 0;

    // The CRC-32 of the last 4 KiB of n bytes (all of fewer), as Key::nCrc holds a key packet's: with
    // its size it tells the packet apart from the others of its file at the cost of little reading.
    static uint32_t tailCrc(const uint8_t* p, int n);
    // The frame of the packet at decode-order position nDecodeIdx; -1 when not known.
    int frameOfPacket(int nDecodeIdx) const;
    // The decode-order position of the packet at byte position nPos; -1 when not known.
    int decodeOfPos(int64_t nPos) const;
    // The frame whose time is nearest to stamp nPts: a guess, for a picture whose packet is not known.
    int frameOfPts(int64_t nPts) const;
    // The packet at decode-order position nDecodeIdx is shown before frame nFrame: if no other picture
    // refers to it, a seek or step to nFrame need not decode it.
    bool showsBefore(int nDecodeIdx, int nFrame) const;
    int64_t msOfFrame(int nFrame) const;
    int frameAtMs(int64_t nMs) const;
    // The first frame whose time is not before nMs; the last frame when every frame is.
    int firstFrameFromMs(int64_t nMs) const;
    int64_t durationMs() const;
    // Index into keys of the key frame at or before nFrame, stepped back nEarlier further keys.
    int keyFor(int nFrame, int nEarlier) const;
    // The first frame after the group of key picture keys[nKeyIdx]: the next key's, or nTotal.
    int groupEnd(int nKeyIdx) const;
};

// Numbers the pictures of one run of a decoder: from where a seek put its reader, packets in decode
// order go in and pictures in showing order come out. Each packet is tagged with its place in decode
// order (AVCodecContext::reordered_opaque, which the decoder hands on to the picture it makes), so a
// picture's number is its packet's frame in the index, whatever its stamp says. A run that starts where
// that place is not known (a seek by time before the index) learns it from a packet's byte position.
// Without the index a picture's number is its count (the caller's ordinal).
class RunNumbering {
public:
    // A new run; nDecodeIdx is the decode-order position of its first packet, -1 when unknown.
    void start(int nDecodeIdx);
    // The run's next packet (sent to the decoder or not): its decode-order position, -1 when not
    // known. The caller tags the packet with it when it sends it.
    int packet(const FileIndex* pIdx, const AVPacket* pPkt);
    // A picture out of the decoder: its number.
    static int picture(const FileIndex* pIdx, const AVFrame* pFrame, int nOrdinal);

private:
    int m_nNextPacket = -1; // decode-order position of the next packet, -1 unknown
};

} // namespace vidr
