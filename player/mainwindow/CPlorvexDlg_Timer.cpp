// The player timer and the control states: what the status bar, the progress bar and the buttons
// show for the state of the play area.
#include "CPlorvexDlg.h"

#include "CDlgShow.h"
#include "CPlaylist.h"
#include "CustomPlayerSlider.h"

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "SkinButtons.h"
#include "TextLabel.h"

#include <QFontMetrics>

// Refreshes the main window's controls from the play area. ReadPlayArea copies each window's state
// and media type, plus the selected window's settings, into a PlayAreaSnapshot, and CurrentFlags
// copies the window's own flags. On_UpdateCtrlsState passes both to ComputeCtrlStates, applies the
// result button by button through CtrlButton and ApplyCtrlStates, then rewrites the tooltips and
// the repeat markers. On_PlayerTimer runs on each tick: it writes the frame count, the times, the
// file name and the progress, then updates the synchronous-play rulers and gives every window's
// progress to the playlist. While the progress slider is held down, the press and release handlers
// keep the tick from moving it.
bool CPlorvexDlg::ReadPlayArea(PlayAreaSnapshot* pSnap)
{
    // With no play area or no snapshot nothing is read. On_UpdateCtrlsState then stops, and
    // ReTranslateButtonTips treats the state as closed.
    if (!m_pDlgShow || !pSnap)
        return false;
    PlayAreaSnapshot& s = *pSnap;
    s.nSelWnd = m_pDlgShow->GetSelWndIndex();
    s.nGridState = m_pDlgShow->GetPlayState();
    s.bSync = m_pDlgShow->IsSyncPlay();
    s.nLayoutCount = m_pDlgShow->GetPlayWndNum();
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        s.anState[i] = m_pDlgShow->GetPlayStateByWndIndex(i);
        s.anMediaType[i] = m_pDlgShow->GetMediaTypeByWndIndex(i);
    }
    s.bBackPlay = m_pDlgShow->IsBackPlay();
    s.bPartZoom = m_pDlgShow->IsPartZoom();
    s.bConCapPic = m_pDlgShow->IsConCapPic();
    s.nSpeed = m_pDlgShow->GetPlaySpeed();
    s.nThrowB = m_pDlgShow->GetThrowBFrameNum();
    s.nMotionFlow = m_pDlgShow->GetMotionFlow();
    // Render data and scale mode are read for the selected window only, while the grid state at
    // 457 covers the whole play area.
    s.nRenderBits = m_pDlgShow->GetRenderPrivateData(s.nSelWnd);
    int nMode = 0;
    // A failed query gives scale mode 0, so an unwritten nMode is never used.
    s.nScaleMode = m_pDlgShow->GetImageScaleMode(s.nSelWnd, &nMode) ? nMode : 0;
    s.bSelWndMaximized = m_pDlgShow->IsSelWndMaximized();
    s.nRotate = m_pDlgShow->GetRotateAngle();
    unsigned int nFrame = 0;
    bool bSet = false;
    // A repeat point counts only when the query succeeds and reports the point as set. The frame
    // number is read but not kept.
    s.bRepeatA = m_pDlgShow->GetRepeatPointA(&bSet, &nFrame) && bSet;
    // Reset so point B cannot inherit A's true when GetRepeatPointB leaves the flag unwritten.
    bSet = false;
    s.bRepeatB = m_pDlgShow->GetRepeatPointB(&bSet, &nFrame) && bSet;
    return true;
}

// Collects the window-level state the play area has no knowledge of, for ComputeCtrlStates to
// combine with the snapshot.
MainWndFlags CPlorvexDlg::CurrentFlags() const
{
    MainWndFlags f;
    f.bMaximized = m_bMaximized;
    f.bMute = m_bMute;
    f.nVolume = m_nVolume;
    f.nTopMode = m_nTopMode;
    f.bFullScreen = m_bFullScreen;
    f.bShowPlaylist = m_bShowPlaylist;
    f.nPlayMode = m_nPlayMode;
    return f;
}

