// CPlayWnd transport: play, pause, stop, speed levels, steps, seeks, sound, reverse play, A-B repeat
// and the synchronous group. GUI thread.
#include "CPlayWnd.h"
#include "PlayerLog.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

#include <cstring>
#include <limits>

#include "CDlgShow.h"
#include "CPlayLogic.h"

// Starts or resumes playback for a window outside the synchronous group, and returns true once the
// library accepts play. bForce lets a window that is already playing go through the play call and
// the speed replay again. A negative m_lPort means no port is open, so nothing can play.
bool CPlayWnd::PlayNotSync(bool bForce)
{
    if ((m_nPlayState == PLAY_STATE_PLAYING && !bForce) || m_lPort < 0)
        return false;
    // A stopped stream has lost its connection; the library stream stays open and takes what the
    // new connection sends.
    if (m_nMediaType == MEDIA_SOURCE_NET_STREAM && m_lClientId < 0
        && !ConnectNetStream(m_strFilePath, m_nTransmitMode, m_nNetPort))
        return false;
    // m_bBackPlay chooses the call: reverse play is resumed with Vidr_ReversePlay, forward play
    // with Vidr_Play on the display label. BackPlay sets this flag even while stopped, so the next
    // play keeps that direction.
    if (m_bBackPlay) {
        if (!Vidr_ReversePlay(m_lPort)) {
            qCWarning(lcPlayer, "CPlayWnd::PlayNotSync() Vidr_ReversePlay Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
                      int(Vidr_GetLastError(m_lPort)));
            return false;
        }
    } else if (!Vidr_Play(m_lPort, DisplayHandle())) {
        qCWarning(lcPlayer, "CPlayWnd::PlayNotSync() Vidr_Play Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
                  int(Vidr_GetLastError(m_lPort)));
        return false;
    }

    // A paused window standing on its last frame (for example 500 frames, current frame 499) is
    // only marked playing and notified with 102. It returns before the speed replay and before the
    // refresh timer is restarted.
    if (m_nPlayState == PLAY_STATE_PAUSED && GetFileTotalFrames() == GetCurrentFrameNum() + 1) {
        m_nPlayState = PLAY_STATE_PLAYING;
        Notify(102);
        return true;
    }

    // Every play resets the library's speed, so the window's level is applied again.
    if (m_nPlaySpeed < PLAY_SPEED_NORMAL) {
        // Slow levels lie below PLAY_SPEED_NORMAL and are replayed by calling Vidr_Slow once per
        // unit of -m_nPlaySpeed, with B-frame throwing off. Fast levels call Vidr_Fast once per
        // unit of m_nPlaySpeed and ask the library to throw 2 B-frames.
        SetThrowBFrameNum(0);
        for (int i = 0; i < -m_nPlaySpeed; ++i)
            Vidr_Slow(m_lPort);
    } else if (m_nPlaySpeed > PLAY_SPEED_NORMAL) {
        SetThrowBFrameNum(2);
        for (int i = 0; i < m_nPlaySpeed; ++i)
            Vidr_Fast(m_lPort);
    }
    // The 100 ms refresh timer is restarted on every full play.
    RestartTimer(m_nRefreshTimer, 100);
    m_nPlayState = PLAY_STATE_PLAYING;
    return true;
}

// Only a playing window pauses. If Vidr_Pause fails, the failure is logged and the state still
// becomes PAUSED.
bool CPlayWnd::Pause()
{
    if (m_lPort < 0 || m_nPlayState != PLAY_STATE_PLAYING)
        return false;
    if (!Vidr_Pause(m_lPort, 1))
        qCWarning(lcPlayer, "CPlayWnd::Pause() Vidr_Pause Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
                  int(Vidr_GetLastError(m_lPort)));
    m_nPlayState = PLAY_STATE_PAUSED;
    return true;
}

