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
            m_nHeldUntilUs = INT64_MIN;
            m_trail.Restart();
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
    // The pictures end once read on for the tail after the end (PictureTrail), the other streams by
    // presentation time.
    if (p.bRef)
        d.step = p.nDecodeUs - m_nTailUs >= m_nEndUs ? GateStep::End
                                                     : m_trail.Next(p.bShownAtKnown, p.nShowUs, &d.bWriteTrail);
    else
        d.step = p.nShowUs >= m_nEndUs ? GateStep::Trail : GateStep::Copy;
    return d;
}

// A picture of the group held: how late it is shown.
void SegmentGate::Written(const GatePacket& p)
{
    // A picture without a presentation time is shown at its decode time or later.
    m_nHeldUntilUs = std::max(m_nHeldUntilUs, p.nShowUs + std::max<int64_t>(p.nDurationUs, 1));
    m_trail.Written(p.bShownAtKnown, p.nShowUs);
}

// One shown before the end is written (one without a presentation time of its own when it is
// decoded before the end), and so is one shown before a picture written, else the segment would
// have a hole; each with the pictures set aside before it, which it may refer to.
GateStep PictureTrail::Next(bool bShownAtKnown, int64_t nShow, bool* pbWriteTrail)
{
    *pbWriteTrail = false;
    const bool needed = nShow < m_nEnd || (bShownAtKnown && nShow < m_nWrittenShow);
    if (needed && !m_bClosed) {
        *pbWriteTrail = m_nTrail > 0;
        m_nWrittenShow = std::max(m_nWrittenShow, m_nTrailShow);
        m_nTrail = 0;
        m_nTrailShow = INT64_MIN;
        Written(bShownAtKnown, nShow);
        return GateStep::Copy;
    }
    if (m_bClosed || m_nTrail == kMaxTrail) {
        m_bClosed = true;
        return GateStep::Drop;
    }
    ++m_nTrail;
    if (bShownAtKnown)
        m_nTrailShow = std::max(m_nTrailShow, nShow);
    return GateStep::Trail;
}

void PictureTrail::Written(bool bShownAtKnown, int64_t nShow)
{
    if (bShownAtKnown)
        m_nWrittenShow = std::max(m_nWrittenShow, nShow);
}

bool SegmentGate::Leads(const GatePacket& p) const
{
    return p.bRef && !p.bKey && p.bShownAtKnown && m_bHaveKey && p.nShowUs < m_nKeyShowUs;
}

} // namespace clipwright
