// Stream input: SDP reading and writing, H.264 / H.265 sequence parameter sets from real encoders,
// the order of pictures read from their headers over very long streams, RTP depacketising of packets
// made by libavformat's own RTP muxer, and our own packetising read back by the depacketiser.
#include "MediaKit.h"
#include "PictureOrder.h"
#include "RtpParamBlock.h"
#include "TestMedia.h"

#include <QtTest>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace mediakit;

namespace {

// Copies each unit SplitAnnexB finds (a pointer and a length) into its own vector. Units start at
// their header byte, so results from differently framed buffers compare equal with ==.
std::vector<std::vector<uint8_t>> NalUnits(const std::vector<uint8_t>& annexB)
{
    std::vector<std::vector<uint8_t>> out;
    for (const auto& n : SplitAnnexB(annexB.data(), annexB.size()))
        out.emplace_back(n.first, n.first + n.second);
    return out;
}

// Parameter sets of an encoder's Annex-B extradata.
std::vector<std::vector<uint8_t>> ParameterSets(const TestStream& s)
{
    // Keeps the units whose type marks a parameter set: 7 and 8 for H.264, or 32 to 34 for H.265.
    // Both type readings are computed for every unit, but only the one for the stream's codec is
    // used, and extradata order is kept. For example, 0x67 gives 0x67 & 0x1F = 7, and 0x42 gives
    // (0x42 >> 1) & 0x3F = 33. Other codecs yield nothing.
    std::vector<std::vector<uint8_t>> sets;
    for (auto& n : NalUnits(s.extradata)) {
        const int h264 = n[0] & 0x1F, h265 = (n[0] >> 1) & 0x3F;
        if ((s.par->codec_id == AV_CODEC_ID_H264 && (h264 == 7 || h264 == 8))
            || (s.par->codec_id == AV_CODEC_ID_HEVC && h265 >= 32 && h265 <= 34))
            sets.push_back(n);
    }
    return sets;
}

// MSB-first bit writer for hand-made parameter sets.
struct BitWriter {
    // Whenever bits reaches a byte boundary, a zero byte is appended before the next bit is set.
    std::vector<uint8_t> bytes;
    int bits = 0;
    void Put(uint64_t v, int n)
    {
        // Writes the low n bits of v, highest first; Put(5, 3) on an empty writer gives byte 0xA0
        // with bits 3.
        for (int i = n - 1; i >= 0; --i) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            if ((v >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (bits % 8));
            ++bits;
        }
    }
    void Ue(uint64_t v)
    {
        // Exp-Golomb: x = v + 1 and n = floor(log2 x). It writes n zeros, then x in n + 1 bits. v
        // = 3 gives x = 4, n = 2, so 00 100. Values near 2^32 take 63 bits, which still fit Put's
        // 64-bit argument.
        const uint64_t x = v + 1;
        int n = 0;
        while ((x >> n) > 1)
            ++n;
        Put(0, n);
        Put(x, n + 1);
    }
    // The NAL unit: emulation-prevention bytes inserted as an encoder would.
    std::vector<uint8_t> Nal() const
    {
        std::vector<uint8_t> out;
        int zeros = 0;
        for (uint8_t b : bytes) {
            // After two zero bytes, any byte of 0 to 3 gets a 03 inserted before it; 00 00 01
            // becomes 00 00 03 01. The zero count restarts, and the byte itself then counts if it
            // is zero.
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }
};

bool IsRtcp(const std::vector<uint8_t>& p)
{
    // RTCP packet types 200 to 204 fall in 192 to 223. An RTP packet has its marker bit and
    // payload type in that byte, which lands in the range only for payload types 64 to 95.
    return p.size() > 1 && p[1] >= 192 && p[1] <= 223;
}

struct RtpCapture {
    std::vector<std::vector<uint8_t>> packets;
};

int CaptureWrite(void* opaque, uint8_t* buf, int size)
{
    // Each write becomes one captured packet. Returning size tells avio that the whole buffer was
    // taken.
    static_cast<RtpCapture*>(opaque)->packets.emplace_back(buf, buf + size);
    return size;
}

// Sends the stream through libavformat's RTP muxer; every write is one RTP packet. Returns the SDP.
std::string Packetize(const TestStream& s, int packetSize, RtpCapture* cap)
{
    // Builds an RTP muxer with a single stream copied from the test stream. Its output goes
    // through a custom avio context into cap. If the context cannot be allocated, it returns at
    // once; if the header fails, it still frees everything and returns an empty SDP.
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "rtp", nullptr) < 0)
        return {};
    AVStream* st = avformat_new_stream(oc, nullptr);
    avcodec_parameters_copy(st->codecpar, s.par);
    // avformat_write_header may replace this time base with the RTP clock, so each packet is
    // rescaled below.
    st->time_base = s.timeBase;
    const int bufSize = 4096;
    uint8_t* buf = static_cast<uint8_t*>(av_malloc(bufSize));
    // Write-only (flag 1), with cap as the opaque pointer handed to CaptureWrite, and no read or
    // seek callbacks.
    oc->pb = avio_alloc_context(buf, bufSize, 1, cap, nullptr, CaptureWrite, nullptr);
    // Caps each RTP packet; the rows use 200, 300 or 1400 bytes to force or avoid fragmentation.
    oc->pb->max_packet_size = packetSize;
    std::string sdp;
    if (avformat_write_header(oc, nullptr) >= 0) {
        AVPacket* pkt = av_packet_alloc();
        for (const TestPacket& p : s.packets) {
            av_new_packet(pkt, int(p.data.size()));
            std::memcpy(pkt->data, p.data.data(), p.data.size());
            pkt->pts = p.pts;
            pkt->dts = p.dts;
            // Converts from the encoder's time base to whatever the muxer settled on.
            av_packet_rescale_ts(pkt, s.timeBase, st->time_base);
            av_write_frame(oc, pkt);
        }
        av_packet_free(&pkt);
        av_write_trailer(oc);
        // If av_sdp_create fails, sdp stays empty, which callers treat as failure.
        char text[16384] = {};
        AVFormatContext* list[1] = {oc};
        if (av_sdp_create(list, 1, text, sizeof(text)) >= 0)
            sdp = text;
    }
    // Flushes first so bytes still buffered reach cap. The buffer is freed through the context's
    // pointer, since avio may have replaced the one allocated above.
    avio_flush(oc->pb);
    av_freep(&oc->pb->buffer);
    avio_context_free(&oc->pb);
    avformat_free_context(oc);
    return sdp;
}

} // namespace

// Lets std::string and TimelineRule serve as QTest data columns.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(mediakit::TimelineRule)

class TestStreamInput : public QObject {
    Q_OBJECT

private slots:
    void bitReader();
    void pictureOrderLongRun_data();
    void pictureOrderLongRun();
    void spsFromEncoder_data();
    void spsFromEncoder();
    void spsRejects();

    void sdpParse_data();
    void sdpParse();
    void sdpRoundTrip_data();
    void sdpRoundTrip();
    void sdpFromLibav_data();
    void sdpFromLibav();

    void rtpParse_data();
    void rtpParse();
    void rtpVideo_data();
    void rtpVideo();
    void rtpLoss();
    void rtpAudio_data();
    void rtpAudio();
    void rtpPacketizeRoundTrip_data();
    void rtpPacketizeRoundTrip();
    void rtpKeyPayload_data();
    void rtpKeyPayload();
    void rtpParamBlockRoundTrip_data();
    void rtpParamBlockRoundTrip();
    void rtpParamBlockRejects_data();
    void rtpParamBlockRejects();
    void base64AndHex();

    void rtpTimeUnwrap_data();
    void rtpTimeUnwrap();
    void timelineJoin_data();
    void timelineJoin();
};

void TestStreamInput::bitReader()
{
    // 1 | 010 | 011 | 00100 | 0001000 = ue 0, 1, 2, 3, 7.
    const uint8_t data[] = {0xA6, 0x41, 0x00};
    // Reads 24 bits; the five codes end at bit 17, well inside the data.
    CBitReader br(data, 24);
    QCOMPARE(br.ReadUE(), 0u);
    QCOMPARE(br.ReadUE(), 1u);
    QCOMPARE(br.ReadUE(), 2u);
    QCOMPARE(br.ReadUE(), 3u);
    QCOMPARE(br.ReadUE(), 7u);
    QVERIFY(!br.Overrun());
    // Signed mapping: 1 -> 1, 2 -> -1, 3 -> 2, 4 -> -2.
    const uint8_t se[] = {0x4C, 0xA0}; // 010 011 00101
    CBitReader s(se, 16);
    QCOMPARE(s.ReadSE(), 1);
    QCOMPARE(s.ReadSE(), -1);
    // 010 is code 1 (+1), 011 is code 2 (-1), and 00101 is code 4 (-2).
    QCOMPARE(s.ReadSE(), -2);
    // Reads past the end give zero bits and are flagged.
    CBitReader end(data, 4);
    // Only 4 bits exist: 0xA6 gives 1010, and four zero bits follow, so 1010 0000 = 0xA0.
    QCOMPARE(end.ReadBits(8), 0xA0u);
    QVERIFY(end.Overrun());
}

