// Transport commands, volume, seeking and the play modes.
//
// Commands act on the selected window, or through the play area's own rules on the synchronised
// group; the "group state" below is CDlgShow::GetPlayState. GUI thread only.
#include "CPlorvexDlg.h"
#include "PlayerLog.h"

#include "CDlgShow.h"
#include "CPlaylist.h"
#include "PlaylistTypes.h"

#include "CCustomSlider.h"
#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "SkinButtons.h"

#include <QAction>
#include <QDebug>

namespace {

// The group state in which a window has nothing to step, seek or speed up.
bool IsIdleState(int nState)
{
    return nState == PLAY_STATE_CLOSED || nState == PLAY_STATE_STOPPED;
}

const int kMinVolume = 0;
const int kMaxVolume = 200;
const int kMaxSliderVolume = 100;
const int kProgressMax = 65535;

using Language::Text;

} // namespace

bool CPlorvexDlg::RefuseActiveNetStream()
{
    if (!m_pDlgShow)
        return false;
    const int nSel = m_pDlgShow->GetSelWndIndex();
    if (!IsActivePlayState(m_pDlgShow->GetPlayStateByWndIndex(nSel))
        || m_pDlgShow->GetMediaTypeByWndIndex(nSel) != MEDIA_SOURCE_NET_STREAM)
        return false;
    ShowInformation("IDS_MainWnd_UnSupportInOpenNetStream", "The operation is not supported in open net stream.");
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Play, pause, stop

void CPlorvexDlg::On_PlayOrPause()
{
    if (!m_pDlgShow)
        return;
    if (IsActivePlayState(m_pDlgShow->GetPlayState())) {
        // A live stream cannot be paused.
        if (m_pDlgShow->GetMediaTypeByWndIndex(m_pDlgShow->GetSelWndIndex()) == MEDIA_SOURCE_NET_STREAM)
            return;
        m_pDlgShow->PlayOrPause();
        return;
    }
    if (IsSyncPlay())
        return;
    // A stopped window plays its own recording again, from the start; a stopped stream reconnects
    // with the URL, transport and port it was opened with.
    if (m_pDlgShow->GetPlayStateByWndIndex(m_pDlgShow->GetSelWndIndex()) == PLAY_STATE_STOPPED) {
        m_pDlgShow->PlayOrPause();
        On_UpdateCtrlsState();
        return;
    }
    if (!m_pPlaylist)
        return;
    // Nothing plays: the first selected entry whose file exists, else the last one that could be
    // read (which then fails and is marked invalid).
    OpenInfo info;
    bool bRead = false;
    for (QListWidgetItem* pItem : m_pPlaylist->selectedItems()) {
        OpenInfo candidate;
        if (!m_pPlaylist->GetOpenInfoByItem(pItem, &candidate))
            continue;
        info = candidate;
        bRead = true;
        if (CPlayHelper::IsFileExist(candidate.FilePath))
            break;
    }
    if (bRead)
        OpenFileInSelWnd(info);
}

bool CPlorvexDlg::On_Stop()
{
    if (!m_pDlgShow || m_pDlgShow->GetPlayState() == PLAY_STATE_STOPPED)
        return false;
    m_pDlgShow->SyncStop();
    if (IsSyncPlay())
        On_SyncPlay();
    if (!AnyPlayWndActive(m_pDlgShow)) {
        if (m_bFullScreen)
            On_FullScreen();
        if (m_nTopMode == 1)
            SetTopMode(1);
    }
    On_UpdateCtrlsState();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Seeking, steps and speed

bool CPlorvexDlg::On_GoToBegin()
{
    if (!m_pDlgShow || RefuseActiveNetStream() || IsIdleState(m_pDlgShow->GetPlayState()))
        return false;
    m_pDlgShow->GoToStart();
    return true;
}

bool CPlorvexDlg::On_GoToEnd()
{
    if (!m_pDlgShow || RefuseActiveNetStream() || IsIdleState(m_pDlgShow->GetPlayState()))
        return false;
    m_pDlgShow->GoToEnd();
    return true;
}

bool CPlorvexDlg::On_FrameForward()
{
    if (!m_pDlgShow || RefuseActiveNetStream() || IsIdleState(m_pDlgShow->GetPlayState()))
        return false;
    return m_pDlgShow->FrameForward();
}

bool CPlorvexDlg::On_FrameBackward()
{
    if (!m_pDlgShow || RefuseActiveNetStream() || IsIdleState(m_pDlgShow->GetPlayState()))
        return false;
    if (!m_pDlgShow->IsFileRefCreated()) {
        ShowInformation("IDS_MainWnd_FileRefNotDone", "Generate file index,please wait...");
        return false;
    }
    return m_pDlgShow->FrameBackward();
}

bool CPlorvexDlg::On_Fast()
{
    if (!m_pDlgShow || RefuseActiveNetStream() || IsIdleState(m_pDlgShow->GetPlayState()))
        return false;
    return m_pDlgShow->Fast();
}

bool CPlorvexDlg::On_Slow()
{
    if (!m_pDlgShow || RefuseActiveNetStream() || IsIdleState(m_pDlgShow->GetPlayState()))
        return false;
    return m_pDlgShow->Slow();
}

bool CPlorvexDlg::On_RestoreCommonSpeed()
{
    if (!m_pDlgShow)
        return false;
    const int nSpeed = m_pDlgShow->GetPlaySpeed();
    if (nSpeed == PLAY_SPEED_NORMAL)
        return false;
    // One step at a time through the play area, so in synchronous play every window steps alike.
    for (int i = 0; i < -nSpeed; ++i)
        m_pDlgShow->Fast();
    for (int i = 0; i < nSpeed; ++i)
        m_pDlgShow->Slow();
    return true;
}

bool CPlorvexDlg::On_ReversePlay()
{
    if (!m_pDlgShow || RefuseActiveNetStream())
        return false;
    if (IsSyncPlay() || !IsActivePlayState(m_pDlgShow->GetPlayState()))
        return false;
    if (!m_pDlgShow->IsFileRefCreated()) {
        ShowInformation("IDS_MainWnd_FileRefNotDone", "Generate file index,please wait...");
        return false;
    }
    m_pDlgShow->BackPlay(!m_pDlgShow->IsBackPlay());
    On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::On_SetPlayProgress(int nValue)
{
    if (!m_pDlgShow || IsIdleState(m_pDlgShow->GetPlayState()))
        return false;
    if (nValue < 0 || nValue > kProgressMax)
        return false;
    if (m_PlayerConfig.PlayLocateMode != 0) {
        const unsigned int nFrames = m_pDlgShow->GetFileTotalFrames();
        unsigned int nFrame = static_cast<unsigned int>(static_cast<double>(nFrames) * nValue / kProgressMax);
        // The end of the bar is the last frame, not one past it.
        if (nFrames > 0 && nFrame >= nFrames)
            nFrame = nFrames - 1;
        if (nFrame == m_pDlgShow->GetCurrentFrameNum())
            return false;
        m_pDlgShow->SetFramePos(static_cast<int>(nFrame));
    } else {
        const float fPart = static_cast<float>(static_cast<double>(nValue) / kProgressMax);
        const unsigned int nSeconds = static_cast<unsigned int>(m_pDlgShow->GetFileTime() * fPart);
        m_pDlgShow->SetTimePos(static_cast<int>(nSeconds));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Sound

bool CPlorvexDlg::On_Mute()
{
    if (!m_pDlgShow)
        return false;
    m_bMute = !m_bMute;
    const int nSel = m_pDlgShow->GetSelWndIndex();
    if (m_bMute)
        m_pDlgShow->SetVolume(nSel, false, 0, false);
    else
        m_pDlgShow->SetVolume(nSel, true, m_nVolume, false);
    On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::On_SliderSetVolume(int nVolume)
{
    if (nVolume < kMinVolume || nVolume > kMaxSliderVolume)
        return false;
    return SetVolume(nVolume);
}

bool CPlorvexDlg::SetVolume(int nVolume)
{
    if (!m_pDlgShow || nVolume < kMinVolume || nVolume > kMaxVolume)
        return false;
    m_pDlgShow->SetVolume(m_pDlgShow->GetSelWndIndex(), true, nVolume, true);
    if (m_pSliderSound) {
        m_pSliderSound->setToolTip(
            QStringLiteral("%1: %2%").arg(Text("IDS_Global_SoundVolume", "Volume")).arg(nVolume));
    }
    // Crossing 100 changes the mute button's picture (amplified or not); any volume change unmutes.
    const bool bCrossed = (m_nVolume > kMaxSliderVolume) != (nVolume > kMaxSliderVolume);
    const bool bRefresh = bCrossed || m_bMute;
    if (bRefresh)
        m_bMute = false;
    // Taken before the refresh, so the button shows the new volume's picture.
    m_nVolume = nVolume;
    if (bRefresh)
        On_UpdateCtrlsState();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Window by index, file end and the play modes

bool CPlorvexDlg::PlayByWndIndex(int nWndIndex)
{
    if (!m_pDlgShow || nWndIndex < 0 || nWndIndex >= MAX_PLAY_WND || IsSyncPlay())
        return false;
    m_pDlgShow->PlayByWndIndex(nWndIndex);
    const int nSel = m_pDlgShow->GetSelWndIndex();
    if (nWndIndex == nSel && !m_bMute)
        m_pDlgShow->SetVolume(nWndIndex, true, m_nVolume, false);
    else
        m_pDlgShow->SetVolume(nWndIndex, false, 0, false);
    m_pDlgShow->SetRotateAngle(m_pDlgShow->GetRotateAngle());
    const int nRenderBits = m_pDlgShow->GetRenderPrivateData(nSel);
    for (int nType : {1, 2, 4})
        m_pDlgShow->RenderPrivateData(nSel, nType, (nRenderBits & nType) != 0);
    if (nWndIndex == nSel)
        On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::StopByWndIndex(int nWndIndex)
{
    if (!m_pDlgShow || nWndIndex < 0 || nWndIndex >= MAX_PLAY_WND || IsSyncPlay())
        return false;
    m_pDlgShow->StopByWndIndex(nWndIndex);
    if (nWndIndex == m_pDlgShow->GetSelWndIndex())
        On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::On_FilePlayEnd(int nWndIndex)
{
    if (!m_pDlgShow || !m_pPlaylist)
        return false;
    const QString strFilePath = m_pDlgShow->GetFilePathByWndIndex(nWndIndex);
    ClearPlayProgressUnlessActive(nWndIndex, strFilePath);
    if (nWndIndex == m_pDlgShow->GetSelWndIndex())
        m_bProgressSliderPressed = false;

    if (!IsSyncPlay()) {
        if (m_nPlayMode == PLAY_ORDER_LIST || m_nPlayMode == PLAY_ORDER_REPEAT_ALL) {
            const int nCurRow = m_pPlaylist->FindIndexByFilePath(strFilePath);
            if (nCurRow < 0)
                return false;
            // Each row is tried at most once, the ended file last (in loop mode), so a playlist of
            // entries that all fail ends the search instead of cycling.
            const int nCount = m_pPlaylist->count();
            int nRow = nCurRow;
            for (int nStep = 0; nStep < nCount; ++nStep) {
                ++nRow;
                if (nRow >= nCount) {
                    if (m_nPlayMode == PLAY_ORDER_LIST) {
                        StopByWndIndex(nWndIndex);
                        break;
                    }
                    nRow = 0;
                }
                if (nRow == nCurRow)
                    qCDebug(lcPlayer, "On_FilePlayEnd nDstPlayIndex == nCurPlayIndex");
                OpenInfo info;
                if (!m_pPlaylist->GetOpenInfoByIndex(nRow, &info) || info.MediaType == MEDIA_SOURCE_NET_STREAM)
                    continue;
                if (OpenInWindow(nWndIndex, &info))
                    break;
            }
        } else {
            StopByWndIndex(nWndIndex);
            if (m_nPlayMode == PLAY_ORDER_REPEAT_ONE)
                PlayByWndIndex(nWndIndex);
        }
    }

    if (!m_bFullScreen && m_nTopMode == 1)
        SetTopMode(1);

    int nActive = 0;
    bool bActiveStream = false;
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        if (!IsActivePlayState(m_pDlgShow->GetPlayStateByWndIndex(i)))
            continue;
        ++nActive;
        if (m_pDlgShow->GetMediaTypeByWndIndex(i) == MEDIA_SOURCE_NET_STREAM)
            bActiveStream = true;
    }
    if (!IsSyncPlay() && m_pBtnSyncPlay)
        m_pBtnSyncPlay->setEnabled(nActive >= 2 && !bActiveStream);
    if (nActive == 0 && m_bFullScreen) {
        On_FullScreen();
        // Skipped above while the play area covered the screen; nothing plays now, so the window
        // must not stay on top.
        if (m_nTopMode == 1)
            SetTopMode(1);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Reactions to the play area

bool CPlorvexDlg::On_ChangeSelectWnd(int nWndIndex)
{
    if (!m_pDlgShow)
        return false;
    for (int i = 0; i < MAX_PLAY_WND; ++i)
        m_pDlgShow->SetVolume(i, false, 0, false);
    if (!m_bMute)
        m_pDlgShow->SetVolume(nWndIndex, true, m_nVolume, false);
    // The selected window's bar is the lighter one.
    UpdateSyncPlayRulers(true);
    On_UpdateCtrlsState();
    On_PlayerTimer();
    return true;
}

bool CPlorvexDlg::On_FileRefCreated(int nWndIndex)
{
    if (!m_pDlgShow)
        return false;
    // Reverse play and the locate commands become available, and the length can be shown.
    if (nWndIndex == m_pDlgShow->GetSelWndIndex()) {
        On_UpdateCtrlsState();
        On_PlayerTimer();
    }
    return true;
}

bool CPlorvexDlg::On_NetStreamStartSound(int nWndIndex)
{
    if (!m_pDlgShow)
        return false;
    if (nWndIndex == m_pDlgShow->GetSelWndIndex() && !m_bMute)
        m_pDlgShow->SetVolume(nWndIndex, true, m_nVolume, false);
    return true;
}

void CPlorvexDlg::On_SwitchPlayMode(QAction* pAction)
{
    if (!pAction)
        return;
    if (pAction == m_Menus.m_pActSinglePlay)
        m_nPlayMode = PLAY_ORDER_SINGLE;
    else if (pAction == m_Menus.m_pActListPlay)
        m_nPlayMode = PLAY_ORDER_LIST;
    else if (pAction == m_Menus.m_pActSingleRepeat)
        m_nPlayMode = PLAY_ORDER_REPEAT_ONE;
    else if (pAction == m_Menus.m_pActListRepeat)
        m_nPlayMode = PLAY_ORDER_REPEAT_ALL;
}
