// The mixer and the sample format conversion. No Qt here: the device side is VidrSoundOut.cpp.
#include "VidrSound.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace vidr {
namespace sound {

namespace {

// Microseconds per output frame at kRate.
constexpr double kUsPerFrame = 1e6 / kRate;
// Used with a stride of 1: each output channel takes the single input channel at gain 1.0.
const double kMonoToStereo[2] = {1.0, 1.0}; // [output channel][input channel]

// Rounds to the nearest microsecond.
int64_t framesToUs(int64_t nFrames)
{
    return static_cast<int64_t>(std::llround(static_cast<double>(nFrames) * kUsPerFrame));
}

} // namespace

// Linear extrapolation from the clock's base: with base media 10,000,000 us at wall 0 and dSpeed
// 2, wall 500,000 gives 11,000,000.
int64_t PortClock::mediaUsAt(int64_t nWall) const
{
    return nMediaUs + static_cast<int64_t>(std::llround(static_cast<double>(nWall - nWallUs) * dSpeed));
}

// Start plus the duration of its frames; samples are interleaved, kChannels per frame.
int64_t Mixer::Chunk::endUs() const
{
    return nStartUs + framesToUs(static_cast<int64_t>(samples.size() / kChannels));
}

// An exclusive port silences all others; a port without an entry is not audible.
bool Mixer::audibleLocked(int nPort) const
{
    if (m_nExclusivePort >= 0)
        return nPort == m_nExclusivePort;
    auto it = m_ports.find(nPort);
    return it != m_ports.end() && it->second.bShared;
}

// Creates the port's entry if needed. A port that is not audible afterwards, shared off or another
// port exclusive, loses its queued audio and cursor. Always returns true.
bool Mixer::setShared(int nPort, bool bOn)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    Port& p = m_ports[nPort];
    p.bShared = bOn;
    if (!audibleLocked(nPort)) {
        p.chunks.clear();
        p.bHasCursor = false;
    }
    return true;
}

// Turning exclusive off for a port that does not hold it changes nothing.
void Mixer::setExclusive(int nPort, bool bOn)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (bOn)
        m_nExclusivePort = nPort;
    else if (m_nExclusivePort == nPort)
        m_nExclusivePort = -1;
    // Creates the entry so that setClock has a port to follow.
    m_ports[nPort];
}

void Mixer::stopExclusive()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_nExclusivePort = -1;
}

// nVolume is scaled against 65535 in mix.
void Mixer::setVolume(int nPort, uint16_t nVolume)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_ports[nPort].nVolume = nVolume;
}

// The gain adds 0 to 100 percent on top of the volume.
void Mixer::setGain(int nPort, int nPercent)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_ports[nPort].nGainPercent = std::clamp(nPercent, 0, 100);
}

bool Mixer::isAudible(int nPort) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return audibleLocked(nPort);
}

bool Mixer::anyAudible() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_nExclusivePort >= 0)
        return true;
    return std::any_of(m_ports.begin(), m_ports.end(), [](const auto& kv) { return kv.second.bShared; });
}

// Only the front is checked, so chunks are expected in time order.
void Mixer::pruneLocked(Port& p, int64_t nBeforeUs)
{
    while (!p.chunks.empty() && p.chunks.front().endUs() <= nBeforeUs)
        p.chunks.pop_front();
}

void Mixer::setClock(int nPort, const PortClock& clock)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    auto it = m_ports.find(nPort);
    if (it == m_ports.end())
        return; // never had sound settings: nothing to follow
    Port& p = it->second;
    if (!clock.running())
        p.bHasCursor = false; // continue from the pictures when they run again
    p.clock = clock;
}

