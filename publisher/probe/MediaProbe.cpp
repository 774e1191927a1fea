// The probe drivers: argument checks, test order, file reading, and the detailed answers.
#include "ProbeInternal.h"

#include "ByteIO.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace mprobe {

using namespace mediakit::bytes;

// Only opens the file for binary reading. A failed open leaves m_pFile null, and every reader
// below then fails without touching the output.
CProbeFile::CProbeFile(const char* path) : m_path(path)
{
    m_pFile = std::fopen(path, "rb");
}

CProbeFile::~CProbeFile()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

// Seeks to the end and returns that position. The result is -1 when the file is not open, the seek
// fails or ftello reports an error. The file position is moved, so each reader seeks before
// reading.
int64_t CProbeFile::Size()
{
    if (!m_pFile || fseeko(m_pFile, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ftello(m_pFile);
    return size < 0 ? -1 : int64_t(size);
}

// Succeeds only when all n bytes arrive. A read that runs past the end of the file gives false,
// not a partial buffer.
bool CProbeFile::ReadAt(int64_t offset, void* out, size_t n)
{
    if (!m_pFile || offset < 0 || fseeko(m_pFile, off_t(offset), SEEK_SET) != 0)
        return false;
    return std::fread(out, 1, n, m_pFile) == n;
}

// Unlike ReadAt, this returns the count actually read, so a file shorter than n gives a short
// count rather than a failure. It returns 0 when the file is not open or the seek fails.
size_t CProbeFile::ReadHead(uint8_t* out, size_t n)
{
    if (!m_pFile || fseeko(m_pFile, 0, SEEK_SET) != 0)
        return 0;
    return std::fread(out, 1, n, m_pFile);
}

bool TestRtp(const uint8_t* p, size_t len, STPROBEINFO* info)
{
    if (len < 12)
        return false;
    // A leading media header is copied into info. If it names a system format, that settles the
    // answer; otherwise the packet after the header is tested, and it still needs 12 bytes.
    if (len >= MK_MEDIAHEADER_SIZE && mediakit::HasMediaHeaderMagic(p, len)) {
        STMEDIAHEADER h;
        mediakit::ReadMediaHeader(p, len, &h);
        CopyMediaHeader(h, info);
        if (h.wSystemFormat != SYSFMT_NONE)
            return true;
        p += MK_MEDIAHEADER_SIZE;
        len -= MK_MEDIAHEADER_SIZE;
        if (len < 12)
            return false;
    }
    // The top two bits are the RTP version, which must be 2.
    if ((p[0] & 0xC0) != 0x80)
        return false;
    const uint8_t pt = p[1] & 0x7F;
    const bool extension = (p[0] & 0x10) != 0;
    // With the padding bit set, the last byte counts padding bytes and must leave the 12-byte
    // header intact. For example, a length of 100 allows at most 88 padding bytes, and len then
    // excludes the padding.
    if (p[0] & 0x20) {
        if (p[len - 1] > len - 12)
            return false;
        len -= p[len - 1];
    }
    // Payload type 112 is accepted only with the extension bit. Any other type with that bit needs
    // its whole extension: the word count at offset 14 times 4, plus 16. A count of 3 needs 28
    // bytes.
    if (pt == 112 && !extension)
        return false;
    if (extension && pt != 112 && (len < 16 || len < 16 + 4 * size_t(Be16(p + 14))))
        return false;
    // Only these payload types count as RTP.
    static const uint8_t kTypes[] = {0, 8, 14, 26, 35, 96, 97, 98, 99, 102, 103, 104, 105, 112};
    if (std::find(std::begin(kTypes), std::end(kTypes), pt) == std::end(kTypes))
        return false;
    info->wSystemFormat = SYSFMT_RTP;
    return true;
}

bool TestMp4Signature(const uint8_t* p, size_t len, STPROBEINFO* info)
{
    bool ftyp = false, mdat = false;
    // The two tags may lie anywhere and in either order, and the scan stops once both are seen. No
    // box sizes are checked.
    for (size_t i = 0; i + 4 <= len && !(ftyp && mdat); ++i) {
        ftyp = ftyp || !std::memcmp(p + i, "ftyp", 4);
        mdat = mdat || !std::memcmp(p + i, "mdat", 4);
    }
    if (!ftyp || !mdat)
        return false;
    info->wSystemFormat = SYSFMT_MP4;
    return true;
}

namespace {

// What the detailed-only tests found, in the basic record too, so that a result of 0 always
// comes with a filled record.
void BasicFromMedia(const STMEDIAINFO& m, STPROBEINFO* info)
{
    // The video codec is narrowed to 16 bits. Audio fields are copied only when an audio entry
    // exists, so a video-only answer keeps the probe's zeroes.
    info->wSystemFormat = m.wSystemFormat;
    info->wVideoCodec = m.dwVideoCount ? uint16_t(m.video[0].dwCodec) : 0;
    info->wAudioCodec = m.dwAudioCount ? m.audio[0].wCodec : 0;
    if (m.dwAudioCount) {
        info->byAudioChannels = m.audio[0].byChannels;
        info->byBitsPerSample = m.audio[0].byBitsPerSample;
        info->dwSampleRate = m.audio[0].dwSampleRate;
        info->dwBitRate = m.audio[0].dwBitRate;
    }
}

// Completes a detailed record from the basic one (the entries the tests do not fill).
void CompleteFromBasic(const STPROBEINFO& b, STMEDIAINFO* m, bool withBitRate)
{
    m->byReserved[0] = b.byReserved[0];
    m->byReserved[1] = b.byReserved[1];
    m->wSystemFormat = b.wSystemFormat;
    // One video and one audio entry are always reported, even with codec 0. Sizes and frame rate
    // written by the tests stay as they are.
    m->dwVideoCount = 1;
    m->video[0].dwCodec = b.wVideoCodec;
    m->video[0].dwDurationMs = 0;
    m->video[0].dwSampleCount = 0;
    m->video[0].dwReserved = 0;
    m->dwAudioCount = 1;
    STMEDIAAUDIOENTRY& a = m->audio[0];
    a.wCodec = b.wAudioCodec;
    a.byChannels = b.byAudioChannels;
    a.byBitsPerSample = b.byBitsPerSample;
    a.dwSampleRate = b.dwSampleRate;
    a.dwDuration = 0;
    a.dwReserved = 0;
    // Without withBitRate, the bit rate a test stored in the detailed record is kept.
    if (withBitRate)
        a.dwBitRate = b.dwBitRate;
    m->dwPrivateCount = 0;
}

} // namespace

} // namespace mprobe

using namespace mprobe;

uint32_t MPROBE_ProbeBufferEx(const uint8_t* data, int len, STPROBEINFO* info, STMEDIAINFO* media)
{
    if (!data || len <= 0 || !info)
        return MPROBE_E_ARGS;
    // Tests run in a fixed order and the first match wins. info is zeroed so fields a test leaves
    // alone read 0; media is not zeroed here, and the RTP and MP4 tests never see it.
    std::memset(info, 0, sizeof(*info));
    const size_t n = size_t(len);
    if (TestOwn(data, n, info, media) || TestTs(data, n, info, media) || TestPs(data, n, info, media)
        || TestAvi(data, n, info, media) || TestRtp(data, n, info) || TestMp4Signature(data, n, info))
        return MPROBE_OK;
    return MPROBE_NOT_RECOGNISED;
}

uint32_t MPROBE_ProbeBuffer(const uint8_t* data, int len, STPROBEINFO* info)
{
    return MPROBE_ProbeBufferEx(data, len, info, nullptr);
}

uint32_t MPROBE_ProbeFileEx(const char* path, STPROBEINFO* info, uint8_t* work, int workSize, STMEDIAINFO* media)
{
    if (!path || !info || !work || workSize <= 0)
        return MPROBE_E_ARGS;
    std::memset(info, 0, sizeof(*info));
    if (media)
        std::memset(media, 0, sizeof(*media));
    CProbeFile f(path);
    if (!f.IsOpen())
        return MPROBE_E_OPEN;
    const size_t workLen = size_t(workSize);
    // The MP4 test reads the file itself, using work as scratch, before the shared head is read.
    if (TestMp4File(f, work, workLen, info, media))
        return MPROBE_OK;
    // The block tests read the same head of the file; it is read once.
    const size_t n = f.ReadHead(work, std::min(workLen, size_t(MPROBE_BLOCK_SIZE)));
    // n may be short for a small file. A 1500-byte file skips the own-container test but can still
    // match PS, TS or AVI.
    if (n >= 2048 && TestOwn(work, n, info, media)) {
        if (media)
            media->nSourceKind = MPROBE_SOURCE_OWN;
        return MPROBE_OK;
    }
    // PS is tried before TS here, the reverse of the buffer probe's order.
    if (n >= 1024 && (TestPs(work, n, info, media) || TestTs(work, n, info, media)))
        return MPROBE_OK;
    if (n >= 1024 && TestAvi(work, n, info, media))
        return MPROBE_OK;
    // Without a detailed record, the JPEG, MP3, ASF and raw tests are never tried, so
    // MPROBE_ProbeFile cannot report those formats.
    if (!media)
        return MPROBE_NOT_RECOGNISED;
    if (TestJpegFile(f, work, workLen, media) || TestMp3File(f, media) || TestAsfFile(f, media)
        || TestRawFile(f, work, workLen, media)) {
        // These tests fill only the detailed record, so the basic answer is derived from it.
        BasicFromMedia(*media, info);
        return MPROBE_OK;
    }
    return MPROBE_NOT_RECOGNISED;
}

uint32_t MPROBE_ProbeFile(const char* path, STPROBEINFO* info, uint8_t* work, int workSize)
{
    return MPROBE_ProbeFileEx(path, info, work, workSize, nullptr);
}

uint32_t MPROBE_GetBufferMediaInfo(const uint8_t* data, int len, STMEDIAINFO* media)
{
    // A null record gives MPROBE_NOT_RECOGNISED rather than MPROBE_E_ARGS.
    if (!media)
        return MPROBE_NOT_RECOGNISED;
    std::memset(media, 0, sizeof(*media));
    STPROBEINFO basic;
    const uint32_t r = MPROBE_ProbeBufferEx(data, len, &basic, media);
    if (r == MPROBE_OK)
        CompleteFromBasic(basic, media, false);
    return r;
}

uint32_t MPROBE_GetFileMediaInfo(const char* path, STMEDIAINFO* media, uint8_t* work, int workSize)
{
    if (!media)
        return MPROBE_E_ARGS;
    STPROBEINFO basic;
    const uint32_t r = MPROBE_ProbeFileEx(path, &basic, work, workSize, media);
    if (r != MPROBE_OK)
        return r;
    media->byReserved[0] = basic.byReserved[0];
    media->byReserved[1] = basic.byReserved[1];
    // For these formats the tests' detailed record is returned as they left it. Other formats are
    // completed from the basic answer with its bit rate, and all eight private entries get the
    // basic record's last field as their type, while dwPrivateCount stays 0.
    switch (media->wSystemFormat) {
    case SYSFMT_NONE:
    case SYSFMT_MP4:
    case SYSFMT_AVI:
    case SYSFMT_JPEG:
    case SYSFMT_MP3:
    case SYSFMT_ASF: return r;
    default: break;
    }
    CompleteFromBasic(basic, media, true);
    for (STMEDIAPRIVATEENTRY& e : media->priv)
        e.wType = uint16_t(basic.dwReserved);
    return r;
}
