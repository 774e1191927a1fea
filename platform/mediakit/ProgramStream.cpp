/*
 * Writes MPEG-2 program streams and reads the stream maps of program and transport streams,
 * together with private descriptors (a program one marked by the bytes 'Z','Q', and a video and an
 * audio one) that carry a start time, picture size, frame interval, channels, sample rate and bit
 * rate. CPsMuxer turns each frame into a pack header, optionally a system header and program
 * stream map, then PES packets, and hands them to its sink in one call. FindProgramStreamMap and
 * FindTsProgramMap scan a buffer for the map and fill a ZqStreamInfo through ParseZqDescriptors.
 * AddZqDescriptorsToTs finds the PMT PID the same way, then rewrites each PMT packet in place. The
 * elementary-stream descriptors are read only once the program descriptor has set hasZq.
 */
#include "ProgramStream.h"

#include "ByteIO.h"
#include "MediaHeader.h"
#include "TimeUtil.h"

#include <algorithm>
#include <cstring>

namespace mediakit {

using namespace bytes;

namespace {

// The stream types a map entry counts as video. 0xB2 is accepted here and read back as H.265,
// though PsVideoStreamType never writes it.
bool IsPsVideoType(uint8_t t)
{
    switch (t) {
    case 0x01:
    case 0x02:
    case 0x10:
    case 0x1B:
    case 0x24:
    case 0x80:
    case 0xB0:
    case 0xB1:
    case 0xB2: return true;
    default: return false;
    }
}

// The stream types a map entry counts as audio. 0x93, 0x98, 0x99, 0x9C and 0x9D are accepted on
// reading but never written by PsAudioStreamType.
bool IsPsAudioType(uint8_t t)
{
    switch (t) {
    case 0x03:
    case 0x04:
    case 0x0F:
    case 0x90:
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x96:
    case 0x98:
    case 0x99:
    case 0x9C:
    case 0x9D: return true;
    default: return false;
    }
}

// Packs a 33-bit time stamp into the five PES bytes: prefix nibble, bits 32-30, marker, 15 bits,
// marker, 15 bits, marker. A negative ts wraps through the mask. Example ts = 90000: p[2] = (2 <<
// 1) | 1 = 5, p[3] = 703 & 0xFF = 0xBF, p[4] = (16 << 1) | 1 = 0x21.
void PutTimeStamp(uint8_t* p, uint8_t prefix, int64_t ts)
{
    const uint64_t t = uint64_t(ts) & 0x1FFFFFFFFull;
    p[0] = uint8_t((prefix << 4) | (((t >> 30) & 7) << 1) | 1);
    p[1] = uint8_t(t >> 22);
    p[2] = uint8_t((((t >> 15) & 0x7F) << 1) | 1);
    p[3] = uint8_t(t >> 7);
    p[4] = uint8_t(((t & 0x7F) << 1) | 1);
}

// Written both as the pack header's mux rate and as the system header's rate bound.
const uint32_t kMuxRate = 25000; // 50-byte units per second: 10 Mbit/s

} // namespace

// MSB-first CRC-32 with polynomial 0x04C11DB7, starting from all ones and with no final inversion.
// Callers append the result big-endian after the bytes it covers.
uint32_t Mpeg2Crc32(const uint8_t* data, size_t len)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// A zero result leaves the video entry out of the program stream map.
uint8_t PsVideoStreamType(uint16_t c)
{
    switch (c) {
    case MK_VCODEC_H264: return 0x1B;
    case MK_VCODEC_H265: return 0x24;
    case MK_VCODEC_MPEG4: return 0x10;
    case MK_VCODEC_MJPEG: return 0xB1;
    case MK_VCODEC_MPEG2: return 0x02;
    case MK_VCODEC_H264_OWN: return 0xB0;
    case MK_VCODEC_SVAC: return 0x80;
    default: return 0;
    }
}

// A zero result leaves the audio entry out of the map and the system header's audio bound at 0.
uint8_t PsAudioStreamType(uint16_t c)
{
    switch (c) {
    case MK_ACODEC_AAC: return 0x0F;
    case MK_ACODEC_MPEG: return 0x03;
    case MK_ACODEC_G711A: return 0x90;
    case MK_ACODEC_G711U: return 0x91;
    case MK_ACODEC_G722: return 0x92;
    case MK_ACODEC_G726: return 0x96;
    default: return 0;
    }
}

// The reverse of the two writer tables, with 0 for a type it does not know. Both 0x01 and 0x02 map
// to MPEG-2, and both 0x24 and 0xB2 map to H.265.
uint16_t VideoCodecFromStreamType(uint8_t t)
{
    switch (t) {
    case 0x01:
    case 0x02: return MK_VCODEC_MPEG2;
    case 0x10: return MK_VCODEC_MPEG4;
    case 0x1B: return MK_VCODEC_H264;
    case 0x24:
    case 0xB2: return MK_VCODEC_H265;
    case 0x80: return MK_VCODEC_SVAC;
    case 0xB0: return MK_VCODEC_H264_OWN;
    case 0xB1: return MK_VCODEC_MJPEG;
    default: return 0;
    }
}

// Some stream types map to numeric codes that have no named constant here. They are returned as
// they stand.
uint16_t AudioCodecFromStreamType(uint8_t t)
{
    switch (t) {
    case 0x03:
    case 0x04: return MK_ACODEC_MPEG;
    case 0x0F: return MK_ACODEC_AAC;
    case 0x90: return MK_ACODEC_G711A;
    case 0x91: return MK_ACODEC_G711U;
    case 0x92: return MK_ACODEC_G722;
    case 0x93: return 0x7231;
    case 0x96: return MK_ACODEC_G726;
    case 0x98: return 0x7262;
    case 0x99: return 0x7290;
    case 0x9C: return 0x7001;
    case 0x9D: return 0x7000;
    default: return 0;
    }
}

// Tag 0x40 with a 14-byte body: 'Z', 'Q', version 1, a flags byte whose bit 0 marks a start time,
// then the start time as a big-endian 64-bit value (0 when absent). ParseZqDescriptors rejects any
// other body length for this tag.
std::vector<uint8_t> BuildZqProgramDescriptor(bool hasStartTime, int64_t startTimeMs)
{
    std::vector<uint8_t> d(2 + 14, 0);
    d[0] = 0x40;
    d[1] = 14;
    d[2] = 'Z';
    d[3] = 'Q';
    d[4] = 1;                    // format version of our body
    d[5] = hasStartTime ? 1 : 0; // bit 0: start time present
    PutBe64(&d[6], uint64_t(hasStartTime ? startTimeMs : 0));
    return d;
}

// Tag 0x42 with a 14-byte body. Width and height are big-endian at body offsets 4 and 6. The
// 23-bit interval has its top 16 bits at 11-12 and its low 7 bits above a marker bit in byte 13.
// Example interval 3600: 3600 >> 7 = 28 and 3600 & 0x7F = 16, so b[13] = 33; the reader rebuilds
// it as 28 << 7 | 33 >> 1.
std::vector<uint8_t> BuildZqVideoDescriptor(uint16_t width, uint16_t height, uint32_t interval)
{
    std::vector<uint8_t> d(2 + 14, 0);
    d[0] = 0x42;
    d[1] = 14;
    uint8_t* b = &d[2];
    interval &= 0x7FFFFF;
    PutBe16(b + 4, width);
    PutBe16(b + 6, height);
    PutBe16(b + 11, uint16_t(interval >> 7));
    b[13] = uint8_t(((interval & 0x7F) << 1) | 1);
    return d;
}

// Tag 0x43 with a 10-byte body. Byte 2 is 1 for two or more channels, so only 1 or 2 channels read
// back. Each 22-bit rate keeps its top 16 bits in two bytes and its low 6 bits above two set bits.
// Example 44100: 689 << 6 = 44096, and the remainder 4 gives (4 << 2) | 3 = 19.
std::vector<uint8_t> BuildZqAudioDescriptor(uint8_t channels, uint32_t sampleRate, uint32_t bitRate)
{
    std::vector<uint8_t> d(2 + 10, 0);
    d[0] = 0x43;
    d[1] = 10;
    uint8_t* b = &d[2];
    sampleRate &= 0x3FFFFF;
    bitRate &= 0x3FFFFF;
    b[2] = channels >= 2 ? 1 : 0;
    PutBe16(b + 3, uint16_t(sampleRate >> 6));
    b[5] = uint8_t(((sampleRate & 0x3F) << 2) | 3);
    PutBe16(b + 6, uint16_t(bitRate >> 6));
    b[8] = uint8_t(((bitRate & 0x3F) << 2) | 3);
    return d;
}

// Walks tag-length descriptors and stops at the first one that runs past len or has a tag
// 0x40-0x44 of the wrong length. At program level, tag 0x40 or 0x41 starting 'Z','Q' sets hasZq. A
// start time is taken only from 0x40 with version at least 1, the flag bit set and an
// IsRecordingTime value. At stream level, 0x42 is used only for video and 0x43 only for audio, and
// only once hasZq is set.
void ParseZqDescriptors(const uint8_t* p, size_t len, bool esLevel, bool isVideo, ZqStreamInfo* info)
{
    size_t pos = 0;
    while (pos + 2 <= len) {
        const uint8_t tag = p[pos];
        const uint8_t dlen = p[pos + 1];
        if (pos + 2 + dlen > len)
            return;
        const uint8_t* b = p + pos + 2;
        // Body lengths required for tags 0x40 to 0x44, in that order. Tags 0x41 and 0x44 are only
        // length-checked.
        static const uint8_t fixedLen[5] = {14, 18, 14, 10, 10};
        if (tag >= 0x40 && tag <= 0x44 && dlen != fixedLen[tag - 0x40])
            return;
        if (!esLevel && (tag == 0x40 || tag == 0x41) && b[0] == 'Z' && b[1] == 'Q') {
            info->hasZq = true;
            const int64_t startMs = int64_t(Be64(b + 4));
            if (tag == 0x40 && b[2] >= 1 && (b[3] & 1) && IsRecordingTime(startMs)) {
                info->hasStartTime = true;
                info->startTimeMs = startMs;
            }
        } else if (esLevel && info->hasZq && tag == 0x42 && isVideo) {
            info->width = Be16(b + 4);
            info->height = Be16(b + 6);
            info->frameInterval90k = (uint32_t(Be16(b + 11)) << 7) | (b[13] >> 1);
        } else if (esLevel && info->hasZq && tag == 0x43 && !isVideo) {
            info->audioChannels = uint8_t((b[2] & 1) + 1);
            info->sampleRate = (uint32_t(Be16(b + 3)) << 6) | (b[5] >> 2);
            info->bitRate = (uint32_t(Be16(b + 6)) << 6) | (b[8] >> 2);
        }
        pos += 2 + dlen;
    }
}

// p must start at the 00 00 01 BC map start code. The whole map, 6-byte prefix included, may be at
// most 1024 bytes, and its CRC is not checked. Results collect in a local and reach *info only on
// success, so a failed parse leaves it unchanged. When several video or audio entries appear, the
// last of each kind wins.
bool ParseProgramStreamMap(const uint8_t* p, size_t len, ZqStreamInfo* info)
{
    if (!p || !info || len < 16 || p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBC)
        return false;
    const size_t psmLen = Be16(p + 4);
    const size_t total = psmLen + 6;
    if (psmLen > 1018 || total > len || total < 16)
        return false;
    // The last four bytes are the CRC, so neither the program info nor the stream entries may
    // reach into them.
    const size_t end = total - 4; // CRC
    const size_t infoLen = Be16(p + 8);
    if (10 + infoLen + 2 > end)
        return false;
    ZqStreamInfo r;
    ParseZqDescriptors(p + 10, infoLen, false, false, &r);
    size_t pos = 10 + infoLen;
    const size_t mapLen = Be16(p + pos);
    pos += 2;
    // The map length is clamped to the section, so an oversized value still cannot read into the
    // CRC.
    const size_t mapEnd = std::min(end, pos + mapLen);
    while (pos + 4 <= mapEnd) {
        const uint8_t type = p[pos];
        const uint8_t id = p[pos + 1];
        const size_t esInfo = Be16(p + pos + 2);
        pos += 4;
        // An entry whose descriptors overrun the map ends the walk. What was read so far is kept,
        // and the call still succeeds.
        if (pos + esInfo > mapEnd)
            break;
        if (IsPsVideoType(type)) {
            r.videoStreamType = type;
            r.videoStreamId = id;
            if (r.hasZq)
                ParseZqDescriptors(p + pos, esInfo, true, true, &r);
        } else if (IsPsAudioType(type)) {
            r.audioStreamType = type;
            r.audioStreamId = id;
            if (r.hasZq)
                ParseZqDescriptors(p + pos, esInfo, true, false, &r);
        }
        pos += esInfo;
    }
    *info = r;
    return true;
}

// Scans byte by byte for start codes. A pack header with the '01' marker bits is skipped by 14
// bytes plus its 3-bit stuffing length (0xF8 gives 14). Any other 0xBA is stepped over one byte at
// a time. A map counts only after such a pack header. Other codes from 0xBB up, a map that fails
// to parse among them, are skipped by their 16-bit length. A header cut off by the buffer's end
// gives false.
bool FindProgramStreamMap(const uint8_t* p, size_t len, ZqStreamInfo* info)
{
    if (!p || !info)
        return false;
    bool packSeen = false;
    size_t i = 0;
    while (i + 4 <= len) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) {
            ++i;
            continue;
        }
        const uint8_t code = p[i + 3];
        if (code == 0xBA) {
            if (i + 14 > len)
                return false;
            if ((p[i + 4] & 0xC0) != 0x40) {
                ++i;
                continue;
            }
            packSeen = true;
            i += 14 + (p[i + 13] & 7);
            continue;
        }
        if (code == 0xBC && packSeen && ParseProgramStreamMap(p + i, len - i, info))
            return true;
        if (code >= 0xBB) {
            if (i + 6 > len)
                return false;
            i += 6 + Be16(p + i + 4);
            continue;
        }
        ++i;
    }
    return false;
}

