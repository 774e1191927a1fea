#include "CwJob.h"

#include "Clipwright.h"
#include "CwInput.h"
#include "CwPesFrames.h"
#include "CwSegmentGate.h"

#include "AvLog.h"
#include "LibavPtr.h"
#include "OwnContainer.h"
#include "ProgramStreamInput.h"
#include "SameFile.h"
#include "TimeUtil.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace clipwright {

namespace {

namespace fs = std::filesystem;

// Where the job's output timeline starts, and how long it is, once written.
struct OutputTimes {
    bool bKnown = false;
    int64_t nAbsStartMs = 0;
    int64_t nDurationMs = 0;
};

// Progress over all segments, weighed by their lengths; 100 only once the file is in place.
class Progress {
public:
    Progress(RunState& state, const std::vector<int64_t>& weights) : m_state(state), m_weights(weights)
    {
        for (int64_t w : weights)
            m_nTotal += std::max<int64_t>(w, 1);
    }
    void Set(size_t nSegment, int64_t nDoneMs)
    {
        int64_t before = 0;
        for (size_t i = 0; i < nSegment && i < m_weights.size(); ++i)
            before += std::max<int64_t>(m_weights[i], 1);
        const int64_t w = nSegment < m_weights.size() ? std::max<int64_t>(m_weights[nSegment], 1) : 1;
        const int64_t done = before + std::clamp<int64_t>(nDoneMs, 0, w);
        const int percent = int(std::min<int64_t>(99, done * 100 / std::max<int64_t>(m_nTotal, 1)));
        if (percent == m_state.nPercent.exchange(percent))
            return;
        if (m_state.onProgress)
            m_state.onProgress(percent);
    }

private:
    RunState& m_state;
    std::vector<int64_t> m_weights;
    int64_t m_nTotal = 0;
};

int Interrupt(void* opaque)
{
    return static_cast<RunState*>(opaque)->bStop.load() ? 1 : 0;
}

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

// The muxer that writes a recording back in the container it was read from; empty for a program
// stream, which our own muxer writes with the system's descriptors.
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

// ---- libavformat containers -----------------------------------------------------------------

// Writes packets of the job's timeline (microseconds) into the output, started lazily because the
// absolute start is known only when the first key frame of the first segment has been found.
class LibavOutput {
public:
    LibavOutput(const InputInfo& first, AVFormatContext* firstInput, std::string path)
        : m_first(first), m_path(std::move(path))
    {
        for (unsigned i = 0; i < firstInput->nb_streams; ++i)
            if (IsCopiedStream(firstInput, firstInput->streams[i]->codecpar))
                m_inputStreams.push_back(int(i));
        m_lastDts.assign(m_inputStreams.size(), INT64_MIN);
    }
    ~LibavOutput()
    {
        if (m_pFile)
            std::fclose(m_pFile);
    }

    // Output stream of an input stream (inputs of a merge share the layout), or -1.
    int OutIndex(int nInputStream) const
    {
        const auto it = std::find(m_inputStreams.begin(), m_inputStreams.end(), nInputStream);
        return it == m_inputStreams.end() ? -1 : int(it - m_inputStreams.begin());
    }

    int Start(AVFormatContext* in, int64_t nAbsStartMs)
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
            if (os->codecpar->codec_type == AVMEDIA_TYPE_DATA)
                DeclareG711(os->codecpar);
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

    bool Started() const { return m_out || m_ps; }
    int StreamCount() const { return int(m_inputStreams.size()); }
    bool WritesOwnStream() const { return m_ps != nullptr; }

    // pkt in the input stream's time base with times already on the job's timeline.
    int Write(AVPacket* pkt, const AVStream* is, int nOut)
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
        if (r < 0) {
            mediakit::LogAvFailure("clipwright::LibavOutput::Write()", "av_interleaved_write_frame", m_path, r);
            return CLIPWRIGHT_E_WRITE;
        }
        return CLIPWRIGHT_OK;
    }

    int Finish()
    {
        if (m_ps) {
            const bool ok = m_ps->Finish() && !m_bPsFailed && std::fflush(m_pFile) == 0;
            const bool closed = std::fclose(m_pFile) == 0;
            m_pFile = nullptr;
            return ok && closed ? CLIPWRIGHT_OK : CLIPWRIGHT_E_WRITE;
        }
        int r = av_write_trailer(m_out.get());
        if (r < 0) {
            mediakit::LogAvFailure("clipwright::LibavOutput::Finish()", "av_write_trailer", m_path, r);
            return CLIPWRIGHT_E_WRITE;
        }
        if ((r = avio_closep(&m_out->pb)) < 0) {
            mediakit::LogAvFailure("clipwright::LibavOutput::Finish()", "avio_closep", m_path, r);
            return CLIPWRIGHT_E_WRITE;
        }
        m_out.reset();
        if (MuxerFor(m_first.shape.container) == "mpegts")
            return FinishTs();
        return CLIPWRIGHT_OK;
    }

private:
    // The transport stream muxer writes a data stream without time stamps, so G.711 read as private
    // data is written as the sound it is. Its stream type stays private data either way; the media
    // header, when there is one, tells which law.
    void DeclareG711(AVCodecParameters* par) const
    {
        const STMEDIAHEADER& h = m_first.mediaHeader;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = h.wAudioCodec == MK_ACODEC_G711U ? AV_CODEC_ID_PCM_MULAW : AV_CODEC_ID_PCM_ALAW;
        par->sample_rate = h.dwSampleRate ? int(h.dwSampleRate) : 8000;
        av_channel_layout_uninit(&par->ch_layout);
        av_channel_layout_default(&par->ch_layout, h.byAudioChannels ? h.byAudioChannels : 1);
        par->bits_per_coded_sample = 8;
    }

