// The fisheye engine's playback, views and sub-ports; steering and cruise are in CPanoramaCruise.cpp.
#include "CPanoramaControl.h"
#include "OrbiscopeLog.h"

#include <QDebug>

#include <cstring>
#include <new>
#include <vector>

#include "CAutoCruiseThread.h"
#include "CFileVidarun.h"

namespace {

// Eight PTZ centres as (x, y) fractions of the picture: the corners and edge midpoints of the
// square from 0.30 to 0.72, in order around it. InitPanoramaControl and ResetPTZCenters write them
// into every mount's PTZ blocks.
constexpr float kRing[8][2] = {{0.30f, 0.30f}, {0.51f, 0.30f}, {0.72f, 0.30f}, {0.72f, 0.51f},
                               {0.72f, 0.72f}, {0.51f, 0.72f}, {0.30f, 0.72f}, {0.30f, 0.51f}};
// PTZ 0-4 match kRing, but PTZ 5-7 sit on a triangle at (0.667, 0.667), (0.333, 0.667) and (0.5,
// 0.333). The three-PTZ views use exactly indexes 5, 6 and 7, so they get those three points.
constexpr float kTriangle[8][2] = {{0.30f, 0.30f}, {0.51f, 0.30f},         {0.72f, 0.30f},         {0.72f, 0.51f},
                                   {0.72f, 0.72f}, {0.666667f, 0.666667f}, {0.333333f, 0.666667f}, {0.5f, 0.333333f}};
// The RGB colour of each sub-window, by ESubWndIndex. InitPanoramaControl adds an alpha of 255,
// and ChangeView paints each PTZ outline in its entry. The last four entries are equal.
constexpr uchar kColors[SUBWND_COUNT][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                                            {127, 0, 255}, {0, 255, 255}, {255, 127, 0}, {0, 127, 127},
                                            {78, 2, 116},  {78, 2, 116},  {78, 2, 116},  {78, 2, 116}};

// Marks a view row without an overview sub-port. viewRow also returns it, with no PTZ indexes, for
// a view the mount cannot show.
constexpr int kNoSlot = -1;

struct ViewRow {
    // The PTZ indexes k; each is created in slot SUBWND_PTZ0 + k.
    std::vector<int> ptz; // SUBWND_PTZ0 + k
    int nOverview;        // SUBWND_FISHEYE, SUBWND_PANORAMA, SUBWND_180 or kNoSlot
};

// The sub-ports of a view: PTZ indexes by rising index, then the overview.
ViewRow viewRow(int nMount, int nView)
{
    // The PTZ index sets the views use, built on the first call and shared by every row.
    static const std::vector<int> k3 = {5, 6, 7}, k6 = {0, 1, 2, 4, 5, 6}, k8 = {0, 1, 2, 3, 4, 5, 6, 7}, k2 = {0, 2},
                                  k4 = {0, 2, 4, 6};
    // The wall has no 2x180 view and no form of the 1P_PTZ, 1P_6PTZ or 2PTZ views. For those the
    // whole row is empty, so ChangeView creates no sub-port. For example, FEC_VIEW_1P_6PTZ under
    // the ceiling gives PTZ 0, 1, 2, 4, 5 and 6, then the panorama.
    const bool bWall = nMount == INSTALL_WALL;
    switch (nView) {
    case FEC_VIEW_SOURCE: return {{}, SUBWND_FISHEYE};
    case FEC_VIEW_2P180: return {{}, bWall ? kNoSlot : SUBWND_180};
    case FEC_VIEW_1P360: return {{}, SUBWND_PANORAMA};
    case FEC_VIEW_1P_PTZ: return bWall ? ViewRow{{}, kNoSlot} : ViewRow{{0}, SUBWND_PANORAMA};
    case FEC_VIEW_1P_3PTZ: return {k3, SUBWND_PANORAMA};
    case FEC_VIEW_1P_6PTZ: return bWall ? ViewRow{{}, kNoSlot} : ViewRow{k6, SUBWND_PANORAMA};
    case FEC_VIEW_1P_8PTZ: return {k8, SUBWND_PANORAMA};
    case FEC_VIEW_2PTZ: return bWall ? ViewRow{{}, kNoSlot} : ViewRow{k2, SUBWND_FISHEYE};
    case FEC_VIEW_4PTZ: return {k4, SUBWND_FISHEYE};
    case FEC_VIEW_1O_3PTZ: return {k3, SUBWND_FISHEYE};
    case FEC_VIEW_1O_8PTZ: return {k8, SUBWND_FISHEYE};
    // An unknown view number also yields an empty row.
    default: return {{}, kNoSlot};
    }
}

// The correction a slot's sub-port makes.
int correctType(int nSlot)
{
    // Every slot other than the three overviews is a PTZ slot, hence the default.
    switch (nSlot) {
    case SUBWND_FISHEYE: return FEC_CORRECT_NONE;
    case SUBWND_PANORAMA: return FEC_CORRECT_360;
    case SUBWND_180: return FEC_CORRECT_180;
    default: return FEC_CORRECT_PTZ;
    }
}

} // namespace

