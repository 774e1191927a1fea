#include "RtpIngest.h"

#include "Sdp.h"
#include "StreamTime.h"

#include <cstring>

using namespace mediakit;

namespace remuxa {

RtpCodec CRtpIngest::VideoRtpCodec() const
{
    return m_output.VideoCodec() == MK_VCODEC_MPEG4 ? RtpCodec::MPEG4 : RtpCodec::H264;
}

void CRtpIngest::Run()
{
    CRtpDepacketizer video(VideoRtpCodec());
    RtpTimeUnwrap videoTs, audioTs;
    // Input times on one continuous output line: a new start of the input, or a jump of more than
    // a second back or ten seconds ahead, continues one frame after the latest output.
    TimelineJoin videoLine, audioLine;
    std::vector<uint8_t> packet;
    for (;;) {
        packet.clear();
        const InputPiece piece = m_queue.Pop(SIZE_MAX, true, &packet);
        if (piece.mark == InputMark::Stopped)
            return;
        if (piece.mark == InputMark::Restart) {
            video.Reset();
            m_output.NewPass();
            videoLine.NewPass();
            audioLine.NewPass();
            continue;
        }
        if (packet.size() > 4 && memcmp(packet.data(), "v=0", 3) == 0) {
            if (TakeSessionDescription(packet))
                video = CRtpDepacketizer(VideoRtpCodec());
            continue;
        }
        RtpHeader h;
        if (!ParseRtpPacket(packet.data(), packet.size(), &h))
            continue;
        if (h.payloadType == 0 || h.payloadType == 8) {
            const int64_t in90k = audioTs.Next(h.timestamp) * 90 / 8;
            const int64_t out = audioLine.Next(in90k);
            m_output.OnAudio(h.payload, h.payloadLen, h.payloadType == 0 ? MK_ACODEC_G711U : MK_ACODEC_G711A, out);
            continue;
        }
        if (h.payloadType != m_nInVideoPt)
            continue;
        std::vector<RtpFrame> frames;
        video.Push(packet.data(), packet.size(), &frames);
        for (const RtpFrame& f : frames) {
            if (f.damaged)
                continue;
            const int64_t in = videoTs.Next(f.timestamp);
            const int64_t out = videoLine.Next(in);
            m_output.OnVideo(f.data.data(), f.data.size(), out, out);
        }
        if (m_queue.Stopping())
            return;
    }
}

// A camera's parameter sets (H.264) or VOL header (MPEG-4) often travel only in its session
// description; they are put in front of the key frames that lack them, so every receiver can decode
// on its own. True when the description names the video's payload type anew.
bool CRtpIngest::TakeSessionDescription(const std::vector<uint8_t>& text)
{
    SdpSession session;
    if (!ParseSdp(reinterpret_cast<const char*>(text.data()), text.size(), &session))
        return false;
    for (const SdpMedia& m : session.media) {
        if (m.kind != 1 || (m.codec != MK_VCODEC_H264 && m.codec != MK_VCODEC_MPEG4))
            continue;
        // Once the output has begun its codec stays.
        if (m_output.Started() && m.codec != m_output.VideoCodec())
            return false;
        m_nInVideoPt = m.payloadType;
        m_output.TakeVideoConfig(m.codec, m.config);
        return true;
    }
    return false;
}

} // namespace remuxa
