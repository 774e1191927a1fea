// Records that the publishing tasks, their publishers and the main dialog exchange.
#pragma once

#include <QMetaType>

#include <cstdint>

// A packet handed from a source thread to its publisher. Only the type, the length and the data
// count; the rest is zero.
typedef struct STPACKETINFO {
    uint8_t byReserved[52];
    int nPacketType; // 4 media header (and a local file's chunks), 0 SDP text or desktop data
    int nDataLen;
    uint8_t* pData;
    uint8_t byReserved2[20];
} STPACKETINFO;

// Packet types.
constexpr int PACKET_SDP = 0;
constexpr int PACKET_HEADER = 4;

// Task states reported to the main dialog.
enum EPublishState { PUBLISH_SUCCEEDED = 0, PUBLISH_FAILED = 1, PUBLISH_STOPPED = 2 };

typedef struct STTASKINFO {
    int nState; // EPublishState
    int nTaskId;
    bool bRemove;
} STTASKINFO;

Q_DECLARE_METATYPE(STTASKINFO)

// Task kinds: what is published.
enum ETaskKind { TASK_LOCAL_FILE = 0, TASK_NET_STREAM = 1, TASK_DESKTOP = 2 };

// Result codes reported with SigDetRet besides the support check's (0..4, 259).
constexpr int DET_NET_OPEN_FAILED = 19;   // the network source could not be opened or was lost
constexpr int DET_ENCODER_FAILED = 35;    // the screen encoder did not start
constexpr int DET_PUBLISH_ERROR = 67;     // publishing failed; the task stopped
constexpr int DET_FILE_OPEN_FAILED = 131; // the local file could not be opened

// Publisher result codes.
constexpr int PUB_ERR_EXISTS = int(0x80000001);
constexpr int PUB_ERR_NOT_ACCEPTED = int(0x800000FF);
constexpr int PUB_ERR_UNHEALTHY = int(0x80000008);
