// The main window's menus: what they hold, their texts and the context menu's states.
#include "CMainMenu.h"

#include "CLanguageParser.h"
#include "WidgetsEx.h"

#include <QAction>
#include <QActionGroup>

#include <new>

namespace {

// One row of the translation table. Exactly one of the two pointers is set, naming either a menu,
// whose title is set, or an action, whose text is set. Both hold the address of a member pointer,
// so the loop reads the pointer as it is when ReTranslate runs.
struct MenuText {
    QMenuEx** ppMenu;
    QAction** ppAction;
    // pszKey is the language string id. pszDefault is the English text passed to FindString as its
    // fallback.
    const char* pszKey;
    const char* pszDefault;
};

} // namespace

// Three passes create the menus, then the actions, then the groups, each only where its pointer is
// null and each parented to pOwner. After that the method marks the checkable actions, fills the
// menus and joins the groups. An allocation failure returns false at once, leaving the objects
// made so far in place and no menu filled.
bool CMainMenu::Create(QWidget* pOwner)
{
    // Menus and actions, in declaration order.
    QMenuEx** apMenus[] = {&m_pMenuMain,         &m_pMenuOpen,        &m_pMenuLanguage,     &m_pMenuPlaylistRight,
                           &m_pMenuPlaylistDel,  &m_pMenuPlayMode,    &m_pMenuPlayWndRight, &m_pMenuPlayWndPrecent,
                           &m_pMenuTopDisplay,   &m_pMenuPlayControl, &m_pMenuThrowFrame,   &m_pMenuMotionFlow,
                           &m_pMenuImageControl, &m_pMenuWHRatio,     &m_pMenuImgTurn,      &m_pMenuIVS,
                           &m_pMenuPlayWndLayout};
    for (QMenuEx** ppMenu : apMenus) {
        if (!*ppMenu) {
            *ppMenu = new (std::nothrow) QMenuEx(pOwner);
            if (!*ppMenu)
                return false;
        }
    }
    // Each action exists once, even where it shows in several menus. A QAction can sit in many
    // menus, so its text, enabled state and check mark are shared by all of them.
    QAction** apActions[] = {&m_pActOpenFile,
                             &m_pActOpenFolder,
                             &m_pActOpenURL,
                             &m_pActLangEnglish,
                             &m_pActLangChinese,
                             &m_pActSetting,
                             &m_pActUserManual,
                             &m_pActAbout,
                             &m_pActPlayOrPause,
                             &m_pActDelSelFiles,
                             &m_pActRemoveInvalidFiles,
                             &m_pActClearPlaylist,
                             &m_pActOpenFolderOfFile,
                             &m_pActSetSecret,
                             &m_pActSinglePlay,
                             &m_pActListPlay,
                             &m_pActSingleRepeat,
                             &m_pActListRepeat,
                             &m_pActFullScreen,
                             &m_pActDoubleSize,
                             &m_pActNormalSize,
                             &m_pActHalfSize,
                             &m_pActQuarterSize,
                             &m_pActMute,
                             &m_pActPlayTop,
                             &m_pActNeverTop,
                             &m_pActAlwaysTop,
                             &m_pActStop,
                             &m_pActBackPlay,
                             &m_pActTimeStampLocate,
                             &m_pActFrameLocate,
                             &m_pActGlobalTimeLocate,
                             &m_pActNextFrame,
                             &m_pActLastFrame,
                             &m_pActSpeedUp,
                             &m_pActSpeedDown,
                             &m_pActRestoreCommonSpeed,
                             &m_pActGotoStart,
                             &m_pActGotoEnd,
                             &m_pActDonotThrowB,
                             &m_pActThrowB1,
                             &m_pActThrowB2,
                             &m_pActMotionFlowNo,
                             &m_pActMotionFlowCPU,
                             &m_pActMotionFlowGPU,
                             &m_pActABRepeat,
                             &m_pActWHRatioOriginal,
                             &m_pActWHRatio4_3,
                             &m_pActWHRatio16_9,
                             &m_pActWHRatioCovered,
                             &m_pActTurn0,
                             &m_pActTurnLeft90,
                             &m_pActTurnRight90,
                             &m_pActTurn180,
                             &m_pActColorAdjust,
                             &m_pActWatermark,
                             &m_pActIVSAnaIntelData,
                             &m_pActIVSMD,
                             &m_pActIVSAddPos,
                             &m_pAct1PlayWnd,
                             &m_pAct4PlayWnd,
                             &m_pAct9PlayWnd,
                             &m_pAct16PlayWnd,
                             &m_pActCapture,
                             &m_pActContinuousCapture,
                             &m_pActPartZoom,
                             &m_pActCut,
                             &m_pActConvert,
                             &m_pActMerge,
                             &m_pActFlumino,
                             &m_pActFisheyeExpansion,
                             &m_pActFileInfo};
    for (QAction** ppAction : apActions) {
        if (!*ppAction) {
            *ppAction = new (std::nothrow) QAction(pOwner);
            if (!*ppAction)
                return false;
        }
    }
    QActionGroup** apGroups[] = {&m_pActGroupLanguage,   &m_pActGroupPlayMode,   &m_pActGroupPlayWndPrecent,
                                 &m_pActGroupTopMode,    &m_pActGroupWHRatio,    &m_pActGroupLayout,
                                 &m_pActGroupThrowFrame, &m_pActGroupMotionFlow, &m_pActGroupImgTurn,
                                 &m_pActGroupIVS};
    for (QActionGroup** ppGroup : apGroups) {
        if (!*ppGroup) {
            *ppGroup = new (std::nothrow) QActionGroup(pOwner);
            if (!*ppGroup)
                return false;
        }
    }

    // These 36 actions get a check mark. The four window-size actions are not in the list, so they
    // never show one, and setChecked does nothing on an action that is not checkable.
    QAction* apCheckable[] = {m_pActLangEnglish,   m_pActLangChinese,   m_pActSinglePlay,        m_pActListPlay,
                              m_pActSingleRepeat,  m_pActListRepeat,    m_pActFullScreen,        m_pActMute,
                              m_pActPlayTop,       m_pActNeverTop,      m_pActAlwaysTop,         m_pActBackPlay,
                              m_pActDonotThrowB,   m_pActThrowB1,       m_pActThrowB2,           m_pActMotionFlowNo,
                              m_pActMotionFlowCPU, m_pActMotionFlowGPU, m_pActABRepeat,          m_pActWHRatioOriginal,
                              m_pActWHRatio4_3,    m_pActWHRatio16_9,   m_pActWHRatioCovered,    m_pActTurn0,
                              m_pActTurnLeft90,    m_pActTurnRight90,   m_pActTurn180,           m_pActIVSAnaIntelData,
                              m_pActIVSMD,         m_pActIVSAddPos,     m_pAct1PlayWnd,          m_pAct4PlayWnd,
                              m_pAct9PlayWnd,      m_pAct16PlayWnd,     m_pActContinuousCapture, m_pActPartZoom};
    // Reaching this point means every pass succeeded, so no pointer here is null.
    for (QAction* pAction : apCheckable)
        pAction->setCheckable(true);

    // Menus. The language menu is built but offered nowhere.
    m_pMenuMain->addMenu(m_pMenuOpen);
    m_pMenuOpen->addActions({m_pActOpenFile, m_pActOpenFolder, m_pActOpenURL});
    m_pMenuLanguage->addActions({m_pActLangEnglish, m_pActLangChinese});
    m_pMenuMain->addActions({m_pActSetting, m_pActUserManual, m_pActAbout});

    // The playlist's context menu, in four blocks: play/pause; the three delete actions; opening
    // the file's folder; entering a key.
    m_pMenuPlaylistRight->addAction(m_pActPlayOrPause);
    m_pMenuPlaylistRight->addSeparator();
    m_pMenuPlaylistRight->addActions({m_pActDelSelFiles, m_pActRemoveInvalidFiles, m_pActClearPlaylist});
    m_pMenuPlaylistRight->addSeparator();
    m_pMenuPlaylistRight->addAction(m_pActOpenFolderOfFile);
    m_pMenuPlaylistRight->addSeparator();
    m_pMenuPlaylistRight->addAction(m_pActSetSecret);

    // The same three delete actions also fill the playlist's delete menu, so enabling or renaming
    // one changes both menus.
    m_pMenuPlaylistDel->addActions({m_pActDelSelFiles, m_pActRemoveInvalidFiles, m_pActClearPlaylist});
    m_pMenuPlayMode->addActions({m_pActSinglePlay, m_pActListPlay, m_pActSingleRepeat, m_pActListRepeat});

    // r is the play window's context menu, filled top to bottom in the order it shows, with its
    // submenus filled as they are added.
    QMenuEx* r = m_pMenuPlayWndRight;
    r->addSeparator();
    r->addAction(m_pActFullScreen);
    r->addSeparator();
    r->addMenu(m_pMenuTopDisplay);
    m_pMenuTopDisplay->addActions({m_pActPlayTop, m_pActNeverTop, m_pActAlwaysTop});
    r->addMenu(m_pMenuPlayControl);
    m_pMenuPlayControl->addActions({m_pActPlayOrPause, m_pActStop});
    m_pMenuPlayControl->addSeparator();
    // Reverse play, the three locate modes, frame stepping, speed and jumping to either end form
    // one block.
    m_pMenuPlayControl->addActions({m_pActBackPlay, m_pActTimeStampLocate, m_pActFrameLocate, m_pActGlobalTimeLocate,
                                    m_pActNextFrame, m_pActLastFrame, m_pActSpeedUp, m_pActSpeedDown,
                                    m_pActRestoreCommonSpeed, m_pActGotoStart, m_pActGotoEnd});
    m_pMenuPlayControl->addSeparator();
    m_pMenuPlayControl->addMenu(m_pMenuThrowFrame);
    m_pMenuThrowFrame->addActions({m_pActDonotThrowB, m_pActThrowB1, m_pActThrowB2});
    m_pMenuPlayControl->addMenu(m_pMenuMotionFlow);
    m_pMenuMotionFlow->addActions({m_pActMotionFlowNo, m_pActMotionFlowCPU, m_pActMotionFlowGPU});
    m_pMenuPlayControl->addSeparator();
    m_pMenuPlayControl->addAction(m_pActABRepeat);
    // The play-mode submenu is shared with the standalone play-mode menu made earlier, not a copy.
    r->addMenu(m_pMenuPlayMode);
    r->addAction(m_pActMute);
    r->addMenu(m_pMenuImageControl);
    m_pMenuImageControl->addMenu(m_pMenuImgTurn);
    m_pMenuImgTurn->addActions({m_pActTurn0, m_pActTurnLeft90, m_pActTurnRight90, m_pActTurn180});
    m_pMenuImageControl->addSeparator();
    m_pMenuImageControl->addAction(m_pActColorAdjust);
    m_pMenuImageControl->addSeparator();
    m_pMenuImageControl->addAction(m_pActWatermark);
    m_pMenuImageControl->addMenu(m_pMenuIVS);
    m_pMenuIVS->addActions({m_pActIVSAnaIntelData, m_pActIVSMD, m_pActIVSAddPos});
    r->addMenu(m_pMenuWHRatio);
    m_pMenuWHRatio->addActions({m_pActWHRatioOriginal, m_pActWHRatio4_3, m_pActWHRatio16_9, m_pActWHRatioCovered});
    // The window-size submenu sits inside the aspect-ratio menu, so disabling m_pMenuWHRatio also
    // blocks the size entries.
    m_pMenuWHRatio->addMenu(m_pMenuPlayWndPrecent);
    m_pMenuPlayWndPrecent->addActions({m_pActDoubleSize, m_pActNormalSize, m_pActHalfSize, m_pActQuarterSize});
    r->addSeparator();
    r->addMenu(m_pMenuPlayWndLayout);
    m_pMenuPlayWndLayout->addActions({m_pAct1PlayWnd, m_pAct4PlayWnd, m_pAct9PlayWnd, m_pAct16PlayWnd});
    r->addSeparator();
    r->addActions({m_pActCapture, m_pActContinuousCapture, m_pActPartZoom});
    r->addSeparator();
    // The file tools follow, and then the settings and file information. m_pActSetting is the same
    // action shown in the main menu.
    r->addActions({m_pActCut, m_pActConvert, m_pActMerge, m_pActFlumino, m_pActFisheyeExpansion});
    r->addSeparator();
    r->addActions({m_pActSetting, m_pActFileInfo});

    // Groups.
    const struct {
        // One group per row: the group, its members and whether checking one member unchecks the
        // others.
        QActionGroup* pGroup;
        std::initializer_list<QAction*> actions;
        bool bExclusive;
    } aGroups[] = {
        {m_pActGroupLanguage, {m_pActLangEnglish, m_pActLangChinese}, true},
        {m_pActGroupPlayMode, {m_pActSinglePlay, m_pActListPlay, m_pActSingleRepeat, m_pActListRepeat}, true},
        {m_pActGroupPlayWndPrecent, {m_pActDoubleSize, m_pActNormalSize, m_pActHalfSize, m_pActQuarterSize}, false},
        {m_pActGroupTopMode, {m_pActPlayTop, m_pActNeverTop, m_pActAlwaysTop}, true},
        {m_pActGroupWHRatio, {m_pActWHRatioOriginal, m_pActWHRatio4_3, m_pActWHRatio16_9, m_pActWHRatioCovered}, true},
        {m_pActGroupLayout, {m_pAct1PlayWnd, m_pAct4PlayWnd, m_pAct9PlayWnd, m_pAct16PlayWnd}, true},
        {m_pActGroupThrowFrame, {m_pActDonotThrowB, m_pActThrowB1, m_pActThrowB2}, true},
        {m_pActGroupMotionFlow, {m_pActMotionFlowNo, m_pActMotionFlowCPU, m_pActMotionFlowGPU}, true},
        {m_pActGroupImgTurn, {m_pActTurn0, m_pActTurnLeft90, m_pActTurnRight90, m_pActTurn180}, true},
        {m_pActGroupIVS, {m_pActIVSAnaIntelData, m_pActIVSMD, m_pActIVSAddPos}, false},
    };
    // Exclusivity is set after the members are added. Only the size group and the IVS group are
    // non-exclusive: several IVS overlays can be checked at once, while the size actions are not
    // checkable and are only grouped.
    for (const auto& item : aGroups) {
        for (QAction* pAction : item.actions)
            item.pGroup->addAction(pAction);
        item.pGroup->setExclusive(item.bExclusive);
    }
    return true;
}

