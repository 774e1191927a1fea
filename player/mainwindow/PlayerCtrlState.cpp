/*
 * Turns a snapshot of the play windows and the main window's flags into the looks of the
 * control-bar buttons and the right-click menu, and works out the numbers the timer and progress
 * bar show and the progress saved at exit. CountPlayArea is the shared first step:
 * ComputeCtrlStates and ComputeRightMenuStates both start from its counts, so a change to what
 * counts as active, visible or a stream moves buttons and menu together. Apart from
 * AnyPlayWndActive and the translated texts, the functions read only their arguments and return
 * values; the caller applies them. Playing and paused both count as active throughout.
 */
#include "PlayerCtrlState.h"

#include "CDlgShow.h"
#include "CLanguageParser.h"

#include <algorithm>

// Stopped, closed and every other state count as inactive.
bool IsActivePlayState(int nState)
{
    return nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED;
}

// A null dialog gives false; otherwise each window is asked by index and the first active one ends
// the search.
bool AnyPlayWndActive(CDlgShow* pDlgShow)
{
    if (!pDlgShow)
        return false;
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        if (IsActivePlayState(pDlgShow->GetPlayStateByWndIndex(i)))
            return true;
    }
    return false;
}

namespace {

// Raises bSetEnabled along with the value, so a look records that it was given an enabled state
// rather than left untouched.
void SetLook(CtrlButtonLook& look, bool bEnabled)
{
    look.bSetEnabled = true;
    look.bEnabled = bEnabled;
}

void SetSelected(CtrlButtonLook& look, bool bSelected)
{
    look.bSetSelected = true;
    look.bSelected = bSelected;
}

} // namespace

// nActive counts every active window, nVisibleActive only those with an index below nLayoutCount:
// with a layout of 4 and windows 2 and 6 active, nActive is 2 and nVisibleActive is 1. The stream
// flags are raised by active windows only.
PlayAreaCounts CountPlayArea(const PlayAreaSnapshot& snap)
{
    PlayAreaCounts counts;
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        if (!IsActivePlayState(snap.anState[i]))
            continue;
        ++counts.nActive;
        if (i < snap.nLayoutCount)
            ++counts.nVisibleActive;
        if (snap.anMediaType[i] == MEDIA_SOURCE_NET_STREAM) {
            counts.bAnyStream = true;
            if (i == snap.nSelWnd)
                counts.bSelStream = true;
        }
    }
    // The selected index is read only inside 0..MAX_PLAY_WND-1. bSelRecording also holds for a
    // stopped file, so its buttons stay usable after a stop, while bSelActive does not.
    if (snap.nSelWnd >= 0 && snap.nSelWnd < MAX_PLAY_WND) {
        const int nSelState = snap.anState[snap.nSelWnd];
        counts.bSelActive = IsActivePlayState(nSelState);
        counts.bSelRecording = (counts.bSelActive || nSelState == PLAY_STATE_STOPPED)
            && snap.anMediaType[snap.nSelWnd] == MEDIA_SOURCE_FILE;
    }
    return counts;
}

