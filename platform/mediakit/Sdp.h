// Session descriptions (SDP, RFC 4566) for the RTP streams we receive and describe: media lines,
// rtpmap, fmtp with H.264 / H.265 parameter sets and AAC / MPEG-4 configuration.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mediakit {

struct SdpMedia {
    std::string media; // "audio", "video", ...
    int kind = -1;     // 0 audio, 1 video, -1 other
    int port = 0;
    std::string proto;        // "RTP/AVP"
    int payloadType = -1;     // the first format of the media line
    std::string encodingName; // from rtpmap, as written
    uint32_t clockRate = 0;
    int channels = 0;                        // audio channels from rtpmap (0 when not given)
    std::map<std::string, std::string> fmtp; // names as written
    std::string control;                     // a=control
    uint16_t codec = 0;                      // section-4 code (MK_VCODEC_* / MK_ACODEC_*)
    // Decoded parameter sets in the order given (H.264: sprop-parameter-sets; H.265: sprop-vps,
    // sprop-sps, sprop-pps), and the same joined as Annex-B (00 00 00 01 before each).
    std::vector<std::vector<uint8_t>> parameterSets;
    std::vector<uint8_t> config;    // Annex-B parameter sets, or MPEG-4 / AAC "config" bytes
    uint32_t width = 0, height = 0; // from the sequence parameter set
    int profile = 0;                // profile_idc of the SPS
};

struct SdpSession {
    std::string sessionName = "Ostrana";
    std::string originAddress = "127.0.0.1";
    std::string connectionAddress = "0.0.0.0";
    std::string control; // session-level a=control
    std::vector<SdpMedia> media;
};

// Parses SDP text; the text ends at a NUL or after len bytes. Lines longer than 16383 characters
// are cut; at most 16 media descriptions are kept. False when no media line was found.
bool ParseSdp(const char* text, size_t len, SdpSession* out);
bool ParseSdp(const std::string& text, SdpSession* out);

// Writes a session description. For each media entry the rtpmap / fmtp lines are made from
// codec, payloadType, clockRate, channels, parameterSets (H.264 / H.265) and config (AAC).
std::string BuildSdp(const SdpSession& session);

// A video or audio entry ready for BuildSdp. parameterSets: SPS and PPS (H.264) or VPS, SPS, PPS
// (H.265) without start codes; aacConfig: AudioSpecificConfig bytes.
// The static RTP payload types an SDP may name without an rtpmap line (0 PCMU, 8 PCMA, 14 MPA,
// 26 JPEG): codec, clock rate and encoding name; false for any other type.
bool StaticPayloadType(int payloadType, uint16_t* codec, uint32_t* clockRate, const char** encodingName);

SdpMedia MakeVideoMedia(uint16_t codec, int payloadType, const std::vector<std::vector<uint8_t>>& parameterSets);
SdpMedia MakeAudioMedia(uint16_t codec, int payloadType, uint32_t sampleRate, int channels,
                        const std::vector<uint8_t>& aacConfig = {});

} // namespace mediakit
