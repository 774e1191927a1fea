// One cell of the play area: a window that owns one playback port, plays one recording into its
// display label and reports upward through signals. The grid (CDlgShow) is its only caller.
//
// Threads: every method runs on the GUI thread. The static callbacks run on the playback library's
// threads (the draw callbacks inside the label's paint, on the GUI thread); they touch only the
// atomics and the mutex-guarded members marked below and reach Qt objects through queued signals.
#pragma once

#include <QLabel>
#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>

#include "PlayRecords.h"
#include "PlayTypes.h"
#include "PlaylistTypes.h" // Item_FileInfo, OpenInfo: carried by the signals
#include "Vidarun.h"

class CDlgShow;
class CConCapRing;
class CConCapThread;
class PartZoomWnd;
class QImage;
class QTimer;

// The intervals of a play window's own timers. The defaults are the player's; a caller that must
// not wait out the real ones (a test) passes shorter ones.
struct PlayWndTimings {
    int nNetStreamWatchdogMs = 5000; // no stream data this long after a header closes the window
    int nPartZoomOverviewMs = 3000;  // the zoom overview hides this long after the last zoom action
    int nDisplayInfoMs = 3000;       // the on-screen text goes this long after it was last set
};

class CPlayWnd : public QWidget {
    Q_OBJECT
public:
    CPlayWnd(int nSubWndIndex, QWidget* parent);
    ~CPlayWnd() override;

    // ---- Core
    bool InitDisplayWnd();
    bool SetConCapThread(CConCapThread* pThread);
    void Release();
    // Takes effect from the next start of each timer.
    void SetTimings(const PlayWndTimings& timings) { m_timings = timings; }
    const PlayWndTimings& GetTimings() const { return m_timings; }

    bool OpenMedia(OpenInfo* pOpenInfo);
    bool OpenFile(QString strFilePath, QString strKey);
    bool Close();

    // ---- Network stream (mode 0 TCP, 1 UDP, 2 HTTP tunnel; the port only for the tunnel)
    bool OpenStream(QString strUrl, int nTransmitMode, int nPort);
    bool ConnectNetStream(QString strUrl, int nTransmitMode, int nPort);
    bool DisconnectNetStream();
    // Client thread: header (0), video (1) and audio (2) into the library, in arrival order.
    bool InputNetStreamData(int nType, uint8_t* pData, int nLen);
    // Client thread: messages 1 and 2 (the stream ended or was lost) close the window.
    bool InputNetStreamMsg(int nType, char* pContent, int nLen);
    int GetClientId() const { return m_lClientId; }
    int GetTransmitMode() const { return m_nTransmitMode; }
    int GetNetPort() const { return m_nNetPort; }

    void SetDecryptKey(QString strKey);
    QString GetDecryptKey() const { return m_strDecryptKey; }
    // Whether the last file open failed because the recording refused the key it was given.
    bool IsKeyRefused() const { return m_bKeyRefused; }

    unsigned int GetFileTime();
    unsigned int GetFileTotalFrames();
    unsigned int GetPlayedTime();
    unsigned int GetCurrentFrameNum();
    bool GetCurGlobalTime(VIDR_SYSTEM_TIME* pstTime);
    bool GetImageSize(int* pWidth, int* pHeight);
    bool GetMediaInfo(MediaInfo* pInfo);
    bool GetWatermarkInfo(WatermarkInfo* pOut);
    int GetPort() const { return m_lPort; }
    int GetPlayState() const { return m_nPlayState; }
    int GetMediaType() const { return m_nMediaType; }
    QString GetFilePath() const { return m_strFilePath; }
    bool IsFileRefCreated() const { return m_bFileRefCreated; }
    int GetSubWndIndex() const { return m_nSubWndIndex; }

    // ---- Transport
    bool PlayNotSync(bool bForce);
    bool Pause();
    bool Stop();
    bool Fast();
    bool Slow();
    int GetPlaySpeed() const { return m_nPlaySpeed; }
    bool SetThrowBFrameNum(int nNum);
    int GetThrowBFrameNum() const { return m_nThrowBFrameNum; }
    bool FrameForward();
    bool FrameBackward();
    bool GoToStart();
    bool GoToEnd();
    bool SetFramePos(int nFrame);
    bool SetTimePos(int nSeconds);
    // The first picture at or after nMs from the file start (the last one when none is).
    bool SetTimePosFrom(qint64 nMs);
    bool EnableSound(bool bEnable);
    bool SetVolume(bool bSound, int nVolume, bool bShowOsd);
    int GetSoundState() const { return m_nSoundState; }
    bool BackPlay(bool bBack);
    bool IsBackPlay() const { return m_bBackPlay; }
    bool SetRepeatPointA(unsigned int nFrame);
    bool SetRepeatPointB(unsigned int nFrame);
    bool GetRepeatPointA(bool* pbSet, unsigned int* pnFrame);
    bool GetRepeatPointB(bool* pbSet, unsigned int* pnFrame);
    bool ClearRepeatPoints();
    bool SetSyncGroup(bool bJoin);
    bool IsSyncGroup() const { return m_bSyncGroup; }
    void RefreshPlayEx(int nRegion);

