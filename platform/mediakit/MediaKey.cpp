/*
 * Derives 16-byte media keys from text and runs AES-128 through OpenSSL's EVP interface.
 * AesEcbBlock encrypts a single block with a fresh context. KeyCheckValue and KeyIdForKey both
 * pass fixed blocks through it, and AesCtrCrypt streams buffers of any length in CTR mode. Key
 * text is copied byte by byte and stops at a NUL, at the length limit or at 16 bytes.
 */
#include "MediaKey.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace mediakit {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

bool AesEcbBlock(const MediaKey& key, const uint8_t in[16], uint8_t out[16])
{
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1)
        return false;
    // With padding off, 16 bytes in give exactly 16 bytes out, and no final block is needed.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int n = 0;
    return EVP_EncryptUpdate(ctx.get(), out, &n, in, 16) == 1 && n == 16;
}

} // namespace

MediaKey KeyFromText(const char* text, size_t maxBytes)
{
    MediaKey key{};
    if (!text)
        return key;
    // Copying stops at the first NUL, so "abc" gives the bytes a, b, c followed by 13 zero bytes.
    for (size_t i = 0; i < maxBytes && i < key.size() && text[i] != '\0'; ++i)
        key[i] = uint8_t(text[i]);
    return key;
}

MediaKey KeyFromText(const std::string& text)
{
    return KeyFromText(text.c_str(), text.size() < 16 ? text.size() : 16);
}

bool IsEmptyKey(const MediaKey& key)
{
    for (uint8_t b : key)
        if (b)
            return false;
    return true;
}

uint32_t KeyCheckValue(const MediaKey& key)
{
    const uint8_t zero[16] = {};
    uint8_t out[16];
    if (!AesEcbBlock(key, zero, out))
        return 0;
    // The first four ciphertext bytes are taken big-endian; a failed cipher returns 0.
    return (uint32_t(out[0]) << 24) | (uint32_t(out[1]) << 16) | (uint32_t(out[2]) << 8) | out[3];
}

KeyId KeyIdForKey(const MediaKey& key)
{
    static const uint8_t label[16] = {'O', 's', 't', 'r', 'a', 'n', 'a', '-', 'k', 'e', 'y', '-', 'i', 'd', 0, 0};
    KeyId id{};
    AesEcbBlock(key, label, id.data());
    return id;
}

bool AesCtrCrypt(const MediaKey& key, const uint8_t iv[16], const uint8_t* in, uint8_t* out, size_t len)
{
    if (len == 0)
        return true;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr, key.data(), iv) != 1)
        return false;
    // EVP takes int lengths; feed large buffers in slices.
    size_t done = 0;
    while (done < len) {
        // Each slice is capped at 2^30 bytes so the int length cannot overflow; the context keeps
        // the CTR counter between updates, so slicing does not change the output.
        int chunk = int(len - done > (1u << 30) ? (1u << 30) : len - done);
        int n = 0;
        if (EVP_EncryptUpdate(ctx.get(), out + done, &n, in + done, chunk) != 1 || n != chunk)
            return false;
        done += size_t(chunk);
    }
    return true;
}

bool RandomBytes(uint8_t* out, size_t len)
{
    return RAND_bytes(out, int(len)) == 1;
}

std::string ToHex(const uint8_t* data, size_t len)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(len * 2);
    for (size_t i = 0; i < len; ++i) {
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 15]);
    }
    return s;
}

} // namespace mediakit
