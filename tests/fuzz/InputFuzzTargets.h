// Entry points that feed arbitrary bytes to the parsers of outside input that sit above mediakit:
// addresses as the stream client and the player read them (scheme, credentials, port), the
// recording-time reader, the clip library's look at an input, and the player's settings file with
// its sealed keys. Each runs as a libFuzzer target (clang builds) and under the replay test on
// generated and mutated seeds (every build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Input: a stream as the publisher feeds the container transform: its 40-byte header, then the
// data in chunks of 4096 bytes, or, when the header names RTP, packets each behind a 16-bit
// big-endian length.
void FuzzRemuxaInput(const uint8_t* data, size_t size);
// Input: the bytes a client sends the HLS server, over a connection to a server on 127.0.0.1 that
// serves one publication with a few segments.
void FuzzHlsRequest(const uint8_t* data, size_t size);
// Input: an address as text.
void FuzzStreamAddress(const uint8_t* data, size_t size);
// Input: a whole file.
void FuzzRecordingTime(const uint8_t* data, size_t size);
void FuzzClipInput(const uint8_t* data, size_t size);
// Input: the text of "PlayerConfig.xml".
void FuzzPlayerConfig(const uint8_t* data, size_t size);

// Small valid inputs for each target. The file and stream targets' seeds are recordings that
// mkrecording (at mkrecordingPath) writes into workDir.
std::vector<std::vector<uint8_t>> RemuxaSeeds(const std::string& mkrecordingPath, const std::string& workDir);
std::vector<std::vector<uint8_t>> HlsRequestSeeds();
std::vector<std::vector<uint8_t>> StreamAddressSeeds();
std::vector<std::vector<uint8_t>> RecordingSeeds(const std::string& mkrecordingPath, const std::string& workDir);
std::vector<std::vector<uint8_t>> PlayerConfigSeeds();
