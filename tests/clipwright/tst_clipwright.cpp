// Clipwright read back: every container we write gets its range, its frames, its absolute time and
// time stamps that never go back; what may not be written is not written.
#include "Clipwright.h"
#include "CwInput.h"
#include "CwJob.h"
#include "CwLibavOutput.h"
#include "CwPictureStamps.h"
#include "CwSegmentGate.h"

#include "LibavPtr.h"
#include "MediaHeader.h"
#include "OwnContainer.h"
#include "PictureOrder.h"
#include "ProgramStreamInput.h"
#include "RecordingReadBack.h"
#include "RecordingTime.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
}

namespace {

const int kFps = 25;
const int kFrameMs = 1000 / kFps;
const int kGopFrames = 25;              // a key frame every second
const int kFrames = 200;                // 8 s
const int64_t kStartMs = 1772359200000; // 2026-03-01 10:00:00 UTC

using readback::VideoTrack;

VideoTrack ReadVideo(const QString& path)
{
    return readback::ReadVideo(path, kFrameMs);
}

// Pictures and sound of a recording as the playback library reads it (our program streams' own
// stream types recognised): presentation times in microseconds, in presentation order.
struct Track {
    std::vector<int64_t> timesUs;
    int64_t nStepUs = 0; // the commonest step between neighbours: a frame, or a packet of sound
    // Where the packet that ends last ends: its time and its length (the usual step where nothing
    // tells it; a muxer may give the last packet of sound a length of its own).
    int64_t nEndUs = INT64_MIN;
    QString codec;
};
struct Tracks {
    bool bOpened = false;
    Track video, sound;
};

int64_t CommonestStep(const std::vector<int64_t>& times)
{
    std::map<int64_t, int> n;
    for (size_t i = 1; i < times.size(); ++i)
        ++n[times[i] - times[i - 1]];
    int64_t step = 0;
    int best = 0;
    for (const auto& [d, c] : n)
        if (c > best)
            best = c, step = d;
    return step;
}

Tracks ReadTracks(const QString& path)
{
    Tracks t;
    const std::string p = QFile::encodeName(path).toStdString();
    const std::vector<uint8_t> head = mediakit::ReadFileHead(p, 64);
    const size_t skip = mediakit::HasMediaHeaderMagic(head.data(), head.size()) ? MK_MEDIAHEADER_SIZE : 0;
    AVFormatContext* pOpened = nullptr;
    if (mediakit::OpenRecordingInput(&pOpened, p, skip) < 0)
        return t;
    mediakit::AvInputPtr in(pOpened);
    const int v = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int a = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
    for (unsigned i = 0; a < 0 && i < in->nb_streams; ++i)
        if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_DATA)
            a = int(i); // G.711 in a transport stream
    if (v < 0)
        return t;
    t.bOpened = true;
    t.video.codec = avcodec_get_name(in->streams[v]->codecpar->codec_id);
    if (a >= 0)
        t.sound.codec = avcodec_get_name(in->streams[a]->codecpar->codec_id);
    mediakit::AvPacketPtr pkt = mediakit::makePacket();
    std::vector<int64_t> lengthsUs[2]; // of the packets of video and sound, in the order of timesUs
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        Track* track = pkt->stream_index == v ? &t.video : pkt->stream_index == a ? &t.sound : nullptr;
        const AVStream* st = in->streams[pkt->stream_index];
        if (track && ts != AV_NOPTS_VALUE) {
            track->timesUs.push_back(av_rescale_q(ts, st->time_base, {1, 1000000}));
            int64_t lengthUs = pkt->duration > 0 ? av_rescale_q(pkt->duration, st->time_base, {1, 1000000}) : 0;
            const int n = track == &t.sound && st->codecpar->sample_rate > 0
                ? av_get_audio_frame_duration2(st->codecpar, pkt->size)
                : 0;
            if (lengthUs == 0 && n > 0)
                lengthUs = av_rescale(n, 1000000, st->codecpar->sample_rate);
            lengthsUs[track == &t.sound].push_back(lengthUs);
        }
        av_packet_unref(pkt.get());
    }
    for (Track* track : {&t.video, &t.sound}) {
        const std::vector<int64_t>& lengths = lengthsUs[track == &t.sound];
        bool bUntold = false;
        for (size_t i = 0; i < track->timesUs.size(); ++i) {
            track->nEndUs = std::max(track->nEndUs, track->timesUs[i] + lengths[i]);
            bUntold = bUntold || lengths[i] == 0;
        }
        std::sort(track->timesUs.begin(), track->timesUs.end());
        track->nStepUs = CommonestStep(track->timesUs);
        if (bUntold && !track->timesUs.empty())
            track->nEndUs = std::max(track->nEndUs, track->timesUs.back() + track->nStepUs);
    }
    return t;
}

// How long the sound goes on after the last picture (negative: stops before it).
int64_t EndGapUs(const Tracks& t)
{
    return (t.sound.timesUs.back() + t.sound.nStepUs) - (t.video.timesUs.back() + t.video.nStepUs);
}

// The first step of a track that is not its usual one (a hole, a repeat, an overlap), as text; empty
// when every neighbour follows the one before by the usual step, to the millisecond.
QString UnevenStep(const Track& t)
{
    for (size_t i = 1; i < t.timesUs.size(); ++i) {
        const int64_t d = t.timesUs[i] - t.timesUs[i - 1];
        if (std::abs(d - t.nStepUs) > 1000)
            return QString("%1 us after %2 us (packet %3), usual step %4 us")
                .arg(t.timesUs[i])
                .arg(t.timesUs[i - 1])
                .arg(i)
                .arg(t.nStepUs);
    }
    return QString();
}

// What libav logs at a level or more serious while one of these lives: from any context, or from
// muxers only (their complaints about what they were given). One at a time: libav has one log
// callback for the whole process.
class LibavLog {
public:
    LibavLog(int nLevel, bool bMuxersOnly)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        State() = {nLevel, bMuxersOnly, QString()};
        av_log_set_callback(&LibavLog::Callback);
    }
    ~LibavLog() { av_log_set_callback(&av_log_default_callback); }
    LibavLog(const LibavLog&) = delete;
    LibavLog& operator=(const LibavLog&) = delete;

    QString Text() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return State().text.trimmed();
    }

private:
    struct Captured {
        int nLevel = AV_LOG_ERROR;
        bool bMuxersOnly = false;
        QString text;
    };
    static std::mutex& Mutex()
    {
        static std::mutex s_mutex;
        return s_mutex;
    }
    static Captured& State()
    {
        static Captured s_state;
        return s_state;
    }
    // Decoder threads log too.
    static void Callback(void* avcl, int level, const char* fmt, va_list vl)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Captured& c = State();
        if (level > c.nLevel)
            return;
        if (c.bMuxersOnly) {
            const AVClass* cls = avcl ? *static_cast<const AVClass**>(avcl) : nullptr;
            if (cls != avformat_get_class() || !static_cast<const AVFormatContext*>(avcl)->oformat)
                return;
        }
        char line[1024];
        int printPrefix = 1;
        av_log_format_line2(avcl, level, fmt, vl, line, sizeof(line), &printPrefix);
        c.text += QString::fromLocal8Bit(line);
    }
};

// Decoded pictures as ffmpeg shows them (the framemd5 of the decode), in presentation order, every
// one: their presentation times (in the stream's time base, and in microseconds), checksums, whether
// each is an intra picture, and what libav complained of on the way. Decoded in the process: an
// ffmpeg process per clip costs more than its decode.
struct Pictures {
    QList<qint64> pts;
    QList<qint64> timesUs;
    QStringList md5;
    QList<bool> intra;
    QString complaints;
};

QString Md5Of(const AVFrame* f)
{
    const auto fmt = AVPixelFormat(f->format);
    const int size = av_image_get_buffer_size(fmt, f->width, f->height, 1);
    if (size <= 0)
        return QString();
    QByteArray bytes(size, Qt::Uninitialized);
    av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(bytes.data()), size, f->data, f->linesize, fmt, f->width,
                            f->height, 1);
    uint8_t sum[16];
    av_md5_sum(sum, reinterpret_cast<const uint8_t*>(bytes.constData()), size);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sum), 16).toHex());
}

// A file's best stream of a type with its decoder open, or what kept it from opening (complaints).
struct DecodingStream {
    mediakit::AvInputPtr in;
    const AVStream* st = nullptr;
    mediakit::AvCodecContextPtr dec;
    QString complaints;
};

DecodingStream OpenDecoding(const QString& path, AVMediaType type)
{
    DecodingStream d;
    AVFormatContext* pOpened = nullptr;
    if (avformat_open_input(&pOpened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        d.complaints = "cannot open " + path;
        return d;
    }
    d.in.reset(pOpened);
    const int i = avformat_find_stream_info(d.in.get(), nullptr) >= 0
        ? av_find_best_stream(d.in.get(), type, -1, -1, nullptr, 0)
        : -1;
    d.st = i >= 0 ? d.in->streams[i] : nullptr;
    const AVCodec* codec = d.st ? avcodec_find_decoder(d.st->codecpar->codec_id) : nullptr;
    d.dec.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!d.dec || avcodec_parameters_to_context(d.dec.get(), d.st->codecpar) < 0) {
        d.complaints = "no decoder for " + path;
        return d;
    }
    d.dec->pkt_timebase = d.st->time_base;
    // On this thread alone: the pictures are small, and ThreadSanitizer cannot see how libavcodec's
    // frame threads order their buffers.
    d.dec->thread_count = 1;
    if (avcodec_open2(d.dec.get(), codec, nullptr) < 0)
        d.complaints = "decoder refused " + path;
    return d;
}

Pictures DecodedPictures(const QString& path)
{
    Pictures p;
    LibavLog log(AV_LOG_ERROR, false);
    DecodingStream d = OpenDecoding(path, AVMEDIA_TYPE_VIDEO);
    if (!d.complaints.isEmpty()) {
        p.complaints = d.complaints;
        return p;
    }
    const mediakit::AvInputPtr in = std::move(d.in);
    const AVStream* st = d.st;
    const mediakit::AvCodecContextPtr dec = std::move(d.dec);
    // AVI and raw streams say nothing of where a picture is shown: ffmpeg shows the k-th picture at the
    // decode time of the packet read as many after the k-th as the stream reorders (a raw stream's
    // counted at its frame rate). Elsewhere a picture whose time the decoder cannot tell follows the
    // one before by a frame.
    const bool counted = std::strcmp(in->iformat->name, "avi") == 0 || std::strcmp(in->iformat->name, "h264") == 0
        || std::strcmp(in->iformat->name, "hevc") == 0;
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    const int64_t frameTicks = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), st->time_base) : 1;
    std::vector<int64_t> decodeTimes;
    mediakit::AvPacketPtr pkt = mediakit::makePacket();
    mediakit::AvFramePtr frame(av_frame_alloc());
    const auto receive = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            int64_t t = frame->best_effort_timestamp;
            if (counted) {
                // After the last packet, at the step the last two were decoded at.
                const size_t k = size_t(p.pts.size() + st->codecpar->video_delay), n = decodeTimes.size();
                const int64_t step = n > 1 ? decodeTimes[n - 1] - decodeTimes[n - 2] : frameTicks;
                t = k < n ? decodeTimes[k] : decodeTimes.back() + int64_t(k + 1 - n) * step;
            } else if (t == AV_NOPTS_VALUE) {
                t = p.pts.isEmpty() ? 0 : p.pts.back() + frameTicks;
            }
            p.pts << t;
            p.timesUs << av_rescale_q(t, st->time_base, AVRational{1, AV_TIME_BASE});
            p.md5 << Md5Of(frame.get());
            p.intra << (frame->pict_type == AV_PICTURE_TYPE_I);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == st->index) {
            decodeTimes.push_back(pkt->dts != AV_NOPTS_VALUE ? pkt->dts
                                      : decodeTimes.empty()  ? 0
                                                             : decodeTimes.back() + frameTicks);
            if (avcodec_send_packet(dec.get(), pkt.get()) >= 0)
                receive();
        }
        av_packet_unref(pkt.get());
    }
    avcodec_send_packet(dec.get(), nullptr);
    receive();
    p.complaints = log.Text();
    return p;
}

// The sound of a recording as ffmpeg decodes it: where it starts and where each click of a click
// track sounds (the first sample past a tenth of full scale after a quarter of a second of quiet), in
// microseconds on the recording's clock (the decoded frames' own times). Decoded on this thread, as
// the pictures are.
struct Sound {
    int64_t nStartUs = INT64_MIN;
    QList<qint64> clicksUs;
    QString complaints;
};

Sound DecodedSound(const QString& path)
{
    Sound s;
    LibavLog log(AV_LOG_ERROR, false);
    DecodingStream d = OpenDecoding(path, AVMEDIA_TYPE_AUDIO);
    if (!d.complaints.isEmpty()) {
        s.complaints = "sound: " + d.complaints;
        return s;
    }
    const mediakit::AvInputPtr in = std::move(d.in);
    const AVStream* st = d.st;
    const mediakit::AvCodecContextPtr dec = std::move(d.dec);
    int64_t nQuiet = INT64_MAX; // samples since the last loud one
    mediakit::AvPacketPtr pkt = mediakit::makePacket();
    mediakit::AvFramePtr frame(av_frame_alloc());
    const auto receive = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            const AVFrame* f = frame.get();
            const int64_t atUs = f->best_effort_timestamp == AV_NOPTS_VALUE
                ? INT64_MIN
                : av_rescale_q(f->best_effort_timestamp, st->time_base, AVRational{1, AV_TIME_BASE});
            if (s.nStartUs == INT64_MIN)
                s.nStartUs = atUs;
            // The first channel: planar sound has it alone in its plane, packed sound every n-th.
            const auto fmt = AVSampleFormat(f->format);
            const int step = av_sample_fmt_is_planar(fmt) ? 1 : f->ch_layout.nb_channels;
            for (int i = 0; i < f->nb_samples; ++i) {
                const int k = i * step;
                double v = 0;
                switch (av_get_packed_sample_fmt(fmt)) {
                case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(f->data[0])[k] / 32768.0; break;
                case AV_SAMPLE_FMT_S32: v = reinterpret_cast<const int32_t*>(f->data[0])[k] / 2147483648.0; break;
                case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(f->data[0])[k]; break;
                case AV_SAMPLE_FMT_DBL: v = reinterpret_cast<const double*>(f->data[0])[k]; break;
                default: s.complaints = "sound samples of an unexpected format in " + path; return;
                }
                if (std::abs(v) < 0.1) {
                    nQuiet = nQuiet == INT64_MAX ? nQuiet : nQuiet + 1;
                    continue;
                }
                if (nQuiet >= f->sample_rate / 4 && atUs != INT64_MIN)
                    s.clicksUs << atUs + av_rescale(i, AV_TIME_BASE, f->sample_rate);
                nQuiet = 0;
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == st->index && avcodec_send_packet(dec.get(), pkt.get()) >= 0)
            receive();
        av_packet_unref(pkt.get());
    }
    avcodec_send_packet(dec.get(), nullptr);
    receive();
    if (s.complaints.isEmpty())
        s.complaints = log.Text();
    return s;
}

// How much later than in the source each click of out sounds against the picture shown with it (us):
// the click's time from the start of that picture, against the same for the source's nearest click
// from the start of the same picture there. A click the clip's sound starts inside of is no measure,
// nor is one before out's first picture. The pictures are told by their checksums.
QList<qint64> ClickShiftsUs(const Pictures& out, const Sound& outSound, const Pictures& source,
                            const Sound& sourceSound)
{
    QHash<QString, int> inSource;
    for (int j = 0; j < source.md5.size(); ++j)
        inSource.insert(source.md5.at(j), j);
    QList<qint64> shifts;
    for (const qint64 clickUs : outSound.clicksUs) {
        if (clickUs < outSound.nStartUs + 100000)
            continue;
        int i = -1;
        while (i + 1 < out.timesUs.size() && out.timesUs.at(i + 1) <= clickUs)
            ++i;
        if (i < 0 || !inSource.contains(out.md5.at(i)))
            continue;
        const int64_t atInSourceUs = clickUs - out.timesUs.at(i) + source.timesUs.at(inSource.value(out.md5.at(i)));
        int64_t best = INT64_MAX;
        for (const qint64 sourceClickUs : sourceSound.clicksUs)
            if (std::abs(atInSourceUs - sourceClickUs) < std::abs(best))
                best = atInSourceUs - sourceClickUs;
        shifts << best;
    }
    return shifts;
}

