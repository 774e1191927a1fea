#include "VidrEngine.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "VidrSound.h"
#include "VidrSync.h"
#include "RecordingTime.h"
#include "TestPattern.h"
#include "TimeUtil.h"

namespace vidr {

namespace {

thread_local const Engine* t_pOwner = nullptr;  // the engine whose thread this is
std::atomic<int> g_nDecoderThreads{0};

AVCodecContext* openDecoder(const AVStream* pStream, int nThreads)
{
    const AVCodec* pCodec = avcodec_find_decoder(pStream->codecpar->codec_id);
    if (!pCodec)
        return nullptr;
    AVCodecContext* pDec = avcodec_alloc_context3(pCodec);
    if (!pDec)
        return nullptr;
    if (avcodec_parameters_to_context(pDec, pStream->codecpar) < 0) {
        avcodec_free_context(&pDec);
        return nullptr;
    }
    pDec->thread_count = nThreads;
    pDec->pkt_timebase = pStream->time_base;
    if (avcodec_open2(pDec, pCodec, nullptr) < 0)
        avcodec_free_context(&pDec);
    return pDec;
}

}  // namespace

void setDecoderThreads(int nThreads)
{
    g_nDecoderThreads = nThreads < 0 ? 0 : nThreads;
}

int decoderThreads()
{
    return g_nDecoderThreads.load();
}

void PacketDeleter::operator()(AVPacket* p) const
{
    av_packet_free(&p);
}

void FrameDeleter::operator()(AVFrame* p) const
{
    av_frame_free(&p);
}

FramePtr refFrame(const AVFrame* pSrc)
{
    FramePtr p(av_frame_alloc());
    if (p && av_frame_ref(p.get(), pSrc) < 0)
        p.reset();
    return p;
}

// ---------------------------------------------------------------------------------------------------
// FileIndex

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

int64_t FileIndex::msOfFrame(int nFrame) const
{
    if (nFrame < 0)
        nFrame = 0;
    if (bHasPts && !ptsSorted.empty()) {
        nFrame = std::min(nFrame, static_cast<int>(ptsSorted.size()) - 1);
        return static_cast<int64_t>(std::llround((ptsSorted[static_cast<size_t>(nFrame)] - nStartPts) * dTimeBase * 1000.0));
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

// ---------------------------------------------------------------------------------------------------
// GopCache: decoded groups of pictures for stepping back and reverse play.

class GopCache {
public:
    explicit GopCache(Engine& e) : m_e(e) { m_flags = {&e.m_bAbort, &e.m_bClosing}; }
    ~GopCache()
    {
        avcodec_free_context(&m_pDec);
    }

    // Pictures decoded before a new key may be missing or wrong.
    void clear()
    {
        std::lock_guard<std::mutex> dlk(m_decMutex);
        std::lock_guard<std::mutex> lk(m_mutex);
        m_gops.clear();
    }

    FramePtr get(int nFrame, bool bPrefetch)
    {
        auto pIdx = m_e.index();
        if (!pIdx || nFrame < 0 || nFrame >= pIdx->nTotal)
            return nullptr;
        const int ki = pIdx->keyFor(nFrame, 0);
        if (ki < 0)
            return nullptr;
        FramePtr result;
        if (!ensure(ki, *pIdx))
            return nullptr;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_nLastKi = ki;
            auto it = m_gops.find(ki);
            if (it != m_gops.end()) {
                const size_t n = static_cast<size_t>(nFrame - pIdx->keys[static_cast<size_t>(ki)].nFrame);
                if (n < it->second.size() && it->second[n])
                    result = refFrame(it->second[n].get());
            }
            if (bPrefetch && ki > 0 && !m_gops.count(ki - 1) && !m_busy.count(ki - 1)) {
                m_nPrefetch = ki - 1;
                m_cv.notify_all();
            }
        }
        return result;
    }

    bool has(int nFrame)
    {
        auto pIdx = m_e.index();
        if (!pIdx || nFrame < 0 || nFrame >= pIdx->nTotal)
            return false;
        const int ki = pIdx->keyFor(nFrame, 0);
        std::lock_guard<std::mutex> lk(m_mutex);
        auto it = m_gops.find(ki);
        if (it == m_gops.end())
            return false;
        const size_t n = static_cast<size_t>(nFrame - pIdx->keys[static_cast<size_t>(ki)].nFrame);
        return n < it->second.size() && it->second[n];
    }

    void prefetchLoop()
    {
        t_pOwner = &m_e;
        while (!m_e.m_bAbort) {
            int ki = -1;
            {
                std::unique_lock<std::mutex> lk(m_mutex);
                m_cv.wait_for(lk, std::chrono::milliseconds(200), [&] { return m_e.m_bAbort || m_nPrefetch >= 0; });
                ki = m_nPrefetch;
                m_nPrefetch = -1;
            }
            auto pIdx = m_e.index();
            if (ki >= 0 && pIdx)
                ensure(ki, *pIdx);
        }
    }

    void wake()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_cv.notify_all();
    }

private:
    // Makes group ki available (decoding it once, possibly waiting for another thread doing so).
    bool ensure(int ki, const FileIndex& idx)
    {
        std::unique_lock<std::mutex> lk(m_mutex);
        for (;;) {
            if (m_e.m_bAbort)
                return false;
            if (m_gops.count(ki))
                return true;
            if (!m_busy.count(ki))
                break;
            m_cv.wait_for(lk, std::chrono::milliseconds(100));
        }
        m_busy.insert(ki);
        lk.unlock();
        std::vector<FramePtr> frames;
        const bool bOk = decodeGop(ki, idx, frames);
        lk.lock();
        m_busy.erase(ki);
        if (bOk) {
            m_gops[ki] = std::move(frames);
            // Keep the group in use and its neighbours; a group of a big picture is large.
            while (m_gops.size() > 3) {
                auto far = m_gops.begin();
                for (auto it = m_gops.begin(); it != m_gops.end(); ++it) {
                    if (std::abs(it->first - m_nLastKi) > std::abs(far->first - m_nLastKi))
                        far = it;
                }
                if (far->first == ki)
                    break;
                m_gops.erase(far);
            }
        }
        m_cv.notify_all();
        return bOk;
    }

    bool decodeGop(int ki, const FileIndex& idx, std::vector<FramePtr>& out)
    {
        std::lock_guard<std::mutex> dlk(m_decMutex);
        if (!m_pSrc) {
            if (m_e.m_sPath.empty())
                return false;
            m_pSrc = openFileSource(m_e.m_sPath, &m_flags, m_e.m_pKeys, nullptr);
            if (!m_pSrc)
                return false;
            m_pDec = openDecoder(m_pSrc->video(), g_nDecoderThreads.load());
            if (!m_pDec)
                return false;
        }
        const int nFirst = idx.keys[static_cast<size_t>(ki)].nFrame;
        const int nEnd = ki + 1 < static_cast<int>(idx.keys.size()) ? idx.keys[static_cast<size_t>(ki) + 1].nFrame : idx.nTotal;
        const int nCount = nEnd - nFirst;
        if (nCount <= 0)
            return false;
        out.clear();
        out.resize(static_cast<size_t>(nCount));
        PacketPtr pkt(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        int nGot = 0;
        for (int nAttempt = 0; nAttempt < 4 && nGot < nCount; ++nAttempt) {
            const int ks = idx.keyFor(nFirst, nAttempt);
            int nOrdinal = m_pSrc->seek(&idx, ks);
            avcodec_flush_buffers(m_pDec);
            bool bFirstOut = true, bOvershoot = false, bEof = false;
            int nBeyond = 0, nErrors = 0;
            auto take = [&]() {
                while (avcodec_receive_frame(m_pDec, frame.get()) >= 0) {
                    const int n = m_e.frameNumber(frame->best_effort_timestamp, nOrdinal++, &idx);
                    if (bFirstOut && n > nFirst && ks > 0) {
                        bOvershoot = true;
                    }
                    bFirstOut = false;
                    if (n >= nFirst && n < nEnd && !out[static_cast<size_t>(n - nFirst)]) {
                        out[static_cast<size_t>(n - nFirst)].reset(av_frame_alloc());
                        av_frame_move_ref(out[static_cast<size_t>(n - nFirst)].get(), frame.get());
                        ++nGot;
                    } else {
                        if (n >= nEnd)
                            ++nBeyond;
                        av_frame_unref(frame.get());
                    }
                }
            };
            while (!m_e.m_bAbort && !bOvershoot && nGot < nCount && nBeyond < 16) {
                const int ret = m_pSrc->read(pkt.get());
                if (ret < 0) {
                    if (ret != AVERROR_EOF && !m_pSrc->atEof() && ++nErrors < 100)
                        continue;
                    bEof = true;
                    break;
                }
                nErrors = 0;
                if (pkt->stream_index == 0 && !(pkt->flags & AV_PKT_FLAG_DISCARD)) {
                    avcodec_send_packet(m_pDec, pkt.get());
                    take();
                }
                av_packet_unref(pkt.get());
            }
            if (bEof && !bOvershoot) {
                avcodec_send_packet(m_pDec, nullptr);
                take();
            }
            avcodec_flush_buffers(m_pDec);
            if (!bOvershoot)
                break;
        }
        return nGot > 0;
    }

    Engine& m_e;
    InterruptFlags m_flags{};
    std::mutex m_mutex;  // guards the groups, m_busy, m_nPrefetch, m_nLastKi
    std::condition_variable m_cv;
    std::map<int, std::vector<FramePtr>> m_gops;  // key index -> frames from that key frame on
    std::set<int> m_busy;
    int m_nPrefetch = -1;
    int m_nLastKi = -1;
    std::mutex m_decMutex;  // guards the decoding context
    std::unique_ptr<Source> m_pSrc;
    AVCodecContext* m_pDec = nullptr;
};

// ---------------------------------------------------------------------------------------------------
// Engine

Engine::Engine(int nPort) : m_nPort(nPort), m_pHub(std::make_shared<CallbackHub>()) {}

Engine::~Engine()
{
    shutdown();
}

int64_t Engine::nowUs() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Engine::onOwnThread() const
{
    return t_pOwner == this;
}

bool Engine::lockJoiningOp(std::unique_lock<std::mutex>& op)
{
    if (!lockOp(op) || onOwnThread()) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    return true;
}

bool Engine::lockTransport(std::unique_lock<std::mutex>& op)
{
    if (!lockOp(op)) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state != State::Playing && m_state != State::Paused) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    return true;
}

bool Engine::lockOp(std::unique_lock<std::mutex>& lk)
{
    lk = std::unique_lock<std::mutex>(m_opMutex, std::defer_lock);
    if (!onOwnThread()) {
        lk.lock();
        return true;
    }
    // A control call in progress may be joining this very thread: never block on it.
    for (;;) {
        if (lk.try_lock())
            return true;
        if (m_bAbort || m_bClosing)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::shared_ptr<const FileIndex> Engine::index() const
{
    std::lock_guard<std::mutex> lk(m_idxMutex);
    return m_pIndex;
}

bool Engine::waitIndex(int nTimeoutMs)
{
    std::unique_lock<std::mutex> lk(m_idxMutex);
    return m_idxCv.wait_for(lk, std::chrono::milliseconds(nTimeoutMs),
                            [&] { return m_pIndex != nullptr || m_bIndexFailed; }) &&
           m_pIndex != nullptr;
}

std::shared_ptr<const FileIndex> Engine::ensureIndex()
{
    std::unique_lock<std::mutex> lk(m_idxMutex);
    if (m_pIndex)
        return m_pIndex;
    if (m_bIndexFailed || m_sPath.empty())
        return nullptr;
    if (!m_bIndexRunning) {
        lk.unlock();
        startIndexLocked();
        lk.lock();
    }
    m_idxCv.wait(lk, [&] { return m_pIndex || m_bIndexFailed || m_bIdxAbort || m_bAbort; });
    return m_pIndex;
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
    m_indexThread = std::thread(&Engine::indexLoop, this, m_sPath);
}

void Engine::stopIndex()
{
    m_bIdxAbort = true;
    m_idxCv.notify_all();
    if (m_indexThread.joinable())
        m_indexThread.join();
    std::lock_guard<std::mutex> lk(m_idxMutex);
    m_pIndex.reset();
    m_bIndexRunning = false;
    m_bIndexFailed = false;
    m_bIdxAbort = false;
}

void Engine::indexLoop(std::string sPath)
{
    t_pOwner = this;
    InterruptFlags flags{&m_bIdxAbort, &m_bClosing};
    auto pIdx = std::make_shared<FileIndex>();
    bool bOk = false;
    std::unique_ptr<Source> pSrc = openFileSource(sPath, &flags, m_pKeys, nullptr);
    if (pSrc) {
        const int nStream = 0;
        {
            const AVStream* pSt = pSrc->video();
            struct Pk {
                int64_t pts, dts, pos;
                bool key;
            };
            std::vector<Pk> pks;
            bool bAllPts = true;
            PacketPtr pkt(av_packet_alloc());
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
                    int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
                    if (pts == AV_NOPTS_VALUE)
                        bAllPts = false;
                    pks.push_back({pts, pkt->dts, pkt->pos, (pkt->flags & AV_PKT_FLAG_KEY) != 0});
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
                    pIdx->ptsSorted.reserve(pks.size());
                    for (const Pk& p : pks)
                        pIdx->ptsSorted.push_back(p.pts);
                    std::sort(pIdx->ptsSorted.begin(), pIdx->ptsSorted.end());
                    pIdx->nStartPts = pIdx->ptsSorted.front();
                }
                for (size_t i = 0; i < pks.size(); ++i) {
                    if (!pks[i].key)
                        continue;
                    FileIndex::Key k;
                    k.nFrame = bAllPts ? pIdx->frameOfPts(pks[i].pts) : static_cast<int>(i);
                    k.nDecodeIdx = static_cast<int>(i);
                    k.nPts = pks[i].pts;
                    k.nDts = pks[i].dts;
                    k.nPos = pks[i].pos;
                    pIdx->keys.push_back(k);
                }
                std::sort(pIdx->keys.begin(), pIdx->keys.end(),
                          [](const FileIndex::Key& a, const FileIndex::Key& b) { return a.nFrame < b.nFrame; });
                if (pIdx->keys.empty() || pIdx->keys.front().nFrame != 0) {
                    // Streams that start without a flagged key frame: decoding starts at the first packet.
                    FileIndex::Key k{0, 0, pks[0].pts, pks[0].dts, pks[0].pos};
                    pIdx->keys.insert(pIdx->keys.begin(), k);
                }
                bOk = true;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lk(m_idxMutex);
        if (bOk)
            m_pIndex = pIdx;
        else
            m_bIndexFailed = true;
        m_bIndexRunning = false;
        m_idxCv.notify_all();
    }
    if (!bOk || m_bIdxAbort)
        return;
    std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
    if (m_pHub->bOn && m_pHub->pfnFileRef)
        m_pHub->pfnFileRef(m_nPort, m_pHub->pFileRefUser);
    else
        m_pHub->bFileRefPending = true;  // told at the next Play
}

void Engine::onFileRefRegistered()
{
    std::unique_lock<std::mutex> lk;
    if (!lockOp(lk))
        return;
    if (m_state != State::Closed)
        startIndexLocked();
}

// ---------------------------------------------------------------------------------------------------
// Open and close

// Opens the decoder of a source and, for files, checks that it gives a picture (garbage that a
// demuxer accepted gives none; an encrypted recording without its key is still a recording).
bool Engine::probeSource(Source& src, AVCodecContext*& pDec, Media& m)
{
    AVStream* pSt = src.video();
    if (!pSt || std::strcmp(src.formatName(), "tty") == 0) {
        setError(VIDR_ERR_FILE_HEADER);
        return false;
    }
    // A live stream has no end to flush the decoder's frame delay: one thread, no delay.
    pDec = openDecoder(pSt, src.isLive() ? 1 : g_nDecoderThreads.load());
    if (!pDec) {
        setError(VIDR_ERR_DEC_VIDEO);
        return false;
    }
    int nWidth = pSt->codecpar->width, nHeight = pSt->codecpar->height;
    if (!src.isLive()) {
        bool bPicture = false, bEncrypted = false;
        PacketPtr pkt(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        int nPackets = 0, nErrors = 0;
        while (!bPicture && nPackets < 2000) {
            const int ret = src.read(pkt.get());
            if (ret < 0) {
                if (ret != AVERROR_EOF && !src.atEof() && ++nErrors < 100)
                    continue;
                avcodec_send_packet(pDec, nullptr);
                bPicture = avcodec_receive_frame(pDec, frame.get()) >= 0;
                break;
            }
            if (pkt->stream_index == 0) {
                ++nPackets;
                if (pkt->flags & AV_PKT_FLAG_DISCARD) {
                    bEncrypted = true;
                    av_packet_unref(pkt.get());
                    break;
                }
                avcodec_send_packet(pDec, pkt.get());
                bPicture = avcodec_receive_frame(pDec, frame.get()) >= 0;
            }
            av_packet_unref(pkt.get());
        }
        if (bPicture && (nWidth <= 0 || nHeight <= 0)) {
            nWidth = frame->width;
            nHeight = frame->height;
        }
        avcodec_flush_buffers(pDec);
        src.sideData()->clear();  // the play threads read the data again from the start
        // The size of an encrypted recording may be unknown until it is decoded with its key.
        if ((!bPicture && !bEncrypted) || (!bEncrypted && (nWidth <= 0 || nHeight <= 0))) {
            avcodec_free_context(&pDec);
            setError(VIDR_ERR_DEC_VIDEO);
            return false;
        }
    }
    m.nStream = 0;
    m.dTimeBase = av_q2d(pSt->time_base);
    m.nStartPts = pSt->start_time != AV_NOPTS_VALUE ? pSt->start_time : 0;
    AVRational fr = pSt->avg_frame_rate.num > 0 ? pSt->avg_frame_rate : pSt->r_frame_rate;
    m.dFrameMs = fr.num > 0 && fr.den > 0 ? 1000.0 * fr.den / fr.num : 40.0;
    m.nFps = static_cast<int>(std::lround(1000.0 / m.dFrameMs));
    if (pSt->duration != AV_NOPTS_VALUE && pSt->duration > 0)
        m.nDurationMs = static_cast<int64_t>(pSt->duration * m.dTimeBase * 1000.0);
    else
        m.nDurationMs = src.durationMs();
    m.nEstimatedFrames = pSt->nb_frames > 0 ? static_cast<int>(pSt->nb_frames)
                                            : static_cast<int>(std::llround(m.nDurationMs / m.dFrameMs));
    m.nWidth = std::max(0, nWidth);
    m.nHeight = std::max(0, nHeight);
    if (src.audio() && avcodec_find_decoder(src.audio()->codecpar->codec_id)) {
        m.nAudioStream = 1;
        m.dAudioTimeBase = av_q2d(src.audio()->time_base);
    }
    return true;
}

bool Engine::openFile(const char* sPath)
{
    std::unique_lock<std::mutex> op;
    if (!lockJoiningOp(op))
        return false;
    closeLocked();
    if (!sPath || !*sPath) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    struct stat st;
    if (::stat(sPath, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(VIDR_ERR_OPEN_FILE);
        return false;
    }
    if (st.st_size == 0) {
        setError(VIDR_ERR_FILE_HEADER);
        return false;
    }
    unsigned nErr = VIDR_ERR_FILE_HEADER;
    std::unique_ptr<Source> pSrc = openFileSource(sPath, &m_flags, m_pKeys, &nErr);
    if (!pSrc) {
        setError(nErr);
        return false;
    }
    AVCodecContext* pDec = nullptr;
    Media m;
    if (!probeSource(*pSrc, pDec, m))
        return false;
    // Every local recording has an absolute time: its own, or one derived from the file (mediakit).
    mediakit::RecordingTimeRange range;
    const bool bHasAbs = mediakit::GetRecordingTimeRange(sPath, &range);
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_pSrc = std::move(pSrc);
        m_pDec = pDec;
        m_media = m;
        m_sPath = sPath;
        m_bLive = false;
        m_bHasAbs = bHasAbs;
        m_nAbsStartMs = bHasAbs ? range.startMs : 0;
        m_nEncSeen = ENC_PLAIN;
        m_bEncOkPending = false;
        m_state = State::Opened;
        m_nPicWidth = m.nWidth;
        m_nPicHeight = m.nHeight;
        m_nCurNum = 0;
        m_nCurMs = 0;
        m_bHasCur = false;
        m_clock = PlayClock();
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
        m_pHub->bFileRefPending = false;
    }
    bool bIndexNow;
    {
        std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
        bIndexNow = m_pHub->pfnFileRef != nullptr;
    }
    if (bIndexNow)
        startIndexLocked();
    setError(VIDR_ERR_NOERROR);
    return true;
}

void Engine::closeLocked()
{
    if (m_bInGroup.exchange(false))
        sync::leave(&m_sync);
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_pStreamBuf)
            m_pStreamBuf->close();
        m_pStreamBuf.reset();
    }
    stopThreadsLocked();
    stopIndex();
    m_pGop.reset();
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        avcodec_free_context(&m_pDec);
        m_pSrc.reset();
        m_bLive = false;
        m_bHasAbs = false;
        m_nAbsStartMs = 0;
        m_state = State::Closed;
        m_sPath.clear();
        m_media = Media();
        m_pCurFrame.reset();
        m_bHasCur = false;
        m_nCurNum = 0;
        m_nCurMs = 0;
        m_nPicWidth = m_nPicHeight = 0;
        m_bEverStarted = false;
    }
    std::lock_guard<std::mutex> sk(m_sinkMutex);
    m_sinks[0].reset();
    m_sinks[1].reset();
    m_bHasSrcRect[0] = m_bHasSrcRect[1] = false;
}

bool Engine::closeFile()
{
    std::unique_lock<std::mutex> op;
    if (!lockJoiningOp(op))
        return false;
    closeLocked();
    m_pKeys->clear();
    sound::mixer().setShared(m_nPort, false);
    sound::mixer().setExclusive(m_nPort, false);
    sound::updateOutput();
    return true;
}

void Engine::shutdown()
{
    m_bClosing = true;
    {
        std::unique_lock<std::mutex> op(m_opMutex);
        closeLocked();
    }
    sound::mixer().removePort(m_nPort);
    sound::updateOutput();
    m_bClosing = false;
}

// ---------------------------------------------------------------------------------------------------
// Threads

bool Engine::startThreadsLocked(bool bSeekToStart)
{
    (void)bSeekToStart;
    if (!m_pGop)
        m_pGop = std::make_unique<GopCache>(*this);
    m_pktQueue.reset();
    m_frameQueue.reset();
    m_audioQueue.reset();
    m_bAbort = false;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_bPaused = false;
        m_bReverse = false;
        m_bFwdStale = false;
        m_bEof = false;
        m_bEndFired = false;
        m_nReqKind = 0;
        m_nSeekShowSerial = -1;
        m_clock = PlayClock();
        m_state = State::Playing;
        m_nCurNum = 0;
        m_nCurMs = 0;
        m_bHasCur = false;
        m_pCurFrame.reset();
        issueSeekLocked(0, true, 0, true);
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
        m_pHub->bOn = true;
    }
    {
        std::lock_guard<std::mutex> sk(m_sinkMutex);
        for (auto& s : m_sinks) {
            if (s)
                s->setActive(true);
        }
    }
    try {
        // Opened before the demuxer runs: a transport stream may add streams while it is read.
        // Without a decoder the pictures play without sound.
        avcodec_free_context(&m_pAudioDec);
        if (m_media.nAudioStream >= 0)
            m_pAudioDec = openDecoder(m_pSrc->audio(), 1);
        m_demuxThread = std::thread(&Engine::demuxLoop, this);
        m_decodeThread = std::thread(&Engine::decodeLoop, this);
        m_presenterThread = std::thread(&Engine::presenterLoop, this);
        m_prefetchThread = std::thread(&GopCache::prefetchLoop, m_pGop.get());
        if (m_pAudioDec)
            m_audioThread = std::thread(&Engine::audioLoop, this);
    } catch (...) {
        stopThreadsLocked();
        setError(VIDR_ERR_CREATE_OBJ);
        return false;
    }
    return true;
}

