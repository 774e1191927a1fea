// What the job needs to know about one input before it copies anything: how it is stored, its
// streams, its absolute start and the system's own descriptors it carries.
#pragma once

#include "CwJob.h"

#include "MediaHeader.h"
#include "ProgramStream.h"

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace clipwright {

struct InputInfo {
    Shape shape;
    size_t nSkip = 0; // bytes of the media header before the container
    STMEDIAHEADER mediaHeader{};
    int64_t nAbsStartMs = 0; // absolute time of the recording's start, ms since 1970 UTC
    mediakit::ZqStreamInfo zq;
    bool bZqStart = false; // the stream map carries the system's start-time descriptor
    // Packets carry per-sample encryption (MP4 common encryption): a copy into a new file would hold
    // cipher text without the boxes that describe it, so it is refused.
    bool bSampleEncrypted = false;
};

// Whether the job copies a stream of a recording read with libavformat: pictures, sound, and the
// sound libavformat knows only as private data.
bool IsCopiedStream(const AVFormatContext* in, const AVCodecParameters* p);

// False when the file is no recording the job can copy.
bool InspectInput(const std::string& path, InputInfo* out);

} // namespace clipwright
