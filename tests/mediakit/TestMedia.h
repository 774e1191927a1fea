// Fixtures made at test time: small encoded streams and decoding of what we write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct TestPacket {
    std::vector<uint8_t> data;
    int64_t pts = 0;
    int64_t dts = 0;
    bool key = false;
};

struct TestStream {
    std::vector<TestPacket> packets;
    std::vector<uint8_t> extradata; // with globalHeader
    AVRational timeBase{1, 25};
    AVCodecParameters* par = nullptr; // owned; freed by the destructor
    TestStream() = default;
    TestStream(const TestStream&) = delete;
    TestStream& operator=(const TestStream&) = delete;
    ~TestStream();
};

// Encodes test pictures (frame codes 0..frames-1). encoder: "libx264", "libx265", "mpeg4", "mjpeg".
// options: encoder private options as "key=value:key=value" (e.g. "profile=high444").
bool EncodeTestVideo(const std::string& encoder, int width, int height, int frames, int gop, bool globalHeader,
                     TestStream* out, AVPixelFormat pixFmt = AV_PIX_FMT_YUV420P, const std::string& x264Params = "");
bool EncodeTestAudio(AVCodecID codec, int sampleRate, double seconds, bool globalHeader, TestStream* out);

struct DecodedVideo {
    int width = 0;
    int height = 0;
    std::vector<int> frameCodes; // frame number read from each decoded picture, -1 when unreadable
    int streams = 0;
    int videoStreams = 0;
    int audioStreams = 0;
    int audioPackets = 0;
    std::string creationTime;
    std::string date; // the "date" tag (AVI's ICRD)
    std::string videoCodec;
    bool opened = false;
};

// Opens path with libavformat (options such as "skip_initial_bytes" or "decryption_key") and
// decodes every video frame.
DecodedVideo DecodeFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& options = {});
// Decodes a sequence of Annex-B / raw packets of the given codec.
DecodedVideo DecodePackets(AVCodecID codec, const std::vector<std::vector<uint8_t>>& packets);

std::vector<uint8_t> ReadAll(const std::string& path);
bool WriteAll(const std::string& path, const std::vector<uint8_t>& data);
// Runs /usr/bin/ffprobe and returns the number of decoded video frames, or -1.
int FfprobeFrameCount(const std::string& path, const std::string& extraArgs = "");
