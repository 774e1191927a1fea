/*
 * Wraps each Vidr_FEC_ call with the stored correction port, logging failures through VidrLogged
 * and passing on its result. Calls with output pointers check them first and return false without
 * calling the library when one is null. Sub ports come from GetPort, are passed to the other
 * calls, and DelPort gives one back.
 */
#include "CFecPort.h"
#include "OrbiscopeLog.h"
#include "VidrLog.h"

#include <QDebug>

bool CFecPort::Enable(int nPort)
{
    // When correction is already on, this returns true without touching nPort, even if nPort
    // differs from the stored port.
    if (m_nFecPort != -1)
        return true;
    // The port is remembered only after the library agrees, so a failed enable leaves correction
    // off.
    if (!VidrLogged("CFecPort", Vidr_FEC_Enable(nPort), "Vidr_FEC_Enable", nPort))
        return false;
    m_nFecPort = nPort;
    qCDebug(lcOrbiscope) << "CFecPort: correction on for port" << nPort;
    return true;
}

bool CFecPort::Disable()
{
    if (!VidrLogged("CFecPort", Vidr_FEC_Disable(m_nFecPort), "Vidr_FEC_Disable", m_nFecPort))
        return false;
    // Reset only after the library agrees; after a failure the port still counts as on.
    m_nFecPort = -1;
    return true;
}

bool CFecPort::GetPort(int* pSubPort, int nPlaceType, int nCorrectType)
{
    if (!pSubPort)
        return false;
    // Logged by hand, rather than through VidrLogged, so the message shows the place type in
    // hexadecimal and the correction type.
    if (!Vidr_FEC_GetPort(m_nFecPort, pSubPort, nPlaceType, nCorrectType)) {
        qCWarning(lcOrbiscope) << "CFecPort: Vidr_FEC_GetPort failed on port" << m_nFecPort << "place" << Qt::hex
                               << nPlaceType << "type" << nCorrectType << Qt::dec << "error"
                               << Vidr_GetLastError(m_nFecPort);
        return false;
    }
    return true;
}

bool CFecPort::DelPort(int nSubPort)
{
    // The library's result only reaches the log.
    VidrLogged("CFecPort", Vidr_FEC_DelPort(m_nFecPort, nSubPort), "Vidr_FEC_DelPort", m_nFecPort, nSubPort);
    return true;
}

bool CFecPort::UpdateFECParam(int nSubPort, FEC_PARAM* pParam)
{
    return pParam
        && VidrLogged("CFecPort", Vidr_FEC_SetParam(m_nFecPort, nSubPort, pParam), "Vidr_FEC_SetParam", m_nFecPort,
                      nSubPort);
}

bool CFecPort::GetParam(int nSubPort, FEC_PARAM* pParam)
{
    return pParam
        && VidrLogged("CFecPort", Vidr_FEC_GetParam(m_nFecPort, nSubPort, pParam), "Vidr_FEC_GetParam", m_nFecPort,
                      nSubPort);
}

bool CFecPort::SetWnd(int nSubPort, HWND hWnd)
{
    return VidrLogged("CFecPort", Vidr_FEC_SetWnd(m_nFecPort, nSubPort, hWnd), "Vidr_FEC_SetWnd", m_nFecPort, nSubPort);
}

bool CFecPort::SetCallBack(int nSubPort, VIDR_FECDrawFun pfnDraw, void* pUser)
{
    return VidrLogged("CFecPort", Vidr_FEC_SetCallBack(m_nFecPort, nSubPort, pfnDraw, pUser), "Vidr_FEC_SetCallBack",
                      m_nFecPort, nSubPort);
}

bool CFecPort::Scan(int nSubPort, float fSpeed, float* pPan, float* pTilt, int nPlaceType)
{
    return pPan && pTilt
        && VidrLogged("CFecPort", Vidr_FEC_Scan(m_nFecPort, nSubPort, fSpeed, pPan, pTilt, nPlaceType), "Vidr_FEC_Scan",
                      m_nFecPort, nSubPort);
}

bool CFecPort::PTZ2WindowEx(int nPTZSubPort, int nViewSubPort, float fPTZX, float fPTZY, float fPressX, float fPressY,
                            float fCurX, float fCurY, float* pOutX, float* pOutY)
{
    return pOutX && pOutY
        && VidrLogged("CFecPort",
                      Vidr_FEC_PTZ2WindowEx(m_nFecPort, nPTZSubPort, nViewSubPort, fPTZX, fPTZY, fPressX, fPressY,
                                            fCurX, fCurY, pOutX, pOutY),
                      "Vidr_FEC_PTZ2WindowEx", m_nFecPort, nPTZSubPort);
}

bool CFecPort::GetCurrentPTZPort(float fX, float fY, int* pSubPort)
{
    // No sub port takes part, so -1 fills the log's sub-port slot.
    return pSubPort
        && VidrLogged("CFecPort", Vidr_FEC_GetCurrentPTZPort(m_nFecPort, fX, fY, pSubPort),
                      "Vidr_FEC_GetCurrentPTZPort", m_nFecPort, -1);
}

bool CFecPort::SetCurrentPTZPort(int nSubPort)
{
    return VidrLogged("CFecPort", Vidr_FEC_SetCurrentPTZPort(m_nFecPort, nSubPort), "Vidr_FEC_SetCurrentPTZPort",
                      m_nFecPort, nSubPort);
}

bool CFecPort::Capture(int nSubPort, int nFormat, const char* szPath)
{
    return szPath
        && VidrLogged("CFecPort", Vidr_FEC_Capture(m_nFecPort, nSubPort, nFormat, szPath), "Vidr_FEC_Capture",
                      m_nFecPort, nSubPort);
}

bool CFecPort::SetPTZOutLineShowMode(int nMode)
{
    // As with GetCurrentPTZPort, -1 stands in the log's sub-port slot.
    return VidrLogged("CFecPort", Vidr_FEC_SetPTZOutLineShowMode(m_nFecPort, nMode), "Vidr_FEC_SetPTZOutLineShowMode",
                      m_nFecPort, -1);
}
