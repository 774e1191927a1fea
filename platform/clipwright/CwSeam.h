// Where a merge joins an input's pictures to the pictures of the input before, a decoder must start
// afresh as it does at the start of that input alone: with the input's own parameter sets, and with
// nothing of the pictures before carried into the next (their order counts, their references).
// H.264 and H.265 by stream copy; plain C++ over libavcodec's packets and mediakit's bit reader.
//
// A key picture of an instantaneous refresh starts afresh by itself. The key picture of an open group
// does not: a decoder takes it for the next picture of the stream it is decoding, orders it among
// the pictures of the input before by its order count, and keeps their references. An H.265 clean
// random access picture is therefore marked as a broken link (what a splice is), which starts a coded
// sequence; H.264 has no such mark, so an open group's key picture (all intra) is made an instantaneous
// refresh picture, and the pictures after it in the input are numbered from it (frame numbers, order
// counts) up to the input's next refresh, leaving out the reference marking that names pictures
// decoded before it. The pictures that lead such a key picture are never copied (SegmentGate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace clipwright {

// The parameter sets (H.264 sequence and picture, H.265 also video) a stream's codec parameters carry:
// the NAL units of an MP4 or Matroska configuration record, or of a byte stream's extradata.
struct ParameterSets {
    // Bytes of the length before each NAL unit of the stream's packets; 0: start codes (a byte
    // stream, which carries its parameter sets with its pictures).
    size_t nLengthSize = 0;
    std::vector<std::string> nals;
    // The picture format the first sequence parameter set gives; 0 when it does not read.
    int nBitDepth = 0;
    int nChromaFormat = -1; // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4; -1 unknown
};

// Empty for another codec or parameters without sets.
ParameterSets ParameterSetsOf(const AVCodecParameters* par);

// The sets as one comparable value (each NAL unit behind its length).
std::string SetsKey(const ParameterSets& sets);

// Whether the packet's access unit holds a sequence and a picture parameter set.
bool CarriesParameterSets(bool hevc, const AVPacket* pkt, size_t nLengthSize);

// Puts sets (their NAL units, framed as the packet's are) before the packet's first NAL unit that is no
// access unit delimiter. False when no memory was left (or a set does not fit the framing's length
// field); pkt is unchanged then.
bool PrependParameterSets(bool hevc, AVPacket* pkt, const ParameterSets& sets);

// H.265: marks the clean random access slices of the packet as a broken link with leading pictures
// (BLA_W_LP), which starts a coded sequence as the first picture of a stream does, in a buffer of its
// own when the packet shares one. False when no memory was left.
bool MarkBrokenLink(AVPacket* pkt, size_t nLengthSize);

// H.264: the pictures of an input joined at an open group's key picture, rewritten as described above.
// Learns the parameter sets from the stream's own and from those its packets carry.
class H264Restart {
public:
    // Null when key is no open group's key picture this can start afresh from (an instantaneous
    // refresh already, not all intra, interlaced, slice groups, parameter sets unknown).
    static std::unique_ptr<H264Restart> AtKey(const ParameterSets& sets, const AVPacket* key);
    ~H264Restart();

    // The same recording goes on from another file (whose parameter sets these are).
    void Learn(const ParameterSets& sets);

    // Rewrites the next packet in decode order (the key picture first) into a buffer of its own;
    // pkt's data is not written to, so other references to it keep what it held. Once the input's
    // next refresh picture has passed, packets are left as they are. False when no memory was left (or a
    // slice grew past what its length field holds).
    bool Rewrite(AVPacket* pkt);
    bool Done() const { return m_bDone; }

    struct Sps;
    struct Pps;
    struct Slice;

private:
    explicit H264Restart(size_t nLengthSize);
    void LearnNal(const uint8_t* nal, size_t len);
    bool ParseSlice(const std::vector<uint8_t>& rbsp, int nalType, int nalRefIdc, Slice* out) const;
    // What the slices of one picture tell, applied once the picture is rewritten.
    struct Picture {
        uint32_t nFrameNum = 0; // numbered from the key picture
        bool bLongTerm = false; // its marking makes a long-term reference
        bool bResets = false;   // its marking resets the numbers
    };
    bool RewriteSlice(const uint8_t* nal, size_t len, bool bKey, Picture* picture, std::vector<uint8_t>* out);

    size_t m_nLengthSize;
    std::map<uint32_t, std::shared_ptr<const Sps>> m_sps;
    std::map<uint32_t, std::shared_ptr<const Pps>> m_pps;
    bool m_bKeyDone = false;
    bool m_bDone = false;
    uint32_t m_nKeyFrameNum = 0, m_nKeyPocLsb = 0;
    bool m_bLongTermSince = false; // a long-term reference was made since the key picture
    uint32_t m_nLastFrameNum = 0;  // of the last picture rewritten, numbered from the key picture
    bool m_bAnyNumbered = false;
    bool m_bWrapped = false; // the frame numbers went round since the key picture
};

} // namespace clipwright