CtrlStates ComputeCtrlStates(const PlayAreaSnapshot& snap, const MainWndFlags& flags)
{
    const PlayAreaCounts c = CountPlayArea(snap);
    // Frame steps and reverse need an active, non-stream selection and no sync; speed is also
    // allowed by sync alone, whatever the selection holds.
    const bool bStep = c.bSelActive && !c.bSelStream && !snap.bSync;
    const bool bSpeed = snap.bSync || (c.bSelActive && !c.bSelStream);
    CtrlStates st;
    CtrlButtonLook* b = st.aButtons;

    // Sync needs two or more active windows and no active stream in any window, selected or not.
    SetLook(b[CTRL_BTN_SYNC_PLAY], c.nActive >= 2 && !c.bAnyStream);
    SetLook(b[CTRL_BTN_LAST_FRAME], bStep);
    SetLook(b[CTRL_BTN_NEXT_FRAME], bStep);
    SetLook(b[CTRL_BTN_SLOW], bSpeed);
    SetLook(b[CTRL_BTN_FAST], bSpeed);
    SetLook(b[CTRL_BTN_REVERSE_PLAY], bStep);
    SetSelected(b[CTRL_BTN_REVERSE_PLAY], snap.bBackPlay);
    SetSelected(b[CTRL_BTN_SYNC_PLAY], snap.bSync);

    // Keeps its enabled look in every state; the picture offers restore while maximized.
    b[CTRL_BTN_MAX].strPicture =
        flags.bMaximized ? QStringLiteral(":/Resources/top_restore.png") : QStringLiteral(":/Resources/top_max.png");
    b[CTRL_BTN_MAX].bNoDisabled = true;

    // Mute wins over volume; a volume above 100 picks the second volume image.
    if (flags.bMute)
        b[CTRL_BTN_MUTE].strPicture = QStringLiteral(":/Resources/zhugongjulan_right_mute.png");
    else if (flags.nVolume > 100)
        b[CTRL_BTN_MUTE].strPicture = QStringLiteral(":/Resources/zhugongjulan_right_volume_2.png");
    else
        b[CTRL_BTN_MUTE].strPicture = QStringLiteral(":/Resources/zhugongjulan_right_volume.png");

    SetLook(b[CTRL_BTN_TOP_MODE], !flags.bFullScreen);
    // Values other than 1 and 2 get the default image, as the menu checks RM_TOP_NEVER for them.
    switch (flags.nTopMode) {
    case 1: b[CTRL_BTN_TOP_MODE].strPicture = QStringLiteral(":/Resources/dingbugongjulan_front_n.png"); break;
    case 2:
        b[CTRL_BTN_TOP_MODE].strPicture = QStringLiteral(":/Resources/dingbugongjulan_front_ shizhongzhiding.png");
        break;
    default: b[CTRL_BTN_TOP_MODE].strPicture = QStringLiteral(":/Resources/dingbugongjulan_front.png"); break;
    }

    SetLook(b[CTRL_BTN_ORBISCOPE], c.bSelRecording);
    SetLook(b[CTRL_BTN_PART_ZOOM], c.bSelActive);
    SetSelected(b[CTRL_BTN_PART_ZOOM], snap.bPartZoom);
    SetLook(b[CTRL_BTN_CAP_PIC], c.bSelActive);
    SetLook(b[CTRL_BTN_CON_CAP_PIC], c.bSelActive);
    SetSelected(b[CTRL_BTN_CON_CAP_PIC], snap.bConCapPic);

    // Stays enabled while in full screen so it can be left, even when no visible window is active.
    SetLook(b[CTRL_BTN_FULL_SCREEN], flags.bFullScreen || c.nVisibleActive >= 1);
    b[CTRL_BTN_FULL_SCREEN].strPicture = flags.bFullScreen
        ? QStringLiteral(":/Resources/dingbugongjulan_fullscreen_back.png")
        : QStringLiteral(":/Resources/dingbugongjulan_fullscreen.png");
    SetSelected(b[CTRL_BTN_FULL_SCREEN], flags.bFullScreen);

    b[CTRL_BTN_PLAYLIST].strPicture = flags.bShowPlaylist
        ? QStringLiteral(":/Resources/zhugongjulan_left_playlist_folder.png")
        : QStringLiteral(":/Resources/zhugongjulan_left_playlist_unfolder.png");

    const QString strPlay = QStringLiteral(":/Resources/zhugongjulan_middle_play.png");
    // The transport follows nGridState, not the selected window. While playing, pause is disabled
    // if the selected window holds a stream, whatever that window's own state. Playing or paused
    // sets nRepeatEnable to 1; stopped or closed sets 0 and asks for the progress to be cleared;
    // any other state leaves the CtrlStates defaults.
    switch (snap.nGridState) {
    case PLAY_STATE_PLAYING: {
        const bool bSelHoldsStream = snap.nSelWnd >= 0 && snap.nSelWnd < MAX_PLAY_WND
            && snap.anMediaType[snap.nSelWnd] == MEDIA_SOURCE_NET_STREAM;
        b[CTRL_BTN_PLAY_OR_PAUSE].strPicture = QStringLiteral(":/Resources/zhugongjulan_middle_pause.png");
        SetLook(b[CTRL_BTN_PLAY_OR_PAUSE], !bSelHoldsStream);
        SetLook(b[CTRL_BTN_STOP], true);
        st.nRepeatEnable = 1;
        break;
    }
    case PLAY_STATE_PAUSED:
        b[CTRL_BTN_PLAY_OR_PAUSE].strPicture = strPlay;
        SetLook(b[CTRL_BTN_PLAY_OR_PAUSE], true);
        SetLook(b[CTRL_BTN_STOP], true);
        st.nRepeatEnable = 1;
        break;
    case PLAY_STATE_CLOSED:
    case PLAY_STATE_STOPPED:
        st.bClearProgress = true;
        st.nRepeatEnable = 0;
        b[CTRL_BTN_PLAY_OR_PAUSE].strPicture = strPlay;
        SetLook(b[CTRL_BTN_PLAY_OR_PAUSE], true);
        SetLook(b[CTRL_BTN_STOP], false);
        break;
    default:
        // Opened but not played yet: the transport keeps its look.
        break;
    }
    return st;
}

