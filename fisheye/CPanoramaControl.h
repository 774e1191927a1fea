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
#include <memory>
#include <mutex>

#include "CPlayControl.h"
#include "FisheyeCodes.h"

class CAutoCruiseThread;

class CPanoramaControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPtzCount = 8;
    // The sub-windows a sub-port can render into, by their ESubWndIndex: the PTZ views, the fisheye,
    // the panorama and the 2x180 view. SUBWND_SOURCE is the main port's own and never has one.
    static constexpr int kSlotCount = SUBWND_SOURCE;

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
    static constexpr int kMountCount = 3;
    // The parameter block of every sub-port a mount can have, by mount and slot (the wall has no
    // 2x180 view, so its block of that slot is never used).
    struct Blocks {
        FEC_PARAM block[kMountCount][kSlotCount];
    };

    // The sub-port number and the block of a slot under a mount; null for a mount other than 1-3, a
    // slot outside 0-10 or the wall's 2x180 slot, and the block also before InitPanoramaControl.
    static bool HasSlot(int nMount, int nSlot);
    static bool ValidMount(int nMount) { return nMount >= INSTALL_WALL && nMount <= INSTALL_CEILING; }
    int* SubPort(int nMount, int nSlot);
    FEC_PARAM* Block(int nMount, int nSlot) const;
    // The PTZ centres of every mount's PTZ blocks, from a table of eight (x, y).
    void WritePTZCentres(const float (*pCentres)[2]);
    // The slot's sub-port under the mount, of the slot's correction type, rendering into its window.
    bool CreateSubPort(int nMount, int nSlot);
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
    // Replaced and freed only on the GUI thread after StopCruiseAndWait, so the cruise thread reads it
    // without a lock.
    std::unique_ptr<CPlayControl> m_pPlayControl;
    // Made once by InitPanoramaControl; the blocks in it and the sub-port numbers are under m_ptzMutex.
    std::unique_ptr<Blocks> m_pBlocks;
    int m_nSubPort[kMountCount][kSlotCount]; // -1 = none
    HWND m_hWnd[kSlotCount] = {};            // GUI thread; the render window of each slot
    // Set on the GUI thread (a change that decides a start under m_cruiseMutex), read by the cruise thread.
    std::atomic<int> m_nCruiseFlag[kPtzCount];
    std::atomic<int> m_nCruiseSpeed[kPtzCount];
    std::unique_ptr<CAutoCruiseThread> m_pCruiseThread; // made by InitPanoramaControl, GUI thread
    std::atomic<int> m_nCruiseMount{0};
    int m_nLastPlayPos = 0;               // GUI thread
    uchar m_colors[SUBWND_COUNT][4] = {}; // RGBA per sub-window, set by InitPanoramaControl; GUI thread

    std::recursive_mutex m_ptzMutex; // the blocks and sub-port numbers, against the cruise thread
    std::mutex m_cruiseMutex;        // m_bCruiseLooping, and flag changes that decide a start
    bool m_bCruiseLooping = false;   // the cruise thread is inside its loop or about to enter it
};
