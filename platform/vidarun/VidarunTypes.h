// Calendar records shared by the playback library and everything above it.
// Kept apart from Vidarun.h so that code needing only the time records does not pull in the engine API.
#pragma once

#include <stdint.h>

#include "CalendarTime.h"

#ifdef __cplusplus
extern "C" {
#endif

// An absolute (global) time: seven 32-bit integers, year first, milliseconds last. The record is
// mediakit's, which reads and writes it in recordings.
typedef MK_CALENDAR_TIME VIDR_SYSTEM_TIME;

// A recording's absolute time range: start, then end.
typedef struct FILE_INFO_SYNC {
    VIDR_SYSTEM_TIME stStartTime;
    VIDR_SYSTEM_TIME stEndTime;
} FILE_INFO_SYNC;

#ifdef __cplusplus
}
#endif
