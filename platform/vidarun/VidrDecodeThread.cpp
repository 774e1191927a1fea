// Decode thread: packets of the current serial -> numbered pictures, and the decode callback.
#include "VidrEngine.h"
#include "VidrGopCache.h"

#include "AvLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

#include <sched.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace vidr {

namespace {

std::atomic<int> g_nDecoderThreads{0};
std::atomic<int> g_nOpenPorts{0};

// Picture buffers of every decoder, pooled by layout. libavcodec's own pools zero each new buffer,
// and a group cache that holds hundreds of big pictures keeps asking for new ones: a fifth of the
// time of a cold step back went to zeroing. A buffer comes back to its pool when the last picture
// using it is freed (the frame store dropped it), and the next decoder of that layout takes it.
class BufferPools {
public:
    static BufferPools& instance()
    {
        // Never destroyed: a port shut down while the process exits may still ask for a buffer.
        static BufferPools* s = new BufferPools;
        return *s;
    }

    int get(AVCodecContext* pCtx, AVFrame* pFrame, int nFlags)
    {
        const auto fmt = static_cast<AVPixelFormat>(pFrame->format);
        const AVPixFmtDescriptor* pDesc = av_pix_fmt_desc_get(fmt);
        if (!pDesc || (pDesc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)) || pCtx->hw_frames_ctx
            || !(pCtx->codec->capabilities & AV_CODEC_CAP_DR1) || pFrame->width <= 0 || pFrame->height <= 0)
            return avcodec_default_get_buffer2(pCtx, pFrame, nFlags);
        // The layout libavcodec's own allocator gives: aligned size, every line a multiple of the
        // stride alignment.
        int w = pFrame->width, h = pFrame->height;
        int align[AV_NUM_DATA_POINTERS] = {};
        avcodec_align_dimensions2(pCtx, &w, &h, align);
        int lines[4] = {};
        for (int nTry = 0;; ++nTry) {
            if (av_image_fill_linesizes(lines, fmt, w) < 0 || nTry > 16)
                return avcodec_default_get_buffer2(pCtx, pFrame, nFlags);
            bool bAligned = true;
            for (int i = 0; i < 4; ++i)
                bAligned = bAligned && (align[i] <= 0 || lines[i] % align[i] == 0);
            if (bAligned)
                break;
            w += w & ~(w - 1);
        }
        ptrdiff_t strides[4] = {lines[0], lines[1], lines[2], lines[3]};
        size_t sizes[4] = {};
        if (av_image_fill_plane_sizes(sizes, fmt, h, strides) < 0)
            return avcodec_default_get_buffer2(pCtx, pFrame, nFlags);
        Key key{};
        key[0] = fmt;
        for (int i = 0; i < 4; ++i) {
            key[1 + i] = lines[i];
            key[5 + i] = static_cast<int64_t>(sizes[i]);
        }
        std::lock_guard<std::mutex> lk(m_mutex);
        Layout& lay = layoutLocked(key, sizes);
        for (int i = 0; i < 4 && lay.pools[i]; ++i) {
            pFrame->buf[i] = av_buffer_pool_get(lay.pools[i]);
            if (!pFrame->buf[i]) {
                for (AVBufferRef*& pBuf : pFrame->buf)
                    av_buffer_unref(&pBuf);
                return AVERROR(ENOMEM);
            }
            pFrame->data[i] = pFrame->buf[i]->data;
            pFrame->linesize[i] = lines[i];
        }
        pFrame->extended_data = pFrame->data;
        return 0;
    }

    // Lets every pool go: idle buffers are freed now, those in use when the last of its pool comes
    // back. The next picture asked for starts a new pool.
    void releaseAll()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        for (auto& layout : m_layouts) {
            for (AVBufferPool*& pPool : layout.second.pools)
                av_buffer_pool_uninit(&pPool);
        }
        m_layouts.clear();
    }

    int layouts()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        return static_cast<int>(m_layouts.size());
    }

    AVBufferRef* getPlain(size_t nSize)
    {
        Key key{};
        key[0] = -1; // no pixel format: bytes of one size
        key[5] = static_cast<int64_t>(nSize);
        const size_t sizes[4] = {nSize, 0, 0, 0};
        std::lock_guard<std::mutex> lk(m_mutex);
        return av_buffer_pool_get(layoutLocked(key, sizes).pools[0]);
    }