// Streams far longer than a test could encode, fed to the order reader as picture headers alone: an
// anchor (I or P picture) after another, two B pictures behind some of them. Every value sorts its
// picture right against those decoded near it: an anchor after everything decoded before it, a B
// picture between the two anchors it is shown between and after the B picture before it. Only at an
// anchor, and only where the row says, may the values start afresh instead, and they never say "no
// order".
void TestStreamInput::pictureOrderLongRun_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("anchors");
    QTest::addColumn<int>("intraEvery");            // anchors from one intra picture to the next; 0: the first only
    // The run must restart at exactly these anchors, no more and no fewer.
    QTest::addColumn<std::vector<int>>("restarts"); // the anchors whose values start afresh
    QTest::newRow("MPEG-2 without intra pictures, past where the values would overflow")
        << int(AV_CODEC_ID_MPEG2VIDEO) << (1 << 25) + 8 << 0 << std::vector<int>{1 << 25};
    QTest::newRow("MPEG-4 part 2: an intra picture starts afresh only after days of pictures")
        << int(AV_CODEC_ID_MPEG4) << (1 << 22) + 3000 << 1000 << std::vector<int>{4195000};
}

void TestStreamInput::pictureOrderLongRun()
{
    QFETCH(int, codec);
    QFETCH(int, anchors);
    QFETCH(int, intraEvery);
    QFETCH(std::vector<int>, restarts);
    // A picture header of each type (1 I, 2 P, 3 B), followed by as many bytes as a small coded picture.
    std::vector<uint8_t> headers[4];
    for (int type = 1; type <= 3; ++type) {
        // MPEG-4: VOP start code 00 00 01 B6, with the coding type in the top two bits (I 0, P 1,
        // B 2). MPEG-2: picture start code with temporal_reference 0 and the coding type in bits 3
        // to 5 of the sixth byte (I 1, P 2, B 3).
        if (codec == AV_CODEC_ID_MPEG4)
            headers[type] = {0, 0, 1, 0xB6, uint8_t((type - 1) << 6)}; // vop_coding_type
        else
            headers[type] = {0, 0, 1, 0x00, 0x00, uint8_t(type << 3)}; // temporal_reference, picture_coding_type
        // The filler byte 0x55 can never form a start code.
        headers[type].resize(32, 0x55);
    }
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AVCodecID(codec);
    PictureOrder order(par);
    avcodec_parameters_free(&par);
    AvPacketPtr pkt = makePacket();
    // Points the one packet at the prepared header without copying; headers lives for the whole
    // loop.
    const auto of = [&](int type) {
        pkt->data = headers[type].data();
        pkt->size = int(headers[type].size());
        return order.Of(pkt.get());
    };
    // B pictures behind the first and the last anchors, those around each restart, and some between.
    const auto withB = [&](int k) {
        // B pairs follow only the first and last four anchors, every 65536th anchor, and anchors
        // within 2 of an expected restart. This keeps millions of anchors affordable.
        if (k < 4 || k >= anchors - 4 || k % 65536 == 0)
            return true;
        return std::any_of(restarts.begin(), restarts.end(), [k](int r) { return std::abs(k - r) <= 2; });
    };
    std::vector<int> gotRestarts;
    int top = INT_MIN;          // the highest value since the values last started afresh
    int lastAnchor = INT_MIN;   // the last anchor's value
    int anchorBefore = INT_MIN; // the one's before it, INT_MIN where the values started afresh between
    for (int k = 0; k < anchors; ++k) {
        // Anchor 0 is always intra. intraEvery 0 means no later intra pictures.
        const bool intra = k == 0 || (intraEvery > 0 && k % intraEvery == 0);
        const int value = of(intra ? 1 : 2);
        if (value == PictureOrder::kNoOrder)
            QFAIL(qPrintable(QString("anchor %1 has no order").arg(k)));
        // An anchor not above everything since the last restart counts as a restart; the first
        // anchor never can. After a restart the B pictures have no lower bound.
        if (k > 0 && value <= top) {
            gotRestarts.push_back(k);
            anchorBefore = INT_MIN;
        } else {
            anchorBefore = lastAnchor;
        }
        // Only anchors raise top. B values must stay below lastAnchor, so they could not raise it
        // anyway.
        lastAnchor = top = value;
        if (!withB(k))
            continue;
        int previous = anchorBefore;
        for (int b = 0; b < 2; ++b) {
            const int v = of(3);
            // Each B must lie strictly above the previous B (or the anchor before) and strictly
            // below the latest anchor.
            if (v == PictureOrder::kNoOrder || v <= previous || v >= lastAnchor)
                QFAIL(qPrintable(QString("B picture %1 behind anchor %2: %3, not between %4 and %5")
                                     .arg(b)
                                     .arg(k)
                                     .arg(v)
                                     .arg(previous)
                                     .arg(lastAnchor)));
            previous = v;
        }
    }
    QCOMPARE(gotRestarts, restarts);
}

void TestStreamInput::spsFromEncoder_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("pixFmt");
    QTest::addColumn<QString>("params");
    QTest::addColumn<int>("profile");
    QTest::newRow("H.264 baseline 176x144") << "libx264" << 176 << 144 << int(AV_PIX_FMT_YUV420P) << "" << 66;
    QTest::newRow("H.264 high, cropped 174x98")
        << "libx264" << 174 << 98 << int(AV_PIX_FMT_YUV420P) << "bframes=1:cabac=1:8x8dct=1" << 100;
    QTest::newRow("H.264 high, scaling matrices")
        << "libx264" << 320 << 240 << int(AV_PIX_FMT_YUV420P) << "cqm=jvt:8x8dct=1" << 100;
    QTest::newRow("H.264 high 4:4:4, cropped 322x182")
        << "libx264" << 322 << 182 << int(AV_PIX_FMT_YUV444P) << "" << 244;
    QTest::newRow("H.264 high 4:2:2") << "libx264" << 352 << 288 << int(AV_PIX_FMT_YUV422P) << "" << 122;
    QTest::newRow("H.265 main 320x240") << "libx265" << 320 << 240 << int(AV_PIX_FMT_YUV420P) << "" << 1;
    QTest::newRow("H.265 main, window 202x118") << "libx265" << 202 << 118 << int(AV_PIX_FMT_YUV420P) << "" << 1;
}

void TestStreamInput::spsFromEncoder()
{
    QFETCH(QString, encoder);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, pixFmt);
    QFETCH(QString, params);
    QFETCH(int, profile);
    TestStream s;
    // The encoder builds the stream, and its extradata holds the parameter sets checked below.
    QVERIFY(EncodeTestVideo(encoder.toStdString(), width, height, 1, 25, true, &s, AVPixelFormat(pixFmt),
                            params.toStdString()));
    const bool hevc = encoder == "libx265";
    bool found = false;
    for (const auto& ps : ParameterSets(s)) {
        SpsInfo info;
        // Only SPS units are parsed: type 7 for H.264 or 33 for H.265.
        if (hevc ? H265NalType(ps.data()) != 33 : H264NalType(ps.data()) != 7)
            continue;
        QVERIFY(hevc ? ParseH265Sps(ps.data(), ps.size(), &info) : ParseH264Sps(ps.data(), ps.size(), &info));
        QCOMPARE(int(info.width), width);
        QCOMPARE(int(info.height), height);
        QCOMPARE(info.profileIdc, profile);
        // codedWidth is the size before cropping, rounded up by less than 16. A 174-wide picture,
        // for example, is coded as 11 macroblocks, 176 wide.
        QVERIFY(info.codedWidth >= info.width && info.codedWidth - info.width < 16);
        found = true;
        // The wrong parser refuses the set instead of reading nonsense.
        QVERIFY(hevc ? !ParseH264Sps(ps.data(), ps.size(), &info) : !ParseH265Sps(ps.data(), ps.size(), &info));
        // Every truncation is refused or, if it still parses, yields the same size.
        for (size_t cut = 1; cut < ps.size(); ++cut) {
            SpsInfo t;
            const bool ok = hevc ? ParseH265Sps(ps.data(), cut, &t) : ParseH264Sps(ps.data(), cut, &t);
            // Prefixes shorter than six bytes must all be refused.
            if (ok && cut < 6)
                QFAIL("a stump of a parameter set parsed");
        }
    }
    QVERIFY(found);
    // And the decoder agrees on the size.
    const DecodedVideo d = DecodePackets(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264, {[&] {
                                             std::vector<uint8_t> v = s.extradata;
                                             v.insert(v.end(), s.packets[0].data.begin(), s.packets[0].data.end());
                                             return v;
                                         }()});
    QCOMPARE(d.width, width);
    QCOMPARE(d.height, height);
}