void Engine::stopThreadsLocked()
{
    // Abort first: a callback in progress that calls back into the port (a seek from the file-end
    // callback) must give up instead of waiting for this call, which waits for the callback.
    m_bAbort = true;
    m_pktQueue.abort();
    m_frameQueue.abort();
    m_audioQueue.abort();
    {
        std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
        m_pHub->bOn = false;
    }
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_cv.notify_all();
    }
    m_idxCv.notify_all();
    if (m_pGop)
        m_pGop->wake();
    for (std::thread* t : {&m_demuxThread, &m_decodeThread, &m_presenterThread, &m_prefetchThread, &m_audioThread}) {
        if (t->joinable())
            t->join();
    }
    avcodec_free_context(&m_pAudioDec);
    m_pktQueue.reset();
    m_frameQueue.reset();
    m_audioQueue.reset();
    m_bAbort = false;
    sound::mixer().setClock(m_nPort, sound::PortClock());
    sound::mixer().flush(m_nPort);
    {
        std::lock_guard<std::mutex> sk(m_sinkMutex);
        for (auto& s : m_sinks) {
            if (s)
                s->setActive(false);
        }
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state == State::Playing || m_state == State::Paused)
        m_state = State::Stopped;
    m_nDoneSeq = m_nReqSeq;
    m_bLastReqOk = false;
    m_nReqKind = 0;
    m_cv.notify_all();
}

