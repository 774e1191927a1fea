/*
 * Provides fuzz entry points for the probe, with seed corpora. Buffer fuzzing passes the input
 * straight to both buffer probes. File fuzzing writes all but the first byte to a temporary file
 * and probes it through a work buffer chosen by that byte. SDP fuzzing parses text, builds a
 * stream description from it and runs the header converter on the same text. Seeds come from the
 * probebytes builders, so each is a small container for the fuzzer to mutate.
 */
#include "ProbeFuzzTargets.h"

#include "MediaProbe.h"
#include "ProbeBytes.h"
#include "SupportCheck.h"

#include "MediaKit.h"

#include "../../mediakit/fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

using namespace probebytes;

namespace {

// Reads two hex digits at a time until the string ends; a trailing odd digit is dropped.
std::vector<uint8_t> FromHex(const char* hex)
{
    std::vector<uint8_t> v;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        v.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return v;
}

// A High-profile SPS with scaling matrices and emulation-prevention bytes (352x288), and its PPS.
const char kSps[] = "6764000dacd94141fb011000000300100000030320f1429960";
const char kPps[] = "68ebe3cb";

// Builds an H.264 SDP whose parameter sets are the given bytes in base64 followed by the fixed
// PPS, plus an audio line with payload type 8.
std::string SdpWithSps(const uint8_t* sps, size_t n)
{
    const std::vector<uint8_t> pps = FromHex(kPps);
    return "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1;"
           "sprop-parameter-sets="
        + mediakit::Base64Encode(sps, n) + "," + mediakit::Base64Encode(pps.data(), pps.size())
        + "\r\nm=audio 0 RTP/AVP 8\r\n";
}

} // namespace

void FuzzProbeBuffer(const uint8_t* data, size_t size)
{
    STPROBEINFO info;
    MPROBE_ProbeBuffer(data, int(size), &info);
    STMEDIAINFO media;
    MPROBE_GetBufferMediaInfo(data, int(size), &media);
}

// The first byte selects the setup. Its low two bits pick the work buffer (1: 4096 bytes, 2: 16,
// otherwise the block size), and the remaining bits modulo 3 pick the path marker. Selector 4
// gives the block and "-sdv", and 8 gives the block and "-h3crd".
void FuzzProbeFile(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // Work buffers of exactly their size, so a read past one is caught.
    static std::vector<uint8_t> block(MPROBE_BLOCK_SIZE), small(4096), tiny(16);
    static const char* const kMarkers[] = {"", "-sdv", "-h3crd"};
    std::vector<uint8_t>& work = (data[0] & 3) == 1 ? small : (data[0] & 3) == 2 ? tiny : block;
    const std::string path = fuzzsupport::TempPath("probe", kMarkers[(data[0] >> 2) % 3]);
    fuzzsupport::WithFile(path, data + 1, size - 1, [&work](const std::string& strPath) {
        STPROBEINFO info;
        MPROBE_ProbeFile(strPath.c_str(), &info, work.data(), int(work.size()));
        STMEDIAINFO media;
        MPROBE_GetFileMediaInfo(strPath.c_str(), &media, work.data(), int(work.size()));
    });
}

void FuzzSdpParamSets(const uint8_t* data, size_t size)
{
    std::string text;
    // A leading 0xFF makes the rest the SPS of a generated SDP; any other input is parsed as text
    // as it is.
    if (size > 0 && data[0] == 0xFF)
        text = SdpWithSps(data + 1, size - 1);
    else
        text.assign(reinterpret_cast<const char*>(data), size);
    STSDPINFO sdp;
    std::memset(&sdp, 0, sizeof(sdp));
    MPROBE_ParseSDP(text.data(), int(text.size()), &sdp);
    STSTREAMDESC desc;
    std::memset(&desc, 0, sizeof(desc));
    BuildStreamDesc(sdp, &desc);
    CHeaderConverter converter;
    bool converted = false;
    converter.ConvertHeader(CHeaderConverter::PACKET_SDP, text.data(), int(text.size()), PROTOCOL_RTSP, &converted);
}

// Seeds cover own groups, both bare and behind headers, a bare media header, and program streams
// with and without zq. They also include a PAT naming two programs with only the second PMT
// present, AVI, and plain, extended and padded RTP.
std::vector<std::vector<uint8_t>> ProbeBufferSeeds()
{
    const Bytes video = OwnGroup(0x1000, 320, 240, {{0x1003, Payload(1, 300)}});
    const Bytes audio = OwnGroup(0x1001, 0, 0, {{0x1001, Bytes(640, 0xD5)}});
    return {
        Concat({video, audio}),
        Concat({MediaHeader(1, 256, 0x7110, 1, 16, 8000), OwnFileHeader("4VQZ", 0x1001, 0x1001, 0x7110), video, audio}),
        Concat({OwnFileHeader("4MSQ", 0x1002, 0x1006), OwnGroup(0x1000, 320, 240, {{0x1003, Payload(0x1B6, 64)}})}),
        MediaHeader(2, 256, 0x7111),
        Concat(
            {MediaHeader(2, 256, 0x7111), PackHeader(), StreamMap(0x1B, 0x90, true, 352, 288, 3600, 1, 8000, 64000)}),
        Concat({PackHeader(false), StreamMap(0x24, 0x0F, false), PackHeader()}),
        Concat({PatPacket({{1, 0x100}, {2, 0x62}}),
                PmtPacket(0x62, 2, 0x1B, 0x90, true, 640, 480, 3600, 2, 16000, 32000)}),
        Concat({PatPacket({{1, 0x100}}), PmtPacket(0x100, 1, 0x10, 0x0F, false)}),
        Avi({{"vids", "avc1", 1001, 30000, 0, 0, 0, 0, 0}, {"auds", "", 1, 8000, 7, 1, 8, 8000, 8000}}),
        Rtp(96),
        Rtp(112, true, 3),
        Concat({MediaHeader(0, 0, 0), Rtp(8)}),
        Concat({Text("....ftyp....mdat")}),
    };
}

