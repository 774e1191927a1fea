// Plain enumerations shared by the play windows, the grid and the main window.
// They travel as ints through signals and the playlist records, so they stay unscoped.
#pragma once

// What a play window holds, or (in an open request) what kind of source is asked for.
enum MediaSourceType {
    MEDIA_SOURCE_NONE = 0,        // nothing open; in a request: decided by the path
    MEDIA_SOURCE_FILE = 1,        // local recording
    MEDIA_SOURCE_NET_STREAM = 2,  // real-time network stream
};

// State of one play window. The numbers are not in life-cycle order: "opened" came last.
enum PlayState {
    PLAY_STATE_CLOSED = 0,   // no media
    PLAY_STATE_PLAYING = 1,  // playing forwards or backwards
    PLAY_STATE_PAUSED = 2,   // paused, also after a frame step
    PLAY_STATE_STOPPED = 3,  // stopped, media still open
    PLAY_STATE_OPENED = 4,   // opened, not yet played
};
