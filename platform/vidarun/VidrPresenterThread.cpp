// Presenter thread: shows pictures on time forwards, from the group cache backwards, and serves the
// requests of the stepping and seeking calls.
#include "VidrEngine.h"

#include <algorithm>
#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "VidrGopCache.h"
#include "VidrSync.h"

namespace vidr {

// Records how a stepping or seeking request ended and wakes every waiter on m_cv. m_nDoneSeq only
// ever rises: with 5 already done, completing 4 leaves 5 and its result in place, though waiters
// are still woken.
void Engine::completeRequest(uint64_t nSeq, bool bOk)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // Only the request that was served: one posted meanwhile still waits for its own picture.
    if (nSeq > m_nDoneSeq) {
        m_nDoneSeq = nSeq;
        m_bLastReqOk = bOk;
    }
    m_cv.notify_all();
}

// Runs the file-end callback under the hub's recursive mutex, and only while the hub is on and a
// callback is set. Callers here release m_mutex before calling it.
void Engine::fireFileEnd()
{
    std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
    if (m_pHub->bOn && m_pHub->pfnFileEnd)
        m_pHub->pfnFileEnd(m_nPort, m_pHub->pFileEndUser);
}

// Handles the end-of-stream entry of the presenter queue. An entry whose serial is no longer
// current is ignored, since it belongs to a run before a seek. Completion and the callback run
// after m_mutex is released.
void Engine::onEof(int nSerial)
{
    bool bFire = false, bComplete = false;
    uint64_t nSeq = 0;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (nSerial != m_nSerial.load())
            return;
        m_bEof = true;
        // File end is reported once, and only in forward play; in reverse, presentReverseStep
        // reports it on reaching frame 0.
        if (!m_bEndFired && !m_bReverse) {
            m_bEndFired = true;
            bFire = true;
        }
        // A forward step, or the showing of this serial's seek target, can get no picture now, so
        // it completes as failed.
        if (m_request == Request::StepForward
            || (m_request == Request::ShowSeekTarget && m_nSeekShowSerial == nSerial)) {
            m_request = Request::None;
            nSeq = m_nPendingReqSeq;
            bComplete = true;
        }
    }
    if (bComplete)
        completeRequest(nSeq, false);
    if (bFire)
        fireFileEnd();
}

// Caller holds m_mutex. Returns true only when this picture is at the end and the end was not yet
// reported. Because m_bEndFired follows bEnd, moving away from the end re-arms the callback.
bool Engine::notePositionLocked(int nNum, int64_t nMs, bool bEnd, bool bReverse)
{
    m_nCurNum = nNum;
    m_nCurMs = nMs;
    m_bHasCur = true;
    // Live ports also keep the wall-clock time of the picture, in milliseconds since the epoch.
    if (m_bLive)
        m_nCurRecvMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
    if (m_bInGroup) {
        m_sync.nPosAbsMs = absOfMs(nMs);
        // The group only hears of the end in forward play.
        m_sync.bAtEnd = bEnd && !bReverse;
    }
    const bool bFire = bEnd && !m_bEndFired;
    m_bEndFired = bEnd;
    return bFire;
}

// Advances the position for a queue entry that carries no picture: no display callback, sinks or
// tap, only the position and the end check.
void Engine::presentHole(int nNum, int64_t nMs)
{
    letIndexRun();
    auto pIdx = index();
    bool bFire;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        bFire = notePositionLocked(nNum, nMs, isEndFrame(nNum, false, pIdx.get()), false);
    }
    if (bFire)
        fireFileEnd();
}

