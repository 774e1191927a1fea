// MPEG program stream muxing with the system's own descriptors ("ZQ"), and the reading of those
// descriptors back from a program stream map (PS) or a program map section (TS).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace mediakit {

// What the system's own descriptors and the stream map say about a recording.
struct ZqStreamInfo {
    bool hasZq = false; // the "ZQ" program descriptor (tag 0x40 or 0x41) is present
    bool hasStartTime = false;
    int64_t startTimeMs = 0;     // absolute time of the first frame, ms since 1970 UTC
    uint8_t videoStreamType = 0; // 0: none
    uint8_t videoStreamId = 0;
    uint16_t width = 0, height = 0;
    uint32_t frameInterval90k = 0; // frame interval in 90 kHz ticks
    uint8_t audioStreamType = 0;
    uint8_t audioStreamId = 0;
    uint8_t audioChannels = 0;
    uint32_t sampleRate = 0;
    uint32_t bitRate = 0;
};

// Stream types for the section-4 codec codes, and back (0 when there is none).
uint8_t PsVideoStreamType(uint16_t videoCodec);
uint8_t PsAudioStreamType(uint16_t audioCodec);
uint16_t VideoCodecFromStreamType(uint8_t streamType);
uint16_t AudioCodecFromStreamType(uint8_t streamType);

// The descriptors: program descriptor 0x40 ("ZQ", format version, start time), video 0x42
// (picture size, frame interval), audio 0x43 (channels, sample rate, bit rate).
std::vector<uint8_t> BuildZqProgramDescriptor(bool hasStartTime, int64_t startTimeMs);
std::vector<uint8_t> BuildZqVideoDescriptor(uint16_t width, uint16_t height, uint32_t frameInterval90k);
std::vector<uint8_t> BuildZqAudioDescriptor(uint8_t channels, uint32_t sampleRate, uint32_t bitRate);

// Reads a descriptor list. esLevel selects the elementary-stream descriptors (0x42/0x43), which are
// read only once a "ZQ" program descriptor has been seen. A length running past the data, or a
// length other than the fixed one for tags 0x40-0x44, ends the list.
void ParseZqDescriptors(const uint8_t* data, size_t len, bool esLevel, bool isVideo, ZqStreamInfo* info);

// Parses a program stream map that starts with 00 00 01 BC; false when it is malformed or longer
// than 1024 bytes.
bool ParseProgramStreamMap(const uint8_t* psm, size_t len, ZqStreamInfo* info);
// Finds and parses the first program stream map of a buffer (e.g. the first megabyte of a file,
// after any 40-byte media header).
bool FindProgramStreamMap(const uint8_t* data, size_t len, ZqStreamInfo* info);
// Finds the first complete program map of a transport stream buffer: the last program the program
// association names, the last video and audio entries of the transport stream's stream types
// (H.265, SVAC and audio 0x98 count as absent there). Packets that do not start with 0x47, or whose
// section is malformed, resynchronise at the next 0x47 byte. The map's PID goes to *pPmtPid.
bool FindTsProgramMap(const uint8_t* data, size_t len, ZqStreamInfo* info, uint16_t* pPmtPid = nullptr);

// Rewrites every program map section of a transport stream (as libavformat's muxer writes them:
// one section per packet) so that it carries the "ZQ" descriptors of info. False when no section
// was found or one would not fit its packet.
bool AddZqDescriptorsToTs(std::vector<uint8_t>& ts, const ZqStreamInfo& info);

// MPEG-2 CRC-32 (polynomial 0x04C11DB7, no reflection), as PSI sections use it.
uint32_t Mpeg2Crc32(const uint8_t* data, size_t len);

// Writes an MPEG-2 program stream: pack headers with the system header and program stream map
// before every key frame (and at the start), video in stream 0xE0, audio in 0xC0.
class CPsMuxer {
public:
    struct Options {
        uint16_t videoCodec = 256; // section-4 code
        uint16_t width = 0, height = 0;
        uint32_t frameInterval90k = 3600;
        uint16_t audioCodec = 0; // 0: no audio
        uint8_t audioChannels = 0;
        uint32_t sampleRate = 0;
        uint32_t bitRate = 0;
        bool hasStartTime = false;
        int64_t startTimeMs = 0;
        bool zqDescriptors = true;
    };
    using Sink = std::function<bool(const uint8_t*, size_t)>;

    CPsMuxer(const Options& opt, Sink sink);
    // A frame whose presentation time is not known (as some writers leave frames): its PES
    // packets carry no time stamps, and a reader derives them as it would from the source.
    static constexpr int64_t kNoPts = INT64_MIN;

    // Time stamps in 90 kHz ticks, not negative; dts <= pts. pts may be kNoPts.
    bool WriteVideo(const uint8_t* data, size_t len, int64_t pts90k, int64_t dts90k, bool keyFrame);
    bool WriteAudio(const uint8_t* data, size_t len, int64_t pts90k);
    // Writes the program end code.
    bool Finish();

    std::vector<uint8_t> BuildProgramStreamMap() const;

private:
    void AppendPackHeader(std::vector<uint8_t>& out, int64_t scr90k) const;
    void AppendSystemHeader(std::vector<uint8_t>& out) const;
    bool WritePes(uint8_t streamId, const uint8_t* data, size_t len, int64_t pts, int64_t dts, bool withHeaders);

    Options m_opt;
    Sink m_sink;
    int64_t m_nLastScr = 0;
    uint8_t m_nPsmVersion = 0;
    bool m_bStarted = false;
};

} // namespace mediakit
