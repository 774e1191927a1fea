// One budget of decoded pictures for every port's group cache.
#include "VidrFrameStore.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
}

namespace vidr {

size_t frameBytes(const AVFrame* pFrame)
{
    size_t n = 0;
    if (!pFrame)
        return 0;
    for (const AVBufferRef* pBuf : pFrame->buf) {
        if (pBuf)
            n += pBuf->size;
    }
    for (int i = 0; i < pFrame->nb_extended_buf; ++i)
        n += pFrame->extended_buf[i]->size;
    return n;
}

FrameStore& FrameStore::instance()
{
    static FrameStore s;
    return s;
}

void FrameStore::setBudget(size_t nBytes)
{
    // Declared before the lock so that it is destroyed after the lock is released, and the dropped
    // pictures are freed outside m_mutex.
    List dropped;
    std::lock_guard<std::mutex> lk(m_mutex);
    m_nBudget = nBytes ? nBytes : kDefaultFrameBudget;
    // Dropping starts at the least recently used slice. Reserved bytes are never given back here,
    // so usage can stay above a smaller budget while reservations alone exceed it.
    makeRoomLocked(0, dropped);
}

size_t FrameStore::budget() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_nBudget;
}

size_t FrameStore::usedBytes() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_nHeld + m_nReserved;
}

FrameStore::List::iterator FrameStore::findLocked(const void* pOwner, int nFrame)
{
    for (auto it = m_slices.begin(); it != m_slices.end(); ++it) {
        // A slice covers the half-open range [nFirst, nFirst + size). For example, nFirst 10 with
        // 5 pictures holds 14 but not 15.
        if (it->pOwner == pOwner && nFrame >= it->nFirst && nFrame - it->nFirst < static_cast<int>(it->frames.size()))
            return it;
    }
    return m_slices.end();
}

mediakit::AvFramePtr FrameStore::get(const void* pOwner, int nFrame, int* pFirst)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    auto it = findLocked(pOwner, nFrame);
    if (it == m_slices.end())
        return nullptr;
    // Moving the slice to the front marks it most recently used. The iterator stays valid, because
    // splice within one list moves no element.
    m_slices.splice(m_slices.begin(), m_slices, it);
    if (pFirst)
        *pFirst = it->nFirst;
    mediakit::AvFramePtr p = mediakit::makeFrame();
    // The caller gets its own AVFrame sharing the slice's buffers. If taking the reference fails,
    // null is returned as if the picture were not held.
    if (p && av_frame_ref(p.get(), it->frames[static_cast<size_t>(nFrame - it->nFirst)].get()) < 0)
        p.reset();
    return p;
}

bool FrameStore::has(const void* pOwner, int nFrame) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // findLocked only searches and changes nothing, so casting away const is needed just to reuse
    // it.
    return const_cast<FrameStore*>(this)->findLocked(pOwner, nFrame) != m_slices.end();
}

void FrameStore::unlinkLocked(List::iterator it, List& dropped)
{
    m_nHeld -= it->nBytes;
    dropped.splice(dropped.begin(), m_slices, it);
}

bool FrameStore::overlaps(const Slice& s, int nFirst, int nEnd)
{
    // Half-open overlap test. For example, a slice at 10 with 5 pictures against [15, 20) gives 10
    // < 20 but not 15 < 15, so there is no overlap.
    return s.nFirst < nEnd && nFirst < s.nFirst + static_cast<int>(s.frames.size());
}

template <class Pred> void FrameStore::unlinkOwnerLocked(const void* pOwner, Pred pred, List& dropped)
{
    for (auto it = m_slices.begin(); it != m_slices.end();) {
        // The next iterator is taken first, because unlinking moves it into dropped, and stepping
        // from it would then walk that list.
        auto next = std::next(it);
        if (it->pOwner == pOwner && pred(*it))
            unlinkLocked(it, dropped);
        it = next;
    }
}

bool FrameStore::makeRoomLocked(size_t nNeed, List& dropped)
{
    // Slices are evicted from the back, the least recently used end. The loop ends either when the
    // bytes fit or when no slice is left, so false means every slice is gone.
    while (!m_slices.empty() && m_nHeld + m_nReserved + nNeed > m_nBudget)
        unlinkLocked(std::prev(m_slices.end()), dropped);
    return m_nHeld + m_nReserved + nNeed <= m_nBudget;
}

bool FrameStore::reserve(size_t nBytes)
{
    List dropped; // freed after the lock is released
    std::lock_guard<std::mutex> lk(m_mutex);
    if (!makeRoomLocked(nBytes, dropped))
        return false;
    m_nReserved += nBytes;
    return true;
}

void FrameStore::unreserve(size_t nBytes)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // Clamped so that giving back more than is reserved leaves zero instead of wrapping around.
    m_nReserved -= std::min(m_nReserved, nBytes);
}

void FrameStore::put(const void* pOwner, int nFirst, std::vector<mediakit::AvFramePtr>&& frames, size_t nReserved)
{
    size_t nBytes = 0;
    for (const auto& f : frames)
        nBytes += frameBytes(f.get());
    List dropped;
    std::lock_guard<std::mutex> lk(m_mutex);
    // The reservation is given back first, since these bytes now count as held.
    m_nReserved -= std::min(m_nReserved, nReserved);
    const int nEnd = nFirst + static_cast<int>(frames.size());
    unlinkOwnerLocked(
        pOwner, [&](const Slice& sl) { return overlaps(sl, nFirst, nEnd); }, dropped);
    makeRoomLocked(nBytes, dropped);
    // Still too big (the reservation was short, or the budget shrank meanwhile): keep the end, the
    // pictures nearest to where stepping back started.
    size_t i = 0;
    // Pictures are dropped from the front until the total fits. For example, with held+reserved at
    // 80, a budget of 100 and four 10-byte pictures, two are dropped and i is 2. Null entries add
    // no bytes.
    for (; i < frames.size() && m_nHeld + m_nReserved + nBytes > m_nBudget; ++i)
        nBytes -= frameBytes(frames[i].get());
    // A slice is a run without gaps (a picture that did not decode ends one).
    while (i < frames.size()) {
        if (!frames[i]) {
            ++i;
            continue;
        }
        Slice s;
        s.pOwner = pOwner;
        s.nFirst = nFirst + static_cast<int>(i);
        for (; i < frames.size() && frames[i]; ++i) {
            s.nBytes += frameBytes(frames[i].get());
            s.frames.push_back(std::move(frames[i]));
        }
        m_nHeld += s.nBytes;
        m_slices.push_front(std::move(s));
    }
}

void FrameStore::dropAt(const void* pOwner, int nFrame)
{
    List dropped;
    std::lock_guard<std::mutex> lk(m_mutex);
    // The whole slice holding nFrame is dropped, not just that one picture.
    auto it = findLocked(pOwner, nFrame);
    if (it != m_slices.end())
        unlinkLocked(it, dropped);
}

void FrameStore::drop(const void* pOwner)
{
    List dropped;
    std::lock_guard<std::mutex> lk(m_mutex);
    unlinkOwnerLocked(
        pOwner, [](const Slice&) { return true; }, dropped);
}

void FrameStore::dropOutside(const void* pOwner, int nFirst, int nEnd)
{
    List dropped;
    std::lock_guard<std::mutex> lk(m_mutex);
    unlinkOwnerLocked(
        pOwner, [&](const Slice& sl) { return !overlaps(sl, nFirst, nEnd); }, dropped);
}

} // namespace vidr
