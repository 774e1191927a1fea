/*
 * Defines the five fuzz entry points and the seed builders they start from. Each entry point hands
 * the same raw bytes to several mediakit parsers in turn and calls __builtin_trap where a result
 * breaks a rule callers depend on (a group claiming more bytes than it was given, a rewritten
 * stream changing length, a NAL unit lying outside its sample), so that libFuzzer and the replay
 * test both see a crash. FuzzRtp and FuzzPictureOrder cut their input into records, each behind a
 * two-byte big-endian length clamped to what is left, so any byte string decodes into records.
 * Most seed builders write valid inputs with mediakit's own writers. PictureOrderSeeds instead
 * runs the ffmpeg program into a work folder and reads the files back with libavformat into the
 * record layout FuzzPictureOrder takes.
 */
#include "FuzzTargets.h"

#include "FuzzSupport.h"
#include "LibavPtr.h"
#include "MediaKit.h"
#include "PictureOrder.h"
#include "RtpPackets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace mediakit;
using fuzzsupport::AppendPacket;
using fuzzsupport::kPps;
using fuzzsupport::kSps;
using rtptest::RtpPacket;

// Runs each reader of the own container over the same bytes: the 40-byte media header, the file
// header, a single group, and then the streaming scanner. Every block of every scanned group is
// decrypted with a fixed key and then read by all three payload parsers (watermark, marks,
// position text), whatever its type.
void FuzzOwnContainer(const uint8_t* data, size_t size)
{
    STMEDIAHEADER mh;
    ReadMediaHeader(data, size, &mh);
    OwnFileHeader fh;
    ParseOwnFileHeader(data, size, &fh);
    OwnGroup g;
    size_t used = 0;
    // ParseOwnGroup reports in used how many bytes the group took; a count beyond size would send
    // its callers past the buffer, so it traps.
    if (ParseOwnGroup(data, size, &g, &used) == OwnParse::Ok && used > size)
        __builtin_trap();
    // The scanner in two pieces split where the first byte says, as stream input would feed it.
    COwnScanner sc;
    // The modulo by size + 1 keeps split within 0..size, so both pieces are valid ranges: with
    // size 5 and data[0] = 13, the split is 13 % 6 = 1, so one byte goes first and four follow.
    const size_t split = size ? data[0] % (size + 1) : 0;
    sc.Feed(data, split);
    const MediaKey key = KeyFromText("fuzz");
    // Pass 0 drains the groups the first piece completes and then feeds the rest; pass 1 drains
    // again, so a group that straddles the split is only returned after the second piece arrives.
    for (int pass = 0; pass < 2; ++pass) {
        while (sc.Next(&g) == OwnParse::Ok) {
            // Any group the scanner accepts must hold at least one block and no more than
            // OWN_MAX_AUDIO_BLOCKS; anything else traps.
            if (g.blocks.empty() || g.blocks.size() > OWN_MAX_AUDIO_BLOCKS)
                __builtin_trap();
            for (OwnBlock& b : g.blocks) {
                // With a key that does not match the data, the payload parsers below still get
                // bytes to read.
                DecryptOwnBlock(key, &b);
                OwnWatermark w;
                ParseWatermark(b.payload, &w);
                std::vector<OwnMark> marks;
                ParseMarks(b.payload, &marks);
                OwnPosText t;
                ParsePosText(b.payload, &t);
            }
        }
        // The second piece is fed only after the groups of the first have been drained.
        sc.Feed(data + split, size - split);
    }
}

