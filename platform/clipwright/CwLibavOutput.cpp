#include "CwLibavOutput.h"

#include "Clipwright.h"

#include "AvLog.h"
#include "MediaHeader.h"
#include "TimeUtil.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <climits>
#include <filesystem>

namespace clipwright {

namespace {

uint16_t SystemVideoCode(int codecId)
{
    switch (codecId) {
    case AV_CODEC_ID_H264: return MK_VCODEC_H264;
    case AV_CODEC_ID_HEVC: return MK_VCODEC_H265;
    case AV_CODEC_ID_MPEG4: return MK_VCODEC_MPEG4;
    case AV_CODEC_ID_MJPEG: return MK_VCODEC_MJPEG;
    case AV_CODEC_ID_MPEG2VIDEO: return MK_VCODEC_MPEG2;
    default: return MK_VCODEC_NONE;
    }
}

uint16_t SystemAudioCode(int codecId)
{
    switch (codecId) {
    case AV_CODEC_ID_AAC: return MK_ACODEC_AAC;
    case AV_CODEC_ID_PCM_MULAW: return MK_ACODEC_G711U;
    case AV_CODEC_ID_PCM_ALAW: return MK_ACODEC_G711A;
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3: return MK_ACODEC_MPEG;
    default: return MK_ACODEC_NONE;
    }
}

} // namespace

std::string MuxerFor(const std::string& demuxer)
{
    if (demuxer.find("mp4") != std::string::npos)
        return "mp4";
    if (demuxer.find("matroska") != std::string::npos)
        return "matroska";
    if (demuxer == "mpeg")
        return "";
    return demuxer; // avi, mpegts, h264, hevc: demuxer and muxer share the name
}

LibavOutput::LibavOutput(const InputInfo& first, AVFormatContext* firstInput, std::string path)
    : m_first(first), m_path(std::move(path))
{
    for (unsigned i = 0; i < firstInput->nb_streams; ++i)
        if (IsCopiedStream(firstInput, firstInput->streams[i]->codecpar))
            m_inputStreams.push_back(int(i));
    m_lastDts.assign(m_inputStreams.size(), INT64_MIN);
}

LibavOutput::~LibavOutput()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

int LibavOutput::OutIndex(int nInputStream) const
{
    const auto it = std::find(m_inputStreams.begin(), m_inputStreams.end(), nInputStream);
    return it == m_inputStreams.end() ? -1 : int(it - m_inputStreams.begin());
}

int LibavOutput::Start(AVFormatContext* in, int64_t nAbsStartMs)
{
    m_nAbsStartMs = nAbsStartMs;
    const std::string muxer = MuxerFor(m_first.shape.container);
    if (muxer.empty())
        return StartPs(in);
    AVFormatContext* pOc = nullptr;
    int r = avformat_alloc_output_context2(&pOc, nullptr, muxer.c_str(), m_path.c_str());
    if (r < 0 || !pOc) {
        mediakit::LogAvFailure("clipwright::LibavOutput::Start()", "avformat_alloc_output_context2", muxer, r);
        return CLIPWRIGHT_E_OUTPUT;
    }
    m_out.reset(pOc);
    for (int idx : m_inputStreams) {
        const AVStream* is = in->streams[idx];
        AVStream* os = avformat_new_stream(pOc, nullptr);
        if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0)
            return CLIPWRIGHT_E_OUTPUT;
        os->codecpar->codec_tag = 0;
        if (m_bSetsInPictures && os->codecpar->codec_id == AV_CODEC_ID_H264 && (muxer == "mp4" || muxer == "mov"))
            os->codecpar->codec_tag = MKTAG('a', 'v', 'c', '3'); // parameter sets in the samples too
        if (os->codecpar->codec_type == AVMEDIA_TYPE_DATA)
            DeclareG711(os->codecpar);
        // The AVI muxer stores the block an AVI reader gave as the size of the sound's samples, and a
        // reader then times the sound by its bytes: compressed frames, whose sizes vary, are stored
        // one a chunk and timed by their count, as the muxer does with them when they are encoded.
        if (muxer == "avi" && os->codecpar->codec_type == AVMEDIA_TYPE_AUDIO
            && av_get_bits_per_sample(os->codecpar->codec_id) == 0)
            os->codecpar->block_align = 0;
        os->time_base = is->time_base;
        os->avg_frame_rate = is->avg_frame_rate;
        os->r_frame_rate = is->r_frame_rate;
    }
    if (m_first.shape.container != "h264" && m_first.shape.container != "hevc")
        av_dict_set(&pOc->metadata, muxer == "avi" ? "date" : "creation_time",
                    mediakit::FormatIsoTime(nAbsStartMs).c_str(), 0);
    if ((r = avio_open(&pOc->pb, m_path.c_str(), AVIO_FLAG_WRITE)) < 0) {
        mediakit::LogAvFailure("clipwright::LibavOutput::Start()", "avio_open", m_path, r);
        return CLIPWRIGHT_E_OUTPUT;
    }
    if ((r = avformat_write_header(pOc, nullptr)) < 0) {
        mediakit::LogAvFailure("clipwright::LibavOutput::Start()", "avformat_write_header", m_path, r);
        return CLIPWRIGHT_E_OUTPUT;
    }
    return CLIPWRIGHT_OK;
}

