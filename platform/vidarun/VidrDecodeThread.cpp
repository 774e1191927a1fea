// Decode thread: packets of the current serial -> numbered pictures, and the decode callback.
#include "VidrEngine.h"

#include "AvLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vidr {

namespace {

std::atomic<int> g_nDecoderThreads{0};

} // namespace

mediakit::AvCodecContextPtr openDecoder(const AVStream* pStream, int nThreads)
{
    const AVCodec* pCodec = avcodec_find_decoder(pStream->codecpar->codec_id);
    if (!pCodec)
        return nullptr;
    mediakit::AvCodecContextPtr pDec(avcodec_alloc_context3(pCodec));
    if (!pDec)
        return nullptr;
    int r = avcodec_parameters_to_context(pDec.get(), pStream->codecpar);
    if (r < 0) {
        mediakit::LogAvFailure("Vidarun openDecoder()", "avcodec_parameters_to_context", pCodec->name, r);
        return nullptr;
    }
    pDec->thread_count = nThreads;
    pDec->pkt_timebase = pStream->time_base;
    if ((r = avcodec_open2(pDec.get(), pCodec, nullptr)) < 0) {
        mediakit::LogAvFailure("Vidarun openDecoder()", "avcodec_open2", pCodec->name, r);
        return nullptr;
    }
    return pDec;
}

void setDecoderThreads(int nThreads)
{
    g_nDecoderThreads = nThreads < 0 ? 0 : nThreads;
}

int decoderThreads()
{
    return g_nDecoderThreads.load();
}

void Engine::decodeLoop()
{
    markOwnThread();
    int nSerial = -1, nTarget = -1, nOrdinal = 0, nAttempt = -1;
    bool bFirst = true;
    bool bTargetDone = true; // B-frames are only thrown away once the sought frame has come out
    FramePtr frame = mediakit::makeFrame();
    VPacket vp;
    // A live stream whose data is not the codec its header named never gives a picture.
    const bool bLive = m_pSrc->isLive();
    bool bLiveKeySeen = false;
    int nLiveSent = 0;
    int nPictures = 0;
    // Damaged data fails packet after packet: one line, then a count when the thread ends.
    mediakit::AvFailureRun sendFailures("Vidarun Engine::decodeLoop()", "avcodec_send_packet",
                                        m_sPath.empty() ? std::string("live stream") : m_sPath);
    auto handleFrames = [&]() {
        while (!m_bAbort && avcodec_receive_frame(m_pDec.get(), frame.get()) >= 0) {
            auto pIdx = index();
            const int64_t pts = frame->best_effort_timestamp;
            const int nNum = frameNumber(pts, nOrdinal++, pIdx.get());
            if (bFirst && nAttempt >= 0 && nTarget >= 0 && nNum > nTarget && nAttempt < 4) {
                // The seek landed after the target: go back one more key frame.
                std::lock_guard<std::mutex> lk(m_mutex);
                if (m_nSerial == nSerial) {
                    const bool bShow = m_nSeekShowSerial == nSerial;
                    issueSeekLocked(nTarget, false, nAttempt + 1, true);
                    if (bShow)
                        m_nSeekShowSerial = m_nSerial;
                }
                nSerial = -2;
                av_frame_unref(frame.get());
                return;
            }
            bFirst = false;
            if (nNum >= nTarget)
                bTargetDone = true;
            if (nNum < nTarget
                || (m_bSkipError && ((frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags))) {
                av_frame_unref(frame.get());
                continue;
            }
            VFrame vf;
            vf.nSerial = nSerial;
            vf.nNum = nNum;
            vf.nMs = frameMs(nNum, pts, pIdx.get());
            fireDecode(frame.get(), nNum, vf.nMs, m_decodePacker);
            vf.frame = mediakit::makeFrame();
            av_frame_move_ref(vf.frame.get(), frame.get());
            m_frameQueue.push(std::move(vf));
            ++nPictures;
        }
    };
    while (!m_bAbort) {
        if (!m_pktQueue.pop(vp, 200))
            continue;
        if (vp.bFlush) {
            avcodec_flush_buffers(m_pDec.get());
            nSerial = vp.nSerial;
            nTarget = vp.nTarget;
            nOrdinal = vp.nOrdinalBase;
            nAttempt = vp.nAttempt;
            bFirst = true;
            bTargetDone = nTarget < 0;
            continue;
        }
        if (vp.nSerial != nSerial)
            continue;
        // The drop count only speeds up play: a sought or stepped-to picture must always be decoded.
        bool bMoving;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            bMoving = !m_bPaused && m_request == Request::None;
        }
        const int nThrow = bTargetDone && bMoving ? m_nThrowB.load() : 0;
        m_pDec->skip_frame = nThrow > 0 ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        if (vp.bHole) {
            auto pIdx = index();
            const int64_t pts = vp.pkt->pts;
            const int nNum = pIdx && pIdx->bHasPts && pts != AV_NOPTS_VALUE ? pIdx->frameOfPts(pts) : nOrdinal++;
            if (nNum >= nTarget) {
                VFrame vf;
                vf.nSerial = nSerial;
                vf.nNum = nNum;
                vf.nMs = frameMs(nNum, pts, pIdx.get());
                m_frameQueue.push(std::move(vf));
            }
            continue;
        }
        if (vp.bEof) {
            avcodec_send_packet(m_pDec.get(), nullptr);
            handleFrames();
            avcodec_flush_buffers(m_pDec.get());
            if (nSerial == vp.nSerial) {
                VFrame eof;
                eof.bEof = true;
                eof.nSerial = nSerial;
                m_frameQueue.push(std::move(eof));
            }
            continue;
        }
        // Counted from a key frame: a stream joined between key frames gives no picture before one.
        if (bLive && (vp.pkt->flags & AV_PKT_FLAG_KEY))
            bLiveKeySeen = true;
        const int r = avcodec_send_packet(m_pDec.get(), vp.pkt.get());
        if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF)
            sendFailures.fail(r);
        vp.pkt.reset();
        handleFrames();
        if (bLiveKeySeen && nPictures == 0 && ++nLiveSent == 50) {
            m_nStreamBadErr = VIDR_ERR_DEC_VIDEO;
            setError(VIDR_ERR_DEC_VIDEO);
        }
    }
}

void Engine::fireDecode(const AVFrame* pFrame, int nNum, int64_t nMs, Yv12Packer& packer)
{
    std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
    if (m_pHub->bOn && m_bEncOkPending.load() && !m_pHub->pfnDec) {
        m_bEncOkPending = false;
        fireEncrypt(ENC_KEY_OK, false);
    }
    if (!m_pHub->bOn || !m_pHub->pfnDec || !packer.pack(pFrame))
        return;
    VIDR_FRAME_INFO info;
    info.nWidth = pFrame->width;
    info.nHeight = pFrame->height;
    info.nStamp = static_cast<int32_t>(nMs);
    info.nType = VIDR_T_YV12;
    info.nFrameRate = m_media.nFps;
    info.dwFrameNum = static_cast<uint32_t>(nNum);
    m_pHub->pfnDec(m_nPort, reinterpret_cast<char*>(packer.data()), packer.size(), &info, m_pHub->pDecUser, 0);
    if (m_bEncOkPending.exchange(false))
        fireEncrypt(ENC_KEY_OK, false);
}

} // namespace vidr
