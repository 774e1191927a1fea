/*
 * Reads H.264 and H.265 sequence parameter sets for profile, level, chroma format, luma bit depth
 * and the cropped picture size. It also splits access units into NAL units from Annex B start
 * codes or length prefixes, and tells key and closed key units, MPEG-4 VOP types and MPEG-1/2
 * picture types apart. It ends with base64 and hex helpers. The SPS parsers first strip emulation
 * prevention bytes, then read the RBSP through CBitReader. Reading past the end only sets an
 * overrun flag and yields zero bits, so each parser reads its fields and checks Overrun once
 * before using them. The split functions return pointers into the caller's buffer, which must
 * outlive the list.
 */
#include "ParamSets.h"

#include <algorithm>

namespace mediakit {

// Bits are taken most significant first within each byte; position 10 reads byte 1 at shift 7 - 2
// = 5. Past the end it returns 0 and sets the overrun flag.
uint32_t CBitReader::ReadBit()
{
    if (m_nPos >= m_nBits) {
        m_bOverrun = true;
        return 0;
    }
    const uint32_t b = (m_pData[m_nPos >> 3] >> (7 - (m_nPos & 7))) & 1;
    ++m_nPos;
    return b;
}

// Comparing n with the bits left, rather than adding n to the position, cannot wrap; an overlong
// skip clamps the position to the end.
void CBitReader::Skip(size_t n)
{
    if (n > m_nBits - m_nPos) {
        m_bOverrun = true;
        m_nPos = m_nBits;
    } else {
        m_nPos += n;
    }
}

// The first bit read becomes the most significant, so the result is meaningful for n up to 32.
uint32_t CBitReader::ReadBits(int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 1) | ReadBit();
    return v;
}

// Exp-Golomb: counts zeros up to a 1, then reads as many suffix bits and returns 2^zeros - 1 +
// suffix; 00101 gives zeros 2 and suffix 1, so 3 + 1 = 4. More than 31 zeros sets overrun and
// returns 0xFFFFFFFF, which the callers' range checks reject.
uint32_t CBitReader::ReadUE()
{
    int zeros = 0;
    while (m_nPos < m_nBits && ReadBit() == 0)
        ++zeros;
    if (m_nPos >= m_nBits && zeros > 0 && zeros >= int(m_nBits))
        m_bOverrun = true;
    if (zeros > 31) {
        m_bOverrun = true;
        return 0xFFFFFFFFu;
    }
    if (zeros == 0)
        return 0;
    const uint64_t v = (uint64_t(1) << zeros) - 1 + ReadBits(zeros);
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
}

// Odd codes map to positive values and even codes to negative ones: 1 to 1, 2 to -1, 3 to 2. The
// 64-bit add keeps 0xFFFFFFFF from wrapping to 0.
int32_t CBitReader::ReadSE()
{
    const uint32_t k = ReadUE();
    if (k & 1)
        return int32_t((uint64_t(k) + 1) / 2);
    return -int32_t(k / 2);
}