// A stopped or closed window returns true without touching the library. ResetPlayParams clears
// m_bFileRefCreated, so its value is saved first and restored afterwards: the file reference
// outlives a stop. The reset runs while the state is still PLAYING or PAUSED, which its zoom step
// needs.
bool CPlayWnd::Stop()
{
    if (m_nPlayState == PLAY_STATE_CLOSED || m_nPlayState == PLAY_STATE_STOPPED)
        return true;
    const bool bFileRefCreated = m_bFileRefCreated;
    ResetPlayParams();
    if (bFileRefCreated)
        m_bFileRefCreated = true;
    // Without a port the parameters are already reset, but the state is not set to STOPPED and the
    // call returns false.
    if (m_lPort < 0)
        return false;
    // A network stream loses its timer and connection here. PlayNotSync connects again on the next
    // play when m_lClientId is negative.
    if (m_nMediaType == MEDIA_SOURCE_NET_STREAM) {
        KillTimerId(m_nNetStreamTimer);
        DisconnectNetStream();
    }
    if (!Vidr_Stop(m_lPort))
        qCWarning(lcPlayer, "Vidr_Stop() Fail deError=%d", int(Vidr_GetLastError(m_lPort)));
    update();
    // The state becomes STOPPED only after the library stop and the repaint request, whether or
    // not Vidr_Stop succeeded.
    m_nPlayState = PLAY_STATE_STOPPED;
    return true;
}

// Returns every per-play setting to its default. Stop calls it before the library stop, and repeat
// points, watermark and low-frame-rate handling are cleared with the rest.
void CPlayWnd::ResetPlayParams()
{
    m_nPlaySpeed = PLAY_SPEED_NORMAL;
    m_bFileRefCreated = false;
    m_strDecryptKey.clear();
    // Still PLAYING or PAUSED here, which zoom needs to switch off (both regions back to normal).
    SetPartZoom(false);
    {
        // Queued pictures are still written; no further frame is picked.
        QMutexLocker lock(&m_mutexConCap);
        // The flag is changed under m_mutexConCap, the lock that guards it.
        m_bConCapPic = false;
    }
    m_bBackPlay = false;
    {
        QMutexLocker lock(&m_mutexDisplayInfo);
        // The OSD text is cleared under m_mutexDisplayInfo, the same lock OpenCapPicFolderAt takes
        // to read m_strCapPicPath.
        m_strDisplayInfo.clear();
    }
    // -1 marks the sound state as unknown, so the next SetVolume always calls EnableSound.
    m_nSoundState = -1;
    m_nFrameRate = 0;
    m_nPicWidth = 0;
    m_nPicHeight = 0;
    // All three private-data overlays that RenderPrivateData accepts start switched on in the
    // mask.
    m_nRenderPrivateData = VIDR_RENDER_ANA_INTEL_DATA | VIDR_RENDER_MD | VIDR_RENDER_ADD_POS;
    m_nThrowBFrameNum = 0;
    m_nMotionFlow = MOTION_FLOW_NO;
    m_nRotateAngle = IMG_TURN_0;
    // This also stops the A-B timer if it exists.
    ClearRepeatPoints();
    SetWatermarkInfo(nullptr, 0);
    On_FileDecLowFrameRate(false);
}

// Raises the speed level by one up to PLAY_SPEED_MAX, and shows the OSD even when the level is
// already at the top. While paused only the level changes; PlayNotSync applies it to the library
// on the next play.
bool CPlayWnd::Fast()
{
    if (m_lPort < 0 || !IsPlayingOrPaused())
        return false;
    if (m_nPlaySpeed < PLAY_SPEED_MAX) {
        if (m_nPlayState == PLAY_STATE_PLAYING && !Vidr_Fast(m_lPort)) {
            qCWarning(lcPlayer, "CPlayWnd::Fast() Vidr_Fast Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
                      int(Vidr_GetLastError(m_lPort)));
            return false;
        }
        ++m_nPlaySpeed;
        // B-frame throwing is switched on once the level is above normal.
        if (m_nPlaySpeed > PLAY_SPEED_NORMAL)
            SetThrowBFrameNum(2);
    }
    ShowDisplayInfo(CPlayLogic::SpeedOsdText(m_nPlaySpeed));
    return true;
}

