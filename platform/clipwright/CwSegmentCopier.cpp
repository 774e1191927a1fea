#include "CwSegmentCopier.h"

#include "Clipwright.h"

#include "AvLog.h"
#include "ParamSets.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <climits>
#include <cstring>

namespace clipwright {

namespace {

constexpr AVRational kUs{1, AV_TIME_BASE};

// What Take tells the loop that reads, besides a CLIPWRIGHT_* code.
constexpr int kSegmentDone = -1; // the segment is read to its end
constexpr int kSought = -2;      // reading starts again further back

int64_t PacketTime(const AVPacket* p)
{
    return p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
}

int64_t PresentationTime(const AVPacket* p)
{
    return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
}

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

// Where the first picture of an MPEG-4 part 2 packet ends when the packet holds two (a B picture packed
// behind its anchor, as DivX and Xvid store them); 0 when it holds one.
size_t PackedPictureEnd(const uint8_t* data, size_t size)
{
    bool first = false;
    for (size_t i = 0; i + 4 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != 0xB6)
            continue;
        if (first)
            return i;
        first = true;
    }
    return 0;
}

// The coded picture of an H.264 or H.265 byte stream without the units that only open it (parameter
// sets and delimiters), which a copy adds where a picture lacks them.
std::vector<std::pair<const uint8_t*, size_t>> PictureUnits(bool hevc, const uint8_t* data, size_t size)
{
    std::vector<std::pair<const uint8_t*, size_t>> units;
    for (const auto& unit : mediakit::SplitAnnexB(data, size)) {
        if (unit.second == 0)
            continue;
        const int type = hevc ? mediakit::H265NalType(unit.first) : mediakit::H264NalType(unit.first);
        if (hevc ? (type < 32 || type > 35) : (type < 7 || type > 9))
            units.push_back(unit);
    }
    return units;
}

// Whether two packets hold the same coded picture.
bool SamePicture(AVCodecID codec, const AVPacket* a, const AVPacket* b)
{
    if (a->size == b->size && std::memcmp(a->data, b->data, size_t(a->size)) == 0)
        return true;
    if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC)
        return false;
    const bool hevc = codec == AV_CODEC_ID_HEVC;
    const auto ua = PictureUnits(hevc, a->data, size_t(a->size));
    const auto ub = PictureUnits(hevc, b->data, size_t(b->size));
    if (ua.empty() || ua.size() != ub.size())
        return false;
    for (size_t i = 0; i < ua.size(); ++i)
        if (ua[i].second != ub[i].second || std::memcmp(ua[i].first, ub[i].first, ua[i].second) != 0)
            return false;
    return true;
}

} // namespace

Progress::Progress(RunState& state, const std::vector<int64_t>& weights) : m_state(state), m_weights(weights)
{
    for (int64_t w : weights)
        m_nTotal += std::max<int64_t>(w, 1);
}

void Progress::Set(size_t nSegment, int64_t nDoneMs)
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

SegmentCopier::SegmentCopier(const Segment& seg, const InputInfo& info, size_t nSegment, JobTimeline& job,
                             RunState& state, Progress& progress, OutputTimes* times)
    : m_seg(seg), m_info(info), m_nSegment(nSegment), m_job(job), m_state(state), m_progress(progress), m_times(times)
{}

