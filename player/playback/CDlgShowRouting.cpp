// CDlgShow command routing: each command goes to the selected window, a window by index (0..15,
// hidden windows included), or in synchronous play to every window whose state fits. A missing
// target gives the command's no-window value and changes nothing.
#include "CDlgShow.h"
#include "PlayerLog.h"

#include <QDebug>
#include <QDir>

#include "CPlayLogic.h"
#include "CPlayWnd.h"

namespace {

// Whether nState equals any of the listed states; the routing uses it to pick which windows a
// command applies to, and an empty list gives false.
bool IsOneOf(int nState, std::initializer_list<int> states)
{
    for (int s : states)
        if (s == nState)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Playback commands

bool CDlgShow::OpenAndPlay(int nWndIndex, OpenInfo* pOpenInfo)
{
    // Opening a single window is refused during synchronous play; a failed open skips the play
    // call and returns false.
    if (m_bSyncPlay || !pOpenInfo)
        return false;
    CPlayWnd* pWnd = WndAt(nWndIndex);
    if (!pWnd)
        return false;
    if (!pWnd->OpenMedia(pOpenInfo))
        return false;
    return pWnd->PlayNotSync(false);
}

bool CDlgShow::Play()
{
    // In synchronous play each window still active in the group and opened, paused or stopped is
    // started; windows marked inactive after their file end are left as they are.
    if (m_bSyncPlay) {
        for (int i = 0; i < MAX_PLAY_WND; ++i) {
            CPlayWnd* pWnd = m_pPlayWnd[i];
            if (pWnd && m_bSyncWndActive[i]
                && IsOneOf(pWnd->GetPlayState(), {PLAY_STATE_OPENED, PLAY_STATE_PAUSED, PLAY_STATE_STOPPED}))
                pWnd->PlayNotSync(false);
        }
    } else if (SelWnd()) {
        // Outside synchronous play the selected window goes through PlayByWndIndex, which checks
        // its state; either way Play returns true and refreshes the controls.
        PlayByWndIndex(m_nSelWndIndex);
    }
    emit Sig_UpdateCtrlStatus();
    return true;
}

bool CDlgShow::PlayByWndIndex(int nWndIndex)
{
    if (m_bSyncPlay)
        return false;
    CPlayWnd* pWnd = WndAt(nWndIndex);
    if (!pWnd)
        return false;
    // Any other state, playing or closed for instance, gives false without calling the window.
    if (!IsOneOf(pWnd->GetPlayState(), {PLAY_STATE_OPENED, PLAY_STATE_PAUSED, PLAY_STATE_STOPPED}))
        return false;
    return pWnd->PlayNotSync(false);
}

bool CDlgShow::Pause()
{
    bool bResult = false;
    if (m_bSyncPlay) {
        // In synchronous play only windows that are playing are paused, and the result is true
        // whatever each window returns; outside it the selected window's own result is returned.
        for (CPlayWnd* pWnd : m_pPlayWnd) {
            if (pWnd && pWnd->GetPlayState() == PLAY_STATE_PLAYING)
                pWnd->Pause();
        }
        bResult = true;
    } else {
        CPlayWnd* pWnd = SelWnd();
        if (!pWnd)
            return false;
        bResult = pWnd->Pause();
    }
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

bool CDlgShow::PlayOrPause()
{
    if (!m_bSyncPlay && !SelWnd())
        return false;
    // In synchronous play this is the group's combined state, so the toggle acts on all windows;
    // an opened or closed state gives false and starts nothing.
    const int nState = GetPlayState();
    if (nState == PLAY_STATE_PAUSED || nState == PLAY_STATE_STOPPED)
        return Play();
    if (nState == PLAY_STATE_PLAYING)
        return Pause();
    return false;
}

bool CDlgShow::SwitchGlobalPause()
{
    // The first call pauses every playing window and records which ones it paused; the next call
    // resumes only those, so windows that were already paused stay paused.
    m_bGlobalPaused = !m_bGlobalPaused;
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        CPlayWnd* pWnd = m_pPlayWnd[i];
        if (m_bGlobalPaused) {
            if (pWnd && pWnd->GetPlayState() == PLAY_STATE_PLAYING) {
                m_bPausedByGlobal[i] = true;
                pWnd->Pause();
            }
        } else if (m_bPausedByGlobal[i]) {
            if (pWnd)
                pWnd->PlayNotSync(false);
            m_bPausedByGlobal[i] = false;
        }
    }
    emit Sig_UpdateCtrlStatus();
    return true;
}

bool CDlgShow::SyncStop()
{
    // In synchronous play every window that is neither closed nor stopped is stopped, active in
    // the group or not; the debug lines record which windows were skipped.
    if (m_bSyncPlay) {
        for (CPlayWnd* pWnd : m_pPlayWnd) {
            if (!pWnd) {
                qCDebug(lcPlayer, "CDlgShow::SyncStop() return 1");
                continue;
            }
            const int nState = pWnd->GetPlayState();
            if (nState == PLAY_STATE_CLOSED || nState == PLAY_STATE_STOPPED) {
                qCDebug(lcPlayer, "CDlgShow::SyncStop() return 3");
                continue;
            }
            pWnd->Stop();
        }
    } else if (SelWnd()) {
        StopByWndIndex(m_nSelWndIndex);
    }
    emit Sig_UpdateCtrlStatus();
    return true;
}

bool CDlgShow::StopByWndIndex(int nWndIndex)
{
    // A per-window stop is refused during synchronous play; SyncStop only calls this outside it.
    if (m_bSyncPlay)
        return false;
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd ? pWnd->Stop() : false;
}

bool CDlgShow::FrameForward()
{
    // Frame stepping acts only outside synchronous play, on the selected window, and refreshes the
    // controls after the step.
    if (m_bSyncPlay || !SelWnd())
        return false;
    const bool bResult = SelWnd()->FrameForward();
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

bool CDlgShow::FrameBackward()
{
    if (m_bSyncPlay || !SelWnd())
        return false;
    const bool bResult = SelWnd()->FrameBackward();
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

bool CDlgShow::Fast()
{
    // In synchronous play every playing or paused window gets the step and the result stays true;
    // outside it, a selected window in another state gives true with nothing done.
    bool bResult = true;
    if (m_bSyncPlay) {
        for (CPlayWnd* pWnd : m_pPlayWnd)
            if (pWnd && IsOneOf(pWnd->GetPlayState(), {PLAY_STATE_PLAYING, PLAY_STATE_PAUSED}))
                pWnd->Fast();
    } else {
        CPlayWnd* pWnd = SelWnd();
        if (!pWnd)
            return false;
        if (IsOneOf(pWnd->GetPlayState(), {PLAY_STATE_PLAYING, PLAY_STATE_PAUSED}))
            bResult = pWnd->Fast();
    }
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

bool CDlgShow::Slow()
{
    // Same routing as Fast: group-wide in synchronous play, otherwise the selected window, and
    // only when playing or paused.
    bool bResult = true;
    if (m_bSyncPlay) {
        for (CPlayWnd* pWnd : m_pPlayWnd)
            if (pWnd && IsOneOf(pWnd->GetPlayState(), {PLAY_STATE_PLAYING, PLAY_STATE_PAUSED}))
                pWnd->Slow();
    } else {
        CPlayWnd* pWnd = SelWnd();
        if (!pWnd)
            return false;
        if (IsOneOf(pWnd->GetPlayState(), {PLAY_STATE_PLAYING, PLAY_STATE_PAUSED}))
            bResult = pWnd->Slow();
    }
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

int CDlgShow::GetPlaySpeed()
{
    // The group has no speed of its own: the first playing or paused window in index order
    // answers, and PLAY_SPEED_NORMAL is returned when none does.
    if (m_bSyncPlay) {
        for (CPlayWnd* pWnd : m_pPlayWnd)
            if (pWnd && IsOneOf(pWnd->GetPlayState(), {PLAY_STATE_PLAYING, PLAY_STATE_PAUSED}))
                return pWnd->GetPlaySpeed();
        return PLAY_SPEED_NORMAL;
    }
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->GetPlaySpeed() : PLAY_SPEED_NORMAL;
}

bool CDlgShow::SeekSelWnd(const std::function<bool(CPlayWnd*)>& fnSeek)
{
    // Shared by the three seek commands: it refuses synchronous play and a missing selection,
    // calls fnSeek on the selected window, and refreshes the controls whatever the seek returns.
    if (m_bSyncPlay || !SelWnd())
        return false;
    const bool bResult = fnSeek(SelWnd());
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

bool CDlgShow::SetFramePos(int nFrame)
{
    return SeekSelWnd([nFrame](CPlayWnd* pWnd) { return pWnd->SetFramePos(nFrame); });
}

bool CDlgShow::SetTimePos(int nSeconds)
{
    return SeekSelWnd([nSeconds](CPlayWnd* pWnd) { return pWnd->SetTimePos(nSeconds); });
}

bool CDlgShow::SetTimePosFrom(qint64 nMs)
{
    return SeekSelWnd([nMs](CPlayWnd* pWnd) { return pWnd->SetTimePosFrom(nMs); });
}

bool CDlgShow::SetTimePosByWndIndex(int nWndIndex, int nSeconds)
{
    // Unlike the selected-window seeks, this one emits no Sig_UpdateCtrlStatus.
    if (m_bSyncPlay)
        return false;
    CPlayWnd* pWnd = WndAt(nWndIndex);
    if (!pWnd)
        return false;
    // The caller is told whether the seek happened (the window's own result).
    return pWnd->SetTimePos(nSeconds);
}

bool CDlgShow::GoToStart()
{
    CPlayWnd* pWnd = SelWnd();
    if (!pWnd)
        return false;
    // In synchronous play nothing is sent to the window: the call returns true and only the
    // controls are refreshed.
    const bool bResult = m_bSyncPlay ? true : pWnd->GoToStart();
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

bool CDlgShow::GoToEnd()
{
    CPlayWnd* pWnd = SelWnd();
    if (!pWnd)
        return false;
    // Same as GoToStart: the window is only asked outside synchronous play.
    const bool bResult = m_bSyncPlay ? true : pWnd->GoToEnd();
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

bool CDlgShow::BackPlay(bool bBack)
{
    if (m_bSyncPlay || !SelWnd())
        return false;
    const bool bResult = SelWnd()->BackPlay(bBack);
    emit Sig_UpdateCtrlStatus();
    return bResult;
}

bool CDlgShow::IsBackPlay()
{
    CPlayWnd* pWnd = SelWnd();
    // Reads the selected window's own flag, in synchronous play too.
    return pWnd ? pWnd->IsBackPlay() : false;
}

bool CDlgShow::SetVolume(int nWndIndex, bool bSound, int nVolume, bool bShowOsd)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd ? pWnd->SetVolume(bSound, nVolume, bShowOsd) : false;
}

bool CDlgShow::CloseByFilePath(QString strFilePath)
{
    // The path is matched both as given and with native separators; on Windows "C:/v/a.mp4" also
    // finds a window holding "C:\v\a.mp4".
    const QString strNative = QDir::toNativeSeparators(strFilePath);
    QVector<int> vecMatches;
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        CPlayWnd* pWnd = m_pPlayWnd[i];
        // Windows that are closed or only opened are skipped; matches are collected first and
        // closed afterwards.
        if (!pWnd || pWnd->GetPlayState() == PLAY_STATE_CLOSED || pWnd->GetPlayState() == PLAY_STATE_OPENED)
            continue;
        const QString strWndPath = pWnd->GetFilePath();
        if (strWndPath == strFilePath || strWndPath == strNative)
            vecMatches.append(i);
    }
    // No matching window still counts as success, with no status signal.
    if (vecMatches.isEmpty())
        return true;
    for (int i : vecMatches) {
        // In synchronous play the window leaves the group and is marked inactive before it closes.
        if (m_bSyncPlay) {
            m_pPlayWnd[i]->SetSyncGroup(false);
            m_bSyncWndActive[i] = false;
        }
        m_pPlayWnd[i]->Close();
    }
    emit Sig_UpdateCtrlStatus();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Queries

int CDlgShow::GetPlayState()
{
    if (m_bSyncPlay) {
        // Without sync records the group reads as closed; otherwise any playing window makes it
        // playing, else any paused one makes it paused, else it is stopped.
        if (m_vecSyncPlayInfo.empty())
            return PLAY_STATE_CLOSED;
        bool bPaused = false;
        for (CPlayWnd* pWnd : m_pPlayWnd) {
            if (!pWnd)
                continue;
            if (pWnd->GetPlayState() == PLAY_STATE_PLAYING)
                return PLAY_STATE_PLAYING;
            if (pWnd->GetPlayState() == PLAY_STATE_PAUSED)
                bPaused = true;
        }
        return bPaused ? PLAY_STATE_PAUSED : PLAY_STATE_STOPPED;
    }
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->GetPlayState() : PLAY_STATE_CLOSED;
}

int CDlgShow::GetPlayStateByWndIndex(int nWndIndex)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd ? pWnd->GetPlayState() : PLAY_STATE_CLOSED;
}

int CDlgShow::GetMediaTypeByWndIndex(int nWndIndex)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd ? pWnd->GetMediaType() : MEDIA_SOURCE_NONE;
}

QString CDlgShow::GetCurFilePath()
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->GetFilePath() : QString();
}

QString CDlgShow::GetFilePathByWndIndex(int nWndIndex)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd ? pWnd->GetFilePath() : QString();
}

bool CDlgShow::IsKeyRefusedByWndIndex(int nWndIndex)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    // A missing window reads as not refused.
    return pWnd && pWnd->IsKeyRefused();
}

unsigned int CDlgShow::GetFileTotalFrames()
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->GetFileTotalFrames() : 0;
}

unsigned int CDlgShow::GetFileTime()
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->GetFileTime() : 0;
}

unsigned int CDlgShow::GetPlayedTime()
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->GetPlayedTime() : 0;
}