void Engine::present(const AVFrame* pFrame, int nNum, int64_t nMs, bool bReverse)
{
    // The picture's watermark goes out before anything else of it (the position, the display
    // callback, the sinks): whoever learns of the picture finds its record already delivered.
    fireWatermarkOf(nMs);
    auto pIdx = index();
    const bool bEnd = isEndFrame(nNum, bReverse, pIdx.get());
    // bFirst is true for the port's first picture, which wakes m_cv below.
    bool bFire = false, bFirst;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        bFirst = !m_bHasCur;
        // Keeps a reference to the current picture so setFrameTap can hand it to a new tap.
        m_pCurFrame = refFrame(pFrame);
        m_nCurPicNum = nNum;
        m_nPicWidth = pFrame->width;
        m_nPicHeight = pFrame->height;
        bFire = notePositionLocked(nNum, nMs, bEnd, bReverse);
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
        // The YV12 packing only happens when a display callback is set; the packer's buffer is
        // reused and stays valid until the next pack.
        if (m_pHub->bOn && m_pHub->pfnDisplay && m_displayPacker.pack(pFrame)) {
            VIDR_DISPLAY_INFO info;
            info.nPort = m_nPort;
            info.pBuf = reinterpret_cast<char*>(m_displayPacker.data());
            info.nBufLen = m_displayPacker.size();
            info.nWidth = pFrame->width;
            info.nHeight = pFrame->height;
            info.nStamp = static_cast<int>(nMs);
            info.nType = VIDR_T_YV12;
            info.pUser = m_pHub->pDisplayUser;
            m_pHub->pfnDisplay(&info);
        }
    }
    std::shared_ptr<FrameTap> pTap;
    {
        std::lock_guard<std::mutex> sk(m_sinkMutex);
        FramePtr pShown;
        // Overlays are drawn once into one copy shared by both sinks, and only when a sink exists.
        if (m_sinks[0] || m_sinks[1])
            pShown = withOverlays(pFrame, nMs);
        for (auto& s : m_sinks) {
            if (s)
                s->present(pShown ? pShown.get() : pFrame);
        }
        // The tap is copied under the sink mutex and called after it is released, so the tap runs
        // with no engine lock held.
        pTap = m_pTap;
    }
    if (pTap)
        pTap->onFrame(pFrame);
    if (bFirst) {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_cv.notify_all(); // the decode thread may wait for it to start its decoder
    }
    letIndexRun();
    if (bFire)
        fireFileEnd();
}

// Installs the tap, or clears it with null, then hands it the current picture at once so it need
// not wait for the next one. The frame is referenced under m_mutex and passed on outside both
// locks.
void Engine::setFrameTap(std::shared_ptr<FrameTap> pTap)
{
    {
        std::lock_guard<std::mutex> sk(m_sinkMutex);
        m_pTap = pTap;
    }
    FramePtr pCur;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_pCurFrame)
            pCur = refFrame(m_pCurFrame.get());
    }
    if (pTap && pCur)
        pTap->onFrame(pCur.get());
}

std::shared_ptr<FrameTap> Engine::frameTap()
{
    std::lock_guard<std::mutex> sk(m_sinkMutex);
    return m_pTap;
}

bool Engine::showCached(int nFrame)
{
    // Returns false when there is no group cache, or when the cache cannot give the frame.
    if (!m_pGop)
        return false;
    bool bReverse;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        bReverse = m_bReverse;
        // Whatever the cache shows, forward play goes on from it with a seek: the cache may borrow
        // the port's decoder for it (a picture it cannot give leaves forward play to seek as well).
        m_bFwdStale = true;
    }
    FramePtr f = m_pGop->get(nFrame, true, bReverse);
    if (!f)
        return false;
    auto pIdx = index();
    // With no index yet, the picture's time is taken as 0.
    const int64_t nMs = pIdx ? pIdx->msOfFrame(nFrame) : 0;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // Showing a cached picture leaves the end of the file, so forward play can go on again.
        m_bEof = false;
    }
    // The cache decodes whole groups ahead, out of showing order; callers following the decoded
    // pictures get each cached one as it is shown, like the pictures of forward play.
    fireDecode(f.get(), nFrame, nMs, m_cachePacker);
    present(f.get(), nFrame, nMs, bReverse);
    return true;
}

namespace {

// Idle wait of the presenter; a notify on m_cv ends it sooner.
const auto kPresenterPoll = std::chrono::milliseconds(100);

} // namespace

