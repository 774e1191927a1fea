// The publisher's media probe: which container (system format) a file or buffer uses and, where
// the container says so, its codecs and audio parameters; and the reader of a network source's
// session description (SDP) with its H.264 parameter sets.
//
// Plain functions over caller-owned records; no state is kept between calls, so every call may run
// on any thread at the same time as any other. Every input is taken as untrusted: a damaged,
// truncated or hostile file or text gives a failure result, never a read outside the data.
// The codes of the system formats and codecs are those of STMEDIAHEADER (MediaHeader.h).
#pragma once

#include "MediaHeader.h"

#include <cstddef>
#include <cstdint>

// Result codes of every MPROBE_ call.
enum : uint32_t {
    MPROBE_OK = 0,               // recognised; the record is filled
    MPROBE_NOT_RECOGNISED = 1,   // none of the tests matched
    MPROBE_E_ARGS = 0x80000001u, // null pointer, zero or negative length or size
    MPROBE_E_OPEN = 0x80000002u, // the file cannot be opened
};

// The work buffer the file probe's block tests need (they read at most this much of the file).
enum : int { MPROBE_BLOCK_SIZE = 0x100000 };

#pragma pack(push, 1)

// The basic answer. Zeroed by the probe before its first test; valid only when the result is 0.
typedef struct STPROBEINFO {
    uint8_t byReserved[2];  // always 0
    uint16_t wSystemFormat; // SYSFMT_*
    uint16_t wVideoCodec;   // MK_VCODEC_*
    int16_t nFrameRate;     // frames per second, AVI only (else 0)
    uint16_t wAudioCodec;   // MK_ACODEC_* and the stream-type codes 0x7000, 0x7001, 0x7231, 0x7262, 0x7290
    uint8_t byAudioChannels;
    uint8_t byBitsPerSample;
    uint32_t dwSampleRate; // Hz
    uint32_t dwBitRate;    // as the container gives it (AVI: average bytes per second)
    uint32_t dwReserved;   // always 0
} STPROBEINFO;

typedef struct STMEDIAVIDEOENTRY {
    uint32_t dwCodec;
    uint32_t dwDurationMs;
    uint32_t dwSampleCount;
    uint32_t dwWidth;
    uint32_t dwHeight;
    uint32_t dwFrameRate; // whole frames per second
    uint32_t dwReserved;
} STMEDIAVIDEOENTRY;

typedef struct STMEDIAAUDIOENTRY {
    uint16_t wCodec;
    uint8_t byChannels;
    uint8_t byBitsPerSample;
    uint32_t dwSampleRate;
    uint32_t dwBitRate;
    uint32_t dwDuration; // MP4: ms; MP3: whole seconds
    uint32_t dwReserved;
} STMEDIAAUDIOENTRY;

typedef struct STMEDIAPRIVATEENTRY {
    uint16_t wType;
    uint16_t wReserved;
} STMEDIAPRIVATEENTRY;

// Source kinds of the detailed answer.
enum : int32_t {
    MPROBE_SOURCE_UNKNOWN = 0,
    MPROBE_SOURCE_OWN = 1,    // own container, or PS/TS carrying the "ZQ" descriptor
    MPROBE_SOURCE_DHAV = 2,   // raw stream holding "DHAV"
    MPROBE_SOURCE_TS_PID = 3, // TS whose program map is on PID 0x62 or 0xFF
    MPROBE_SOURCE_H3CRD = 4,  // raw stream, "h3crd" in the path
    MPROBE_SOURCE_SVAC = 7,   // raw H.264 with SVAC markers
    MPROBE_SOURCE_TDST = 8,   // raw H.264 holding "TDST", or "sdv" in the path
    MPROBE_SOURCE_HBGK = 9,   // raw H.264 holding "HBGK"
};

// The detailed answer: per-stream entries (only the first video and audio entry are ever filled).
typedef struct STMEDIAINFO {
    uint8_t byReserved[2];
    uint16_t wSystemFormat;
    int32_t nSourceKind; // MPROBE_SOURCE_*
    uint32_t dwVideoCount;
    uint32_t dwAudioCount;
    uint32_t dwPrivateCount;
    STMEDIAVIDEOENTRY video[8];
    STMEDIAAUDIOENTRY audio[8];
    STMEDIAPRIVATEENTRY priv[8];
    uint8_t byReserved2[16];
} STMEDIAINFO;

