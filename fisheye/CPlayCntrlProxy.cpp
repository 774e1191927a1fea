/*
 * Forwards each CPlayControl operation to the object the proxy owns, passing the arguments through
 * unchanged and returning that object's result. When the proxy holds no object, because it was
 * built from a null pointer, bool operations return false and int queries return 0, and nothing is
 * passed on. Copying is deleted and the held pointer is set only in the constructor, so the
 * forwarding target stays the same for the proxy's whole life.
 */
#include "CPlayControl.h"

bool CPlayCntrlProxy::OpenFile(const QString& strPath, bool bEncrypted, const char* szKey)
{
    // The path and key are handed on as they are; the key pointer is neither read nor copied here,
    // so how long it must live depends on the held object.
    return m_pHeld ? m_pHeld->OpenFile(strPath, bEncrypted, szKey) : false;
}

bool CPlayCntrlProxy::Play(HWND hWnd)
{
    return m_pHeld ? m_pHeld->Play(hWnd) : false;
}

bool CPlayCntrlProxy::Pause(int nPause)
{
    return m_pHeld ? m_pHeld->Pause(nPause) : false;
}

bool CPlayCntrlProxy::Stop()
{
    return m_pHeld ? m_pHeld->Stop() : false;
}

bool CPlayCntrlProxy::OneByOne()
{
    return m_pHeld ? m_pHeld->OneByOne() : false;
}

bool CPlayCntrlProxy::OneByOneBack()
{
    return m_pHeld ? m_pHeld->OneByOneBack() : false;
}

bool CPlayCntrlProxy::Fast()
{
    return m_pHeld ? m_pHeld->Fast() : false;
}

bool CPlayCntrlProxy::Slow()
{
    return m_pHeld ? m_pHeld->Slow() : false;
}

bool CPlayCntrlProxy::RefreshPlayEx()
{
    return m_pHeld ? m_pHeld->RefreshPlayEx() : false;
}

bool CPlayCntrlProxy::PlaySound()
{
    return m_pHeld ? m_pHeld->PlaySound() : false;
}

bool CPlayCntrlProxy::StopSound()
{
    return m_pHeld ? m_pHeld->StopSound() : false;
}

bool CPlayCntrlProxy::SetVolume(unsigned short nVolume)
{
    return m_pHeld ? m_pHeld->SetVolume(nVolume) : false;
}

bool CPlayCntrlProxy::SetPlayedTimeEx(unsigned nMilliseconds)
{
    return m_pHeld ? m_pHeld->SetPlayedTimeEx(nMilliseconds) : false;
}

int CPlayCntrlProxy::GetFileTime()
{
    // With no held object this 0 is the same as the interface's "no value" 0, so a caller cannot
    // tell a missing target from a file with no known length.
    return m_pHeld ? m_pHeld->GetFileTime() : 0;
}

int CPlayCntrlProxy::GetPlayedTimeEx()
{
    return m_pHeld ? m_pHeld->GetPlayedTimeEx() : 0;
}

bool CPlayCntrlProxy::RegisterDrawFun(VIDR_DrawFun pfnDraw, void* pUser)
{
    return m_pHeld ? m_pHeld->RegisterDrawFun(pfnDraw, pUser) : false;
}

bool CPlayCntrlProxy::FEC_Enable()
{
    return m_pHeld ? m_pHeld->FEC_Enable() : false;
}

bool CPlayCntrlProxy::FEC_Disable()
{
    return m_pHeld ? m_pHeld->FEC_Disable() : false;
}

bool CPlayCntrlProxy::FEC_GetPort(int* pSubPort, int nPlaceType, int nCorrectType)
{
    // Without a held object pSubPort is left unwritten, so callers should check for false before
    // reading it.
    return m_pHeld ? m_pHeld->FEC_GetPort(pSubPort, nPlaceType, nCorrectType) : false;
}

bool CPlayCntrlProxy::FEC_DelPort(int nSubPort)
{
    return m_pHeld ? m_pHeld->FEC_DelPort(nSubPort) : false;
}