namespace {

// Payload of a TS packet: returns its offset or 0 when it has none.
size_t TsPayloadOffset(const uint8_t* pkt)
{
    const uint8_t afc = (pkt[3] >> 4) & 3;
    if (afc == 1)
        return 4;
    if (afc == 3) {
        const size_t l = pkt[4];
        return l <= 182 ? 5 + l : 0;
    }
    return 0;
}

// Finds the first packet boundary: a 0x47 byte followed by another one 188 bytes later.
size_t TsSync(const uint8_t* p, size_t len)
{
    // When no pair is found, a buffer of at least 188 bytes starting with 0x47 still syncs at 0.
    // Otherwise len is returned, so a caller's packet loop does not run.
    for (size_t i = 0; i + 188 < len; ++i)
        if (p[i] == 0x47 && p[i + 188] == 0x47)
            return i;
    return (len >= 188 && p[0] == 0x47) ? 0 : len;
}

// A transport stream's program map names fewer stream types than a program stream map: H.265
// (0x24, 0xB2), SVAC (0x80) and audio 0x98 come only in program streams, and count as absent here.
bool IsTsVideoType(uint8_t t)
{
    return t == 0x01 || t == 0x02 || t == 0x10 || t == 0x1B || t == 0xB0 || t == 0xB1;
}

bool IsTsAudioType(uint8_t t)
{
    return t == 0x03 || t == 0x04 || t == 0x0F || (t >= 0x90 && t <= 0x93) || t == 0x96 || t == 0x99 || t == 0x9C
        || t == 0x9D;
}

// Values taken from the PAT (the last program listed and its PMT PID), and the stream info of the
// last PMT read. bHavePat is set only after a PAT section whose number equals the last section
// number.
struct TsMapState {
    bool bHavePat = false;
    uint16_t nProgram = 0;
    uint16_t nPmtPid = 0;
    ZqStreamInfo info;
};

// Used: read, but more sections of the table follow. Ignored: not the wanted program. Complete:
// section_number equals last_section_number.
enum class Section { Used, Ignored, Malformed, Complete };

// A PSI section as a packet carries it: the length must fit and the '0' bit be clear.
bool SectionFits(const uint8_t* s, size_t avail, size_t* end)
{
    // Nine is the smallest length that covers the five header bytes after the length field plus
    // the CRC. Example: secLen 13 makes *end 12.
    if (avail < 3 || (s[1] & 0x40))
        return false;
    const size_t secLen = size_t((s[1] & 0x0F) << 8) | s[2];
    if (secLen < 9 || 3 + secLen > avail)
        return false;
    *end = 3 + secLen - 4; // before the CRC
    return true;
}

// Entries are four bytes from offset 8. Program 0 is skipped, so its PID is never taken as the
// PMT's.
Section ReadPat(const uint8_t* s, size_t avail, TsMapState* st)
{
    size_t end = 0;
    if (!SectionFits(s, avail, &end))
        return Section::Malformed;
    // Every program entry overrides the one before: the last program is the one read.
    for (size_t pos = 8; pos + 4 <= end; pos += 4) {
        const uint16_t program = Be16(s + pos);
        if (program == 0)
            continue;
        st->nProgram = program;
        st->nPmtPid = Be16(s + pos + 2) & 0x1FFF;
    }
    return s[6] == s[7] ? Section::Complete : Section::Used;
}

// At least 12 bytes are needed before the CRC to reach program_info_length. A program number other
// than the PAT's is ignored. The program info is clamped to the section. Entries are 5 bytes:
// type, 13-bit PID and 12-bit info length, and the low 8 bits of the PID are stored as the stream
// id.
Section ReadPmt(const uint8_t* s, size_t avail, TsMapState* st)
{
    size_t end = 0;
    if (!SectionFits(s, avail, &end) || end < 12)
        return Section::Malformed;
    if (Be16(s + 3) != st->nProgram)
        return Section::Ignored;
    ZqStreamInfo z;
    const size_t infoLen = size_t((s[10] & 0x0F) << 8) | s[11];
    ParseZqDescriptors(s + 12, std::min(infoLen, end - 12), false, false, &z);
    size_t pos = 12 + infoLen;
    while (pos + 5 <= end) {
        const uint8_t type = s[pos];
        const uint16_t pid = uint16_t(((s[pos + 1] & 0x1F) << 8) | s[pos + 2]);
        const size_t esInfo = size_t((s[pos + 3] & 0x0F) << 8) | s[pos + 4];
        pos += 5;
        if (pos + esInfo > end)
            break;
        const bool video = IsTsVideoType(type);
        if (video || IsTsAudioType(type)) {
            (video ? z.videoStreamType : z.audioStreamType) = type;
            (video ? z.videoStreamId : z.audioStreamId) = uint8_t(pid & 0xFF);
            if (z.hasZq)
                ParseZqDescriptors(s + pos, esInfo, true, video, &z);
        }
        pos += esInfo;
    }
    st->info = z;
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

} // namespace

// Walks packets from offset 0, skipping any pointer field on packets that start a payload unit. A
// PAT must first complete; the PMT at its PID is read after that. The call returns at the first
// complete PMT section. A packet without 0x47, or a malformed section, makes the walk move on to
// the next 0x47 byte instead of the next 188-byte step.
bool FindTsProgramMap(const uint8_t* p, size_t len, ZqStreamInfo* info, uint16_t* pPmtPid)
{
    const size_t kTsPacket = 188;
    if (!p || !info || len < kTsPacket)
        return false;
    TsMapState st;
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
            // A length above 183 leaves no payload; otherwise the payload holds 188 - 5 - length
            // bytes.
            if (pkt[4] > 183) {
                skip = true;
            } else {
                payload = 5 + pkt[4];
                payloadLen = 183 - pkt[4];
            }
        }
        if (!malformed && !skip && (pkt[1] & 0x40)) {
            // The pointer field must leave at least one section byte inside the payload.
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
                st.bHavePat = st.bHavePat || result == Section::Complete;
            } else if (st.bHavePat && pid == st.nPmtPid) {
                result = ReadPmt(pkt + payload, payloadLen, &st);
            }
            if (result == Section::Malformed) {
                malformed = true;
            } else if (result == Section::Complete && pid != 0) {
                *info = st.info;
                if (pPmtPid)
                    *pPmtPid = st.nPmtPid;
                return true;
            }
        }
        pos = malformed ? FindByte(p, len, pos + 1, 0x47) : pos + kTsPacket;
        if (pos >= len)
            return false;
    }
}