// Copies the samples. Audio of a port that is not audible is discarded.
void Mixer::push(int nPort, int64_t nMediaUs, const int16_t* pInterleaved, int nFrames, int64_t nNowUs)
{
    if (!pInterleaved || nFrames <= 0)
        return;
    std::lock_guard<std::mutex> lk(m_mutex);
    if (!audibleLocked(nPort))
        return;
    Port& p = m_ports[nPort];
    Chunk c;
    c.nStartUs = nMediaUs;
    c.samples.assign(pInterleaved, pInterleaved + static_cast<size_t>(nFrames) * kChannels);
    // Reference point: where the pictures are now, or the oldest audio while they have no clock.
    int64_t nRefUs = p.chunks.empty() ? nMediaUs : p.chunks.front().nStartUs;
    // With a valid clock, the pictures' current time is the reference, and audio they have passed
    // is pruned or refused.
    if (p.clock.bValid) {
        nRefUs = p.clock.mediaUsAt(nNowUs);
        pruneLocked(p, nRefUs);
        if (c.endUs() <= nRefUs)
            return; // the pictures are past it already
    }
    // Audio more than kMaxAheadUs ahead of the reference is dropped, which bounds the queue.
    if (nMediaUs > nRefUs + kMaxAheadUs)
        return;
    p.chunks.push_back(std::move(c));
}

void Mixer::flush(int nPort)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    auto it = m_ports.find(nPort);
    if (it == m_ports.end())
        return;
    it->second.chunks.clear();
    it->second.bHasCursor = false;
}

void Mixer::removePort(int nPort)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_ports.erase(nPort);
    if (m_nExclusivePort == nPort)
        m_nExclusivePort = -1;
}

// Counts frames, not samples, over all queued chunks.
int Mixer::queuedFrames(int nPort) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    auto it = m_ports.find(nPort);
    if (it == m_ports.end())
        return 0;
    size_t n = 0;
    for (const Chunk& c : it->second.chunks)
        n += c.samples.size() / kChannels;
    return static_cast<int>(n);
}

// Mixes every audible port with a running clock into a 32-bit accumulator, then clamps each sample
// to 16 bits.
void Mixer::mix(int16_t* pOut, int nFrames, int64_t nWallUs)
{
    if (!pOut || nFrames <= 0)
        return;
    const size_t nSamples = static_cast<size_t>(nFrames) * kChannels;
    std::vector<int32_t> acc(nSamples, 0);
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        for (auto& kv : m_ports) {
            Port& p = kv.second;
            if (!audibleLocked(kv.first) || !p.clock.running())
                continue;
            // The read position follows the pictures; small jitter of the clock is ignored so the
            // sound stays continuous.
            const int64_t nPos = p.clock.mediaUsAt(nWallUs);
            // The cursor is reset only when it strays more than kResyncUs from the clock, or when
            // it has none yet.
            if (!p.bHasCursor || std::llabs(p.nCursorUs - nPos) > kResyncUs) {
                p.nCursorUs = nPos;
                p.bHasCursor = true;
            }
            const int64_t nFrom = p.nCursorUs;
            pruneLocked(p, nFrom);
            // Linear volume times the wave amplifier, in units of 1 / (65535 * 100).
            const int64_t nScale = static_cast<int64_t>(p.nVolume) * (100 + p.nGainPercent);
            constexpr int64_t kUnit = 65535LL * 100;
            int nOut = 0;
            while (nOut < nFrames && !p.chunks.empty()) {
                Chunk& c = p.chunks.front();
                const int64_t nAtUs = nFrom + framesToUs(nOut);
                // Offset, in frames, of the output position inside the chunk.
                const int64_t nOff = static_cast<int64_t>(std::llround((nAtUs - c.nStartUs) / kUsPerFrame));
                const int64_t nHave = static_cast<int64_t>(c.samples.size() / kChannels);
                if (nOff < 0) {
                    // The chunk starts later: those frames stay silent.
                    nOut += static_cast<int>(std::min<int64_t>(-nOff, nFrames - nOut)); // a gap: silence
                    continue;
                }
                if (nOff >= nHave) {
                    p.chunks.pop_front();
                    continue;
                }
                const int64_t nTake = std::min<int64_t>(nHave - nOff, nFrames - nOut);
                const int16_t* pSrc = c.samples.data() + nOff * kChannels;
                int32_t* pDst = acc.data() + static_cast<size_t>(nOut) * kChannels;
                for (int64_t i = 0; i < nTake * kChannels; ++i)
                    pDst[i] += static_cast<int32_t>(pSrc[i] * nScale / kUnit);
                nOut += static_cast<int>(nTake);
                if (nOff + nTake >= nHave)
                    p.chunks.pop_front();
            }
            // The cursor advances by the whole buffer, gaps included, so play stays continuous.
            p.nCursorUs = nFrom + framesToUs(nFrames);
        }
    }
    for (size_t i = 0; i < nSamples; ++i)
        pOut[i] = static_cast<int16_t>(std::clamp<int32_t>(acc[i], -32768, 32767));
}

