// AVI (RIFF): the header list with the main header and one stream list per stream.
#include "ProbeInternal.h"

#include "ByteIO.h"

#include <cstring>

namespace mprobe {

using namespace mediakit::bytes;

namespace {

// body points into the caller's data and lives only as long as it. id holds the four-character
// code with a terminating NUL.
struct Chunk {
    const uint8_t* body = nullptr;
    size_t size = 0;
    char id[5] = {};
};

// The chunk at pos in [p, p + end); false unless it is complete. *next is the padded end.
bool ReadChunk(const uint8_t* p, size_t end, size_t pos, Chunk* c, size_t* next)
{
    // The checks are ordered so that no subtraction underflows, and size is compared with the
    // remainder rather than summed with pos. *next adds the pad byte of an odd size: a 13-byte
    // body at pos 100 gives 122. A missing final pad byte makes *next end + 1, which the next call
    // rejects.
    if (pos > end || end - pos < 8)
        return false;
    const size_t size = Le32(p + pos + 4);
    if (size > end - pos - 8)
        return false;
    std::memcpy(c->id, p + pos, 4);
    c->body = p + pos + 8;
    c->size = size;
    *next = pos + 8 + size + (size & 1);
    return true;
}

bool IsList(const Chunk& c, const char* type)
{
    // A LIST chunk whose body starts with the given four-byte list type.
    return !std::memcmp(c.id, "LIST", 4) && c.size >= 4 && !std::memcmp(c.body, type, 4);
}

uint16_t VideoCodecFromHandler(const uint8_t* h)
{
    static const struct {
        const char* fcc;
        uint16_t codec;
    } kHandlers[] = {
        {"MJPG", MK_VCODEC_MJPEG}, {"MP4V", MK_VCODEC_MPEG4}, {"DIVX", MK_VCODEC_MPEG4}, {"XVID", MK_VCODEC_MPEG4},
        {"FMP4", MK_VCODEC_MPEG4}, {"avc1", MK_VCODEC_H264},  {"H264", MK_VCODEC_H264},  {"S264", MK_VCODEC_H264},
        {"X264", MK_VCODEC_H264},  {"h264", MK_VCODEC_H264},  {"s264", MK_VCODEC_H264},  {"x264", MK_VCODEC_H264},
    };
    // The match is exact and case-sensitive. An unlisted handler gives 0, meaning no recognised
    // video.
    for (const auto& e : kHandlers)
        if (!std::memcmp(h, e.fcc, 4))
            return e.codec;
    return 0;
}

uint16_t AudioCodecFromTag(uint16_t tag)
{
    // Any other format tag gives 0, and the stream then counts as having no audio.
    switch (tag) {
    case 1: return MK_ACODEC_PCM_RIFF;
    case 6: return MK_ACODEC_G711A;
    case 7: return MK_ACODEC_G711U;
    case 0x50:
    case 0x55: return MK_ACODEC_MPEG;
    default: return 0;
    }
}

} // namespace

bool TestAvi(const uint8_t* p, size_t len, STPROBEINFO* info, STMEDIAINFO* media)
{
    if (len < 12)
        return false;
    size_t riff = len;
    // The first "RIFF" that has "AVI " eight bytes later is used, at any offset. riff left at len
    // means none was found.
    for (size_t i = 0; i + 12 <= len; ++i)
        if (!std::memcmp(p + i, "RIFF", 4) && !std::memcmp(p + i + 8, "AVI ", 4)) {
            riff = i;
            break;
        }
    if (riff == len)
        return false;
    Chunk hdrl;
    size_t next = 0;
    // The chunk right after the 12-byte RIFF header must be the hdrl list. The RIFF size field is
    // not checked.
    if (!ReadChunk(p, len, riff + 12, &hdrl, &next) || !IsList(hdrl, "hdrl"))
        return false;
    const uint8_t* h = hdrl.body;
    const size_t hEnd = hdrl.size;
    Chunk avih;
    // Offsets are relative to the hdrl body; 4 skips its list type.
    size_t pos = 4;
    if (!ReadChunk(h, hEnd, pos, &avih, &pos) || std::memcmp(avih.id, "avih", 4) || avih.size != 56)
        return false;
    // Stream count, width and height sit at bytes 24, 32 and 36 of the 56-byte main header.
    const uint32_t streams = Le32(avih.body + 24);
    const uint32_t width = Le32(avih.body + 32), height = Le32(avih.body + 36);
    uint16_t video = 0, audio = 0;
    uint32_t fps = 0;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0, byteRate = 0;
    uint32_t seen = 0;
    // Chunks that are not stream lists are skipped uncounted. pos has already moved past them, so
    // the loop always advances.
    while (seen < streams && pos < hEnd) {
        Chunk strl;
        if (!ReadChunk(h, hEnd, pos, &strl, &pos))
            return false; // a stream list cut off by the end of the data
        if (!IsList(strl, "strl"))
            continue;
        ++seen;
        Chunk strh, strf;
        size_t sp = 4;
        // Each stream list must open with a 56-byte strh followed by strf, or the whole test
        // fails.
        if (!ReadChunk(strl.body, strl.size, sp, &strh, &sp) || std::memcmp(strh.id, "strh", 4) || strh.size != 56
            || !ReadChunk(strl.body, strl.size, sp, &strf, &sp) || std::memcmp(strf.id, "strf", 4))
            return false;
        // A later stream of the same kind overwrites earlier values. Frame rate is rate divided by
        // scale, in whole frames: 30000/1001 gives 29, and scale 0 gives 25.
        if (!std::memcmp(strh.body, "vids", 4)) {
            video = VideoCodecFromHandler(strh.body + 4);
            const uint32_t scale = Le32(strh.body + 20), r = Le32(strh.body + 24);
            fps = scale ? r / scale : 25;
        } else if (!std::memcmp(strh.body, "auds", 4) && strf.size >= 16) {
            // An unlisted tag in a later audio stream resets audio to 0, dropping an earlier
            // recognised one.
            audio = AudioCodecFromTag(Le16(strf.body));
            if (audio) {
                channels = Le16(strf.body + 2);
                rate = Le32(strf.body + 4);
                byteRate = Le32(strf.body + 8);
                bits = Le16(strf.body + 14);
            }
        }
    }
    // A well-formed AVI with no recognised stream is still rejected.
    if (!video && !audio)
        return false;
    info->wSystemFormat = SYSFMT_AVI;
    info->wVideoCodec = video;
    // Clamped to fit the signed 16-bit field.
    info->nFrameRate = int16_t(fps > 0x7FFF ? 0x7FFF : fps);
    info->wAudioCodec = audio;
    if (audio) {
        info->byAudioChannels = uint8_t(channels);
        info->byBitsPerSample = uint8_t(bits);
        info->dwSampleRate = rate;
        info->dwBitRate = byteRate;
    }
    if (media) {
        media->wSystemFormat = SYSFMT_AVI;
        // Entries are written only for recognised streams. Counts otherwise stay as the caller
        // left them.
        if (video) {
            media->dwVideoCount = 1;
            media->video[0].dwCodec = video;
            media->video[0].dwWidth = width;
            media->video[0].dwHeight = height;
            media->video[0].dwFrameRate = fps;
        }
        if (audio) {
            media->dwAudioCount = 1;
            STMEDIAAUDIOENTRY& a = media->audio[0];
            a.wCodec = audio;
            a.byChannels = uint8_t(channels);
            a.byBitsPerSample = uint8_t(bits);
            a.dwSampleRate = rate;
            a.dwBitRate = byteRate;
        }
    }
    return true;
}

} // namespace mprobe