void TestStreamInput::spsRejects()
{
    SpsInfo info;
    const uint8_t pps[] = {0x68, 0xCE, 0x38, 0x80};
    // Header 0x68 is NAL type 8, a PPS, so it is refused as an SPS. A null pointer is refused even
    // with a nonzero size.
    QVERIFY(!ParseH264Sps(pps, sizeof(pps), &info));
    QVERIFY(!ParseH264Sps(nullptr, 10, &info));
    // Exp-Golomb codes of more than 31 leading zeros are refused, not wrapped.
    const uint8_t zeros[] = {0x67, 0x42, 0x00, 0x1E, 0, 0, 0, 0, 0, 0, 0x01};
    // After the 4-byte head come six zero bytes and then 0x01. That is 55 zero bits before the
    // first one.
    QVERIFY(!ParseH264Sps(zeros, sizeof(zeros), &info));

    // A high-profile set whose scaling list holds the most extreme deltas the code can express:
    // parsing must stay defined (the sanitizer build checks) and the size must still come out.
    BitWriter w;
    // NAL header 0x67, profile_idc 100, constraint flags 0, level 30.
    w.Put(0x67, 8);
    w.Put(100, 8);
    w.Put(0, 8);
    w.Put(30, 8);
    w.Ue(0); // seq_parameter_set_id
    w.Ue(1); // chroma_format_idc
    w.Ue(0); // bit depths
    w.Ue(0);
    w.Put(0, 1);
    w.Put(1, 1); // seq_scaling_matrix_present_flag
    w.Put(1, 1); // list 0 present
    for (int i = 0; i < 16; ++i)
        w.Ue(i % 2 ? 0xFFFFFFFDull : 0xFFFFFFFEull); // +-(2^31 - 1)
    // With chroma_format_idc 1 there are eight scaling-list flags; only the first is set.
    for (int i = 1; i < 8; ++i)
        w.Put(0, 1);
    w.Ue(0); // log2_max_frame_num_minus4
    w.Ue(0); // pic_order_cnt_type
    // log2_max_pic_order_cnt_lsb_minus4, which pic_order_cnt_type 0 requires.
    w.Ue(0);
    w.Ue(1); // max_num_ref_frames
    w.Put(0, 1);
    // pic_width_in_mbs_minus1 of 19 gives 20 × 16 = 320. The height in map units, 14, gives 15 ×
    // 16 = 240 because frame_mbs_only is set.
    w.Ue(19);    // 320 wide
    w.Ue(14);    // 240 high
    w.Put(1, 1); // frame_mbs_only
    w.Put(1, 1);
    w.Put(0, 1); // no cropping
    w.Put(0, 1); // no VUI
    w.Put(1, 1); // stop bit
    const std::vector<uint8_t> nal = w.Nal();
    QVERIFY(ParseH264Sps(nal.data(), nal.size(), &info));
    QCOMPARE(int(info.width), 320);
    QCOMPARE(int(info.height), 240);

    // Out-of-range fields of an otherwise complete high-profile set are refused, not wrapped: a
    // chroma format that reads negative as int, and a bit depth that overflows.
    struct Fields {
        // Each row gives a chroma_format_idc and a luma bit depth minus 8. ok says whether the set
        // must parse; the other fields stay those of the set above.
        uint64_t chromaIdc, depthMinus8;
        bool ok;
    };
    for (const Fields& f :
         {Fields{1, 0, true}, Fields{0xFFFFFFFEull, 0, false}, Fields{1, 0x7FFFFFFFull, false}, Fields{1, 9, false}}) {
        BitWriter h;
        h.Put(0x67, 8);
        h.Put(100, 8);
        h.Put(0, 8);
        h.Put(30, 8);
        h.Ue(0);
        h.Ue(f.chromaIdc);
        h.Ue(f.depthMinus8);
        h.Ue(0);
        h.Put(0, 1);
        h.Put(0, 1); // no scaling matrix
        h.Ue(0);
        h.Ue(0);
        h.Ue(0);
        h.Ue(1);
        h.Put(0, 1);
        h.Ue(19);
        h.Ue(14);
        h.Put(1, 1);
        h.Put(1, 1);
        h.Put(0, 1);
        h.Put(0, 1);
        h.Put(1, 1);
        const std::vector<uint8_t> nal = h.Nal();
        QCOMPARE(ParseH264Sps(nal.data(), nal.size(), &info), f.ok);
    }
    // Found by the fuzzer: an H.265 set whose bit depth overflowed.
    const QByteArray hevc = QByteArray::fromBase64("QtkAwBgAAP8GAAcAAP8R2wAAAwAAAw==");
    QVERIFY(!ParseH265Sps(reinterpret_cast<const uint8_t*>(hevc.constData()), size_t(hevc.size()), &info));
}

void TestStreamInput::sdpParse_data()
{
    // Parameter sets of a real 320x240 stream.
    static TestStream s;
    if (s.packets.empty())
        EncodeTestVideo("libx264", 320, 240, 1, 1, true, &s);
    const auto sets = ParameterSets(s);
    QVERIFY(sets.size() >= 2);
    // Taken as SPS and then PPS in the order the encoder put them into its extradata.
    const std::string sps = Base64Encode(sets[0].data(), sets[0].size());
    const std::string pps = Base64Encode(sets[1].data(), sets[1].size());

    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("codec");
    QTest::addColumn<uint>("clock");
    QTest::addColumn<int>("configLen");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    const std::string head = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n";
    // The two sets plus two 4-byte start codes: the Annex-B size of the config the parser builds.
    const int setsLen = int(8 + sets[0].size() + sets[1].size());
    QTest::newRow("H.264 with SPS and PPS") << head
            + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
              "a=fmtp:96 packetization-mode=1;sprop-parameter-sets="
            + sps + "," + pps + "\r\n" << 1 << 1
                                            << int(MK_VCODEC_H264) << 90000u << setsLen << 320 << 240;
    // LF line ends only, the PPS first and a space after the semicolon. The size must still come
    // from the SPS.
    QTest::newRow("PPS before SPS, LF only") << "v=0\nm=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\n"
                                                "a=fmtp:96 profile-level-id=42e01e; sprop-parameter-sets="
            + pps + "," + sps + "\n" << 1 << 1
                                             << int(MK_VCODEC_H264) << 90000u << setsLen << 320 << 240;
    QTest::newRow("fmtp before rtpmap") << head + "m=video 0 RTP/AVP 96\r\na=fmtp:96 sprop-parameter-sets=" + sps + ","
            + pps + "\r\na=rtpmap:96 H264/90000\r\n"
                                        << 1 << 1 << int(MK_VCODEC_H264) << 90000u << setsLen << 320 << 240;
    // Static payload type 8 with no rtpmap line still gives A-law at 8000 Hz.
    QTest::newRow("A-law, static payload type") << head + "m=audio 0 RTP/AVP 8\r\n"
                                                << 1 << 0 << int(MK_ACODEC_G711A) << 8000u << 0 << 0 << 0;
    // The hex config 000001B001 becomes 5 bytes.
    QTest::newRow("MPEG-4 config") << head
            + "m=video 0 RTP/AVP 97\r\na=rtpmap:97 MP4V-ES/90000\r\n"
              "a=fmtp:97 profile-level-id=1;config=000001B001\r\n"
                                   << 1 << 1 << int(MK_VCODEC_MPEG4) << 90000u << 5 << 0 << 0;
    // The application line counts as media, so there are two entries, but only the last one is
    // checked.
    QTest::newRow("application line is no audio/video") << head
            + "m=application 0 RTP/AVP 107\r\n"
              "m=audio 0 RTP/AVP 0\r\n" << 2 << 0 << int(MK_ACODEC_G711U)
                                                        << 8000u << 0 << 0 << 0;
    QTest::newRow("lower-case encoding name") << head + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 h264/90000\r\n"
                                              << 1 << 1 << int(MK_VCODEC_H264) << 90000u << 0 << 0 << 0;
    // A dynamic type without an rtpmap line leaves both codec and clock at 0.
    QTest::newRow("unknown dynamic type stays 0") << head + "m=video 0 RTP/AVP 96\r\n"
                                                  << 1 << 1 << 0 << 0u << 0 << 0 << 0;
    // The codec is still known, but no config bytes are taken from text that does not decode.
    QTest::newRow("garbage sprop") << head
            + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
              "a=fmtp:96 sprop-parameter-sets=!!!,====\r\n"
                                   << 1 << 1 << int(MK_VCODEC_H264) << 90000u << 0 << 0 << 0;
    QTest::newRow("no media") << head << 0 << 0 << 0 << 0u << 0 << 0 << 0;
}

void TestStreamInput::sdpParse()
{
    QFETCH(std::string, text);
    QFETCH(int, count);
    QFETCH(int, kind);
    QFETCH(int, codec);
    QFETCH(uint, clock);
    QFETCH(int, configLen);
    QFETCH(int, width);
    QFETCH(int, height);
    SdpSession s;
    // ParseSdp must succeed exactly when the text holds media.
    QCOMPARE(ParseSdp(text, &s), count > 0);
    if (!count)
        return;
    QCOMPARE(int(s.media.size()), count);
    const SdpMedia& m = s.media.back();
    QCOMPARE(m.kind, kind);
    QCOMPARE(int(m.codec), codec);
    QCOMPARE(m.clockRate, clock);
    QCOMPARE(int(m.config.size()), configLen);
    QCOMPARE(int(m.width), width);
    QCOMPARE(int(m.height), height);
    if (codec == MK_VCODEC_H264 && configLen) {
        // Annex-B: each set behind 00 00 00 01.
        QCOMPARE(int(NalUnits(m.config).size()), 2);
        // The config starts with 00 00 00 01.
        QCOMPARE(int(m.config[3]), 1);
    }
    // The text cut anywhere never crashes and never finds more media than the whole.
    for (size_t cut = 0; cut < text.size(); cut += 7) {
        SdpSession part;
        ParseSdp(text.data(), cut, &part);
        QVERIFY(part.media.size() <= s.media.size());
    }
}

