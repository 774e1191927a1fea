// The playback engine of one port: demux -> packet queue -> decode -> frame queue -> presenter.
// Plain C++ over FFmpeg; the display and sound parts are reached through VidrSink.h / VidrSound.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Vidarun.h"
#include "VidrClock.h"
#include "VidrFileIndex.h"
#include "VidrPicture.h"
#include "VidrQueue.h"
#include "VidrSink.h"
#include "VidrSource.h"
#include "VidrSync.h"

#include "LibavPtr.h"

namespace vidr {

using PacketPtr = mediakit::AvPacketPtr;
using FramePtr = mediakit::AvFramePtr;
// A new reference to pSrc's picture; null when out of memory.
FramePtr refFrame(const AVFrame* pSrc);

// The cores this process may run on (its CPU affinity), at least 1.
int usableCores();
// Decoding threads of every video decoder opened from now on; 0 (the default) shares the cores out
// among the open ports. decoderThreads() is the count a decoder opened now gets.
void setDecoderThreads(int nThreads);
int decoderThreads();
// A port opened (true) or closed (false) a file or stream: the cores are shared out anew, and
// when the last port closes the decoders' pooled picture buffers are let go.
void notePortOpen(bool bOpen);
// Ports with a file or stream open now, at least 1.
int openPorts();
// How many picture layouts (format and size) have a pool of buffers now.
int pictureBufferLayouts();
// An opened decoder for a stream, or null; nThreads as for setDecoderThreads.
mediakit::AvCodecContextPtr openDecoder(const AVStream* pStream, int nThreads);
// The key picture a decode started at, which tells the leading pictures of an open group: read after
// it and shown before it, they refer to the group before, which that decode never saw. Told by the
// index's frames, else (no index yet) by time stamps.
class LeadKey {
public:
    LeadKey() = default; // the start was no key picture: nothing leads it
    LeadKey(const FileIndex* pIdx, int nDecodeIdx, int64_t nPts);
    // Whether the packet at decode-order position nDecodeIdx (stamp nPts), read after the key, leads it.
    bool leads(const FileIndex* pIdx, int nDecodeIdx, int64_t nPts) const;

private:
    int m_nFrame = -1;
    int64_t m_nPts = AV_NOPTS_VALUE;
};
// openDecoder in two halves: the context with the stream's parameters (cheap, while nothing else reads
// the stream), then its opening, which starts its threads (another thread may do it).
mediakit::AvCodecContextPtr prepareDecoder(const AVStream* pStream, int nThreads);
bool openPreparedDecoder(AVCodecContext* pDec);

// Callbacks of a port and the gate that keeps them from running after Stop/Close/FreePort or a
// replacement. Shared with the display sinks, which may outlive a paint in progress.
struct CallbackHub {
    std::recursive_mutex mutex; // held while any callback of the port runs
    bool bOn = false;           // guarded by mutex; false while stopped or closed
    bool bFileRefPending = false;
    VIDR_DisplayCBFun pfnDisplay = nullptr;
    void* pDisplayUser = nullptr;
    VIDR_DrawFun pfnDraw[2] = {nullptr, nullptr};
    void* pDrawUser[2] = {nullptr, nullptr};
    VIDR_IVSDrawFun pfnIvs = nullptr;
    void* pIvsUser = nullptr;
    VIDR_FileRefCBFun pfnFileRef = nullptr;
    void* pFileRefUser = nullptr;
    VIDR_WatermarkCBFun pfnWatermark = nullptr;
    void* pWatermarkUser = nullptr;
    VIDR_DecCBFun pfnDec = nullptr;
    void* pDecUser = nullptr;
    VIDR_FileEndCBFun pfnFileEnd = nullptr;
    void* pFileEndUser = nullptr;
    VIDR_EncTypeChangeCBFun pfnEncChange = nullptr;
    void* pEncChangeUser = nullptr;
    VIDR_EncryptTypeCBFun pfnEncrypt = nullptr;
    void* pEncryptUser = nullptr;
};

class GopCache;

// Stop flags polled by the interrupt callback of a libav context.
struct InterruptFlags {
    const std::atomic<bool>* a;
    const std::atomic<bool>* b;
};

// The port's video decoder, shared by the decode thread, which holds it while it decodes, and the
// group cache, which borrows it while the forward pipeline is stale (stepping or playing backwards)
// instead of opening a decoder of its own: the first pictures of a new decoder wait for the tables
// and buffers each of its threads sets up (a step back into the group before took a fifth longer),
// where the port's are set up already.
class DecoderLoan {
public:
    // Decode thread, before it uses the decoder; release() after, before it waits for anything.
    // bNewRun (a seek's flush): waits for a loan to end and holds it. Otherwise false without holding
    // it when it was lent since the last new run: what the decoder held of the run is gone, and the
    // forward pipeline seeks again before it shows anything more.
    bool hold(bool bNewRun);
    void release();
    // Group cache: waits until the decode thread lets the decoder go, then lends it when bLend()
    // says so (called with the loan's lock held). giveBack() ends a loan.
    template <typename F> bool borrow(F bLend)
    {
        std::unique_lock<std::mutex> lk(m_mutex);
        ++m_nBorrowing;
        m_cv.wait(lk, [&] { return !m_bHeld && !m_bLent; });
        --m_nBorrowing;
        m_bLent = bLend();
        if (m_bLent)
            ++m_nLends;
        // Either way the decode thread, yielding in hold(), goes on: to its run when nothing was
        // lent, else to drop that run's packets, so that the next seek's flush finds it waiting
        // (ownerWaiting) and a prefetch on the loan gives it back then rather than at its end.
        m_cv.notify_all();
        return m_bLent;
    }
    void giveBack();
    // The decode thread waits to hold it: a borrowed prefetch gives it back.
    bool ownerWaiting() const { return m_nOwnerWaiting.load() > 0; }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bHeld = false;
    bool m_bLent = false;
    int m_nBorrowing = 0;
    unsigned m_nLends = 0;
    unsigned m_nLendsSeen = 0;
    std::atomic<int> m_nOwnerWaiting{0};
};

class Engine {
public:
    explicit Engine(int nPort);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    int port() const { return m_nPort; }
    DWORD lastError() const { return m_nLastError.load(); }
    void setError(DWORD nErr) { m_nLastError.store(nErr); }