// Learns the PMT PID from FindTsProgramMap; the stream info it also returns goes unused. From the
// first sync, every PMT packet that starts a payload unit is rebuilt in place with the 'Z','Q'
// program descriptor put before the existing program info and a video or audio descriptor appended
// to each matching entry. Any such packet that does not parse or whose new section does not fit
// returns false, possibly after earlier packets were already rewritten. The scan ends at the first
// packet that lacks 0x47.
bool AddZqDescriptorsToTs(std::vector<uint8_t>& ts, const ZqStreamInfo& info)
{
    ZqStreamInfo current;
    uint16_t pmtPid = 0;
    if (!FindTsProgramMap(ts.data(), ts.size(), &current, &pmtPid))
        return false;
    int rewritten = 0;
    for (size_t i = TsSync(ts.data(), ts.size()); i + 188 <= ts.size(); i += 188) {
        uint8_t* pkt = ts.data() + i;
        if (pkt[0] != 0x47)
            break;
        if ((((pkt[1] & 0x1F) << 8) | pkt[2]) != int(pmtPid) || !(pkt[1] & 0x40))
            continue;
        size_t off = TsPayloadOffset(pkt);
        if (!off || off + 1 + pkt[off] >= 188)
            return false;
        off += 1 + pkt[off];
        const uint8_t* s = pkt + off;
        const size_t avail = 188 - off;
        // Table id 0x02 marks a PMT section.
        if (avail < 16 || s[0] != 0x02)
            return false;
        const size_t secLen = ((s[1] & 0x0F) << 8) | s[2];
        // Thirteen is the smallest length that holds the nine header bytes after the length field
        // plus the CRC.
        if (secLen + 3 > avail || secLen < 13)
            return false;
        const size_t end = 3 + secLen - 4;
        const size_t infoLen = ((s[10] & 0x0F) << 8) | s[11];
        if (12 + infoLen > end)
            return false;

        // Bytes 0-9 run through the PCR PID. The program info length is rebuilt after them with
        // its reserved bits set to ones.
        std::vector<uint8_t> sec(s, s + 10);
        std::vector<uint8_t> progInfo(s + 12, s + 12 + infoLen);
        const std::vector<uint8_t> zq = BuildZqProgramDescriptor(info.hasStartTime, info.startTimeMs);
        progInfo.insert(progInfo.begin(), zq.begin(), zq.end());
        sec.push_back(uint8_t(0xF0 | (progInfo.size() >> 8)));
        sec.push_back(uint8_t(progInfo.size()));
        sec.insert(sec.end(), progInfo.begin(), progInfo.end());
        size_t pos = 12 + infoLen;
        while (pos + 5 <= end) {
            const uint8_t type = s[pos];
            const size_t esInfo = ((s[pos + 3] & 0x0F) << 8) | s[pos + 4];
            if (pos + 5 + esInfo > end)
                return false;
            std::vector<uint8_t> desc(s + pos + 5, s + pos + 5 + esInfo);
            std::vector<uint8_t> extra;
            // Types are matched against the program stream lists, which accept more types than
            // IsTsVideoType and IsTsAudioType.
            if (IsPsVideoType(type))
                extra = BuildZqVideoDescriptor(info.width, info.height, info.frameInterval90k);
            else if (IsPsAudioType(type))
                extra = BuildZqAudioDescriptor(info.audioChannels, info.sampleRate, info.bitRate);
            desc.insert(desc.end(), extra.begin(), extra.end());
            // Keeps the entry's type and PID bytes, then writes a new info length in place of the
            // old one.
            sec.insert(sec.end(), s + pos, s + pos + 3);
            sec.push_back(uint8_t(0xF0 | (desc.size() >> 8)));
            sec.push_back(uint8_t(desc.size()));
            sec.insert(sec.end(), desc.begin(), desc.end());
            pos += 5 + esInfo;
        }
        // Counts the bytes after the length field plus the CRC still to come. Example: 30 bytes
        // built give 31, and the packet needs 34 bytes after the pointer field.
        const size_t newSecLen = sec.size() - 3 + 4;
        if (sec.size() + 4 > avail)
            return false;
        sec[1] = uint8_t((sec[1] & 0xF0) | (newSecLen >> 8));
        sec[2] = uint8_t(newSecLen);
        const uint32_t crc = Mpeg2Crc32(sec.data(), sec.size());
        bytes::AppendBe32(sec, crc);
        std::memcpy(pkt + off, sec.data(), sec.size());
        // Fills the rest of the packet with 0xFF stuffing after the shorter or longer section.
        std::memset(pkt + off + sec.size(), 0xFF, 188 - off - sec.size());
        ++rewritten;
    }
    return rewritten > 0;
}