// Drops a 0x03 that follows two or more zero bytes, so 00 00 03 01 becomes 00 00 01. The count
// restarts after a dropped byte, which removes both escapes in 00 00 03 00 00 03. The output is
// never longer than the input.
std::vector<uint8_t> RemoveEmulationPrevention(const uint8_t* p, size_t len)
{
    std::vector<uint8_t> out;
    out.reserve(len);
    int zeros = 0;
    for (size_t i = 0; i < len; ++i) {
        if (zeros >= 2 && p[i] == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(p[i]);
        zeros = p[i] == 0 ? zeros + 1 : 0;
    }
    return out;
}

namespace {

// Consumes the delta_scale values of one list. Once next reaches 0, the remaining entries read no
// bits. 64-bit arithmetic and the double modulo keep next in 0..255 even for a delta near -2^31.
void SkipScalingList(CBitReader& br, int size)
{
    int64_t last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            // delta_scale is -128..127 in a valid set; damaged sets must not overflow.
            const int64_t delta = br.ReadSE();
            next = ((last + delta) % 256 + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

} // namespace

// Profiles whose SPS carries chroma_format_idc, bit depths and a scaling matrix; for the others
// ParseH264Sps keeps chroma format 1.
bool H264SpsHasChromaInfo(uint32_t profileIdc)
{
    switch (profileIdc) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135: return true;
    default: return false;
    }
}

// When the present flag is set there are 12 lists for chroma format 3 and 8 otherwise; the first
// six are 4x4 (16 entries), the rest 8x8 (64).
void SkipH264ScalingMatrix(CBitReader& br, uint32_t chromaFormatIdc)
{
    if (!br.ReadBit())
        return;
    const int lists = chromaFormatIdc == 3 ? 12 : 8;
    for (int i = 0; i < lists; ++i)
        if (br.ReadBit())
            SkipScalingList(br, i < 6 ? 16 : 64);
}

// nal starts at the one-byte NAL header, whose low five bits must be 7. The first bytes give the
// profile, a skipped constraint-flags byte and the level. Any field outside its allowed range
// returns false before out is touched.
bool ParseH264Sps(const uint8_t* nal, size_t len, SpsInfo* out)
{
    if (!nal || len < 4 || (nal[0] & 0x1F) != 7 || !out)
        return false;
    const std::vector<uint8_t> rbsp = RemoveEmulationPrevention(nal, len);
    CBitReader br(rbsp.data(), rbsp.size() * 8);
    SpsInfo s;
    br.Skip(8);
    s.profileIdc = int(br.ReadBits(8));
    br.Skip(8);
    s.levelIdc = int(br.ReadBits(8));
    if (br.ReadUE() > 31)
        return false;
    int chroma = 1;
    if (H264SpsHasChromaInfo(uint32_t(s.profileIdc))) {
        const uint32_t chromaIdc = br.ReadUE();
        if (chromaIdc > 3)
            return false;
        chroma = int(chromaIdc);
        if (chroma == 3)
            br.Skip(1);
        // bit_depth_luma_minus8 is at most 6; a damaged value must not overflow the depth.
        const uint32_t depthMinus8 = br.ReadUE();
        if (depthMinus8 > 8)
            return false;
        s.bitDepthLuma = int(depthMinus8) + 8;
        // bit_depth_chroma_minus8 is read and dropped, then the transform bypass flag is skipped.
        br.ReadUE();
        br.Skip(1);
        SkipH264ScalingMatrix(br, uint32_t(chroma));
    }
    s.chromaFormatIdc = chroma;
    br.ReadUE(); // log2_max_frame_num_minus4
    const uint32_t pocType = br.ReadUE();
    if (pocType == 0) {
        br.ReadUE();
    } else if (pocType == 1) {
        br.Skip(1);
        br.ReadSE();
        br.ReadSE();
        // num_ref_frames_in_pic_order_cnt_cycle is capped at 255, which bounds the loop over a
        // damaged set.
        const uint32_t n = br.ReadUE();
        if (n > 255)
            return false;
        for (uint32_t i = 0; i < n; ++i)
            br.ReadSE();
    } else if (pocType != 2) {
        return false;
    }
    br.ReadUE(); // max_num_ref_frames
    br.Skip(1);
    const uint32_t wMbs = br.ReadUE();
    const uint32_t hMapUnits = br.ReadUE();
    // The 1024 bounds keep 16 * (n + 1) * 2 far inside 32 bits.
    if (wMbs > 1024 || hMapUnits > 1024)
        return false;
    s.frameMbsOnly = br.ReadBit() != 0;
    if (!s.frameMbsOnly)
        br.Skip(1); // mb_adaptive_frame_field_flag
    br.Skip(1);     // direct_8x8_inference_flag
    // Example: width_in_mbs_minus1 119 and height_in_map_units_minus1 67 with frame_mbs_only give
    // 1920 x 1088.
    s.codedWidth = 16 * (wMbs + 1);
    s.codedHeight = 16 * (hMapUnits + 1) * (s.frameMbsOnly ? 1 : 2);
    uint32_t cropL = 0, cropR = 0, cropT = 0, cropB = 0;
    if (br.ReadBit()) {
        cropL = br.ReadUE();
        cropR = br.ReadUE();
        cropT = br.ReadUE();
        cropB = br.ReadUE();
    }
    // Checking here means every field used below came from real bits, not the zeros read past the
    // end.
    if (br.Overrun())
        return false;
    // Crop offsets count in chroma units: 2 x 2 for 4:2:0, 2 x 1 for 4:2:2, 1 x 1 for 4:4:4 and
    // monochrome, with the vertical unit doubled for field coding. A bottom crop of 4 at 4:2:0
    // removes 8 rows, 1088 to 1080.
    const uint32_t subW = (chroma == 1 || chroma == 2) ? 2 : 1;
    const uint32_t subH = chroma == 1 ? 2 : 1;
    const uint32_t unitX = chroma == 0 ? 1 : subW;
    const uint32_t unitY = (chroma == 0 ? 1 : subH) * (s.frameMbsOnly ? 1 : 2);
    const uint64_t cx = uint64_t(unitX) * (uint64_t(cropL) + cropR);
    const uint64_t cy = uint64_t(unitY) * (uint64_t(cropT) + cropB);
    // Sums are 64-bit so large offsets cannot wrap, and a crop that would leave no picture is
    // rejected.
    if (cx >= s.codedWidth || cy >= s.codedHeight)
        return false;
    s.width = s.codedWidth - uint32_t(cx);
    s.height = s.codedHeight - uint32_t(cy);
    *out = s;
    return true;
}

// The NAL type is bits 1-6 of the first header byte, and the two-byte header is skipped. In
// profile_tier_level, the profile space and tier flag precede the 5-bit profile. Then come 80 bits
// of compatibility, source and reserved flags before the 8-bit level.
bool ParseH265Sps(const uint8_t* nal, size_t len, SpsInfo* out)
{
    if (!nal || len < 6 || ((nal[0] >> 1) & 0x3F) != 33 || !out)
        return false;
    const std::vector<uint8_t> rbsp = RemoveEmulationPrevention(nal, len);
    CBitReader br(rbsp.data(), rbsp.size() * 8);
    SpsInfo s;
    br.Skip(16);
    br.Skip(4); // sps_video_parameter_set_id
    // Three bits give 0..7, so the per-layer arrays of 8 cannot be overrun.
    const int maxSubLayersMinus1 = int(br.ReadBits(3));
    br.Skip(1);
    // profile_tier_level
    br.Skip(2 + 1);
    s.profileIdc = int(br.ReadBits(5));
    br.Skip(32 + 4 + 43 + 1);
    s.levelIdc = int(br.ReadBits(8));
    bool profPresent[8] = {}, levelPresent[8] = {};
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        profPresent[i] = br.ReadBit() != 0;
        levelPresent[i] = br.ReadBit() != 0;
    }
    // With sub-layers present, two reserved bits follow for each index from maxSubLayersMinus1 up
    // to 7.
    if (maxSubLayersMinus1 > 0)
        for (int i = maxSubLayersMinus1; i < 8; ++i)
            br.Skip(2);
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        // Each present sub-layer profile takes 88 bits and each present level 8 bits.
        if (profPresent[i])
            br.Skip(88);
        if (levelPresent[i])
            br.Skip(8);
    }
    // sps_seq_parameter_set_id must be at most 15.
    if (br.ReadUE() > 15)
        return false;
    const uint32_t chroma = br.ReadUE();
    if (chroma > 3)
        return false;
    bool separate = false;
    if (chroma == 3)
        separate = br.ReadBit() != 0;
    s.chromaFormatIdc = int(chroma);
    const uint32_t w = br.ReadUE();
    const uint32_t h = br.ReadUE();
    if (w == 0 || h == 0 || w > 16888 || h > 16888)
        return false;
    s.codedWidth = w;
    s.codedHeight = h;
    uint32_t l = 0, r = 0, t = 0, b = 0;
    if (br.ReadBit()) {
        l = br.ReadUE();
        r = br.ReadUE();
        t = br.ReadUE();
        b = br.ReadUE();
    }
    // bit_depth_luma_minus8 is at most 8; a damaged value must not overflow the depth.
    const uint32_t depthMinus8 = br.ReadUE();
    if (depthMinus8 > 8)
        return false;
    s.bitDepthLuma = int(depthMinus8) + 8;
    if (br.Overrun())
        return false;
    // Separate colour planes are cropped like monochrome, in single pixels.
    const uint32_t effChroma = separate ? 0 : chroma;
    const uint32_t subW = (effChroma == 1 || effChroma == 2) ? 2 : 1;
    const uint32_t subH = effChroma == 1 ? 2 : 1;
    const uint64_t cx = uint64_t(subW) * (uint64_t(l) + r);
    const uint64_t cy = uint64_t(subH) * (uint64_t(t) + b);
    if (cx >= w || cy >= h)
        return false;
    s.width = w - uint32_t(cx);
    s.height = h - uint32_t(cy);
    *out = s;
    return true;
}

