// The screen clock of publish_bench: the monotonic clock in milliseconds, drawn on the screen as 32
// black or white cells (24 bits of time, 8 of check) and read back from a decoded picture. 24 bits
// of milliseconds wrap after 4.6 hours, so any latency below that is read whole.
#pragma once

#include <time.h>

#include <cstdint>

constexpr int kClockCell = 40; // screen pixels; large enough to survive scaling and compression
constexpr int kClockLeft = 40, kClockTop = 40;
constexpr int kClockColumns = 8, kClockRows = 4;
constexpr int64_t kClockMask = (int64_t(1) << 24) - 1;

inline int64_t ScreenClockNowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The 32 cells of a time: bit i of the result is cell i (row by row), 1 = white.
inline uint32_t ScreenClockBits(int64_t nMs)
{
    const uint32_t v = uint32_t(nMs & kClockMask);
    const uint32_t check = (v ^ (v >> 8) ^ (v >> 16) ^ 0x5A) & 0xFF;
    return v | check << 24;
}

// The time (24 bits) drawn by bits, false when its check does not match (a misread picture).
inline bool ScreenClockTime(uint32_t bits, int64_t* pMs)
{
    const uint32_t v = bits & uint32_t(kClockMask);
    if (ScreenClockBits(v) != bits)
        return false;
    *pMs = v;
    return true;
}

// Milliseconds from a drawn time (24 bits) to now, across the wrap of the 24 bits.
inline int64_t ScreenClockAge(int64_t nDrawnMs, int64_t nNowMs)
{
    return ((nNowMs & kClockMask) - nDrawnMs) & kClockMask;
}

// Reads the clock from a decoded picture's luma plane; the picture is the whole screen scaled to
// width x height.
inline bool ReadScreenClock(const uint8_t* luma, int stride, int width, int height, int nScreenWidth, int nScreenHeight,
                            int64_t* pMs)
{
    uint32_t bits = 0;
    for (int i = 0; i < kClockColumns * kClockRows; ++i) {
        const int cx = kClockLeft + (i % kClockColumns) * kClockCell + kClockCell / 2;
        const int cy = kClockTop + (i / kClockColumns) * kClockCell + kClockCell / 2;
        const int x = cx * width / nScreenWidth, y = cy * height / nScreenHeight;
        int sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                sum += luma[(y + dy) * stride + x + dx];
        if (sum / 25 >= 128)
            bits |= 1u << i;
    }
    return ScreenClockTime(bits, pMs);
}
