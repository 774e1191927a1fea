// The file tests only the detailed probe runs: a JPEG picture, an MP3 file with an ID3v2 tag, ASF
// and a raw elementary stream.
#include "ProbeInternal.h"

#include "ByteIO.h"

#include <algorithm>
#include <cstring>

namespace mprobe {

using namespace mediakit::bytes;

namespace {

// Plain byte-by-byte search for the text of what in the first len bytes. When what is longer than
// len the loop never runs and the result is false, so a 3-byte buffer never contains "DHAV".
bool Contains(const uint8_t* p, size_t len, const char* what)
{
    const size_t n = std::strlen(what);
    for (size_t i = 0; i + n <= len; ++i)
        if (!std::memcmp(p + i, what, n))
            return true;
    return false;
}

// A window over the file for the byte-by-byte MP3 search.
class CFileWindow {
public:
    CFileWindow(CProbeFile& f, int64_t size) : m_file(f), m_nSize(size) {}
    // The 4 bytes at pos, false past the end or on a failed read.
    bool Get4(int64_t pos, uint8_t out[4])
    {
        if (pos < 0 || pos + 4 > m_nSize)
            return false;
        // Refills only when the 4 bytes are not wholly inside the current window. The new window
        // begins at pos and holds up to 64 KiB or the rest of the file. Example: with the window
        // at 0 holding 65536 bytes, pos 65534 needs bytes up to 65538, so the window moves to
        // start at 65534.
        if (pos < m_nStart || pos + 4 > m_nStart + m_nFill) {
            const int64_t n = std::min<int64_t>(int64_t(sizeof(m_buf)), m_nSize - pos);
            if (!m_file.ReadAt(pos, m_buf, size_t(n)))
                return false;
            m_nStart = pos;
            m_nFill = n;
        }
        std::memcpy(out, m_buf + (pos - m_nStart), 4);
        return true;
    }

private:
    CProbeFile& m_file;
    int64_t m_nSize;
    int64_t m_nStart = 0, m_nFill = 0;
    // The 64 KiB buffer lives inside the object, so the window in TestMp3File puts it on the
    // stack.
    uint8_t m_buf[65536];
};

// One parsed header. length is the whole frame in bytes including the padding byte, and the walk
// in TestMp3File jumps by it. samples is the number of samples per frame.
struct Mp3Frame {
    uint32_t length = 0;
    uint32_t samples = 0;
    uint32_t sampleRate = 0;
    uint32_t bitRate = 0; // bit/s
    uint8_t channels = 0;
};

// An MPEG-1 audio frame header. Free-format (index 0) and reserved rates are refused: their
// length cannot be computed, and a zero length would never advance the walk.
bool ParseMp3Header(const uint8_t* h, Mp3Frame* f)
{
    static const uint32_t kKbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const uint32_t kRates[3] = {44100, 48000, 32000};
    // Needs the frame sync (all of byte 0 and the top three bits of byte 1), a version field of 3
    // and a layer field other than 0.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || ((h[1] >> 3) & 3) != 3 || ((h[1] >> 1) & 3) == 0)
        return false;
    const uint32_t bitIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3;
    if (bitIndex == 0 || bitIndex == 15 || rateIndex == 3)
        return false;
    const uint32_t layer = (h[1] >> 1) & 3; // 1 layer III, 2 layer II, 3 layer I
    f->samples = layer == 3 ? 384 : 1152;
    f->sampleRate = kRates[rateIndex];
    f->bitRate = kKbps[bitIndex] * 1000;
    // Bytes per frame are bitrate × samples/8 / sample rate, plus the padding bit. Example: 128
    // kbps, 44100 Hz and 1152 samples give 128 × 144 × 1000 / 44100 = 417, or 418 with padding.
    // The largest product, 320 × 144 × 1000, still fits in 32 bits.
    f->length = kKbps[bitIndex] * (f->samples / 8) * 1000 / f->sampleRate + ((h[2] >> 1) & 1);
    f->channels = (h[3] >> 6) == 3 ? 1 : 2;
    // The walk advances by length, so anything shorter than the 4 header bytes is refused.
    return f->length >= 4;
}

uint16_t AsfAudioCodec(uint16_t tag)
{
    switch (tag) {
    case 6: return MK_ACODEC_G711A;
    case 7: return MK_ACODEC_G711U;
    case 17: return MK_ACODEC_PCM_RIFF;
    case 85: return MK_ACODEC_MPEG;
    case 101: return MK_ACODEC_G722;
    default: return 0;
    }
}

uint16_t AsfVideoCodec(const uint8_t* fcc)
{
    if (!std::memcmp(fcc, "WMV1", 4) || !std::memcmp(fcc, "WMV3", 4))
        return MK_VCODEC_WMV;
    if (!std::memcmp(fcc, "M4S2", 4) || !std::memcmp(fcc, "MP4S", 4))
        return MK_VCODEC_MPEG4;
    if (!std::memcmp(fcc, "H264", 4))
        return MK_VCODEC_H264;
    return 0;
}

const uint8_t kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t kAsfStreamProperties[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uint32_t kAsfAudioMediaWord = 0xF8699E40u;

} // namespace

// Needs FF D8 at offset 0, then walks marker segments only inside the first min(size, workSize)
// bytes read into work. The first segment with marker 0xC0 gives the picture size. Reaching the
// end of that buffer first fails the test, so a 0xC0 segment beyond workSize is never found.
bool TestJpegFile(CProbeFile& f, uint8_t* work, size_t workSize, STMEDIAINFO* media)
{
    std::memset(media, 0, sizeof(*media));
    const int64_t size = f.Size();
    if (size < 4)
        return false;
    const size_t n = size_t(std::min<int64_t>(size, int64_t(workSize)));
    if (!f.ReadAt(0, work, n) || work[0] != 0xFF || work[1] != 0xD8)
        return false;
    size_t pos = 2;
    for (;;) {
        if (pos >= n || work[pos] != 0xFF)
            return false;
        while (pos < n && work[pos] == 0xFF)
            ++pos;
        if (n - pos < 3)
            return false;
        const uint8_t marker = work[pos++];
        const size_t segLen = Be16(work + pos);
        // The length counts its own two bytes, so a value below 2 is invalid. A segment running
        // past the bytes read fails the test.
        if (segLen < 2 || segLen > n - pos)
            return false;
        if (marker == 0xC0) {
            if (segLen < 7)
                return false;
            // After the 2-byte length come one precision byte, then the 16-bit height and width.
            // Example: 00 11 08 01 E0 02 80 gives length 17, height 480 and width 640.
            media->video[0].dwHeight = Be16(work + pos + 3);
            media->video[0].dwWidth = Be16(work + pos + 5);
            media->dwVideoCount = 1;
            media->wSystemFormat = SYSFMT_JPEG;
            return true;
        }
        pos += segLen;
    }
}

// Only files that start with an ID3v2 tag are tested. Frames are walked from the end of the tag;
// bytes that do not parse are skipped one at a time, and each valid frame is jumped over whole.
// The duration comes from the frame count and the first frame, while channels and rates come from
// the last frame. The record is not zeroed here, and the audio count is incremented rather than
// set.
bool TestMp3File(CProbeFile& f, STMEDIAINFO* media)
{
    const int64_t size = f.Size();
    uint8_t tag[10];
    if (size < 10 || !f.ReadAt(0, tag, 10) || std::memcmp(tag, "ID3", 3))
        return false;
    // The tag size is four 7-bit groups with the top bits ignored, plus the 10-byte tag header.
    // Example: size bytes 00 00 02 01 give 2 × 128 + 1 = 257, so the search starts at offset 267.
    const int64_t tagSize =
        ((tag[6] & 0x7F) << 21 | (tag[7] & 0x7F) << 14 | (tag[8] & 0x7F) << 7 | (tag[9] & 0x7F)) + 10;
    CFileWindow win(f, size);
    Mp3Frame first, last;
    uint64_t frames = 0;
    uint8_t h[4];
    // The walk stops once fewer than 128 bytes remain, so the last 128 bytes are never searched. A
    // failed read also ends it, keeping the frames counted so far.
    for (int64_t pos = tagSize; size - pos >= 128;) {
        Mp3Frame fr;
        if (!win.Get4(pos, h))
            break;
        if (!ParseMp3Header(h, &fr)) {
            ++pos;
            continue;
        }
        if (frames++ == 0)
            first = fr;
        last = fr;
        pos += fr.length;
    }
    if (frames == 0)
        return false;
    // The result is truncated to whole seconds. Example: 1000 frames of 1152 samples at 44100 Hz
    // give 26 seconds. A result under one second fails the test.
    const uint64_t seconds = frames * first.samples / first.sampleRate;
    if (seconds == 0)
        return false;
    STMEDIAAUDIOENTRY& a = media->audio[0];
    ++media->dwAudioCount;
    a.wCodec = MK_ACODEC_MPEG;
    a.byChannels = last.channels;
    a.byBitsPerSample = 16;
    a.dwSampleRate = last.sampleRate;
    a.dwBitRate = last.bitRate;
    a.dwDuration = uint32_t(seconds);
    media->wSystemFormat = SYSFMT_MP3;
    return true;
}

// Takes the total header size at offset 16 and walks the header's child objects from offset 30.
// Each object is a 16-byte identifier plus a 64-bit little-endian size. Each stream properties
// object writes entry 0 of its kind, so a later stream of the same kind replaces an earlier one.
// Any object that does not fit fails the test.
bool TestAsfFile(CProbeFile& f, STMEDIAINFO* media)
{
    std::memset(media, 0, sizeof(*media));
    uint8_t h[30];
    if (!f.ReadAt(0, h, 30) || std::memcmp(h, kAsfHeader, 16))
        return false;
    const uint64_t headerSize = Le64(h + 16);
    if (headerSize < 30 || headerSize > uint64_t(INT64_MAX))
        return false;
    uint64_t pos = 30;
    // A header holds a handful of objects; a hostile one of tiny objects must not cost a read each.
    for (int objects = 0; pos < headerSize; ++objects) {
        if (objects >= 1 << 16)
            return false;
        uint8_t o[24];
        if (headerSize - pos < 24 || !f.ReadAt(int64_t(pos), o, 24))
            return false;
        const uint64_t objSize = Le64(o + 16);
        // A size of at least 24 makes every step advance. Bounding it by headerSize - pos keeps
        // the walk inside the header.
        if (objSize < 24 || objSize > headerSize - pos)
            return false;
        if (!std::memcmp(o, kAsfStreamProperties, 16)) {
            // Stream type, error correction type, time offset, lengths, flags; then type-specific data.
            uint8_t sp[54];
            if (objSize < 24 + sizeof(sp) || !f.ReadAt(int64_t(pos + 24), sp, sizeof(sp)))
                return false;
            // The type-specific length at sp + 40 is clamped to what the object still holds. At
            // most 31 of those bytes are read, at pos + 24 + 54, and the rest of ts stays zero.
            // Example: a length of 18 leaves ts[18..30] zero, so the video code read at ts + 27
            // maps to 0.
            const uint64_t tsLen = std::min<uint64_t>(Le32(sp + 40), objSize - 24 - sizeof(sp));
            uint8_t ts[31] = {};
            if (tsLen && !f.ReadAt(int64_t(pos + 78), ts, size_t(std::min<uint64_t>(tsLen, sizeof(ts)))))
                return false;
            if (Le32(sp) == kAsfAudioMediaWord) {
                STMEDIAAUDIOENTRY& a = media->audio[0];
                media->dwAudioCount = 1;
                a.wCodec = AsfAudioCodec(Le16(ts));
                a.byChannels = uint8_t(Le16(ts + 2));
                a.dwSampleRate = Le32(ts + 4);
                a.dwBitRate = Le32(ts + 8) * 8;
                a.byBitsPerSample = uint8_t(Le16(ts + 14));
            } else {
                STMEDIAVIDEOENTRY& v = media->video[0];
                media->dwVideoCount = 1;
                v.dwWidth = Le32(ts);
                v.dwHeight = Le32(ts + 4);
                // The frame rate is not read from the file; every ASF video is reported at 25.
                v.dwFrameRate = 25;
                v.dwCodec = AsfVideoCodec(ts + 27);
            }
        }
        pos += objSize;
    }
    media->wSystemFormat = SYSFMT_ASF;
    return true;
}

// Reads one block from the file's start and scans it for 00 00 01 start codes. The byte after each
// code may set up to three flags, and their combination picks the codec. Marker strings and the
// path pick the source kind. Data with neither an H.264 nor an MPEG-4 flag fails the test.
bool TestRawFile(CProbeFile& f, uint8_t* work, size_t workSize, STMEDIAINFO* media)
{
    std::memset(media, 0, sizeof(*media));
    if (workSize < size_t(MPROBE_BLOCK_SIZE))
        return false;
    const size_t n = f.ReadHead(work, MPROBE_BLOCK_SIZE);
    if (n < 2048)
        return false;
    bool h264 = false, svac = false, mpeg4 = false;
    for (size_t i = 0; i + 3 < n; ++i) {
        if (work[i] != 0 || work[i + 1] != 0 || work[i + 2] != 1)
            continue;
        const uint8_t b = work[i + 3];
        // The sets overlap. 0x48 has low five bits 8, so it sets both h264 and svac, and one such
        // code alone is read as SVAC. 0x5C (low bits 28) sets only svac, which without an H.264 or
        // MPEG-4 flag fails the test.
        const int type = b & 0x1F;
        h264 = h264 || type == 1 || (type >= 5 && type <= 9);
        svac = svac || b == 0x48 || b == 0x5C;
        mpeg4 = mpeg4 || b == 0x20 || b == 0xB6;
    }
    const bool dhav = Contains(work, n, "DHAV");
    uint32_t codec = 0;
    int32_t kind = MPROBE_SOURCE_UNKNOWN;
    if (h264 && svac) {
        codec = MK_VCODEC_SVAC;
        kind = MPROBE_SOURCE_SVAC;
    } else if (h264) {
        codec = MK_VCODEC_H264;
        if (dhav)
            kind = MPROBE_SOURCE_DHAV;
        // Later string checks override earlier ones. A buffer holding both "DHAV" and "HBGK" is
        // reported as MPROBE_SOURCE_HBGK.
        if (Contains(work, n, "TDST"))
            kind = MPROBE_SOURCE_TDST;
        if (Contains(work, n, "HBGK"))
            kind = MPROBE_SOURCE_HBGK;
    } else if (mpeg4) {
        codec = MK_VCODEC_MPEG4;
        if (dhav)
            kind = MPROBE_SOURCE_DHAV;
    } else {
        return false;
    }
    // Some recorders are known only by where they put their files.
    if (f.Path().find("sdv") != std::string::npos)
        kind = MPROBE_SOURCE_TDST;
    else if (f.Path().find("h3crd") != std::string::npos)
        kind = MPROBE_SOURCE_H3CRD;
    media->wSystemFormat = SYSFMT_NONE;
    media->nSourceKind = kind;
    media->dwVideoCount = 1;
    media->video[0].dwCodec = codec;
    return true;
}

} // namespace mprobe