    bool openFile(const char* sPath);
    bool closeFile();
    bool setStreamMode(DWORD nMode);
    bool openStream(const VIDR_STREAM_DESC* pDesc, DWORD nPoolSize);
    bool inputData(const BYTE* pData, DWORD nLen);
    bool closeStream();
    bool setKey(const char* pKey, int nKeyType, int nKeyBits);
    bool systemTime(VIDR_SYSTEM_TIME* pTime);
    bool setRenderPrivate(int nType, bool bOn);
    bool setSyncGroup(int nGroup);
    bool play(HWND hWnd);
    bool pause(bool bPause);
    bool stop();
    bool fast();
    bool slow();
    bool throwBFrames(DWORD nNum);
    bool skipErrorData(bool bSkip);
    bool stepForward();
    bool stepBack();
    bool reversePlay();
    bool seekFrame(int64_t nFrame);
    bool seekMs(int64_t nMs);
    // The first frame at or after nMs; waits for the frames to be counted.
    bool seekFromMs(int64_t nMs);
    // seekMs while the index is being built: by time stamp, when the source can. -1 when it cannot
    // (the caller waits for the index), else the result.
    int seekMsBeforeIndex(int64_t nMs);
    bool seekFraction(double dPos);
    bool refresh(int nRegion);

    DWORD fileTimeSec();
    bool encryptInfo(VIDR_ENCRYPT_INFO* pInfo);
    DWORD playedTimeMs();
    DWORD totalFrames();
    DWORD currentFrame();
    bool pictureSize(int* pWidth, int* pHeight);
    bool capturePicture(bool bJpeg, PBYTE pBuf, DWORD nBufSize, DWORD* pSize);

    bool setDisplayRegion(int nRegion, const RECT* pRect, HWND hWnd, bool bEnable);
    bool setRotate(int nRegion, int nAngle);
    bool setColor(int nRegion, int nBrightness, int nContrast, int nSaturation, int nHue);

    bool setSound(bool bOn, bool bExclusive);
    bool setVolume(WORD nVolume);
    bool setWaveGain(int nPercent);

    CallbackHub& callbacks() { return *m_pHub; }
    std::shared_ptr<CallbackHub> callbackHub() const { return m_pHub; }
    // The frame tap (null removes it); a new tap gets the shown picture at once, on the calling thread.
    void setFrameTap(std::shared_ptr<FrameTap> pTap);
    std::shared_ptr<FrameTap> frameTap();
    // True on the port's own threads (inside its callbacks).
    bool onOwnThread() const;
    // Registration of the file-index callback may start the index of an open file.
    void onFileRefRegistered();

