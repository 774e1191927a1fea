#include "CwSeam.h"

#include "ParamSets.h"

#include <algorithm>
#include <cstring>

namespace clipwright {

namespace {

using Units = std::vector<std::pair<const uint8_t*, size_t>>;

Units UnitsOf(const uint8_t* data, size_t size, size_t nLengthSize)
{
    return nLengthSize ? mediakit::SplitLengthPrefixed(data, size, nLengthSize) : mediakit::SplitAnnexB(data, size);
}

int NalType(bool hevc, const uint8_t* nal)
{
    return hevc ? mediakit::H265NalType(nal) : mediakit::H264NalType(nal);
}

bool IsParameterSet(bool hevc, int type)
{
    return hevc ? type >= 32 && type <= 34 : type == 7 || type == 8 || type == 13;
}

bool IsDelimiter(bool hevc, int type)
{
    return type == (hevc ? 35 : 9);
}

// Whether a NAL unit of n bytes fits a length field of nLengthSize bytes (0: a start code).
bool FitsLength(size_t n, size_t nLengthSize)
{
    return nLengthSize == 0 || nLengthSize >= 4 || (n >> (8 * nLengthSize)) == 0;
}

// The packet's NAL units with some replaced, framed as they were: the bytes between units (start codes)
// kept, each length written anew. A replacement of size 0 keeps the unit. False when no memory was
// left or a replacement does not fit its length field.
bool Reframe(AVPacket* pkt, size_t nLengthSize, const Units& units, const std::vector<std::vector<uint8_t>>& with)
{
    size_t size = size_t(pkt->size);
    for (size_t i = 0; i < units.size(); ++i) {
        if (!FitsLength(with[i].size(), nLengthSize))
            return false;
        if (!with[i].empty())
            size = size - units[i].second + with[i].size();
    }
    AVPacket* out = av_packet_alloc();
    if (!out || av_new_packet(out, int(size)) < 0 || av_packet_copy_props(out, pkt) < 0) {
        av_packet_free(&out);
        return false;
    }
    const uint8_t* in = pkt->data;
    uint8_t* w = out->data;
    size_t at = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const size_t begin = size_t(units[i].first - in);
        const bool replaced = !with[i].empty();
        const uint8_t* body = replaced ? with[i].data() : units[i].first;
        const size_t n = replaced ? with[i].size() : units[i].second;
        if (nLengthSize) {
            std::memcpy(w, in + at, begin - nLengthSize - at);
            w += begin - nLengthSize - at;
            for (size_t k = 0; k < nLengthSize; ++k)
                *w++ = uint8_t(n >> (8 * (nLengthSize - 1 - k)));
        } else {
            std::memcpy(w, in + at, begin - at);
            w += begin - at;
        }
        std::memcpy(w, body, n);
        w += n;
        at = begin + units[i].second;
    }
    std::memcpy(w, in + at, size_t(pkt->size) - at);
    av_packet_unref(pkt);
    av_packet_move_ref(pkt, out);
    av_packet_free(&out);
    return true;
}

// Reads the arrays of an MP4 or Matroska configuration record (AVCDecoderConfigurationRecord,
// HEVCDecoderConfigurationRecord); false when it does not read.
bool ReadConfigurationRecord(bool hevc, const uint8_t* p, size_t n, ParameterSets* out)
{
    size_t at = 0;
    const auto take = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (at + 2 > n)
                return false;
            const size_t len = size_t(p[at]) << 8 | p[at + 1];
            at += 2;
            if (len == 0 || at + len > n)
                return false;
            out->nals.emplace_back(reinterpret_cast<const char*>(p + at), len);
            at += len;
        }
        return true;
    };
    if (n < 7 || p[0] != 1)
        return false;
    if (!hevc) {
        out->nLengthSize = (p[4] & 3) + 1;
        at = 6;
        if (!take(p[5] & 31) || at >= n)
            return false;
        const size_t nPps = p[at++];
        return take(nPps);
    }
    if (n < 23)
        return false;
    out->nLengthSize = (p[21] & 3) + 1;
    const size_t nArrays = p[22];
    at = 23;
    for (size_t a = 0; a < nArrays; ++a) {
        if (at + 3 > n)
            return false;
        const size_t count = size_t(p[at + 1]) << 8 | p[at + 2];
        at += 3;
        if (!take(count))
            return false;
    }
    return true;
}

