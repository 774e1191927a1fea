// The own container as other writers make it: an optional STMEDIAHEADER, an optional own file
// header (whose picture size may be one of the old size codes), then groups of blocks.
#include "ProbeInternal.h"

#include "ByteIO.h"
#include "OwnContainer.h"

#include <cstring>

namespace mprobe {

using namespace mediakit::bytes;

namespace {

// Collects the codecs and audio parameters found by ScanBlocks. sys becomes SYSFMT_OWN only when
// both a video and an audio codec were found.
struct OwnScan {
    uint16_t sys = 0;
    uint16_t video = 0;
    uint16_t audio = 0;
    uint8_t channels = 0, bits = 0;
    uint32_t sampleRate = 0, bitRate = 0;
};

// Payloads of block types 0x1003 to 0x1005 may hold width × height × 3 / 2 bytes; 704 × 576 gives
// 608256. Lower types may hold 1024 bytes and higher ones 4096.
uint64_t BlockPayloadLimit(uint16_t type, uint64_t width, uint64_t height)
{
    if (type >= 0x1003 && type <= 0x1005)
        return width * height * 3 / 2;
    if (type <= 0x1002)
        return 1024;
    return 4096;
}

// The group at p, when its header and every block header are valid: its size, else 0. *cut is set
// when the data ends inside the group.
size_t CheckGroup(const uint8_t* p, size_t len, bool* cut)
{
    *cut = false;
    if (Le32(p) != mediakit::OWN_GROUP_START)
        return 0;
    const uint32_t type = Le32(p + 12);
    const uint32_t countWord = Le32(p + 16);
    const uint32_t width = Le16(p + 20), height = Le16(p + 22);
    if (type == mediakit::OWN_GROUP_VIDEO) {
        if (countWord < 0x1000 || countWord > 0x1000 + mediakit::OWN_MAX_VIDEO_BLOCKS || width < 96 || width > 2560
            || height < 48 || height > 1920)
            return 0;
    } else if (type == mediakit::OWN_GROUP_AUDIO) {
        if (countWord < 0x1000 || countWord > 0x1000 + mediakit::OWN_MAX_AUDIO_BLOCKS)
            return 0;
    } else {
        return 0;
    }
    if (!mediakit::IsOwnFirstBlockType(Le32(p + 24)))
        return 0;
    size_t pos = mediakit::OWN_GROUP_HEADER_SIZE;
    for (uint32_t i = 0; i < countWord - 0x1000; ++i) {
        // pos never passes len here, so len - pos does not wrap.
        if (len - pos < mediakit::OWN_BLOCK_HEADER_SIZE) {
            *cut = true;
            return 0;
        }
        const uint16_t btype = Le16(p + pos);
        const uint32_t blen = Le32(p + pos + 16);
        if (!mediakit::IsOwnBlockType(btype) || blen < 4 || blen > BlockPayloadLimit(btype, width, height))
            return 0;
        pos += mediakit::OWN_BLOCK_HEADER_SIZE;
        if (len - pos < blen) {
            *cut = true;
            return 0;
        }
        pos += blen;
    }
    return pos;
}

// Relies on CheckGroup having validated the group, so every block header and at least 4 payload
// bytes lie inside size. Once a codec is set, later blocks, even in later groups, leave it
// unchanged.
void TakeCodecs(const uint8_t* g, size_t size, OwnScan* s)
{
    const bool videoGroup = Le32(g + 12) == mediakit::OWN_GROUP_VIDEO;
    size_t pos = mediakit::OWN_GROUP_HEADER_SIZE;
    while (pos < size) {
        const uint16_t btype = Le16(g + pos);
        const uint32_t blen = Le32(g + pos + 16);
        const uint8_t* payload = g + pos + mediakit::OWN_BLOCK_HEADER_SIZE;
        if (videoGroup && s->video == 0 && btype >= 0x1003 && btype <= 0x1005) {
            const uint32_t head = Be32(payload);
            // The first four payload bytes, read big-endian, choose the codec. Any value not
            // listed gives MK_VCODEC_H264_OWN, so a video block in a video group always yields a
            // codec.
            if (head == 0x00000100 || head == 0x000001B8)
                s->video = MK_VCODEC_MPEG2;
            else if (head == 0x00000001)
                s->video = MK_VCODEC_H264;
            else if (head == 0x000001B0 || head == 0x000001B6)
                s->video = MK_VCODEC_MPEG4;
            else if (head == 0xFFD8FFFE)
                s->video = MK_VCODEC_MJPEG;
            else
                s->video = MK_VCODEC_H264_OWN;
        } else if (!videoGroup && s->audio == 0 && (btype == 0x1001 || btype == 0x1002)) {
            // Devices write one fixed-size frame per block; the size names the codec.
            if (blen == 80) {
                // Other block sizes leave the audio codec unset, so a later block can still
                // decide.
                s->audio = MK_ACODEC_G722;
                s->sampleRate = 16000;
            } else if (blen == 640) {
                s->audio = MK_ACODEC_G711U;
                s->sampleRate = 8000;
            }
            if (s->audio) {
                s->bitRate = 16000;
                s->channels = 1;
                s->bits = 16;
            }
        }
        pos += mediakit::OWN_BLOCK_HEADER_SIZE + blen;
    }
}

// Walks the groups; damaged bytes are skipped to the next 01 00 00 00. Only what this scan found
// counts, so codecs left in the record by an earlier test cannot make garbage pass.
bool ScanBlocks(const uint8_t* p, size_t len, OwnScan* s, STMEDIAINFO* media)
{
    // Stops as soon as both codecs are known. Otherwise it runs to the end of the data or to a
    // group cut off by it. The scan succeeds when either codec was found.
    size_t pos = 0;
    while (len - pos >= mediakit::OWN_GROUP_HEADER_SIZE) {
        bool cut = false;
        const size_t size = CheckGroup(p + pos, len - pos, &cut);
        // A group cut off by the end of the data ends the scan but keeps what earlier groups gave.
        if (cut)
            break;
        if (size == 0) {
            const uint8_t* next = nullptr;
            for (size_t i = pos + 1; i + 4 <= len; ++i)
                if (p[i] == 1 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 0) {
                    next = p + i;
                    break;
                }
            if (!next)
                break;
            pos = size_t(next - p);
            continue;
        }
        TakeCodecs(p + pos, size, s);
        if (media && Le32(p + pos + 12) == mediakit::OWN_GROUP_VIDEO) {
            const uint32_t rateWord = Le32(p + pos + 28);
            // The rate word at group offset 28 is 0x1000 plus frames per second; 0x1019 gives 25,
            // and a lower word gives 0. Each valid video group scanned overwrites it.
            media->video[0].dwFrameRate = rateWord >= 0x1000 ? rateWord - 0x1000 : 0;
        }
        pos += size;
        if (s->video && s->audio) {
            s->sys = SYSFMT_OWN;
            return true;
        }
    }
    return s->video || s->audio;
}

// Audio fields are copied only when an audio codec was found; otherwise earlier values remain. sys
// stays 0 unless both codecs were found.
void ApplyScan(const OwnScan& s, STPROBEINFO* info)
{
    info->wSystemFormat = s.sys;
    info->wVideoCodec = s.video;
    if (s.audio) {
        info->wAudioCodec = s.audio;
        info->byAudioChannels = s.channels;
        info->byBitsPerSample = s.bits;
        info->dwSampleRate = s.sampleRate;
        info->dwBitRate = s.bitRate;
    }
}

// Standard 0x1001 picks the h25 column; any other value picks h30. Example: code 0x1003 gives 704
// × 576 with 0x1001 and 704 × 480 with 0x1002. Codes 0x1006 and 0x1007 give height 0 with 0x1001,
// which ReadFileHeader then refuses.
bool SizeFromCode(uint32_t code, uint16_t standard, uint32_t* w, uint32_t* h)
{
    struct SizeCode {
        uint32_t code, w, h25, h30;
    };
    static const SizeCode kCodes[] = {
        {0x1001, 352, 288, 240}, {0x1002, 176, 144, 128}, {0x1003, 704, 576, 480}, {0x1004, 704, 288, 240},
        {0x1005, 96, 80, 64},    {0x1006, 320, 0, 240},   {0x1007, 160, 0, 128},   {0x1008, 528, 384, 320},
    };
    for (const SizeCode& c : kCodes)
        if (c.code == code) {
            *w = c.w;
            *h = standard == 0x1001 ? c.h25 : c.h30;
            return true;
        }
    return false;
}

// The 40-byte own file header; false when it is invalid.
bool ReadFileHeader(const uint8_t* p, STPROBEINFO* info, STMEDIAINFO* media)
{
    const uint16_t standard = Le16(p + 18);
    if (standard != 0x1001 && standard != 0x1002)
        return false;
    const uint32_t sizeWord = Le32(p + 28);
    uint32_t width = 0, height = 0;
    if (!SizeFromCode(sizeWord, standard, &width, &height)) {
        // An unknown code is read as a literal size, with the width in the low 16 bits and the
        // height in the high 16. Example: 0x02D00500 gives 1280 × 720.
        width = sizeWord & 0xFFFF;
        height = sizeWord >> 16;
    }
    if (width < 96 || width > 2560 || height < 48 || height > 1920)
        return false;
    // An unrecognised four-byte tag leaves video at 0, and the header still passes.
    uint16_t video = 0;
    if (!std::memcmp(p, "4VQZ", 4))
        video = MK_VCODEC_H264_OWN;
    else if (!std::memcmp(p, "2MSQ", 4))
        video = MK_VCODEC_MPEG2;
    else if (!std::memcmp(p, "4MSQ", 4))
        video = MK_VCODEC_MPEG4;
    const uint32_t format = Le32(p + 32);
    uint16_t audio = 0;
    if (format >= 0x1011 && format <= 0x1013)
        audio = MK_ACODEC_G722;
    else if (format == 0x1014)
        audio = MK_ACODEC_MPEG;
    else if (format == MK_ACODEC_G711U || format == MK_ACODEC_G711A || format == MK_ACODEC_G722)
        audio = uint16_t(format);
    info->wSystemFormat = SYSFMT_OWN;
    info->wVideoCodec = video;
    if (audio)
        info->wAudioCodec = audio;
    // Channels, bits and rate are copied from the header whatever the audio format.
    info->byAudioChannels = p[20];
    info->byBitsPerSample = p[22];
    info->dwSampleRate = Le32(p + 24);
    if (media) {
        media->wSystemFormat = SYSFMT_OWN;
        media->video[0].dwCodec = video;
        media->video[0].dwWidth = width;
        media->video[0].dwHeight = height;
        if (video)
            media->dwVideoCount = 1;
        STMEDIAAUDIOENTRY& a = media->audio[0];
        a.byChannels = p[20];
        a.byBitsPerSample = p[22];
        a.dwSampleRate = Le32(p + 24);
        if (audio) {
            a.wCodec = audio;
            media->dwAudioCount = 1;
        }
    }
    return true;
}

} // namespace

void CopyMediaHeader(const STMEDIAHEADER& h, STPROBEINFO* info)
{
    info->wSystemFormat = h.wSystemFormat;
    info->wVideoCodec = h.wVideoCodec;
    info->wAudioCodec = h.wAudioCodec;
    info->byAudioChannels = h.byAudioChannels;
    info->byBitsPerSample = h.byBitsPerSample;
    info->dwSampleRate = h.dwSampleRate;
    info->dwBitRate = h.dwAudioBitRate;
}

namespace {

// Tries three layouts in order: a STMEDIAHEADER, an own file header, then bare groups. Data
// shorter than the file header is refused even for bare groups. After a media header, data of
// exactly that size passes on the header alone. Longer data must hold valid groups, whose video
// codec replaces the header's while the header's audio stays. After a file header the group scan
// is optional.
bool TestOwnData(const uint8_t* p, size_t len, STPROBEINFO* info, STMEDIAINFO* media)
{
    if (len < mediakit::OWN_FILE_HEADER_SIZE)
        return false;
    STMEDIAHEADER header;
    if (mediakit::ReadMediaHeader(p, len, &header)) {
        CopyMediaHeader(header, info);
        if (len == MK_MEDIAHEADER_SIZE)
            return true;
        OwnScan s;
        if (!ScanBlocks(p + MK_MEDIAHEADER_SIZE, len - MK_MEDIAHEADER_SIZE, &s, media))
            return false;
        info->wSystemFormat = SYSFMT_OWN;
        info->wVideoCodec = s.video;
        info->nFrameRate = 0;
        return true;
    }
    if (mediakit::IsOwnFileHeaderMagic(p, len)) {
        if (!ReadFileHeader(p, info, media))
            return false;
        OwnScan s;
        if (len > mediakit::OWN_FILE_HEADER_SIZE
            && ScanBlocks(p + mediakit::OWN_FILE_HEADER_SIZE, len - mediakit::OWN_FILE_HEADER_SIZE, &s, media)) {
            info->wVideoCodec = s.video;
            info->nFrameRate = 0;
        }
        return true;
    }
    OwnScan s;
    if (!ScanBlocks(p, len, &s, media))
        return false;
    ApplyScan(s, info);
    return true;
}

} // namespace

// Copies the system format into media so both records agree. The media-header and bare-group paths
// do not set it in media otherwise.
bool TestOwn(const uint8_t* p, size_t len, STPROBEINFO* info, STMEDIAINFO* media)
{
    if (!TestOwnData(p, len, info, media))
        return false;
    if (media)
        media->wSystemFormat = info->wSystemFormat;
    return true;
}

} // namespace mprobe
