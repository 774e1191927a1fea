// The transform's output: what the input ingests hand over (access units with their times on the
// output's time line, G.711 frames) leaves as the detail data of Remuxa.h, through the callback, on
// the transform's thread.
#pragma once

#include "InputQueue.h"
#include "MediaHeader.h"
#include "Remuxa.h"
#include "Rtp.h"

#include <memory>
#include <mutex>
#include <vector>

namespace remuxa {

constexpr uint32_t kVideoClock = 90000;

inline bool IsG711(uint16_t codec)
{
    return codec == MK_ACODEC_G711A || codec == MK_ACODEC_G711U;
}

class CRtpOutput {
public:
    // header: the creation header (its video codec until the input names one; its G.711, if any,
    // until the input names other sound). queue: only asked whether the transform is stopping.
    CRtpOutput(const STMEDIAHEADER& header, const CInputQueue& queue);

    // Any thread.
    void SetCallBack(REMUXA_DetailDataCallBack pfn, void* pUser);

    // Transform thread only, from here on.
    // The preamble went out: the codecs are settled.
    bool Started() const { return m_bStarted; }
    uint16_t VideoCodec() const { return m_nVideoCodec; }
    // The video codec and its configuration (H.264: Annex-B parameter sets; MPEG-4: the VOL header)
    // that a session description names; put in front of key frames that come without them.
    void TakeVideoConfig(uint16_t codec, std::vector<uint8_t> config);
    // Sound the input's headers name, before any output: announced in the output's header.
    void OfferAudioCodec(uint16_t codec);
    // The picture size, when the input knows it (the first one counts).
    void OfferPictureSize(uint32_t width, uint32_t height);
    // The input started again: frames wait for its first key frame (they refer to pictures of the
    // previous pass).
    void NewPass() { m_bNeedKey = true; }

    // One frame (H.264 access unit in Annex B, or MPEG-4 part 2 frame) at its times on the output's
    // line; codec 0: the output's codec. Frames of another codec than the output's are not carried.
    void OnVideo(const uint8_t* au, size_t len, int64_t pts90k, int64_t dts90k, uint16_t codec = 0);
    // One G.711 frame; before the first key frame it only names the sound the header announces.
    void OnAudio(const uint8_t* p, size_t len, uint16_t codec, int64_t pts90k);

private:
    bool Emit(const uint8_t* p, size_t len, uint16_t type, uint16_t frameType, uint32_t ms);
    bool EmitPreamble(const std::vector<uint8_t>& config, uint32_t width, uint32_t height);
    bool EmitH264Preamble(const uint8_t* au, size_t len);
    template <class EmitFirst> bool PassKeyGates(bool bKey, EmitFirst emitPreamble);
    void PrependConfig(bool bNeeded, const uint8_t*& p, size_t& len, std::vector<uint8_t>& buf) const;
    void OnH264Video(const uint8_t* au, size_t len, int64_t pts90k, int64_t dts90k);
    void OnMpeg4Video(const uint8_t* frame, size_t len, int64_t pts90k, int64_t dts90k);
    void SendVideo(const uint8_t* frame, size_t len, int64_t pts90k, int64_t dts90k, bool bKey);

    const CInputQueue& m_queue;

    std::mutex m_cbMutex; // guards the callback pair, which may be set while the thread runs
    REMUXA_DetailDataCallBack m_pfn = nullptr;
    void* m_pUser = nullptr;

    // Transform thread only.
    bool m_bStarted = false; // the preamble went out
    bool m_bNeedKey = false; // the input started again: frames wait for its first key frame
    uint16_t m_nAudioCodec = 0;
    uint16_t m_nVideoCodec = MK_VCODEC_H264;
    uint32_t m_nWidth = 0, m_nHeight = 0;
    std::vector<uint8_t> m_config; // the video configuration put in front of key frames without it
    bool m_bCodecLogged = false;
    // Each stream's first sequence number and source are drawn at creation; the packetisers are
    // made when the codecs are settled (the first key frame, the first sound after it).
    uint16_t m_nVideoSeq = 0, m_nAudioSeq = 0;
    uint32_t m_nVideoSsrc = 0, m_nAudioSsrc = 0;
    std::unique_ptr<mediakit::CRtpPacketizer> m_pVideo, m_pAudio;
};

} // namespace remuxa
