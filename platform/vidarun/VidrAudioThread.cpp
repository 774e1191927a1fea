// Audio thread: decodes the sound of the current serial into the mixer.
#include "VidrEngine.h"

#include <cmath>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "VidrSound.h"

namespace vidr {

void Engine::audioLoop()
{
    markOwnThread();
    AVCodecContext* pDec = m_pAudioDec.get();
    sound::AudioConverter conv;
    FramePtr frame = mediakit::makeFrame();
    std::vector<int16_t> buf;
    const double dVideoStartUs = m_media.nStartPts * m_media.dTimeBase * 1e6;
    const double dTb = m_media.dAudioTimeBase;
    int64_t nNextUs = 0; // where the next frame starts when it carries no time
    auto decode = [&](AVPacket* pPkt) {
        if (avcodec_send_packet(pDec, pPkt) < 0)
            return; // damaged audio: the next packet starts afresh
        while (!m_bAbort && avcodec_receive_frame(pDec, frame.get()) >= 0) {
            const int64_t ts = frame->best_effort_timestamp;
            const int64_t nAtUs =
                ts != AV_NOPTS_VALUE ? static_cast<int64_t>(std::llround(ts * dTb * 1e6 - dVideoStartUs)) : nNextUs;
            buf.clear();
            if (conv.convert(frame.get(), buf) && !buf.empty()) {
                const int nFrames = static_cast<int>(buf.size() / sound::kChannels);
                sound::mixer().push(m_nPort, nAtUs, buf.data(), nFrames, nowUs());
                nNextUs = nAtUs + static_cast<int64_t>(nFrames) * 1000000 / sound::kRate;
            }
            av_frame_unref(frame.get());
        }
    };
    // While the port is not heard its packets are only kept (a few seconds, compressed), so that sound
    // switched on during play starts with the pictures instead of after the demuxer's read-ahead.
    std::deque<VPacket> held;
    bool bGap = true;
    int nSerial = -1;
    VPacket vp;
    while (!m_bAbort) {
        if (!m_audioQueue.pop(vp, 200))
            continue;
        if (vp.nSerial != m_nSerial.load())
            continue; // from before a seek
        if (vp.nSerial != nSerial) {
            held.clear();
            bGap = true;
            nSerial = vp.nSerial;
        }
        if (!sound::mixer().isAudible(m_nPort)) {
            held.push_back(std::move(vp));
            auto spanUs = [&] {
                const int64_t a = held.front().pkt->pts, b = held.back().pkt->pts;
                return a == AV_NOPTS_VALUE || b == AV_NOPTS_VALUE ? 0.0 : (b - a) * dTb * 1e6;
            };
            while (held.size() > 1 && (held.size() > 2048 || spanUs() > sound::Mixer::kMaxAheadUs))
                held.pop_front();
            bGap = true;
            continue;
        }
        if (bGap) {
            avcodec_flush_buffers(pDec);
            conv.reset();
            bGap = false;
            for (VPacket& h : held)
                decode(h.pkt.get());
            held.clear();
        }
        decode(vp.pkt.get());
        vp.pkt.reset();
    }
}

} // namespace vidr
