/*
 * Writes an RtpParamBlock in the header's little-endian layout and reads one back. Reading checks
 * n before touching the config or the trailer.
 */
#include "RtpParamBlock.h"

#include "ByteIO.h"

namespace mediakit {

using namespace bytes;

namespace {
constexpr size_t kHead = 12;   // the two payload types and n
constexpr size_t kTrailer = 8; // clock rate, width, height
} // namespace

std::vector<uint8_t> WriteRtpParamBlock(const RtpParamBlock& b)
{
    std::vector<uint8_t> out;
    out.reserve(kHead + b.config.size() + kTrailer);
    AppendLe32(out, b.videoPayloadType);
    AppendLe32(out, b.audioPayloadType);
    AppendLe32(out, uint32_t(b.config.size()));
    out.insert(out.end(), b.config.begin(), b.config.end());
    AppendLe32(out, b.videoClockRate);
    // Width in the low 16 bits and height in the high 16, so the bytes are the 16-bit width
    // followed by the 16-bit height the reader takes.
    AppendLe32(out, uint32_t(b.width) | uint32_t(b.height) << 16);
    return out;
}

bool ReadRtpParamBlock(const uint8_t* p, size_t len, RtpParamBlock* out)
{
    if (!p || !out || len < kHead + kTrailer)
        return false;
    const uint32_t n = Le32(p + 8);
    // Compared against len minus the 20 fixed bytes, so n cannot overflow a sum. A len of 30
    // allows n up to 10.
    if (n > len - kHead - kTrailer)
        return false;
    out->videoPayloadType = Le32(p);
    out->audioPayloadType = Le32(p + 4);
    out->config.assign(p + kHead, p + kHead + n);
    out->videoClockRate = Le32(p + kHead + n);
    out->width = Le16(p + kHead + n + 4);
    out->height = Le16(p + kHead + n + 6);
    return true;
}

} // namespace mediakit
