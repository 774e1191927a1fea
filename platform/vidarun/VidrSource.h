// Where the engine's packets come from: a local file read by libavformat (with the fixes our own
// program streams and encrypted MP4 need), an own-container file read by mediakit, or a live
// stream fed through Vidr_InputData. Every source shows the engine at most one video stream
// (packet stream_index 0) and one audio stream (stream_index 1).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MediaKey.h"
#include "OwnContainer.h"

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace vidr {

struct FileIndex;
struct InterruptFlags;
// What the open of a file learnt that another reader of the same file can take instead of probing it
// again (VidrSource.cpp). Immutable once made.
struct ProbedFile;

// The port's decryption key. Shared by every source of the port (play, index, group cache), which
// pick up a new key on their own threads by comparing the generation.
class KeyBox {
public:
    void set(const mediakit::MediaKey& key);
    void clear() { set(mediakit::MediaKey{}); }
    mediakit::MediaKey get(uint64_t* pGen = nullptr) const;
    uint64_t generation() const { return m_nGen.load(); }

private:
    mutable std::mutex m_mutex;
    mediakit::MediaKey m_key{};
    std::atomic<uint64_t> m_nGen{0};
};

// What a source knows about the encryption of its data (VIDR_KEY_ values of Vidarun.h).
enum EncState { ENC_PLAIN = 0, ENC_KEY_OK = 1, ENC_NO_KEY = 2, ENC_WRONG_KEY = 3 };

// Overlays and records carried beside the pictures (own container private-data blocks), keyed by
// the presentation time stamp (ms) of the frame they belong to. Every reader of a recording may add
// to it (the play threads read forwards, the group cache backwards); each kind keeps the entries
// nearest to the last one added.
struct Overlay {
    std::vector<mediakit::OwnMark> ivs;
    std::vector<mediakit::OwnMark> md;
    bool bHasPos = false;
    mediakit::OwnPosText pos;
    bool empty() const { return ivs.empty() && md.empty() && !bHasPos; }
};

class SideData {
public:
    void addOverlay(int64_t nPtsMs, int nType, const std::vector<uint8_t>& payload);
    // The overlay of the frame at or before nPtsMs (within one second).
    bool overlayAt(int64_t nPtsMs, Overlay* pOut) const;
    // A recording stamps each key picture with its own watermark record.
    void addWatermark(int64_t nPtsMs, const std::vector<uint8_t>& payload);
    // The record of the key picture at or before nPtsMs, and that picture's time in *pKeyMs.
    bool watermarkAt(int64_t nPtsMs, int64_t* pKeyMs, std::vector<uint8_t>* pOut) const;
    void clear();

private:
    // Bounds a map to 512 entries, dropping those farthest from nPtsMs: after a seek back the entry
    // just added is the first of the map, and is the one that must stay.
    template <typename Map> static void dropFarthest(Map& map, int64_t nPtsMs)
    {
        while (map.size() > 512) {
            if (nPtsMs - map.begin()->first >= std::prev(map.end())->first - nPtsMs)
                map.erase(map.begin());
            else
                map.erase(std::prev(map.end()));
        }
    }

    mutable std::mutex m_mutex;
    std::map<int64_t, Overlay> m_overlays;                // bounded: oldest dropped
    std::map<int64_t, std::vector<uint8_t>> m_watermarks; // bounded: oldest dropped
};

class Source {
public:
    virtual ~Source();

    AVStream* video() const { return m_pVideo; }
    AVStream* audio() const { return m_pAudio; }
    // Next packet: 0, AVERROR_EOF at the end, AVERROR(EAGAIN) when a live stream has no data yet,
    // another negative value for damaged data (read on). Packets that cannot be decrypted come
    // with AV_PKT_FLAG_DISCARD and empty data: they count as frames but are never decoded.
    virtual int read(AVPacket* pkt) = 0;
    virtual bool atEof() const = 0;
    // Positions the source at key frame nKeyIdx of the index (or the start when there is none);
    // returns the decode-order number of the first packet read next.
    virtual int seek(const FileIndex* pIdx, int nKeyIdx) = 0;
    // Whether seekToMs works: the container's time stamps find a picture by its time and number the
    // pictures the way the index will.
    virtual bool seeksByTime() const { return false; }
    // Positions the source at the key frame at or before media time nMs (from the stream's start)
    // without an index; false when it cannot.
    virtual bool seekToMs(int64_t nMs)
    {
        (void)nMs;
        return false;
    }
    virtual const char* formatName() const = 0;
    // Duration the container tells (0 when it does not).
    virtual int64_t durationMs() const { return 0; }
    // Live streams have no duration and cannot seek.
    virtual bool isLive() const { return false; }
    // A local file libavformat opened as it would open it for anyone (stream information read), or
    // null: what it learnt spares the open a second probe.
    virtual const AVFormatContext* plainContainer() const { return nullptr; }
    // What the source adds to the video and audio time stamps of the part of a joined recording
    // it reads now (0 for the first part); the index keeps it with each key frame for the seeks.
    virtual void timelineOffsets(int64_t* pVideo, int64_t* pAudio) const
    {
        *pVideo = 0;
        *pAudio = 0;
    }
    // Live own streams: absolute time (ms since 1970) of media time 0, once a group told it; else 0.
    virtual int64_t absBaseMs() const { return 0; }
    // What this source's open learnt, for reopenFileSource; null when a second reader must probe.
    virtual std::shared_ptr<const ProbedFile> probed() const { return nullptr; }
    // The stop flags of the source's blocking calls, for a reader handed over to another thread.
    virtual void setInterrupt(InterruptFlags* pFlags) { (void)pFlags; }

    EncState encState() const { return static_cast<EncState>(m_nEnc.load()); }
    std::shared_ptr<SideData> sideData() const { return m_pSide; }
    // From now on what this source reads beside the pictures goes into pSide (another reader's of the
    // same recording); before it reads, on the thread that reads.
    void shareSideData(std::shared_ptr<SideData> pSide)
    {
        if (pSide)
            m_pSide = std::move(pSide);
    }

protected:
    AVStream* m_pVideo = nullptr;
    AVStream* m_pAudio = nullptr;
    std::atomic<int> m_nEnc{ENC_PLAIN};
    std::shared_ptr<SideData> m_pSide = std::make_shared<SideData>();
};

// Opens a local recording of any kind we play. Null with *pErr (a VIDR_ERR_ code) on failure.
std::unique_ptr<Source> openFileSource(const std::string& sPath, InterruptFlags* pFlags, std::shared_ptr<KeyBox> pKeys,
                                       unsigned* pErr);

// Another reader of a file opened before: takes what that open learnt (pProbed, may be null) instead
// of a second probe where the container's header describes every stream; else as openFileSource.
std::unique_ptr<Source> reopenFileSource(const std::string& sPath, const std::shared_ptr<const ProbedFile>& pProbed,
                                         InterruptFlags* pFlags, std::shared_ptr<KeyBox> pKeys);

// Bounded buffer between Vidr_InputData (any thread, never blocking) and the stream source.
class StreamBuffer {
public:
    explicit StreamBuffer(size_t nCapacity) : m_nCapacity(nCapacity) {}
    // False (nothing taken) when the data would exceed the capacity or the buffer is closed.
    bool push(const uint8_t* p, size_t n);
    // Waits up to nWaitMs for a chunk; false when none (or closed).
    bool pop(std::vector<uint8_t>* pOut, int nWaitMs);
    void close();
    bool closed() const;
    size_t bytes() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::vector<uint8_t>> m_chunks;
    size_t m_nBytes = 0;
    const size_t m_nCapacity;
    bool m_bClosed = false;
};

// Whether the first bytes of a stream's data are of the system format (SYSFMT_) its media header
// names: 1 yes, 0 no, -1 too few bytes to tell.
int streamDataFits(uint16_t nSystemFormat, const uint8_t* p, size_t n);

// A live stream described by the 40-byte media header or by SDP text. Null with *pErr when the
// description is neither or names nothing we can decode.
std::unique_ptr<Source> openStreamSource(const uint8_t* pDesc, size_t nLen, std::shared_ptr<StreamBuffer> pBuf,
                                         InterruptFlags* pFlags, std::shared_ptr<KeyBox> pKeys, unsigned* pErr);

} // namespace vidr
