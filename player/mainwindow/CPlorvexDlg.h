// The player's one main window: a frameless dialog with the title bar, the playlist panel, the status
// bar, the play area and the control bar. It owns the configuration, creates the play area, the
// playlist and the pop-ups, and is the only caller of all of them. The play area asks it back only
// through IPlayAreaHost, handed down when the play area is made.
//
// The code is split by area: CPlorvexDlg.cpp (life cycle, connections), _Form (widget tree and style
// sheets), _Menus (the play window's context menu), _Timer (player timer and control states),
// _Language (texts), and one file per command area. Two features are classes of their own: the menus
// and their actions (CMainMenu) and the full-screen bars' slides and timers (CFullScreenBars).
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "CFullScreenBars.h"
#include "CMainMenu.h"
#include "CPlayerConfigFile.h"
#include "IPlayAreaHost.h"
#include "PlayerConfig.h"
#include "PlayerCtrlState.h"
#include "VidarunTypes.h"

#include <deque>
#include <memory>
#include <utility>

class AutoExpandWnd;
class CCustomSlider;
class CDlgShow;
class CPlayWndLayoutMenu;
class CPlaylist;
class CSkinButton;
class HotKeyRelay;
class CToolsMenu;
class CustomPlayerSlider;
class CPlayerSetDlg;
class CWatermarkDlg;
class Orbiscope;
class QAbstractButton;
class QAction;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QSpacerItem;
class QTimer;
class QVBoxLayout;
class PlayListSearchBar;
class SliderTips;
class SyncPlayProgressDlg;
class SyncPlayProgressFullScreenDlg;
class TextLabel;
struct OpenInfo;

// ---- Opening media and transport: what happens at a file's end (not saved; every run starts with 1).
enum PlayOrderMode {
    PLAY_ORDER_SINGLE = 1,     // the window stops
    PLAY_ORDER_LIST = 2,       // the next playlist entry that is no stream; after the last, stop
    PLAY_ORDER_REPEAT_ONE = 3, // the same file again from its start
    PLAY_ORDER_REPEAT_ALL = 4, // as 2, wrapping to the first entry
};
// ---- end of opening media and transport

class CPlorvexDlg : public QDialog, public IPlayAreaHost {
    Q_OBJECT
public:
    // The window is built at this size and never made smaller.
    static constexpr QSize MIN_WND_SIZE{914, 565};

    // Only sets fields; Init builds the window.
    explicit CPlorvexDlg(QWidget* pParent = nullptr);
    ~CPlorvexDlg() override;

    // The main window recorded by the constructor (null before): parent of the message boxes.
    static QWidget* GetMainDlg();

    // Loads the configuration and builds and wires the window; false when the form or the time tip
    // cannot be created.
    bool Init();
    // Puts the entries saved at the last exit back into the playlist (at most 200); opens nothing.
    bool RestorePlaylistFiles();
    // Rebuilds the saved list, writes "GlobalConfig.xml" and "PlayerConfig.xml", releases what the
    // window created on demand and the language tables. Run once, after the event loop.
    bool SaveStateOnExit();

    // Every default of the configuration, the saved list cleared; false only for a null record.
    bool SetDefaultConfig(PlayerConfig* pConfig);
    // Defaults, then "PlayerConfig.xml"; when that cannot be read, the language of "GlobalConfig.xml".
    // Hands the decoded-picture budget of "GlobalConfig.xml" (else the default) to the playback library.
    bool LoadPlayerConfig();
    // Writes "GlobalConfig.xml" (the language, the budget kept as read) and then "PlayerConfig.xml";
    // the result of the latter.
    bool SavePlayerConfig();
    PlayerConfig* GetPlayerConfig() { return &m_PlayerConfig; }

    // Adds the files to the playlist and opens them (the Open Files command's way). Several files
    // open one window per turn of the event loop, the first at once: the window stays responsive
    // and each play window starts as soon as it is ready.
    bool OpenFiles(QStringList lstFiles);
    // Whether windows of the last Open Files command are still waiting for their turn.
    bool HasQueuedOpens() const { return !m_queuedOpens.empty(); }
    bool OpenInWindow(int nWndIndex, OpenInfo* pOpenInfo);
    // ---- Opening media and transport (CPlorvexDlg_Open.cpp, CPlorvexDlg_Transport.cpp)
    // The steps of On_OpenFileInSelWnd on a record the caller keeps.
    bool OpenFileInSelWnd(OpenInfo& openInfo);
    // Opens the first queued window and posts the next turn while any is left.
    void OpenNextQueued();
    // Whether the nth window (from 0) an open of several files fills is selected before it opens: each
    // in turn, but only the first while one window is shown enlarged, which then shows it.
    bool SelectsWhenOpened(int nNth) const;
    bool InputDecryptKeys(QMap<QString, QString>& mapFileKeys);
    bool ShowOpenFileDlg(QStringList& lstFiles, int nMaxNum);
    bool ShowOpenFolderDlg(QStringList& lstFiles, int nMaxNum);
    bool SetVolume(int nVolume);
    bool PlayByWndIndex(int nWndIndex);
    bool StopByWndIndex(int nWndIndex);
    // ---- end of opening media and transport