    // ---- Callbacks and on-screen text
    // The on-screen text as the draw callback will show it.
    QString GetDisplayInfo() const;
    // True while the text ends with a snapshot path that a click opens.
    bool IsShowCapPicPath() const { return m_bShowCapPicPath; }

    // ---- Geometry
    bool SetImageScaleMode(int nMode);
    int GetImageScaleMode() const { return m_nImageScaleMode; }
    bool SetPlayWndPrecentMode(int nMode);
    int GetPlayWndPrecentMode() const { return m_nPlayWndPrecentMode; }
    bool GetPicSizeByWHRatio(int* pWidth, int* pHeight);
    QLabel* GetDisplayWnd() const { return m_pDisplayWnd; }

    // ---- Picture settings
    void SetColor(int nBrightness, int nContrast, int nSaturation, int nHue);
    bool SetRotateAngle(int nAngle);
    int GetRotateAngle() const { return m_nRotateAngle; }
    bool RenderPrivateData(int nType, bool bEnable);
    int GetRenderPrivateData() const { return m_nRenderPrivateData; }
    bool SetMotionFlow(int nMode);
    int GetMotionFlow() const { return m_nMotionFlow; }

    // ---- Partial zoom: region 0 shows m_rcPartZoom, the overview (region 1) the whole picture.
    // Only while PLAYING or PAUSED, and only when the value changes.
    bool SetPartZoom(bool bEnable);
    bool IsPartZoom() const { return m_bPartZoom; }
    int GetZoomPicWidth() const { return m_nZoomPicWidth; }
    int GetZoomPicHeight() const { return m_nZoomPicHeight; }
    RECT GetPartZoomRect() const { return m_rcPartZoom; }
    PartZoomWnd* GetPartZoomWnd() const { return m_pPartZoomWnd; }

    // ---- Snapshots: 1 written, 0 failed, 2 not enough free space, 3 the file cannot be written.
    // Save type 0 BMP, any other JPEG. The full path goes to *pstrPath on 1.
    int CapPic(int nSaveType, QString strFolder, QString* pstrPath);
    // CapPic with its outcome as on-screen text; 0 without doing anything unless PLAYING or PAUSED.
    int CapPicShowResult(int nSaveType, QString strFolder);

    // ---- Continuous capture (mode 0 every nGap seconds of stream time, 1 every nGap frames)
    bool ConCapPic(bool bStart, int nMode, int nGap, int nMaxNum, QString strFolder, int nSaveType);
    // Picks frames for the writer; the display callback calls it on the library's thread.
    bool PostConCapData(VIDR_DISPLAY_INFO* pstDisplayInfo);
    // Ends the run after the writer failed on one of this window's pictures (GUI thread).
    bool ConCapPicFail();
    bool IsConCapPic() const { return m_bConCapPic; }
    // The ring of raw pictures kept between runs (size 0 and null before the first run).
    unsigned int GetConCapBufSize() const;
    const unsigned char* GetConCapBuf() const;
    int GetConCapPicCount() const;

