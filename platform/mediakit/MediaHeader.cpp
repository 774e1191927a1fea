/*
 * Builds, writes and reads the 40-byte media header one field at a time in little-endian order, so
 * the bytes on disk never depend on the host's byte order. MakeMediaHeader gives a zeroed header
 * that WriteMediaHeader can write, and ReadMediaHeader checks the length and the magic before it
 * fills any field. ReadFileHead fetches the leading bytes that callers test with these checks.
 */
#include "MediaHeader.h"

#include "ByteIO.h"

#include <cstdio>
#include <cstring>

namespace mediakit {

STMEDIAHEADER MakeMediaHeader(uint16_t wSystemFormat, uint16_t wVideoCodec, uint16_t wAudioCodec)
{
    STMEDIAHEADER h;
    std::memset(&h, 0, sizeof(h));
    h.dwMagic = MK_MEDIAHEADER_MAGIC;
    h.wVersion = MK_MEDIAHEADER_VERSION;
    h.wSystemFormat = wSystemFormat;
    h.wVideoCodec = wVideoCodec;
    h.wAudioCodec = wAudioCodec;
    return h;
}

void WriteMediaHeader(const STMEDIAHEADER& h, uint8_t out[MK_MEDIAHEADER_SIZE])
{
    using namespace bytes;
    // Zeroing first leaves the reserved bytes 24 to 39 at zero, since nothing below writes them.
    std::memset(out, 0, MK_MEDIAHEADER_SIZE);
    PutLe32(out + 0, h.dwMagic);
    PutLe16(out + 4, h.wVersion);
    PutLe16(out + 6, 0);
    PutLe16(out + 8, h.wSystemFormat);
    PutLe16(out + 10, h.wVideoCodec);
    PutLe16(out + 12, h.wAudioCodec);
    out[14] = h.byAudioChannels;
    out[15] = h.byBitsPerSample;
    PutLe32(out + 16, h.dwSampleRate);
    PutLe32(out + 20, h.dwAudioBitRate);
}

bool HasMediaHeaderMagic(const uint8_t* data, size_t len)
{
    // MK_MEDIAHEADER_MAGIC written little-endian gives these same four bytes, so this matches what
    // WriteMediaHeader produces.
    return data && len >= 4 && std::memcmp(data, "IMQZ", 4) == 0;
}

bool ReadMediaHeader(const uint8_t* p, size_t len, STMEDIAHEADER* out)
{
    using namespace bytes;
    if (!out || !p || len < MK_MEDIAHEADER_SIZE || !HasMediaHeaderMagic(p, len))
        return false;
    std::memset(out, 0, sizeof(*out));
    out->dwMagic = Le32(p);
    out->wVersion = Le16(p + 4);
    out->wReserved = Le16(p + 6);
    out->wSystemFormat = Le16(p + 8);
    out->wVideoCodec = Le16(p + 10);
    out->wAudioCodec = Le16(p + 12);
    out->byAudioChannels = p[14];
    out->byBitsPerSample = p[15];
    out->dwSampleRate = Le32(p + 16);
    out->dwAudioBitRate = Le32(p + 20);
    std::memcpy(out->byReserved, p + 24, 16);
    return true;
}

std::vector<uint8_t> ReadFileHead(const std::string& path, size_t n)
{
    std::vector<uint8_t> buf(n);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    // The vector shrinks to what fread returned, so asking for 40 bytes of a 10-byte file gives 10
    // bytes.
    buf.resize(std::fread(buf.data(), 1, n, f));
    std::fclose(f);
    return buf;
}

} // namespace mediakit
