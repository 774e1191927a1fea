// TorreServer: one RTSP server per process that republishes RTP packets handed to it. Each
// publication is mounted at the path of its name (the name may be a whole rtsp:// URL; only its path
// counts) and serves any number of clients, each from its own session that starts at the next key
// picture (its parameter sets first) and carries every picture whole, all its slices in one access
// unit. Video and, where the parameters give it, one G.711 audio stream; the SDP comes from the
// publication's parameters. Clients get the packets' own media timing: each stream is stamped from
// its RTP time stamps, not from when the packets happened to arrive. Each client is served on a
// thread of its own (up to a bound), so a client waiting for its first picture never holds up
// another; a path that is not, or no longer, published is answered 404 at once.
// No credentials are asked of clients: anyone who can reach the port and knows the path can play.
#pragma once

#include "PublishInfo.h" // STPUBLISHINFO

#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

#define TRS_OK 0
#define TRS_ERR_STATE ((int)-1)   // no server, server already there, or a call out of order
#define TRS_ERR_PARAM ((int)-2)   // bad id, record, size or name
#define TRS_ERR_EXISTS ((int)-3)  // a publication of that path exists
#define TRS_ERR_NETWORK ((int)-4) // the port cannot be bound

// Publication messages (second argument of the message callback).
#define TRS_MSG_CLIENT_SESSION 1 // the first client's session began (none was playing)
#define TRS_MSG_SESSION_END 2    // the last client's session ended

// Parameter type 2 of TRS_SetPublishParam.
#define TRS_PARAM_RTP 2
typedef struct STRTSPPUBPARAM {
    uint32_t nReserved0;
    uint32_t nReserved1;
    uint32_t nAudioClockRate; // 8000
    uint32_t nReserved3;
    uint32_t nVideoCodec;       // 256 H.264 (the only one carried)
    uint32_t nVideoPayloadType; // of the packets handed to TRS_InputData
    uint8_t* pVideoConfig;      // Annex-B SPS and PPS
    uint32_t nVideoConfigLen;
    uint8_t* pVideoExtra; // 4 bytes: picture width and height, 16-bit little-endian each
    uint32_t nVideoClockRate;
    uint32_t nAudioCodec;       // 0 none, 28944 G.711 u-law, 28945 G.711 A-law
    uint32_t nAudioPayloadType; // of the audio packets
    float fScale;               // 1.0
    double dReserved0;
    double dReserved1;
} STRTSPPUBPARAM;

typedef void (*TRS_MsgCallBack)(int nPublishId, int nMsg, void* pUser);

// nMode is reserved (2). The port is bound here (0.0.0.0); TRS_ERR_NETWORK when it is taken.
int TRS_Create(int nMode, int nPort);
// Starts serving on the server's own thread. nReserved (10) is not used.
int TRS_Start(int nReserved);
// Ends every publication and client session and stops serving.
int TRS_Stop(void);
int TRS_Destory(void);

// A publication for the record; returns its id (>= 0) or a negative TRS_ERR_ code. Copies the record.
int TRS_CreatePublish(const STPUBLISHINFO* pInfo);
int TRS_SetMsgCallBack(int nPublishId, TRS_MsgCallBack pfn, void* pUser);
// Copies the record (and the buffers it points to).
int TRS_SetPublishParam(int nPublishId, int nParamType, const void* pParam, int nParamLen);
// Mounts the publication: clients can play it from now on.
int TRS_StartPublish(int nPublishId);
// One RTP packet of the publication. Safe from any thread; dropped while no client plays.
int TRS_InputData(int nPublishId, int nReserved, const uint8_t* pData, int nLen);
// Unmounts the publication and ends its clients' sessions; the path is free again at once. A client
// still waiting for its first picture is refused at once.
int TRS_StopPublish(int nPublishId);
int TRS_DestoryPublish(int nPublishId);

// The port the server listens on (0 when there is none); for tests.
int TRS_GetPort(void);
// The clients of a publication, those still waiting for their first picture included (0 for an
// unknown id); for tests.
int TRS_GetClientCount(int nPublishId);

#ifdef __cplusplus
}
#endif