void Engine::issueSeekLocked(int nTarget, bool bToStart, int nAttempt, bool bNewSerial)
{
    const int nSerial = bNewSerial ? ++m_nSerial : m_nSerial.load();
    m_seek.bPending = true;
    m_seek.nSerial = nSerial;
    m_seek.nTarget = nTarget;
    m_seek.bToStart = bToStart;
    m_seek.nAttempt = nAttempt;
    m_bEof = false;
    m_bFwdStale = false;
    m_clock.invalidate();
    m_pktQueue.clear();
    m_frameQueue.clear();
    m_audioQueue.clear();
    m_frameQueue.kick();
    sound::mixer().flush(m_nPort);
    publishClockLocked();
    m_cv.notify_all();
}

void Engine::publishClockLocked()
{
    sound::PortClock c;
    if (m_clock.isValid()) {
        c.bValid = true;
        c.nWallUs = nowUs();
        c.nMediaUs = m_clock.mediaUsAt(c.nWallUs);
        const bool bMoving = m_state == State::Playing && !m_bPaused;
        c.dSpeed = bMoving ? m_clock.direction() * PlayClock::speedOf(m_clock.level()) : 0.0;
    }
    sound::mixer().setClock(m_nPort, c);
}

int Engine::frameNumber(int64_t nPts, int nOrdinal, const FileIndex* pIdx) const
{
    if (pIdx)
        return pIdx->bHasPts && nPts != AV_NOPTS_VALUE ? pIdx->frameOfPts(nPts) : nOrdinal;
    // Until the index is there, frames are counted as they come out of the decoder. A count never
    // runs ahead of the index's numbering (which counts every packet), so numbers keep growing when
    // the index arrives in the middle of play, even where damage took frames out of the recording;
    // numbers reckoned from time stamps would jump back there.
    (void)nPts;
    return nOrdinal;
}

int64_t Engine::frameMs(int nNum, int64_t nPts, const FileIndex* pIdx) const
{
    if (pIdx)
        return pIdx->msOfFrame(nNum);
    if (nPts == AV_NOPTS_VALUE)
        return static_cast<int64_t>(std::llround(nNum * m_media.dFrameMs));
    return std::max<int64_t>(0, static_cast<int64_t>(std::llround((nPts - m_media.nStartPts) * m_media.dTimeBase * 1000.0)));
}

bool Engine::isEndFrame(int nNum, bool bReverse, const FileIndex* pIdx) const
{
    if (bReverse)
        return nNum <= 0;
    return pIdx && nNum >= pIdx->nTotal - 1;
}

