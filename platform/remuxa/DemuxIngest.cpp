#include "DemuxIngest.h"

#include "AvLog.h"
#include "LibavPtr.h"
#include "ProgramStream.h"

#include <QDebug>

#include <cstring>

using namespace mediakit;

namespace remuxa {

namespace {

constexpr int kAvioBufferSize = 32768;
constexpr size_t kPeekBytes = 65536; // where a stream map or program map is looked for

uint16_t G711Of(const AVCodecParameters* par)
{
    if (par->codec_type != AVMEDIA_TYPE_AUDIO || (par->sample_rate != 8000 && par->sample_rate != 0))
        return 0;
    return par->codec_id == AV_CODEC_ID_PCM_ALAW ? MK_ACODEC_G711A
        : par->codec_id == AV_CODEC_ID_PCM_MULAW ? MK_ACODEC_G711U
                                                 : 0;
}

// Without parsers a frame may arrive as several packets: the first carries its time stamp, the rest
// continue it. Take() gives true when the frame before the new packet is complete; it is then in st,
// data, pts and dts until the next call.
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

} // namespace

int CDemuxIngest::ReadPacket(void* opaque, uint8_t* buf, int size)
{
    auto* self = static_cast<CDemuxIngest*>(opaque);
    std::vector<uint8_t>& bytes = self->m_readBuf;
    bytes.clear();
    // A restart mark ends the pass: it stays for SkipToRestart.
    const InputPiece piece = self->m_queue.Pop(size_t(size), false, &bytes);
    if (piece.mark != InputMark::Data)
        return AVERROR_EOF;
    memcpy(buf, bytes.data(), bytes.size());
    self->m_nReadBytes += int64_t(bytes.size());
    if (piece.bChunkEnd && piece.bWhole)
        self->m_pictureEnds.push_back(self->m_nReadBytes);
    return int(bytes.size());
}

int CDemuxIngest::Interrupt(void* opaque)
{
    return static_cast<CDemuxIngest*>(opaque)->m_queue.Stopping() ? 1 : 0;
}

// Drops input up to (and including) the next restart mark, or with bKeepData only takes a restart
// mark at the front; false when stopping.
bool CDemuxIngest::SkipToRestart(bool bKeepData)
{
    for (;;) {
        const InputPiece piece = m_queue.Pop(bKeepData ? 0 : SIZE_MAX, true, nullptr);
        if (piece.mark != InputMark::Data)
            return piece.mark == InputMark::Restart;
        if (bKeepData)
            return true;
    }
}

const char* CDemuxIngest::InputFormatName() const
{
    switch (m_header.wSystemFormat) {
    case SYSFMT_PS: return "mpeg";
    case SYSFMT_TS: return "mpegts";
    case SYSFMT_AVI: return "avi";
    default: return nullptr;
    }
}

void CDemuxIngest::Run()
{
    const char* fmtName = InputFormatName();
    const AVInputFormat* fmt = fmtName ? av_find_input_format(fmtName) : nullptr;
    if (!fmt) {
        qWarning("Remuxa RunDemux() system format %d not read", int(m_header.wSystemFormat));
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
        m_output.NewPass();
        if (!SkipToRestart(false))
            return;
    }
}

// Reads the stream map (PS) or program map (TS) from the first bytes of the pass waiting in the
// queue, without taking them. It waits while more may come: not beyond kPeekBytes, the end of the
// pass, a queue that needs reading before it takes more, or a feed that paused (a short input that
// no restart follows yet).
void CDemuxIngest::PeekStreamMap()
{
    if (m_header.wSystemFormat != SYSFMT_PS && m_header.wSystemFormat != SYSFMT_TS)
        return;
    for (;;) {
        const CInputQueue::Head head = m_queue.Peek(kPeekBytes);
        if (m_queue.Stopping() || ReadStreamMap(head.bytes) || head.bComplete || head.bytes.size() >= kPeekBytes
            || head.nQueued >= m_queue.Capacity() / 2)
            return;
        if (!m_queue.WaitForMore(head.nQueued, std::chrono::milliseconds(200)))
            return;
    }
}

// What the stream map (PS) or program map (TS) says the audio is, when libavformat cannot tell: it
// takes G.711 in a program stream for MPEG audio and drops it in a transport stream. False when the
// bytes hold no map.
bool CDemuxIngest::ReadStreamMap(const std::vector<uint8_t>& head)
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
        m_output.OfferAudioCodec(codec);
    }
    m_output.OfferPictureSize(info.width, info.height);
    return true;
}

