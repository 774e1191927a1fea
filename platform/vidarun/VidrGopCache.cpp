// Decoded groups of pictures for stepping back and reverse play, and the prefetch thread.
#include "VidrGopCache.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "VidrFrameStore.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vidr {

GopCache::GopCache(Engine& e) : m_e(e)
{
    m_flags = {&e.m_bAbort, &e.m_bClosing};
    std::lock_guard<std::mutex> lk(e.m_mutex);
    if (e.m_pSrc)
        m_pPlaySide = e.m_pSrc->sideData();
}

GopCache::~GopCache()
{
    breakTrail();
    FrameStore::instance().drop(this);
}

void GopCache::clear()
{
    cancelPrefetch();
    {
        std::lock_guard<std::mutex> rk(m_runMutex);
        ++m_nGeneration;
    }
    breakTrail();
    std::lock_guard<std::mutex> dlk(m_decMutex);
    FrameStore::instance().drop(this);
}

void GopCache::cancelPrefetch()
{
    m_nWanted = -1;
    std::lock_guard<std::mutex> lk(m_mutex);
    m_nPrefetch = -1;
}

FramePtr GopCache::get(int nFrame, bool bPrefetch, bool bReversePlay)
{
    auto pIdx = m_e.index();
    if (!pIdx || nFrame < 0 || nFrame >= pIdx->nTotal || pIdx->keyFor(nFrame, 0) < 0)
        return nullptr;
    FrameStore& store = FrameStore::instance();
    int nFirst = nFrame;
    FramePtr result = store.get(this, nFrame, &nFirst);
    if (!result && takeTrail(nFrame))
        result = store.get(this, nFrame, &nFirst);
    if (!result) {
        {
            // The prefetch thread is decoding it: cheaper to wait than to start again.
            std::unique_lock<std::mutex> lk(m_mutex);
            while (!m_e.m_bAbort && m_busy.contains(nFrame))
                m_cv.wait_for(lk, std::chrono::milliseconds(100));
        }
        result = store.get(this, nFrame, &nFirst);
    }
    if (!result) {
        // Asked of the prefetch thread and not begun yet (steps came faster than it woke): the step
        // decodes what the prefetch would have, a short slice where few pictures were left, not the
        // whole group kept in full. Reverse play faster than the prefetch decodes whole slices: short
        // ones would take it back to the key picture every few pictures.
        bool bShort = false;
        if (!bReversePlay) {
            std::lock_guard<std::mutex> lk(m_mutex);
            if (m_nPrefetch == nFrame) {
                bShort = m_bPrefetchShort;
                m_nPrefetch = -1;
            }
        }
        ++m_nWaiting;
        result = decodeSlice(nFrame, *pIdx, false, bShort, shownAfter(nFrame, *pIdx));
        --m_nWaiting;
        if (!result)
            return nullptr;
        if (!store.get(this, nFrame, &nFirst))
            nFirst = nFrame;
    }
    const int nWant = nFirst - 1;
    if (bPrefetch && nWant >= 0 && !store.has(this, nWant)) {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!m_busy.contains(nWant)) {
            m_nWanted = nWant;
            m_nPrefetch = nWant;
            // Few held pictures are left before steps reach nWant: a short slice first, which a step
            // that catches up waits less for; the request after it decodes the rest of the group.
            m_bPrefetchShort = nFrame - nFirst < kStepSlice / 2;
            m_cv.notify_all();
        }
    }
    return result;
}

void GopCache::SeekRun::reset(bool bKeep, unsigned nGeneration, bool bReordered)
{
    m_bKeep = bKeep;
    m_nMost = bReordered ? kStepSlice / 2 : kStepSlice;
    m_nGeneration = nGeneration;
    m_frames.clear();
}

void GopCache::SeekRun::add(int nFrame, FramePtr&& frame)
{
    if (!m_bKeep)
        return;
    if (m_frames.empty() || nFrame != m_nFirst + static_cast<int>(m_frames.size())) {
        m_frames.clear();
        m_nFirst = nFrame;
    } else if (m_frames.size() >= static_cast<size_t>(m_nMost)) {
        m_frames.erase(m_frames.begin());
        ++m_nFirst;
    }
    m_frames.push_back(std::move(frame));
}