void Engine::demuxLoop()
{
    t_pOwner = this;
    PacketPtr pkt(av_packet_alloc());
    bool bEof = false;
    int nSerial = m_nSerial.load();
    int nErrors = 0;
    while (!m_bAbort) {
        SeekReq req;
        {
            std::unique_lock<std::mutex> lk(m_mutex);
            if (m_seek.bPending) {
                req = m_seek;
                m_seek.bPending = false;
            } else if (bEof) {
                m_cv.wait_for(lk, std::chrono::milliseconds(200));
                continue;
            }
        }
        if (req.bPending) {
            auto pIdx = index();
            int nKey = -1;
            if (!req.bToStart && pIdx)
                nKey = pIdx->keyFor(req.nTarget, req.nAttempt);
            const int nOrdinal = m_pSrc->seek(pIdx.get(), nKey);
            nSerial = req.nSerial;
            bEof = false;
            nErrors = 0;
            VPacket flush;
            flush.bFlush = true;
            flush.nSerial = nSerial;
            flush.nTarget = req.bToStart || nKey < 0 ? (req.bToStart ? -1 : req.nTarget) : req.nTarget;
            flush.nOrdinalBase = nOrdinal;
            flush.nAttempt = req.bToStart || nKey < 0 ? -1 : req.nAttempt;
            m_pktQueue.push(std::move(flush));
            continue;
        }
        const int ret = m_pSrc->read(pkt.get());
        checkEncryption();
        fireWatermarks();
        if (ret < 0) {
            if (m_bAbort)
                break;
            if (ret == AVERROR(EAGAIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (ret == AVERROR_EXIT)
                continue;
            if (ret != AVERROR_EOF && !m_pSrc->atEof() && ++nErrors < 100)
                continue;  // damaged data: read on past it
            VPacket eof;
            eof.bEof = true;
            eof.nSerial = nSerial;
            m_pktQueue.push(std::move(eof));
            bEof = true;
            continue;
        }
        nErrors = 0;
        if (pkt->flags & AV_PKT_FLAG_DISCARD) {
            av_packet_unref(pkt.get());  // cannot be decrypted: counted by the index, never decoded
            continue;
        }
        if (pkt->stream_index != m_media.nStream) {
            if (pkt->stream_index == m_media.nAudioStream) {
                VPacket ap;
                ap.pkt.reset(av_packet_alloc());
                av_packet_move_ref(ap.pkt.get(), pkt.get());
                ap.nSerial = nSerial;
                m_audioQueue.tryPush(std::move(ap));
            }
            av_packet_unref(pkt.get());
            continue;
        }
        VPacket vp;
        vp.pkt.reset(av_packet_alloc());
        av_packet_move_ref(vp.pkt.get(), pkt.get());
        vp.nSerial = nSerial;
        m_pktQueue.push(std::move(vp));
    }
}

void Engine::decodeLoop()
{
    t_pOwner = this;
    int nSerial = -1, nTarget = -1, nOrdinal = 0, nAttempt = -1;
    bool bFirst = true;
    bool bTargetDone = true;  // B-frames are only thrown away once the sought frame has come out
    FramePtr frame(av_frame_alloc());
    VPacket vp;
    auto handleFrames = [&]() {
        while (!m_bAbort && avcodec_receive_frame(m_pDec, frame.get()) >= 0) {
            auto pIdx = index();
            const int64_t pts = frame->best_effort_timestamp;
            const int nNum = frameNumber(pts, nOrdinal++, pIdx.get());
            if (bFirst && nAttempt >= 0 && nTarget >= 0 && nNum > nTarget && nAttempt < 4) {
                // The seek landed after the target: go back one more key frame.
                std::lock_guard<std::mutex> lk(m_mutex);
                if (m_nSerial == nSerial) {
                    const bool bShow = m_nSeekShowSerial == nSerial;
                    issueSeekLocked(nTarget, false, nAttempt + 1, true);
                    if (bShow)
                        m_nSeekShowSerial = m_nSerial;
                }
                nSerial = -2;
                av_frame_unref(frame.get());
                return;
            }
            bFirst = false;
            if (nNum >= nTarget)
                bTargetDone = true;
            if (nNum < nTarget || (m_bSkipError && ((frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags))) {
                av_frame_unref(frame.get());
                continue;
            }
            VFrame vf;
            vf.nSerial = nSerial;
            vf.nNum = nNum;
            vf.nMs = frameMs(nNum, pts, pIdx.get());
            fireDecode(frame.get(), nNum, vf.nMs, m_decodePacker);
            vf.frame.reset(av_frame_alloc());
            av_frame_move_ref(vf.frame.get(), frame.get());
            m_frameQueue.push(std::move(vf));
        }
    };
    while (!m_bAbort) {
        if (!m_pktQueue.pop(vp, 200))
            continue;
        if (vp.bFlush) {
            avcodec_flush_buffers(m_pDec);
            nSerial = vp.nSerial;
            nTarget = vp.nTarget;
            nOrdinal = vp.nOrdinalBase;
            nAttempt = vp.nAttempt;
            bFirst = true;
            bTargetDone = nTarget < 0;
            continue;
        }
        if (vp.nSerial != nSerial)
            continue;
        // The drop count only speeds up play: a sought or stepped-to picture must always be decoded.
        bool bMoving;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            bMoving = !m_bPaused && m_nReqKind == 0;
        }
        const int nThrow = bTargetDone && bMoving ? m_nThrowB.load() : 0;
        m_pDec->skip_frame = nThrow > 0 ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        if (vp.bEof) {
            avcodec_send_packet(m_pDec, nullptr);
            handleFrames();
            avcodec_flush_buffers(m_pDec);
            if (nSerial == vp.nSerial) {
                VFrame eof;
                eof.bEof = true;
                eof.nSerial = nSerial;
                m_frameQueue.push(std::move(eof));
            }
            continue;
        }
        avcodec_send_packet(m_pDec, vp.pkt.get());
        vp.pkt.reset();
        handleFrames();
    }
}

void Engine::fireDecode(const AVFrame* pFrame, int nNum, int64_t nMs, Yv12Packer& packer)
{
    std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
    if (m_pHub->bOn && m_bEncOkPending.load() && !m_pHub->pfnDec) {
        m_bEncOkPending = false;
        fireEncrypt(ENC_KEY_OK, false);
    }
    if (!m_pHub->bOn || !m_pHub->pfnDec || !packer.pack(pFrame))
        return;
    VIDR_FRAME_INFO info;
    info.nWidth = pFrame->width;
    info.nHeight = pFrame->height;
    info.nStamp = static_cast<int32_t>(nMs);
    info.nType = VIDR_T_YV12;
    info.nFrameRate = m_media.nFps;
    info.dwFrameNum = static_cast<uint32_t>(nNum);
    m_pHub->pfnDec(m_nPort, reinterpret_cast<char*>(packer.data()), packer.size(), &info, m_pHub->pDecUser, 0);
    if (m_bEncOkPending.exchange(false))
        fireEncrypt(ENC_KEY_OK, false);
}

void Engine::audioLoop()
{
    t_pOwner = this;
    AVCodecContext* pDec = m_pAudioDec;
    sound::AudioConverter conv;
    FramePtr frame(av_frame_alloc());
    std::vector<int16_t> buf;
    const double dVideoStartUs = m_media.nStartPts * m_media.dTimeBase * 1e6;
    const double dTb = m_media.dAudioTimeBase;
    int64_t nNextUs = 0;  // where the next frame starts when it carries no time
    auto decode = [&](AVPacket* pPkt) {
        if (avcodec_send_packet(pDec, pPkt) < 0)
            return;  // damaged audio: the next packet starts afresh
        while (!m_bAbort && avcodec_receive_frame(pDec, frame.get()) >= 0) {
            const int64_t ts = frame->best_effort_timestamp;
            const int64_t nAtUs = ts != AV_NOPTS_VALUE ? static_cast<int64_t>(std::llround(ts * dTb * 1e6 - dVideoStartUs)) : nNextUs;
            buf.clear();
            if (conv.convert(frame.get(), buf) && !buf.empty()) {
                const int nFrames = static_cast<int>(buf.size() / sound::kChannels);
                sound::mixer().push(m_nPort, nAtUs, buf.data(), nFrames, nowUs());
                nNextUs = nAtUs + static_cast<int64_t>(nFrames) * 1000000 / sound::kRate;
            }
            av_frame_unref(frame.get());
        }
    };
    // While the port is not heard its packets are only kept (a few seconds, compressed), so that sound
    // switched on during play starts with the pictures instead of after the demuxer's read-ahead.
    std::deque<VPacket> held;
    bool bGap = true;
    int nSerial = -1;
    VPacket vp;
    while (!m_bAbort) {
        if (!m_audioQueue.pop(vp, 200))
            continue;
        if (vp.nSerial != m_nSerial.load())
            continue;  // from before a seek
        if (vp.nSerial != nSerial) {
            held.clear();
            bGap = true;
            nSerial = vp.nSerial;
        }
        if (!sound::mixer().isAudible(m_nPort)) {
            held.push_back(std::move(vp));
            auto spanUs = [&] {
                const int64_t a = held.front().pkt->pts, b = held.back().pkt->pts;
                return a == AV_NOPTS_VALUE || b == AV_NOPTS_VALUE ? 0.0 : (b - a) * dTb * 1e6;
            };
            while (held.size() > 1 && (held.size() > 2048 || spanUs() > sound::Mixer::kMaxAheadUs))
                held.pop_front();
            bGap = true;
            continue;
        }
        if (bGap) {
            avcodec_flush_buffers(pDec);
            conv.reset();
            bGap = false;
            for (VPacket& h : held)
                decode(h.pkt.get());
            held.clear();
        }
        decode(vp.pkt.get());
        vp.pkt.reset();
    }
}

void Engine::completeRequests(bool bOk)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_nDoneSeq = m_nPendingReqSeq;
    m_bLastReqOk = bOk;
    m_cv.notify_all();
}

bool Engine::waitDone(uint64_t nSeq, int nTimeoutMs)
{
    if (onOwnThread())
        return true;
    std::unique_lock<std::mutex> lk(m_mutex);
    const bool bDone = m_cv.wait_for(lk, std::chrono::milliseconds(nTimeoutMs), [&] {
        return m_nDoneSeq >= nSeq || m_state == State::Stopped || m_state == State::Closed;
    });
    if (!bDone) {
        setError(VIDR_ERR_TIMER);
        return false;
    }
    if (m_nDoneSeq >= nSeq && !m_bLastReqOk) {
        setError(VIDR_ERR_AT_END);
        return false;
    }
    return m_nDoneSeq >= nSeq;
}

void Engine::fireFileEnd()
{
    std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
    if (m_pHub->bOn && m_pHub->pfnFileEnd)
        m_pHub->pfnFileEnd(m_nPort, m_pHub->pFileEndUser);
}

void Engine::onEof(int nSerial)
{
    bool bFire = false, bComplete = false;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (nSerial != m_nSerial.load())
            return;
        m_bEof = true;
        if (!m_bEndFired && !m_bReverse) {
            m_bEndFired = true;
            bFire = true;
        }
        if (m_nReqKind == 1 || (m_nReqKind == 3 && m_nSeekShowSerial == nSerial)) {
            m_nReqKind = 0;
            bComplete = true;
        }
    }
    if (bComplete)
        completeRequests(false);
    if (bFire)
        fireFileEnd();
}