    // ---- What the play area and the synchronous-play rulers ask (IPlayAreaHost)
    QWidget* HostWidget() override { return this; }
    int GetSelWndIndex() override;
    int GetPlayState() override;
    bool IsSyncPlay() override;
    QString GetVolumeUpHotKeyText() override;
    // ---- end of what the play area asks
    QString GetCurFilePath();

    bool ReTranslateUI();
    bool ReTranslateMenus();
    bool ReTranslateButtonTips();
    bool UpdateRightMenuState();
    bool UpdateRepeatMarkers();
    // A-B points of the selected window (frame numbers); the bar's markers follow. False in
    // synchronous play or when the window refuses the point.
    bool SetRepeatPointA(unsigned int nFrame);
    bool SetRepeatPointB(unsigned int nFrame);

    // The window rectangle that shows a picture of nPicWidth x nPicHeight at the scale nMode
    // (PlayWndPrecentMode 1..4) inside the frame szFrame around the play area, on a screen whose
    // free area is rcAvail; never below the window's minimum size. False for another mode; when the
    // window needs the whole free area, *pbMaximize is set and *pRect is rcAvail.
    static bool WindowRectForPicture(const QSize& szFrame, int nPicWidth, int nPicHeight, int nMode,
                                     const QRect& rcAvail, QRect* pRect, bool* pbMaximize);

    // Stay on top: 0 never, 1 while a window plays or is paused (re-evaluated by every call), 2 always;
    // another value changes nothing. False only for mode 1 without play area.
    bool SetTopMode(int nTopMode);

signals:
    void Sig_ShowAutoExpandWnd(int nFileCount, bool bActive);

public slots:
    // Player timer and control states.
    bool On_PlayerTimer();
    bool On_UpdateCtrlsState();

    // Opening media.
    bool On_OpenFiles();
    bool On_OpenFolder();
    bool On_OpenURL();
    bool On_AddFiles();
    bool On_OpenFileInSelWnd(OpenInfo* pOpenInfo);
    bool On_ShowInputKeyDlg();
    void On_ShowOpenMenu_OpenBtn();
    void On_PopOpenMenu(QPoint ptGlobal);

    // Transport and play modes.
    void On_PlayOrPause() override;
    bool On_Stop();
    bool On_GoToBegin();
    bool On_GoToEnd();
    bool On_FrameForward();
    bool On_FrameBackward();
    bool On_Fast();
    bool On_Slow();
    bool On_RestoreCommonSpeed();
    bool On_ReversePlay();
    bool On_Mute();
    bool On_SliderSetVolume(int nVolume);
    bool On_SetPlayProgress(int nValue);
    void On_PlayProgressSliderMousePress();
    void On_PlayProgressSliderMouseRelease();
    bool On_FilePlayEnd(int nWndIndex);
    bool On_ChangeSelectWnd(int nWndIndex);
    bool On_FileRefCreated(int nWndIndex);
    bool On_NetStreamStartSound(int nWndIndex);
    void On_SwitchPlayMode(QAction* pAction);

    // Synchronous play.
    bool On_SyncPlay();
    bool On_SyncPlayLocate(double dPrecent, VIDR_SYSTEM_TIME* pTime);

    // Playlist commands.
    bool On_DelSelFiles();
    bool On_ClearPlaylist();
    bool On_ClearInvalidFiles();
    bool On_CloseByFilePath(QString strFilePath);
    bool On_OpenCurFileFolder();
    bool On_ShowHidePlaylist();
    bool On_ShowSearchBar();
    bool On_ShowPlaylistRightMenu(QPoint pt);
    bool On_ShowPlaylistDelMenu();
    bool On_ShowPlayModeMenu();

