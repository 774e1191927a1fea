#include "CwPictureStamps.h"

#include "CwJob.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <vector>

namespace clipwright {

namespace {

// The presentation time of the picture whose order count is nPoc, from a picture of the same coded
// sequence shown at nAnchorPts with count nAnchorPoc; counts step by nPocStep a frame.
int64_t PtsOfOrder(int64_t nAnchorPts, int nAnchorPoc, int nPoc, int nPocStep, int64_t nFrameTicks)
{
    return nAnchorPts + (int64_t(nPoc) - nAnchorPoc) * nFrameTicks / std::max(nPocStep, 1);
}

} // namespace

PictureStamps::Stream PictureStamps::StreamOf(const AVStream* st, const std::string& container)
{
    Stream s;
    s.bCounted = container == "avi" || container == "h264" || container == "hevc";
    // An AVI header may declare a rate its pictures do not keep (ffmpeg's copy of a Matroska file
    // declares 50 and stores a picture every other tick): libavformat's guess from the decode times
    // is the rate they keep.
    const bool guessed = s.bCounted && st->r_frame_rate.num > 0;
    const AVRational rate = !guessed && st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    s.nFrameTicks = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), st->time_base) : 0;
    s.nReorderFrames = st->codecpar->video_delay;
    s.nPocStep = st->codecpar->codec_id == AV_CODEC_ID_HEVC ? 1 : 2;
    s.bPes = IsPacketStream(container);
    return s;
}

PictureStamps::PictureStamps(const Stream& s)
    : m_nFrameTicks(s.nFrameTicks), m_bReorders(s.nReorderFrames > 0), m_bPes(s.bPes), m_bCounted(s.bCounted),
      m_nReorderFrames(s.nReorderFrames), m_nKeyDelay(s.nReorderFrames * s.nFrameTicks), m_nPocStep(s.nPocStep)
{}

void PictureStamps::Restart()
{
    m_nLastDts = AV_NOPTS_VALUE;
    m_nUnstamped = 0;
    m_nAnchorPts = AV_NOPTS_VALUE;
    m_pictures.clear();
    m_nSettled = 0;
    m_nWaiting = 0;
}

void PictureStamps::Push(AVPacket* pkt, int poc)
{
    Picture p{mediakit::makePacket(), poc};
    av_packet_move_ref(p.pkt.get(), pkt);
    if (m_bCounted) {
        PushCounted(std::move(p));
        return;
    }
    // A program or transport stream packet without a decode time is read as decoded when it is shown,
    // which puts a picture behind those decoded after it but shown before it. One that gives a decode
    // time equal to its presentation time cannot be told apart: both are worked out.
    if (m_bPes && p.pkt->dts == p.pkt->pts)
        p.pkt->dts = AV_NOPTS_VALUE;
    const bool waiting = m_pictures.size() > m_nSettled;
    const bool shownOnly = p.pkt->dts == AV_NOPTS_VALUE && p.pkt->pts != AV_NOPTS_VALUE;
    if (shownOnly && (waiting || m_nLastDts == AV_NOPTS_VALUE)) {
        m_pictures.push_back(std::move(p));
        if (m_pictures.size() - m_nSettled >= kMaxWaiting)
            SettleInOrderShown();
        return;
    }
    if (waiting && p.pkt->dts != AV_NOPTS_VALUE)
        SettleBefore(p.pkt->dts);
    else if (waiting)
        SettleInOrderShown(); // a picture without any time: where it is shown tells nothing
    Settle(p);
    m_pictures.push_back(std::move(p));
    m_nSettled = m_pictures.size();
}

// A picture of an AVI or raw stream; it waits until no picture read later can be shown before it.
void PictureStamps::PushCounted(Picture p)
{
    AVPacket* pkt = p.pkt.get();
    if (pkt->dts == AV_NOPTS_VALUE) {
        const bool raw = m_nLastDts == AV_NOPTS_VALUE || m_nUnstamped > 0;
        pkt->dts = raw ? m_nUnstamped++ * m_nFrameTicks : m_nLastDts + m_nFrameTicks;
    }
    if (pkt->duration <= 0)
        pkt->duration = m_nFrameTicks;
    const bool key = pkt->flags & AV_PKT_FLAG_KEY;
    bool startsAfresh = p.poc == kNoOrder || (key && p.poc == 0);
    for (const Picture& w : m_pictures)
        startsAfresh = startsAfresh || (key && w.bWaiting && p.poc < w.poc);
    if (startsAfresh)
        ShowAll();
    m_nLastDts = pkt->dts;
    if (p.poc == kNoOrder) {
        // Nothing tells where it is shown: when it is decoded.
        if (pkt->pts == AV_NOPTS_VALUE)
            pkt->pts = pkt->dts;
        m_pictures.push_back(std::move(p));
        return;
    }
    p.bWaiting = true;
    m_pictures.push_back(std::move(p));
    if (++m_nWaiting > size_t(m_nReorderFrames))
        ShowNext(m_nLastDts);
}

// The waiting picture that sorts first is shown at nShowAt.
void PictureStamps::ShowNext(int64_t nShowAt)
{
    Picture* next = nullptr;
    for (Picture& w : m_pictures)
        if (w.bWaiting && (!next || w.poc < next->poc))
            next = &w;
    if (!next)
        return;
    next->pkt->pts = std::max(nShowAt, next->pkt->dts);
    next->bWaiting = false;
    --m_nWaiting;
}