// ---- bits ----------------------------------------------------------------------------------

int BitAt(const uint8_t* p, size_t i)
{
    return (p[i >> 3] >> (7 - (i & 7))) & 1;
}

class BitWriter {
public:
    void Put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            PutBit(int((value >> i) & 1));
    }
    void PutUE(uint32_t value)
    {
        const uint64_t v = uint64_t(value) + 1;
        int n = 0;
        while ((v >> n) > 1)
            ++n;
        Put(0, n);
        for (int i = n; i >= 0; --i)
            PutBit(int((v >> i) & 1));
    }
    void PutBit(int bit)
    {
        if ((m_nBits & 7) == 0)
            m_bytes.push_back(0);
        if (bit)
            m_bytes.back() = uint8_t(m_bytes.back() | (0x80 >> (m_nBits & 7)));
        ++m_nBits;
    }
    // Bits [from, to) of src.
    void Copy(const uint8_t* src, size_t from, size_t to)
    {
        while (from < to && (m_nBits & 7))
            PutBit(BitAt(src, from++));
        const size_t shift = from & 7;
        while (to - from >= 8) {
            const size_t b = from >> 3;
            m_bytes.push_back(shift ? uint8_t(src[b] << shift | src[b + 1] >> (8 - shift)) : src[b]);
            m_nBits += 8;
            from += 8;
        }
        while (from < to)
            PutBit(BitAt(src, from++));
    }
    bool Aligned() const { return (m_nBits & 7) == 0; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_nBits = 0;
};

// Writes value into n bits at bit position at of p.
void PutBitsAt(uint8_t* p, size_t at, uint32_t value, int n)
{
    for (int i = 0; i < n; ++i, ++at) {
        const uint8_t mask = uint8_t(0x80 >> (at & 7));
        if ((value >> (n - 1 - i)) & 1)
            p[at >> 3] = uint8_t(p[at >> 3] | mask);
        else
            p[at >> 3] = uint8_t(p[at >> 3] & ~mask);
    }
}

// A NAL unit's bytes from n bytes of its payload: a zero pair is never followed by a byte below 4
// without an emulation prevention byte between, and a unit never ends with a zero.
std::vector<uint8_t> AddEmulationPrevention(const uint8_t* rbsp, size_t n)
{
    std::vector<uint8_t> out;
    out.reserve(n + n / 64 + 4);
    int zeros = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = rbsp[i];
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    if (!out.empty() && out.back() == 0)
        out.push_back(3);
    return out;
}

// The payload of a NAL unit's first bytes (emulation prevention removed), up to nMax bytes of it, and
// where each of those bytes lies in the unit.
struct PayloadHead {
    std::vector<uint8_t> bytes;
    std::vector<size_t> at;
    bool bWhole = false; // the whole unit
};

PayloadHead HeadOf(const uint8_t* nal, size_t len, size_t nMax)
{
    PayloadHead head;
    int zeros = 0;
    size_t i = 0;
    for (; i < len && head.bytes.size() < nMax; ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        head.bytes.push_back(nal[i]);
        head.at.push_back(i);
        zeros = nal[i] == 0 ? zeros + 1 : 0;
    }
    head.bWhole = i == len;
    return head;
}

// Bit position of a reader over a payload whose first byte is the NAL unit header.
size_t PosOf(const mediakit::CBitReader& br, size_t nTotalBits)
{
    return 8 + nTotalBits - br.BitsLeft();
}

} // namespace

