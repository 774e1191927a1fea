// Entry points that feed arbitrary bytes to the parsers of mediakit. Each runs as a libFuzzer
// target (clang builds) and under the replay test on generated and mutated seeds (every build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzOwnContainer(const uint8_t* data, size_t size);
void FuzzDescriptors(const uint8_t* data, size_t size);
void FuzzSdp(const uint8_t* data, size_t size);
// Input: packets, each behind a 16-bit big-endian length.
void FuzzRtp(const uint8_t* data, size_t size);

// Small valid inputs for each target, made with our own writers.
std::vector<std::vector<uint8_t>> OwnContainerSeeds();
std::vector<std::vector<uint8_t>> DescriptorSeeds();
std::vector<std::vector<uint8_t>> SdpSeeds();
std::vector<std::vector<uint8_t>> RtpSeeds();