// One audio or video media description of a session description.
typedef struct STSDPMEDIA {
    uint32_t dwKind;        // 0 audio, 1 video
    uint32_t dwCodec;       // 0x7110, 0x7111, 0x2000, 4 (static payload types), 256, 3, else 0
    uint32_t dwPayloadType; // the first format of the media line
    uint32_t dwClockRate;   // Hz
    uint8_t byConfig[1024]; // MPEG-4 configuration, or H.264 parameter sets each after 00 00 00 01
    int32_t nConfigLen;
    int32_t nSpsLen;        // the last SPS stored, start code included
    int32_t nPpsLen;        // the last PPS stored, start code included
    uint8_t byReserved[12]; // left as the caller set them
    uint32_t dwWidth;       // picture size from the SPS (H.264 only)
    uint32_t dwHeight;
    uint8_t byReserved2[8];
} STSDPMEDIA;

typedef struct STSDPINFO {
    STSDPMEDIA media[2];
    uint32_t dwMediaCount; // entries filled, in the order of the media lines
} STSDPINFO;

#pragma pack(pop)

static_assert(sizeof(STPROBEINFO) == 24, "STPROBEINFO is 24 bytes");
static_assert(offsetof(STPROBEINFO, wAudioCodec) == 8 && offsetof(STPROBEINFO, dwSampleRate) == 12
                  && offsetof(STPROBEINFO, dwReserved) == 20,
              "STPROBEINFO layout");
static_assert(sizeof(STMEDIAVIDEOENTRY) == 28 && sizeof(STMEDIAAUDIOENTRY) == 20 && sizeof(STMEDIAPRIVATEENTRY) == 4,
              "STMEDIAINFO entries");
static_assert(sizeof(STMEDIAINFO) == 452, "STMEDIAINFO is 452 bytes");
static_assert(offsetof(STMEDIAINFO, video) == 20 && offsetof(STMEDIAINFO, audio) == 244
                  && offsetof(STMEDIAINFO, priv) == 404 && offsetof(STMEDIAINFO, byReserved2) == 436,
              "STMEDIAINFO layout");
static_assert(sizeof(STSDPMEDIA) == 1080, "STSDPMEDIA is 1080 bytes");
static_assert(offsetof(STSDPMEDIA, nConfigLen) == 1040 && offsetof(STSDPMEDIA, byReserved) == 1052
                  && offsetof(STSDPMEDIA, dwWidth) == 1064 && offsetof(STSDPMEDIA, byReserved2) == 1072,
              "STSDPMEDIA layout");
static_assert(sizeof(STSDPINFO) == 2164 && offsetof(STSDPINFO, dwMediaCount) == 2160, "STSDPINFO is 2164 bytes");

// Buffer probe: own container, TS, PS, AVI, one RTP packet, then an MP4 signature ("ftyp" and "mdat").
uint32_t MPROBE_ProbeBuffer(const uint8_t* data, int len, STPROBEINFO* info);
// File probe (path in the local 8-bit encoding): MP4 box walk, own container, PS then TS, AVI, each
// on at most the first MPROBE_BLOCK_SIZE bytes read into work. A failed open gives MPROBE_E_OPEN;
// a short read fails only the test that made it.
uint32_t MPROBE_ProbeFile(const char* path, STPROBEINFO* info, uint8_t* work, int workSize);

// The same probes threading an optional detailed record through every test; the file probe then
// also tries a JPEG picture, an MP3 file, ASF and a raw elementary stream (and looks at the path).
// The buffer form zeroes only info, the file form also the whole detailed record.
uint32_t MPROBE_ProbeBufferEx(const uint8_t* data, int len, STPROBEINFO* info, STMEDIAINFO* media);
uint32_t MPROBE_ProbeFileEx(const char* path, STPROBEINFO* info, uint8_t* work, int workSize, STMEDIAINFO* media);

// The detailed answer alone. The buffer form gives MPROBE_NOT_RECOGNISED for a null record.
uint32_t MPROBE_GetBufferMediaInfo(const uint8_t* data, int len, STMEDIAINFO* media);
uint32_t MPROBE_GetFileMediaInfo(const char* path, STMEDIAINFO* media, uint8_t* work, int workSize);

// Fills at most two audio/video entries from SDP text ending at a NUL or after len bytes. The caller
// zeroes the record; nothing is changed for a null pointer or a length of 0 or less.
void MPROBE_ParseSDP(const char* text, int len, STSDPINFO* info);
