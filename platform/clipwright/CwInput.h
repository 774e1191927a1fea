// What the job needs to know about one input before it copies anything: how it is stored, its
// streams, its absolute start and the system's own descriptors it carries.
#pragma once

#include "CwJob.h"

#include "LibavPtr.h"
#include "MediaHeader.h"
#include "ProgramStream.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>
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

// What tells an unchanged file from a changed one without reading it. A file rewritten in place
// changes its size or its times; one replaced by another changes its inode.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};
    struct timespec ctime {};
    bool operator==(const FileStamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// One look at an input. Opening a container with libavformat and reading its stream information is
// most of what a merge costs per file, so the context that look opened is kept for the copy, still
// at its first packet, where the caller asks for it.
struct InputLook {
    InputInfo info;
    FileStamp stamp; // taken before the look
    bool bStamped = false;
    mediakit::AvInputPtr in;     // null for the own container, when not asked for, or once taken
    mediakit::AvPacketPtr ahead; // the first packet, read to see whether samples are encrypted
    // Whether the context is there and the file is still the one it was opened on.
    bool HoldsCurrentInput(const std::string& path) const;
};

// How many opened contexts one merge keeps at a time: each holds a file and what its probe read
// (a few megabytes for a transport stream). Inputs beyond are looked at again when copied.
constexpr size_t kMaxKeptInputs = 16;

// Whether the job copies a stream of a recording read with libavformat: pictures, sound, and the
// sound libavformat knows only as private data.
bool IsCopiedStream(const AVFormatContext* in, const AVCodecParameters* p);

// False when the file is no recording the job can copy. What a look finds is kept while the file
// stays as it was, so a file is probed once however often it is listed.
bool InspectInput(const std::string& path, InputInfo* out);

// InspectInput, keeping the opened context in the result when bKeepOpen and the file had to be
// opened (it was not known yet). Null when the file is no recording the job can copy.
std::shared_ptr<InputLook> LookAtInput(const std::string& path, bool bKeepOpen);

} // namespace clipwright
