// MPEG-2 program and transport streams: the program stream map or the PAT/PMT, with the maker's
// "ZQ" descriptors read by mediakit.
#include "ProbeInternal.h"

#include "ByteIO.h"
#include "ProgramStream.h"

#include <algorithm>

namespace mprobe {

using namespace mediakit::bytes;

namespace {

const size_t kTsPacket = 188;

// The transport stream test knows fewer stream types than the program stream map (no H.265 0x24,
// SVAC 0x80, 0xB2 or audio 0x98): those streams count as absent.
bool IsTsVideoType(uint8_t t)
{
    return t == 0x01 || t == 0x02 || t == 0x10 || t == 0x1B || t == 0xB0 || t == 0xB1;
}

bool IsTsAudioType(uint8_t t)
{
    return t == 0x03 || t == 0x04 || t == 0x0F || (t >= 0x90 && t <= 0x93) || t == 0x96 || t == 0x99 || t == 0x9C
        || t == 0x9D;
}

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

struct TsState {
    bool havePat = false;
    uint16_t program = 0;
    uint16_t pmtPid = 0;
    mediakit::ZqStreamInfo zq;
};

enum class Section { Used, Ignored, Malformed, Complete };

// A PSI section as a packet carries it: the length must fit and the '0' bit be clear.
bool SectionFits(const uint8_t* s, size_t avail, size_t* end)
{
    if (avail < 3 || (s[1] & 0x40))
        return false;
    const size_t secLen = size_t((s[1] & 0x0F) << 8) | s[2];
    if (secLen < 9 || 3 + secLen > avail)
        return false;
    *end = 3 + secLen - 4; // before the CRC
    return true;
}

Section ReadPat(const uint8_t* s, size_t avail, TsState* st)
{
    size_t end = 0;
    if (!SectionFits(s, avail, &end))
        return Section::Malformed;
    // Every program entry overrides the one before: the last program is the one judged.
    for (size_t pos = 8; pos + 4 <= end; pos += 4) {
        const uint16_t program = Be16(s + pos);
        if (program == 0)
            continue;
        st->program = program;
        st->pmtPid = Be16(s + pos + 2) & 0x1FFF;
    }
    return s[6] == s[7] ? Section::Complete : Section::Used;
}

Section ReadPmt(const uint8_t* s, size_t avail, TsState* st)
{
    size_t end = 0;
    if (!SectionFits(s, avail, &end) || end < 12)
        return Section::Malformed;
    if (Be16(s + 3) != st->program)
        return Section::Ignored;
    mediakit::ZqStreamInfo z;
    const size_t infoLen = size_t((s[10] & 0x0F) << 8) | s[11];
    mediakit::ParseZqDescriptors(s + 12, std::min(infoLen, end - 12), false, false, &z);
    size_t pos = 12 + infoLen;
    while (pos + 5 <= end) {
        const uint8_t type = s[pos];
        const size_t esInfo = size_t((s[pos + 3] & 0x0F) << 8) | s[pos + 4];
        pos += 5;
        if (pos + esInfo > end)
            break;
        const bool video = IsTsVideoType(type);
        if (video || IsTsAudioType(type)) {
            (video ? z.videoStreamType : z.audioStreamType) = type;
            if (z.hasZq)
                mediakit::ParseZqDescriptors(s + pos, esInfo, true, video, &z);
        }
        pos += esInfo;
    }
    st->zq = z;
    return s[6] == s[7] ? Section::Complete : Section::Used;
}

// The offset of the next byte value b after from, or len.
size_t FindByte(const uint8_t* p, size_t len, size_t from, uint8_t b)
{
    for (size_t i = from; i < len; ++i)
        if (p[i] == b)
            return i;
    return len;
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
    for (size_t i = from; i + 4 <= len; ++i)
        if (IsStartCode(p + i) && IsPsResyncCode(p[i + 3]))
            return i;
    return len;
}

} // namespace

bool TestTs(const uint8_t* p, size_t len, STPROBEINFO* info, STMEDIAINFO* media)
{
    if (len < kTsPacket)
        return false;
    TsState st;
    size_t pos = 0;
    for (;;) {
        if (len - pos < kTsPacket)
            return false;
        const uint8_t* pkt = p + pos;
        bool malformed = pkt[0] != 0x47;
        Section result = Section::Ignored;
        const uint16_t pid = uint16_t(((pkt[1] & 0x1F) << 8) | pkt[2]);
        const uint8_t afc = (pkt[3] >> 4) & 3;
        size_t payload = 0, payloadLen = 0;
        bool skip = afc == 0 || afc == 2;
        if (!malformed && afc == 1) {
            payload = 4;
            payloadLen = 184;
        } else if (!malformed && afc == 3) {
            if (pkt[4] > 183) {
                skip = true;
            } else {
                payload = 5 + pkt[4];
                payloadLen = 183 - pkt[4];
            }
        }
        if (!malformed && !skip && (pkt[1] & 0x40)) {
            if (payloadLen == 0 || size_t(pkt[payload]) + 1 > payloadLen) {
                skip = true;
            } else {
                payloadLen -= size_t(pkt[payload]) + 1;
                payload += size_t(pkt[payload]) + 1;
            }
        }
        if (!malformed && !skip) {
            if (pid == 0) {
                result = ReadPat(pkt + payload, payloadLen, &st);
                st.havePat = st.havePat || result == Section::Complete;
            } else if (st.havePat && pid == st.pmtPid)
                result = ReadPmt(pkt + payload, payloadLen, &st);
            if (result == Section::Malformed)
                malformed = true;
            else if (result == Section::Complete && pid != 0) {
                const int32_t kind = st.zq.hasZq               ? MPROBE_SOURCE_OWN
                    : (st.pmtPid == 0x62 || st.pmtPid == 0xFF) ? MPROBE_SOURCE_TS_PID
                                                               : MPROBE_SOURCE_UNKNOWN;
                Report(SYSFMT_TS, st.zq, kind, info, media);
                return true;
            }
        }
        pos = malformed ? FindByte(p, len, pos + 1, 0x47) : pos + kTsPacket;
        if (pos >= len)
            return false;
    }
}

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
            const size_t packLen = 14 + (s[13] & 7);
            if (len - pos < packLen + 4)
                return false;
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
            if (len - pos < 6)
                return false;
            const size_t total = size_t(Be16(s + 4)) + 6;
            if (total > len - pos)
                return false;
            pos += total;
            continue;
        }
        pos = PsResync(p, len, pos + 1);
    }
}

} // namespace mprobe