// No frames gives the default numbers. Progress is scaled to 0..65535 by seconds when the length
// is known: 1800 of 3600 s gives 32767. With no length it goes by frame: frame 50 of 101 gives
// 50*65535/100 = 32767, and a single frame avoids dividing by zero.
TimerNumbers ComputeTimerNumbers(unsigned int nFrames, unsigned int nFileSecs, unsigned int nPlayedSecs,
                                 unsigned int nCurFrame)
{
    TimerNumbers n;
    if (nFrames == 0)
        return n;
    n.nFrames = nFrames;
    n.nFileSecs = nFileSecs;
    // Played time beyond the file's length is treated as 0.
    unsigned int nPlayed = nPlayedSecs > nFileSecs ? 0 : nPlayedSecs;
    n.nPlayedSecs = nPlayed;
    unsigned int nCur = nCurFrame;
    if (nCur == 0xFFFFFFFFu) {
        // Unknown frame: shown as 0 with no played time, while the progress still follows the seconds.
        nCur = 0;
        n.nPlayedSecs = 0;
    }
    n.nCurFrame = nCur;
    // In 64 bits, so recordings of more than 65,537 seconds or frames still map into 0..65535.
    quint64 v = 0;
    if (nFileSecs != 0)
        v = static_cast<quint64>(nPlayed) * 65535u / nFileSecs;
    else if (nFrames == 1)
        v = static_cast<quint64>(nCur) * 65535u;
    else
        v = static_cast<quint64>(nCur) * 65535u / (nFrames - 1);
    n.nProgress = static_cast<unsigned int>(v);
    return n;
}

// Hours do not wrap at 24: 90061 s gives "25:01:01".
QString FormatHms(unsigned int nSeconds)
{
    return QString::asprintf("%02u:%02u:%02u", nSeconds / 3600, (nSeconds % 3600) / 60, nSeconds % 60);
}

// Zero or negative saved time starts from the beginning; an unknown length trusts the saved time.
// For 600 s the minimum left is max(2, 30) = 30: saved 580 leaves 20 and restarts at 0, saved 560
// leaves 40 and resumes. For 20 s the minimum is 2, so saved 19 restarts.
int ResumeSecond(int nSavedSecs, unsigned int nFileSecs)
{
    if (nSavedSecs <= 0)
        return 0;
    if (nFileSecs == 0)
        return nSavedSecs;
    // At least 2 s or a twentieth of the file must be left, or the file seems not to play at all.
    const unsigned int nMinLeft = std::max(2u, nFileSecs / 20);
    const unsigned int nSaved = static_cast<unsigned int>(nSavedSecs);
    if (nSaved >= nFileSecs || nFileSecs - nSaved < nMinLeft)
        return 0;
    return nSavedSecs;
}

// The first pass takes active windows, the earlier index winning when two play the same path. The
// second adds stopped windows with empty progress only when no window has claimed that path yet,
// so an active copy's progress is never replaced by a stopped one.
QMap<QString, PlayProgressInfo> BuildPlayProgressMap(const int (&anState)[MAX_PLAY_WND],
                                                     const QString (&astrPath)[MAX_PLAY_WND],
                                                     const unsigned int (&anFileSecs)[MAX_PLAY_WND],
                                                     const unsigned int (&anPlayedSecs)[MAX_PLAY_WND])
{
    QMap<QString, PlayProgressInfo> map;
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        if (!IsActivePlayState(anState[i]) || map.contains(astrPath[i]))
            continue;
        PlayProgressInfo info;
        info.FileTime = anFileSecs[i];
        info.PlayedTime = anPlayedSecs[i] > anFileSecs[i] ? 0 : anPlayedSecs[i];
        map.insert(astrPath[i], info);
    }
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        if (anState[i] != PLAY_STATE_STOPPED || map.contains(astrPath[i]))
            continue;
        map.insert(astrPath[i], PlayProgressInfo());
    }
    return map;
}

// Speed n is shown as a power of two: 2 gives "Speed * 4", -3 gives "Speed / 8"; the exponent is
// capped at 30 so the shift stays inside an int. Anything but playing or paused reads as ready.
QString PlayStateText(int nGridState, int nSpeed)
{
    QString strText;
    if (nGridState == PLAY_STATE_PLAYING) {
        if (nSpeed >= 1) {
            QString strFormat;
            CLanguageParser::FindString("IDS_MainWnd_SpeedUp", strFormat, QStringLiteral("Speed * %d"));
            // The table's format has one %d; Qt's formatter reads %s as UTF-8, so Chinese survives.
            strText = QString::asprintf(strFormat.toUtf8().constData(), 1 << qMin(nSpeed, 30));
        } else if (nSpeed <= -1) {
            QString strFormat;
            CLanguageParser::FindString("IDS_MainWnd_SpeedDown", strFormat, QStringLiteral("Speed / %d"));
            strText = QString::asprintf(strFormat.toUtf8().constData(), 1 << qMin(-nSpeed, 30));
        } else {
            CLanguageParser::FindString("IDS_Global_Play", strText, QStringLiteral("Playing"));
        }
    } else if (nGridState == PLAY_STATE_PAUSED) {
        CLanguageParser::FindString("IDS_Global_Pause", strText, QStringLiteral("Pause"));
    } else {
        CLanguageParser::FindString("IDS_MainWnd_Ready", strText, QStringLiteral("Ready"));
    }
    return strText;
}