// One pass of the input. The number of packets read, or -1 when stopping.
int CDemuxIngest::DemuxSession(const AVInputFormat* fmt)
{
    PeekStreamMap();
    if (m_queue.Stopping())
        return -1;
    const bool bWhole = PassCarriesWholePictures();
    AvIoPtr pb = makeCustomIo(kAvioBufferSize, false, this, ReadPacket, nullptr);
    if (!pb) {
        LogAvFailure("Remuxa DemuxSession()", "avio_alloc_context", InputFormatName(), AVERROR(ENOMEM));
        return m_queue.Stopping() ? -1 : 0;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        LogAvFailure("Remuxa DemuxSession()", "avformat_alloc_context", InputFormatName(), AVERROR(ENOMEM));
        return -1;
    }
    raw->pb = pb.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The MPEG audio parser would cut G.711 samples to pieces: without parsers the payloads come as
    // they were packed, and the pieces of a frame are joined here (see PendingFrame). The H.264
    // parser hands out a picture only once the next one begins, a frame late for good on a live
    // source: input that says where its pictures end is read without it.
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
        // No avformat_find_stream_info: the stream maps name the codecs, the parameter sets are read
        // from the key frames, and the second it would buffer would stay in a live stream as delay
        // for good (the pacing holds the feed to the time line from then on).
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
            if (m_queue.Stopping())
                break;
        }
        if (bJoin && pending.Flush())
            OnDemuxed(pending.st, pending.data.data(), pending.data.size(), pending.pts, pending.dts);
    }
    in.reset(); // before pb, which it reads through
    return m_queue.Stopping() ? -1 : nPackets;
}

// Whether the pass that begins in the queue comes in chunks that end with whole pictures: its first
// chunk says so (waited for, as the demuxer would). Starts the count of the pass's bytes that
// ReadPacket keeps.
bool CDemuxIngest::PassCarriesWholePictures()
{
    m_nReadBytes = 0;
    m_pictureEnds.clear();
    const InputPiece front = m_queue.WaitFront();
    return front.mark == InputMark::Data && front.bWhole;
}

// True when the demuxer has read exactly up to the end of a chunk that ends with a picture: what it
// has handed out so far is complete. Ends it has passed without stopping there (bytes it skips,
// such as padding, followed the picture) are let go: the next time stamp closes it.
bool CDemuxIngest::AtPictureEnd(int64_t nPos)
{
    bool bAt = false;
    while (!m_pictureEnds.empty() && m_pictureEnds.front() <= nPos) {
        bAt = m_pictureEnds.front() == nPos;
        m_pictureEnds.pop_front();
    }
    return bAt;
}

// AVI names its streams in its header: G.711 there is announced before the first key frame.
void CDemuxIngest::TakeAviAudio(const AVFormatContext* in)
{
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const uint16_t codec = G711Of(in->streams[i]->codecpar);
        if (codec) {
            m_output.OfferAudioCodec(codec);
            return;
        }
    }
}

// The G.711 codec of a stream that libavformat does not know as such, else 0: in a PS, the audio
// stream the stream map names G.711; in a TS, the one the program map names so, or the private data
// stream (how libavformat writes G.711 there) when the media header names G.711.
uint16_t CDemuxIngest::MappedG711(const AVStream* st) const
{
    const AVMediaType type = st->codecpar->codec_type;
    const bool bMapped = m_nMapAudioCodec && (st->id & 0xFF) == m_nMapAudioId;
    if (m_header.wSystemFormat == SYSFMT_PS)
        return type == AVMEDIA_TYPE_AUDIO && bMapped ? m_nMapAudioCodec : 0;
    if (m_header.wSystemFormat != SYSFMT_TS || (type != AVMEDIA_TYPE_DATA && type != AVMEDIA_TYPE_AUDIO))
        return 0;
    if (bMapped)
        return m_nMapAudioCodec;
    return type == AVMEDIA_TYPE_DATA && st->codecpar->codec_id == AV_CODEC_ID_BIN_DATA && IsG711(m_header.wAudioCodec)
        ? m_header.wAudioCodec
        : 0;
}

void CDemuxIngest::OnDemuxed(const AVStream* st, const uint8_t* data, size_t size, int64_t pktPts, int64_t pktDts)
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
                qWarning("Remuxa OnDemuxed() video codec %s is not carried", avcodec_get_name(par->codec_id));
            m_bCodecLogged = true;
            return;
        }
        if (par->width > 0)
            m_output.OfferPictureSize(uint32_t(par->width), uint32_t(par->height));
        const int64_t off = m_videoLine.Next(dts) - dts;
        m_output.OnVideo(data, size, pts + off, dts + off, codec);
        return;
    }
    // Sound rides on the video's time line; before the first video frame there is none.
    const uint16_t codec = MappedG711(st) ? MappedG711(st) : G711Of(par);
    if (codec && m_videoLine.Started())
        m_output.OnAudio(data, size, codec, pts + m_videoLine.Offset());
}

} // namespace remuxa
