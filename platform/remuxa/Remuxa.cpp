#include "Remuxa.h"

#include "AvLog.h"
#include "LibavPtr.h"
#include "MediaHeader.h"
#include "ParamSets.h"
#include "Rtp.h"
#include "Sdp.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <map>
#include <thread>
#include <vector>

using namespace mediakit;

namespace {

constexpr int kVideoPayloadType = 96;
constexpr uint32_t kVideoClock = 90000;
constexpr size_t kRtpMaxPacket = 1400;
constexpr size_t kRtpHeader = 12;
constexpr size_t kDefaultQueueBytes = 0x80000;
constexpr int kAvioBufferSize = 32768;
constexpr int64_t kSecond90k = 90000;

void PutLe32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// Input time stamps mapped onto one continuous output line: a new start of the input (or a jump of
// more than a second back or ten seconds ahead) continues one frame after the last output.
class CTimeline {
public:
    void NewSession() { m_bPending = true; }
    // in90k: a decode time stamp of the input in 90 kHz ticks; returns the offset to add.
    int64_t Offset(int64_t in90k)
    {
        if (m_bHave) {
            const int64_t out = in90k + m_nOffset;
            if (m_bPending || out < m_nLastOut - kSecond90k || out > m_nLastOut + 10 * kSecond90k)
                m_nOffset = m_nLastOut + m_nLastDur - in90k;
        } else {
            m_nOffset = 0;
        }
        m_bPending = false;
        const int64_t out = in90k + m_nOffset;
        if (m_bHave && out > m_nLastOut && out - m_nLastOut < kSecond90k)
            m_nLastDur = out - m_nLastOut;
        if (!m_bHave || out > m_nLastOut)
            m_nLastOut = out;
        m_bHave = true;
        return m_nOffset;
    }

private:
    bool m_bHave = false;
    bool m_bPending = false;
    int64_t m_nOffset = 0;
    int64_t m_nLastOut = 0;
    int64_t m_nLastDur = 3600;
};

// A 32-bit RTP time line unwrapped to 64 bits.
struct CUnwrap {
    bool bHave = false;
    uint32_t nLast = 0;
    int64_t nExt = 0;
    int64_t Next(uint32_t ts)
    {
        nExt = bHave ? nExt + int32_t(ts - nLast) : int64_t(ts);
        nLast = ts;
        bHave = true;
        return nExt;
    }
};

struct QueueItem {
    std::vector<uint8_t> data;
    size_t nOffset = 0;
    bool bRestart = false; // the input started again (its header came once more)
};

class CTransform : public std::enable_shared_from_this<CTransform> {
public:
    explicit CTransform(const STMEDIAHEADER& header, size_t nQueueBytes)
        : m_header(header), m_nCapacity(nQueueBytes ? nQueueBytes : kDefaultQueueBytes)
    {
        std::random_device rd;
        m_nVideoSsrc = rd();
        m_nAudioSsrc = rd();
        m_nVideoSeq = uint16_t(rd());
        m_nAudioSeq = uint16_t(rd());
    }

    void SetCallBack(REMUXA_DetailDataCallBack pfn, void* pUser)
    {
        std::lock_guard<std::mutex> lk(m_cbMutex);
        m_pfn = pfn;
        m_pUser = pUser;
    }

