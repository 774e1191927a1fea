/*
 * Builds test inputs byte by byte, returning a fresh vector for each container piece: media and
 * own file headers, MPEG-2 program and transport stream sections, AVI, ISO boxes and RTP. Little-
 * and big-endian writers and the RIFF chunk helper feed the public builders. Tests join the pieces
 * with Concat, so they set the file order themselves. Checksummed MPEG sections get their length
 * and CRC only after the body is complete, using the library's CRC routine.
 */
#include "ProbeBytes.h"

#include "MediaKit.h"

#include <cstring>

namespace probebytes {

namespace {

// Each writer appends only the low bytes of x, so Le16(v, 0x12345) pushes 0x45, 0x23 and drops the
// rest.
void Le16(Bytes& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Le32(Bytes& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
void Be16(Bytes& v, uint32_t x)
{
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void Be32(Bytes& v, uint32_t x)
{
    for (int i = 3; i >= 0; --i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// A RIFF chunk is a four-byte id, the little-endian body size, the body, and one zero pad byte
// when the size is odd. The size field leaves out the pad, so a 5-byte body gives size 5 and 14
// bytes in all.
Bytes Chunk(const char* id, const Bytes& body)
{
    Bytes v = Text(std::string(id, 4));
    Le32(v, uint32_t(body.size()));
    v.insert(v.end(), body.begin(), body.end());
    if (body.size() & 1)
        v.push_back(0);
    return v;
}

Bytes List(const char* type, const Bytes& body)
{
    return Chunk("LIST", Concat({Text(type), body}));
}

// Without zq this is empty, so callers write a zero descriptor length. With zq it is the library's
// video or audio descriptor, built from only the parameters for that kind.
Bytes EsDescriptors(bool zq, bool video, uint16_t width, uint16_t height, uint32_t interval, uint8_t channels,
                    uint32_t rate, uint32_t bitRate)
{
    if (!zq)
        return {};
    return video ? mediakit::BuildZqVideoDescriptor(width, height, interval)
                 : mediakit::BuildZqAudioDescriptor(channels, rate, bitRate);
}

// Builds one 188-byte packet: sync byte, the payload-unit-start bit with the PID, payload-only
// with continuity 0, a zero pointer field, then the section and 0xFF stuffing.
Bytes TsPacket(uint16_t pid, const Bytes& section)
{
    Bytes p = {0x47, uint8_t(0x40 | (pid >> 8)), uint8_t(pid), 0x10, 0x00};
    p.insert(p.end(), section.begin(), section.end());
    p.resize(188, 0xFF);
    return p;
}

// Sets the 12-bit section length, counted from after the three header bytes and including the CRC,
// under the syntax and reserved bits. The CRC is appended last because it covers the length bytes.
// A PAT with two programs is 16 bytes here, so its length is 16 - 3 + 4 = 17.
Bytes WithLengthAndCrc(Bytes s)
{
    const size_t len = s.size() - 3 + 4;
    s[1] = uint8_t(0xB0 | (len >> 8));
    s[2] = uint8_t(len);
    Be32(s, mediakit::Mpeg2Crc32(s.data(), s.size()));
    return s;
}

} // namespace

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes v;
    for (const Bytes& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes MediaHeader(uint16_t sys, uint16_t video, uint16_t audio, uint8_t channels, uint8_t bits, uint32_t rate,
                  uint32_t bitRate)
{
    STMEDIAHEADER h = mediakit::MakeMediaHeader(sys, video, audio);
    h.byAudioChannels = channels;
    h.byBitsPerSample = bits;
    h.dwSampleRate = rate;
    h.dwAudioBitRate = bitRate;
    Bytes v(MK_MEDIAHEADER_SIZE);
    mediakit::WriteMediaHeader(h, v.data());
    return v;
}

// Magic sits at offset 0, zeros fill up to 18, and the standard is at 18. Channels at 20 and bits
// at 22 are each followed by a zero byte. Rate, size word, audio format and a zero word sit at 24,
// 28, 32 and 36, giving 40 bytes.
Bytes OwnFileHeader(const char* magic, uint16_t standard, uint32_t sizeWord, uint32_t audioFormat, uint8_t channels,
                    uint8_t bits, uint32_t rate)
{
    Bytes v = Text(std::string(magic, 4));
    v.resize(18, 0);
    Le16(v, standard);
    v.push_back(channels);
    v.push_back(0);
    v.push_back(bits);
    v.push_back(0);
    Le32(v, rate);
    Le32(v, sizeWord);
    Le32(v, audioFormat);
    Le32(v, 0);
    return v;
}

Bytes OwnGroup(uint32_t groupType, uint16_t width, uint16_t height,
               const std::vector<std::pair<uint16_t, Bytes>>& blocks, uint32_t frameRate)
{
    mediakit::OwnGroup g;
    g.groupType = groupType;
    g.width = width;
    g.height = height;
    g.frameRate = frameRate;
    for (const auto& b : blocks) {
        mediakit::OwnBlock blk;
        blk.type = b.first;
        blk.payload = b.second;
        g.blocks.push_back(blk);
    }
    return mediakit::SerializeOwnGroup(g);
}

// The head becomes the first four bytes, big-endian, followed by a counter pattern. Payload(0x1B6,
// 64) is 64 bytes starting 00 00 01 B6; a size under 4 still yields the four head bytes.
Bytes Payload(uint32_t head, size_t size)
{
    Bytes v;
    Be32(v, head);
    for (size_t i = 4; i < size; ++i)
        v.push_back(uint8_t(0x55 ^ i));
    return v;
}

Bytes PackHeader(bool withSystemHeader)
{
    // MPEG-2 pack: SCR 0, mux rate 10 Mbit/s, no stuffing.
    Bytes v = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x86, 0xA3, 0xF8};
    if (withSystemHeader) {
        const Bytes sys = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0xC3, 0x51,
                           0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0x80, 0xC0, 0xC0, 0x20};
        v.insert(v.end(), sys.begin(), sys.end());
    }
    return v;
}

// The 16-bit length at offsets 4 and 5 counts from after itself through the CRC. With video only
// and no zq, the map is 4 bytes and v is 16 bytes before the CRC, so the length is 16 - 6 + 4 =
// 14. Video gets stream id 0xE0 and audio 0xC0; a zero type leaves its entry out.
Bytes StreamMap(uint8_t videoType, uint8_t audioType, bool zq, uint16_t width, uint16_t height, uint32_t interval90k,
                uint8_t channels, uint32_t rate, uint32_t bitRate)
{
    const Bytes info = zq ? mediakit::BuildZqProgramDescriptor(false, 0) : Bytes();
    Bytes map;
    if (videoType) {
        const Bytes d = EsDescriptors(zq, true, width, height, interval90k, 0, 0, 0);
        map.push_back(videoType);
        map.push_back(0xE0);
        Be16(map, uint32_t(d.size()));
        map.insert(map.end(), d.begin(), d.end());
    }
    if (audioType) {
        const Bytes d = EsDescriptors(zq, false, 0, 0, 0, channels, rate, bitRate);
        map.push_back(audioType);
        map.push_back(0xC0);
        Be16(map, uint32_t(d.size()));
        map.insert(map.end(), d.begin(), d.end());
    }
    Bytes v = {0x00, 0x00, 0x01, 0xBC, 0, 0, 0x80, 0x01};
    Be16(v, uint32_t(info.size()));
    v.insert(v.end(), info.begin(), info.end());
    Be16(v, uint32_t(map.size()));
    v.insert(v.end(), map.begin(), map.end());
    const size_t len = v.size() - 6 + 4;
    v[4] = uint8_t(len >> 8);
    v[5] = uint8_t(len);
    Be32(v, mediakit::Mpeg2Crc32(v.data(), v.size()));
    return v;
}

// Table id 0, transport stream id 1, version 0. Each entry is the program number and its PMT PID
// with the three reserved bits set.
Bytes PatPacket(const std::vector<TsProgram>& programs)
{
    Bytes s = {0x00, 0, 0, 0x00, 0x01, 0xC1, 0x00, 0x00};
    for (const TsProgram& p : programs) {
        Be16(s, p.number);
        Be16(s, 0xE000u | p.pmtPid);
    }
    return TsPacket(0, WithLengthAndCrc(s));
}

// The PCR and video are on PID 0x100 and audio on 0x101. With zq, the program loop and both stream
// loops hold the library's descriptors.
Bytes PmtPacket(uint16_t pid, uint16_t program, uint8_t videoType, uint8_t audioType, bool zq, uint16_t width,
                uint16_t height, uint32_t interval90k, uint8_t channels, uint32_t rate, uint32_t bitRate)
{
    const Bytes info = zq ? mediakit::BuildZqProgramDescriptor(false, 0) : Bytes();
    Bytes s = {0x02, 0, 0};
    Be16(s, program);
    s.insert(s.end(), {0xC1, 0x00, 0x00, 0xE1, 0x00});
    Be16(s, 0xF000u | uint32_t(info.size()));
    s.insert(s.end(), info.begin(), info.end());
    if (videoType) {
        const Bytes d = EsDescriptors(zq, true, width, height, interval90k, 0, 0, 0);
        s.insert(s.end(), {videoType, 0xE1, 0x00});
        Be16(s, 0xF000u | uint32_t(d.size()));
        s.insert(s.end(), d.begin(), d.end());
    }
    if (audioType) {
        const Bytes d = EsDescriptors(zq, false, 0, 0, 0, channels, rate, bitRate);
        s.insert(s.end(), {audioType, 0xE1, 0x01});
        Be16(s, 0xF000u | uint32_t(d.size()));
        s.insert(s.end(), d.begin(), d.end());
    }
    return TsPacket(pid, WithLengthAndCrc(s));
}

// Same header as PmtPacket but with no program descriptors. Each entry keeps its own PID and an
// empty descriptor loop, in the given order.
Bytes PmtPacketOf(uint16_t pid, uint16_t program, const std::vector<TsEntry>& entries)
{
    Bytes s = {0x02, 0, 0};
    Be16(s, program);
    s.insert(s.end(), {0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00});
    for (const TsEntry& e : entries) {
        s.push_back(e.type);
        Be16(s, 0xE000u | e.pid);
        Be16(s, 0xF000u);
    }
    return TsPacket(pid, WithLengthAndCrc(s));
}

Bytes NullPackets(int n)
{
    Bytes v;
    for (int i = 0; i < n; ++i) {
        Bytes p = {0x47, 0x1F, 0xFF, 0x10};
        p.resize(188, 0xFF);
        v.insert(v.end(), p.begin(), p.end());
    }
    return v;
}

// The 56-byte main header holds 40000 microseconds per frame, 50 frames, the stream count, width
// and height. An optional JUNK chunk follows, then one strl per stream and a movi list of 2048
// zeros. strf is an 18-byte audio format for auds and a 40-byte bitmap header for any other type.
Bytes Avi(const std::vector<AviStream>& streams, uint32_t width, uint32_t height, size_t junkInHeader)
{
    Bytes avih;
    Le32(avih, 40000);
    Le32(avih, 0);
    Le32(avih, 0);
    Le32(avih, 0x10);
    Le32(avih, 50);
    Le32(avih, 0);
    Le32(avih, uint32_t(streams.size()));
    Le32(avih, 0);
    Le32(avih, width);
    Le32(avih, height);
    avih.resize(56, 0);
    Bytes hdrl = Chunk("avih", avih);
    if (junkInHeader)
        hdrl = Concat({hdrl, Chunk("JUNK", Bytes(junkInHeader, 0))});
    for (const AviStream& s : streams) {
        Bytes strh = Text(s.type);
        // Handler bytes beyond four are dropped; a shorter handler is zero-filled by the resize to
        // 20 that follows, which places scale and rate at 20 and 24.
        const std::string handler = (s.handler + "\0\0\0\0").substr(0, 4);
        strh.insert(strh.end(), handler.begin(), handler.end());
        strh.resize(20, 0);
        Le32(strh, s.scale);
        Le32(strh, s.rate);
        strh.resize(56, 0);
        Bytes strf;
        if (s.type == "auds") {
            Le16(strf, s.formatTag);
            Le16(strf, s.channels);
            Le32(strf, s.sampleRate);
            Le32(strf, s.byteRate);
            Le16(strf, 1);
            Le16(strf, s.bits);
            Le16(strf, 0);
        } else {
            Le32(strf, 40);
            Le32(strf, width);
            Le32(strf, height);
            strf.resize(40, 0);
        }
        hdrl = Concat({hdrl, List("strl", Concat({Chunk("strh", strh), Chunk("strf", strf)}))});
    }
    const Bytes body = Concat({Text("AVI "), List("hdrl", hdrl), List("movi", Bytes(2048, 0))});
    return Chunk("RIFF", body);
}

// The size is big-endian and includes the 8-byte header; type must point at four readable
// characters.
Bytes Box(const char* type, const Bytes& body)
{
    Bytes v;
    Be32(v, uint32_t(body.size() + 8));
    v.insert(v.end(), type, type + 4);
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

// Each inner list becomes one trak whose stsd holds an 86-byte sample entry per format name. stbl
// sits directly in minf, holding only stsd and stsz (50 samples).
Bytes Mp4(const std::vector<std::vector<std::string>>& tracks)
{
    Bytes traks;
    for (const auto& entries : tracks) {
        Bytes stsd = {0, 0, 0, 0};
        Be32(stsd, uint32_t(entries.size()));
        for (const std::string& format : entries) {
            Bytes e(28, 0);
            // Bytes 6 and 7 are the data reference index, set to 1.
            e[7] = 1;
            e[17] = 2; // audio: channels; video: part of pre_defined
            e[19] = 16;
            e[24] = 0x01;
            e[25] = 0x40; // video 320 wide; audio 320 Hz (integer part)
            e[26] = 0x00;
            e[27] = 0xF0; // video 240 high
            e.resize(78, 0);
            stsd = Concat({stsd, Box(format.c_str(), e)});
        }
        Bytes mdhd(20, 0);
        mdhd[15] = 0xE8;
        mdhd[14] = 0x03; // timescale 1000
        mdhd[19] = 0xD0;
        mdhd[18] = 0x07; // duration 2000
        Bytes stsz(12, 0);
        stsz[11] = 50;
        const Bytes stbl = Box("stbl", Concat({Box("stsd", stsd), Box("stsz", stsz)}));
        const Bytes mdia = Box("mdia", Concat({Box("mdhd", mdhd), Box("minf", stbl)}));
        traks = Concat({traks, Box("trak", mdia)});
    }
    return Concat(
        {Box("ftyp", Text(std::string("isom\0\0\0\0isom", 12))), Box("moov", traks), Box("mdat", Bytes(2048, 0x11))});
}

// Header: version 2 with the padding and extension bits as asked, sequence 0x1234, timestamp 3000
// and a fixed SSRC. An optional one-word extension follows, then payload bytes of 0x42 and the
// padding.
Bytes Rtp(uint8_t payloadType, bool extension, uint8_t padding, size_t payload)
{
    Bytes v = {uint8_t(0x80 | (extension ? 0x10 : 0) | (padding ? 0x20 : 0)),
               payloadType,
               0x12,
               0x34,
               0,
               0,
               0x0B,
               0xB8,
               0xDE,
               0xAD,
               0xBE,
               0xEF};
    if (extension)
        v.insert(v.end(), {0xBE, 0xDE, 0x00, 0x01, 0x10, 0x20, 0x30, 0x40});
    v.resize(v.size() + payload, 0x42);
    // The last padding byte holds the count including itself, so padding 3 appends two zeros and
    // then 3.
    if (padding) {
        v.resize(v.size() + padding - 1, 0);
        v.push_back(padding);
    }
    return v;
}

} // namespace probebytes
