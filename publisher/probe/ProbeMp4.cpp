// ISO base media files (MP4 / 3GPP): a walk over box headers that seeks over box bodies, so a large
// file costs a handful of reads.
#include "ProbeInternal.h"

#include "ByteIO.h"

#include <cstring>

namespace mprobe {

using namespace mediakit::bytes;

namespace {

// All offsets are absolute in the file. body follows the 8- or 16-byte header, end is start plus
// the box size, and type holds the four type bytes with a terminating NUL.
struct Box {
    char type[5] = {};
    int64_t start = 0;
    int64_t body = 0; // offset of the body
    int64_t end = 0;
};

// The box header at pos, which must lie inside [pos, limit); false on a short read or a size that
// is 0, smaller than its header or beyond the limit.
bool ReadBox(CProbeFile& f, int64_t pos, int64_t limit, Box* b)
{
    uint8_t h[16];
    if (limit - pos < 8 || !f.ReadAt(pos, h, 8))
        return false;
    uint64_t size = Be32(h);
    int64_t header = 8;
    // A 32-bit size of 1 means a 64-bit size follows the type, which makes the header 16 bytes.
    if (size == 1) {
        if (limit - pos < 16 || !f.ReadAt(pos + 8, h + 8, 8))
            return false;
        size = Be64(h + 8);
        header = 16;
    }
    // A size of 0 also fails here, since it is below the header size. Example: at pos 100 with
    // limit 150, a size of 40 gives end 140, while 64 runs past the limit and fails.
    if (size < uint64_t(header) || size > uint64_t(limit - pos))
        return false;
    std::memcpy(b->type, h + 4, 4);
    b->start = pos;
    b->body = pos + header;
    b->end = pos + int64_t(size);
    return true;
}

// Real files hold a few boxes per level (fragmented ones some thousands); a hostile file of tiny
// boxes must not cost a read per eight bytes of a huge file.
const int kMaxBoxes = 1 << 20;

// State shared by the whole walk. boxes counts every box header read, at the top level and nested,
// against kMaxBoxes. video and audio keep the last codec found.
struct Mp4Walk {
    CProbeFile& f;
    STPROBEINFO* info;
    STMEDIAINFO* media;
    uint16_t video = 0, audio = 0;
    int boxes = 0;
};

// The stsd body starts with 4 bytes of version and flags, then a 32-bit entry count that must be
// exactly 1. Only that entry's type is matched. An unknown type leaves the records untouched but
// still returns true. Each recognised track overwrites entry 0 of its kind.
bool ReadSampleEntry(Mp4Walk& w, const Box& stsd)
{
    uint8_t head[8];
    if (stsd.end - stsd.body < 8 || !w.f.ReadAt(stsd.body, head, 8) || Be32(head + 4) != 1)
        return false;
    Box entry;
    if (!ReadBox(w.f, stsd.body + 8, stsd.end, &entry))
        return false;
    static const struct {
        const char* format;
        uint16_t video, audio;
    } kFormats[] = {
        {"avc1", MK_VCODEC_H264, 0},  {"mp4v", MK_VCODEC_MPEG4, 0}, {"jpeg", MK_VCODEC_MJPEG, 0},
        {"mp4a", 0, MK_ACODEC_AAC},   {"samr", 0, MK_ACODEC_AMR},   {"alaw", 0, MK_ACODEC_G711A},
        {"ulaw", 0, MK_ACODEC_G711U},
    };
    for (const auto& e : kFormats) {
        if (std::memcmp(entry.type, e.format, 4))
            continue;
        uint8_t body[28] = {};
        const bool haveBody = entry.end - entry.body >= 28 && w.f.ReadAt(entry.body, body, 28);
        if (e.video) {
            w.video = e.video;
            w.info->wVideoCodec = e.video;
            if (w.media) {
                STMEDIAVIDEOENTRY& v = w.media->video[0];
                w.media->dwVideoCount = 1;
                v.dwCodec = e.video;
                v.dwWidth = haveBody ? Be16(body + 24) : 0;
                v.dwHeight = haveBody ? Be16(body + 26) : 0;
                v.dwSampleCount = 0;
                v.dwReserved = 0;
            }
        } else {
            w.audio = e.audio;
            w.info->wAudioCodec = e.audio;
            // Inside the entry body, the low bytes of the channel count and sample size sit at 17
            // and 19, and the integer half of the 16.16 rate at 24. Example: AC 44 00 00 reads as
            // 0xAC44 = 44100. Without a full 28-byte body the info fields keep earlier values, and
            // media copies them.
            if (haveBody) {
                w.info->byAudioChannels = body[17];
                w.info->byBitsPerSample = body[19];
                w.info->dwSampleRate = Be16(body + 24);
            }
            if (w.media) {
                STMEDIAAUDIOENTRY& a = w.media->audio[0];
                w.media->dwAudioCount = 1;
                a.wCodec = e.audio;
                a.byChannels = w.info->byAudioChannels;
                a.byBitsPerSample = w.info->byBitsPerSample;
                a.dwSampleRate = w.info->dwSampleRate;
                a.dwBitRate = 0;
            }
        }
        if (w.media) {
            w.media->wSystemFormat = SYSFMT_MP4;
            w.media->nSourceKind = MPROBE_SOURCE_UNKNOWN;
            w.media->dwPrivateCount = 0;
            w.media->byReserved[0] = 0;
            std::memset(w.media->byReserved2, 0, sizeof(w.media->byReserved2));
        }
        break;
    }
    return true;
}

// Reads only version 0, with the timescale at 12 and the duration at 16. ms is duration × 1000 /
// timescale in 64 bits; 900000 at 90000 gives 10000. Each slot is written only while its count is
// 0. An mdhd met before its track's stsd therefore fills both slots, and once a video entry is
// set, later tracks leave the video duration alone.
void ReadMdhd(Mp4Walk& w, const Box& mdhd)
{
    uint8_t b[20];
    if (!w.media || mdhd.end - mdhd.body < 20 || !w.f.ReadAt(mdhd.body, b, 20) || b[0] != 0)
        return;
    const uint32_t timescale = Be32(b + 12), duration = Be32(b + 16);
    const uint32_t ms = timescale ? uint32_t(uint64_t(duration) * 1000 / timescale) : 0;
    if (w.media->dwVideoCount == 0)
        w.media->video[0].dwDurationMs = ms;
    if (w.media->dwAudioCount == 0)
        w.media->audio[0].dwDuration = ms;
}

// The count is taken only after a video sample entry has set the video count, and only once. It is
// the 32-bit sample count at body offset 8.
void ReadStsz(Mp4Walk& w, const Box& stsz)
{
    uint8_t b[12];
    if (!w.media || w.media->dwVideoCount == 0 || w.media->video[0].dwSampleCount != 0 || stsz.end - stsz.body < 12
        || !w.f.ReadAt(stsz.body, b, 12))
        return;
    w.media->video[0].dwSampleCount = Be32(b + 8);
}

// Walks the children of a box along moov/trak/mdia/minf/stbl; false when the walk fails.
bool WalkChildren(Mp4Walk& w, const Box& parent, int depth)
{
    static const char* kPath[] = {"trak", "mdia", "minf", "stbl"};
    for (int64_t pos = parent.body; pos < parent.end;) {
        Box b;
        if (++w.boxes > kMaxBoxes || !ReadBox(w.f, pos, parent.end, &b))
            return false;
        pos = b.end;
        if (depth < 4 && !std::memcmp(b.type, kPath[depth], 4)) {
            if (!WalkChildren(w, b, depth + 1))
                return false;
        } else if (depth == 2 && !std::memcmp(b.type, "mdhd", 4)) {
            ReadMdhd(w, b);
        } else if (depth == 4 && !std::memcmp(b.type, "stsd", 4)) {
            if (!ReadSampleEntry(w, b))
                return false;
        } else if (depth == 4 && !std::memcmp(b.type, "stsz", 4)) {
            ReadStsz(w, b);
        }
    }
    return true;
}

} // namespace

bool TestMp4File(CProbeFile& f, const uint8_t* work, size_t workSize, STPROBEINFO* info, STMEDIAINFO* media)
{
    int64_t size = f.Size();
    if (size < 0) {
        // A stream without a size can announce it ahead of the data.
        if (workSize < 12 || std::memcmp(work, "IIII", 4))
            return false;
        // The 8 bytes after the tag are read little-endian with the top bit cleared, so the size
        // cannot be negative.
        size = int64_t(Le64(work + 4) & 0x7FFFFFFFFFFFFFFFull);
    }
    Mp4Walk w{f, info, media};
    // The top level is scanned only for the first moov; other boxes are skipped by their size. A
    // file without moov fails.
    for (int64_t pos = 0; pos < size - 8;) {
        Box b;
        if (++w.boxes > kMaxBoxes || !ReadBox(f, pos, size, &b))
            return false;
        if (std::memcmp(b.type, "moov", 4)) {
            pos = b.end;
            continue;
        }
        if (!WalkChildren(w, b, 0))
            return false;
        info->wSystemFormat = SYSFMT_MP4;
        if (media) {
            media->wSystemFormat = SYSFMT_MP4;
            STMEDIAVIDEOENTRY& v = media->video[0];
            if (media->dwVideoCount) {
                // Computes milliseconds per frame from the mdhd duration and the sample count,
                // then frames per second. Example: 10000 ms over 250 samples gives 40 ms and 25
                // fps, and 300 samples give 33 ms and 30 fps. No count, or more samples than
                // milliseconds, falls back to 25.
                const uint32_t per = v.dwSampleCount ? v.dwDurationMs / v.dwSampleCount : 0;
                v.dwFrameRate = per ? 1000 / per : 25;
            }
        }
        return true;
    }
    return false;
}

} // namespace mprobe