    int StartPs(AVFormatContext* in)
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

    int WritePs(AVPacket* pkt, const AVStream* is, int nOut)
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

    bool WriteHeader(FILE* f) const
    {
        uint8_t h[MK_MEDIAHEADER_SIZE];
        mediakit::WriteMediaHeader(m_first.mediaHeader, h);
        return std::fwrite(h, 1, sizeof(h), f) == sizeof(h);
    }

    // The transport stream muxer knows nothing of the system's descriptors: they are put into its
    // program map sections afterwards, with the clip's own start, and the media header before it.
    int FinishTs()
    {
        if (!m_first.zq.hasZq && !m_first.nSkip)
            return CLIPWRIGHT_OK;
        std::error_code ec;
        const uintmax_t size = fs::file_size(m_path, ec);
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

    const InputInfo& m_first;
    std::string m_path;
    std::vector<int> m_inputStreams; // input stream index of each output stream
    std::vector<int64_t> m_lastDts;  // per output stream, in the input time base
    mediakit::AvOutputPtr m_out;
    int64_t m_nAbsStartMs = 0;
    FILE* m_pFile = nullptr;
    std::unique_ptr<mediakit::CPsMuxer> m_ps;
    int m_nPsVideo = -1, m_nPsAudio = -1;
    bool m_bPsFailed = false;
};

int64_t PacketTime(const AVPacket* p)
{
    return p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
}

int64_t PresentationTime(const AVPacket* p)
{
    return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
}

// The presentation time of the picture whose order count is nPoc, from a picture of the same coded
// sequence shown at nAnchorPts with count nAnchorPoc; counts step by nPocStep a frame.
int64_t PtsOfOrder(int64_t nAnchorPts, int nAnchorPoc, int nPoc, int nPocStep, int64_t nFrameTicks)
{
    return nAnchorPts + (int64_t(nPoc) - nAnchorPoc) * nFrameTicks / std::max(nPocStep, 1);
}

// Time stamps of the pictures of one input where its container left them out. Raw streams carry
// none: their frames follow each other at the frame rate. Program and transport streams stamp only the
// pictures that start a packet of the stream, and some writers leave them off whole frames, key frames
// among them: such a frame is decoded a frame after the one before, and a key frame is shown as long
// after it is decoded as the key frames before it were (the reorder delay). Without reordering a
// picture is shown when it is decoded. With reordering, the order a picture is shown in is its picture
// order count, which the slice headers carry (PesFrameReader has it from the parser): a picture is
// shown as many frames after a stamped picture of the same coded sequence as the counts differ by
// steps (two a frame in most H.264, one in H.265; learnt from the stamped pictures). A picture whose
// time cannot be told keeps its presentation time unknown, as in the source; one read before any
// stamp of a packet stream keeps both unknown and is not copied.
class PictureStamps {
public:
    static constexpr int kNoOrder = PesFrameReader::kNoOrder;