void Engine::present(const AVFrame* pFrame, int nNum, int64_t nMs, bool bReverse)
{
    auto pIdx = index();
    const bool bEnd = isEndFrame(nNum, bReverse, pIdx.get());
    bool bFire = false;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_pCurFrame = refFrame(pFrame);
        m_nCurNum = nNum;
        m_nCurMs = nMs;
        m_bHasCur = true;
        if (m_bLive)
            m_nCurRecvMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
        if (m_bInGroup) {
            m_sync.nPosAbsMs = absOfMs(nMs);
            m_sync.bAtEnd = bEnd && !bReverse;
        }
        m_nPicWidth = pFrame->width;
        m_nPicHeight = pFrame->height;
        if (bEnd) {
            bFire = !m_bEndFired;
            m_bEndFired = true;
        } else {
            m_bEndFired = false;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
        if (m_pHub->bOn && m_pHub->pfnDisplay && m_displayPacker.pack(pFrame)) {
            VIDR_DISPLAY_INFO info;
            info.nPort = m_nPort;
            info.pBuf = reinterpret_cast<char*>(m_displayPacker.data());
            info.nBufLen = m_displayPacker.size();
            info.nWidth = pFrame->width;
            info.nHeight = pFrame->height;
            info.nStamp = static_cast<int>(nMs);
            info.nType = VIDR_T_YV12;
            info.pUser = m_pHub->pDisplayUser;
            m_pHub->pfnDisplay(&info);
        }
    }
    {
        std::lock_guard<std::mutex> sk(m_sinkMutex);
        FramePtr pShown;
        if (m_sinks[0] || m_sinks[1])
            pShown = withOverlays(pFrame, nMs);
        for (auto& s : m_sinks) {
            if (s)
                s->present(pShown ? pShown.get() : pFrame);
        }
    }
    if (bFire)
        fireFileEnd();
}

bool Engine::showCached(int nFrame)
{
    if (!m_pGop)
        return false;
    bool bReverse;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        bReverse = m_bReverse;
    }
    FramePtr f = m_pGop->get(nFrame, true);
    if (!f)
        return false;
    auto pIdx = index();
    const int64_t nMs = pIdx ? pIdx->msOfFrame(nFrame) : 0;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_bFwdStale = true;
        m_bEof = false;
    }
    // The cache decodes whole groups ahead, out of showing order; callers following the decoded
    // pictures get each cached one as it is shown, like the pictures of forward play.
    fireDecode(f.get(), nFrame, nMs, m_cachePacker);
    present(f.get(), nFrame, nMs, bReverse);
    return true;
}

void Engine::presenterLoop()
{
    t_pOwner = this;
    {
        std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
        if (m_pHub->bOn && m_pHub->bFileRefPending && m_pHub->pfnFileRef) {
            m_pHub->bFileRefPending = false;
            m_pHub->pfnFileRef(m_nPort, m_pHub->pFileRefUser);
        }
    }
    VFrame held;
    bool bHeld = false;
    const auto kPoll = std::chrono::milliseconds(100);
    while (!m_bAbort) {
        std::unique_lock<std::mutex> lk(m_mutex);
        int nKind = m_nReqKind;
        if (nKind == 2) {
            const int nFrame = m_nReqFrame;
            m_nReqKind = 0;
            lk.unlock();
            const bool bOk = showCached(nFrame);
            completeRequests(bOk);
            continue;
        }
        if (m_bReverse && !m_bPaused && nKind != 3) {
            const int nCur = m_nCurNum;
            const int64_t now = nowUs();
            if (nCur <= 0) {
                if (!m_bEndFired) {
                    m_bEndFired = true;
                    lk.unlock();
                    fireFileEnd();
                    continue;
                }
                m_cv.wait_for(lk, kPoll);
                continue;
            }
            auto pIdx = index();
            if (!pIdx) {
                m_cv.wait_for(lk, kPoll);
                continue;
            }
            if (!m_clock.isValid() || m_clock.direction() > 0) {
                m_clock.rebase(now, m_nCurMs, -1);
                publishClockLocked();
            }
            const int64_t due = m_clock.dueUs(pIdx->msOfFrame(nCur - 1));
            if (now < due) {
                m_cv.wait_for(lk, std::chrono::microseconds(std::min<int64_t>(due - now, 100000)));
                continue;
            }
            lk.unlock();
            if (!showCached(nCur - 1) && !m_bAbort) {
                std::lock_guard<std::mutex> g(m_mutex);
                m_bPaused = true;  // nothing more to show backwards
                publishClockLocked();
            }
            continue;
        }
        if (m_bEof && nKind != 3) {
            if (nKind == 1) {
                m_nReqKind = 0;
                lk.unlock();
                completeRequests(false);
                continue;
            }
            m_cv.wait_for(lk, kPoll);
            continue;
        }
        // A port paused before its first picture still shows that picture.
        const bool bFirstPicture = !m_bHasCur && !m_bReverse;
        const bool bWant = (!m_bPaused && !m_bReverse) || nKind == 1 || nKind == 3 || bFirstPicture;
        if (!bWant) {
            m_cv.wait_for(lk, kPoll);
            continue;
        }
        lk.unlock();
        if (!bHeld) {
            if (!m_frameQueue.pop(held, 100))
                continue;
            bHeld = true;
        }
        if (held.nSerial != m_nSerial.load()) {
            bHeld = false;
            held = VFrame();
            continue;
        }
        if (held.bEof) {
            bHeld = false;
            onEof(held.nSerial);
            continue;
        }
        lk.lock();
        nKind = m_nReqKind;
        const bool bShowNow = nKind == 1 || (nKind == 3 && held.nSerial == m_nSeekShowSerial) || (!m_bHasCur && !m_bReverse);
        const bool bCompletes = nKind == 1 || (nKind == 3 && held.nSerial == m_nSeekShowSerial);
        if (!bShowNow && (m_bPaused || m_bReverse))
            continue;  // paused meanwhile: keep the frame for later
        const int64_t now = nowUs();
        if (!bShowNow && m_bInGroup) {
            // Members of the group show the picture of the group clock's absolute time.
            int64_t due = 0;
            if (!sync::dueUs(absOfMs(held.nMs), &due)) {
                m_cv.wait_for(lk, std::chrono::milliseconds(20));
                continue;
            }
            if (now < due) {
                m_cv.wait_for(lk, std::chrono::microseconds(std::min<int64_t>(due - now, 20000)));
                continue;
            }
        } else if (!bShowNow && m_clock.isValid()) {
            const int64_t due = m_clock.dueUs(held.nMs);
            if (now < due) {
                m_cv.wait_for(lk, std::chrono::microseconds(std::min<int64_t>(due - now, 100000)));
                continue;
            }
            // Behind at a high speed: drop pictures rather than fall further behind, but never the
            // last one, so that the file ends on its last picture and time.
            const int64_t nLateUs = static_cast<int64_t>(2 * m_media.dFrameMs * 1000.0 / PlayClock::speedOf(m_clock.level()));
            if (m_clock.level() > 0 && now - due > std::max<int64_t>(nLateUs, 40000) &&
                m_frameQueue.frontMatches([&](const VFrame& next) { return !next.bEof && next.nSerial == held.nSerial; })) {
                bHeld = false;
                held = VFrame();
                continue;
            }
        }
        if (!m_clock.isValid() || bShowNow) {
            m_clock.rebase(now, held.nMs, 1);
            publishClockLocked();
        }
        if (bCompletes)
            m_nReqKind = 0;
        lk.unlock();
        present(held.frame.get(), held.nNum, held.nMs, false);
        bHeld = false;
        held = VFrame();
        if (bCompletes)
            completeRequests(true);
    }
}

// ---------------------------------------------------------------------------------------------------
// Transport

