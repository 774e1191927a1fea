// MPEG-2 program and transport streams: the program stream map or the PAT/PMT, with the maker's
// "ZQ" descriptors read by mediakit.
#include "ProbeInternal.h"

#include "ByteIO.h"
#include "ProgramStream.h"

#include <algorithm>

namespace mprobe {

using namespace mediakit::bytes;

namespace {

// Fills info, and media when given, from the parsed stream. Channels, rate and bit rate are set
// only when hasZq, with 16 bits per sample assumed. A zero stream type reports no stream of that
// kind.
void Report(uint16_t sys, const mediakit::ZqStreamInfo& z, int32_t kind, STPROBEINFO* info, STMEDIAINFO* media)
{
    const uint16_t video = mediakit::VideoCodecFromStreamType(z.videoStreamType);
    const uint16_t audio = mediakit::AudioCodecFromStreamType(z.audioStreamType);
    info->wSystemFormat = sys;
    info->wVideoCodec = video;
    info->wAudioCodec = audio;
    if (z.hasZq) {
        info->byAudioChannels = z.audioChannels;
        info->byBitsPerSample = 16;
        info->dwSampleRate = z.sampleRate;
        info->dwBitRate = z.bitRate;
    }
    if (!media)
        return;
    media->wSystemFormat = sys;
    media->nSourceKind = kind;
    media->dwVideoCount = z.videoStreamType ? 1 : 0;
    if (z.videoStreamType) {
        STMEDIAVIDEOENTRY& v = media->video[0];
        v.dwCodec = video;
        v.dwWidth = z.width;
        v.dwHeight = z.height;
        // The interval is in 90 kHz ticks: 3600 gives 25, and 3003 gives 29 after truncation. An
        // interval of 0 falls back to 25.
        v.dwFrameRate = z.frameInterval90k ? 90000 / z.frameInterval90k : 25;
    }
    media->dwAudioCount = z.audioStreamType ? 1 : 0;
    if (z.audioStreamType) {
        STMEDIAAUDIOENTRY& a = media->audio[0];
        a.wCodec = audio;
        if (z.hasZq) {
            a.byChannels = z.audioChannels;
            a.byBitsPerSample = 16;
            a.dwSampleRate = z.sampleRate;
            a.dwBitRate = z.bitRate;
        }
    }
}

bool IsPsResyncCode(uint8_t c)
{
    return c == 0xBA || c == 0xBB || c == 0xBC || c == 0xBD || c == 0xBF || c == 0xC0 || c == 0xE0;
}

bool IsStartCode(const uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

// The next 00 00 01 xx after from with xx a pack, system, map or common stream id, or len.
size_t PsResync(const uint8_t* p, size_t len, size_t from)
{
    // Returns len when no code is found, which makes TestPs fail at its next length check.
    for (size_t i = from; i + 4 <= len; ++i)
        if (IsStartCode(p + i) && IsPsResyncCode(p[i + 3]))
            return i;
    return len;
}

} // namespace

// The program map is read as every reader of transport streams reads it (the publisher's transform
// too), so a stream the probe accepts is the one that is carried.
bool TestTs(const uint8_t* p, size_t len, STPROBEINFO* info, STMEDIAINFO* media)
{
    mediakit::ZqStreamInfo z;
    uint16_t pmtPid = 0;
    if (!mediakit::FindTsProgramMap(p, len, &z, &pmtPid))
        return false;
    const int32_t kind = z.hasZq             ? MPROBE_SOURCE_OWN
        : (pmtPid == 0x62 || pmtPid == 0xFF) ? MPROBE_SOURCE_TS_PID
                                             : MPROBE_SOURCE_UNKNOWN;
    Report(SYSFMT_TS, z, kind, info, media);
    return true;
}

// Walks start codes from offset 0 until a program stream map that follows a pack header parses.
// Packs and valid system headers are stepped over, and other packets are skipped by their length
// field. Anything invalid resyncs to the next accepted code. Running out of data, or a packet cut
// off by the end, fails the test.
bool TestPs(const uint8_t* p, size_t len, STPROBEINFO* info, STMEDIAINFO* media)
{
    bool packSeen = false;
    size_t pos = 0;
    for (;;) {
        if (pos > len || len - pos < 4)
            return false;
        const uint8_t* s = p + pos;
        bool notStart = !IsStartCode(s);
        if (!notStart && s[3] == 0xBA) {
            if (len - pos < 14)
                return false;
            // The pack header is 14 bytes plus the stuffing count in the low three bits of byte
            // 13; 0xFA there gives 16. Four more bytes are required so the next start code can be
            // examined.
            const size_t packLen = 14 + (s[13] & 7);
            if (len - pos < packLen + 4)
                return false;
            // The top two bits of byte 4 must be 01. Any other pack is treated as garbage and
            // resynced past.
            if ((s[4] & 0xC0) != 0x40) {
                notStart = true;
            } else {
                packSeen = true;
                pos += packLen;
                const uint8_t* h = p + pos;
                if (IsStartCode(h) && h[3] == 0xBB && len - pos >= 12) {
                    const size_t sysLen = size_t(Be16(h + 4)) + 6;
                    if (sysLen >= 12 && sysLen <= len - pos && (h[11] & 0x7F) == 0x7F)
                        pos += sysLen;
                }
                continue;
            }
        } else if (!notStart && s[3] == 0xBC) {
            // Fewer than 6 bytes makes total len + 1, which forces a resync. A map over 1024
            // bytes, or one cut short, is not parsed. A map seen before any pack is skipped whole.
            const size_t total = len - pos >= 6 ? size_t(Be16(s + 4)) + 6 : len + 1;
            if (total > 1024 || total > len - pos) {
                notStart = true;
            } else if (!packSeen) {
                pos += total;
                continue;
            } else {
                mediakit::ZqStreamInfo z;
                if (mediakit::ParseProgramStreamMap(s, total, &z)) {
                    Report(SYSFMT_PS, z, z.hasZq ? MPROBE_SOURCE_OWN : MPROBE_SOURCE_UNKNOWN, info, media);
                    return true;
                }
                notStart = true;
            }
        } else if (!notStart) {
            // A packet whose length runs past the data fails the test outright instead of
            // resyncing.
            if (len - pos < 6)
                return false;
            const size_t total = size_t(Be16(s + 4)) + 6;
            if (total > len - pos)
                return false;
            pos += total;
            continue;
        }
        // The resync starts one byte on, so a rejected code at pos is never matched again.
        pos = PsResync(p, len, pos + 1);
    }
}

} // namespace mprobe