void GopCache::takeSeekRun(SeekRun& run, int nTarget)
{
    std::vector<FramePtr> frames = std::move(run.m_frames);
    run.m_frames.clear();
    const int nFirst = run.m_nFirst;
    if (!run.m_bKeep || frames.empty() || nFirst + static_cast<int>(frames.size()) != nTarget)
        return;
    size_t nBytes = 0;
    for (const FramePtr& f : frames)
        nBytes += frameBytes(f.get());
    FrameStore& store = FrameStore::instance();
    std::lock_guard<std::mutex> rk(m_runMutex);
    if (run.m_nGeneration != m_nGeneration || !store.reserve(nBytes))
        return;
    m_nFrameBytes = frameBytes(frames.back().get());
    store.put(this, nFirst, std::move(frames), nBytes);
    m_nRunTarget = nTarget;
}

void GopCache::dropUnusedSeekRun(int nShown)
{
    std::lock_guard<std::mutex> rk(m_runMutex);
    if (m_nRunTarget >= 0 && m_nRunTarget == nShown)
        FrameStore::instance().dropAt(this, m_nRunTarget - 1);
    m_nRunTarget = -1;
}

void GopCache::dropAwayFrom(int nTarget, const FileIndex& idx)
{
    // Kept, they would only be used if the user came back; meanwhile the decoding at the new position
    // keeps its pictures in fresh memory, faulted in page by page while a step waits (16 new pictures
    // cost a step back into the group before a quarter of its time), where their buffers would serve.
    const int ki = idx.keyFor(nTarget, 0);
    if (ki < 0)
        return;
    const int kb = idx.keyFor(nTarget, 1);
    const int nFirst = kb < 0 ? 0 : idx.keys[static_cast<size_t>(kb)].nFrame;
    FrameStore::instance().dropOutside(this, nFirst, idx.groupEnd(ki));
}

void GopCache::noteShown(const AVFrame* pFrame, int nNum)
{
    if ((pFrame->flags & AV_FRAME_FLAG_CORRUPT) || pFrame->decode_error_flags) {
        breakTrail(); // a decode from the key might not give the same damage
        return;
    }
    FrameStore& store = FrameStore::instance();
    const size_t nBytes = std::max<size_t>(1, frameBytes(pFrame));
    const size_t nShare = store.budget() / 8 / static_cast<size_t>(openPorts());
    const size_t nCap = std::min<size_t>(kStepSlice, nShare / nBytes);
    FramePtr pRef = nCap > 0 ? refFrame(pFrame) : nullptr;
    std::vector<FramePtr> dropped; // freed after the lock is released
    std::lock_guard<std::mutex> lk(m_trailMutex);
    const unsigned nGeneration = m_nGeneration;
    if (m_trail.empty() || nGeneration != m_nTrailGeneration || nNum != m_nTrailFirst + static_cast<int>(m_trail.size())
        || !pRef) {
        releaseTrailLocked(dropped);
        m_nTrailFirst = nNum;
        m_nTrailGeneration = nGeneration;
        if (!pRef)
            return;
    }
    while (m_trail.size() >= nCap) {
        const size_t n = frameBytes(m_trail.front().get());
        store.unreserve(n);
        m_nTrailBytes -= std::min(m_nTrailBytes, n);
        dropped.push_back(std::move(m_trail.front()));
        m_trail.pop_front();
        ++m_nTrailFirst;
    }
    if (!store.reserve(nBytes)) {
        releaseTrailLocked(dropped);
        return;
    }
    if (m_trail.empty())
        m_nTrailFirst = nNum;
    m_nTrailBytes += nBytes;
    m_trail.push_back(std::move(pRef));
}

void GopCache::breakTrail()
{
    std::vector<FramePtr> dropped;
    std::lock_guard<std::mutex> lk(m_trailMutex);
    releaseTrailLocked(dropped);
}

void GopCache::releaseTrailLocked(std::vector<FramePtr>& dropped)
{
    FrameStore::instance().unreserve(m_nTrailBytes);
    m_nTrailBytes = 0;
    for (FramePtr& f : m_trail)
        dropped.push_back(std::move(f));
    m_trail.clear();
}

