// What mkrecording writes, and the writer itself.
#pragma once

#include <cstdint>
#include <string>

struct RecordingOptions {
    std::string path;
    std::string container = "mp4"; // mp4 mkv avi ts ps header+ps header+ts own header+own h264 h265
    std::string codec = "h264";    // h264 h265 mpeg4 mjpeg
    int width = 320;
    int height = 240;
    int fpsNum = 25;
    int fpsDen = 1;
    int gop = 25;
    int bFrames = 0;
    int slices = 1;       // H.264: slices per picture
    bool openGop = false; // H.264, H.265: key pictures of open groups, whose leading pictures refer to the group before
    int frames = 50;
    std::string audio = "none"; // none aac pcmu pcma
    bool hasStartTime = false;
    int64_t startTimeMs = 0;  // ms since 1970 UTC
    std::string key;          // encrypt with this key text when not empty
    bool watermark = false;   // own container: watermark record with every key frame
    bool privateData = false; // own container: IVS marks, motion marks and POS text
    bool demo = false;        // demo picture and sound
    bool setMtime = true;     // file modification time = start + duration when a start is given
    bool quiet = false;
    bool fisheye = false;                        // the fisheye room (FisheyeRoom.h) instead of the test picture
    double fishCx = -1, fishCy = -1, fishR = -1; // its lens circle in pixels; -1: the inscribed circle
    int grain = 0;                               // fisheye room: per-frame luma noise amplitude
};

// Writes the recording; on failure returns false with a message in *error.
bool WriteRecording(const RecordingOptions& rec, std::string* error);