    // Stops everything, closes the media and joins every thread (FreePort).
    void shutdown();

    // Introspection for tests.
    int speedLevel();
    bool isReverse();
    bool waitIndex(int nTimeoutMs);
    // Keeps an index thread from scanning until released: what the port does before its frames are
    // counted, made to last.
    void holdIndex(bool bHold);

private:
    enum class State { Closed, Opened, Playing, Paused, Stopped };

    struct VPacket {
        PacketPtr pkt;
        int nSerial = 0;
        bool bEof = false;
        bool bFlush = false;    // decoder reset for a new serial
        bool bHole = false;     // a frame that cannot be decrypted: its place in time, no data
        bool bDrain = false;    // a live sender went quiet: the pictures the decoder holds back come out
        int nTarget = -1;       // frames before it are dropped
        int64_t nTargetMs = -1; // a seek by time before the index: pictures before this time are dropped
        int nOrdinalBase = 0;   // decode-order number of the first frame after the flush
        int nAttempt = 0;
        bool bFirstShown = false; // with bFlush: the presenter has the first picture already, the decoder drops its own
    };
    struct VFrame {
        FramePtr frame; // null for a frame held back for lack of its key
        int nSerial = 0;
        int nNum = 0;
        int64_t nMs = 0;
        bool bEof = false;
        bool bDecodeDue = false; // not made by the decode thread: the decode callback is still due
        bool bIndexed = false;   // numbered by the file index's decode order, not counted or guessed
    };
    // What a stepping or seeking call asks of the presenter thread; one at a time, numbered.
    enum class Request {
        None,
        StepForward,    // show the next decoded picture, even while paused
        ShowCached,     // show m_nReqFrame from the group cache
        ShowSeekTarget, // show the first picture of serial m_nSeekShowSerial
    };
    struct SeekReq {
        bool bPending = false;
        int nSerial = 0;
        int nTarget = 0;        // frame; 0 with bToStart seeks to the file start
        int64_t nTargetMs = -1; // >= 0: by time stamp, for want of the index (nTarget unused)
        bool bToStart = false;
        int nAttempt = 0;
        bool bFirstShown = false; // with bToStart: the first picture is on its way to the presenter already
    };
    struct Media {
        int nStream = -1;
        double dTimeBase = 0;
        int64_t nStartPts = 0;
        double dFrameMs = 40;
        int nFps = 25;
        int64_t nDurationMs = 0;
        int nEstimatedFrames = 0;
        int nWidth = 0;
        int nHeight = 0;
        bool bTimeSeek = false; // the source finds pictures by time stamp (Source::seeksByTime)
        int nAudioStream = -1;  // -1: no sound, or none we can decode
        double dAudioTimeBase = 0;
    };

    // lockOp, and the port must be playing or paused; both failures set the order error. Only control
    // calls change the state, and they all hold the op lock, so the answer stays true while it is held.
    bool lockTransport(std::unique_lock<std::mutex>& op);
    // lockTransport for calls that need the frame index too (step back, reverse play).
    bool lockIndexedTransport(std::unique_lock<std::mutex>& op);
    // lockOp for calls that start or join the port's threads, which none of those threads may make;
    // both refusals set the order error.
    bool lockJoiningOp(std::unique_lock<std::mutex>& op);
    bool lockOp(std::unique_lock<std::mutex>& lk);
    State stateNow() const; // takes m_mutex
    // fast()/slow(): one speed step up or down.
    bool changeSpeed(int nStep);
    // Runs the draw callback of a region through the callback gate, for a display sink.
    DrawInvoker drawInvoker() const;
    // Opens the decoder of a source; for files, checks that it gives a picture and hands that picture
    // (the file's first) to *pFirst when given.
    bool probeSource(Source& src, mediakit::AvCodecContextPtr& pDec, Media& m, FramePtr* pFirst = nullptr);
    // Queues the picture the open's check decoded as the first of the play from the start just posted,
    // so it is shown without waiting for the play threads' decoder; caller holds m_mutex.
    void queueProbedPictureLocked();
    // Demux thread: the encryption callbacks when the source learnt something new.
    void checkEncryption();
    void fireEncrypt(int nState, bool bChange);
    // Presenter thread: the watermark of the key picture of the picture about to be shown at nMs, once
    // per key.
    void fireWatermarkOf(int64_t nMs);
    // The picture handed to the display sinks, with the recording's overlays drawn in when enabled.
    FramePtr withOverlays(const AVFrame* pFrame, int64_t nMs);
    int64_t absOfMs(int64_t nMs) const; // caller holds m_mutex
    void closeLocked();
    void stopThreadsLocked();
    bool startThreadsLocked(bool bSeekToStart);
    void startIndexLocked();
    void stopIndex();
    std::shared_ptr<const FileIndex> index() const;
    std::shared_ptr<const FileIndex> ensureIndex();
    // The index for a query whose answer must be exact (frame count, length): waits for an index in
    // progress, else what there is.
    std::shared_ptr<const FileIndex> exactIndex();
    // The count may start reading the file (a picture is shown, or someone waits for the count).
    void letIndexRun();
    // The index thread's reader once the index is built, for the group cache; null when there is none.
    std::unique_ptr<Source> takeSpareSource();
    // What was estimated until the index arrived, made exact by it (index thread).
    void refineWithIndex(const FileIndex& idx);
    // An absolute time reckoned from the file's length needs the exact length: waits for the count.
    void waitExactAbsTime();

