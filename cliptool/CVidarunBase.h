// What the clip dialog asks of a playback source; CVidarunTrel puts the playback library behind it.
// Play states: 0 closed, 1 playing, 2 paused, 3 stopped with the file open, 4 opened, not yet played.
#pragma once

#include "WinTypes.h"

class CVidarunBase {
public:
    virtual ~CVidarunBase() = default;

    virtual bool OpenFile(char* szPath) = 0;
    virtual bool CloseFile() = 0;
    virtual int GetPlayState() = 0;
    virtual bool Play(HWND hWnd) = 0;
    virtual bool ReversePlay() = 0;
    virtual bool Pause() = 0;
    virtual bool Stop() = 0;
    virtual bool Fast() = 0;
    virtual bool Slow() = 0;
    virtual bool GotoStart() = 0;
    virtual bool GotoEnd() = 0;
    virtual bool OneByOne() = 0;
    virtual bool OneByOneBack() = 0;
    virtual bool PlaySound(bool bOn, int nVolume) = 0;
    virtual unsigned GetPlayedTime() = 0; // seconds
    virtual unsigned GetCurrentFrameNum() = 0;
    virtual unsigned GetFileTime() = 0; // seconds
    virtual unsigned GetFileTotalFrames() = 0;
    virtual bool SetCurrentFrameNum(int nFrame) = 0;
    virtual bool SetTimePos(int nSeconds) = 0;
    virtual int SetDisplayRegion(int nRegion, RECT rcRegion, HWND hWnd, bool bEnable) = 0;
    virtual int RefreshPlay() = 0;
    virtual int RefreshPlayEx(int nRegion) = 0;
    virtual bool GetPictureSize(int* pWidth, int* pHeight) = 0;
    virtual bool SetDisplayCallBackEx(bool bEnable) = 0;
    virtual bool RegisterDrawFun(bool bEnable) = 0;
    virtual bool RegisterIVSDrawFunCB(bool bEnable) = 0;
    virtual bool SetFileRefCallBack(bool bEnable) = 0;
    virtual bool SetCheckWatermarkCallBack(bool bEnable) = 0;
    virtual bool SetDecCallBackExMend(bool bEnable) = 0;
    virtual bool SetFileEndCallback(bool bEnable) = 0;
    virtual bool SetEncTypeChangeCallBack(bool bEnable) = 0;
};