unsigned int CDlgShow::GetPlayedTimeByWndIndex(int nWndIndex)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd ? pWnd->GetPlayedTime() : 0;
}

unsigned int CDlgShow::GetFileTimeByWndIndex(int nWndIndex)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd ? pWnd->GetFileTime() : 0;
}

unsigned int CDlgShow::GetCurrentFrameNum()
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->GetCurrentFrameNum() : 0;
}

bool CDlgShow::IsFileRefCreated()
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->IsFileRefCreated() : false;
}

bool CDlgShow::IsLengthKnownByWndIndex(int nWndIndex)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd && (pWnd->GetMediaType() != MEDIA_SOURCE_FILE || pWnd->IsFileRefCreated());
}

bool CDlgShow::GetMediaInfo(MediaInfo* pInfo)
{
    CPlayWnd* pWnd = SelWnd();
    // A null output pointer is refused before the window is asked.
    return (pWnd && pInfo) ? pWnd->GetMediaInfo(pInfo) : false;
}

bool CDlgShow::GetWatermarkInfo(WatermarkInfo* pOut)
{
    CPlayWnd* pWnd = SelWnd();
    return (pWnd && pOut) ? pWnd->GetWatermarkInfo(pOut) : false;
}

// ---------------------------------------------------------------------------------------------------
// Picture, overlay and repeat settings

