// Absolute (global) times. Inside this library and in every file it writes, an absolute time is
// a count of milliseconds since 1970-01-01 00:00:00 UTC; calendar records made here are UTC.
#pragma once

#include "CalendarTime.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace mediakit {

int64_t CalendarToUnixMs(const MK_CALENDAR_TIME& t);
MK_CALENDAR_TIME UnixMsToCalendar(int64_t ms);

// "YYYY-MM-DD hh:mm:ss[.fff]" or "YYYY-MM-DDThh:mm:ss[.ffffff][Z]", read as UTC.
bool ParseIsoTime(const std::string& text, int64_t* ms);
// "YYYY-MM-DDThh:mm:ss.ffffffZ", the form libavformat writes and reads as creation_time.
std::string FormatIsoTime(int64_t ms);

// A time read from a file is a recording's time only from 1970 up to the end of year 9999: anything
// else is damage, and arithmetic on it would overflow.
constexpr int64_t kLastRecordingMs = 253402300799999; // 9999-12-31 23:59:59.999
inline bool IsRecordingTime(int64_t ms)
{
    return ms > 0 && ms <= kLastRecordingMs;
}

// The monotonic clock, for time-outs and intervals: never an absolute time.
inline int64_t MonotonicUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
inline int64_t MonotonicMs()
{
    return MonotonicUs() / 1000;
}

} // namespace mediakit