// Maps each ECtrlButton to its member, and returns null for any other value. A member that was
// never created is also null, and callers skip it.
CSkinButton* CPlorvexDlg::CtrlButton(ECtrlButton eButton) const
{
    switch (eButton) {
    case CTRL_BTN_SYNC_PLAY: return m_pBtnSyncPlay;
    case CTRL_BTN_LAST_FRAME: return m_pBtnLastFrame;
    case CTRL_BTN_NEXT_FRAME: return m_pBtnNextFrame;
    case CTRL_BTN_SLOW: return m_pBtnSlow;
    case CTRL_BTN_FAST: return m_pBtnFast;
    case CTRL_BTN_REVERSE_PLAY: return m_pBtnReversePlay;
    case CTRL_BTN_MAX: return m_pBtnMax;
    case CTRL_BTN_MUTE: return m_pBtnMute;
    case CTRL_BTN_TOP_MODE: return m_pBtnTopMode;
    case CTRL_BTN_ORBISCOPE: return m_pBtnOrbiscope;
    case CTRL_BTN_PART_ZOOM: return m_pBtnPartZoom;
    case CTRL_BTN_CAP_PIC: return m_pBtnCapPic;
    case CTRL_BTN_CON_CAP_PIC: return m_pBtnConCapPic;
    case CTRL_BTN_FULL_SCREEN: return m_pBtnFullScreen;
    case CTRL_BTN_PLAYLIST: return m_pBtnPlaylist;
    case CTRL_BTN_PLAY_OR_PAUSE: return m_pBtnPlayOrPause;
    case CTRL_BTN_STOP: return m_pBtnStop;
    default: return nullptr;
    }
}

// Entry i of states.aButtons belongs to the ECtrlButton with value i. Each part of a look applies
// only when asked for: an empty picture name keeps the current picture, and a false bSetEnabled or
// bSetSelected leaves that state as it is. For example, a look with no picture, bSetEnabled true
// and bEnabled false only greys the button out.
void CPlorvexDlg::ApplyCtrlStates(const CtrlStates& states)
{
    for (int i = 0; i < CTRL_BTN_COUNT; ++i) {
        CSkinButton* pButton = CtrlButton(static_cast<ECtrlButton>(i));
        if (!pButton)
            continue;
        const CtrlButtonLook& look = states.aButtons[i];
        if (!look.strPicture.isEmpty())
            pButton->SetBitmap(look.strPicture, look.bNoDisabled, false);
        if (look.bSetEnabled)
            pButton->setEnabled(look.bEnabled);
        if (look.bSetSelected)
            pButton->SetSelected(look.bSelected);
        // The pictures the buttons show, for anyone who needs to know which one is up.
        if (!look.strPicture.isEmpty())
            pButton->setProperty("picture", look.strPicture);
    }
    // Leaves the same blank progress display that the timer writes for a window that neither plays
    // nor is paused.
    if (states.bClearProgress) {
        m_pLabelFrameNum->clear();
        m_pLabelPlayedTime->setText(QStringLiteral("00:00:00"));
        m_pLabelTotalTime->setText(QStringLiteral("00:00:00"));
        m_pPlayProgressSlider->SetValue(0);
    }
    // Three values: a negative one leaves the slider's repeat setting untouched, 0 turns it off
    // and any other value turns it on.
    if (states.nRepeatEnable >= 0)
        m_pPlayProgressSlider->SetRepeatEnable(states.nRepeatEnable != 0);
}

bool CPlorvexDlg::On_UpdateCtrlsState()
{
    PlayAreaSnapshot snap;
    if (!ReadPlayArea(&snap))
        return false;
    // The states are applied before the tooltips are rewritten, and the tooltips read the play
    // area again through their own snapshot.
    ApplyCtrlStates(ComputeCtrlStates(snap, CurrentFlags()));
    ReTranslateButtonTips();
    if (m_pDlgShow)
        m_pDlgShow->UpdateStartPageWnd();
    UpdateRepeatMarkers();
    return true;
}