bool CDlgShow::SetThrowBFrameNum(int nNum)
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->SetThrowBFrameNum(nNum) : false;
}

int CDlgShow::GetThrowBFrameNum()
{
    CPlayWnd* pWnd = SelWnd();
    // -1 is returned when no window is selected; GetRotateAngle uses the same value.
    return pWnd ? pWnd->GetThrowBFrameNum() : -1;
}

bool CDlgShow::SetMotionFlow(int nMode)
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->SetMotionFlow(nMode) : false;
}

int CDlgShow::GetMotionFlow()
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->GetMotionFlow() : MOTION_FLOW_NO;
}

bool CDlgShow::RenderPrivateData(int nWndIndex, int nType, bool bEnable)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    // The caller is told whether the overlay switched (the window's own result).
    return pWnd ? pWnd->RenderPrivateData(nType, bEnable) : false;
}

int CDlgShow::GetRenderPrivateData(int nWndIndex)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd ? pWnd->GetRenderPrivateData() : 0;
}

bool CDlgShow::SetRotateAngle(int nAngle)
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->SetRotateAngle(nAngle) : false;
}

int CDlgShow::GetRotateAngle()
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->GetRotateAngle() : -1;
}

void CDlgShow::SetColor(int nBrightness, int nContrast, int nSaturation, int nHue)
{
    // Colour goes to every window that is opened, playing or paused, not only the selected one;
    // closed and stopped windows are skipped and nothing is reported.
    for (CPlayWnd* pWnd : m_pPlayWnd)
        if (pWnd && IsOneOf(pWnd->GetPlayState(), {PLAY_STATE_OPENED, PLAY_STATE_PLAYING, PLAY_STATE_PAUSED}))
            pWnd->SetColor(nBrightness, nContrast, nSaturation, nHue);
}

