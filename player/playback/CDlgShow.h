// The play area: sixteen play windows laid out 1, 4, 9 or 16 at a time, the selection, the
// single-window view, the borders and the start page. Every playback command of the main window
// goes through here and is routed to the selected window, a window by index, or in synchronous
// play to every window whose state fits.
//
// GUI thread only; the windows' library callbacks arrive as queued signals. No lock of its own.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "CConCapThread.h"
#include "IPlayAreaHost.h"
#include "PlayRecords.h"
#include "PlayTypes.h"
#include "PlaylistTypes.h" // Item_FileInfo, OpenInfo: carried by the signals
#include "VidarunTypes.h"

class CPlayWnd;
class StartPageWnd;
class QGridLayout;
class QImage;
class QKeyEvent;
class QMouseEvent;

class CDlgShow : public QWidget {
    Q_OBJECT
public:
    explicit CDlgShow(QWidget* parent);
    ~CDlgShow() override;

    bool Init();
    void ReTranslateUI();
    // Keeps the owner the play area asks upward (not owned; it outlives the play area); null clears
    // it and returns false.
    bool SetMainDlg(IPlayAreaHost* pMainDlg);
    // The owner's window, parent of the play windows' message boxes; null without owner.
    QWidget* GetMainDlg() const { return m_pMainDlg ? m_pMainDlg->HostWidget() : nullptr; }
    // The owner's volume-up hot-key text for the volume hint; empty without owner.
    QString GetVolumeUpHotKeyText();

    // ---- Layout and selection
    bool SetPlayWndNum(int nWndNum);
    int GetPlayWndNum() const { return m_nPlayWndNum; }
    bool UpdateLayout();
    bool SwitchSelWndMaximized();
    bool IsSelWndMaximized() const { return m_bSelWndMaximized; }
    int GetSelWndIndex() const { return m_nSelWndIndex; }
    void ChangeSelWndByGlobalPos(QPoint ptGlobal);
    bool UpdateStartPageWnd();

    // ---- Playback commands
    bool OpenAndPlay(int nWndIndex, OpenInfo* pOpenInfo);
    bool Play();
    bool PlayByWndIndex(int nWndIndex);
    bool Pause();
    bool PlayOrPause();
    bool SwitchGlobalPause();
    bool SyncStop();
    bool StopByWndIndex(int nWndIndex);
    bool FrameForward();
    bool FrameBackward();
    bool Fast();
    bool Slow();
    int GetPlaySpeed();
    bool SetFramePos(int nFrame);
    bool SetTimePos(int nSeconds);
    bool SetTimePosFrom(qint64 nMs); // selected window, first picture at or after nMs
    bool SetTimePosByWndIndex(int nWndIndex, int nSeconds);
    bool GoToStart();
    bool GoToEnd();
    bool BackPlay(bool bBack);
    bool IsBackPlay();
    bool SetVolume(int nWndIndex, bool bSound, int nVolume, bool bShowOsd);
    bool CloseByFilePath(QString strFilePath);

    // ---- Queries
    int GetPlayState();
    int GetPlayStateByWndIndex(int nWndIndex);
    int GetMediaTypeByWndIndex(int nWndIndex);
    QString GetCurFilePath();
    QString GetFilePathByWndIndex(int nWndIndex);
    // Whether the window's last open failed on a wrong decryption key.
    bool IsKeyRefusedByWndIndex(int nWndIndex);
    unsigned int GetFileTotalFrames();
    unsigned int GetFileTime();
    unsigned int GetPlayedTime();
    unsigned int GetPlayedTimeByWndIndex(int nWndIndex);
    unsigned int GetFileTimeByWndIndex(int nWndIndex);
    unsigned int GetCurrentFrameNum();
    bool IsFileRefCreated();
    // Whether the window's frame count and length are there to read without waiting: nothing to
    // count (no file) or the file's frames are counted. The library waits for the count otherwise.
    bool IsLengthKnownByWndIndex(int nWndIndex);
    bool GetMediaInfo(MediaInfo* pInfo);
    bool GetWatermarkInfo(WatermarkInfo* pOut);

    // ---- Picture, overlay and repeat settings
    bool SetThrowBFrameNum(int nNum);
    int GetThrowBFrameNum();
    bool SetMotionFlow(int nMode);
    int GetMotionFlow();
    bool RenderPrivateData(int nWndIndex, int nType, bool bEnable);
    int GetRenderPrivateData(int nWndIndex);
    bool SetRotateAngle(int nAngle);
    int GetRotateAngle();
    void SetColor(int nBrightness, int nContrast, int nSaturation, int nHue);
    bool SetPartZoom(bool bEnable);
    bool IsPartZoom();
    bool SetImageScaleMode(int nWndIndex, int nMode);
    bool GetImageScaleMode(int nWndIndex, int* pMode);
    bool GetPicSizeByWHRatio(int nWndIndex, int* pWidth, int* pHeight);
    bool SetPlayWndPrecentMode(int nWndIndex, int nMode);
    bool SetRepeatPointA(unsigned int nFrame);
    bool GetRepeatPointA(bool* pbSet, unsigned int* pnFrame);
    bool SetRepeatPointB(unsigned int nFrame);
    bool GetRepeatPointB(bool* pbSet, unsigned int* pnFrame);
    bool ClearRepeatPoints();

