// Whether a source can be published on a protocol, and with or without its sound; and the media
// header made from a network source's session description. Plain functions over immutable tables,
// safe on any thread.
#pragma once

#include "MediaProbe.h"

#include <cstdint>

// Protocol codes of a publishing task.
constexpr int PROTOCOL_HLS = 0;
constexpr int PROTOCOL_RTSP = 2;

// The support check's results (the publisher's result codes).
constexpr int DET_OK = 0;               // publishable with sound
constexpr int DET_AUDIO_NSUPPORT = 1;   // publishable without sound
constexpr int DET_VIDEO_NSUPPORT = 2;   // system format and codecs not in the protocol's table
constexpr int DET_PROTOCOL_INVALID = 3; // protocol neither HLS nor RTSP
constexpr int DET_FAILED = 4;           // the probe did not recognise the file (or could not open it)
constexpr int DET_SYS_NSUPPORT = 259;   // system format not in the supported list

#pragma pack(push, 1)

// A stream description built from a parsed session description; starts all zero.
typedef struct STSTREAMDESC {
    uint32_t dwSystemFormat;
    uint32_t dwVideoCodec;
    uint32_t dwReserved1;
    float fReserved2;
    uint32_t dwWidth;
    uint32_t dwHeight;
    uint32_t dwReserved3;
    uint32_t dwAudioCodec;
    uint32_t dwAudioChannels;
    uint32_t dwBitsPerSample;
    uint32_t dwSampleRate;
    uint32_t dwAudioBitRate;
} STSTREAMDESC;

// One row of a support table: the three codes that match and whether the sound is published.
typedef struct STSUPPORTROW {
    uint32_t dwSystemFormat;
    uint32_t dwVideoCodec;
    uint32_t dwAudioCodec;
    uint8_t bySound;
    uint8_t byReserved[3];
} STSUPPORTROW;

#pragma pack(pop)

static_assert(sizeof(STSTREAMDESC) == 48, "STSTREAMDESC is 48 bytes");
static_assert(sizeof(STSUPPORTROW) == 16, "a support row is 16 bytes");

// The table of a protocol (HLS 46 rows, RTSP 26), or null with *rows 0 for any other code.
const STSUPPORTROW* GetSupportTable(int protocol, int* rows);

// Probes the file (path in the local 8-bit encoding) with a work buffer of its own and looks its
// codes up: DET_FAILED when the probe fails, else as CheckStreamSupport.
int CheckFileSupport(const char* path, int protocol);
// DET_SYS_NSUPPORT unless the system format is PS, RTP, TS, AVI or 10; then the table look-up:
// DET_PROTOCOL_INVALID, DET_VIDEO_NSUPPORT, or DET_OK / DET_AUDIO_NSUPPORT by the row's sound flag.
int CheckStreamSupport(int systemFormat, int videoCodec, int audioCodec, int protocol);

// 0 for the video codecs a session description can carry, else 2; likewise for audio.
int IsSdpVideoCodec(uint32_t codec);
int IsSdpAudioCodec(uint32_t codec);
// Fills desc (zeroed by the caller) from at most two entries, later ones of a kind winning.
// 0 when a video entry was found, else 2; without video the system format stays 0.
int BuildStreamDesc(const STSDPINFO& sdp, STSTREAMDESC* desc);

// The conversion behind CProtocol::ConvertHeader: a type-0 packet (SDP text) becomes the 40-byte
// media header of the stream; every other packet passes unchanged. One per publisher, used by the
// publisher's feeding thread only.
class CHeaderConverter {
public:
    enum { PACKET_SDP = 0, PACKET_HEADER = 4 };

    // For an SDP packet: builds the header (Header()), checks it against the protocol's table,
    // stores and returns that code and sets *converted. For any other packet: *converted false and
    // the code stored by the last conversion (0 before any).
    int ConvertHeader(int packetType, const char* data, int len, int protocol, bool* converted);
    // The last header built; stays valid and unchanged until the next SDP packet.
    const uint8_t* Header() const { return m_header; }
    int LastCode() const { return m_nLastCode; }

private:
    uint8_t m_header[MK_MEDIAHEADER_SIZE] = {};
    int m_nLastCode = 0;
};

#ifdef QT_CORE_LIB
#include <QFile>
#include <QString>
// The publisher's form: the path crosses into the probe as its local 8-bit file name.
inline int CheckFileSupport(const QString& path, int protocol)
{
    return CheckFileSupport(QFile::encodeName(path).constData(), protocol);
}
#endif
