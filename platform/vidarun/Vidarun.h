// Vidarun: the playback library. One engine per port (0..511); every call takes the port first.
//
// Conventions every caller relies on:
// - BOOL results are exactly 1 on success and 0 on failure; after a failure Vidr_GetLastError(port)
//   gives a VIDR_ERR_ code. Time and count queries return 0 when they have no value.
// - Any call may be made from any thread, including from inside a callback of the same port.
// - Callbacks run on the port's own threads (draw callbacks inside the paint of the display widget).
//   None runs after Vidr_Stop, Vidr_CloseFile, Vidr_CloseStream or Vidr_FreePort has returned, nor
//   after its registration was replaced or cleared with a null function.
// - Those calls keep that promise by waiting for a callback in progress to return. So never hold a
//   lock that one of your callbacks takes while calling Vidr_Stop, Vidr_CloseFile, Vidr_CloseStream,
//   Vidr_FreePort or a callback registration: the callback waits for your lock, you wait for the
//   callback, and both threads hang. Copy what you need under your lock, release it, then call.
// - HWND is an opaque handle to the display QWidget (reinterpret_cast<HWND>(widget)); a null HWND
//   decodes without showing. HDC in draw callbacks is a CWinDC (platform/winapi/WinGdi.h) wrapping
//   the QPainter of the paint in progress, valid only during the callback.
// - Paths and keys are 8-bit text, UTF-8 on Linux.
// - Raw pictures (picture type 3) are YV12: Y, then V, then U, tightly packed, width*height*3/2 bytes.
#pragma once

#include <stdint.h>

#include "VidarunTypes.h"
#include "WinTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VIDR_API __attribute__((visibility("default")))

// ---------------------------------------------------------------------------------------------------
// Constants

#define VIDR_MAX_PORT 512

// Vidr_SetStreamOpenMode
#define STREAME_REALTIME 0
#define STREAME_FILE 1

// Picture type of raw frames handed to callbacks and taken by the conversions.
#define VIDR_T_YV12 3

// Vidr_RenderPrivateData: one bit per call.
#define VIDR_RENDER_ANA_INTEL_DATA 1
#define VIDR_RENDER_MD 2
#define VIDR_RENDER_ADD_POS 4

// Vidr_SetRotateAngle
#define IMG_TURN_0 (-1)
#define IMG_TURN_LEFT90 0
#define IMG_TURN_RIGHT90 1
#define IMG_TURN_180 2

// Vidr_MotionFlow
#define MOTION_FLOW_NO 0
#define MOTION_FLOW_CPU 1
#define MOTION_FLOW_GPU 2

// Fisheye correction
#define INSTALL_WALL 1
#define INSTALL_FLOOR 2
#define INSTALL_CEILING 3
#define FEC_CORRECT_NONE 0x0
#define FEC_CORRECT_PTZ 0x100
#define FEC_CORRECT_180 0x200
#define FEC_CORRECT_360 0x300
#define FEC_UPDATE_CIRCLE 1
#define FEC_UPDATE_ZOOM 2
#define FEC_UPDATE_WIDESCAN 4
#define FEC_UPDATE_PTZPOS 8
#define FEC_UPDATE_COLOR 16

// Last-error codes (Vidr_GetLastError).
#define VIDR_ERR_NOERROR 0
#define VIDR_ERR_PARA_OVER 1 // an argument is out of range or null
#define VIDR_ERR_ORDER 2     // the call does not fit the port's state
#define VIDR_ERR_TIMER 3     // the operation did not complete in time
#define VIDR_ERR_DEC_VIDEO 4 // the video cannot be decoded
#define VIDR_ERR_DEC_AUDIO 5
#define VIDR_ERR_ALLOC_MEMORY 6
#define VIDR_ERR_OPEN_FILE 7     // the path cannot be opened as a file
#define VIDR_ERR_CREATE_OBJ 8    // a thread or codec could not be created
#define VIDR_ERR_FILE_HEADER 9   // the file is not a recording we can play
#define VIDR_ERR_BUF_OVER 11     // the caller's buffer is too small
#define VIDR_ERR_INVALID_PORT 12 // free, unknown or negative port
#define VIDR_ERR_NO_PICTURE 13   // no picture has been decoded yet
#define VIDR_ERR_NOT_SUPPORT 15  // not supported by this build of the library
#define VIDR_ERR_NO_INDEX 16     // the file index could not be built
#define VIDR_ERR_AT_END 17       // no further frame in that direction
#define VIDR_ERR_ENCODE 18       // a picture could not be encoded or written

