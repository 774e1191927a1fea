// Decryption keys of encrypted recordings: the 16-byte key made from the user's key text,
// AES-128 CTR, and the check values that tell a wrong key from a missing one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace mediakit {

using MediaKey = std::array<uint8_t, 16>;
using KeyId = std::array<uint8_t, 16>;

// The key is the key text's first 16 bytes padded with zero bytes. The text may fill all
// 16 bytes without a terminator, so it is never read past maxBytes (at most 16).
MediaKey KeyFromText(const char* text, size_t maxBytes = 16);
MediaKey KeyFromText(const std::string& text);

// An all-zero key stands for "no key given".
bool IsEmptyKey(const MediaKey& key);

// 32-bit key check value stored in the own container's file header: the first four bytes
// of AES-128-ECB(key, 16 zero bytes), big-endian. Never 0 for a real key is not guaranteed,
// so files mark "encrypted" with a flag, not with a zero check value.
uint32_t KeyCheckValue(const MediaKey& key);

// The key id written into MP4 common encryption ("tenc"/"senc"): AES-128-ECB(key,
// "Ostrana-key-id\0\0"). A reader compares the file's key id with the one of the key it holds.
KeyId KeyIdForKey(const MediaKey& key);

// AES-128 CTR over len bytes (encrypting and decrypting are the same). iv is the initial
// 128-bit counter block. in and out may be the same buffer. False only when OpenSSL fails.
bool AesCtrCrypt(const MediaKey& key, const uint8_t iv[16], const uint8_t* in, uint8_t* out, size_t len);

// Cryptographically random bytes (OpenSSL RAND_bytes); false when the generator fails.
bool RandomBytes(uint8_t* out, size_t len);

std::string ToHex(const uint8_t* data, size_t len);

} // namespace mediakit
