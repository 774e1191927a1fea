/*
 * Plays one file on a library port of its own and forwards fisheye calls to a CFecPort made on
 * demand. OpenFile takes the port on first use and reuses it for later files. ReleasePlayResource,
 * which the destructor also runs, turns correction off and then stops, closes and frees the port.
 * Every FEC_ method except FEC_Enable returns false until FEC_Enable has made the CFecPort.
 * CapOnePic keeps one capture buffer between calls.
 */
#include "CFileVidarun.h"
#include "OrbiscopeLog.h"
#include "VidrLog.h"

#include <QDebug>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

int noValueToZero(DWORD nValue)
{
    // DWORD -1 has all bits set: 0xFFFFFFFF becomes 0, while 250 stays 250.
    return nValue == static_cast<DWORD>(-1) ? 0 : static_cast<int>(nValue);
}

} // namespace

CFileVidarun::~CFileVidarun()
{
    ReleasePlayResource();
}

// Registered so the library has an index callback; it does nothing.
void CFileVidarun::FileIndexCB(int, void*) {}

void CFileVidarun::FileEndCB(int nPort, void*)
{
    qCDebug(lcOrbiscope) << "CFileVidarun: end of file on port" << nPort << ", playing on from the start";
    // Rewinding to the start makes playback loop.
    VidrLogged("CFileVidarun", Vidr_SetPlayPos(nPort, 0.0f), "Vidr_SetPlayPos", nPort);
}

bool CFileVidarun::OpenFile(const QString& strPath, bool bEncrypted, const char* szKey)
{
    // A port is taken only when none is held; later opens reuse it.
    if (m_nPort < 0) {
        int nPort = -1;
        if (!Vidr_GetPort(&nPort)) {
            qCWarning(lcOrbiscope) << "CFileVidarun: Vidr_GetPort failed, error" << Vidr_GetLastError(-1);
            return false;
        }
        m_nPort = nPort;
    }
    // Both callbacks are set before the file opens, so an end reached during the first play
    // already loops.
    if (!VidrLogged("CFileVidarun", Vidr_SetFileRefCallBack(m_nPort, FileIndexCB, this), "Vidr_SetFileRefCallBack",
                    m_nPort)
        || !VidrLogged("CFileVidarun", Vidr_SetFileEndCallback(m_nPort, FileEndCB, this), "Vidr_SetFileEndCallback",
                       m_nPort))
        return false;
    // File names are bytes: the local 8-bit encoding, not Latin-1.
    if (!VidrLogged("CFileVidarun", Vidr_OpenFile(m_nPort, QFile::encodeName(strPath).constData()), "Vidr_OpenFile",
                    m_nPort))
        return false;
    if (bEncrypted) {
        // The library reads 16 bytes: a shorter key text is padded here, never read past its end.
        char key[16] = {};
        if (szKey)
            std::memcpy(key, szKey, strnlen(szKey, sizeof key));
        Vidr_SetSecretKey(m_nPort, 1, key, 128);
    }
    qCDebug(lcOrbiscope) << "CFileVidarun: port" << m_nPort << "opened" << strPath;
    return true;
}

bool CFileVidarun::Play(HWND hWnd)
{
    return VidrLogged("CFileVidarun", Vidr_Play(m_nPort, hWnd), "Vidr_Play", m_nPort);
}

bool CFileVidarun::Pause(int nPause)
{
    return VidrLogged("CFileVidarun", Vidr_Pause(m_nPort, static_cast<DWORD>(nPause)), "Vidr_Pause", m_nPort);
}

bool CFileVidarun::Stop()
{
    if (!m_pFecPort)
        return false;
    return VidrLogged("CFileVidarun", Vidr_Stop(m_nPort), "Vidr_Stop", m_nPort);
}

bool CFileVidarun::OneByOne()
{
    return VidrLogged("CFileVidarun", Vidr_OneByOne(m_nPort), "Vidr_OneByOne", m_nPort);
}

bool CFileVidarun::OneByOneBack()
{
    return VidrLogged("CFileVidarun", Vidr_OneByOneBack(m_nPort), "Vidr_OneByOneBack", m_nPort);
}

bool CFileVidarun::Fast()
{
    return VidrLogged("CFileVidarun", Vidr_Fast(m_nPort), "Vidr_Fast", m_nPort);
}

bool CFileVidarun::Slow()
{
    return VidrLogged("CFileVidarun", Vidr_Slow(m_nPort), "Vidr_Slow", m_nPort);
}

bool CFileVidarun::RefreshPlayEx()
{
    return VidrLogged("CFileVidarun", Vidr_RefreshPlayEx(m_nPort, 0), "Vidr_RefreshPlayEx", m_nPort);
}

bool CFileVidarun::PlaySound()
{
    return VidrLogged("CFileVidarun", Vidr_PlaySound(m_nPort), "Vidr_PlaySound", m_nPort);
}