// ---------------------------------------------------------------------------------------------------
// Records

// Display callback record: every displayed picture, YV12 (type 3), packed.
typedef struct VIDR_DISPLAY_INFO {
    int nPort;
    char* pBuf;
    int nBufLen; // width*height*3/2
    int nWidth;
    int nHeight;
    int nStamp; // milliseconds from the file start
    int nType;  // VIDR_T_YV12
    void* pUser;
} VIDR_DISPLAY_INFO;

// Decode callback record: six 32-bit values; the fourth is the frame type.
typedef struct VIDR_FRAME_INFO {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nStamp;      // milliseconds from the file start
    int32_t nType;       // VIDR_T_YV12
    int32_t nFrameRate;  // frames per second, rounded
    uint32_t dwFrameNum; // 0-based
} VIDR_FRAME_INFO;

// Watermark record: pData points to the 17 watermark bytes (GTime, DeviceSN, MAC, DeviceType, DeviceInfo, Chan).
typedef struct VIDR_WATERMARK_REC {
    uint8_t* pData;
    DWORD nLen;
    DWORD reserved[2];
} VIDR_WATERMARK_REC;

// Encryption information: nEncrypted non-zero means the recording is encrypted; nKeyState says
// whether the port's key opens it (VIDR_KEY_OK), no key was given (VIDR_KEY_MISSING) or the key is
// not the recording's (VIDR_KEY_WRONG, told by the key check value, or for MP4 by what it decrypts).
// Without the right key play keeps its time, shows no picture and ends at the real end; a key
// given while playing resumes the pictures from the position reached.
typedef struct VIDR_ENCRYPT_INFO {
    DWORD nEncrypted;
    DWORD nKeyType;
    DWORD nKeyBits;
    DWORD nKeyState;
} VIDR_ENCRYPT_INFO;

#define VIDR_KEY_OK 1
#define VIDR_KEY_MISSING 2
#define VIDR_KEY_WRONG 3

// Stream description of Vidr_OpenStreamAdvanced: kind 1, length, header bytes.
typedef struct VIDR_STREAM_DESC {
    int32_t nKind;
    int32_t nLen;
    BYTE* pData;
} VIDR_STREAM_DESC;

// Source rectangle of a display region, in picture pixels after rotation; right and bottom exclusive.
typedef RECT VIDR_RECT;

// Lens circle of the fisheye correction, fractions of the picture; a full picture is (0, 1, 0, 1).
typedef struct tagCycleParam {
    float fLeft;
    float fRight;
    float fTop;
    float fBottom;
} CYCLEPARAM;

// Fisheye correction parameters, 104 bytes little-endian.
typedef struct FEC_PARAM {
    uint32_t nUpType; // FEC_UPDATE_ bits; 0 after every set
    uint32_t nReserved0;
    float fPTZPositionX; // fraction of the source picture width
    float fPTZPositionY;
    CYCLEPARAM stCycleParam;
    float fZoom;
    float fWideScanOffset;
    uint8_t byPTZColor[4];  // red, green, blue, alpha
    uint8_t byReserved[60]; // carried unchanged between a get and the following set
} FEC_PARAM;

// ---------------------------------------------------------------------------------------------------
// Callback types