bool CPlayCntrlProxy::FEC_SetParam(int nSubPort, FEC_PARAM* pParam)
{
    return m_pHeld ? m_pHeld->FEC_SetParam(nSubPort, pParam) : false;
}

bool CPlayCntrlProxy::FEC_GetParam(int nSubPort, FEC_PARAM* pParam)
{
    return m_pHeld ? m_pHeld->FEC_GetParam(nSubPort, pParam) : false;
}

bool CPlayCntrlProxy::FEC_SetWnd(int nSubPort, HWND hWnd)
{
    return m_pHeld ? m_pHeld->FEC_SetWnd(nSubPort, hWnd) : false;
}

bool CPlayCntrlProxy::FEC_SetCallBack(int nSubPort, VIDR_FECDrawFun pfnDraw, void* pUser)
{
    return m_pHeld ? m_pHeld->FEC_SetCallBack(nSubPort, pfnDraw, pUser) : false;
}

bool CPlayCntrlProxy::FEC_Scan(int nSubPort, float fSpeed, float* pPan, float* pTilt, int nPlaceType)
{
    return m_pHeld ? m_pHeld->FEC_Scan(nSubPort, fSpeed, pPan, pTilt, nPlaceType) : false;
}

bool CPlayCntrlProxy::FEC_PTZ2WindowEx(int nPTZSubPort, int nViewSubPort, float fPTZX, float fPTZY, float fPressX,
                                       float fPressY, float fCurX, float fCurY, float* pOutX, float* pOutY)
{
    // All ten arguments pass through in their order; the two result pointers are written only by
    // the held object.
    return m_pHeld ? m_pHeld->FEC_PTZ2WindowEx(nPTZSubPort, nViewSubPort, fPTZX, fPTZY, fPressX, fPressY, fCurX, fCurY,
                                               pOutX, pOutY)
                   : false;
}

bool CPlayCntrlProxy::FEC_GetCurrentPTZPort(float fX, float fY, int* pSubPort)
{
    return m_pHeld ? m_pHeld->FEC_GetCurrentPTZPort(fX, fY, pSubPort) : false;
}

bool CPlayCntrlProxy::FEC_SetCurrentPTZPort(int nSubPort)
{
    return m_pHeld ? m_pHeld->FEC_SetCurrentPTZPort(nSubPort) : false;
}

bool CPlayCntrlProxy::FEC_Capture(int nSubPort, int nFormat, const char* szPath)
{
    return m_pHeld ? m_pHeld->FEC_Capture(nSubPort, nFormat, szPath) : false;
}

bool CPlayCntrlProxy::FEC_SetPTZOutLineShowMode(int nMode)
{
    return m_pHeld ? m_pHeld->FEC_SetPTZOutLineShowMode(nMode) : false;
}

bool CPlayCntrlProxy::CapOnePic(int nBmp, const char* szPath)
{
    return m_pHeld ? m_pHeld->CapOnePic(nBmp, szPath) : false;
}

bool CPlayCntrlProxy::GetPictureSize(int* pWidth, int* pHeight)
{
    // As with the other out-parameter calls, pWidth and pHeight keep their old values when the
    // false comes from a missing target.
    return m_pHeld ? m_pHeld->GetPictureSize(pWidth, pHeight) : false;
}

int CPlayCntrlProxy::GetCurrentFrameNum()
{
    // The frame queries also fall back to 0, the value the interface uses for "no value".
    return m_pHeld ? m_pHeld->GetCurrentFrameNum() : 0;
}

int CPlayCntrlProxy::GetFileTotalFrames()
{
    return m_pHeld ? m_pHeld->GetFileTotalFrames() : 0;
}

bool CPlayCntrlProxy::RenderPrivateData(int nFlags)
{
    // nFlags is passed on whole; the meaning of each bit is set by the interface.
    return m_pHeld ? m_pHeld->RenderPrivateData(nFlags) : false;
}