bool LibavOutput::StoresSoundTimes() const
{
    return MuxerFor(m_first.shape.container) != "avi";
}

int LibavOutput::Write(AVPacket* pkt, const AVStream* is, int nOut)
{
    // Time stamps of one stream never go back, even across the seam of two inputs.
    int64_t& last = m_lastDts[size_t(nOut)];
    if (pkt->dts != AV_NOPTS_VALUE) {
        if (last != INT64_MIN && pkt->dts <= last) {
            const int64_t shift = last + 1 - pkt->dts;
            pkt->dts += shift;
            if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts)
                pkt->pts = pkt->dts;
        }
        last = pkt->dts;
    }
    if (m_ps)
        return WritePs(pkt, is, nOut);
    AVStream* os = m_out->streams[nOut];
    av_packet_rescale_ts(pkt, is->time_base, os->time_base);
    pkt->stream_index = nOut;
    pkt->pos = -1;
    const int r = av_interleaved_write_frame(m_out.get(), pkt);
    return r < 0 ? MuxerFailure("clipwright::LibavOutput::Write()", "av_interleaved_write_frame", r) : CLIPWRIGHT_OK;
}

int LibavOutput::Finish()
{
    if (m_ps) {
        const bool ok = m_ps->Finish() && !m_bPsFailed && std::fflush(m_pFile) == 0;
        const bool closed = std::fclose(m_pFile) == 0;
        m_pFile = nullptr;
        return ok && closed ? CLIPWRIGHT_OK : CLIPWRIGHT_E_WRITE;
    }
    int r = av_write_trailer(m_out.get());
    if (r < 0)
        return MuxerFailure("clipwright::LibavOutput::Finish()", "av_write_trailer", r);
    if ((r = avio_closep(&m_out->pb)) < 0) {
        mediakit::LogAvFailure("clipwright::LibavOutput::Finish()", "avio_closep", m_path, r);
        return CLIPWRIGHT_E_WRITE;
    }
    m_out.reset();
    if (MuxerFor(m_first.shape.container) == "mpegts")
        return FinishTs();
    return CLIPWRIGHT_OK;
}

// A muxer reports the file's failures through its I/O context; anything else is its refusal of
// what it was given, which writing again would not mend.
int LibavOutput::MuxerFailure(const char* pszWhere, const char* pszCall, int r) const
{
    mediakit::LogAvFailure(pszWhere, pszCall, m_path, r);
    return m_out->pb && m_out->pb->error < 0 ? CLIPWRIGHT_E_WRITE : CLIPWRIGHT_E_STREAM;
}

// The transport stream muxer writes a data stream without time stamps, so G.711 read as private
// data is written as the sound it is. Its stream type stays private data either way; the media
// header, when there is one, tells which law.
void LibavOutput::DeclareG711(AVCodecParameters* par) const
{
    const STMEDIAHEADER& h = m_first.mediaHeader;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = h.wAudioCodec == MK_ACODEC_G711U ? AV_CODEC_ID_PCM_MULAW : AV_CODEC_ID_PCM_ALAW;
    par->sample_rate = h.dwSampleRate ? int(h.dwSampleRate) : 8000;
    av_channel_layout_uninit(&par->ch_layout);
    av_channel_layout_default(&par->ch_layout, h.byAudioChannels ? h.byAudioChannels : 1);
    par->bits_per_coded_sample = 8;
}