// Each pass first runs a pending file-reference callback, then one step. A ShowCached request goes
// first; reverse play runs next, unless a seek target is awaited; forward play takes everything
// else. Setting m_bFileRefDue at start makes the first pass check the hub.
void Engine::presenterLoop()
{
    markOwnThread();
    m_bFileRefDue = true;
    HeldFrame held;
    while (!m_bAbort) {
        if (m_bFileRefDue.exchange(false)) {
            std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
            if (m_pHub->bOn && m_pHub->bFileRefPending && m_pHub->pfnFileRef) {
                m_pHub->bFileRefPending = false;
                m_pHub->pfnFileRef(m_nPort, m_pHub->pFileRefUser);
            }
        }
        std::unique_lock<std::mutex> lk(m_mutex);
        const Request req = m_request;
        if (req == Request::ShowCached)
            presentRequestedStep(lk);
        else if (m_bReverse && !m_bPaused && req != Request::ShowSeekTarget)
            presentReverseStep(lk);
        else
            presentForwardStep(lk, held);
    }
}

// The request is cleared before unlocking, so a request posted while showCached runs stays pending
// for the next pass. The sequence read under the lock is the one completed.
void Engine::presentRequestedStep(std::unique_lock<std::mutex>& lk)
{
    const int nFrame = m_nReqFrame;
    const uint64_t nSeq = m_nPendingReqSeq;
    m_request = Request::None;
    lk.unlock();
    const bool bOk = showCached(nFrame);
    completeRequest(nSeq, bOk);
}

void Engine::presentReverseStep(std::unique_lock<std::mutex>& lk)
{
    const int nCur = m_nCurNum;
    const int64_t now = nowUs();
    // At frame 0 there is nothing before: file end is fired once, then the thread idles.
    if (nCur <= 0) {
        if (!m_bEndFired) {
            m_bEndFired = true;
            lk.unlock();
            fireFileEnd();
            return;
        }
        m_cv.wait_for(lk, kPresenterPoll);
        return;
    }
    auto pIdx = index();
    if (!pIdx) {
        m_cv.wait_for(lk, kPresenterPoll);
        return;
    }
    // The clock is rebased on the current picture's time running backwards whenever it is invalid
    // or still running forwards.
    if (!m_clock.isValid() || m_clock.direction() > 0) {
        m_clock.rebase(now, m_nCurMs, -1);
        publishClockLocked();
    }
    // Time the previous frame is due. Waits are capped at 100 ms so requests and abort are seen:
    // with 250 ms to go it waits 100 ms, then recomputes.
    const int64_t due = m_clock.dueUs(pIdx->msOfFrame(nCur - 1));
    if (now < due) {
        m_cv.wait_for(lk, std::chrono::microseconds(std::min<int64_t>(due - now, 100000)));
        return;
    }
    lk.unlock();
    // A frame the cache cannot give pauses reverse play.
    if (!showCached(nCur - 1) && !m_bAbort) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_bPaused = true; // nothing more to show backwards
        publishClockLocked();
    }
}

void Engine::presentForwardStep(std::unique_lock<std::mutex>& lk, HeldFrame& held)
{
    const Request req = m_request;
    // At the end only a seek target can still arrive; a pending forward step fails at once.
    if (m_bEof && req != Request::ShowSeekTarget) {
        if (req == Request::StepForward) {
            m_request = Request::None;
            const uint64_t nSeq = m_nPendingReqSeq;
            lk.unlock();
            completeRequest(nSeq, false);
            return;
        }
        m_cv.wait_for(lk, kPresenterPoll);
        return;
    }
    // A port paused before its first picture still shows that picture.
    const bool bFirstPicture = !m_bHasCur && !m_bReverse;
    // Whether a picture is wanted now: playing forwards, a step or seek-target request, or the
    // first picture of the port.
    const bool bWant =
        (!m_bPaused && !m_bReverse) || req == Request::StepForward || req == Request::ShowSeekTarget || bFirstPicture;
    if (!bWant) {
        m_cv.wait_for(lk, kPresenterPoll);
        return;
    }
    lk.unlock();
    // The held frame survives across passes, since presentHeldWhenDue keeps it while paused or
    // early. The pop waits at most 100 ms, then the loop rechecks its state.
    if (!held.bHeld) {
        if (!m_frameQueue.pop(held.f, 100))
            return;
        held.bHeld = true;
    }
    // A frame of an earlier serial is dropped.
    if (held.f.nSerial != m_nSerial.load()) {
        held.drop();
        return;
    }
    if (held.f.bEof) {
        held.bHeld = false;
        onEof(held.f.nSerial);
        return;
    }
    // Relocked for the timing decisions, which read the clock and request under m_mutex.
    lk.lock();
    presentHeldWhenDue(lk, held);
}