bool CDlgShow::SetPartZoom(bool bEnable)
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->SetPartZoom(bEnable) : false;
}

bool CDlgShow::IsPartZoom()
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->IsPartZoom() : false;
}

bool CDlgShow::SetImageScaleMode(int nWndIndex, int nMode)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd ? pWnd->SetImageScaleMode(nMode) : false;
}

bool CDlgShow::GetImageScaleMode(int nWndIndex, int* pMode)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    if (!pWnd || !pMode)
        return false;
    *pMode = pWnd->GetImageScaleMode();
    return true;
}

bool CDlgShow::GetPicSizeByWHRatio(int nWndIndex, int* pWidth, int* pHeight)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd ? pWnd->GetPicSizeByWHRatio(pWidth, pHeight) : false;
}

bool CDlgShow::SetPlayWndPrecentMode(int nWndIndex, int nMode)
{
    CPlayWnd* pWnd = WndAt(nWndIndex);
    return pWnd ? pWnd->SetPlayWndPrecentMode(nMode) : false;
}

bool CDlgShow::SetRepeatPointA(unsigned int nFrame)
{
    CPlayWnd* pWnd = SelWnd();
    // A repeat point can be set only while the selected window plays or is paused; reading and
    // clearing points has no state check.
    if (!pWnd || !IsOneOf(pWnd->GetPlayState(), {PLAY_STATE_PLAYING, PLAY_STATE_PAUSED}))
        return false;
    return pWnd->SetRepeatPointA(nFrame);
}

