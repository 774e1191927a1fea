// TorreClient: receives a network stream (RTSP over TCP, UDP or an HTTP tunnel, or a stream over
// HTTP) and hands it to the caller as a session description followed by RTP packets.
//
// Data callback: type 0 carries the SDP text of the session (NUL-terminated, length without the NUL),
// then every packet is one RTP packet of at most 1400 bytes, type 1 for video and type 2 for audio.
// Message callback: only for the end of a stream (TRC_MSG_STREAM_END: the RTSP server said it ended,
// or a source over HTTP reached its end) and its loss (TRC_MSG_CONNECTION_LOST: the connection broke
// or was dropped, the server is gone, or no data for the time-out); the text says why, with any
// credentials masked. A source over plain HTTP is sent on as its time stamps say, not as fast as it
// downloads; a time line that goes back (encoder restart, looped file) goes out continued. Both callbacks run on the
// connection's own receive thread, never on the caller's, and none runs once TRC_Close (or TRC_Destroy) has returned.
#pragma once

#include "../winapi/WinTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Results of TRC_Open besides 0. The callers compare them as int.
#define TRC_ERR_FAIL ((int)-1) // anything else: refused, unreachable, closed while opening
#define TRC_ERR_PROTOCOL                                                                                               \
    ((int)0x80000002)                     // scheme not supported, malformed address (a port outside
                                          // 1..65535 too), server refused the request or the transport
#define TRC_ERR_TIMEOUT ((int)0x80000004) // no answer within the time-out
#define TRC_ERR_AUTH ((int)0x80000006)    // the server wants other credentials (401/403)
#define TRC_ERR_PLUGIN                                                                                                 \
    ((int)0x80000010) // no demuxer, protocol or re-packetiser for this stream
                      // (also an HTTP resource that is no stream, a web page)

// Transmit modes of TRC_SetTransmitMode.
#define TRC_TRANSMIT_TCP 0
#define TRC_TRANSMIT_UDP 1
#define TRC_TRANSMIT_HTTP 2

// Data types of the data callback.
#define TRC_DATA_SDP 0
#define TRC_DATA_VIDEO 1
#define TRC_DATA_AUDIO 2

// Message types of the message callback.
#define TRC_MSG_STREAM_END 1
#define TRC_MSG_CONNECTION_LOST 2

// Time-out used until TRC_SetTimeout is called, in milliseconds.
#define TRC_DEFAULT_TIMEOUT_MS 5000

typedef void (*TRC_DataCallBack)(int lHandle, int nDataType, BYTE* pData, int nLen, void* pUser);
typedef void (*TRC_MsgCallBack)(int lHandle, int nMsgType, char* pContent, int nLen, void* pUser);

// A new connection for the URL (UTF-8; rtsp://, rtsps://, http:// or https://, credentials allowed
// as user:password@host). nReserved is passed as 0. Returns a handle >= 1, or -1 for a null or empty URL.
int TRC_Create(const char* szUrl, int nReserved);

// Bounds the next TRC_Open (set-up as a whole) and the silence tolerated while receiving. 0 or -1.
int TRC_SetTimeout(int lHandle, int nTimeoutMs);

// Mode 0 TCP, 1 UDP, 2 HTTP tunnel; for mode 2 a non-zero port replaces the URL's port (the tunnel's
// HTTP port), otherwise the port is not used. 0, or -1 for a bad handle, mode or port (0..65535).
int TRC_SetTransmitMode(int lHandle, int nTransmitMode, int nPort);

// May be called before or after TRC_Open. 0 or -1 for a bad handle.
int TRC_SetMsgCallBack(int lHandle, TRC_MsgCallBack pfnMsg, void* pUser);

// Connects synchronously, bounded by the time-out. Returns exactly 0 when the stream is open (the
// receive thread then delivers the SDP first, then RTP), else one of the TRC_ERR_ codes. An open
// handle (also one whose stream has ended) must be closed before it is opened again.
int TRC_Open(int lHandle, TRC_DataCallBack pfnData, void* pUser);

// Ends the connection, interrupting a pending TRC_Open on another thread. When it returns no callback
// of this handle runs any more (called from inside a callback, none follows that callback). The
// handle stays valid and may be opened again. 0, or -1 for a bad handle.
int TRC_Close(int lHandle);

// TRC_Close, then releases the handle. 0, or -1 for a bad handle.
int TRC_Destroy(int lHandle);

#ifdef __cplusplus
}
#endif
