// Mixer state: which ports are heard, at what volume. Shared by every port of the process.
#include "VidrSound.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>

namespace vidr {
namespace sound {

namespace {

struct PortSound {
    bool bShared = false;
    uint16_t nVolume = 0xFFFF;
    int nGainPercent = 0;
    std::deque<int16_t> samples;  // interleaved, bounded
};

std::mutex g_mutex;  // guards everything below
std::map<int, PortSound> g_ports;
int g_nExclusivePort = -1;
constexpr size_t kMaxQueued = static_cast<size_t>(kRate) * kChannels;  // one second

bool audibleLocked(int nPort)
{
    if (g_nExclusivePort >= 0)
        return nPort == g_nExclusivePort;
    auto it = g_ports.find(nPort);
    return it != g_ports.end() && it->second.bShared;
}

}  // namespace

bool setPortSound(int nPort, bool bOn, bool bExclusive)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    if (bExclusive) {
        if (bOn)
            g_nExclusivePort = nPort;
        else if (g_nExclusivePort == nPort)
            g_nExclusivePort = -1;
        return true;
    }
    if (!bOn && g_nExclusivePort == nPort)
        g_nExclusivePort = -1;
    PortSound& p = g_ports[nPort];
    p.bShared = bOn;
    if (!bOn)
        p.samples.clear();
    return true;
}

void stopExclusive()
{
    std::lock_guard<std::mutex> lk(g_mutex);
    g_nExclusivePort = -1;
}

void setPortVolume(int nPort, uint16_t nVolume)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    g_ports[nPort].nVolume = nVolume;
}

void setPortGain(int nPort, int nPercent)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    g_ports[nPort].nGainPercent = std::clamp(nPercent, 0, 100);
}

bool isPortAudible(int nPort)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    return audibleLocked(nPort);
}

void pushSamples(int nPort, const int16_t* pInterleaved, int nFrames)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!audibleLocked(nPort) || !pInterleaved || nFrames <= 0)
        return;
    PortSound& p = g_ports[nPort];
    const double dGain = (p.nVolume / 65535.0) * (1.0 + p.nGainPercent / 100.0);
    for (int i = 0; i < nFrames * kChannels; ++i) {
        const long v = std::lround(pInterleaved[i] * dGain);
        p.samples.push_back(static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)));
    }
    while (p.samples.size() > kMaxQueued)
        p.samples.pop_front();
}

int queuedFrames(int nPort)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_ports.find(nPort);
    return it == g_ports.end() ? 0 : static_cast<int>(it->second.samples.size() / kChannels);
}

void flushPort(int nPort)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_ports.find(nPort);
    if (it != g_ports.end())
        it->second.samples.clear();
}

}  // namespace sound
}  // namespace vidr
