/*
 * This class puts the clip dialog's play control over one playback library port, taken in the
 * constructor and freed in the destructor. Each operation forwards to a Vidr_ call on that port
 * and turns the library's zero or nonzero into a bool. A successful open, play, pause, stop or
 * close records the play state (4, 1, 2, 3, 0), and GetPlayState reports it without asking the
 * library. Several failures are logged with the library's last error. Callback registration passes
 * a static function with this object as the user pointer, and only the decode and file-index
 * callbacks do anything: they emit signals.
 */
#include "CVidarunTrel.h"

#include <QDebug>

#include <cstdio>

CVidarunTrel::CVidarunTrel() : QObject(nullptr)
{
    // Without a port every operation that needs one refuses from then on.
    if (m_lPort < 0)
        Vidr_GetPort(&m_lPort);
    m_nPlayState = 0;
}

CVidarunTrel::~CVidarunTrel()
{
    // The file is closed before its port is freed. The port is then set to -1, so the getters
    // return 0 rather than call the library.
    CloseFile();
    if (m_lPort >= 0) {
        Vidr_FreePort(m_lPort);
        m_lPort = -1;
    }
}

// The pattern must hold exactly one %d, which receives the library's last error for this port.
// Text past 255 characters is cut by snprintf.
void CVidarunTrel::LogFailure(const char* pszPattern)
{
    char szLine[256];
    std::snprintf(szLine, sizeof(szLine), pszPattern, int(Vidr_GetLastError(m_lPort)));
    qWarning("%s", szLine);
}

bool CVidarunTrel::OpenFile(char* szPath)
{
    if (!szPath || m_lPort < 0)
        return false;
    if (!Vidr_OpenFile(m_lPort, szPath))
        return false;
    m_nPlayState = 4;
    return true;
}

// There is no port check here. The state returns to 0 only when the library reports success, so a
// failed close keeps the old state.
bool CVidarunTrel::CloseFile()
{
    if (!Vidr_CloseFile(m_lPort))
        return false;
    m_nPlayState = 0;
    return true;
}

bool CVidarunTrel::Play(HWND hWnd)
{
    if (m_lPort < 0)
        return false;
    if (!Vidr_Play(m_lPort, hWnd)) {
        LogFailure("CVidarunTrel::Play() Vidr_Play dwErr=%d");
        return false;
    }
    m_nPlayState = 1;
    return true;
}

bool CVidarunTrel::ReversePlay()
{
    if (!Vidr_ReversePlay(m_lPort))
        return false;
    m_nPlayState = 1;
    return true;
}

bool CVidarunTrel::Pause()
{
    if (!Vidr_Pause(m_lPort, 1)) {
        LogFailure("CVidarunTrel::Pause() Vidr_Pause dwErr=%d");
        return false;
    }
    m_nPlayState = 2;
    return true;
}

// Both stopping playback and turning sound off must succeed before the state becomes 3.
bool CVidarunTrel::Stop()
{
    if (!Vidr_Stop(m_lPort) || !PlaySound(false, 0))
        return false;
    m_nPlayState = 3;
    return true;
}

bool CVidarunTrel::Fast()
{
    return Vidr_Fast(m_lPort) != 0;
}

bool CVidarunTrel::Slow()
{
    return Vidr_Slow(m_lPort) != 0;
}

bool CVidarunTrel::GotoStart()
{
    if (!Vidr_SetCurrentFrameNum(m_lPort, 0)) {
        LogFailure("CVidarunTrel::GotoStart() Vidr_SetCurrentFrameNum dwErr=%d");
        return false;
    }
    return true;
}

bool CVidarunTrel::GotoEnd()
{
    // The last frame's index is the total minus one: 250 frames means frame 249.
    const DWORD n = Vidr_GetFileTotalFrames(m_lPort);
    return Vidr_SetCurrentFrameNum(m_lPort, n - 1) != 0;
}

bool CVidarunTrel::OneByOne()
{
    return Vidr_OneByOne(m_lPort) != 0;
}

bool CVidarunTrel::OneByOneBack()
{
    return Vidr_OneByOneBack(m_lPort) != 0;
}

// Turning sound off only stops the shared sound. Turning it on sets the volume only after the
// shared sound has started, and keeps only nVolume's low 16 bits: 65535 stays 65535, while 65536
// becomes 0.
bool CVidarunTrel::PlaySound(bool bOn, int nVolume)
{
    if (!bOn)
        return Vidr_StopSoundShare(m_lPort) != 0;
    return Vidr_PlaySoundShare(m_lPort) && Vidr_SetVolume(m_lPort, WORD(nVolume & 0xFFFF));
}

unsigned CVidarunTrel::GetPlayedTime()
{
    // Without a port, every getter answers 0 instead of calling the library.
    return m_lPort < 0 ? 0 : unsigned(Vidr_GetPlayedTime(m_lPort));
}

unsigned CVidarunTrel::GetCurrentFrameNum()
{
    return m_lPort < 0 ? 0 : unsigned(Vidr_GetCurrentFrameNum(m_lPort));
}

unsigned CVidarunTrel::GetFileTime()
{
    return m_lPort < 0 ? 0 : unsigned(Vidr_GetFileTime(m_lPort));
}

unsigned CVidarunTrel::GetFileTotalFrames()
{
    return m_lPort < 0 ? 0 : unsigned(Vidr_GetFileTotalFrames(m_lPort));
}

