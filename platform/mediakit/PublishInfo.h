// What a publication is created from, the same record for the RTSP server (TorreServer) and the
// HLS server (HLSTorreServer): the publisher fills one and hands it to either.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct STPUBLISHINFO {
    uint32_t nReserved;  // 0
    uint32_t nHeaderLen; // 40
    uint8_t* pHeader;    // the media header of the published stream
    uint32_t nNameLen;
    char* pName; // not NUL-terminated necessarily; nNameLen bytes count
} STPUBLISHINFO;

#ifdef __cplusplus
}
#endif
