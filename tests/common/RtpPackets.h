// RTP packets as a sender writes them, for the tests and fuzz seeds that feed our RTP inputs: one
// packet, and the packets of an H.264 picture. Plain C++, so the libFuzzer builds compile it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rtptest {

// An RTP packet (version 2, no padding, extension or contributing sources, SSRC 1) carrying the
// payload.
inline std::vector<uint8_t> RtpPacket(uint8_t payloadType, uint16_t seq, uint32_t ts, bool marker,
                                      const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> p = {0x80,
                              uint8_t((marker ? 0x80 : 0) | payloadType),
                              uint8_t(seq >> 8),
                              uint8_t(seq),
                              uint8_t(ts >> 24),
                              uint8_t(ts >> 16),
                              uint8_t(ts >> 8),
                              uint8_t(ts),
                              0,
                              0,
                              0,
                              1};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// The packets of one H.264 picture given as its NAL units (no start codes), as RFC 6184 packs them
// in non-interleaved mode: a NAL unit whose payload fits in nMaxPayload bytes alone, a larger one in
// FU-A fragments; all at RTP time ts, numbered on from *pSeq, the marker on the picture's last one.
inline std::vector<std::vector<uint8_t>> H264Packets(const std::vector<std::vector<uint8_t>>& nals, uint8_t payloadType,
                                                     uint32_t ts, uint16_t* pSeq, size_t nMaxPayload = 1400)
{
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < nals.size(); ++i) {
        const std::vector<uint8_t>& nal = nals[i];
        const bool bLastNal = i + 1 == nals.size();
        if (nal.size() <= nMaxPayload) {
            out.push_back(RtpPacket(payloadType, (*pSeq)++, ts, bLastNal, nal));
            continue;
        }
        // The fragments carry the NAL header's type in the FU header and its other bits in the FU
        // indicator, so the header byte itself is not sent.
        for (size_t pos = 1; pos < nal.size();) {
            const size_t chunk = std::min(nMaxPayload - 2, nal.size() - pos);
            const bool bFirst = pos == 1, bLast = pos + chunk == nal.size();
            std::vector<uint8_t> payload = {uint8_t((nal[0] & 0xe0) | 28),
                                            uint8_t((bFirst ? 0x80 : 0) | (bLast ? 0x40 : 0) | (nal[0] & 0x1f))};
            payload.insert(payload.end(), nal.begin() + std::ptrdiff_t(pos), nal.begin() + std::ptrdiff_t(pos + chunk));
            out.push_back(RtpPacket(payloadType, (*pSeq)++, ts, bLast && bLastNal, payload));
            pos += chunk;
        }
    }
    return out;
}

} // namespace rtptest