// ---- parameter sets --------------------------------------------------------------------------

ParameterSets ParameterSetsOf(const AVCodecParameters* par)
{
    ParameterSets sets;
    const bool hevc = par->codec_id == AV_CODEC_ID_HEVC;
    if ((par->codec_id != AV_CODEC_ID_H264 && !hevc) || !par->extradata || par->extradata_size < 4)
        return sets;
    const uint8_t* p = par->extradata;
    const size_t n = size_t(par->extradata_size);
    if (p[0] == 0 && p[1] == 0 && (p[2] == 1 || (p[2] == 0 && p[3] == 1))) {
        for (const auto& [nal, len] : mediakit::SplitAnnexB(p, n))
            if (len > 0 && IsParameterSet(hevc, NalType(hevc, nal)))
                sets.nals.emplace_back(reinterpret_cast<const char*>(nal), len);
    } else if (!ReadConfigurationRecord(hevc, p, n, &sets)) {
        return ParameterSets();
    }
    for (const std::string& nal : sets.nals) {
        const auto* u = reinterpret_cast<const uint8_t*>(nal.data());
        mediakit::SpsInfo info;
        if (hevc ? mediakit::ParseH265Sps(u, nal.size(), &info) : mediakit::ParseH264Sps(u, nal.size(), &info)) {
            sets.nBitDepth = info.bitDepthLuma;
            sets.nChromaFormat = info.chromaFormatIdc;
            break;
        }
    }
    return sets;
}

std::string SetsKey(const ParameterSets& sets)
{
    std::string key;
    for (const std::string& nal : sets.nals) {
        key += char(nal.size() >> 8);
        key += char(nal.size() & 0xFF);
        key += nal;
    }
    return key;
}

bool CarriesParameterSets(bool hevc, const AVPacket* pkt, size_t nLengthSize)
{
    bool sps = false, pps = false;
    for (const auto& [nal, len] : UnitsOf(pkt->data, size_t(pkt->size), nLengthSize)) {
        const int type = NalType(hevc, nal);
        sps = sps || type == (hevc ? 33 : 7);
        pps = pps || type == (hevc ? 34 : 8);
    }
    return sps && pps;
}

bool PrependParameterSets(bool hevc, AVPacket* pkt, const ParameterSets& sets)
{
    const size_t lengthSize = sets.nLengthSize;
    const Units units = UnitsOf(pkt->data, size_t(pkt->size), lengthSize);
    // After the access unit delimiter, which comes first; at the start of its framing.
    size_t at = 0;
    if (!units.empty() && IsDelimiter(hevc, NalType(hevc, units[0].first)))
        at = size_t(units[0].first - pkt->data) + units[0].second;
    std::vector<uint8_t> framed;
    for (const std::string& nal : sets.nals) {
        if (!FitsLength(nal.size(), lengthSize))
            return false;
        if (lengthSize)
            for (size_t k = 0; k < lengthSize; ++k)
                framed.push_back(uint8_t(nal.size() >> (8 * (lengthSize - 1 - k))));
        else
            framed.insert(framed.end(), {0, 0, 0, 1});
        framed.insert(framed.end(), nal.begin(), nal.end());
    }
    AVPacket* out = av_packet_alloc();
    if (!out || av_new_packet(out, int(framed.size()) + pkt->size) < 0 || av_packet_copy_props(out, pkt) < 0) {
        av_packet_free(&out);
        return false;
    }
    std::memcpy(out->data, pkt->data, at);
    std::memcpy(out->data + at, framed.data(), framed.size());
    std::memcpy(out->data + at + framed.size(), pkt->data + at, size_t(pkt->size) - at);
    av_packet_unref(pkt);
    av_packet_move_ref(pkt, out);
    av_packet_free(&out);
    return true;
}

