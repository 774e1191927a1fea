// Decoded groups of pictures of a file, for stepping back and reverse play. It decodes from its own
// source and decoder, so it never disturbs the forward pipeline; its prefetch thread decodes the
// group before the one in use while reverse play shows the current one.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "VidrEngine.h"

namespace vidr {

class GopCache {
public:
    explicit GopCache(Engine& e);
    ~GopCache();
    GopCache(const GopCache&) = delete;
    GopCache& operator=(const GopCache&) = delete;

    // Pictures decoded before a new key may be missing or wrong.
    void clear();
    // Picture nFrame, decoding its group when it is not held; with bPrefetch the group before it is
    // asked of the prefetch thread. Null when the frame is out of range or cannot be decoded.
    FramePtr get(int nFrame, bool bPrefetch);
    bool has(int nFrame);
    // Body of the port's prefetch thread; ends with the engine's stop flag.
    void prefetchLoop();
    // Wakes the prefetch thread to see the stop flag.
    void wake();

private:
    // Makes group ki available (decoding it once, possibly waiting for another thread doing so).
    bool ensure(int ki, const FileIndex& idx);
    bool decodeGop(int ki, const FileIndex& idx, std::vector<FramePtr>& out);

    Engine& m_e;
    InterruptFlags m_flags{};
    std::mutex m_mutex;           // guards m_gops, m_busy, m_nPrefetch and m_nLastKi; never held while decoding
    std::condition_variable m_cv; // a group finished or a prefetch was asked for
    std::map<int, std::vector<FramePtr>> m_gops; // key index -> frames from that key frame on
    std::set<int> m_busy;                        // groups being decoded by some thread
    int m_nPrefetch = -1;                        // group asked of the prefetch thread, -1 none
    int m_nLastKi = -1;                          // group last asked for: eviction keeps its neighbours
    std::mutex m_decMutex;                       // guards m_pSrc and m_pDec; taken before m_mutex (clear)
    std::unique_ptr<Source> m_pSrc;
    mediakit::AvCodecContextPtr m_pDec;
};

} // namespace vidr