std::vector<std::vector<uint8_t>> ProbeFileSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    auto add = [&](uint8_t selector, const Bytes& file) { seeds.push_back(Concat({Bytes{selector}, file})); };
    // Every buffer seed becomes a file seed with selector 0 and 2048 trailing zeros.
    for (const Bytes& b : ProbeBufferSeeds())
        add(0, Concat({b, Bytes(2048, 0)}));
    add(1, Mp4({{"avc1"}, {"mp4a"}}));
    add(0, Mp4({{"mp4v"}, {"samr"}, {"jpeg"}}));
    // A baseline JPEG head: SOI, APP0, SOF0 with the picture size.
    add(0, Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x0B,
                 0x08, 0x00, 0xF0, 0x01, 0x40, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9});
    // An ID3v2 tag and MPEG-1 layer III frames (128 kbit/s, 44.1 kHz: 417 bytes each).
    Bytes mp3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 10};
    mp3.resize(20, 0);
    for (int i = 0; i < 8; ++i) {
        Bytes frame = {0xFF, 0xFB, 0x90, 0xC4};
        frame.resize(417, 0x55);
        mp3 = Concat({mp3, frame});
    }
    add(0, mp3);
    // An ASF header object holding one audio stream-properties object.
    Bytes asf = FromHex("3026b2758e66cf11a6d900aa0062ce6c");
    Bytes sp = FromHex("9107dcb7b7a9cf118ee600c00c205365");
    Bytes spBody = FromHex("409e69f84d5bcf11a8fd00805f5c442b");
    spBody.resize(40, 0);
    spBody.insert(spBody.end(), {18, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    spBody.insert(spBody.end(), {6, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 0, 0});
    // Object sizes include their 24-byte header. The body is 40 + 14 + 18 = 72, so spSize is 96,
    // and the header object's 30 bytes make 126.
    const uint64_t spSize = 24 + spBody.size();
    for (int i = 0; i < 8; ++i)
        sp.push_back(uint8_t(spSize >> (8 * i)));
    sp = Concat({sp, spBody});
    const uint64_t asfSize = 30 + sp.size();
    for (int i = 0; i < 8; ++i)
        asf.push_back(uint8_t(asfSize >> (8 * i)));
    asf.insert(asf.end(), {1, 0, 0, 0, 1, 2});
    add(0, Concat({asf, sp}));
    // A raw H.264 stream with a recorder's marker, in a marked path.
    Bytes raw;
    for (int i = 0; i < 40; ++i)
        raw = Concat({raw, Bytes{0, 0, 0, 1, 0x65}, Bytes(60, 0x88)});
    add(4, Concat({FromHex("00000001"), FromHex(kSps), Text("HBGK"), raw}));
    add(8, Concat({Bytes{0, 0, 1, 0xB6}, Text("DHAV"), Bytes(3000, 0x11)}));
    return seeds;
}

// Text seeds cover H.264, MPEG-4 visual, H.265 with bare line feeds, and AAC. The last two take
// the 0xFF route with raw SPS bytes.
std::vector<std::vector<uint8_t>> SdpParamSetSeeds()
{
    const std::vector<uint8_t> sps = FromHex(kSps);
    std::vector<std::vector<uint8_t>> seeds;
    auto text = [&](const std::string& s) { seeds.push_back(std::vector<uint8_t>(s.begin(), s.end())); };
    text(SdpWithSps(sps.data(), sps.size()));
    text("v=0\r\nm=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 97\r\na=rtpmap:97 MP4V-ES/90000\r\n"
         "a=fmtp:97 profile-level-id=1;config=000001B001000001B58913000001000000012000C48D88\r\n");
    text("m=video 0 RTP/AVP 96\na=rtpmap:96 H265/90000\na=fmtp:96 sprop-vps=QAEMAf//\nm=audio 0 RTP/AVP 14\n");
    text("m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/44100/2\r\na=fmtp:97 config=1210;mode=AAC-hbr\r\n");
    seeds.push_back(Concat({Bytes{0xFF}, sps}));
    seeds.push_back(Concat({Bytes{0xFF}, FromHex("6742c01ed900a047fec8")}));
    return seeds;
}