bool MarkBrokenLink(AVPacket* pkt, size_t nLengthSize)
{
    std::vector<size_t> at;
    for (const auto& [nal, len] : UnitsOf(pkt->data, size_t(pkt->size), nLengthSize))
        if (len >= 2 && mediakit::H265NalType(nal) == 21)
            at.push_back(size_t(nal - pkt->data));
    if (at.empty())
        return true;
    if (av_packet_make_writable(pkt) < 0)
        return false;
    for (const size_t i : at)
        pkt->data[i] = uint8_t((pkt->data[i] & 0x81) | (16 << 1));
    return true;
}

// ---- H.264 ---------------------------------------------------------------------------------------

struct H264Restart::Sps {
    uint32_t nChromaArrayType = 1;
    bool bSeparatePlanes = false;
    int nFrameNumBits = 4;
    uint32_t nPocType = 0;
    int nPocLsbBits = 4;
    bool bDeltaPocAlwaysZero = false;
    bool bFrameMbsOnly = true;
};

struct H264Restart::Pps {
    std::shared_ptr<const Sps> sps;
    bool bCabac = false;
    bool bBottomFieldPocPresent = false;
    bool bSliceGroups = false;
    uint32_t nRefL0 = 1, nRefL1 = 1; // default active references
    bool bWeightedPred = false;
    uint32_t nWeightedBipred = 0;
    bool bDeblockingControl = false;
    bool bRedundantPicCnt = false;
};

// Where the fields a restart rewrites lie in a slice's payload (bit positions counted from the NAL
// unit header), and what they hold.
struct H264Restart::Slice {
    const Sps* sps = nullptr;
    const Pps* pps = nullptr;
    uint32_t nType = 0; // slice_type % 5: 0 P, 1 B, 2 I, 3 SP, 4 SI
    uint32_t nFrameNum = 0, nPocLsb = 0;
    size_t nFrameNumAt = 0, nPocAt = 0, nPocEnd = 0;
    size_t nMarkingAt = 0, nMarkingEnd = 0, nHeaderEnd = 0;
    bool bAdaptive = false;
    struct Op {
        uint32_t op = 0, a = 0, b = 0;
    };
    std::vector<Op> ops; // adaptive reference marking
};

namespace {

bool ReadRefListModification(mediakit::CBitReader& br)
{
    if (!br.ReadBit())
        return true;
    for (int i = 0; i < 100; ++i) {
        const uint32_t idc = br.ReadUE();
        if (idc == 3)
            return true;
        if (idc > 2)
            return false;
        br.ReadUE();
    }
    return false;
}

void SkipWeights(mediakit::CBitReader& br, uint32_t nRefs, bool bChroma)
{
    for (uint32_t i = 0; i < nRefs && !br.Overrun(); ++i) {
        if (br.ReadBit())
            br.ReadSE(), br.ReadSE();
        if (bChroma && br.ReadBit())
            for (int k = 0; k < 4; ++k)
                br.ReadSE();
    }
}

} // namespace

H264Restart::H264Restart(size_t nLengthSize) : m_nLengthSize(nLengthSize) {}

H264Restart::~H264Restart() = default;

void H264Restart::Learn(const ParameterSets& sets)
{
    for (const std::string& nal : sets.nals)
        LearnNal(reinterpret_cast<const uint8_t*>(nal.data()), nal.size());
}