private:
    using Key = std::array<int64_t, 9>;
    struct Layout {
        AVBufferPool* pools[4] = {};
        uint64_t nUse = 0;
    };

    Layout& layoutLocked(const Key& key, const size_t* pSizes)
    {
        auto it = m_layouts.find(key);
        if (it == m_layouts.end()) {
            // Few layouts live at once; a pool that is let go frees its buffers as they come back.
            if (m_layouts.size() >= 16) {
                auto old = std::min_element(m_layouts.begin(), m_layouts.end(),
                                            [](const auto& a, const auto& b) { return a.second.nUse < b.second.nUse; });
                for (AVBufferPool*& pPool : old->second.pools)
                    av_buffer_pool_uninit(&pPool);
                m_layouts.erase(old);
            }
            Layout lay;
            for (int i = 0; i < 4 && pSizes[i]; ++i) {
                // The slack libavcodec's allocator adds: reads past the end by optimised code.
                // Plain buffers: with the big planes on huge pages (aligned to 2 MB) a cold step back
                // took a quarter to a third longer, in steady use as well as on fresh buffers.
                lay.pools[i] = av_buffer_pool_init(pSizes[i] + 16 + 64 - 1, av_buffer_alloc);
            }
            it = m_layouts.emplace(key, lay).first;
        }
        it->second.nUse = ++m_nTick;
        return it->second;
    }

    std::mutex m_mutex; // the layouts; av_buffer_pool_get is taken under it, so no pool goes meanwhile
    std::map<Key, Layout> m_layouts;
    uint64_t m_nTick = 0;
};

int pooledGetBuffer(AVCodecContext* pCtx, AVFrame* pFrame, int nFlags)
{
    return BufferPools::instance().get(pCtx, pFrame, nFlags);
}

} // namespace

AVBufferRef* pooledPictureBuffer(size_t nSize)
{
    return BufferPools::instance().getPlain(nSize);
}

bool DecoderLoan::hold(bool bNewRun)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    if (bNewRun) {
        ++m_nOwnerWaiting;
        m_cv.wait(lk, [&] { return !m_bLent && m_nBorrowing == 0; });
        --m_nOwnerWaiting;
        m_nLendsSeen = m_nLends;
    } else {
        // A borrower waiting goes first: the run it would cut short is stale anyway.
        m_cv.wait(lk, [&] { return m_nLends != m_nLendsSeen || (!m_bLent && m_nBorrowing == 0); });
        if (m_nLends != m_nLendsSeen)
            return false;
    }
    m_bHeld = true;
    return true;
}

void DecoderLoan::release()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_bHeld = false;
    m_cv.notify_all();
}

void DecoderLoan::giveBack()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_bLent = false;
    m_cv.notify_all();
}

AVCodecContext* Engine::borrowDecoder()
{
    // m_pDec and m_pNextDec are the decode thread's, read here while it lets the decoder go.
    const bool bLent = m_decLoan.borrow([&] {
        std::lock_guard<std::mutex> lk(m_mutex);
        // One about to be replaced, or opened when more ports shared the cores, is slower than the
        // cache's own would be.
        return !m_bAbort && !m_bLive && m_pDec && !m_pNextDec && m_nDecThreads >= decoderThreads()
            && (m_bFwdStale || m_bReverse);
    });
    return bLent ? m_pDec.get() : nullptr;
}

LeadKey::LeadKey(const FileIndex* pIdx, int nDecodeIdx, int64_t nPts)
    : m_nFrame(pIdx ? pIdx->frameOfPacket(nDecodeIdx) : -1), m_nPts(nPts)
{}

bool LeadKey::leads(const FileIndex* pIdx, int nDecodeIdx, int64_t nPts) const
{
    if (m_nFrame >= 0) {
        const int n = pIdx ? pIdx->frameOfPacket(nDecodeIdx) : -1;
        if (n >= 0)
            return n < m_nFrame;
    }
    return m_nPts != AV_NOPTS_VALUE && nPts != AV_NOPTS_VALUE && nPts < m_nPts;
}

