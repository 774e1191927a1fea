// Byte-order helpers shared by the parsers and writers of this library and the libraries over it.
#pragma once

#include <cstdint>
#include <vector>

namespace mediakit {
namespace bytes {

// Each reader takes bytes from p without a length, so the caller must already have checked that 2,
// 4 or 8 bytes are there.
inline uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Le64(const uint8_t* p)
{
    // The low half comes first: bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
    return uint64_t(Le32(p)) | (uint64_t(Le32(p + 4)) << 32);
}
inline uint16_t Be16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t Be64(const uint8_t* p)
{
    // The high half comes first, so the same eight bytes read big-endian give 0x0100000002000000.
    return (uint64_t(Be32(p)) << 32) | Be32(p + 4);
}

inline void PutLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v)
{
    // The least significant byte goes first: 0x11223344 is written as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void PutLe64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void PutBe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutBe32(uint8_t* p, uint32_t v)
{
    // The shifts run 24, 16, 8, 0, so 0x11223344 is written as 11 22 33 44.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}
inline void PutBe64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (56 - 8 * i));
}

// The append forms grow the vector by the value's width, in the same byte order as the Put forms.
inline void AppendLe32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
inline void AppendBe16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
inline void AppendBe32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (24 - 8 * i)));
}

} // namespace bytes
} // namespace mediakit
