// Stream time shared by the libraries that carry live media: 32-bit RTP time stamps unwrapped to
// 64 bits, and an input's time line joined into one continuous output line across the source's
// restarts (a file played again, a reconnected camera) and jumps. The callers differ only in the
// rule's parameters, never in the rule.
#pragma once

#include <cstdint>
#include <optional>

namespace mediakit {

// A 32-bit RTP time line on 64 bits: the first time stamp is taken as it is, every later one moves
// the line by its signed 32-bit difference from the one before, so a wrap is a small step forward.
class RtpTimeUnwrap {
public:
    int64_t Next(uint32_t nTs)
    {
        m_nExt = m_bHave ? m_nExt + int32_t(nTs - m_nLast) : int64_t(nTs);
        m_nLast = nTs;
        m_bHave = true;
        return m_nExt;
    }
    void Reset() { m_bHave = false; }

private:
    bool m_bHave = false;
    uint32_t m_nLast = 0;
    int64_t m_nExt = 0;
};

// When a step of the input begins a new pass, all in ticks of the input's clock. A step is measured
// from the latest output so far, so pictures reordered behind it (B-frames) do not count as steps back.
struct TimelineRule {
    int64_t nClockRate = 90000;
    // A step back of more than this begins a new pass.
    int64_t nMaxBack = 90000;
    // A step ahead of more than this begins a new pass.
    int64_t nMaxAhead = 10 * 90000;
    // Every picture before a key picture in decode order is shown before it: a key picture that is
    // not later than the latest output begins a new pass, however small the step back.
    bool bKeyLeads = false;
    // Where the first input lands; unset, the line starts at the input's own time.
    std::optional<int64_t> first;
    // The interval a new pass continues after, until the input shows its own.
    int64_t nDefaultStep = 3600;
    // Learn the interval from the input's steps forward of less than a second. Off for a caller that
    // knows it better (from presentation order, where steps in decode order span several pictures).
    bool bLearnStep = true;
};

// Input times mapped onto one continuous output line: out = in + offset, where the offset changes
// only when a new pass begins, and the new pass continues one interval after the latest output.
// One owner thread; not shared.
class TimelineJoin {
public:
    explicit TimelineJoin(const TimelineRule& rule = TimelineRule()) : m_rule(rule), m_nStep(rule.nDefaultStep) {}

    // The output time of the next input time nIn (64-bit, e.g. from RtpTimeUnwrap). bKey: the input
    // is a key picture (matters only under bKeyLeads).
    int64_t Next(int64_t nIn, bool bKey = false);
    // The last Next() began a new pass (the first input does too).
    bool NewPassBegun() const { return m_bNewPass; }
    // The output time nIn would get if it continued the current pass.
    int64_t Continued(int64_t nIn) const { return nIn + m_nOffset; }

    // The source says it starts again: the next input begins a new pass whatever its time.
    void NewPass() { m_bPending = true; }
    // Forgets the line: the next input is a first one.
    void Reset() { *this = TimelineJoin(m_rule); }

    // An input has placed the current pass (no new pass is pending).
    bool Started() const { return m_bHave && !m_bPending; }
    // The offset in force, for streams that follow this line without moving it.
    int64_t Offset() const { return m_nOffset; }
    int64_t Latest() const { return m_nLatest; }
    int64_t Step() const { return m_nStep; }
    void SetStep(int64_t nStep) { m_nStep = nStep; }

private:
    TimelineRule m_rule;
    int64_t m_nStep;
    bool m_bHave = false;
    bool m_bPending = false;
    bool m_bNewPass = false;
    int64_t m_nOffset = 0;
    int64_t m_nLatest = 0;
};

} // namespace mediakit