// The sub-port numbers are set to -1 at once; the blocks and the cruise thread wait for
// InitPanoramaControl.
CPanoramaControl::CPanoramaControl() : QWidget(nullptr)
{
    ResetSubPorts();
    for (int i = 0; i < kPtzCount; ++i) {
        m_nCruiseFlag[i] = 0;
        m_nCruiseSpeed[i] = 1;
    }
}

CPanoramaControl::~CPanoramaControl()
{
    // The cruise loop reads m_pPlayControl and the blocks, so it must have left its loop before
    // either goes.
    StopCruiseAndWait();
    // Playback ends (the port stopped and freed, its threads done) before the cruise thread object and
    // the blocks go.
    m_pPlayControl.reset();
}

// May be called again: the blocks and the cruise thread are made only once, while the sub-port
// numbers, PTZ centres, cruise flags, speeds and colours are reset on every call.
bool CPanoramaControl::InitPanoramaControl()
{
    // A failed nothrow allocation leaves the pointer null, and the call returns false.
    if (!m_pBlocks)
        m_pBlocks.reset(new (std::nothrow) Blocks()); // zero-filled
    if (!m_pBlocks)
        return false;
    // Every sub-port number starts as "none": a number of 0 would name a real sub-port of the library.
    ResetSubPorts();
    // Only the block copies change here; the library gets a PTZ centre when CreateSubPort makes
    // that sub-port.
    WritePTZCentres(kRing);
    for (int i = 0; i < kPtzCount; ++i) {
        m_nCruiseFlag[i] = 0;
        m_nCruiseSpeed[i] = 1;
    }
    if (!m_pCruiseThread)
        m_pCruiseThread.reset(new (std::nothrow) CAutoCruiseThread(this));
    if (!m_pCruiseThread)
        return false;
    // Alpha is fixed at 255 for every sub-window.
    for (int i = 0; i < SUBWND_COUNT; ++i) {
        std::memcpy(m_colors[i], kColors[i], 3);
        m_colors[i][3] = 255;
    }
    return true;
}

bool CPanoramaControl::SetPTZWnd(int nIndex, HWND hWnd)
{
    // nIndex is a PTZ index 0-7, and its window goes to slot SUBWND_PTZ0 + nIndex. CreateSubPort
    // refuses any slot still lacking a window.
    if (nIndex < 0 || nIndex >= kPtzCount || !hWnd)
        return false;
    m_hWnd[SUBWND_PTZ0 + nIndex] = hWnd;
    return true;
}

bool CPanoramaControl::SetFisheyeWnd(HWND hWnd)
{
    // A null handle returns false and keeps the old window; a non-null one is stored and converts
    // to true.
    return hWnd && (m_hWnd[SUBWND_FISHEYE] = hWnd);
}

bool CPanoramaControl::SetPanoramaWnd(HWND hWnd)
{
    return hWnd && (m_hWnd[SUBWND_PANORAMA] = hWnd);
}

