/*
 * Turns RTP packets into whole frames, and whole frames into RTP packets, for the codecs in
 * RtpCodec. ParseRtpPacket checks a packet's header and finds its payload. CRtpDepacketizer::Push
 * runs every packet through it and counts losses from the sequence numbers. It sends G.711
 * straight to a frame, AAC to PushAac and video to PushVideo. PushVideo collects NAL units or
 * bitstream pieces into m_frame until a new time stamp or the marker bit closes the frame in
 * FinishFrame. CRtpPacketizer goes the other way: Packetize cuts a frame per codec, and Send
 * frames each piece with a running sequence number for the sink.
 */
#include "Rtp.h"

#include "ByteIO.h"
#include "ParamSets.h"

#include <algorithm>

namespace mediakit {

using namespace bytes;

namespace {
// Cap on one collected frame or fragmented unit, 16,777,216 bytes. Data beyond it is dropped and
// the frame marked damaged, so a frame cannot grow without bound.
const size_t kMaxFrame = 16u << 20;
}

bool ParseRtpPacket(const uint8_t* p, size_t len, RtpHeader* out)
{
    if (!p || !out || len < 12 || (p[0] >> 6) != 2)
        return false;
    // RTCP multiplexed on the same channel (RFC 5761): packet types 192-223 are not media.
    if (p[1] >= 192 && p[1] <= 223)
        return false;
    // The low four bits are the CSRC count, four bytes each, so a count of 2 puts the extension or
    // payload at byte 20.
    const size_t csrc = p[0] & 0x0F;
    size_t pos = 12 + 4 * csrc;
    if (pos > len)
        return false;
    if (p[0] & 0x10) {
        if (pos + 4 > len)
            return false;
        // The extension's second 16-bit word is its length in 32-bit words, not counting its own
        // four-byte header.
        const size_t extWords = Be16(p + pos + 2);
        pos += 4 + 4 * extWords;
        if (pos > len)
            return false;
    }
    size_t end = len;
    if (p[0] & 0x20) {
        // With the padding bit set, the last byte counts the padding, itself included. Zero, or
        // more than lies after the headers, makes the packet inconsistent.
        const size_t pad = p[len - 1];
        if (pad == 0 || pad > end - pos)
            return false;
        end -= pad;
    }
    out->payloadType = p[1] & 0x7F;
    out->marker = (p[1] & 0x80) != 0;
    out->sequence = Be16(p + 2);
    out->timestamp = Be32(p + 4);
    out->ssrc = Be32(p + 8);
    out->payload = p + pos;
    out->payloadLen = end - pos;
    return true;
}

bool IsKeyNalUnit(RtpCodec codec, const uint8_t* nal, size_t len)
{
    // H.265 types 16-21 are the IRAP pictures (BLA, IDR, CRA); for H.264 only type 5, an IDR
    // slice, counts. Any other codec is never key.
    if (codec == RtpCodec::H265)
        return len >= 2 && H265NalType(nal) >= 16 && H265NalType(nal) <= 21;
    return codec == RtpCodec::H264 && len >= 1 && H264NalType(nal) == 5;
}

bool RtpPayloadStartsKey(RtpCodec codec, const uint8_t* p, size_t n)
{
    const bool hevc = codec == RtpCodec::H265;
    if ((!hevc && codec != RtpCodec::H264) || !p)
        return false;
    const size_t hdr = hevc ? 2 : 1;
    if (n < hdr)
        return false;
    const int type = hevc ? H265NalType(p) : H264NalType(p);
    if (type == (hevc ? 48 : 24)) { // aggregation: a 16-bit size before each unit
        // The first key unit found returns true. A zero size, or one running past the payload,
        // stops the scan with false.
        for (size_t pos = hdr; pos + 2 <= n;) {
            const size_t sz = Be16(p + pos);
            pos += 2;
            if (sz == 0 || pos + sz > n)
                return false;
            if (IsKeyNalUnit(codec, p + pos, sz))
                return true;
            pos += sz;
        }
        return false;
    }
    if (type == (hevc ? 49 : 28)) { // a fragment: the start one names the unit's type
        if (n < hdr + 1 || !(p[hdr] & 0x80))
            return false;
        // Rebuilds just enough of a unit header to carry the fragment's type, in bits 1-6 for
        // H.265 or bits 0-4 for H.264, so IsKeyNalUnit can read it.
        const uint8_t unit[2] = {hevc ? uint8_t((p[hdr] & 0x3F) << 1) : uint8_t(p[hdr] & 0x1F), 0};
        return IsKeyNalUnit(codec, unit, hdr);
    }
    return IsKeyNalUnit(codec, p, n);
}

void CRtpDepacketizer::SetAacParams(int sizeLength, int indexLength, int indexDeltaLength)
{
    // A call with any value out of range changes nothing and keeps the previous sizes (13/3/3 by
    // default). No field read is then wider than 16 bits.
    if (sizeLength > 0 && sizeLength <= 16 && indexLength >= 0 && indexLength <= 8 && indexDeltaLength >= 0
        && indexDeltaLength <= 8) {
        m_nSizeLength = sizeLength;
        m_nIndexLength = indexLength;
        m_nIndexDeltaLength = indexDeltaLength;
    }
}

void CRtpDepacketizer::Reset()
{
    // The next packet after a reset is taken without counting a gap; m_nLost keeps its total.
    m_bHaveSeq = false;
    m_frame = RtpFrame();
    m_bFrameOpen = false;
    m_fu.clear();
    m_bFuOpen = false;
}

void CRtpDepacketizer::AppendNal(const uint8_t* nal, size_t len)
{
    if (len == 0)
        return;
    // The four extra bytes are the start code. A unit that would pass kMaxFrame is dropped whole
    // and the frame marked damaged, while later units are still collected.
    if (m_frame.data.size() + len + 4 > kMaxFrame) {
        m_frame.damaged = true;
        return;
    }
    static const uint8_t sc[4] = {0, 0, 0, 1};
    m_frame.data.insert(m_frame.data.end(), sc, sc + 4);
    m_frame.data.insert(m_frame.data.end(), nal, nal + len);
    m_frame.keyFrame = m_frame.keyFrame || IsKeyNalUnit(m_codec, nal, len);
}

void CRtpDepacketizer::FinishFrame(std::vector<RtpFrame>* out)
{
    // For MPEG-4 the key flag is decided once over the whole joined bitstream; a VOP type of 0
    // counts as key.
    if (m_codec == RtpCodec::MPEG4)
        m_frame.keyFrame = Mpeg4VopType(m_frame.data.data(), m_frame.data.size()) == 0;
    // A frame is handed out only if one was open and holds data. Either way all collection state
    // is cleared, so the next packet starts afresh.
    if (m_bFrameOpen && !m_frame.data.empty() && out)
        out->push_back(std::move(m_frame));
    m_frame = RtpFrame();
    m_bFrameOpen = false;
    m_fu.clear();
    m_bFuOpen = false;
}

void CRtpDepacketizer::Flush(std::vector<RtpFrame>* out)
{
    FinishFrame(out);
}

bool CRtpDepacketizer::Push(const uint8_t* packet, size_t len, std::vector<RtpFrame>* out)
{
    RtpHeader h;
    if (!ParseRtpPacket(packet, len, &h))
        return false;
    bool lost = false;
    // Gaps are counted modulo 65536. After 65535, a packet numbered 3 gives a gap of 3. A repeat
    // of 10 after 10 gives 65535, which is above 0x8000, so it is dropped as late without moving
    // m_nLastSeq.
    if (m_bHaveSeq) {
        const uint16_t expected = uint16_t(m_nLastSeq + 1);
        if (h.sequence != expected) {
            const uint16_t gap = uint16_t(h.sequence - expected);
            if (gap > 0x8000)
                return true; // late or duplicate packet: ignore
            m_nLost += gap;
            lost = true;
        }
    }
    m_bHaveSeq = true;
    m_nLastSeq = h.sequence;

    // G.711 needs no assembly: each non-empty packet becomes one frame at once, damaged when a gap
    // came just before it.
    if (m_codec == RtpCodec::G711U || m_codec == RtpCodec::G711A) {
        if (h.payloadLen == 0)
            return true;
        RtpFrame f;
        f.data.assign(h.payload, h.payload + h.payloadLen);
        f.timestamp = h.timestamp;
        f.keyFrame = true;
        f.damaged = lost;
        out->push_back(std::move(f));
        return true;
    }
    if (m_codec == RtpCodec::AAC)
        return PushAac(h, out);

    // A new time stamp closes the previous frame even without its marker, so a lost marker packet
    // does not merge two frames.
    if (m_bFrameOpen && h.timestamp != m_frame.timestamp)
        FinishFrame(out);
    if (lost) {
        // A fragment in flight cannot be completed any more.
        m_fu.clear();
        m_bFuOpen = false;
        if (m_bFrameOpen)
            m_frame.damaged = true;
    }
    // A loss just before this frame's first packet already marks the new frame damaged.
    if (!m_bFrameOpen) {
        m_frame = RtpFrame();
        m_frame.timestamp = h.timestamp;
        m_frame.damaged = lost;
        m_bFrameOpen = true;
    }
    const bool ok = PushVideo(h, out);
    // The marker closes the frame right after its last packet, even when PushVideo rejected the
    // payload.
    if (h.marker)
        FinishFrame(out);
    return ok;
}

bool CRtpDepacketizer::PushVideo(const RtpHeader& h, std::vector<RtpFrame>*)
{
    const uint8_t* p = h.payload;
    const size_t n = h.payloadLen;
    if (m_codec == RtpCodec::MPEG4) {
        // The packets of a frame are pieces of one bitstream, joined as they come.
        if (m_frame.data.size() + n > kMaxFrame) {
            m_frame.damaged = true;
            return false;
        }
        m_frame.data.insert(m_frame.data.end(), p, p + n);
        return true;
    }
    const bool hevc = m_codec == RtpCodec::H265;
    const size_t hdr = hevc ? 2 : 1;
    if (n < hdr)
        return false;
    const int type = hevc ? H265NalType(p) : H264NalType(p);
    const int aggType = hevc ? 48 : 24;
    const int fuType = hevc ? 49 : 28;
    // Aggregation packet (STAP-A / AP): a 16-bit size comes before each unit. A bad size marks the
    // frame damaged but keeps the units appended before it.
    if (type == aggType) {
        size_t pos = hdr;
        while (pos + 2 <= n) {
            const size_t sz = Be16(p + pos);
            pos += 2;
            if (sz == 0 || pos + sz > n) {
                m_frame.damaged = true;
                return false;
            }
            AppendNal(p + pos, sz);
            pos += sz;
        }
        return true;
    }
    if (type == fuType) {
        // Needs the payload header, the FU header and at least one byte of the unit.
        if (n < hdr + 2)
            return false;
        const uint8_t fuHeader = p[hdr];
        const bool start = (fuHeader & 0x80) != 0;
        const bool end = (fuHeader & 0x40) != 0;
        if (start) {
            m_fu.clear();
            // H.265 keeps the F bit and the top layer-id bit (mask 0x81) and puts the FU header's
            // six-bit type in bits 1-6. The second header byte is copied unchanged.
            if (hevc) {
                const int t = fuHeader & 0x3F;
                m_fu.push_back(uint8_t((p[0] & 0x81) | (t << 1)));
                m_fu.push_back(p[1]);
            } else {
                // H.264 keeps F and NRI (mask 0xE0) from the indicator and takes the type from the
                // FU header's low five bits.
                m_fu.push_back(uint8_t((p[0] & 0xE0) | (fuHeader & 0x1F)));
            }
            m_bFuOpen = true;
        } else if (!m_bFuOpen) {
            m_frame.damaged = true;
            return true; // the start was lost; skip to the next NAL unit
        }
        if (m_fu.size() + n > kMaxFrame) {
            m_fu.clear();
            m_bFuOpen = false;
            m_frame.damaged = true;
            return false;
        }
        // Fragment bytes start after the FU header. The rebuilt header is already in m_fu, so the
        // unit is whole when the end fragment arrives.
        m_fu.insert(m_fu.end(), p + hdr + 1, p + n);
        if (end) {
            AppendNal(m_fu.data(), m_fu.size());
            m_fu.clear();
            m_bFuOpen = false;
        }
        return true;
    }
    // Left here: H.264 types 0, 25-27 and 29-31; H.265 types 50 and above.
    if (hevc ? type >= 48 : (type == 0 || type > 23)) {
        // STAP-B, MTAP, FU-B, PACI and reserved types are not sent by the peers we talk to.
        return false;
    }
    AppendNal(p, n);
    return true;
}

bool CRtpDepacketizer::PushAac(const RtpHeader& h, std::vector<RtpFrame>* out)
{
    const uint8_t* p = h.payload;
    const size_t n = h.payloadLen;
    if (n < 2)
        return false;
    // The payload starts with AU-headers-length, counted in bits and rounded up to bytes; the
    // access units follow the headers.
    const size_t headerBits = Be16(p);
    const size_t headerBytes = (headerBits + 7) / 8;
    if (2 + headerBytes > n)
        return false;
    CBitReader br(p + 2, headerBits);
    size_t dataPos = 2 + headerBytes;
    uint32_t index = 0;
    bool first = true;
    // Each AU header is sizeLength bits plus the index or index-delta field. With the defaults, 13
    // + 3 = 16 bits, so a headerBits of 32 means two access units.
    while (br.BitsLeft() >= size_t(m_nSizeLength + (first ? m_nIndexLength : m_nIndexDeltaLength))) {
        const uint32_t size = br.ReadBits(m_nSizeLength);
        const uint32_t idx = br.ReadBits(first ? m_nIndexLength : m_nIndexDeltaLength);
        // The first header's index is read but counts as 0; each later one adds delta + 1, so
        // deltas of 0 give 0, 1, 2.
        index += first ? 0 : idx + 1;
        first = false;
        if (dataPos + size > n)
            return false; // fragmented access units are not produced by our peers
        RtpFrame f;
        f.data.assign(p + dataPos, p + dataPos + size);
        // Each index step moves the time stamp on by 1024, the samples in one AAC access unit.
        f.timestamp = h.timestamp + index * 1024;
        f.keyFrame = true;
        out->push_back(std::move(f));
        dataPos += size;
    }
    return true;
}

namespace {
const size_t kRtpHeaderSize = 12;
}

// The payload type is masked to seven bits so it cannot touch the marker bit. The default
// 1400-byte packet gives m_nMaxPayload 1388; an nMaxPacket under 15 is raised to 15, leaving 3.
CRtpPacketizer::CRtpPacketizer(RtpCodec codec, uint8_t payloadType, uint32_t ssrc, uint16_t firstSequence,
                               size_t nMaxPacket)
    : m_codec(codec), m_nPayloadType(payloadType & 0x7F), m_nSsrc(ssrc), m_nSequence(firstSequence),
      // An FU-A fragment needs room for its two header bytes and at least one byte of the unit.
      m_nMaxPayload(std::max(nMaxPacket, kRtpHeaderSize + 3) - kRtpHeaderSize)
{}

bool CRtpPacketizer::Send(bool bMarker, uint32_t timestamp, const uint8_t* prefix, size_t nPrefix,
                          const uint8_t* payload, size_t len, const Sink& sink)
{
    // Resizing to 12 drops the previous packet's body but keeps its capacity. The pointer given to
    // the sink is only good during the call.
    m_packet.resize(kRtpHeaderSize);
    uint8_t* p = m_packet.data();
    // 0x80 means version 2 with no padding, extension or CSRCs.
    p[0] = 0x80;
    p[1] = uint8_t((bMarker ? 0x80 : 0) | m_nPayloadType);
    // Post-incremented, so the sequence wraps from 65535 to 0 and runs on across frames.
    PutBe16(p + 2, m_nSequence++);
    PutBe32(p + 4, timestamp);
    PutBe32(p + 8, m_nSsrc);
    m_packet.insert(m_packet.end(), prefix, prefix + nPrefix);
    m_packet.insert(m_packet.end(), payload, payload + len);
    return sink(m_packet.data(), m_packet.size());
}

bool CRtpPacketizer::PacketizeH264(const uint8_t* au, size_t len, uint32_t timestamp, const Sink& sink)
{
    // Empty units and access-unit delimiters (type 9) are removed first, so bLastNal means the
    // last unit actually sent.
    auto nals = SplitAnnexB(au, len);
    nals.erase(std::remove_if(nals.begin(), nals.end(),
                              [](const std::pair<const uint8_t*, size_t>& n) {
                                  return n.second == 0 || H264NalType(n.first) == 9;
                              }),
               nals.end());
    for (size_t i = 0; i < nals.size(); ++i) {
        const uint8_t* nal = nals[i].first;
        const size_t n = nals[i].second;
        const bool bLastNal = i + 1 == nals.size();
        if (n <= m_nMaxPayload) {
            if (!Send(bLastNal, timestamp, nullptr, 0, nal, n, sink))
                return false;
            continue;
        }
        // FU-A: the unit's header byte becomes the indicator (type 28) and the FU header's type.
        for (size_t pos = 1; pos < n;) {
            // Starts at 1 because the unit's own header byte is not sent; its bits travel in the
            // two FU bytes. At 1388, each chunk holds 1386 bytes, so a 3000-byte unit goes as
            // 1386, 1386 and 227.
            const size_t chunk = std::min(m_nMaxPayload - 2, n - pos);
            const bool bFirst = pos == 1, bLast = pos + chunk == n;
            const uint8_t fu[2] = {uint8_t((nal[0] & 0xE0) | 28),
                                   uint8_t((bFirst ? 0x80 : 0) | (bLast ? 0x40 : 0) | (nal[0] & 0x1F))};
            // Only the end fragment of the last unit carries the marker. A false from the sink
            // abandons the rest of the access unit.
            if (!Send(bLast && bLastNal, timestamp, fu, 2, nal + pos, chunk, sink))
                return false;
            pos += chunk;
        }
    }
    return true;
}

bool CRtpPacketizer::Packetize(const uint8_t* frame, size_t len, uint32_t timestamp, const Sink& sink)
{
    switch (m_codec) {
    case RtpCodec::H264: return PacketizeH264(frame, len, timestamp, sink);
    case RtpCodec::MPEG4:
        // Cut at m_nMaxPayload with no payload header; the marker goes on the piece that reaches
        // len. An empty frame sends nothing and returns true.
        for (size_t pos = 0; pos < len;) {
            const size_t chunk = std::min(m_nMaxPayload, len - pos);
            if (!Send(pos + chunk == len, timestamp, nullptr, 0, frame + pos, chunk, sink))
                return false;
            pos += chunk;
        }
        return true;
    case RtpCodec::G711U:
    case RtpCodec::G711A:
        for (size_t pos = 0; pos < len;) {
            const size_t chunk = std::min(m_nMaxPayload, len - pos);
            // One byte per sample: each packet's time stamp is its first sample's.
            if (!Send(pos == 0, timestamp + uint32_t(pos), nullptr, 0, frame + pos, chunk, sink))
                return false;
            pos += chunk;
        }
        return true;
    default: return false;
    }
}

} // namespace mediakit