void Engine::presentHeldWhenDue(std::unique_lock<std::mutex>& lk, HeldFrame& held)
{
    const Request req = m_request;
    const bool bRequested =
        req == Request::StepForward || (req == Request::ShowSeekTarget && held.f.nSerial == m_nSeekShowSerial);
    // Requested pictures and the first picture of forward play skip the timing entirely.
    const bool bShowNow = bRequested || (!m_bHasCur && !m_bReverse);
    const bool bCompletes = bRequested;
    if (!bShowNow && (m_bPaused || m_bReverse))
        return; // paused meanwhile: keep the frame for later
    const int64_t now = nowUs();
    if (!bShowNow && m_bInGroup) {
        // Members of the group show the picture of the group clock's absolute time.
        int64_t due = 0;
        // While the group clock gives no due time, it retries every 20 ms.
        if (!sync::dueUs(absOfMs(held.f.nMs), &due)) {
            m_cv.wait_for(lk, std::chrono::milliseconds(20));
            return;
        }
        if (now < due) {
            m_cv.wait_for(lk, std::chrono::microseconds(std::min<int64_t>(due - now, 20000)));
            return;
        }
    } else if (!bShowNow && m_clock.isValid()) {
        const int64_t due = m_clock.dueUs(held.f.nMs);
        if (now < due) {
            m_cv.wait_for(lk, std::chrono::microseconds(std::min<int64_t>(due - now, 100000)));
            return;
        }
        // Behind at a high speed: drop pictures rather than fall further behind, but never the
        // last one, so that the file ends on its last picture and time.
        const int64_t nLateUs =
            static_cast<int64_t>(2 * m_media.dFrameMs * 1000.0 / PlayClock::speedOf(m_clock.level()));
        const int nSerial = held.f.nSerial;
        // Drops only when the level is above 0 and the next queued item is a picture of the same
        // serial.
        if (m_clock.level() > 0 && now - due > std::max<int64_t>(nLateUs, 40000)
            && m_frameQueue.frontMatches([&](const VFrame& next) { return !next.bEof && next.nSerial == nSerial; })) {
            held.drop();
            return;
        }
    }
    // A picture shown on request, or with no valid clock, becomes the clock's new base at now,
    // running forwards.
    if (!m_clock.isValid() || bShowNow) {
        m_clock.rebase(now, held.f.nMs, 1);
        publishClockLocked();
    }
    // The sequence is read before unlocking so the completion matches the request served here.
    const uint64_t nSeq = m_nPendingReqSeq;
    if (bCompletes)
        m_request = Request::None;
    lk.unlock();
    if (held.f.frame && held.f.bDecodeDue)
        fireDecode(held.f.frame.get(), held.f.nNum, held.f.nMs, m_cachePacker);
    if (held.f.frame)
        present(held.f.frame.get(), held.f.nNum, held.f.nMs, false);
    else
        presentHole(held.f.nNum, held.f.nMs);
    if (m_pGop) {
        // Indexed pictures go to the group cache; anything else breaks the cache's trail.
        if (held.f.frame && held.f.bIndexed)
            m_pGop->noteShown(held.f.frame.get(), held.f.nNum);
        else
            m_pGop->breakTrail();
    }
    held.drop();
    if (bCompletes)
        completeRequest(nSeq, true);
}

} // namespace vidr