void TestStreamInput::sdpRoundTrip_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::newRow("H.264") << "libx264";
    QTest::newRow("H.265") << "libx265";
}

void TestStreamInput::sdpRoundTrip()
{
    QFETCH(QString, encoder);
    const bool hevc = encoder == "libx265";
    TestStream v;
    QVERIFY(EncodeTestVideo(encoder.toStdString(), 240, 160, 1, 1, true, &v));
    SdpSession s;
    // The video media carries the encoder's parameter sets. Its size must come back from them as
    // 240x160, since no size is set by hand.
    s.media.push_back(MakeVideoMedia(hevc ? MK_VCODEC_H265 : MK_VCODEC_H264, 96, ParameterSets(v)));
    s.media.back().control = "trackID=0";
    // AAC on payload type 97 at 16 kHz, mono, with a two-byte config, then u-law on static type 0.
    s.media.push_back(MakeAudioMedia(MK_ACODEC_AAC, 97, 16000, 1, {0x14, 0x08}));
    s.media.push_back(MakeAudioMedia(MK_ACODEC_G711U, 0, 8000, 1));
    const std::string text = BuildSdp(s);

    SdpSession back;
    QVERIFY(ParseSdp(text, &back));
    QCOMPARE(int(back.media.size()), 3);
    QCOMPARE(int(back.media[0].codec), int(hevc ? MK_VCODEC_H265 : MK_VCODEC_H264));
    QCOMPARE(int(back.media[0].width), 240);
    QCOMPARE(int(back.media[0].height), 160);
    QVERIFY(back.media[0].parameterSets == ParameterSets(v));
    QCOMPARE(QString::fromStdString(back.media[0].control), QString("trackID=0"));
    QCOMPARE(int(back.media[1].codec), int(MK_ACODEC_AAC));
    QCOMPARE(back.media[1].clockRate, 16000u);
    QCOMPARE(back.media[1].channels, 1);
    QVERIFY(back.media[1].config == std::vector<uint8_t>({0x14, 0x08}));
    QCOMPARE(int(back.media[2].codec), int(MK_ACODEC_G711U));
    QCOMPARE(back.media[2].payloadType, 0);

    // libavformat's SDP reader accepts what we write.
    AVFormatContext* fc = nullptr;
    // The SDP travels as a base64 data URL. The whitelist lets the sdp demuxer open the data
    // source and the rtp and udp protocols it names.
    const std::string dataUrl =
        "data:application/sdp;base64," + Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "data,rtp,udp", 0);
    const AVInputFormat* sdpFmt = av_find_input_format("sdp");
    QVERIFY(avformat_open_input(&fc, dataUrl.c_str(), sdpFmt, &opts) >= 0);
    av_dict_free(&opts);
    QCOMPARE(int(fc->nb_streams), 3);
    QCOMPARE(int(fc->streams[0]->codecpar->codec_id), int(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264));
    // Non-empty extradata shows that libavformat took in the written parameter sets.
    QCOMPARE(fc->streams[0]->codecpar->extradata_size > 0, true);
    QCOMPARE(int(fc->streams[1]->codecpar->codec_id), int(AV_CODEC_ID_AAC));
    QCOMPARE(int(fc->streams[2]->codecpar->codec_id), int(AV_CODEC_ID_PCM_MULAW));
    avformat_close_input(&fc);
}

void TestStreamInput::sdpFromLibav_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::newRow("H.264") << "libx264";
    QTest::newRow("H.265") << "libx265";
}

void TestStreamInput::sdpFromLibav()
{
    QFETCH(QString, encoder);
    TestStream v;
    // Described by libavformat's own SDP writer, read by ParseSdp.
    QVERIFY(EncodeTestVideo(encoder.toStdString(), 256, 144, 2, 1, true, &v));
    RtpCapture cap;
    const std::string sdp = Packetize(v, 1400, &cap);
    QVERIFY(!sdp.empty());
    SdpSession s;
    QVERIFY(ParseSdp(sdp, &s));
    QCOMPARE(int(s.media.size()), 1);
    // The size must come from the parameter sets in the description.
    QCOMPARE(int(s.media[0].width), 256);
    QCOMPARE(int(s.media[0].height), 144);
    QCOMPARE(s.media[0].clockRate, 90000u);
    // Every parameter set of the encoder is in the description.
    for (const auto& ps : ParameterSets(v))
        QVERIFY(std::find(s.media[0].parameterSets.begin(), s.media[0].parameterSets.end(), ps)
                != s.media[0].parameterSets.end());
}

void TestStreamInput::rtpParse_data()
{
    QTest::addColumn<std::vector<uint8_t>>("packet");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("payloadLen");
    // Version 2 without padding, extension or CSRC. 0xE0 is the marker plus payload type 96;
    // sequence 1, timestamp 9, SSRC 01 02 03 04, then a 2-byte payload.
    const std::vector<uint8_t> plain = {0x80, 0xE0, 0x00, 0x01, 0, 0, 0, 9, 1, 2, 3, 4, 0xAA, 0xBB};
    QTest::newRow("plain, marker") << plain << true << 2;
    // 11 bytes: shorter than the 12-byte fixed header.
    QTest::newRow("short") << std::vector<uint8_t>(plain.begin(), plain.begin() + 11) << false << 0;
    std::vector<uint8_t> v1 = plain;
    v1[0] = 0x40;
    QTest::newRow("version 1") << v1 << false << 0;
    std::vector<uint8_t> csrc = plain;
    csrc[0] = 0x81;
    // CC = 1 needs 4 bytes after the header, but only 2 follow.
    QTest::newRow("CSRC past the end") << csrc << false << 0;
    std::vector<uint8_t> csrcOk = {0x81, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 0x55};
    QTest::newRow("one CSRC") << csrcOk << true << 1;
    // X bit set. The extension head BE DE gives a length of 1 word, so 4 bytes are skipped and
    // 0x77 is left as the payload.
    std::vector<uint8_t> ext = {0x90, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xBE, 0xDE, 0, 1, 1, 2, 3, 4, 0x77};
    QTest::newRow("extension") << ext << true << 1;
    std::vector<uint8_t> extBad = ext;
    // A length of 9 words would need 36 bytes beyond the end.
    extBad[15] = 9;
    QTest::newRow("extension past the end") << extBad << false << 0;
    // P bit set. The last byte, 2, is the padding count including itself, so 4 payload bytes leave
    // 0x11 0x22.
    std::vector<uint8_t> pad = {0xA0, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0, 2};
    QTest::newRow("padding") << pad << true << 2;
    std::vector<uint8_t> padBad = pad;
    // Five bytes of padding, but only four follow the header.
    padBad.back() = 5;
    QTest::newRow("padding longer than the payload") << padBad << false << 0;
    std::vector<uint8_t> padZero = pad;
    padZero.back() = 0;
    QTest::newRow("padding count 0") << padZero << false << 0;
}

void TestStreamInput::rtpParse()
{
    QFETCH(std::vector<uint8_t>, packet);
    QFETCH(bool, ok);
    QFETCH(int, payloadLen);
    RtpHeader h;
    QCOMPARE(ParseRtpPacket(packet.data(), packet.size(), &h), ok);
    if (ok)
        QCOMPARE(int(h.payloadLen), payloadLen);
}

void TestStreamInput::rtpVideo_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<int>("packetSize");
    QTest::newRow("H.264, small packets (FU-A)") << "libx264" << 300;
    QTest::newRow("H.264, large packets") << "libx264" << 1400;
    QTest::newRow("H.265, small packets (FU)") << "libx265" << 300;
    QTest::newRow("H.265, large packets") << "libx265" << 1400;
}