// No picture read later is shown before those waiting: they are shown a frame apart after the last
// decode time.
void PictureStamps::ShowAll()
{
    for (int64_t at = m_nLastDts + m_nFrameTicks; m_nWaiting > 0; at += m_nFrameTicks)
        ShowNext(at);
}

void PictureStamps::Finish()
{
    if (m_bCounted)
        ShowAll();
    else if (m_pictures.size() > m_nSettled)
        SettleInOrderShown();
}

bool PictureStamps::Pop(AVPacket* pkt)
{
    if (m_pictures.empty() || (m_bCounted ? m_pictures.front().bWaiting : m_nSettled == 0))
        return false;
    av_packet_move_ref(pkt, m_pictures.front().pkt.get());
    m_pictures.pop_front();
    if (!m_bCounted)
        --m_nSettled;
    return true;
}

// The waiting pictures are decoded a frame apart before the one decoded at nDts, none after it is
// shown.
void PictureStamps::SettleBefore(int64_t nDts)
{
    const int64_t step = std::max<int64_t>(m_nFrameTicks, 1);
    int64_t next = nDts;
    for (size_t i = m_pictures.size(); i-- > m_nSettled;) {
        AVPacket* q = m_pictures[i].pkt.get();
        q->dts = std::min(next - step, q->pts);
        next = q->dts;
    }
    for (size_t i = m_nSettled; i < m_pictures.size(); ++i)
        Settle(m_pictures[i]);
    m_nSettled = m_pictures.size();
}

// The k-th waiting picture is decoded at the k-th of their presentation times in ascending order,
// all moved back by the least amount that shows none of them before it is decoded.
void PictureStamps::SettleInOrderShown()
{
    std::vector<int64_t> shown;
    for (size_t i = m_nSettled; i < m_pictures.size(); ++i)
        shown.push_back(m_pictures[i].pkt->pts);
    std::vector<int64_t> ascending = shown;
    std::sort(ascending.begin(), ascending.end());
    int64_t back = 0;
    for (size_t k = 0; k < shown.size(); ++k)
        back = std::max(back, ascending[k] - shown[k]);
    for (size_t k = 0; k < shown.size(); ++k)
        m_pictures[m_nSettled + k].pkt->dts = ascending[k] - back;
    for (size_t i = m_nSettled; i < m_pictures.size(); ++i)
        Settle(m_pictures[i]);
    m_nSettled = m_pictures.size();
}

void PictureStamps::Settle(Picture& p)
{
    AVPacket* pkt = p.pkt.get();
    const int poc = p.poc;
    const bool key = pkt->flags & AV_PKT_FLAG_KEY;
    // A key picture whose order count goes on from the pictures before (an open group's, whose
    // leading pictures are decoded after it) is shown later after it is decoded than one that starts
    // the counts afresh.
    const bool startsCounts = key && (poc == kNoOrder || poc == 0 || m_nAnchorPts == AV_NOPTS_VALUE);
    if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && startsCounts)
        m_nKeyDelay = pkt->pts - pkt->dts;
    bool raw = false;
    if (pkt->dts == AV_NOPTS_VALUE && pkt->pts == AV_NOPTS_VALUE) {
        if (m_nFrameTicks <= 0 || (m_bPes && m_nLastDts == AV_NOPTS_VALUE))
            return;
        raw = !m_bPes && (m_nLastDts == AV_NOPTS_VALUE || m_nUnstamped > 0);
        pkt->dts = raw ? m_nUnstamped++ * m_nFrameTicks : m_nLastDts + m_nFrameTicks;
    } else if (pkt->dts == AV_NOPTS_VALUE) {
        // A frame after the picture before, and not after it is shown (the first ones waited in Push);
        // without a frame length, when it is shown.
        pkt->dts = m_nLastDts == AV_NOPTS_VALUE || m_nFrameTicks <= 0 ? pkt->pts
                                                                      : std::min(m_nLastDts + m_nFrameTicks, pkt->pts);
    }
    const bool stamped = pkt->pts != AV_NOPTS_VALUE;
    if (stamped && poc != kNoOrder && !key)
        LearnPocStep(pkt->pts, poc);
    if (pkt->pts == AV_NOPTS_VALUE) {
        if (!m_bReorders || (raw && poc == kNoOrder)) {
            pkt->pts = pkt->dts; // no reordering: presented when decoded
        } else if (startsCounts)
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

// Two stamped pictures of one coded sequence tell how far apart one frame's counts are.
void PictureStamps::LearnPocStep(int64_t pts, int poc)
{
    if (m_nAnchorPts == AV_NOPTS_VALUE || m_nFrameTicks <= 0 || (pts - m_nAnchorPts) % m_nFrameTicks != 0)
        return;
    const int64_t frames = (pts - m_nAnchorPts) / m_nFrameTicks;
    const int64_t counts = int64_t(poc) - m_nAnchorPoc;
    if (frames != 0 && counts % frames == 0 && counts / frames > 0)
        m_nPocStep = int(counts / frames);
}

} // namespace clipwright
