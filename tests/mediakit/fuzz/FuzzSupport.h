// What the fuzz targets of the suites share: a file that holds an input while a reader of files
// runs on it, the streams of two-byte length-prefixed packets the RTP inputs take (the packets
// themselves come from tests/common/RtpPackets.h), and a real H.264 parameter-set pair for seeds.
// Plain C++, so the libFuzzer builds compile it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace fuzzsupport {

// A path of this process's own under /tmp: "/tmp/ostrana-<pszTool>-fuzz-<pid><pszMarker>" (the
// marker may carry the extension or name a reader looks at).
inline std::string TempPath(const char* pszTool, const char* pszMarker)
{
    return std::string("/tmp/ostrana-") + pszTool + "-fuzz-" + std::to_string(getpid()) + pszMarker;
}

// Runs fn(path) on a file at path that holds exactly the input, then removes it; fn does not run
// when the file cannot be written.
template <class Fn> void WithFile(const std::string& path, const uint8_t* data, size_t size, Fn fn)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (written)
        fn(path);
    std::remove(path.c_str());
}

// Appends a packet behind its length in two big-endian bytes.
inline void AppendPacket(std::vector<uint8_t>& out, const std::vector<uint8_t>& pkt)
{
    out.push_back(uint8_t(pkt.size() >> 8));
    out.push_back(uint8_t(pkt.size()));
    out.insert(out.end(), pkt.begin(), pkt.end());
}

// A real 320x240 baseline SPS and PPS.
inline const std::vector<uint8_t> kSps = {0x67, 0x42, 0xC0, 0x0D, 0xD9, 0x01, 0x41, 0xFB, 0x01, 0x10, 0x00, 0x00,
                                          0x03, 0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0x20, 0xF1, 0x42, 0xA4, 0x80};
inline const std::vector<uint8_t> kPps = {0x68, 0xCE, 0x3C, 0x80};

} // namespace fuzzsupport