// Sets every title and text from the current language. Rows whose pointer is still null are
// skipped, so a call before Create changes nothing, and a call after a language change renames
// everything in place.
bool CMainMenu::ReTranslate()
{
    // Every action has a row. m_pMenuMain, m_pMenuPlaylistRight, m_pMenuPlaylistDel and
    // m_pMenuPlayWndRight have none and get no title here. Keys shared with the banner
    // (IDS_PlayWnd_4PlayWnd ...) give the same translation, while the fallbacks differ ("4 window"
    // here against "4-window" there).
    const MenuText aTexts[] = {
        {&m_pMenuOpen, nullptr, "IDS_Global_Open", "Open"},
        {nullptr, &m_pActOpenFile, "IDS_Global_OpenFile", "Open File"},
        {nullptr, &m_pActOpenFolder, "IDS_Global_OpenFolder", "Open Folder"},
        {nullptr, &m_pActOpenURL, "IDS_Global_OpenURL", "Open URL"},
        {&m_pMenuLanguage, nullptr, "IDS_MainWnd_Language", "Language"},
        {nullptr, &m_pActLangEnglish, "IDS_MainWnd_LangEnglish", "English"},
        {nullptr, &m_pActLangChinese, "IDS_MainWnd_LangChinese_SI", "Simplified Chinese"},
        {nullptr, &m_pActSetting, "IDS_Global_Setting", "Setting"},
        {nullptr, &m_pActUserManual, "IDS_Global_UserManual", "User Manual"},
        {nullptr, &m_pActAbout, "IDS_Global_About", "About"},
        {nullptr, &m_pActPlayOrPause, "IDS_Global_PlayOrPause", "Play/Pause"},
        {nullptr, &m_pActDelSelFiles, "IDS_MainWnd_DelFileInPlaylist", "Delete the Selected File"},
        {nullptr, &m_pActRemoveInvalidFiles, "IDS_MainWnd_RemoveInvalidFiles", "Remove invalid files"},
        {nullptr, &m_pActClearPlaylist, "IDS_MainWnd_ClearPlaylist", "Clear the Playlist"},
        {nullptr, &m_pActOpenFolderOfFile, "IDS_MainWnd_OpenFolderOfFile", "Open folder of file"},
        {nullptr, &m_pActSetSecret, "IDS_MainWnd_SetSecret", "Enter Key"},
        {&m_pMenuPlayMode, nullptr, "IDS_MainWnd_PlayMode", "Play Mode"},
        {nullptr, &m_pActSinglePlay, "IDS_MainWnd_SinglePlay", "Single Play"},
        {nullptr, &m_pActListPlay, "IDS_MainWnd_ListPlay", "Playlist Order"},
        {nullptr, &m_pActSingleRepeat, "IDS_MainWnd_SingleRepeat", "Loop Single File"},
        {nullptr, &m_pActListRepeat, "IDS_MainWnd_ListRepeat", "Loop Playlist"},
        {nullptr, &m_pActFullScreen, "IDS_MainWnd_FullScreen", "Full Screen"},
        {&m_pMenuPlayWndPrecent, nullptr, "IDS_MainWnd_PlayWndPrecent", "Play windows precent"},
        {nullptr, &m_pActDoubleSize, "IDS_Global_DoubleSize", "2x"},
        {nullptr, &m_pActNormalSize, "IDS_Global_NormalSize", "Original Size"},
        {nullptr, &m_pActHalfSize, "IDS_Global_HalfSize", "1/2 Size"},
        {nullptr, &m_pActQuarterSize, "IDS_Global_QuarterSize", "1/4 Size"},
        {nullptr, &m_pActMute, "IDS_Global_Mute", "Mute"},
        {&m_pMenuTopDisplay, nullptr, "IDS_MainWnd_TopDiaplay", "Display on Top"},
        {nullptr, &m_pActPlayTop, "IDS_MainWnd_PlayTop", "Only When Playing"},
        {nullptr, &m_pActNeverTop, "IDS_MainWnd_NeverTop", "Never"},
        {nullptr, &m_pActAlwaysTop, "IDS_MainWnd_AlwaysTop", "Always"},
        {&m_pMenuPlayControl, nullptr, "IDS_Global_PlayControl", "Play Control"},
        {nullptr, &m_pActStop, "IDS_Global_Stop", "Stop"},
        {nullptr, &m_pActBackPlay, "IDS_Global_BackPlay", "Reverse Play"},
        {nullptr, &m_pActTimeStampLocate, "IDS_PlaySetDlg_TimeStampLocate", "Locate Time Stamp"},
        {nullptr, &m_pActFrameLocate, "IDS_PlaySetDlg_FrameLocate", "Locate Frame"},
        {nullptr, &m_pActGlobalTimeLocate, "IDS_PlaySetDlg_GlobalTimeLocate", "Locate Global Time"},
        {nullptr, &m_pActNextFrame, "IDS_Global_NextFrame", "Forward One Frame"},
        {nullptr, &m_pActLastFrame, "IDS_Global_LastFrame", "Backward One Frame"},
        {nullptr, &m_pActSpeedUp, "IDS_Global_SpeedUp", "Fast Forward"},
        {nullptr, &m_pActSpeedDown, "IDS_Global_SpeedDown", "Slow Forward"},
        {nullptr, &m_pActRestoreCommonSpeed, "IDS_Global_RestoreCommonSpeed", "Restore Common Speed"},
        {nullptr, &m_pActGotoStart, "IDS_Global_GotoStart", "Back to the Opening"},
        {nullptr, &m_pActGotoEnd, "IDS_Global_GotoEnd", "Go to End"},
        {&m_pMenuThrowFrame, nullptr, "IDS_MainWnd_ThrowFrame", "Throw frame"},
        {nullptr, &m_pActDonotThrowB, "IDS_PlaySetDlg_DonotThrowB", "Don't drop frame"},
        {nullptr, &m_pActThrowB1, "IDS_PlaySetDlg_ThrowB1", "Drop 1 frame"},
        {nullptr, &m_pActThrowB2, "IDS_PlaySetDlg_ThrowB2", "Drop 2 frame"},
        {&m_pMenuMotionFlow, nullptr, "IDS_MainWnd_MotionFlow", "Motion flow"},
        {nullptr, &m_pActMotionFlowNo, "IDS_MainWnd_MotionFlow_No", "No motion flow"},
        {nullptr, &m_pActMotionFlowCPU, "IDS_MainWnd_MotionFlow_CPU", "CPU motion flow"},
        {nullptr, &m_pActMotionFlowGPU, "IDS_MainWnd_MotionFlow_GPU", "GPU motion flow"},
        {nullptr, &m_pActABRepeat, "IDS_MainWnd_ABRepeat", "A-B repeat"},
        {&m_pMenuImageControl, nullptr, "IDS_PlaySetDlg_ImageControl", "Image Control"},
        {&m_pMenuWHRatio, nullptr, "IDS_MainWnd_WHRatio", "Aspect ratio"},
        {nullptr, &m_pActWHRatioOriginal, "IDS_MainWnd_WHRatio_Original", "Original size"},
        {nullptr, &m_pActWHRatio4_3, "IDS_MainWnd_WHRatio_4_3", "4:3"},
        {nullptr, &m_pActWHRatio16_9, "IDS_MainWnd_WHRatio_16_9", "16:9"},
        {nullptr, &m_pActWHRatioCovered, "IDS_MainWnd_WHRatio_Covered", "Covered window"},
        {&m_pMenuImgTurn, nullptr, "IDS_MainWnd_ImgTurn", "Image rotate angle"},
        {nullptr, &m_pActTurn0, "IDS_MainWnd_Turn0", "Turn 0"},
        {nullptr, &m_pActTurnLeft90, "IDS_MainWnd_TurnLeft90", "Turn left 90"},
        {nullptr, &m_pActTurnRight90, "IDS_MainWnd_TurnRight90", "Turn right 90"},
        {nullptr, &m_pActTurn180, "IDS_MainWnd_Turn180", "Turn 180"},
        {nullptr, &m_pActColorAdjust, "IDS_PlaySetDlg_ColorAdjust", "Color Adjustment"},
        {nullptr, &m_pActWatermark, "IDS_Global_Watermark", "Watermark"},
        {&m_pMenuIVS, nullptr, "IDS_Global_IVS", "VCA Info"},
        {nullptr, &m_pActIVSAnaIntelData, "IDS_IVS_AnaIntelData", "Intelligent Analysis"},
        {nullptr, &m_pActIVSMD, "IDS_IVS_MD", "Move Detect"},
        {nullptr, &m_pActIVSAddPos, "IDS_IVS_AddPos", "POS add"},
        {&m_pMenuPlayWndLayout, nullptr, "IDS_PlayWnd_PlayWndLayout", "Layout"},
        {nullptr, &m_pAct1PlayWnd, "IDS_PlayWnd_1PlayWnd", "1 window"},
        {nullptr, &m_pAct4PlayWnd, "IDS_PlayWnd_4PlayWnd", "4 window"},
        {nullptr, &m_pAct9PlayWnd, "IDS_PlayWnd_9PlayWnd", "9 window"},
        {nullptr, &m_pAct16PlayWnd, "IDS_PlayWnd_16PlayWnd", "16 window"},
        {nullptr, &m_pActCapture, "IDS_Global_Capture", "Capture"},
        {nullptr, &m_pActContinuousCapture, "IDS_Global_ContinuousCapture", "Continuous Capture"},
        {nullptr, &m_pActPartZoom, "IDS_Global_Part", "Partial Zoom"},
        {nullptr, &m_pActCut, "IDS_Global_Cut", "Cut"},
        {nullptr, &m_pActConvert, "IDS_Global_Convert", "Convert"},
        {nullptr, &m_pActMerge, "IDS_Global_Merge", "Merge"},
        {nullptr, &m_pActFlumino, "IDS_Global_Flumino", "Fluminoing"},
        {nullptr, &m_pActFisheyeExpansion, "IDS_FEC_FisheyeExpansion", "Fisheye Expansion"},
        {nullptr, &m_pActFileInfo, "IDS_Global_FileInfo", "File Information"},
    };
    for (const MenuText& item : aTexts) {
        QString strText;
        // The defaults are plain ASCII literals. FindString falls back to them when the key gives
        // no text.
        CLanguageParser::FindString(item.pszKey, strText, QString::fromLatin1(item.pszDefault));
        if (item.ppMenu && *item.ppMenu)
            (*item.ppMenu)->setTitle(strText);
        if (item.ppAction && *item.ppAction)
            (*item.ppAction)->setText(strText);
    }
    return true;
}

