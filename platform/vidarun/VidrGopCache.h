// Decoded pictures of a file, for stepping back and reverse play, held in the process's frame store
// (VidrFrameStore.h) under its budget. It reads from its own source, and decodes with the port's
// decoder when forward play seeks again before it decodes anything more (see DecoderLoan), else with
// its own; its prefetch thread decodes the pictures before the ones in use while reverse play shows
// them.
#pragma once

#include <condition_variable>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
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
    // Picture nFrame, decoding the pictures around it when it is not held; with bPrefetch the
    // pictures before those are asked of the prefetch thread. Null when the frame is out of range or
    // cannot be decoded. bReversePlay: asked by reverse play, not by a step.
    FramePtr get(int nFrame, bool bPrefetch, bool bReversePlay = false);
    bool has(int nFrame);
    // Body of the port's prefetch thread; ends with the engine's stop flag.
    void prefetchLoop();
    // Wakes the prefetch thread to see the stop flag.
    void wake();
    // The position moved elsewhere: a prefetch asked for is dropped, one in progress stops.
    void cancelPrefetch();

    // Pictures a step at a new position keeps, and a paused seek keeps of the ones before its target.
    static constexpr int kStepSlice = 16;

    // The pictures just before a sought one, which the port's decoder went through on its way there:
    // a step back from the sought picture then shows the one before it at once instead of decoding
    // from the key picture again. At most kStepSlice of them are kept (see takeSeekRun), half as many
    // where pictures are reordered: there the way to the target would skip the B-frames, and each one
    // kept is decoded while the seek waits (a seek on two-second groups took a tenth longer with 16
    // than with 8, and the prefetch a step asks for has the steps over the 8 to catch up).
    class SeekRun {
    public:
        // A new seek; its pictures are kept only for a cache still of nGeneration.
        void reset(bool bKeep, unsigned nGeneration, bool bReordered = false);
        // A picture decoded in full before the target; a gap in the numbers starts the run again.
        void add(int nFrame, FramePtr&& frame);
        // A picture on the way could not be kept (not decoded, or damaged): the run starts again.
        void breakRun() { m_frames.clear(); }
        bool keeping() const { return m_bKeep; }
        // The first picture before nTarget the run would keep: the decoder must give out every picture
        // from it on (none skipped as unreferenced), or the run holds only the last of them.
        int firstKept(int nTarget) const { return m_bKeep ? nTarget - m_nMost : nTarget; }

    private:
        friend class GopCache;
        bool m_bKeep = false;
        int m_nMost = kStepSlice;
        unsigned m_nGeneration = 0;
        int m_nFirst = 0;
        std::vector<FramePtr> m_frames;
    };
    unsigned generation() const { return m_nGeneration; }
    // Stores the run when it ends just before nTarget and the cache was not cleared meanwhile; the
    // run is empty afterwards.
    void takeSeekRun(SeekRun& run, int nTarget);
    // A new seek while paused: the last seek's run goes when the port still shows that seek's target
    // (nothing stepped into it). Its pictures' memory then serves the new seek's, which would
    // otherwise be fresh memory the system fills page by page while the seek waits.
    void dropUnusedSeekRun(int nShown);
    // A new seek while paused: pictures held for stepping around the old position go, but for those
    // of the target's group and the group before it, which steps back from the target still use.
    void dropAwayFrom(int nTarget, const FileIndex& idx);

    // Forward play's last shown pictures, the shown one last: a step back or reverse play right
    // after a pause shows them at once instead of decoding the group from its key picture again.
    // The presenter thread adds each picture it shows playing forward (numbered by the file index)
    // and breaks the run at anything else. What the run holds counts in the frame store's budget;
    // all ports' runs together take at most an eighth of it.
    void noteShown(const AVFrame* pFrame, int nNum);
    void breakTrail();

private:
    struct Range {
        int nFirst = 0;
        int nEnd = 0; // one past the last
        bool contains(int n) const { return n >= nFirst && n < nEnd; }
    };
    // The pictures decoded for nTarget: its whole group when that fits half the budget (the other
    // half is for the prefetch), else a slice of the group ending just after nTarget; with bShort at
    // most kStepSlice pictures.
    Range sliceFor(int nTarget, const FileIndex& idx, size_t nFrameBytes, bool bShort) const;
    // Decodes sliceFor(nTarget) into the frame store and returns the target picture (which a budget
    // too small for one picture does not keep). pShown: the port's shown picture when it is the one
    // after nTarget, kept in the slice instead of being decoded again.
    // bShort: a short slice asked for (of the prefetch, or by a step taking over its request); a step
    // without one chooses its slice itself.
    FramePtr decodeSlice(int nTarget, const FileIndex& idx, bool bPrefetch, bool bShort, FramePtr pShown = nullptr);
    // The picture the port shows when it is the one after nFrame (a step back comes from it), else null.
    FramePtr shownAfter(int nFrame, const FileIndex& idx) const;
    // With pDec: the cache's own decoder, or the port's borrowed one (bBorrowed).
    bool decodeRange(AVCodecContext* pDec, bool bBorrowed, const Range& r, const FileIndex& idx, bool bPrefetch,
                     int nTarget, std::vector<FramePtr>& out);
    size_t estimatedFrameBytes() const;
    // Moves the play run into the frame store when it holds nFrame.
    bool takeTrail(int nFrame);
    void releaseTrailLocked(std::vector<FramePtr>& dropped);
    // A prefetch for nTarget is of no use any more, or stands in a stepping call's way.
    bool prefetchStale(int nTarget) const { return m_nWaiting > 0 || m_nWanted != nTarget; }

    Engine& m_e;
    InterruptFlags m_flags{};
    std::mutex m_mutex;                   // guards m_busy and m_nPrefetch; never held while decoding
    std::condition_variable m_cv;         // a decode finished or a prefetch was asked for
    Range m_busy;                         // pictures being decoded by some thread
    int m_nPrefetch = -1;                 // picture asked of the prefetch thread, -1 none
    bool m_bPrefetchShort = false;        // and whether a short slice is asked for
    std::atomic<int> m_nWanted{-1};       // the prefetch the position still needs, -1 none
    std::atomic<int> m_nWaiting{0};       // stepping calls that need the decoder: the prefetch gives way
    std::atomic<size_t> m_nFrameBytes{0}; // of the last picture decoded, 0 before the first
    // Counts clear()s: a seek's pictures decoded before one are stale. m_runMutex orders a run's
    // storing against the count's change, so that no stale run is stored after clear() dropped.
    std::atomic<unsigned> m_nGeneration{0};
    std::mutex m_runMutex;
    int m_nRunTarget = -1; // the target of the last run stored, -1 none; under m_runMutex
    // The play source's side data, which the cache's own reader fills too: the watermark and the
    // overlays of a picture shown from the cache come from the groups the cache read. Set at creation.
    std::shared_ptr<SideData> m_pPlaySide;
    std::mutex m_trailMutex; // guards the play run; taken after m_runMutex, before the frame store's
    std::deque<FramePtr> m_trail;
    int m_nTrailFirst = 0;
    unsigned m_nTrailGeneration = 0;
    size_t m_nTrailBytes = 0; // reserved in the frame store for the run
    std::mutex m_decMutex;    // guards m_pSrc and m_pDec
    std::unique_ptr<Source> m_pSrc;
    mediakit::AvCodecContextPtr m_pDec;
};

} // namespace vidr