    // Locate, picture and capture.
    bool On_ShowTimeStampLocateDlg();
    bool On_ShowFrameLocateDlg();
    bool On_ShowGlobalTimeLocateDlg();
    bool On_PlayLocate(int nLocateType, int nValue);
    bool On_PlayLocateByGlobalTime(VIDR_SYSTEM_TIME* pTime);
    bool On_SwitchImgRotate(QAction* pAction);
    bool On_SwitchThrowFrame(QAction* pAction);
    bool On_SwitchMotionFlow(QAction* pAction);
    bool On_ShowIVSInfo(QAction* pAction);
    bool On_ABRepeat();
    bool On_ChangeRepeatPointValue(bool bPointA, unsigned int nValue);
    bool On_PlayProgressSliderMouseMoveValue(bool bShow, QPoint pt, unsigned int nValue);
    bool On_ShowColorAdjustDlg();
    bool On_AdjustSelWndColor(int nBrightness, int nContrast, int nSaturation, int nHue);
    bool On_CapPic();
    bool On_ConCapPic();
    bool On_PartZoom();

    // Dialogs.
    bool On_ShowWatermarkDlg();
    bool On_WatermarkTimer();
    // Refills the watermark window at once when the selected window's record changes or another
    // window is selected.
    bool On_WatermarkOfWndChanged(int nSubWndIndex);
    bool On_ShowFileInfoDlg();
    bool On_ShowAboutDlg();
    bool On_ShowUserManual();
    bool On_ShowPlaySettingDlg();
    bool On_ApplyPlayerSetting();

    // Companion programs and fisheye.
    // Starts a companion beside the player with the language, and with bWithFile also the selected
    // window's file; a missing one is reported and false.
    bool StartTool(const QString& strExeName, bool bWithFile);
    bool On_ShowFileConvertDlg(bool bWithFile);
    bool On_ShowJointraDlg(bool bWithFile);
    bool On_ShowSnippraDlg(bool bWithFile);
    bool On_ShowFluminoDlg(bool bWithFile);
    bool On_RightMenuSnippraClick();
    bool On_RightMenuFileConvertClick();
    bool On_RightMenuJointraClick();
    bool On_RightMenuTrsStreamClick();
    bool On_OpenFEC();
    bool On_ShowPanoDlg(bool bUnused);
    bool On_PlayOrPauseWhenFECOpen();

    // Full screen and stay on top.
    bool On_FullScreen();
    bool On_FullScreenMouseDetectTimer();
    bool On_FullScreenHideTimer();
    bool On_TopLevelChanged();
    bool On_SwitchTopMode(QAction* pAction);
    bool On_TopDisplay();

    // Window events, drag and drop, hot keys.
    bool On_KeyPressEvent(QKeyEvent* event);
    bool On_DlgShowMousePressEvent(QMouseEvent* event);
    bool On_DlgShowMouseMoveEvent(QMouseEvent* event);
    void On_DbClickPlayWnd(int nWndIndex);
    bool On_ShowAutoExpandWnd(int nFileCount, bool bActive);

    // Window size, language, layout and pop-ups.
    bool On_ShowMinimized();
    bool On_ShowMaximized();
    bool On_SwitchPlayWndPrecentMode(QAction* pAction);
    bool On_ChangeLanguageCN_EN();
    bool On_SwitchLanguage(QAction* pAction);
    bool On_SwitchImageScaleMode(QAction* pAction);
    bool On_SwitchLayoutMode(QAction* pAction);
    bool On_ChangePlayWndNum(int nWndNum);
    bool On_ShowSelectMultiWndsDlg();
    bool On_ShowToolsDlg();
    bool On_ShowMainMenu();
    bool On_Exit();

public:
    // Both lead to the exit sequence through the event loop's end; Escape never closes the window.
    void reject() override;

protected:
    virtual bool SetupUI(QWidget* pParent);
    bool InitStyleSheets();
    bool CreateMenus();
    bool ConnectSignals();

    // Reads the play area for one state update; false without play area. Virtual so a test can stand
    // in for the play windows.
    virtual bool ReadPlayArea(PlayAreaSnapshot* pSnap);
    // The free area of the primary screen (without task bars), which the size commands and the
    // pop-ups fit into. Virtual because the off-screen test platform has one fixed, small screen.
    virtual QRect PrimaryScreenAvailableGeometry() const;
    // Places a pop-up under (or, near the bottom of the screen, above) a control-bar button.
    void PlacePopupUnderButton(QWidget* pPopup, QWidget* pButton);
    // ---- Opening media and transport: the choosers (virtual so a test can answer them) and helpers.
    virtual QStringList RunOpenFileChooser(const QString& strTitle, const QString& strFolder, const QString& strFilter);
    virtual QString RunOpenFolderChooser(const QString& strTitle, const QString& strStartFolder);
    // A message box under "Information" with the main window as parent.
    void ShowInformation(const char* pszKey, const char* pszDefault);
    // Clears the played time an entry shows unless another window still plays or pauses that path.
    void ClearPlayProgressUnlessActive(int nWndIndex, const QString& strFilePath);
    // True (after its message) when the selected window plays or pauses a network stream.
    bool RefuseActiveNetStream();
    // ---- end of opening media and transport

