// The clip dialog's play control: one playback port for the object's whole life, a small play state,
// bool results, and the decode and file-index callbacks turned into signals. GUI thread only; the
// callbacks run on the library's threads and only emit (delivered queued to the dialog).
#pragma once

#include "CVidarunBase.h"

#include "Vidarun.h"

#include <QObject>

class CVidarunTrel : public QObject, public CVidarunBase {
    Q_OBJECT
public:
    CVidarunTrel();
    ~CVidarunTrel() override;

    int GetPort() const { return m_lPort; }

    bool OpenFile(char* szPath) override;
    bool CloseFile() override;
    int GetPlayState() override { return m_nPlayState; }
    bool Play(HWND hWnd) override;
    bool ReversePlay() override;
    bool Pause() override;
    bool Stop() override;
    bool Fast() override;
    bool Slow() override;
    bool GotoStart() override;
    bool GotoEnd() override;
    bool OneByOne() override;
    bool OneByOneBack() override;
    bool PlaySound(bool bOn, int nVolume) override;
    unsigned GetPlayedTime() override;
    unsigned GetCurrentFrameNum() override;
    unsigned GetFileTime() override;
    unsigned GetFileTotalFrames() override;
    bool SetCurrentFrameNum(int nFrame) override;
    bool SetTimePos(int nSeconds) override;
    int SetDisplayRegion(int nRegion, RECT rcRegion, HWND hWnd, bool bEnable) override;
    int RefreshPlay() override;
    int RefreshPlayEx(int nRegion) override;
    bool GetPictureSize(int* pWidth, int* pHeight) override;
    bool SetDisplayCallBackEx(bool bEnable) override;
    bool RegisterDrawFun(bool bEnable) override;
    bool RegisterIVSDrawFunCB(bool bEnable) override;
    bool SetFileRefCallBack(bool bEnable) override;
    bool SetCheckWatermarkCallBack(bool bEnable) override;
    bool SetDecCallBackExMend(bool bEnable) override;
    bool SetFileEndCallback(bool bEnable) override;
    bool SetEncTypeChangeCallBack(bool bEnable) override;

    // The decode callback's rule: a picture of type 1, 3 or 7 counts as decoded.
    static bool IsPictureType(int nType) { return nType == 1 || nType == 3 || nType == 7; }

Q_SIGNALS:
    void Sig_DecCallBack();
    void Sig_FileRefDone();

private:
    static void DisplayCallBack(VIDR_DISPLAY_INFO* pInfo);
    static void DrawFunCallBack(int nPort, HDC hDc, void* pUser);
    static void IVSDrawFunCallBack(int nPort, HDC hDc, char* pData, DWORD nLen, void* pUser);
    static void FileRefDoneCallBack(int nPort, void* pUser);
    static void CheckWatermarkCallBack(int nPort, VIDR_WATERMARK_REC* pWatermark, void* pUser);
    static void DecCallBack(int nPort, char* pBuf, int nSize, VIDR_FRAME_INFO* pFrameInfo, void* pUser, int nReserved);
    static void FileEndCallBack(int nPort, void* pUser);
    static void EncTypeChangeCallBack(int nPort, void* pUser);

    void LogFailure(const char* pszPattern);

    int m_lPort = -1;
    int m_nPlayState = 0;
};
