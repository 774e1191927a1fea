// The 40-byte media header that heads the system's own recordings and device streams,
// and the code spaces it shares with the media probe (system format, video and audio codec).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
// Little-endian and packed on disk; the struct mirrors the layout on little-endian hosts,
// but readers and writers go through MK_ReadMediaHeader / MK_WriteMediaHeader, which never
// depend on the host's byte order.
typedef struct STMEDIAHEADER {
    uint32_t dwMagic;       // 0x5A514D49, the bytes "IMQZ"
    uint16_t wVersion;      // 0x0101
    uint16_t wReserved;     // 0
    uint16_t wSystemFormat; // SYSFMT_*
    uint16_t wVideoCodec;   // MK_VCODEC_*
    uint16_t wAudioCodec;   // MK_ACODEC_*
    uint8_t byAudioChannels;
    uint8_t byBitsPerSample;
    uint32_t dwSampleRate; // Hz
    uint32_t dwAudioBitRate;
    uint8_t byReserved[16]; // zero
} STMEDIAHEADER;
#pragma pack(pop)

static_assert(sizeof(STMEDIAHEADER) == 40, "STMEDIAHEADER must be 40 bytes");

enum : uint32_t { MK_MEDIAHEADER_MAGIC = 0x5A514D49u };
enum : uint16_t { MK_MEDIAHEADER_VERSION = 0x0101 };
enum { MK_MEDIAHEADER_SIZE = 40 };

// System formats: the container of the data that follows a header.
enum : uint16_t {
    SYSFMT_NONE = 0,
    SYSFMT_OWN = 1,
    SYSFMT_PS = 2,
    SYSFMT_TS = 3,
    SYSFMT_RTP = 4,
    SYSFMT_MP4 = 5,
    SYSFMT_AVI = 7,
    SYSFMT_JPEG = 8,
    SYSFMT_MP3 = 9,
    SYSFMT_ASF = 11,
};

// Video codecs.
enum : uint16_t {
    MK_VCODEC_NONE = 0,
    MK_VCODEC_H264_OWN = 1, // H.264 in the maker's own packaging
    MK_VCODEC_MPEG2 = 2,
    MK_VCODEC_MPEG4 = 3, // MPEG-4 part 2
    MK_VCODEC_MJPEG = 4,
    MK_VCODEC_H265 = 5,
    MK_VCODEC_SVAC = 6,
    MK_VCODEC_H264 = 256,
    MK_VCODEC_WMV = 512,
};

// Audio codecs.
enum : uint16_t {
    MK_ACODEC_NONE = 0,
    MK_ACODEC_PCM_RIFF = 0x1000,
    MK_ACODEC_MPEG = 0x2000,
    MK_ACODEC_AAC = 0x2001,
    MK_ACODEC_AMR = 0x3000,
    MK_ACODEC_PCM = 0x7001,
    MK_ACODEC_G711U = 0x7110,
    MK_ACODEC_G711A = 0x7111,
    MK_ACODEC_G722 = 0x7221,
    MK_ACODEC_G726 = 0x7260,
};

namespace mediakit {

// A header with magic and version set and every other field 0.
STMEDIAHEADER MakeMediaHeader(uint16_t wSystemFormat, uint16_t wVideoCodec, uint16_t wAudioCodec);

// Writes exactly 40 bytes. The reserved fields are always written as zero.
void WriteMediaHeader(const STMEDIAHEADER& header, uint8_t out[MK_MEDIAHEADER_SIZE]);

// Reads a header from the first 40 bytes; false when fewer than 40 bytes are given or the
// magic is not "IMQZ". The version is not checked (callers that care compare wVersion).
bool ReadMediaHeader(const uint8_t* data, size_t len, STMEDIAHEADER* out);

// True when the data starts with the bytes "IMQZ".
bool HasMediaHeaderMagic(const uint8_t* data, size_t len);

// The first n bytes of a file (fewer when it is shorter; none when it cannot be read), enough to
// tell a media header or a container's magic without opening a demuxer.
std::vector<uint8_t> ReadFileHead(const std::string& path, size_t n);

} // namespace mediakit
