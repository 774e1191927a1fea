// The fisheye engine's playback, views and sub-ports; steering and cruise are in CPanoramaCruise.cpp.
#include "CPanoramaControl.h"

#include <QDebug>

#include <cstring>
#include <new>
#include <vector>

#include "CAutoCruiseThread.h"
#include "CFileVidarun.h"

namespace {

constexpr float kRing[8][2] = {{0.30f, 0.30f}, {0.51f, 0.30f}, {0.72f, 0.30f}, {0.72f, 0.51f},
                               {0.72f, 0.72f}, {0.51f, 0.72f}, {0.30f, 0.72f}, {0.30f, 0.51f}};
constexpr float kTriangle[8][2] = {{0.30f, 0.30f}, {0.51f, 0.30f},         {0.72f, 0.30f},         {0.72f, 0.51f},
                                   {0.72f, 0.72f}, {0.666667f, 0.666667f}, {0.333333f, 0.666667f}, {0.5f, 0.333333f}};
constexpr uchar kColors[SUBWND_COUNT][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                                            {127, 0, 255}, {0, 255, 255}, {255, 127, 0}, {0, 127, 127},
                                            {78, 2, 116},  {78, 2, 116},  {78, 2, 116},  {78, 2, 116}};

enum class Overview { None, Fish, Pano, Dual180 };

struct ViewRow {
    std::vector<int> ptz;
    Overview other;
};

// The sub-ports of a view: PTZ indexes by rising index, then the overview.
ViewRow viewRow(int nMount, int nView)
{
    static const std::vector<int> k3 = {5, 6, 7}, k6 = {0, 1, 2, 4, 5, 6}, k8 = {0, 1, 2, 3, 4, 5, 6, 7}, k2 = {0, 2},
                                  k4 = {0, 2, 4, 6};
    const bool bWall = nMount == INSTALL_WALL;
    switch (nView) {
    case FEC_VIEW_SOURCE: return {{}, Overview::Fish};
    case FEC_VIEW_2P180: return {{}, bWall ? Overview::None : Overview::Dual180};
    case FEC_VIEW_1P360: return {{}, Overview::Pano};
    case FEC_VIEW_1P_PTZ: return bWall ? ViewRow{{}, Overview::None} : ViewRow{{0}, Overview::Pano};
    case FEC_VIEW_1P_3PTZ: return {k3, Overview::Pano};
    case FEC_VIEW_1P_6PTZ: return bWall ? ViewRow{{}, Overview::None} : ViewRow{k6, Overview::Pano};
    case FEC_VIEW_1P_8PTZ: return {k8, Overview::Pano};
    case FEC_VIEW_2PTZ: return bWall ? ViewRow{{}, Overview::None} : ViewRow{k2, Overview::Fish};
    case FEC_VIEW_4PTZ: return {k4, Overview::Fish};
    case FEC_VIEW_1O_3PTZ: return {k3, Overview::Fish};
    case FEC_VIEW_1O_8PTZ: return {k8, Overview::Fish};
    default: return {{}, Overview::None};
    }
}

bool validMount(int nMount)
{
    return nMount >= INSTALL_WALL && nMount <= INSTALL_CEILING;
}

} // namespace

CPanoramaControl::CPanoramaControl() : QWidget(nullptr)
{
    for (int& n : m_nFloorSub)
        n = -1;
    for (int& n : m_nCeilingSub)
        n = -1;
    for (int& n : m_nWallSub)
        n = -1;
    for (int i = 0; i < kPtzCount; ++i) {
        m_nCruiseFlag[i] = 0;
        m_nCruiseSpeed[i] = 1;
    }
}

CPanoramaControl::~CPanoramaControl()
{
    StopCruiseAndWait();
    delete m_pPlayControl;
    m_pPlayControl = nullptr;
    delete m_pCruiseThread;
    for (int i = 0; i < kPtzCount; ++i) {
        delete m_pFloorPTZ[i];
        delete m_pCeilingPTZ[i];
        delete m_pWallPTZ[i];
    }
    for (FEC_PARAM* p : m_pOther)
        delete p;
    for (uchar* p : m_pColors)
        delete[] p;
}