// Uses the same counts as the buttons, but some rules differ: speed is disabled whenever the
// selection is a stream, even under sync, while the speed buttons are enabled by sync alone.
RightMenuStates ComputeRightMenuStates(const PlayAreaSnapshot& snap, const MainWndFlags& flags)
{
    const PlayAreaCounts c = CountPlayArea(snap);
    RightMenuStates m;
    m.bOpenEnabled = !snap.bSync;
    m.abChecked[flags.nTopMode == 1 ? RM_TOP_PLAY : flags.nTopMode == 2 ? RM_TOP_ALWAYS : RM_TOP_NEVER] = true;
    m.bTopMenuEnabled = !flags.bFullScreen;
    switch (flags.nPlayMode) {
    case 2: m.abChecked[RM_MODE_LIST] = true; break;
    case 3: m.abChecked[RM_MODE_REPEAT_ONE] = true; break;
    case 4: m.abChecked[RM_MODE_REPEAT_ALL] = true; break;
    default: m.abChecked[RM_MODE_SINGLE] = true; break;
    }
    m.bPlayModeEnabled = !snap.bSync;
    switch (snap.nLayoutCount) {
    case 4: m.abChecked[RM_LAYOUT_4] = true; break;
    case 9: m.abChecked[RM_LAYOUT_9] = true; break;
    case 16: m.abChecked[RM_LAYOUT_16] = true; break;
    default: m.abChecked[RM_LAYOUT_1] = true; break;
    }
    m.bBackPlayChecked = snap.bBackPlay;
    m.bMuteChecked = flags.bMute;
    m.bFullScreenEnabled = flags.bFullScreen || c.nVisibleActive >= 1;
    m.bFullScreenChecked = flags.bFullScreen;
    m.abChecked[snap.nThrowB == 1 ? RM_THROW_1 : snap.nThrowB == 2 ? RM_THROW_2 : RM_THROW_NONE] = true;
    m.abChecked[snap.nMotionFlow == 1 ? RM_FLOW_CPU : snap.nMotionFlow == 2 ? RM_FLOW_GPU : RM_FLOW_NO] = true;
    // Each bit checks its own item: 5 checks the first and third, not the second.
    m.bIvsAnaChecked = (snap.nRenderBits & 1) != 0;
    m.bIvsMdChecked = (snap.nRenderBits & 2) != 0;
    m.bIvsPosChecked = (snap.nRenderBits & 4) != 0;
    switch (snap.nScaleMode) {
    case 1: m.abChecked[RM_RATIO_ORIGINAL] = true; break;
    case 2: m.abChecked[RM_RATIO_4_3] = true; break;
    case 3: m.abChecked[RM_RATIO_16_9] = true; break;
    default: m.abChecked[RM_RATIO_COVERED] = true; break;
    }
    m.bWHRatioEnabled = c.bSelActive;
    m.bPartZoomChecked = snap.bPartZoom;
    m.bConCapChecked = snap.bConCapPic;
    // The window-size items show only in a single layout or with the selected window maximized.
    m.bWndSizeVisible = snap.nLayoutCount == 1 || snap.bSelWndMaximized;
    m.bLayoutVisible = !snap.bSync;
    // 0 is left 90, 1 right 90, 2 is 180, and any other value no rotation.
    switch (snap.nRotate) {
    case 0: m.abChecked[RM_TURN_LEFT90] = true; break;
    case 1: m.abChecked[RM_TURN_RIGHT90] = true; break;
    case 2: m.abChecked[RM_TURN_180] = true; break;
    default: m.abChecked[RM_TURN_0] = true; break;
    }
    m.bPlayOrPauseEnabled = !c.bSelStream;
    m.bStopEnabled = c.bSelActive || snap.bSync;
    m.bStepEnabled = c.bSelActive && !c.bSelStream && !snap.bSync;
    m.bSpeedEnabled = !c.bSelStream && (c.bSelActive || snap.bSync);
    m.bFileInfoEnabled = c.bSelActive && !c.bSelStream;
    m.bFisheyeEnabled = c.bSelRecording;
    m.bSelActiveEnabled = c.bSelActive;
    m.bABEnabled = c.bSelActive && !c.bSelStream && !snap.bSync;
    // Checked only while A-B is allowed and both points are set.
    m.bABChecked = m.bABEnabled && snap.bRepeatA && snap.bRepeatB;
    return m;
}
