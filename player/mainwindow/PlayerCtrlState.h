// The main window's state rules as plain functions: what the status bar, the progress bar, the buttons
// and the play window's context menu show for a given state of the play area and of the main window.
// CPlorvexDlg reads the play area into a PlayAreaSnapshot and applies the results to its widgets.
#pragma once

#include <QMap>
#include <QString>

#include "PlayTypes.h"
#include "PlaylistTypes.h"

class CDlgShow;

// A window that plays or is paused: it has a picture, a position and (for sound) a voice.
bool IsActivePlayState(int nState);
// Whether any of the 16 windows of the play area is active; false without play area.
bool AnyPlayWndActive(CDlgShow* pDlgShow);

// What the main window reads from the play area for one update.
struct PlayAreaSnapshot {
    int nSelWnd = 0;
    int nGridState = 0; // PlayState of the selected window, or the group's in synchronous play
    bool bSync = false;
    int nLayoutCount = 1; // 1, 4, 9 or 16
    int anState[MAX_PLAY_WND] = {};
    int anMediaType[MAX_PLAY_WND] = {};
    bool bBackPlay = false;
    bool bPartZoom = false;
    bool bConCapPic = false;
    int nSpeed = 0; // -4..4
    int nThrowB = -1;
    int nMotionFlow = 0;
    int nRenderBits = 0; // overlays of the selected window: 1, 2, 4
    int nScaleMode = 0;  // 0 when it cannot be read
    bool bSelWndMaximized = false;
    int nRotate = -1;
    bool bRepeatA = false;
    bool bRepeatB = false;
};

// The main window's own flags the rules depend on.
struct MainWndFlags {
    bool bMaximized = false;
    bool bMute = false;
    int nVolume = 50;
    int nTopMode = 0;
    bool bFullScreen = false;
    bool bShowPlaylist = true;
    int nPlayMode = 1;
};

// Counts derived from a snapshot, shared by the button and menu rules.
struct PlayAreaCounts {
    int nActive = 0;         // windows playing or paused
    int nVisibleActive = 0;  // of those, the ones inside the layout
    bool bAnyStream = false; // an active window holds a network stream
    bool bSelStream = false; // the selected window is active on a network stream
    bool bSelActive = false;
    // The selected window holds a local recording: playing, paused, or stopped with the recording still in it
    // (at its end or by Stop). The fisheye window opens on such a recording.
    bool bSelRecording = false;
};
PlayAreaCounts CountPlayArea(const PlayAreaSnapshot& snap);

// The buttons whose look follows the state.
enum ECtrlButton {
    CTRL_BTN_SYNC_PLAY,
    CTRL_BTN_LAST_FRAME,
    CTRL_BTN_NEXT_FRAME,
    CTRL_BTN_SLOW,
    CTRL_BTN_FAST,
    CTRL_BTN_REVERSE_PLAY,
    CTRL_BTN_MAX,
    CTRL_BTN_MUTE,
    CTRL_BTN_TOP_MODE,
    CTRL_BTN_ORBISCOPE,
    CTRL_BTN_PART_ZOOM,
    CTRL_BTN_CAP_PIC,
    CTRL_BTN_CON_CAP_PIC,
    CTRL_BTN_FULL_SCREEN,
    CTRL_BTN_PLAYLIST,
    CTRL_BTN_PLAY_OR_PAUSE,
    CTRL_BTN_STOP,
    CTRL_BTN_COUNT
};

// What one update does to one button; an unset part leaves the button as it is.
struct CtrlButtonLook {
    bool bSetEnabled = false;
    bool bEnabled = false;
    bool bSetSelected = false;
    bool bSelected = false;
    QString strPicture;       // empty: keep the picture
    bool bNoDisabled = false; // the flags of the picture
};

struct CtrlStates {
    CtrlButtonLook aButtons[CTRL_BTN_COUNT];
    // S closed or stopped: the frame label emptied, times "00:00:00", progress 0.
    bool bClearProgress = false;
    // SetRepeatEnable on the progress bar: -1 unchanged, else 0/1.
    int nRepeatEnable = -1;
};
CtrlStates ComputeCtrlStates(const PlayAreaSnapshot& snap, const MainWndFlags& flags);

