/*
 * Keeps one process-wide clock for the members of a group, so each member can ask when an absolute
 * time is due. An engine registers its MemberState and keeps its position there. It then calls
 * onPlay, onPause, onSeek and setLevel, and each takes the group mutex and starts, anchors or
 * stops the shared clock. The clock is anchored at the position earliestLocked picks, and dueUs
 * and nowAbsMs read it after that.
 */
#include "VidrSync.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include "VidrClock.h"

namespace vidr {
namespace sync {

namespace {

// The single instance is reached through group(). members holds borrowed pointers, and a member
// stays listed from join until leave.
struct Group {
    std::mutex mutex; // guards everything below; never held while an engine lock is taken
    std::vector<MemberState*> members;
    PlayClock clock; // media time = absolute time in ms since 1970
    bool bRunning = false;
    int nLevel = 0;
};

Group& group()
{
    static Group g;
    return g;
}

// Earliest position of the members still playing (all members when every one is at its end).
bool earliestLocked(const Group& g, int64_t* pAbs)
{
    // nMin tracks the members not at their end, and nMinAll tracks every member; max() means no
    // position was seen. Example: positions 500 (at end) and 800 give 800, and if both are at
    // their end, 500.
    int64_t nMin = std::numeric_limits<int64_t>::max(), nMinAll = nMin;
    for (const MemberState* m : g.members) {
        const int64_t p = m->nPosAbsMs.load();
        nMinAll = std::min(nMinAll, p);
        if (!m->bAtEnd.load())
            nMin = std::min(nMin, p);
    }
    if (nMin == std::numeric_limits<int64_t>::max())
        nMin = nMinAll;
    // max() still stands only when no position was found, and then the clock is left as it was.
    if (nMin == std::numeric_limits<int64_t>::max())
        return false;
    *pAbs = nMin;
    return true;
}

void anchorLocked(Group& g, int64_t nNowUs)
{
    int64_t nAbs = 0;
    if (!earliestLocked(g, &nAbs))
        return;
    // The clock is rebased so that now maps to the earliest position, and then the group's stored
    // level is applied again from the same instant.
    g.clock.rebase(nNowUs, nAbs, 1);
    g.clock.setLevel(g.nLevel, nNowUs);
}

} // namespace

void join(MemberState* pMember)
{
    Group& g = group();
    std::lock_guard<std::mutex> lk(g.mutex);
    if (std::find(g.members.begin(), g.members.end(), pMember) == g.members.end())
        g.members.push_back(pMember);
}

void leave(MemberState* pMember)
{
    Group& g = group();
    std::lock_guard<std::mutex> lk(g.mutex);
    g.members.erase(std::remove(g.members.begin(), g.members.end(), pMember), g.members.end());
    if (g.members.empty()) {
        g.bRunning = false;
        g.nLevel = 0;
        // When the last member is gone, the group returns to its initial state, so the next onPlay
        // anchors afresh.
        g.clock = PlayClock();
    }
}

void onPlay(int64_t nNowUs)
{
    Group& g = group();
    std::lock_guard<std::mutex> lk(g.mutex);
    if (g.bRunning)
        return;
    // Starting from a stopped group always resets the level to 0.
    g.nLevel = 0;
    anchorLocked(g, nNowUs);
    // The group runs only if anchoring gave a valid clock, so an empty group stays stopped.
    g.bRunning = g.clock.isValid();
}

void onPause(int64_t)
{
    Group& g = group();
    std::lock_guard<std::mutex> lk(g.mutex);
    g.bRunning = false;
}

void onSeek(int64_t nNowUs)
{
    Group& g = group();
    std::lock_guard<std::mutex> lk(g.mutex);
    // A stopped group is not anchored here; the next onPlay anchors it from the positions the
    // members published.
    if (g.bRunning)
        anchorLocked(g, nNowUs);
}

void setLevel(int nLevel, int64_t nNowUs)
{
    Group& g = group();
    std::lock_guard<std::mutex> lk(g.mutex);
    g.nLevel = PlayClock::clampLevel(nLevel);
    if (g.clock.isValid())
        g.clock.setLevel(g.nLevel, nNowUs);
}

bool dueUs(int64_t nAbsMs, int64_t* pDueUs)
{
    Group& g = group();
    std::lock_guard<std::mutex> lk(g.mutex);
    if (!g.bRunning || !g.clock.isValid())
        return false;
    *pDueUs = g.clock.dueUs(nAbsMs);
    return true;
}

bool nowAbsMs(int64_t nNowUs, int64_t* pAbsMs)
{
    Group& g = group();
    std::lock_guard<std::mutex> lk(g.mutex);
    if (!g.clock.isValid())
        return false;
    *pAbsMs = g.clock.mediaUsAt(nNowUs) / 1000;
    return true;
}

} // namespace sync
} // namespace vidr
