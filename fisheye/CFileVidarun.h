// The play-control over one Vidarun port playing one recorded file in a loop (the file-end callback
// rewinds it), with picture capture and the fisheye correction through a CFecPort.
#pragma once

#include <memory>

#include "CFecPort.h"
#include "CPlayControl.h"

class CFileVidarun : public CPlayControl {
public:
    CFileVidarun() = default;
    ~CFileVidarun() override;
    CFileVidarun(const CFileVidarun&) = delete;
    CFileVidarun& operator=(const CFileVidarun&) = delete;

    bool OpenFile(const QString& strPath, bool bEncrypted, const char* szKey) override;
    bool Play(HWND hWnd) override;
    bool Pause(int nPause) override;
    // False until correction has been enabled once: the engine stops only what it corrects.
    bool Stop() override;
    bool OneByOne() override;
    bool OneByOneBack() override;
    bool Fast() override;
    bool Slow() override;
    bool RefreshPlayEx() override;
    bool PlaySound() override;
    // Ends the exclusive sound (the library's call takes no port).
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

    // Library thread: rewinds, so the file plays on from its start.
    static void FileEndCB(int nPort, void* pUser);

    int Port() const { return m_nPort; }
    unsigned CaptureBufferSize() const { return m_nCapBufSize; }

private:
    static void FileIndexCB(int nPort, void* pUser);
    void ReleasePlayResource();

    std::unique_ptr<CFecPort> m_pFecPort;       // created by the first FEC_Enable
    std::unique_ptr<unsigned char[]> m_pCapBuf; // CapOnePic's work buffer
    unsigned m_nCapBufSize = 0;
};
