#include "Remuxa.h"

#include "AvLog.h"
#include "ByteIO.h"
#include "LibavPtr.h"
#include "MediaHeader.h"
#include "ParamSets.h"
#include "ProgramStream.h"
#include "Rtp.h"
#include "Sdp.h"
#include "StreamTime.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <chrono>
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
constexpr size_t kPeekBytes = 65536; // where a stream map or program map is looked for

bool IsG711(uint16_t codec)
{
    return codec == MK_ACODEC_G711A || codec == MK_ACODEC_G711U;
}

struct QueueItem {
    std::vector<uint8_t> data;
    size_t nOffset = 0;
    bool bRestart = false; // the input started again (its header came once more)
    bool bWhole = false;   // the chunk ends where a picture ends (REMUXA_INPUT_WHOLE)
};

class CTransform : public std::enable_shared_from_this<CTransform> {
public:
    // rawStart: for input without a media header, its first 40 bytes (they are data, and they
    // mark each new start of the input); empty otherwise.
    CTransform(const STMEDIAHEADER& header, std::vector<uint8_t> rawStart, size_t nQueueBytes)
        : m_header(header), m_rawStart(std::move(rawStart)), m_nCapacity(nQueueBytes ? nQueueBytes : kDefaultQueueBytes)
    {
        if (IsG711(header.wAudioCodec))
            m_nAudioCodec = header.wAudioCodec;
        m_nVideoCodec = header.wVideoCodec == MK_VCODEC_MPEG4 ? MK_VCODEC_MPEG4 : MK_VCODEC_H264;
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

    int Input(const uint8_t* p, size_t len, bool bWhole)
    {
        bool bRestart = false;
        if (!m_rawStart.empty()) {
            // The file's own first bytes: the same bytes again mean it was read from the start again.
            bRestart = len >= m_rawStart.size() && memcmp(p, m_rawStart.data(), m_rawStart.size()) == 0;
        } else if (len >= MK_MEDIAHEADER_SIZE && HasMediaHeaderMagic(p, len)) {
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
            m_queue.push_back(QueueItem{std::vector<uint8_t>(p, p + len), 0, false, bWhole});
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
        if (OnWorker())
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
        if (!OnWorker())
            return;
        std::lock_guard<std::mutex> jl(m_joinMutex);
        if (m_thread.joinable())
            m_thread.detach();
    }

private:
    // The worker sets its id as it begins, so the id is read under the same lock.
    bool OnWorker()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        return std::this_thread::get_id() == m_workerId;
    }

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
        CRtpDepacketizer video(VideoRtpCodec());
        RtpTimeUnwrap videoTs, audioTs;
        TimelineJoin audioLine;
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
                m_videoLine.NewPass();
                audioLine.NewPass();
                continue;
            }
            if (item.data.size() > 4 && memcmp(item.data.data(), "v=0", 3) == 0) {
                if (TakeSessionDescription(item.data))
                    video = CRtpDepacketizer(VideoRtpCodec());
                continue;
            }
            RtpHeader h;
            if (!ParseRtpPacket(item.data.data(), item.data.size(), &h))
                continue;
            if (h.payloadType == 0 || h.payloadType == 8) {
                const int64_t in90k = audioTs.Next(h.timestamp) * 90 / 8;
                const int64_t out = audioLine.Next(in90k);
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
                const int64_t out = m_videoLine.Next(in);
                OnVideo(f.data.data(), f.data.size(), out, out);
            }
            if (Stopping())
                return;
        }
    }

    RtpCodec VideoRtpCodec() const { return m_nVideoCodec == MK_VCODEC_MPEG4 ? RtpCodec::MPEG4 : RtpCodec::H264; }

    // A camera's parameter sets (H.264) or VOL header (MPEG-4) often travel only in its session
    // description; they are put in front of the key frames that lack them, so every receiver can
    // decode on its own. True when the description names the video's payload type anew.
    bool TakeSessionDescription(const std::vector<uint8_t>& text)
    {
        SdpSession session;
        if (!ParseSdp(reinterpret_cast<const char*>(text.data()), text.size(), &session))
            return false;
        for (const SdpMedia& m : session.media) {
            if (m.kind != 1 || (m.codec != MK_VCODEC_H264 && m.codec != MK_VCODEC_MPEG4))
                continue;
            // Once the output has begun its codec stays.
            if (m_bStarted90k && m.codec != m_nVideoCodec)
                return false;
            m_nVideoCodec = m.codec;
            m_nInVideoPt = m.payloadType;
            m_sdpConfig = m.config;
            return true;
        }
        return false;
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
        t->m_nReadBytes += int64_t(n);
        if (f.nOffset == f.data.size()) {
            if (f.bWhole)
                t->m_pictureEnds.push_back(t->m_nReadBytes);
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
            m_videoLine.NewPass();
            m_bNeedKey = true;
            if (!SkipToRestart(false))
                return;
        }
    }

    // Reads the stream map (PS) or program map (TS) from the first bytes of the pass waiting in
    // the queue, without taking them. It waits while more may come: not beyond kPeekBytes, the end
    // of the pass, a queue that needs reading before it takes more, or a feed that paused (a short
    // input that no restart follows yet).
    void PeekStreamMap()
    {
        if (m_header.wSystemFormat != SYSFMT_PS && m_header.wSystemFormat != SYSFMT_TS)
            return;
        std::vector<uint8_t> head;
        std::unique_lock<std::mutex> lk(m_mutex);
        for (;;) {
            head.clear();
            bool bComplete = false;
            for (const QueueItem& f : m_queue) {
                if (f.bRestart) {
                    bComplete = true;
                    break;
                }
                head.insert(head.end(), f.data.begin() + long(f.nOffset), f.data.end());
                if (head.size() >= kPeekBytes)
                    break;
            }
            if (m_bStop || ReadStreamMap(head) || bComplete || head.size() >= kPeekBytes
                || m_nQueued >= m_nCapacity / 2)
                return;
            const size_t nBefore = m_nQueued;
            m_cvData.wait_for(lk, std::chrono::milliseconds(200));
            if (m_nQueued == nBefore && !m_bStop)
                return;
        }
    }

    // What the stream map (PS) or program map (TS) says the audio is, when libavformat cannot tell:
    // it takes G.711 in a program stream for MPEG audio and drops it in a transport stream. False
    // when the bytes hold no map.
    bool ReadStreamMap(const std::vector<uint8_t>& head)
    {
        ZqStreamInfo info;
        m_nMapAudioCodec = 0;
        m_nMapAudioId = -1;
        const bool bFound = m_header.wSystemFormat == SYSFMT_PS ? FindProgramStreamMap(head.data(), head.size(), &info)
                                                                : FindTsProgramMap(head.data(), head.size(), &info);
        if (!bFound)
            return false;
        const uint16_t codec = AudioCodecFromStreamType(info.audioStreamType);
        if (IsG711(codec)) {
            m_nMapAudioCodec = codec;
            m_nMapAudioId = info.audioStreamId;
            if (!m_bStarted90k && !m_nAudioCodec)
                m_nAudioCodec = codec;
        }
        if (!m_nWidth && info.width) {
            m_nWidth = info.width;
            m_nHeight = info.height;
        }
        return true;
    }

    // One pass of the input. The number of packets read, or -1 when stopping.
    int DemuxSession(const AVInputFormat* fmt)
    {
        PeekStreamMap();
        if (Stopping())
            return -1;
        const bool bWhole = PassCarriesWholePictures();
        AvIoPtr pb = makeCustomIo(kAvioBufferSize, false, this, ReadPacket, nullptr);
        if (!pb) {
            LogAvFailure("Remuxa DemuxSession()", "avio_alloc_context", InputFormatName(), AVERROR(ENOMEM));
            return Stopping() ? -1 : 0;
        }
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) {
            LogAvFailure("Remuxa DemuxSession()", "avformat_alloc_context", InputFormatName(), AVERROR(ENOMEM));
            return -1;
        }
        raw->pb = pb.get();
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The MPEG audio parser would cut G.711 samples to pieces: without parsers the payloads come
        // as they were packed, and the pieces of a frame are joined here (see PendingFrame). The
        // H.264 parser hands out a picture only once the next one begins, a frame late for good
        // on a live source: input that says where its pictures end is read without it.
        const bool bJoin = (m_header.wSystemFormat == SYSFMT_PS && m_nMapAudioCodec) || bWhole;
        if (bJoin)
            raw->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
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
            TakeAviAudio(in.get());
            AvPacketPtr pkt = makePacket();
            PendingFrame pending;
            while (pkt && av_read_frame(in.get(), pkt.get()) >= 0) {
                ++nPackets;
                const AVStream* st = in->streams[pkt->stream_index];
                if (!bJoin)
                    OnDemuxed(st, pkt->data, size_t(pkt->size), pkt->pts, pkt->dts);
                else if (pending.Take(st, pkt.get()))
                    OnDemuxed(pending.st, pending.data.data(), pending.data.size(), pending.pts, pending.dts);
                if (bWhole && AtPictureEnd(avio_tell(in->pb)) && pending.Flush())
                    OnDemuxed(pending.st, pending.data.data(), pending.data.size(), pending.pts, pending.dts);
                av_packet_unref(pkt.get());
                if (Stopping())
                    break;
            }
            if (bJoin && pending.Flush())
                OnDemuxed(pending.st, pending.data.data(), pending.data.size(), pending.pts, pending.dts);
        }
        in.reset(); // before pb, which it reads through
        return Stopping() ? -1 : nPackets;
    }

    // Whether the pass that begins in the queue comes in chunks that end with whole pictures: its
    // first chunk says so (waited for, as the demuxer would). Starts the count of the pass's bytes
    // that ReadPacket keeps.
    bool PassCarriesWholePictures()
    {
        std::unique_lock<std::mutex> lk(m_mutex);
        m_nReadBytes = 0;
        m_pictureEnds.clear();
        while (m_queue.empty() && !m_bStop)
            m_cvData.wait(lk);
        return !m_bStop && !m_queue.front().bRestart && m_queue.front().bWhole;
    }

    // True when the demuxer has read exactly up to the end of a chunk that ends with a picture:
    // what it has handed out so far is complete. Ends it has passed without stopping there (bytes
    // it skips, such as padding, followed the picture) are let go: the next time stamp closes it.
    bool AtPictureEnd(int64_t nPos)
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        bool bAt = false;
        while (!m_pictureEnds.empty() && m_pictureEnds.front() <= nPos) {
            bAt = m_pictureEnds.front() == nPos;
            m_pictureEnds.pop_front();
        }
        return bAt;
    }

    // Without parsers a frame may arrive as several packets: the first carries its time stamp, the
    // rest continue it. Take() gives true when the frame before the new packet is complete; it is
    // then in st, data, pts and dts until the next call.
    struct PendingFrame {
        const AVStream* st = nullptr;
        std::vector<uint8_t> data;
        int64_t pts = AV_NOPTS_VALUE, dts = AV_NOPTS_VALUE;
        std::vector<uint8_t> next;
        const AVStream* nextSt = nullptr;
        int64_t nextPts = AV_NOPTS_VALUE, nextDts = AV_NOPTS_VALUE;

        bool Take(const AVStream* s, const AVPacket* pkt)
        {
            if (nextSt == s && pkt->pts == AV_NOPTS_VALUE) {
                next.insert(next.end(), pkt->data, pkt->data + pkt->size);
                return false;
            }
            const bool bDone = Flush();
            next.assign(pkt->data, pkt->data + pkt->size);
            nextSt = s;
            nextPts = pkt->pts;
            nextDts = pkt->dts;
            return bDone;
        }
        bool Flush()
        {
            if (!nextSt)
                return false;
            st = nextSt;
            data.swap(next);
            pts = nextPts;
            dts = nextDts;
            nextSt = nullptr;
            next.clear();
            return true;
        }
    };

    // AVI names its streams in its header: G.711 there is announced before the first key frame.
    void TakeAviAudio(const AVFormatContext* in)
    {
        if (m_bStarted90k || m_nAudioCodec)
            return;
        for (unsigned i = 0; i < in->nb_streams; ++i) {
            const uint16_t codec = G711Of(in->streams[i]->codecpar);
            if (codec) {
                m_nAudioCodec = codec;
                return;
            }
        }
    }

    static uint16_t G711Of(const AVCodecParameters* par)
    {
        if (par->codec_type != AVMEDIA_TYPE_AUDIO || (par->sample_rate != 8000 && par->sample_rate != 0))
            return 0;
        return par->codec_id == AV_CODEC_ID_PCM_ALAW ? MK_ACODEC_G711A
            : par->codec_id == AV_CODEC_ID_PCM_MULAW ? MK_ACODEC_G711U
                                                     : 0;
    }

    // The G.711 codec of a stream that libavformat does not know as such, else 0: in a PS, the
    // audio stream the stream map names G.711; in a TS, the one the program map names so, or the
    // private data stream (how libavformat writes G.711 there) when the media header names G.711.
    uint16_t MappedG711(const AVStream* st) const
    {
        const AVMediaType type = st->codecpar->codec_type;
        const bool bMapped = m_nMapAudioCodec && (st->id & 0xFF) == m_nMapAudioId;
        if (m_header.wSystemFormat == SYSFMT_PS)
            return type == AVMEDIA_TYPE_AUDIO && bMapped ? m_nMapAudioCodec : 0;
        if (m_header.wSystemFormat != SYSFMT_TS || (type != AVMEDIA_TYPE_DATA && type != AVMEDIA_TYPE_AUDIO))
            return 0;
        if (bMapped)
            return m_nMapAudioCodec;
        return type == AVMEDIA_TYPE_DATA && st->codecpar->codec_id == AV_CODEC_ID_BIN_DATA
                && IsG711(m_header.wAudioCodec)
            ? m_header.wAudioCodec
            : 0;
    }

    void OnDemuxed(const AVStream* st, const uint8_t* data, size_t size, int64_t pktPts, int64_t pktDts)
    {
        const AVRational tb90k{1, int(kVideoClock)};
        const int64_t ts = pktDts != AV_NOPTS_VALUE ? pktDts : pktPts;
        if (ts == AV_NOPTS_VALUE || !data || size == 0)
            return;
        const int64_t dts = av_rescale_q(ts, st->time_base, tb90k);
        const int64_t pts = pktPts != AV_NOPTS_VALUE ? av_rescale_q(pktPts, st->time_base, tb90k) : dts;
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            const uint16_t codec = par->codec_id == AV_CODEC_ID_H264 ? MK_VCODEC_H264
                : par->codec_id == AV_CODEC_ID_MPEG4                 ? MK_VCODEC_MPEG4
                                                                     : 0;
            if (!codec) {
                if (!m_bCodecLogged)
                    qDebug("Remuxa OnDemuxed() video codec %s is not carried", avcodec_get_name(par->codec_id));
                m_bCodecLogged = true;
                return;
            }
            if (!m_nWidth && par->width > 0) {
                m_nWidth = uint32_t(par->width);
                m_nHeight = uint32_t(par->height);
            }
            const int64_t off = m_videoLine.Next(dts) - dts;
            OnVideo(data, size, pts + off, dts + off, codec);
            return;
        }
        // Sound rides on the video's time line; before the first video frame there is none.
        const uint16_t codec = MappedG711(st) ? MappedG711(st) : G711Of(par);
        if (codec && m_videoLine.Started())
            OnAudio(data, size, codec, pts + m_videoLine.Offset());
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

    // The header and the parameter block go out once, before the first key frame. config: H.264
    // parameter sets (Annex B, SPS then PPS) or the MPEG-4 VOL header with what precedes it.
    bool EmitPreamble(const std::vector<uint8_t>& config, uint32_t width, uint32_t height)
    {
        STMEDIAHEADER out = MakeMediaHeader(SYSFMT_RTP, m_nVideoCodec, m_nAudioCodec);
        uint8_t hdr[MK_MEDIAHEADER_SIZE];
        WriteMediaHeader(out, hdr);
        if (!Emit(hdr, sizeof(hdr), REMUXA_DATA_HEADER, 0, 0))
            return false;
        std::vector<uint8_t> block;
        bytes::AppendLe32(block, kVideoPayloadType);
        bytes::AppendLe32(block, m_nAudioCodec == MK_ACODEC_G711A ? 8 : 0);
        bytes::AppendLe32(block, uint32_t(config.size()));
        block.insert(block.end(), config.begin(), config.end());
        bytes::AppendLe32(block, kVideoClock);
        bytes::AppendLe32(block, (width & 0xFFFF) | ((height & 0xFFFF) << 16));
        return Emit(block.data(), block.size(), REMUXA_DATA_PARAM, 0, 0);
    }

    bool EmitH264Preamble(const uint8_t* au, size_t len)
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
        sps.insert(sps.end(), pps.begin(), pps.end());
        return EmitPreamble(sps, info.width, info.height);
    }

    static bool HasSps(const uint8_t* au, size_t len)
    {
        for (const auto& nal : SplitAnnexB(au, len)) {
            if (nal.second > 0 && H264NalType(nal.first) == 7)
                return true;
        }
        return false;
    }

    // MPEG-4 part 2: the headers in front of the first VOP or group of VOPs (visual object
    // sequence, visual object, VOL), when they hold a VOL; else empty.
    static std::vector<uint8_t> Mpeg4Config(const uint8_t* p, size_t len)
    {
        bool bVol = false;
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

    // One frame of the output's video codec; frames of another codec are not carried.
    void OnVideo(const uint8_t* au, size_t len, int64_t pts90k, int64_t dts90k, uint16_t codec = 0)
    {
        if (codec && codec != m_nVideoCodec) {
            if (m_bStarted90k) {
                if (!m_bCodecLogged)
                    qDebug("Remuxa OnVideo() video codec %d after %d is not carried", int(codec), int(m_nVideoCodec));
                m_bCodecLogged = true;
                return;
            }
            m_nVideoCodec = codec;
            m_sdpConfig.clear();
        }
        if (m_nVideoCodec == MK_VCODEC_MPEG4)
            OnMpeg4Video(au, len, pts90k, dts90k);
        else
            OnH264Video(au, len, pts90k, dts90k);
    }

    // Nothing a receiver could decode comes before the first key frame (whose preamble goes out
    // with it), nor after a restart before the next one (those frames refer to pictures of the
    // previous pass). False: drop the frame.
    template <class EmitFirst> bool PassKeyGates(bool bKey, EmitFirst emitPreamble)
    {
        if (!m_bStarted90k) {
            if (!bKey || !emitPreamble())
                return false;
            m_bStarted90k = true;
        }
        if (m_bNeedKey && !bKey)
            return false;
        m_bNeedKey = false;
        return true;
    }

    // With bNeeded, the frame becomes the configuration (m_sdpConfig) followed by the frame, in buf.
    void PrependConfig(bool bNeeded, const uint8_t*& p, size_t& len, std::vector<uint8_t>& buf) const
    {
        if (!bNeeded || m_sdpConfig.empty())
            return;
        buf = m_sdpConfig;
        buf.insert(buf.end(), p, p + len);
        p = buf.data();
        len = buf.size();
    }

    void OnH264Video(const uint8_t* au, size_t len, int64_t pts90k, int64_t dts90k)
    {
        const bool bKey = IsKeyAccessUnit(false, au, len);
        std::vector<uint8_t> withConfig;
        PrependConfig(bKey && !HasSps(au, len), au, len, withConfig);
        if (!PassKeyGates(bKey, [&] { return EmitH264Preamble(au, len); }))
            return;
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

    // MPEG-4 part 2 (RFC 3016): a frame's bitstream cut into packets, the marker on its last one.
    // The VOL header goes in front of every I-VOP that comes without it.
    void OnMpeg4Video(const uint8_t* frame, size_t len, int64_t pts90k, int64_t dts90k)
    {
        const bool bKey = Mpeg4VopType(frame, len) == 0;
        std::vector<uint8_t> own = Mpeg4Config(frame, len);
        if (!own.empty())
            m_sdpConfig = own;
        std::vector<uint8_t> withConfig;
        PrependConfig(bKey && own.empty(), frame, len, withConfig);
        if (!PassKeyGates(bKey, [&] { return !m_sdpConfig.empty() && EmitPreamble(m_sdpConfig, m_nWidth, m_nHeight); }))
            return;
        const uint32_t ms = uint32_t(dts90k / 90);
        const uint32_t ts = uint32_t(pts90k);
        const uint16_t frameType = bKey ? REMUXA_FRAME_KEY : REMUXA_FRAME_OTHER;
        uint8_t pkt[kRtpMaxPacket];
        const size_t maxPayload = kRtpMaxPacket - kRtpHeader;
        for (size_t pos = 0; pos < len;) {
            const size_t chunk = std::min(maxPayload, len - pos);
            WriteRtpHeader(pkt, kVideoPayloadType, pos + chunk == len, m_nVideoSeq++, ts, m_nVideoSsrc);
            memcpy(pkt + kRtpHeader, frame + pos, chunk);
            if (!Emit(pkt, kRtpHeader + chunk, REMUXA_DATA_VIDEO, frameType, ms))
                return;
            pos += chunk;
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

    // Each field says who may touch it: the caller's threads (Input, Stop, SetCallBack, Release) and
    // the transform thread. No two of its mutexes are ever held together.
    // Set at construction, read by any thread.
    const STMEDIAHEADER m_header;
    const std::vector<uint8_t> m_rawStart;
    const size_t m_nCapacity;

    std::mutex m_cbMutex; // guards the callback pair, which may be set while the thread runs
    REMUXA_DetailDataCallBack m_pfn = nullptr;
    void* m_pUser = nullptr;

    std::mutex m_mutex; // guards the queue and the flags below
    std::condition_variable m_cvData, m_cvSpace;
    std::deque<QueueItem> m_queue;
    size_t m_nQueued = 0;
    bool m_bStarted = false, m_bRunning = false, m_bStop = false;
    std::thread::id m_workerId; // set by the worker as it begins
    // The bytes of the current pass handed to the demuxer, and the positions in them where a chunk
    // that ends with a picture ends (REMUXA_INPUT_WHOLE); the transform's thread uses them.
    int64_t m_nReadBytes = 0;
    std::deque<int64_t> m_pictureEnds;

    std::mutex m_joinMutex; // guards m_thread: Stop and Release may come from two caller threads
    std::thread m_thread;   // set once by Start, then joined or let go under m_joinMutex

    // Transform thread only.
    // Input times on one continuous output line: a new start of the input, or a jump of more than
    // a second back or ten seconds ahead, continues one frame after the latest output.
    TimelineJoin m_videoLine;
    bool m_bStarted90k = false; // the preamble went out
    bool m_bNeedKey = false;    // the input started again: frames wait for its first key frame
    uint16_t m_nAudioCodec = 0;
    uint16_t m_nVideoCodec = MK_VCODEC_H264;
    uint32_t m_nWidth = 0, m_nHeight = 0;
    uint16_t m_nMapAudioCodec = 0; // G.711 that the stream map names for the pass
    int m_nMapAudioId = -1;        // its stream id (PS) or the low byte of its PID (TS)
    uint16_t m_nVideoSeq = 0, m_nAudioSeq = 0;
    uint32_t m_nVideoSsrc = 0, m_nAudioSsrc = 0;
    bool m_bOpenLogged = false, m_bCodecLogged = false;
    int m_nInVideoPt = kVideoPayloadType; // RTP input: the video payload type its description names
    std::vector<uint8_t> m_sdpConfig;     // RTP input: Annex-B parameter sets from the description
};

// The container a byte stream starts with: a pack header (PS), a sync byte every 188 bytes as far
// as the bytes go (TS), a RIFF AVI header; 0 for anything else.
uint16_t SniffSystemFormat(const uint8_t* p, size_t len)
{
    if (len >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA)
        return SYSFMT_PS;
    if (len >= 12 && memcmp(p, "RIFF", 4) == 0 && memcmp(p + 8, "AVI ", 4) == 0)
        return SYSFMT_AVI;
    if (len >= 4 && p[0] == 0x47 && (p[1] & 0x80) == 0)
        return SYSFMT_TS;
    return 0;
}

std::mutex g_liveMutex; // guards g_live; taken alone, never while a transform's lock is held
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
    std::vector<uint8_t> rawStart;
    if (!ReadMediaHeader(pParam->pHeader, pParam->nHeaderLen, &header)) {
        // A file without the media header starts with its container: the header is its first bytes.
        const uint16_t sys = SniffSystemFormat(pParam->pHeader, MK_MEDIAHEADER_SIZE);
        if (!sys)
            return REMUXA_ERR_PARAM;
        header = MakeMediaHeader(sys, 0, 0);
        rawStart.assign(pParam->pHeader, pParam->pHeader + MK_MEDIAHEADER_SIZE);
    }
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
        t = std::make_shared<CTransform>(header, std::move(rawStart), pParam->nBufferSize);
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

int REMUXA_InputData(REMUXA_HANDLE hHandle, int nType, const uint8_t* pData, int nLen)
{
    if (!pData || nLen <= 0)
        return REMUXA_ERR_PARAM;
    auto t = Find(hHandle);
    return t ? t->Input(pData, size_t(nLen), nType == REMUXA_INPUT_WHOLE) : REMUXA_ERR_PARAM;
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