bool CPanoramaControl::InitPanoramaControl()
{
    // Every sub-port number starts as "none": a number of 0 would name a real sub-port of the library.
    const int others[8][2] = {{INSTALL_FLOOR, 8}, {INSTALL_FLOOR, 9},  {INSTALL_CEILING, 8},  {INSTALL_CEILING, 9},
                              {INSTALL_WALL, 8},  {INSTALL_FLOOR, 10}, {INSTALL_CEILING, 10}, {INSTALL_WALL, 9}};
    for (int i = 0; i < 8; ++i) {
        if (!m_pOther[i] && !(m_pOther[i] = new (std::nothrow) FEC_PARAM()))
            return false;
        PtzSubs(others[i][0])[others[i][1]] = -1;
    }
    for (int i = 0; i < kPtzCount; ++i) {
        for (FEC_PARAM** pp : {&m_pFloorPTZ[i], &m_pCeilingPTZ[i], &m_pWallPTZ[i]})
            if (!*pp && !(*pp = new (std::nothrow) FEC_PARAM()))
                return false;
        m_nFloorSub[i] = m_nCeilingSub[i] = m_nWallSub[i] = -1;
    }
    for (int i = 0; i < kPtzCount; ++i)
        for (FEC_PARAM* p : {m_pFloorPTZ[i], m_pCeilingPTZ[i], m_pWallPTZ[i]}) {
            p->fPTZPositionX = kRing[i][0];
            p->fPTZPositionY = kRing[i][1];
        }
    for (int i = 0; i < kPtzCount; ++i) {
        m_nCruiseFlag[i] = 0;
        m_nCruiseSpeed[i] = 1;
    }
    if (!m_pCruiseThread && !(m_pCruiseThread = new (std::nothrow) CAutoCruiseThread(this)))
        return false;
    for (int i = 0; i < SUBWND_COUNT; ++i) {
        if (!m_pColors[i] && !(m_pColors[i] = new (std::nothrow) uchar[4]()))
            return false;
        std::memcpy(m_pColors[i], kColors[i], 3);
        m_pColors[i][3] = 255;
    }
    return true;
}

bool CPanoramaControl::SetPTZWnd(int nIndex, HWND hWnd)
{
    if (nIndex < 0 || nIndex >= kPtzCount || !hWnd)
        return false;
    m_hWnd[nIndex] = hWnd;
    return true;
}

bool CPanoramaControl::SetFisheyeWnd(HWND hWnd)
{
    return hWnd && (m_hWnd[10] = hWnd);
}

bool CPanoramaControl::SetPanoramaWnd(HWND hWnd)
{
    return hWnd && (m_hWnd[8] = hWnd);
}

bool CPanoramaControl::SetDual180Wnd(HWND hWnd)
{
    return hWnd && (m_hWnd[9] = hWnd);
}

bool CPanoramaControl::GetColors(uchar* pBuf, int nCount)
{
    if (!pBuf || nCount < SUBWND_COUNT)
        return false;
    for (int i = 0; i < SUBWND_COUNT; ++i) {
        if (m_pColors[i])
            std::memcpy(pBuf + 4 * i, m_pColors[i], 4);
        else
            std::memset(pBuf + 4 * i, 0, 4);
    }
    return true;
}

bool CPanoramaControl::OpenFile(const QString* pPath, bool bEncrypted, const char* szKey)
{
    if (!pPath)
        return false;
    // The cruise thread works through the play-control that is about to go.
    StopCruiseAndWait();
    delete m_pPlayControl;
    m_pPlayControl = nullptr;
    CFileVidarun* pFile = new (std::nothrow) CFileVidarun;
    if (!pFile)
        return false;
    m_pPlayControl = new (std::nothrow) CPlayCntrlProxy(pFile);
    if (!m_pPlayControl) {
        delete pFile;
        return false;
    }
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
    qDebug() << "Play Succ";
    if (!m_pPlayControl->PlaySound())
        qDebug() << "SetPlaySound Fail";
    return true;
}

bool CPanoramaControl::Pause()
{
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
    return m_pPlayControl && m_pPlayControl->SetVolume(static_cast<unsigned short>(nVolume & 0xffff));
}

bool CPanoramaControl::SetPlayPos(int nMilliseconds)
{
    if (nMilliseconds == m_nLastPlayPos)
        return true;
    return SeekPlayPos(nMilliseconds);
}

bool CPanoramaControl::SeekPlayPos(int nMilliseconds)
{
    if (!m_pPlayControl || !m_pPlayControl->SetPlayedTimeEx(static_cast<unsigned>(nMilliseconds)))
        return false;
    m_nLastPlayPos = nMilliseconds;
    return true;
}

int CPanoramaControl::GetFileTime()
{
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
    if (m_pPlayControl)
        m_pPlayControl->RefreshPlayEx();
    return true;
}

int* CPanoramaControl::PtzSubs(int nMount)
{
    switch (nMount) {
    case INSTALL_WALL: return m_nWallSub;
    case INSTALL_FLOOR: return m_nFloorSub;
    case INSTALL_CEILING: return m_nCeilingSub;
    default: return nullptr;
    }
}