// ---- muxer ----------------------------------------------------------------------------------

CPsMuxer::CPsMuxer(const Options& opt, Sink sink) : m_opt(opt), m_sink(std::move(sink)) {}

// Stream ids 0xE0 and 0xC0 match those WriteVideo and WriteAudio give their PES packets. The
// version is the low 5 bits of m_nPsmVersion. Descriptors are written only with zqDescriptors set.
std::vector<uint8_t> CPsMuxer::BuildProgramStreamMap() const
{
    std::vector<uint8_t> info;
    if (m_opt.zqDescriptors)
        info = BuildZqProgramDescriptor(m_opt.hasStartTime, m_opt.startTimeMs);
    std::vector<uint8_t> esmap;
    const uint8_t vtype = PsVideoStreamType(m_opt.videoCodec);
    if (vtype) {
        std::vector<uint8_t> d;
        if (m_opt.zqDescriptors)
            d = BuildZqVideoDescriptor(m_opt.width, m_opt.height, m_opt.frameInterval90k);
        esmap.push_back(vtype);
        esmap.push_back(0xE0);
        AppendBe16(esmap, uint16_t(d.size()));
        esmap.insert(esmap.end(), d.begin(), d.end());
    }
    const uint8_t atype = PsAudioStreamType(m_opt.audioCodec);
    if (atype) {
        std::vector<uint8_t> d;
        if (m_opt.zqDescriptors)
            d = BuildZqAudioDescriptor(m_opt.audioChannels, m_opt.sampleRate, m_opt.bitRate);
        esmap.push_back(atype);
        esmap.push_back(0xC0);
        AppendBe16(esmap, uint16_t(d.size()));
        esmap.insert(esmap.end(), d.begin(), d.end());
    }
    std::vector<uint8_t> psm = {0, 0, 1, 0xBC, 0, 0};
    psm.push_back(uint8_t(0x80 | (m_nPsmVersion & 0x1F))); // current, version
    psm.push_back(0xFF);                                   // reserved + marker
    AppendBe16(psm, uint16_t(info.size()));
    psm.insert(psm.end(), info.begin(), info.end());
    AppendBe16(psm, uint16_t(esmap.size()));
    psm.insert(psm.end(), esmap.begin(), esmap.end());
    // Counts everything after the 6-byte prefix plus the 4 CRC bytes appended next. The CRC covers
    // all bytes before it.
    PutBe16(&psm[4], uint16_t(psm.size() - 6 + 4));
    const uint32_t crc = Mpeg2Crc32(psm.data(), psm.size());
    AppendBe32(psm, crc);
    return psm;
}

