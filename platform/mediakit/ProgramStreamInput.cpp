#include "ProgramStreamInput.h"

#include "MediaHeader.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace mediakit {

namespace {

// Enough of a recording's start to hold its first stream map and a packet of every stream.
const size_t kHeadBytes = 256 * 1024;
const int kMaxPreReadPackets = 512;

// The stream of the context that carries the map's stream id (the demuxer's id is the start code).
AVStream* StreamWithId(AVFormatContext* fc, uint8_t id)
{
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        if ((fc->streams[i]->id & 0xFF) == id)
            return fc->streams[i];
    return nullptr;
}

} // namespace

OwnStreamCodecs OwnStreamCodecsOf(const ZqStreamInfo& z)
{
    OwnStreamCodecs c;
    if (z.audioStreamType == 0x90)
        c.audio = AV_CODEC_ID_PCM_ALAW;
    else if (z.audioStreamType == 0x91)
        c.audio = AV_CODEC_ID_PCM_MULAW;
    if (z.videoStreamType == 0xB1)
        c.video = AV_CODEC_ID_MJPEG;
    return c;
}

const AVInputFormat* PrepareProgramStream(AVFormatContext* fc, const ZqStreamInfo* pZq)
{
    if (!fc || !pZq)
        return nullptr;
    const OwnStreamCodecs c = OwnStreamCodecsOf(*pZq);
    if (!c.Any())
        return nullptr;
    // Forced ids are set on each stream as the demuxer makes it, before a parser would be chosen.
    if (c.audio != AV_CODEC_ID_NONE)
        fc->audio_codec_id = c.audio;
    if (c.video != AV_CODEC_ID_NONE)
        fc->video_codec_id = c.video;
    return av_find_input_format("mpeg");
}

void ApplyProgramStreamMap(AVFormatContext* fc, const ZqStreamInfo& z)
{
    if (!fc)
        return;
    const OwnStreamCodecs c = OwnStreamCodecsOf(z);
    if (AVStream* st = z.audioStreamType ? StreamWithId(fc, z.audioStreamId) : nullptr) {
        AVCodecParameters* par = st->codecpar;
        if (c.audio != AV_CODEC_ID_NONE) {
            par->codec_type = AVMEDIA_TYPE_AUDIO;
            par->codec_id = c.audio;
            par->bits_per_coded_sample = 8;
            // G.711 from our recorders is 8 kHz mono unless the descriptor says otherwise.
            if (par->sample_rate <= 0)
                par->sample_rate = z.sampleRate ? int(z.sampleRate) : 8000;
            if (par->ch_layout.nb_channels <= 0) {
                av_channel_layout_uninit(&par->ch_layout);
                av_channel_layout_default(&par->ch_layout, z.audioChannels ? z.audioChannels : 1);
            }
        }
    }
    if (AVStream* st = z.videoStreamType ? StreamWithId(fc, z.videoStreamId) : nullptr) {
        AVCodecParameters* par = st->codecpar;
        if (c.video != AV_CODEC_ID_NONE) {
            par->codec_type = AVMEDIA_TYPE_VIDEO;
            par->codec_id = c.video;
        }
        if (par->width <= 0 && z.width && z.height) {
            par->width = z.width;
            par->height = z.height;
        }
        if (z.frameInterval90k && st->avg_frame_rate.num <= 0)
            st->avg_frame_rate = st->r_frame_rate = AVRational{90000, int(z.frameInterval90k)};
    }
}

int FindProgramStreamInfo(AVFormatContext* fc, const ZqStreamInfo* pZq)
{
    if (!fc)
        return AVERROR(EINVAL);
    if (!pZq || !OwnStreamCodecsOf(*pZq).Any())
        return avformat_find_stream_info(fc, nullptr);
    // The probe decodes a stream whose parameters it lacks: a G.711 stream without its sample rate
    // and channels would make it fail (and say so) on every packet.
    const uint8_t audioId = pZq->audioStreamType ? pZq->audioStreamId : 0;
    const uint8_t videoId = pZq->videoStreamType ? pZq->videoStreamId : 0;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return AVERROR(ENOMEM);
    int r = 0;
    for (int n = 0; n < kMaxPreReadPackets; ++n) {
        if ((!audioId || StreamWithId(fc, audioId)) && (!videoId || StreamWithId(fc, videoId)))
            break;
        if ((r = av_read_frame(fc, pkt)) < 0)
            break;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (r == AVERROR_EXIT)
        return r;
    ApplyProgramStreamMap(fc, *pZq);
    if ((r = av_seek_frame(fc, -1, fc->skip_initial_bytes, AVSEEK_FLAG_BYTE)) < 0)
        return r;
    r = avformat_find_stream_info(fc, nullptr);
    if (r >= 0)
        ApplyProgramStreamMap(fc, *pZq);
    return r;
}

int OpenRecordingInput(AVFormatContext** ppOut, const std::string& sPath, size_t nSkip,
                       const AVIOInterruptCB* pInterrupt)
{
    if (!ppOut)
        return AVERROR(EINVAL);
    *ppOut = nullptr;
    const std::vector<uint8_t> head = ReadFileHead(sPath, kHeadBytes);
    ZqStreamInfo z;
    const bool bMap = head.size() > nSkip && FindProgramStreamMap(head.data() + nSkip, head.size() - nSkip, &z);
    AVFormatContext* fc = avformat_alloc_context();
    if (!fc)
        return AVERROR(ENOMEM);
    if (pInterrupt)
        fc->interrupt_callback = *pInterrupt;
    const AVInputFormat* pIn = PrepareProgramStream(fc, bMap ? &z : nullptr);
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    if (nSkip)
        av_dict_set_int(&opts, "skip_initial_bytes", int64_t(nSkip), 0);
    const std::string sUrl = "file:" + sPath;
    int r = avformat_open_input(&fc, sUrl.c_str(), pIn, &opts);
    av_dict_free(&opts);
    if (r < 0)
        return r; // the context is freed
    if ((r = FindProgramStreamInfo(fc, bMap ? &z : nullptr)) < 0) {
        avformat_close_input(&fc);
        return r;
    }
    *ppOut = fc;
    return 0;
}

} // namespace mediakit
