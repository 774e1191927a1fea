// What a clip or a merge wrote, read back as a reader sees it: the video frames' time stamps (through
// libavformat, or the own-container reader for our own container, behind the media header or not)
// and the recording's absolute start. For the suites of the clip and merge tools and their library.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace readback {

struct VideoTrack {
    bool bOpened = false;
    std::vector<int64_t> timesMs; // ms, in the order stored
    int nWidth = 0;
};

// The video frames of a recording; a raw stream without time stamps gets one frame every
// nRawFrameMs. bOpened false when no reader takes it.
VideoTrack ReadVideo(const QString& strPath, int nRawFrameMs);

// The recording's absolute start (ms since the epoch) as the libraries find it; -1 without one.
int64_t AbsoluteStartMs(const QString& strPath);

} // namespace readback
