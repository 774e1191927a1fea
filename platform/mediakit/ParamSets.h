// H.264 / H.265 bitstream helpers: Annex-B splitting, sequence parameter sets (picture size,
// profile), the MSB-first bit reader with Exp-Golomb codes, base64 and hex text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mediakit {

// Reads bits most-significant first. Reads past the end give zero bits and never move beyond it.
class CBitReader {
public:
    CBitReader(const uint8_t* data, size_t nBits) : m_pData(data), m_nBits(nBits) {}
    uint32_t ReadBit();
    void Skip(size_t n);
    uint32_t ReadBits(int n); // n <= 32
    uint32_t ReadUE();        // unsigned Exp-Golomb; saturates on more than 31 leading zeros
    int32_t ReadSE();         // signed Exp-Golomb
    size_t BitsLeft() const { return m_nBits - m_nPos; }
    bool Overrun() const { return m_bOverrun; }

private:
    const uint8_t* m_pData;
    size_t m_nBits;
    size_t m_nPos = 0;
    bool m_bOverrun = false;
};

struct SpsInfo {
    int profileIdc = 0;
    int levelIdc = 0;
    int chromaFormatIdc = 1;
    int bitDepthLuma = 8;
    uint32_t width = 0; // displayed size (cropping / conformance window applied)
    uint32_t height = 0;
    uint32_t codedWidth = 0; // before cropping
    uint32_t codedHeight = 0;
    bool frameMbsOnly = true; // H.264 only
};

// Whether an H.264 sequence parameter set of profile_idc carries the chroma format, the bit depths and
// the scaling lists (the high profiles and their kin) after its id.
bool H264SpsHasChromaInfo(uint32_t profileIdc);
// Reads past an H.264 sequence parameter set's seq_scaling_matrix_present_flag and the scaling lists
// it announces (12 for chroma format 3, else 8).
void SkipH264ScalingMatrix(CBitReader& br, uint32_t chromaFormatIdc);
// nal: one NAL unit including its header byte(s), without start code; emulation-prevention bytes
// are removed before parsing. False for another NAL type or a truncated / inconsistent set.
bool ParseH264Sps(const uint8_t* nal, size_t len, SpsInfo* out);
bool ParseH265Sps(const uint8_t* nal, size_t len, SpsInfo* out);

std::vector<uint8_t> RemoveEmulationPrevention(const uint8_t* data, size_t len);

// NAL units of an Annex-B byte stream (start codes 00 00 01 / 00 00 00 01), without start codes.
std::vector<std::pair<const uint8_t*, size_t>> SplitAnnexB(const uint8_t* data, size_t len);
// NAL units of an MP4 sample, each behind its big-endian length of nLengthSize (1-4) bytes; a length
// that runs past the end stops the split.
std::vector<std::pair<const uint8_t*, size_t>> SplitLengthPrefixed(const uint8_t* data, size_t len, size_t nLengthSize);

inline int H264NalType(const uint8_t* nal)
{
    return nal[0] & 0x1F;
}
inline int H265NalType(const uint8_t* nal)
{
    return (nal[0] >> 1) & 0x3F;
}
// True when an access unit holds an IDR (H.264) or IRAP (H.265) picture: Annex-B, or MP4 samples with
// NAL lengths of nLengthSize bytes.
bool IsKeyAccessUnit(bool hevc, const uint8_t* data, size_t len, size_t nLengthSize = 0);
// An IDR access unit: decoding from it yields every later picture, none leading it is dropped
// (unlike a clean random access point, whose leading pictures a decoder skips after a seek).
bool IsClosedKeyAccessUnit(bool hevc, const uint8_t* data, size_t len);
// Coding type of the first MPEG-4 part 2 VOP in a frame: 0 I, 1 P, 2 B, 3 S; -1 when there is none.
int Mpeg4VopType(const uint8_t* data, size_t len);
// Coding type of the first MPEG-1/2 picture in a frame: 1 I, 2 P, 3 B; -1 when there is none.
// *pOpenGop tells whether a group header before it leaves the group open (its leading B-pictures
// refer to the group before).
int Mpeg12PictureType(const uint8_t* data, size_t len, bool* pOpenGop = nullptr);

std::string Base64Encode(const uint8_t* data, size_t len);
// Decodes until the first '=' or character outside the RFC 4648 alphabet; at most maxOut bytes.
std::vector<uint8_t> Base64Decode(const std::string& text, size_t maxOut = 1u << 20);
std::string HexEncode(const uint8_t* data, size_t len, bool upper = false);
// Hex digits in either case; blanks between digits skipped; stops at any other character; an odd
// last digit is dropped.
std::vector<uint8_t> HexDecode(const std::string& text, size_t maxOut = 1u << 20);

} // namespace mediakit
