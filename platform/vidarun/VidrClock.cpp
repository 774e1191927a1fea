/*
 * Converts between media time and wall time for one port's play clock. A rebase anchors a media
 * position at a wall instant, and positions at other instants are scaled by 2^level in the set
 * direction.
 */
#include "VidrClock.h"

#include <cmath>

namespace vidr {

double PlayClock::speedOf(int nLevel)
{
    return std::ldexp(1.0, clampLevel(nLevel));
}

int PlayClock::clampLevel(int nLevel)
{
    return nLevel < kMinLevel ? kMinLevel : (nLevel > kMaxLevel ? kMaxLevel : nLevel);
}

void PlayClock::rebase(int64_t nNowUs, int64_t nMediaMs, int nDirection)
{
    m_nBaseWallUs = nNowUs;
    m_nBaseMediaUs = nMediaMs * 1000;
    m_nDirection = nDirection < 0 ? -1 : 1;
    m_bValid = true;
}

void PlayClock::setLevel(int nLevel, int64_t nNowUs)
{
    nLevel = clampLevel(nLevel);
    if (m_bValid) {
        m_nBaseMediaUs = mediaUsAt(nNowUs);
        m_nBaseWallUs = nNowUs;
    }
    m_nLevel = nLevel;
}

int64_t PlayClock::mediaUsAt(int64_t nNowUs) const
{
    const double dElapsed = static_cast<double>(nNowUs - m_nBaseWallUs) * speedOf(m_nLevel);
    return m_nBaseMediaUs + m_nDirection * static_cast<int64_t>(std::llround(dElapsed));
}

// Inverse of mediaUsAt: at level 1 going forward, media 1000 ms past the base is due 500000 us
// after the base wall time.
int64_t PlayClock::dueUs(int64_t nMediaMs) const
{
    const double dMediaDelta = static_cast<double>(nMediaMs * 1000 - m_nBaseMediaUs) * m_nDirection;
    return m_nBaseWallUs + static_cast<int64_t>(std::llround(dMediaDelta / speedOf(m_nLevel)));
}

} // namespace vidr
