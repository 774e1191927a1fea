// The one sound mixer of the process. Ports share the output; an exclusive port mutes the shared ones
// until Vidr_StopSound. Without a sound device every call still succeeds and the samples are dropped.
#pragma once

#include <cstdint>

namespace vidr {
namespace sound {

// Output format of the mixer: 48 kHz, stereo, signed 16-bit.
constexpr int kRate = 48000;
constexpr int kChannels = 2;

bool setPortSound(int nPort, bool bOn, bool bExclusive);
void stopExclusive();
void setPortVolume(int nPort, uint16_t nVolume);
void setPortGain(int nPort, int nPercent);
// True when samples of the port are to be heard.
bool isPortAudible(int nPort);
// Mixed in with the port's volume and gain; dropped when the port is not audible.
void pushSamples(int nPort, const int16_t* pInterleaved, int nFrames);
// Samples of the port waiting for the device (tests and A/V pacing).
int queuedFrames(int nPort);
// Drops what the port has queued (seek, stop).
void flushPort(int nPort);

}  // namespace sound
}  // namespace vidr