    // ---- Synchronous play (CPlorvexDlg_SyncPlay.cpp)
    // Makes the two rulers on first use; places the ruler directly under the window at its width and
    // shows it (bShow, outside full screen), or hides both. False without control bar.
    bool ShowSyncPlayProgress(bool bShow);
    // Slides the full-screen ruler in or out.
    bool ShowFullScreenSyncProgress(bool bShow);
    // The rulers follow the play every player tick and the selection at each change.
    void UpdateSyncPlayRulers(bool bRedraw);
    // ---- end of synchronous play

    // ---- Full screen (CPlorvexDlg_WindowModes.cpp)
    // The bars' slides and the two full-screen timers (CFullScreenBars), each made once.
    bool CreateFullScreenAnimations();
    // Gives the windows of full screen (the picture, its bars and ruler) the stay-on-top hint the main
    // window would have, and keeps the bars tied to the picture.
    void ApplyFullScreenStayOnTop();
    // Makes the full-screen ruler a window of the full-screen picture's at the screen's width, declining
    // the keyboard, whether synchronous play began before full screen or in it; nothing out of full
    // screen.
    void TieFullScreenRuler();
    // Follows a full-screen request of the picture until the window manager has answered it: looks at
    // where the window system has the picture, asks again when the request was left unanswered, and
    // makes Qt's idea of the picture's size agree with a granted one.
    void WaitForFullScreenAnswer();
    void LookForFullScreenAnswer();
    // ---- end of full screen

    // ---- Playlist commands
    // Shows the file selected in the file manager (the path travels as one argument, never through a
    // shell). Virtual so a test can see the path without starting a file manager.
    virtual bool ShowFileInFolder(const QString& strFilePath);
    // The one-pixel line under the playlist tool bar: dark, or lit under the search button.
    void UpdateListBottomBorder(bool bLitUnderSearchButton);
    // ---- end of playlist commands

    // ---- Dialogs (CPlorvexDlg_Dialogs.cpp)
    // The user manual in the configured language, in UserManualFolder.
    QString UserManualPath() const;
    // The program's folder; virtual so a test can point elsewhere.
    virtual QString UserManualFolder() const;
    // Opens a document with the desktop's viewer. Virtual so a test can see the path instead.
    virtual bool OpenDocument(const QString& strPath);
    // ---- end of dialogs
    MainWndFlags CurrentFlags() const;
    void ApplyCtrlStates(const CtrlStates& states);
    bool ApplyRightMenuState();

    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    CSkinButton* CtrlButton(ECtrlButton eButton) const;

    QPoint m_ptDragStart;
    bool m_bTitleBarPressed;
    bool m_bMaximized;
    QRect m_rcNormalGeometry;
    bool m_bFullScreen;
    CFullScreenBars m_FullScreenBars;
    HotKeyRelay* m_pHotKeyRelay = nullptr; // hot keys pressed in the full-screen bars; made at first use
    QTimer* m_pFullScreenAnswer = nullptr; // runs while a full-screen request waits for its answer
    int m_nFullScreenLooks = 0;            // looks since the last request
    int m_nFullScreenAsks = 0;             // requests of this switch
    bool m_bMute;
    QString m_strLastOpenFolder;
    int m_nPlayMode;
    int m_nTopMode;
    bool m_bOnTop;
    CPlayerSetDlg* m_pPlayerSetDlg = nullptr; // made at the first Settings command
    CToolsMenu* m_pToolsMenu = nullptr;
    CPlayWndLayoutMenu* m_pPlayWndLayoutMenu = nullptr;
    CWatermarkDlg* m_pWatermarkDlg = nullptr; // made at the first Watermark command
    // The synchronous-play rulers, made by the first ShowSyncPlayProgress, kept until the exit.
    SyncPlayProgressDlg* m_pSyncPlayProgressDlg = nullptr;
    SyncPlayProgressFullScreenDlg* m_pSyncPlayProgressFullScreenDlg = nullptr;
    QTimer* m_pPlayerTimer = nullptr;
    // Opens of several files waiting for their turn, and whether the next turn is posted
    // (OpenNextQueued).
    struct QueuedOpen {
        int nWndIndex;
        bool bSelects; // the window is selected before it opens
        std::unique_ptr<OpenInfo> pInfo;
    };
    std::deque<QueuedOpen> m_queuedOpens;
    bool m_bOpenTurnPosted = false;
    CPlayerConfigFile m_ConfigFile;
    PlayerConfig m_PlayerConfig;
    AutoExpandWnd* m_pAutoExpandWnd = nullptr;
    int m_nBrightness;
    int m_nContrast;
    int m_nSaturation;
    int m_nHue;
    bool m_bShowPlaylist;
    bool m_bProgressSliderPressed;
    SliderTips* m_pSliderTips = nullptr;
    int m_nSliderTipsTimerId;
    int m_nVolume;