// Accepts three- and four-byte start codes and drops any bytes before the first one. Each NAL runs
// from the end of one start code to the next start code. Zero bytes just before a start code are
// trimmed, but the last NAL keeps its trailing zeros. 00 00 00 01 67 AA 00 00 01 68 gives 67 AA
// and 68.
std::vector<std::pair<const uint8_t*, size_t>> SplitAnnexB(const uint8_t* p, size_t len)
{
    std::vector<std::pair<const uint8_t*, size_t>> nals;
    size_t i = 0;
    // Find the first start code.
    auto findStart = [&](size_t from, size_t* scLen) -> size_t {
        for (size_t k = from; k + 3 <= len; ++k) {
            if (p[k] == 0 && p[k + 1] == 0) {
                if (p[k + 2] == 1) {
                    *scLen = 3;
                    return k;
                }
                if (k + 4 <= len && p[k + 2] == 0 && p[k + 3] == 1) {
                    *scLen = 4;
                    return k;
                }
            }
        }
        *scLen = 0;
        return len;
    };
    size_t sc = 0;
    i = findStart(0, &sc);
    while (i < len) {
        const size_t begin = i + sc;
        size_t nextSc = 0;
        const size_t next = findStart(begin, &nextSc);
        size_t end = next;
        while (end > begin && p[end - 1] == 0 && next < len)
            --end; // trailing zero bytes belong to the next start code
        if (end > begin)
            nals.emplace_back(p + begin, end - begin);
        i = next;
        sc = nextSc;
    }
    return nals;
}