// The selected window's numbers turned into the status bar's and progress bar's values.
struct TimerNumbers {
    unsigned int nFrames = 0;     // F
    unsigned int nCurFrame = 0;   // C as shown (0 when unknown)
    unsigned int nFileSecs = 0;   // T
    unsigned int nPlayedSecs = 0; // P as shown
    unsigned int nProgress = 0;   // V, 0..65535
};
// nCurFrame 0xFFFFFFFF means "unknown".
TimerNumbers ComputeTimerNumbers(unsigned int nFrames, unsigned int nFileSecs, unsigned int nPlayedSecs,
                                 unsigned int nCurFrame);
QString FormatHms(unsigned int nSeconds);

// Where a file reopened with a played time saved by the last run starts, in seconds: there, unless
// too little is left to watch (that run stopped at the end, or the file has become shorter since),
// then from its beginning, so the file plays rather than ending at once. A length of 0 (unknown)
// keeps the saved time.
int ResumeSecond(int nSavedSecs, unsigned int nFileSecs);

// The played times every path shows in the playlist: the first active window of a path wins; a stopped
// window's path counts (with 0/0) only when no active window holds it.
QMap<QString, PlayProgressInfo> BuildPlayProgressMap(const int (&anState)[MAX_PLAY_WND],
                                                     const QString (&astrPath)[MAX_PLAY_WND],
                                                     const unsigned int (&anFileSecs)[MAX_PLAY_WND],
                                                     const unsigned int (&anPlayedSecs)[MAX_PLAY_WND]);

// The status bar's play-state text in the loaded language.
QString PlayStateText(int nGridState, int nSpeed);

// The play window's context menu.
enum ERightMenuCheck {
    RM_TOP_PLAY,
    RM_TOP_NEVER,
    RM_TOP_ALWAYS,
    RM_MODE_SINGLE,
    RM_MODE_LIST,
    RM_MODE_REPEAT_ONE,
    RM_MODE_REPEAT_ALL,
    RM_LAYOUT_1,
    RM_LAYOUT_4,
    RM_LAYOUT_9,
    RM_LAYOUT_16,
    RM_THROW_NONE,
    RM_THROW_1,
    RM_THROW_2,
    RM_FLOW_NO,
    RM_FLOW_CPU,
    RM_FLOW_GPU,
    RM_RATIO_ORIGINAL,
    RM_RATIO_4_3,
    RM_RATIO_16_9,
    RM_RATIO_COVERED,
    RM_TURN_0,
    RM_TURN_LEFT90,
    RM_TURN_RIGHT90,
    RM_TURN_180,
    RM_CHECK_COUNT
};

struct RightMenuStates {
    bool bOpenEnabled = true;
    bool bTopMenuEnabled = true;
    bool bPlayModeEnabled = true;
    bool abChecked[RM_CHECK_COUNT] = {}; // the exclusive groups
    bool bBackPlayChecked = false;
    bool bMuteChecked = false;
    bool bFullScreenEnabled = false;
    bool bFullScreenChecked = false;
    bool bIvsAnaChecked = false;
    bool bIvsMdChecked = false;
    bool bIvsPosChecked = false;
    bool bWHRatioEnabled = false;
    bool bPartZoomChecked = false;
    bool bConCapChecked = false;
    bool bWndSizeVisible = false;
    bool bLayoutVisible = true;
    bool bPlayOrPauseEnabled = true;
    bool bStopEnabled = false;
    bool bStepEnabled = false; // reverse, locates, frame steps, first/last frame
    bool bSpeedEnabled = false;
    bool bFileInfoEnabled = false;
    bool bFisheyeEnabled = false;
    bool bSelActiveEnabled = false; // frame drop, motion flow, image control, captures, zoom
    bool bABEnabled = false;
    bool bABChecked = false;
};
RightMenuStates ComputeRightMenuStates(const PlayAreaSnapshot& snap, const MainWndFlags& flags);