FEC_PARAM** CPanoramaControl::PtzBlocks(int nMount)
{
    switch (nMount) {
    case INSTALL_WALL: return m_pWallPTZ;
    case INSTALL_FLOOR: return m_pFloorPTZ;
    case INSTALL_CEILING: return m_pCeilingPTZ;
    default: return nullptr;
    }
}

int* CPanoramaControl::Sub180(int nMount)
{
    return nMount == INSTALL_FLOOR ? &m_nFloorSub[8] : nMount == INSTALL_CEILING ? &m_nCeilingSub[8] : nullptr;
}

int* CPanoramaControl::SubPano(int nMount)
{
    return nMount == INSTALL_WALL ? &m_nWallSub[8] : validMount(nMount) ? &PtzSubs(nMount)[9] : nullptr;
}

int* CPanoramaControl::SubFish(int nMount)
{
    return nMount == INSTALL_WALL ? &m_nWallSub[9] : validMount(nMount) ? &PtzSubs(nMount)[10] : nullptr;
}

FEC_PARAM* CPanoramaControl::Block180(int nMount)
{
    return nMount == INSTALL_FLOOR ? m_pOther[0] : nMount == INSTALL_CEILING ? m_pOther[2] : nullptr;
}

FEC_PARAM* CPanoramaControl::BlockPano(int nMount)
{
    return nMount == INSTALL_FLOOR  ? m_pOther[1]
        : nMount == INSTALL_CEILING ? m_pOther[3]
        : nMount == INSTALL_WALL    ? m_pOther[4]
                                    : nullptr;
}

FEC_PARAM* CPanoramaControl::BlockFish(int nMount)
{
    return nMount == INSTALL_FLOOR  ? m_pOther[5]
        : nMount == INSTALL_CEILING ? m_pOther[6]
        : nMount == INSTALL_WALL    ? m_pOther[7]
                                    : nullptr;
}

void CPanoramaControl::ResetSubPorts()
{
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    for (int& n : m_nFloorSub)
        n = -1;
    for (int& n : m_nCeilingSub)
        n = -1;
    for (int& n : m_nWallSub)
        n = -1;
}

bool CPanoramaControl::SetOutlineShowMode(int nView)
{
    if (!m_pPlayControl)
        return false;
    if (nView < 0 || nView >= FEC_VIEW_COUNT)
        return true;
    static const int kMode[FEC_VIEW_COUNT] = {0, 0, 0, 2, 2, 2, 1, 0, 0, 2, 1};
    return m_pPlayControl->FEC_SetPTZOutLineShowMode(kMode[nView]);
}

bool CPanoramaControl::ResetPTZCenters(int nView)
{
    if (!m_pPlayControl)
        return false;
    const bool bTriangle =
        nView == FEC_VIEW_1P_3PTZ || nView == FEC_VIEW_2PTZ || nView == FEC_VIEW_4PTZ || nView == FEC_VIEW_1O_3PTZ;
    if (!bTriangle && (nView < 0 || nView >= FEC_VIEW_COUNT))
        return true;
    const float(*pCentres)[2] = bTriangle ? kTriangle : kRing;
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    for (int i = 0; i < kPtzCount; ++i)
        for (FEC_PARAM* p : {m_pFloorPTZ[i], m_pCeilingPTZ[i], m_pWallPTZ[i]})
            if (p) {
                p->fPTZPositionX = pCentres[i][0];
                p->fPTZPositionY = pCentres[i][1];
            }
    return true;
}

bool CPanoramaControl::CreateSubPort(int* pSubPort, int nMount, int nCorrectType, FEC_PARAM* pBlock, HWND hWnd)
{
    if (!m_pPlayControl || !pSubPort || !pBlock || !hWnd)
        return false;
    if (!m_pPlayControl->FEC_GetPort(pSubPort, nMount, nCorrectType))
        return false;
    if (nCorrectType == FEC_CORRECT_PTZ) {
        pBlock->nUpType = FEC_UPDATE_PTZPOS;
        const bool bOk = m_pPlayControl->FEC_SetParam(*pSubPort, pBlock);
        pBlock->nUpType = 0;
        if (!bOk)
            return false;
    }
    return m_pPlayControl->FEC_SetWnd(*pSubPort, hWnd);
}

