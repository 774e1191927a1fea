// The decoded pictures every port's group cache holds, under one budget of bytes for the whole
// process: a port that steps back in a long group of a big picture must not take gigabytes, and 16
// ports must not take 16 times what one may.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "LibavPtr.h"

struct AVFrame;

namespace vidr {

// Bytes a decoded picture holds (its buffers).
size_t frameBytes(const AVFrame* pFrame);

constexpr size_t kDefaultFrameBudget = size_t(512) << 20;

// Runs of consecutive decoded pictures ("slices") of every port, least recently used dropped first
// when a port needs room. One lock for all ports, so that any port may make room in another's; it is
// never held while decoding, and pictures are freed after it is released.
class FrameStore {
public:
    static FrameStore& instance();

    // The budget for every port together; 0 restores the default. A smaller budget drops slices at once.
    void setBudget(size_t nBytes);
    size_t budget() const;
    // Bytes held in slices plus bytes reserved for slices being decoded; never above the budget.
    size_t usedBytes() const;

    // A new reference to picture nFrame of owner, or null; *pFirst gets the first picture of its slice.
    mediakit::AvFramePtr get(const void* pOwner, int nFrame, int* pFirst = nullptr);
    bool has(const void* pOwner, int nFrame) const;
    // Makes room for nBytes more, dropping least recently used slices, and holds it for the caller
    // until put() or unreserve(). False (nothing held) when the budget cannot give that much.
    bool reserve(size_t nBytes);
    void unreserve(size_t nBytes);
    // Stores pictures nFirst.. of owner (null entries end the slice early), replacing the owner's
    // slices they overlap, and gives back the reservation nReserved. Pictures beyond what the budget
    // allows are dropped from the slice's start, so the budget holds even when a reservation was short.
    void put(const void* pOwner, int nFirst, std::vector<mediakit::AvFramePtr>&& frames, size_t nReserved);
    // Drops every slice of owner.
    void drop(const void* pOwner);
    // Drops owner's slice holding picture nFrame, if any.
    void dropAt(const void* pOwner, int nFrame);
    // Drops owner's slices that hold no picture of [nFirst, nEnd).
    void dropOutside(const void* pOwner, int nFirst, int nEnd);

private:
    struct Slice {
        const void* pOwner = nullptr;
        int nFirst = 0;
        std::vector<mediakit::AvFramePtr> frames;
        size_t nBytes = 0;
    };
    using List = std::list<Slice>; // most recently used first

    // Moves least recently used slices into *pDropped until nNeed more bytes fit; caller holds m_mutex.
    bool makeRoomLocked(size_t nNeed, List& dropped);
    List::iterator findLocked(const void* pOwner, int nFrame);
    // Moves slice it into dropped, freed by the caller after it releases m_mutex; caller holds m_mutex.
    void unlinkLocked(List::iterator it, List& dropped);
    // Unlinks every slice of owner for which pred(slice) holds; caller holds m_mutex.
    template <class Pred> void unlinkOwnerLocked(const void* pOwner, Pred pred, List& dropped);
    // Whether slice s holds a picture of [nFirst, nEnd).
    static bool overlaps(const Slice& s, int nFirst, int nEnd);

    mutable std::mutex m_mutex;
    List m_slices;
    size_t m_nBudget = kDefaultFrameBudget;
    size_t m_nHeld = 0;     // bytes in m_slices
    size_t m_nReserved = 0; // bytes promised to decodes in progress
};

} // namespace vidr
