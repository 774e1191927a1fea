// Remuxa: turns a stream that starts with the 40-byte media header (program stream, transport
// stream or AVI as bytes, or RTP packets as the stream client delivers them) into RTP packets for
// a publishing server. A program stream, transport stream or AVI file without the media header is
// taken too: its own first 40 bytes then stand for the header (and are data as well).
//
// Output, through the detail-data callback on the transform's own thread: once, the transform's
// header (type 1, 40 bytes, system format RTP, the video codec and the carried sound) and parameter
// block (type 5); then one RTP packet per call, type 2 for the video (frame type 3 on every packet
// of a key frame, 1 otherwise) and type 3 for G.711 audio, each with the millisecond time stamp of
// its frame. Video is H.264 (RFC 6184) or MPEG-4 part 2 (RFC 3016), whichever the input's first
// video is; other sound than G.711 at 8 kHz is not carried. Time stamps and sequence numbers run on
// without a jump when the input starts again (a file looped back to its header, a camera whose time
// line went back). The callback may block (it paces the feed); the input queue then fills and
// REMUXA_InputData waits for room: that wait is the back-pressure.
//
// RTP input: a chunk of SDP text ("v=0...") right after the header describes the packets that
// follow (the video codec and payload type, parameter sets that the camera sends only there).
//
// Parameter block (type 5): 32-bit A video payload type, 32-bit B audio payload type, 32-bit n, n
// bytes of decoder configuration (H.264: parameter sets in Annex B, SPS then PPS; MPEG-4: the VOL
// header with what precedes it), 32-bit C video clock rate, 4 bytes D (picture width and height,
// 16-bit each, 0 where unknown). Integers little-endian.
#pragma once

#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

#define REMUXA_OK 0
#define REMUXA_ERR_PARAM                                                                                               \
    ((int)0x80000001)                         // null or unknown handle, bad record, header neither "IMQZ"
                                              // nor the start of a container the transform reads
#define REMUXA_ERR_ORDER ((int)0x80000002)    // started twice, or started without a callback
#define REMUXA_ERR_SYSTEM ((int)0x80000003)   // system format the transform does not read
#define REMUXA_ERR_RESOURCE ((int)0x80000004) // thread or memory could not be had
#define REMUXA_ERR_DROPPED ((int)0x800000FF)  // input taken but not queued: not running, or stopping

// Detail data types.
#define REMUXA_DATA_HEADER 1
#define REMUXA_DATA_VIDEO 2
#define REMUXA_DATA_AUDIO 3
// A packet for the server of neither stream. This transform writes none (its output is one video and
// one G.711 stream); callers pass it to the server as they pass the other two.
#define REMUXA_DATA_OTHER 4
#define REMUXA_DATA_PARAM 5
#define REMUXA_FRAME_KEY 3
#define REMUXA_FRAME_OTHER 1

// REMUXA_InputData's type: a chunk that ends where a picture ends (a live encoder's output, one
// call per encoded picture). Its pictures leave as soon as the chunk is read instead of when the
// next picture begins, which is all a stream of unknown chunking can go by.
#define REMUXA_INPUT_ANY 0
#define REMUXA_INPUT_WHOLE 1

// Target type 4 (RTP) is the only one.
#define REMUXA_TARGET_RTP 4

typedef void* REMUXA_HANDLE;

typedef struct STTRANSPARAM {
    uint8_t* pHeader;     // the input's 40-byte media header
    uint32_t nHeaderLen;  // 40
    uint32_t nTargetType; // REMUXA_TARGET_RTP
    uint32_t nBufferSize; // bytes the input queue holds before REMUXA_InputData waits
} STTRANSPARAM;

typedef struct STDETAILDATA {
    uint8_t* pData; // valid during the callback only
    uint32_t nDataLen;
    uint16_t wDataType;
    uint16_t wFrameType;
    uint32_t dwTimeStamp; // ms
} STDETAILDATA;

typedef void (*REMUXA_DetailDataCallBack)(STDETAILDATA* pData, void* pUser);

// A transform for the header's system format (2 PS, 3 TS, 7 AVI, 4 RTP), or for the container the
// 40 bytes begin (PS, TS, AVI) when they are no media header. The header is copied.
int REMUXA_Create(REMUXA_HANDLE* phHandle, STTRANSPARAM* pParam);
// Before or after REMUXA_Start; packets produced before a callback is set are dropped.
int REMUXA_RegisterDetailDataCallBack(REMUXA_HANDLE hHandle, REMUXA_DetailDataCallBack pfn, void* pUser);
// Starts the transform's thread. The two values are reserved (0).
int REMUXA_Start(REMUXA_HANDLE hHandle, int nReserved1, int nReserved2);
// Queues input. A chunk that starts with the media header marks a new start of the stream (the
// header itself is not data); without a media header, a chunk that starts with the same 40 bytes
// as the creation header does (and is data). Waits while the queue is full; REMUXA_ERR_DROPPED when the transform
// is not running or is being stopped. nType: REMUXA_INPUT_ANY, or REMUXA_INPUT_WHOLE for program,
// transport stream or AVI bytes whose chunks each end with a whole picture (whether a pass of the
// input is read so is decided by its first chunk).
int REMUXA_InputData(REMUXA_HANDLE hHandle, int nType, const uint8_t* pData, int nLen);
// Stops the thread; no callback runs once it returns. Safe from inside the callback (then no further
// callback follows the current one) and from another thread while REMUXA_InputData waits.
int REMUXA_Stop(REMUXA_HANDLE hHandle);
// Stops and frees the transform. Safe from inside the callback: the thread frees it as it leaves.
int REMUXA_Release(REMUXA_HANDLE hHandle);

#ifdef __cplusplus
}
#endif