void H264Restart::LearnNal(const uint8_t* nal, size_t len)
{
    const int type = mediakit::H264NalType(nal);
    if (type != 7 && type != 8)
        return;
    const std::vector<uint8_t> rbsp = mediakit::RemoveEmulationPrevention(nal + 1, len - 1);
    mediakit::CBitReader br(rbsp.data(), rbsp.size() * 8);
    if (type == 7) {
        auto sps = std::make_shared<Sps>();
        const uint32_t profile = br.ReadBits(8);
        br.Skip(16);
        const uint32_t id = br.ReadUE();
        if (mediakit::H264SpsHasChromaInfo(profile)) {
            const uint32_t chroma = br.ReadUE();
            if (chroma == 3)
                sps->bSeparatePlanes = br.ReadBit() != 0;
            sps->nChromaArrayType = sps->bSeparatePlanes ? 0 : chroma;
            br.ReadUE();
            br.ReadUE();
            br.Skip(1);
            mediakit::SkipH264ScalingMatrix(br, chroma);
        }
        const uint32_t frameNumBits = br.ReadUE() + 4;
        sps->nPocType = br.ReadUE();
        uint32_t pocBits = 4;
        if (sps->nPocType == 0) {
            pocBits = br.ReadUE() + 4;
        } else if (sps->nPocType == 1) {
            sps->bDeltaPocAlwaysZero = br.ReadBit() != 0;
            br.ReadSE();
            br.ReadSE();
            const uint32_t cycle = br.ReadUE();
            for (uint32_t i = 0; i < cycle && i < 256; ++i)
                br.ReadSE();
        }
        br.ReadUE(); // max_num_ref_frames
        br.Skip(1);
        br.ReadUE();
        br.ReadUE();
        sps->bFrameMbsOnly = br.ReadBit() != 0;
        if (br.Overrun() || id > 31 || frameNumBits > 16 || pocBits > 16 || sps->nPocType > 2)
            return;
        sps->nFrameNumBits = int(frameNumBits);
        sps->nPocLsbBits = int(pocBits);
        m_sps[id] = std::move(sps);
        return;
    }
    auto pps = std::make_shared<Pps>();
    const uint32_t id = br.ReadUE();
    const auto sps = m_sps.find(br.ReadUE());
    if (sps == m_sps.end() || id > 255)
        return;
    pps->sps = sps->second;
    pps->bCabac = br.ReadBit() != 0;
    pps->bBottomFieldPocPresent = br.ReadBit() != 0;
    pps->bSliceGroups = br.ReadUE() != 0;
    if (!pps->bSliceGroups) {
        pps->nRefL0 = br.ReadUE() + 1;
        pps->nRefL1 = br.ReadUE() + 1;
        pps->bWeightedPred = br.ReadBit() != 0;
        pps->nWeightedBipred = br.ReadBits(2);
        br.ReadSE();
        br.ReadSE();
        br.ReadSE();
        pps->bDeblockingControl = br.ReadBit() != 0;
        br.Skip(1);
        pps->bRedundantPicCnt = br.ReadBit() != 0;
    }
    if (!br.Overrun())
        m_pps[id] = std::move(pps);
}

