#include "HlsTimeline.h"

#include <algorithm>

namespace hls {

namespace {

constexpr int64_t kClock = 90000;
// A picture shown this much earlier than the latest one seen is a restart, not a reordering.
constexpr int64_t kMaxReorderSpan = 2 * kClock;
// A jump forward of more than this is a restart, not a gap.
constexpr int64_t kMaxJump = 10 * kClock;
// H.264 reorders at most 16 pictures.
constexpr int kMaxReorderWindow = 16;

} // namespace

mediakit::TimelineRule CHlsTimeline::Rule()
{
    mediakit::TimelineRule rule;
    rule.nClockRate = kClock;
    rule.nMaxBack = kMaxReorderSpan;
    rule.nMaxAhead = kMaxJump;
    // Every picture before a key picture in decode order is shown before it, so a key picture that
    // is not the latest yet begins a new pass of the source.
    rule.bKeyLeads = true;
    rule.first = kStart;
    // Steps in decode order span several pictures where B-frames are reordered: the interval comes
    // from each segment's presentation order (Decode) instead.
    rule.bLearnStep = false;
    return rule;
}

int64_t CHlsTimeline::Present(uint32_t nRtp, bool bKey)
{
    return m_join.Next(m_unwrap.Next(nRtp), bKey);
}

std::vector<int64_t> CHlsTimeline::Decode(std::vector<int64_t>* pPts)
{
    std::vector<int64_t>& pts = *pPts;
    const size_t n = pts.size();
    std::vector<int64_t> dts(n);
    if (n == 0)
        return dts;

    // The depth is the most pictures that arrived before one shown earlier than all of them; it only
    // grows, so decode times never step back when a segment happens to hold fewer B-frames.
    for (size_t i = 1; i < n; ++i) {
        int nLater = 0;
        for (size_t j = i > size_t(kMaxReorderWindow) ? i - kMaxReorderWindow : 0; j < i; ++j)
            nLater += pts[j] > pts[i] ? 1 : 0;
        m_nReorder = std::max(m_nReorder, nLater);
    }
    std::vector<int64_t> sorted = pts;
    std::sort(sorted.begin(), sorted.end());
    int64_t nMinStep = 0;
    for (size_t i = 1; i < n; ++i) {
        const int64_t step = sorted[i] - sorted[i - 1];
        if (step > 0 && (nMinStep == 0 || step < nMinStep))
            nMinStep = step;
    }
    if (nMinStep > 0 && nMinStep <= kClock)
        m_join.SetStep(nMinStep);

    // Decoding runs m_nReorder pictures ahead of presentation: the i-th picture is decoded when the
    // (i - depth)-th earliest is shown; the first ones step back one interval each from the earliest.
    const size_t depth = size_t(m_nReorder);
    for (size_t i = 0; i < n; ++i) {
        int64_t d = i >= depth ? sorted[i - depth] : sorted[0] - int64_t(depth - i) * FrameDuration();
        if (m_bHaveDts && d <= m_nLastDts)
            d = m_nLastDts + 1;
        if (pts[i] < d)
            pts[i] = d;
        dts[i] = d;
        m_nLastDts = d;
        m_bHaveDts = true;
    }
    return dts;
}

} // namespace hls