bool CVidarunTrel::SetCurrentFrameNum(int nFrame)
{
    return Vidr_SetCurrentFrameNum(m_lPort, DWORD(nFrame)) != 0;
}

bool CVidarunTrel::SetTimePos(int nSeconds)
{
    // Seconds become milliseconds here, so 75 becomes 75000.
    if (!Vidr_SetPlayedTimeEx(m_lPort, DWORD(nSeconds) * 1000u)) {
        LogFailure("CVidarunTrel::SetTimePos() Vidr_SetPlayedTimeEx dwErr=%d");
        return false;
    }
    return true;
}

int CVidarunTrel::SetDisplayRegion(int nRegion, RECT rcRegion, HWND hWnd, bool bEnable)
{
    return Vidr_SetDisplayRegion(m_lPort, DWORD(nRegion), &rcRegion, hWnd, bEnable ? 1 : 0);
}

int CVidarunTrel::RefreshPlay()
{
    // The library's int is returned unchanged, and only 0 is logged as a failure.
    const int r = Vidr_RefreshPlay(m_lPort);
    if (r == 0)
        LogFailure("CVidarunTrel::RefreshPlay() Vidr_RefreshPlay dwErr=%d");
    return r;
}

int CVidarunTrel::RefreshPlayEx(int nRegion)
{
    return Vidr_RefreshPlayEx(m_lPort, DWORD(nRegion));
}

bool CVidarunTrel::GetPictureSize(int* pWidth, int* pHeight)
{
    return Vidr_GetPictureSize(m_lPort, pWidth, pHeight) != 0;
}

bool CVidarunTrel::SetDisplayCallBackEx(bool bEnable)
{
    if (m_lPort < 0)
        return false;
    // Every registration follows this pattern: enabling passes the static function and this
    // object, and disabling passes null for both.
    return Vidr_SetDisplayCallBackEx(m_lPort, bEnable ? &DisplayCallBack : nullptr, bEnable ? this : nullptr) != 0;
}

bool CVidarunTrel::RegisterDrawFun(bool bEnable)
{
    if (m_lPort < 0)
        return false;
    return Vidr_RegisterDrawFun(m_lPort, bEnable ? &DrawFunCallBack : nullptr, bEnable ? this : nullptr) != 0;
}

bool CVidarunTrel::RegisterIVSDrawFunCB(bool bEnable)
{
    if (m_lPort < 0)
        return false;
    return Vidr_RegisterIVSDrawFunCB(m_lPort, bEnable ? &IVSDrawFunCallBack : nullptr, bEnable ? this : nullptr) != 0;
}

bool CVidarunTrel::SetFileRefCallBack(bool bEnable)
{
    if (m_lPort < 0)
        return false;
    return Vidr_SetFileRefCallBack(m_lPort, bEnable ? &FileRefDoneCallBack : nullptr, bEnable ? this : nullptr) != 0;
}

bool CVidarunTrel::SetCheckWatermarkCallBack(bool bEnable)
{
    if (m_lPort < 0)
        return false;
    return Vidr_SetCheckWatermarkCallBack(m_lPort, bEnable ? &CheckWatermarkCallBack : nullptr,
                                          bEnable ? this : nullptr)
        != 0;
}

bool CVidarunTrel::SetDecCallBackExMend(bool bEnable)
{
    if (m_lPort < 0)
        return false;
    // The two middle arguments here are always null and 0.
    return Vidr_SetDecCallBackExMend(m_lPort, bEnable ? &DecCallBack : nullptr, nullptr, 0, bEnable ? this : nullptr)
        != 0;
}

bool CVidarunTrel::SetFileEndCallback(bool bEnable)
{
    if (m_lPort < 0)
        return false;
    return Vidr_SetFileEndCallback(m_lPort, bEnable ? &FileEndCallBack : nullptr, bEnable ? this : nullptr) != 0;
}

bool CVidarunTrel::SetEncTypeChangeCallBack(bool bEnable)
{
    if (m_lPort < 0)
        return false;
    return Vidr_SetEncTypeChangeCallBack(m_lPort, bEnable ? &EncTypeChangeCallBack : nullptr, bEnable ? this : nullptr)
        != 0;
}

// These six callbacks ignore their arguments. Registering them is accepted, but their calls do
// nothing.
void CVidarunTrel::DisplayCallBack(VIDR_DISPLAY_INFO*) {}
void CVidarunTrel::DrawFunCallBack(int, HDC, void*) {}
void CVidarunTrel::IVSDrawFunCallBack(int, HDC, char*, DWORD, void*) {}
void CVidarunTrel::CheckWatermarkCallBack(int, VIDR_WATERMARK_REC*, void*) {}
void CVidarunTrel::FileEndCallBack(int, void*) {}
void CVidarunTrel::EncTypeChangeCallBack(int, void*) {}

void CVidarunTrel::FileRefDoneCallBack(int, void* pUser)
{
    // pUser is the object given at registration. A null pointer is ignored.
    if (pUser)
        Q_EMIT static_cast<CVidarunTrel*>(pUser)->Sig_FileRefDone();
}

void CVidarunTrel::DecCallBack(int, char*, int, VIDR_FRAME_INFO* pFrameInfo, void* pUser, int)
{
    // Only frames that IsPictureType accepts raise the signal. Other frame types and a null frame
    // info do not.
    if (pUser && pFrameInfo && IsPictureType(pFrameInfo->nType))
        Q_EMIT static_cast<CVidarunTrel*>(pUser)->Sig_DecCallBack();
}
