#include "CwSegmentGate.h"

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
            d.step = GateStep::StartGroup;
            if (p.nShowUs > m_nBeginUs) {
                m_bCopying = true;
                d.bFlush = true;
            }
            return d;
        } else {
            // Before the first key frame only sound is held: it may be meant for the key frame's time.
            d.step = (m_bHaveKey || !p.bRef) && !Leads(p) ? GateStep::Hold : GateStep::Drop;
            return d;
        }
    }
    if (Leads(p)) {
        d.step = GateStep::Drop;
        return d;
    }
    // The pictures end by decode time (those decoded before the end are needed to show the range);
    // the other streams by presentation time.
    if (p.bRef && p.nDecodeUs >= m_nEndUs)
        m_bRefEnded = true;
    if (p.bRef ? m_bRefEnded : p.nShowUs >= m_nEndUs) {
        d.step = p.bRef && p.nDecodeUs - m_nTailUs >= m_nEndUs ? GateStep::End : GateStep::Drop;
        return d;
    }
    d.step = GateStep::Copy;
    return d;
}

bool SegmentGate::Leads(const GatePacket& p) const
{
    return p.bRef && !p.bKey && p.bShownAtKnown && m_bHaveKey && p.nShowUs < m_nKeyShowUs;
}

} // namespace clipwright
