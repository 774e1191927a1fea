// The exact frame numbering of an open file and the thread that builds it.
#include "VidrEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/crc.h>
}

#include "ParamSets.h"
#include "PictureOrder.h"

namespace vidr {

namespace {

// The count reads the whole file, which slows the first picture down where cores or the disk are
// busy: it waits for that picture. A port that shows none (never played, or nothing decodes) is
// counted after this long all the same.
const auto kIndexWaitsForPicture = std::chrono::seconds(2);

// One video packet as the index's scan read it.
struct ScannedPacket {
    int64_t pts, dts, pos;
    int order; // its picture's place in the showing order of its sequence (PictureOrder), or kNoOrder
    bool key;
    bool closedKey;
    bool bidir;   // an MPEG-1/2/4 B-frame
    bool openGop; // an MPEG-1/2 key frame whose leading B-frames refer to the group before
    int64_t offset[2];
    int size;     // of the data
    uint32_t crc; // FileIndex::tailCrc of the data, for key frames and the first packet (else 0)
};

// Tells key frame k (packet i) by its bytes, read on from the nearest packet before it whose position
// is known (see FileIndex::Key). keyIdx: the packets of the keys before it, in decode order.
void markKeyBytes(const std::vector<ScannedPacket>& pks, size_t i, const std::vector<size_t>& keyIdx, FileIndex::Key& k)
{
    k.nSize = pks[i].size;
    k.nCrc = pks[i].crc;
    size_t nFrom = i;
    while (nFrom > 0 && pks[nFrom - 1].pos < 0)
        --nFrom;
    k.nFromPos = nFrom > 0 ? pks[nFrom - 1].pos : -1;
    k.nFromIdx = nFrom > 0 ? static_cast<int>(nFrom - 1) : 0;
    k.nTwins = 0;
    for (auto it = keyIdx.rbegin(); it != keyIdx.rend() && *it + 1 >= nFrom; ++it) {
        if (*it < i && pks[*it].size == k.nSize && pks[*it].crc == k.nCrc)
            ++k.nTwins;
    }
}

// The index of the packets of a file, in decode order. bAllPts: every picture has a presentation stamp
// that says when it is shown.
void buildIndex(const std::vector<ScannedPacket>& pks, bool bAllPts, bool bMpeg12, double dTimeBase, double dFrameMs,
                FileIndex& idx)
{
    const size_t nCount = pks.size();
    idx.dTimeBase = dTimeBase;
    idx.dFrameMs = dFrameMs;
    idx.nTotal = static_cast<int>(nCount);
    idx.bMpeg12 = bMpeg12;
    // Positions tell a packet read after a seek; they must rise through the file to do it.
    bool bPosRise = true;
    for (size_t i = 0; i < nCount && bPosRise; ++i)
        bPosRise = pks[i].pos >= 0 && (i == 0 || pks[i].pos > pks[i - 1].pos);
    if (bPosRise) {
        idx.posOfDecode.reserve(nCount);
        for (const ScannedPacket& p : pks)
            idx.posOfDecode.push_back(p.pos);
    }
    // The showing order: group after group in decode order (the pictures of a group never show before
    // those of the group before it, nor after the next one's), and in a group by the pictures' own
    // order, else by their stamps; a sort that keeps decode order for equals.
    std::vector<int> shown(nCount);
    std::iota(shown.begin(), shown.end(), 0);
    bool bByPacket = true;
    for (size_t a = 0; a < nCount && bByPacket;) {
        size_t b = a + 1;
        while (b < nCount && !pks[b].key)
            ++b;
        const bool bOrders =
            std::all_of(pks.begin() + static_cast<std::ptrdiff_t>(a), pks.begin() + static_cast<std::ptrdiff_t>(b),
                        [](const ScannedPacket& p) { return p.order != mediakit::PictureOrder::kNoOrder; });
        const auto first = shown.begin() + static_cast<std::ptrdiff_t>(a);
        const auto last = shown.begin() + static_cast<std::ptrdiff_t>(b);
        if (bOrders) {
            std::stable_sort(first, last, [&](int x, int y) {
                return pks[static_cast<size_t>(x)].order < pks[static_cast<size_t>(y)].order;
            });
        } else if (bAllPts) {
            std::stable_sort(first, last, [&](int x, int y) {
                return pks[static_cast<size_t>(x)].pts < pks[static_cast<size_t>(y)].pts;
            });
        } else {
            bByPacket = false; // counted in the order the decoder gives the pictures out
        }
        a = b;
    }
    idx.bByPacket = bByPacket;
    idx.bHasPts = bByPacket && bAllPts;
    if (bByPacket) {
        idx.frameOfDecode.resize(nCount);
        for (size_t f = 0; f < nCount; ++f)
            idx.frameOfDecode[static_cast<size_t>(shown[f])] = static_cast<int>(f);
    }
    if (idx.bHasPts) {
        // A frame's time is its stamp, kept from falling: a stamp bumped by a tick, or one a picture
        // shares with the one before, leaves the time where it is; a clock that steps back further
        // (a camera's clock set anew) goes on a frame after the picture before, as a joined part does.
        const double dFrameTicks = dTimeBase > 0 ? dFrameMs / 1000.0 / dTimeBase : 1.0;
        const int64_t nFrameTicks = std::max<int64_t>(1, std::llround(dFrameTicks));
        int64_t nOffset = 0;
        idx.frameTime.reserve(nCount);
        for (size_t f = 0; f < nCount; ++f) {
            int64_t t = pks[static_cast<size_t>(shown[f])].pts + nOffset;
            if (f > 0 && t < idx.frameTime.back()) {
                const int64_t nPrev = idx.frameTime.back();
                if (nPrev - t > 2 * nFrameTicks) {
                    nOffset += nPrev + nFrameTicks - t;
                    t = nPrev + nFrameTicks;
                } else {
                    t = nPrev;
                }
            }
            idx.frameTime.push_back(t);
        }
        idx.nStartPts = idx.frameTime.front();
    }
    std::vector<size_t> keyIdx; // the key packets passed so far
    for (size_t i = 0; i < nCount; ++i) {
        if (pks[i].key)
            keyIdx.push_back(i);
        FileIndex::Key k;
        if (bByPacket) {
            if (!pks[i].key)
                continue;
            k.nFrame = idx.frameOfDecode[i];
            k.nDecodeIdx = static_cast<int>(i);
        } else {
            // Counted from the key, a seek must start where the decoder drops no leading picture, or
            // every number after it would be off. (B-frames right after a key frame lead it, shown
            // before it.) An MPEG-1/2 decoder that starts at an open group's key frame drops its
            // leading B-frames, as they refer to the group before: its first picture is the key
            // frame, counted after them. Those of a closed group are decoded and shown.
            size_t nLead = 0;
            while (i + 1 + nLead < nCount && pks[i + 1 + nLead].bidir)
                ++nLead;
            const size_t nSkipped = pks[i].openGop ? nLead : 0;
            const bool bLeading = nLead > 0 && !bMpeg12;
            if (!pks[i].closedKey || bLeading)
                continue;
            k.nFrame = static_cast<int>(i + nSkipped);
            k.nDecodeIdx = static_cast<int>(i + nSkipped);
        }
        k.nPts = pks[i].pts;
        k.nDts = pks[i].dts;
        k.nPos = pks[i].pos;
        k.nTimelineOffset[0] = pks[i].offset[0];
        k.nTimelineOffset[1] = pks[i].offset[1];
        markKeyBytes(pks, i, keyIdx, k);
        idx.keys.push_back(k);
    }
    std::sort(idx.keys.begin(), idx.keys.end(),
              [](const FileIndex::Key& a, const FileIndex::Key& b) { return a.nFrame < b.nFrame; });
    if (idx.keys.empty() || idx.keys.front().nFrame != 0) {
        // Streams that start without a flagged key frame: decoding starts at the first packet.
        FileIndex::Key k{0, 0, pks[0].pts, pks[0].dts, pks[0].pos, {pks[0].offset[0], pks[0].offset[1]}};
        markKeyBytes(pks, 0, {}, k);
        idx.keys.insert(idx.keys.begin(), k);
    }
}

} // namespace

uint32_t FileIndex::tailCrc(const uint8_t* p, int n)
{
    const int nTail = std::min(n, 4096);
    return p && nTail > 0 ? av_crc(av_crc_get_table(AV_CRC_32_IEEE), 0, p + (n - nTail), static_cast<size_t>(nTail))
                          : 0;
}

int FileIndex::frameOfPacket(int nDecodeIdx) const
{
    if (!bByPacket || nDecodeIdx < 0 || nDecodeIdx >= static_cast<int>(frameOfDecode.size()))
        return -1;
    return frameOfDecode[static_cast<size_t>(nDecodeIdx)];
}

int FileIndex::decodeOfPos(int64_t nPos) const
{
    if (nPos < 0 || posOfDecode.empty())
        return -1;
    const auto it = std::lower_bound(posOfDecode.begin(), posOfDecode.end(), nPos);
    return it != posOfDecode.end() && *it == nPos ? static_cast<int>(it - posOfDecode.begin()) : -1;
}

int FileIndex::frameOfPts(int64_t nPts) const
{
    if (frameTime.empty() || nPts == AV_NOPTS_VALUE)
        return 0;
    auto it = std::lower_bound(frameTime.begin(), frameTime.end(), nPts);
    if (it == frameTime.end())
        return static_cast<int>(frameTime.size()) - 1;
    if (*it != nPts && it != frameTime.begin() && nPts - *(it - 1) < *it - nPts)
        --it;
    return static_cast<int>(it - frameTime.begin());
}

bool FileIndex::showsBefore(int nDecodeIdx, int nFrame) const
{
    const int n = frameOfPacket(nDecodeIdx);
    return n >= 0 && n < nFrame;
}

int64_t FileIndex::msOfFrame(int nFrame) const
{
    if (nFrame < 0)
        nFrame = 0;
    if (bHasPts && !frameTime.empty()) {
        nFrame = std::min(nFrame, static_cast<int>(frameTime.size()) - 1);
        return static_cast<int64_t>(
            std::llround((frameTime[static_cast<size_t>(nFrame)] - nStartPts) * dTimeBase * 1000.0));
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

int FileIndex::groupEnd(int nKeyIdx) const
{
    const size_t i = static_cast<size_t>(nKeyIdx) + 1;
    return nKeyIdx >= 0 && i < keys.size() ? keys[i].nFrame : nTotal;
}

void RunNumbering::start(int nDecodeIdx)
{
    m_nNextPacket = nDecodeIdx;
}

int RunNumbering::packet(const FileIndex* pIdx, const AVPacket* pPkt)
{
    // After a byte seek in a program stream, the parser's first packet can be the tail of the picture
    // before the one sought (slices, no picture header), and it may even carry that one's stamp and
    // position. It is no frame: counted, it would tell every picture after it by the next packet.
    if (pIdx && pIdx->bMpeg12 && pPkt && pPkt->data
        && mediakit::Mpeg12PictureType(pPkt->data, static_cast<size_t>(pPkt->size)) < 0)
        return -1;
    int nDecodeIdx = m_nNextPacket;
    if (pIdx && !pIdx->posOfDecode.empty() && pPkt && pPkt->pos >= 0) {
        // Where the reader is in the file says which packet it is: a run that did not know where it
        // started, or a reader that did not land where it was sent, is set right here.
        const size_t n = static_cast<size_t>(nDecodeIdx);
        if (nDecodeIdx < 0 || n >= pIdx->posOfDecode.size() || pIdx->posOfDecode[n] != pPkt->pos) {
            const int nAt = pIdx->decodeOfPos(pPkt->pos);
            if (nAt >= 0)
                nDecodeIdx = nAt;
        }
    }
    m_nNextPacket = nDecodeIdx >= 0 ? nDecodeIdx + 1 : -1;
    return nDecodeIdx;
}

int RunNumbering::picture(const FileIndex* pIdx, const AVFrame* pFrame, int nOrdinal)
{
    // Until the index is there, frames are counted as they come out of the decoder. A count never
    // runs ahead of the index's numbering (which counts every packet), so numbers keep growing when
    // the index arrives in the middle of play, even where damage took frames out of the recording.
    if (!pIdx || !pIdx->bByPacket)
        return nOrdinal;
    int n = pIdx->frameOfPacket(
        static_cast<int>(std::clamp<int64_t>(pFrame->reordered_opaque, -1, std::numeric_limits<int>::max())));
    if (n < 0)
        n = pIdx->frameOfPacket(pIdx->decodeOfPos(pFrame->pkt_pos));
    if (n < 0 && pIdx->bHasPts && pFrame->pts != AV_NOPTS_VALUE)
        n = pIdx->frameOfPts(pFrame->pts); // a packet sent before the index told where it was
    return n >= 0 ? n : nOrdinal;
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
        const AVStream* pSt = pSrc->video();
        const AVCodecID codecId = pSt->codecpar->codec_id;
        const bool bAnnexB = codecId == AV_CODEC_ID_H264 || codecId == AV_CODEC_ID_HEVC;
        const bool bMpeg12 = codecId == AV_CODEC_ID_MPEG1VIDEO || codecId == AV_CODEC_ID_MPEG2VIDEO;
        // AVI time stamps count the container's frame slots, padding included, not pictures.
        const bool bSlotStamps = std::strcmp(pSrc->formatName(), "avi") == 0;
        // Read again after a byte seek, a program stream's parser can hand the stamps of MPEG-1/2
        // pictures to other pictures (the tail of the frame before the key frame takes the first one).
        const bool bPsMpeg12 = bMpeg12 && std::strcmp(pSrc->formatName(), "mpeg") == 0;
        std::unique_ptr<mediakit::PictureOrder> pOrder;
        // AVI keeps the decoder's own count: its MPEG-4 part 2 B pictures can sit packed behind their
        // anchors, one packet standing for two pictures.
        if (bSlotStamps ? mediakit::PictureOrder::Wanted(pSt->codecpar) : mediakit::PictureOrder::Reads(pSt->codecpar))
            pOrder = std::make_unique<mediakit::PictureOrder>(pSt->codecpar);
        std::vector<ScannedPacket> pks;
        bool bAllPts = !bSlotStamps && !bPsMpeg12;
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
            if (pkt->stream_index == 0) {
                if (pkt->pts == AV_NOPTS_VALUE)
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
                // Only key frames are told by their bytes.
                const uint32_t nCrc = bKey || pks.empty() ? FileIndex::tailCrc(pkt->data, pkt->size) : 0;
                ScannedPacket p{
                    pkt->pts, pkt->dts,  pkt->pos, pOrder ? pOrder->Of(pkt.get()) : mediakit::PictureOrder::kNoOrder,
                    bKey,     bClosed,   bBidir,   bKey && bOpenGop,
                    {0, 0},   pkt->size, nCrc};
                pSrc->timelineOffsets(&p.offset[0], &p.offset[1]);
                pks.push_back(p);
            }
            av_packet_unref(pkt.get());
        }
        if (!m_bIdxAbort && !pks.empty()) {
            AVRational fr = pSt->avg_frame_rate.num > 0 ? pSt->avg_frame_rate : pSt->r_frame_rate;
            buildIndex(pks, bAllPts, bMpeg12, av_q2d(pSt->time_base),
                       fr.num > 0 && fr.den > 0 ? 1000.0 * fr.den / fr.num : 40.0, *pIdx);
            bOk = true;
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