bool GopCache::takeTrail(int nFrame)
{
    std::vector<FramePtr> frames;
    std::lock_guard<std::mutex> rk(m_runMutex);
    int nFirst;
    size_t nBytes;
    {
        std::lock_guard<std::mutex> lk(m_trailMutex);
        if (m_trail.empty())
            return false;
        if (m_nTrailGeneration != m_nGeneration) {
            releaseTrailLocked(frames);
            return false;
        }
        if (nFrame < m_nTrailFirst || nFrame >= m_nTrailFirst + static_cast<int>(m_trail.size()))
            return false;
        nFirst = m_nTrailFirst;
        nBytes = m_nTrailBytes;
        m_nTrailBytes = 0;
        frames.assign(std::make_move_iterator(m_trail.begin()), std::make_move_iterator(m_trail.end()));
        m_trail.clear();
    }
    m_nFrameBytes = frameBytes(frames.back().get());
    FrameStore::instance().put(this, nFirst, std::move(frames), nBytes);
    return true;
}

bool GopCache::has(int nFrame)
{
    return FrameStore::instance().has(this, nFrame);
}

void GopCache::prefetchLoop()
{
    m_e.markOwnThread();
    while (!m_e.m_bAbort) {
        int nTarget = -1;
        bool bShort = false;
        {
            std::unique_lock<std::mutex> lk(m_mutex);
            m_cv.wait_for(lk, std::chrono::milliseconds(200), [&] { return m_e.m_bAbort || m_nPrefetch >= 0; });
            nTarget = m_nPrefetch;
            bShort = m_bPrefetchShort;
            m_nPrefetch = -1;
        }
        auto pIdx = m_e.index();
        if (nTarget >= 0 && pIdx && nTarget < pIdx->nTotal && !prefetchStale(nTarget) && !has(nTarget))
            decodeSlice(nTarget, *pIdx, true, bShort);
    }
}

void GopCache::wake()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_cv.notify_all();
}

size_t GopCache::estimatedFrameBytes() const
{
    if (const size_t n = m_nFrameBytes)
        return n;
    // Before the first picture: the coded size as decoders pad it, 12 bits a pixel. m_media is
    // written only while the port's threads are stopped.
    const size_t w = static_cast<size_t>(std::max(16, m_e.m_media.nWidth) + 63) & ~size_t(63);
    const size_t h = static_cast<size_t>(std::max(16, m_e.m_media.nHeight) + 31) & ~size_t(31);
    return w * h * 3 / 2;
}

GopCache::Range GopCache::sliceFor(int nTarget, const FileIndex& idx, size_t nFrameBytes, bool bShort) const
{
    const int ki = idx.keyFor(nTarget, 0);
    const int nKey = idx.keys[static_cast<size_t>(ki)].nFrame;
    const int nEnd = idx.groupEnd(ki);
    const size_t nFit = FrameStore::instance().budget() / 2 / std::max<size_t>(1, nFrameBytes);
    // A cold step waits for its slice: it keeps a few pictures, and the prefetch thread decodes the
    // ones before them meanwhile. Kept pictures are decoded in full into fresh buffers, where the way
    // from the key frame to them skips what nothing refers to.
    const size_t nMost = bShort ? size_t(kStepSlice) : size_t(1) << 20;
    const int nCap = static_cast<int>(std::clamp<size_t>(nFit, 1, nMost));
    if (nEnd - nKey <= nCap)
        return {nKey, nEnd};
    // Stepping back comes from the picture after the target: decoding on beyond that one would only
    // cost time; the pictures before the target are what reverse play and further steps need.
    const int nLast = std::min(nEnd, nTarget + 2);
    return {std::max(nKey, nLast - nCap), nLast};
}

FramePtr GopCache::shownAfter(int nFrame, const FileIndex& idx) const
{
    if (!idx.bByPacket)
        return nullptr;
    std::lock_guard<std::mutex> lk(m_e.m_mutex);
    const FramePtr& pCur = m_e.m_pCurFrame;
    // The picture's own number as well as the position: a picture that could not be decoded moves
    // the position on and leaves the picture before it shown.
    if (!m_e.m_bHasCur || m_e.m_nCurNum != nFrame + 1 || !pCur || m_e.m_nCurPicNum != nFrame + 1)
        return nullptr;
    return refFrame(pCur.get());
}

