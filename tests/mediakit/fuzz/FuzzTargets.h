// Entry points that feed arbitrary bytes to the parsers of mediakit. Each runs as a libFuzzer
// target (clang builds) and under the replay test on generated and mutated seeds (every build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void FuzzOwnContainer(const uint8_t* data, size_t size);
void FuzzDescriptors(const uint8_t* data, size_t size);
void FuzzSdp(const uint8_t* data, size_t size);
// Input: packets, each behind a 16-bit big-endian length.
void FuzzRtp(const uint8_t* data, size_t size);
// Input: a byte naming the codec (its value modulo 5: H.264, H.265, MPEG-4 part 2, MPEG-1, MPEG-2),
// then the stream's parameters (extradata) and its packets in decode order, each behind a 16-bit
// big-endian length. The order of the pictures read from their headers, and the key check of the
// packets as Annex-B and as MP4 samples with NAL lengths of every size.
void FuzzPictureOrder(const uint8_t* data, size_t size);

// Small valid inputs for each target, made with our own writers.
std::vector<std::vector<uint8_t>> OwnContainerSeeds();
std::vector<std::vector<uint8_t>> DescriptorSeeds();
std::vector<std::vector<uint8_t>> SdpSeeds();
std::vector<std::vector<uint8_t>> RtpSeeds();
// Pictures of real encoders, as libavformat reads them from the files ffmpeg writes into workDir: H.264
// and H.265 in MP4 (NAL lengths of 4 bytes, and rewritten to 2) and as Annex-B, MPEG-2 and MPEG-1 in
// program streams and as elementary streams (open and closed groups), MPEG-4 part 2 in AVI (plain and
// with B pictures packed behind their anchors); every group with B pictures. A seed ffmpeg could not
// write is left out.
std::vector<std::vector<uint8_t>> PictureOrderSeeds(const std::string& workDir);