// A 14-byte MPEG-2 pack header: '01', then the 33-bit SCR split 3/15/15 between marker bits, a
// zero extension, and the 22-bit mux rate followed by two marker bits. The stuffing length is 0 in
// the low bits of the last byte, which FindProgramStreamMap reads.
void CPsMuxer::AppendPackHeader(std::vector<uint8_t>& out, int64_t scr90k) const
{
    const uint64_t scr = uint64_t(scr90k) & 0x1FFFFFFFFull;
    const uint32_t ext = 0;
    uint8_t h[14];
    h[0] = 0;
    h[1] = 0;
    h[2] = 1;
    h[3] = 0xBA;
    h[4] = uint8_t(0x40 | ((scr >> 27) & 0x38) | 0x04 | ((scr >> 28) & 0x03));
    h[5] = uint8_t(scr >> 20);
    h[6] = uint8_t(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03));
    h[7] = uint8_t(scr >> 5);
    h[8] = uint8_t(((scr << 3) & 0xF8) | 0x04 | ((ext >> 7) & 0x03));
    h[9] = uint8_t(((ext << 1) & 0xFE) | 0x01);
    h[10] = uint8_t(kMuxRate >> 14);
    h[11] = uint8_t(kMuxRate >> 6);
    h[12] = uint8_t(((kMuxRate << 2) & 0xFC) | 0x03);
    h[13] = 0xF8; // no stuffing
    out.insert(out.end(), h, h + 14);
}

