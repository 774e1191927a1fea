// RTP input (as the stream client delivers it): one packet per queued chunk, a session description
// ("v=0...") now and then, the video depacketised into access units and the G.711 passed on, both
// on one continuous output time line.
#pragma once

#include "InputQueue.h"
#include "RtpOutput.h"

#include <vector>

namespace remuxa {

class CRtpIngest {
public:
    CRtpIngest(CInputQueue& queue, CRtpOutput& output) : m_queue(queue), m_output(output) {}
    // Transform thread; returns when the queue stops.
    void Run();

private:
    bool TakeSessionDescription(const std::vector<uint8_t>& text);
    mediakit::RtpCodec VideoRtpCodec() const;

    CInputQueue& m_queue;
    CRtpOutput& m_output;
    int m_nInVideoPt = 96; // the video payload type the description names
};

} // namespace remuxa
