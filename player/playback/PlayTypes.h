// Plain enumerations shared by the play windows, the grid and the main window.
// They travel as ints through signals and the playlist records, so they stay unscoped.
#pragma once

// The play windows of the grid, and the largest layout.
constexpr int MAX_PLAY_WND = 16;

// What a play window holds, or (in an open request) what kind of source is asked for.
enum MediaSourceType {
    MEDIA_SOURCE_NONE = 0,       // nothing open; in a request: decided by the path
    MEDIA_SOURCE_FILE = 1,       // local recording
    MEDIA_SOURCE_NET_STREAM = 2, // real-time network stream
};

// State of one play window. The numbers are not in life-cycle order: "opened" came last.
enum PlayState {
    PLAY_STATE_CLOSED = 0,  // no media
    PLAY_STATE_PLAYING = 1, // playing forwards or backwards
    PLAY_STATE_PAUSED = 2,  // paused, also after a frame step
    PLAY_STATE_STOPPED = 3, // stopped, media still open
    PLAY_STATE_OPENED = 4,  // opened, not yet played
};

// Speed levels: level n above 0 plays 2^n times faster, below 0 2^-n times slower.
enum PlaySpeedLevel {
    PLAY_SPEED_MIN = -4,
    PLAY_SPEED_NORMAL = 0,
    PLAY_SPEED_MAX = 4,
};

// How the picture's label is shaped inside a play window.
enum ImageScaleMode {
    IMAGE_SCALE_COVERED = 0,  // stretched over the whole window
    IMAGE_SCALE_ORIGINAL = 1, // the picture's own aspect ratio (default)
    IMAGE_SCALE_4_3 = 2,
    IMAGE_SCALE_16_9 = 3,
};

// Picture size relative to the decoded size; it holds until the next refit of the window.
enum PlayWndPrecentMode {
    PLAYWND_PRECENT_NONE = 0,   // the label follows the window (initial)
    PLAYWND_PRECENT_NORMAL = 1, // picture size
    PLAYWND_PRECENT_DOUBLE = 2,
    PLAYWND_PRECENT_HALF = 3,
    PLAYWND_PRECENT_QUARTER = 4,
};

// ImgTurnAngle (IMG_TURN_*), MotionFlowMode (MOTION_FLOW_*) and the overlay bits (VIDR_RENDER_*) are
// the playback library's own values, passed to it unchanged: see Vidarun.h.
