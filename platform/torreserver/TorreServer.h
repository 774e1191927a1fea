// TorreServer: one RTSP server per process that republishes RTP packets handed to it. Each
// publication is mounted at the path of its name (the name may be a whole rtsp:// URL; only its path
// counts) and serves any number of clients, each from its own session. A DESCRIBE is answered at
// once from what the publication knows (its parameters, or the parameter sets of its last key
// picture); the client's pictures start at the next key picture, every picture whole, all its
// slices in one access unit. Video and, where the parameters give it, one G.711 audio stream.
// Clients get the packets' own media timing: each stream is stamped from its RTP time stamps, not
// from when the packets happened to arrive.
// A publication that ends ends its clients' streams, then their sessions, and closes their
// connections, whether they play over TCP or UDP; a path that is not, or no longer, published is
// answered 404 at once. Connections are bounded: one without a session that sends no whole request
// for the idle time is closed, one client address holds at most so many, and the clients share a
// small pool of threads whatever their number.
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
    uint32_t nVideoCodec;       // MK_VCODEC_H264 (the only one carried)
    uint32_t nVideoPayloadType; // of the packets handed to TRS_InputData
    uint8_t* pVideoConfig;      // Annex-B SPS and PPS
    uint32_t nVideoConfigLen;
    uint8_t* pVideoExtra; // 4 bytes: picture width and height, 16-bit little-endian each
    uint32_t nVideoClockRate;
    uint32_t nAudioCodec;       // 0 none, MK_ACODEC_G711U, MK_ACODEC_G711A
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
// One RTP packet of the publication (at most 65535 bytes). Safe from any thread; dropped while no
// client plays.
int TRS_InputData(int nPublishId, int nReserved, const uint8_t* pData, int nLen);
// Unmounts the publication and ends its clients' streams at once, their sessions and connections
// right after; the path is free again at once. A client whose description is still being made is
// refused at once.
int TRS_StopPublish(int nPublishId);
int TRS_DestoryPublish(int nPublishId);

// The port the server listens on (0 when there is none); for tests.
int TRS_GetPort(void);
// The clients of a publication, those still waiting for their first picture included (0 for an
// unknown id); for tests.
int TRS_GetClientCount(int nPublishId);

// The limits on client connections (for tests and tuning): the idle time holds for every
// connection from now on, the cap for the connections that come next. A connection without a
// session that has sent no whole request for nIdleTimeoutMs (10 s) is closed; one client address
// may hold nMaxPerAddress connections (64; 0: no cap), the loopback address only with bCapLoopback
// (by default a proxy on this host is not capped).
int TRS_SetConnectionLimits(int nIdleTimeoutMs, int nMaxPerAddress, int bCapLoopback);
// The client connections open now; for tests.
int TRS_GetConnectionCount(void);

#ifdef __cplusplus
}
#endif
