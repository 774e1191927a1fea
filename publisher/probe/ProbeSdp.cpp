// The session description of a network source: at most two audio/video entries with codec,
// payload type, clock rate, configuration bytes and, for H.264, the picture size. The text comes
// from the peer, so every item has a fixed limit.
#include "MediaProbe.h"

#include "ParamSets.h"
#include "Sdp.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const size_t kMaxLine = 16383;
const size_t kMaxWord = 63;
const size_t kMaxName = 255;
const size_t kMaxItem = 1023;
const size_t kMaxConfig = 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Leading decimal digits; saturates instead of overflowing.
uint32_t Decimal(const std::string& s, size_t from = 0)
{
    uint64_t v = 0;
    for (size_t i = from; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min<uint64_t>(v * 10 + uint64_t(s[i] - '0'), 0xFFFFFFFFu);
    return uint32_t(v);
}

// The word starting at or after *pos (blanks skipped), cut to max characters; *pos moves past it.
std::string NextWord(const std::string& s, size_t* pos, size_t max, bool stopAtSlash = false)
{
    size_t i = *pos;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    const size_t start = i;
    while (i < s.size() && !IsBlank(s[i]) && !(stopAtSlash && s[i] == '/'))
        ++i;
    *pos = i;
    return s.substr(start, std::min(i - start, max));
}

STSDPMEDIA* FindEntry(STSDPINFO* info, uint32_t payloadType)
{
    for (uint32_t i = 0; i < std::min<uint32_t>(info->dwMediaCount, 2); ++i)
        if (info->media[i].dwPayloadType == payloadType)
            return &info->media[i];
    return nullptr;
}

void MediaLine(const std::string& value, STSDPINFO* info)
{
    size_t pos = 0;
    const std::string media = NextWord(value, &pos, kMaxWord);
    const int kind = media == "audio" ? 0 : media == "video" ? 1 : -1;
    if (kind < 0 || info->dwMediaCount >= 2)
        return;
    NextWord(value, &pos, kMaxWord); // port
    NextWord(value, &pos, kMaxWord); // protocol
    STSDPMEDIA& m = info->media[info->dwMediaCount++];
    m.dwKind = uint32_t(kind);
    m.dwPayloadType = Decimal(NextWord(value, &pos, kMaxWord));
    uint16_t codec = 0;
    uint32_t clockRate = 0;
    const char* encodingName = nullptr;
    const bool bStatic = mediakit::StaticPayloadType(int(m.dwPayloadType), &codec, &clockRate, &encodingName);
    m.dwCodec = bStatic ? codec : 0;
    m.dwClockRate = bStatic ? clockRate : 0;
}

void RtpMap(const std::string& rest, STSDPINFO* info)
{
    size_t pos = 0;
    STSDPMEDIA* m = FindEntry(info, Decimal(NextWord(rest, &pos, kMaxWord)));
    if (!m)
        return;
    const std::string name = NextWord(rest, &pos, kMaxName, true);
    // Encoding names are compared as written: "h264" is not taken for H.264.
    if (m->dwPayloadType >= 96) {
        if (name == "H264")
            m->dwCodec = MK_VCODEC_H264;
        else if (name == "MP4V-ES")
            m->dwCodec = MK_VCODEC_MPEG4;
    }
    m->dwClockRate = pos < rest.size() && rest[pos] == '/' ? Decimal(rest, pos + 1) : 0;
}

// Appends one decoded parameter set; false when it does not fit (the rest of the line is dropped).
bool AddParameterSet(STSDPMEDIA* m, const std::vector<uint8_t>& ps)
{
    if (ps.empty())
        return true; // an empty item would leave a lone start code
    const size_t have = size_t(std::max(m->nConfigLen, 0));
    if (have + 4 + ps.size() > kMaxConfig)
        return false;
    static const uint8_t kStart[4] = {0, 0, 0, 1};
    std::memcpy(m->byConfig + have, kStart, 4);
    std::memcpy(m->byConfig + have + 4, ps.data(), ps.size());
    m->nConfigLen = int32_t(have + 4 + ps.size());
    const int type = ps[0] & 0x1F;
    if (type == 7) {
        m->nSpsLen = int32_t(ps.size() + 4);
        // The displayed size: emulation prevention removed, cropping and field coding applied.
        mediakit::SpsInfo sps;
        if (mediakit::ParseH264Sps(ps.data(), ps.size(), &sps)) {
            m->dwWidth = sps.width;
            m->dwHeight = sps.height;
        }
    } else if (type == 8) {
        m->nPpsLen = int32_t(ps.size() + 4);
    }
    return true;
}

void FormatParameters(const std::string& rest, STSDPINFO* info)
{
    size_t pos = 0;
    STSDPMEDIA* m = FindEntry(info, Decimal(NextWord(rest, &pos, kMaxWord)));
    if (!m)
        return;
    while (pos < rest.size()) {
        while (pos < rest.size() && IsSpace(rest[pos]))
            ++pos;
        const size_t nameEnd = std::min(rest.find('=', pos), rest.find(';', pos));
        if (nameEnd == std::string::npos)
            return;
        if (rest[nameEnd] == ';') {
            pos = nameEnd + 1;
            continue;
        }
        const std::string name = rest.substr(pos, std::min(nameEnd - pos, kMaxName));
        size_t valueEnd = rest.find(';', nameEnd + 1);
        if (valueEnd == std::string::npos)
            valueEnd = rest.size();
        const std::string value = rest.substr(nameEnd + 1, std::min(valueEnd - nameEnd - 1, kMaxLine));
        pos = valueEnd + 1;
        if (name == "config" && m->dwCodec == MK_VCODEC_MPEG4) {
            const std::vector<uint8_t> bytes = mediakit::HexDecode(value, kMaxConfig + 1);
            if (bytes.size() > kMaxConfig)
                return;
            if (!bytes.empty())
                std::memcpy(m->byConfig, bytes.data(), bytes.size());
            m->nConfigLen = int32_t(bytes.size());
        } else if (name == "sprop-parameter-sets" && m->dwCodec == MK_VCODEC_H264 && !value.empty()) {
            size_t from = 0;
            while (from <= value.size()) {
                size_t comma = value.find(',', from);
                if (comma == std::string::npos)
                    comma = value.size();
                // A longer item goes on as the next item.
                const size_t itemEnd = std::min(comma, from + kMaxItem);
                if (!AddParameterSet(m, mediakit::Base64Decode(value.substr(from, itemEnd - from), kMaxConfig)))
                    return;
                from = itemEnd == comma ? comma + 1 : itemEnd;
            }
        }
    }
}

void HandleLine(char type, const std::string& value, STSDPINFO* info)
{
    if (type == 'm')
        MediaLine(value, info);
    else if (type == 'a' && value.compare(0, 7, "rtpmap:") == 0)
        RtpMap(value.substr(7), info);
    else if (type == 'a' && value.compare(0, 5, "fmtp:") == 0)
        FormatParameters(value.substr(5), info);
}

} // namespace

void MPROBE_ParseSDP(const char* text, int len, STSDPINFO* info)
{
    if (!text || len <= 0 || !info)
        return;
    try {
        const size_t end = strnlen(text, size_t(len));
        std::string line;
        line.reserve(kMaxLine);
        size_t pos = 0;
        while (pos < end) {
            while (pos < end && IsSpace(text[pos]))
                ++pos;
            if (pos >= end)
                break;
            const char type = text[pos++];
            if (pos < end && text[pos] == '=')
                ++pos;
            size_t valueEnd = pos;
            while (valueEnd < end && text[valueEnd] != '\r' && text[valueEnd] != '\n')
                ++valueEnd;
            line.assign(text + pos, std::min(valueEnd - pos, kMaxLine));
            HandleLine(type, line, info);
            while (valueEnd < end && text[valueEnd] != '\n')
                ++valueEnd;
            pos = valueEnd + 1;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the entries filled so far stay; the rest of the text is not read.
    }
}