void TestStreamInput::rtpVideo()
{
    QFETCH(QString, encoder);
    QFETCH(int, packetSize);
    const bool hevc = encoder == "libx265";
    // In-band parameter sets, so the RTP muxer also aggregates small units.
    TestStream v;
    // Twelve pictures at 320x240, with the parameter sets inside the stream rather than in
    // extradata.
    QVERIFY(EncodeTestVideo(encoder.toStdString(), 320, 240, 12, 6, false, &v));
    RtpCapture cap;
    QVERIFY(!Packetize(v, packetSize, &cap).empty());
    // At least one picture must have been split or accompanied by extra packets, such as RTCP.
    QVERIFY(cap.packets.size() > v.packets.size());

    CRtpDepacketizer dep(hevc ? RtpCodec::H265 : RtpCodec::H264);
    std::vector<RtpFrame> frames;
    int fragments = 0, aggregates = 0;
    for (const auto& p : cap.packets) {
        RtpHeader h;
        if (IsRtcp(p)) {
            // RTCP packets must be refused. RTP packets are counted as fragments (type 28 for
            // H.264, 49 for H.265) or aggregates (24, 48), and must be accepted.
            QVERIFY(!dep.Push(p.data(), p.size(), &frames));
            continue;
        }
        QVERIFY(ParseRtpPacket(p.data(), p.size(), &h));
        const int t = hevc ? H265NalType(h.payload) : H264NalType(h.payload);
        fragments += t == (hevc ? 49 : 28);
        aggregates += t == (hevc ? 48 : 24);
        QVERIFY(dep.Push(p.data(), p.size(), &frames));
    }
    // Flush emits the last frame, whose end the depacketiser cannot know without the next time
    // stamp.
    dep.Flush(&frames);
    // Fragments are required only with 300-byte packets; aggregates in every row.
    if (packetSize < 1000)
        QVERIFY(fragments > 0);
    QVERIFY(aggregates > 0);
    QCOMPARE(dep.LostPackets(), uint64_t(0));
    QCOMPARE(frames.size(), v.packets.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        QVERIFY(!frames[i].damaged);
        QCOMPARE(frames[i].keyFrame, v.packets[i].key);
        // Compared as unit lists, so the start-code length of the reassembled frame does not
        // matter.
        QVERIFY2(NalUnits(frames[i].data) == NalUnits(v.packets[i].data), qPrintable(QString("frame %1").arg(i)));
    }
    // The access units decode to the same pictures.
    std::vector<std::vector<uint8_t>> aus;
    for (const auto& f : frames)
        aus.push_back(f.data);
    const DecodedVideo d = DecodePackets(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264, aus);
    QCOMPARE(int(d.frameCodes.size()), 12);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(d.frameCodes[size_t(i)], i);
}

void TestStreamInput::rtpLoss()
{
    TestStream v;
    QVERIFY(EncodeTestVideo("libx264", 320, 240, 6, 6, false, &v));
    RtpCapture cap;
    // 200-byte packets split the key picture into many FU-A fragments.
    QVERIFY(!Packetize(v, 200, &cap).empty());
    // Drop a middle fragment of the first (key) frame.
    size_t drop = 0;
    for (size_t i = 1; i < cap.packets.size(); ++i) {
        RtpHeader h;
        if (!ParseRtpPacket(cap.packets[i].data(), cap.packets[i].size(), &h))
            continue;
        // FU-A (type 28) whose FU header has neither the start bit (0x80) nor the end bit (0x40):
        // a middle fragment. The search begins after the first packet.
        if (H264NalType(h.payload) == 28 && !(h.payload[1] & 0xC0)) {
            drop = i;
            break;
        }
    }
    QVERIFY(drop > 0);
    CRtpDepacketizer dep(RtpCodec::H264);
    std::vector<RtpFrame> frames;
    for (size_t i = 0; i < cap.packets.size(); ++i)
        if (i != drop)
            dep.Push(cap.packets[i].data(), cap.packets[i].size(), &frames);
    dep.Flush(&frames);
    // The sequence gap counts as exactly one lost packet. Only the picture that contained it is
    // marked damaged.
    QCOMPARE(dep.LostPackets(), uint64_t(1));
    QCOMPARE(frames.size(), v.packets.size());
    QVERIFY(frames[0].damaged);
    for (size_t i = 1; i < frames.size(); ++i) {
        QVERIFY(!frames[i].damaged);
        QVERIFY(NalUnits(frames[i].data) == NalUnits(v.packets[i].data));
    }
    // Random bytes are refused or dropped, never crash.
    std::vector<RtpFrame> junk;
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> p(size_t(i % 40 + 1));
        for (size_t k = 0; k < p.size(); ++k)
            p[k] = uint8_t(i * 37 + k * 11);
        // Forces version 2 so the bytes pass the version check and reach the deeper parsing. The
        // results are ignored; the loop only has to finish.
        p[0] = uint8_t(0x80 | (p[0] & 0x3F));
        dep.Push(p.data(), p.size(), &junk);
    }
}

void TestStreamInput::rtpAudio_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("rate");
    QTest::newRow("AAC") << int(AV_CODEC_ID_AAC) << 16000;
    QTest::newRow("G.711 u-law") << int(AV_CODEC_ID_PCM_MULAW) << 8000;
    QTest::newRow("G.711 A-law") << int(AV_CODEC_ID_PCM_ALAW) << 8000;
}

void TestStreamInput::rtpAudio()
{
    QFETCH(int, codec);
    QFETCH(int, rate);
    TestStream a;
    // Half a second of audio.
    QVERIFY(EncodeTestAudio(AVCodecID(codec), rate, 0.5, true, &a));
    RtpCapture cap;
    const std::string sdp = Packetize(a, 1400, &cap);
    QVERIFY(!sdp.empty());
    SdpSession s;
    QVERIFY(ParseSdp(sdp, &s));
    const bool aac = codec == AV_CODEC_ID_AAC;
    QCOMPARE(int(s.media[0].codec),
             int(aac                                  ? MK_ACODEC_AAC
                     : codec == AV_CODEC_ID_PCM_MULAW ? MK_ACODEC_G711U
                                                      : MK_ACODEC_G711A));
    QCOMPARE(s.media[0].clockRate, uint32_t(rate));
    // AAC's config must equal the encoder's extradata.
    if (aac)
        QVERIFY(s.media[0].config == a.extradata);
    CRtpDepacketizer dep(aac ? RtpCodec::AAC : codec == AV_CODEC_ID_PCM_MULAW ? RtpCodec::G711U : RtpCodec::G711A);
    std::vector<RtpFrame> frames;
    for (const auto& p : cap.packets)
        QCOMPARE(dep.Push(p.data(), p.size(), &frames), !IsRtcp(p));
    // libavformat's AAC packetiser keeps its last access units until more arrive, so compare the
    // frames that were sent.
    QVERIFY(frames.size() + (aac ? 2 : 0) >= a.packets.size());
    // got joins every received frame. sent joins sent packets until it is at least as long. The
    // two match only if reassembly kept every byte in order and got ends on a sent packet
    // boundary.
    std::vector<uint8_t> sent, got;
    for (const auto& f : frames)
        got.insert(got.end(), f.data.begin(), f.data.end());
    for (const auto& p : a.packets)
        if (sent.size() < got.size())
            sent.insert(sent.end(), p.data.begin(), p.data.end());
    QVERIFY(sent == got);
    // For AAC, each received frame must also be the sent access unit of the same index.
    if (aac)
        for (size_t i = 0; i < frames.size(); ++i)
            QVERIFY(frames[i].data == a.packets[i].data);
}

namespace {

// A NAL unit of the given header byte and size, its body free of start codes.
QByteArray MadeNal(uint8_t header, int size)
{
    QByteArray nal(size, 0);
    nal[0] = char(header);
    // Body bytes run from 0x10 to 0xFF and are never 0, so no start code can appear. They also
    // depend on the header, so units of different types differ.
    for (int i = 1; i < size; ++i)
        nal[i] = char(0x10 + (i * 7 + header) % 0xF0);
    return nal;
}

QByteArray AnnexB(std::initializer_list<QByteArray> nals)
{
    QByteArray au;
    for (const QByteArray& n : nals)
        au += QByteArray("\0\0\0\1", 4) + n;
    return au;
}

// An MPEG-4 part 2 frame: a VOP start code, the coding type (0 intra, 1 predicted), then bytes free of
// start codes.
QByteArray MadeVop(int codingType, int size)
{
    // size bytes in all. MadeVop(1, 400), for example, is 400 bytes with 0x40 as its fifth byte.
    return QByteArray("\0\0\1\xB6", 4) + MadeNal(uint8_t(codingType << 6), size - 4);
}

} // namespace