int SegmentCopier::Run(mediakit::AvInputPtr in, mediakit::AvPacketPtr ahead, const std::string& path)
{
    m_in = std::move(in);
    m_ahead = std::move(ahead);
    if (!m_job.out) {
        m_job.out = std::make_unique<LibavOutput>(m_info, m_in.get(), path);
        m_job.out->SetSetsInPictures(m_job.bSetsChange);
        m_job.clockEndUs.assign(size_t(m_job.out->StreamCount()), INT64_MIN);
    }
    m_nRef = av_find_best_stream(m_in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_nRef < 0)
        m_nRef = av_find_best_stream(m_in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_nRef < 0 || m_job.out->OutIndex(m_nRef) < 0)
        return CLIPWRIGHT_E_OPEN;
    const AVStream* ref = m_in->streams[m_nRef];
    m_sets = ParameterSetsOf(ref->codecpar);
    m_nStartUs = m_in->start_time != AV_NOPTS_VALUE ? m_in->start_time : 0;
    // The recording's time is its first picture's; its sound may start before it.
    m_nRefStartUs = ref->start_time != AV_NOPTS_VALUE ? av_rescale_q(ref->start_time, ref->time_base, kUs) : m_nStartUs;
    // Sound that sets the time (a recording without pictures) has its stamps on every packet.
    if (ref->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        const PictureStamps::Stream stream = PictureStamps::StreamOf(ref, m_info.shape.container);
        m_stamps = std::make_unique<PictureStamps>(stream);
        if (stream.bCounted && PictureOrder::Reads(ref->codecpar)) {
            m_order = std::make_unique<PictureOrder>(ref->codecpar);
            // Where libavformat has not seen reordering yet it takes each picture for shown when it
            // is decoded: the stamps are left as the file has them (the other streams' are filled
            // in by Take).
            m_in->flags |= AVFMT_FLAG_NOFILLIN;
            if (stream.nReorderFrames > 0)
                m_nRefStartUs = FirstShownUs(stream);
        }
    }
    m_nBeginUs = m_nRefStartUs + m_seg.nBeginMs * 1000;
    const int64_t nEndUs = m_seg.nEndMs < 0 ? INT64_MAX : m_nRefStartUs + m_seg.nEndMs * 1000;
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
    m_gate = SegmentGate(m_nBeginUs, nEndUs, 2 * AV_TIME_BASE);
    mediakit::AvPacketPtr pkt = mediakit::makePacket();
    for (;;) {
        if (m_state.bStop)
            return CLIPWRIGHT_E_STOPPED;
        const int nRead = Read(pkt.get());
        if (nRead < 0) {
            if (m_state.bStop)
                return CLIPWRIGHT_E_STOPPED;
            if (nRead == AVERROR(EAGAIN))
                continue;
            if (nRead != AVERROR_EOF)
                mediakit::LogAvFailure("clipwright::RunJob()", "av_read_frame", m_seg.path, nRead);
            // A damaged tail ends the input as its end does; what was read is kept, the pictures
            // that wait for a decode time among it.
            if (m_stamps)
                m_stamps->Finish();
        }
        int r = CLIPWRIGHT_OK;
        if (nRead >= 0 && (pkt->stream_index != m_nRef || !m_stamps)) {
            r = Take(pkt.get());
        } else if (m_stamps) {
            if (nRead >= 0) {
                int order = PictureStamps::kNoOrder;
                if (m_frames) {
                    order = m_frames->LastPictureOrder();
                } else if (m_order) {
                    order = m_order->Of(pkt.get());
                    if (m_order->LastIsNoKey())
                        pkt->flags &= ~AV_PKT_FLAG_KEY;
                }
                m_stamps->Push(pkt.get(), order);
            }
            while (r == CLIPWRIGHT_OK && m_stamps->Pop(pkt.get()))
                r = Take(pkt.get());
        }
        if (r == kSought)
            continue;
        if (r == CLIPWRIGHT_OK && nRead < 0 && !m_gate.HasKey() && m_nSeekUs > m_nStartUs) {
            // A seek of a program or transport stream may land past the last key frame before the
            // begin, and near the end no later one comes to show it: go back further.
            m_pending.clear();
            m_nMarginUs = std::max<int64_t>(2 * AV_TIME_BASE, m_nMarginUs * 2);
            SeekBefore(m_nMarginUs);
            continue;
        }
        if (r == kSegmentDone || (r == CLIPWRIGHT_OK && nRead < 0))
            break;
        if (r != CLIPWRIGHT_OK)
            return r;
    }
    if (m_state.bStop)
        return CLIPWRIGHT_E_STOPPED;
    if (!m_gate.Copying()) {
        // A recording cut off short of the range (its header still tells the whole length) ends
        // with the group before the begin held.
        if (!m_gate.HeldGroupReachesBegin())
            return CLIPWRIGHT_E_RANGE; // nothing of this input fell into its range
        return Flush();
    }
    return WriteSoundTrail(true);
}