// Sets a video bound of 1 and an audio bound of 1 only when the audio codec has a stream type. One
// buffer entry follows per stream, and audio gets scale 0 with bound 32. The length field counts
// the bytes after itself.
void CPsMuxer::AppendSystemHeader(std::vector<uint8_t>& out) const
{
    std::vector<uint8_t> h = {0, 0, 1, 0xBB, 0, 0};
    const uint32_t rateBound = kMuxRate;
    h.push_back(uint8_t(0x80 | (rateBound >> 15)));
    h.push_back(uint8_t(rateBound >> 7));
    h.push_back(uint8_t(((rateBound << 1) & 0xFE) | 1));
    const bool audio = PsAudioStreamType(m_opt.audioCodec) != 0;
    h.push_back(uint8_t(((audio ? 1 : 0) << 2) | 0x00)); // audio bound, fixed 0, CSPS 0
    h.push_back(uint8_t(0xE0 | 1));                      // locks, marker, video bound 1
    h.push_back(0xFF);                                   // packet rate restriction 1 + reserved
    // Video buffer bound: scale 1 (1024 bytes) x 1024.
    h.push_back(0xE0);
    h.push_back(uint8_t(0xE0 | (1024 >> 8)));
    h.push_back(uint8_t(1024 & 0xFF));
    if (audio) {
        h.push_back(0xC0);
        h.push_back(uint8_t(0xC0 | (32 >> 8)));
        h.push_back(32);
    }
    PutBe16(&h[4], uint16_t(h.size() - 6));
    out.insert(out.end(), h.begin(), h.end());
}

