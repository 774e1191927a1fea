// The calendar record of an absolute time, shared by mediakit and the libraries above it (the
// playback library names it VIDR_SYSTEM_TIME in its public API). Plain C so that C callers can use it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// An absolute (global) time: seven 32-bit integers, year first, milliseconds last.
typedef struct MK_CALENDAR_TIME {
    int32_t dwYear;
    int32_t dwMon;
    int32_t dwDay;
    int32_t dwHour;
    int32_t dwMin;
    int32_t dwSec;
    int32_t dwMs;
} MK_CALENDAR_TIME;

#ifdef __cplusplus
}
#endif