bool CDlgShow::GetRepeatPointA(bool* pbSet, unsigned int* pnFrame)
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->GetRepeatPointA(pbSet, pnFrame) : false;
}

bool CDlgShow::SetRepeatPointB(unsigned int nFrame)
{
    CPlayWnd* pWnd = SelWnd();
    if (!pWnd || !IsOneOf(pWnd->GetPlayState(), {PLAY_STATE_PLAYING, PLAY_STATE_PAUSED}))
        return false;
    return pWnd->SetRepeatPointB(nFrame);
}

bool CDlgShow::GetRepeatPointB(bool* pbSet, unsigned int* pnFrame)
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->GetRepeatPointB(pbSet, pnFrame) : false;
}

bool CDlgShow::ClearRepeatPoints()
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->ClearRepeatPoints() : false;
}

// ---------------------------------------------------------------------------------------------------
// Capture

int CDlgShow::CapPic(int nSaveType, QString strFolder)
{
    CPlayWnd* pWnd = SelWnd();
    // With no selected window, 0 (failed) is returned.
    return pWnd ? pWnd->CapPicShowResult(nSaveType, strFolder) : 0;
}

bool CDlgShow::ConCapPic(bool bStart, int nMode, int nGap, int nMaxNum, QString strFolder, int nSaveType)
{
    CPlayWnd* pWnd = SelWnd();
    if (!pWnd)
        return false;
    // The shared writer starts with the first continuous-capture call, even one that ends a run,
    // and is not stopped here.
    if (!m_ConCapThread.isRunning())
        m_ConCapThread.start();
    const QString strNativeFolder = QDir::toNativeSeparators(strFolder);
    // A folder that cannot be made shows up as "Capture failed." with the first picture.
    if (!strNativeFolder.isEmpty() && !QDir(strNativeFolder).exists() && !QDir().mkpath(strNativeFolder))
        qCWarning(lcPlayer) << "CDlgShow::ConCapPic() mkpath fail" << strNativeFolder;
    // The window gets the folder in native-separator form, the same form that was passed to
    // mkpath.
    return pWnd->ConCapPic(bStart, nMode, nGap, nMaxNum, strNativeFolder, nSaveType);
}

bool CDlgShow::IsConCapPic()
{
    CPlayWnd* pWnd = SelWnd();
    return pWnd ? pWnd->IsConCapPic() : false;
}

bool CDlgShow::On_ConCapPicFail(int nSubWndIndex)
{
    // The index comes from the writer's signal; when it is out of range or the window is gone, the
    // failure is dropped.
    CPlayWnd* pWnd = WndAt(nSubWndIndex);
    return pWnd ? pWnd->ConCapPicFail() : false;
}

// ---------------------------------------------------------------------------------------------------
// Synchronous play flag

bool CDlgShow::SetSyncPlay(bool bSync)
{
    // Setting the current value again returns true with no status signal.
    if (bSync == m_bSyncPlay)
        return true;
    m_bSyncPlay = bSync;
    // Leaving synchronous play takes every window out of the group and marks it inactive; entering
    // it only sets the flag here.
    if (!bSync) {
        for (int i = 0; i < MAX_PLAY_WND; ++i) {
            CPlayWnd* pWnd = m_pPlayWnd[i];
            if (!pWnd)
                continue;
            pWnd->SetSyncGroup(false);
            m_bSyncWndActive[i] = false;
            // A playing or paused window is paused and then played with PlayNotSync, so a window
            // that was paused also ends up playing.
            if (IsOneOf(pWnd->GetPlayState(), {PLAY_STATE_PLAYING, PLAY_STATE_PAUSED})) {
                pWnd->Pause();
                pWnd->PlayNotSync(false);
            }
        }
    }
    emit Sig_UpdateCtrlStatus();
    return true;
}
