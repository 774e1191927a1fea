// The fisheye engine's PTZ steering, wide-scan drags and the cruise loop.
#include "CPanoramaControl.h"
#include "OrbiscopeLog.h"

#include <QDebug>
#include <QThread>

#include <cmath>

#include "CAutoCruiseThread.h"

namespace {

// A PTZ index from 0 to 7.
bool validIndex(int nIndex)
{
    return nIndex >= 0 && nIndex < CPanoramaControl::kPtzCount;
}

} // namespace

const FEC_PARAM* CPanoramaControl::PTZBlock(int nMount, int nIndex) const
{
    // Takes no lock. Null for an invalid index or mount or before InitPanoramaControl; otherwise
    // the stored block as last written.
    return validIndex(nIndex) ? Block(nMount, SUBWND_PTZ0 + nIndex) : nullptr;
}

bool CPanoramaControl::IsCruising(int nIndex) const
{
    // Reads the atomic flag, which AutoCruise and StopAllCruise set on the GUI thread.
    return validIndex(nIndex) && m_nCruiseFlag[nIndex] != 0;
}

bool CPanoramaControl::UpdatePTZParam(int nMount, int nIndex, int nUpdateType)
{
    // An invalid mount returns true before the play-control is checked, so it succeeds even with
    // no file open.
    if (!ValidMount(nMount))
        return true;
    if (!m_pPlayControl || !validIndex(nIndex))
        return false;
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    FEC_PARAM* p = Block(nMount, SUBWND_PTZ0 + nIndex);
    // SubPort cannot be null here, since the mount and the PTZ slot are both valid, but the number
    // is still -1 before ChangeView has made the sub-port.
    const int nSub = *SubPort(nMount, SUBWND_PTZ0 + nIndex);
    if (!p)
        return false;
    p->nUpType = static_cast<uint32_t>(nUpdateType);
    bool bOk = m_pPlayControl->FEC_SetParam(nSub, p);
    // On failure the block is reloaded from the library, so the next step starts from what the
    // library holds rather than the rejected values.
    if (!bOk)
        m_pPlayControl->FEC_GetParam(nSub, p); // the block shows what the library shows again
    p->nUpType = 0;
    return bOk;
}

