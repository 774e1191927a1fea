// The settings record edited by the settings dialog, and the hot-key table every default uses.
#pragma once

#include <QString>

// Index of each hot key in every hot-key array of the player (and of the fisheye window).
// Inside a class that has a member of the same name (CPlorvexDlg::OpenFiles, ...), write EHotKeyIndex::OpenFiles.
enum EHotKeyIndex {
    OpenFiles = 0,
    OpenFolder = 1,
    OpenURL = 2,
    PlayOrPause = 3,
    Stop = 4,
    FrameForward = 5,
    FrameBackward = 6,
    Fast = 7,
    Slow = 8,
    RestoreSpeed = 9,
    VolumeUp = 10,
    VolumeDown = 11,
    GotoBegin = 12,
    GotoEnd = 13,
    CapPic = 14,
    FullScreen = 15,
    Exit = 16,
    RepeatAB = 17,
    FisheyeExpansion = 18,
};

// Number of hot keys the player configures.
constexpr int HOT_KEY_COUNT = 19;

// The default hot keys in EHotKeyIndex order: Qt key code plus the modifier bits held with it
// (Ctrl is 0x04000000). The record's defaults, the configuration defaults, the hot-key page's
// Restore and the fisheye launch all take this one table.
extern const int g_DefaultHotKeys[HOT_KEY_COUNT];

// Stay-on-top mode of the main window.
enum TopDisplayMode {
    TOP_DISPLAY_NEVER = 0,
    TOP_DISPLAY_PLAY = 1, // on top only while a play window plays or is paused
    TOP_DISPLAY_ALWAYS = 2,
};

// How the progress bar and the locate command count.
enum LocateType {
    LOCATE_TYPE_TIME_STAMP = 0, // seconds
    LOCATE_TYPE_FRAME = 1,      // frame index
};

// Plain copyable value; no ranges are enforced here (the dialog clamps what it shows).
// Its defaults differ on purpose from the configuration defaults and from the dialog's Restore.
struct PlayerSetInfo {
    PlayerSetInfo();

    int TopMode;
    int PlayLocateMode;
    bool ExitKeepPlaylistFiles;
    bool KeepPlayProgress;
    bool AutoAddSimilarFileName;
    bool AutoShowGuide;
    QString CapPicFolder;
    int CapPicSaveType; // 0 BMP, 1 JPEG
    int ConCapPicMode;  // 0 every N seconds of frame time, 1 every N frames
    int ConCapPicGap;
    int MaxConCapPicNum;
    int HotKeys[HOT_KEY_COUNT];
};

// The folder a fresh record proposes for snapshots: the user's pictures folder, ending with a separator.
// It only shows before the main window fills the record from the configuration.
QString DefaultSetInfoCapPicFolder();