// Each tooltip names the action a click would take now, so it follows the state. Maximised shows
// "Restore window", partial zoom on shows "Cancel Partial Zoom", and so on. The status-bar state
// label is refreshed here too.
bool CPlorvexDlg::ReTranslateButtonTips()
{
    if (m_pBtnLanguage)
        m_pBtnLanguage->hide();
    PlayAreaSnapshot snap;
    const bool bPlayArea = ReadPlayArea(&snap);

    // FindString fills str with the translation found for the key, falling back to the given
    // English default.
    auto text = [](const char* pszKey, const char* pszDefault) {
        QString str;
        CLanguageParser::FindString(pszKey, str, QString::fromLatin1(pszDefault));
        return str;
    };
    const struct {
        CSkinButton* pButton;
        QString strTip;
    } aTips[] = {
        {m_pBtnMainMenu, text("IDS_MainWnd_MainMenu", "Main Menu")},
        {m_pBtnMin, text("IDS_MainWnd_Minimize", "Minimize")},
        {m_pBtnMax,
         m_bMaximized ? text("IDS_MainWnd_RestoreWindow", "Restore window") : text("IDS_MainWnd_Maximize", "Maximize")},
        {m_pBtnExit, text("IDS_Global_Exit", "Exit")},
        {m_pBtnListAdd, text("IDS_MainWnd_AddFileToPlaylist", "Add Files")},
        {m_pBtnListDelete, text("IDS_MainWnd_DelFileInPlaylist", "Delete Files")},
        {m_pBtnPlayMode, text("IDS_MainWnd_PlayMode", "Play Mode")},
        {m_pBtnPartZoom,
         snap.bPartZoom ? text("IDS_Global_CancelPart", "Cancel Partial Zoom")
                        : text("IDS_Global_Part", "Partial Zoom")},
        {m_pBtnCapPic, text("IDS_Global_Capture", "Capture")},
        {m_pBtnConCapPic,
         snap.bConCapPic ? text("IDS_Global_ConCapPicCancel", "Cancel Continuous Capture")
                         : text("IDS_Global_ContinuousCapture", "Continuous Capture")},
        {m_pBtnTopMode,
         m_nTopMode == 1       ? text("IDS_MainWnd_PlayTop", "Only When Playing")
             : m_nTopMode == 2 ? text("IDS_MainWnd_AlwaysTop", "Always")
                               : text("IDS_MainWnd_NeverTop", "Never")},
        {m_pBtnFullScreen,
         m_bFullScreen ? text("IDS_MainWnd_FullScreenCancel", "Cancel Full Screen")
                       : text("IDS_MainWnd_FullScreen", "Full Screen")},
        {m_pBtnPlaylist,
         m_bShowPlaylist ? text("IDS_MainWnd_HidePlaylist", "Hide Playlist")
                         : text("IDS_MainWnd_ShowPlaylist", "Show Playlist")},
        {m_pBtnOpenFiles, text("IDS_Global_Open", "Open")},
        {m_pBtnTools, text("IDS_Global_ToolBox", "Toolbox")},
        {m_pBtnReversePlay,
         snap.bBackPlay ? text("IDS_MainWnd_CancelBackPlay", "Cancel Reverse Play")
                        : text("IDS_MainWnd_StartBackPlay", "Start Reverse Play")},
        {m_pBtnSlow, text("IDS_Global_SpeedDown", "Slow Forward")},
        {m_pBtnFast, text("IDS_Global_SpeedUp", "Fast Forward")},
        {m_pBtnPlayOrPause,
         snap.nGridState == PLAY_STATE_PLAYING ? text("IDS_Global_Pause", "Pause") : text("IDS_Global_Play", "Play")},
        {m_pBtnStop, text("IDS_Global_Stop", "Stop")},
        {m_pBtnNextFrame, text("IDS_Global_NextFrame", "Forward One Frame")},
        {m_pBtnLastFrame, text("IDS_Global_LastFrame", "Backward One Frame")},
        {m_pBtnSyncPlay,
         snap.bSync ? text("IDS_MainWnd_SyncPlayCancel", "Cancel Synchronous Play")
                    : text("IDS_MainWnd_SyncPlay", "Synchronous Play")},
        {m_pBtnMute, m_bMute ? text("IDS_MainWnd_MuteOff", "Cancel Mute") : text("IDS_MainWnd_MuteOn", "Mute")},
        {m_pBtnLayout, text("IDS_PlayWnd_PlayWndLayout", "Layout")},
    };
    // A button that does not exist is skipped, so the table can name every button unconditionally.
    for (const auto& item : aTips)
        if (item.pButton)
            item.pButton->SetToolTipText(item.strTip);
    // The fisheye button uses plain setToolTip rather than SetToolTipText.
    if (m_pBtnOrbiscope)
        m_pBtnOrbiscope->setToolTip(text("IDS_FEC_FisheyeExpansion", "Fisheye Expansion"));

    if (m_pLabelPlayState)
        m_pLabelPlayState->setText(bPlayArea ? PlayStateText(snap.nGridState, snap.nSpeed)
                                             : PlayStateText(PLAY_STATE_CLOSED, 0));
    // A window that stopped or closed by itself (a stream lost) leaves no name behind "Ready": the
    // timer that writes the name may not run again.
    if (m_pLabelFileName && !IsActivePlayState(bPlayArea ? snap.nGridState : PLAY_STATE_CLOSED)) {
        m_pLabelFileName->clear();
        m_pLabelFileName->setToolTip(QString());
    }
    return true;
}

