// The one stream-copy job behind both calls: a clip is a job of one segment, a merge a job of
// several whole files. Plain C++ over libavformat and mediakit; no Qt.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clipwright {

// What a run shares with the threads that watch it.
struct RunState {
    std::atomic<bool> bStop{false}; // set by any thread, polled by the run
    std::atomic<int> nPercent{0};   // written by the run, read by any thread
    // Called on the running thread with each new percent; lets a caller act at a known point. Set
    // before the run starts and not changed while it runs.
    std::function<void(int)> onProgress;
};

struct InputLook;

struct Segment {
    std::string path;
    // What listing the file learnt, with the context it opened: the job copies from it rather than
    // opening the file again while the file is unchanged. May be null.
    std::shared_ptr<InputLook> pLook;
    int64_t nBeginMs = 0;  // from the start of the recording
    int64_t nEndMs = -1;   // exclusive; -1: to the end
    int64_t nWeightMs = 0; // progress weight; 0: the recording's own length
};

// How a recording is stored, as far as joining and writing it back goes.
enum class Storage { Libav, Own };

struct StreamShape {
    int nType = 0; // AVMediaType
    int nCodecId = 0;
    int nWidth = 0, nHeight = 0;
    int nSampleRate = 0, nChannels = 0;
    // H.264 and H.265: the parameter sets the stream's parameters carry (ParameterSets, as SetsKey
    // gives them), how its packets frame their NAL units (0: start codes), and the picture format of
    // its first sequence parameter set (0 and -1: unknown).
    std::string paramSets{};
    size_t nNalLengthSize = 0;
    int nBitDepth = 0, nChromaFormat = -1;
};

// What decides whether two recordings can be joined: storage, container and streams.
struct Shape {
    Storage storage = Storage::Libav;
    std::string container; // libav demuxer name ("mov" for QuickTime files, which it reads as MP4), or "own"
    bool bMediaHeader = false;
    std::vector<StreamShape> streams;
    int64_t nDurationMs = 0;
};

// What keeps a recording of shape next from being joined after one of shape first, as a few words
// ("another codec"); null when they can be joined. Streams whose parameter sets differ are joined, each
// input's sets carried with its first picture, except where the container keeps them in the one
// description of the stream it has (MP4, QuickTime, Matroska): that describes one picture format
// (bit depth, chroma format) and one framing of the NAL units.
const char* JoinMismatch(const Shape& first, const Shape& next);

// The one log line of a refusal to join next after first.
void LogJoinMismatch(const char* pszWhere, const std::string& first, const std::string& next, const char* pszWhat);

// Program and transport streams: their time stamps come with the packets pictures start in, and their
// stream map may carry the system's descriptors.
inline bool IsPacketStream(const std::string& container)
{
    return container == "mpeg" || container == "mpegts";
}

// False when the file is no recording this library can copy; *pbEncrypted tells whether its
// samples are encrypted (a copy would not keep what decrypts them). With ppLook, the look itself
// is handed out, its opened context kept when bKeepOpen (see InputLook).
bool ProbeShape(const std::string& path, Shape* out, bool* pbEncrypted, std::shared_ptr<InputLook>* ppLook = nullptr,
                bool bKeepOpen = false);

// Writes the segments, in order, into dst. Returns a CLIPWRIGHT_* code.
int RunJob(const std::vector<Segment>& segments, const std::string& dst, RunState& state);

} // namespace clipwright