// Judges a packet with its stamps settled, and holds, writes or drops it; pkt is left empty.
int SegmentCopier::Take(AVPacket* pkt)
{
    const int si = pkt->stream_index;
    if (m_job.out->OutIndex(si) < 0 || PacketTime(pkt) == AV_NOPTS_VALUE) {
        av_packet_unref(pkt);
        return CLIPWRIGHT_OK;
    }
    const AVStream* is = m_in->streams[si];
    // Sound is shown when it is decoded; an input read without libavformat filling in stamps (AVI
    // read for its pictures' order) gives it one of the two.
    if (si != m_nRef && pkt->pts == AV_NOPTS_VALUE)
        pkt->pts = pkt->dts;
    if (si != m_nRef && pkt->dts == AV_NOPTS_VALUE)
        pkt->dts = pkt->pts;
    GatePacket gp;
    gp.bRef = si == m_nRef;
    gp.bKey = si == m_nRef && (pkt->flags & AV_PKT_FLAG_KEY);
    gp.bShownAtKnown = pkt->pts != AV_NOPTS_VALUE;
    gp.nDecodeUs = av_rescale_q(PacketTime(pkt), is->time_base, kUs);
    gp.nShowUs = av_rescale_q(PresentationTime(pkt), is->time_base, kUs);
    gp.nDurationUs = PacketDurationUs(pkt, is, m_info);
    const GateDecision d = m_gate.Next(gp, m_nSeekUs > m_nStartUs);
    int r = CLIPWRIGHT_OK;
    if (d.bFlush && d.step != GateStep::StartGroup)
        r = Flush();
    for (size_t i = 0; r == CLIPWRIGHT_OK && d.bWriteTrail && i < m_trail.size(); ++i)
        r = Emit(m_trail[i].get());
    if (d.bWriteTrail)
        m_trail.clear();
    if (r != CLIPWRIGHT_OK || d.step == GateStep::End) {
        av_packet_unref(pkt);
        return r != CLIPWRIGHT_OK ? r : kSegmentDone;
    }
    if (d.step == GateStep::SeekEarlier) {
        av_packet_unref(pkt);
        m_pending.clear();
        m_nMarginUs = std::max<int64_t>(2 * AV_TIME_BASE, m_nMarginUs * 2);
        SeekBefore(m_nMarginUs);
        return kSought;
    }
    if (d.step == GateStep::StartGroup) {
        StartGroup(pkt);
        av_packet_unref(pkt);
        return d.bFlush ? Flush() : CLIPWRIGHT_OK;
    }
    if (d.step == GateStep::Hold)
        m_pending.push_back(mediakit::AvPacketPtr(av_packet_clone(pkt)));
    else if (d.step == GateStep::Trail && si == m_nRef)
        m_trail.push_back(mediakit::AvPacketPtr(av_packet_clone(pkt)));
    else if (d.step == GateStep::Trail)
        m_soundTrail.push_back(mediakit::AvPacketPtr(av_packet_clone(pkt)));
    if (d.step == GateStep::Trail && si != m_nRef)
        r = WriteSoundTrail(false);
    if (d.step != GateStep::Copy) {
        av_packet_unref(pkt);
        return r;
    }
    if (si == m_nRef)
        m_progress.Set(m_nSegment, (gp.nDecodeUs - m_nBeginUs) / 1000);
    r = Emit(pkt);
    av_packet_unref(pkt);
    return r == CLIPWRIGHT_OK && si == m_nRef ? WriteSoundTrail(false) : r;
}

// Sound after the end plays with the pictures that run past it (those the last ones of the range are
// decoded with, and the ones shown before those), up to the end of the last one: what was set aside
// is written once the pictures written reach it, in the order read; at the segment's end (bLast),
// what they reach of the rest.
int SegmentCopier::WriteSoundTrail(bool bLast)
{
    size_t n = 0;
    for (; n < m_soundTrail.size(); ++n) {
        AVPacket* p = m_soundTrail[n].get();
        const int64_t tUs = av_rescale_q(PresentationTime(p), m_in->streams[p->stream_index]->time_base, kUs);
        if (tUs >= m_nPicturesEndUs && !bLast)
            break;
        if (tUs >= m_nPicturesEndUs)
            continue;
        if (const int r = Emit(p); r != CLIPWRIGHT_OK)
            return r;
    }
    m_soundTrail.erase(m_soundTrail.begin(), m_soundTrail.begin() + std::ptrdiff_t(n));
    return CLIPWRIGHT_OK;
}

