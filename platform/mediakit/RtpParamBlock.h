// The parameter block a transform hands its publisher before the first key picture: what the RTSP
// server must know of the RTP packets that follow. Remuxa writes it, the RTSP publisher reads it.
//
// Bytes, little-endian: 32-bit video payload type, 32-bit audio payload type, 32-bit n, n bytes of
// the video's configuration (H.264: Annex-B SPS then PPS; MPEG-4 part 2: the VOL header with what
// precedes it), 32-bit video clock rate, 16-bit picture width, 16-bit picture height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mediakit {

struct RtpParamBlock {
    uint32_t videoPayloadType = 0;
    uint32_t audioPayloadType = 0;
    std::vector<uint8_t> config;
    uint32_t videoClockRate = 0;
    uint16_t width = 0, height = 0;
};

std::vector<uint8_t> WriteRtpParamBlock(const RtpParamBlock& block);
// False for a block shorter than its fields or whose n runs past its end; bytes after the picture
// size are left alone.
bool ReadRtpParamBlock(const uint8_t* data, size_t len, RtpParamBlock* out);

} // namespace mediakit
