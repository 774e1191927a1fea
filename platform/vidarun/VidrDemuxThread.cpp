// Demux thread: seeks, reads the source and feeds the video and audio packet queues.
#include "VidrEngine.h"

#include "AvLog.h"

#include <algorithm>
#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vidr {

namespace {

// A live sender silent this long, and three times its usual longest gap (a camera sending two
// pictures a second), has stopped for now: the pictures it sent are all shown.
const auto kQuietSender = std::chrono::milliseconds(300);

} // namespace

void Engine::demuxLoop()
{
    markOwnThread();
    PacketPtr pkt = mediakit::makePacket();
    bool bEof = false;
    int nSerial = m_nSerial.load();
    int nErrors = 0;
    mediakit::AvFailureRun readFailures("Vidarun Engine::demuxLoop()", "read",
                                        m_sPath.empty() ? std::string("live stream") : m_sPath);
    // Live: when the last picture came, the longest gap between pictures of late (pauses left out,
    // decaying), and whether the decoder was told the sender went quiet since.
    using Clock = std::chrono::steady_clock;
    auto lastPacket = Clock::now();
    Clock::duration gapMax{};
    bool bQuietTold = true;
    while (!m_bAbort) {
        SeekReq req;
        {
            std::unique_lock<std::mutex> lk(m_mutex);
            if (m_seek.bPending) {
                req = m_seek;
                m_seek.bPending = false;
            } else if (bEof) {
                m_cv.wait_for(lk, std::chrono::milliseconds(200));
                continue;
            }
        }
        if (req.bPending) {
            auto pIdx = index();
            if (req.nTargetMs >= 0 && pIdx) {
                req.nTarget = pIdx->frameAtMs(req.nTargetMs); // the index came meanwhile
                req.nTargetMs = -1;
            }
            VPacket flush;
            flush.bFlush = true;
            flush.nSerial = req.nSerial;
            if (req.nTargetMs >= 0) {
                if (!m_pSrc->seekToMs(req.nTargetMs))
                    m_pSrc->seek(nullptr, -1); // from the start: the decoder drops what lies before
                flush.nTargetMs = req.nTargetMs;
                flush.nAttempt = -1; // no key frame to go back from: the time decides
            } else {
                int nKey = -1;
                if (!req.bToStart && pIdx)
                    nKey = pIdx->keyFor(req.nTarget, req.nAttempt);
                flush.nOrdinalBase = m_pSrc->seek(pIdx.get(), nKey);
                flush.nTarget = req.bToStart || nKey < 0 ? (req.bToStart ? -1 : req.nTarget) : req.nTarget;
                flush.nAttempt = req.bToStart || nKey < 0 ? -1 : req.nAttempt;
                flush.bFirstShown = req.bToStart && req.bFirstShown;
            }
            nSerial = req.nSerial;
            bEof = false;
            nErrors = 0;
            m_pktQueue.push(std::move(flush));
            continue;
        }
        const int ret = m_pSrc->read(pkt.get());
        checkEncryption();
        if (ret < 0) {
            if (m_bAbort)
                break;
            if (ret == AVERROR(EAGAIN)) {
                if (!bQuietTold && Clock::now() - lastPacket >= std::max<Clock::duration>(kQuietSender, 3 * gapMax)) {
                    bQuietTold = true;
                    VPacket drain;
                    drain.bDrain = true;
                    drain.nSerial = nSerial;
                    m_pktQueue.push(std::move(drain));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (ret == AVERROR_EXIT)
                continue;
            if (ret != AVERROR_EOF)
                readFailures.fail(ret);
            if (ret != AVERROR_EOF && !m_pSrc->atEof() && ++nErrors < 100)
                continue; // damaged data: read on past it
            VPacket eof;
            eof.bEof = true;
            eof.nSerial = nSerial;
            m_pktQueue.push(std::move(eof));
            bEof = true;
            continue;
        }
        nErrors = 0;
        if (pkt->stream_index == m_media.nStream) {
            const auto now = Clock::now();
            if (!bQuietTold)
                gapMax = std::max<Clock::duration>(now - lastPacket, gapMax * 19 / 20);
            lastPacket = now;
            bQuietTold = false;
        }
        if (pkt->flags & AV_PKT_FLAG_DISCARD) {
            // Cannot be decrypted: never decoded, but it keeps its place in time.
            if (pkt->stream_index == m_media.nStream) {
                VPacket hole;
                hole.bHole = true;
                hole.pkt = mediakit::makePacket();
                av_packet_move_ref(hole.pkt.get(), pkt.get());
                hole.nSerial = nSerial;
                m_pktQueue.push(std::move(hole));
            }
            av_packet_unref(pkt.get());
            continue;
        }
        if (pkt->stream_index != m_media.nStream) {
            if (pkt->stream_index == m_media.nAudioStream) {
                VPacket ap;
                ap.pkt = mediakit::makePacket();
                av_packet_move_ref(ap.pkt.get(), pkt.get());
                ap.nSerial = nSerial;
                m_audioQueue.tryPush(std::move(ap));
            }
            av_packet_unref(pkt.get());
            continue;
        }
        VPacket vp;
        vp.pkt = mediakit::makePacket();
        av_packet_move_ref(vp.pkt.get(), pkt.get());
        vp.nSerial = nSerial;
        m_pktQueue.push(std::move(vp));
    }
}

} // namespace vidr
