// The fisheye engine: opens the recording through the play-control layer, turns correction on and,
// for the chosen mounting and view, creates the correction sub-ports that render into the grid's
// sub-windows; it steers the PTZ views and runs their cruise on its own thread. No user interface:
// it is a QWidget only to own its signal, and is never shown.
//
// Threads: every operation runs on the GUI thread except PTZAutoCruiseThread (the cruise thread).
// The PTZ blocks and sub-port numbers are shared with the cruise thread under m_ptzMutex; the cruise
// flags, speeds and mount are atomics, and starting or ending the loop is decided under
// m_cruiseMutex so a start never races a loop that is leaving.
#pragma once

#include <QWidget>

#include <atomic>
#include <mutex>

#include "CPlayControl.h"
#include "FisheyeCodes.h"

class CAutoCruiseThread;

class CPanoramaControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPtzCount = 8;

    CPanoramaControl();
    ~CPanoramaControl() override;

    bool InitPanoramaControl();
    bool SetPTZWnd(int nIndex, HWND hWnd);
    bool SetFisheyeWnd(HWND hWnd);
    bool SetPanoramaWnd(HWND hWnd);
    bool SetDual180Wnd(HWND hWnd);
    // Twelve RGBA records, sub-window 0 first.
    bool GetColors(uchar* pBuf, int nCount);

    bool OpenFile(const QString* pPath, bool bEncrypted, const char* szKey);
    bool EnableFEC();
    bool Play(HWND hWnd);
    bool Pause();
    bool Resume();
    bool Stop();
    bool OneByOne();
    bool OneByOneBack();
    bool Fast();
    bool Slow();
    bool PlaySound();
    bool StopSound();
    bool SetVolume(int nVolume);
    bool SetPlayPos(int nMilliseconds);
    // Seeks also when the position equals the last one set (the picture has moved on since).
    bool SeekPlayPos(int nMilliseconds);
    int GetFileTime();
    int GetPlayedTime();
    int GetCurrentFrameNum();
    int GetFileTotalFrames();
    bool GetPictureSize(int* pWidth, int* pHeight);
    bool RefreshPlay();

    bool ChangeView(int nMount, int nView);
    bool SetOutlineShowMode(int nView);
    void ResetSubPorts();
    bool ResetPTZCenters(int nView);
    bool SetCircleParam(int nMount, int nView, CYCLEPARAM* pCircle);
    int GetSubPort(int nMount, int nWindow);
    bool Capture(int nMount, int nWindow, int nFormat, const char* szPath);
    bool SetPTZCallBack(int nMount, int nIndex, VIDR_FECDrawFun pfnDraw, void* pUser);
    bool SetSubWndCallBack(int nMount, int nWindow, VIDR_FECDrawFun pfnDraw, void* pUser);

    // PTZ steering and cruise.
    bool UpdatePTZParam(int nMount, int nIndex, int nUpdateType);
    bool MovePTZ(int nMount, int nIndex, int nDirection, int nPanSpeed, int nTiltSpeed);
    bool ZoomPTZ(int nMount, int nIndex, int nDirection, int nStep);
    bool SetPTZPos(int nMount, int nIndex, float* pPos);
    bool GetPTZPos(int nMount, int nIndex, float* pPos);
    bool GetCurrentPTZWindow(float fX, float fY, int nMount, int* pIndex);
    bool SetCurrentPTZPort(int nMount, int nIndex);
    bool PTZ2WindowEx(int nMount, int nIndex, int nTarget, float fPTZX, float fPTZY, float fPressX, float fPressY,
                      float fCurX, float fCurY, float* pOutX, float* pOutY);
    bool FEC_GetStart180WideScanOff(int nMount, float* pOffset);
    bool FEC_GetStart360WideScanOff(int nMount, float* pOffset);
    // Turns the view from the offset fBase (as read at the press) by the angle fStep in radians; a PTZ_LEFT
    // direction (a drag to the right) moves the picture's content to the right.
    bool Set180WideScanOff(int nMount, int nDirection, int nSpeed, float fBase, float fStep);
    bool Set360WideScanOff(int nMount, int nDirection, int nSpeed, float fBase, float fStep);
    bool AutoCruise(int nMount, int nView, int nIndex);
    void StopAllCruise();
    void SetCruiseSpeed(int nSpeed);
    // The cruise loop; cruise thread only.
    void PTZAutoCruiseThread();

    // For tests: the block of PTZ nIndex of a mount (null for other mounts), and the cruise flags.
    const FEC_PARAM* PTZBlock(int nMount, int nIndex) const;
    bool IsCruising(int nIndex) const;

