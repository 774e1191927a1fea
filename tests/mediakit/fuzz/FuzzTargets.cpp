#include "FuzzTargets.h"

#include "FuzzSupport.h"
#include "MediaKit.h"
#include "RtpPackets.h"

#include <string>

using namespace mediakit;
using fuzzsupport::AppendPacket;
using fuzzsupport::kPps;
using fuzzsupport::kSps;
using rtptest::RtpPacket;

void FuzzOwnContainer(const uint8_t* data, size_t size)
{
    STMEDIAHEADER mh;
    ReadMediaHeader(data, size, &mh);
    OwnFileHeader fh;
    ParseOwnFileHeader(data, size, &fh);
    OwnGroup g;
    size_t used = 0;
    if (ParseOwnGroup(data, size, &g, &used) == OwnParse::Ok && used > size)
        __builtin_trap();
    // The scanner in two pieces split where the first byte says, as stream input would feed it.
    COwnScanner sc;
    const size_t split = size ? data[0] % (size + 1) : 0;
    sc.Feed(data, split);
    const MediaKey key = KeyFromText("fuzz");
    for (int pass = 0; pass < 2; ++pass) {
        while (sc.Next(&g) == OwnParse::Ok) {
            if (g.blocks.empty() || g.blocks.size() > OWN_MAX_AUDIO_BLOCKS)
                __builtin_trap();
            for (OwnBlock& b : g.blocks) {
                DecryptOwnBlock(key, &b);
                OwnWatermark w;
                ParseWatermark(b.payload, &w);
                std::vector<OwnMark> marks;
                ParseMarks(b.payload, &marks);
                OwnPosText t;
                ParsePosText(b.payload, &t);
            }
        }
        sc.Feed(data + split, size - split);
    }
}

void FuzzDescriptors(const uint8_t* data, size_t size)
{
    ZqStreamInfo z;
    ParseZqDescriptors(data, size, false, false, &z);
    ParseZqDescriptors(data, size, true, true, &z);
    ParseZqDescriptors(data, size, true, false, &z);
    ParseProgramStreamMap(data, size, &z);
    FindProgramStreamMap(data, size, &z);
    FindTsProgramMap(data, size, &z);
    std::vector<uint8_t> ts(data, data + size);
    ZqStreamInfo info;
    info.hasStartTime = true;
    info.startTimeMs = 1714552200000;
    if (AddZqDescriptorsToTs(ts, info) && ts.size() != size)
        __builtin_trap();
}

void FuzzSdp(const uint8_t* data, size_t size)
{
    SdpSession s;
    if (ParseSdp(reinterpret_cast<const char*>(data), size, &s)) {
        SdpSession again;
        ParseSdp(BuildSdp(s), &again);
    }
    SpsInfo info;
    ParseH264Sps(data, size, &info);
    ParseH265Sps(data, size, &info);
    SplitAnnexB(data, size);
}

void FuzzRtp(const uint8_t* data, size_t size)
{
    CRtpDepacketizer deps[] = {CRtpDepacketizer(RtpCodec::H264), CRtpDepacketizer(RtpCodec::H265),
                               CRtpDepacketizer(RtpCodec::MPEG4), CRtpDepacketizer(RtpCodec::AAC),
                               CRtpDepacketizer(RtpCodec::G711U)};
    std::vector<RtpFrame> frames;
    size_t pos = 0;
    while (pos + 2 <= size) {
        const size_t n = std::min<size_t>((size_t(data[pos]) << 8) | data[pos + 1], size - pos - 2);
        for (CRtpDepacketizer& d : deps)
            d.Push(data + pos + 2, n, &frames);
        pos += 2 + n;
        if (frames.size() > 64)
            frames.clear();
    }
    for (CRtpDepacketizer& d : deps)
        d.Flush(&frames);
}

namespace {

std::vector<uint8_t> Annexb(std::initializer_list<std::vector<uint8_t>> nals)
{
    std::vector<uint8_t> v;
    for (const auto& n : nals) {
        v.insert(v.end(), {0, 0, 0, 1});
        v.insert(v.end(), n.begin(), n.end());
    }
    return v;
}

} // namespace