typedef void (*VIDR_DisplayCBFun)(VIDR_DISPLAY_INFO* pstDisplayInfo);
typedef void (*VIDR_DrawFun)(int nPort, HDC hDc, void* pUser);
typedef void (*VIDR_IVSDrawFun)(int nPort, HDC hDc, char* pData, DWORD nLen, void* pUser);
typedef void (*VIDR_FileRefCBFun)(int nPort, void* pUser);
typedef void (*VIDR_WatermarkCBFun)(int nPort, VIDR_WATERMARK_REC* pWatermark, void* pUser);
typedef void (*VIDR_DecCBFun)(int nPort, char* pBuf, int nSize, VIDR_FRAME_INFO* pFrameInfo, void* pUser,
                              int nReserved);
typedef void (*VIDR_FileEndCBFun)(int nPort, void* pUser);
typedef void (*VIDR_EncTypeChangeCBFun)(int nPort, void* pUser);
typedef void (*VIDR_EncryptTypeCBFun)(int nPort, VIDR_ENCRYPT_INFO* pEncryptInfo, void* pUser, int nReserved);
typedef void (*VIDR_FECDrawFun)(void* pUser, int nPort, int nSubPort, HDC hDc, int nWidth, int nHeight);

// ---------------------------------------------------------------------------------------------------
// Ports, open, close

// Writes a free port number (0..511). On failure nothing is written.
VIDR_API BOOL Vidr_GetPort(int* pPort);
// Stops and closes whatever the port holds, then releases it; no callback of the port runs afterwards.
VIDR_API BOOL Vidr_FreePort(int nPort);
// 1 (STREAME_FILE, the default of a fresh port) or 0 (STREAME_REALTIME).
VIDR_API BOOL Vidr_SetStreamOpenMode(int nPort, DWORD nMode);
// Opens and probes a recording and counts its frames: duration, frame count and picture size answer
// exactly at once. A second open replaces the first.
VIDR_API BOOL Vidr_OpenFile(int nPort, const char* sFileName);
// Stops and closes; harmless on an empty port. Drops the file index and the key.
VIDR_API BOOL Vidr_CloseFile(int nPort);
// 0: show damaged frames as well as possible; 1: drop frames that fail to decode.
VIDR_API BOOL Vidr_SkipErrorData(int nPort, BOOL bSkip);

// Stream mode
VIDR_API BOOL Vidr_OpenStreamAdvanced(int nPort, int nProtocolType, VIDR_STREAM_DESC* pstStreamDesc,
                                      DWORD nBufPoolSize);
// Fails with VIDR_ERR_BUF_OVER when the pool is full (offer the data again later), and for good with
// VIDR_ERR_FILE_HEADER or VIDR_ERR_DEC_VIDEO once the data shows it is not what the header described.
VIDR_API BOOL Vidr_InputData(int nPort, PBYTE pBuf, DWORD nSize);
VIDR_API BOOL Vidr_CloseStream(int nPort);

// Keys: type 1, 16 zero-padded bytes (not NUL-terminated when full), 128 bits.
VIDR_API BOOL Vidr_SetSecretKey(int nPort, int nKeyType, char* pSecretKey, int nKeyLen);

// ---------------------------------------------------------------------------------------------------
// Playback control