    PictureStamps(const AVStream* st, const std::string& container)
    {
        const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        m_nFrameTicks = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), st->time_base) : 0;
        m_bReorders = st->codecpar->video_delay > 0;
        m_nKeyDelay = st->codecpar->video_delay * m_nFrameTicks;
        m_nPocStep = st->codecpar->codec_id == AV_CODEC_ID_HEVC ? 1 : 2;
        m_bPes = IsPacketStream(container);
    }

    // After a seek the frames before are no guide.
    void Restart()
    {
        m_nLastDts = AV_NOPTS_VALUE;
        m_nUnstamped = 0;
        m_nAnchorPts = AV_NOPTS_VALUE;
    }

    // poc: the picture's order count, or kNoOrder.
    void Fill(AVPacket* pkt, int poc)
    {
        const bool key = pkt->flags & AV_PKT_FLAG_KEY;
        if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && key)
            m_nKeyDelay = pkt->pts - pkt->dts;
        bool raw = false;
        if (pkt->dts == AV_NOPTS_VALUE && pkt->pts == AV_NOPTS_VALUE) {
            if (m_nFrameTicks <= 0 || (m_bPes && m_nLastDts == AV_NOPTS_VALUE))
                return;
            raw = !m_bPes && (m_nLastDts == AV_NOPTS_VALUE || m_nUnstamped > 0);
            pkt->dts = raw ? m_nUnstamped++ * m_nFrameTicks : m_nLastDts + m_nFrameTicks;
        } else if (pkt->dts == AV_NOPTS_VALUE) {
            pkt->dts = m_bReorders && m_nLastDts != AV_NOPTS_VALUE ? m_nLastDts + m_nFrameTicks : pkt->pts;
        }
        const bool stamped = pkt->pts != AV_NOPTS_VALUE;
        if (stamped && poc != kNoOrder && !key)
            LearnPocStep(pkt->pts, poc);
        if (pkt->pts == AV_NOPTS_VALUE) {
            if (raw || !m_bReorders)
                pkt->pts = pkt->dts; // no reordering: presented when decoded
            else if (key)
                pkt->pts = pkt->dts + m_nKeyDelay;
            else if (poc != kNoOrder && m_nAnchorPts != AV_NOPTS_VALUE)
                pkt->pts = PtsOfOrder(m_nAnchorPts, m_nAnchorPoc, poc, m_nPocStep, m_nFrameTicks);
        }
        // A key picture starts a coded sequence, whose counts may start afresh.
        if (poc != kNoOrder && (stamped || key)) {
            m_nAnchorPts = pkt->pts;
            m_nAnchorPoc = poc;
        }
        if (pkt->duration <= 0)
            pkt->duration = m_nFrameTicks;
        m_nLastDts = pkt->dts;
    }

private:
    // Two stamped pictures of one coded sequence tell how far apart one frame's counts are.
    void LearnPocStep(int64_t pts, int poc)
    {
        if (m_nAnchorPts == AV_NOPTS_VALUE || (pts - m_nAnchorPts) % m_nFrameTicks != 0)
            return;
        const int64_t frames = (pts - m_nAnchorPts) / m_nFrameTicks;
        const int64_t counts = int64_t(poc) - m_nAnchorPoc;
        if (frames != 0 && counts % frames == 0 && counts / frames > 0)
            m_nPocStep = int(counts / frames);
    }

    int64_t m_nFrameTicks = 0;
    bool m_bReorders = false;
    bool m_bPes = false; // a program or transport stream: its stamps come with the packets pictures start in
    int64_t m_nKeyDelay = 0;
    int64_t m_nLastDts = AV_NOPTS_VALUE;
    int64_t m_nUnstamped = 0; // frames counted in a stream without any time stamp
    int m_nPocStep = 2;
    int64_t m_nAnchorPts = AV_NOPTS_VALUE; // the last picture with a presentation time and an order
    int m_nAnchorPoc = 0;
};

// The length of a packet on the timeline (microseconds); 0 when nothing tells it.
int64_t PacketDurationUs(const AVPacket* p, const AVStream* st, const InputInfo& info)
{
    const AVRational us{1, AV_TIME_BASE};
    if (p->duration > 0)
        return av_rescale_q(p->duration, st->time_base, us);
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0) {
        const int n = av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(par), p->size);
        if (n > 0)
            return av_rescale(n, AV_TIME_BASE, par->sample_rate);
    }
    // G.711 in a transport stream: one byte per sample and channel, as the media header describes it.
    const STMEDIAHEADER& h = info.mediaHeader;
    if (par->codec_type == AVMEDIA_TYPE_DATA && (h.wAudioCodec == MK_ACODEC_G711A || h.wAudioCodec == MK_ACODEC_G711U)
        && h.dwSampleRate > 0)
        return av_rescale(p->size, AV_TIME_BASE, int64_t(h.dwSampleRate) * std::max<int>(1, h.byAudioChannels));
    return 0;
}

// What the segments of one job share: the output, and where each output stream's last packet ends on
// the job's timeline (us), which the next input's part follows on from.
struct JobTimeline {
    std::unique_ptr<LibavOutput> out;
    std::vector<int64_t> clockEndUs; // per output stream
    int64_t nFirstOutUs = INT64_MAX;
};

// Copies one segment of one input onto the job's timeline: finds its key frame (SegmentGate), holds
// the packets from there until the begin is passed, and moves each stream onto the timeline so that
// it follows on from the input before.
class SegmentCopier {
public:
    SegmentCopier(const Segment& seg, const InputInfo& info, size_t nSegment, JobTimeline& job, RunState& state,
                  Progress& progress, OutputTimes* times)
        : m_seg(seg), m_info(info), m_nSegment(nSegment), m_job(job), m_state(state), m_progress(progress),
          m_times(times)
    {}

