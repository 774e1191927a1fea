#include "PictureOrder.h"

#include "ParamSets.h"

#include <algorithm>
#include <vector>

namespace mediakit {

namespace {

// Values of B pictures lie between those of the two anchors they are shown between; more B pictures
// in a row than this leaves room for share a value.
constexpr int kSpan = 64;
// The values start afresh at an intra picture once this many anchors have passed (a day and a half of
// 25 pictures a second), far from the end of their range.
constexpr int kRestartAfter = 1 << 22;
// The last anchor whose value fits. A stream without intra pictures (intra refresh, or bytes that only
// look like pictures) gets this far after some 15 days at 25 pictures a second: its values start afresh
// at the next anchor all the same, so its pictures before that anchor and those from it on sort only
// among themselves, not against each other.
constexpr int kLastAnchor = INT_MAX / kSpan;
// A not-coded MPEG-4 part 2 picture (a VOP header alone) is never larger than this; hardly a coded one
// is as small, and its header tells which it is.
constexpr size_t kMaxNotCodedBytes = 19;

// A VOP of an MPEG-4 part 2 packet: its coding type (0 I, 1 P, 2 B, 3 S) and whether it is coded.
struct Vop {
    int type = 0;
    bool bCoded = true;
};

// The bits of a VOP's time increment from a video object layer header (vop_time_increment_resolution
// in bits, at least 1); 0 when the header is one this does not read.
int VolTimeBits(const uint8_t* p, size_t n)
{
    CBitReader br(p, n * 8);
    br.Skip(1); // random_accessible_vol
    const uint32_t objectType = br.ReadBits(8);
    uint32_t verid = 1;
    if (br.ReadBit()) { // is_object_layer_identifier
        verid = br.ReadBits(4);
        br.Skip(3);
    }
    if (br.ReadBits(4) == 15) // aspect_ratio_info: extended
        br.Skip(16);
    if (br.ReadBit()) { // vol_control_parameters
        br.Skip(3);     // chroma_format, low_delay
        if (br.ReadBit())
            br.Skip(15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1); // vbv_parameters
    }
    const uint32_t shape = br.ReadBits(2);
    if (shape == 3 && verid != 1) // grayscale
        br.Skip(4);
    if (!br.ReadBit() || objectType == 0x12) // marker; fine granularity scalable streams differ
        return 0;
    const uint32_t resolution = br.ReadBits(16);
    if (!br.ReadBit() || resolution == 0 || br.Overrun())
        return 0;
    int bits = 0;
    while (bits < 16 && (1u << bits) < resolution)
        ++bits;
    return std::max(bits, 1);
}

// Reads a VOP header up to its vop_coded flag, whose time increment is nTimeBits wide; false when
// its markers are not set or the bytes end.
bool ReadVopHeader(CBitReader& br, int nTimeBits, bool* pbCoded)
{
    br.Skip(2);      // vop_coding_type
    int seconds = 0; // modulo_time_base: a one for each second, then a zero
    while (seconds < 64 && br.ReadBit())
        ++seconds;
    if (!br.ReadBit()) // marker
        return false;
    br.Skip(size_t(nTimeBits));
    if (!br.ReadBit()) // marker
        return false;
    *pbCoded = br.ReadBit() != 0;
    return !br.Overrun();
}

// Whether the n bytes at p are a VOP header that reads as not coded with a time increment nTimeBits
// wide, and after it nothing but the stuffing to the byte's end (a zero, then ones).
bool NotCodedAlone(const uint8_t* p, size_t n, int nTimeBits)
{
    CBitReader br(p, n * 8);
    bool bCoded = true;
    if (!ReadVopHeader(br, nTimeBits, &bCoded) || bCoded)
        return false;
    const size_t left = br.BitsLeft();
    if (left == 0 || left > 8 || br.ReadBit())
        return false;
    while (br.BitsLeft())
        if (!br.ReadBit())
            return false;
    return true;
}

// Whether the VOP whose header follows its start code at p (n bytes to the end of the packet) is
// coded. With the time increment's width known (a layer header read), its vop_coded flag says;
// otherwise one no larger than a header alone is not coded when its header reads so with some width
// of 1 to 16 bits and nothing but the stuffing follows it up to the next start code.
bool VopCoded(const uint8_t* p, size_t n, int nTimeBits, size_t nPacketSize)
{
    CBitReader br(p, n * 8);
    bool bCoded = true;
    if (nTimeBits > 0 && ReadVopHeader(br, nTimeBits, &bCoded))
        return bCoded;
    if (nTimeBits > 0 || nPacketSize > kMaxNotCodedBytes)
        return nPacketSize > kMaxNotCodedBytes;
    size_t end = 0;
    while (end + 2 < n && !(p[end] == 0 && p[end + 1] == 0 && p[end + 2] == 1))
        ++end;
    if (end + 2 >= n)
        end = n;
    while (end > 0 && p[end - 1] == 0)
        --end; // zero bytes before a start code belong to it
    for (int bits = 1; bits <= 16; ++bits)
        if (NotCodedAlone(p, end, bits))
            return false;
    return true;
}

} // namespace

bool PictureOrder::Wanted(const AVCodecParameters* par)
{
    return par->codec_id == AV_CODEC_ID_H264 || par->codec_id == AV_CODEC_ID_HEVC;
}

bool PictureOrder::Reads(const AVCodecParameters* par)
{
    switch (par->codec_id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return true;
    default: return false;
    }
}

PictureOrder::PictureOrder(const AVCodecParameters* par) : m_codec(par->codec_id)
{
    if (m_codec == AV_CODEC_ID_MPEG4 && par->extradata) {
        // The layer header may come with the stream's parameters rather than in its first picture.
        OfMpeg4(par->extradata, size_t(par->extradata_size));
    }
    if (m_codec != AV_CODEC_ID_H264 && m_codec != AV_CODEC_ID_HEVC)
        return;
    m_parser.reset(av_parser_init(par->codec_id));
    m_ctx.reset(avcodec_alloc_context3(nullptr));
    if (!m_ctx || avcodec_parameters_to_context(m_ctx.get(), par) < 0)
        m_parser.reset();
    if (m_parser)
        m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
}

PictureOrder::~PictureOrder() = default;

int PictureOrder::Of(const AVPacket* pkt)
{
    m_bLastNoKey = false;
    if (pkt->size <= 0)
        return kNoOrder;
    if (m_codec == AV_CODEC_ID_MPEG4)
        return OfMpeg4(pkt->data, size_t(pkt->size));
    if (m_codec == AV_CODEC_ID_MPEG1VIDEO || m_codec == AV_CODEC_ID_MPEG2VIDEO)
        return OfMpeg12(pkt->data, size_t(pkt->size));
    if (!m_parser)
        return kNoOrder;
    uint8_t* out = nullptr;
    int outSize = 0;
    m_parser->output_picture_number = kNoOrder;
    av_parser_parse2(m_parser.get(), m_ctx.get(), &out, &outSize, pkt->data, pkt->size, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                     -1);
    return outSize > 0 ? m_parser->output_picture_number : kNoOrder;
}

// A new anchor is shown after every picture decoded before it.
int PictureOrder::Anchor(bool bIntra)
{
    if ((bIntra && m_nAnchor >= kRestartAfter) || m_nAnchor >= kLastAnchor)
        m_nAnchor = -1;
    ++m_nAnchor;
    m_nBehind = 0;
    return m_nAnchor * kSpan;
}

// A B picture is shown after the anchor before the last one and the B pictures decoded before it, and
// before the last anchor.
int PictureOrder::BehindAnchor()
{
    m_nBehind = std::min(m_nBehind + 1, kSpan - 1);
    return (m_nAnchor - 1) * kSpan + m_nBehind;
}

// A packet holds one picture (VOP), or, packed, an anchor and the B picture shown just before it.
// Packed, a decoder decodes the anchor and keeps the B picture for the next packet, whose own bytes it
// sets aside in turn when they are the next B picture, or drops when they are a not-coded
// placeholder; so each packet stands for one picture, in an order of anchors and B pictures as if
// nothing were packed.
int PictureOrder::OfMpeg4(const uint8_t* data, size_t size)
{
    std::vector<Vop> vops;
    for (size_t i = 0; i + 4 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const uint8_t code = data[i + 3];
        if (code >= 0x20 && code <= 0x2F) {
            if (const int bits = VolTimeBits(data + i + 4, size - i - 4))
                m_nTimeBits = bits;
        } else if (code == 0xB6) {
            vops.push_back(Vop{data[i + 4] >> 6, VopCoded(data + i + 4, size - i - 4, m_nTimeBits, size)});
            if (vops.size() == 2) // no more are packed into one
                break;
        }
        i += 3;
    }
    if (vops.empty())
        return kNoOrder;
    const Vop& first = vops.front();
    if (m_bPackedB && (first.type == 2 || !first.bCoded)) {
        m_bPackedB = first.bCoded;
        m_bLastNoKey = true;
        return BehindAnchor();
    }
    m_bPackedB = false;
    if (!first.bCoded) {
        // A picture skipped: the one before is shown again, in its place.
        m_bLastNoKey = true;
        return Anchor(false);
    }
    if (first.type == 2)
        return BehindAnchor();
    m_bPackedB = vops.size() > 1 && vops[1].type == 2 && vops[1].bCoded;
    return Anchor(first.type == 0);
}

int PictureOrder::OfMpeg12(const uint8_t* data, size_t size)
{
    const int type = Mpeg12PictureType(data, size);
    if (type < 1)
        return kNoOrder;
    return type == 3 ? BehindAnchor() : Anchor(type == 1);
}

} // namespace mediakit
