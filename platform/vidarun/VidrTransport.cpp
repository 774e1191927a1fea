// Transport calls: play, pause, stop, speed, stepping, reverse play and seeking.
#include "VidrEngine.h"

#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "VidrGopCache.h"
#include "VidrSound.h"
#include "VidrSync.h"

namespace vidr {

namespace {

// How long a request on a live stream waits for pictures that may never come.
const int kLiveRequestWaitMs = 20000;

} // namespace

// The caller holds this lock from posting until waiting ends, so a second step or seek cannot post
// before the first one is settled.
std::unique_lock<std::mutex> Engine::lockRequests()
{
    // A call made from a callback only posts its request (it cannot wait for its own thread).
    if (onOwnThread())
        return std::unique_lock<std::mutex>();
    return std::unique_lock<std::mutex>(m_reqMutex);
}

// Waits until the presenter raises m_nDoneSeq to nSeq, or until the engine stops or closes. It
// returns true only when the request was served with m_bLastReqOk.
bool Engine::waitDone(uint64_t nSeq)
{
    if (onOwnThread())
        return true;
    std::unique_lock<std::mutex> lk(m_mutex);
    // Stopped or Closed also ends the wait. If the request was never marked done, the result is
    // then false with no error set here.
    const auto settled = [&] { return m_nDoneSeq >= nSeq || m_state == State::Stopped || m_state == State::Closed; };
    // A file always brings the picture asked for, or its end, however long a loaded machine takes to
    // decode up to it: a call that gave up would leave its request to be served afterwards, behind
    // the caller's back, and the next step would start from the old position. Only a live stream
    // may never bring the picture; its request is withdrawn unserved.
    while (!m_cv.wait_for(lk, std::chrono::milliseconds(kLiveRequestWaitMs), settled)) {
        // Still posted, not taken by the presenter: withdrawn. One being served, or one a later
        // request took over, is waited for.
        if (m_bLive && m_nPendingReqSeq == nSeq && m_request != Request::None) {
            m_request = Request::None;
            m_nDoneSeq = nSeq;
            m_bLastReqOk = false;
            setError(VIDR_ERR_TIMER);
            return false;
        }
    }
    // The request was served but not successfully; this is reported as the end having been
    // reached.
    if (m_nDoneSeq >= nSeq && !m_bLastReqOk) {
        setError(VIDR_ERR_AT_END);
        return false;
    }
    return m_nDoneSeq >= nSeq;
}

Engine::State Engine::stateNow() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_state;
}