    int Start()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_bStarted)
            return REMUXA_ERR_ORDER;
        m_bStarted = true;
        m_bRunning = true;
        try {
            // The thread keeps its transform alive: a release from inside the callback leaves the
            // freeing to the thread's end.
            std::shared_ptr<CTransform> self = shared_from_this();
            m_thread = std::thread([self] { self->Run(); });
        } catch (...) {
            m_bRunning = false;
            return REMUXA_ERR_RESOURCE;
        }
        return REMUXA_OK;
    }

    int Input(const uint8_t* p, size_t len)
    {
        bool bRestart = false;
        if (len >= MK_MEDIAHEADER_SIZE && HasMediaHeaderMagic(p, len)) {
            bRestart = true;
            p += MK_MEDIAHEADER_SIZE;
            len -= MK_MEDIAHEADER_SIZE;
        }
        std::unique_lock<std::mutex> lk(m_mutex);
        // The transform's own thread never waits for room here: it is the one that makes room.
        while (m_bRunning && !m_bStop && m_nQueued >= m_nCapacity && std::this_thread::get_id() != m_workerId)
            m_cvSpace.wait(lk);
        if (!m_bRunning || m_bStop)
            return REMUXA_ERR_DROPPED;
        if (bRestart)
            m_queue.push_back(QueueItem{{}, 0, true});
        if (len > 0) {
            m_queue.push_back(QueueItem{std::vector<uint8_t>(p, p + len), 0, false});
            m_nQueued += len;
        }
        m_cvData.notify_all();
        return REMUXA_OK;
    }

    // From inside the callback the thread is only told to end; from outside it is joined.
    int Stop()
    {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_bStop = true;
            m_cvData.notify_all();
            m_cvSpace.notify_all();
        }
        if (std::this_thread::get_id() == m_workerId)
            return REMUXA_OK;
        std::lock_guard<std::mutex> jl(m_joinMutex);
        if (m_thread.joinable())
            m_thread.join();
        return REMUXA_OK;
    }

    // From inside the callback the thread cannot be joined: it is let go and ends on its own.
    void Release()
    {
        Stop();
        if (std::this_thread::get_id() != m_workerId)
            return;
        std::lock_guard<std::mutex> jl(m_joinMutex);
        if (m_thread.joinable())
            m_thread.detach();
    }