    // "PlayerConfig.xml" was there at start-up but could not be read: it is kept aside before the
    // exit writes a new one, so a damaged file is never lost without a trace.
    bool m_bConfigFileUnreadable;
    // SaveStateOnExit ran (it runs once; the destructor relies on what it released).
    bool m_bStateSaved;

    // The menus, their actions and groups.
    CMainMenu m_Menus;

    // The form, in tree order.
    QVBoxLayout* verticalLayout_4 = nullptr;
    QWidget* m_pTitleBarContainer = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    TextLabel* m_pLabelTitle = nullptr;
    QSpacerItem* m_pTitleSpacer = nullptr;
    CSkinButton* m_pBtnLanguage = nullptr;
    CSkinButton* m_pBtnMainMenu = nullptr;
    CSkinButton* m_pBtnMin = nullptr;
    CSkinButton* m_pBtnMax = nullptr;
    CSkinButton* m_pBtnExit = nullptr;
    QHBoxLayout* m_pHLayoutMainClient = nullptr;
    QWidget* m_pPlaylistCtrlContainer = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    TextLabel* m_pLabelPlaylist = nullptr;
    PlayListSearchBar* m_pPlayListSearchBar = nullptr;
    CPlaylist* m_pPlaylist = nullptr;
    QLabel* m_pLabelListBottomBorder = nullptr;
    QWidget* m_pListToolBarContainer = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    CSkinButton* m_pBtnListAdd = nullptr;
    CSkinButton* m_pBtnListDelete = nullptr;
    CSkinButton* m_pBtnPlayMode = nullptr;
    QSpacerItem* m_pListSpacer = nullptr;
    CSkinButton* m_pBtnSearch = nullptr;
    QWidget* m_pMainWndContainer = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QWidget* m_pStatusBarContainer = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    TextLabel* m_pLabelPlayState = nullptr;
    TextLabel* m_pLabelFileName = nullptr;
    TextLabel* m_pLabelFrameNum = nullptr;
    QSpacerItem* m_pStatusSpacer = nullptr;
    CSkinButton* m_pBtnOrbiscope = nullptr;
    CSkinButton* m_pBtnPartZoom = nullptr;
    CSkinButton* m_pBtnCapPic = nullptr;
    CSkinButton* m_pBtnConCapPic = nullptr;
    CSkinButton* m_pBtnTopMode = nullptr;
    CSkinButton* m_pBtnFullScreen = nullptr;
    CDlgShow* m_pDlgShow = nullptr;
    QWidget* m_pCtrlBarContainer = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* m_pProgressBarContainer = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    TextLabel* m_pLabelPlayedTime = nullptr;
    CustomPlayerSlider* m_pPlayProgressSlider = nullptr;
    TextLabel* m_pLabelTotalTime = nullptr;
    QWidget* m_pCtrlBtnsContainer = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    CSkinButton* m_pBtnPlaylist = nullptr;
    CSkinButton* m_pBtnOpenFiles = nullptr;
    CSkinButton* m_pBtnTools = nullptr;
    QSpacerItem* m_pLeftSpacer = nullptr;
    CSkinButton* m_pBtnReversePlay = nullptr;
    CSkinButton* m_pBtnSlow = nullptr;
    CSkinButton* m_pBtnLastFrame = nullptr;
    CSkinButton* m_pBtnPlayOrPause = nullptr;
    CSkinButton* m_pBtnStop = nullptr;
    CSkinButton* m_pBtnNextFrame = nullptr;
    CSkinButton* m_pBtnFast = nullptr;
    CSkinButton* m_pBtnSyncPlay = nullptr;
    QSpacerItem* m_pRightSpacer = nullptr;
    CSkinButton* m_pBtnMute = nullptr;
    CCustomSlider* m_pSliderSound = nullptr;
    CSkinButton* m_pBtnLayout = nullptr;

    Orbiscope* m_pOrbiscope = nullptr; // the fisheye window of one modal run, else null
};
