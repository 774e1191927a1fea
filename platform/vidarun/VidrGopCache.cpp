// Decoded groups of pictures for stepping back and reverse play, and the prefetch thread.
#include "VidrGopCache.h"

#include <chrono>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vidr {

GopCache::GopCache(Engine& e) : m_e(e)
{
    m_flags = {&e.m_bAbort, &e.m_bClosing};
}

GopCache::~GopCache() = default;

void GopCache::clear()
{
    std::lock_guard<std::mutex> dlk(m_decMutex);
    std::lock_guard<std::mutex> lk(m_mutex);
    m_gops.clear();
}

FramePtr GopCache::get(int nFrame, bool bPrefetch)
{
    auto pIdx = m_e.index();
    if (!pIdx || nFrame < 0 || nFrame >= pIdx->nTotal)
        return nullptr;
    const int ki = pIdx->keyFor(nFrame, 0);
    if (ki < 0)
        return nullptr;
    FramePtr result;
    if (!ensure(ki, *pIdx))
        return nullptr;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_nLastKi = ki;
        auto it = m_gops.find(ki);
        if (it != m_gops.end()) {
            const size_t n = static_cast<size_t>(nFrame - pIdx->keys[static_cast<size_t>(ki)].nFrame);
            if (n < it->second.size() && it->second[n])
                result = refFrame(it->second[n].get());
        }
        if (bPrefetch && ki > 0 && !m_gops.count(ki - 1) && !m_busy.count(ki - 1)) {
            m_nPrefetch = ki - 1;
            m_cv.notify_all();
        }
    }
    return result;
}

bool GopCache::has(int nFrame)
{
    auto pIdx = m_e.index();
    if (!pIdx || nFrame < 0 || nFrame >= pIdx->nTotal)
        return false;
    const int ki = pIdx->keyFor(nFrame, 0);
    std::lock_guard<std::mutex> lk(m_mutex);
    auto it = m_gops.find(ki);
    if (it == m_gops.end())
        return false;
    const size_t n = static_cast<size_t>(nFrame - pIdx->keys[static_cast<size_t>(ki)].nFrame);
    return n < it->second.size() && it->second[n];
}

void GopCache::prefetchLoop()
{
    m_e.markOwnThread();
    while (!m_e.m_bAbort) {
        int ki = -1;
        {
            std::unique_lock<std::mutex> lk(m_mutex);
            m_cv.wait_for(lk, std::chrono::milliseconds(200), [&] { return m_e.m_bAbort || m_nPrefetch >= 0; });
            ki = m_nPrefetch;
            m_nPrefetch = -1;
        }
        auto pIdx = m_e.index();
        if (ki >= 0 && pIdx)
            ensure(ki, *pIdx);
    }
}

void GopCache::wake()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_cv.notify_all();
}

bool GopCache::ensure(int ki, const FileIndex& idx)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    for (;;) {
        if (m_e.m_bAbort)
            return false;
        if (m_gops.count(ki))
            return true;
        if (!m_busy.count(ki))
            break;
        m_cv.wait_for(lk, std::chrono::milliseconds(100));
    }
    m_busy.insert(ki);
    lk.unlock();
    std::vector<FramePtr> frames;
    const bool bOk = decodeGop(ki, idx, frames);
    lk.lock();
    m_busy.erase(ki);
    if (bOk) {
        m_gops[ki] = std::move(frames);
        // Keep the group in use and its neighbours; a group of a big picture is large.
        while (m_gops.size() > 3) {
            auto far = m_gops.begin();
            for (auto it = m_gops.begin(); it != m_gops.end(); ++it) {
                if (std::abs(it->first - m_nLastKi) > std::abs(far->first - m_nLastKi))
                    far = it;
            }
            if (far->first == ki)
                break;
            m_gops.erase(far);
        }
    }
    m_cv.notify_all();
    return bOk;
}

bool GopCache::decodeGop(int ki, const FileIndex& idx, std::vector<FramePtr>& out)
{
    std::lock_guard<std::mutex> dlk(m_decMutex);
    if (!m_pSrc) {
        if (m_e.m_sPath.empty())
            return false;
        m_pSrc = openFileSource(m_e.m_sPath, &m_flags, m_e.m_pKeys, nullptr);
        if (!m_pSrc)
            return false;
    }
    if (!m_pDec) {
        m_pDec = openDecoder(m_pSrc->video(), decoderThreads());
        if (!m_pDec)
            return false;
    }
    const int nFirst = idx.keys[static_cast<size_t>(ki)].nFrame;
    const int nEnd =
        ki + 1 < static_cast<int>(idx.keys.size()) ? idx.keys[static_cast<size_t>(ki) + 1].nFrame : idx.nTotal;
    const int nCount = nEnd - nFirst;
    if (nCount <= 0)
        return false;
    out.clear();
    out.resize(static_cast<size_t>(nCount));
    PacketPtr pkt = mediakit::makePacket();
    FramePtr frame = mediakit::makeFrame();
    int nGot = 0;
    for (int nAttempt = 0; nAttempt < 4 && nGot < nCount; ++nAttempt) {
        const int ks = idx.keyFor(nFirst, nAttempt);
        int nOrdinal = m_pSrc->seek(&idx, ks);
        avcodec_flush_buffers(m_pDec.get());
        bool bFirstOut = true, bOvershoot = false, bEof = false;
        int nBeyond = 0, nErrors = 0;
        auto take = [&]() {
            while (avcodec_receive_frame(m_pDec.get(), frame.get()) >= 0) {
                const int n = m_e.frameNumber(frame->best_effort_timestamp, nOrdinal++, &idx);
                if (bFirstOut && n > nFirst && ks > 0) {
                    bOvershoot = true;
                }
                bFirstOut = false;
                if (n >= nFirst && n < nEnd && !out[static_cast<size_t>(n - nFirst)]) {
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
        while (!m_e.m_bAbort && !bOvershoot && nGot < nCount && nBeyond < 16) {
            const int ret = m_pSrc->read(pkt.get());
            if (ret < 0) {
                if (ret != AVERROR_EOF && !m_pSrc->atEof() && ++nErrors < 100)
                    continue;
                bEof = true;
                break;
            }
            nErrors = 0;
            if (pkt->stream_index == 0 && !(pkt->flags & AV_PKT_FLAG_DISCARD)) {
                avcodec_send_packet(m_pDec.get(), pkt.get());
                take();
            }
            av_packet_unref(pkt.get());
        }
        if (bEof && !bOvershoot) {
            avcodec_send_packet(m_pDec.get(), nullptr);
            take();
        }
        avcodec_flush_buffers(m_pDec.get());
        if (!bOvershoot)
            break;
    }
    return nGot > 0;
}

} // namespace vidr