// Plays into the widget (null: decode without showing). Resets the speed level. From STOPPED it starts at
// frame 0, from PAUSED it goes on from the shown picture, in reverse it turns forward at the shown picture.
VIDR_API BOOL Vidr_Play(int nPort, HWND hWnd);
// 1 pauses, 0 resumes; the speed level is kept.
VIDR_API BOOL Vidr_Pause(int nPort, DWORD nPause);
// Stops decoding; the media stays open and the position returns to the start.
VIDR_API BOOL Vidr_Stop(int nPort);
// One level up / down on -4..+4 (2^level times normal speed), clamped.
VIDR_API BOOL Vidr_Fast(int nPort);
VIDR_API BOOL Vidr_Slow(int nPort);
// 0 decodes every frame; 1 and 2 skip non-reference B-frames.
VIDR_API BOOL Vidr_ThrowBFrameNum(int nPort, DWORD nNum);
// Shows the next / previous frame and leaves the port paused. Fails before the first Vidr_Play.
VIDR_API BOOL Vidr_OneByOne(int nPort);
VIDR_API BOOL Vidr_OneByOneBack(int nPort);
// Plays backwards from the shown picture into the window of the last Vidr_Play.
VIDR_API BOOL Vidr_ReversePlay(int nPort);
// Frame-exact seek (0-based); while paused the target is decoded and shown.
VIDR_API BOOL Vidr_SetCurrentFrameNum(int nPort, DWORD nFrameNum);
// Seek to the frame shown at that many milliseconds from the file start.
VIDR_API BOOL Vidr_SetPlayedTimeEx(int nPort, DWORD nTime);
// Seek to the first frame at or after that many milliseconds from the file start (the last frame when
// none is): the picture of the time asked for, not the one still shown just before it. Waits for the
// frames to be counted.
VIDR_API BOOL Vidr_SetPlayedTimeFrom(int nPort, DWORD nTime);
// Seek to a fraction 0.0..1.0 of the file; may be called from inside the file-end callback.
VIDR_API BOOL Vidr_SetPlayPos(int nPort, float fRelativePos);
// Re-present the current picture (no decoding) and run the draw callbacks.
VIDR_API BOOL Vidr_RefreshPlay(int nPort);
VIDR_API BOOL Vidr_RefreshPlayEx(int nPort, DWORD nRegionNum);

// ---------------------------------------------------------------------------------------------------
// Position and time queries (0 when there is no value)

VIDR_API DWORD Vidr_GetFileTime(int nPort);     // seconds, truncated
VIDR_API DWORD Vidr_GetPlayedTime(int nPort);   // seconds; equals Vidr_GetFileTime at the end
VIDR_API DWORD Vidr_GetPlayedTimeEx(int nPort); // milliseconds
VIDR_API DWORD Vidr_GetFileTotalFrames(int nPort);
VIDR_API DWORD Vidr_GetCurrentFrameNum(int nPort); // 0-based number of the shown frame
VIDR_API BOOL Vidr_GetPictureSize(int nPort, int* pWidth, int* pHeight);
VIDR_API BOOL Vidr_GetSystemTime(int nPort, VIDR_SYSTEM_TIME* pstSystemTime);

// ---------------------------------------------------------------------------------------------------
// Sound

VIDR_API BOOL Vidr_PlaySound(int nPort); // exclusive: mutes every shared port until Vidr_StopSound
VIDR_API BOOL Vidr_StopSound(void);
VIDR_API BOOL Vidr_PlaySoundShare(int nPort);
VIDR_API BOOL Vidr_StopSoundShare(int nPort);
VIDR_API BOOL Vidr_SetVolume(int nPort, WORD nVolume);           // 0..65535 linear
VIDR_API BOOL Vidr_AdjustWaveAudio(int nPort, int nCoefficient); // extra gain in percent, 0..100

// ---------------------------------------------------------------------------------------------------
// Display

// Region 0 is the main picture, region 1 a second view; pSrcRect selects the shown part (null: all).
VIDR_API BOOL Vidr_SetDisplayRegion(int nPort, DWORD nRegionNum, RECT* pSrcRect, HWND hDestWnd, BOOL bEnable);
VIDR_API BOOL Vidr_SetRotateAngle(int nPort, DWORD nRegionNum, int nType);
// Each 0..128, 64 neutral.
VIDR_API BOOL Vidr_SetColor(int nPort, DWORD nRegionNum, int nBrightness, int nContrast, int nSaturation, int nHue);
VIDR_API BOOL Vidr_RenderPrivateData(int nPort, int nIntelType, BOOL bTrue);
VIDR_API BOOL Vidr_MotionFlow(int nPort, DWORD dwAdjustType);