bool H264Restart::ParseSlice(const std::vector<uint8_t>& rbsp, int nalType, int nalRefIdc, Slice* s) const
{
    const size_t total = (rbsp.size() - 1) * 8;
    mediakit::CBitReader br(rbsp.data() + 1, total);
    br.ReadUE(); // first_mb_in_slice
    const uint32_t sliceType = br.ReadUE();
    const auto pps = m_pps.find(br.ReadUE());
    if (sliceType > 9 || pps == m_pps.end() || pps->second->bSliceGroups)
        return false;
    s->pps = pps->second.get();
    s->sps = s->pps->sps.get();
    const Sps& sps = *s->sps;
    const Pps& p = *s->pps;
    if (!sps.bFrameMbsOnly)
        return false; // fields: pictures that pair up, not rewritten here
    s->nType = sliceType % 5;
    if (sps.bSeparatePlanes)
        br.Skip(2);
    s->nFrameNumAt = PosOf(br, total);
    s->nFrameNum = br.ReadBits(sps.nFrameNumBits);
    if (nalType == 5)
        br.ReadUE(); // idr_pic_id
    s->nPocAt = s->nPocEnd = PosOf(br, total);
    if (sps.nPocType == 0) {
        s->nPocLsb = br.ReadBits(sps.nPocLsbBits);
        s->nPocEnd = PosOf(br, total);
        if (p.bBottomFieldPocPresent)
            br.ReadSE();
    } else if (sps.nPocType == 1 && !sps.bDeltaPocAlwaysZero) {
        br.ReadSE();
        if (p.bBottomFieldPocPresent)
            br.ReadSE();
    }
    if (p.bRedundantPicCnt)
        br.ReadUE();
    const bool b = s->nType == 1, pOrB = s->nType == 0 || s->nType == 1 || s->nType == 3;
    if (b)
        br.Skip(1); // direct_spatial_mv_pred_flag
    uint32_t refs0 = p.nRefL0, refs1 = p.nRefL1;
    if (pOrB && br.ReadBit()) {
        refs0 = br.ReadUE() + 1;
        if (b)
            refs1 = br.ReadUE() + 1;
    }
    if (refs0 > 32 || refs1 > 32)
        return false;
    if (s->nType != 2 && s->nType != 4 && !ReadRefListModification(br))
        return false;
    if (b && !ReadRefListModification(br))
        return false;
    if ((p.bWeightedPred && (s->nType == 0 || s->nType == 3)) || (p.nWeightedBipred == 1 && b)) {
        br.ReadUE();
        if (sps.nChromaArrayType != 0)
            br.ReadUE();
        SkipWeights(br, refs0, sps.nChromaArrayType != 0);
        if (b)
            SkipWeights(br, refs1, sps.nChromaArrayType != 0);
    }
    s->nMarkingAt = PosOf(br, total);
    if (nalRefIdc != 0) {
        if (nalType == 5) {
            br.Skip(2);
        } else if ((s->bAdaptive = br.ReadBit() != 0)) {
            for (int i = 0;; ++i) {
                Slice::Op op;
                op.op = br.ReadUE();
                if (op.op == 0)
                    break;
                if (op.op > 6 || i == 66 || br.Overrun())
                    return false;
                if (op.op == 1 || op.op == 2 || op.op == 3 || op.op == 4 || op.op == 6)
                    op.a = br.ReadUE();
                if (op.op == 3)
                    op.b = br.ReadUE();
                s->ops.push_back(op);
            }
        }
    }
    s->nMarkingEnd = PosOf(br, total);
    if (p.bCabac && s->nType != 2 && s->nType != 4)
        br.ReadUE(); // cabac_init_idc
    br.ReadSE();     // slice_qp_delta
    if (s->nType == 3)
        br.Skip(1);
    if (s->nType == 3 || s->nType == 4)
        br.ReadSE();
    if (p.bDeblockingControl && br.ReadUE() != 1)
        br.ReadSE(), br.ReadSE();
    s->nHeaderEnd = PosOf(br, total);
    return !br.Overrun();
}

std::unique_ptr<H264Restart> H264Restart::AtKey(const ParameterSets& sets, const AVPacket* key)
{
    std::unique_ptr<H264Restart> restart(new H264Restart(sets.nLengthSize));
    restart->Learn(sets);
    bool bSlices = false;
    for (const auto& [nal, len] : UnitsOf(key->data, size_t(key->size), sets.nLengthSize)) {
        const int type = mediakit::H264NalType(nal);
        if (type == 7 || type == 8) {
            restart->LearnNal(nal, len);
            continue;
        }
        if (type == 5)
            return nullptr; // a refresh picture already
        if (type != 1)
            continue;
        const std::vector<uint8_t> rbsp = mediakit::RemoveEmulationPrevention(nal, len);
        Slice s;
        if (!restart->ParseSlice(rbsp, type, nal[0] >> 5, &s) || (s.nType != 2 && s.nType != 4) || (nal[0] >> 5) == 0)
            return nullptr;
        restart->m_nKeyFrameNum = s.nFrameNum;
        restart->m_nKeyPocLsb = s.nPocLsb;
        bSlices = true;
    }
    return bSlices ? std::move(restart) : nullptr;
}

