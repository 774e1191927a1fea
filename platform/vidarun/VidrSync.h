// Synchronous group 0: its members show the picture of the same absolute time, on one clock of
// absolute time. Members publish their positions through atomics, so the group never takes an
// engine's lock and a presenter may ask the group while it holds its own.
#pragma once

#include <atomic>
#include <cstdint>

namespace vidr {

class PlayClock;

namespace sync {

// What the group reads of a member; owned by the engine.
struct MemberState {
    std::atomic<int64_t> nPosAbsMs{0}; // absolute time of the shown (or sought) picture
    std::atomic<bool> bAtEnd{false};   // at its file end: it stays there while the others go on
};

void join(MemberState* pMember);
void leave(MemberState* pMember);
// A member starts or resumes: the clock starts at the earliest position of the members that are
// not at their end, unless it is running already.
void onPlay(int64_t nNowUs);
void onPause(int64_t nNowUs);
// A member was sought: the running clock restarts at the earliest position of the members.
void onSeek(int64_t nNowUs);
void setLevel(int nLevel, int64_t nNowUs);
// Wall time (microseconds, steady clock) at which absolute time nAbsMs is due; false while the
// clock stands.
bool dueUs(int64_t nAbsMs, int64_t* pDueUs);
// Absolute time of the clock now; false while it has never run.
bool nowAbsMs(int64_t nNowUs, int64_t* pAbsMs);

} // namespace sync
} // namespace vidr