    // Thread bodies
    void demuxLoop();
    void decodeLoop();
    void presenterLoop();
    void audioLoop();
    void indexLoop(std::string sPath, std::shared_ptr<const ProbedFile> pProbed);

    bool doSeek(const SeekReq& req, int& nOrdinalBase);
    void issueSeekLocked(int nTarget, bool bToStart, int nAttempt, bool bNewSerial);
    int64_t frameMs(int nNum, int64_t nPts, const FileIndex* pIdx) const;
    bool isEndFrame(int nNum, bool bReverse, const FileIndex* pIdx) const;

    void present(const AVFrame* pFrame, int nNum, int64_t nMs, bool bReverse);
    // Moves the position to a frame without a picture (its key is missing or wrong): play keeps
    // its time and reaches the file end at the real end, and a key given later resumes from here.
    void presentHole(int nNum, int64_t nMs);
    // The position part of showing a frame; true when the file-end callback is due.
    bool notePositionLocked(int nNum, int64_t nMs, bool bEnd, bool bReverse);
    // The decode callback for a picture about to be shown; pPacker belongs to the calling thread.
    void fireDecode(const AVFrame* pFrame, int nNum, int64_t nMs, Yv12Packer& packer);
    void fireFileEnd();
    void onEof(int nSerial);
    bool showCached(int nFrame);
    // The port's decoder lent to the group cache, or null when forward play may still need it (its
    // pipeline is not stale) or there is none. Every non-null one is given back by giveBackDecoder().
    AVCodecContext* borrowDecoder();
    void giveBackDecoder() { m_decLoan.giveBack(); }
    // Presenter thread steps, entered holding m_mutex through lk; each may release it.
    struct HeldFrame {
        VFrame f; // the picture waiting for its time
        bool bHeld = false;
        void drop()
        {
            bHeld = false;
            f = VFrame();
        }
    };
    void presentRequestedStep(std::unique_lock<std::mutex>& lk); // show the cached frame asked for
    void presentReverseStep(std::unique_lock<std::mutex>& lk);   // the previous picture when due
    void presentForwardStep(std::unique_lock<std::mutex>& lk, HeldFrame& held);
    void presentHeldWhenDue(std::unique_lock<std::mutex>& lk, HeldFrame& held);
    bool requestAndWait(Request kind, int nFrame);
    // Serialises the stepping and seeking calls made from outside the port's threads (empty on them).
    std::unique_lock<std::mutex> lockRequests();
    // Waits until request nSeq is served or the port stops; false with the last error set when the
    // request failed.
    bool waitDone(uint64_t nSeq);
    // The presenter served request nSeq.
    void completeRequest(uint64_t nSeq, bool bOk);

    int64_t nowUs() const;
    // Marks the calling thread as one of this port's own (first thing in every thread body).
    void markOwnThread() const;
    // Tells the mixer where the pictures are; caller holds m_mutex.
    void publishClockLocked();