    // in was opened (and probed) on the segment's file; ahead is its first packet when the probe read
    // it already. Returns a CLIPWRIGHT_* code.
    int Run(mediakit::AvInputPtr in, mediakit::AvPacketPtr ahead, const std::string& path)
    {
        m_in = std::move(in);
        m_ahead = std::move(ahead);
        if (!m_job.out) {
            m_job.out = std::make_unique<LibavOutput>(m_info, m_in.get(), path);
            m_job.clockEndUs.assign(size_t(m_job.out->StreamCount()), INT64_MIN);
        }
        m_nRef = av_find_best_stream(m_in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_nRef < 0)
            m_nRef = av_find_best_stream(m_in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (m_nRef < 0 || m_job.out->OutIndex(m_nRef) < 0)
            return CLIPWRIGHT_E_OPEN;
        const AVStream* ref = m_in->streams[m_nRef];
        m_nStartUs = m_in->start_time != AV_NOPTS_VALUE ? m_in->start_time : 0;
        // The recording's time is its first picture's; its sound may start before it.
        m_nRefStartUs =
            ref->start_time != AV_NOPTS_VALUE ? av_rescale_q(ref->start_time, ref->time_base, kUs) : m_nStartUs;
        m_nBeginUs = m_nRefStartUs + m_seg.nBeginMs * 1000;
        const int64_t nEndUs = m_seg.nEndMs < 0 ? INT64_MAX : m_nRefStartUs + m_seg.nEndMs * 1000;
        m_stamps = std::make_unique<PictureStamps>(ref, m_info.shape.container);
        const size_t n = m_job.clockEndUs.size();
        m_shiftUs.assign(n, INT64_MIN);
        m_lastUs.assign(n, INT64_MIN);
        m_stepUs.assign(n, 0);
        m_nSeekUs = m_nStartUs;
        if (PesFrameReader::Wanted(m_in.get(), m_nRef, m_info.shape.container)) {
            m_frames = std::make_unique<PesFrameReader>(m_in.get(), m_nRef);
            if (m_seg.nBeginMs == 0) {
                // What the look read was cut by libavformat: read again from the start.
                m_ahead.reset();
                av_seek_frame(m_in.get(), -1, m_in->skip_initial_bytes, AVSEEK_FLAG_BYTE);
            }
        }
        if (m_seg.nBeginMs > 0)
            SeekBefore(0);

        // Once the pictures have passed the end, the other streams are read on for a while.
        SegmentGate gate(m_nBeginUs, nEndUs, 2 * AV_TIME_BASE);
        mediakit::AvPacketPtr pkt = mediakit::makePacket();
        int64_t nMarginUs = 0;
        int r = 0;
        for (;;) {
            if (m_state.bStop)
                return CLIPWRIGHT_E_STOPPED;
            r = Read(pkt.get());
            if (r == AVERROR_EOF)
                break;
            if (r < 0) {
                if (m_state.bStop)
                    return CLIPWRIGHT_E_STOPPED;
                if (r == AVERROR(EAGAIN))
                    continue;
                mediakit::LogAvFailure("clipwright::RunJob()", "av_read_frame", m_seg.path, r);
                break; // a damaged tail ends the input; what was read is kept
            }
            const int si = pkt->stream_index;
            if (si == m_nRef)
                m_stamps->Fill(pkt.get(), m_frames ? m_frames->LastPictureOrder() : PictureStamps::kNoOrder);
            if (m_job.out->OutIndex(si) < 0 || PacketTime(pkt.get()) == AV_NOPTS_VALUE) {
                av_packet_unref(pkt.get());
                continue;
            }
            const AVStream* is = m_in->streams[si];
            GatePacket gp;
            gp.bRef = si == m_nRef;
            gp.bKey = si == m_nRef && (pkt->flags & AV_PKT_FLAG_KEY);
            gp.bShownAtKnown = pkt->pts != AV_NOPTS_VALUE;
            gp.nDecodeUs = av_rescale_q(PacketTime(pkt.get()), is->time_base, kUs);
            gp.nShowUs = av_rescale_q(PresentationTime(pkt.get()), is->time_base, kUs);
            const GateDecision d = gate.Next(gp, m_nSeekUs > m_nStartUs);
            if (d.bFlush && d.step != GateStep::StartGroup && (r = Flush()) != CLIPWRIGHT_OK)
                return r;
            if (d.step == GateStep::End)
                break;
            if (d.step == GateStep::SeekEarlier) {
                av_packet_unref(pkt.get());
                m_pending.clear();
                nMarginUs = std::max<int64_t>(2 * AV_TIME_BASE, nMarginUs * 2);
                SeekBefore(nMarginUs);
                continue;
            }
            if (d.step == GateStep::StartGroup) {
                StartGroup(pkt.get(), gp.nShowUs);
                av_packet_unref(pkt.get());
                if (d.bFlush && (r = Flush()) != CLIPWRIGHT_OK)
                    return r;
                continue;
            }
            if (d.step == GateStep::Hold)
                m_pending.push_back(mediakit::AvPacketPtr(av_packet_clone(pkt.get())));
            if (d.step != GateStep::Copy) {
                av_packet_unref(pkt.get());
                continue;
            }
            if (si == m_nRef)
                m_progress.Set(m_nSegment, (gp.nDecodeUs - m_nBeginUs) / 1000);
            r = Emit(pkt.get());
            av_packet_unref(pkt.get());
            if (r != CLIPWRIGHT_OK)
                return r;
        }
        if (m_state.bStop)
            return CLIPWRIGHT_E_STOPPED;
        if (!gate.Copying()) {
            if (!gate.HoldsKey())
                return CLIPWRIGHT_E_RANGE; // nothing of this input fell into its range
            if ((r = Flush()) != CLIPWRIGHT_OK)
                return r;
        }
        return CLIPWRIGHT_OK;
    }

private:
    static constexpr AVRational kUs{1, AV_TIME_BASE};

    int Read(AVPacket* pkt)
    {
        if (m_frames)
            return m_frames->Read(pkt);
        if (!m_ahead)
            return av_read_frame(m_in.get(), pkt);
        av_packet_move_ref(pkt, m_ahead.get());
        m_ahead.reset();
        return 0;
    }

    // Containers without an index (TS, PS) may land past the key frame the begin needs: the seek
    // then goes back further, twice as far each time, down to the start.
    void SeekBefore(int64_t nMarginUs)
    {
        m_nSeekUs = std::max(m_nStartUs, m_nBeginUs - nMarginUs);
        m_stamps->Restart();
        m_ahead.reset();
        if (av_seek_frame(m_in.get(), -1, m_nSeekUs, AVSEEK_FLAG_BACKWARD) < 0) {
            // Raw streams cannot seek by time: read from the start instead.
            av_seek_frame(m_in.get(), -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
            m_nSeekUs = m_nStartUs;
        }
        if (m_frames)
            m_frames->Restart();
    }

    // The held group starts afresh with the key frame in pkt. Sound stored before it may still be
    // meant for its time: that is kept, and the flush sorts out what plays before the picture.
    void StartGroup(const AVPacket* pkt, int64_t nShowUs)
    {
        std::vector<mediakit::AvPacketPtr> sound;
        for (auto& p : m_pending)
            if (p->stream_index != m_nRef
                && av_rescale_q(PresentationTime(p.get()), m_in->streams[p->stream_index]->time_base, kUs) >= nShowUs)
                sound.push_back(std::move(p));
        m_pending.clear();
        m_pending.push_back(mediakit::AvPacketPtr(av_packet_clone(pkt)));
        for (auto& p : sound)
            m_pending.push_back(std::move(p));
    }

    // Writes the held group, which starts with its key frame, and fixes where this input goes on the
    // job's timeline.
    int Flush()
    {
        LibavOutput& out = *m_job.out;
        const AVPacket* key = m_pending.front().get();
        const AVStream* ks = m_in->streams[key->stream_index];
        const int64_t keyPtsUs = av_rescale_q(PresentationTime(key), ks->time_base, kUs);
        const int64_t keyDtsUs = av_rescale_q(PacketTime(key), ks->time_base, kUs);
        if (!out.Started()) {
            // The recording's clock counts presentation time: the key frame is shown at its pts.
            m_times->nAbsStartMs = m_info.nAbsStartMs + (keyPtsUs - m_nRefStartUs) / 1000;
            m_times->bKnown = true;
            const int rs = out.Start(m_in.get(), m_times->nAbsStartMs);
            if (rs != CLIPWRIGHT_OK)
                return rs;
        }
        // The key frame follows the last picture of the input before by one frame. The first
        // input's is shown at 0, its decode times before it (libavformat's muxers take those); our
        // program stream muxer writes no negative time, so there it is shown after its reorder delay.
        const int64_t refEndUs = m_job.clockEndUs[size_t(out.OutIndex(m_nRef))];
        const int64_t firstUs = out.WritesOwnStream() ? std::max<int64_t>(0, keyPtsUs - keyDtsUs) : 0;
        const int64_t targetUs = refEndUs != INT64_MIN ? refEndUs : firstUs;
        m_nSegShiftUs = targetUs - keyPtsUs;
        m_nKeyPtsUs = keyPtsUs;
        for (auto& p : m_pending) {
            const int rw = Emit(p.get());
            if (rw != CLIPWRIGHT_OK)
                return rw;
        }
        m_pending.clear();
        return CLIPWRIGHT_OK;
    }

    // Moves pkt onto the job's timeline and writes it.
    int Emit(AVPacket* pkt)
    {
        const AVStream* is = m_in->streams[pkt->stream_index];
        const int nOut = m_job.out->OutIndex(pkt->stream_index);
        if (nOut < 0)
            return CLIPWRIGHT_OK;
        const size_t o = size_t(nOut);
        const int64_t tUs = av_rescale_q(PresentationTime(pkt), is->time_base, kUs);
        if (m_lastUs[o] != INT64_MIN && tUs > m_lastUs[o])
            m_stepUs[o] = tUs - m_lastUs[o];
        m_lastUs[o] = tUs;
        int64_t durUs = PacketDurationUs(pkt, is, m_info);
        if (durUs <= 0)
            durUs = m_stepUs[o];
        // The part starts with its first picture; sound before it has no picture to go with
        // (some of it may be stored after the picture).
        if (pkt->stream_index != m_nRef && tUs < m_nKeyPtsUs)
            return CLIPWRIGHT_OK;
        if (m_shiftUs[o] == INT64_MIN) {
            int64_t shift = m_nSegShiftUs;
            const int64_t endUs = m_job.clockEndUs[o];
            if (pkt->stream_index != m_nRef && endUs != INT64_MIN) {
                // The sound of the next input follows on from the sound before it: what the two
                // would share is left out and a slip shorter than a packet closed, so a joint
                // steps by one packet and the pictures stay in step to within one.
                const int64_t at = tUs + shift;
                if (at < endUs - durUs / 2)
                    return CLIPWRIGHT_OK;
                if (at <= endUs + durUs)
                    shift += endUs - at;
            }
            m_shiftUs[o] = shift;
        }
        const int64_t shiftTb = av_rescale_q(m_shiftUs[o], kUs, is->time_base);
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts += shiftTb;
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts += shiftTb;
        const int64_t outUs = tUs + m_shiftUs[o];
        m_job.nFirstOutUs = std::min(m_job.nFirstOutUs, outUs);
        m_job.clockEndUs[o] = std::max(m_job.clockEndUs[o], outUs + durUs);
        return m_job.out->Write(pkt, is, nOut);
    }

    const Segment& m_seg;
    const InputInfo& m_info;
    const size_t m_nSegment;
    JobTimeline& m_job;
    RunState& m_state;
    Progress& m_progress;
    OutputTimes* m_times;

    mediakit::AvInputPtr m_in;
    mediakit::AvPacketPtr m_ahead; // the first packet the look read ahead; dropped by a seek
    int m_nRef = -1;               // the stream that sets the time
    int64_t m_nStartUs = 0, m_nRefStartUs = 0, m_nBeginUs = 0;
    int64_t m_nSeekUs = 0; // where reading started
    std::unique_ptr<PictureStamps> m_stamps;
    // Program and transport streams of H.264 and H.265: their frames cut here, so that each picture
    // has the stamps of the packet it starts in (null: libavformat's frames).
    std::unique_ptr<PesFrameReader> m_frames;
    // Packets from the last key frame at or before the begin, held until the begin is passed.
    std::vector<mediakit::AvPacketPtr> m_pending;
    // How far this input moves onto the job's timeline (us): the pictures by one amount; each
    // other stream by that, closed up to where it ended before (set with its first packet).
    int64_t m_nSegShiftUs = 0, m_nKeyPtsUs = 0;
    std::vector<int64_t> m_shiftUs, m_lastUs, m_stepUs; // per output stream
};

// looks[s] may hold segment s's input opened already (see LooksAt).
int RunLibavJob(const std::vector<Segment>& segments, const std::vector<InputInfo>& infos,
                const std::vector<std::shared_ptr<InputLook>>& looks, const std::string& path, RunState& state,
                Progress& progress, OutputTimes* times)
{
    JobTimeline job;
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment& seg = segments[s];
        const InputInfo& info = infos[s];
        const AVIOInterruptCB interrupt{Interrupt, &state};
        mediakit::AvInputPtr in;
        mediakit::AvPacketPtr ahead;
        int r = 0;
        if (looks[s] && looks[s]->HoldsCurrentInput(seg.path)) {
            in = std::move(looks[s]->in);
            ahead = std::move(looks[s]->ahead);
            in->interrupt_callback = interrupt;
        } else {
            AVFormatContext* pOpened = nullptr;
            r = mediakit::OpenRecordingInput(&pOpened, seg.path, info.nSkip, &interrupt);
            in.reset(pOpened);
        }
        if (state.bStop)
            return CLIPWRIGHT_E_STOPPED;
        if (r < 0) {
            mediakit::LogAvFailure("clipwright::RunJob()", "OpenRecordingInput", seg.path, r);
            return CLIPWRIGHT_E_OPEN;
        }
        SegmentCopier copier(seg, info, s, job, state, progress, times);
        if ((r = copier.Run(std::move(in), std::move(ahead), path)) != CLIPWRIGHT_OK)
            return r;
    }
    if (!job.out || !job.out->Started())
        return CLIPWRIGHT_E_RANGE;
    const int r = job.out->Finish();
    int64_t nEndUs = INT64_MIN;
    for (int64_t e : job.clockEndUs)
        nEndUs = std::max(nEndUs, e);
    times->nDurationMs = nEndUs > job.nFirstOutUs ? (nEndUs - job.nFirstOutUs) / 1000 : 0;
    return r;
}

// ---- the own container ----------------------------------------------------------------------

int RunOwnJob(const std::vector<Segment>& segments, const std::vector<InputInfo>& infos, const std::string& path,
              RunState& state, Progress& progress, OutputTimes* times)
{
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!out)
        return CLIPWRIGHT_E_OUTPUT;
    auto put = [&](const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, out.get()) == n; };
    uint32_t nSequence = 0, nVideo = 0, nAudio = 0;
    int64_t nNextRel = 0;
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment& seg = segments[s];
        mediakit::COwnReader r;
        if (!r.Open(seg.path))
            return CLIPWRIGHT_E_OPEN;
        const std::vector<mediakit::OwnIndexEntry> index = r.BuildIndex();
        const mediakit::OwnIndexEntry* first = nullptr;
        for (const auto& e : index)
            if (e.hasMedia && (!first || e.relTimeMs < first->relTimeMs))
                first = &e;
        if (!first)
            return CLIPWRIGHT_E_OPEN;
        const int64_t nBeginRel = int64_t(first->relTimeMs) + seg.nBeginMs;
        const int64_t nEndRel = seg.nEndMs < 0 ? INT64_MAX : int64_t(first->relTimeMs) + seg.nEndMs;
        const mediakit::OwnIndexEntry* start = nullptr;
        for (const auto& e : index) {
            if (!(e.hasMedia && e.keyFrame && e.groupType == mediakit::OWN_GROUP_VIDEO))
                continue;
            if (int64_t(e.relTimeMs) <= nBeginRel || !start)
                start = &e;
            if (int64_t(e.relTimeMs) > nBeginRel)
                break;
        }
        if (!start || int64_t(start->relTimeMs) >= nEndRel)
            return CLIPWRIGHT_E_RANGE;
        if (!r.SeekTo(start->offset))
            return CLIPWRIGHT_E_OPEN;
        const int64_t nOrigin = start->relTimeMs;
        if (s == 0) {
            times->nAbsStartMs =
                start->absTimeMs ? start->absTimeMs : infos[0].nAbsStartMs + (nOrigin - int64_t(first->relTimeMs));
            times->bKnown = true;
            if (r.HasMediaHeader()) {
                uint8_t h[MK_MEDIAHEADER_SIZE];
                mediakit::WriteMediaHeader(r.MediaHeader(), h);
                if (!put(h, sizeof(h)))
                    return CLIPWRIGHT_E_WRITE;
            }
            if (r.HasFileHeader()) {
                mediakit::OwnFileHeader header = r.FileHeader();
                header.hasStartTime = header.hasStartTime || start->absTimeMs != 0;
                header.startTimeMs = times->nAbsStartMs;
                uint8_t h[mediakit::OWN_FILE_HEADER_SIZE];
                mediakit::WriteOwnFileHeader(header, h);
                if (!put(h, sizeof(h)))
                    return CLIPWRIGHT_E_WRITE;
            }
        }
        int64_t nSegEnd = nNextRel;
        mediakit::OwnGroup g;
        while (r.ReadGroup(&g, true) == mediakit::COwnReader::Result::Group) {
            if (state.bStop)
                return CLIPWRIGHT_E_STOPPED;
            const int64_t rel = g.relTimeMs;
            if (rel >= nEndRel && (g.groupType == mediakit::OWN_GROUP_VIDEO || !g.MediaBlock()))
                break;
            if (rel < nOrigin || rel >= nEndRel)
                continue;
            const int64_t newRel = rel - nOrigin + nNextRel;
            if (newRel > UINT32_MAX)
                return CLIPWRIGHT_E_RANGE;
            g.relTimeMs = uint32_t(newRel);
            g.sequence = nSequence++;
            // A later input of a merge continues the first one's clock.
            if (s > 0 && g.absTimeMs)
                g.absTimeMs = times->nAbsStartMs + newRel;
            const mediakit::OwnBlock* media = g.MediaBlock();
            if (media && g.groupType == mediakit::OWN_GROUP_VIDEO)
                g.frameNumber = nVideo++;
            else if (media)
                g.frameNumber = nAudio++;
            else
                g.frameNumber = nVideo ? nVideo - 1 : 0;
            const std::vector<uint8_t> bytes = mediakit::SerializeOwnGroup(g);
            if (!put(bytes.data(), bytes.size()))
                return CLIPWRIGHT_E_WRITE;
            const int64_t frameMs = g.frameRate ? 1000 / g.frameRate : 0;
            if (media && g.groupType == mediakit::OWN_GROUP_VIDEO)
                nSegEnd = std::max(nSegEnd, newRel + frameMs);
            else
                nSegEnd = std::max(nSegEnd, newRel);
            progress.Set(s, rel - nBeginRel);
        }
        if (state.bStop)
            return CLIPWRIGHT_E_STOPPED;
        nNextRel = nSegEnd;
    }
    times->nDurationMs = nNextRel;
    if (std::fflush(out.get()) != 0)
        return CLIPWRIGHT_E_WRITE;
    return std::fclose(out.release()) == 0 ? CLIPWRIGHT_OK : CLIPWRIGHT_E_WRITE;
}