bool Engine::play(HWND hWnd)
{
    std::unique_lock<std::mutex> op;
    if (!lockJoiningOp(op))
        return false;
    State st;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        st = m_state;
    }
    if (st == State::Closed) {
        if (m_bStreamMode) {
            // A live port may be played before its header arrives; it starts with the header.
            m_bPlayPending = true;
            m_hPendingWnd = hWnd;
            setError(VIDR_ERR_NOERROR);
            return true;
        }
        setError(VIDR_ERR_ORDER);
        return false;
    }
    {
        std::lock_guard<std::mutex> sk(m_sinkMutex);
        if (!hWnd) {
            m_sinks[0].reset();
        } else if (!m_sinks[0] || m_sinks[0]->window() != hWnd) {
            std::weak_ptr<CallbackHub> wHub = m_pHub;
            const int nPort = m_nPort;
            m_sinks[0] = createDisplaySink(hWnd, 0, [wHub, nPort](int nRegion, HDC hDc) {
                auto pHub = wHub.lock();
                if (!pHub)
                    return;
                std::lock_guard<std::recursive_mutex> g(pHub->mutex);
                if (pHub->bOn && pHub->pfnDraw[nRegion])
                    pHub->pfnDraw[nRegion](nPort, hDc, pHub->pDrawUser[nRegion]);
            });
            if (m_sinks[0]) {
                if (m_bHasSrcRect[0])
                    m_sinks[0]->setSource(&m_srcRect[0]);
                m_sinks[0]->setRotate(m_nRotate[0]);
                m_sinks[0]->setColor(m_nColor[0], m_nColor[1], m_nColor[2], m_nColor[3]);
                m_sinks[0]->setActive(st == State::Playing || st == State::Paused);
            }
        }
    }
    if (st == State::Opened || st == State::Stopped) {
        if (!startThreadsLocked(true))
            return false;
        if (m_bInGroup) {
            {
                std::lock_guard<std::mutex> lk(m_mutex);
                m_sync.nPosAbsMs = absOfMs(0);
                m_sync.bAtEnd = false;
            }
            sync::onPlay(nowUs());
        }
        setError(VIDR_ERR_NOERROR);
        return true;
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    const int64_t now = nowUs();
    m_clock.setLevel(0, now);
    m_clock.invalidate();
    const bool bWasReverse = m_bReverse;
    m_bReverse = false;
    m_bPaused = false;
    m_state = State::Playing;
    if ((bWasReverse || m_bFwdStale) && !m_bEof) {
        auto pIdx = index();
        const int nNext = m_nCurNum + 1;
        if (pIdx && nNext < pIdx->nTotal) {
            issueSeekLocked(nNext, false, 0, true);
        } else {
            m_bFwdStale = false;
            m_bEof = true;  // the shown picture is the last one
        }
    }
    publishClockLocked();
    if (m_bInGroup)
        sync::onPlay(now);
    m_cv.notify_all();
    m_frameQueue.kick();
    setError(VIDR_ERR_NOERROR);
    return true;
}

bool Engine::pause(bool bPause)
{
    std::unique_lock<std::mutex> op;
    if (!lockTransport(op))
        return false;
    std::lock_guard<std::mutex> lk(m_mutex);
    if (bPause) {
        m_bPaused = true;
        m_state = State::Paused;
    } else {
        m_bPaused = false;
        m_state = State::Playing;
        if (m_bFwdStale && !m_bReverse) {
            auto pIdx = index();
            if (pIdx && m_nCurNum + 1 < pIdx->nTotal)
                issueSeekLocked(m_nCurNum + 1, false, 0, true);
        }
    }
    m_clock.invalidate();
    publishClockLocked();
    if (m_bInGroup) {
        if (bPause)
            sync::onPause(nowUs());
        else
            sync::onPlay(nowUs());
    }
    m_cv.notify_all();
    m_frameQueue.kick();
    return true;
}

bool Engine::stop()
{
    std::unique_lock<std::mutex> op;
    if (!lockJoiningOp(op))
        return false;
    State st;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        st = m_state;
    }
    if (st == State::Closed) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    stopThreadsLocked();
    std::lock_guard<std::mutex> lk(m_mutex);
    m_pCurFrame.reset();
    m_bHasCur = false;
    m_nCurNum = 0;
    m_nCurMs = 0;
    m_bEof = false;
    if (m_state == State::Opened)
        m_state = State::Stopped;
    return true;
}

bool Engine::fast()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state == State::Closed) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    m_clock.setLevel(m_clock.level() + 1, nowUs());
    if (m_bInGroup)
        sync::setLevel(m_clock.level(), nowUs());
    publishClockLocked();
    m_cv.notify_all();
    return true;
}

bool Engine::slow()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state == State::Closed) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    m_clock.setLevel(m_clock.level() - 1, nowUs());
    if (m_bInGroup)
        sync::setLevel(m_clock.level(), nowUs());
    publishClockLocked();
    m_cv.notify_all();
    return true;
}

int Engine::speedLevel()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_clock.level();
}

bool Engine::isReverse()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_bReverse;
}

bool Engine::throwBFrames(DWORD nNum)
{
    if (nNum > 2) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    m_nThrowB = static_cast<int>(nNum);
    return true;
}

bool Engine::skipErrorData(bool bSkip)
{
    m_bSkipError = bSkip;
    return true;
}

bool Engine::requestAndWait(int nKind, int nFrame)
{
    uint64_t nSeq;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        nSeq = ++m_nReqSeq;
        m_nPendingReqSeq = nSeq;
        m_nReqKind = nKind;
        m_nReqFrame = nFrame;
        m_cv.notify_all();
    }
    m_frameQueue.kick();
    return waitDone(nSeq, 20000);
}

bool Engine::stepForward()
{
    uint64_t nSeq = 0;
    int nKind = 0, nFrame = 0;
    {
        std::unique_lock<std::mutex> op;
        if (!lockTransport(op))
            return false;
        std::lock_guard<std::mutex> lk(m_mutex);
        auto pIdx = index();
        m_bPaused = true;
        m_state = State::Paused;
        const bool bWasReverse = m_bReverse;
        m_bReverse = false;
        m_clock.invalidate();
        publishClockLocked();
        if (bWasReverse || m_bFwdStale) {
            const int nNext = m_nCurNum + 1;
            if (!pIdx || nNext >= pIdx->nTotal) {
                setError(VIDR_ERR_AT_END);
                return false;
            }
            if (m_pGop && m_pGop->has(nNext)) {
                nKind = 2;
                nFrame = nNext;
            } else {
                nSeq = ++m_nReqSeq;
                m_nPendingReqSeq = nSeq;
                m_nReqKind = 3;
                issueSeekLocked(nNext, false, 0, true);
                m_nSeekShowSerial = m_nSerial.load();
            }
        } else {
            if (m_bEof) {
                setError(VIDR_ERR_AT_END);
                return false;
            }
            nKind = 1;
        }
    }
    if (nKind)
        return requestAndWait(nKind, nFrame);
    m_frameQueue.kick();
    return waitDone(nSeq, 20000);
}

bool Engine::stepBack()
{
    int nTarget;
    {
        std::unique_lock<std::mutex> op;
        if (!lockTransport(op))
            return false;
        if (!ensureIndex()) {
            setError(VIDR_ERR_NO_INDEX);
            return false;
        }
        std::lock_guard<std::mutex> lk(m_mutex);
        m_bPaused = true;
        m_state = State::Paused;
        m_bReverse = false;
        m_clock.invalidate();
        publishClockLocked();
        nTarget = m_nCurNum - 1;
        if (nTarget < 0) {
            setError(VIDR_ERR_AT_END);
            return false;
        }
    }
    return requestAndWait(2, nTarget);
}

bool Engine::reversePlay()
{
    std::unique_lock<std::mutex> op;
    if (!lockTransport(op))
        return false;
    if (!ensureIndex()) {
        setError(VIDR_ERR_NO_INDEX);
        return false;
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    m_bReverse = true;
    m_bPaused = false;
    m_state = State::Playing;
    m_bFwdStale = true;
    m_clock.invalidate();
    sound::mixer().flush(m_nPort);
    publishClockLocked();
    m_cv.notify_all();
    m_frameQueue.kick();
    return true;
}

bool Engine::seekFrame(int64_t nFrame)
{
    uint64_t nSeq = 0;
    bool bCached = false;
    {
        std::unique_lock<std::mutex> op;
        if (!lockTransport(op))
            return false;
        std::shared_ptr<const FileIndex> pIdx;
        if (nFrame != 0 || isReverse()) {
            pIdx = ensureIndex();
            if (!pIdx) {
                setError(VIDR_ERR_NO_INDEX);
                return false;
            }
            if (nFrame < 0 || nFrame >= pIdx->nTotal) {
                setError(VIDR_ERR_PARA_OVER);
                return false;
            }
        }
        std::lock_guard<std::mutex> lk(m_mutex);
        nSeq = ++m_nReqSeq;
        m_nPendingReqSeq = nSeq;
        m_clock.invalidate();
        publishClockLocked();
        if (m_bReverse) {
            m_nReqKind = 2;  // reverse play goes on backwards from the target
            m_nReqFrame = static_cast<int>(nFrame);
            bCached = true;
            m_cv.notify_all();
        } else {
            m_nReqKind = 3;
            issueSeekLocked(static_cast<int>(nFrame), nFrame == 0, 0, true);
            m_nSeekShowSerial = m_nSerial.load();
        }
        if (m_bInGroup) {
            m_sync.nPosAbsMs = absOfMs(pIdx ? pIdx->msOfFrame(static_cast<int>(nFrame)) : 0);
            m_sync.bAtEnd = false;
            sync::onSeek(nowUs());
        }
    }
    (void)bCached;
    m_frameQueue.kick();
    return waitDone(nSeq, 20000);
}

bool Engine::seekMs(int64_t nMs)
{
    if (nMs <= 0)
        return seekFrame(0);
    auto pIdx = ensureIndex();
    if (!pIdx) {
        setError(VIDR_ERR_NO_INDEX);
        return false;
    }
    return seekFrame(pIdx->frameAtMs(nMs));
}

bool Engine::seekFraction(double dPos)
{
    if (!(dPos >= 0.0 && dPos <= 1.0)) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    if (dPos == 0.0)
        return seekFrame(0);
    auto pIdx = ensureIndex();
    if (!pIdx) {
        setError(VIDR_ERR_NO_INDEX);
        return false;
    }
    return seekFrame(pIdx->frameAtMs(static_cast<int64_t>(dPos * pIdx->durationMs())));
}

bool Engine::refresh(int nRegion)
{
    if (nRegion < 0 || nRegion > 1) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_state == State::Closed) {
            setError(VIDR_ERR_ORDER);
            return false;
        }
    }
    std::lock_guard<std::mutex> sk(m_sinkMutex);
    if (m_sinks[nRegion])
        m_sinks[nRegion]->refresh();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Encryption, watermarks, overlays