private:
    void Run()
    {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_workerId = std::this_thread::get_id();
        }
        if (m_header.wSystemFormat == SYSFMT_RTP)
            RunRtp();
        else
            RunDemux();
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_bRunning = false;
            m_cvSpace.notify_all();
        }
    }

    bool Stopping()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_bStop;
    }

    // --- RTP input: one packet per queue item ---
    void RunRtp()
    {
        CRtpDepacketizer video(RtpCodec::H264);
        CUnwrap videoTs, audioTs;
        CTimeline audioLine;
        for (;;) {
            QueueItem item;
            {
                std::unique_lock<std::mutex> lk(m_mutex);
                while (m_queue.empty() && !m_bStop)
                    m_cvData.wait(lk);
                if (m_bStop)
                    return;
                item = std::move(m_queue.front());
                m_queue.pop_front();
                m_nQueued -= item.data.size();
                m_cvSpace.notify_all();
            }
            if (item.bRestart) {
                video.Reset();
                m_bNeedKey = true;
                m_videoLine.NewSession();
                audioLine.NewSession();
                continue;
            }
            if (item.data.size() > 4 && memcmp(item.data.data(), "v=0", 3) == 0) {
                TakeSessionDescription(item.data);
                continue;
            }
            RtpHeader h;
            if (!ParseRtpPacket(item.data.data(), item.data.size(), &h))
                continue;
            if (h.payloadType == 0 || h.payloadType == 8) {
                const int64_t in90k = audioTs.Next(h.timestamp) * 90 / 8;
                const int64_t out = in90k + audioLine.Offset(in90k);
                OnAudio(h.payload, h.payloadLen, h.payloadType == 0 ? MK_ACODEC_G711U : MK_ACODEC_G711A, out);
                continue;
            }
            if (h.payloadType != m_nInVideoPt)
                continue;
            std::vector<RtpFrame> frames;
            video.Push(item.data.data(), item.data.size(), &frames);
            for (const RtpFrame& f : frames) {
                if (f.damaged)
                    continue;
                const int64_t in = videoTs.Next(f.timestamp);
                const int64_t out = in + m_videoLine.Offset(in);
                OnVideo(f.data.data(), f.data.size(), out, out);
            }
            if (Stopping())
                return;
        }
    }

    // A camera's parameter sets often travel only in its session description; they are put in
    // front of the key frames that lack them, so every receiver can decode on its own.
    void TakeSessionDescription(const std::vector<uint8_t>& text)
    {
        SdpSession session;
        if (!ParseSdp(reinterpret_cast<const char*>(text.data()), text.size(), &session))
            return;
        for (const SdpMedia& m : session.media) {
            if (m.kind == 1 && m.codec == MK_VCODEC_H264) {
                m_nInVideoPt = m.payloadType;
                m_sdpConfig = m.config;
                return;
            }
        }
    }

    // --- Byte-stream input: one demuxer per start of the input ---
    static int ReadPacket(void* opaque, uint8_t* buf, int size)
    {
        auto* t = static_cast<CTransform*>(opaque);
        std::unique_lock<std::mutex> lk(t->m_mutex);
        while (t->m_queue.empty() && !t->m_bStop)
            t->m_cvData.wait(lk);
        if (t->m_bStop || t->m_queue.front().bRestart)
            return AVERROR_EOF;
        QueueItem& f = t->m_queue.front();
        const size_t n = std::min(size_t(size), f.data.size() - f.nOffset);
        memcpy(buf, f.data.data() + f.nOffset, n);
        f.nOffset += n;
        if (f.nOffset == f.data.size()) {
            t->m_nQueued -= f.data.size();
            t->m_queue.pop_front();
            t->m_cvSpace.notify_all();
        }
        return int(n);
    }

    static int Interrupt(void* opaque)
    {
        auto* t = static_cast<CTransform*>(opaque);
        std::lock_guard<std::mutex> lk(t->m_mutex);
        return t->m_bStop ? 1 : 0;
    }

    // Drops input up to (and including) the next restart mark; false when stopping.
    bool SkipToRestart(bool bKeepData)
    {
        std::unique_lock<std::mutex> lk(m_mutex);
        for (;;) {
            while (m_queue.empty() && !m_bStop)
                m_cvData.wait(lk);
            if (m_bStop)
                return false;
            QueueItem& f = m_queue.front();
            if (f.bRestart) {
                m_queue.pop_front();
                return true;
            }
            if (bKeepData)
                return true;
            m_nQueued -= f.data.size();
            m_queue.pop_front();
            m_cvSpace.notify_all();
        }
    }

    const char* InputFormatName() const
    {
        switch (m_header.wSystemFormat) {
        case SYSFMT_PS: return "mpeg";
        case SYSFMT_TS: return "mpegts";
        case SYSFMT_AVI: return "avi";
        default: return nullptr;
        }
    }

    void RunDemux()
    {
        const char* fmtName = InputFormatName();
        const AVInputFormat* fmt = fmtName ? av_find_input_format(fmtName) : nullptr;
        if (!fmt) {
            qDebug("Remuxa RunDemux() system format %d not read", int(m_header.wSystemFormat));
            return;
        }
        // Every pass begins after the header mark that InputData queued for it.
        if (!SkipToRestart(true))
            return;
        for (;;) {
            const int nPackets = DemuxSession(fmt);
            if (nPackets < 0)
                return;
            m_videoLine.NewSession();
            m_bNeedKey = true;
            if (!SkipToRestart(false))
                return;
        }
    }

    // One pass of the input. The number of packets read, or -1 when stopping.
    int DemuxSession(const AVInputFormat* fmt)
    {
        auto* buf = static_cast<uint8_t*>(av_malloc(kAvioBufferSize));
        AVIOContext* pb =
            buf ? avio_alloc_context(buf, kAvioBufferSize, 0, this, ReadPacket, nullptr, nullptr) : nullptr;
        if (!pb) {
            av_free(buf);
            return Stopping() ? -1 : 0;
        }
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) {
            av_freep(&pb->buffer);
            avio_context_free(&pb);
            return -1;
        }
        raw->pb = pb;
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        raw->interrupt_callback = {Interrupt, this};
        AVDictionary* opts = nullptr;
        av_dict_set_int(&opts, "probesize", 32768, 0);
        int r = avformat_open_input(&raw, nullptr, fmt, &opts);
        av_dict_free(&opts);
        AvInputPtr in(r >= 0 ? raw : nullptr);
        int nPackets = 0;
        if (r < 0) {
            if (!m_bOpenLogged)
                LogAvFailure("Remuxa DemuxSession()", "avformat_open_input", InputFormatName(), r);
            m_bOpenLogged = true;
        } else {
            // No avformat_find_stream_info: the stream maps name the codecs, the parameter sets are
            // read from the key frames, and the second it would buffer would stay in a live stream
            // as delay for good (the pacing holds the feed to the time line from then on).
            AvPacketPtr pkt = makePacket();
            while (pkt && av_read_frame(in.get(), pkt.get()) >= 0) {
                ++nPackets;
                OnDemuxed(in->streams[pkt->stream_index], pkt.get());
                av_packet_unref(pkt.get());
                if (Stopping())
                    break;
            }
        }
        in.reset();
        if (pb) {
            av_freep(&pb->buffer);
            avio_context_free(&pb);
        }
        return Stopping() ? -1 : nPackets;
    }

    void OnDemuxed(const AVStream* st, const AVPacket* pkt)
    {
        const AVRational tb90k{1, int(kVideoClock)};
        const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        if (ts == AV_NOPTS_VALUE)
            return;
        const int64_t dts = av_rescale_q(ts, st->time_base, tb90k);
        const int64_t pts = pkt->pts != AV_NOPTS_VALUE ? av_rescale_q(pkt->pts, st->time_base, tb90k) : dts;
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (par->codec_id != AV_CODEC_ID_H264) {
                if (!m_bCodecLogged)
                    qDebug("Remuxa OnDemuxed() video codec %s is not carried", avcodec_get_name(par->codec_id));
                m_bCodecLogged = true;
                return;
            }
            const int64_t off = m_videoLine.Offset(dts);
            OnVideo(pkt->data, size_t(pkt->size), pts + off, dts + off);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && m_bStarted90k) {
            uint16_t codec = 0;
            if (par->codec_id == AV_CODEC_ID_PCM_ALAW)
                codec = MK_ACODEC_G711A;
            else if (par->codec_id == AV_CODEC_ID_PCM_MULAW)
                codec = MK_ACODEC_G711U;
            if (codec && par->sample_rate == 8000)
                OnAudio(pkt->data, size_t(pkt->size), codec, pts + m_videoLine.Offset(dts));
        }
    }

    // --- Output ---
    bool Emit(const uint8_t* p, size_t len, uint16_t type, uint16_t frameType, uint32_t ms)
    {
        REMUXA_DetailDataCallBack pfn;
        void* user;
        {
            std::lock_guard<std::mutex> lk(m_cbMutex);
            pfn = m_pfn;
            user = m_pUser;
        }
        if (Stopping())
            return false;
        if (!pfn)
            return true;
        STDETAILDATA d{const_cast<uint8_t*>(p), uint32_t(len), type, frameType, ms};
        pfn(&d, user);
        return true;
    }

    // The header and the parameter block go out once, before the first key frame.
    bool EmitPreamble(const uint8_t* au, size_t len)
    {
        std::vector<uint8_t> sps, pps;
        for (const auto& nal : SplitAnnexB(au, len)) {
            if (nal.second == 0)
                continue;
            const int t = H264NalType(nal.first);
            std::vector<uint8_t>* dst = t == 7 ? &sps : t == 8 ? &pps : nullptr;
            if (dst && dst->empty()) {
                static const uint8_t sc[4] = {0, 0, 0, 1};
                dst->assign(sc, sc + 4);
                dst->insert(dst->end(), nal.first, nal.first + nal.second);
            }
        }
        if (sps.empty() || pps.empty())
            return false;
        SpsInfo info;
        ParseH264Sps(sps.data() + 4, sps.size() - 4, &info);
        STMEDIAHEADER out = MakeMediaHeader(SYSFMT_RTP, MK_VCODEC_H264, m_nAudioCodec);
        uint8_t hdr[MK_MEDIAHEADER_SIZE];
        WriteMediaHeader(out, hdr);
        if (!Emit(hdr, sizeof(hdr), REMUXA_DATA_HEADER, 0, 0))
            return false;
        std::vector<uint8_t> block;
        PutLe32(block, kVideoPayloadType);
        PutLe32(block, m_nAudioCodec == MK_ACODEC_G711A ? 8 : 0);
        PutLe32(block, uint32_t(sps.size() + pps.size()));
        block.insert(block.end(), sps.begin(), sps.end());
        block.insert(block.end(), pps.begin(), pps.end());
        PutLe32(block, kVideoClock);
        PutLe32(block, (info.width & 0xFFFF) | ((info.height & 0xFFFF) << 16));
        return Emit(block.data(), block.size(), REMUXA_DATA_PARAM, 0, 0);
    }

    static bool HasSps(const uint8_t* au, size_t len)
    {
        for (const auto& nal : SplitAnnexB(au, len)) {
            if (nal.second > 0 && H264NalType(nal.first) == 7)
                return true;
        }
        return false;
    }

    void WriteRtpHeader(uint8_t* p, int pt, bool marker, uint16_t seq, uint32_t ts, uint32_t ssrc)
    {
        p[0] = 0x80;
        p[1] = uint8_t((marker ? 0x80 : 0) | pt);
        p[2] = uint8_t(seq >> 8);
        p[3] = uint8_t(seq);
        for (int i = 0; i < 4; ++i) {
            p[4 + i] = uint8_t(ts >> (24 - 8 * i));
            p[8 + i] = uint8_t(ssrc >> (24 - 8 * i));
        }
    }

    void OnVideo(const uint8_t* au, size_t len, int64_t pts90k, int64_t dts90k)
    {
        const bool bKey = IsKeyAccessUnit(false, au, len);
        std::vector<uint8_t> withConfig;
        if (bKey && !m_sdpConfig.empty() && !HasSps(au, len)) {
            withConfig = m_sdpConfig;
            withConfig.insert(withConfig.end(), au, au + len);
            au = withConfig.data();
            len = withConfig.size();
        }
        if (!m_bStarted90k) {
            if (!bKey || !EmitPreamble(au, len))
                return; // nothing a receiver could decode comes before the first key frame
            m_bStarted90k = true;
        }
        // After a restart the frames up to the next key frame refer to pictures of the previous pass.
        if (m_bNeedKey && !bKey)
            return;
        m_bNeedKey = false;
        const uint32_t ms = uint32_t(dts90k / 90);
        const uint32_t ts = uint32_t(pts90k);
        const uint16_t frameType = bKey ? REMUXA_FRAME_KEY : REMUXA_FRAME_OTHER;
        auto nals = SplitAnnexB(au, len);
        // Access-unit delimiters carry nothing an RTP receiver needs.
        nals.erase(std::remove_if(nals.begin(), nals.end(),
                                  [](const std::pair<const uint8_t*, size_t>& n) {
                                      return n.second == 0 || H264NalType(n.first) == 9;
                                  }),
                   nals.end());
        uint8_t pkt[kRtpMaxPacket];
        const size_t maxPayload = kRtpMaxPacket - kRtpHeader;
        for (size_t i = 0; i < nals.size(); ++i) {
            const uint8_t* nal = nals[i].first;
            const size_t n = nals[i].second;
            const bool bLastNal = i + 1 == nals.size();
            if (n <= maxPayload) {
                WriteRtpHeader(pkt, kVideoPayloadType, bLastNal, m_nVideoSeq++, ts, m_nVideoSsrc);
                memcpy(pkt + kRtpHeader, nal, n);
                if (!Emit(pkt, kRtpHeader + n, REMUXA_DATA_VIDEO, frameType, ms))
                    return;
                continue;
            }
            // FU-A: the NAL header's bits move into the indicator and the FU header.
            size_t pos = 1;
            while (pos < n) {
                const size_t chunk = std::min(maxPayload - 2, n - pos);
                const bool bFirst = pos == 1, bLast = pos + chunk == n;
                WriteRtpHeader(pkt, kVideoPayloadType, bLast && bLastNal, m_nVideoSeq++, ts, m_nVideoSsrc);
                pkt[kRtpHeader] = uint8_t((nal[0] & 0xE0) | 28);
                pkt[kRtpHeader + 1] = uint8_t((bFirst ? 0x80 : 0) | (bLast ? 0x40 : 0) | (nal[0] & 0x1F));
                memcpy(pkt + kRtpHeader + 2, nal + pos, chunk);
                if (!Emit(pkt, kRtpHeader + 2 + chunk, REMUXA_DATA_VIDEO, frameType, ms))
                    return;
                pos += chunk;
            }
        }
    }

    void OnAudio(const uint8_t* p, size_t len, uint16_t codec, int64_t pts90k)
    {
        if (!m_bStarted90k) {
            m_nAudioCodec = codec; // announced in the header that goes out with the first key frame
            return;
        }
        if (codec != m_nAudioCodec)
            return;
        const int pt = codec == MK_ACODEC_G711A ? 8 : 0;
        uint32_t ts = uint32_t(pts90k * 8 / 90);
        const uint32_t ms = uint32_t(pts90k / 90);
        uint8_t pkt[kRtpMaxPacket];
        const size_t maxPayload = kRtpMaxPacket - kRtpHeader;
        for (size_t pos = 0; pos < len;) {
            const size_t chunk = std::min(maxPayload, len - pos);
            WriteRtpHeader(pkt, pt, pos == 0, m_nAudioSeq++, ts, m_nAudioSsrc);
            memcpy(pkt + kRtpHeader, p + pos, chunk);
            if (!Emit(pkt, kRtpHeader + chunk, REMUXA_DATA_AUDIO, REMUXA_FRAME_KEY, ms))
                return;
            pos += chunk;
            ts += uint32_t(chunk); // one byte per sample
        }
    }

    const STMEDIAHEADER m_header;
    const size_t m_nCapacity;

    std::mutex m_cbMutex; // guards the callback pair, which may be set while the thread runs
    REMUXA_DetailDataCallBack m_pfn = nullptr;
    void* m_pUser = nullptr;

    std::mutex m_mutex; // guards the queue and the flags below
    std::condition_variable m_cvData, m_cvSpace;
    std::deque<QueueItem> m_queue;
    size_t m_nQueued = 0;
    bool m_bStarted = false, m_bRunning = false, m_bStop = false;
    std::thread::id m_workerId;

    std::mutex m_joinMutex;
    std::thread m_thread;

    // Transform thread only.
    CTimeline m_videoLine;
    bool m_bStarted90k = false; // the preamble went out
    bool m_bNeedKey = false;    // the input started again: frames wait for its first key frame
    uint16_t m_nAudioCodec = 0;
    uint16_t m_nVideoSeq = 0, m_nAudioSeq = 0;
    uint32_t m_nVideoSsrc = 0, m_nAudioSsrc = 0;
    bool m_bOpenLogged = false, m_bCodecLogged = false;
    int m_nInVideoPt = kVideoPayloadType; // RTP input: the video payload type its description names
    std::vector<uint8_t> m_sdpConfig;     // RTP input: Annex-B parameter sets from the description
};

