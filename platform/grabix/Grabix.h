// Grabix: captures the X11 desktop (libavdevice x11grab), encodes it with libx264 and delivers it as
// an MPEG-2 program stream (with a stream map) through a callback on its own thread. Each call of
// the callback carries one whole picture (its pack, with the stream map before a key picture), as
// soon as the encoder has made it: the encoder neither looks ahead nor reorders. A picture's time
// stamp is when it was grabbed, in whole frame intervals: a machine too busy to grab at the frame
// rate sends fewer pictures, each at its own time.
#pragma once

#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

#define GRABIX_OK 0
#define GRABIX_ERR_PARAM ((int)-1)
#define GRABIX_ERR_STATE ((int)-2)
#define GRABIX_ERR_DISPLAY ((int)-3) // no X display to capture (DISPLAY unset or unreachable)
#define GRABIX_ERR_ENCODER ((int)-4) // no H.264 encoder, or it refused the settings

typedef void* GRABIX_HANDLE;

typedef struct STGRABIXDATA {
    uint8_t* pData; // valid during the callback only
    uint32_t nLen;
} STGRABIXDATA;

typedef struct STGRABIXPARAM {
    uint32_t nReserved0;
    uint32_t nFrameRate; // pictures per second (1..60)
    uint32_t nReserved[4];
    uint32_t nWidth; // largest encoded size (0: the screen's); the screen keeps its shape within it
    uint32_t nHeight;
    uint32_t nBitRate;    // bits per second
    uint32_t nMaxBitRate; // peak of the rate control
    uint32_t nBufferSize; // rate-control buffer in bits
    uint32_t nReserved2[2];
} STGRABIXPARAM;

typedef void (*GRABIX_StreamCallBack)(STGRABIXDATA* pData, void* pUser);

// Null when no handle can be made.
GRABIX_HANDLE Grabix_CreateHandle(void);
int Grabix_RegisterStreamCallBack(GRABIX_HANDLE h, GRABIX_StreamCallBack pfn, void* pUser);
int Grabix_SetStreamPara(GRABIX_HANDLE h, const STGRABIXPARAM* pParam);
// Opens the display and the encoder (failures are returned here), then captures on its own thread.
int Grabix_Start(GRABIX_HANDLE h);
// Ends the capture; no callback runs once it returns. Not from inside the callback.
int Grabix_Stop(GRABIX_HANDLE h);
int Grabix_DestroyHandle(GRABIX_HANDLE h);

#ifdef __cplusplus
}

// The encoded size of a screen: scaled down to fit within the box (a side of 0 sets no bound) with
// its aspect ratio kept, never enlarged, both sides even.
struct EncodedSize {
    int nWidth;
    int nHeight;
};
EncodedSize FitScreen(int nScreenWidth, int nScreenHeight, int nBoxWidth, int nBoxHeight);
#endif