void Engine::fireEncrypt(int nState, bool bChange)
{
    std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
    if (!m_pHub->bOn)
        return;
    if (m_pHub->pfnEncrypt) {
        VIDR_ENCRYPT_INFO info;
        info.nEncrypted = 1;
        info.nKeyType = 1;
        info.nKeyBits = 128;
        info.nKeyState = static_cast<DWORD>(nState);
        m_pHub->pfnEncrypt(m_nPort, &info, m_pHub->pEncryptUser, 0);
    }
    if (bChange && m_pHub->pfnEncChange)
        m_pHub->pfnEncChange(m_nPort, m_pHub->pEncChangeUser);
}

bool Engine::encryptInfo(VIDR_ENCRYPT_INFO* pInfo)
{
    std::unique_lock<std::mutex> op;
    if (!lockOp(op))
        return false;
    int nState = ENC_PLAIN;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_state == State::Closed || !m_pSrc) {
            setError(VIDR_ERR_ORDER);
            return false;
        }
        nState = m_pSrc->encState();
    }
    *pInfo = VIDR_ENCRYPT_INFO{};
    if (nState != ENC_PLAIN) {
        pInfo->nEncrypted = 1;
        pInfo->nKeyType = 1;
        pInfo->nKeyBits = 128;
        pInfo->nKeyState = static_cast<DWORD>(nState);
    }
    return true;
}

void Engine::checkEncryption()
{
    const int nNow = m_pSrc->encState();
    const int nSeen = m_nEncSeen.load();
    if (nNow == nSeen || nNow == ENC_PLAIN)
        return;
    {
        std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
        if (!m_pHub->bOn)
            return;  // told once the port plays
    }
    m_nEncSeen = nNow;
    if (nNow == ENC_KEY_OK) {
        // A plain "encrypted" once the picture is out, so a thumbnail and the lock can both show.
        m_bEncOkPending = true;
        if (nSeen != ENC_PLAIN) {
            std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
            if (m_pHub->bOn && m_pHub->pfnEncChange)
                m_pHub->pfnEncChange(m_nPort, m_pHub->pEncChangeUser);
        }
        return;
    }
    m_bEncOkPending = false;
    fireEncrypt(nNow, true);
}

void Engine::fireWatermarks()
{
    auto pSide = m_pSrc->sideData();
    std::vector<uint8_t> wm;
    while (pSide->popWatermark(&wm)) {
        std::lock_guard<std::recursive_mutex> g(m_pHub->mutex);
        if (!m_pHub->bOn || !m_pHub->pfnWatermark)
            continue;
        uint8_t bytes[64] = {};
        std::memcpy(bytes, wm.data(), std::min(wm.size(), sizeof(bytes)));
        VIDR_WATERMARK_REC rec;
        rec.pData = bytes;
        rec.nLen = static_cast<DWORD>(std::min<size_t>(wm.size(), 17));
        rec.reserved[0] = rec.reserved[1] = 0;
        m_pHub->pfnWatermark(m_nPort, &rec, m_pHub->pWatermarkUser);
    }
}

namespace {

void rgbToYuv(uint32_t rgb, uint8_t& y, uint8_t& u, uint8_t& v)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    y = static_cast<uint8_t>(std::clamp((66 * r + 129 * g + 25 * b + 128) / 256 + 16, 0, 255));
    u = static_cast<uint8_t>(std::clamp((-38 * r - 74 * g + 112 * b + 128) / 256 + 128, 0, 255));
    v = static_cast<uint8_t>(std::clamp((112 * r - 94 * g - 18 * b + 128) / 256 + 128, 0, 255));
}

// Outline of a mark, 2 pixels wide, into a planar 4:2:0 picture.
void drawMark(AVFrame* f, const mediakit::OwnMark& m)
{
    uint8_t y, u, v;
    rgbToYuv(m.rgb, y, u, v);
    const int l = std::clamp<int>(m.left, 0, f->width - 1), r = std::clamp<int>(m.right, 0, f->width - 1);
    const int t = std::clamp<int>(m.top, 0, f->height - 1), b = std::clamp<int>(m.bottom, 0, f->height - 1);
    auto put = [&](int x, int yy) {
        f->data[0][yy * f->linesize[0] + x] = y;
        f->data[1][(yy / 2) * f->linesize[1] + x / 2] = u;
        f->data[2][(yy / 2) * f->linesize[2] + x / 2] = v;
    };
    for (int x = l; x <= r; ++x) {
        for (int k = 0; k < 2; ++k) {
            put(x, std::min(t + k, b));
            put(x, std::max(b - k, t));
        }
    }
    for (int yy = t; yy <= b; ++yy) {
        for (int k = 0; k < 2; ++k) {
            put(std::min(l + k, r), yy);
            put(std::max(r - k, l), yy);
        }
    }
}

}  // namespace

FramePtr Engine::withOverlays(const AVFrame* pFrame, int64_t nMs)
{
    const int nOn = m_nRenderPrivate.load();
    std::shared_ptr<SideData> pSide;
    int64_t nStartPts = 0;
    double dTb = 0;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!m_pSrc || !nOn)
            return nullptr;
        pSide = m_pSrc->sideData();
        nStartPts = m_media.nStartPts;
        dTb = m_media.dTimeBase;
    }
    if (pFrame->format != AV_PIX_FMT_YUV420P && pFrame->format != AV_PIX_FMT_YUVJ420P)
        return nullptr;
    Overlay o;
    const int64_t nPtsMs = static_cast<int64_t>(std::llround(nStartPts * dTb * 1000.0)) + nMs;
    if (!pSide->overlayAt(nPtsMs, &o) || o.empty())
        return nullptr;
    FramePtr f(av_frame_clone(pFrame));
    if (!f || av_frame_make_writable(f.get()) < 0)
        return nullptr;
    if (nOn & VIDR_RENDER_ANA_INTEL_DATA) {
        for (const auto& m : o.ivs)
            drawMark(f.get(), m);
    }
    if (nOn & VIDR_RENDER_MD) {
        for (const auto& m : o.md)
            drawMark(f.get(), m);
    }
    if ((nOn & VIDR_RENDER_ADD_POS) && o.bHasPos) {
        uint8_t y, u, v;
        rgbToYuv(o.pos.rgb, y, u, v);
        mediakit::YuvPlanes p{f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2], f->width, f->height};
        std::string text = o.pos.text;
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        mediakit::DrawText(p, o.pos.x, o.pos.y, 2, text, y);
    }
    return f;
}

bool Engine::setRenderPrivate(int nType, bool bOn)
{
    if (nType != VIDR_RENDER_ANA_INTEL_DATA && nType != VIDR_RENDER_MD && nType != VIDR_RENDER_ADD_POS) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    if (bOn)
        m_nRenderPrivate |= nType;
    else
        m_nRenderPrivate &= ~nType;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Keys

bool Engine::setKey(const char* pKey, int nKeyType, int nKeyBits)
{
    if (!pKey || nKeyType != 1 || nKeyBits <= 0 || nKeyBits > 128) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    m_pKeys->set(mediakit::KeyFromText(pKey, static_cast<size_t>(nKeyBits / 8)));
    std::unique_lock<std::mutex> op;
    if (!lockOp(op))
        return true;  // stored; the source takes it with its next packet
    int nCur = -1;
    bool bFile = false;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        bFile = (m_state == State::Playing || m_state == State::Paused) && !m_bLive && m_pSrc &&
                m_pSrc->encState() != ENC_PLAIN && !m_bReverse;
        if (bFile)
            nCur = m_bHasCur ? m_nCurNum : 0;
    }
    if (m_pGop)
        m_pGop->clear();
    op.unlock();
    // Held back for lack of a key: decode again from the shown position with the new key.
    if (bFile && !onOwnThread()) {
        bool bPaused;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            bPaused = m_bPaused;
            m_nEncSeen = ENC_PLAIN;
        }
        if (bPaused || nCur > 0)
            seekFrame(nCur);
        else {
            std::lock_guard<std::mutex> lk(m_mutex);
            issueSeekLocked(0, true, 0, true);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Stream mode

bool Engine::setStreamMode(DWORD nMode)
{
    if (nMode != STREAME_FILE && nMode != STREAME_REALTIME) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    std::unique_lock<std::mutex> op;
    if (!lockOp(op)) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    m_bStreamMode = nMode == STREAME_REALTIME;
    return true;
}

bool Engine::openStream(const VIDR_STREAM_DESC* pDesc, DWORD nPoolSize)
{
    if (!pDesc || !pDesc->pData || pDesc->nLen <= 0 || pDesc->nLen > (1 << 20)) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    std::unique_lock<std::mutex> op;
    if (!lockJoiningOp(op))
        return false;
    if (!m_bStreamMode) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    bool bWasPlaying;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        bWasPlaying = m_bPlayPending || m_state == State::Playing || m_state == State::Paused;
    }
    HWND hWnd = m_hPendingWnd;
    {
        std::lock_guard<std::mutex> sk(m_sinkMutex);
        if (m_sinks[0])
            hWnd = m_sinks[0]->window();
    }
    // A second header (after a reconnect) replaces the stream; the key stays for the new one.
    const mediakit::MediaKey key = m_pKeys->get();
    closeLocked();
    m_pKeys->set(key);
    const size_t nCap = nPoolSize >= 65536 && nPoolSize <= (64u << 20) ? nPoolSize : 6144000;
    auto pBuf = std::make_shared<StreamBuffer>(nCap);
    unsigned nErr = VIDR_ERR_FILE_HEADER;
    std::unique_ptr<Source> pSrc = openStreamSource(pDesc->pData, static_cast<size_t>(pDesc->nLen), pBuf, &m_flags, m_pKeys, &nErr);
    if (!pSrc) {
        setError(nErr);
        return false;
    }
    AVCodecContext* pDec = nullptr;
    Media m;
    if (!probeSource(*pSrc, pDec, m))
        return false;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_pSrc = std::move(pSrc);
        m_pDec = pDec;
        m_media = m;
        m_sPath.clear();
        m_bLive = true;
        m_bHasAbs = false;
        m_nAbsStartMs = 0;
        m_pStreamBuf = pBuf;
        m_state = State::Opened;
        m_nPicWidth = m.nWidth;
        m_nPicHeight = m.nHeight;
        m_nCurNum = 0;
        m_nCurMs = 0;
        m_bHasCur = false;
        m_nEncSeen = ENC_PLAIN;
        m_bEncOkPending = false;
        m_clock = PlayClock();
        m_bPlayPending = false;
    }
    op.unlock();
    setError(VIDR_ERR_NOERROR);
    if (bWasPlaying)
        return play(hWnd) || true;
    return true;
}