bool CPanoramaControl::SetDual180Wnd(HWND hWnd)
{
    return hWnd && (m_hWnd[SUBWND_180] = hWnd);
}

bool CPanoramaControl::GetColors(uchar* pBuf, int nCount)
{
    // nCount counts records, not bytes. The buffer must hold SUBWND_COUNT records of four bytes,
    // and all of them are copied.
    if (!pBuf || nCount < SUBWND_COUNT)
        return false;
    std::memcpy(pBuf, m_colors, sizeof m_colors);
    return true;
}

bool CPanoramaControl::OpenFile(const QString* pPath, bool bEncrypted, const char* szKey)
{
    if (!pPath)
        return false;
    // The cruise thread works through the play-control that is about to go.
    StopCruiseAndWait();
    // The previous file's play-control is freed before the new one is made.
    m_pPlayControl.reset();
    std::unique_ptr<CPlayControl> pFile(new (std::nothrow) CFileVidarun);
    if (!pFile)
        return false;
    // Not made, the proxy takes nothing: the file goes with pFile.
    m_pPlayControl.reset(new (std::nothrow) CPlayCntrlProxy(std::move(pFile)));
    if (!m_pPlayControl)
        return false;
    // Zeroed for each file, so SetPlayPos(0) on the new file returns true without seeking, while
    // any other position seeks.
    m_nLastPlayPos = 0;
    return m_pPlayControl->OpenFile(*pPath, bEncrypted, szKey);
}

bool CPanoramaControl::EnableFEC()
{
    return m_pPlayControl && m_pPlayControl->FEC_Enable();
}

bool CPanoramaControl::Play(HWND hWnd)
{
    if (!m_pPlayControl || !m_pPlayControl->Play(hWnd))
        return false;
    qCDebug(lcOrbiscope) << "Play Succ";
    // A sound failure is only logged: Play still returns true once the picture plays.
    if (!m_pPlayControl->PlaySound())
        qCWarning(lcOrbiscope) << "SetPlaySound Fail";
    return true;
}

bool CPanoramaControl::Pause()
{
    // One library call serves both: Pause(1) pauses, and Pause(0), in Resume, plays on.
    return m_pPlayControl && m_pPlayControl->Pause(1);
}

bool CPanoramaControl::Resume()
{
    return m_pPlayControl && m_pPlayControl->Pause(0);
}

bool CPanoramaControl::Stop()
{
    return m_pPlayControl && m_pPlayControl->Stop();
}

bool CPanoramaControl::OneByOne()
{
    return m_pPlayControl && m_pPlayControl->OneByOne();
}

bool CPanoramaControl::OneByOneBack()
{
    return m_pPlayControl && m_pPlayControl->OneByOneBack();
}

bool CPanoramaControl::Fast()
{
    return m_pPlayControl && m_pPlayControl->Fast();
}

bool CPanoramaControl::Slow()
{
    return m_pPlayControl && m_pPlayControl->Slow();
}

bool CPanoramaControl::PlaySound()
{
    return m_pPlayControl && m_pPlayControl->PlaySound();
}

bool CPanoramaControl::StopSound()
{
    return m_pPlayControl && m_pPlayControl->StopSound();
}

bool CPanoramaControl::SetVolume(int nVolume)
{
    // Only the low 16 bits reach the library: 65537 becomes 1 and -1 becomes 65535.
    return m_pPlayControl && m_pPlayControl->SetVolume(static_cast<unsigned short>(nVolume & 0xffff));
}

bool CPanoramaControl::SetPlayPos(int nMilliseconds)
{
    // Skips the library when the position equals the last one SeekPlayPos set successfully.
    if (nMilliseconds == m_nLastPlayPos)
        return true;
    return SeekPlayPos(nMilliseconds);
}

