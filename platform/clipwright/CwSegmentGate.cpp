#include "CwSegmentGate.h"

#include <algorithm>

namespace clipwright {

GateDecision SegmentGate::Next(const GatePacket& p, bool bCanSeekEarlier)
{
    GateDecision d;
    if (!m_bCopying) {
        // A picture shown after the begin ends the search; one without a presentation time of its
        // own cannot tell where it is shown.
        if (p.bRef && m_bHaveKey && p.nShowUs > m_nBeginUs && p.bShownAtKnown) {
            m_bCopying = true;
            d.bFlush = true; // and the packet is judged as any of the segment below
        } else if (p.bKey && !m_bHaveKey && p.nShowUs > m_nBeginUs && bCanSeekEarlier) {
            // Containers without an index may land past the key frame the begin needs.
            d.step = GateStep::SeekEarlier;
            return d;
        } else if (p.bKey) {
            // The latest key frame at or before the begin, or the first one after it when the
            // recording starts later than the begin.
            m_bHaveKey = true;
            m_nKeyShowUs = p.nShowUs;
            m_nHeldUntilUs = m_nWrittenShowUs = INT64_MIN;
            Written(p);
            d.step = GateStep::StartGroup;
            if (p.nShowUs > m_nBeginUs) {
                m_bCopying = true;
                d.bFlush = true;
            }
            return d;
        } else {
            // Before the first key frame only sound is held: it may be meant for the key frame's time.
            d.step = (m_bHaveKey || !p.bRef) && !Leads(p) ? GateStep::Hold : GateStep::Drop;
            if (d.step == GateStep::Hold && p.bRef)
                Written(p);
            return d;
        }
    }
    if (Leads(p)) {
        d.step = GateStep::Drop;
        return d;
    }
    if (p.bRef)
        return Picture(p, d);
    d.step = p.nShowUs >= m_nEndUs ? GateStep::Drop : GateStep::Copy;
    return d;
}

// A picture of the segment (d may ask for the group to be written first). One shown before the end
// is written (one without a presentation time of its own when it is decoded before the end), and so
// is one shown before a picture written, else the segment would have a hole; each with the pictures
// set aside before it, which it may refer to. Any other is set aside.
GateDecision SegmentGate::Picture(const GatePacket& p, GateDecision d)
{
    if (p.nDecodeUs - m_nTailUs >= m_nEndUs) {
        d.step = GateStep::End;
        return d;
    }
    const bool needed = p.nShowUs < m_nEndUs || (p.bShownAtKnown && p.nShowUs < m_nWrittenShowUs);
    if (needed && !m_bTrailClosed) {
        d.step = GateStep::Copy;
        d.bWriteTrail = m_nTrail > 0;
        m_nWrittenShowUs = std::max(m_nWrittenShowUs, m_nTrailShowUs);
        m_nTrail = 0;
        m_nTrailShowUs = INT64_MIN;
        Written(p);
        return d;
    }
    if (m_bTrailClosed || m_nTrail == kMaxTrail) {
        m_bTrailClosed = true;
        d.step = GateStep::Drop;
        return d;
    }
    ++m_nTrail;
    if (p.bShownAtKnown)
        m_nTrailShowUs = std::max(m_nTrailShowUs, p.nShowUs);
    d.step = GateStep::Trail;
    return d;
}

// A picture of the group held or of the copy: how late it is shown.
void SegmentGate::Written(const GatePacket& p)
{
    // A picture without a presentation time is shown at its decode time or later.
    m_nHeldUntilUs = std::max(m_nHeldUntilUs, p.nShowUs + std::max<int64_t>(p.nDurationUs, 1));
    if (p.bShownAtKnown)
        m_nWrittenShowUs = std::max(m_nWrittenShowUs, p.nShowUs);
}

bool SegmentGate::Leads(const GatePacket& p) const
{
    return p.bRef && !p.bKey && p.bShownAtKnown && m_bHaveKey && p.nShowUs < m_nKeyShowUs;
}

} // namespace clipwright