// Mirrors Fast downward to PLAY_SPEED_MIN. While paused the level is only stored, to be replayed
// by PlayNotSync.
bool CPlayWnd::Slow()
{
    if (m_lPort < 0 || !IsPlayingOrPaused())
        return false;
    if (m_nPlaySpeed > PLAY_SPEED_MIN) {
        if (m_nPlayState == PLAY_STATE_PLAYING && !Vidr_Slow(m_lPort)) {
            qCWarning(lcPlayer, "CPlayWnd::Slow() Vidr_Slow Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
                      int(Vidr_GetLastError(m_lPort)));
            return false;
        }
        --m_nPlaySpeed;
        // Throwing is switched off once the level drops below 1.
        if (m_nPlaySpeed < 1)
            SetThrowBFrameNum(0);
    }
    ShowDisplayInfo(CPlayLogic::SpeedOsdText(m_nPlaySpeed));
    return true;
}

// m_nThrowBFrameNum changes only when the library accepts the value, so it keeps the last value
// that was applied.
bool CPlayWnd::SetThrowBFrameNum(int nNum)
{
    if (m_lPort < 0)
        return false;
    if (!Vidr_ThrowBFrameNum(m_lPort, DWORD(nNum))) {
        qCWarning(lcPlayer, "Vidr_ThrowBFrameNum dwErr=%d", int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    m_nThrowBFrameNum = nNum;
    return true;
}

// Not allowed in the synchronous group. A successful step leaves the window PAUSED, so a later
// PlayNotSync takes the full path and replays the speed.
bool CPlayWnd::FrameForward()
{
    if (m_lPort < 0 || m_bSyncGroup)
        return false;
    if (!Vidr_OneByOne(m_lPort)) {
        qCWarning(lcPlayer, "CPlayWnd::FrameForward() Vidr_OneByOne() Fail GetLastError()=%d",
                  int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    m_nPlayState = PLAY_STATE_PAUSED;
    return true;
}

bool CPlayWnd::FrameBackward()
{
    if (m_lPort < 0 || m_bSyncGroup)
        return false;
    if (!Vidr_OneByOneBack(m_lPort)) {
        qCWarning(lcPlayer, "CPlayWnd::FrameBackward() Vidr_OneByOneBack() Fail GetLastError()=%d",
                  int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    m_nPlayState = PLAY_STATE_PAUSED;
    return true;
}

bool CPlayWnd::GoToStart()
{
    if (m_lPort < 0)
        return false;
    if (!Vidr_SetCurrentFrameNum(m_lPort, 0)) {
        qCWarning(lcPlayer, "CPlayWnd::GoToStart() Vidr_SetCurrentFrameNum Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
                  int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    return true;
}

// The last frame index is total minus one: 500 frames go to frame 499.
bool CPlayWnd::GoToEnd()
{
    if (m_lPort < 0)
        return false;
    const unsigned int nTotalFrames = GetFileTotalFrames();
    // Without a frame count (not playing, or a stream) there is no last frame to go to.
    if (nTotalFrames == 0) {
        qCWarning(lcPlayer) << "CPlayWnd::GoToEnd() Vidr_SetCurrentFrameNum Fail lTotalFrames=" << nTotalFrames
                            << " dwError=" << int(VIDR_ERR_ORDER);
        return false;
    }
    if (!Vidr_SetCurrentFrameNum(m_lPort, nTotalFrames - 1)) {
        qCWarning(lcPlayer) << "CPlayWnd::GoToEnd() Vidr_SetCurrentFrameNum Fail lTotalFrames=" << nTotalFrames
                            << " dwError=" << int(Vidr_GetLastError(m_lPort));
        return false;
    }
    return true;
}

bool CPlayWnd::SetFramePos(int nFrame)
{
    if (m_lPort < 0)
        return false;
    if (!Vidr_SetCurrentFrameNum(m_lPort, DWORD(nFrame))) {
        qCWarning(lcPlayer, "CPlayWnd::SetFramePos() Vidr_SetCurrentFrameNum Fail dwErr=%d",
                  int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    return true;
}

bool CPlayWnd::SetTimePos(int nSeconds)
{
    if (m_lPort < 0)
        return false;
    // Seconds are turned into milliseconds, so 90 becomes 90000.
    if (!Vidr_SetPlayedTimeEx(m_lPort, DWORD(nSeconds) * 1000)) {
        qCWarning(lcPlayer, "CPlayWnd::SetTimePos() Fail dwErr=%d", int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    return true;
}

bool CPlayWnd::SetTimePosFrom(qint64 nMs)
{
    // The range check keeps the millisecond value within DWORD, so the cast below cannot wrap: -1
    // and anything above the DWORD maximum are rejected.
    if (m_lPort < 0 || nMs < 0 || nMs > qint64(std::numeric_limits<DWORD>::max()))
        return false;
    if (!Vidr_SetPlayedTimeFrom(m_lPort, DWORD(nMs))) {
        qCWarning(lcPlayer, "CPlayWnd::SetTimePosFrom() Vidr_SetPlayedTimeFrom Fail dwErr=%d",
                  int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    return true;
}

// m_nSoundState becomes 1 or 0 only when the library call succeeds, and stays unchanged on
// failure.
bool CPlayWnd::EnableSound(bool bEnable)
{
    if (m_lPort < 0)
        return false;
    if (bEnable) {
        if (!Vidr_PlaySoundShare(m_lPort))
            return false;
        m_nSoundState = 1;
    } else {
        if (!Vidr_StopSoundShare(m_lPort))
            return false;
        m_nSoundState = 0;
    }
    return true;
}

bool CPlayWnd::SetVolume(bool bSound, int nVolume, bool bShowOsd)
{
    if (m_lPort < 0)
        return false;
    // The volume is clamped before the state check, but nothing is applied unless the window is
    // playing or paused.
    nVolume = CPlayLogic::ClampVolume(nVolume);
    if (!IsPlayingOrPaused())
        return false;
    // EnableSound runs only when the requested sound state differs from the stored one, or the
    // stored one is unknown (-1). Its result is not checked.
    if ((bSound ? 1 : 0) != m_nSoundState || m_nSoundState == -1)
        EnableSound(bSound);
    if (bSound) {
        if (!Vidr_SetVolume(m_lPort, CPlayLogic::VolumeToLibrary(nVolume))) {
            qCWarning(lcPlayer, "CPlayWnd::SetVolume() Vidr_SetVolume Fail dwErr=%d", int(Vidr_GetLastError(m_lPort)));
            return false;
        }
        // After setting the library volume, the wave is amplified by a factor derived from the
        // same clamped volume.
        Vidr_AdjustWaveAudio(m_lPort, CPlayLogic::WaveAmplification(nVolume));
    }
    if (bShowOsd)
        ShowDisplayInfo(
            CPlayLogic::VolumeOsdText(nVolume, m_pDlgShow ? m_pDlgShow->GetVolumeUpHotKeyText() : QString()));
    return true;
}

// Needs an open file reference and no synchronous group. A playing or paused window is restarted
// in the chosen direction, and a paused one is paused again afterwards. A stopped window only
// records the direction for PlayNotSync.
bool CPlayWnd::BackPlay(bool bBack)
{
    if (m_lPort < 0 || m_bSyncGroup || !m_bFileRefCreated)
        return false;
    if (m_nPlayState == PLAY_STATE_PAUSED || m_nPlayState == PLAY_STATE_PLAYING) {
        if (bBack) {
            if (!Vidr_ReversePlay(m_lPort)) {
                qCWarning(lcPlayer, "CPlayWnd::BackPlay() Vidr_ReversePlay Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
                          int(Vidr_GetLastError(m_lPort)));
                return false;
            }
        } else if (!Vidr_Play(m_lPort, DisplayHandle())) {
            qCWarning(lcPlayer, "CPlayWnd::BackPlay() Vidr_Play Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
                      int(Vidr_GetLastError(m_lPort)));
            return false;
        }
        if (m_nPlayState == PLAY_STATE_PAUSED && !Vidr_Pause(m_lPort, 1))
            qCWarning(lcPlayer, "CPlayWnd::BackPlay() Vidr_Pause Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
                      int(Vidr_GetLastError(m_lPort)));
    }
    // A direction change plays from normal speed, so the level is reset to normal and B-frame
    // throwing is switched off to match.
    SetThrowBFrameNum(0);
    m_bBackPlay = bBack;
    m_nPlaySpeed = PLAY_SPEED_NORMAL;
    return true;
}

bool CPlayWnd::SetRepeatPointA(unsigned int nFrame)
{
    // A must be below the total frame count, so a source without a frame count (total 0) accepts
    // no A point.
    if (m_lPort < 0 || nFrame >= GetFileTotalFrames() || IsGridSyncPlay() || !IsPlayingOrPaused())
        return false;
    m_nRepeatPointA = nFrame;
    m_bRepeatPointA = true;
    return true;
}

bool CPlayWnd::SetRepeatPointB(unsigned int nFrame)
{
    // B may lie from 1 up to the total frame count.
    if (m_lPort < 0 || nFrame == 0 || nFrame > GetFileTotalFrames() || IsGridSyncPlay() || !IsPlayingOrPaused())
        return false;
    // The timer is created once, with this window as parent. If connecting it fails, it is deleted
    // again so the next call retries.
    if (!m_pRepeatABTimer) {
        m_pRepeatABTimer = new (std::nothrow) QTimer(this);
        if (!m_pRepeatABTimer)
            return false;
        if (!connect(m_pRepeatABTimer, &QTimer::timeout, this, &CPlayWnd::On_RepeatABTimer)) {
            delete m_pRepeatABTimer;
            m_pRepeatABTimer = nullptr;
            return false;
        }
    }
    m_nRepeatPointB = nFrame;
    m_bRepeatPointB = true;
    // A missing A, or an A not below B, becomes 0: with A=300 and B=200, A is set to 0.
    if (!m_bRepeatPointA || m_nRepeatPointA >= m_nRepeatPointB) {
        m_nRepeatPointA = 0;
        m_bRepeatPointA = true;
    }
    // The A-B loop is checked every 500 ms.
    m_pRepeatABTimer->start(500);
    return true;
}

// Reports the point together with its set flag, so an unset A reads as false with frame 0.
bool CPlayWnd::GetRepeatPointA(bool* pbSet, unsigned int* pnFrame)
{
    if (!pbSet || !pnFrame)
        return false;
    *pbSet = m_bRepeatPointA;
    *pnFrame = m_nRepeatPointA;
    return true;
}

bool CPlayWnd::GetRepeatPointB(bool* pbSet, unsigned int* pnFrame)
{
    if (!pbSet || !pnFrame)
        return false;
    *pbSet = m_bRepeatPointB;
    *pnFrame = m_nRepeatPointB;
    return true;
}

bool CPlayWnd::ClearRepeatPoints()
{
    m_bRepeatPointA = false;
    m_nRepeatPointA = 0;
    m_bRepeatPointB = false;
    m_nRepeatPointB = 0;
    if (m_pRepeatABTimer)
        m_pRepeatABTimer->stop();
    return true;
}

void CPlayWnd::On_RepeatABTimer()
{
    // The check runs only when both points are set, outside grid sync play, and while playing or
    // paused.
    if (!m_bRepeatPointA || !m_bRepeatPointB || IsGridSyncPlay() || !IsPlayingOrPaused())
        return;
    unsigned int nTarget = 0;
    // CPlayLogic::RepeatABJump decides from the direction and the current frame whether to jump,
    // and to which frame. The window seeks only when it returns true.
    if (CPlayLogic::RepeatABJump(m_bBackPlay, m_nRepeatPointA, m_nRepeatPointB, GetCurrentFrameNum(),
                                 GetFileTotalFrames(), &nTarget))
        SetFramePos(int(nTarget));
}

bool CPlayWnd::SetSyncGroup(bool bJoin)
{
    if (m_lPort < 0)
        return false;
    // 0 joins the group and -1 leaves it. m_bSyncGroup changes only on success, and it blocks
    // frame steps and reverse play.
    if (!Vidr_SetSycGroup(m_lPort, bJoin ? 0 : -1)) {
        if (bJoin)
            qCWarning(lcPlayer, "CPlayWnd::SetSyncGroup() Vidr_SetSycGroup(m_lPort, 0) Fail GetLastError()=%d",
                      int(Vidr_GetLastError(m_lPort)));
        else
            qCWarning(lcPlayer, "CPlayWnd::SetSyncGroup() Vidr_SetSycGroup(m_lPort, -1) Fail GetLastError()=%d",
                      int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    m_bSyncGroup = bJoin;
    return true;
}

// Region 0 is the main label and region 1 the zoom overview. Refreshing is done only while a
// picture is shown.
void CPlayWnd::RefreshPlayEx(int nRegion)
{
    if (m_lPort < 0 || !IsPlayingOrPaused())
        return;
    Vidr_RefreshPlayEx(m_lPort, DWORD(nRegion));
}