// Where the pictures of a clip or merge differ from the source's pictures at the same times: out's
// first picture is the source's picture first, and each later one the source's picture shown as long
// after that one (a merge of the source with itself goes round it again every nSpanUs). Empty when
// all match.
QString PicturesDiffer(const Pictures& out, const Pictures& source, int first, int64_t nSpanUs = 0)
{
    if (out.md5.isEmpty() || first >= source.md5.size())
        return QString("%1 pictures, the source %2").arg(out.md5.size()).arg(source.md5.size());
    for (int i = 0; i < out.md5.size(); ++i) {
        int64_t wantUs = source.timesUs.at(first) + out.timesUs.at(i) - out.timesUs.at(0);
        while (nSpanUs > 0 && wantUs >= source.timesUs.front() + nSpanUs)
            wantUs -= nSpanUs;
        // Time bases of a millisecond round the times of the source and of the copy apart.
        int j = 0;
        while (j < source.timesUs.size() && std::abs(source.timesUs.at(j) - wantUs) > 1000)
            ++j;
        if (j == source.timesUs.size())
            return QString("picture %1 is shown where the source shows none (%2 us)").arg(i).arg(wantUs);
        if (out.md5.at(i) != source.md5.at(j))
            return QString("picture %1 is not the source's picture %2 at %3 us").arg(i).arg(j).arg(wantUs);
    }
    return QString();
}

// Where out is not the source's pictures from nFirst on, one after another (none missing, none the
// source lacks), up to nLast at least and nLast + nMoreAtMost at most; empty when it is.
QString NotSourceRun(const Pictures& out, const Pictures& source, int nFirst, int nLast, int nMoreAtMost)
{
    for (int i = 0; i < out.md5.size(); ++i)
        if (nFirst + i >= source.md5.size() || out.md5.at(i) != source.md5.at(nFirst + i))
            return QString("picture %1 of %2 is not the source's picture %3")
                .arg(i)
                .arg(out.md5.size())
                .arg(nFirst + i);
    const int nOutLast = nFirst + int(out.md5.size()) - 1;
    if (nOutLast < nLast || nOutLast > nLast + nMoreAtMost)
        return QString("the source's pictures %1 to %2, expected to %3 (and at most %4 more)")
            .arg(nFirst)
            .arg(nOutLast)
            .arg(nLast)
            .arg(nMoreAtMost);
    return QString();
}

// The pictures of the source a range begins and ends with: the last intra picture shown at or before
// its begin (the first picture where none is), and the last picture shown before its end; times from
// the source's first picture.
std::pair<int, int> RangeInSource(const Pictures& source, int beginMs, int endMs)
{
    int first = 0, last = -1;
    for (int i = 0; i < source.timesUs.size(); ++i) {
        const int64_t atUs = source.timesUs.at(i) - source.timesUs.front();
        if (atUs <= beginMs * 1000LL && source.intra.at(i))
            first = i;
        if (atUs < endMs * 1000LL)
            last = i;
    }
    return {first, last};
}

// How many pictures of a recording are decoded after a key picture other than the first and shown
// before it.
int LeadingPictures(const QString& path)
{
    AVFormatContext* pOpened = nullptr;
    if (mediakit::OpenRecordingInput(&pOpened, QFile::encodeName(path).toStdString(), 0) != 0)
        return -1;
    mediakit::AvInputPtr in(pOpened);
    const int v = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int nKeys = 0, nLeading = 0;
    int64_t keyPts = AV_NOPTS_VALUE;
    mediakit::AvPacketPtr pkt = mediakit::makePacket();
    while (v >= 0 && av_read_frame(in.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == v && pkt->pts != AV_NOPTS_VALUE) {
            if (pkt->flags & AV_PKT_FLAG_KEY)
                keyPts = ++nKeys > 1 ? pkt->pts : AV_NOPTS_VALUE;
            else if (keyPts != AV_NOPTS_VALUE && pkt->pts < keyPts)
                ++nLeading;
        }
        av_packet_unref(pkt.get());
    }
    return nLeading;
}

std::string Bytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// What a failed run must leave behind: nothing but what was there before.
QStringList FilesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A gate's decision as the table below spells it.
QString StepText(const clipwright::GateDecision& d)
{
    using clipwright::GateStep;
    QString step;
    switch (d.step) {
    case GateStep::Hold: step = "hold"; break;
    case GateStep::Drop: step = "drop"; break;
    case GateStep::SeekEarlier: step = "seek"; break;
    case GateStep::StartGroup: return d.bFlush ? "start+flush" : "start";
    case GateStep::Copy: step = "copy"; break;
    case GateStep::Trail: step = "trail"; break;
    case GateStep::End: step = "end"; break;
    }
    if (d.bWriteTrail)
        step = "trail+" + step;
    return d.bFlush ? "flush+" + step : step;
}

QString ExtensionOf(const QString& container)
{
    if (container == "ffmpeg-mp4")
        return "mp4";
    if (container == "header+ps" || container == "ps")
        return "ps";
    if (container == "header+ts" || container == "ts")
        return "ts";
    if (container == "header+own" || container == "own")
        return "own";
    return container;
}

} // namespace

