// The exact frame numbering of an open file and the thread that builds it.
#include "VidrEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "ParamSets.h"

namespace vidr {

namespace {

// The count reads the whole file, which slows the first picture down where cores or the disk are
// busy: it waits for that picture. A port that shows none (never played, or nothing decodes) is
// counted after this long all the same.
const auto kIndexWaitsForPicture = std::chrono::seconds(2);

} // namespace

int FileIndex::frameOfPts(int64_t nPts) const
{
    if (ptsSorted.empty())
        return 0;
    auto it = std::lower_bound(ptsSorted.begin(), ptsSorted.end(), nPts);
    if (it == ptsSorted.end())
        return static_cast<int>(ptsSorted.size()) - 1;
    if (*it != nPts && it != ptsSorted.begin() && nPts - *(it - 1) < *it - nPts)
        --it;
    return static_cast<int>(it - ptsSorted.begin());
}

std::pair<int, int> FileIndex::framesOfPts(int64_t nPts) const
{
    const auto r = std::equal_range(ptsSorted.begin(), ptsSorted.end(), nPts);
    return {static_cast<int>(r.first - ptsSorted.begin()), static_cast<int>(r.second - ptsSorted.begin())};
}

bool FileIndex::stampShared(int64_t nPts) const
{
    if (!bHasPts || nPts == AV_NOPTS_VALUE)
        return false;
    const auto r = framesOfPts(nPts);
    return r.second - r.first > 1;
}

bool FileIndex::showsBefore(int64_t nPts, int nFrame) const
{
    return bHasPts && nPts != AV_NOPTS_VALUE && !ptsSorted.empty() && !stampShared(nPts) && frameOfPts(nPts) < nFrame;
}

int64_t FileIndex::msOfFrame(int nFrame) const
{
    if (nFrame < 0)
        nFrame = 0;
    if (bHasPts && !ptsSorted.empty()) {
        nFrame = std::min(nFrame, static_cast<int>(ptsSorted.size()) - 1);
        return static_cast<int64_t>(
            std::llround((ptsSorted[static_cast<size_t>(nFrame)] - nStartPts) * dTimeBase * 1000.0));
    }
    return static_cast<int64_t>(std::llround(nFrame * dFrameMs));
}

int FileIndex::frameAtMs(int64_t nMs) const
{
    if (nTotal <= 0)
        return 0;
    // The last frame whose time is not after nMs.
    int lo = 0, hi = nTotal - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (msOfFrame(mid) <= nMs)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

int FileIndex::firstFrameFromMs(int64_t nMs) const
{
    // A search of its own: of frames that share a time, frameAtMs finds the last.
    int lo = 0, hi = std::max(0, nTotal - 1);
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (msOfFrame(mid) < nMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int64_t FileIndex::durationMs() const
{
    if (nTotal <= 0)
        return 0;
    return msOfFrame(nTotal - 1) + static_cast<int64_t>(std::llround(dFrameMs));
}

int FileIndex::keyFor(int nFrame, int nEarlier) const
{
    if (keys.empty())
        return -1;
    auto it = std::upper_bound(keys.begin(), keys.end(), nFrame, [](int f, const Key& k) { return f < k.nFrame; });
    int i = static_cast<int>(it - keys.begin()) - 1 - nEarlier;
    return i < 0 ? (nEarlier > 0 ? -1 : 0) : i;
}

void RunNumbering::start(int nDecodeIdx)
{
    m_nNextPacket = nDecodeIdx;
    m_nLast = -1;
    m_sent.clear();
}

int RunNumbering::packet(const FileIndex* pIdx, int64_t nPts, bool bSent)
{
    const int nDecodeIdx = m_nNextPacket;
    if (m_nNextPacket >= 0)
        ++m_nNextPacket;
    if (!pIdx || !pIdx->bHasPts || nPts == AV_NOPTS_VALUE)
        return -1;
    if (!pIdx->stampShared(nPts))
        return pIdx->frameOfPts(nPts);
    const auto [nFirst, nEnd] = pIdx->framesOfPts(nPts);
    int n = nDecodeIdx >= 0 && nDecodeIdx < static_cast<int>(pIdx->frameOfDecode.size())
        ? pIdx->frameOfDecode[static_cast<size_t>(nDecodeIdx)]
        : -1;
    if (n < nFirst || n >= nEnd)
        n = nFirst; // its place is not known: picture() keeps the stamp's numbers apart
    if (bSent) {
        // A picture the decoder never gave out (damaged data) is forgotten in time.
        if (m_sent.size() >= 64)
            m_sent.erase(m_sent.begin());
        m_sent.emplace_back(nPts, n);
    }
    return n;
}

int RunNumbering::picture(const FileIndex* pIdx, int64_t nPts, int nOrdinal)
{
    // Until the index is there, frames are counted as they come out of the decoder. A count never
    // runs ahead of the index's numbering (which counts every packet), so numbers keep growing when
    // the index arrives in the middle of play, even where damage took frames out of the recording;
    // numbers reckoned from time stamps would jump back there.
    int n = nOrdinal;
    if (pIdx && pIdx->bHasPts && nPts != AV_NOPTS_VALUE) {
        if (!pIdx->stampShared(nPts)) {
            n = pIdx->frameOfPts(nPts);
        } else {
            const auto [nFirst, nEnd] = pIdx->framesOfPts(nPts);
            auto it = m_sent.end();
            for (auto s = m_sent.begin(); s != m_sent.end(); ++s) {
                if (s->first == nPts && (it == m_sent.end() || s->second < it->second))
                    it = s;
            }
            // A packet that went in before the index was there was not noted.
            n = nFirst;
            if (it != m_sent.end()) {
                n = it->second;
                m_sent.erase(it);
            }
            // The pictures of one stamp come out one after another, each with the next of its numbers.
            if (m_nLast >= nFirst && m_nLast < nEnd)
                n = std::max(n, std::min(m_nLast + 1, nEnd - 1));
        }
    }
    m_nLast = n;
    return n;
}

std::shared_ptr<const FileIndex> Engine::index() const
{
    std::lock_guard<std::mutex> lk(m_idxMutex);
    return m_pIndex;
}

bool Engine::waitIndex(int nTimeoutMs)
{
    letIndexRun();
    std::unique_lock<std::mutex> lk(m_idxMutex);
    return m_idxCv.wait_for(lk, std::chrono::milliseconds(nTimeoutMs), [&] {
        return m_pIndex != nullptr || m_bIndexFailed;
    }) && m_pIndex != nullptr;
}

void Engine::letIndexRun()
{
    if (m_bIndexGo.load())
        return;
    {
        std::lock_guard<std::mutex> lk(m_idxMutex);
        m_bIndexGo = true;
    }
    m_idxCv.notify_all();
}

std::shared_ptr<const FileIndex> Engine::ensureIndex()
{
    std::unique_lock<std::mutex> lk(m_idxMutex);
    if (m_pIndex)
        return m_pIndex;
    if (m_bIndexFailed || m_sPath.empty())
        return nullptr;
    if (!m_bIndexGo) {
        m_bIndexGo = true;
        m_idxCv.notify_all();
    }
    if (!m_bIndexRunning) {
        lk.unlock();
        startIndexLocked();
        lk.lock();
    }
    m_idxCv.wait(lk, [&] { return m_pIndex || m_bIndexFailed || m_bIdxAbort || m_bAbort; });
    return m_pIndex;
}

void Engine::holdIndex(bool bHold)
{
    std::lock_guard<std::mutex> lk(m_idxMutex);
    m_bIndexHeld = bHold;
    m_idxCv.notify_all();
}

std::shared_ptr<const FileIndex> Engine::exactIndex()
{
    {
        std::lock_guard<std::mutex> lk(m_idxMutex);
        if (m_pIndex || !m_bIndexRunning)
            return m_pIndex;
    }
    return ensureIndex();
}

std::unique_ptr<Source> Engine::takeSpareSource()
{
    std::lock_guard<std::mutex> lk(m_idxMutex);
    return std::move(m_pSpareSrc);
}

void Engine::startIndexLocked()
{
    std::lock_guard<std::mutex> lk(m_idxMutex);
    if (m_bIndexRunning || m_pIndex || m_bIndexFailed || m_sPath.empty())
        return;
    if (m_indexThread.joinable())
        m_indexThread.join();
    m_bIdxAbort = false;
    m_bIndexRunning = true;
    m_indexThread = std::thread(&Engine::indexLoop, this, m_sPath, m_pProbed);
}

void Engine::stopIndex()
{
    {
        // Under the lock, so an index thread about to wait for its turn sees it.
        std::lock_guard<std::mutex> lk(m_idxMutex);
        m_bIdxAbort = true;
    }
    m_idxCv.notify_all();
    if (m_indexThread.joinable())
        m_indexThread.join();
    std::lock_guard<std::mutex> lk(m_idxMutex);
    m_pIndex.reset();
    m_pSpareSrc.reset();
    m_bIndexRunning = false;
    m_bIndexFailed = false;
    m_bIdxAbort = false;
    m_bIndexGo = false;
}

void Engine::indexLoop(std::string sPath, std::shared_ptr<const ProbedFile> pProbed)
{
    markOwnThread();
    {
        std::unique_lock<std::mutex> lk(m_idxMutex);
        m_idxCv.wait_for(lk, kIndexWaitsForPicture, [&] { return m_bIndexGo || m_bIdxAbort || m_bClosing; });
        m_idxCv.wait(lk, [&] { return !m_bIndexHeld || m_bIdxAbort || m_bClosing; });
    }
    auto pIdx = std::make_shared<FileIndex>();
    bool bOk = false;
    std::unique_ptr<Source> pSrc = reopenFileSource(sPath, pProbed, &m_idxFlags, m_pKeys);
    if (pSrc) {
        const int nStream = 0;
        {
            const AVStream* pSt = pSrc->video();
            struct Pk {
                int64_t pts, dts, pos;
                bool key;
                bool closedKey;
                bool bidir;   // an MPEG-1/2/4 B-frame
                bool openGop; // an MPEG-1/2 key frame whose leading B-frames refer to the group before
                int64_t offset[2];
            };
            const AVCodecID codecId = pSt->codecpar->codec_id;
            const bool bAnnexB = codecId == AV_CODEC_ID_H264 || codecId == AV_CODEC_ID_HEVC;
            const bool bMpeg12 = codecId == AV_CODEC_ID_MPEG1VIDEO || codecId == AV_CODEC_ID_MPEG2VIDEO;
            // AVI time stamps count the container's frame slots, padding included, not pictures.
            const bool bSlotStamps = std::strcmp(pSrc->formatName(), "avi") == 0;
            // Read again after a byte seek, a program stream's parser can hand the stamps of MPEG-1/2
            // pictures to other pictures (the tail of the frame before the key frame takes the
            // first one); counted in decode order they are numbered the same however they are reached.
            const bool bPsMpeg12 = bMpeg12 && std::strcmp(pSrc->formatName(), "mpeg") == 0;
            std::vector<Pk> pks;
            bool bAllPts = true;
            PacketPtr pkt = mediakit::makePacket();
            int nErrors = 0;
            while (!m_bIdxAbort) {
                const int ret = pSrc->read(pkt.get());
                if (ret < 0) {
                    if (ret == AVERROR_EOF || pSrc->atEof() || ++nErrors > 100)
                        break;
                    continue;
                }
                nErrors = 0;
                if (pkt->stream_index == nStream) {
                    // A decode time stamp is no presentation time once frames are reordered: without
                    // presentation stamps on every frame they are numbered in decode order.
                    if (pkt->pts == AV_NOPTS_VALUE || bSlotStamps || bPsMpeg12)
                        bAllPts = false;
                    const bool bKey = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
                    const bool bClosed = bKey
                        && (!bAnnexB
                            || mediakit::IsClosedKeyAccessUnit(codecId == AV_CODEC_ID_HEVC, pkt->data,
                                                               static_cast<size_t>(pkt->size)));
                    bool bOpenGop = false;
                    const bool bBidir = bMpeg12
                        ? mediakit::Mpeg12PictureType(pkt->data, static_cast<size_t>(pkt->size), &bOpenGop) == 3
                        : codecId == AV_CODEC_ID_MPEG4
                            && mediakit::Mpeg4VopType(pkt->data, static_cast<size_t>(pkt->size)) == 2;
                    Pk p{pkt->pts, pkt->dts, pkt->pos, bKey, bClosed, bBidir, bKey && bOpenGop, {0, 0}};
                    pSrc->timelineOffsets(&p.offset[0], &p.offset[1]);
                    pks.push_back(p);
                }
                av_packet_unref(pkt.get());
            }
            if (!m_bIdxAbort && !pks.empty()) {
                pIdx->bHasPts = bAllPts;
                pIdx->dTimeBase = av_q2d(pSt->time_base);
                AVRational fr = pSt->avg_frame_rate.num > 0 ? pSt->avg_frame_rate : pSt->r_frame_rate;
                pIdx->dFrameMs = fr.num > 0 && fr.den > 0 ? 1000.0 * fr.den / fr.num : 40.0;
                pIdx->nTotal = static_cast<int>(pks.size());
                if (bAllPts) {
                    // Presentation order; pictures that share a time stamp keep their decode order.
                    std::vector<int> order(pks.size());
                    std::iota(order.begin(), order.end(), 0);
                    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                        return pks[static_cast<size_t>(a)].pts < pks[static_cast<size_t>(b)].pts;
                    });
                    pIdx->ptsSorted.reserve(pks.size());
                    pIdx->frameOfDecode.resize(pks.size());
                    for (size_t f = 0; f < order.size(); ++f) {
                        pIdx->ptsSorted.push_back(pks[static_cast<size_t>(order[f])].pts);
                        pIdx->frameOfDecode[static_cast<size_t>(order[f])] = static_cast<int>(f);
                    }
                    pIdx->nStartPts = pIdx->ptsSorted.front();
                }
                for (size_t i = 0; i < pks.size(); ++i) {
                    // Numbered in decode order, a seek must start where the decoder drops no
                    // leading picture, or every number after it would be off.
                    // (B-frames right after a key frame lead it, shown before it.)
                    size_t nLead = 0;
                    while (i + 1 + nLead < pks.size() && pks[i + 1 + nLead].bidir)
                        ++nLead;
                    // An MPEG-1/2 decoder that starts at an open group's key frame drops its leading
                    // B-frames, as they refer to the group before: its first picture is the key
                    // frame, numbered after them. Those of a closed group are decoded and shown.
                    const size_t nSkipped = !bAllPts && pks[i].openGop ? nLead : 0;
                    const bool bLeading = nLead > 0 && !bMpeg12;
                    if (!(bAllPts ? pks[i].key : pks[i].closedKey && !bLeading))
                        continue;
                    FileIndex::Key k;
                    k.nFrame = bAllPts ? pIdx->frameOfDecode[i] : static_cast<int>(i + nSkipped);
                    k.nDecodeIdx = static_cast<int>(i + nSkipped);
                    k.nPts = pks[i].pts;
                    k.nDts = pks[i].dts;
                    k.nPos = pks[i].pos;
                    k.nTimelineOffset[0] = pks[i].offset[0];
                    k.nTimelineOffset[1] = pks[i].offset[1];
                    pIdx->keys.push_back(k);
                }
                std::sort(pIdx->keys.begin(), pIdx->keys.end(),
                          [](const FileIndex::Key& a, const FileIndex::Key& b) { return a.nFrame < b.nFrame; });
                if (pIdx->keys.empty() || pIdx->keys.front().nFrame != 0) {
                    // Streams that start without a flagged key frame: decoding starts at the first packet.
                    FileIndex::Key k{0, 0, pks[0].pts, pks[0].dts, pks[0].pos, {pks[0].offset[0], pks[0].offset[1]}};
                    pIdx->keys.insert(pIdx->keys.begin(), k);
                }
                bOk = true;
            }
        }
    }
    if (bOk && !m_bIdxAbort)
        refineWithIndex(*pIdx); // before it is published: whoever waits for the index sees these too
    {
        std::lock_guard<std::mutex> lk(m_idxMutex);
        if (bOk) {
            m_pIndex = pIdx;
            // Its reader has done its work: the group cache reads on with it instead of opening the
            // file a third time.
            m_pSpareSrc = std::move(pSrc);
        } else {
            m_bIndexFailed = true;
        }
        m_bIndexRunning = false;
        m_idxCv.notify_all();
    }
    if (!bOk || m_bIdxAbort)
        return;
    std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
    if (m_pHub->bOn && m_pHub->pfnFileRef)
        m_pHub->pfnFileRef(m_nPort, m_pHub->pFileRefUser);
    else
        m_pHub->bFileRefPending = true; // told at the next Play
}

void Engine::onFileRefRegistered()
{
    std::unique_lock<std::mutex> lk;
    if (!lockOp(lk))
        return;
    if (m_state != State::Closed)
        startIndexLocked();
    // An index built before the registration (every open builds one) is told by the presenter.
    m_bFileRefDue = true;
}

} // namespace vidr
