/*
 * Turns video access units and G.711 frames into RTP packets and hands them to the detail-data
 * callback. Nothing goes out until the first video key frame. At that point a media header and a
 * parameter block (payload types, clock rate, picture size, codec configuration) are emitted and
 * the video packetiser is made. From then on, each key frame that lacks its configuration gets
 * m_config put in front. Audio that arrives before this only records the codec the header will
 * announce; the audio packetiser is made at the first matching frame after the start.
 */
#include "RtpOutput.h"

#include "ParamSets.h"
#include "RtpParamBlock.h"

#include <QDebug>

#include <random>

using namespace mediakit;

namespace remuxa {

namespace {

// The dynamic RTP payload type used for video of either codec, both in the parameter block and in
// the packetiser.
constexpr int kVideoPayloadType = 96;

// A-law maps to static payload type 8; any other value, including 0 when no sound is known, maps
// to 0 (µ-law).
uint8_t G711PayloadType(uint16_t codec)
{
    return codec == MK_ACODEC_G711A ? 8 : 0;
}

bool HasSps(const uint8_t* au, size_t len)
{
    for (const auto& nal : SplitAnnexB(au, len)) {
        // NAL type 7 is the sequence parameter set; empty NAL units are skipped because they have
        // no type byte to read.
        if (nal.second > 0 && H264NalType(nal.first) == 7)
            return true;
    }
    return false;
}

// MPEG-4 part 2: the headers in front of the first VOP or group of VOPs (visual object sequence,
// visual object, VOL), when they hold a VOL; else empty.
std::vector<uint8_t> Mpeg4Config(const uint8_t* p, size_t len)
{
    bool bVol = false;
    // The bound i + 3 < len keeps p[i + 3] inside the buffer. Example: 00 00 01 B0 .. 00 00 01 20
    // .. 00 00 01 B6 returns everything before the B6 start code, while a frame that begins with
    // 00 00 01 B6 returns empty.
    for (size_t i = 0; i + 3 < len; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        const uint8_t code = p[i + 3];
        if (code >= 0x20 && code <= 0x2F)
            bVol = true;
        if (code == 0xB3 || code == 0xB6)
            return bVol ? std::vector<uint8_t>(p, p + i) : std::vector<uint8_t>();
    }
    return {};
}

} // namespace

CRtpOutput::CRtpOutput(const STMEDIAHEADER& header, const CInputQueue& queue) : m_queue(queue)
{
    if (IsG711(header.wAudioCodec))
        m_nAudioCodec = header.wAudioCodec;
    // Any header video codec other than MPEG-4, including none, is taken as H.264.
    m_nVideoCodec = header.wVideoCodec == MK_VCODEC_MPEG4 ? MK_VCODEC_MPEG4 : MK_VCODEC_H264;
    // Each stream gets a random SSRC and a random starting sequence number; these are used only
    // when its packetiser is made.
    std::random_device rd;
    m_nVideoSsrc = rd();
    m_nAudioSsrc = rd();
    m_nVideoSeq = uint16_t(rd());
    m_nAudioSeq = uint16_t(rd());
}

void CRtpOutput::SetCallBack(REMUXA_DetailDataCallBack pfn, void* pUser)
{
    std::lock_guard<std::mutex> lk(m_cbMutex);
    m_pfn = pfn;
    m_pUser = pUser;
}

void CRtpOutput::TakeVideoConfig(uint16_t codec, std::vector<uint8_t> config)
{
    m_nVideoCodec = codec;
    m_config = std::move(config);
}

void CRtpOutput::OfferAudioCodec(uint16_t codec)
{
    if (!m_bStarted && !m_nAudioCodec)
        m_nAudioCodec = codec;
}

void CRtpOutput::OfferPictureSize(uint32_t width, uint32_t height)
{
    if (!m_nWidth && width) {
        m_nWidth = width;
        m_nHeight = height;
    }
}

bool CRtpOutput::Emit(const uint8_t* p, size_t len, uint16_t type, uint16_t frameType, uint32_t ms)
{
    // The callback pair is copied under the lock and called outside it, so a callback that calls
    // SetCallBack does not block on a mutex already held.
    REMUXA_DetailDataCallBack pfn;
    void* user;
    {
        std::lock_guard<std::mutex> lk(m_cbMutex);
        pfn = m_pfn;
        user = m_pUser;
    }
    // Returns false once the queue is stopping, which makes a preamble fail. With no callback set,
    // the data is dropped but the call still succeeds.
    if (m_queue.Stopping())
        return false;
    if (!pfn)
        return true;
    STDETAILDATA d{const_cast<uint8_t*>(p), uint32_t(len), type, frameType, ms};
    pfn(&d, user);
    return true;
}

// The header and the parameter block go out once, before the first key frame. config: H.264
// parameter sets (Annex B, SPS then PPS) or the MPEG-4 VOL header with what precedes it.
bool CRtpOutput::EmitPreamble(const std::vector<uint8_t>& config, uint32_t width, uint32_t height)
{
    // The header always precedes the parameter block, and both carry time 0.
    STMEDIAHEADER out = MakeMediaHeader(SYSFMT_RTP, m_nVideoCodec, m_nAudioCodec);
    uint8_t hdr[MK_MEDIAHEADER_SIZE];
    WriteMediaHeader(out, hdr);
    if (!Emit(hdr, sizeof(hdr), REMUXA_DATA_HEADER, 0, 0))
        return false;
    RtpParamBlock param;
    param.videoPayloadType = kVideoPayloadType;
    param.audioPayloadType = G711PayloadType(m_nAudioCodec);
    param.config = config;
    param.videoClockRate = kVideoClock;
    // Width and height are cut to 16 bits for the block.
    param.width = uint16_t(width);
    param.height = uint16_t(height);
    const std::vector<uint8_t> block = WriteRtpParamBlock(param);
    return Emit(block.data(), block.size(), REMUXA_DATA_PARAM, 0, 0);
}

bool CRtpOutput::EmitH264Preamble(const uint8_t* au, size_t len)
{
    std::vector<uint8_t> sps, pps;
    for (const auto& nal : SplitAnnexB(au, len)) {
        if (nal.second == 0)
            continue;
        const int t = H264NalType(nal.first);
        // Only the first SPS (type 7) and the first PPS (type 8) of the unit are kept. Each gets a
        // four-byte start code, so the joined configuration stays in Annex B form.
        std::vector<uint8_t>* dst = t == 7 ? &sps : t == 8 ? &pps : nullptr;
        if (dst && dst->empty()) {
            static const uint8_t sc[4] = {0, 0, 0, 1};
            dst->assign(sc, sc + 4);
            dst->insert(dst->end(), nal.first, nal.first + nal.second);
        }
    }
    // Without both sets the preamble fails: PassKeyGates drops the frame, m_bStarted stays false,
    // and the next key frame tries again.
    if (sps.empty() || pps.empty())
        return false;
    SpsInfo info;
    // The SPS is parsed without its start code; the configuration sent becomes SPS followed by
    // PPS.
    ParseH264Sps(sps.data() + 4, sps.size() - 4, &info);
    sps.insert(sps.end(), pps.begin(), pps.end());
    return EmitPreamble(sps, info.width, info.height);
}

void CRtpOutput::OnVideo(const uint8_t* au, size_t len, int64_t pts90k, int64_t dts90k, uint16_t codec)
{
    // Codec 0 keeps the output's codec. Before the start, a new codec replaces the old one and
    // drops its configuration. After the start, frames of another codec are dropped, with one
    // warning for the whole run.
    if (codec && codec != m_nVideoCodec) {
        if (m_bStarted) {
            if (!m_bCodecLogged)
                qWarning("Remuxa OnVideo() video codec %d after %d is not carried", int(codec), int(m_nVideoCodec));
            m_bCodecLogged = true;
            return;
        }
        m_nVideoCodec = codec;
        m_config.clear();
    }
    if (m_nVideoCodec == MK_VCODEC_MPEG4)
        OnMpeg4Video(au, len, pts90k, dts90k);
    else
        OnH264Video(au, len, pts90k, dts90k);
}

// Nothing a receiver could decode comes before the first key frame (whose preamble goes out with
// it), nor after a restart before the next one. False: drop the frame.
template <class EmitFirst> bool CRtpOutput::PassKeyGates(bool bKey, EmitFirst emitPreamble)
{
    if (!m_bStarted) {
        // The preamble is tried only for a key frame; on failure the frame is dropped. The
        // packetiser is made once, with the codec settled at this moment.
        if (!bKey || !emitPreamble())
            return false;
        m_bStarted = true;
        m_pVideo = std::make_unique<CRtpPacketizer>(m_nVideoCodec == MK_VCODEC_MPEG4 ? RtpCodec::MPEG4 : RtpCodec::H264,
                                                    uint8_t(kVideoPayloadType), m_nVideoSsrc, m_nVideoSeq);
    }
    // After NewPass, delta frames are dropped until a key frame clears the wait.
    if (m_bNeedKey && !bKey)
        return false;
    m_bNeedKey = false;
    return true;
}

// With bNeeded, the frame becomes the configuration (m_config) followed by the frame, in buf.
void CRtpOutput::PrependConfig(bool bNeeded, const uint8_t*& p, size_t& len, std::vector<uint8_t>& buf) const
{
    if (!bNeeded || m_config.empty())
        return;
    // buf holds the joined copy, and p points into it, so the caller's buf must outlive every use
    // of p.
    buf = m_config;
    buf.insert(buf.end(), p, p + len);
    p = buf.data();
    len = buf.size();
}

void CRtpOutput::SendVideo(const uint8_t* frame, size_t len, int64_t pts90k, int64_t dts90k, bool bKey)
{
    // Example: dts90k 450000 gives 15000 ms. The RTP timestamp is pts90k cut to 32 bits, since the
    // video clock is 90 kHz.
    const uint32_t ms = uint32_t(dts90k / 90);
    const uint16_t frameType = bKey ? REMUXA_FRAME_KEY : REMUXA_FRAME_OTHER;
    m_pVideo->Packetize(frame, len, uint32_t(pts90k),
                        [&](const uint8_t* p, size_t n) { return Emit(p, n, REMUXA_DATA_VIDEO, frameType, ms); });
}

void CRtpOutput::OnH264Video(const uint8_t* au, size_t len, int64_t pts90k, int64_t dts90k)
{
    const bool bKey = IsKeyAccessUnit(false, au, len);
    std::vector<uint8_t> withConfig;
    // au and len are rebound to withConfig before the gate. This lets EmitH264Preamble below find
    // the SPS and PPS from m_config when the key frame lacks them, so withConfig must live until
    // SendVideo returns.
    PrependConfig(bKey && !HasSps(au, len), au, len, withConfig);
    if (!PassKeyGates(bKey, [&] { return EmitH264Preamble(au, len); }))
        return;
    SendVideo(au, len, pts90k, dts90k, bKey);
}

// The VOL header goes in front of every I-VOP that comes without it.
void CRtpOutput::OnMpeg4Video(const uint8_t* frame, size_t len, int64_t pts90k, int64_t dts90k)
{
    // VOP coding type 0 is an I-VOP.
    const bool bKey = Mpeg4VopType(frame, len) == 0;
    std::vector<uint8_t> own = Mpeg4Config(frame, len);
    // A frame's own headers replace any configuration taken from a session description.
    if (!own.empty())
        m_config = own;
    std::vector<uint8_t> withConfig;
    PrependConfig(bKey && own.empty(), frame, len, withConfig);
    // MPEG-4 can start only once some configuration is known. Width and height stay 0 unless
    // OfferPictureSize supplied them.
    if (!PassKeyGates(bKey, [&] { return !m_config.empty() && EmitPreamble(m_config, m_nWidth, m_nHeight); }))
        return;
    SendVideo(frame, len, pts90k, dts90k, bKey);
}

void CRtpOutput::OnAudio(const uint8_t* p, size_t len, uint16_t codec, int64_t pts90k)
{
    // Before the start, each audio frame overwrites the codec the header will announce, and the
    // frame itself is dropped.
    if (!m_bStarted) {
        m_nAudioCodec = codec; // announced in the header that goes out with the first key frame
        return;
    }
    // After the start, only the announced codec passes.
    if (codec != m_nAudioCodec)
        return;
    if (!m_pAudio)
        m_pAudio = std::make_unique<CRtpPacketizer>(codec == MK_ACODEC_G711A ? RtpCodec::G711A : RtpCodec::G711U,
                                                    G711PayloadType(codec), m_nAudioSsrc, m_nAudioSeq);
    const uint32_t ms = uint32_t(pts90k / 90);
    // G.711 runs at 8 kHz: pts90k 90000 gives RTP timestamp 8000 and 1000 ms.
    m_pAudio->Packetize(p, len, uint32_t(pts90k * 8 / 90), [&](const uint8_t* pkt, size_t n) {
        return Emit(pkt, n, REMUXA_DATA_AUDIO, REMUXA_FRAME_KEY, ms);
    });
}

} // namespace remuxa