// Each length is big-endian over nLengthSize bytes; 00 00 00 02 65 88 with size 4 gives one NAL of
// two bytes. Splitting stops at a zero length or one running past the buffer. A prefix with no
// byte after it ends the list, and size 0 gives an empty list.
std::vector<std::pair<const uint8_t*, size_t>> SplitLengthPrefixed(const uint8_t* p, size_t len, size_t nLengthSize)
{
    std::vector<std::pair<const uint8_t*, size_t>> nals;
    for (size_t i = 0; nLengthSize > 0 && i + nLengthSize < len;) {
        size_t n = 0;
        for (size_t k = 0; k < nLengthSize; ++k)
            n = n << 8 | p[i + k];
        i += nLengthSize;
        if (n == 0 || n > len - i)
            break;
        nals.emplace_back(p + i, n);
        i += n;
    }
    return nals;
}

// An HEVC unit is a key unit when any NAL has a type from 16 to 21 (BLA, IDR, CRA); an H.264 unit
// when any NAL has type 5 (IDR).
bool IsKeyAccessUnit(bool hevc, const uint8_t* data, size_t len, size_t nLengthSize)
{
    for (const auto& n : nLengthSize ? SplitLengthPrefixed(data, len, nLengthSize) : SplitAnnexB(data, len)) {
        if (hevc) {
            const int t = H265NalType(n.first);
            if (t >= 16 && t <= 21)
                return true;
        } else if (H264NalType(n.first) == 5) {
            return true;
        }
    }
    return false;
}