class TestClipwright : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strMp4;                         // the source for the checks that do not depend on the container
    QMap<QString, Pictures> m_sourcePictures; // decoded sources, by path
    QMap<QString, int> m_leadingPictures;     // LeadingPictures of sources, by path
    QMap<QString, Sound> m_sourceSounds;      // decoded sources' sound, by path

    // A source's pictures, decoded once per suite run.
    const Pictures& SourcePictures(const QString& path)
    {
        if (!m_sourcePictures.contains(path))
            m_sourcePictures[path] = DecodedPictures(path);
        return m_sourcePictures[path];
    }

    // A source's sound, decoded once per suite run.
    const Sound& SourceSound(const QString& path)
    {
        if (!m_sourceSounds.contains(path))
            m_sourceSounds[path] = DecodedSound(path);
        return m_sourceSounds[path];
    }

    // A recording written by a program (ffmpeg, our recording tool, gst-launch-1.0) under a name:
    // "{out}" in its arguments is its path, which the first two's arguments end with.
    struct Job {
        QString name;
        QString program;
        QStringList args;
    };

    // Writes the jobs' recordings that are not written yet (each once per suite run), as many at a
    // time as the machine has cores (two at least: much of a small fixture's time is the program
    // starting). A recording whose program failed is not left behind.
    void WriteAll(const QList<Job>& jobs)
    {
        struct Running {
            std::unique_ptr<QProcess> process;
            QString path;
        };
        std::vector<Running> running;
        const auto finishOne = [&] {
            Running& r = running.front();
            const bool ok = r.process->waitForFinished(120000) && r.process->exitStatus() == QProcess::NormalExit
                && r.process->exitCode() == 0;
            if (!ok) {
                qWarning() << r.process->program() << "failed:" << r.process->readAllStandardError();
                QFile::remove(r.path);
            }
            running.erase(running.begin());
        };
        const size_t nParallel = size_t(std::max(2, QThread::idealThreadCount()));
        QSet<QString> started;
        for (const Job& job : jobs) {
            const QString path = m_dir.filePath(job.name);
            if (QFileInfo::exists(path) || started.contains(path))
                continue;
            started.insert(path);
            QStringList args = job.args;
            QString program = job.program;
            auto process = std::make_unique<QProcess>();
            if (program == "ffmpeg") {
                program = "/usr/bin/ffmpeg";
                args = QStringList{"-v", "error", "-nostdin", "-y"} + args + QStringList{"{out}"};
            } else if (program == "mkrecording") {
                program = RecordingToolPath();
                args = QStringList{"--quiet"} + args + QStringList{"{out}"};
                // libx265 keeps encoder buffers past its close: not ours to report.
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("LSAN_OPTIONS",
                           "suppressions=" + qEnvironmentVariable("OSTRANA_SOURCE_DIR")
                               + "/tests/common/lsan-x265.supp");
                process->setProcessEnvironment(env);
            }
            args.replaceInStrings("{out}", path);
            if (running.size() == nParallel)
                finishOne();
            process->start(program, args);
            running.push_back({std::move(process), path});
        }
        while (!running.empty())
            finishOne();
    }

    // The job that writes a generated recording of kFrames frames with its absolute start at kStartMs
    // (our recording tool's, or ffmpeg's), and the recording once written.
    static Job SourceJob(const QString& container, const QString& name = QString(), const QStringList& extra = {})
    {
        const QString file =
            (name.isEmpty() ? "src-" + QString(container).replace('+', '-') : name) + "." + ExtensionOf(container);
        if (container == "ffmpeg-mp4") {
            // What another program writes: B-frames, sound, and the time only as creation_time.
            return {file,
                    "ffmpeg",
                    {"-f",
                     "lavfi",
                     "-i",
                     QString("testsrc2=size=320x240:rate=%1").arg(kFps),
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=frequency=440:sample_rate=48000",
                     "-t",
                     QString::number(kFrames / kFps),
                     "-c:v",
                     "libx264",
                     "-bf",
                     "2",
                     "-g",
                     QString::number(kGopFrames),
                     "-keyint_min",
                     QString::number(kGopFrames),
                     "-sc_threshold",
                     "0",
                     "-c:a",
                     "aac",
                     "-metadata",
                     "creation_time=2026-03-01T10:00:00Z"}};
        }
        return {file, "mkrecording",
                QStringList{"--container", container, "--frames", QString::number(kFrames), "--gop",
                            QString::number(kGopFrames), "--start", QString::number(kStartMs)}
                    + extra};
    }
    QString Source(const QString& container, const QString& name = QString(), const QStringList& extra = {})
    {
        const Job job = SourceJob(container, name, extra);
        WriteAll({job});
        return m_dir.filePath(job.name);
    }

    // 8 s of 320x240 with sound, a key picture every 2 s and three B-frames, x264 or x265, open
    // groups or closed, as ffmpeg writes it into Matroska, MP4 (its index first), QuickTime, a transport
    // stream, a DVD program stream, AVI or a raw stream of the pictures alone; written once per suite run.
    // Empty when ffmpeg failed.
    QString GroupsSource(const QString& codec, bool bOpenGroups, const QString& container)
    {
        WriteGroups({{codec, bOpenGroups}}, {container});
        const QString raw = codec.startsWith("h264") ? "h264" : "hevc";
        const QString tag = QString("%1-%2").arg(codec, bOpenGroups ? "open" : "closed");
        const QString src = m_dir.filePath("groups-" + tag + "." + (container == "raw" ? raw : container));
        return QFileInfo::exists(src) ? src : QString();
    }

    // Writes the sources above of each codec and kind of group in the containers, several at a time.
    void WriteGroups(const QList<std::pair<QString, bool>>& kinds, const QStringList& containers)
    {
        // Matroska first, the transport stream from it, the rest from one of those.
        QList<Job> stages[3];
        for (const auto& [codec, bOpenGroups] : kinds) {
            const QString tag = QString("groups-%1-%2").arg(codec, bOpenGroups ? "open" : "closed");
            const QString mkv = m_dir.filePath(tag + ".mkv"), ts = m_dir.filePath(tag + ".ts");
            // "h264-refs5": five references, B pictures referred to only by others of their group.
            const QString video = codec == "h264"
                ? "-c:v libx264 -bf 3 -g 50 -keyint_min 50 -sc_threshold 0 -x264-params open-gop=%1"
                : codec == "h264-refs5" ? "-c:v libx264 -bf 3 -g 50 -keyint_min 50 -sc_threshold 0 -refs 5 "
                                          "-x264-params open-gop=%1:b-pyramid=strict"
                                        : "-c:v libx265 -preset veryfast -x265-params "
                                          "keyint=50:min-keyint=50:scenecut=0:bframes=3:log-level=error:open-gop=%1";
            stages[0] << Job{tag + ".mkv", "ffmpeg",
                             QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                                         "sine=sample_rate=48000", "-t", "8"}
                                 + video.arg(bOpenGroups ? "1" : "0").split(' ')
                                 + QStringList{"-pix_fmt", "yuv420p", "-c:a", "aac"}};
            const bool fromTs = containers.contains("vob") || containers.contains("avi") || containers.contains("raw");
            if (containers.contains("ts") || fromTs)
                stages[1] << Job{tag + ".ts", "ffmpeg", {"-i", mkv, "-c", "copy"}};
            if (containers.contains("mp4"))
                stages[1] << Job{tag + ".mp4", "ffmpeg", {"-i", mkv, "-c", "copy", "-movflags", "+faststart"}};
            if (containers.contains("mov"))
                stages[1] << Job{tag + ".mov", "ffmpeg", {"-i", mkv, "-c", "copy"}};
            // The DVD muxer takes the pictures as a byte stream (as the transport stream has them) and
            // no AAC; it stores pictures as they fill its packs, leaving the time stamps off those that
            // start in a pack after another. AVI and the raw stream take the byte stream too.
            if (containers.contains("vob"))
                stages[2] << Job{tag + ".vob", "ffmpeg", {"-i", ts, "-c:v", "copy", "-c:a", "mp2", "-f", "vob"}};
            if (containers.contains("avi"))
                stages[2] << Job{tag + ".avi", "ffmpeg", {"-i", ts, "-c", "copy"}};
            if (containers.contains("raw")) {
                const QString raw = codec.startsWith("h264") ? "h264" : "hevc";
                stages[2] << Job{tag + "." + raw, "ffmpeg", {"-i", ts, "-map", "0:v", "-c", "copy", "-f", raw}};
            }
        }
        for (const QList<Job>& stage : stages)
            WriteAll(stage);
    }

    // GStreamer's arguments up to its muxer for N pictures of 320x240 at 25/s by x264 with two B-frames
    // and a key picture every 2 s, linked to the element named "mux".
    static QStringList GstBallVideo(int nFrames)
    {
        return {"-q",
                "videotestsrc",
                "num-buffers=" + QString::number(nFrames),
                "pattern=ball",
                "!",
                "video/x-raw,width=320,height=240,framerate=25/1",
                "!",
                "x264enc",
                "bframes=2",
                "b-adapt=false",
                "key-int-max=50",
                "!",
                "mux."};
    }

    // 10 s of 320x240 with B-frames, a key picture every 2 s and sound in a container cameras write,
    // as ffmpeg and GStreamer write it (MPEG-4 part 2 in AVI: ffmpeg's own encoder, and Xvid's, which
    // packs its B pictures behind their anchors).
    static const QStringList& EdgeKinds()
    {
        static const QStringList s_kinds{"ffmpeg ts", "ffmpeg ps",  "gstreamer ts", "G.711 mov",
                                         "AAC mov",   "MPEG-4 avi", "Xvid avi",     "MPEG-2 avi"};
        return s_kinds;
    }
    static Job EdgeJob(const QString& kind)
    {
        const QStringList lavfi{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                                "-f", "lavfi", "-i", "sine=sample_rate=48000",
                                "-t", "10"};
        const QStringList x264{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "50", "-bf", "2"};
        const QStringList mp3{"-c:a", "libmp3lame", "-f", "avi"};
        const QStringList mpeg4{"-bf", "2", "-g", "50", "-q:v", "4"};
        if (kind == "ffmpeg ts")
            return {"edge.ts", "ffmpeg", lavfi + x264 + QStringList{"-c:a", "mp2", "-f", "mpegts"}};
        if (kind == "ffmpeg ps")
            return {"edge.vob", "ffmpeg", lavfi + x264 + QStringList{"-c:a", "mp2", "-f", "vob"}};
        if (kind == "gstreamer ts")
            return {"edge-gst.ts", "gst-launch-1.0",
                    GstBallVideo(250)
                        + QStringList{"audiotestsrc", "num-buffers=470", "samplesperbuffer=1024", "!",
                                      "audio/x-raw,rate=48000", "!", "lamemp3enc", "!", "mpegaudioparse", "!", "mux.",
                                      "mpegtsmux", "name=mux", "!", "filesink", "location={out}"}};
        if (kind == "G.711 mov")
            return {"edge-alaw.mov", "ffmpeg",
                    lavfi + x264 + QStringList{"-c:a", "pcm_alaw", "-ar", "8000", "-ac", "1"}};
        if (kind == "AAC mov")
            return {"edge-aac.mov", "ffmpeg", lavfi + x264 + QStringList{"-c:a", "aac"}};
        if (kind == "MPEG-4 avi")
            return {"edge-mpeg4.avi", "ffmpeg", lavfi + QStringList{"-c:v", "mpeg4"} + mpeg4 + mp3};
        if (kind == "Xvid avi")
            return {"edge-xvid.avi", "ffmpeg", lavfi + QStringList{"-c:v", "libxvid"} + mpeg4 + mp3};
        return {"edge-mpeg2.avi", "ffmpeg", lavfi + QStringList{"-c:v", "mpeg2video"} + mpeg4 + mp3};
    }

    // 6 s of 320x240 with two B-frames and a key picture every 2 s over a click every second (20 ms of
    // 1 kHz, so where the sound plays against the pictures shows to the sample), in each container
    // with each sound the player plays that it takes, as ffmpeg and GStreamer write them (GStreamer
    // muxes the click track ffmpeg encoded, ClickJob); and our recording tool's program and transport
    // streams with G.711 (a tone without clicks). "VIDEO SOUND CONTAINER".
    static const QStringList& SoundKinds()
    {
        static const QStringList s_kinds{"x264 mp2 avi",   "x264 aac avi",  "x264 alaw avi",    "x264 mulaw avi",
                                         "x264 pcm avi",   "mpeg4 mp2 avi", "mpeg4 aac avi",    "mpeg4 alaw avi",
                                         "x264 aac mp4",   "x264 mp2 mp4",  "x264 aac mov",     "x264 alaw mov",
                                         "x264 mulaw mov", "x264 pcm mov",  "x264 aac mkv",     "x264 mp2 mkv",
                                         "x264 alaw mkv",  "x264 pcm mkv",  "x264 aac ts",      "x264 mp2 ts",
                                         "x264 mp2 vob",   "x264 mp2 mpeg", "gstreamer mp2 ps", "gstreamer mp2 ts",
                                         "ours pcma ps",   "ours pcmu ts"};
        return s_kinds;
    }
    static QString ClickTrack() { return "aevalsrc=if(lt(mod(t\\,1)\\,0.02)\\,0.8*sin(2*PI*1000*t)\\,0):s=48000"; }
    static Job ClickJob()
    {
        return {"click.mp2", "ffmpeg", {"-f", "lavfi", "-i", ClickTrack(), "-t", "6", "-c:a", "mp2"}};
    }
    Job SoundKindJob(const QString& kind) const
    {
        const QStringList k = kind.split(' ');
        const QString name = "steps-" + QString(kind).replace(' ', '-');
        if (k[0] == "ours")
            return {name + "." + k[2],
                    "mkrecording",
                    {"--container", k[2], "--frames", "150", "--gop", "50", "--bframes", "2", "--audio", k[1]}};
        if (k[0] == "gstreamer")
            return {name + (k[2] == "ps" ? ".mpg" : ".ts"), "gst-launch-1.0",
                    GstBallVideo(150)
                        + QStringList{"filesrc", "location=" + m_dir.filePath(ClickJob().name), "!", "mpegaudioparse",
                                      "!", "mux.", k[2] == "ps" ? "mpegpsmux" : "mpegtsmux", "name=mux", "!",
                                      "filesink", "location={out}"}};
        QStringList args{"-f",         "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                         ClickTrack(), "-t",    "6"};
        if (k[0] == "x264")
            args << QStringList{"-c:v",        "libx264", "-bf",           "2", "-g",       "50",
                                "-keyint_min", "50",      "-sc_threshold", "0", "-pix_fmt", "yuv420p"};
        else
            args << QStringList{"-c:v", "mpeg4", "-bf", "2", "-g", "50", "-q:v", "4"};
        if (k[1] == "alaw" || k[1] == "mulaw")
            args << QStringList{"-c:a", "pcm_" + k[1], "-ar", "8000", "-ac", "1"};
        else
            args << QStringList{"-c:a", k[1] == "pcm" ? "pcm_s16le" : k[1]};
        if (k[2] == "ts")
            args << QStringList{"-f", "mpegts"};
        else if (k[2] == "vob" || k[2] == "mpeg")
            args << QStringList{"-f", k[2]};
        return {name + "." + (k[2] == "mpeg" ? "mpg" : k[2]), "ffmpeg", args};
    }

    // Clips src from beginMs to endMs; what the muxer complained of into *pMuxer.
    int ClipOf(const QString& src, int beginMs, int endMs, const QString& dst, QString* pMuxer = nullptr)
    {
        LibavLog muxer(AV_LOG_WARNING, true);
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        const int r = CLIPWRIGHT_Clip(h, Bytes(src).c_str(), uint32_t(beginMs), uint32_t(endMs), Bytes(dst).c_str());
        CLIPWRIGHT_DestroyHandle(h);
        if (pMuxer)
            *pMuxer = muxer.Text();
        return r;
    }

    // The sources of the rows of clipRange, mergeFiles, soundKept and mergeJoints.
    static const QStringList& ClipContainers()
    {
        static const QStringList s_containers{"mp4",       "mkv", "avi",        "ts",   "ps",        "header+ps",
                                              "header+ts", "own", "header+own", "h264", "ffmpeg-mp4"};
        return s_containers;
    }
    // Our recording tool's B-frames where a row asks for them (ffmpeg's recording has its own).
    static Job ClipSource(const QString& container, int bFrames)
    {
        return bFrames > 0 && container != "ffmpeg-mp4" && container != "h264"
            ? SourceJob(container, "bframes-" + QString(container).replace('+', '-'), {"--bframes", "3"})
            : SourceJob(container);
    }

    static const QList<std::pair<QString, int>>& MergeRows()
    {
        static const QList<std::pair<QString, int>> s_rows{
            {"mp4", 3}, {"mkv", 2}, {"ts", 3}, {"header+ps", 2}, {"own", 3}};
        return s_rows;
    }
    // Inputs of different lengths, so a seam in the wrong place shows in the count.
    static Job MergeSource(const QString& container, int i)
    {
        return SourceJob(container, QString("merge-%1-%2").arg(QString(container).replace('+', '-')).arg(i),
                         {"--frames", QString::number(50 + 25 * i)});
    }

    static constexpr const char* kSoundContainers[] = {"ps", "ts", "header+ps", "header+ts"};
    static constexpr const char* kSounds[] = {"pcma", "pcmu", "aac"};
    static Job SoundSource(const QString& container, const QString& sound)
    {
        return SourceJob(container, "sound-" + QString(container).replace('+', '-') + "-" + sound,
                         {"--audio", sound, "--size", "160x120"});
    }

    static Job JointSource(const QString& container, int bframes, const QString& sound, int nFrames)
    {
        return SourceJob(container,
                         QString("joint-%1-b%2-%3-%4")
                             .arg(QString(container).replace('+', '-'))
                             .arg(bframes)
                             .arg(sound)
                             .arg(nFrames),
                         {"--frames", QString::number(nFrames), "--bframes", QString::number(bframes), "--audio", sound,
                          "--size", "160x120"});
    }

    // Two seconds of x264 with B-frames and sound, of the high profile 8-bit 4:2:0 or of other settings
    // ("main" profile, "10-bit", "4:2:2"), as ffmpeg writes it.
    static Job SettingsJob(const QString& container, const QString& settings)
    {
        QStringList video{"-c:v", "libx264", "-g", "25", "-bf", "2"};
        if (settings == "main")
            video << "-profile:v"
                  << "main"
                  << "-pix_fmt"
                  << "yuv420p";
        else if (settings == "10-bit")
            video << "-pix_fmt"
                  << "yuv420p10le";
        else if (settings == "4:2:2")
            video << "-pix_fmt"
                  << "yuv422p";
        else
            video << "-profile:v"
                  << "high"
                  << "-pix_fmt"
                  << "yuv420p";
        const QStringList sound =
            container == "vob" ? QStringList{"-c:a", "mp2", "-f", "vob"} : QStringList{"-c:a", "aac"};
        return {QString("settings-%1.%2").arg(QString(settings).replace(':', '-'), container), "ffmpeg",
                QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                            "sine=sample_rate=48000", "-t", "2"}
                    + video + sound};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strMp4 = Source("mp4");
        QVERIFY(QFileInfo::exists(m_strMp4));
    }

    void clipRange_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("bFrames");
        QTest::addColumn<int>("beginMs");
        QTest::addColumn<int>("endMs");
        const QStringList& containers = ClipContainers();
        for (const QString& c : containers) {
            const int b = c == "ffmpeg-mp4" ? 2 : 0;
            QTest::newRow(qPrintable(c + " at a key frame")) << c << b << 2000 << 5000;
            QTest::newRow(qPrintable(c + " between key frames")) << c << b << 2480 << 5520;
            QTest::newRow(qPrintable(c + " to the end")) << c << b << 6200 << 60000;
        }
        // Our recording tool's B-frames in every container that stores where a picture is shown
        // (the last pictures of the range are stored after a P-picture shown after its end).
        for (const QString& c : containers)
            if (c != "h264" && c != "ffmpeg-mp4")
                for (const int end : {4400, 5400})
                    QTest::addRow("%s with B-frames, to %d ms", qPrintable(c), end) << c << 3 << 2480 << end;
    }

    // The clip starts at the key frame at or before the begin, ends before the end (or with the
    // recording; B-frames bring the pictures up to the one the last of the range refer to), shows
    // a picture every frame, keeps the container, and its absolute time is the source's plus that
    // offset.
    void clipRange()
    {
        QFETCH(QString, container);
        QFETCH(int, bFrames);
        QFETCH(int, beginMs);
        QFETCH(int, endMs);
        // Every row's source at once, several written at a time.
        QList<Job> jobs;
        for (const QString& c : ClipContainers())
            jobs << ClipSource(c, 0) << ClipSource(c, 3);
        WriteAll(jobs);
        const QString src = m_dir.filePath(ClipSource(container, bFrames).name);
        QVERIFY(QFileInfo::exists(src));
        const QByteArray before = QFile::encodeName(src);
        const qint64 srcSize = QFileInfo(src).size();
        const QString dst = m_dir.filePath(QString("clip-%1-b%2-%3-%4.%5")
                                               .arg(QString(container).replace('+', '-'))
                                               .arg(bFrames)
                                               .arg(beginMs)
                                               .arg(endMs)
                                               .arg(ExtensionOf(container)));
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QVERIFY(h != 0);
        QCOMPARE(CLIPWRIGHT_Clip(h, before.constData(), uint32_t(beginMs), uint32_t(endMs), Bytes(dst).c_str()),
                 int(CLIPWRIGHT_OK));
        int percent = -1;
        QCOMPARE(CLIPWRIGHT_GetPercent(h, &percent), int(CLIPWRIGHT_OK));
        QCOMPARE(percent, 0); // nothing runs any more
        QCOMPARE(CLIPWRIGHT_DestroyHandle(h), int(CLIPWRIGHT_OK));

        const int keyMs = beginMs / (kGopFrames * kFrameMs) * (kGopFrames * kFrameMs);
        const int lastMs = std::min(endMs, kFrames * kFrameMs);
        const VideoTrack out = ReadVideo(dst);
        QVERIFY(out.bOpened);
        // With B-frames the last frames of the range need references shown after it: stream copy
        // keeps those, and the pictures shown before them (as many as the B-frames at most).
        const int nExpected = (lastMs - keyMs) / kFrameMs;
        const int nExtra = endMs < kFrames * kFrameMs ? bFrames : 0;
        QVERIFY2(int(out.timesMs.size()) >= nExpected && int(out.timesMs.size()) <= nExpected + nExtra,
                 qPrintable(QString("%1 frames, expected %2").arg(out.timesMs.size()).arg(nExpected)));
        // Where the pictures are shown: the own container's groups are stamped with it, a raw
        // stream has no stamps (its frames follow each other), the others as libavformat reads them.
        std::vector<int64_t> shownUs;
        for (const int64_t ms : out.timesMs)
            shownUs.push_back(ms * 1000);
        if (!container.endsWith("own") && container != "h264")
            shownUs = ReadTracks(dst).video.timesUs;
        std::sort(shownUs.begin(), shownUs.end());
        for (size_t i = 1; i < shownUs.size(); ++i)
            QVERIFY2(std::abs(shownUs[i] - shownUs[i - 1] - kFrameMs * 1000) <= 1000,
                     qPrintable(QString("frame %1 at %2 us after %3 us").arg(i).arg(shownUs[i]).arg(shownUs[i - 1])));
        QCOMPARE(QFileInfo(src).size(), srcSize);

        if (container == "h264") {
            // A raw stream keeps its time only in the file time (when it ended), which a reader
            // maps back through a length libavformat merely estimates from the bit rate; the clip
            // ends where the reader of the source puts the range's end.
            QCOMPARE(QFileInfo(dst).lastModified().toMSecsSinceEpoch(), readback::AbsoluteStartMs(src) + lastMs);
        } else {
            const int64_t abs = readback::AbsoluteStartMs(dst);
            QVERIFY2(abs == kStartMs + keyMs,
                     qPrintable(QString("absolute start %1, expected %2").arg(abs).arg(kStartMs + keyMs)));
        }
        // The container is kept: the media header and the own file header come through.
        const std::vector<uint8_t> head = mediakit::ReadFileHead(Bytes(dst), 64);
        QCOMPARE(mediakit::HasMediaHeaderMagic(head.data(), head.size()), container.startsWith("header+"));
        QVERIFY(!FilesIn(m_dir.path()).join(' ').contains(".part"));
    }

    void mergeFiles_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("count");
        for (const auto& [container, count] : MergeRows())
            QTest::addRow("%s x%d", qPrintable(container), count) << container << count;
    }
    // A merge holds every frame of every input once, in order, on one clock that never goes back,
    // and starts at the first input's absolute time.
    void mergeFiles()
    {
        QFETCH(QString, container);
        QFETCH(int, count);
        // Every row's sources at once, several written at a time.
        QList<Job> jobs;
        for (const auto& [c, n] : MergeRows())
            for (int i = 0; i < n; ++i)
                jobs << MergeSource(c, i);
        WriteAll(jobs);
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        size_t nExpected = 0;
        for (int i = 0; i < count; ++i) {
            const QString src = m_dir.filePath(MergeSource(container, i).name);
            nExpected += ReadVideo(src).timesMs.size();
            QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(src).c_str(), 0, uint32_t((2 + i) * 1000)), int(CLIPWRIGHT_OK));
        }
        QCOMPARE(int(nExpected), 50 * count + 25 * count * (count - 1) / 2);
        const QString dst =
            m_dir.filePath("merged-" + QString(container).replace('+', '-') + "." + ExtensionOf(container));
        QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        CLIPWRIGHT_DestroyHandle(h);
        const VideoTrack out = ReadVideo(dst);
        QCOMPARE(out.timesMs.size(), nExpected);
        for (size_t i = 1; i < out.timesMs.size(); ++i)
            QVERIFY2(out.timesMs[i] > out.timesMs[i - 1], qPrintable(QString("frame %1").arg(i)));
        // No gap either: the inputs follow each other frame by frame.
        QVERIFY(out.timesMs.back() - out.timesMs.front() <= int64_t(nExpected) * kFrameMs);
        QCOMPARE(readback::AbsoluteStartMs(dst), kStartMs);
    }

    void soundKept_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<bool>("merge");
        for (const char* c : kSoundContainers)
            for (const char* a : kSounds)
                for (bool merge : {false, true})
                    QTest::newRow(qPrintable(QString("%1 %2 %3").arg(c, a, merge ? "merge x2" : "clip")))
                        << QString(c) << QString(a) << merge;
    }

    // The sound of our program and transport streams comes through a clip and a merge whole, in step
    // with the pictures, without a hole or a repeat; a clip's absolute time is its first picture's,
    // whenever the sound starts.
    void soundKept()
    {
        QFETCH(QString, container);
        QFETCH(QString, sound);
        QFETCH(bool, merge);
        // Every row's source at once, several written at a time.
        QList<Job> jobs;
        for (const char* c : kSoundContainers)
            for (const char* a : kSounds)
                jobs << SoundSource(c, a);
        WriteAll(jobs);
        const QString tag = QString(container).replace('+', '-') + "-" + sound;
        const QString src = m_dir.filePath(SoundSource(container, sound).name);
        const Tracks in = ReadTracks(src);
        QVERIFY(in.bOpened);
        QCOMPARE(int(in.video.timesUs.size()), kFrames);
        QVERIFY(in.sound.timesUs.size() > 100);

        const int keyMs = 2000, beginMs = 2480, endMs = 6000;
        const QString dst = m_dir.filePath("sound-" + tag + (merge ? "-merge." : "-clip.") + ExtensionOf(container));
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        if (merge) {
            for (int i = 0; i < 2; ++i)
                QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(src).c_str(), 0, 8000), int(CLIPWRIGHT_OK));
            QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        } else {
            QCOMPARE(CLIPWRIGHT_Clip(h, Bytes(src).c_str(), beginMs, endMs, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        }
        CLIPWRIGHT_DestroyHandle(h);

        // What each part should hold: the source's sound from the part's first picture on, in times
        // from that picture.
        const int64_t fromUs = in.video.timesUs.front() + (merge ? 0 : keyMs * 1000);
        const int64_t toUs = merge ? INT64_MAX : in.video.timesUs.front() + endMs * 1000;
        std::vector<int64_t> part;
        for (int64_t t : in.sound.timesUs)
            if (t >= fromUs && t < toUs)
                part.push_back(t - fromUs);
        QVERIFY(!part.empty());
        const size_t nParts = merge ? 2 : 1;

        const Tracks out = ReadTracks(dst);
        QVERIFY(out.bOpened);
        QCOMPARE(out.sound.codec, in.sound.codec);
        QCOMPARE(out.video.timesUs.size(), merge ? 2 * in.video.timesUs.size() : size_t((endMs - keyMs) / kFrameMs));
        // Where two parts meet, a packet the first part's sound already covers is left out.
        const size_t nSound = out.sound.timesUs.size();
        QVERIFY2(nSound <= nParts * part.size() && nSound + nParts - 1 >= nParts * part.size(),
                 qPrintable(QString("%1 sound packets, %2 per part").arg(nSound).arg(part.size())));
        QCOMPARE(out.sound.nStepUs, in.sound.nStepUs);
        QVERIFY2(UnevenStep(out.sound).isEmpty(), qPrintable(UnevenStep(out.sound)));
        QVERIFY2(UnevenStep(out.video).isEmpty(), qPrintable(UnevenStep(out.video)));
        // In step: the sound starts against the first picture where the source's did, and ends with
        // the last picture to within a packet.
        const int64_t startGapUs = out.sound.timesUs.front() - out.video.timesUs.front();
        QVERIFY2(std::abs(startGapUs - part.front()) <= 1000,
                 qPrintable(QString("sound starts %1 us after the pictures, in the source %2 us")
                                .arg(startGapUs)
                                .arg(part.front())));
        QVERIFY2(std::abs(EndGapUs(out)) <= out.sound.nStepUs,
                 qPrintable(QString("sound ends %1 us after the pictures").arg(EndGapUs(out))));
        QCOMPARE(readback::AbsoluteStartMs(dst), kStartMs + (merge ? 0 : keyMs));
    }

    void mergeJoints_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("bframes");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("nFrames");
        for (const char* c : {"mp4", "mkv", "ts", "ps"})
            for (int b : {0, 2})
                for (int n : {2, 3, 12})
                    QTest::newRow(qPrintable(QString("%1, %2 B-frames, x%3").arg(c).arg(b).arg(n)))
                        << QString(c) << b << "aac" << n << 50;
        QTest::newRow("header+ps G.711, 2 B-frames, x3") << "header+ps" << 2 << "pcma" << 3 << 50;
        // A recording shorter than what a join looks back at: its key picture is no picture the file
        // before ended with.
        for (const char* c : {"mp4", "ts"})
            QTest::addRow("%s, one group of 10 pictures, x3", c) << QString(c) << 0 << "aac" << 3 << 10;
    }

    // Whole files joined: each file's first picture follows the last picture of the file before by one
    // frame, and its sound the sound before by one packet; nothing is repeated, and the pictures last
    // as long as the inputs' together.
    void mergeJoints()
    {
        QFETCH(QString, container);
        QFETCH(int, bframes);
        QFETCH(QString, sound);
        QFETCH(int, count);
        QFETCH(int, nFrames);
        // Every row's source at once, several written at a time.
        QList<Job> jobs;
        for (const char* c : {"mp4", "mkv", "ts", "ps"})
            for (int b : {0, 2})
                jobs << JointSource(c, b, "aac", 50);
        jobs << JointSource("header+ps", 2, "pcma", 50) << JointSource("mp4", 0, "aac", 10)
             << JointSource("ts", 0, "aac", 10);
        WriteAll(jobs);
        const Job job = JointSource(container, bframes, sound, nFrames);
        const QString tag = QFileInfo(job.name).completeBaseName();
        const QString src = m_dir.filePath(job.name);
        const Tracks in = ReadTracks(src);
        QVERIFY(in.bOpened);
        QCOMPARE(int(in.video.timesUs.size()), nFrames);
        QVERIFY(UnevenStep(in.video).isEmpty());
        const int64_t inSpanUs = in.video.timesUs.back() - in.video.timesUs.front() + in.video.nStepUs;

        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        for (int i = 0; i < count; ++i)
            QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(src).c_str(), 0, 2000), int(CLIPWRIGHT_OK));
        const QString dst = m_dir.filePath(QString("%1-x%2.%3").arg(tag).arg(count).arg(ExtensionOf(container)));
        QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        CLIPWRIGHT_DestroyHandle(h);

        const Tracks out = ReadTracks(dst);
        QVERIFY(out.bOpened);
        QCOMPARE(int(out.video.timesUs.size()), nFrames * count);
        QCOMPARE(out.video.nStepUs, in.video.nStepUs);
        QVERIFY2(UnevenStep(out.video).isEmpty(), qPrintable(UnevenStep(out.video)));
        const int64_t outSpanUs = out.video.timesUs.back() - out.video.timesUs.front() + out.video.nStepUs;
        QVERIFY2(std::abs(outSpanUs - count * inSpanUs) < in.video.nStepUs,
                 qPrintable(QString("%1 us of pictures from %2 x %3 us").arg(outSpanUs).arg(count).arg(inSpanUs)));
        QCOMPARE(out.sound.nStepUs, in.sound.nStepUs);
        QVERIFY2(UnevenStep(out.sound).isEmpty(), qPrintable(UnevenStep(out.sound)));
        QVERIFY(out.sound.timesUs.size() + size_t(2 * count) >= size_t(count) * in.sound.timesUs.size());
        // In step: a joint closes a slip of sound shorter than half a packet either way (and leaves out
        // a packet it would repeat), so the sound ends against the pictures where the source's does, to
        // within half a packet.
        QVERIFY2(std::abs(EndGapUs(out) - EndGapUs(in)) <= out.sound.nStepUs / 2 + 1000,
                 qPrintable(QString("sound ends %1 us after the pictures, in the source %2 us")
                                .arg(EndGapUs(out))
                                .arg(EndGapUs(in))));
    }

    // Program streams whose writer left the time stamps off some pictures, key pictures among them, and
    // cut its packets wherever they fill up, now and then a few bytes into a picture's start code:
    // the clip gives every picture a presentation time, shows every picture of its range once, in the
    // source's order, one frame after another, and lasts as long as its range.
    void picturesWithoutTimeStamps_data()
    {
        QTest::addColumn<int>("bFrames");
        QTest::addColumn<int>("nThreads");
        // The encoder's thread count changes the pictures' sizes, so which of them share a packet of
        // the stream (and go without a time stamp) and how far apart key pictures are in stored order;
        // fixed per row, so a fixture is the same on every machine.
        for (const int threads : {1, 2, 3, 4, 8}) {
            QTest::addRow("no B-frames, %d threads", threads) << 0 << threads;
            QTest::addRow("2 B-frames, %d threads", threads) << 2 << threads;
            // x264's B-pyramid: B-frames that others refer to
            QTest::addRow("3 B-frames, referenced, %d threads", threads) << 3 << threads;
        }
    }

    void picturesWithoutTimeStamps()
    {
        QFETCH(int, bFrames);
        QFETCH(int, nThreads);
        // Every row's source at once, several written at a time.
        QList<Job> jobs;
        for (const int b : {0, 2, 3})
            for (const int threads : {1, 2, 3, 4, 8})
                jobs << Job{QString("stampless-%1-%2.vob").arg(b).arg(threads),
                            "ffmpeg",
                            {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                             "sine=sample_rate=48000", "-t", "8", "-c:v", "libx264",
                             // the row's thread count, whatever the machine's cores
                             "-threads", QString::number(threads), "-g", "25", "-keyint_min", "25", "-sc_threshold",
                             "0", "-bf", QString::number(b), "-c:a", "mp2", "-f", "vob"}};
        WriteAll(jobs);
        const QString src = m_dir.filePath(QString("stampless-%1-%2.vob").arg(bFrames).arg(nThreads));
        QVERIFY(QFileInfo::exists(src));
        // Every picture's presentation time as a reader sees it (90 kHz), in stored order, and which
        // pictures have none.
        struct Stamps {
            QList<qint64> pts;
            int nKeysWithout = 0, nOthersWithout = 0;
        };
        const auto readStamps = [](const QString& path) {
            Stamps st;
            AVFormatContext* pOpened = nullptr;
            if (mediakit::OpenRecordingInput(&pOpened, Bytes(path), 0) != 0)
                return st;
            mediakit::AvInputPtr in(pOpened);
            const int v = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            mediakit::AvPacketPtr pkt = mediakit::makePacket();
            while (v >= 0 && av_read_frame(in.get(), pkt.get()) >= 0) {
                if (pkt->stream_index == v) {
                    if (pkt->pts != AV_NOPTS_VALUE)
                        st.pts << av_rescale_q(pkt->pts, in->streams[v]->time_base, AVRational{1, 90000});
                    else
                        ++((pkt->flags & AV_PKT_FLAG_KEY) ? st.nKeysWithout : st.nOthersWithout);
                }
                av_packet_unref(pkt.get());
            }
            return st;
        };
        // The fixture has the fault: key pictures and others without a time stamp.
        const Stamps in = readStamps(src);
        QVERIFY(in.nKeysWithout > 0);
        QVERIFY(bFrames == 0 || in.nOthersWithout > 0);

        const QString dst = m_dir.filePath(QString("stampless-%1-%2-clip.mpg").arg(bFrames).arg(nThreads));
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QCOMPARE(CLIPWRIGHT_Clip(h, Bytes(src).c_str(), 2480, 6000, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        CLIPWRIGHT_DestroyHandle(h);

        const Stamps out = readStamps(dst);
        QCOMPARE(out.nKeysWithout + out.nOthersWithout, 0);
        QList<qint64> shown = out.pts;
        std::sort(shown.begin(), shown.end());
        const qint64 frame90k = 90000 / kFps;
        // The range's pictures follow each other by a frame; a picture shown after the range that its
        // last pictures are decoded with comes later still.
        const int nRange = (6000 - 2000) / kFrameMs;
        QVERIFY2(shown.size() >= nRange, qPrintable(QString::number(shown.size())));
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY2(i < nRange ? shown.at(i) - shown.at(i - 1) == frame90k : shown.at(i) > shown.at(i - 1),
                     qPrintable(QString("picture %1 of %2 shown at %3 after %4")
                                    .arg(i)
                                    .arg(shown.size())
                                    .arg(shown.at(i))
                                    .arg(shown.at(i - 1))));

        const Pictures& source = SourcePictures(src);
        const Pictures clip = DecodedPictures(dst);
        QCOMPARE(source.md5.size(), 200);
        // From the key picture at 2 s to the end of the range; with B-frames, up to two pictures after
        // it that the last ones of the range are decoded with come along.
        QVERIFY2(clip.md5.size() >= nRange && clip.md5.size() <= nRange + bFrames,
                 qPrintable(QString::number(clip.md5.size())));
        QCOMPARE(clip.md5.size(), shown.size());
        QCOMPARE(clip.md5.mid(0, nRange), source.md5.mid(50, nRange));
        for (int i = nRange, from = 50 + nRange; i < clip.md5.size(); ++i) {
            from = source.md5.indexOf(clip.md5.at(i), from);
            QVERIFY2(from >= 0, qPrintable(QString("picture %1 is none of the source's that follow").arg(i)));
        }
        const qint64 step = source.pts.at(1) - source.pts.at(0);
        QVERIFY(step > 0);
        for (int i = 1; i < nRange; ++i)
            QVERIFY2(
                clip.pts.at(i) - clip.pts.at(i - 1) == step,
                qPrintable(QString("picture %1 at %2 after %3").arg(i).arg(clip.pts.at(i)).arg(clip.pts.at(i - 1))));
        // As long as the range, with the pictures that come along and the reorder delay.
        AVFormatContext* pOpened = nullptr;
        QCOMPARE(avformat_open_input(&pOpened, Bytes(dst).c_str(), nullptr, nullptr), 0);
        mediakit::AvInputPtr clipInput(pOpened);
        QVERIFY(avformat_find_stream_info(clipInput.get(), nullptr) >= 0);
        QVERIFY2(clipInput->duration > 0 && clipInput->duration <= (6000 - 2000 + (bFrames + 2) * kFrameMs) * 1000,
                 qPrintable(QString("%1 us").arg(clipInput->duration)));
    }

    // A program stream whose packets start a few bytes into a picture: after the zero byte of its
    // start code, inside the code, after it, after the unit's header, or right at it; one picture or
    // two to a packet. Each packet carries the stamps of the first picture whose first byte lies in it
    // (as the standard has it), so a picture that starts just before a packet has none of its own, or
    // those of the packet before. The clip gives every picture the source's time, moved by one amount,
    // and decodes to the source's pictures.
    void packetsStartingInsidePictures_data()
    {
        QTest::addColumn<int>("bFrames");
        QTest::addColumn<int>("nCutAt");           // bytes into a picture where the packet starts
        QTest::addColumn<int>("nPicturesAPacket"); // pictures starting in each packet
        for (const int bFrames : {0, 2})
            for (const int pictures : {1, 2})
                for (const int at : {0, 1, 3, 4, 5})
                    QTest::addRow("%d B-frames, %d picture(s) a packet, %d bytes in", bFrames, pictures, at)
                        << bFrames << at << pictures;
    }

    void packetsStartingInsidePictures()
    {
        QFETCH(int, bFrames);
        QFETCH(int, nCutAt);
        QFETCH(int, nPicturesAPacket);
        // The pictures and their stamps from a transport stream, which gives each its own packet.
        const QString ts = m_dir.filePath(QString("cut-%1.ts").arg(bFrames));
        if (!QFileInfo::exists(ts))
            QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "8", "-c:v", "libx264", "-g",
                               "25", "-keyint_min", "25", "-sc_threshold", "0", "-bf", QString::number(bFrames), "-f",
                               "mpegts", ts}));
        struct Picture {
            QByteArray data;
            int64_t pts = 0, dts = 0; // 90 kHz
            bool bKey = false;
        };
        std::vector<Picture> pictures;
        {
            AVFormatContext* pOpened = nullptr;
            QCOMPARE(avformat_open_input(&pOpened, Bytes(ts).c_str(), nullptr, nullptr), 0);
            mediakit::AvInputPtr in(pOpened);
            QVERIFY(avformat_find_stream_info(in.get(), nullptr) >= 0);
            mediakit::AvPacketPtr pkt = mediakit::makePacket();
            while (av_read_frame(in.get(), pkt.get()) >= 0) {
                QVERIFY(pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE);
                pictures.push_back(Picture{QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size), pkt->pts,
                                           pkt->dts, bool(pkt->flags & AV_PKT_FLAG_KEY)});
                av_packet_unref(pkt.get());
            }
        }
        QCOMPARE(int(pictures.size()), 200);

        QByteArray stream;
        std::vector<int> starts;
        for (const Picture& p : pictures) {
            starts.push_back(stream.size());
            stream += p.data;
        }
        std::vector<int> cuts{0};
        for (size_t n = size_t(nPicturesAPacket); n < pictures.size(); n += size_t(nPicturesAPacket))
            cuts.push_back(starts[n] + nCutAt);
        cuts.push_back(stream.size());
        const QString src = m_dir.filePath(QString("cut-%1-%2-%3.mpg").arg(bFrames).arg(nCutAt).arg(nPicturesAPacket));
        {
            std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(Bytes(src).c_str(), "wb"), &std::fclose);
            QVERIFY(f);
            mediakit::CPsMuxer::Options o;
            o.videoCodec = MK_VCODEC_H264;
            o.width = 320;
            o.height = 240;
            FILE* pFile = f.get();
            mediakit::CPsMuxer mux(o, [pFile](const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, pFile) == n; });
            size_t n = 0; // the first picture that starts at or after the packet
            int64_t dts = 0;
            for (size_t i = 0; i + 1 < cuts.size(); ++i) {
                while (n < pictures.size() && starts[n] < cuts[i])
                    ++n;
                const bool owns = n < pictures.size() && starts[n] < cuts[i + 1];
                if (owns)
                    dts = pictures[n].dts;
                QVERIFY(mux.WriteVideo(
                    reinterpret_cast<const uint8_t*>(stream.constData()) + cuts[i], size_t(cuts[i + 1] - cuts[i]),
                    owns ? pictures[n].pts : mediakit::CPsMuxer::kNoPts, dts, owns && pictures[n].bKey));
            }
            QVERIFY(mux.Finish());
        }

        const QString dst =
            m_dir.filePath(QString("cut-%1-%2-%3-clip.mpg").arg(bFrames).arg(nCutAt).arg(nPicturesAPacket));
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QCOMPARE(CLIPWRIGHT_Clip(h, Bytes(src).c_str(), 2480, 6000, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        CLIPWRIGHT_DestroyHandle(h);

        // The clip's pictures in stored order are the source's from the key picture at 2 s, each
        // stamped as the source stamps it, moved by the same amount.
        AVFormatContext* pOpened = nullptr;
        QCOMPARE(mediakit::OpenRecordingInput(&pOpened, Bytes(dst), 0), 0);
        mediakit::AvInputPtr clip(pOpened);
        const int v = av_find_best_stream(clip.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        QVERIFY(v >= 0);
        const int nRange = (6000 - 2000) / kFrameMs;
        mediakit::AvPacketPtr pkt = mediakit::makePacket();
        int i = 0;
        int64_t shift = 0;
        while (av_read_frame(clip.get(), pkt.get()) >= 0) {
            const int64_t pts = av_rescale_q(pkt->pts, clip->streams[v]->time_base, AVRational{1, 90000});
            const int64_t dts = av_rescale_q(pkt->dts, clip->streams[v]->time_base, AVRational{1, 90000});
            av_packet_unref(pkt.get());
            QVERIFY2(size_t(50 + i) < pictures.size(), qPrintable(QString("%1 pictures").arg(i)));
            const Picture& p = pictures[size_t(50 + i)];
            if (i == 0) {
                QVERIFY(p.bKey);
                shift = pts - p.pts;
            }
            QVERIFY2(pts - p.pts == shift && dts - p.dts == shift,
                     qPrintable(QString("picture %1 at %2 (decoded at %3), the source's at %4 (%5), moved by %6")
                                    .arg(i)
                                    .arg(pts)
                                    .arg(dts)
                                    .arg(p.pts)
                                    .arg(p.dts)
                                    .arg(shift)));
            ++i;
        }
        QVERIFY2(i >= nRange && i <= nRange + bFrames, qPrintable(QString("%1 pictures").arg(i)));
        const Pictures& source = SourcePictures(ts);
        const Pictures clipped = DecodedPictures(dst);
        QCOMPARE(clipped.md5.mid(0, nRange), source.md5.mid(50, nRange));
    }

    // What ffmpeg writes with x264 and x265 in Matroska, MP4, a transport stream, a DVD program
    // stream, AVI and a raw stream, with B-frames and open groups (whose leading pictures refer to the
    // group before) or closed ones: a clip from any start decodes without a complaint, and its
    // pictures are the source's from the key picture at or before the begin, at the source's times.
    // Its end falls anywhere in a run of B-pictures: the P-picture they refer to, shown after the end,
    // comes along, and so do the B-pictures shown before it, so the clip holds every picture from its
    // first to its last.
    void clipsDecodeAsTheSource_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("bOpenGroups");
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("beginMs");
        QTest::addColumn<int>("endMs");
        const std::pair<int, int> ranges[] = {{0, 3000},    {0, 4360},    {2000, 5000}, {2000, 5120},
                                              {2480, 5480}, {2480, 7040}, {5000, 6920}, {5000, 8000}};
        for (const char* codec : {"h264", "h265"})
            for (const bool open : {true, false})
                for (const QString container : {"mkv", "mp4", "ts", "vob", "avi", "raw"})
                    for (const auto& [begin, end] : ranges)
                        // ffmpeg writes no H.265 into a DVD program stream, and its H.265 in AVI is
                        // no recording we copy.
                        if ((container != "vob" && container != "avi") || QString(codec) == "h264")
                            QTest::addRow("%s, %s groups, %s, %d-%d ms", codec, open ? "open" : "closed",
                                          qPrintable(container), begin, end)
                                << QString(codec) << open << container << begin << end;
    }

    void clipsDecodeAsTheSource()
    {
        QFETCH(QString, codec);
        QFETCH(bool, bOpenGroups);
        QFETCH(QString, container);
        QFETCH(int, beginMs);
        QFETCH(int, endMs);
        // Every row's source at once, several written at a time.
        WriteGroups({{"h264", true}, {"h264", false}}, {"mkv", "mp4", "ts", "vob", "avi", "raw"});
        WriteGroups({{"h265", true}, {"h265", false}}, {"mkv", "mp4", "ts", "raw"});
        const QString src = GroupsSource(codec, bOpenGroups, container);
        QVERIFY(!src.isEmpty());
        const QString mkv = GroupsSource(codec, bOpenGroups, "mkv");
        // Open groups have leading pictures, closed ones none.
        if (!m_leadingPictures.contains(mkv))
            m_leadingPictures[mkv] = LeadingPictures(mkv);
        QCOMPARE(m_leadingPictures[mkv] > 0, bOpenGroups);
        // The pictures as the first container holds them: ffmpeg tells their times where it reads every
        // one's.
        const Pictures& source = SourcePictures(mkv);
        QVERIFY2(source.complaints.isEmpty(), qPrintable(source.complaints));
        QCOMPARE(source.md5.size(), 200);

        const QString dst = m_dir.filePath(QString("groups-%1-%2-%3-%4-clip.%5")
                                               .arg(codec, bOpenGroups ? "open" : "closed")
                                               .arg(beginMs)
                                               .arg(endMs)
                                               .arg(QFileInfo(src).suffix()));
        // The muxer takes every packet as it is given (an AVI's sound with its stamps, for one).
        QString muxer;
        QCOMPARE(ClipOf(src, beginMs, endMs, dst, &muxer), int(CLIPWRIGHT_OK));
        QVERIFY2(muxer.isEmpty(), qPrintable(muxer));

        const Pictures clip = DecodedPictures(dst);
        QVERIFY2(clip.complaints.isEmpty(), qPrintable(clip.complaints));
        const int key = beginMs / 2000 * 50;
        const QString differ = PicturesDiffer(clip, source, key);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
        // The source's pictures one after another, none left out.
        for (int i = 0; i < clip.md5.size(); ++i)
            QVERIFY2(key + i < source.md5.size() && clip.md5.at(i) == source.md5.at(key + i),
                     qPrintable(QString("picture %1 of %2 is not the source's picture %3")
                                    .arg(i)
                                    .arg(clip.md5.size())
                                    .arg(key + i)));
        // Every picture of the range is there; the last ones bring those up to the P-picture they
        // refer to (three B-frames: at most three).
        const int nRange = (endMs - key * kFrameMs) / kFrameMs;
        QVERIFY2(clip.md5.size() >= nRange && clip.md5.size() <= nRange + 3,
                 qPrintable(QString("%1 pictures for a range of %2").arg(clip.md5.size()).arg(nRange)));
    }

    // A range that begins in the first group of a recording, or in its last two seconds, in the
    // containers cameras write (and MOV with G.711 sound, MPEG-4 part 2 and MPEG-2 in AVI, whose
    // pictures are shown by their types): the clip holds the source's pictures from the key picture at
    // or before the begin, one after another, up to the last one shown before the end (with the
    // pictures after it that the last ones are decoded with); it decodes without a complaint, its
    // muxer complains of nothing, its sound starts with its first picture, and it keeps the source's
    // container.
    void clipsAtTheEdges_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("beginMs");
        QTest::addColumn<int>("endMs");
        const std::pair<int, int> edges[] = {{1000, 2500}, {40, 1540}, {8000, 15000}, {7960, 15000}};
        for (const char* kind : {"ffmpeg ts", "ffmpeg ps", "gstreamer ts"})
            for (const auto& [begin, end] : edges)
                QTest::addRow("%s, %d-%d ms", kind, begin, end) << QString(kind) << begin << end;
        const std::pair<int, int> ranges[] = {{0, 7000}, {2480, 5520}};
        for (const char* kind : {"G.711 mov", "AAC mov"})
            for (const auto& [begin, end] : ranges)
                QTest::addRow("%s, %d-%d ms", kind, begin, end) << QString(kind) << begin << end;
        const std::pair<int, int> avi[] = {{0, 8000}, {0, 2000}, {2480, 5520}, {6000, 15000}};
        for (const char* kind : {"MPEG-4 avi", "Xvid avi", "MPEG-2 avi"})
            for (const auto& [begin, end] : avi)
                QTest::addRow("%s, %d-%d ms", kind, begin, end) << QString(kind) << begin << end;
    }

    void clipsAtTheEdges()
    {
        QFETCH(QString, kind);
        QFETCH(int, beginMs);
        QFETCH(int, endMs);
        // Every row's source at once, several written at a time.
        QList<Job> jobs;
        for (const QString& k : EdgeKinds())
            jobs << EdgeJob(k);
        WriteAll(jobs);
        const QString src = m_dir.filePath(EdgeJob(kind).name);
        QVERIFY(QFileInfo::exists(src));
        const Pictures& source = SourcePictures(src);
        QVERIFY2(source.complaints.isEmpty(), qPrintable(source.complaints));
        // Xvid leaves two empty chunks after its first picture, and ends two pictures short.
        QCOMPARE(source.md5.size(), kind == "Xvid avi" ? 248 : 250);
        const QString ext = QFileInfo(src).suffix();
        const QString dst = m_dir.filePath(
            QString("edge-%1-%2-%3.%4").arg(QString(kind).replace(' ', '-')).arg(beginMs).arg(endMs).arg(ext));
        QString muxer;
        QCOMPARE(ClipOf(src, beginMs, endMs, dst, &muxer), int(CLIPWRIGHT_OK));
        QVERIFY2(muxer.isEmpty(), qPrintable(muxer));

        const Pictures clip = DecodedPictures(dst);
        QVERIFY2(clip.complaints.isEmpty(), qPrintable(clip.complaints));
        const auto [first, last] = RangeInSource(source, beginMs, endMs);
        const QString run = NotSourceRun(clip, source, first, last, 3);
        QVERIFY2(run.isEmpty(), qPrintable(run));
        const Tracks in = ReadTracks(src), out = ReadTracks(dst);
        QCOMPARE(out.sound.codec, in.sound.codec);
        QVERIFY(!out.sound.timesUs.empty());
        const int64_t gapUs = out.sound.timesUs.front() - out.video.timesUs.front();
        QVERIFY2(std::abs(gapUs) <= std::max(in.sound.nStepUs, out.sound.nStepUs),
                 qPrintable(QString("sound starts %1 us after the first picture").arg(gapUs)));
        char szExt[16] = {};
        QCOMPARE(CLIPWRIGHT_GetOutputExtension(Bytes(src).c_str(), szExt, sizeof(szExt)), int(CLIPWRIGHT_OK));
        QCOMPARE(QString(szExt), ext == "vob" ? QString("ps") : ext);
        if (ext == "mov") {
            // QuickTime, as the source: its brand, not the MP4 muxer's.
            AVFormatContext* pOpened = nullptr;
            QCOMPARE(avformat_open_input(&pOpened, Bytes(dst).c_str(), nullptr, nullptr), 0);
            mediakit::AvInputPtr written(pOpened);
            const AVDictionaryEntry* brand = av_dict_get(written->metadata, "major_brand", nullptr, 0);
            QVERIFY(brand);
            QCOMPARE(QString(brand->value).trimmed(), QString("qt"));
        }
    }

    void clipSoundInStep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("beginMs");
        QTest::addColumn<int>("endMs");
        // From the first group to the middle of a run of B-frames, and from between two key pictures to
        // just before the end of one: the pictures run past the end either way.
        const std::pair<int, int> ranges[] = {{1000, 4100}, {2480, 4960}};
        for (const QString& kind : SoundKinds())
            for (const auto& [begin, end] : ranges)
                QTest::addRow("%s, %d-%d ms", qPrintable(kind), begin, end) << kind << begin << end;
    }

    // A clip's sound plays against its pictures where the source's does, as ffmpeg plays both: each
    // click sounds as long after the start of the picture shown with it as in the source, to within
    // 20 ms (AVI keeps no time for its sound, and plays its first sound packet with the first picture
    // decoded). And it runs on to the end of the clip's last picture, to within one of its packets:
    // with B-frames the pictures run past the range's end (those its last pictures are decoded with,
    // and the ones shown before those).
    void clipSoundInStep()
    {
        QFETCH(QString, kind);
        QFETCH(int, beginMs);
        QFETCH(int, endMs);
        // Every row's source at once, several written at a time; GStreamer's after the track it muxes.
        WriteAll({ClickJob()});
        QList<Job> jobs;
        for (const QString& k : SoundKinds())
            jobs << SoundKindJob(k);
        WriteAll(jobs);
        const QString src = m_dir.filePath(SoundKindJob(kind).name);
        QVERIFY(QFileInfo::exists(src));
        const QString dst = m_dir.filePath(QString("%1-%2-%3.%4")
                                               .arg(QFileInfo(src).completeBaseName())
                                               .arg(beginMs)
                                               .arg(endMs)
                                               .arg(QFileInfo(src).suffix()));
        QString muxer;
        QCOMPARE(ClipOf(src, beginMs, endMs, dst, &muxer), int(CLIPWRIGHT_OK));
        const Tracks out = ReadTracks(dst);
        QVERIFY(out.sound.timesUs.size() > 1);
        // libavformat alone takes our recordings' G.711 for MPEG audio (and its transport stream
        // muxer says it writes it as private data): their pictures end where their stamps say.
        const bool ours = kind.startsWith("ours");
        int64_t picturesEndUs = out.video.nEndUs;
        Pictures source, clip;
        if (!ours) {
            QVERIFY2(muxer.isEmpty(), qPrintable(muxer));
            source = SourcePictures(src);
            QVERIFY2(source.complaints.isEmpty(), qPrintable(source.complaints));
            QCOMPARE(source.md5.size(), 150);
            clip = DecodedPictures(dst);
            QVERIFY2(clip.complaints.isEmpty(), qPrintable(clip.complaints));
            const auto [first, last] = RangeInSource(source, beginMs, endMs);
            const QString run = NotSourceRun(clip, source, first, last, 3);
            QVERIFY2(run.isEmpty(), qPrintable(run));
            const std::vector<int64_t> shownUs(clip.timesUs.begin(), clip.timesUs.end());
            picturesEndUs = shownUs.back() + CommonestStep(shownUs);
        }
        QVERIFY2(std::abs(out.sound.nEndUs - picturesEndUs) <= out.sound.nStepUs,
                 qPrintable(QString("the sound ends %1 us after the last picture, its packets last %2 us")
                                .arg(out.sound.nEndUs - picturesEndUs)
                                .arg(out.sound.nStepUs)));
        if (!ours) {
            const Sound& sourceSound = SourceSound(src);
            QVERIFY2(sourceSound.complaints.isEmpty(), qPrintable(sourceSound.complaints));
            QCOMPARE(sourceSound.clicksUs.size(), 6);
            const Sound sound = DecodedSound(dst);
            QVERIFY2(sound.complaints.isEmpty(), qPrintable(sound.complaints));
            const QList<qint64> shifts = ClickShiftsUs(clip, sound, source, sourceSound);
            QVERIFY2(shifts.size() >= 2, qPrintable(QString("%1 clicks to measure").arg(shifts.size())));
            for (const qint64 shiftUs : shifts)
                QVERIFY2(
                    std::abs(shiftUs) <= 20000,
                    qPrintable(
                        QString("a click sounds %1 us later against the pictures than in the source").arg(shiftUs)));
        }
    }

    // A recording clipped at key pictures into pieces that are merged again is the recording: every
    // picture once, in order, at its time, decoded without a complaint (open groups' key pictures end
    // one piece as the picture its last pictures refer to, and start the next).
    void clipsMergedBack_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("bOpenGroups");
        QTest::addColumn<QString>("container");
        for (const char* codec : {"h264", "h265"})
            for (const char* container : {"mp4", "mkv", "ts"})
                QTest::addRow("%s, open groups, %s", codec, container) << QString(codec) << true << QString(container);
        QTest::newRow("h264, closed groups, mp4") << "h264" << false << "mp4";
    }

    void clipsMergedBack()
    {
        QFETCH(QString, codec);
        QFETCH(bool, bOpenGroups);
        QFETCH(QString, container);
        WriteGroups({{"h264", true}, {"h265", true}, {"h264", false}}, {"mp4", "mkv", "ts"});
        const QString src = GroupsSource(codec, bOpenGroups, container);
        QVERIFY(!src.isEmpty());
        const Pictures& source = SourcePictures(src);
        QVERIFY2(source.complaints.isEmpty(), qPrintable(source.complaints));
        QCOMPARE(source.md5.size(), 200);
        const QString tag = QString("back-%1-%2-%3").arg(codec, bOpenGroups ? "open" : "closed", container);
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        const std::pair<int, int> pieces[] = {{0, 2000}, {2000, 6000}, {6000, 15000}};
        for (const auto& [begin, end] : pieces) {
            const QString piece = m_dir.filePath(QString("%1-%2.%3").arg(tag).arg(begin).arg(container));
            QCOMPARE(ClipOf(src, begin, end, piece), int(CLIPWRIGHT_OK));
            QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(piece).c_str(), 0, uint32_t(end - begin)), int(CLIPWRIGHT_OK));
        }
        const QString dst = m_dir.filePath(tag + "." + container);
        {
            LibavLog muxer(AV_LOG_WARNING, true);
            QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
            QVERIFY2(muxer.Text().isEmpty(), qPrintable(muxer.Text()));
        }
        CLIPWRIGHT_DestroyHandle(h);
        const Pictures merged = DecodedPictures(dst);
        QVERIFY2(merged.complaints.isEmpty(), qPrintable(merged.complaints));
        QCOMPARE(merged.md5, source.md5);
        const QString differ = PicturesDiffer(merged, source, 0);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }

    // Clips of open groups (x264, x265) cut between key pictures, merged: a decoder carries nothing of
    // one clip into the next (its pictures' order, its references), so the merge shows each clip's
    // pictures as the clip alone shows them, one clip after another, and decodes without a complaint;
    // also where a clip's key picture is shown before the end of the clip it follows.
    void openGroupClipsMerged_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("ranges"); // the clips, "begin-end" in ms each
        for (const char* codec : {"h264", "h265", "h264-refs5"})
            for (const char* container : {"mkv", "mp4", "mov", "ts", "ps", "avi", "raw"})
                for (const char* ranges : {"0-3000 3000-7000", "0-2500 2500-6100 4600-8000"})
                    // AVI takes no H.265; x264 with more references in two containers.
                    if ((QString(container) != "avi" || QString(codec) == "h264")
                        && (QString(codec) != "h264-refs5" || QString(container) == "mkv"
                            || QString(container) == "ts"))
                        QTest::addRow("%s, %s, %s", codec, container, ranges)
                            << QString(codec) << QString(container) << QString(ranges);
    }

    void openGroupClipsMerged()
    {
        QFETCH(QString, codec);
        QFETCH(QString, container);
        QFETCH(QString, ranges);
        // Every row's source at once, several written at a time. ffmpeg writes no H.265 into a DVD
        // program stream: our recording tool writes that.
        WriteGroups({{"h264", true}}, {"mkv", "mp4", "mov", "ts", "vob", "avi", "raw"});
        WriteGroups({{"h265", true}}, {"mkv", "mp4", "mov", "ts", "raw"});
        WriteGroups({{"h264-refs5", true}}, {"mkv", "ts"});
        const QStringList openH265{"--codec", "h265", "--open-gop", "--bframes", "3", "--gop", "50", "--audio", "aac"};
        WriteAll(
            {SourceJob("ps", "groups-h265-open-ps", openH265), SourceJob("mkv", "groups-h265-open-ours", openH265)});
        const QString src = container != "ps" ? GroupsSource(codec, true, container)
            : codec == "h264"                 ? GroupsSource(codec, true, "vob")
                                              : Source("ps", "groups-h265-open-ps", openH265);
        QVERIFY(!src.isEmpty());
        // Open groups, as Matroska shows: key pictures with pictures that lead them.
        const QString twin = container == "ps" && codec == "h265" ? Source("mkv", "groups-h265-open-ours", openH265)
                                                                  : GroupsSource(codec, true, "mkv");
        QVERIFY(LeadingPictures(twin) > 0);

        const QString tag = QString("open-%1-%2-%3").arg(codec, container, QString(ranges).replace(' ', '_'));
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QStringList alone;
        for (const QString& range : ranges.split(' ')) {
            const int beginMs = range.section('-', 0, 0).toInt(), endMs = range.section('-', 1, 1).toInt();
            const QString clip = m_dir.filePath(QString("%1-%2.%3").arg(tag, range, QFileInfo(src).suffix()));
            QCOMPARE(ClipOf(src, beginMs, endMs, clip), int(CLIPWRIGHT_OK));
            // Alone, a clip of x264's open groups with five references may complain where its decoder
            // stands in for the pictures before its key picture; its pictures are the source's.
            alone += DecodedPictures(clip).md5;
            QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(clip).c_str(), 0, uint32_t(endMs - beginMs)),
                     int(CLIPWRIGHT_OK));
        }
        const QString dst = m_dir.filePath(tag + "." + QFileInfo(src).suffix());
        QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        CLIPWRIGHT_DestroyHandle(h);
        const Pictures merged = DecodedPictures(dst);
        QVERIFY2(merged.complaints.isEmpty(), qPrintable(merged.complaints));
        QCOMPARE(merged.md5, alone);
    }

    // Recordings whose encoder settings differ (another profile, bit depth or chroma format; a camera's
    // encoder restarted with other settings), merged with a recording of the first settings and that
    // one again. Where the container carries each input's parameter sets with its pictures, the merge
    // shows every picture of each input; where it keeps one description of the pictures (MP4,
    // QuickTime, Matroska), pictures of another format are refused as not joinable, when listed and
    // when merged, leaving nothing behind.
    void mergeAcrossEncoderSettings_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("bJoined");
        for (const char* container : {"mp4", "mov", "mkv", "ts", "vob"})
            for (const char* settings : {"main", "10-bit", "4:2:2"}) {
                const bool carried = QString(container) == "ts" || QString(container) == "vob";
                QTest::addRow("%s, high and %s", container, settings)
                    << QString(container) << QString(settings) << (carried || QString(settings) == "main");
            }
    }

    void mergeAcrossEncoderSettings()
    {
        QFETCH(QString, container);
        QFETCH(QString, settings);
        QFETCH(bool, bJoined);
        QList<Job> jobs;
        for (const char* c : {"mp4", "mov", "mkv", "ts", "vob"})
            for (const char* s : {"high", "main", "10-bit", "4:2:2"})
                jobs << SettingsJob(c, s);
        WriteAll(jobs);
        const QString first = m_dir.filePath(SettingsJob(container, "high").name);
        const QString other = m_dir.filePath(SettingsJob(container, settings).name);
        QVERIFY(QFileInfo::exists(first) && QFileInfo::exists(other));
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(first).c_str(), 0, 2000), int(CLIPWRIGHT_OK));
        if (!bJoined) {
            QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(other).c_str(), 0, 2000), int(CLIPWRIGHT_E_MISMATCH));
            // Listed while it had the first settings, rewritten before the merge.
            QTemporaryDir dir;
            const QString listed = dir.filePath("listed." + container);
            QVERIFY(QFile::copy(first, listed));
            QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(listed).c_str(), 0, 2000), int(CLIPWRIGHT_OK));
            QFile f(listed);
            QFile o(other);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && o.open(QIODevice::ReadOnly));
            QVERIFY(f.write(o.readAll()) > 0);
            f.close();
            const QStringList before = FilesIn(dir.path());
            QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dir.filePath("merged." + container)).c_str()),
                     int(CLIPWRIGHT_E_MISMATCH));
            QCOMPARE(FilesIn(dir.path()), before);
            CLIPWRIGHT_DestroyHandle(h);
            return;
        }
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(other).c_str(), 0, 2000), int(CLIPWRIGHT_OK));
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(first).c_str(), 0, 2000), int(CLIPWRIGHT_OK));
        const QString dst =
            m_dir.filePath(QString("settings-merged-%1.%2").arg(QString(settings).replace(':', '-'), container));
        QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        CLIPWRIGHT_DestroyHandle(h);
        const Pictures& a = SourcePictures(first);
        const Pictures& b = SourcePictures(other);
        QVERIFY2(a.complaints.isEmpty() && b.complaints.isEmpty(), qPrintable(a.complaints + b.complaints));
        QCOMPARE(a.md5.size(), 50);
        const Pictures merged = DecodedPictures(dst);
        QVERIFY2(merged.complaints.isEmpty(), qPrintable(merged.complaints));
        QCOMPARE(merged.md5, a.md5 + b.md5 + a.md5);
    }

    // A recording cut off part way (a copy that stopped, a camera that lost power) still tells its
    // whole length in its header (Matroska, MP4 with its index first): a range past the data holds
    // no picture and is refused, leaving nothing behind; one that reaches into the data is clipped
    // up to where the data ends, also from the data's last key picture (no later key picture shows
    // a seek that it landed past it).
    void cutOffRecording_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("beginMs"); // below 0: that far less 1 ms after the data's last whole key picture
        QTest::addColumn<int>("endMs");
        QTest::addColumn<int>("result");
        for (const QString container : {"mkv", "mp4", "ts"}) {
            QTest::addRow("%s, past the data", qPrintable(container))
                << container << 6000 << 7600 << int(CLIPWRIGHT_E_RANGE);
            QTest::addRow("%s, from inside the data", qPrintable(container))
                << container << 2480 << 7600 << int(CLIPWRIGHT_OK);
            QTest::addRow("%s, from the data's last whole key picture", qPrintable(container))
                << container << -1 << 7600 << int(CLIPWRIGHT_OK);
            QTest::addRow("%s, from just after the data's last whole key picture", qPrintable(container))
                << container << -41 << 7600 << int(CLIPWRIGHT_OK);
        }
    }

    void cutOffRecording()
    {
        QFETCH(QString, container);
        QFETCH(int, beginMs);
        QFETCH(int, endMs);
        QFETCH(int, result);
        const QString whole = GroupsSource("h264", false, container);
        QVERIFY(!whole.isEmpty());
        // Cut once per run, and decoded once: the rows of a container share it.
        const QString src = m_dir.filePath("cut-h264-closed." + container);
        if (!QFileInfo::exists(src)) {
            QFile in(whole), out(src);
            QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            // Six tenths: the data ends part way through the group of a whole key picture.
            const QByteArray part = in.read(in.size() * 6 / 10);
            QCOMPARE(out.write(part), qint64(part.size()));
        }
        QTemporaryDir dir;
        const QStringList before = FilesIn(dir.path());
        const Pictures source = result == CLIPWRIGHT_OK ? SourcePictures(src) : Pictures();
        QVERIFY(result != CLIPWRIGHT_OK || (source.md5.size() > 60 && source.md5.size() < 150));
        int key = beginMs / 2000 * 50;
        if (beginMs < 0) {
            // The data's last picture may be cut off itself.
            key = int(source.intra.lastIndexOf(true, source.intra.size() - 2));
            beginMs = key * kFrameMs - beginMs - 1;
        }
        const QString dst = dir.filePath("clip." + container);
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QCOMPARE(CLIPWRIGHT_Clip(h, Bytes(src).c_str(), uint32_t(beginMs), uint32_t(endMs), Bytes(dst).c_str()),
                 result);
        CLIPWRIGHT_DestroyHandle(h);
        if (result != CLIPWRIGHT_OK) {
            QCOMPARE(FilesIn(dir.path()), before);
            return;
        }
        // From the key picture at or before the begin to the last whole picture of the data.
        const Pictures clip = DecodedPictures(dst);
        QVERIFY(clip.md5.size() >= source.md5.size() - key - 1);
        QCOMPARE(clip.md5.mid(0, 10), source.md5.mid(key, 10));
    }

    // GStreamer's program stream muxer leaves the decode times off the first pictures, whose decode
    // times would be below zero (the key picture and the one after it, shown after the two B-pictures
    // that follow them): a clip from the start and a merge give every picture its source time, and
    // ffmpeg decodes the output without a complaint and shows each picture at its time.
    void programStreamWithoutFirstDecodeTimes_data()
    {
        QTest::addColumn<int>("beginMs");
        QTest::addColumn<int>("count"); // files merged; 1: a clip
        QTest::newRow("clip from the start") << 0 << 1;
        QTest::newRow("clip from the middle") << 2480 << 1;
        QTest::newRow("merge of three") << 0 << 3;
    }

    void programStreamWithoutFirstDecodeTimes()
    {
        QFETCH(int, beginMs);
        QFETCH(int, count);
        const QString src = m_dir.filePath("gst-ps.mpg");
        if (!QFileInfo::exists(src)) {
            QProcess gst;
            gst.start("gst-launch-1.0",
                      {"-q", "videotestsrc", "num-buffers=100", "pattern=ball", "!",
                       "video/x-raw,width=320,height=240,framerate=25/1", "!", "x264enc", "bframes=2", "b-adapt=false",
                       "key-int-max=25", "!", "mpegpsmux", "!", "filesink", "location=" + src});
            QVERIFY(gst.waitForFinished(120000));
            QVERIFY2(gst.exitStatus() == QProcess::NormalExit && gst.exitCode() == 0, gst.readAllStandardError());
        }
        // The fixture has the fault: its first two pictures come without a decode time, which a
        // reader takes for their presentation time, and so decodes the second after the third.
        {
            AVFormatContext* pOpened = nullptr;
            QCOMPARE(mediakit::OpenRecordingInput(&pOpened, Bytes(src), 0), 0);
            mediakit::AvInputPtr in(pOpened);
            in->flags |= AVFMT_FLAG_NOFILLIN; // the stamps as the packets carry them
            const int v = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            QVERIFY(v >= 0);
            QVERIFY(av_seek_frame(in.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0);
            QList<qint64> pts, dts;
            mediakit::AvPacketPtr pkt = mediakit::makePacket();
            while (dts.size() < 3 && av_read_frame(in.get(), pkt.get()) >= 0) {
                if (pkt->stream_index == v)
                    pts << pkt->pts, dts << pkt->dts;
                av_packet_unref(pkt.get());
            }
            QCOMPARE(dts.size(), 3);
            QCOMPARE(dts.mid(0, 2), pts.mid(0, 2));
            QVERIFY2(dts[1] > dts[2], qPrintable(QString("decoded at %1, %2, %3").arg(dts[0]).arg(dts[1]).arg(dts[2])));
        }
        // ffmpeg shows the source's pictures in their order, but not at their times (the B-pictures
        // after the second picture come 0.2 s late): those are the source's own.
        Pictures source = SourcePictures(src);
        QVERIFY2(source.complaints.isEmpty(), qPrintable(source.complaints));
        QCOMPARE(source.md5.size(), 100);
        const Tracks stored = ReadTracks(src);
        QCOMPARE(int(stored.video.timesUs.size()), 100);
        source.timesUs = QList<qint64>(stored.video.timesUs.begin(), stored.video.timesUs.end());

        const QString dst = m_dir.filePath(QString("gst-ps-%1-x%2.mpg").arg(beginMs).arg(count));
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        if (count == 1) {
            QCOMPARE(CLIPWRIGHT_Clip(h, Bytes(src).c_str(), uint32_t(beginMs), 60000, Bytes(dst).c_str()),
                     int(CLIPWRIGHT_OK));
        } else {
            for (int i = 0; i < count; ++i)
                QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(src).c_str(), 0, 4000), int(CLIPWRIGHT_OK));
            QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        }
        CLIPWRIGHT_DestroyHandle(h);

        const Pictures out = DecodedPictures(dst);
        QVERIFY2(out.complaints.isEmpty(), qPrintable(out.complaints));
        const int key = beginMs / 1000 * 25;
        QCOMPARE(out.md5.size(), count * (source.md5.size() - key));
        const int64_t spanUs = source.timesUs.back() - source.timesUs.front() + kFrameMs * 1000;
        const QString differ = PicturesDiffer(out, source, key, spanUs);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }

    // Where a segment starts and ends, packet by packet. Packets are KIND:DECODE_MS:SHOWN_MS with K a
    // key picture, P another picture, p a picture without a presentation time of its own (shown at
    // its decode time as far as the gate knows), A sound; the pictures' tail is 2 s. A step
    // "trail+copy" writes the pictures set aside before the packet.
    void segmentGate_data()
    {
        QTest::addColumn<int>("beginMs");
        QTest::addColumn<int>("endMs"); // -1: to the end
        QTest::addColumn<bool>("canSeekEarlier");
        QTest::addColumn<QStringList>("packets");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("key frame at the begin, the next picture starts the copy")
            << 1000 << 3000 << false << QStringList{"K:1000:1000", "P:1040:1080", "A:1000:1000"}
            << QStringList{"start", "flush+copy", "copy"};
        QTest::newRow("a later key frame before the begin starts the group afresh")
            << 1500 << 3000 << false
            << QStringList{"K:0:0", "P:40:40", "A:20:20", "K:1000:1000", "P:1040:1520", "P:1080:1560"}
            << QStringList{"start", "hold", "hold", "start", "flush+copy", "copy"};
        QTest::newRow("before the first key frame: pictures dropped, sound held")
            << 1000 << 3000 << false << QStringList{"P:0:0", "A:0:0", "K:40:40", "A:40:40"}
            << QStringList{"drop", "hold", "start", "hold"};
        QTest::newRow("first key frame past the begin, reading began later: seek earlier")
            << 1000 << 3000 << true << QStringList{"A:1900:1900", "K:2000:2000"} << QStringList{"hold", "seek"};
        QTest::newRow("first key frame past the begin, reading began at the start: start there")
            << 1000 << 3000 << false << QStringList{"K:2000:2000", "P:2040:2040"} << QStringList{"start+flush", "copy"};
        QTest::newRow("a picture without its own presentation time does not start the copy")
            << 1000 << 3000 << false << QStringList{"K:960:960", "p:1040:1040", "P:1080:1120"}
            << QStringList{"start", "hold", "flush+copy"};
        QTest::newRow("pictures and sound after the end set aside, sound by presentation time, the tail ends it")
            << 0 << 1000 << false
            << QStringList{"K:0:0",       "P:40:80",    "P:960:1000",  "A:990:990",  "P:1000:1040",
                           "A:1000:1000", "A:1500:980", "P:2960:2960", "P:3000:3000"}
            << QStringList{"start", "flush+copy", "trail", "copy", "trail", "trail", "copy", "trail", "end"};
        QTest::newRow("to the end of the input")
            << 0 << -1 << false << QStringList{"K:0:0", "P:40:40", "P:86400000:86400000", "A:86400000:86400000"}
            << QStringList{"start", "flush+copy", "copy", "copy"};
        QTest::newRow("pictures shown before the key frame lead it: left out, held or copied")
            << 1000 << 3000 << false
            << QStringList{"K:880:1000", "P:920:960", "A:990:990", "P:960:1160", "P:1000:1080", "P:1040:1040"}
            << QStringList{"start", "drop", "hold", "flush+copy", "copy", "copy"};
        QTest::newRow("pictures leading a key frame past the begin are left out")
            << 1000 << 3000 << false << QStringList{"K:1880:2000", "P:1920:1960", "P:1960:2160", "P:2000:2080"}
            << QStringList{"start+flush", "drop", "copy", "copy"};
        QTest::newRow("pictures that lead a later key frame are the segment's")
            << 0 << 3000 << false << QStringList{"K:0:0", "P:40:80", "K:80:200", "P:120:160", "P:160:240"}
            << QStringList{"start", "flush+copy", "copy", "copy", "copy"};
        QTest::newRow("a range that ends before its first picture after the begin")
            << 1000 << 1020 << false << QStringList{"K:0:0", "P:1040:1040", "A:1000:1000", "P:3020:3020"}
            << QStringList{"start", "flush+trail", "copy", "end"};
        QTest::newRow("a picture after the end that one of the range is decoded after comes with those before it")
            << 0 << 1000 << false
            << QStringList{"K:0:0",       "P:880:1080",  "P:920:960",   "P:960:1000", "P:1000:1040",
                           "P:1040:1240", "P:1080:1160", "A:1100:1100", "P:3000:3000"}
            << QStringList{"start", "flush+trail", "trail+copy", "copy", "copy", "trail", "trail", "trail", "end"};
        QTest::newRow("pictures set aside go with a later one shown before a picture written")
            << 0 << 1000 << false
            << QStringList{"K:0:0",       "P:920:1120",  "P:960:960",   "P:1000:1040", "P:1040:1200",
                           "P:1080:1080", "P:1120:1160", "P:1160:1320", "P:3200:3200"}
            << QStringList{"start", "flush+trail", "trail+copy", "copy", "trail", "trail+copy", "copy", "trail", "end"};
        QTest::newRow("pictures without a presentation time of their own end by decode time")
            << 0 << 1000 << false << QStringList{"K:0:0", "P:40:40", "p:960:960", "p:1000:1000", "P:3000:3000"}
            << QStringList{"start", "flush+copy", "copy", "trail", "end"};
        // More pictures after the end than a decoder holds back: none shown before them can follow.
        QStringList packets{"K:0:0", "P:960:960"}, steps{"start", "flush+copy"};
        for (int i = 0; i <= clipwright::PictureTrail::kMaxTrail; ++i) {
            packets << QString("P:%1:%2").arg(1000 + 40 * i).arg(1040 + 40 * i);
            steps << (i < clipwright::PictureTrail::kMaxTrail ? "trail" : "drop");
        }
        QTest::newRow("no more than a decoder holds is set aside")
            << 0 << 1000 << false << (packets << "P:1800:960") << (steps << "drop");
    }

    void segmentGate()
    {
        QFETCH(int, beginMs);
        QFETCH(int, endMs);
        QFETCH(bool, canSeekEarlier);
        QFETCH(QStringList, packets);
        QFETCH(QStringList, steps);
        clipwright::SegmentGate gate(beginMs * 1000LL, endMs < 0 ? INT64_MAX : endMs * 1000LL, 2000 * 1000LL);
        QStringList got;
        for (const QString& text : packets) {
            const QStringList f = text.split(':');
            QCOMPARE(f.size(), 3);
            clipwright::GatePacket p;
            p.bRef = f[0] != "A";
            p.bKey = f[0] == "K";
            p.bShownAtKnown = f[0] != "p";
            p.nDecodeUs = f[1].toLongLong() * 1000;
            p.nShowUs = f[2].toLongLong() * 1000;
            got << StepText(gate.Next(p, canSeekEarlier));
        }
        QCOMPARE(got, steps);
    }

    // The stamps a picture leaves the stamp rules with, picture by picture. Pictures are
    // KIND:SHOWN:DECODED:ORDER in a time base of a millisecond at 25 frames a second, with K a key
    // picture, P another, "-" where the source gives nothing; R is a seek. What comes out is
    // SHOWN:DECODED, in the order it comes out, and "end" where the input ends.
    void pictureStamps_data()
    {
        QTest::addColumn<int>("nReorderFrames");
        QTest::addColumn<int>("nPocStep");
        QTest::addColumn<QString>("storage"); // packets: a program or transport stream; counted: AVI, raw
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("stamped pictures pass as they are")
            << 2 << 2 << "other" << QStringList{"K:80:0:-", "P:200:40:-", "P:120:80:-", "P:160:120:-"}
            << QStringList{"80:0", "200:40", "120:80", "160:120", "end"};
        QTest::newRow("a raw stream is counted at the frame rate")
            << 0 << 2 << "counted" << QStringList{"K:-:-:-", "P:-:-:-", "P:-:-:-"}
            << QStringList{"0:0", "40:40", "80:80", "end"};
        QTest::newRow("stampless pictures of a packet stream before its first stamp are left without")
            << 0 << 2 << "packets" << QStringList{"P:-:-:-", "K:0:0:-", "P:-:-:-"}
            << QStringList{"-:-", "0:0", "40:40", "end"};
        QTest::newRow("stampless pictures of a reordered stream are shown by their order counts")
            << 1 << 2 << "packets" << QStringList{"K:40:0:0", "P:160:40:6", "P:-:-:2", "P:-:-:4"}
            << QStringList{"40:0", "160:40", "80:80", "120:120", "end"};
        QTest::newRow("the step of order counts learnt from stamped pictures (one a frame in H.265)")
            << 1 << 2 << "packets" << QStringList{"K:40:0:0", "P:160:40:3", "P:-:-:1", "P:-:-:2"}
            << QStringList{"40:0", "160:40", "80:80", "120:120", "end"};
        QTest::newRow("order counts start afresh with a key picture, stamped or not")
            << 1 << 2 << "packets"
            << QStringList{"K:40:0:0", "P:120:40:4", "P:80:80:2", "K:-:-:0", "P:-:-:4", "P:-:-:2"}
            << QStringList{"40:0", "120:40", "80:80", "160:120", "240:160", "200:200", "end"};
        QTest::newRow("a key picture whose order count goes on (an open group's) is shown by its count")
            << 1 << 2 << "packets" << QStringList{"K:40:0:0", "P:160:40:6",  "P:80:80:2",   "P:120:120:4",
                                                  "K:-:-:12", "P:200:200:8", "P:240:240:10"}
            << QStringList{"40:0", "160:40", "80:80", "120:120", "280:160", "200:200", "240:240", "end"};
        QTest::newRow("decode times left off the first pictures: a frame apart before the first given")
            << 0 << 2 << "other" << QStringList{"K:0:-:0", "P:120:-:6", "P:40:0:2", "P:80:40:4", "P:240:80:12"}
            << QStringList{"0:-80", "120:-40", "40:0", "80:40", "240:80", "end"};
        QTest::newRow("a packet stream reads those left off as the presentation times")
            << 0 << 2 << "packets" << QStringList{"K:0:0:0", "P:120:120:6", "P:40:0:2", "P:80:40:4", "P:240:80:12"}
            << QStringList{"0:-80", "120:-40", "40:0", "80:40", "240:80", "end"};
        QTest::newRow("pictures a packet stream gives as decoded when shown: a frame after the one before")
            << 2 << 2 << "packets"
            << QStringList{"K:80:0:0", "P:200:40:6", "P:120:120:2", "P:160:160:4", "P:320:320:12"}
            << QStringList{"80:0", "200:40", "120:80", "160:120", "320:160", "end"};
        QTest::newRow("after a seek, as many left off as the stream reorders")
            << 2 << 1 << "other" << QStringList{"K:4020:-:-", "P:3980:-:-", "P:4180:3980:-", "P:4100:4020:-"}
            << QStringList{"4020:3900", "3980:3940", "4180:3980", "4100:4020", "end"};
        QTest::newRow("no decode time at all: the order shown, moved back by the least amount")
            << 0 << 2 << "packets" << QStringList{"K:0:0:0", "P:120:120:6", "P:40:40:2", "P:80:80:4"}
            << QStringList{"end", "0:-40", "120:0", "40:40", "80:80"};
        QTest::newRow("a picture without any time ends the wait")
            << 1 << 2 << "packets" << QStringList{"K:40:-:0", "P:-:-:4"} << QStringList{"40:40", "120:80", "end"};
        QTest::newRow("a seek drops what waits")
            << 0 << 2 << "other" << QStringList{"K:0:-:-", "P:40:-:-", "R", "K:2000:2000:-", "P:2040:-:-"}
            << QStringList{"2000:2000", "2040:2040", "end"};
        // A stream that never gives a decode time is not held back whole.
        QStringList pictures{"K:0:-:-"}, expected{"0:0"};
        for (size_t i = 1; i < clipwright::PictureStamps::kMaxWaiting + 2; ++i) {
            pictures << QString("P:%1:-:-").arg(40 * i);
            expected << QString("%1:%1").arg(40 * i);
        }
        QTest::newRow("presentation times only, the wait bounded")
            << 0 << 2 << "packets" << pictures << expected + QStringList{"end"};
        // AVI and raw streams: the picture shown k-th at the decode time of the picture read as many
        // after the k-th as the stream reorders; those still held at the end a frame apart after it.
        QTest::newRow("AVI: pictures shown in their order at the decode times of those read after them")
            << 2 << 2 << "counted" << QStringList{"K:-:0:0", "P:-:40:8", "P:-:80:4", "P:-:120:2", "P:-:160:6"}
            << QStringList{"80:0", "end", "240:40", "160:80", "120:120", "200:160"};
        QTest::newRow("a reordered raw stream: decode times counted")
            << 1 << 2 << "counted" << QStringList{"K:-:-:0", "P:-:-:4", "P:-:-:2"}
            << QStringList{"40:0", "end", "120:40", "80:80"};
        QTest::newRow("AVI: an open group's key picture read first is shown after the pictures that lead it")
            << 2 << 2 << "counted" << QStringList{"K:-:1920:100", "P:-:1960:96",  "P:-:2000:98", "P:-:2040:108",
                                                  "P:-:2080:104", "P:-:2120:102", "P:-:2160:106"}
            << QStringList{"2080:1920", "2000:1960", "2040:2000", "end",
                           "2240:2040", "2160:2080", "2120:2120", "2200:2160"};
        // Xvid's packed B pictures as ffmpeg writes them into AVI: two empty chunks after the first.
        QTest::newRow("AVI: empty chunks among the first pictures are shown where ffmpeg shows them")
            << 1 << 2 << "counted" << QStringList{"K:-:0:0", "P:-:120:64", "P:-:160:1", "P:-:200:2", "P:-:240:128"}
            << QStringList{"120:0", "240:120", "160:160", "200:200", "end", "280:240"};
        QTest::newRow("AVI: a key picture whose order starts afresh is shown after every picture before it")
            << 1 << 2 << "counted"
            << QStringList{"K:-:0:0", "P:-:40:4", "P:-:80:2", "K:-:120:0", "P:-:160:4", "P:-:200:2"}
            << QStringList{"40:0", "120:40", "80:80", "160:120", "end", "240:160", "200:200"};
    }

    // The order of MPEG-4 part 2 and MPEG-1/2 pictures from their types, packet by packet in decode
    // order: sorted by it, the packets come in the order their pictures are shown. A packet is the
    // pictures it holds: I, P, B; "n" and "nI" a P or I picture that is not coded (a header alone),
    // "p" a coded P picture as small as one; "PB" and "IB" an anchor with a B picture packed behind
    // it; "V+" a video object layer header before it (a time increment of 5 bits).
    void pictureOrder_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<QStringList>("packets");
        QTest::addColumn<QString>("shown");  // the packets' indices in the order shown
        QTest::addColumn<QString>("noKeys"); // the packets no decode can start at
        const int mpeg4 = AV_CODEC_ID_MPEG4, mpeg2 = AV_CODEC_ID_MPEG2VIDEO;
        QTest::newRow("MPEG-4: B pictures shown before the anchor decoded before them")
            << mpeg4 << QStringList{"I", "P", "B", "B", "P", "B", "B"} << "0 2 3 1 5 6 4"
            << "";
        QTest::newRow("MPEG-4: packed B pictures, each packet standing for the picture a decoder takes from it")
            << mpeg4 << QStringList{"I", "PB", "B", "n", "PB", "B", "n", "P"} << "0 2 3 1 5 6 4 7"
            << "2 3 5 6";
        QTest::newRow("MPEG-4: an open group's key picture packed, its placeholder an intra header")
            << mpeg4 << QStringList{"V+I", "PB", "nI", "V+IB", "nI", "PB", "n"} << "0 2 1 4 3 6 5"
            << "2 4 6";
        QTest::newRow("MPEG-4: a picture not coded repeats the one before")
            << mpeg4 << QStringList{"V+I", "P", "n", "P"} << "0 1 2 3"
            << "2";
        QTest::newRow("MPEG-4: a small coded picture is told by the layer header")
            << mpeg4 << QStringList{"V+I", "PB", "p", "P"} << "0 1 2 3"
            << "";
        QTest::newRow("MPEG-4: a small coded picture is told without a layer header by what follows its header")
            << mpeg4 << QStringList{"I", "PB", "p", "P"} << "0 1 2 3"
            << "";
        QTest::newRow("MPEG-2: B pictures shown before the anchor decoded before them")
            << mpeg2 << QStringList{"I", "P", "B", "B", "P", "B", "B"} << "0 2 3 1 5 6 4"
            << "";
        QTest::newRow("MPEG-2: an open group")
            << mpeg2 << QStringList{"I", "P", "B", "B", "I", "B", "B", "P"} << "0 2 3 1 5 6 4 7"
            << "";
    }

    void pictureOrder()
    {
        QFETCH(int, codec);
        QFETCH(QStringList, packets);
        QFETCH(QString, shown);
        QFETCH(QString, noKeys);
        // Bits most significant first.
        struct Bits {
            QByteArray bytes;
            int nUsed = 8;
            void Put(uint32_t value, int n)
            {
                for (int i = n - 1; i >= 0; --i) {
                    if (nUsed == 8)
                        bytes.append(char(0)), nUsed = 0;
                    if ((value >> i) & 1)
                        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) | (0x80 >> nUsed));
                    ++nUsed;
                }
            }
            // A zero and ones up to the byte's end, as before a start code.
            void Stuff()
            {
                Put(0, 1);
                while (nUsed != 8)
                    Put(1, 1);
            }
        };
        const QByteArray startCode("\x00\x00\x01", 3);
        const auto vol = [&] {
            Bits b;
            b.Put(0, 1);   // random_accessible_vol
            b.Put(1, 8);   // simple object type
            b.Put(0, 1);   // is_object_layer_identifier
            b.Put(1, 4);   // aspect_ratio_info: square
            b.Put(0, 1);   // vol_control_parameters
            b.Put(0, 2);   // rectangular
            b.Put(1, 1);   // marker
            b.Put(25, 16); // vop_time_increment_resolution: 5 bits of increment
            b.Put(1, 1);   // marker
            b.Put(0, 1);   // fixed_vop_rate
            b.Stuff();
            return startCode + char(0x20) + b.bytes;
        };
        const auto vop = [&](int type, bool coded, int nPayload) {
            Bits b;
            b.Put(uint32_t(type), 2);
            b.Put(0, 1); // modulo_time_base
            b.Put(1, 1);
            b.Put(3, 5); // vop_time_increment
            b.Put(1, 1);
            b.Put(coded ? 1 : 0, 1);
            b.Stuff();
            return startCode + char(0xB6) + b.bytes + QByteArray(nPayload, char(0x55));
        };
        const auto picture = [&](int type) {
            // temporal_reference, picture_coding_type, vbv_delay
            return startCode + char(0x00) + char(0x00) + char(type << 3) + QByteArray(24, char(0x55));
        };
        AVCodecParameters* par = avcodec_parameters_alloc();
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AVCodecID(codec);
        // Read by their types, which the player's index (it asks for order counts) leaves alone.
        const bool reads = mediakit::PictureOrder::Reads(par);
        const bool counts = mediakit::PictureOrder::Wanted(par);
        mediakit::PictureOrder order(par);
        avcodec_parameters_free(&par);
        QVERIFY(reads);
        QVERIFY(!counts);
        std::vector<std::pair<int, int>> orders; // (order, packet)
        QStringList gotNoKeys;
        mediakit::AvPacketPtr pkt = mediakit::makePacket();
        for (int i = 0; i < packets.size(); ++i) {
            QString text = packets.at(i);
            QByteArray bytes;
            if (text.startsWith("V+"))
                bytes += vol(), text = text.mid(2);
            if (codec == AV_CODEC_ID_MPEG4) {
                const QString types = "IPB";
                if (text.startsWith('n'))
                    bytes += vop(text == "nI" ? 0 : 1, false, 0);
                else if (text == "p")
                    bytes += vop(1, true, 4);
                else
                    for (const QChar c : text)
                        bytes += vop(types.indexOf(c), true, 24);
            } else {
                bytes += picture(text == "I" ? 1 : text == "P" ? 2 : 3);
            }
            QVERIFY(av_new_packet(pkt.get(), bytes.size()) == 0);
            std::memcpy(pkt->data, bytes.constData(), size_t(bytes.size()));
            const int value = order.Of(pkt.get());
            QVERIFY(value != mediakit::PictureOrder::kNoOrder);
            orders.emplace_back(value, i);
            if (order.LastIsNoKey())
                gotNoKeys << QString::number(i);
            av_packet_unref(pkt.get());
        }
        std::stable_sort(orders.begin(), orders.end());
        QStringList gotShown;
        for (const auto& [value, index] : orders)
            gotShown << QString::number(index);
        QCOMPARE(gotShown.join(' '), shown);
        QCOMPARE(gotNoKeys.join(' '), noKeys);
    }

    void pictureStamps()
    {
        QFETCH(int, nReorderFrames);
        QFETCH(int, nPocStep);
        QFETCH(QString, storage);
        QFETCH(QStringList, pictures);
        QFETCH(QStringList, expected);
        clipwright::PictureStamps::Stream stream;
        stream.nFrameTicks = 40;
        stream.nReorderFrames = nReorderFrames;
        stream.nPocStep = nPocStep;
        stream.bPes = storage == "packets";
        stream.bCounted = storage == "counted";
        clipwright::PictureStamps stamps(stream);
        const auto time = [](const QString& t) { return t == "-" ? AV_NOPTS_VALUE : t.toLongLong(); };
        const auto text = [](int64_t t) { return t == AV_NOPTS_VALUE ? QString("-") : QString::number(t); };
        QStringList got;
        mediakit::AvPacketPtr pkt = mediakit::makePacket();
        const auto take = [&] {
            while (stamps.Pop(pkt.get())) {
                got << text(pkt->pts) + ":" + text(pkt->dts);
                av_packet_unref(pkt.get());
            }
        };
        for (const QString& picture : pictures) {
            if (picture == "R") {
                stamps.Restart();
                continue;
            }
            const QStringList f = picture.split(':');
            QCOMPARE(f.size(), 4);
            pkt->pts = time(f[1]);
            pkt->dts = time(f[2]);
            pkt->flags = f[0] == "K" ? AV_PKT_FLAG_KEY : 0;
            stamps.Push(pkt.get(), f[3] == "-" ? clipwright::PictureStamps::kNoOrder : f[3].toInt());
            take();
        }
        stamps.Finish();
        got << "end";
        take();
        QCOMPARE(got, expected);
    }

    // Files that cannot be joined are refused when listed, and the list keeps what it had.
    void mergeRefusesMismatch_data()
    {
        QTest::addColumn<QString>("firstContainer");
        QTest::addColumn<QString>("secondContainer");
        QTest::addColumn<QStringList>("secondOptions");
        QTest::newRow("picture size") << "mp4"
                                      << "mp4" << QStringList{"--size", "352x288"};
        QTest::newRow("codec") << "mkv"
                               << "mkv" << QStringList{"--codec", "mpeg4"};
        QTest::newRow("container") << "mp4"
                                   << "mkv" << QStringList{};
        QTest::newRow("with sound") << "ts"
                                    << "ts" << QStringList{"--audio", "aac"};
        QTest::newRow("own picture size") << "own"
                                          << "own" << QStringList{"--size", "352x288"};
    }

    void mergeRefusesMismatch()
    {
        QFETCH(QString, firstContainer);
        QFETCH(QString, secondContainer);
        QFETCH(QStringList, secondOptions);
        const QString a = Source(firstContainer);
        const QString b =
            Source(secondContainer, "odd-" + QString(QTest::currentDataTag()).replace(' ', '-'), secondOptions);
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(a).c_str(), 0, 8000), int(CLIPWRIGHT_OK));
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(b).c_str(), 0, 8000), int(CLIPWRIGHT_E_MISMATCH));
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(a).c_str(), 0, 8000), int(CLIPWRIGHT_OK));
        const QString dst = m_dir.filePath("mismatch." + ExtensionOf(firstContainer));
        QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        QCOMPARE(int(ReadVideo(dst).timesMs.size()), 2 * kFrames);
        // Emptied, the list starts afresh and takes the other kind.
        QCOMPARE(CLIPWRIGHT_ClearMergeList(h), int(CLIPWRIGHT_OK));
        QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_E_EMPTY));
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(b).c_str(), 0, 8000), int(CLIPWRIGHT_OK));
        CLIPWRIGHT_DestroyHandle(h);
        QFile::remove(dst);
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("beginMs");
        QTest::addColumn<int>("endMs");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("result");
        QTest::newRow("missing source") << "missing.mp4" << 0 << 2000 << "out.mp4" << int(CLIPWRIGHT_E_OPEN);
        QTest::newRow("not a recording") << "text.mp4" << 0 << 2000 << "out.mp4" << int(CLIPWRIGHT_E_OPEN);
        QTest::newRow("encrypted source") << "enc.mp4" << 0 << 2000 << "out.mp4" << int(CLIPWRIGHT_E_ENCRYPTED);
        QTest::newRow("destination is the source") << "SRC" << 0 << 2000 << "SRC" << int(CLIPWRIGHT_E_SAME_FILE);
        QTest::newRow("the source by another name")
            << "SRC" << 0 << 2000 << "sub/../SRC" << int(CLIPWRIGHT_E_SAME_FILE);
        QTest::newRow("the source through a link") << "SRC" << 0 << 2000 << "link.mp4" << int(CLIPWRIGHT_E_SAME_FILE);
        QTest::newRow("destination is a folder") << "SRC" << 0 << 2000 << "sub" << int(CLIPWRIGHT_E_OUTPUT);
        QTest::newRow("folder of the destination missing")
            << "SRC" << 0 << 2000 << "nowhere/out.mp4" << int(CLIPWRIGHT_E_OUTPUT);
        QTest::newRow("destination folder read-only")
            << "SRC" << 0 << 2000 << "locked/out.mp4" << int(CLIPWRIGHT_E_OUTPUT);
        QTest::newRow("zero length") << "SRC" << 3000 << 3000 << "out.mp4" << int(CLIPWRIGHT_E_RANGE);
        QTest::newRow("end before begin") << "SRC" << 3000 << 1000 << "out.mp4" << int(CLIPWRIGHT_E_RANGE);
        QTest::newRow("begin past the end") << "SRC" << 9000 << 12000 << "out.mp4" << int(CLIPWRIGHT_E_RANGE);
    }

    // Refused before anything is written: no destination, no temporary file, the source untouched.
    void badInput()
    {
        QFETCH(QString, source);
        QFETCH(int, beginMs);
        QFETCH(int, endMs);
        QFETCH(QString, destination);
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString src = dir.filePath("SRC");
        QVERIFY(QFile::copy(m_strMp4, src));
        QVERIFY(QDir(dir.path()).mkpath("sub"));
        QVERIFY(QDir(dir.path()).mkpath("locked"));
        QVERIFY(QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(src, dir.filePath("link.mp4")));
        const QString encrypted = m_dir.filePath("encrypted.mp4");
        if (!QFileInfo::exists(encrypted))
            QVERIFY(MakeWithTool(encrypted, {"--frames", "50", "--key", "secret", "--quiet"}));
        QVERIFY(QFile::copy(encrypted, dir.filePath("enc.mp4")));
        QFile text(dir.filePath("text.mp4"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a recording at all\n");
        text.close();
        const QStringList before = FilesIn(dir.path());
        const QByteArray srcBytes = QFile::encodeName(dir.filePath(source));
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        const int r = CLIPWRIGHT_Clip(h, srcBytes.constData(), uint32_t(beginMs), uint32_t(endMs),
                                      Bytes(dir.filePath(destination)).c_str());
        CLIPWRIGHT_DestroyHandle(h);
        QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (::geteuid() == 0 && QString(QTest::currentDataTag()).contains("read-only"))
            QSKIP("root writes into read-only folders");
        QCOMPARE(r, result);
        QCOMPARE(FilesIn(dir.path()), before);
        QVERIFY(QDir(dir.filePath("locked")).isEmpty());
        QCOMPARE(QFileInfo(src).size(), QFileInfo(m_strMp4).size());
    }

    // A listed file that is rewritten before the merge is looked at again, both when listed anew
    // and by the merge itself, however often it was probed before.
    void fileChangedAfterListing_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("result");
        QTest::newRow("another picture size") << "ODD" << int(CLIPWRIGHT_E_MISMATCH);
        QTest::newRow("no recording any more") << "TEXT" << int(CLIPWRIGHT_E_OPEN);
    }

    void fileChangedAfterListing()
    {
        QFETCH(QString, replacement);
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString listed = dir.filePath("listed.mp4");
        QVERIFY(QFile::copy(m_strMp4, listed));
        QByteArray bytes = "not a recording at all\n";
        if (replacement == "ODD") {
            QFile odd(Source("mp4", "odd-size", {"--size", "352x288"}));
            QVERIFY(odd.open(QIODevice::ReadOnly));
            bytes = odd.readAll();
        }
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(CLIPWRIGHT_ClearMergeList(h), int(CLIPWRIGHT_OK));
            QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(m_strMp4).c_str(), 0, 8000), int(CLIPWRIGHT_OK));
            QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(listed).c_str(), 0, 8000), int(CLIPWRIGHT_OK));
        }
        // Rewritten in place: the same file, other contents.
        QFile f(listed);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
        f.close();
        const QString dst = dir.filePath("merged.mp4");
        QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), result);
        QVERIFY(!QFileInfo::exists(dst));
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(listed).c_str(), 0, 8000), result);
        CLIPWRIGHT_DestroyHandle(h);
    }

    // A destination that exists and is not an input is replaced only by a complete file; a failed
    // run leaves the old one as it was.
    void failedRunKeepsExistingDestination()
    {
        const QString dst = m_dir.filePath("existing.mp4");
        QFile f(dst);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old contents");
        f.close();
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QCOMPARE(CLIPWRIGHT_Clip(h, Bytes(m_strMp4).c_str(), 9000, 12000, Bytes(dst).c_str()), int(CLIPWRIGHT_E_RANGE));
        QCOMPARE(QFileInfo(dst).size(), qint64(12));
        QCOMPARE(CLIPWRIGHT_Clip(h, Bytes(m_strMp4).c_str(), 1000, 3000, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        QCOMPARE(int(ReadVideo(dst).timesMs.size()), 50);
        CLIPWRIGHT_DestroyHandle(h);
    }

    // A write failure is told apart from the muxer refusing what it is given: only the first is
    // reported as one.
    void outputFailures_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("bShownBeforeDecoded");
        QTest::addColumn<int>("result");
        QTest::newRow("every packet written") << "out.mkv" << false << int(CLIPWRIGHT_OK);
        QTest::newRow("a picture shown before it is decoded") << "out.mkv" << true << int(CLIPWRIGHT_E_STREAM);
        QTest::newRow("a full disk") << "/dev/full" << false << int(CLIPWRIGHT_E_WRITE);
    }

    void outputFailures()
    {
        QFETCH(QString, destination);
        QFETCH(bool, bShownBeforeDecoded);
        QFETCH(int, result);
        const QString src = Source("mkv");
        clipwright::InputInfo info;
        QVERIFY(clipwright::InspectInput(Bytes(src), &info));
        AVFormatContext* pOpened = nullptr;
        QCOMPARE(mediakit::OpenRecordingInput(&pOpened, Bytes(src), 0), 0);
        mediakit::AvInputPtr in(pOpened);
        const QString dst = destination.startsWith('/') ? destination : m_dir.filePath(destination);
        clipwright::LibavOutput out(info, in.get(), Bytes(dst));
        QCOMPARE(out.Start(in.get(), kStartMs), int(CLIPWRIGHT_OK));
        mediakit::AvPacketPtr pkt = mediakit::makePacket();
        int r = CLIPWRIGHT_OK;
        for (int64_t n = 0; r == CLIPWRIGHT_OK && av_read_frame(in.get(), pkt.get()) >= 0; ++n) {
            const int nOut = out.OutIndex(pkt->stream_index);
            if (pkt->dts == AV_NOPTS_VALUE)
                pkt->dts = pkt->pts;
            if (bShownBeforeDecoded && n == kFrames / 2)
                pkt->pts = pkt->dts - 1;
            if (nOut >= 0)
                r = out.Write(pkt.get(), in->streams[pkt->stream_index], nOut);
            av_packet_unref(pkt.get());
        }
        if (r == CLIPWRIGHT_OK)
            r = out.Finish();
        QCOMPARE(r, result);
    }

    // Stopped part way, a run reports it and leaves neither the destination nor a temporary file.
    void stopMidRun_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<bool>("merge");
        QTest::newRow("clip mp4") << "mp4" << false;
        QTest::newRow("clip header+ps") << "header+ps" << false;
        QTest::newRow("clip own") << "own" << false;
        QTest::newRow("merge ts") << "ts" << true;
    }

    void stopMidRun()
    {
        QFETCH(QString, container);
        QFETCH(bool, merge);
        const QString src = Source(container);
        std::vector<clipwright::Segment> segs(merge ? 2 : 1);
        for (auto& s : segs) {
            s.path = Bytes(src);
            s.nBeginMs = merge ? 0 : 1000;
            s.nEndMs = merge ? -1 : 7000;
        }
        const QString dst = m_dir.filePath("stopped." + ExtensionOf(container));
        const QStringList before = FilesIn(m_dir.path());
        clipwright::RunState state;
        int nSeen = 0;
        state.onProgress = [&](int percent) {
            ++nSeen;
            if (percent >= 30)
                state.bStop = true;
        };
        QCOMPARE(clipwright::RunJob(segs, Bytes(dst), state), int(CLIPWRIGHT_E_STOPPED));
        QVERIFY(nSeen > 0);
        QVERIFY(!QFileInfo::exists(dst));
        QCOMPARE(FilesIn(m_dir.path()), before);
    }

    // Stop and the percent come from another thread while the run blocks its own; destroying the
    // handle then waits for the run to end.
    void stopFromAnotherThread()
    {
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        const QString src = Source("mkv", "long", {"--frames", "3000"});
        const QString dst = m_dir.filePath("threaded.mkv");
        std::atomic<int> result{-1};
        std::thread run([&] { result = CLIPWRIGHT_Clip(h, Bytes(src).c_str(), 0, 120000, Bytes(dst).c_str()); });
        int percent = 0;
        // Either the run is seen under way and stopped, or it finished first; both must be clean.
        while (result.load() < 0 && CLIPWRIGHT_GetPercent(h, &percent) == CLIPWRIGHT_OK && percent == 0)
            std::this_thread::yield();
        QCOMPARE(CLIPWRIGHT_Stop(h), int(CLIPWRIGHT_OK));
        run.join();
        QVERIFY(result == CLIPWRIGHT_E_STOPPED || result == CLIPWRIGHT_OK);
        QCOMPARE(QFileInfo::exists(dst), result == CLIPWRIGHT_OK);
        QCOMPARE(CLIPWRIGHT_DestroyHandle(h), int(CLIPWRIGHT_OK));
        QFile::remove(dst);
    }

    // A handle that was never made or has been destroyed fails every call cleanly.
    void handleTable()
    {
        int percent = 7;
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QVERIFY(h != 0);
        QCOMPARE(CLIPWRIGHT_GetPercent(h, &percent), int(CLIPWRIGHT_OK));
        QCOMPARE(percent, 0);
        QCOMPARE(CLIPWRIGHT_GetPercent(h, nullptr), int(CLIPWRIGHT_E_PARAM));
        QCOMPARE(CLIPWRIGHT_Stop(h), int(CLIPWRIGHT_OK));
        const CLIPWRIGHT_HANDLE other = CLIPWRIGHT_CreateHandle();
        QVERIFY(other != h);
        QCOMPARE(CLIPWRIGHT_DestroyHandle(h), int(CLIPWRIGHT_OK));
        const QByteArray src = QFile::encodeName(m_strMp4);
        const QByteArray dst = QFile::encodeName(m_dir.filePath("never.mp4"));
        for (CLIPWRIGHT_HANDLE bad : {h, CLIPWRIGHT_HANDLE(0), CLIPWRIGHT_HANDLE(0xdeadbeef)}) {
            QCOMPARE(CLIPWRIGHT_Clip(bad, src.constData(), 0, 1000, dst.constData()), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_GetPercent(bad, &percent), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_Stop(bad), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_AddToMergeList(bad, src.constData(), 0, 1000), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_ClearMergeList(bad), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_MergeFileInList(bad, dst.constData()), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_DestroyHandle(bad), int(CLIPWRIGHT_E_HANDLE));
        }
        QCOMPARE(CLIPWRIGHT_Clip(other, nullptr, 0, 1000, dst.constData()), int(CLIPWRIGHT_E_PARAM));
        QCOMPARE(CLIPWRIGHT_Clip(other, src.constData(), 0, 1000, ""), int(CLIPWRIGHT_E_PARAM));
        QCOMPARE(CLIPWRIGHT_DestroyHandle(other), int(CLIPWRIGHT_OK));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("never.mp4")));
    }
};

QTEST_GUILESS_MAIN(TestClipwright)
#include "tst_clipwright.moc"