std::mutex g_liveMutex;
std::map<REMUXA_HANDLE, std::shared_ptr<CTransform>> g_live; // handles not yet released

// A call in progress keeps the transform alive even if another thread releases the handle meanwhile.
std::shared_ptr<CTransform> Find(REMUXA_HANDLE h)
{
    std::lock_guard<std::mutex> lk(g_liveMutex);
    auto it = g_live.find(h);
    return it == g_live.end() ? nullptr : it->second;
}

} // namespace

int REMUXA_Create(REMUXA_HANDLE* phHandle, STTRANSPARAM* pParam)
{
    if (!phHandle || !pParam || !pParam->pHeader || pParam->nHeaderLen < MK_MEDIAHEADER_SIZE)
        return REMUXA_ERR_PARAM;
    STMEDIAHEADER header;
    if (!ReadMediaHeader(pParam->pHeader, pParam->nHeaderLen, &header))
        return REMUXA_ERR_PARAM;
    if (pParam->nTargetType != REMUXA_TARGET_RTP)
        return REMUXA_ERR_PARAM;
    switch (header.wSystemFormat) {
    case SYSFMT_PS:
    case SYSFMT_TS:
    case SYSFMT_AVI:
    case SYSFMT_RTP: break;
    default: return REMUXA_ERR_SYSTEM;
    }
    std::shared_ptr<CTransform> t;
    try {
        t = std::make_shared<CTransform>(header, pParam->nBufferSize);
    } catch (...) {
        return REMUXA_ERR_RESOURCE;
    }
    std::lock_guard<std::mutex> lk(g_liveMutex);
    g_live[t.get()] = t;
    *phHandle = t.get();
    return REMUXA_OK;
}

