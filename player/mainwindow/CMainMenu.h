// The main window's menus and their actions: the main menu with its Open menu, the playlist's
// context and delete menus, the play-mode menu and the play window's context menu. They are built
// once as children of the main window, which connects the actions to its commands and reads and
// checks the actions of its own areas (play mode, window size, stay on top, layout, language).
//
// GUI thread only.
#pragma once

#include "PlayerCtrlState.h"

class QAction;
class QActionGroup;
class QFont;
class QMenuEx;
class QWidget;

class CMainMenu {
public:
    // Creates every menu, action and group still missing as a child of pOwner, then fills the menus
    // and groups; false when an allocation fails (what exists stays). Called once.
    bool Create(QWidget* pOwner);
    // The texts of the current language.
    bool ReTranslate();
    void SetFont(const QFont& font);
    // Checks, enables and shows the items as the play window's context-menu states say.
    void ApplyStates(const RightMenuStates& m);

    // Menus, actions and groups, in declaration order.
    QMenuEx* m_pMenuMain = nullptr;
    QMenuEx* m_pMenuOpen = nullptr;
    QAction* m_pActOpenFile = nullptr;
    QAction* m_pActOpenFolder = nullptr;
    QAction* m_pActOpenURL = nullptr;
    QMenuEx* m_pMenuLanguage = nullptr;
    QAction* m_pActLangEnglish = nullptr;
    QAction* m_pActLangChinese = nullptr;
    QAction* m_pActSetting = nullptr;
    QAction* m_pActUserManual = nullptr;
    QAction* m_pActAbout = nullptr;
    QMenuEx* m_pMenuPlaylistRight = nullptr;
    QAction* m_pActPlayOrPause = nullptr;
    QAction* m_pActDelSelFiles = nullptr;
    QAction* m_pActRemoveInvalidFiles = nullptr;
    QAction* m_pActClearPlaylist = nullptr;
    QAction* m_pActOpenFolderOfFile = nullptr;
    QAction* m_pActSetSecret = nullptr;
    QMenuEx* m_pMenuPlaylistDel = nullptr;
    QMenuEx* m_pMenuPlayMode = nullptr;
    QAction* m_pActSinglePlay = nullptr;
    QAction* m_pActListPlay = nullptr;
    QAction* m_pActSingleRepeat = nullptr;
    QAction* m_pActListRepeat = nullptr;
    QMenuEx* m_pMenuPlayWndRight = nullptr;
    QAction* m_pActFullScreen = nullptr;
    QMenuEx* m_pMenuPlayWndPrecent = nullptr;
    QAction* m_pActDoubleSize = nullptr;
    QAction* m_pActNormalSize = nullptr;
    QAction* m_pActHalfSize = nullptr;
    QAction* m_pActQuarterSize = nullptr;
    QAction* m_pActMute = nullptr;
    QMenuEx* m_pMenuTopDisplay = nullptr;
    QAction* m_pActPlayTop = nullptr;
    QAction* m_pActNeverTop = nullptr;
    QAction* m_pActAlwaysTop = nullptr;
    QMenuEx* m_pMenuPlayControl = nullptr;
    QAction* m_pActStop = nullptr;
    QAction* m_pActBackPlay = nullptr;
    QAction* m_pActTimeStampLocate = nullptr;
    QAction* m_pActFrameLocate = nullptr;
    QAction* m_pActGlobalTimeLocate = nullptr;
    QAction* m_pActNextFrame = nullptr;
    QAction* m_pActLastFrame = nullptr;
    QAction* m_pActSpeedUp = nullptr;
    QAction* m_pActSpeedDown = nullptr;
    QAction* m_pActRestoreCommonSpeed = nullptr;
    QAction* m_pActGotoStart = nullptr;
    QAction* m_pActGotoEnd = nullptr;
    QMenuEx* m_pMenuThrowFrame = nullptr;
    QAction* m_pActDonotThrowB = nullptr;
    QAction* m_pActThrowB1 = nullptr;
    QAction* m_pActThrowB2 = nullptr;
    QMenuEx* m_pMenuMotionFlow = nullptr;
    QAction* m_pActMotionFlowNo = nullptr;
    QAction* m_pActMotionFlowCPU = nullptr;
    QAction* m_pActMotionFlowGPU = nullptr;
    QAction* m_pActABRepeat = nullptr;
    QMenuEx* m_pMenuImageControl = nullptr;
    QMenuEx* m_pMenuWHRatio = nullptr;
    QAction* m_pActWHRatioOriginal = nullptr;
    QAction* m_pActWHRatio4_3 = nullptr;
    QAction* m_pActWHRatio16_9 = nullptr;
    QAction* m_pActWHRatioCovered = nullptr;
    QMenuEx* m_pMenuImgTurn = nullptr;
    QAction* m_pActTurn0 = nullptr;
    QAction* m_pActTurnLeft90 = nullptr;
    QAction* m_pActTurnRight90 = nullptr;
    QAction* m_pActTurn180 = nullptr;
    QAction* m_pActColorAdjust = nullptr;
    QAction* m_pActWatermark = nullptr;
    QMenuEx* m_pMenuIVS = nullptr;
    QAction* m_pActIVSAnaIntelData = nullptr;
    QAction* m_pActIVSMD = nullptr;
    QAction* m_pActIVSAddPos = nullptr;
    QMenuEx* m_pMenuPlayWndLayout = nullptr;
    QAction* m_pAct1PlayWnd = nullptr;
    QAction* m_pAct4PlayWnd = nullptr;
    QAction* m_pAct9PlayWnd = nullptr;
    QAction* m_pAct16PlayWnd = nullptr;
    QAction* m_pActCapture = nullptr;
    QAction* m_pActContinuousCapture = nullptr;
    QAction* m_pActPartZoom = nullptr;
    QAction* m_pActCut = nullptr;
    QAction* m_pActConvert = nullptr;
    QAction* m_pActMerge = nullptr;
    QAction* m_pActFlumino = nullptr;
    QAction* m_pActFisheyeExpansion = nullptr;
    QAction* m_pActFileInfo = nullptr;
    QActionGroup* m_pActGroupLanguage = nullptr;
    QActionGroup* m_pActGroupPlayMode = nullptr;
    QActionGroup* m_pActGroupPlayWndPrecent = nullptr;
    QActionGroup* m_pActGroupTopMode = nullptr;
    QActionGroup* m_pActGroupWHRatio = nullptr;
    QActionGroup* m_pActGroupLayout = nullptr;
    QActionGroup* m_pActGroupThrowFrame = nullptr;
    QActionGroup* m_pActGroupMotionFlow = nullptr;
    QActionGroup* m_pActGroupImgTurn = nullptr;
    QActionGroup* m_pActGroupIVS = nullptr;
};