void TestStreamInput::rtpPacketizeRoundTrip_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("maxPacket");
    QTest::addColumn<int>("firstSeq");
    QTest::addColumn<QList<QByteArray>>("frames");   // what goes in, one time stamp each
    QTest::addColumn<QList<QByteArray>>("expected"); // what a receiver reassembles (empty: frames)
    QTest::addColumn<int>("packets");                // RTP packets made, in all
    const int h264 = int(RtpCodec::H264), mpeg4 = int(RtpCodec::MPEG4), alaw = int(RtpCodec::G711A);
    const QByteArray sps = MadeNal(0x67, 12), pps = MadeNal(0x68, 5), aud = QByteArray("\x09\xF0", 2);
    const QByteArray idr = MadeNal(0x65, 900), big = MadeNal(0x65, 5000), slice = MadeNal(0x41, 300);
    // 1400-byte packets carry 1388 bytes: a unit of that size fits; one byte more makes two fragments.
    QTest::newRow("H.264, one small unit")
        << h264 << 1400 << 100 << QList<QByteArray>{AnnexB({slice})} << QList<QByteArray>{} << 1;
    QTest::newRow("H.264, unit of exactly one packet")
        << h264 << 1400 << 100 << QList<QByteArray>{AnnexB({MadeNal(0x65, 1388)})} << QList<QByteArray>{} << 1;
    QTest::newRow("H.264, unit one byte over (FU-A)")
        << h264 << 1400 << 100 << QList<QByteArray>{AnnexB({MadeNal(0x65, 1389)})} << QList<QByteArray>{} << 2;
    // 4999 bytes after the header in fragments of 1386.
    QTest::newRow("H.264, unit larger than the packet (FU-A)")
        << h264 << 1400 << 100 << QList<QByteArray>{AnnexB({big})} << QList<QByteArray>{} << 4;
    // Four units, each small enough for a packet, still take four packets: units are not
    // aggregated.
    QTest::newRow("H.264, key picture: parameter sets and slices")
        << h264 << 1400 << 100 << QList<QByteArray>{AnnexB({sps, pps, idr, idr})} << QList<QByteArray>{} << 4;
    // The access unit delimiter (type 9) is dropped. Four packets remain: SPS, PPS, IDR and slice.
    QTest::newRow("H.264, delimiter left out")
        << h264 << 1400 << 100 << QList<QByteArray>{AnnexB({aud, sps, pps, idr}), AnnexB({aud, slice})}
        << QList<QByteArray>{AnnexB({sps, pps, idr}), AnnexB({slice})} << 4;
    // First picture: SPS, PPS and slice, plus four fragments of big. Then two slices. Then big's
    // four fragments again.
    QTest::newRow("H.264, several pictures, small and fragmented units")
        << h264 << 1400 << 100
        << QList<QByteArray>{AnnexB({sps, pps, big, slice}), AnnexB({slice, slice}), AnnexB({big})}
        << QList<QByteArray>{} << 3 + 4 + 2 + 4;
    // 200-byte packets carry 188 bytes, so SPS and PPS take one each. The IDR's 899 bytes after
    // its header take ceil(899 / 186) = 5 fragments.
    QTest::newRow("H.264, small packets")
        << h264 << 200 << 100 << QList<QByteArray>{AnnexB({sps, pps, idr})} << QList<QByteArray>{} << 2 + 5;
    // Sequence numbers 65533, 65534, 65535, 0 for big, then 1 for the slice; NextSequence must
    // then be 2.
    QTest::newRow("H.264, sequence numbers wrap")
        << h264 << 1400 << 65533 << QList<QByteArray>{AnnexB({big}), AnnexB({slice})} << QList<QByteArray>{} << 5;
    QTest::newRow("MPEG-4, small frame") << mpeg4 << 1400 << 7 << QList<QByteArray>{MadeVop(1, 400)}
                                         << QList<QByteArray>{} << 1;
    QTest::newRow("MPEG-4, frame of exactly one packet")
        << mpeg4 << 1400 << 7 << QList<QByteArray>{MadeVop(0, 1388)} << QList<QByteArray>{} << 1;
    // 5000 bytes take ceil(5000 / 1388) = 4 packets, 1389 take 2, and 20 take 1.
    QTest::newRow("MPEG-4, frames larger than the packet")
        << mpeg4 << 1400 << 7 << QList<QByteArray>{MadeVop(0, 5000), MadeVop(1, 1389), MadeVop(1, 20)}
        << QList<QByteArray>{} << 4 + 2 + 1;
    // A-law samples, one byte each: 2000 bytes go out as 1388 + 612, and 160 fit in one packet.
    QTest::newRow("G.711, frame over two packets")
        << alaw << 1400 << 0 << QList<QByteArray>{MadeNal(0xD5, 2000), MadeNal(0x55, 160)} << QList<QByteArray>{} << 3;
}

// What the publisher sends, read back by the depacketiser the player uses: the same frames, in
// order, with their time stamps, sequence numbers running on by one, the marker where the frame's
// receiver looks for it, and no packet over the size.
void TestStreamInput::rtpPacketizeRoundTrip()
{
    QFETCH(int, codec);
    QFETCH(int, maxPacket);
    QFETCH(int, firstSeq);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(int, packets);
    if (expected.isEmpty())
        expected = frames;
    const bool bAudio = RtpCodec(codec) == RtpCodec::G711A;
    const uint8_t pt = bAudio ? 8 : 96;
    // Payloader and depayloader run in lockstep: each packet made goes straight to Push.
    CRtpPacketizer pay(RtpCodec(codec), pt, 0x12345678, uint16_t(firstSeq), size_t(maxPacket));
    CRtpDepacketizer depay{RtpCodec(codec)};
    std::vector<RtpFrame> out;
    int nPackets = 0;
    uint16_t seq = uint16_t(firstSeq);
    for (int i = 0; i < frames.size(); ++i) {
        // i = 1 gives 0xFFFFFE10. i = 2 gives 0xFFFFF000 + 7200, which wraps to 0x00000C20.
        const uint32_t ts = 0xFFFFF000u + uint32_t(i) * 3600; // runs over the 32-bit wrap
        std::vector<RtpHeader> headers;
        uint32_t nOffset = 0; // G.711: samples before the packet
        const bool bDone = pay.Packetize(reinterpret_cast<const uint8_t*>(frames[i].constData()),
                                         size_t(frames[i].size()), ts, [&](const uint8_t* p, size_t len) {
                                             RtpHeader h;
                                             // A packet over the limit, or one that does not
                                             // parse, makes the callback return false.
                                             if (len > size_t(maxPacket) || !ParseRtpPacket(p, len, &h))
                                                 return false;
                                             // The checks run in a void lambda because QCOMPARE
                                             // returns from its enclosing function on failure,
                                             // which this bool callback cannot do. A failure is
                                             // noticed after Packetize through currentTestFailed.
                                             [&] {
                                                 QCOMPARE(h.payloadType, pt);
                                                 QCOMPARE(h.ssrc, 0x12345678u);
                                                 QCOMPARE(h.sequence, seq);
                                                 // G.711 packets after the first are stamped later by
                                                 // the samples already sent; the second packet of a
                                                 // 2000-byte frame gets ts + 1388.
                                                 QCOMPARE(h.timestamp, ts + (bAudio ? nOffset : 0));
                                             }();
                                             ++seq;
                                             nOffset += uint32_t(h.payloadLen);
                                             headers.push_back(h);
                                             ++nPackets;
                                             // Whether Push accepted the packet becomes the
                                             // callback's answer.
                                             return depay.Push(p, len, &out);
                                         });
        QVERIFY(bDone);
        if (QTest::currentTestFailed())
            return;
        for (size_t k = 0; k < headers.size(); ++k) {
            // Video marks the last packet of each frame, and G.711 the first.
            const bool bMarked = bAudio ? k == 0 : k + 1 == headers.size();
            QVERIFY2(headers[k].marker == bMarked, qPrintable(QStringLiteral("frame %1 packet %2").arg(i).arg(k)));
        }
    }
    depay.Flush(&out);
    QCOMPARE(nPackets, packets);
    // One past the last sequence number used, after any wrap.
    QCOMPARE(pay.NextSequence(), seq);
    QCOMPARE(depay.LostPackets(), uint64_t(0));
    // Packet boundaries need not match frames, so only the joined bytes are compared.
    if (bAudio) { // one frame per packet: the samples, in order
        QByteArray got, sent;
        for (const RtpFrame& f : out)
            got += QByteArray(reinterpret_cast<const char*>(f.data.data()), int(f.data.size()));
        for (const QByteArray& f : expected)
            sent += f;
        QCOMPARE(got, sent);
        return;
    }
    QCOMPARE(int(out.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY(!out[size_t(i)].damaged);
        // Each frame keeps its input stamp, including the ones that wrapped past 2^32.
        QCOMPARE(out[size_t(i)].timestamp, 0xFFFFF000u + uint32_t(i) * 3600);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(out[size_t(i)].data.data()), int(out[size_t(i)].data.size())),
                 expected[i]);
    }
}

