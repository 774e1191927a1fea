// The time line of one HLS publication, 90 kHz. RTP carries each picture's presentation time only,
// in decode order: with B-frames it steps back wherever pictures are reordered. Presentation times
// keep the source's own steps, and run on one frame after the last picture when the source restarts
// (a file played again from its start, a reconnected camera). Decode times are rebuilt per segment
// from the presentation times, once the segment's pictures are all known.
#pragma once

#include "StreamTime.h"

#include <cstdint>
#include <vector>

namespace hls {

class CHlsTimeline {
public:
    // Where the line starts: room for the decode times of the first pictures, which come before
    // their presentation times.
    static constexpr int64_t kStart = 10 * 90000;

    // The presentation time of the next picture in decode order.
    int64_t Present(uint32_t nRtp, bool bKey);

    // Decode times for a segment's pictures, given their presentation times in decode order (the
    // segments in the order they are cut). Each is at most its picture's presentation time and
    // later than the one before, across segments too; a presentation time that leaves no room (a
    // source that breaks its own order) is moved to its decode time.
    std::vector<int64_t> Decode(std::vector<int64_t>* pPts);

    // The interval between pictures, as the last segment showed it.
    int64_t FrameDuration() const { return m_join.Step(); }
    // How many pictures at most came before one shown earlier than they are.
    int ReorderDepth() const { return m_nReorder; }

private:
    static mediakit::TimelineRule Rule();

    mediakit::RtpTimeUnwrap m_unwrap;
    mediakit::TimelineJoin m_join{Rule()};
    int m_nReorder = 0;
    bool m_bHaveDts = false;
    int64_t m_nLastDts = 0;
};

} // namespace hls