bool CPanoramaControl::SeekPlayPos(int nMilliseconds)
{
    if (!m_pPlayControl || !m_pPlayControl->SetPlayedTimeEx(static_cast<unsigned>(nMilliseconds)))
        return false;
    // Recorded only after the library accepts the seek, so after a failed seek the next equal
    // SetPlayPos tries again.
    m_nLastPlayPos = nMilliseconds;
    return true;
}

int CPanoramaControl::GetFileTime()
{
    // With no file open this and the three getters below read as 0.
    return m_pPlayControl ? m_pPlayControl->GetFileTime() : 0;
}

int CPanoramaControl::GetPlayedTime()
{
    return m_pPlayControl ? m_pPlayControl->GetPlayedTimeEx() : 0;
}

int CPanoramaControl::GetCurrentFrameNum()
{
    return m_pPlayControl ? m_pPlayControl->GetCurrentFrameNum() : 0;
}

int CPanoramaControl::GetFileTotalFrames()
{
    return m_pPlayControl ? m_pPlayControl->GetFileTotalFrames() : 0;
}

bool CPanoramaControl::GetPictureSize(int* pWidth, int* pHeight)
{
    return !m_pPlayControl || m_pPlayControl->GetPictureSize(pWidth, pHeight);
}

bool CPanoramaControl::RefreshPlay()
{
    // The refresh result is not passed on: this always returns true.
    if (m_pPlayControl)
        m_pPlayControl->RefreshPlayEx();
    return true;
}

bool CPanoramaControl::HasSlot(int nMount, int nSlot)
{
    // Needs a mount from INSTALL_WALL to INSTALL_CEILING and a slot below kSlotCount, except the
    // wall's 2x180 slot.
    return ValidMount(nMount) && nSlot >= 0 && nSlot < kSlotCount && !(nMount == INSTALL_WALL && nSlot == SUBWND_180);
}

int* CPanoramaControl::SubPort(int nMount, int nSlot)
{
    // The mount picks its row counting from INSTALL_WALL, so the wall is row 0.
    return HasSlot(nMount, nSlot) ? &m_nSubPort[nMount - INSTALL_WALL][nSlot] : nullptr;
}

FEC_PARAM* CPanoramaControl::Block(int nMount, int nSlot) const
{
    // Also null until InitPanoramaControl has made the blocks.
    return m_pBlocks && HasSlot(nMount, nSlot) ? &m_pBlocks->block[nMount - INSTALL_WALL][nSlot] : nullptr;
}

void CPanoramaControl::ResetSubPorts()
{
    // Taken under m_ptzMutex because the cruise thread reads these numbers. Only the numbers are
    // forgotten; ChangeView disables correction before calling this.
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    for (auto& mount : m_nSubPort)
        for (int& n : mount)
            n = -1;
}

void CPanoramaControl::WritePTZCentres(const float (*pCentres)[2])
{
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    if (!m_pBlocks)
        return;
    // Writes the PTZ positions of all three mounts, the wall's included; the blocks' other fields
    // stay as they were.
    for (auto& mount : m_pBlocks->block)
        for (int i = 0; i < kPtzCount; ++i) {
            mount[SUBWND_PTZ0 + i].fPTZPositionX = pCentres[i][0];
            mount[SUBWND_PTZ0 + i].fPTZPositionY = pCentres[i][1];
        }
}

bool CPanoramaControl::SetOutlineShowMode(int nView)
{
    if (!m_pPlayControl)
        return false;
    // An out-of-range view number is no error: nothing is sent and the result is true.
    if (nView < 0 || nView >= FEC_VIEW_COUNT)
        return true;
    // One outline mode per view, indexed by the view number; the library decides what each mode
    // means.
    static const int kMode[FEC_VIEW_COUNT] = {0, 0, 0, 2, 2, 2, 1, 0, 0, 2, 1};
    return m_pPlayControl->FEC_SetPTZOutLineShowMode(kMode[nView]);
}