bool CPanoramaControl::ChangeView(int nMount, int nView)
{
    if (!m_pPlayControl)
        return false;
    StopCruiseAndWait();
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    if (!m_pPlayControl->FEC_Disable())
        return false;
    ResetSubPorts();
    if (!m_pPlayControl->FEC_Enable() || !SetOutlineShowMode(nView) || !ResetPTZCenters(nView))
        return false;
    if (validMount(nMount)) {
        const ViewRow row = viewRow(nMount, nView);
        for (int k : row.ptz)
            if (!CreateSubPort(&PtzSubs(nMount)[k], nMount, FEC_CORRECT_PTZ, PtzBlocks(nMount)[k], m_hWnd[k]))
                return false;
        bool bOk = true;
        switch (row.other) {
        case Overview::Fish:
            bOk = CreateSubPort(SubFish(nMount), nMount, FEC_CORRECT_NONE, BlockFish(nMount), m_hWnd[10]);
            break;
        case Overview::Pano:
            bOk = CreateSubPort(SubPano(nMount), nMount, FEC_CORRECT_360, BlockPano(nMount), m_hWnd[8]);
            break;
        case Overview::Dual180:
            bOk = CreateSubPort(Sub180(nMount), nMount, FEC_CORRECT_180, Block180(nMount), m_hWnd[9]);
            break;
        case Overview::None: break;
        }
        if (!bOk)
            return false;
        // Each PTZ view's outline in its sub-window's colour; a failure only skips that view.
        if (nView >= FEC_VIEW_1P_PTZ)
            for (int k : viewRow(INSTALL_CEILING, nView).ptz) {
                FEC_PARAM* p = PtzBlocks(nMount)[k];
                const int nSub = PtzSubs(nMount)[k];
                if (!p || !m_pColors[k] || !m_pPlayControl->FEC_GetParam(nSub, p))
                    continue;
                std::memcpy(p->byPTZColor, m_pColors[k], 4);
                p->nUpType = FEC_UPDATE_COLOR;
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
    if (nView < 0 || nView >= FEC_VIEW_COUNT || !validMount(nMount))
        return true;
    int* pSub;
    FEC_PARAM* pBlock;
    if (nView == FEC_VIEW_SOURCE || nView >= FEC_VIEW_2PTZ) {
        pSub = SubFish(nMount);
        pBlock = BlockFish(nMount);
    } else if (nView == FEC_VIEW_2P180 && nMount != INSTALL_WALL) {
        pSub = Sub180(nMount);
        pBlock = Block180(nMount);
    } else {
        pSub = SubPano(nMount);
        pBlock = BlockPano(nMount);
    }
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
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
    if (!validMount(nMount))
        return -1;
    std::lock_guard<std::recursive_mutex> lk(m_ptzMutex);
    if (nWindow >= SUBWND_PTZ0 && nWindow <= SUBWND_PTZ7)
        return PtzSubs(nMount)[nWindow];
    if (nWindow == SUBWND_FISHEYE)
        return *SubFish(nMount);
    if (nWindow == SUBWND_PANORAMA)
        return *SubPano(nMount);
    if (nWindow == SUBWND_180 && Sub180(nMount))
        return *Sub180(nMount);
    return -1;
}

bool CPanoramaControl::Capture(int nMount, int nWindow, int nFormat, const char* szPath)
{
    if (!szPath || !m_pPlayControl)
        return false;
    if (nWindow == SUBWND_SOURCE)
        return m_pPlayControl->CapOnePic(nFormat, szPath);
    return m_pPlayControl->FEC_Capture(GetSubPort(nMount, nWindow), nFormat, szPath);
}

bool CPanoramaControl::SetPTZCallBack(int nMount, int nIndex, VIDR_FECDrawFun pfnDraw, void* pUser)
{
    if (!m_pPlayControl || nIndex < 0 || nIndex >= kPtzCount)
        return false;
    if (!validMount(nMount))
        return true;
    return m_pPlayControl->FEC_SetCallBack(GetSubPort(nMount, nIndex), pfnDraw, pUser);
}

bool CPanoramaControl::SetSubWndCallBack(int nMount, int nWindow, VIDR_FECDrawFun pfnDraw, void* pUser)
{
    if (!m_pPlayControl)
        return false;
    if (nWindow >= SUBWND_PTZ0 && nWindow <= SUBWND_PTZ7)
        return SetPTZCallBack(nMount, nWindow, pfnDraw, pUser);
    if (!validMount(nMount) || (nWindow == SUBWND_180 && nMount == INSTALL_WALL))
        return true;
    if (nWindow == SUBWND_FISHEYE || nWindow == SUBWND_PANORAMA || nWindow == SUBWND_180)
        return m_pPlayControl->FEC_SetCallBack(GetSubPort(nMount, nWindow), pfnDraw, pUser);
    return true;
}