    // ---- Capture (selected window). CapPic: 1 written, 0 failed, 2 not enough space, 3 not written.
    int CapPic(int nSaveType, QString strFolder);
    // Starts the shared writer unless it runs and makes the folder, then starts or ends the run.
    bool ConCapPic(bool bStart, int nMode, int nGap, int nMaxNum, QString strFolder, int nSaveType);
    bool IsConCapPic();
    // The writer shared by all windows.
    CConCapThread* GetConCapThread() { return &m_ConCapThread; }

    // ---- Synchronous play: the flag the routing obeys
    bool SetSyncPlay(bool bSync);
    bool IsSyncPlay() const { return m_bSyncPlay; }
    // ---- Synchronous play (CDlgShowSync.cpp): every window that plays or is paused reopened into the
    // library's group 0, progress and seeks as fractions of the whole days the recordings span.
    // Toggles; false (after the message) when a window holds no local file or the recordings have no
    // common time, nothing changed then.
    bool SyncPlay();
    // The progress of the window that lags most and its time; false outside synchronous play.
    bool GetSyncPlayPrecent(double* pdPrecent, VIDR_SYSTEM_TIME* pstTime);
    // Seeks every window to the time at dPrecent of the span; false, nothing changed, outside the
    // synchronised period.
    bool SetSyncPlayPrecent(double dPrecent);
    // Appends copies of the records to *pVecInfo (not emptied first) and copies the two ranges out.
    bool GetSyncPlayInfo(std::vector<SyncPlayInfo>* pVecInfo, FILE_INFO_SYNC* pRangeA, FILE_INFO_SYNC* pRangeB);
    // Whether window i still takes part in the group's play (false after its file end or a seek past
    // its end); false outside 0..15.
    bool IsSyncWndActive(int nWndIndex) const;

signals:
    void Sig_FileEnd(int nSubWndIndex);
    void Sig_ChangeSelWnd(int nSubWndIndex);
    void Sig_UpdateCtrlStatus();
    void Sig_FileRefCreated(int nSubWndIndex);
    void Sig_MousePressEvent(QMouseEvent* event);
    void Sig_MouseMoveEvent(QMouseEvent* event);
    void Sig_KeyPressEvent(QKeyEvent* event);
    void Sig_DbClickPlayWnd(int nSubWndIndex);
    void Sig_TopLevelChanged();
    void Sig_UpdateThumbnail(QString strFilePath, QImage* pImage, Item_FileInfo* pFileInfo);
    void Sig_OpenFiles();
    void Sig_OpenFolder();
    void Sig_OpenURL();
    void Sig_NetStreamStartSound(int nSubWndIndex);
    void Sig_Update();
    void Sig_WatermarkChanged(int nSubWndIndex); // relayed from the window

public slots:
    bool On_DbClickPlayWnd(int nWndIndex);
    bool On_ChangeSelWnd(int nWndIndex);
    bool On_FileEnd(int nPlayWndIndex);
    bool On_MousePressEvent(QMouseEvent* event);
    bool On_MouseMoveEvent(QMouseEvent* event);
    bool On_ConCapPicFail(int nSubWndIndex);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ConnectSignals();
    void Release();
    // The window at an index 0..15, null outside or when missing.
    CPlayWnd* WndAt(int nWndIndex) const;
    CPlayWnd* SelWnd() const { return WndAt(m_nSelWndIndex); }
    // A seek of the selected window outside synchronous play, and the controls brought up to date.
    bool SeekSelWnd(const std::function<bool(CPlayWnd*)>& fnSeek);

    // First member, so it is built before Init hands it to the windows; Release stops it before any
    // window goes, because the windows feed it frames.
    CConCapThread m_ConCapThread;
    StartPageWnd* m_pStartPageWnd;
    FILE_INFO_SYNC m_stSyncRangeA;
    FILE_INFO_SYNC m_stSyncRangeB;
    std::vector<SyncPlayInfo> m_vecSyncPlayInfo;
    bool m_bSyncWndActive[MAX_PLAY_WND];
    CPlayWnd* m_pPlayWnd[MAX_PLAY_WND];
    int m_nPlayWndNum;
    int m_nSelWndIndex;
    bool m_bSelWndMaximized;
    bool m_bSyncPlay;
    IPlayAreaHost* m_pMainDlg; // the main window; not owned
    bool m_bGlobalPaused;
    bool m_bPausedByGlobal[MAX_PLAY_WND];
    QGridLayout* m_pGridLayout;
};