bool CPanoramaControl::ResetPTZCenters(int nView)
{
    if (!m_pPlayControl)
        return false;
    // These four views place their PTZ views on kTriangle; every other valid view uses kRing.
    const bool bTriangle =
        nView == FEC_VIEW_1P_3PTZ || nView == FEC_VIEW_2PTZ || nView == FEC_VIEW_4PTZ || nView == FEC_VIEW_1O_3PTZ;
    // An out-of-range view keeps the current centres and still returns true.
    if (!bTriangle && (nView < 0 || nView >= FEC_VIEW_COUNT))
        return true;
    WritePTZCentres(bTriangle ? kTriangle : kRing);
    return true;
}

bool CPanoramaControl::CreateSubPort(int nMount, int nSlot)
{
    // SubPort and Block are null for an invalid mount or slot, which ends the call before the
    // library is asked.
    int* pSubPort = SubPort(nMount, nSlot);
    FEC_PARAM* pBlock = Block(nMount, nSlot);
    if (!m_pPlayControl || !pSubPort || !pBlock || !m_hWnd[nSlot])
        return false;
    const int nCorrectType = correctType(nSlot);
    // FEC_GetPort writes the new number into m_nSubPort; a later failure leaves that number in
    // place.
    if (!m_pPlayControl->FEC_GetPort(pSubPort, nMount, nCorrectType))
        return false;
    // Only PTZ sub-ports are sent their centre here, from the block filled by WritePTZCentres.
    if (nCorrectType == FEC_CORRECT_PTZ) {
        // nUpType tells the library which fields to take. It is cleared after the call, so a
        // stored block never carries an update type into the next call.
        pBlock->nUpType = FEC_UPDATE_PTZPOS;
        const bool bOk = m_pPlayControl->FEC_SetParam(*pSubPort, pBlock);
        pBlock->nUpType = 0;
        if (!bOk)
            return false;
    }
    // The window is attached last, once the sub-port has its correction type and centre.
    return m_pPlayControl->FEC_SetWnd(*pSubPort, m_hWnd[nSlot]);
}

bool CPanoramaControl::ChangeView(int nMount, int nView)
{
    if (!m_pPlayControl)
        return false;
    // The cruise thread steers the sub-ports about to be dropped, so it must be out of its loop
    // first. The lock then keeps the blocks and numbers to this call until every sub-port is
    // remade.
    StopCruiseAndWait();
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    if (!m_pPlayControl->FEC_Disable())
        return false;
    // After disabling, the old numbers no longer name sub-ports, so they all become -1.
    ResetSubPorts();
    if (!m_pPlayControl->FEC_Enable() || !SetOutlineShowMode(nView) || !ResetPTZCenters(nView))
        return false;
    // An invalid mount leaves correction on with no sub-ports and returns true.
    if (ValidMount(nMount)) {
        const ViewRow row = viewRow(nMount, nView);
        // PTZ sub-ports are created in rising index order and the overview last. The first failure
        // ends the call and keeps those already made.
        for (int k : row.ptz)
            if (!CreateSubPort(nMount, SUBWND_PTZ0 + k))
                return false;
        if (row.nOverview != kNoSlot && !CreateSubPort(nMount, row.nOverview))
            return false;
        // Each PTZ view's outline in its sub-window's colour; a failure only skips that view.
        if (nView >= FEC_VIEW_1P_PTZ)
            for (int k : viewRow(INSTALL_CEILING, nView).ptz) {
                // The PTZ indexes come from the ceiling's row whatever the mount, so for a wall
                // view without PTZ sub-ports the numbers read here are -1.
                FEC_PARAM* p = Block(nMount, SUBWND_PTZ0 + k);
                const int nSub = *SubPort(nMount, SUBWND_PTZ0 + k);
                // The block is first refreshed from the library, so the update below changes only
                // the colour.
                if (!p || !m_pPlayControl->FEC_GetParam(nSub, p))
                    continue;
                // Four bytes: the RGBA of the PTZ's own sub-window.
                std::memcpy(p->byPTZColor, m_colors[SUBWND_PTZ0 + k], 4);
                p->nUpType = FEC_UPDATE_COLOR;
                // The result is ignored; a refused colour leaves that outline as it was.
                m_pPlayControl->FEC_SetParam(nSub, p);
                p->nUpType = 0;
            }
    }
    return true;
}