// Reads the bytes as a descriptor list under three combinations of the two flags of
// ParseZqDescriptors, as a program stream map, and as a stream to search for a program stream map
// or a transport stream program map, all into one ZqStreamInfo.
void FuzzDescriptors(const uint8_t* data, size_t size)
{
    ZqStreamInfo z;
    ParseZqDescriptors(data, size, false, false, &z);
    ParseZqDescriptors(data, size, true, true, &z);
    ParseZqDescriptors(data, size, true, false, &z);
    ParseProgramStreamMap(data, size, &z);
    FindProgramStreamMap(data, size, &z);
    FindTsProgramMap(data, size, &z);
    // AddZqDescriptorsToTs edits a copy in place; when it reports success, the copy must have
    // exactly the input's length, else it traps.
    std::vector<uint8_t> ts(data, data + size);
    ZqStreamInfo info;
    info.hasStartTime = true;
    info.startTimeMs = 1714552200000;
    if (AddZqDescriptorsToTs(ts, info) && ts.size() != size)
        __builtin_trap();
}

// Parses the bytes as SDP text and, when that succeeds, builds SDP text from the session and
// parses it again, which runs the writer on whatever the parser accepted. The same bytes also go
// to both SPS parsers and to the Annex-B splitter, which is why SdpSeeds includes a bare SPS.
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
    // One depacketizer per codec, each given every packet, so the same payload is read as H.264,
    // H.265, MPEG-4, AAC and G.711.
    CRtpDepacketizer deps[] = {CRtpDepacketizer(RtpCodec::H264), CRtpDepacketizer(RtpCodec::H265),
                               CRtpDepacketizer(RtpCodec::MPEG4), CRtpDepacketizer(RtpCodec::AAC),
                               CRtpDepacketizer(RtpCodec::G711U)};
    std::vector<RtpFrame> frames;
    size_t pos = 0;
    // A single trailing byte cannot hold a length and is left unread.
    while (pos + 2 <= size) {
        // The declared length is clamped to what remains, so a record never reads past the end:
        // with 5 bytes after the prefix and a declared 0x0100, n becomes 5, pos reaches size and
        // the loop ends.
        const size_t n = std::min<size_t>((size_t(data[pos]) << 8) | data[pos + 1], size - pos - 2);
        for (CRtpDepacketizer& d : deps)
            d.Push(data + pos + 2, n, &frames);
        pos += 2 + n;
        // Frames are collected but not checked; clearing them past 64 keeps memory bounded on long
        // inputs.
        if (frames.size() > 64)
            frames.clear();
    }
    // Flush lets each depacketizer hand out what it still holds at the end of the input, so its
    // end-of-stream path runs too.
    for (CRtpDepacketizer& d : deps)
        d.Flush(&frames);
}

namespace {

// FuzzPictureOrder picks an entry by its first input byte modulo 5, and OrderSeed writes that byte
// from an entry's position here, so both rely on this order.
const AVCodecID kOrderCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4, AV_CODEC_ID_MPEG1VIDEO,
                                  AV_CODEC_ID_MPEG2VIDEO};

// The NAL walk over an MP4 sample must hand out NAL units that lie inside it, in order, none empty:
// its callers read them whole.
void CheckLengthPrefixed(const uint8_t* p, size_t n, size_t nLengthSize)
{
    // next marks where the previous unit ended, so the next unit must start at least nLengthSize
    // bytes later, behind its own length field.
    const uint8_t* next = p;
    for (const auto& nal : SplitLengthPrefixed(p, n, nLengthSize)) {
        const size_t at = size_t(nal.first - p);
        // at > n is tested before n - at, so the subtraction cannot wrap; a unit before p also
        // gives a huge at and traps. With n = 10, a unit at 6 of length 4 passes, of length 5
        // traps.
        if (nal.first < next + nLengthSize || at > n || nal.second == 0 || nal.second > n - at)
            __builtin_trap();
        next = nal.first + nal.second;
    }
}

} // namespace

