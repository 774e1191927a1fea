// Sound of the process: one mixer shared by every port, fed by the ports' audio threads and read by the
// sound device (VidrSoundOut.cpp). Plain C++ over FFmpeg, so the mixing is tested on buffers without a
// device. Ports share the output; an exclusive port mutes the shared ones until the exclusive sound ends.
// Without a sound device every call still succeeds and the samples are dropped as their time passes.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

struct AVFrame;
struct SwrContext;

namespace vidr {
namespace sound {

// Output format of the mixer: 48 kHz, stereo, signed 16-bit, interleaved.
constexpr int kRate = 48000;
constexpr int kChannels = 2;

// Where a port's pictures are: media position nMediaUs was due at wall time nWallUs (microseconds on the
// steady clock) and moves dSpeed media seconds per second from there (0 paused, negative in reverse).
// Sound is heard only at speed 1. Not valid while the port has no clock (stopped, seeking).
struct PortClock {
    bool bValid = false;
    int64_t nWallUs = 0;
    int64_t nMediaUs = 0;
    double dSpeed = 0;

    bool running() const { return bValid && dSpeed == 1.0; }
    int64_t mediaUsAt(int64_t nWall) const;
};

class Mixer {
public:
    // Audio further ahead of the pictures than this is dropped (the demuxer reads ahead of the pictures).
    static constexpr int64_t kMaxAheadUs = 8'000'000;
    // A port whose read position is off the pictures by more than this jumps to them.
    static constexpr int64_t kResyncUs = 60'000;

    bool setShared(int nPort, bool bOn);
    void setExclusive(int nPort, bool bOn);
    void stopExclusive();
    void setVolume(int nPort, uint16_t nVolume);
    void setGain(int nPort, int nPercent); // wave amplifier, 0..100 % on top of the volume
    bool isAudible(int nPort) const;
    bool anyAudible() const;

    void setClock(int nPort, const PortClock& clock);
    // Samples in the mixer format starting at media position nMediaUs. Dropped when the port is not
    // audible, when they lie behind its pictures at nNowUs, or too far ahead of them.
    void push(int nPort, int64_t nMediaUs, const int16_t* pInterleaved, int nFrames, int64_t nNowUs);
    void flush(int nPort);
    void removePort(int nPort);
    int queuedFrames(int nPort) const;

    // Mixes nFrames output frames to be heard from wall time nWallUs on. Silence where no port plays.
    void mix(int16_t* pOut, int nFrames, int64_t nWallUs);

private:
    struct Chunk {
        int64_t nStartUs = 0;
        std::vector<int16_t> samples; // interleaved
        int64_t endUs() const;
    };
    struct Port {
        bool bShared = false;
        uint16_t nVolume = 0xFFFF;
        int nGainPercent = 0;
        PortClock clock;
        std::deque<Chunk> chunks;
        bool bHasCursor = false;
        int64_t nCursorUs = 0; // media position of the next sample to mix
    };

    bool audibleLocked(int nPort) const;
    void pruneLocked(Port& p, int64_t nBeforeUs);

    mutable std::mutex m_mutex; // guards everything below
    std::map<int, Port> m_ports;
    int m_nExclusivePort = -1;
};

// The mixer of the process.
Mixer& mixer();

// Starts the sound device when some port is audible and stops it when none is; a no-op without a
// device or without a Qt application. Never blocks on the device.
void updateOutput();

// Converts decoded audio of any layout, rate and sample format to the mixer format. One per stream.
class AudioConverter {
public:
    AudioConverter() = default;
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    // Appends the converted samples to out; false when the frame cannot be converted.
    bool convert(const AVFrame* pFrame, std::vector<int16_t>& out);
    // Forgets buffered samples (after a seek).
    void reset();

private:
    SwrContext* m_pSwr = nullptr;
    int m_nInRate = 0;
    int m_nInFormat = -1;
    uint64_t m_nInLayoutKey = 0;
};

} // namespace sound
} // namespace vidr
