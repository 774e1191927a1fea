// Play clock of one port: maps media time to wall time for a speed level and a direction.
// Pure logic; every call takes "now" (microseconds on any monotonic scale) so tests drive it.
#pragma once

#include <cstdint>

namespace vidr {

class PlayClock {
public:
    static constexpr int kMinLevel = -4;
    static constexpr int kMaxLevel = 4;

    // Media time advances 2^level times as fast as the wall clock.
    static double speedOf(int nLevel);
    static int clampLevel(int nLevel);

    // Anchor media position nMediaMs at wall time nNowUs; nDirection +1 forward, -1 backward.
    void rebase(int64_t nNowUs, int64_t nMediaMs, int nDirection);
    // Change the level without a jump of the media position at nNowUs.
    void setLevel(int nLevel, int64_t nNowUs);
    int level() const { return m_nLevel; }
    bool isValid() const { return m_bValid; }
    void invalidate() { m_bValid = false; }
    int direction() const { return m_nDirection; }

    // Media position (microseconds) at wall time nNowUs.
    int64_t mediaUsAt(int64_t nNowUs) const;
    // Wall time at which media position nMediaMs is due.
    int64_t dueUs(int64_t nMediaMs) const;

private:
    int64_t m_nBaseWallUs = 0;
    int64_t m_nBaseMediaUs = 0;
    int m_nLevel = 0;
    int m_nDirection = 1;
    bool m_bValid = false;
};

} // namespace vidr