// The key picture's slices become those of a refresh picture (frame number and order count 0, no
// reference marking: a refresh leaves none); those after it are numbered from it, and their reference
// marking leaves out what names a picture decoded before the key picture.
bool H264Restart::RewriteSlice(const uint8_t* nal, size_t len, bool bKey, Picture* picture, std::vector<uint8_t>* out)
{
    // A slice's header lies in its first bytes: what follows is read and written again only where the
    // header changes its length.
    PayloadHead head = HeadOf(nal, len, 256);
    std::vector<uint8_t> rbsp;
    Slice s;
    const int nalType = mediakit::H264NalType(nal), nalRefIdc = nal[0] >> 5;
    if (head.bytes.size() < 2 || !ParseSlice(head.bytes, nalType, nalRefIdc, &s)) {
        if (head.bWhole)
            return false;
        head.bytes = mediakit::RemoveEmulationPrevention(nal, len);
        head.at.clear();
        head.bWhole = true;
        if (!ParseSlice(head.bytes, nalType, nalRefIdc, &s))
            return false;
    }
    const Sps& sps = *s.sps;
    const uint32_t frameNumMask = (1u << sps.nFrameNumBits) - 1;
    const uint32_t frameNum = (s.nFrameNum - m_nKeyFrameNum) & frameNumMask;
    const uint32_t pocLsb = (s.nPocLsb - m_nKeyPocLsb) & ((1u << sps.nPocLsbBits) - 1);
    picture->nFrameNum = frameNum;
    // Until the frame numbers go round, one that lies further back than the key picture names a
    // picture decoded before it.
    const bool bFirstRound = !m_bWrapped && !(m_bAnyNumbered && frameNum < m_nLastFrameNum);
    std::vector<Slice::Op> ops;
    bool bChanged = bKey;
    for (const Slice::Op& op : s.ops) {
        const bool beforeKey = (op.op == 1 || op.op == 3) && bFirstRound && op.a + 1 > frameNum;
        if (beforeKey || (op.op == 2 && !m_bLongTermSince)) {
            bChanged = true;
            continue;
        }
        picture->bLongTerm = picture->bLongTerm || op.op == 3 || op.op == 6;
        picture->bResets = picture->bResets || op.op == 5;
        ops.push_back(op);
    }
    if (!bChanged) {
        // The same length: the two numbers written over in place. Past them, from a byte that follows
        // a byte other than zero which they left as it was, the unit's bytes are taken as they are: no
        // emulation prevention byte stands before it, before or after.
        PutBitsAt(head.bytes.data(), s.nFrameNumAt, frameNum, sps.nFrameNumBits);
        if (sps.nPocType == 0)
            PutBitsAt(head.bytes.data(), s.nPocAt, pocLsb, sps.nPocLsbBits);
        size_t split = (std::max(s.nFrameNumAt + size_t(sps.nFrameNumBits), s.nPocEnd) - 1) / 8 + 2;
        while (split < head.at.size() && head.bytes[split - 1] == 0)
            ++split;
        if (split < head.at.size()) {
            *out = AddEmulationPrevention(head.bytes.data(), split);
            out->insert(out->end(), nal + head.at[split], nal + len);
            return true;
        }
        if (head.bWhole) {
            *out = AddEmulationPrevention(head.bytes.data(), head.bytes.size());
            return true;
        }
        // The head ends in zeros: the whole unit, numbered as its head is.
        rbsp = mediakit::RemoveEmulationPrevention(nal, len);
        std::copy(head.bytes.begin(), head.bytes.end(), rbsp.begin());
        *out = AddEmulationPrevention(rbsp.data(), rbsp.size());
        return true;
    }
    if (!head.bWhole)
        head.bytes = mediakit::RemoveEmulationPrevention(nal, len); // the same positions: the whole payload
    rbsp = std::move(head.bytes);
    BitWriter w;
    w.Put(bKey ? uint32_t((nal[0] & 0xE0) | 5) : nal[0], 8);
    w.Copy(rbsp.data(), 8, s.nFrameNumAt);
    w.Put(frameNum, sps.nFrameNumBits);
    if (bKey)
        w.PutUE(0); // idr_pic_id
    w.Copy(rbsp.data(), s.nFrameNumAt + size_t(sps.nFrameNumBits), s.nPocAt);
    if (sps.nPocType == 0)
        w.Put(pocLsb, sps.nPocLsbBits);
    w.Copy(rbsp.data(), s.nPocEnd, s.nMarkingAt);
    if (bKey) {
        w.Put(0, 2); // no_output_of_prior_pics_flag: the pictures before are shown; no long-term reference
    } else if (s.bAdaptive) {
        w.PutBit(1);
        for (const Slice::Op& op : ops) {
            w.PutUE(op.op);
            if (op.op == 1 || op.op == 2 || op.op == 3 || op.op == 4 || op.op == 6)
                w.PutUE(op.a);
            if (op.op == 3)
                w.PutUE(op.b);
        }
        w.PutUE(0);
    } else {
        w.Copy(rbsp.data(), s.nMarkingAt, s.nMarkingEnd);
    }
    if (s.pps->bCabac) {
        // The slice data starts at a byte, after the header's alignment ones.
        w.Copy(rbsp.data(), s.nMarkingEnd, s.nHeaderEnd);
        while (!w.Aligned())
            w.PutBit(1);
        const size_t data = (s.nHeaderEnd + 7) / 8;
        w.Bytes().insert(w.Bytes().end(), rbsp.begin() + long(std::min(data, rbsp.size())), rbsp.end());
    } else {
        // The slice data follows the header bit for bit, up to the stop bit.
        size_t stop = rbsp.size() * 8;
        while (stop > s.nHeaderEnd && !BitAt(rbsp.data(), stop - 1))
            --stop;
        if (stop <= s.nHeaderEnd)
            return false;
        w.Copy(rbsp.data(), s.nMarkingEnd, stop - 1);
        w.PutBit(1);
        while (!w.Aligned())
            w.PutBit(0);
    }
    *out = AddEmulationPrevention(w.Bytes().data(), w.Bytes().size());
    return true;
}

