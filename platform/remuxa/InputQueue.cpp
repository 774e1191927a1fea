/*
 * Keeps the transform's input as a deque of byte chunks and zero-byte restart marks under one
 * mutex. m_cvData wakes the consumer and m_cvSpace wakes producers. Push appends to the back; Pop
 * takes from the front in pieces, tracked by each chunk's offset; WaitFront and Peek look without
 * taking. m_nQueued counts a chunk's full size until its last byte is popped, so room for
 * producers frees up one whole chunk at a time. Stop ends every wait, while Close only lets
 * producers go.
 */
#include "InputQueue.h"

#include <algorithm>

namespace remuxa {

void CInputQueue::Open()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_bOpen = true;
}

void CInputQueue::Close()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_bOpen = false;
    m_cvSpace.notify_all();
}

void CInputQueue::Stop()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_bStop = true;
    m_cvData.notify_all();
    m_cvSpace.notify_all();
}

bool CInputQueue::Stopping() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_bStop;
}

bool CInputQueue::Push(const uint8_t* p, size_t len, bool bRestart, bool bWhole, bool bMayWait)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    // Only a full queue blocks: a chunk pushed while below capacity is queued whole, so with
    // capacity 100 and 90 queued, a 50-byte push makes 140.
    while (bMayWait && m_bOpen && !m_bStop && m_nQueued >= m_nCapacity)
        m_cvSpace.wait(lk);
    if (!m_bOpen || m_bStop)
        return false;
    if (bRestart)
        m_chunks.push_back(Chunk{{}, 0, true, false});
    if (len > 0) {
        m_chunks.push_back(Chunk{std::vector<uint8_t>(p, p + len), 0, false, bWhole});
        m_nQueued += len;
    }
    m_cvData.notify_all();
    return true;
}

bool CInputQueue::WaitForChunk(std::unique_lock<std::mutex>& lk)
{
    while (m_chunks.empty() && !m_bStop)
        m_cvData.wait(lk);
    return !m_bStop;
}

InputPiece CInputQueue::Pop(size_t nMax, bool bTakeRestart, std::vector<uint8_t>* pOut)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    InputPiece piece;
    if (!WaitForChunk(lk))
        return piece;
    Chunk& c = m_chunks.front();
    if (c.bRestart) {
        piece.mark = InputMark::Restart;
        if (bTakeRestart)
            m_chunks.pop_front();
        return piece;
    }
    piece.mark = InputMark::Data;
    piece.bWhole = c.bWhole;
    // Example: nMax 4096 on a 10000-byte chunk at offset 8192 takes 1808 bytes and ends the chunk.
    const size_t n = std::min(nMax, c.data.size() - c.nOffset);
    if (pOut)
        pOut->insert(pOut->end(), c.data.begin() + long(c.nOffset), c.data.begin() + long(c.nOffset + n));
    c.nOffset += n;
    if (c.nOffset == c.data.size()) {
        piece.bChunkEnd = true;
        m_nQueued -= c.data.size();
        m_chunks.pop_front();
        m_cvSpace.notify_all();
    }
    return piece;
}

InputPiece CInputQueue::WaitFront()
{
    std::unique_lock<std::mutex> lk(m_mutex);
    InputPiece piece;
    if (!WaitForChunk(lk))
        return piece;
    piece.mark = m_chunks.front().bRestart ? InputMark::Restart : InputMark::Data;
    piece.bWhole = m_chunks.front().bWhole;
    return piece;
}

CInputQueue::Head CInputQueue::Peek(size_t nMax) const
{
    Head head;
    std::lock_guard<std::mutex> lk(m_mutex);
    head.nQueued = m_nQueued;
    for (const Chunk& c : m_chunks) {
        if (c.bRestart) {
            head.bComplete = true;
            break;
        }
        // Whole remainders of chunks are appended, so bytes can pass nMax: nMax 100 over two
        // 60-byte chunks gives 120.
        head.bytes.insert(head.bytes.end(), c.data.begin() + long(c.nOffset), c.data.end());
        if (head.bytes.size() >= nMax)
            break;
    }
    return head;
}

bool CInputQueue::WaitForMore(size_t nQueued, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    // False on timeout as well as on stop; the count changes on a push, or when a chunk leaves in
    // Pop.
    return m_cvData.wait_for(lk, timeout, [&] { return m_bStop || m_nQueued != nQueued; }) && !m_bStop;
}

} // namespace remuxa