// AVI and raw streams: the first picture is shown at the decode time of the picture read as many
// after the first as the stream reorders (PictureStamps), which libavformat's start time does not
// tell where an AVI writer left empty chunks among them. Reads the first pictures and goes back to
// the start.
int64_t SegmentCopier::FirstShownUs(const PictureStamps::Stream& stream)
{
    const AVStream* ref = m_in->streams[m_nRef];
    mediakit::AvPacketPtr pkt = mediakit::makePacket();
    int64_t nDecode = AV_NOPTS_VALUE;
    for (int n = 0; n <= stream.nReorderFrames && Read(pkt.get()) >= 0;) {
        if (pkt->stream_index == m_nRef) {
            const int64_t counted = nDecode == AV_NOPTS_VALUE ? 0 : nDecode + stream.nFrameTicks;
            nDecode = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : counted;
            ++n;
        }
        av_packet_unref(pkt.get());
    }
    m_ahead.reset();
    if (av_seek_frame(m_in.get(), -1, m_nStartUs, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(m_in.get(), -1, m_in->skip_initial_bytes, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
    return nDecode != AV_NOPTS_VALUE ? av_rescale_q(nDecode, ref->time_base, kUs) : m_nRefStartUs;
}

int SegmentCopier::Read(AVPacket* pkt)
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
// then goes back further, twice as far each time, down to the start. Their start is read by its
// bytes: a seek to the time of the first pictures lands past them as well.
void SegmentCopier::SeekBefore(int64_t nMarginUs)
{
    m_nSeekUs = std::max(m_nStartUs, m_nBeginUs - nMarginUs);
    if (m_stamps)
        m_stamps->Restart();
    m_ahead.reset();
    if (m_nSeekUs == m_nStartUs && IsPacketStream(m_info.shape.container)) {
        av_seek_frame(m_in.get(), -1, m_in->skip_initial_bytes, AVSEEK_FLAG_BYTE);
    } else if (av_seek_frame(m_in.get(), -1, m_nSeekUs, AVSEEK_FLAG_BACKWARD) < 0) {
        // Raw streams cannot seek by time: read from the start instead.
        av_seek_frame(m_in.get(), -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
        m_nSeekUs = m_nStartUs;
    }
    if (m_frames)
        m_frames->Restart();
}

// The held group starts afresh with the key frame in pkt. Sound stored before it may still be
// meant for its time: that is kept, and the flush sorts out what plays before the picture.
void SegmentCopier::StartGroup(const AVPacket* pkt)
{
    const int64_t nFromUs = SoundFromUs(pkt);
    std::vector<mediakit::AvPacketPtr> sound;
    for (auto& p : m_pending)
        if (p->stream_index != m_nRef && SoundInPart(p.get(), nFromUs))
            sound.push_back(std::move(p));
    m_pending.clear();
    m_pending.push_back(mediakit::AvPacketPtr(av_packet_clone(pkt)));
    for (auto& p : sound)
        m_pending.push_back(std::move(p));
}

// Writes the held group, which starts with its key frame, and fixes where this input goes on the
// job's timeline.
int SegmentCopier::Flush()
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
    // A key frame the input before wrote already is that one, not written again: the pictures
    // after it refer to it and to nothing before.
    const int64_t refEndUs = m_job.clockEndUs[size_t(out.OutIndex(m_nRef))];
    const int64_t firstUs = out.WritesOwnStream() ? std::max<int64_t>(0, keyPtsUs - keyDtsUs) : 0;
    const bool written = WrittenBefore(m_pending.front().get());
    // Pictures of an input before are written: this one's key picture follows them.
    const bool joined = refEndUs != INT64_MIN;
    const int64_t targetUs = written ? m_job.nLastShownUs : joined ? refEndUs : firstUs;
    m_nSegShiftUs = targetUs - keyPtsUs;
    m_nSoundFromUs = SoundFromUs(key);
    if (written) {
        m_pending.erase(m_pending.begin());
        if (m_job.restart)
            m_job.restart->Learn(m_sets);
    } else {
        m_job.restart.reset();
        const int rp = GiveParameterSets(m_pending.front().get(), joined);
        if (rp != CLIPWRIGHT_OK)
            return rp;
        if (joined)
            StartAfresh(m_pending.front().get());
        // The B picture packed behind the key picture is shown before it and left out with the
        // other pictures that lead it (as the packet that stands for it is).
        AVPacket* first = m_pending.front().get();
        const size_t end =
            ks->codecpar->codec_id == AV_CODEC_ID_MPEG4 ? PackedPictureEnd(first->data, size_t(first->size)) : 0;
        if (end > 0) {
            if (av_packet_make_writable(first) < 0)
                return CLIPWRIGHT_E_WRITE;
            av_shrink_packet(first, int(end));
        }
    }
    for (auto& p : m_pending) {
        const int rw = Emit(p.get());
        if (rw != CLIPWRIGHT_OK)
            return rw;
    }
    m_pending.clear();
    return CLIPWRIGHT_OK;
}

// In a byte stream (Annex B) only the key pictures a writer chose carry the parameter sets they are
// decoded with: ffmpeg, for one, puts them before the instantaneous refresh pictures of H.264 and
// not before the key pictures of an open group. A segment that starts with a key picture without
// them gets those the stream starts with (read into its extradata). Where the container keeps the
// sets in its description of the stream (MP4, Matroska), the output has the first input's there: an
// input joined after pictures decoded with other sets carries its own in its first picture.
int SegmentCopier::GiveParameterSets(AVPacket* key, bool bJoined)
{
    if (m_sets.nals.empty())
        return CLIPWRIGHT_OK;
    const bool hevc = m_in->streams[key->stream_index]->codecpar->codec_id == AV_CODEC_ID_HEVC;
    std::string sets = SetsKey(m_sets);
    const bool changed = bJoined && sets != m_job.lastSets;
    m_job.lastSets = std::move(sets);
    if ((m_sets.nLengthSize != 0 && !changed) || CarriesParameterSets(hevc, key, m_sets.nLengthSize))
        return CLIPWRIGHT_OK;
    return PrependParameterSets(hevc, key, m_sets) ? CLIPWRIGHT_OK : CLIPWRIGHT_E_WRITE;
}

// An input joined after another at an open group's key picture starts afresh there, as it does alone
// (see CwSeam.h); a refresh picture does by itself.
void SegmentCopier::StartAfresh(const AVPacket* key)
{
    const AVCodecID codec = m_in->streams[key->stream_index]->codecpar->codec_id;
    if (codec == AV_CODEC_ID_HEVC)
        m_bBrokenLink = true; // marked as it is written, after the job kept it as the input has it
    else if (codec == AV_CODEC_ID_H264)
        m_job.restart = H264Restart::AtKey(m_sets, key);
}

// Whether key repeats the picture the job showed last, which pictures were decoded after: a clip that
// ends at a key picture of an open group shows it last and holds it only for the pictures that lead
// it, which come after it. (A recording joined to itself starts with its key picture, and shows it
// first.)
bool SegmentCopier::WrittenBefore(const AVPacket* key) const
{
    const AVCodecID codec = m_in->streams[key->stream_index]->codecpar->codec_id;
    return m_job.bDecodedAfterLastShown && SamePicture(codec, m_job.lastShown.get(), key);
}

// Where the sound of a part that starts with the key picture key starts, on the input's clock: with
// that picture where the output keeps each sound packet's time; where it is decoded where the output
// lays the sound out from its first picture's decode time (AVI).
int64_t SegmentCopier::SoundFromUs(const AVPacket* key) const
{
    const AVStream* st = m_in->streams[key->stream_index];
    const int64_t t = m_job.out->StoresSoundTimes() ? PresentationTime(key) : PacketTime(key);
    return av_rescale_q(t, st->time_base, kUs);
}

// Whether a sound packet plays in a part whose sound starts at nFromUs: one from there on. Where the
// output lays the sound out from its start, the first packet starts it whatever its time: the one
// nearest to nFromUs does (PCM is cut there, CutSoundBefore).
bool SegmentCopier::SoundInPart(const AVPacket* p, int64_t nFromUs) const
{
    const AVStream* st = m_in->streams[p->stream_index];
    const int64_t tUs = av_rescale_q(PresentationTime(p), st->time_base, kUs);
    if (tUs >= nFromUs)
        return true;
    if (m_job.out->StoresSoundTimes())
        return false;
    const int64_t durUs = PacketDurationUs(p, st, m_info);
    return IsPcm(st->codecpar) ? tUs + durUs > nFromUs : nFromUs - tUs <= durUs / 2;
}

// Sound whose packets can be cut at any sample.
bool SegmentCopier::IsPcm(const AVCodecParameters* par)
{
    return par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 && par->block_align > 0
        && av_get_bits_per_sample(par->codec_id) > 0;
}

// The first sound packet of a part that the output plays from its start (see SoundInPart): PCM loses
// the samples before nFromUs; other sound starts as it is.
int SegmentCopier::CutSoundBefore(AVPacket* pkt, const AVStream* st, int64_t nFromUs) const
{
    const AVCodecParameters* par = st->codecpar;
    if (m_job.out->StoresSoundTimes() || !IsPcm(par))
        return CLIPWRIGHT_OK;
    const int64_t tUs = av_rescale_q(PresentationTime(pkt), st->time_base, kUs);
    const int64_t nSamples = av_rescale(nFromUs - tUs, par->sample_rate, AV_TIME_BASE);
    const int64_t nBytes = nSamples * par->block_align;
    if (nSamples <= 0 || nBytes >= pkt->size)
        return CLIPWRIGHT_OK;
    if (av_packet_make_writable(pkt) < 0)
        return CLIPWRIGHT_E_WRITE;
    std::memmove(pkt->data, pkt->data + nBytes, size_t(pkt->size - nBytes));
    av_shrink_packet(pkt, int(pkt->size - nBytes));
    const int64_t nTicks = av_rescale_q(nSamples, AVRational{1, par->sample_rate}, st->time_base);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += nTicks;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += nTicks;
    if (pkt->duration > 0)
        pkt->duration = std::max<int64_t>(1, pkt->duration - nTicks);
    return CLIPWRIGHT_OK;
}

// Moves pkt onto the job's timeline and writes it.
int SegmentCopier::Emit(AVPacket* pkt)
{
    const AVStream* is = m_in->streams[pkt->stream_index];
    const int nOut = m_job.out->OutIndex(pkt->stream_index);
    if (nOut < 0)
        return CLIPWRIGHT_OK;
    const size_t o = size_t(nOut);
    int64_t tUs = av_rescale_q(PresentationTime(pkt), is->time_base, kUs);
    if (m_lastUs[o] != INT64_MIN && tUs > m_lastUs[o])
        m_stepUs[o] = tUs - m_lastUs[o];
    m_lastUs[o] = tUs;
    int64_t durUs = PacketDurationUs(pkt, is, m_info);
    if (durUs <= 0)
        durUs = m_stepUs[o];
    // The part starts with its first picture; sound before it has no picture to go with
    // (some of it may be stored after the picture).
    if (pkt->stream_index != m_nRef && !SoundInPart(pkt, m_nSoundFromUs))
        return CLIPWRIGHT_OK;
    if (pkt->stream_index != m_nRef && m_shiftUs[o] == INT64_MIN && tUs < m_nSoundFromUs) {
        const int rc = CutSoundBefore(pkt, is, m_nSoundFromUs);
        if (rc != CLIPWRIGHT_OK)
            return rc;
        tUs = av_rescale_q(PresentationTime(pkt), is->time_base, kUs);
        durUs = PacketDurationUs(pkt, is, m_info);
    }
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
        } else if (pkt->stream_index != m_nRef && !m_job.out->StoresSoundTimes()) {
            // AVI plays its first sound packet with its first picture decoded, whatever their stamps
            // say. Stamped before that picture, the packet would have libavformat move the pictures
            // later, a frame at a time, to keep the file's times from going below zero: it is stamped
            // with the picture, or just after it.
            const int64_t at = av_rescale_q_rnd(m_nSoundFromUs + m_nSegShiftUs, kUs, is->time_base, AV_ROUND_UP);
            shift = av_rescale_q(at - PresentationTime(pkt), is->time_base, kUs);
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
    if (pkt->stream_index == m_nRef)
        m_nPicturesEndUs = std::max(m_nPicturesEndUs, tUs + durUs);
    if (m_job.bKeepLastShown && pkt->stream_index == m_nRef) {
        m_job.bDecodedAfterLastShown = outUs <= m_job.nLastShownUs;
        if (!m_job.bDecodedAfterLastShown) {
            m_job.nLastShownUs = outUs;
            av_packet_unref(m_job.lastShown.get());
            if (av_packet_ref(m_job.lastShown.get(), pkt) < 0)
                return CLIPWRIGHT_E_WRITE;
        }
    }
    if (pkt->stream_index == m_nRef) {
        if (m_bBrokenLink && !MarkBrokenLink(pkt, m_sets.nLengthSize))
            return CLIPWRIGHT_E_WRITE;
        m_bBrokenLink = false;
        if (m_job.restart && !m_job.restart->Rewrite(pkt))
            return CLIPWRIGHT_E_WRITE;
        if (m_job.restart && m_job.restart->Done())
            m_job.restart.reset();
    }
    return m_job.out->Write(pkt, is, nOut);
}

} // namespace clipwright
