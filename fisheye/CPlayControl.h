// The play-control layer: the fisheye engine reaches the playback library only through a
// CPlayControl. CFileVidarun is the implementation over one Vidarun port; CPlayCntrlProxy holds
// another CPlayControl and forwards to it. The operations' order is the interface.
#pragma once

#include <QString>

#include <memory>

#include "Vidarun.h"

// Abstract interface of the play-control layer; callers use only these virtuals, so an
// implementation and the proxy can stand in for each other behind a CPlayControl pointer.
class CPlayControl {
public:
    // The destructor must be virtual because the proxy owns its target through
    // std::unique_ptr<CPlayControl>; deleting a derived object through that base pointer would
    // otherwise be undefined behaviour.
    virtual ~CPlayControl() = default;
    virtual bool OpenFile(const QString& strPath, bool bEncrypted, const char* szKey) = 0;
    virtual bool Play(HWND hWnd) = 0;
    virtual bool Pause(int nPause) = 0;
    virtual bool Stop() = 0;
    virtual bool OneByOne() = 0;
    virtual bool OneByOneBack() = 0;
    virtual bool Fast() = 0;
    virtual bool Slow() = 0;
    virtual bool RefreshPlayEx() = 0;
    virtual bool PlaySound() = 0;
    virtual bool StopSound() = 0;
    virtual bool SetVolume(unsigned short nVolume) = 0;
    virtual bool SetPlayedTimeEx(unsigned nMilliseconds) = 0;
    // Milliseconds; 0 when the library has no value.
    virtual int GetFileTime() = 0;
    virtual int GetPlayedTimeEx() = 0;
    // The callback and its user pointer are handed on; the interface itself stores neither.
    virtual bool RegisterDrawFun(VIDR_DrawFun pfnDraw, void* pUser) = 0;
    virtual bool FEC_Enable() = 0;
    virtual bool FEC_Disable() = 0;
    virtual bool FEC_GetPort(int* pSubPort, int nPlaceType, int nCorrectType) = 0;
    virtual bool FEC_DelPort(int nSubPort) = 0;
    virtual bool FEC_SetParam(int nSubPort, FEC_PARAM* pParam) = 0;
    virtual bool FEC_GetParam(int nSubPort, FEC_PARAM* pParam) = 0;
    virtual bool FEC_SetWnd(int nSubPort, HWND hWnd) = 0;
    virtual bool FEC_SetCallBack(int nSubPort, VIDR_FECDrawFun pfnDraw, void* pUser) = 0;
    virtual bool FEC_Scan(int nSubPort, float fSpeed, float* pPan, float* pTilt, int nPlaceType) = 0;
    // The eight float inputs come in X/Y pairs; the result comes back through pOutX and pOutY, not
    // through the bool.
    virtual bool FEC_PTZ2WindowEx(int nPTZSubPort, int nViewSubPort, float fPTZX, float fPTZY, float fPressX,
                                  float fPressY, float fCurX, float fCurY, float* pOutX, float* pOutY) = 0;
    virtual bool FEC_GetCurrentPTZPort(float fX, float fY, int* pSubPort) = 0;
    virtual bool FEC_SetCurrentPTZPort(int nSubPort) = 0;
    // nFormat 1 BMP, 0 JPEG.
    virtual bool FEC_Capture(int nSubPort, int nFormat, const char* szPath) = 0;
    virtual bool FEC_SetPTZOutLineShowMode(int nMode) = 0;
    // nBmp 1 BMP, 0 JPEG.
    virtual bool CapOnePic(int nBmp, const char* szPath) = 0;
    virtual bool GetPictureSize(int* pWidth, int* pHeight) = 0;
    // 0 when the library has no value.
    virtual int GetCurrentFrameNum() = 0;
    virtual int GetFileTotalFrames() = 0;
    // Bit 0: intelligent-analysis marks, bit 1: motion marks, bit 2: POS text.
    virtual bool RenderPrivateData(int nFlags) = 0;

protected:
    // Protected so that implementations can keep their port here; the proxy never sets it, so its
    // copy stays -1.
    int m_nPort = -1; // the playback port, -1 while there is none
};

// Forwards every operation to the object it holds and owns; without one, false and 0.
class CPlayCntrlProxy : public CPlayControl {
public:
    // Takes ownership of the target; a null pointer is accepted and makes every call return false
    // or 0.
    explicit CPlayCntrlProxy(std::unique_ptr<CPlayControl> pHeld) : m_pHeld(std::move(pHeld)) {}
    // Declaring the copy operations deleted also suppresses the implicit move operations, so a
    // proxy can be neither copied nor moved, and its target can never be swapped out.
    CPlayCntrlProxy(const CPlayCntrlProxy&) = delete;
    CPlayCntrlProxy& operator=(const CPlayCntrlProxy&) = delete;

    bool OpenFile(const QString& strPath, bool bEncrypted, const char* szKey) override;
    bool Play(HWND hWnd) override;
    bool Pause(int nPause) override;
    bool Stop() override;
    bool OneByOne() override;
    bool OneByOneBack() override;
    bool Fast() override;
    bool Slow() override;
    bool RefreshPlayEx() override;
    bool PlaySound() override;
    bool StopSound() override;
    bool SetVolume(unsigned short nVolume) override;
    bool SetPlayedTimeEx(unsigned nMilliseconds) override;
    int GetFileTime() override;
    int GetPlayedTimeEx() override;
    bool RegisterDrawFun(VIDR_DrawFun pfnDraw, void* pUser) override;
    bool FEC_Enable() override;
    bool FEC_Disable() override;
    bool FEC_GetPort(int* pSubPort, int nPlaceType, int nCorrectType) override;
    bool FEC_DelPort(int nSubPort) override;
    bool FEC_SetParam(int nSubPort, FEC_PARAM* pParam) override;
    bool FEC_GetParam(int nSubPort, FEC_PARAM* pParam) override;
    bool FEC_SetWnd(int nSubPort, HWND hWnd) override;
    bool FEC_SetCallBack(int nSubPort, VIDR_FECDrawFun pfnDraw, void* pUser) override;
    bool FEC_Scan(int nSubPort, float fSpeed, float* pPan, float* pTilt, int nPlaceType) override;
    bool FEC_PTZ2WindowEx(int nPTZSubPort, int nViewSubPort, float fPTZX, float fPTZY, float fPressX, float fPressY,
                          float fCurX, float fCurY, float* pOutX, float* pOutY) override;
    bool FEC_GetCurrentPTZPort(float fX, float fY, int* pSubPort) override;
    bool FEC_SetCurrentPTZPort(int nSubPort) override;
    bool FEC_Capture(int nSubPort, int nFormat, const char* szPath) override;
    bool FEC_SetPTZOutLineShowMode(int nMode) override;
    bool CapOnePic(int nBmp, const char* szPath) override;
    bool GetPictureSize(int* pWidth, int* pHeight) override;
    int GetCurrentFrameNum() override;
    int GetFileTotalFrames() override;
    bool RenderPrivateData(int nFlags) override;

private:
    // Sole owner of the target; it is destroyed with the proxy and never reset after construction.
    std::unique_ptr<CPlayControl> m_pHeld;
};
