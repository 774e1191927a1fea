/*
 * Parses SDP text into an SdpSession and builds SDP text from one. ParseSdp splits the text into
 * type=value lines and passes each to HandleLine. HandleLine opens an SdpMedia for each m= line
 * and applies a=control, a=rtpmap and a=fmtp to it. rtpmap sets the codec from the encoding name;
 * fmtp fills the parameter map, the parameter sets and the config. MakeVideoMedia and
 * MakeAudioMedia fill media for a stream being offered. BuildSdp writes a session out and derives
 * each fmtp line from the codec, parameter sets and config.
 */
#include "Sdp.h"

#include "MediaHeader.h"
#include "ParamSets.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace mediakit {

namespace {

// Bounds on what a description can produce: lines are cut at kMaxLine characters, at most
// kMaxMedia m= lines are kept, and config stops growing at kMaxConfig bytes.
const size_t kMaxLine = 16383;
const size_t kMaxMedia = 16;
const size_t kMaxConfig = 4096;

std::vector<std::string> Words(const std::string& s)
{
    std::vector<std::string> w;
    std::istringstream is(s);
    std::string x;
    while (is >> x)
        w.push_back(x);
    return w;
}

bool ParseInt(const std::string& s, int* v)
{
    // At most nine digits, so a value is at most 999,999,999 and atoi cannot overflow an int.
    // Signs, spaces and empty strings are refused.
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    *v = std::atoi(s.c_str());
    return true;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

SdpMedia* FindByPayloadType(SdpSession* s, int pt)
{
    for (SdpMedia& m : s->media)
        if (m.payloadType == pt)
            return &m;
    return nullptr;
}

void AddParameterSet(SdpMedia* m, const std::vector<uint8_t>& ps, bool hevc)
{
    // Empty sets are skipped, as is a set whose start code and bytes would push config past
    // kMaxConfig.
    if (ps.empty() || m->config.size() + 4 + ps.size() > kMaxConfig)
        return;
    // Only parameter sets belong here (encoders' header blobs also carry SEI).
    const int type = hevc ? (ps[0] >> 1) & 0x3F : ps[0] & 0x1F;
    // H.264 keeps types 7 (SPS) and 8 (PPS); H.265 keeps 32-34 (VPS, SPS, PPS).
    if (hevc ? (type < 32 || type > 34) : (type != 7 && type != 8))
        return;
    m->parameterSets.push_back(ps);
    static const uint8_t sc[4] = {0, 0, 0, 1};
    // config is the Annex-B form: a four-byte start code before each kept set, in arrival order.
    m->config.insert(m->config.end(), sc, sc + 4);
    m->config.insert(m->config.end(), ps.begin(), ps.end());
    SpsInfo info;
    // Only a set that parses as an SPS updates the picture size and profile.
    if ((!hevc && ParseH264Sps(ps.data(), ps.size(), &info)) || (hevc && ParseH265Sps(ps.data(), ps.size(), &info))) {
        m->width = info.width;
        m->height = info.height;
        m->profile = info.profileIdc;
    }
}

void ApplyFmtp(SdpMedia* m, const std::string& params)
{
    size_t pos = 0;
    // Items are split at ';' and each name and value trimmed. Items without '=' or with an empty
    // name are skipped, and a repeated name keeps its last value. The map is merged, so earlier
    // fmtp lines still count.
    while (pos < params.size()) {
        size_t semi = params.find(';', pos);
        if (semi == std::string::npos)
            semi = params.size();
        const std::string item = params.substr(pos, semi - pos);
        pos = semi + 1;
        const size_t eq = item.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = Trim(item.substr(0, eq));
        const std::string value = Trim(item.substr(eq + 1));
        if (name.empty())
            continue;
        m->fmtp[name] = value;
    }
    // Parameter sets, and for H.264/H.265 the config, are rebuilt from the whole merged map each
    // time, so applying it again adds no duplicates.
    m->parameterSets.clear();
    if (m->codec == MK_VCODEC_H264 || m->codec == MK_VCODEC_H265)
        m->config.clear();
    if (m->codec == MK_VCODEC_H264) {
        auto it = m->fmtp.find("sprop-parameter-sets");
        if (it != m->fmtp.end()) {
            std::stringstream ss(it->second);
            std::string item;
            while (std::getline(ss, item, ','))
                AddParameterSet(m, Base64Decode(item, 1024), false);
        }
    } else if (m->codec == MK_VCODEC_H265) {
        // Taken in VPS, SPS, PPS order, so config holds them in that order whatever order the fmtp
        // used.
        for (const char* key : {"sprop-vps", "sprop-sps", "sprop-pps"}) {
            auto it = m->fmtp.find(key);
            if (it == m->fmtp.end())
                continue;
            std::stringstream ss(it->second);
            std::string item;
            while (std::getline(ss, item, ','))
                AddParameterSet(m, Base64Decode(item, 1024), true);
        }
    } else if (m->codec == MK_VCODEC_MPEG4 || m->codec == MK_ACODEC_AAC) {
        auto it = m->fmtp.find("config");
        if (it != m->fmtp.end())
            m->config = HexDecode(it->second, kMaxConfig);
    }
}

void ApplyRtpmap(SdpMedia* m, const std::string& rest)
{
    // "<encoding name>/<clock rate>[/<channels>]"
    const std::vector<std::string> parts = [&] {
        std::vector<std::string> p;
        std::stringstream ss(rest);
        std::string x;
        while (std::getline(ss, x, '/'))
            p.push_back(Trim(x));
        return p;
    }();
    if (parts.empty())
        return;
    m->encodingName = parts[0].substr(0, 255);
    int v = 0;
    // A missing or non-numeric clock rate gives 0; the same holds for channels.
    m->clockRate = parts.size() > 1 && ParseInt(parts[1], &v) ? uint32_t(v) : 0;
    m->channels = parts.size() > 2 && ParseInt(parts[2], &v) ? v : 0;
    // RFC 4566 encoding names are case-insensitive.
    const std::string name = Upper(m->encodingName);
    // An unknown name leaves codec as it was, such as the value a static payload type set on the
    // m= line.
    if (name == "H264")
        m->codec = MK_VCODEC_H264;
    else if (name == "H265" || name == "HEVC")
        m->codec = MK_VCODEC_H265;
    else if (name == "MP4V-ES")
        m->codec = MK_VCODEC_MPEG4;
    else if (name == "JPEG")
        m->codec = MK_VCODEC_MJPEG;
    else if (name == "PCMU")
        m->codec = MK_ACODEC_G711U;
    else if (name == "PCMA")
        m->codec = MK_ACODEC_G711A;
    else if (name == "MPEG4-GENERIC" || name == "MP4A-LATM")
        m->codec = MK_ACODEC_AAC;
    else if (name == "MPA")
        m->codec = MK_ACODEC_MPEG;
}

void HandleLine(char type, const std::string& value, SdpSession* s)
{
    if (type == 's') {
        s->sessionName = value;
        return;
    }
    if (type == 'm') {
        const std::vector<std::string> w = Words(value);
        // An m= line with under four words, or beyond kMaxMedia, is dropped. Attributes after it
        // then go to the previous media or are matched by payload type.
        if (w.size() < 4 || s->media.size() >= kMaxMedia)
            return;
        SdpMedia m;
        m.media = w[0];
        // kind is 0 for audio, 1 for video and -1 for anything else.
        m.kind = w[0] == "audio" ? 0 : w[0] == "video" ? 1 : -1;
        int v = 0;
        // A port such as "5000/2" gives 5000. Only the first format on the line becomes
        // payloadType.
        if (ParseInt(w[1].substr(0, w[1].find('/')), &v))
            m.port = v;
        m.proto = w[2];
        if (ParseInt(w[3], &v))
            m.payloadType = v;
        uint16_t codec = 0;
        uint32_t clockRate = 0;
        const char* encodingName = nullptr;
        if (StaticPayloadType(m.payloadType, &codec, &clockRate, &encodingName)) {
            m.codec = codec;
            m.clockRate = clockRate;
            m.encodingName = encodingName;
        }
        s->media.push_back(m);
        return;
    }
    if (type != 'a')
        return;
    SdpMedia* cur = s->media.empty() ? nullptr : &s->media.back();
    if (value.compare(0, 8, "control:") == 0) {
        (cur ? cur->control : s->control) = Trim(value.substr(8));
        return;
    }
    const bool rtpmap = value.compare(0, 7, "rtpmap:") == 0;
    const bool fmtp = value.compare(0, 5, "fmtp:") == 0;
    if (!rtpmap && !fmtp)
        return;
    const std::string rest = value.substr(rtpmap ? 7 : 5);
    size_t sp = 0;
    while (sp < rest.size() && !std::isspace(static_cast<unsigned char>(rest[sp])))
        ++sp;
    int pt = -1;
    if (!ParseInt(rest.substr(0, sp), &pt))
        return;
    // Attributes belong to the media description they follow; one with a payload type that is
    // not there is looked up across the session.
    SdpMedia* m = (cur && cur->payloadType == pt) ? cur : FindByPayloadType(s, pt);
    if (!m)
        return;
    const std::string args = Trim(rest.substr(sp));
    if (rtpmap) {
        // fmtp can come before rtpmap, and while the codec was unknown it yielded no parameter
        // sets or config. The merged map is therefore joined back into "name=value;" items and
        // applied again now that the codec is known.
        ApplyRtpmap(m, args);
        if (!m->fmtp.empty()) {
            std::string joined;
            for (const auto& kv : m->fmtp)
                joined += kv.first + "=" + kv.second + ";";
            ApplyFmtp(m, joined);
        }
    } else {
        ApplyFmtp(m, args);
    }
}

} // namespace

bool StaticPayloadType(int payloadType, uint16_t* codec, uint32_t* clockRate, const char** encodingName)
{
    struct Static {
        int payloadType;
        uint16_t codec;
        uint32_t clockRate;
        const char* encodingName;
    };
    // Only these four static payload types of the RTP A/V profile (RFC 3551) are known. On no
    // match the out parameters are left unchanged.
    static const Static kStatic[] = {{0, MK_ACODEC_G711U, 8000, "PCMU"},
                                     {8, MK_ACODEC_G711A, 8000, "PCMA"},
                                     {14, MK_ACODEC_MPEG, 90000, "MPA"},
                                     {26, MK_VCODEC_MJPEG, 90000, "JPEG"}};
    for (const Static& t : kStatic) {
        if (t.payloadType == payloadType) {
            *codec = t.codec;
            *clockRate = t.clockRate;
            *encodingName = t.encodingName;
            return true;
        }
    }
    return false;
}

bool ParseSdp(const char* text, size_t len, SdpSession* out)
{
    if (!text || !out)
        return false;
    size_t n = 0;
    // The text ends at len or at the first NUL, whichever comes first.
    while (n < len && text[n] != '\0')
        ++n;
    SdpSession s;
    s.sessionName.clear();
    size_t pos = 0;
    while (pos < n) {
        // Blank lines and leading whitespace are skipped. A line is a type letter, an optional
        // '=', then the value up to CR or LF.
        while (pos < n && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        if (pos >= n)
            break;
        const char type = text[pos++];
        if (pos < n && text[pos] == '=')
            ++pos;
        size_t end = pos;
        while (end < n && text[end] != '\r' && text[end] != '\n')
            ++end;
        // A longer line is cut to kMaxLine characters, and the rest of it is still skipped.
        HandleLine(type, std::string(text + pos, std::min(end - pos, kMaxLine)), &s);
        pos = end;
    }
    // A description without any media fails and leaves out untouched.
    if (s.media.empty())
        return false;
    *out = std::move(s);
    return true;
}

bool ParseSdp(const std::string& text, SdpSession* out)
{
    return ParseSdp(text.data(), text.size(), out);
}

SdpMedia MakeVideoMedia(uint16_t codec, int payloadType, const std::vector<std::vector<uint8_t>>& sets)
{
    SdpMedia m;
    m.media = "video";
    m.kind = 1;
    m.proto = "RTP/AVP";
    m.payloadType = payloadType;
    m.codec = codec;
    m.clockRate = 90000;
    // Any codec other than H.265 or MPEG-4 is named H264. Sets pass through AddParameterSet, so
    // only parameter sets are kept, and config, size and profile follow from them.
    m.encodingName = codec == MK_VCODEC_H265 ? "H265" : codec == MK_VCODEC_MPEG4 ? "MP4V-ES" : "H264";
    for (const auto& ps : sets)
        AddParameterSet(&m, ps, codec == MK_VCODEC_H265);
    return m;
}

SdpMedia MakeAudioMedia(uint16_t codec, int payloadType, uint32_t sampleRate, int channels,
                        const std::vector<uint8_t>& aacConfig)
{
    SdpMedia m;
    m.media = "audio";
    m.kind = 0;
    m.proto = "RTP/AVP";
    m.payloadType = payloadType;
    m.codec = codec;
    m.clockRate = sampleRate;
    m.channels = channels;
    m.encodingName = codec == MK_ACODEC_G711U ? "PCMU" : codec == MK_ACODEC_G711A ? "PCMA" : "MPEG4-GENERIC";
    // Only AAC keeps aacConfig; any codec not G.711 is named MPEG4-GENERIC.
    if (codec == MK_ACODEC_AAC)
        m.config = aacConfig;
    return m;
}

std::string BuildSdp(const SdpSession& s)
{
    std::ostringstream o;
    o << "v=0\r\n";
    o << "o=- 0 0 IN IP4 " << s.originAddress << "\r\n";
    o << "s=" << (s.sessionName.empty() ? "-" : s.sessionName) << "\r\n";
    o << "c=IN IP4 " << s.connectionAddress << "\r\n";
    o << "t=0 0\r\n";
    if (!s.control.empty())
        o << "a=control:" << s.control << "\r\n";
    for (const SdpMedia& m : s.media) {
        o << "m=" << (m.media.empty() ? (m.kind == 0 ? "audio" : "video") : m.media) << " " << m.port << " "
          << (m.proto.empty() ? "RTP/AVP" : m.proto) << " " << m.payloadType << "\r\n";
        if (!m.encodingName.empty()) {
            o << "a=rtpmap:" << m.payloadType << " " << m.encodingName << "/" << m.clockRate;
            // Channels are written only for audio with a positive count.
            if (m.kind == 0 && m.channels > 0)
                o << "/" << m.channels;
            o << "\r\n";
        }
        std::string fmtp;
        if (m.codec == MK_VCODEC_H264 && !m.parameterSets.empty()) {
            fmtp = "packetization-mode=1";
            for (const auto& ps : m.parameterSets)
                if (!ps.empty() && (ps[0] & 0x1F) == 7 && ps.size() >= 4) {
                    fmtp += "; profile-level-id=" + HexEncode(ps.data() + 1, 3, true);
                    break;
                }
            std::string sets;
            // Every stored set, base64-encoded and comma-separated, in stored order.
            for (const auto& ps : m.parameterSets)
                sets += (sets.empty() ? "" : ",") + Base64Encode(ps.data(), ps.size());
            fmtp += "; sprop-parameter-sets=" + sets;
        } else if (m.codec == MK_VCODEC_H265 && !m.parameterSets.empty()) {
            std::string vps, sps, pps;
            for (const auto& ps : m.parameterSets) {
                if (ps.empty())
                    continue;
                const int t = (ps[0] >> 1) & 0x3F;
                // Type 32 goes to sprop-vps, 33 to sprop-sps and any other type to sprop-pps.
                std::string& dst = t == 32 ? vps : t == 33 ? sps : pps;
                dst += (dst.empty() ? "" : ",") + Base64Encode(ps.data(), ps.size());
            }
            fmtp = "sprop-vps=" + vps + "; sprop-sps=" + sps + "; sprop-pps=" + pps;
        } else if (m.codec == MK_ACODEC_AAC) {
            // The AU header sizes match CRtpDepacketizer's defaults of 13/3/3.
            fmtp = "profile-level-id=1;mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3";
            if (!m.config.empty())
                fmtp += ";config=" + HexEncode(m.config.data(), m.config.size());
        } else if (m.codec == MK_VCODEC_MPEG4 && !m.config.empty()) {
            fmtp = "profile-level-id=1;config=" + HexEncode(m.config.data(), m.config.size(), true);
        }
        if (!fmtp.empty())
            o << "a=fmtp:" << m.payloadType << " " << fmtp << "\r\n";
        if (!m.control.empty())
            o << "a=control:" << m.control << "\r\n";
    }
    return o.str();
}

} // namespace mediakit