bool CFileVidarun::StopSound()
{
    // Vidr_StopSound takes no port; m_nPort is passed only for the log.
    return VidrLogged("CFileVidarun", Vidr_StopSound(), "Vidr_StopSound", m_nPort);
}

bool CFileVidarun::SetVolume(unsigned short nVolume)
{
    return VidrLogged("CFileVidarun", Vidr_SetVolume(m_nPort, nVolume), "Vidr_SetVolume", m_nPort);
}

bool CFileVidarun::SetPlayedTimeEx(unsigned nMilliseconds)
{
    return VidrLogged("CFileVidarun", Vidr_SetPlayedTimeEx(m_nPort, nMilliseconds), "Vidr_SetPlayedTimeEx", m_nPort);
}

int CFileVidarun::GetFileTime()
{
    const DWORD n = Vidr_GetFileTime(m_nPort);
    // The library answers in seconds, converted here to milliseconds: 90 becomes 90000. The
    // no-value answer becomes 0.
    return n == static_cast<DWORD>(-1) ? 0 : static_cast<int>(n) * 1000;
}

int CFileVidarun::GetPlayedTimeEx()
{
    return noValueToZero(Vidr_GetPlayedTimeEx(m_nPort));
}

bool CFileVidarun::RegisterDrawFun(VIDR_DrawFun pfnDraw, void* pUser)
{
    return VidrLogged("CFileVidarun", Vidr_RegisterDrawFun(m_nPort, pfnDraw, pUser), "Vidr_RegisterDrawFun", m_nPort);
}

bool CFileVidarun::FEC_Enable()
{
    if (!m_pFecPort) {
        // With nothrow, a failed allocation returns false instead of throwing.
        m_pFecPort.reset(new (std::nothrow) CFecPort);
        if (!m_pFecPort)
            return false;
    }
    // CFecPort::Enable returns true at once when correction is already on.
    return m_pFecPort->Enable(m_nPort);
}

bool CFileVidarun::FEC_Disable()
{
    return m_pFecPort && m_pFecPort->Disable();
}

bool CFileVidarun::FEC_GetPort(int* pSubPort, int nPlaceType, int nCorrectType)
{
    return m_pFecPort && pSubPort && m_pFecPort->GetPort(pSubPort, nPlaceType, nCorrectType);
}

bool CFileVidarun::FEC_DelPort(int nSubPort)
{
    return m_pFecPort && m_pFecPort->DelPort(nSubPort);
}

bool CFileVidarun::FEC_SetParam(int nSubPort, FEC_PARAM* pParam)
{
    return m_pFecPort && pParam && m_pFecPort->UpdateFECParam(nSubPort, pParam);
}

bool CFileVidarun::FEC_GetParam(int nSubPort, FEC_PARAM* pParam)
{
    return m_pFecPort && pParam && m_pFecPort->GetParam(nSubPort, pParam);
}

bool CFileVidarun::FEC_SetWnd(int nSubPort, HWND hWnd)
{
    return m_pFecPort && m_pFecPort->SetWnd(nSubPort, hWnd);
}

bool CFileVidarun::FEC_SetCallBack(int nSubPort, VIDR_FECDrawFun pfnDraw, void* pUser)
{
    return m_pFecPort && m_pFecPort->SetCallBack(nSubPort, pfnDraw, pUser);
}

bool CFileVidarun::FEC_Scan(int nSubPort, float fSpeed, float* pPan, float* pTilt, int nPlaceType)
{
    return m_pFecPort && pPan && pTilt && m_pFecPort->Scan(nSubPort, fSpeed, pPan, pTilt, nPlaceType);
}

bool CFileVidarun::FEC_PTZ2WindowEx(int nPTZSubPort, int nViewSubPort, float fPTZX, float fPTZY, float fPressX,
                                    float fPressY, float fCurX, float fCurY, float* pOutX, float* pOutY)
{
    return m_pFecPort && pOutX && pOutY
        && m_pFecPort->PTZ2WindowEx(nPTZSubPort, nViewSubPort, fPTZX, fPTZY, fPressX, fPressY, fCurX, fCurY, pOutX,
                                    pOutY);
}

bool CFileVidarun::FEC_GetCurrentPTZPort(float fX, float fY, int* pSubPort)
{
    return m_pFecPort && pSubPort && m_pFecPort->GetCurrentPTZPort(fX, fY, pSubPort);
}

bool CFileVidarun::FEC_SetCurrentPTZPort(int nSubPort)
{
    return m_pFecPort && m_pFecPort->SetCurrentPTZPort(nSubPort);
}

bool CFileVidarun::FEC_Capture(int nSubPort, int nFormat, const char* szPath)
{
    return m_pFecPort && szPath && m_pFecPort->Capture(nSubPort, nFormat, szPath);
}