FramePtr GopCache::decodeSlice(int nTarget, const FileIndex& idx, bool bPrefetch, bool bShort, FramePtr pShown)
{
    std::lock_guard<std::mutex> dlk(m_decMutex);
    if (bPrefetch && prefetchStale(nTarget))
        return nullptr;
    if (!m_pSrc) {
        if (m_e.m_sPath.empty())
            return nullptr;
        // The index thread's reader, done with its scan; else a reader of our own that takes what
        // the open learnt. m_sPath and m_pProbed are written only while the port's threads are stopped.
        m_pSrc = m_e.takeSpareSource();
        if (m_pSrc)
            m_pSrc->setInterrupt(&m_flags);
        else
            m_pSrc = reopenFileSource(m_e.m_sPath, m_e.m_pProbed, &m_flags, m_e.m_pKeys);
        if (!m_pSrc)
            return nullptr;
        m_pSrc->shareSideData(m_pPlaySide);
    }
    // The port's decoder while forward play does not need it, its tables and buffers set up by the
    // way to the position; the cache's own only when forward play might.
    AVCodecContext* pDec = m_e.borrowDecoder();
    struct Loan {
        Engine* pEngine;
        ~Loan()
        {
            if (pEngine)
                pEngine->giveBackDecoder();
        }
    } loan{pDec ? &m_e : nullptr};
    if (!pDec) {
        if (!m_pDec)
            m_pDec = openDecoder(m_pSrc->video(), decoderThreads());
        if (!m_pDec)
            return nullptr;
        pDec = m_pDec.get();
    }
    FrameStore& store = FrameStore::instance();
    const size_t nFrameBytes = estimatedFrameBytes();
    // A step at a new position keeps a short slice, and the prefetch decodes the rest of the group
    // meanwhile; one going on from a picture held (stepping or playing backwards faster than the
    // prefetch) a whole one, but where pictures are reordered (B-frames): there the way from the key
    // to a short slice skips the pictures nothing refers to. Without B-frames short slices there would
    // decode the group from its key again for every few pictures of reverse play.
    if (!bPrefetch)
        bShort = bShort || pDec->has_b_frames > 0 || !store.has(this, nTarget + 1);
    Range r = sliceFor(nTarget, idx, nFrameBytes, bShort);
    // Pictures held already on either side of the target are not decoded again: the slice would
    // replace the one holding them, and pictures after the target decoded in full, or before it that
    // the way from the key could skip, only delay the step waiting for it.
    for (int n = nTarget + 1; n < r.nEnd; ++n) {
        if (store.has(this, n)) {
            r.nEnd = n;
            break;
        }
    }
    for (int n = nTarget - 1; n >= r.nFirst; --n) {
        if (store.has(this, n)) {
            r.nFirst = n + 1;
            break;
        }
    }
    size_t nReserved = nFrameBytes * static_cast<size_t>(r.nEnd - r.nFirst);
    const bool bKeep = store.reserve(nReserved);
    if (!bKeep) {
        // Not even one picture fits: show it without keeping it; a prefetch has nothing to do.
        if (bPrefetch)
            return nullptr;
        r = {nTarget, nTarget + 1};
        nReserved = 0;
    }
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_busy = r;
    }
    // A slice that ends with the shown picture decodes up to the one before it.
    Range rDecode = r;
    if (pShown && bKeep && r.nEnd == nTarget + 2)
        rDecode.nEnd = nTarget + 1;
    std::vector<FramePtr> frames;
    const bool bOk = decodeRange(pDec, loan.pEngine != nullptr, rDecode, idx, bPrefetch, nTarget, frames);
    if (bOk && rDecode.nEnd < r.nEnd)
        frames.push_back(std::move(pShown));
    FramePtr result;
    if (bOk && frames[static_cast<size_t>(nTarget - r.nFirst)])
        result = refFrame(frames[static_cast<size_t>(nTarget - r.nFirst)].get());
    if (bOk && bKeep)
        store.put(this, r.nFirst, std::move(frames), nReserved);
    else
        store.unreserve(nReserved);
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_busy = Range();
    }
    m_cv.notify_all();
    return result;
}

