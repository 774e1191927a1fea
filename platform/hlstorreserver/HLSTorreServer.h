// HLSTorreServer: one HTTP server per process that serves publications as HLS. Each publication
// takes H.264 (RFC 6184) or MPEG-4 part 2 (RFC 3016) RTP packets, as the media header it is created
// with names its video, cuts them at key frames into MPEG-TS segments kept in memory, and is
// served at "/<name>" (its playlist, the name ending in ".m3u8") and its segments. Requests map
// only to the publications and segments in memory, never to files. The playlist is sent with a
// short cache lifetime, segments as immutable, so an ordinary HTTP cache can serve many viewers.
// The time line of a publication runs on across restarts of its source. Video only.
#pragma once

#include "PublishInfo.h" // STPUBLISHINFO

#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

#define HLS_TRS_OK 0
#define HLS_TRS_ERR_STATE ((int)-1)
#define HLS_TRS_ERR_PARAM ((int)-2)
#define HLS_TRS_ERR_EXISTS ((int)-3)
#define HLS_TRS_ERR_NETWORK ((int)-4)

// Parameter type 0 of HLS_TRS_SetPublishParam: {1, 2}.
typedef struct STHLSPUBPARAM {
    uint32_t nReserved0; // 1
    uint32_t nReserved1; // 2
} STHLSPUBPARAM;

typedef void (*HLS_TRS_MsgCallBack)(int nPublishId, const char* szText, void* pUser);

// nMode is reserved (0). Binds the port on 0.0.0.0; HLS_TRS_ERR_NETWORK when it is taken.
int HLS_TRS_Create(int nMode, int nPort);
int HLS_TRS_Start(int nReserved);
int HLS_TRS_Stop(void);
int HLS_TRS_Destory(void);

// The name is "<stream>.m3u8" (letters, digits, '_', '-', '.'); the header's video codec is H.264
// (256) or MPEG-4 (3), H.264 when there is no header. Returns the id or a negative code.
int HLS_TRS_CreatePublish(const STPUBLISHINFO* pInfo);
int HLS_TRS_SetMsgCallBack(int nPublishId, HLS_TRS_MsgCallBack pfn, void* pUser);
int HLS_TRS_SetPublishParam(int nPublishId, int nParamType, const void* pParam, int nParamLen);
int HLS_TRS_StartPublish(int nPublishId);
// One RTP packet; the video is kept (payload types 96..127), anything else ignored.
int HLS_TRS_InputData(int nPublishId, int nReserved, const uint8_t* pData, int nLen);
int HLS_TRS_StopPublish(int nPublishId);
int HLS_TRS_DestoryPublish(int nPublishId);

int HLS_TRS_GetPort(void);

#ifdef __cplusplus
}
#endif
