// Where a segment of an input starts and ends, packet by packet: the rules of the copy apart from its
// reading and writing. A segment starts at the last key frame at or before its begin (or the first
// after it, where the input starts later), with the sound stored around it; the pictures decoded after
// that key frame and shown before it are left out (the leading pictures of an open group refer to the
// group before, which is not copied). It ends when its pictures pass the end, and the other streams
// are read on for a while, since sound is often stored a little after the pictures it goes with.
#pragma once

#include <cstdint>

namespace clipwright {

// One packet as the gate sees it: times on the input's clock (microseconds).
struct GatePacket {
    bool bRef = false;         // of the stream that sets the time (the pictures)
    bool bKey = false;         // a key frame of that stream
    bool bShownAtKnown = true; // it carries a presentation time (else nShowUs is its decode time)
    int64_t nDecodeUs = 0;
    int64_t nShowUs = 0;
};

enum class GateStep {
    Hold,        // kept with the group held until the begin is passed
    Drop,        // no part of the segment (or a picture that leads its key frame)
    SeekEarlier, // the first key frame read is past the begin: seek further back and read again
    StartGroup,  // a key frame that the held group starts afresh with (the packet goes into the group)
    Copy,        // part of the segment: written
    End,         // the pictures and the tail after them are read: the segment is done
};

struct GateDecision {
    GateStep step = GateStep::Hold;
    // Write the held group: before the packet is copied or dropped, after it starts the group.
    bool bFlush = false;
    bool operator==(const GateDecision& o) const { return step == o.step && bFlush == o.bFlush; }
};

class SegmentGate {
public:
    // nEndUs may be INT64_MAX (to the end of the input); nTailUs is how long the other streams are read
    // on once the pictures have passed the end.
    SegmentGate(int64_t nBeginUs, int64_t nEndUs, int64_t nTailUs)
        : m_nBeginUs(nBeginUs), m_nEndUs(nEndUs), m_nTailUs(nTailUs)
    {}

    // The step for the next packet read. bCanSeekEarlier: reading did not start at the input's start,
    // so a key frame before the begin may lie before where it started.
    GateDecision Next(const GatePacket& p, bool bCanSeekEarlier);

    // Whether the segment's first picture has been found (the held group written).
    bool Copying() const { return m_bCopying; }
    // Whether a key frame is held.
    bool HoldsKey() const { return m_bHaveKey; }

private:
    // A picture shown before the key frame the segment starts with.
    bool Leads(const GatePacket& p) const;

    int64_t m_nBeginUs, m_nEndUs, m_nTailUs;
    int64_t m_nKeyShowUs = 0; // of the key frame held
    bool m_bHaveKey = false;
    bool m_bCopying = false;
    bool m_bRefEnded = false;
};

} // namespace clipwright