// From Opened or Stopped this starts the threads. In any other open state it clears the speed
// level and the clock anchor, and it may seek forward again before resuming.
bool Engine::play(HWND hWnd)
{
    std::unique_lock<std::mutex> op;
    if (!lockJoiningOp(op))
        return false;
    const State st = stateNow();
    if (st == State::Closed) {
        if (m_bStreamMode) {
            // A live port may be played before its header arrives; it starts with the header.
            m_bPlayPending = true;
            m_hPendingWnd = hWnd;
            setError(VIDR_ERR_NOERROR);
            return true;
        }
        setError(VIDR_ERR_ORDER);
        return false;
    }
    {
        // The region 0 sink follows hWnd. Null removes it, and a different window gets a new sink
        // that carries the stored source rect, rotation and colour.
        std::lock_guard<std::mutex> sk(m_sinkMutex);
        if (!hWnd) {
            m_sinks[0].reset();
        } else if (!m_sinks[0] || m_sinks[0]->window() != hWnd) {
            m_sinks[0] = createDisplaySink(hWnd, 0, drawInvoker());
            if (m_sinks[0]) {
                if (m_bHasSrcRect[0])
                    m_sinks[0]->setSource(&m_srcRect[0]);
                m_sinks[0]->setRotate(m_nRotate[0]);
                m_sinks[0]->setColor(m_nColor[0], m_nColor[1], m_nColor[2], m_nColor[3]);
                // A new sink is active only when pictures are already being presented.
                m_sinks[0]->setActive(st == State::Playing || st == State::Paused);
            }
        }
    }
    if (st == State::Opened || st == State::Stopped) {
        if (!startThreadsLocked(true))
            return false;
        if (m_bInGroup) {
            {
                std::lock_guard<std::mutex> lk(m_mutex);
                // Playback starts at media time 0, which is published before onPlay so the group
                // anchors there.
                m_sync.nPosAbsMs = absOfMs(0);
                m_sync.bAtEnd = false;
            }
            sync::onPlay(nowUs());
        }
        setError(VIDR_ERR_NOERROR);
        return true;
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    const int64_t now = nowUs();
    m_clock.setLevel(0, now);
    m_clock.invalidate();
    const bool bWasReverse = m_bReverse;
    m_bReverse = false;
    m_bPaused = false;
    m_state = State::Playing;
    // Example: paused on picture 41 after reverse play in a 100-picture file, a seek to 42 is
    // issued. At picture 99 no seek is issued, and m_bEof marks the end instead.
    if ((bWasReverse || m_bFwdStale) && !m_bEof) {
        auto pIdx = index();
        const int nNext = m_nCurNum + 1;
        if (pIdx && nNext < pIdx->nTotal) {
            issueSeekLocked(nNext, false, 0, true);
        } else {
            m_bFwdStale = false;
            m_bEof = true; // the shown picture is the last one
        }
    }
    publishClockLocked();
    if (m_bInGroup)
        sync::onPlay(now);
    m_cv.notify_all();
    m_frameQueue.kick();
    setError(VIDR_ERR_NOERROR);
    return true;
}

// Both pausing and resuming drop the clock anchor. Resuming also calls onPlay, which does nothing
// if the group clock is still running.
bool Engine::pause(bool bPause)
{
    std::unique_lock<std::mutex> op;
    if (!lockTransport(op))
        return false;
    std::lock_guard<std::mutex> lk(m_mutex);
    if (bPause) {
        m_bPaused = true;
        m_state = State::Paused;
    } else {
        m_bPaused = false;
        m_state = State::Playing;
        // A stale forward decode is sought again to the picture after the shown one, but only
        // while reverse play is off.
        if (m_bFwdStale && !m_bReverse) {
            auto pIdx = index();
            if (pIdx && m_nCurNum + 1 < pIdx->nTotal)
                issueSeekLocked(m_nCurNum + 1, false, 0, true);
        }
    }
    m_clock.invalidate();
    publishClockLocked();
    if (m_bInGroup) {
        if (bPause)
            sync::onPause(nowUs());
        else
            sync::onPlay(nowUs());
    }
    m_cv.notify_all();
    m_frameQueue.kick();
    return true;
}

// The threads are stopped before m_mutex is taken, and then the shown picture and position are
// reset to the start.
bool Engine::stop()
{
    std::unique_lock<std::mutex> op;
    if (!lockJoiningOp(op))
        return false;
    const State st = stateNow();
    if (st == State::Closed) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    stopThreadsLocked();
    std::lock_guard<std::mutex> lk(m_mutex);
    m_pCurFrame.reset();
    m_bHasCur = false;
    m_nCurNum = 0;
    m_nCurMs = 0;
    m_bEof = false;
    if (m_state == State::Opened)
        m_state = State::Stopped;
    return true;
}

bool Engine::fast()
{
    return changeSpeed(1);
}

bool Engine::slow()
{
    return changeSpeed(-1);
}

// nStep is added to the current level. The group then gets whatever level the engine clock ended
// with, so the two agree.
bool Engine::changeSpeed(int nStep)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state == State::Closed) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    m_clock.setLevel(m_clock.level() + nStep, nowUs());
    if (m_bInGroup)
        sync::setLevel(m_clock.level(), nowUs());
    publishClockLocked();
    m_cv.notify_all();
    return true;
}

int Engine::speedLevel()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_clock.level();
}

bool Engine::isReverse()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_bReverse;
}

// Accepts 0 to 2; larger values fail with VIDR_ERR_PARA_OVER.
bool Engine::throwBFrames(DWORD nNum)
{
    if (nNum > 2) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    m_nThrowB = static_cast<int>(nNum);
    return true;
}

bool Engine::skipErrorData(bool bSkip)
{
    m_bSkipError = bSkip;
    return true;
}

// Posts the request under m_mutex with a fresh sequence number. A later request overwrites the
// posted one, and m_nPendingReqSeq lets waitDone tell whether its own request is still the posted
// one.
bool Engine::requestAndWait(Request kind, int nFrame)
{
    uint64_t nSeq;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        nSeq = ++m_nReqSeq;
        m_nPendingReqSeq = nSeq;
        m_request = kind;
        m_nReqFrame = nFrame;
        m_cv.notify_all();
    }
    m_frameQueue.kick();
    return waitDone(nSeq);
}

