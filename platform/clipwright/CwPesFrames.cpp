#include "CwPesFrames.h"

#include "CwJob.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <cstring>

namespace clipwright {

namespace {

// Whether a cut picture starts where an access unit starts: a start code and then a unit that only
// opens one (a delimiter, parameter sets, a prefix SEI, or the first slice of a picture). After a seek
// the first thing cut is the tail of a picture whose start was not read, glued to what follows.
bool BeginsAccessUnit(AVCodecID codec, const uint8_t* p, int size)
{
    int i = 0;
    while (i < size && i < 4 && p[i] == 0)
        ++i;
    if (i < 2 || i + 2 >= size || p[i] != 1)
        return false;
    const uint8_t* nal = p + i + 1;
    const int left = size - i - 1;
    if (codec == AV_CODEC_ID_H264) {
        const int type = nal[0] & 0x1f;
        if (type == 1 || type == 5)
            return left > 1 && (nal[1] & 0x80); // first_mb_in_slice == 0
        return type == 6 || type == 7 || type == 8 || type == 9 || type == 13 || type == 15;
    }
    const int type = (nal[0] >> 1) & 0x3f;
    if (type <= 31)
        return left > 2 && (nal[2] & 0x80);          // first_slice_segment_in_pic_flag
    return (type >= 32 && type <= 35) || type == 39; // VPS, SPS, PPS, delimiter, prefix SEI
}

// The parser's word on a key picture: its key flag, or an intra picture where it sets none.
bool ParserKey(const AVCodecParserContext* pc)
{
    return pc->key_frame == 1 || (pc->key_frame == -1 && pc->pict_type == AV_PICTURE_TYPE_I);
}

} // namespace

// What is cut of one stream: a parser and where its packets started among the bytes fed to it.
struct PesFrameReader::StreamCut {
    int nIndex = -1;
    bool bPictures = false; // the pictures that take the stamps of the packet they start in
    std::unique_ptr<AVCodecParserContext, void (*)(AVCodecParserContext*)> parser{nullptr, &av_parser_close};
    mediakit::AvCodecContextPtr ctx;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int64_t nFed = 0;    // bytes fed to the parser since the last seek
    int64_t nCutEnd = 0; // where the last frame cut ends among them
    bool bFirstCut = true;
    std::deque<PesStart> starts; // packets not yet given to a picture
    int64_t nNextPts = AV_NOPTS_VALUE;
};

bool PesFrameReader::Wanted(const AVFormatContext* in, int nVideo, const std::string& container)
{
    if (nVideo < 0 || unsigned(nVideo) >= in->nb_streams || !IsPacketStream(container))
        return false;
    const AVCodecID codec = in->streams[nVideo]->codecpar->codec_id;
    return codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC;
}

PesFrameReader::PesFrameReader(AVFormatContext* in, int nVideo)
    : m_in(in), m_nVideo(nVideo), m_raw(mediakit::makePacket())
{
    // Parsers libavformat made already go with the next seek, and no new ones are made; stamps are
    // left as the packets carry them.
    m_in->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
}

PesFrameReader::~PesFrameReader() = default;

void PesFrameReader::Restart()
{
    m_streams.clear();
    m_ready.clear();
    m_bEof = false;
    m_nError = 0;
    m_nLastOrder = kNoOrder;
}

int PesFrameReader::Read(AVPacket* pkt)
{
    for (;;) {
        if (!m_ready.empty()) {
            Frame& f = m_ready.front();
            if (f.pkt->stream_index == m_nVideo)
                m_nLastOrder = f.nOrder;
            av_packet_move_ref(pkt, f.pkt.get());
            m_ready.pop_front();
            return 0;
        }
        if (m_bEof)
            return m_nError ? m_nError : AVERROR_EOF;
        const int r = av_read_frame(m_in, m_raw.get());
        if (r == AVERROR(EAGAIN))
            return r;
        if (r < 0) {
            // What the parsers hold is whole frames up to where reading stopped.
            for (auto& s : m_streams)
                if (s)
                    Drain(*s);
            m_bEof = true;
            m_nError = r == AVERROR_EOF ? 0 : r;
            continue;
        }
        StreamCut& s = Cut(m_raw->stream_index);
        if (s.parser) {
            Feed(s, m_raw.get());
        } else {
            Frame f{mediakit::AvPacketPtr(av_packet_clone(m_raw.get())), kNoOrder};
            if (!f.pkt)
                return AVERROR(ENOMEM);
            if (m_in->streams[m_raw->stream_index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                f.pkt->flags |= AV_PKT_FLAG_KEY;
            m_ready.push_back(std::move(f));
        }
        av_packet_unref(m_raw.get());
    }
}

PesFrameReader::StreamCut& PesFrameReader::Cut(int nStream)
{
    if (size_t(nStream) >= m_streams.size())
        m_streams.resize(size_t(nStream) + 1);
    std::unique_ptr<StreamCut>& s = m_streams[size_t(nStream)];
    if (!s) {
        s = std::make_unique<StreamCut>();
        s->nIndex = nStream;
        const AVCodecParameters* par = m_in->streams[nStream]->codecpar;
        s->codec = par->codec_id;
        s->bPictures = nStream == m_nVideo;
        s->parser.reset(av_parser_init(par->codec_id));
        s->ctx.reset(avcodec_alloc_context3(nullptr));
        if (!s->ctx || avcodec_parameters_to_context(s->ctx.get(), par) < 0)
            s->parser.reset();
    }
    return *s;
}

void PesFrameReader::Feed(StreamCut& s, const AVPacket* raw)
{
    if (s.bPictures)
        s.starts.push_back(PesStart{s.nFed, raw->pts, raw->dts, raw->pos, bool(raw->flags & AV_PKT_FLAG_KEY)});
    const uint8_t* data = raw->data;
    int size = raw->size;
    bool first = true;
    while (size > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        s.parser->output_picture_number = kNoOrder;
        // Other streams take their stamps as libavformat gives them: from the parser, which has them
        // from the first call of each packet.
        const bool stamps = first && !s.bPictures;
        const int len = av_parser_parse2(s.parser.get(), s.ctx.get(), &out, &outSize, data, size,
                                         stamps ? raw->pts : AV_NOPTS_VALUE, stamps ? raw->dts : AV_NOPTS_VALUE,
                                         stamps ? raw->pos : -1);
        first = false;
        data += len;
        size -= len;
        s.nFed += len;
        if (outSize > 0)
            TakeFrame(s, out, outSize);
        else if (len <= 0)
            break;
    }
}

void PesFrameReader::Drain(StreamCut& s)
{
    if (!s.parser)
        return;
    for (;;) {
        uint8_t* out = nullptr;
        int outSize = 0;
        s.parser->output_picture_number = kNoOrder;
        av_parser_parse2(s.parser.get(), s.ctx.get(), &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
        if (outSize <= 0)
            return;
        TakeFrame(s, out, outSize);
    }
}

void PesFrameReader::TakeFrame(StreamCut& s, const uint8_t* data, int size)
{
    const int nStream = s.nIndex;
    const AVStream* st = m_in->streams[nStream];
    const AVCodecParserContext* pc = s.parser.get();
    const int64_t nStart = s.nCutEnd;
    s.nCutEnd += size;
    const bool bFirst = s.bFirstCut;
    s.bFirstCut = false;

    Frame f{mediakit::makePacket(), kNoOrder};
    if (!f.pkt || av_new_packet(f.pkt.get(), size) < 0)
        return;
    std::memcpy(f.pkt->data, data, size_t(size));
    f.pkt->stream_index = nStream;
    if (s.bPictures) {
        if (bFirst && !BeginsAccessUnit(s.codec, data, size)) {
            // The tail of a picture begun before the seek, and maybe a whole one after it: no
            // picture to copy, and the stamps of the packets it spans belong to pictures in it.
            while (!s.starts.empty() && s.starts.front().nOffset < s.nCutEnd)
                s.starts.pop_front();
            return;
        }
        // The last packet that started since the picture before started is the one this picture
        // starts in, and no picture started in it before: its stamps are this picture's.
        bool bOwn = false;
        PesStart own;
        while (!s.starts.empty() && s.starts.front().nOffset <= nStart) {
            own = s.starts.front();
            bOwn = true;
            s.starts.pop_front();
        }
        if (bOwn) {
            f.pkt->pts = own.pts;
            f.pkt->dts = own.dts;
            f.pkt->pos = own.pos;
        }
        f.nOrder = pc->output_picture_number;
        if (ParserKey(pc) || (pc->key_frame == -1 && pc->pict_type == AV_PICTURE_TYPE_NONE && bOwn && own.bKey))
            f.pkt->flags |= AV_PKT_FLAG_KEY;
    } else {
        const AVCodecParameters* par = st->codecpar;
        f.pkt->pts = pc->pts;
        f.pkt->dts = pc->dts;
        f.pkt->pos = pc->pos;
        const int rate = s.ctx->sample_rate > 0 ? s.ctx->sample_rate : par->sample_rate;
        // Samples in the frame: the parser tells for some codecs, the codec's frame size for others.
        int samples = pc->duration;
        if (samples <= 0 && par->codec_type == AVMEDIA_TYPE_AUDIO)
            samples = av_get_audio_frame_duration(s.ctx.get(), size);
        if (samples > 0 && rate > 0)
            f.pkt->duration = av_rescale_q_rnd(samples, AVRational{1, rate}, st->time_base, AV_ROUND_DOWN);
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (ParserKey(pc))
                f.pkt->flags |= AV_PKT_FLAG_KEY;
        } else {
            // Sound frames after the first of a packet follow on from the one before.
            if (f.pkt->pts == AV_NOPTS_VALUE && f.pkt->dts == AV_NOPTS_VALUE)
                f.pkt->pts = s.nNextPts;
            if (f.pkt->pts == AV_NOPTS_VALUE)
                f.pkt->pts = f.pkt->dts;
            if (f.pkt->dts == AV_NOPTS_VALUE)
                f.pkt->dts = f.pkt->pts;
            s.nNextPts =
                f.pkt->pts != AV_NOPTS_VALUE && f.pkt->duration > 0 ? f.pkt->pts + f.pkt->duration : AV_NOPTS_VALUE;
            f.pkt->flags |= AV_PKT_FLAG_KEY;
        }
    }
    m_ready.push_back(std::move(f));
}

} // namespace clipwright