bool Engine::inputData(const BYTE* pData, DWORD nLen)
{
    if (!pData || nLen == 0) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    std::shared_ptr<StreamBuffer> pBuf;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        pBuf = m_pStreamBuf;
    }
    if (!pBuf) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    if (!pBuf->push(pData, nLen)) {
        setError(VIDR_ERR_BUF_OVER);
        return false;
    }
    return true;
}

bool Engine::closeStream()
{
    std::unique_lock<std::mutex> op;
    if (!lockJoiningOp(op))
        return false;
    m_bPlayPending = false;
    m_hPendingWnd = nullptr;
    bool bLive;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        bLive = m_bLive;
    }
    if (bLive)
        closeLocked();
    m_pKeys->clear();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Absolute time and the synchronous group

int64_t Engine::absOfMs(int64_t nMs) const
{
    if (m_bLive) {
        const int64_t nBase = m_pSrc ? m_pSrc->absBaseMs() : 0;
        return nBase > 0 ? nBase + nMs : m_nCurRecvMs;
    }
    return m_nAbsStartMs + nMs;
}

bool Engine::systemTime(VIDR_SYSTEM_TIME* pTime)
{
    if (!pTime) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state == State::Closed || (!m_bHasAbs && !m_bLive) || (m_bLive && !m_bHasCur)) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    *pTime = mediakit::UnixMsToCalendar(absOfMs(m_bHasCur ? m_nCurMs : 0));
    return true;
}

bool Engine::setSyncGroup(int nGroup)
{
    if (nGroup != 0 && nGroup != -1) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    std::unique_lock<std::mutex> op;
    if (!lockOp(op)) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    if (nGroup == -1) {
        if (m_bInGroup.exchange(false))
            sync::leave(&m_sync);
        m_clock.invalidate();  // goes on alone from where it is
        m_cv.notify_all();
        return true;
    }
    if (m_state == State::Closed || !m_bHasAbs || m_bLive) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    m_sync.nPosAbsMs = absOfMs(m_bHasCur ? m_nCurMs : 0);
    m_sync.bAtEnd = false;
    if (!m_bInGroup.exchange(true))
        sync::join(&m_sync);
    const bool bPlaying = m_state == State::Playing && !m_bPaused;
    if (bPlaying)
        sync::onPlay(nowUs());
    m_cv.notify_all();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Queries

DWORD Engine::fileTimeSec()
{
    auto pIdx = index();
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state == State::Closed)
        return 0;
    const int64_t nMs = pIdx ? pIdx->durationMs() : m_media.nDurationMs;
    return static_cast<DWORD>(std::max<int64_t>(0, nMs) / 1000);
}

DWORD Engine::playedTimeMs()
{
    auto pIdx = index();
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state == State::Closed || !m_bHasCur)
        return 0;
    const int64_t nDur = pIdx ? pIdx->durationMs() : m_media.nDurationMs;
    // At the end the played time is the file time, so callers comparing the two see the end.
    if ((m_bEof && !m_bReverse) || (pIdx && m_nCurNum >= pIdx->nTotal - 1))
        return static_cast<DWORD>(std::max<int64_t>(0, nDur));
    return static_cast<DWORD>(std::max<int64_t>(0, nDur > 0 ? std::min(m_nCurMs, nDur) : m_nCurMs));
}

DWORD Engine::totalFrames()
{
    auto pIdx = index();
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state == State::Closed)
        return 0;
    return static_cast<DWORD>(pIdx ? pIdx->nTotal : std::max(0, m_media.nEstimatedFrames));
}

DWORD Engine::currentFrame()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state == State::Closed || !m_bHasCur)
        return 0;
    return static_cast<DWORD>(std::max(0, m_nCurNum));
}

bool Engine::pictureSize(int* pWidth, int* pHeight)
{
    if (!pWidth || !pHeight) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state == State::Closed || m_nPicWidth <= 0) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    *pWidth = m_nPicWidth;
    *pHeight = m_nPicHeight;
    return true;
}

bool Engine::capturePicture(bool bJpeg, PBYTE pBuf, DWORD nBufSize, DWORD* pSize)
{
    if (!pBuf || !pSize) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    FramePtr f;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_pCurFrame)
            f = refFrame(m_pCurFrame.get());
    }
    if (!f) {
        setError(VIDR_ERR_NO_PICTURE);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!encodePicture(f.get(), bJpeg, bytes)) {
        setError(VIDR_ERR_ENCODE);
        return false;
    }
    if (bytes.size() > nBufSize) {
        setError(VIDR_ERR_BUF_OVER);
        return false;
    }
    std::memcpy(pBuf, bytes.data(), bytes.size());
    *pSize = static_cast<DWORD>(bytes.size());
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Display settings

bool Engine::setDisplayRegion(int nRegion, const RECT* pRect, HWND hWnd, bool bEnable)
{
    if (nRegion < 0 || nRegion > 1) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    State st;
    FramePtr cur;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        st = m_state;
        if (m_pCurFrame)
            cur = refFrame(m_pCurFrame.get());
    }
    if (st == State::Closed) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    if (pRect && (pRect->right <= pRect->left || pRect->bottom <= pRect->top)) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    std::lock_guard<std::mutex> sk(m_sinkMutex);
    m_bHasSrcRect[nRegion] = pRect != nullptr;
    if (pRect)
        m_srcRect[nRegion] = *pRect;
    if (!bEnable || !hWnd) {
        if (nRegion == 1)
            m_sinks[1].reset();
        else if (m_sinks[0])
            m_sinks[0]->setSource(pRect);
        return true;
    }
    if (!m_sinks[nRegion] || m_sinks[nRegion]->window() != hWnd) {
        std::weak_ptr<CallbackHub> wHub = m_pHub;
        const int nPort = m_nPort;
        m_sinks[nRegion] = createDisplaySink(hWnd, nRegion, [wHub, nPort](int nR, HDC hDc) {
            auto pHub = wHub.lock();
            if (!pHub)
                return;
            std::lock_guard<std::recursive_mutex> g(pHub->mutex);
            if (pHub->bOn && pHub->pfnDraw[nR])
                pHub->pfnDraw[nR](nPort, hDc, pHub->pDrawUser[nR]);
        });
        if (!m_sinks[nRegion]) {
            setError(VIDR_ERR_CREATE_OBJ);
            return false;
        }
        m_sinks[nRegion]->setRotate(m_nRotate[nRegion]);
        m_sinks[nRegion]->setColor(m_nColor[0], m_nColor[1], m_nColor[2], m_nColor[3]);
        m_sinks[nRegion]->setActive(st == State::Playing || st == State::Paused);
    }
    m_sinks[nRegion]->setSource(pRect);
    if (cur)
        m_sinks[nRegion]->present(cur.get());
    return true;
}

bool Engine::setRotate(int nRegion, int nAngle)
{
    if (nRegion < 0 || nRegion > 1 || nAngle < IMG_TURN_0 || nAngle > IMG_TURN_180) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    std::lock_guard<std::mutex> sk(m_sinkMutex);
    m_nRotate[nRegion] = nAngle;
    if (m_sinks[nRegion])
        m_sinks[nRegion]->setRotate(nAngle);
    return true;
}

bool Engine::setColor(int nRegion, int nBrightness, int nContrast, int nSaturation, int nHue)
{
    const int v[4] = {nBrightness, nContrast, nSaturation, nHue};
    for (int x : v) {
        if (x < 0 || x > 128) {
            setError(VIDR_ERR_PARA_OVER);
            return false;
        }
    }
    if (nRegion != 0 && nRegion != 1) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    std::lock_guard<std::mutex> sk(m_sinkMutex);
    std::copy(v, v + 4, m_nColor);
    for (auto& s : m_sinks) {
        if (s)
            s->setColor(nBrightness, nContrast, nSaturation, nHue);
    }
    return true;
}

bool Engine::setSound(bool bOn, bool bExclusive)
{
    if (bExclusive)
        sound::mixer().setExclusive(m_nPort, bOn);
    else
        sound::mixer().setShared(m_nPort, bOn);
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        publishClockLocked();  // a port turned on while playing follows its pictures at once
    }
    sound::updateOutput();
    return true;
}

bool Engine::setVolume(WORD nVolume)
{
    sound::mixer().setVolume(m_nPort, nVolume);
    return true;
}

bool Engine::setWaveGain(int nPercent)
{
    if (nPercent < 0 || nPercent > 100) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    sound::mixer().setGain(m_nPort, nPercent);
    return true;
}

}  // namespace vidr