    // Each field says who may touch it. "Threads stopped" means written only by a control call
    // holding m_opMutex while no port thread runs (before startThreadsLocked, after
    // stopThreadsLocked), so the port's threads read it without a lock. See docs/architecture.md
    // for the lock order.
    const int m_nPort;
    std::atomic<DWORD> m_nLastError{0};
    std::shared_ptr<CallbackHub> m_pHub; // set once; its fields under its own mutex

    std::mutex m_opMutex; // serialises control calls; own threads only try it (lockOp)
    // Held by a stepping or seeking call from outside from its start until its request is served;
    // taken before m_opMutex, never by the port's own threads.
    std::mutex m_reqMutex;

    mutable std::mutex m_mutex;    // the play state; see each field
    std::condition_variable m_cv;  // with m_mutex: state, request or seek changed
    State m_state = State::Closed; // m_mutex; changed only by control calls (m_opMutex too)
    std::string m_sPath;           // m_mutex, written with threads stopped; index and cache read it
    Media m_media;                 // m_mutex, written with threads stopped
    bool m_bEverStarted = false;   // m_mutex; the demux context has been read from since the open
    bool m_bCountedOpen = false;   // m_opMutex; counted by notePortOpen
    int m_nDecThreads = 1;         // like m_pDec; the threads m_pDec was opened with
    bool m_bPaused = false;        // m_mutex
    bool m_bReverse = false;       // m_mutex
    bool m_bFwdStale = false;      // m_mutex; the forward pipeline is not positioned after the shown frame
    bool m_bEof = false;           // m_mutex; the end marker of the current serial has been consumed
    bool m_bEndFired = false;      // m_mutex; the file-end callback fired for this arrival
    PlayClock m_clock;             // m_mutex
    SeekReq m_seek;                // m_mutex; posted by control calls and the decoder, taken by demux
    FramePtr m_pCurFrame;          // m_mutex; shown picture, written by the presenter
    int m_nCurNum = 0;             // m_mutex
    int m_nCurPicNum = -1;         // m_mutex; the number of the picture in m_pCurFrame (a hole moves m_nCurNum on)
    int64_t m_nCurMs = 0;          // m_mutex
    bool m_bHasCur = false;        // m_mutex
    int m_nPicWidth = 0;           // m_mutex
    int m_nPicHeight = 0;          // m_mutex
    // Presenter requests, all m_mutex: one at a time, numbered.
    uint64_t m_nReqSeq = 0;
    uint64_t m_nDoneSeq = 0;
    bool m_bLastReqOk = false;
    Request m_request = Request::None;
    int m_nReqFrame = 0;
    uint64_t m_nPendingReqSeq = 0;
    int m_nSeekShowSerial = -1;            // serial whose first frame completes the pending request
    int m_nEstimatedSerial = -1;           // serial of a seek by time: its frame numbers are estimates
    std::atomic<bool> m_bSkipError{false}; // read by the decode thread

    std::atomic<bool> m_bAbort{false};   // stop flag of the play threads and their libav calls
    std::atomic<bool> m_bClosing{false}; // stop flag of the probe
    std::atomic<bool> m_bFreed{false};   // Vidr_FreePort ran: no control call proceeds any more
    std::atomic<int> m_nSerial{0};       // bumped under m_mutex (issueSeekLocked); read anywhere
    std::atomic<int> m_nThrowB{0};
    InterruptFlags m_flags{&m_bAbort, &m_bClosing}; // opaque of the demux context's interrupt callback