// Only the menus take the font, and their entries are drawn in it. Null menus are skipped, so this
// can run before Create.
void CMainMenu::SetFont(const QFont& font)
{
    QMenuEx* apMenus[] = {m_pMenuMain,         m_pMenuOpen,        m_pMenuLanguage,     m_pMenuPlaylistRight,
                          m_pMenuPlaylistDel,  m_pMenuPlayMode,    m_pMenuPlayWndRight, m_pMenuPlayWndPrecent,
                          m_pMenuTopDisplay,   m_pMenuPlayControl, m_pMenuThrowFrame,   m_pMenuMotionFlow,
                          m_pMenuImageControl, m_pMenuWHRatio,     m_pMenuImgTurn,      m_pMenuIVS,
                          m_pMenuPlayWndLayout};
    for (QMenuEx* pMenu : apMenus)
        if (pMenu)
            pMenu->setFont(font);
}

// Copies one snapshot of states into the menus. It dereferences every pointer without a check, so
// it must only run after Create has succeeded.
void CMainMenu::ApplyStates(const RightMenuStates& m)
{
    m_pMenuOpen->setEnabled(m.bOpenEnabled);
    // The order must match the indexes of abChecked: 0-2 top mode, 3-6 play mode, 7-10 layout,
    // 11-13 frame dropping, 14-16 motion flow, 17-20 aspect ratio, 21-24 rotation. For example,
    // abChecked[8] set checks the 4-window entry, and its exclusive group unchecks 1, 9 and 16.
    QAction* apChecks[RM_CHECK_COUNT] = {
        m_pActPlayTop,        m_pActNeverTop,      m_pActAlwaysTop,       m_pActSinglePlay,  m_pActListPlay,
        m_pActSingleRepeat,   m_pActListRepeat,    m_pAct1PlayWnd,        m_pAct4PlayWnd,    m_pAct9PlayWnd,
        m_pAct16PlayWnd,      m_pActDonotThrowB,   m_pActThrowB1,         m_pActThrowB2,     m_pActMotionFlowNo,
        m_pActMotionFlowCPU,  m_pActMotionFlowGPU, m_pActWHRatioOriginal, m_pActWHRatio4_3,  m_pActWHRatio16_9,
        m_pActWHRatioCovered, m_pActTurn0,         m_pActTurnLeft90,      m_pActTurnRight90, m_pActTurn180};
    // Checking one member of an exclusive group unchecks the others.
    for (int i = 0; i < RM_CHECK_COUNT; ++i)
        if (m.abChecked[i])
            apChecks[i]->setChecked(true);
    m_pMenuTopDisplay->setEnabled(m.bTopMenuEnabled);
    m_pMenuPlayMode->setEnabled(m.bPlayModeEnabled);
    // Reverse play, mute and full screen belong to no group, so they are set both ways on every
    // call.
    m_pActBackPlay->setChecked(m.bBackPlayChecked);
    m_pActMute->setChecked(m.bMuteChecked);
    m_pActFullScreen->setEnabled(m.bFullScreenEnabled);
    m_pActFullScreen->setChecked(m.bFullScreenChecked);
    // The GPU motion-flow entry is hidden on every call, whatever the snapshot holds.
    m_pActMotionFlowGPU->setVisible(false);
    m_pActIVSAnaIntelData->setChecked(m.bIvsAnaChecked);
    m_pActIVSMD->setChecked(m.bIvsMdChecked);
    m_pActIVSAddPos->setChecked(m.bIvsPosChecked);
    m_pMenuWHRatio->setEnabled(m.bWHRatioEnabled);
    m_pActPartZoom->setChecked(m.bPartZoomChecked);
    m_pActContinuousCapture->setChecked(m.bConCapChecked);
    // Hiding the submenu's own action removes its whole entry from the parent menu, not just its
    // contents.
    m_pMenuPlayWndPrecent->menuAction()->setVisible(m.bWndSizeVisible);
    m_pMenuPlayWndLayout->menuAction()->setVisible(m.bLayoutVisible);

    m_pActPlayOrPause->setVisible(true);
    m_pActPlayOrPause->setEnabled(m.bPlayOrPauseEnabled);
    m_pActStop->setEnabled(m.bStopEnabled);
    // All the stepping and locating actions share one flag. Reverse play takes its check mark
    // above and its enabled state here.
    for (QAction* pAction : {m_pActBackPlay, m_pActTimeStampLocate, m_pActFrameLocate, m_pActGlobalTimeLocate,
                             m_pActNextFrame, m_pActLastFrame, m_pActGotoStart, m_pActGotoEnd})
        pAction->setEnabled(m.bStepEnabled);
    // The three speed actions share a flag of their own.
    for (QAction* pAction : {m_pActSpeedUp, m_pActSpeedDown, m_pActRestoreCommonSpeed})
        pAction->setEnabled(m.bSpeedEnabled);
    m_pActFileInfo->setEnabled(m.bFileInfoEnabled);
    m_pActFisheyeExpansion->setEnabled(m.bFisheyeEnabled);
    // One flag covers everything that acts on the selected play window: its submenus and the
    // capture and zoom actions.
    m_pMenuThrowFrame->setEnabled(m.bSelActiveEnabled);
    m_pMenuMotionFlow->setEnabled(m.bSelActiveEnabled);
    m_pMenuImageControl->setEnabled(m.bSelActiveEnabled);
    for (QAction* pAction : {m_pActCapture, m_pActContinuousCapture, m_pActPartZoom})
        pAction->setEnabled(m.bSelActiveEnabled);
    // A-B repeat takes both its enabled state and its check mark from the snapshot.
    m_pActABRepeat->setEnabled(m.bABEnabled);
    m_pActABRepeat->setChecked(m.bABChecked);
}