// Rebuilds a stream from the records: record 0 becomes the extradata of an AVCodecParameters, each
// later record becomes a padded packet handed to PictureOrder, and each packet also goes to the
// picture-type or key checks the player's index uses for that codec.
void FuzzPictureOrder(const uint8_t* data, size_t size)
{
    // libavcodec's parsers log every damaged unit, and a fuzzer's inputs are mostly damage.
    static const bool s_quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)s_quiet;
    // An empty input has no codec byte to read.
    if (size < 1)
        return;
    // Any byte names a codec: 7 % 5 = 2 selects MPEG-4.
    const AVCodecID codec = kOrderCodecs[data[0] % 5];
    std::vector<std::pair<const uint8_t*, size_t>> records;
    // Records start after the codec byte and are clamped the same way as in FuzzRtp.
    for (size_t pos = 1; pos + 2 <= size;) {
        const size_t n = std::min<size_t>((size_t(data[pos]) << 8) | data[pos + 1], size - pos - 2);
        records.emplace_back(data + pos + 2, n);
        pos += 2 + n;
    }
    // The deleter frees the parameters, and the extradata attached below with them, on every
    // return path.
    std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> par(
        avcodec_parameters_alloc(), [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
    if (!par)
        return;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = codec;
    // An empty first record leaves the stream without extradata, a case the parsers must also
    // take.
    if (!records.empty() && records[0].second > 0) {
        const size_t n = records[0].second;
        // libavcodec may read up to AV_INPUT_BUFFER_PADDING_SIZE bytes past the end of extradata,
        // so that many zeroed bytes are added, while extradata_size counts only the copied ones.
        par->extradata = static_cast<uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            return;
        std::memcpy(par->extradata, records[0].first, n);
        par->extradata_size = int(n);
    }
    // The size of the NAL lengths as the player reads it from an MP4 parameter record (first byte 1).
    const bool hevc = codec == AV_CODEC_ID_HEVC;
    const uint8_t* x = par->extradata;
    // The two low bits at byte 4 (H.264) or byte 21 (H.265) hold the length size minus one, so
    // 0xFF gives 3 + 1 = 4 and 0xFD gives 2. A record that is too short or does not start with 1
    // gives 0, and then only the fixed sizes below are tried.
    const size_t nLengthSize =
        x && par->extradata_size >= (hevc ? 23 : 7) && x[0] == 1 ? size_t((hevc ? x[21] : x[4]) & 3) + 1 : 0;
    // The parameters are complete, extradata included, before PictureOrder is built from them.
    PictureOrder order(par.get());
    AvPacketPtr pkt = makePacket();
    for (size_t i = 1; i < records.size(); ++i) {
        const uint8_t* p = records[i].first;
        const size_t n = records[i].second;
        // Packets come padded from libavformat, as the parser expects them.
        if (!pkt || av_new_packet(pkt.get(), int(n)) < 0)
            return;
        // A zero-length record still becomes a packet; only the copy is skipped.
        if (n)
            std::memcpy(pkt->data, p, n);
        // Of and LastIsNoKey run on every packet; only that they return matters here, not what
        // they return.
        order.Of(pkt.get());
        order.LastIsNoKey();
        // What the player's index reads of the same packets besides their order.
        if (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO) {
            bool bOpenGop = false;
            Mpeg12PictureType(p, n, &bOpenGop);
        } else if (codec == AV_CODEC_ID_MPEG4) {
            Mpeg4VopType(p, n);
        } else {
            IsKeyAccessUnit(hevc, p, n);
            IsClosedKeyAccessUnit(hevc, p, n);
            // Samples are read with the size the parameters give and with every size from 1 to 4,
            // so mismatched sizes are tried as well; 0 (no usable record) is skipped.
            for (size_t ls : {nLengthSize, size_t(1), size_t(2), size_t(3), size_t(4)}) {
                if (ls == 0)
                    continue;
                CheckLengthPrefixed(p, n, ls);
                IsKeyAccessUnit(hevc, p, n, ls);
            }
        }
        // Unreferencing frees the payload so av_new_packet can allocate the next one into the same
        // packet.
        av_packet_unref(pkt.get());
    }
}

namespace {

// Joins NAL units into one Annex-B stream, each behind the four-byte start code 00 00 00 01.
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

// Writes two small own-container files into memory: variant 0 is clear and has no media header,
// variant 1 is encrypted and starts with a media header. Each holds a key frame carrying
// watermark, marks and position-text blocks, one G.711 audio frame and an inter frame 40 ms later.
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
        // The key text FuzzOwnContainer decrypts with, so its decryption of the encrypted seed
        // gives back the written payloads.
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

// Three seeds: a program stream holding one key frame as the muxer writes it, the muxer's program
// stream map on its own, and a bare list of a ZQ program and a ZQ video descriptor, matching the
// three ways FuzzDescriptors reads its input.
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

// SDP text from BuildSdp for H.264 with its parameter sets, AAC and G.711 A-law; a hand-written
// MPEG-4 part 2 session; and the bare SPS for the SPS parsers FuzzSdp also runs.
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
    // Each unit inside the STAP-A goes behind its size in two big-endian bytes, the same layout
    // AppendPacket writes.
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
    // AAC and H.265 each make a seed of their own, while FuzzRtp pushes every record to all five
    // depacketizers whatever its codec.
    std::vector<uint8_t> aac;
    AppendPacket(aac, RtpPacket(96, 1, 0, true, {0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0xAA, 0xBB, 0xCC, 0xDD}));
    std::vector<uint8_t> h265;
    AppendPacket(h265, RtpPacket(96, 1, 0, false, {0x62, 0x01, 0x93, 0xAF, 0x01}));
    AppendPacket(h265, RtpPacket(96, 2, 0, true, {0x62, 0x01, 0x53, 0x02}));
    return {h264, aac, h265};
}

namespace {

// Runs ffmpeg on args (after its own quiet options); true when it ended well.
bool RunFfmpeg(const std::vector<std::string>& args)
{
    // -nostdin keeps ffmpeg from reading the test's standard input, -v error limits its output to
    // errors, and -y overwrites an existing file.
    std::vector<std::string> all = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into all, which outlives the exec call.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // A child whose execvp fails, as when no ffmpeg is on the PATH, leaves through _exit(127), so
    // it runs neither the parent's test code nor its exit handlers.
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait, a signal or a non-zero exit status all count as failure.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A seed of FuzzPictureOrder from the video of the file at path, as libavformat reads it; with
// nLengthSize, the MP4 samples of an H.264 or H.265 stream told in NAL lengths of 4 bytes are written
// with lengths of that many bytes instead. Empty when the file does not read.
std::vector<uint8_t> OrderSeed(const std::string& path, size_t nLengthSize = 0)
{
    AVFormatContext* raw = nullptr;
    // avformat_open_input frees the context itself when it fails, so there is nothing to close on
    // this return.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return {};
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> fc(
        raw, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(fc.get(), nullptr) < 0)
        return {};
    const int nStream = av_find_best_stream(fc.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (nStream < 0)
        return {};
    const AVCodecParameters* par = fc->streams[nStream]->codecpar;
    const auto codec = std::find(std::begin(kOrderCodecs), std::end(kOrderCodecs), par->codec_id);
    if (codec == std::end(kOrderCodecs))
        return {};
    const bool hevc = par->codec_id == AV_CODEC_ID_HEVC;
    std::vector<uint8_t> extradata(par->extradata, par->extradata + par->extradata_size);
    const size_t nAt = hevc ? 21 : 4; // where the parameter record keeps the size of the lengths
    if (nLengthSize) {
        // Only an MP4 parameter record (first byte 1) that declares 4-byte lengths (low bits 3) is
        // rewritten; any other file gives no seed of this kind.
        if (extradata.size() <= nAt || extradata[0] != 1 || (extradata[nAt] & 3) != 3)
            return {};
        // Only the two low bits change: with nLengthSize 2 they become 1, so readers take the
        // lengths as 2 bytes.
        extradata[nAt] = uint8_t((extradata[nAt] & 0xFC) | (nLengthSize - 1));
    }
    // The first byte is the codec's position in kOrderCodecs, which FuzzPictureOrder turns back
    // into the codec with modulo 5.
    std::vector<uint8_t> seed = {uint8_t(codec - std::begin(kOrderCodecs))};
    AppendPacket(seed, extradata);
    AvPacketPtr pkt = makePacket();
    // Under the length libFuzzer lets an input have.
    while (seed.size() < 48000 && av_read_frame(fc.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == nStream) {
            std::vector<uint8_t> sample;
            if (nLengthSize) {
                for (const auto& nal : SplitLengthPrefixed(pkt->data, size_t(pkt->size), 4)) {
                    // A unit too long for the new length ends the seed: with 2-byte lengths, any
                    // unit of 65536 bytes or more gives up.
                    if (nal.second >> (8 * nLengthSize))
                        return {};
                    // Writes the length big-endian in nLengthSize bytes: 300 with 2 bytes becomes
                    // 01 2C.
                    for (size_t k = nLengthSize; k-- > 0;)
                        sample.push_back(uint8_t(nal.second >> (8 * k)));
                    sample.insert(sample.end(), nal.first, nal.first + nal.second);
                }
            } else {
                sample.assign(pkt->data, pkt->data + pkt->size);
            }
            AppendPacket(seed, sample);
        }
        av_packet_unref(pkt.get());
    }
    return seed;
}

} // namespace

std::vector<std::vector<uint8_t>> PictureOrderSeeds(const std::string& workDir)
{
    // Half a second of a moving test picture: two groups of six pictures, B pictures in each.
    const std::vector<std::string> input = {"-f", "lavfi", "-i", "testsrc2=s=96x64:r=25:d=0.48", "-pix_fmt", "yuv420p"};
    struct Kind {
        const char* name;
        std::vector<std::string> args;
        std::vector<size_t> lengthSizes; // seeds of the file: 0 as read, else rewritten to lengths of that size
    };
    // Nine files give ten seeds, since h264.mp4 is read once as written and once rewritten to
    // 2-byte lengths; the replay test expects exactly ten.
    const std::vector<Kind> kinds = {
        {"h264.mp4",
         {"-c:v", "libx264", "-preset", "veryfast", "-g", "6", "-bf", "3", "-x264-params", "b-pyramid=normal"},
         {0, 2}},
        {"h264.ts",
         {"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-x264-params", "keyint=6:open-gop=1", "-f", "mpegts"},
         {0}},
        {"hevc.mp4", {"-c:v", "libx265", "-x265-params", "log-level=error:keyint=6:bframes=2"}, {0}},
        {"hevc.h265",
         {"-c:v", "libx265", "-x265-params", "log-level=error:keyint=6:bframes=2:open-gop=1", "-f", "hevc"},
         {0}},
        {"mpeg2.vob", {"-c:v", "mpeg2video", "-g", "6", "-bf", "2", "-f", "vob"}, {0}},
        {"mpeg2.m2v",
         {"-c:v", "mpeg2video", "-g", "6", "-bf", "2", "-flags", "+cgop", "-sc_threshold", "1000000000", "-f",
          "mpeg2video"},
         {0}},
        {"mpeg1.mpg", {"-c:v", "mpeg1video", "-g", "6", "-bf", "2", "-f", "mpeg"}, {0}},
        {"mpeg4.avi", {"-c:v", "mpeg4", "-g", "6", "-bf", "2"}, {0}},
        // Xvid packs each B picture behind its anchor and leaves a placeholder in its place.
        {"xvid.avi", {"-c:v", "libxvid", "-g", "6", "-bf", "2"}, {0}},
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const Kind& k : kinds) {
        const std::string path = workDir + "/order-" + k.name;
        std::vector<std::string> args = input;
        args.insert(args.end(), k.args.begin(), k.args.end());
        args.push_back(path);
        // When ffmpeg fails, that kind's seeds are left out, and the path is still removed below.
        const bool bWritten = RunFfmpeg(args);
        for (size_t nLengthSize : k.lengthSizes) {
            std::vector<uint8_t> seed = bWritten ? OrderSeed(path, nLengthSize) : std::vector<uint8_t>{};
            if (!seed.empty())
                seeds.push_back(std::move(seed));
        }
        std::remove(path.c_str());
    }
    return seeds;
}