bool CPanoramaControl::SetCircleParam(int nMount, int nView, CYCLEPARAM* pCircle)
{
    if (!pCircle || !m_pPlayControl)
        return false;
    if (nView < 0 || nView >= FEC_VIEW_COUNT || !ValidMount(nMount))
        return true;
    // The circle goes to the view's overview sub-port: the fisheye for the source view and every
    // view from FEC_VIEW_2PTZ up, the 2x180 view for 2P180 off the wall, and otherwise the
    // panorama, e.g. for FEC_VIEW_1P_3PTZ.
    int nSlot = SUBWND_PANORAMA;
    if (nView == FEC_VIEW_SOURCE || nView >= FEC_VIEW_2PTZ)
        nSlot = SUBWND_FISHEYE;
    else if (nView == FEC_VIEW_2P180 && nMount != INSTALL_WALL)
        nSlot = SUBWND_180;
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    int* pSub = SubPort(nMount, nSlot);
    FEC_PARAM* pBlock = Block(nMount, nSlot);
    // Reading the library's parameters first means the update sends its current values with only
    // the circle replaced.
    if (!pSub || !pBlock || !m_pPlayControl->FEC_GetParam(*pSub, pBlock))
        return false;
    std::memcpy(&pBlock->stCycleParam, pCircle, sizeof(CYCLEPARAM));
    pBlock->nUpType = FEC_UPDATE_CIRCLE;
    const bool bOk = m_pPlayControl->FEC_SetParam(*pSub, pBlock);
    pBlock->nUpType = 0;
    return bOk;
}

int CPanoramaControl::GetSubPort(int nMount, int nWindow)
{
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    const int* pSub = SubPort(nMount, nWindow);
    // -1 both for a slot without a sub-port and for an invalid mount or window.
    return pSub ? *pSub : -1;
}

bool CPanoramaControl::Capture(int nMount, int nWindow, int nFormat, const char* szPath)
{
    if (!szPath || !m_pPlayControl)
        return false;
    // SUBWND_SOURCE is the main port's picture, captured by the play-control itself; every other
    // window goes through its sub-port.
    if (nWindow == SUBWND_SOURCE)
        return m_pPlayControl->CapOnePic(nFormat, szPath);
    return m_pPlayControl->FEC_Capture(GetSubPort(nMount, nWindow), nFormat, szPath);
}

bool CPanoramaControl::SetPTZCallBack(int nMount, int nIndex, VIDR_FECDrawFun pfnDraw, void* pUser)
{
    if (!m_pPlayControl || nIndex < 0 || nIndex >= kPtzCount)
        return false;
    // An invalid mount is no error: nothing is set and the result is true.
    if (!ValidMount(nMount))
        return true;
    return m_pPlayControl->FEC_SetCallBack(GetSubPort(nMount, nIndex), pfnDraw, pUser);
}

bool CPanoramaControl::SetSubWndCallBack(int nMount, int nWindow, VIDR_FECDrawFun pfnDraw, void* pUser)
{
    if (!m_pPlayControl)
        return false;
    // PTZ windows go on to SetPTZCallBack, with the window number as the index.
    if (nWindow >= SUBWND_PTZ0 && nWindow <= SUBWND_PTZ7)
        return SetPTZCallBack(nMount, nWindow, pfnDraw, pUser);
    // The wall's 2x180 window and any invalid mount do nothing and return true, as does any window
    // not handled below.
    if (!ValidMount(nMount) || (nWindow == SUBWND_180 && nMount == INSTALL_WALL))
        return true;
    if (nWindow == SUBWND_FISHEYE || nWindow == SUBWND_PANORAMA || nWindow == SUBWND_180)
        return m_pPlayControl->FEC_SetCallBack(GetSubPort(nMount, nWindow), pfnDraw, pUser);
    return true;
}