    std::unique_ptr<Source> m_pSrc; // demux thread while threads run, else m_opMutex (+ m_mutex to replace)
    // What the open of the file learnt, for the other readers of the file (index, group cache): written
    // with threads stopped.
    std::shared_ptr<const ProbedFile> m_pProbed;
    // The first picture of the file, decoded by the open's check: the first play shows it at once.
    // m_mutex, written with threads stopped; taken by the first start from the file's beginning.
    FramePtr m_pProbePicture;
    // The decoder with the port's share of the cores, prepared by Play and opened by the decode thread,
    // which then decodes with it: its threads start while the first picture is shown. Like m_pDec.
    mediakit::AvCodecContextPtr m_pNextDec;
    std::shared_ptr<KeyBox> m_pKeys = std::make_shared<KeyBox>(); // set once; KeyBox locks itself
    // Stream mode: m_opMutex.
    bool m_bStreamMode = false;
    bool m_bPlayPending = false; // Vidr_Play came before the stream's header
    HWND m_hPendingWnd = nullptr;
    std::shared_ptr<StreamBuffer> m_pStreamBuf;
    int m_nStreamSysFmt = -1;              // m_mutex: the header's system format until the data is checked
    std::vector<uint8_t> m_sniff;          // m_mutex: the first data, until it tells its format
    std::atomic<DWORD> m_nStreamBadErr{0}; // why the data cannot be what the header said (0: it can)  // m_opMutex and
                                           // m_mutex to change; m_mutex to read (Vidr_InputData)
    // Absolute time: m_mutex.
    bool m_bLive = false;
    bool m_bHasAbs = false;
    int64_t m_nAbsStartMs = 0;    // absolute time of media time 0
    bool m_bAbsFromMtime = false; // m_nAbsStartMs is the modification time less the length
    int64_t m_nMtimeMs = 0;
    int64_t m_nCurRecvMs = 0; // live: wall time when the shown picture arrived
    // Encryption as reported to the callbacks (demux and decode threads).
    std::atomic<int> m_nEncSeen{ENC_PLAIN};
    std::atomic<bool> m_bEncOkPending{false};
    std::atomic<int> m_nRenderPrivate{7};
    // Synchronous group 0.
    std::atomic<bool> m_bInGroup{false};
    sync::MemberState m_sync;                // atomics; written under m_mutex, read by the group
    mediakit::AvCodecContextPtr m_pDec;      // m_decLoan's holder while threads run, else m_opMutex + m_mutex
    DecoderLoan m_decLoan;                   // of m_pDec; locks itself
    mediakit::AvCodecContextPtr m_pAudioDec; // audio thread while threads run, else m_opMutex
    BoundedQueue<VPacket> m_pktQueue{96};    // demux -> decode; locks itself
    BoundedQueue<VFrame> m_frameQueue{3};    // decode -> presenter; locks itself
    BoundedQueue<VPacket> m_audioQueue{512}; // demux -> audio, fed without waiting: sound never holds up the pictures
    // The play threads: started and joined by control calls under m_opMutex.
    std::thread m_demuxThread;
    std::thread m_decodeThread;
    std::thread m_presenterThread;
    std::thread m_prefetchThread;
    std::thread m_audioThread;

    // File index, built by its own thread; survives Stop, dropped by Close.
    mutable std::mutex m_idxMutex;
    std::condition_variable m_idxCv;           // with m_idxMutex: the index arrived or failed
    std::shared_ptr<const FileIndex> m_pIndex; // m_idxMutex; the index itself is immutable
    bool m_bIndexRunning = false;              // m_idxMutex
    bool m_bIndexFailed = false;               // m_idxMutex
    std::unique_ptr<Source> m_pSpareSrc;       // m_idxMutex; the index thread's reader, once done
    std::atomic<bool> m_bIdxAbort{false};
    bool m_bIndexHeld = false;                            // m_idxMutex; holdIndex
    std::atomic<bool> m_bIndexGo{false};                  // set under m_idxMutex: letIndexRun
    InterruptFlags m_idxFlags{&m_bIdxAbort, &m_bClosing}; // of the index thread's reader
    std::atomic<bool> m_bFileRefDue{false}; // any thread sets, the presenter takes: tell the file-index callback
    std::thread m_indexThread;              // started and joined under m_opMutex

    std::unique_ptr<GopCache> m_pGop; // m_opMutex to create or drop (threads stopped); locks itself

    std::mutex m_sinkMutex; // the display sinks and their settings below
    std::unique_ptr<DisplaySink> m_sinks[2];
    RECT m_srcRect[2] = {};
    bool m_bHasSrcRect[2] = {false, false};
    int m_nRotate[2] = {IMG_TURN_0, IMG_TURN_0};
    int m_nColor[4] = {64, 64, 64, 64};
    std::shared_ptr<FrameTap> m_pTap; // m_sinkMutex

    Yv12Packer m_displayPacker; // presenter thread
    // The watermark last handed out: its recording's side data and key picture time; presenter thread.
    std::shared_ptr<SideData> m_pWatermarkSide;
    int64_t m_nWatermarkKeyMs = 0;
    Yv12Packer m_decodePacker; // decode thread
    Yv12Packer m_cachePacker;  // presenter thread: pictures served from the group cache

    friend class GopCache;
};

} // namespace vidr
