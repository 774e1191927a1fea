// The engine of one port: open and close, the threads' start and stop, stream input, keys, absolute
// time, the synchronous group, queries and display settings. The threads' bodies live in
// Vidr*Thread.cpp, the file index and the group cache in their own files.
#include "VidrEngine.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "VidrGopCache.h"
#include "VidrSound.h"
#include "VidrSync.h"
#include "MediaHeader.h"
#include "RecordingTime.h"
#include "TimeUtil.h"

namespace vidr {

namespace {

thread_local const Engine* t_pOwner = nullptr; // the engine whose thread this is

} // namespace

FramePtr refFrame(const AVFrame* pSrc)
{
    FramePtr p = mediakit::makeFrame();
    if (p && av_frame_ref(p.get(), pSrc) < 0)
        p.reset();
    return p;
}

// ---------------------------------------------------------------------------------------------------
// Engine

Engine::Engine(int nPort) : m_nPort(nPort), m_pHub(std::make_shared<CallbackHub>()) {}

Engine::~Engine()
{
    shutdown();
}

int64_t Engine::nowUs() const
{
    return mediakit::MonotonicUs();
}

bool Engine::onOwnThread() const
{
    return t_pOwner == this;
}

void Engine::markOwnThread() const
{
    t_pOwner = this;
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

bool Engine::lockIndexedTransport(std::unique_lock<std::mutex>& op)
{
    if (!lockTransport(op))
        return false;
    if (!ensureIndex()) {
        setError(VIDR_ERR_NO_INDEX);
        return false;
    }
    return true;
}

bool Engine::lockOp(std::unique_lock<std::mutex>& lk)
{
    lk = std::unique_lock<std::mutex>(m_opMutex, std::defer_lock);
    if (!onOwnThread()) {
        lk.lock();
        // A call that took the engine just before Vidr_FreePort runs after it: it must not start
        // threads (and callbacks) on a port that is gone.
        if (m_bFreed) {
            lk.unlock();
            return false;
        }
        return true;
    }
    // A control call in progress may be joining this very thread: never block on it.
    for (;;) {
        if (lk.try_lock()) {
            if (!m_bFreed)
                return true;
            lk.unlock();
            return false;
        }
        if (m_bAbort || m_bClosing)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---------------------------------------------------------------------------------------------------
// Open and close

// Garbage that a demuxer accepted gives no picture; an encrypted recording without its key is still
// a recording.
bool Engine::probeSource(Source& src, mediakit::AvCodecContextPtr& pDec, Media& m, FramePtr* pFirst)
{
    AVStream* pSt = src.video();
    if (!pSt || std::strcmp(src.formatName(), "tty") == 0) {
        setError(VIDR_ERR_FILE_HEADER);
        return false;
    }
    // One thread: the first picture comes out of the first packets, and no frame threads start
    // for a check (Play opens the decoder with its share of the cores). A live stream has no end to
    // flush a decoder's frame delay and keeps this one.
    pDec = openDecoder(pSt, 1);
    m_nDecThreads = 1;
    if (!pDec) {
        setError(VIDR_ERR_DEC_VIDEO);
        return false;
    }
    int nWidth = pSt->codecpar->width, nHeight = pSt->codecpar->height;
    if (!src.isLive()) {
        bool bPicture = false, bEncrypted = false;
        PacketPtr pkt = mediakit::makePacket();
        FramePtr frame = mediakit::makeFrame();
        int nPackets = 0, nErrors = 0;
        // A stop ends the check at the next packet (reads of a file are not cut in the middle).
        while (!bPicture && nPackets < 2000 && !m_bAbort && !m_bClosing) {
            const int ret = src.read(pkt.get());
            if (ret < 0) {
                if (ret != AVERROR_EOF && !src.atEof() && ++nErrors < 100)
                    continue;
                avcodec_send_packet(pDec.get(), nullptr);
                bPicture = avcodec_receive_frame(pDec.get(), frame.get()) >= 0;
                break;
            }
            if (pkt->stream_index == 0) {
                ++nPackets;
                if (pkt->flags & AV_PKT_FLAG_DISCARD) {
                    bEncrypted = true;
                    av_packet_unref(pkt.get());
                    break;
                }
                // Tagged with its place in decode order, as the play threads tag theirs (RunNumbering).
                pDec->reordered_opaque = nPackets - 1;
                avcodec_send_packet(pDec.get(), pkt.get());
                bPicture = avcodec_receive_frame(pDec.get(), frame.get()) >= 0;
            }
            av_packet_unref(pkt.get());
        }
        if (bPicture && (nWidth <= 0 || nHeight <= 0)) {
            nWidth = frame->width;
            nHeight = frame->height;
        }
        if (bPicture && pFirst)
            *pFirst = std::move(frame);
        avcodec_flush_buffers(pDec.get());
        src.sideData()->clear(); // the play threads read the data again from the start
        // The size of an encrypted recording may be unknown until it is decoded with its key.
        if ((!bPicture && !bEncrypted) || (!bEncrypted && (nWidth <= 0 || nHeight <= 0))) {
            pDec.reset();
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
    m.bTimeSeek = src.seeksByTime();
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
    mediakit::AvCodecContextPtr pDec;
    Media m;
    FramePtr pFirst;
    if (!probeSource(*pSrc, pDec, m, &pFirst))
        return false;
    // Our own containers carry overlays and watermarks beside the pictures, which the play threads
    // take from the packets they read: only what libavformat reads as it would for anyone, in clear,
    // shows its first picture before they have read it.
    if (!pSrc->plainContainer() || pSrc->encState() != ENC_PLAIN)
        pFirst.reset();
    // Every local recording has an absolute time: its own, or one derived from the file (mediakit).
    mediakit::RecordingTimeRange range;
    mediakit::LibavFileFacts facts;
    if (const AVFormatContext* pFmt = pSrc->plainContainer())
        facts = mediakit::LibavFactsOf(pFmt);
    const bool bHasAbs = mediakit::GetRecordingTimeRange(sPath, &range, facts.opened ? &facts : nullptr);
    // The modification time is when the writer finished: the recording started one length earlier.
    // The length is exact once the index has counted the frames; until then the container's.
    const bool bAbsFromMtime = !bHasAbs || range.source == mediakit::RecordingTimeSource::FileTime;
    const int64_t nMtimeMs = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_pProbed = pSrc->probed();
        m_pSrc = std::move(pSrc);
        m_pDec = std::move(pDec);
        m_pProbePicture = std::move(pFirst);
        m_media = m;
        m_sPath = sPath;
        m_bLive = false;
        m_bHasAbs = true;
        m_bAbsFromMtime = bAbsFromMtime;
        m_nMtimeMs = nMtimeMs;
        m_nAbsStartMs = bAbsFromMtime ? nMtimeMs - m.nDurationMs : range.startMs;
        m_nEncSeen = ENC_PLAIN;
        m_bEncOkPending = false;
        m_state = State::Opened;
        if (!m_bCountedOpen) {
            m_bCountedOpen = true;
            notePortOpen(true);
        }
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
    // Containers tell the frame count and length wrongly or not at all (audio longer than the
    // pictures, padding frames, no cues, raw streams, joined parts), so the frames are counted, in
    // the background: the first picture does not wait for a scan of the whole file. The queries that
    // must be exact (frame count, length) wait for the count; the clip and merge tools read them
    // right after the open. The file-index callback follows when it is done (or at the next Play).
    startIndexLocked();
    setError(VIDR_ERR_NOERROR);
    return true;
}

void Engine::refineWithIndex(const FileIndex& idx)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_bAbsFromMtime)
        m_nAbsStartMs = m_nMtimeMs - idx.durationMs();
    // A picture found by time stamp before the index was numbered by its time: its number now.
    if (m_nEstimatedSerial == m_nSerial.load() && m_bHasCur && m_pCurFrame && idx.bByPacket) {
        const int nNum = RunNumbering::picture(&idx, m_pCurFrame.get(), -1);
        if (nNum >= 0) {
            m_nCurNum = nNum;
            m_nCurPicNum = m_nCurNum;
            m_nCurMs = idx.msOfFrame(m_nCurNum);
        }
    }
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
    if (m_bCountedOpen) {
        m_bCountedOpen = false;
        notePortOpen(false);
    }
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_pDec.reset();
        m_pNextDec.reset();
        m_pProbePicture.reset();
        m_pSrc.reset();
        m_pProbed.reset();
        m_bLive = false;
        m_bHasAbs = false;
        m_bAbsFromMtime = false;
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
    m_bFreed = true;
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
        m_request = Request::None;
        m_nSeekShowSerial = -1;
        m_clock = PlayClock();
        m_state = State::Playing;
        m_nCurNum = 0;
        m_nCurMs = 0;
        m_bHasCur = false;
        m_pCurFrame.reset();
        issueSeekLocked(0, true, 0, true);
        queueProbedPictureLocked();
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
        // Prepared before the demuxer runs: a transport stream may add streams while it is read.
        // Without a decoder the pictures play without sound.
        const int nThreads = decoderThreads();
        m_pNextDec.reset();
        if (!m_bLive && m_pDec && m_nDecThreads != nThreads) {
            // The decoder gets this port's share of the cores now that we know how many ports are open.
            m_pNextDec = prepareDecoder(m_pSrc->video(), nThreads);
        }
        m_pAudioDec.reset();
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
    m_pAudioDec.reset();
    m_pNextDec.reset(); // prepared for a decode thread that did not start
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
    m_request = Request::None;
    m_cv.notify_all();
}

void Engine::issueSeekLocked(int nTarget, bool bToStart, int nAttempt, bool bNewSerial)
{
    const int nSerial = bNewSerial ? ++m_nSerial : m_nSerial.load();
    // A picture asked for is the first of the newest seek: one that superseded its own (a retry from
    // an earlier key frame, a key that came meanwhile) must not leave the request waiting for ever.
    if (m_request == Request::ShowSeekTarget)
        m_nSeekShowSerial = nSerial;
    m_seek.bPending = true;
    m_seek.nSerial = nSerial;
    m_seek.nTarget = nTarget;
    m_seek.nTargetMs = -1;
    m_nEstimatedSerial = -1;
    m_seek.bToStart = bToStart;
    m_seek.nAttempt = nAttempt;
    m_seek.bFirstShown = false;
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

void Engine::queueProbedPictureLocked()
{
    FramePtr f = std::move(m_pProbePicture); // once: later starts decode their first picture again
    if (!f || !m_seek.bPending || !m_seek.bToStart)
        return;
    // The decode thread would drop it; it drops the first picture of its own instead.
    if (m_bSkipError && ((f->flags & AV_FRAME_FLAG_CORRUPT) || f->decode_error_flags))
        return;
    // Numbered and timed as the decode thread numbers the first picture it gives out.
    const auto pIdx = index();
    VFrame vf;
    vf.nSerial = m_seek.nSerial;
    vf.nNum = RunNumbering::picture(pIdx.get(), f.get(), 0);
    vf.nMs = frameMs(vf.nNum, f->best_effort_timestamp, pIdx.get());
    vf.bDecodeDue = true;
    vf.frame = std::move(f);
    if (m_frameQueue.tryPush(std::move(vf)))
        m_seek.bFirstShown = true;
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

int64_t Engine::frameMs(int nNum, int64_t nPts, const FileIndex* pIdx) const
{
    if (pIdx)
        return pIdx->msOfFrame(nNum);
    if (nPts == AV_NOPTS_VALUE)
        return static_cast<int64_t>(std::llround(nNum * m_media.dFrameMs));
    return std::max<int64_t>(
        0, static_cast<int64_t>(std::llround((nPts - m_media.nStartPts) * m_media.dTimeBase * 1000.0)));
}

bool Engine::isEndFrame(int nNum, bool bReverse, const FileIndex* pIdx) const
{
    if (bReverse)
        return nNum <= 0;
    return pIdx && nNum >= pIdx->nTotal - 1;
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
        return true; // stored; the source takes it with its next packet
    // Held back for lack of a key: decode again from the shown position with the new key. From a
    // callback the source takes the key with its next packet and pictures come from the next key frame.
    bool bSeek = false;
    int nCur = 0;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        const bool bFile = (m_state == State::Playing || m_state == State::Paused) && !m_bLive && m_pSrc
            && m_pSrc->encState() != ENC_PLAIN && !m_bReverse;
        if (bFile && !onOwnThread()) {
            m_nEncSeen = ENC_PLAIN;
            nCur = m_bHasCur ? m_nCurNum : 0;
            bSeek = m_bPaused || nCur > 0;
            // Nothing shown yet and playing: from the start, without waiting (still under the op lock,
            // so the threads run).
            if (!bSeek)
                issueSeekLocked(0, true, 0, true);
        }
    }
    if (m_pGop)
        m_pGop->clear();
    op.unlock();
    if (bSeek)
        seekFrame(nCur);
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
    std::unique_ptr<Source> pSrc =
        openStreamSource(pDesc->pData, static_cast<size_t>(pDesc->nLen), pBuf, &m_flags, m_pKeys, &nErr);
    if (!pSrc) {
        setError(nErr);
        return false;
    }
    mediakit::AvCodecContextPtr pDec;
    Media m;
    if (!probeSource(*pSrc, pDec, m))
        return false;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_pSrc = std::move(pSrc);
        m_pDec = std::move(pDec);
        m_media = m;
        m_sPath.clear();
        m_bLive = true;
        m_bHasAbs = false;
        m_nAbsStartMs = 0;
        m_pStreamBuf = pBuf;
        STMEDIAHEADER mh;
        m_nStreamSysFmt =
            mediakit::ReadMediaHeader(pDesc->pData, static_cast<size_t>(pDesc->nLen), &mh) ? mh.wSystemFormat : -1;
        m_sniff.clear();
        m_nStreamBadErr = 0;
        m_state = State::Opened;
        if (!m_bCountedOpen) {
            m_bCountedOpen = true;
            notePortOpen(true);
        }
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
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_nStreamSysFmt >= 0) {
            // The first data tells whether the header described it: a stream that can never
            // show a picture is refused, not left black.
            const size_t nTake = std::min<size_t>(nLen, 65536 - std::min<size_t>(65536, m_sniff.size()));
            m_sniff.insert(m_sniff.end(), pData, pData + nTake);
            const int nFits = streamDataFits(static_cast<uint16_t>(m_nStreamSysFmt), m_sniff.data(), m_sniff.size());
            if (nFits == 0)
                m_nStreamBadErr = VIDR_ERR_FILE_HEADER;
            if (nFits >= 0) {
                m_nStreamSysFmt = -1;
                m_sniff.clear();
            }
        }
    }
    if (const DWORD nBad = m_nStreamBadErr.load()) {
        setError(nBad);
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

void Engine::waitExactAbsTime()
{
    bool bFromLength;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        bFromLength = m_bAbsFromMtime;
    }
    if (bFromLength)
        exactIndex();
}

bool Engine::systemTime(VIDR_SYSTEM_TIME* pTime)
{
    if (!pTime) {
        setError(VIDR_ERR_PARA_OVER);
        return false;
    }
    waitExactAbsTime();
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
    if (nGroup == 0)
        waitExactAbsTime();
    std::unique_lock<std::mutex> op;
    if (!lockOp(op)) {
        setError(VIDR_ERR_ORDER);
        return false;
    }
    std::lock_guard<std::mutex> lk(m_mutex);
    if (nGroup == -1) {
        if (m_bInGroup.exchange(false))
            sync::leave(&m_sync);
        m_clock.invalidate(); // goes on alone from where it is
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
    if (stateNow() == State::Closed)
        return 0;
    auto pIdx = exactIndex();
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_state == State::Closed)
        return 0;
    const int64_t nMs = pIdx ? pIdx->durationMs() : m_media.nDurationMs;
    return static_cast<DWORD>(std::max<int64_t>(0, nMs) / 1000);
}

DWORD Engine::playedTimeMs()
{
    auto pIdx = index();
    if (!pIdx) {
        bool bAtEnd;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            bAtEnd = m_bEof && !m_bReverse;
        }
        if (bAtEnd)
            pIdx = exactIndex(); // the played time at the end is the exact file time
    }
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
    if (stateNow() == State::Closed)
        return 0;
    auto pIdx = exactIndex();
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
        m_sinks[nRegion] = createDisplaySink(hWnd, nRegion, drawInvoker());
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

DrawInvoker Engine::drawInvoker() const
{
    // The sink may paint after the port is gone: it holds the hub weakly and passes the gate.
    std::weak_ptr<CallbackHub> wHub = m_pHub;
    const int nPort = m_nPort;
    return [wHub, nPort](int nRegion, HDC hDc) {
        auto pHub = wHub.lock();
        if (!pHub)
            return;
        std::lock_guard<std::recursive_mutex> g(pHub->mutex);
        if (pHub->bOn && pHub->pfnDraw[nRegion])
            pHub->pfnDraw[nRegion](nPort, hDc, pHub->pDrawUser[nRegion]);
    };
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
        publishClockLocked(); // a port turned on while playing follows its pictures at once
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

} // namespace vidr