signals:
    void SignalSetHideOutlionTimer();

private:
    int* PtzSubs(int nMount);
    FEC_PARAM** PtzBlocks(int nMount);
    int* Sub180(int nMount);
    int* SubPano(int nMount);
    int* SubFish(int nMount);
    FEC_PARAM* Block180(int nMount);
    FEC_PARAM* BlockPano(int nMount);
    FEC_PARAM* BlockFish(int nMount);
    bool CreateSubPort(int* pSubPort, int nMount, int nCorrectType, FEC_PARAM* pBlock, HWND hWnd);
    // The 2x180 view's (b180) or the panorama's wide-scan offset; floor and ceiling only.
    bool SetWideScanOff(int nMount, bool b180, int nDirection, float fBase, float fStep);
    bool GetWideScanOff(int nMount, bool b180, float* pOffset);
    bool UpdatePTZCruisePos(int nMount, float fFactor);
    bool UpdateWallPTZCruisePos();
    bool UpdateFloorPTZCruisePos();
    bool UpdateCeilingPTZCruisePos();
    // Stops every cruise and waits until the cruise thread has left its loop.
    void StopCruiseAndWait();
    // Waits until the cruise thread has ended.
    void WaitForCruiseThread();

    // Each field says who may touch it; "GUI thread" fields are not read by the cruise thread.
    // Owned; replaced and freed only on the GUI thread after StopCruiseAndWait, so the cruise thread
    // reads it without a lock.
    CPlayControl* m_pPlayControl = nullptr;
    // The blocks (made once by InitPanoramaControl) and sub-port numbers: under m_ptzMutex.
    FEC_PARAM* m_pFloorPTZ[kPtzCount] = {};
    FEC_PARAM* m_pCeilingPTZ[kPtzCount] = {};
    FEC_PARAM* m_pWallPTZ[kPtzCount] = {};
    // Floor 180, floor pano, ceiling 180, ceiling pano, wall pano, floor fish, ceiling fish, wall fish.
    FEC_PARAM* m_pOther[8] = {}; // GUI thread
    int m_nFloorSub[11];         // PTZ 0-7, 180, pano, fish
    int m_nCeilingSub[11];       // PTZ 0-7, 180, pano, fish
    int m_nWallSub[10];          // PTZ 0-7, pano, fish
    HWND m_hWnd[11] = {};        // GUI thread; sub-windows 0-7, then 9 (pano), 10 (180), 8 (fish)
    // Set on the GUI thread (a change that decides a start under m_cruiseMutex), read by the cruise thread.
    std::atomic<int> m_nCruiseFlag[kPtzCount];
    std::atomic<int> m_nCruiseSpeed[kPtzCount];
    CAutoCruiseThread* m_pCruiseThread = nullptr; // owned; made by InitPanoramaControl, GUI thread
    std::atomic<int> m_nCruiseMount{0};
    int m_nLastPlayPos = 0;              // GUI thread
    uchar* m_pColors[SUBWND_COUNT] = {}; // RGBA per sub-window; owned; GUI thread

    std::recursive_mutex m_ptzMutex; // the blocks and sub-port numbers, against the cruise thread
    std::mutex m_cruiseMutex;        // m_bCruiseLooping, and flag changes that decide a start
    bool m_bCruiseLooping = false;   // the cruise thread is inside its loop or about to enter it
};