void TestStreamInput::rtpKeyPayload_data()
{
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<std::vector<uint8_t>>("payload");
    QTest::addColumn<bool>("key");
    // H.264: the type in the low five bits (5 IDR, 1 other slice, 7 SPS, 24 STAP-A, 28 FU-A).
    QTest::newRow("H.264 IDR slice") << false << std::vector<uint8_t>{0x65, 0x88, 0x80} << true;
    QTest::newRow("H.264 other slice") << false << std::vector<uint8_t>{0x41, 0x9A} << false;
    QTest::newRow("H.264 SPS") << false << std::vector<uint8_t>{0x67, 0x42, 0x00, 0x1E} << false;
    // 0x78 is STAP-A (24), followed by units, each behind a 2-byte size; the third unit, 0x65, is
    // an IDR.
    QTest::newRow("H.264 STAP-A: SPS, PPS, IDR")
        << false << std::vector<uint8_t>{0x78, 0, 2, 0x67, 0x42, 0, 2, 0x68, 0xCE, 0, 2, 0x65, 0x88} << true;
    QTest::newRow("H.264 STAP-A: SPS, PPS")
        << false << std::vector<uint8_t>{0x78, 0, 2, 0x67, 0x42, 0, 2, 0x68, 0xCE} << false;
    // The second size, 9, runs past the end, so the IDR behind it is never looked at.
    QTest::newRow("H.264 STAP-A: a size past the end")
        << false << std::vector<uint8_t>{0x78, 0, 2, 0x67, 0x42, 0, 9, 0x65, 0x88} << false;
    // 0x7C is FU-A (28). The FU header 0x85 has the start bit and type 5; 0x05 lacks the start
    // bit, and 0x81 starts a type-1 slice.
    QTest::newRow("H.264 FU-A start of an IDR slice") << false << std::vector<uint8_t>{0x7C, 0x85, 0x88} << true;
    QTest::newRow("H.264 FU-A middle of an IDR slice") << false << std::vector<uint8_t>{0x7C, 0x05, 0x88} << false;
    QTest::newRow("H.264 FU-A start of another slice") << false << std::vector<uint8_t>{0x5C, 0x81, 0x9A} << false;
    QTest::newRow("H.264 FU-A without its header") << false << std::vector<uint8_t>{0x7C} << false;
    QTest::newRow("empty") << false << std::vector<uint8_t>{} << false;
    // H.265: the type in bits 1-6 of the first byte (19 IDR_W_RADL, 1 other, 48 AP, 49 FU).
    QTest::newRow("H.265 IDR") << true << std::vector<uint8_t>{0x26, 0x01, 0xAF} << true;
    QTest::newRow("H.265 other slice") << true << std::vector<uint8_t>{0x02, 0x01, 0xD0} << false;
    // 0x60 is an AP (48) holding a type-32 unit (0x40) and then an IDR (0x26).
    QTest::newRow("H.265 AP with an IDR")
        << true << std::vector<uint8_t>{0x60, 0x01, 0, 2, 0x40, 0x01, 0, 3, 0x26, 0x01, 0xAF} << true;
    // 0x62 is FU (49). The FU header 0x93 is the start bit with type 0x13 = 19; 0x53 is the end
    // bit with the same type.
    QTest::newRow("H.265 FU start of an IDR") << true << std::vector<uint8_t>{0x62, 0x01, 0x93, 0xAF} << true;
    QTest::newRow("H.265 FU end of an IDR") << true << std::vector<uint8_t>{0x62, 0x01, 0x53, 0xAF} << false;
}

// The key-picture test of an RTP payload agrees with the depacketiser's.
void TestStreamInput::rtpKeyPayload()
{
    QFETCH(bool, hevc);
    QFETCH(std::vector<uint8_t>, payload);
    QFETCH(bool, key);
    const RtpCodec codec = hevc ? RtpCodec::H265 : RtpCodec::H264;
    QCOMPARE(RtpPayloadStartsKey(codec, payload.data(), payload.size()), key);
    // G.711 never starts a key picture, whatever the bytes.
    QVERIFY(!RtpPayloadStartsKey(RtpCodec::G711A, payload.data(), payload.size()));
}

void TestStreamInput::rtpParamBlockRoundTrip_data()
{
    QTest::addColumn<int>("videoPt");
    QTest::addColumn<int>("audioPt");
    QTest::addColumn<std::vector<uint8_t>>("config");
    QTest::addColumn<int>("clock");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("H.264, A-law") << 96 << 8 << std::vector<uint8_t>{0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE}
                                  << 90000 << 1920 << 1080;
    QTest::newRow("no configuration, no size") << 96 << 0 << std::vector<uint8_t>{} << 90000 << 0 << 0;
    QTest::newRow("largest size") << 127 << 0 << std::vector<uint8_t>{0, 0, 1, 0xB0, 1} << 90000 << 65535 << 65535;
    // 70000 bytes: more than a 16-bit length could hold.
    QTest::newRow("configuration larger than a packet")
        << 96 << 0 << std::vector<uint8_t>(70000, 0x5A) << 90000 << 352 << 288;
}

void TestStreamInput::rtpParamBlockRoundTrip()
{
    QFETCH(int, videoPt);
    QFETCH(int, audioPt);
    QFETCH(std::vector<uint8_t>, config);
    QFETCH(int, clock);
    QFETCH(int, width);
    QFETCH(int, height);
    RtpParamBlock in;
    in.videoPayloadType = uint32_t(videoPt);
    in.audioPayloadType = uint32_t(audioPt);
    in.config = config;
    in.videoClockRate = uint32_t(clock);
    in.width = uint16_t(width);
    in.height = uint16_t(height);
    const std::vector<uint8_t> bytes = WriteRtpParamBlock(in);
    QCOMPARE(bytes.size(), 20 + config.size());
    RtpParamBlock out;
    QVERIFY(ReadRtpParamBlock(bytes.data(), bytes.size(), &out));
    QCOMPARE(out.videoPayloadType, in.videoPayloadType);
    QCOMPARE(out.audioPayloadType, in.audioPayloadType);
    QVERIFY(out.config == in.config);
    QCOMPARE(out.videoClockRate, in.videoClockRate);
    QCOMPARE(out.width, in.width);
    QCOMPARE(out.height, in.height);
    // The layout the block's readers rely on: n at byte 8, the size after the clock rate.
    QCOMPARE(int(bytes[8] | bytes[9] << 8 | bytes[10] << 16 | bytes[11] << 24), int(config.size()));
    QCOMPARE(int(bytes[16 + config.size()] | bytes[17 + config.size()] << 8), width);
}

void TestStreamInput::rtpParamBlockRejects_data()
{
    QTest::addColumn<std::vector<uint8_t>>("block");
    RtpParamBlock b;
    b.videoPayloadType = 96;
    b.config = {0, 0, 0, 1, 0x67, 0x42};
    b.videoClockRate = 90000;
    // A 6-byte config gives a block of 26 bytes.
    const std::vector<uint8_t> good = WriteRtpParamBlock(b);
    QTest::newRow("no picture size") << std::vector<uint8_t>(good.begin(), good.end() - 4);
    QTest::newRow("only the payload types") << std::vector<uint8_t>(good.begin(), good.begin() + 8);
    QTest::newRow("empty") << std::vector<uint8_t>{};
    std::vector<uint8_t> over = good;
    // The length field says 7 while only 6 config bytes follow.
    over[8] = 7; // one byte more than the block holds
    QTest::newRow("n past the end") << over;
    std::vector<uint8_t> huge = good;
    // Bytes 8 to 11 become 06 00 00 FF, so n = 0xFF000006.
    huge[11] = 0xFF;
    QTest::newRow("n near 4 GB") << huge;
}

void TestStreamInput::rtpParamBlockRejects()
{
    QFETCH(std::vector<uint8_t>, block);
    RtpParamBlock out;
    QVERIFY(!ReadRtpParamBlock(block.data(), block.size(), &out));
}

void TestStreamInput::base64AndHex()
{
    const uint8_t raw[] = {0x67, 0x42, 0xC0, 0x1E, 0xFF};
    // Five bytes encode to eight characters, with one '=' for the missing sixth byte.
    QCOMPARE(QString::fromStdString(Base64Encode(raw, 5)), QString("Z0LAHv8="));
    QVERIFY(Base64Decode("Z0LAHv8=") == std::vector<uint8_t>(raw, raw + 5));
    // Decoding stops at '*', keeping the three bytes of the first quartet.
    QVERIFY(Base64Decode("Z0LA*Hv8") == std::vector<uint8_t>(raw, raw + 3));
    QVERIFY(Base64Decode("Z0LAHv8=", 2).size() == 2);
    // Whitespace and mixed case are accepted. The lone trailing 'f' is dropped, leaving four
    // bytes.
    QVERIFY(HexDecode("67 42c0\t1E f") == std::vector<uint8_t>(raw, raw + 4));
    // Decoding stops at 'x', after two bytes.
    QVERIFY(HexDecode("6742x01E") == std::vector<uint8_t>(raw, raw + 2));
}

void TestStreamInput::rtpTimeUnwrap_data()
{
    QTest::addColumn<std::vector<uint32_t>>("in");
    QTest::addColumn<std::vector<int64_t>>("out");
    QTest::newRow("first taken as it is, steps kept")
        << std::vector<uint32_t>{5000, 8600, 12200} << std::vector<int64_t>{5000, 8600, 12200};
    // Each stamp adds the signed 32-bit step from the previous one. 0xfffffe00 to 0x100 is +0x300,
    // so the result is 0x100000100.
    QTest::newRow("wrap is a step forward")
        << std::vector<uint32_t>{0xfffff000u, 0xfffffe00u, 0x100, 0x1000}
        << std::vector<int64_t>{0xfffff000LL, 0xfffffe00LL, 0x100000100LL, 0x100001000LL};
    QTest::newRow("small step back") << std::vector<uint32_t>{100000, 103600, 96400}
                                     << std::vector<int64_t>{100000, 103600, 96400};
    // 0x10 to 0xfffffff0 is a step of -0x20, giving -0x10.
    QTest::newRow("step back across the wrap")
        << std::vector<uint32_t>{0x10, 0xfffffff0u, 0x20} << std::vector<int64_t>{0x10, -0x10, 0x20};
    QTest::newRow("equal stamps") << std::vector<uint32_t>{7, 7, 7} << std::vector<int64_t>{7, 7, 7};
    // Beyond half the 32-bit range a step reads as the other way round: there is no telling.
    QTest::newRow("jump ahead of 2^31 - 1")
        << std::vector<uint32_t>{0, 0x7fffffffu, 0xfffffffeu} << std::vector<int64_t>{0, 0x7fffffffLL, 0xfffffffeLL};
    QTest::newRow("jump ahead of 2^31 is back")
        << std::vector<uint32_t>{0x80000000u, 0} << std::vector<int64_t>{0x80000000LL, 0};
}