bool H264Restart::Rewrite(AVPacket* pkt)
{
    if (m_bDone)
        return true;
    const Units units = UnitsOf(pkt->data, size_t(pkt->size), m_nLengthSize);
    for (const auto& [nal, len] : units) {
        LearnNal(nal, len);
        if (m_bKeyDone && mediakit::H264NalType(nal) == 5) {
            m_bDone = true; // a refresh of the input's own: what follows is numbered from it
            return true;
        }
    }
    const bool bKey = !m_bKeyDone;
    m_bKeyDone = true;
    std::vector<std::vector<uint8_t>> with(units.size());
    Picture picture;
    bool bAny = false;
    for (size_t i = 0; i < units.size(); ++i) {
        if (mediakit::H264NalType(units[i].first) != 1)
            continue;
        // A slice that does not read is left as it is; its decoder makes do, as with the input alone.
        if (RewriteSlice(units[i].first, units[i].second, bKey, &picture, &with[i]))
            bAny = true;
    }
    if (!bAny)
        return true;
    m_bWrapped = m_bWrapped || (m_bAnyNumbered && picture.nFrameNum < m_nLastFrameNum);
    m_nLastFrameNum = picture.nFrameNum;
    m_bAnyNumbered = true;
    m_bLongTermSince = m_bLongTermSince || picture.bLongTerm;
    // A marking that resets the numbers numbers the pictures after it from it already.
    m_bDone = picture.bResets;
    return Reframe(pkt, m_nLengthSize, units, with);
}

} // namespace clipwright