// Rejects a missing sink, empty data, a negative dts, or a negative pts other than kNoPts. One
// frame becomes one pack header, the optional headers, then PES packets of at most 65000 bytes,
// all passed to the sink in a single call. Only the first PES packet carries time stamps and the
// data alignment flag. 3 + 10 + 65000 bytes still fits the 16-bit PES length.
bool CPsMuxer::WritePes(uint8_t streamId, const uint8_t* data, size_t len, int64_t pts, int64_t dts, bool withHeaders)
{
    if (!m_sink || !data || len == 0 || (pts < 0 && pts != kNoPts) || dts < 0)
        return false;
    const bool stamped = pts != kNoPts;
    std::vector<uint8_t> out;
    out.reserve(len + 256 + len / 60000 * 32);
    // The SCR leads the decode time a little and never goes backwards.
    int64_t scr = std::max<int64_t>(0, dts - 3600);
    scr = std::max(scr, m_nLastScr);
    m_nLastScr = scr;
    AppendPackHeader(out, scr);
    if (withHeaders) {
        AppendSystemHeader(out);
        const std::vector<uint8_t> psm = BuildProgramStreamMap();
        out.insert(out.end(), psm.begin(), psm.end());
    }
    const size_t kMaxChunk = 65000;
    size_t done = 0;
    bool first = true;
    while (done < len) {
        const size_t chunk = std::min(kMaxChunk, len - done);
        // With pts equal to kNoPts no time stamp is written, yet dts still sets the SCR.
        const bool withPts = first && stamped;
        const bool withDts = withPts && dts != pts;
        const uint8_t hdrDataLen = withPts ? (withDts ? 10 : 5) : 0;
        const size_t pesLen = 3 + hdrDataLen + chunk;
        out.push_back(0);
        out.push_back(0);
        out.push_back(1);
        out.push_back(streamId);
        AppendBe16(out, uint16_t(pesLen));
        // 0x80 holds the '10' marker; 0x04 adds data_alignment_indicator.
        out.push_back(first ? 0x84 : 0x80); // '10', data alignment on the first packet of a frame
        out.push_back(withPts ? (withDts ? 0xC0 : 0x80) : 0x00);
        out.push_back(hdrDataLen);
        if (withPts) {
            uint8_t ts[5];
            // Prefix 3 goes on a PTS followed by a DTS, 2 on a PTS alone, and 1 on the DTS.
            PutTimeStamp(ts, withDts ? 3 : 2, pts);
            out.insert(out.end(), ts, ts + 5);
            if (withDts) {
                PutTimeStamp(ts, 1, dts);
                out.insert(out.end(), ts, ts + 5);
            }
        }
        out.insert(out.end(), data + done, data + done + chunk);
        done += chunk;
        first = false;
    }
    return m_sink(out.data(), out.size());
}

bool CPsMuxer::WriteVideo(const uint8_t* data, size_t len, int64_t pts, int64_t dts, bool keyFrame)
{
    // Headers go with every key frame and with the first packet of either kind. m_bStarted is set
    // before the write, so a failed first write still counts as started.
    const bool headers = keyFrame || !m_bStarted;
    m_bStarted = true;
    return WritePes(0xE0, data, len, pts, dts, headers);
}

bool CPsMuxer::WriteAudio(const uint8_t* data, size_t len, int64_t pts)
{
    // Audio carries headers only when nothing was written before. Passing pts as dts keeps its PES
    // packets to a PTS alone.
    const bool headers = !m_bStarted;
    m_bStarted = true;
    return WritePes(0xC0, data, len, pts, pts, headers);
}

bool CPsMuxer::Finish()
{
    // The program end code, sent only when a sink is set.
    static const uint8_t end[4] = {0, 0, 1, 0xB9};
    return m_sink && m_sink(end, 4);
}

} // namespace mediakit