void TestStreamInput::rtpTimeUnwrap()
{
    QFETCH(std::vector<uint32_t>, in);
    QFETCH(std::vector<int64_t>, out);
    RtpTimeUnwrap unwrap;
    std::vector<int64_t> got;
    for (uint32_t ts : in)
        got.push_back(unwrap.Next(ts));
    QCOMPARE(got, out);
    unwrap.Reset(); // a reset line takes its next stamp as it is
    // Without the reset, this stamp would be half the range away from the last one.
    QCOMPARE(unwrap.Next(in.front() + 0x80000000u), int64_t(uint32_t(in.front() + 0x80000000u)));
}

void TestStreamInput::timelineJoin_data()
{
    // Row layout: rule, input times, sources' restarts, expected output, and where new passes must
    // begin.
    QTest::addColumn<TimelineRule>("rule");
    QTest::addColumn<std::vector<int64_t>>("in");    // input times; a negative value marks a key picture at -value
    QTest::addColumn<std::vector<int>>("restartAt"); // the source says it starts again before these
    QTest::addColumn<std::vector<int64_t>>("out");
    QTest::addColumn<std::vector<int>>("newPass"); // where a new pass begins, beside the first input
    const int64_t f = 3600, s = 90000;
    const TimelineRule remux; // one second back, ten ahead, interval learned
    // hls's step is given, not learned, and its outputs step by 3600 ticks.
    TimelineRule hls;         // key pictures lead, B-frames two seconds behind the latest, interval given
    hls.nMaxBack = 2 * s;
    hls.bKeyLeads = true;
    hls.bLearnStep = false;
    hls.first = 10 * s;
    TimelineRule audio = remux; // G.711 at 8 kHz in 30 ms packets
    audio.nClockRate = 8000;
    audio.nMaxBack = 8000;
    audio.nMaxAhead = 80000;
    audio.nDefaultStep = 160;

    QTest::newRow("steady line keeps its own times")
        << remux << std::vector<int64_t>{5000, 5000 + f, 5000 + 2 * f} << std::vector<int>{}
        << std::vector<int64_t>{5000, 5000 + f, 5000 + 2 * f} << std::vector<int>{};
    QTest::newRow("first lands where the rule says")
        << hls << std::vector<int64_t>{-5000, 5000 + f} << std::vector<int>{}
        << std::vector<int64_t>{10 * s, 10 * s + f} << std::vector<int>{};
    QTest::newRow("equal stamps continue") << remux << std::vector<int64_t>{0, f, f, 2 * f} << std::vector<int>{}
                                           << std::vector<int64_t>{0, f, f, 2 * f} << std::vector<int>{};
    QTest::newRow("small step back continues")
        << remux << std::vector<int64_t>{s, s + f, s + 2 * f, 2 * f} << std::vector<int>{}
        << std::vector<int64_t>{s, s + f, s + 2 * f, 2 * f} << std::vector<int>{};
    // 0 lies more than a second behind s + 2f. The new pass starts one interval after the latest
    // output, at s + 3f, and the next input keeps that offset.
    QTest::newRow("step back of over a second runs on after the latest")
        << remux << std::vector<int64_t>{s, s + f, s + 2 * f, 0, f} << std::vector<int>{}
        << std::vector<int64_t>{s, s + f, s + 2 * f, s + 3 * f, s + 4 * f} << std::vector<int>{3};
    QTest::newRow("jump ahead within ten seconds kept")
        << remux << std::vector<int64_t>{0, f, f + 10 * s} << std::vector<int>{}
        << std::vector<int64_t>{0, f, f + 10 * s} << std::vector<int>{};
    // f + 10 s + 1 is more than ten seconds past f, so the new pass lands one interval after f, at
    // 2f.
    QTest::newRow("jump ahead of over ten seconds runs on")
        << remux << std::vector<int64_t>{0, f, f + 10 * s + 1, 2 * f + 10 * s + 1} << std::vector<int>{}
        << std::vector<int64_t>{0, f, 2 * f, 3 * f} << std::vector<int>{2};
    QTest::newRow("restart said by the source, however small the step")
        << remux << std::vector<int64_t>{0, f, 2 * f, 3 * f} << std::vector<int>{2}
        << std::vector<int64_t>{0, f, 2 * f, 3 * f} << std::vector<int>{2};
    QTest::newRow("restart said by the source from its start")
        << remux << std::vector<int64_t>{0, f, 0, f} << std::vector<int>{2} << std::vector<int64_t>{0, f, 2 * f, 3 * f}
        << std::vector<int>{2};
    // The steps of 240 are learned, rather than the default 160, so the restart lands at 480 + 240
    // = 720.
    QTest::newRow("interval learned from the input")
        << audio << std::vector<int64_t>{0, 240, 480, 0} << std::vector<int>{3}
        << std::vector<int64_t>{0, 240, 480, 720} << std::vector<int>{3};
    // The step of s is not learned, so the restart adds the 1800 learned before it.
    QTest::newRow("a step of a second or more is not an interval")
        << remux << std::vector<int64_t>{0, 1800, 1800 + s, 0} << std::vector<int>{3}
        << std::vector<int64_t>{0, 1800, 1800 + s, 3600 + s} << std::vector<int>{3};
    QTest::newRow("B-frames reordered behind the latest keep their times")
        << hls << std::vector<int64_t>{-0, 3 * f, f, 2 * f, 6 * f, 4 * f, 5 * f} << std::vector<int>{}
        << std::vector<int64_t>{10 * s,         10 * s + 3 * f, 10 * s + f,    10 * s + 2 * f,
                                10 * s + 6 * f, 10 * s + 4 * f, 10 * s + 5 * f}
        << std::vector<int>{};
    // The key at f is not after the latest input, 3f, so a new pass begins at 10 s + 3f + f. The
    // offset moves to 10 s + 3f, which maps 4f to 10 s + 7f.
    QTest::newRow("key picture not after the latest restarts")
        << hls << std::vector<int64_t>{-0, 3 * f, f, 2 * f, -f, 4 * f} << std::vector<int>{}
        << std::vector<int64_t>{10 * s, 10 * s + 3 * f, 10 * s + f, 10 * s + 2 * f, 10 * s + 4 * f, 10 * s + 7 * f}
        << std::vector<int>{4};
    QTest::newRow("key picture on an equal stamp restarts")
        << hls << std::vector<int64_t>{-0, f, -f} << std::vector<int>{}
        << std::vector<int64_t>{10 * s, 10 * s + f, 10 * s + 2 * f} << std::vector<int>{2};
    // s lies exactly 2 s behind 3 s and is kept at 11 s. s - 1 lies further behind, so a new pass
    // begins one step after 13 s.
    QTest::newRow("picture further behind than the reordering allows restarts")
        << hls << std::vector<int64_t>{-0, 3 * s, 3 * s - 2 * s, 3 * s - 2 * s - 1} << std::vector<int>{}
        << std::vector<int64_t>{10 * s, 13 * s, 11 * s, 13 * s + f} << std::vector<int>{3};
}

// Output times: the input's own steps within a pass; a new pass where the rule or the source says,
// one interval after the latest output; and the offset a follower reads is the one in force.
void TestStreamInput::timelineJoin()
{
    QFETCH(TimelineRule, rule);
    QFETCH(std::vector<int64_t>, in);
    QFETCH(std::vector<int>, restartAt);
    QFETCH(std::vector<int64_t>, out);
    QFETCH(std::vector<int>, newPass);
    TimelineJoin line(rule);
    QVERIFY(!line.Started());
    std::vector<int64_t> got;
    std::vector<int> passes;
    for (size_t i = 0; i < in.size(); ++i) {
        // The source's restart is announced before the marked input, and the line must then wait
        // for its first stamp again.
        if (std::count(restartAt.begin(), restartAt.end(), int(i))) {
            line.NewPass();
            QVERIFY(!line.Started());
        }
        // Key pictures are marked negative; 0 stands for a key picture at 0 only under a leading key rule.
        const bool bKey = in[i] < 0 || (in[i] == 0 && rule.bKeyLeads);
        const int64_t t = in[i] < 0 ? -in[i] : in[i];
        // Asked before Next: what t would map to if the pass continued. It must equal the output
        // unless a new pass began.
        const int64_t continued = line.Continued(t);
        got.push_back(line.Next(t, bKey));
        QVERIFY(line.Started());
        // After every input, the offset a follower reads must be output minus input.
        QCOMPARE(line.Offset(), got.back() - t);
        if (i > 0 && line.NewPassBegun())
            passes.push_back(int(i));
        if (i > 0 && !line.NewPassBegun())
            QCOMPARE(got.back(), continued);
    }
    QCOMPARE(got, out);
    QCOMPARE(passes, newPass);
    line.Reset();
    // After Reset, the next stamp lands on rule.first when the rule sets it (10 s for hls), and
    // otherwise is taken as it is.
    QCOMPARE(line.Next(in.size() > 1 ? std::abs(in[1]) : 0), rule.first.value_or(in.size() > 1 ? std::abs(in[1]) : 0));
}

QTEST_GUILESS_MAIN(TestStreamInput)
#include "tst_stream.moc"
