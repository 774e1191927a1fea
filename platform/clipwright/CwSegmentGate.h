// Where a segment of an input starts and ends, packet by packet: the rules of the copy apart from its
// reading and writing. A segment starts at the last key frame at or before its begin (or the first
// after it, where the input starts later), with the sound stored around it; the pictures decoded after
// that key frame and shown before it are left out (the leading pictures of an open group refer to the
// group before, which is not copied). It ends when its pictures pass the end, and the other streams
// are read on for a while, since sound is often stored a little after the pictures it goes with.
//
// With reordering, the pictures of the range may refer to a picture shown after the end (a P picture
// that the B pictures before it refer to, decoded before them), and the B pictures shown between the
// end and that picture are decoded after the last picture of the range. A picture after the end is
// therefore set aside, and written when a picture after it is needed: one of the range, or one shown
// before a picture written, so that the segment shows every picture between its first and its last.
// Sound shown after the end is set aside too: it plays with those pictures, if they are written.
#pragma once

#include <climits>
#include <cstdint>

namespace clipwright {

// One packet as the gate sees it: times on the input's clock (microseconds).
struct GatePacket {
    bool bRef = false;         // of the stream that sets the time (the pictures)
    bool bKey = false;         // a key frame of that stream
    bool bShownAtKnown = true; // it carries a presentation time (else nShowUs is its decode time)
    int64_t nDecodeUs = 0;
    int64_t nShowUs = 0;
    int64_t nDurationUs = 0; // how long it is shown; 0 when nothing tells
};

enum class GateStep {
    Hold,        // kept with the group held until the begin is passed
    Drop,        // no part of the segment (or a picture that leads its key frame)
    SeekEarlier, // the first key frame read is past the begin: seek further back and read again
    StartGroup,  // a key frame that the held group starts afresh with (the packet goes into the group)
    Copy,        // part of the segment: written
    Trail,       // a picture after the end, set aside until it is known whether the segment needs it;
                 // sound after the end, set aside until it is known where the pictures end
    End,         // the pictures and the tail after them are read: the segment is done
};

struct GateDecision {
    GateStep step = GateStep::Hold;
    // Write the held group: before the packet is copied or dropped, after it starts the group.
    bool bFlush = false;
    // Write the pictures set aside (Trail), in the order they came, before the packet is copied.
    bool bWriteTrail = false;
    bool operator==(const GateDecision& o) const
    {
        return step == o.step && bFlush == o.bFlush && bWriteTrail == o.bWriteTrail;
    }
};

// Where the pictures of a segment end, judged in decode order (see above): a picture shown before the
// end, or before a picture written, is written, after the pictures set aside before it; any other is
// set aside. Once more are set aside than a decoder holds back, none of them can be needed any more
// and every later picture is dropped. Times in any one unit.
class PictureTrail {
public:
    explicit PictureTrail(int64_t nEnd) : m_nEnd(nEnd) {}

    // The step for the next picture: Copy (after the pictures set aside when *pbWriteTrail is set),
    // Trail or Drop. nShow is where it is shown, or where it is decoded when !bShownAtKnown.
    GateStep Next(bool bShownAtKnown, int64_t nShow, bool* pbWriteTrail);
    // A picture written without being judged (one of the group held up to the begin).
    void Written(bool bShownAtKnown, int64_t nShow);
    // A new group is held: nothing is written yet.
    void Restart() { m_nWrittenShow = INT64_MIN; }

    // No decoder of H.264 or H.265 holds more than 16 pictures back: a picture shown before the
    // last one written comes at most 15 pictures after it.
    static constexpr int kMaxTrail = 16;

private:
    int64_t m_nEnd;
    int64_t m_nWrittenShow = INT64_MIN; // the latest presentation time among the pictures written
    int64_t m_nTrailShow = INT64_MIN;   // the same among the pictures set aside
    int m_nTrail = 0;                   // pictures set aside
    bool m_bClosed = false;             // no picture set aside can be needed any more
};

class SegmentGate {
public:
    // nEndUs may be INT64_MAX (to the end of the input); nTailUs is how long the other streams are read
    // on once the pictures have passed the end.
    SegmentGate(int64_t nBeginUs, int64_t nEndUs, int64_t nTailUs)
        : m_nBeginUs(nBeginUs), m_nEndUs(nEndUs), m_nTailUs(nTailUs), m_trail(nEndUs)
    {}

    // The step for the next packet read. bCanSeekEarlier: reading did not start at the input's start,
    // so a key frame before the begin may lie before where it started.
    GateDecision Next(const GatePacket& p, bool bCanSeekEarlier);

    // Whether the segment's first picture has been found (the held group written).
    bool Copying() const { return m_bCopying; }
    // Whether a key frame has been read (a group is held or written).
    bool HasKey() const { return m_bHaveKey; }
    // Whether the input ended with a group held that is still shown at the begin: its last picture
    // lasts into the range (the range holds a picture of the input).
    bool HeldGroupReachesBegin() const { return m_bHaveKey && m_nHeldUntilUs > m_nBeginUs; }

private:
    // A picture shown before the key frame the segment starts with.
    bool Leads(const GatePacket& p) const;
    void Written(const GatePacket& p);

    int64_t m_nBeginUs, m_nEndUs, m_nTailUs;
    int64_t m_nKeyShowUs = 0;           // of the key frame held
    int64_t m_nHeldUntilUs = INT64_MIN; // where the pictures of the group held stop being shown
    PictureTrail m_trail;
    bool m_bHaveKey = false;
    bool m_bCopying = false;
};

} // namespace clipwright