std::vector<std::vector<uint8_t>> OwnContainerSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (int variant = 0; variant < 2; ++variant) {
        std::vector<uint8_t> out;
        COwnWriter w;
        COwnWriter::Options o;
        o.width = 320;
        o.height = 240;
        o.hasStartTime = true;
        o.startTimeMs = 1714552200000;
        o.encrypt = variant == 1;
        o.key = KeyFromText("fuzz");
        o.withMediaHeader = variant == 1;
        o.audioCodec = MK_ACODEC_G711U;
        w.Open(
            [&](const uint8_t* p, size_t n) {
                out.insert(out.end(), p, p + n);
                return true;
            },
            o);
        const std::vector<uint8_t> key = Annexb({kSps, kPps, {0x65, 0x88, 0x84, 0x00, 0x33}});
        const std::vector<uint8_t> inter = Annexb({{0x41, 0x9A, 0x02, 0x11}});
        OwnBlock wm;
        wm.type = OWN_BLOCK_WATERMARK;
        wm.payload = SerializeWatermark(OwnWatermark{});
        OwnBlock marks;
        marks.type = OWN_BLOCK_IVS_MARKS;
        marks.payload = SerializeMarks({OwnMark{1, 2, 3, 4, 5}});
        OwnBlock pos;
        pos.type = OWN_BLOCK_POS_TEXT;
        pos.payload = SerializePosText(OwnPosText{1, 2, 3, "POS 12.50"});
        w.WriteVideoFrame(key.data(), key.size(), 0, true, {wm, marks, pos});
        const std::vector<uint8_t> audio(64, 0xFF);
        w.WriteAudioFrame(audio.data(), audio.size(), 0);
        w.WriteVideoFrame(inter.data(), inter.size(), 40, false);
        seeds.push_back(out);
    }
    return seeds;
}

std::vector<std::vector<uint8_t>> DescriptorSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    CPsMuxer::Options o;
    o.width = 320;
    o.height = 240;
    o.audioCodec = MK_ACODEC_G711A;
    o.audioChannels = 1;
    o.sampleRate = 8000;
    o.hasStartTime = true;
    o.startTimeMs = 1714552200000;
    std::vector<uint8_t> ps;
    CPsMuxer mux(o, [&](const uint8_t* p, size_t n) {
        ps.insert(ps.end(), p, p + n);
        return true;
    });
    const std::vector<uint8_t> frame = Annexb({kSps, kPps, {0x65, 0x88, 0x84, 0x00}});
    mux.WriteVideo(frame.data(), frame.size(), 3600, 3600, true);
    seeds.push_back(ps);
    seeds.push_back(mux.BuildProgramStreamMap());
    std::vector<uint8_t> list = BuildZqProgramDescriptor(true, 1714552200000);
    const std::vector<uint8_t> v = BuildZqVideoDescriptor(704, 576, 3600);
    list.insert(list.end(), v.begin(), v.end());
    seeds.push_back(list);
    return seeds;
}

std::vector<std::vector<uint8_t>> SdpSeeds()
{
    SdpSession s;
    s.media.push_back(MakeVideoMedia(MK_VCODEC_H264, 96, {kSps, kPps}));
    s.media.push_back(MakeAudioMedia(MK_ACODEC_AAC, 97, 16000, 1, {0x14, 0x08}));
    s.media.push_back(MakeAudioMedia(MK_ACODEC_G711A, 8, 8000, 1));
    const std::string text = BuildSdp(s);
    const std::string mp4v = "v=0\r\nm=video 0 RTP/AVP 97\r\na=rtpmap:97 MP4V-ES/90000\r\n"
                             "a=fmtp:97 profile-level-id=1;config=000001B001\r\n";
    return {std::vector<uint8_t>(text.begin(), text.end()), std::vector<uint8_t>(mp4v.begin(), mp4v.end()), kSps};
}

std::vector<std::vector<uint8_t>> RtpSeeds()
{
    std::vector<uint8_t> h264;
    // STAP-A with SPS and PPS, a single IDR slice, then an FU-A fragmented slice.
    std::vector<uint8_t> stap = {0x18};
    for (const auto& n : {kSps, kPps}) {
        stap.push_back(uint8_t(n.size() >> 8));
        stap.push_back(uint8_t(n.size()));
        stap.insert(stap.end(), n.begin(), n.end());
    }
    AppendPacket(h264, RtpPacket(96, 1, 0, false, stap));
    AppendPacket(h264, RtpPacket(96, 2, 0, true, {0x65, 0x88, 0x84, 0x00, 0x33}));
    AppendPacket(h264, RtpPacket(96, 3, 3600, false, {0x5C, 0x81, 0x9A, 0x02}));
    AppendPacket(h264, RtpPacket(96, 4, 3600, false, {0x5C, 0x01, 0x11, 0x22}));
    AppendPacket(h264, RtpPacket(96, 5, 3600, true, {0x5C, 0x41, 0x33}));
    std::vector<uint8_t> aac;
    AppendPacket(aac, RtpPacket(96, 1, 0, true, {0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0xAA, 0xBB, 0xCC, 0xDD}));
    std::vector<uint8_t> h265;
    AppendPacket(h265, RtpPacket(96, 1, 0, false, {0x62, 0x01, 0x93, 0xAF, 0x01}));
    AppendPacket(h265, RtpPacket(96, 2, 0, true, {0x62, 0x01, 0x53, 0x02}));
    return {h264, aac, h265};
}
