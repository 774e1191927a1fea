// Calendar records shared by the playback library and everything above it.
// Kept apart from Vidarun.h so that code needing only the time records does not pull in the engine API.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// An absolute (global) time: seven 32-bit integers, year first, milliseconds last.
typedef struct VIDR_SYSTEM_TIME {
    int32_t dwYear;
    int32_t dwMon;
    int32_t dwDay;
    int32_t dwHour;
    int32_t dwMin;
    int32_t dwSec;
    int32_t dwMs;
} VIDR_SYSTEM_TIME;

// A recording's absolute time range: start, then end.
typedef struct FILE_INFO_SYNC {
    VIDR_SYSTEM_TIME stStartTime;
    VIDR_SYSTEM_TIME stEndTime;
} FILE_INFO_SYNC;

#ifdef __cplusplus
}
#endif