// Stricter than IsKeyAccessUnit: for HEVC only types 19 and 20 (IDR) count, so CRA and BLA units
// do not. Only Annex B input is accepted.
bool IsClosedKeyAccessUnit(bool hevc, const uint8_t* data, size_t len)
{
    for (const auto& n : SplitAnnexB(data, len)) {
        const int t = hevc ? H265NalType(n.first) : H264NalType(n.first);
        if (hevc ? (t == 19 || t == 20) : t == 5)
            return true;
    }
    return false;
}

// Finds the first VOP start code 00 00 01 B6 and returns the top two bits of the next byte: 0 I, 1
// P, 2 B, 3 S. Returns -1 when there is none.
int Mpeg4VopType(const uint8_t* data, size_t len)
{
    for (size_t i = 0; i + 4 < len; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6)
            return data[i + 4] >> 6;
    }
    return -1;
}

// Returns picture_coding_type of the first picture header: 1 I, 2 P, 3 B. It sits after the 10-bit
// temporal reference, in bits 5-3 of the second byte after the start code. A group header seen
// before it sets *pOpenGop; closed_gop follows the 25-bit time code, at bit 6 of the fourth byte.
int Mpeg12PictureType(const uint8_t* data, size_t len, bool* pOpenGop)
{
    if (pOpenGop)
        *pOpenGop = false;
    for (size_t i = 0; i + 5 < len; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        // Group header: 25 bits of time code, then closed_gop and broken_link.
        if (data[i + 3] == 0xB8 && i + 7 < len && pOpenGop)
            *pOpenGop = !((data[i + 7] >> 6) & 1);
        if (data[i + 3] == 0x00)
            return (data[i + 5] >> 3) & 7;
    }
    return -1;
}

namespace {
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int B64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// Three bytes give four characters, and a short last group is padded with '=': "Ma" gives "TWE=".
std::string Base64Encode(const uint8_t* p, size_t len)
{
    std::string s;
    s.reserve((len + 2) / 3 * 4);
    for (size_t i = 0; i < len; i += 3) {
        const uint32_t v =
            (uint32_t(p[i]) << 16) | (i + 1 < len ? uint32_t(p[i + 1]) << 8 : 0) | (i + 2 < len ? p[i + 2] : 0);
        s.push_back(kB64[(v >> 18) & 63]);
        s.push_back(kB64[(v >> 12) & 63]);
        s.push_back(i + 1 < len ? kB64[(v >> 6) & 63] : '=');
        s.push_back(i + 2 < len ? kB64[v & 63] : '=');
    }
    return s;
}

// Stops at the first character outside the alphabet, which includes '=' and whitespace, or once
// maxOut bytes are out. Fewer than 8 leftover bits are dropped.
std::vector<uint8_t> Base64Decode(const std::string& text, size_t maxOut)
{
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = B64Value(c);
        if (v < 0)
            break;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (out.size() >= maxOut)
                break;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    return out;
}

std::string HexEncode(const uint8_t* p, size_t len, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < len; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

// Whitespace is skipped anywhere, even between the two digits of one byte. Any other non-hex
// character ends decoding, and a lone trailing digit is dropped.
std::vector<uint8_t> HexDecode(const std::string& text, size_t maxOut)
{
    std::vector<uint8_t> out;
    int hi = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        const int v = HexValue(c);
        if (v < 0)
            break;
        if (hi < 0) {
            hi = v;
        } else {
            if (out.size() >= maxOut)
                break;
            out.push_back(uint8_t((hi << 4) | v));
            hi = -1;
        }
    }
    return out;
}

} // namespace mediakit