int REMUXA_RegisterDetailDataCallBack(REMUXA_HANDLE hHandle, REMUXA_DetailDataCallBack pfn, void* pUser)
{
    auto t = Find(hHandle);
    if (!t)
        return REMUXA_ERR_PARAM;
    t->SetCallBack(pfn, pUser);
    return REMUXA_OK;
}

int REMUXA_Start(REMUXA_HANDLE hHandle, int, int)
{
    auto t = Find(hHandle);
    return t ? t->Start() : REMUXA_ERR_PARAM;
}

int REMUXA_InputData(REMUXA_HANDLE hHandle, int, const uint8_t* pData, int nLen)
{
    if (!pData || nLen <= 0)
        return REMUXA_ERR_PARAM;
    auto t = Find(hHandle);
    return t ? t->Input(pData, size_t(nLen)) : REMUXA_ERR_PARAM;
}

int REMUXA_Stop(REMUXA_HANDLE hHandle)
{
    auto t = Find(hHandle);
    return t ? t->Stop() : REMUXA_ERR_PARAM;
}

int REMUXA_Release(REMUXA_HANDLE hHandle)
{
    std::shared_ptr<CTransform> t;
    {
        std::lock_guard<std::mutex> lk(g_liveMutex);
        auto it = g_live.find(hHandle);
        if (it == g_live.end())
            return REMUXA_ERR_PARAM;
        t = std::move(it->second);
        g_live.erase(it);
    }
    t->Release();
    return REMUXA_OK;
}