mediakit::AvCodecContextPtr prepareDecoder(const AVStream* pStream, int nThreads)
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
    if (pCodec->type == AVMEDIA_TYPE_VIDEO) {
        pDec->get_buffer2 = pooledGetBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
        // Older libavcodec runs a callback not marked safe on the caller's thread, and breaks frame
        // threads doing so; ours takes its own lock.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        pDec->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
    }
    return pDec;
}

bool openPreparedDecoder(AVCodecContext* pDec)
{
    // A failed open clears the context's codec: its name is taken before.
    const char* pszCodec = avcodec_get_name(pDec->codec_id);
    const int r = avcodec_open2(pDec, pDec->codec, nullptr);
    if (r < 0)
        mediakit::LogAvFailure("Vidarun openDecoder()", "avcodec_open2", pszCodec, r);
    return r >= 0;
}

mediakit::AvCodecContextPtr openDecoder(const AVStream* pStream, int nThreads)
{
    mediakit::AvCodecContextPtr pDec = prepareDecoder(pStream, nThreads);
    if (!pDec || !openPreparedDecoder(pDec.get()))
        return nullptr;
    return pDec;
}

int usableCores()
{
    // A process started on some of the cores (taskset, a container's CPU set) runs on those alone:
    // threads beyond them would only wait for each other.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void setDecoderThreads(int nThreads)
{
    g_nDecoderThreads = nThreads < 0 ? 0 : nThreads;
}

int decoderThreads()
{
    if (const int n = g_nDecoderThreads.load())
        return n;
    // Every open port decodes at once in a grid: the cores are shared out, so 16 windows do not
    // start 16 x cores frame threads (each with its own pictures in flight). A share of several cores
    // gets a thread more: the thread feeding the decoder mostly waits for it, and on the way to a
    // sought picture the extra thread keeps every core decoding.
    const int nShare = usableCores() / std::max(1, g_nOpenPorts.load());
    return nShare > 1 ? std::min(16, nShare + 1) : 1;
}

void notePortOpen(bool bOpen)
{
    // A pool never gives its idle buffers back: after a grid of 16, or a step back that filled the
    // budget, they would stay for good. Once no port is open nothing will ask for them soon.
    if (g_nOpenPorts.fetch_add(bOpen ? 1 : -1) == 1 && !bOpen)
        BufferPools::instance().releaseAll();
}

int openPorts()
{
    return std::max(1, g_nOpenPorts.load());
}

int pictureBufferLayouts()
{
    return BufferPools::instance().layouts();
}

void Engine::decodeLoop()
{
    markOwnThread();
    // The decoder Play prepared starts its threads here, before the first packet is decoded. When the
    // presenter has the first picture from the open's check, they start once it is shown: their
    // stacks and picture pools would hold up its way out. Should the opening fail, the decoder of the
    // check decodes alone.
    auto waitFirstShown = [&](int nFlushSerial) {
        std::unique_lock<std::mutex> lk(m_mutex);
        m_cv.wait(lk, [&] { return m_bHasCur || m_bAbort || m_nSerial != nFlushSerial; });
    };
    auto takePreparedDecoder = [&]() {
        const int nThreads = m_pNextDec->thread_count; // libavcodec may change it on opening
        if (openPreparedDecoder(m_pNextDec.get())) {
            m_nDecThreads = nThreads;
            m_pDec = std::move(m_pNextDec);
        }
        m_pNextDec.reset();
    };
    int nSerial = -1, nTarget = -1, nOrdinal = 0, nAttempt = -1;
    RunNumbering numbering;
    // A seek by time before the index: the target is the picture showing at nTargetMs, found by time
    // stamps; pBefore keeps the last picture before it, the target when the file ends first.
    int64_t nTargetMs = -1;
    FramePtr pBefore = mediakit::makeFrame();
    bool bFirst = true;
    bool bDropFirst = false; // the presenter has this serial's first picture already
    bool bTargetDone = true; // B-frames are only thrown away once the sought frame has come out
    // The pictures of an open group shown before its key picture refer to the group before it, which a
    // decode started at that key never saw: they are not decoded (libav would only complain about the
    // missing references). They are never the picture sought, which is decoded from an earlier key.
    bool bLeadKeyNext = false;
    LeadKey leadKey;
    FramePtr frame = mediakit::makeFrame();
    VPacket vp;
    // A live stream whose data is not the codec its header named never gives a picture.
    const bool bLive = m_pSrc->isLive();
    bool bLiveKeySeen = false;
    int nLiveSent = 0;
    int nPictures = 0;
    // Live: pictures sent but not yet out (held back to put B-frames in order), and whether the
    // decoder was emptied for a quiet sender and needs a key frame to go on.
    int nHeldBack = 0;
    bool bDrained = false;
    int nReceived = 0;
    // The run's pictures are counted from a known place in decode order (a seek by frame, or the start).
    bool bCounted = false;
    // While paused, a seek's last pictures before its target go to the group cache for a step back.
    GopCache::SeekRun seekRun;
    // Damaged data fails packet after packet: one line, then a count when the thread ends.
    mediakit::AvFailureRun sendFailures("Vidarun Engine::decodeLoop()", "avcodec_send_packet",
                                        m_sPath.empty() ? std::string("live stream") : m_sPath);
    // The decoder is held while it is used (see DecoderLoan); bLost: it was lent meanwhile, and
    // nothing more of this run is decoded or shown.
    bool bHeld = false, bLost = false;
    auto holdDecoder = [&](bool bNewRun) {
        if (!bHeld)
            bHeld = m_decLoan.hold(bNewRun);
        bLost = !bHeld;
        return bHeld;
    };
    auto releaseDecoder = [&]() {
        if (bHeld)
            m_decLoan.release();
        bHeld = false;
    };
    // Hands a picture to the presenter, which may make the thread wait for room: the decoder is let
    // go meanwhile. False when it was lent meanwhile.
    auto pushFrame = [&](VFrame&& vf) {
        releaseDecoder();
        m_frameQueue.push(std::move(vf));
        return holdDecoder(false);
    };
    // The sought picture did not come out from the key frame the seek started at: one key frame earlier.
    auto seekOneKeyEarlier = [&]() {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_nSerial == nSerial)
            issueSeekLocked(nTarget, false, nAttempt + 1, true);
        nSerial = -2;
    };
    // The number of a picture found by time stamp, or -1 while it lies before the time sought.
    auto timeTargetNumber = [&](AVFrame* pFrame) {
        const int64_t pts = pFrame->best_effort_timestamp;
        const int64_t nMs = frameMs(0, pts, nullptr);
        if (pts != AV_NOPTS_VALUE && nMs + m_media.dFrameMs <= static_cast<double>(nTargetMs))
            return -1;
        // Numbered by its time until the index says; the pictures after it count on from there.
        const int nNum = static_cast<int>(std::llround(static_cast<double>(nMs) / m_media.dFrameMs));
        nOrdinal = nNum + 1;
        nTargetMs = -1;
        nTarget = nNum;
        return nNum;
    };
    auto handleFrames = [&]() {
        while (!m_bAbort && avcodec_receive_frame(m_pDec.get(), frame.get()) >= 0) {
            ++nReceived;
            auto pIdx = index();
            const int64_t pts = frame->best_effort_timestamp;
            if (nTargetMs >= 0 && pIdx && pIdx->bHasPts) {
                nTarget = pIdx->frameAtMs(nTargetMs); // the index arrived on the way: the exact target
                nTargetMs = -1;
            }
            int nNum;
            bool bIndexed = false;
            if (nTargetMs >= 0) {
                nNum = timeTargetNumber(frame.get());
                if (nNum < 0) {
                    av_frame_unref(pBefore.get());
                    av_frame_move_ref(pBefore.get(), frame.get());
                    continue;
                }
            } else {
                nNum = RunNumbering::picture(pIdx.get(), frame.get(), nOrdinal++);
                // Without the packets' order a picture's number is its count from where the seek
                // started, which only a seek by frame knows.
                bIndexed = pIdx && (pIdx->bByPacket ? frame->reordered_opaque >= 0 : bCounted);
            }
            if (bDropFirst) {
                bDropFirst = false;
                bFirst = false;
                av_frame_unref(frame.get());
                continue;
            }
            if (bFirst && nAttempt >= 0 && nTarget >= 0 && nNum > nTarget && nAttempt < 4) {
                // The seek landed after the target.
                seekOneKeyEarlier();
                av_frame_unref(frame.get());
                return;
            }
            bFirst = false;
            if (nNum >= nTarget)
                bTargetDone = true;
            const bool bDamaged = (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags;
            if (nNum < nTarget && seekRun.keeping()) {
                if (bDamaged || !pIdx) {
                    seekRun.breakRun();
                } else {
                    FramePtr pKept = mediakit::makeFrame();
                    av_frame_move_ref(pKept.get(), frame.get());
                    seekRun.add(nNum, std::move(pKept));
                    continue;
                }
            }
            if (nNum < nTarget || (m_bSkipError && bDamaged)) {
                av_frame_unref(frame.get());
                continue;
            }
            if (seekRun.keeping()) {
                // Stored before the target is shown: a step back may follow at once.
                if (nNum == nTarget)
                    m_pGop->takeSeekRun(seekRun, nTarget);
                seekRun.reset(false, 0);
            }
            VFrame vf;
            vf.nSerial = nSerial;
            vf.nNum = nNum;
            vf.nMs = frameMs(nNum, pts, pIdx.get());
            vf.bIndexed = bIndexed;
            vf.frame = mediakit::makeFrame();
            av_frame_move_ref(vf.frame.get(), frame.get());
            releaseDecoder(); // a decode callback may take its time
            fireDecode(vf.frame.get(), nNum, vf.nMs, m_decodePacker);
            ++nPictures;
            if (!pushFrame(std::move(vf)))
                return;
        }
    };
    // Counts what the decoder holds back around a call that may give out pictures.
    auto handleLiveFrames = [&]() {
        const int nBefore = nReceived;
        handleFrames();
        nHeldBack = std::max(0, nHeldBack - (nReceived - nBefore));
    };
    while (!m_bAbort) {
        releaseDecoder();
        if (!m_pktQueue.pop(vp, 200))
            continue;
        if (vp.bFlush) {
            if (m_pNextDec && vp.bFirstShown)
                waitFirstShown(vp.nSerial);
            holdDecoder(true);
            if (m_pNextDec)
                takePreparedDecoder();
            avcodec_flush_buffers(m_pDec.get());
            nSerial = vp.nSerial;
            nTarget = vp.nTarget;
            nTargetMs = vp.nTargetMs;
            bCounted = vp.nTargetMs < 0;
            av_frame_unref(pBefore.get());
            nOrdinal = vp.nOrdinalBase;
            // A seek by time lands where the time stamps say: its place in decode order is not known.
            numbering.start(vp.nTargetMs >= 0 ? -1 : vp.nOrdinalBase);
            nAttempt = vp.nAttempt;
            bFirst = true;
            bDropFirst = vp.bFirstShown;
            bTargetDone = nTarget < 0 && nTargetMs < 0;
            {
                std::lock_guard<std::mutex> lk(m_mutex);
                seekRun.reset(m_pGop && m_bPaused && !bLive && nTarget > 0 && nAttempt >= 0,
                              m_pGop ? m_pGop->generation() : 0, m_pDec && m_pDec->has_b_frames > 0);
            }
            bLeadKeyNext = !bLive;
            leadKey = LeadKey();
            nHeldBack = 0;
            bDrained = false;
            continue;
        }
        // A seek clears the queue under the new serial, but the demux thread may be about to push a
        // packet it read before it saw that seek: that packet follows the ones cleared, and decoded
        // after the pictures it refers to went missing, libav would complain or guess a picture. So a
        // packet counts only while its serial is the port's newest, not merely the last flushed.
        if (vp.nSerial != nSerial || vp.nSerial != m_nSerial.load() || bLost)
            continue;
        // The drop count only speeds up play: a sought or stepped-to picture must always be decoded.
        bool bMoving;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            bMoving = !m_bPaused && m_request == Request::None;
        }
        const int nThrow = bTargetDone && bMoving ? m_nThrowB.load() : 0;
        const auto pIdx = index();
        if (vp.bHole) {
            const int64_t pts = vp.pkt->pts;
            const int nDecodeIdx = numbering.packet(pIdx.get(), vp.pkt.get());
            int nNum = pIdx ? pIdx->frameOfPacket(nDecodeIdx) : -1;
            if (nNum < 0)
                nNum = nOrdinal++;
            if (nNum >= nTarget) {
                VFrame vf;
                vf.nSerial = nSerial;
                vf.nNum = nNum;
                vf.nMs = frameMs(nNum, pts, pIdx.get());
                m_frameQueue.push(std::move(vf));
            }
            continue;
        }
        if (vp.bDrain) {
            // Emptying the decoder drops its references too: only when it holds pictures back, and
            // then it goes on at the next key frame (a still picture rather than a broken one).
            if (nHeldBack > 0 && holdDecoder(false)) {
                avcodec_send_packet(m_pDec.get(), nullptr);
                handleLiveFrames();
                avcodec_flush_buffers(m_pDec.get());
                nHeldBack = 0;
                bDrained = true;
            }
            continue;
        }
        if (vp.bEof) {
            if (!holdDecoder(false))
                continue;
            avcodec_send_packet(m_pDec.get(), nullptr);
            handleFrames();
            if (bLost)
                continue;
            if (nTargetMs >= 0 && pBefore->buf[0] && nSerial == vp.nSerial) {
                // Sought past the last picture: the last one is the picture at that time.
                av_frame_move_ref(frame.get(), pBefore.get());
                const int64_t nMs = frameMs(0, frame->best_effort_timestamp, nullptr);
                const int nNum = std::max(0, static_cast<int>(std::llround(nMs / m_media.dFrameMs)));
                nTargetMs = -1;
                bTargetDone = true;
                VFrame vf;
                vf.nSerial = nSerial;
                vf.nNum = nNum;
                vf.nMs = nMs;
                vf.frame = mediakit::makeFrame();
                av_frame_move_ref(vf.frame.get(), frame.get());
                releaseDecoder();
                fireDecode(vf.frame.get(), nNum, vf.nMs, m_decodePacker);
                if (!pushFrame(std::move(vf)))
                    continue;
            }
            avcodec_flush_buffers(m_pDec.get());
            if (!bTargetDone && nSerial == vp.nSerial && nAttempt >= 0 && nAttempt < 4) {
                // The file ended before the sought picture came out: a decoder started at an open
                // group's key frame may withhold pictures that refer past it.
                seekOneKeyEarlier();
                continue;
            }
            if (nSerial == vp.nSerial) {
                VFrame eof;
                eof.bEof = true;
                eof.nSerial = nSerial;
                releaseDecoder();
                m_frameQueue.push(std::move(eof));
            }
            continue;
        }
        // Counted from a key frame: a stream joined between key frames gives no picture before one.
        if (bLive && (vp.pkt->flags & AV_PKT_FLAG_KEY)) {
            bLiveKeySeen = true;
            bDrained = false;
        }
        if (bDrained)
            continue;
        const int nDecodeIdx = numbering.packet(pIdx.get(), vp.pkt.get());
        if (bLeadKeyNext) {
            bLeadKeyNext = false;
            if (vp.pkt->flags & AV_PKT_FLAG_KEY)
                leadKey = LeadKey(pIdx.get(), nDecodeIdx, vp.pkt->pts);
        } else if (leadKey.leads(pIdx.get(), nDecodeIdx, vp.pkt->pts)) {
            vp.pkt.reset();
            continue;
        }
        // On the way to a sought picture, the pictures before it that nothing refers to are skipped,
        // but for the ones a paused seek keeps for a step back: with B-frames, skipped, they would
        // leave the run a picture or two long, and the second step back would wait for a decode of the
        // group from its key picture.
        const bool bBeforeTarget =
            !bTargetDone && nTarget > 0 && pIdx && pIdx->showsBefore(nDecodeIdx, seekRun.firstKept(nTarget));
        if (!holdDecoder(false))
            continue;
        m_pDec->skip_frame = nThrow > 0 || bBeforeTarget ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        m_pDec->reordered_opaque = nDecodeIdx;
        const int r = avcodec_send_packet(m_pDec.get(), vp.pkt.get());
        if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF)
            sendFailures.fail(r);
        vp.pkt.reset();
        if (bLive) {
            if (r >= 0)
                ++nHeldBack;
            handleLiveFrames();
        } else {
            handleFrames();
        }
        if (bLiveKeySeen && nPictures == 0 && ++nLiveSent == 50) {
            m_nStreamBadErr = VIDR_ERR_DEC_VIDEO;
            setError(VIDR_ERR_DEC_VIDEO);
        }
    }
    releaseDecoder();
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
