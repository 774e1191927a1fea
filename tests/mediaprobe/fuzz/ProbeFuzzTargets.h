// Entry points that feed arbitrary bytes to the media probe. Each runs as a libFuzzer target
// (clang builds) and under the replay test on generated and mutated seeds (every build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Container recognition on a buffer, with the detailed record.
void FuzzProbeBuffer(const uint8_t* data, size_t size);
// The detailed file probe: the bytes become a file; the first byte picks the work-buffer size and a
// path with or without a recorder's marker.
void FuzzProbeFile(const uint8_t* data, size_t size);
// Session descriptions with their parameter sets, the stream description and the media header made
// from them. A first byte of 0xFF makes the rest an SPS inside a description.
void FuzzSdpParamSets(const uint8_t* data, size_t size);

// Small valid inputs for each target.
std::vector<std::vector<uint8_t>> ProbeBufferSeeds();
std::vector<std::vector<uint8_t>> ProbeFileSeeds();
std::vector<std::vector<uint8_t>> SdpParamSetSeeds();
