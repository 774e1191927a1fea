// What the job needs to know about one input before it copies anything: how it is stored, its
// streams, its absolute start and the system's own descriptors it carries.
#pragma once

#include "CwJob.h"

#include "MediaHeader.h"
#include "ProgramStream.h"

#include <cstdint>
#include <string>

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

// False when the file is no recording the job can copy.
bool InspectInput(const std::string& path, InputInfo* out);

} // namespace clipwright
