// Byte builders for the probe's tests and fuzz seeds: small containers made field by field, so a
// case shows exactly the bytes that decide it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace probebytes {

using Bytes = std::vector<uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Text(const std::string& s);

// The 40-byte media header with the given codes and audio parameters.
Bytes MediaHeader(uint16_t sys, uint16_t video, uint16_t audio, uint8_t channels = 0, uint8_t bits = 0,
                  uint32_t rate = 0, uint32_t bitRate = 0);
// The 40-byte own file header as other writers make it: magic, video standard, picture size word
// (a size code or width | height << 16), audio format and parameters.
Bytes OwnFileHeader(const char* magic, uint16_t standard, uint32_t sizeWord, uint32_t audioFormat = 0,
                    uint8_t channels = 0, uint8_t bits = 0, uint32_t rate = 0);
// One own group of blocks (type, payload).
Bytes OwnGroup(uint32_t groupType, uint16_t width, uint16_t height,
               const std::vector<std::pair<uint16_t, Bytes>>& blocks, uint32_t frameRate = 25);
// A video frame payload starting with the given four bytes.
Bytes Payload(uint32_t head, size_t size);

// MPEG-2 program stream: a pack header (with the system header when asked) and a stream map with
// the given stream types (0: none), with the "ZQ" descriptors when zq is set.
Bytes PackHeader(bool withSystemHeader = true);
Bytes StreamMap(uint8_t videoType, uint8_t audioType, bool zq, uint16_t width = 0, uint16_t height = 0,
                uint32_t interval90k = 0, uint8_t channels = 0, uint32_t rate = 0, uint32_t bitRate = 0);

// MPEG-2 transport stream packets carrying one PSI section each.
struct TsProgram {
    uint16_t number;
    uint16_t pmtPid;
};
Bytes PatPacket(const std::vector<TsProgram>& programs);
Bytes PmtPacket(uint16_t pid, uint16_t program, uint8_t videoType, uint8_t audioType, bool zq, uint16_t width = 0,
                uint16_t height = 0, uint32_t interval90k = 0, uint8_t channels = 0, uint32_t rate = 0,
                uint32_t bitRate = 0);
// A program map with the given entries in order (stream type, elementary PID), no descriptors.
struct TsEntry {
    uint8_t type;
    uint16_t pid;
};
Bytes PmtPacketOf(uint16_t pid, uint16_t program, const std::vector<TsEntry>& entries);
Bytes NullPackets(int n);

// AVI: the RIFF header list with the main header and one stream list per stream.
struct AviStream {
    std::string type; // "vids" / "auds"
    std::string handler;
    uint32_t scale = 1, rate = 25;
    uint16_t formatTag = 0, channels = 0, bits = 0;
    uint32_t sampleRate = 0, byteRate = 0;
};
Bytes Avi(const std::vector<AviStream>& streams, uint32_t width = 320, uint32_t height = 240, size_t junkInHeader = 0);

// ISO base media: a box, and a file with one track per sample-entry list.
Bytes Box(const char* type, const Bytes& body);
Bytes Mp4(const std::vector<std::vector<std::string>>& tracks);

// One RTP packet.
Bytes Rtp(uint8_t payloadType, bool extension = false, uint8_t padding = 0, size_t payload = 20);

} // namespace probebytes