bool GopCache::decodeRange(AVCodecContext* pDec, bool bBorrowed, const Range& r, const FileIndex& idx, bool bPrefetch,
                           int nTarget, std::vector<FramePtr>& out)
{
    const int nFirst = r.nFirst;
    const int nEnd = r.nEnd;
    const int nCount = nEnd - nFirst;
    if (nCount <= 0)
        return false;
    out.clear();
    out.resize(static_cast<size_t>(nCount));
    // Once the packet of every picture in the range is in, the decoder is drained: fed on, its frame
    // threads would decode pictures after the range in full only to let the range's last ones out,
    // and the flush that follows would wait for them. The index tells each packet's frame; without
    // that the decode goes on until the range is out.
    PacketPtr pkt = mediakit::makePacket();
    FramePtr frame = mediakit::makeFrame();
    int nGot = 0;
    bool bDrainEarly = true;
    for (int nAttempt = 0; nAttempt < 4 && nGot < nCount; ++nAttempt) {
        const int ks = idx.keyFor(nFirst, nAttempt);
        int nOrdinal = m_pSrc->seek(&idx, ks);
        RunNumbering numbering;
        numbering.start(nOrdinal);
        avcodec_flush_buffers(pDec);
        bool bFirstOut = true, bOvershoot = false, bEof = false;
        bool bKeyNext = ks > 0; // a decode from the file's start has no leading pictures to leave out
        LeadKey leadKey;
        int nBeyond = 0, nErrors = 0;
        int nIn = 0;
        bool bAllIn = false;
        auto take = [&]() {
            while (avcodec_receive_frame(pDec, frame.get()) >= 0) {
                const int n = RunNumbering::picture(&idx, frame.get(), nOrdinal++);
                if (bFirstOut && n > nFirst && ks > 0) {
                    bOvershoot = true;
                }
                bFirstOut = false;
                if (n >= nFirst && n < nEnd && !out[static_cast<size_t>(n - nFirst)]) {
                    m_nFrameBytes = frameBytes(frame.get());
                    out[static_cast<size_t>(n - nFirst)] = mediakit::makeFrame();
                    av_frame_move_ref(out[static_cast<size_t>(n - nFirst)].get(), frame.get());
                    ++nGot;
                } else {
                    if (n >= nEnd)
                        ++nBeyond;
                    av_frame_unref(frame.get());
                }
            }
        };
        bool bStale = false;
        while (!m_e.m_bAbort && !bOvershoot && !(bAllIn && bDrainEarly) && nGot < nCount && nBeyond < 16) {
            // A prefetch on the port's decoder gives it back as soon as forward play needs it.
            if (bPrefetch && (prefetchStale(nTarget) || (bBorrowed && m_e.m_decLoan.ownerWaiting()))) {
                bStale = true;
                break;
            }
            const int ret = m_pSrc->read(pkt.get());
            if (ret < 0) {
                if (ret != AVERROR_EOF && !m_pSrc->atEof() && ++nErrors < 100)
                    continue;
                bEof = true;
                break;
            }
            nErrors = 0;
            if (pkt->stream_index != 0) {
                av_packet_unref(pkt.get());
                continue;
            }
            const int nDecodeIdx = numbering.packet(&idx, pkt.get());
            bool bLeading = false;
            if (bKeyNext) {
                bKeyNext = false;
                if (pkt->flags & AV_PKT_FLAG_KEY)
                    leadKey = LeadKey(&idx, nDecodeIdx, pkt->pts);
            } else {
                bLeading = leadKey.leads(&idx, nDecodeIdx, pkt->pts);
            }
            const bool bSend = !bLeading && !(pkt->flags & AV_PKT_FLAG_DISCARD);
            const int nNum = idx.frameOfPacket(nDecodeIdx);
            if (nNum >= nFirst && nNum < nEnd)
                bAllIn = ++nIn == nCount;
            if (bSend) {
                pDec->skip_frame = idx.showsBefore(nDecodeIdx, nFirst) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                pDec->reordered_opaque = nDecodeIdx;
                avcodec_send_packet(pDec, pkt.get());
                take();
            }
            av_packet_unref(pkt.get());
        }
        pDec->skip_frame = AVDISCARD_DEFAULT;
        if ((bEof || bAllIn) && !bOvershoot && !bStale) {
            avcodec_send_packet(pDec, nullptr);
            take();
        }
        // A prefetch given up leaves pictures in the decoder's threads: they finish here, while the
        // position moves, not in the way of the step that comes next.
        avcodec_flush_buffers(pDec);
        if (bStale)
            return false;
        if (!bOvershoot && bAllIn && bDrainEarly && !bEof && nGot < nCount) {
            // An H.264 decoder that starts at a key picture with a recovery point (no IDR picture: an
            // open group's) lets the pictures it decoded before that one came out go only while it is
            // fed; drained right after them, it drops them. The same key again, fed on until they are out.
            bDrainEarly = false;
            --nAttempt;
            continue;
        }
        if (!bOvershoot)
            break;
    }
    return nGot > 0;
}

} // namespace vidr
