// The absolute time range of a local recording, taken from the first source that applies:
// the own container's time stamps, the "ZQ" descriptor of a PS/TS map, the container's
// creation_time, else the file's modification time minus its duration. Every readable
// recording therefore has a range.
#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;

namespace mediakit {

enum class RecordingTimeSource { None, OwnContainer, ZqDescriptor, CreationTime, FileTime };

struct RecordingTimeRange {
    int64_t startMs = 0; // ms since 1970 UTC
    int64_t endMs = 0;
    int64_t durationMs = 0;
    RecordingTimeSource source = RecordingTimeSource::None;
};

// What libavformat tells of a file: its duration and the creation time its tags carry.
struct LibavFileFacts {
    bool opened = false; // libavformat opened it and found streams
    int64_t durationMs = 0;
    bool hasCreationTime = false;
    int64_t creationMs = 0;
};
// The facts of a container opened with its stream information read.
LibavFileFacts LibavFactsOf(const AVFormatContext* fc);

// False when the file cannot be read as a recording (neither our own formats nor anything
// libavformat opens). Reads the first and last megabyte and the container headers only. A caller
// that has opened the file with libavformat already passes what it learnt in pKnown, and the file
// is not probed a second time.
bool GetRecordingTimeRange(const std::string& path, RecordingTimeRange* out, const LibavFileFacts* pKnown = nullptr);

} // namespace mediakit
