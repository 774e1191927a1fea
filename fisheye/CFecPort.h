// Remembers the playback port on which fisheye correction is on and makes every Vidr_FEC_ call with
// it. Off (-1) until Enable succeeds; Disable turns it off again.
#pragma once

#include "Vidarun.h"

class CFecPort {
public:
    bool Enable(int nPort);
    bool Disable();
    bool GetPort(int* pSubPort, int nPlaceType, int nCorrectType);
    bool DelPort(int nSubPort); // always true; a failure is only logged
    bool UpdateFECParam(int nSubPort, FEC_PARAM* pParam);
    bool GetParam(int nSubPort, FEC_PARAM* pParam);
    bool SetWnd(int nSubPort, HWND hWnd);
    bool SetCallBack(int nSubPort, VIDR_FECDrawFun pfnDraw, void* pUser);
    bool Scan(int nSubPort, float fSpeed, float* pPan, float* pTilt, int nPlaceType);
    bool PTZ2WindowEx(int nPTZSubPort, int nViewSubPort, float fPTZX, float fPTZY, float fPressX, float fPressY,
                      float fCurX, float fCurY, float* pOutX, float* pOutY);
    bool GetCurrentPTZPort(float fX, float fY, int* pSubPort);
    bool SetCurrentPTZPort(int nSubPort);
    bool Capture(int nSubPort, int nFormat, const char* szPath);
    bool SetPTZOutLineShowMode(int nMode);

    int Port() const { return m_nFecPort; }

private:
    int m_nFecPort = -1;
};