int LibavOutput::StartPs(AVFormatContext* in)
{
    m_pFile = std::fopen(m_path.c_str(), "wb");
    if (!m_pFile)
        return CLIPWRIGHT_E_OUTPUT;
    if (m_first.nSkip && !WriteHeader(m_pFile))
        return CLIPWRIGHT_E_WRITE;
    mediakit::CPsMuxer::Options o;
    for (size_t i = 0; i < m_inputStreams.size(); ++i) {
        const AVStream* s = in->streams[m_inputStreams[i]];
        const AVCodecParameters* p = s->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && m_nPsVideo < 0) {
            m_nPsVideo = int(i);
            o.videoCodec = SystemVideoCode(p->codec_id);
            o.width = uint16_t(p->width);
            o.height = uint16_t(p->height);
            const AVRational fr = s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate;
            if (fr.num > 0 && fr.den > 0)
                o.frameInterval90k = uint32_t(av_rescale(90000, fr.den, fr.num));
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && m_nPsAudio < 0) {
            m_nPsAudio = int(i);
            o.audioCodec = SystemAudioCode(p->codec_id);
            o.audioChannels = uint8_t(p->ch_layout.nb_channels);
            o.sampleRate = uint32_t(p->sample_rate);
            o.bitRate = uint32_t(p->bit_rate);
        }
    }
    if (m_first.zq.hasZq) {
        if (m_first.zq.width)
            o.width = m_first.zq.width, o.height = m_first.zq.height;
        if (m_first.zq.frameInterval90k)
            o.frameInterval90k = m_first.zq.frameInterval90k;
        // The sound as the source describes it, not as libavformat estimated it from what it read.
        if (m_first.zq.sampleRate && m_first.zq.audioChannels)
            o.audioChannels = m_first.zq.audioChannels, o.sampleRate = m_first.zq.sampleRate,
            o.bitRate = m_first.zq.bitRate;
    }
    o.zqDescriptors = true;
    o.hasStartTime = true;
    o.startTimeMs = m_nAbsStartMs;
    FILE* f = m_pFile;
    m_ps = std::make_unique<mediakit::CPsMuxer>(
        o, [f](const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, f) == n; });
    return CLIPWRIGHT_OK;
}

int LibavOutput::WritePs(AVPacket* pkt, const AVStream* is, int nOut)
{
    const AVRational tb90{1, 90000};
    const int64_t dts = pkt->dts == AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    const int64_t pts = pkt->pts == AV_NOPTS_VALUE ? dts : pkt->pts;
    const int64_t dts90 = std::max<int64_t>(0, av_rescale_q(dts, is->time_base, tb90));
    const int64_t pts90 = std::max(dts90, av_rescale_q(pts, is->time_base, tb90));
    bool ok = true;
    if (nOut == m_nPsVideo) {
        // A picture whose presentation time the source did not give goes without one.
        const int64_t shownAt = pkt->pts == AV_NOPTS_VALUE ? mediakit::CPsMuxer::kNoPts : pts90;
        ok = m_ps->WriteVideo(pkt->data, size_t(pkt->size), shownAt, dts90, pkt->flags & AV_PKT_FLAG_KEY);
    } else if (nOut == m_nPsAudio) {
        ok = m_ps->WriteAudio(pkt->data, size_t(pkt->size), pts90);
    }
    if (!ok)
        m_bPsFailed = true;
    return ok ? CLIPWRIGHT_OK : CLIPWRIGHT_E_WRITE;
}

bool LibavOutput::WriteHeader(FILE* f) const
{
    uint8_t h[MK_MEDIAHEADER_SIZE];
    mediakit::WriteMediaHeader(m_first.mediaHeader, h);
    return std::fwrite(h, 1, sizeof(h), f) == sizeof(h);
}

// The transport stream muxer knows nothing of the system's descriptors: they are put into its
// program map sections afterwards, with the clip's own start, and the media header before it.
int LibavOutput::FinishTs()
{
    if (!m_first.zq.hasZq && !m_first.nSkip)
        return CLIPWRIGHT_OK;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(m_path, ec);
    if (ec)
        return CLIPWRIGHT_E_WRITE;
    std::vector<uint8_t> data(size);
    FILE* f = std::fopen(m_path.c_str(), "rb");
    if (!f)
        return CLIPWRIGHT_E_WRITE;
    const bool read = std::fread(data.data(), 1, data.size(), f) == data.size();
    std::fclose(f);
    if (!read)
        return CLIPWRIGHT_E_WRITE;
    if (m_first.zq.hasZq) {
        mediakit::ZqStreamInfo z = m_first.zq;
        z.hasStartTime = true;
        z.startTimeMs = m_nAbsStartMs;
        if (!mediakit::AddZqDescriptorsToTs(data, z))
            return CLIPWRIGHT_E_WRITE;
    }
    f = std::fopen(m_path.c_str(), "wb");
    if (!f)
        return CLIPWRIGHT_E_WRITE;
    bool ok = !m_first.nSkip || WriteHeader(f);
    ok = ok && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok ? CLIPWRIGHT_OK : CLIPWRIGHT_E_WRITE;
}

} // namespace clipwright
