// The transform's input: the chunks REMUXA_InputData hands over, counted in bytes, with the marks
// where the input starts again. One producer side (the callers' threads) waits while the queue holds
// its capacity; one consumer (the transform's thread) takes chunks, or parts of them, from the front.
//
// Not the playback engine's bounded queue (vidr::BoundedQueue, in a library this one does not link): that
// one bounds a count of items, whereas this one bounds bytes, is read in parts of a chunk (the
// demuxer asks for what its buffer holds), keeps restart marks that end a read, and lets its consumer
// look ahead (the stream map) without taking anything.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace remuxa {

// What was at the front of the queue when a pop returned.
enum class InputMark {
    Stopped, // Stop() was called: nothing more is handed out
    Restart, // the input starts again here
    Data,    // bytes of a chunk
};

struct InputPiece {
    InputMark mark = InputMark::Stopped;
    bool bWhole = false;    // Data: its chunk ends where a picture ends (REMUXA_INPUT_WHOLE)
    bool bChunkEnd = false; // Data: the piece is the last of its chunk
};

class CInputQueue {
public:
    explicit CInputQueue(size_t nCapacityBytes) : m_nCapacity(nCapacityBytes) {}

    size_t Capacity() const { return m_nCapacity; }

    // Input is taken from Open() until Close() or Stop().
    void Open();
    // No more input (the consumer ended on its own): producers waiting for room are let go.
    void Close();
    // The consumer is to end: every waiter wakes, pops return Stopped, pushes are refused.
    void Stop();
    bool Stopping() const;

    // Queues a restart mark (bRestart) and then the bytes, if any. Waits while the queue holds its
    // capacity or more, unless bMayWait is false: the consumer's own thread, which is the one that
    // makes room. False, with nothing queued, when the queue is not open or is stopping.
    bool Push(const uint8_t* p, size_t len, bool bRestart, bool bWhole, bool bMayWait);

    // The one pop; it alone takes from the queue. Waits for input. A restart mark at the front is
    // taken with bTakeRestart, else left there (and reported all the same). Bytes: up to nMax of the
    // front chunk, appended to *pOut (dropped when pOut is null). A chunk leaves the queue, and its
    // bytes the count, once all of it is taken: a producer waiting for room then goes on.
    InputPiece Pop(size_t nMax, bool bTakeRestart, std::vector<uint8_t>* pOut);

    // Waits for input; what is at the front, taking nothing.
    InputPiece WaitFront();

    // The bytes at the front up to the next restart mark, at most nMax, taking nothing.
    struct Head {
        std::vector<uint8_t> bytes;
        bool bComplete = false; // a restart mark ends them: no more of this pass will come
        size_t nQueued = 0;     // the bytes queued when they were read
    };
    Head Peek(size_t nMax) const;
    // Waits up to timeout for the queued bytes to differ from nQueued; false when they did not (or
    // when stopping).
    bool WaitForMore(size_t nQueued, std::chrono::milliseconds timeout);

private:
    struct Chunk {
        std::vector<uint8_t> data;
        size_t nOffset = 0;
        bool bRestart = false;
        bool bWhole = false;
    };

    // Under lk: waits until a chunk is queued or the queue stops; false when it stops.
    bool WaitForChunk(std::unique_lock<std::mutex>& lk);

    const size_t m_nCapacity;
    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_cvData, m_cvSpace;
    std::deque<Chunk> m_chunks;
    size_t m_nQueued = 0; // bytes of the chunks in m_chunks, counted until a chunk leaves
    bool m_bOpen = false, m_bStop = false;
};

} // namespace remuxa