// One look per input, taken before the inputs are checked so that the check finds each file known
// and the copy has its opened context: the look that listing the file took while the file is
// unchanged, else a new one, which keeps its context while fewer than kMaxKeptInputs are kept.
// Null where the file cannot be looked at; the check says why.
std::vector<std::shared_ptr<InputLook>> LooksAt(const std::vector<Segment>& segments)
{
    std::vector<std::shared_ptr<InputLook>> looks(segments.size());
    size_t nKept = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& seg = segments[i];
        if (seg.path.empty())
            continue;
        if (seg.pLook && seg.pLook->HoldsCurrentInput(seg.path) && nKept < kMaxKeptInputs)
            looks[i] = seg.pLook;
        else
            looks[i] = LookAtInput(seg.path, nKept < kMaxKeptInputs);
        nKept += looks[i] && looks[i]->in ? 1 : 0;
    }
    return looks;
}

// ---- the destination --------------------------------------------------------------------------

// Beside the destination, so the final rename stays on one file system.
std::string TemporaryPath(const std::string& dst)
{
    static std::atomic<unsigned> s_nCounter{0};
    const fs::path p(dst);
    const std::string name = "." + p.filename().string() + ".cw" + std::to_string(::getpid()) + "-"
        + std::to_string(s_nCounter.fetch_add(1)) + ".part";
    return (p.parent_path().empty() ? fs::path(name) : p.parent_path() / name).string();
}

} // namespace