bool CFileVidarun::FEC_SetPTZOutLineShowMode(int nMode)
{
    return m_pFecPort && m_pFecPort->SetPTZOutLineShowMode(nMode);
}

bool CFileVidarun::CapOnePic(int nBmp, const char* szPath)
{
    int nWidth = 0, nHeight = 0;
    if (!szPath
        || !VidrLogged("CFileVidarun", Vidr_GetPictureSize(m_nPort, &nWidth, &nHeight), "Vidr_GetPictureSize", m_nPort))
        return false;
    // Allows 10 bytes per pixel: a 1920 x 1080 picture needs 20,736,000 bytes.
    const unsigned nNeeded = static_cast<unsigned>(nWidth) * static_cast<unsigned>(nHeight) * 10u;
    // A buffer that is big enough is kept and a smaller one is replaced, so the buffer only grows.
    if (m_pCapBuf && m_nCapBufSize < nNeeded) {
        m_pCapBuf.reset();
        m_nCapBufSize = 0;
    }
    if (!m_pCapBuf) {
        m_pCapBuf.reset(new (std::nothrow) unsigned char[nNeeded]);
        if (!m_pCapBuf)
            return false;
        m_nCapBufSize = nNeeded;
    }
    DWORD nLen = 0;
    // A nonzero nBmp picks BMP; nLen receives the picture's byte count.
    const BOOL bGot = nBmp ? Vidr_GetBMP(m_nPort, m_pCapBuf.get(), m_nCapBufSize, &nLen)
                           : Vidr_GetJPEG(m_nPort, m_pCapBuf.get(), nNeeded, &nLen);
    if (!bGot) {
        qCWarning(lcOrbiscope) << (nBmp ? "Vidr_GetBMP" : "Vidr_GetJPEG") << "Failed" << Vidr_GetLastError(m_nPort);
        return false;
    }
    // "wb+" creates the file or empties an existing one.
    FILE* pFile = std::fopen(szPath, "wb+");
    if (!pFile)
        return false;
    std::fseek(pFile, 0, SEEK_SET);
    const size_t nWritten = std::fwrite(m_pCapBuf.get(), 1, nLen, pFile);
    std::fclose(pFile);
    // A short write returns false and leaves the file partly written.
    if (nWritten < nLen) {
        qCWarning(lcOrbiscope) << "CapOnePic fail";
        return false;
    }
    return true;
}

bool CFileVidarun::GetPictureSize(int* pWidth, int* pHeight)
{
    return VidrLogged("CFileVidarun", Vidr_GetPictureSize(m_nPort, pWidth, pHeight), "Vidr_GetPictureSize", m_nPort);
}

int CFileVidarun::GetCurrentFrameNum()
{
    return noValueToZero(Vidr_GetCurrentFrameNum(m_nPort));
}

int CFileVidarun::GetFileTotalFrames()
{
    return noValueToZero(Vidr_GetFileTotalFrames(m_nPort));
}

bool CFileVidarun::RenderPrivateData(int nFlags)
{
    // Each bit of nFlags switches one layer: 1 for intel data, 2 for MD and 4 for ADD_POS. For
    // example, nFlags 5 turns on the first and third and turns MD off.
    Vidr_RenderPrivateData(m_nPort, VIDR_RENDER_ANA_INTEL_DATA, (nFlags & 1) ? 1 : 0);
    Vidr_RenderPrivateData(m_nPort, VIDR_RENDER_MD, (nFlags & 2) ? 1 : 0);
    Vidr_RenderPrivateData(m_nPort, VIDR_RENDER_ADD_POS, (nFlags & 4) ? 1 : 0);
    return true;
}

void CFileVidarun::ReleasePlayResource()
{
    if (m_nPort >= 0) {
        qCDebug(lcOrbiscope) << "CFileVidarun: releasing port" << m_nPort;
        // Correction is turned off before the port is stopped, closed and freed.
        if (m_pFecPort) {
            if (m_pFecPort->Port() != -1)
                m_pFecPort->Disable();
            m_pFecPort.reset();
        }
        VidrLogged("CFileVidarun", Vidr_StopSound(), "Vidr_StopSound", m_nPort);
        VidrLogged("CFileVidarun", Vidr_Stop(m_nPort), "Vidr_Stop", m_nPort);
        VidrLogged("CFileVidarun", Vidr_CloseFile(m_nPort), "Vidr_CloseFile", m_nPort);
        VidrLogged("CFileVidarun", Vidr_FreePort(m_nPort), "Vidr_FreePort", m_nPort);
        m_nPort = -1;
        qCDebug(lcOrbiscope) << "CFileVidarun: released";
    }
    // Runs whether or not a port was held, so repeated calls leave no buffer or CFecPort behind.
    m_pFecPort.reset();
    m_pCapBuf.reset();
    m_nCapBufSize = 0;
}