    // Library callbacks; the user value is the window. Public so the library can be handed them.
    static void DisplayCallBack(VIDR_DISPLAY_INFO* pstDisplayInfo);
    static void DrawCallBack(int nPort, HDC hDc, void* pUser);
    static void ZoomDrawCallBack(int nPort, HDC hDc, void* pUser);
    static void FileRefCallBack(int nPort, void* pUser);
    static void WatermarkCallBack(int nPort, VIDR_WATERMARK_REC* pWatermark, void* pUser);
    static void DecCallBack(int nPort, char* pBuf, int nSize, VIDR_FRAME_INFO* pFrameInfo, void* pUser, int nReserved);
    static void FileEndCallback(int nPort, void* pUser);
    static void EncTypeChangeCallBack(int nPort, void* pUser);
    // Stream-client callbacks; the user value is the window, a null one does nothing.
    static void NetStreamDataCallBack(int lHandle, int nDataType, uint8_t* pData, int nLen, void* pUser);
    static void NetStreamMsgCallBack(int lHandle, int nMsgType, char* pContent, int nLen, void* pUser);

signals:
    void Sig_DbClickPlayWnd(int nSubWndIndex);
    void Sig_LButtonClickPlayWnd(int nSubWndIndex);
    void Sig_FileEnd(int nSubWndIndex);
    void Sig_FileRefCreated(int nSubWndIndex);
    void Sig_WidthHeightChange();
    void Sig_MousePressEvent(QMouseEvent* event);
    void Sig_MouseMoveEvent(QMouseEvent* event);
    void Sig_UpdateCtrlStatus();
    void Sig_UpdateThumbnail(QString strFilePath, QImage* pImage, Item_FileInfo* pFileInfo);
    void Sig_NetStreamDisconnect();
    void Sig_NetStreamStartSound(int nSubWndIndex);
    void Sig_DelayDisplayInfoTimer(bool bStart);
    void Sig_FileDecLowFrameRate(bool bLow);
    // The watermark record changed (library thread: a new key picture's record; GUI thread: cleared).
    void Sig_WatermarkChanged(int nSubWndIndex);

public slots:
    void On_WidthHeightChange();
    void On_RepeatABTimer();
    void On_DelayDisplayInfoTimer(bool bStart);
    void On_FileDecLowFrameRate(bool bLow);
    bool On_PartZoomScalePlus();
    bool On_PartZoomScaleMinus();
    bool On_PartZoomReset();
    bool On_PartZoomRectMove(int dx, int dy);
    // Closes the window after its stream was lost and tells the user; a disconnect that belongs to
    // an earlier connection, or comes after the stream was stopped or closed, is ignored.
    bool On_NetStreamDisconnect();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* pObj, QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // 102: the file ended (Sig_FileEnd unless both A-B points are set); 103: the picture size changed.
    void Notify(int nMsg);
    void SetFileRefCreated(bool bCreated);
    // Stores the record (the first nLen bytes of pData, the rest zero; none: cleared) and tells of a change.
    void SetWatermarkInfo(const unsigned char* pData, int nLen);
    void ConnectSignals();
    void ResetPlayParams();
    HWND DisplayHandle() const { return reinterpret_cast<HWND>(m_pDisplayWnd); }
    QWidget* MessageBoxParent() const;
    // Takes a port when the window has none; a failure shows the port message (with a grid) and is false.
    bool EnsurePort();
    bool IsPlayingOrPaused() const;
    bool IsGridSyncPlay() const;
    // Sets the on-screen text, redraws the picture and (re)starts the text's expiry, which redraws it
    // again. With a path the text ends with it and a click on the text opens the file manager on it.
    void ShowDisplayInfo(const QString& strText, const QString& strCapPicPath = QString());
    void RestartTimer(int& nTimerId, int nIntervalMs);
    void KillTimerId(int& nTimerId);
    void PlaceDisplayWnd(const QRect& rcLabel);

    bool SetDisplayCallBack();
    bool SetDrawCallBack();
    bool SetFileRefCallBack();
    bool SetWatermarkCallBack();
    bool SetDecCallBack();
    bool SetFileEndCallBack();
    bool SetEncTypeChangeCallBack();

    void DrawOSDText(HDC hDc, const QString& strText);
    void DrawSelectRect(HDC hDc);
    void DrawZoomRect(HDC hDc);
    void DrawMarkRect(HDC hDc, int l, int t, int r, int b);

    // ---- Partial zoom
    bool UpdateMainWndRegion();
    void ShowPartZoomWnd();
    bool ScalePartZoomRect(bool bPlus, float fPercent);
    QPoint MapToDisplayWnd(const QPoint& ptWnd) const;
    bool IsInVisiblePartZoomWnd(const QPoint& ptWnd) const;
    void UpdatePartZoomCursor(bool bZoomCursor);

    // ---- Continuous capture: the GUI side of a run that the display thread ended (limit, disk).
    void EndConCapRunFromDisplay(const char* pszKey, const char* pszDefault);
    void OpenCapPicFolderAt(const QPoint& pt);
    void MakeStreamThumbnail(char* pBuf, int nSize, const VIDR_FRAME_INFO* pFrameInfo);

    // ---- Core
    int m_nSubWndIndex;
    CDlgShow* m_pDlgShow;           // not owned
    CConCapThread* m_pConCapThread; // not owned
    int m_lPort;
    int m_lClientId;
    std::atomic<int> m_nMediaType; // read by the file-end and decode callbacks
    std::atomic<int> m_nPlayState; // read by the file-end callback
    QString m_strFilePath;
    QString m_strDecryptKey;
    bool m_bKeyRefused = false;
    int m_nTransmitMode;
    int m_nNetPort;
    std::atomic<bool> m_bFileRefCreated; // written by the file-index callback
    bool m_bSyncGroup;
    std::atomic<int> m_nFrameRate; // written by the decode callback
    std::atomic<int> m_nPicWidth;  // written by the display callback
    std::atomic<int> m_nPicHeight;
    mutable QMutex m_mutexWatermark; // guards m_stWatermarkInfo (watermark callback vs GUI)
    WatermarkInfo m_stWatermarkInfo;
    QLabel* m_pDisplayWnd;