// ---------------------------------------------------------------------------------------------------
// Pictures

// A complete BMP (24-bit) / JPEG file image of the shown picture.
VIDR_API BOOL Vidr_GetBMP(int nPort, PBYTE pBitmap, DWORD nBufSize, DWORD* pBmpSize);
VIDR_API BOOL Vidr_GetJPEG(int nPort, PBYTE pJpeg, DWORD nBufSize, DWORD* pJpegSize);
// Raw YV12 (type 3) picture to a BMP file image in pDest, or to a file. Re-entrant, no port.
VIDR_API BOOL Vidr_ConvertToBmp(char* pBuf, int nSize, int nWidth, int nHeight, int nType, char* pDest, int nDestSize,
                                int* pBmpSize);
VIDR_API BOOL Vidr_ConvertToBmpFile(char* pBuf, int nSize, int nWidth, int nHeight, int nType, const char* sFileName);
VIDR_API BOOL Vidr_ConvertToJpegFile(char* pBuf, int nSize, int nWidth, int nHeight, int nType, const char* sFileName);

// ---------------------------------------------------------------------------------------------------
// Callback registrations (null function clears; registrations survive open, stop and close)

VIDR_API BOOL Vidr_SetDisplayCallBackEx(int nPort, VIDR_DisplayCBFun pfnDisplay, void* pUser);
VIDR_API BOOL Vidr_RegisterDrawFunEx(int nPort, int nRegionNum, VIDR_DrawFun pfnDraw, void* pUser);
VIDR_API BOOL Vidr_RegisterDrawFun(int nPort, VIDR_DrawFun pfnDraw, void* pUser);
VIDR_API BOOL Vidr_RegisterIVSDrawFunCB(int nPort, VIDR_IVSDrawFun pfnDraw, void* pUser);
VIDR_API BOOL Vidr_SetFileRefCallBack(int nPort, VIDR_FileRefCBFun pfnFileRef, void* pUser);
// The record of the key picture a shown picture belongs to, once per key picture, on the presenter thread
// before that picture's display callback, position and display.
VIDR_API BOOL Vidr_SetCheckWatermarkCallBack(int nPort, VIDR_WatermarkCBFun pfnWatermark, void* pUser);
// pDest and nDestSize are unused (null, 0).
VIDR_API BOOL Vidr_SetDecCallBackExMend(int nPort, VIDR_DecCBFun pfnDec, char* pDest, int nDestSize, void* pUser);
VIDR_API BOOL Vidr_SetFileEndCallback(int nPort, VIDR_FileEndCBFun pfnFileEnd, void* pUser);
VIDR_API BOOL Vidr_SetEncTypeChangeCallBack(int nPort, VIDR_EncTypeChangeCBFun pfnEncChange, void* pUser);
VIDR_API BOOL Vidr_SetEncryptTypeCallBack(int nPort, int nType, VIDR_EncryptTypeCBFun pfnEncrypt, void* pUser);
// What the port knows of its recording's encryption now, without waiting for play: after
// Vidr_OpenFile a file's state is known (nEncrypted 0 for a plain one). Fails on a port with
// nothing open or a null record.
VIDR_API BOOL Vidr_GetEncryptInfo(int nPort, VIDR_ENCRYPT_INFO* pInfo);

// ---------------------------------------------------------------------------------------------------
// Synchronous group: 0 joins group 0, -1 leaves.

VIDR_API BOOL Vidr_SetSycGroup(int nPort, int nGroup);

// ---------------------------------------------------------------------------------------------------
// Fisheye correction (geometry in docs/fisheye.md). Sub-ports are de-warped views of the port's shown
// picture, each painted into its own widget; they survive Stop, Play and reopening, and go with
// Vidr_FEC_Disable or the port. A failed call leaves VIDR_ERR_ORDER when correction is off,
// VIDR_ERR_PARA_OVER for an unknown sub-port or a bad argument.