bool CPanoramaControl::MovePTZ(int nMount, int nIndex, int nDirection, int nPanSpeed, int nTiltSpeed)
{
    // The direction must lie in PTZ_UP..PTZ_RIGHT_DOWN, which indexes the eight steps below.
    if (!m_pPlayControl || !validIndex(nIndex) || nDirection < PTZ_UP || nDirection > PTZ_RIGHT_DOWN)
        return false;
    // Speeds are in thousandths of the picture: a pan speed of 20 moves x by 0.02 per call.
    const float fPan = static_cast<float>(nPanSpeed) * 0.001f, fTilt = static_cast<float>(nTiltSpeed) * 0.001f;
    // The sign of the x and y step for each direction. For example, direction 5 with speeds 20 and
    // 10 adds 0.02 to x and subtracts 0.01 from y. Positions are not clamped.
    static const int kDx[8] = {0, 0, -1, 1, -1, 1, -1, 1};
    static const int kDy[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
    // The recursive mutex lets UpdatePTZParam lock it again while the new position is sent.
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    // Under an invalid mount nothing moves, and UpdatePTZParam returns true.
    if (ValidMount(nMount)) {
        FEC_PARAM* p = Block(nMount, SUBWND_PTZ0 + nIndex);
        if (!p)
            return false;
        p->fPTZPositionX += static_cast<float>(kDx[nDirection]) * fPan;
        p->fPTZPositionY += static_cast<float>(kDy[nDirection]) * fTilt;
    }
    return UpdatePTZParam(nMount, nIndex, FEC_UPDATE_PTZPOS);
}

bool CPanoramaControl::ZoomPTZ(int nMount, int nIndex, int nDirection, int nStep)
{
    if (!m_pPlayControl || !validIndex(nIndex))
        return false;
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    if (ValidMount(nMount)) {
        FEC_PARAM* p = Block(nMount, SUBWND_PTZ0 + nIndex);
        if (!p)
            return false;
        const float fDelta = static_cast<float>(nStep) * 0.01f;
        // A negative direction raises fZoom and any other lowers it; nStep 5 changes it by 0.05.
        p->fZoom += nDirection < 0 ? fDelta : -fDelta;
    }
    return UpdatePTZParam(nMount, nIndex, FEC_UPDATE_ZOOM);
}

bool CPanoramaControl::SetPTZPos(int nMount, int nIndex, float* pPos)
{
    // Both coordinates must lie strictly inside 0 to 1; 0 and 1 themselves are refused.
    if (!validIndex(nIndex) || !pPos || !(pPos[0] > 0 && pPos[0] < 1 && pPos[1] > 0 && pPos[1] < 1))
        return false;
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    if (ValidMount(nMount)) {
        FEC_PARAM* p = Block(nMount, SUBWND_PTZ0 + nIndex);
        if (!p)
            return false;
        p->fPTZPositionX = pPos[0];
        p->fPTZPositionY = pPos[1];
    }
    return UpdatePTZParam(nMount, nIndex, FEC_UPDATE_PTZPOS);
}

bool CPanoramaControl::GetPTZPos(int nMount, int nIndex, float* pPos)
{
    if (!validIndex(nIndex) || !pPos)
        return false;
    // An invalid mount returns true and leaves pPos as it was.
    if (!ValidMount(nMount))
        return true;
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    // Reads the stored block, not the library, so it shows the last position set here or sent by
    // the cruise.
    const FEC_PARAM* p = Block(nMount, SUBWND_PTZ0 + nIndex);
    if (!p)
        return false;
    pPos[0] = p->fPTZPositionX;
    pPos[1] = p->fPTZPositionY;
    return true;
}

bool CPanoramaControl::GetCurrentPTZWindow(float fX, float fY, int nMount, int* pIndex)
{
    if (!m_pPlayControl || !pIndex)
        return false;
    int nSub = -1;
    // The library names the sub-port under the point; a negative number means none.
    if (!m_pPlayControl->FEC_GetCurrentPTZPort(fX, fY, &nSub) || nSub < 0)
        return false;
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    // The number is matched against the mount's PTZ sub-ports. *pIndex is written only on a match,
    // so otherwise the result tests the value the caller passed in.
    if (ValidMount(nMount))
        for (int i = 0; i < kPtzCount; ++i)
            if (*SubPort(nMount, SUBWND_PTZ0 + i) == nSub)
                *pIndex = i;
    return validIndex(*pIndex);
}

bool CPanoramaControl::SetCurrentPTZPort(int nMount, int nIndex)
{
    if (!m_pPlayControl || !validIndex(nIndex))
        return false;
    // The library's result is not checked; any valid index returns true.
    if (ValidMount(nMount))
        m_pPlayControl->FEC_SetCurrentPTZPort(GetSubPort(nMount, nIndex));
    return true;
}

bool CPanoramaControl::PTZ2WindowEx(int nMount, int nIndex, int nTarget, float fPTZX, float fPTZY, float fPressX,
                                    float fPressY, float fCurX, float fCurY, float* pOutX, float* pOutY)
{
    if (!m_pPlayControl || !validIndex(nIndex))
        return false;
    // The target can only be the PTZ itself, the fisheye or the panorama. Any other target, an
    // invalid mount or a null output returns true without a call.
    if (!ValidMount(nMount) || !pOutX || !pOutY
        || (nTarget != nIndex && nTarget != SUBWND_FISHEYE && nTarget != SUBWND_PANORAMA))
        return true;
    const int nView = nTarget == nIndex ? GetSubPort(nMount, nIndex) : GetSubPort(nMount, nTarget);
    return m_pPlayControl->FEC_PTZ2WindowEx(GetSubPort(nMount, nIndex), nView, fPTZX, fPTZY, fPressX, fPressY, fCurX,
                                            fCurY, pOutX, pOutY);
}

bool CPanoramaControl::FEC_GetStart180WideScanOff(int nMount, float* pOffset)
{
    return GetWideScanOff(nMount, true, pOffset);
}

bool CPanoramaControl::FEC_GetStart360WideScanOff(int nMount, float* pOffset)
{
    return GetWideScanOff(nMount, false, pOffset);
}

bool CPanoramaControl::GetWideScanOff(int nMount, bool b180, float* pOffset)
{
    if (!m_pPlayControl || !pOffset)
        return false;
    // Only floor and ceiling have these views; the wall returns true and leaves *pOffset unset.
    if (nMount != INSTALL_FLOOR && nMount != INSTALL_CEILING)
        return true;
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    const int nSlot = b180 ? SUBWND_180 : SUBWND_PANORAMA;
    int* pSub = SubPort(nMount, nSlot);
    FEC_PARAM* pBlock = Block(nMount, nSlot);
    // The block is refreshed from the library, so it holds the offset that the next SetWideScanOff
    // starts from.
    if (!pSub || !pBlock || !m_pPlayControl->FEC_GetParam(*pSub, pBlock))
        return false;
    *pOffset = pBlock->fWideScanOffset;
    // Only the ceiling's offset is logged.
    if (nMount == INSTALL_CEILING)
        qCDebug(lcOrbiscope) << "CPanoramaControl: wide-scan offset" << *pOffset;
    return true;
}

// The speed is accepted but not used; the step angle alone decides the turn.
bool CPanoramaControl::Set180WideScanOff(int nMount, int nDirection, int, float fBase, float fStep)
{
    return SetWideScanOff(nMount, true, nDirection, fBase, fStep);
}

bool CPanoramaControl::Set360WideScanOff(int nMount, int nDirection, int, float fBase, float fStep)
{
    return SetWideScanOff(nMount, false, nDirection, fBase, fStep);
}

bool CPanoramaControl::SetWideScanOff(int nMount, bool b180, int nDirection, float fBase, float fStep)
{
    if (!m_pPlayControl)
        return false;
    if (nMount != INSTALL_FLOOR && nMount != INSTALL_CEILING)
        return true;
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    const int nSlot = b180 ? SUBWND_180 : SUBWND_PANORAMA;
    int* pSub = SubPort(nMount, nSlot);
    FEC_PARAM* pBlock = Block(nMount, nSlot);
    // Unlike the getter, this does not read the block back: its other fields go out as the block
    // last held them.
    if (!pSub || !pBlock)
        return false;
    // The library takes the offset as a fraction of a full turn, added to the view's own position: a larger
    // offset moves the content to the left. The camera turning left is the content going right.
    const float fTurns = fStep / float(2 * M_PI);
    if (nDirection == PTZ_LEFT || nDirection == PTZ_LEFT_UP || nDirection == PTZ_LEFT_DOWN)
        pBlock->fWideScanOffset = fBase - fTurns;
    else if (nDirection == PTZ_RIGHT || nDirection == PTZ_RIGHT_UP || nDirection == PTZ_RIGHT_DOWN)
        pBlock->fWideScanOffset = fBase + fTurns;
    pBlock->nUpType = FEC_UPDATE_WIDESCAN;
    const bool bOk = m_pPlayControl->FEC_SetParam(*pSub, pBlock);
    pBlock->nUpType = 0;
    return bOk;
}

// The view argument is ignored.
bool CPanoramaControl::AutoCruise(int nMount, int, int nIndex)
{
    if (!m_pPlayControl || !m_pCruiseThread || !validIndex(nIndex))
        return false;
    bool bStart = false;
    {
        std::lock_guard<std::mutex> lk(m_cruiseMutex);
        // The chosen PTZ's flag toggles and every other flag is cleared, so at most one PTZ
        // cruises. With PTZ 2 cruising, AutoCruise for 2 stops it, and AutoCruise for 3 stops 2
        // and starts 3.
        for (int i = 0; i < kPtzCount; ++i)
            m_nCruiseFlag[i] = i == nIndex ? !m_nCruiseFlag[i] : 0;
        // The loop reads the mount on every pass, so a running cruise moves to the new mount on
        // its next pass.
        m_nCruiseMount = nMount;
        // A start is needed only when a flag is now set and no loop is running or about to run.
        // Setting m_bCruiseLooping in the same lock keeps a second call from starting another
        // loop.
        if (m_nCruiseFlag[nIndex] && !m_bCruiseLooping) {
            m_bCruiseLooping = true;
            bStart = true;
        }
    }
    if (bStart) {
        // A thread that has just left its loop may still be finishing: a start now would do
        // nothing and the cruise would never run. Let it end first.
        WaitForCruiseThread();
        m_pCruiseThread->StartCruise();
    }
    return true;
}

void CPanoramaControl::StopAllCruise()
{
    // Taken under m_cruiseMutex so the loop's check cannot interleave. The loop leaves at its next
    // check, not at once.
    std::lock_guard<std::mutex> lk(m_cruiseMutex);
    for (auto& f : m_nCruiseFlag)
        f = 0;
}

void CPanoramaControl::StopCruiseAndWait()
{
    // Flags first, then the wait: the loop sees no flag set and leaves, and the wait returns after
    // it.
    StopAllCruise();
    WaitForCruiseThread();
}

void CPanoramaControl::WaitForCruiseThread()
{
    if (!m_pCruiseThread)
        return;
    m_pCruiseThread->WaitForRun();
}

void CPanoramaControl::SetCruiseSpeed(int nSpeed)
{
    // Sets every PTZ's speed. Each is atomic, so no lock is taken, and a running cruise uses the
    // new speed from its next pass.
    for (auto& s : m_nCruiseSpeed)
        s = nSpeed;
}

void CPanoramaControl::PTZAutoCruiseThread()
{
    // With no play-control the loop is never entered: the flag is cleared and no signal is sent.
    if (!m_pPlayControl) {
        std::lock_guard<std::mutex> lk(m_cruiseMutex);
        m_bCruiseLooping = false;
        return;
    }
    for (;;) {
        int nMount;
        {
            // The flags are checked and m_bCruiseLooping cleared in one lock. AutoCruise therefore
            // either sees the loop running, and it will pick up the new flag, or sees it ended and
            // starts a new one.
            std::lock_guard<std::mutex> lk(m_cruiseMutex);
            bool bAny = false;
            for (const auto& f : m_nCruiseFlag)
                bAny = bAny || f != 0;
            if (!bAny) {
                m_bCruiseLooping = false;
                break;
            }
            nMount = m_nCruiseMount;
        }
        bool bOk = true;
        switch (nMount) {
        case INSTALL_WALL: bOk = UpdateWallPTZCruisePos(); break;
        case INSTALL_FLOOR: bOk = UpdateFloorPTZCruisePos(); break;
        case INSTALL_CEILING: bOk = UpdateCeilingPTZCruisePos(); break;
        default: break;
        }
        // A failed step is only logged; the loop goes on while any flag is set.
        if (!bOk)
            qCWarning(lcOrbiscope) << "CPanoramaControl: a cruise step failed on mount" << nMount;
        // About 10 ms between passes.
        QThread::msleep(10);
    }
    // Emitted from the cruise thread once the loop has ended.
    emit SignalSetHideOutlionTimer();
}

// For each cruising PTZ, the library's scan turns the speed into a new pan and tilt. These become
// the block's PTZ position and are sent back. Speed 1 under the ceiling scans at 0.002 per pass.
bool CPanoramaControl::UpdatePTZCruisePos(int nMount, float fFactor)
{
    if (!m_pPlayControl)
        return false;
    // One pass under the lock: the GUI thread's steering of the same view waits for it.
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    for (int i = 0; i < kPtzCount; ++i) {
        if (!m_nCruiseFlag[i])
            continue;
        float fPan = 0.0f, fTilt = 0.0f;
        // Never null: the mount comes from the loop's switch, and the PTZ slots are valid under
        // all three mounts.
        const int nSub = *SubPort(nMount, SUBWND_PTZ0 + i);
        FEC_PARAM* p = Block(nMount, SUBWND_PTZ0 + i);
        if (!p
            || !m_pPlayControl->FEC_Scan(nSub, static_cast<float>(m_nCruiseSpeed[i] * fFactor), &fPan, &fTilt, nMount))
            return false;
        p->nUpType = FEC_UPDATE_PTZPOS;
        p->fPTZPositionX = fPan;
        p->fPTZPositionY = fTilt;
        const bool bOk = m_pPlayControl->FEC_SetParam(nSub, p);
        // As in UpdatePTZParam, a refused position is replaced by the library's.
        if (!bOk)
            m_pPlayControl->FEC_GetParam(nSub, p);
        p->nUpType = 0;
        // The first failure ends the pass; any later cruising PTZ waits for the next pass.
        if (!bOk)
            return false;
    }
    return true;
}

bool CPanoramaControl::UpdateWallPTZCruisePos()
{
    // The wall scans at half the floor and ceiling rate: 0.001 against 0.002 per unit of speed.
    return UpdatePTZCruisePos(INSTALL_WALL, 0.001f);
}

bool CPanoramaControl::UpdateFloorPTZCruisePos()
{
    return UpdatePTZCruisePos(INSTALL_FLOOR, 0.002f);
}

bool CPanoramaControl::UpdateCeilingPTZCruisePos()
{
    return UpdatePTZCruisePos(INSTALL_CEILING, 0.002f);
}
