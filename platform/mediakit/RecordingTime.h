// The absolute time range of a local recording, taken from the first source that applies:
// the own container's time stamps, the "ZQ" descriptor of a PS/TS map, the container's
// creation_time, else the file's modification time minus its duration. Every readable
// recording therefore has a range.
#pragma once

#include <cstdint>
#include <string>

namespace mediakit {

enum class RecordingTimeSource { None, OwnContainer, ZqDescriptor, CreationTime, FileTime };

struct RecordingTimeRange {
    int64_t startMs = 0; // ms since 1970 UTC
    int64_t endMs = 0;
    int64_t durationMs = 0;
    RecordingTimeSource source = RecordingTimeSource::None;
};

// False when the file cannot be read as a recording (neither our own formats nor anything
// libavformat opens). Reads the first and last megabyte and the container headers only.
bool GetRecordingTimeRange(const std::string& path, RecordingTimeRange* out);

} // namespace mediakit