// This always pauses. After reverse play, or with a stale forward decode, the next picture comes
// from the GOP cache if the cache holds it, and otherwise from a seek whose target is shown. In
// every other case the presenter steps one picture forward.
bool Engine::stepForward()
{
    const std::unique_lock<std::mutex> rq = lockRequests();
    uint64_t nSeq = 0;
    Request kind = Request::None;
    int nFrame = 0;
    {
        std::unique_lock<std::mutex> op;
        if (!lockTransport(op))
            return false;
        std::lock_guard<std::mutex> lk(m_mutex);
        auto pIdx = index();
        m_bPaused = true;
        m_state = State::Paused;
        const bool bWasReverse = m_bReverse;
        m_bReverse = false;
        m_clock.invalidate();
        publishClockLocked();
        if (bWasReverse || m_bFwdStale) {
            const int nNext = m_nCurNum + 1;
            if (!pIdx || nNext >= pIdx->nTotal) {
                setError(VIDR_ERR_AT_END);
                return false;
            }
            if (m_pGop && m_pGop->has(nNext)) {
                kind = Request::ShowCached;
                nFrame = nNext;
            } else {
                // The request and its seek are set in the same m_mutex hold, so the presenter
                // never sees one without the other.
                nSeq = ++m_nReqSeq;
                m_nPendingReqSeq = nSeq;
                m_request = Request::ShowSeekTarget;
                issueSeekLocked(nNext, false, 0, true);
            }
        } else {
            if (m_bEof) {
                setError(VIDR_ERR_AT_END);
                return false;
            }
            kind = Request::StepForward;
        }
    }
    if (kind != Request::None)
        return requestAndWait(kind, nFrame);
    m_frameQueue.kick();
    return waitDone(nSeq);
}

// This needs the index. The previous picture is always requested from the cache, and picture 0 has
// none before it.
bool Engine::stepBack()
{
    // The step is reckoned from the picture the previous request left, so none is lost to another.
    const std::unique_lock<std::mutex> rq = lockRequests();
    int nTarget;
    {
        std::unique_lock<std::mutex> op;
        if (!lockIndexedTransport(op))
            return false;
        std::lock_guard<std::mutex> lk(m_mutex);
        m_bPaused = true;
        m_state = State::Paused;
        m_bReverse = false;
        m_clock.invalidate();
        publishClockLocked();
        nTarget = m_nCurNum - 1;
        if (nTarget < 0) {
            setError(VIDR_ERR_AT_END);
            return false;
        }
    }
    return requestAndWait(Request::ShowCached, nTarget);
}

// Marks the forward decode as stale, so a later play, resume or step forward seeks to the picture
// after the shown one. The port's queued sound is flushed.
bool Engine::reversePlay()
{
    std::unique_lock<std::mutex> op;
    if (!lockIndexedTransport(op))
        return false;
    std::lock_guard<std::mutex> lk(m_mutex);
    m_bReverse = true;
    m_bPaused = false;
    m_state = State::Playing;
    m_bFwdStale = true;
    m_clock.invalidate();
    sound::mixer().flush(m_nPort);
    publishClockLocked();
    m_cv.notify_all();
    m_frameQueue.kick();
    return true;
}

bool Engine::seekFrame(int64_t nFrame)
{
    const std::unique_lock<std::mutex> rq = lockRequests();
    uint64_t nSeq = 0;
    bool bCached = false;
    {
        std::unique_lock<std::mutex> op;
        if (!lockTransport(op))
            return false;
        std::shared_ptr<const FileIndex> pIdx;
        // Frame 0 in forward play needs no index. Any other frame, or any seek during reverse
        // play, is checked against the counted total.
        if (nFrame != 0 || isReverse()) {
            pIdx = ensureIndex();
            if (!pIdx) {
                setError(VIDR_ERR_NO_INDEX);
                return false;
            }
            if (nFrame < 0 || nFrame >= pIdx->nTotal) {
                setError(VIDR_ERR_PARA_OVER);
                return false;
            }
        }
        std::lock_guard<std::mutex> lk(m_mutex);
        nSeq = ++m_nReqSeq;
        m_nPendingReqSeq = nSeq;
        m_clock.invalidate();
        publishClockLocked();
        if (m_bReverse) {
            m_request = Request::ShowCached; // reverse play goes on backwards from the target
            m_nReqFrame = static_cast<int>(nFrame);
            bCached = true;
            m_cv.notify_all();
        } else {
            if (m_pGop) {
                m_pGop->cancelPrefetch(); // the pictures before the old position are of no use now
                if (m_bPaused) {
                    m_pGop->dropUnusedSeekRun(m_nCurNum);
                    if (pIdx)
                        m_pGop->dropAwayFrom(static_cast<int>(nFrame), *pIdx);
                }
            }
            m_request = Request::ShowSeekTarget;
            issueSeekLocked(static_cast<int>(nFrame), nFrame == 0, 0, true);
        }
        if (m_bInGroup) {
            // pIdx is null only for frame 0 in forward play, so that position is media time 0.
            m_sync.nPosAbsMs = absOfMs(pIdx ? pIdx->msOfFrame(static_cast<int>(nFrame)) : 0);
            m_sync.bAtEnd = false;
            sync::onSeek(nowUs());
        }
    }
    (void)bCached;
    m_frameQueue.kick();
    return waitDone(nSeq);
}