int RunJob(const std::vector<Segment>& segments, const std::string& dst, RunState& state)
{
    state.nPercent = 0;
    if (segments.empty())
        return CLIPWRIGHT_E_EMPTY;
    if (dst.empty())
        return CLIPWRIGHT_E_PARAM;
    std::error_code ec;
    if (fs::is_directory(dst, ec))
        return CLIPWRIGHT_E_OUTPUT;
    const fs::path parent = fs::path(dst).parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec))
        return CLIPWRIGHT_E_OUTPUT;
    std::vector<std::shared_ptr<InputLook>> looks = LooksAt(segments);
    std::vector<InputInfo> infos(segments.size());
    std::vector<int64_t> weights;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& seg = segments[i];
        if (seg.path.empty() || seg.nBeginMs < 0)
            return CLIPWRIGHT_E_PARAM;
        if (mediakit::IsSameFile(seg.path, dst))
            return CLIPWRIGHT_E_SAME_FILE;
        if (!InspectInput(seg.path, &infos[i]))
            return CLIPWRIGHT_E_OPEN;
        if (infos[i].bSampleEncrypted)
            return CLIPWRIGHT_E_ENCRYPTED;
        if (!(infos[i].shape == infos[0].shape))
            return CLIPWRIGHT_E_MISMATCH;
        if (seg.nEndMs >= 0 && seg.nEndMs <= seg.nBeginMs)
            return CLIPWRIGHT_E_RANGE;
        const int64_t length = infos[i].shape.nDurationMs;
        if (length > 0 && seg.nBeginMs >= length)
            return CLIPWRIGHT_E_RANGE;
        const int64_t end = seg.nEndMs < 0 ? length : std::min<int64_t>(seg.nEndMs, std::max<int64_t>(length, 1));
        weights.push_back(seg.nWeightMs > 0 ? seg.nWeightMs : std::max<int64_t>(end - seg.nBeginMs, 1));
        if (state.bStop)
            return CLIPWRIGHT_E_STOPPED;
    }
    Progress progress(state, weights);
    const std::string tmp = TemporaryPath(dst);
    OutputTimes times;
    int r = infos[0].shape.storage == Storage::Own ? RunOwnJob(segments, infos, tmp, state, progress, &times)
                                                   : RunLibavJob(segments, infos, looks, tmp, state, progress, &times);
    if (r == CLIPWRIGHT_OK && state.bStop)
        r = CLIPWRIGHT_E_STOPPED;
    if (r == CLIPWRIGHT_OK && std::rename(tmp.c_str(), dst.c_str()) != 0)
        r = CLIPWRIGHT_E_OUTPUT;
    if (r != CLIPWRIGHT_OK) {
        std::remove(tmp.c_str());
        return r;
    }
    // The file time is the last resort for the absolute time of containers that have no other
    // place for it (raw streams); it says when the recording ended.
    if (times.bKnown) {
        const int64_t endMs = times.nAbsStartMs + times.nDurationMs;
        struct timespec ts[2];
        ts[0].tv_sec = ts[1].tv_sec = time_t(endMs / 1000);
        ts[0].tv_nsec = ts[1].tv_nsec = long(endMs % 1000) * 1000000L;
        ::utimensat(AT_FDCWD, dst.c_str(), ts, 0);
    }
    state.nPercent = 100;
    return CLIPWRIGHT_OK;
}

} // namespace clipwright
