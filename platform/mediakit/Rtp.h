// RTP depacketising (RFC 3550) for the streams the player accepts: H.264 (RFC 6184: single NAL
// unit, STAP-A, FU-A), H.265 (RFC 7798: single, AP, FU), MPEG-4 part 2 video (RFC 3016), G.711 and
// AAC (RFC 3640 AAC-hbr); and packetising for the streams the publisher sends (H.264, MPEG-4 part 2,
// G.711).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace mediakit {

struct RtpHeader {
    uint8_t payloadType = 0;
    bool marker = false;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    const uint8_t* payload = nullptr;
    size_t payloadLen = 0;
};

// False for anything that is not a version-2 RTP packet with a consistent length (CSRC list,
// header extension and padding all inside the packet), and for RTCP packets sharing the channel.
bool ParseRtpPacket(const uint8_t* data, size_t len, RtpHeader* out);

enum class RtpCodec { H264, H265, MPEG4, G711U, G711A, AAC };

// True when a NAL unit (its first header byte, or two for H.265) belongs to a key picture: an IDR
// slice (H.264) or an IRAP picture (H.265).
bool IsKeyNalUnit(RtpCodec codec, const uint8_t* nal, size_t len);
// True when an RTP payload of H.264 (RFC 6184) or H.265 (RFC 7798) holds, or begins, a key picture's
// NAL unit: as a single unit, inside an aggregation packet, or as the first fragment of one.
bool RtpPayloadStartsKey(RtpCodec codec, const uint8_t* payload, size_t len);

struct RtpFrame {
    std::vector<uint8_t> data; // H.264 / H.265: Annex-B access unit (00 00 00 01 before each NAL
                               // unit); MPEG-4: the frame's bitstream as it was cut into packets;
                               // AAC: one raw access unit; G.711: the samples
    uint32_t timestamp = 0;    // RTP time stamp
    bool keyFrame = false;     // video: holds an IDR / IRAP picture or an I-VOP; audio: always
    bool damaged = false;      // a packet of this frame was lost
};

class CRtpDepacketizer {
public:
    explicit CRtpDepacketizer(RtpCodec codec) : m_codec(codec) {}
    // RFC 3640 field sizes for AAC (defaults: sizelength 13, indexlength 3, indexdeltalength 3).
    void SetAacParams(int sizeLength, int indexLength, int indexDeltaLength);

    // Takes one RTP packet; finished frames are appended to out. False when the packet was not
    // RTP or its payload was malformed (the packet is then dropped).
    bool Push(const uint8_t* packet, size_t len, std::vector<RtpFrame>* out);
    // Hands out the frame being collected, if any (end of stream).
    void Flush(std::vector<RtpFrame>* out);
    void Reset();

    uint64_t LostPackets() const { return m_nLost; }

private:
    bool PushVideo(const RtpHeader& h, std::vector<RtpFrame>* out);
    bool PushAac(const RtpHeader& h, std::vector<RtpFrame>* out);
    void AppendNal(const uint8_t* nal, size_t len);
    void FinishFrame(std::vector<RtpFrame>* out);

    RtpCodec m_codec;
    int m_nSizeLength = 13, m_nIndexLength = 3, m_nIndexDeltaLength = 3;
    bool m_bHaveSeq = false;
    uint16_t m_nLastSeq = 0;
    uint64_t m_nLost = 0;
    RtpFrame m_frame;
    bool m_bFrameOpen = false;
    std::vector<uint8_t> m_fu; // fragmented NAL unit being collected
    bool m_bFuOpen = false;
};

// One stream's packets: a frame in, its RTP packets out, sequence numbers running on from frame to
// frame. H.264: one packet per NAL unit of the Annex-B access unit, FU-A for a unit that does not
// fit (access-unit delimiters are left out: nothing a receiver needs); MPEG-4 part 2: the frame's
// bitstream cut at the packet size; the marker on the frame's last packet. G.711: the samples cut
// at the packet size, the time stamp one further per sample, the marker on the frame's first.
class CRtpPacketizer {
public:
    // Gets each packet as it is made (valid during the call only); false drops the frame's rest.
    using Sink = std::function<bool(const uint8_t* packet, size_t len)>;

    static constexpr size_t kDefaultMaxPacket = 1400; // fits an Ethernet MTU with IP, UDP and the
                                                      // interleaving of RTSP over TCP

    CRtpPacketizer(RtpCodec codec, uint8_t payloadType, uint32_t ssrc, uint16_t firstSequence,
                   size_t nMaxPacket = kDefaultMaxPacket);

    // False when the sink dropped the rest, and for a codec not packetised here (H.265, AAC).
    bool Packetize(const uint8_t* frame, size_t len, uint32_t timestamp, const Sink& sink);
    uint16_t NextSequence() const { return m_nSequence; }

private:
    bool Send(bool bMarker, uint32_t timestamp, const uint8_t* prefix, size_t nPrefix, const uint8_t* payload,
              size_t len, const Sink& sink);
    bool PacketizeH264(const uint8_t* au, size_t len, uint32_t timestamp, const Sink& sink);

    RtpCodec m_codec;
    uint8_t m_nPayloadType;
    uint32_t m_nSsrc;
    uint16_t m_nSequence;
    size_t m_nMaxPayload;
    std::vector<uint8_t> m_packet; // the packet being made, reused
};

} // namespace mediakit