    // ---- Transport
    int m_nPlaySpeed;
    bool m_bBackPlay;
    int m_nThrowBFrameNum;
    int m_nSoundState;
    std::atomic<bool> m_bRepeatPointA; // read by the file-end callback
    unsigned int m_nRepeatPointA;
    std::atomic<bool> m_bRepeatPointB;
    unsigned int m_nRepeatPointB;
    QTimer* m_pRepeatABTimer;
    int m_nRefreshTimer;
    PlayWndTimings m_timings; // GUI thread

    // ---- On-screen text and thumbnail
    mutable QMutex m_mutexDisplayInfo; // guards m_strDisplayInfo and m_strCapPicPath
    QString m_strDisplayInfo;
    QString m_strCapPicPath;
    std::atomic<bool> m_bShowCapPicPath;
    std::atomic<int> m_nDisplayInfoHeight;
    int m_nDelayDisplayInfoTimer;
    int m_nLowFrameRateTimer;
    std::atomic<bool> m_bThumbnailDone;
    unsigned char* m_pThumbYuvBuf; // decode thread only
    int m_nThumbYuvBufSize;
    unsigned char* m_pThumbBmpBuf; // decode thread only
    int m_nThumbBmpBufSize;
    int m_nThumbFailCount; // decode thread only; bounds the retry log

    // ---- Geometry
    int m_nImageScaleMode;
    int m_nPlayWndPrecentMode;

    // ---- Picture settings
    int m_nRotateAngle;
    int m_nRenderPrivateData;
    int m_nMotionFlow;

    // ---- Network stream, partial zoom, snapshots and continuous capture
    // GUI side of a received header: forced play, watchdog, sound (only for connection nConnGen).
    void OnNetStreamHeader(int nConnGen);
    void OnNetStreamWatchdog();
    // GUI side of a header the library refused: tells the user (only for connection nConnGen).
    void OnNetStreamRefused(int nConnGen);
    int m_nNetStreamTimer;               // watchdog after a header (GUI thread)
    std::atomic<bool> m_bNetStreamAlive; // cleared by a header, set by accepted data
    // Counts connections so that queued work of an earlier one (a header, a disconnect) is dropped.
    // Changed on the GUI thread only while no client callback runs.
    std::atomic<int> m_nNetConnGen;
    std::atomic<int> m_nNetDisconnectGen; // connection whose loss was last reported
    // Packets the library refused since the last it accepted: the first is logged, the rest counted
    // and logged once when the run ends (client thread; read by the GUI thread after TRC_Close).
    std::atomic<int> m_nNetRefusedRun{0};

    // Partial zoom. GUI thread; the draw callbacks that read them run inside the labels' paints.
    bool m_bPartZoom;
    int m_nZoomPicWidth; // picture size, turned like the picture
    int m_nZoomPicHeight;
    RECT m_rcPartZoom; // source of region 0 in picture pixels
    bool m_bSelecting;
    QPoint m_ptSelectStart; // label coordinates
    QPoint m_ptSelectEnd;
    PartZoomWnd* m_pPartZoomWnd; // child; created on first use
    int m_nPartZoomTimer;        // 40 ms: redraws the overview while paused
    int m_nPartZoomWndTimer;     // hides the overview

    // Snapshots (GUI thread)
    int m_nCapPicWidth;
    int m_nCapPicHeight;
    unsigned char* m_pCapPicBuf;
    quint64 m_nCapPicBufSize; // capacity of m_pCapPicBuf

    // Continuous capture. m_bConCapPic is read without the lock by the display callback as a quick
    // test; everything else, and any change of m_bConCapPic, is under m_mutexConCap (the GUI thread
    // starts and ends runs, the display thread picks frames).
    std::atomic<bool> m_bConCapPic;
    mutable QMutex m_mutexConCap;
    int m_nConCapPicMode;
    int m_nConCapPicGap;
    int m_nMaxConCapPicNum;
    QString m_strConCapPicFolder;
    int m_nConCapPicSaveType;
    std::shared_ptr<CConCapRing> m_pConCapBuf; // queued jobs share it, so dropping it frees nothing in use
    unsigned int m_nConCapBufPos;
    int m_nConCapPicCount;
    int m_nConCapFrameCount;
    int m_nConCapLastStamp;
    bool m_bConCapSkipLogged; // one log line per run when the writer falls behind
};