// Returns -1 when the index already exists or is not being built, when the engine is not playing
// or paused, during reverse play, or when the media cannot seek by time. The caller then goes
// through the index; otherwise the result is 1 or 0, from the wait.
int Engine::seekMsBeforeIndex(int64_t nMs)
{
    const std::unique_lock<std::mutex> rq = lockRequests();
    uint64_t nSeq;
    {
        // Anything out of the ordinary goes the usual way, which reports it.
        std::unique_lock<std::mutex> op;
        if (!lockOp(op))
            return -1;
        {
            std::lock_guard<std::mutex> ik(m_idxMutex);
            if (m_pIndex || !m_bIndexRunning)
                return -1;
        }
        std::lock_guard<std::mutex> lk(m_mutex);
        if ((m_state != State::Playing && m_state != State::Paused) || m_bReverse || !m_media.bTimeSeek)
            return -1;
        nSeq = ++m_nReqSeq;
        m_nPendingReqSeq = nSeq;
        m_clock.invalidate();
        publishClockLocked();
        if (m_pGop)
            m_pGop->cancelPrefetch();
        m_request = Request::ShowSeekTarget;
        // The seek is issued for frame 0 and then aimed at nMs by time. The serials record where
        // the estimate starts.
        issueSeekLocked(0, false, 0, true);
        m_seek.nTargetMs = nMs;
        m_nEstimatedSerial = m_nSerial.load();
        m_nSeekShowSerial = m_nSerial.load();
        if (m_bInGroup) {
            m_sync.nPosAbsMs = absOfMs(nMs);
            m_sync.bAtEnd = false;
            sync::onSeek(nowUs());
        }
    }
    m_frameQueue.kick();
    return waitDone(nSeq) ? 1 : 0;
}

// Before the index is built, a time seek is tried first. Once it is built, nMs maps to a frame
// through frameAtMs.
bool Engine::seekMs(int64_t nMs)
{
    if (nMs <= 0)
        return seekFrame(0);
    // The first seek does not wait for the frames to be counted.
    if (const int nDone = seekMsBeforeIndex(nMs); nDone >= 0)
        return nDone == 1;
    auto pIdx = ensureIndex();
    if (!pIdx) {
        setError(VIDR_ERR_NO_INDEX);
        return false;
    }
    return seekFrame(pIdx->frameAtMs(nMs));
}

// Unlike seekMs, this always waits for the index and picks the frame through firstFrameFromMs.
bool Engine::seekFromMs(int64_t nMs)
{
    if (nMs <= 0)
        return seekFrame(0);
    auto pIdx = ensureIndex();
    if (!pIdx) {
        setError(VIDR_ERR_NO_INDEX);
        return false;
    }
    return seekFrame(pIdx->firstFrameFromMs(nMs));
}

bool Engine::seekFraction(double dPos)
{
    // NaN fails this test, because every comparison with NaN is false.
    if (!(dPos >= 0.0 && dPos <= 1.0)) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    if (dPos == 0.0)
        return seekFrame(0);
    if (!index()) {
        int64_t nDurationMs;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            nDurationMs = m_media.nDurationMs;
        }
        // Until the frames are counted the container's length places the position.
        if (nDurationMs > 0) {
            // Example: 0.25 of a 40000 ms file seeks to 10000 ms.
            if (const int nDone = seekMsBeforeIndex(static_cast<int64_t>(dPos * nDurationMs)); nDone >= 0)
                return nDone == 1;
        }
    }
    auto pIdx = ensureIndex();
    if (!pIdx) {
        setError(VIDR_ERR_NO_INDEX);
        return false;
    }
    return seekFrame(pIdx->frameAtMs(static_cast<int64_t>(dPos * pIdx->durationMs())));
}

bool Engine::refresh(int nRegion)
{
    // Only regions 0 and 1 are accepted. A region without a sink still reports success.
    if (nRegion < 0 || nRegion > 1) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_state == State::Closed) {
            setError(VIDR_ERR_ORDER);
            return false;
        }
    }
    std::lock_guard<std::mutex> sk(m_sinkMutex);
    if (m_sinks[nRegion])
        m_sinks[nRegion]->refresh();
    return true;
}

} // namespace vidr