Mixer& mixer()
{
    static Mixer* s_pMixer = new Mixer; // never destroyed: audio threads may outlive static destruction
    return *s_pMixer;
}

// ---------------------------------------------------------------------------------------------------
// AudioConverter

AudioConverter::~AudioConverter()
{
    swr_free(&m_pSwr);
}

// Frees the converter so the next convert builds a new one.
void AudioConverter::reset()
{
    swr_free(&m_pSwr);
    m_nInRate = 0;
    m_nInFormat = -1;
    m_nInLayoutKey = 0;
}

// Appends stereo 16-bit samples at kRate to out. The resampler is rebuilt whenever the input rate,
// format or layout changes.
bool AudioConverter::convert(const AVFrame* pFrame, std::vector<int16_t>& out)
{
    if (!pFrame || pFrame->nb_samples <= 0 || pFrame->sample_rate <= 0)
        return false;
    AVChannelLayout inLayout{};
    if (pFrame->ch_layout.nb_channels > 0 && pFrame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        if (av_channel_layout_copy(&inLayout, &pFrame->ch_layout) < 0)
            return false;
    } else {
        // A layout with no channels or an unspecified order gets the default layout for its
        // channel count, with 1 channel when none is given.
        av_channel_layout_default(&inLayout, pFrame->ch_layout.nb_channels > 0 ? pFrame->ch_layout.nb_channels : 1);
    }
    // Key of the layout: the channel count in the high bits, xored with the mask for native order.
    // Stereo with mask 0x3 gives (2<<48)^3.
    const uint64_t nKey = (static_cast<uint64_t>(inLayout.nb_channels) << 48)
        ^ (inLayout.order == AV_CHANNEL_ORDER_NATIVE ? inLayout.u.mask : 0);
    if (!m_pSwr || m_nInRate != pFrame->sample_rate || m_nInFormat != pFrame->format || m_nInLayoutKey != nKey) {
        swr_free(&m_pSwr);
        AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&m_pSwr, &outLayout, AV_SAMPLE_FMT_S16, kRate, &inLayout,
                                static_cast<AVSampleFormat>(pFrame->format), pFrame->sample_rate, 0, nullptr)
                < 0
            ||
            // Mono (most cameras) goes to both speakers at its own level, not 3 dB down.
            (inLayout.nb_channels == 1 && swr_set_matrix(m_pSwr, kMonoToStereo, 1) < 0) || swr_init(m_pSwr) < 0) {
            swr_free(&m_pSwr);
            av_channel_layout_uninit(&inLayout);
            return false;
        }
        m_nInRate = pFrame->sample_rate;
        m_nInFormat = pFrame->format;
        m_nInLayoutKey = nKey;
    }
    av_channel_layout_uninit(&inLayout);
    // Upper bound of output frames, counting samples the resampler still buffers.
    const int nMax = swr_get_out_samples(m_pSwr, pFrame->nb_samples);
    if (nMax < 0)
        return false;
    const size_t nOld = out.size();
    // Grows out to the bound, then trims to what was converted; a failed conversion restores the
    // old size.
    out.resize(nOld + static_cast<size_t>(nMax) * kChannels);
    uint8_t* pDst = reinterpret_cast<uint8_t*>(out.data() + nOld);
    const int nGot =
        swr_convert(m_pSwr, &pDst, nMax, const_cast<const uint8_t**>(pFrame->extended_data), pFrame->nb_samples);
    if (nGot < 0) {
        out.resize(nOld);
        return false;
    }
    out.resize(nOld + static_cast<size_t>(nGot) * kChannels);
    return true;
}

} // namespace sound
} // namespace vidr