// Returns false only when there is no play area; otherwise it updates everything below on every
// tick.
bool CPlorvexDlg::On_PlayerTimer()
{
    if (!m_pDlgShow)
        return false;
    // A file opened a moment ago may still have its frames counted: the library would wait for the
    // count, so the numbers follow when it is done (On_FileRefCreated) and the window never waits.
    const unsigned int nFrames =
        m_pDlgShow->IsLengthKnownByWndIndex(m_pDlgShow->GetSelWndIndex()) ? m_pDlgShow->GetFileTotalFrames() : 0;
    // When the frame count is zero or not yet known, n keeps its default values, and the labels
    // below show those.
    TimerNumbers n;
    if (nFrames != 0)
        n = ComputeTimerNumbers(nFrames, m_pDlgShow->GetFileTime(), m_pDlgShow->GetPlayedTime(),
                                m_pDlgShow->GetCurrentFrameNum());
    const int nState = m_pDlgShow->GetPlayState();
    // Any state other than playing or paused blanks the frame number and file name, sets both
    // times to 00:00:00 and the slider to 0.
    if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED) {
        m_pLabelFrameNum->clear();
        m_pLabelFileName->clear();
        m_pLabelFileName->setToolTip(QString());
        m_pLabelPlayedTime->setText(QStringLiteral("00:00:00"));
        m_pLabelTotalTime->setText(QStringLiteral("00:00:00"));
        m_pPlayProgressSlider->SetValue(0);
    } else {
        m_pLabelFrameNum->setText(QStringLiteral("%1/%2").arg(n.nCurFrame).arg(n.nFrames));
        m_pLabelPlayedTime->setText(FormatHms(n.nPlayedSecs));
        m_pLabelTotalTime->setText(FormatHms(n.nFileSecs));

        const QString strPath = m_pDlgShow->GetCurFilePath();
        QString strName;
        // A file shows its name without folders, a stream shows its whole path, and any other
        // media type shows an empty name.
        switch (m_pDlgShow->GetMediaTypeByWndIndex(m_pDlgShow->GetSelWndIndex())) {
        case MEDIA_SOURCE_FILE: strName = CPlayHelper::GetFileNameFormPath(strPath); break;
        case MEDIA_SOURCE_NET_STREAM: strName = strPath; break;
        default: break;
        }
        strName = CPlayHelper::DisplayText(strName);
        const QFontMetrics fm(m_pLabelFileName->font());
        // Names wider than 300 pixels are cut in the middle, keeping the start and the end. The
        // tooltip always holds the full name.
        if (fm.boundingRect(strName).width() > 300)
            m_pLabelFileName->setText(fm.elidedText(strName, Qt::ElideMiddle, 300));
        else
            m_pLabelFileName->setText(strName);
        m_pLabelFileName->setToolTip(strName);

        // While the user drags the slider, the tick does not pull it back to the playing position.
        if (!m_bProgressSliderPressed)
            m_pPlayProgressSlider->SetValue(static_cast<int>(n.nProgress));
    }

    UpdateSyncPlayRulers(false);

    // Only windows that are playing, paused or stopped report a path. Their seconds stay 0 when
    // stopped or when the length is not yet known, so the playlist gets no made-up progress.
    if (m_pPlaylist) {
        int anState[MAX_PLAY_WND];
        QString astrPath[MAX_PLAY_WND];
        unsigned int anFileSecs[MAX_PLAY_WND] = {};
        unsigned int anPlayedSecs[MAX_PLAY_WND] = {};
        for (int i = 0; i < MAX_PLAY_WND; ++i) {
            anState[i] = m_pDlgShow->GetPlayStateByWndIndex(i);
            if (anState[i] != PLAY_STATE_PLAYING && anState[i] != PLAY_STATE_PAUSED && anState[i] != PLAY_STATE_STOPPED)
                continue;
            astrPath[i] = m_pDlgShow->GetFilePathByWndIndex(i);
            if (anState[i] != PLAY_STATE_STOPPED && m_pDlgShow->IsLengthKnownByWndIndex(i)) {
                anFileSecs[i] = m_pDlgShow->GetFileTimeByWndIndex(i);
                anPlayedSecs[i] = m_pDlgShow->GetPlayedTimeByWndIndex(i);
            }
        }
        QMap<QString, PlayProgressInfo> map = BuildPlayProgressMap(anState, astrPath, anFileSecs, anPlayedSecs);
        m_pPlaylist->SetPlayProgress(map);
    }
    return true;
}

// This handler and the release handler bracket a drag on the slider; On_PlayerTimer reads the flag
// they set.
void CPlorvexDlg::On_PlayProgressSliderMousePress()
{
    m_bProgressSliderPressed = true;
}

void CPlorvexDlg::On_PlayProgressSliderMouseRelease()
{
    m_bProgressSliderPressed = false;
}