// Turns correction on (on again: success, nothing changes).
VIDR_API BOOL Vidr_FEC_Enable(int nPort);
// Drops every sub-port; their widgets paint themselves again.
VIDR_API BOOL Vidr_FEC_Disable(int nPort);
// A new sub-port for a mount (INSTALL_) and correction type (FEC_CORRECT_); the wall has no 180 view.
VIDR_API BOOL Vidr_FEC_GetPort(int nPort, int* pSubPort, int nPlaceType, int nCorrectType);
VIDR_API BOOL Vidr_FEC_DelPort(int nPort, int nSubPort);
// Applies the fields named by nUpType and keeps the reserved bytes for the next get. The circle is the
// lens's: set on any sub-port it serves all of them.
VIDR_API BOOL Vidr_FEC_SetParam(int nPort, int nSubPort, FEC_PARAM* pPara);
// The block as last set, nUpType 0.
VIDR_API BOOL Vidr_FEC_GetParam(int nPort, int nSubPort, FEC_PARAM* pPara);
// The widget the sub-port paints into, at the widget's size (null: rendered for captures only).
VIDR_API BOOL Vidr_FEC_SetWnd(int nPort, int nSubPort, HWND hWnd);
// Runs at each paint of the sub-port's widget, on the GUI thread, after the picture and outlines.
VIDR_API BOOL Vidr_FEC_SetCallBack(int nPort, int nSubPort, VIDR_FECDrawFun pfnDraw, void* pUser);
// The next centre of a PTZ sub-port's cruise, as fractions of the picture: fSpeed is a fraction of a
// full turn (ceiling, floor) or of a half turn (wall, which sweeps to and fro); the tilt is kept.
VIDR_API BOOL Vidr_FEC_Scan(int nPort, int nSubPort, float fSpeed, float* pPan, float* pTilt, int nPlaceType);
// The PTZ centre after a drag from the press point to the current point, both fractions of the view
// sub-port's widget: in the PTZ view itself the scene follows the pointer, in an overview the outline.
VIDR_API BOOL Vidr_FEC_PTZ2WindowEx(int nPort, int nPTZSubPort, int nViewSubPort, float fPTZX, float fPTZY,
                                    float fPressX, float fPressY, float fCurX, float fCurY, float* pOutX, float* pOutY);
// The PTZ sub-port whose outline holds the point (fractions of the overview: the panorama, else the
// 180 view, else the fisheye view); -1 when none does.
VIDR_API BOOL Vidr_FEC_GetCurrentPTZPort(int nPort, float fX, float fY, int* pSubPort);
// The PTZ sub-port whose outline outline mode 2 draws bold.
VIDR_API BOOL Vidr_FEC_SetCurrentPTZPort(int nPort, int nSubPort);
// Writes the sub-port's view of the shown picture: nFormat 1 BMP, 0 JPEG.
VIDR_API BOOL Vidr_FEC_Capture(int nPort, int nSubPort, int nFormat, const char* sFileName);
// PTZ outlines on the overviews: 0 hidden, 1 shown, 2 shown with the current PTZ sub-port's bold.
VIDR_API BOOL Vidr_FEC_SetPTZOutLineShowMode(int nPort, int nMode);

// ---------------------------------------------------------------------------------------------------
// Memory

// The budget, in megabytes, for decoded pictures kept for stepping back and reverse play by every
// port of the process together (0: the default, 512). A long group of pictures that does not fit
// is decoded in slices. Takes effect at once.
VIDR_API BOOL Vidr_SetDecodedFrameBudget(DWORD nMegabytes);

// Version and last error

// Four 8-bit parts, most significant first.
VIDR_API DWORD Vidr_GetSdkVersion(void);
VIDR_API DWORD Vidr_GetLastError(int nPort);

#ifdef __cplusplus
}
#endif
