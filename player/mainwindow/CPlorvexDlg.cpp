/*
 * Builds and runs the player's frameless main window and carries its settings between the window
 * and the configuration files. Construction records the window for GetMainDlg. Init then loads the
 * player and suite-wide files, installs Qt's translation, sets up the widgets and menus, and
 * connects them to this window's slots. LoadPlayerConfig lays the file over defaults and notes
 * whether an existing file could not be read. SaveStateOnExit gathers the open windows and the
 * playlist into the record, writes it through SavePlayerConfig (which first keeps such a file as
 * ".bad"), and releases the helper windows; closing the window ends the event loop.
 */
#include "CPlorvexDlg.h"
#include "PlayerLog.h"

#include "CPlayerSetDlg.h"
#include "InfoDialogs.h"

#include "ConfigLocation.h"
#include "PlayerResources.h"
#include "PlaylistConfig.h"
#include "PlaylistTypes.h"

#include "CPlayHelper.h"
#include "GlobalCfgHelper.h"
#include "Vidarun.h"
#include "SkinforgeTypes.h"
#include "TextLabel.h"

#include "AutoExpandWnd.h"
#include "CDlgShow.h"
#include "SyncPlayProgressDlg.h"
#include "SyncPlayProgressFullScreenDlg.h"
#include "CPlayWndLayoutMenu.h"
#include "CPlaylist.h"
#include "PlayListSearchBar.h"
#include "CToolsMenu.h"
#include "CustomPlayerSlider.h"

#include "CCustomSlider.h"
#include "CLanguageParser.h"
#include "QtTranslation.h"
#include "SkinButtons.h"
#include "WidgetsEx.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <new>

namespace {

// Written only by the constructor and read only by GetMainDlg; with more than one window built it
// holds the last one.
QWidget* g_pMainDlg = nullptr;

// Both are joined to ConfigFolder() by ConfigFilePath, so the two files always sit in the same
// folder.
const char kPlayerConfigName[] = "PlayerConfig.xml";
const char kGlobalConfigName[] = "GlobalConfig.xml";

QString ConfigFilePath(const char* pszName)
{
    // fromLatin1 is enough because both names are plain ASCII literals.
    return CPlayHelper::LinkFolderAndFileName(ConfigFolder(), QString::fromLatin1(pszName));
}

// Keeps a copy of a file we could not read as "<name>.bad" before it is replaced.
bool KeepUnreadableFile(const QString& strPath)
{
    // A missing file has nothing to keep, so it counts as success and the caller goes on to write.
    if (!QFileInfo::exists(strPath))
        return true;
    // For example ".../PlayerConfig.xml" is kept as ".../PlayerConfig.xml.bad"; any older copy is
    // removed first because QFile::copy does not overwrite an existing target.
    const QString strBad = strPath + QStringLiteral(".bad");
    QFile::remove(strBad);
    // On failure the callers do not replace the original, so the damaged file is not lost.
    if (!QFile::copy(strPath, strBad)) {
        qCWarning(lcPlayer) << "CPlorvexDlg::SavePlayerConfig cannot keep the unreadable" << strPath;
        return false;
    }
    return true;
}

} // namespace

// The volume starts at 50, the same value Init gives the sound slider and its tooltip.
CPlorvexDlg::CPlorvexDlg(QWidget* pParent)
    : QDialog(pParent, Qt::FramelessWindowHint), m_ptDragStart(0, 0), m_bTitleBarPressed(false), m_bMaximized(false),
      m_bFullScreen(false), m_bMute(false), m_nPlayMode(1), m_nTopMode(0), m_bOnTop(false), m_nBrightness(64),
      m_nContrast(64), m_nSaturation(64), m_nHue(64), m_bShowPlaylist(true), m_bProgressSliderPressed(false),
      m_nSliderTipsTimerId(0), m_nVolume(50), m_bConfigFileUnreadable(false), m_bStateSaved(false)
{
    g_pMainDlg = this;
    // Runs at construction, before Init builds any widget.
    InitPlayerResources();
}

CPlorvexDlg::~CPlorvexDlg()
{
    // The playlist and the play area report to this window's slots while they are torn down (the
    // playlist closes every entry, the play area closes its windows). By the time the QDialog base
    // deletes its children this object is no longer a CPlorvexDlg, so they are cut off and deleted
    // here, while everything they may still call into is alive: the play area first (its windows
    // hand thumbnails to the playlist), then the playlist.
    if (m_pPlaylist)
        disconnect(m_pPlaylist, nullptr, this, nullptr);
    if (m_pDlgShow)
        disconnect(m_pDlgShow, nullptr, this, nullptr);
    if (m_pPlayListSearchBar)
        disconnect(m_pPlayListSearchBar, nullptr, this, nullptr);
    // Also cuts this window's connections to itself, such as Sig_ShowAutoExpandWnd to
    // On_ShowAutoExpandWnd.
    disconnect(this, nullptr, this, nullptr);
    // A deleted child QObject leaves its parent's child list, so the QDialog base does not delete
    // it again.
    delete m_pDlgShow;
    m_pDlgShow = nullptr;
    delete m_pPlaylist;
    m_pPlaylist = nullptr;

    // Released by the exit sequence in a normal run; a window whose Init failed never got there.
    if (m_pPlayerTimer) {
        m_pPlayerTimer->stop();
        delete m_pPlayerTimer;
        m_pPlayerTimer = nullptr;
    }
    // SaveStateOnExit calls Release as well, so a normal run reaches it twice.
    m_FullScreenBars.Release();
}

QWidget* CPlorvexDlg::GetMainDlg()
{
    return g_pMainDlg;
}

// Sets the fields a configuration file may supply, so whatever a file lacks keeps these values; a
// null record returns false and changes nothing.
bool CPlorvexDlg::SetDefaultConfig(PlayerConfig* pConfig)
{
    if (!pConfig)
        return false;
    pConfig->Language = LANGUAGE_TYPE_EN;
    pConfig->PlayLocateMode = LOCATE_TYPE_FRAME;
    pConfig->ExitKeepPlaylistFiles = true;
    pConfig->KeepPlayProgress = false;
    pConfig->AutoAddSimilarFileName = false;
    // Copies HOT_KEY_COUNT entries over the record's whole hot key table.
    std::copy(g_DefaultHotKeys, g_DefaultHotKeys + HOT_KEY_COUNT, pConfig->HotKeys);
    // "Screenshot" beside the configuration, which is beside the program unless that folder is read-only.
    pConfig->CapPicFolder = QDir::toNativeSeparators(
        CPlayHelper::LinkFolderAndFileName(ConfigFolder(), QStringLiteral("Screenshot")) + QLatin1Char('/'));
    pConfig->CapPicSaveType = 1;
    pConfig->ConCapPicMode = 0;
    pConfig->ConCapPicGap = 1;
    pConfig->MaxConCapPicNum = 100;
    // Cleared so entries from an earlier record do not survive a reset.
    pConfig->PlaylistFiles.clear();
    return true;
}

bool CPlorvexDlg::LoadPlayerConfig()
{
    const QString strPath = ConfigFilePath(kPlayerConfigName);
    // A save killed before its rename leaves a full copy (with the sealed keys) that nothing else removes.
    CPlayerConfigFile::RemoveStaleCopies(strPath, QDateTime::currentDateTime());
    // Defaults first: ReadConfig only overwrites what the file holds, and a failed read leaves
    // these values in place.
    SetDefaultConfig(&m_PlayerConfig);
    m_bConfigFileUnreadable = false;
    AllGlobalConfig globalConfig;
    globalConfig.nLanguage = LANGUAGE_TYPE_EN;
    const bool bGlobalRead = GlobalCfgHelper().ReadConfigFile(ConfigFilePath(kGlobalConfigName), &globalConfig);
    // Before any window plays; 0 (no usable value) is the library's default.
    Vidr_SetDecodedFrameBudget(bGlobalRead ? DWORD(globalConfig.nDecodedFrameBudgetMb) : 0);
    // A successful read wins: the language from the global file is then not used.
    if (m_ConfigFile.ReadConfig(strPath, &m_PlayerConfig))
        return true;

    // A missing file, as on the first run, is not unreadable, so no ".bad" copy is made for it on
    // save.
    m_bConfigFileUnreadable = QFileInfo::exists(strPath);
    if (bGlobalRead)
        m_PlayerConfig.Language = globalConfig.nLanguage;
    // True in every case; a failed read shows only through m_bConfigFileUnreadable.
    return true;
}

bool CPlorvexDlg::SavePlayerConfig()
{
    const QString strFolder = ConfigFolder();
    // Only logged: the writes below then fail on their own.
    if (!EnsureFolder(strFolder))
        qCWarning(lcPlayer) << "CPlorvexDlg::SavePlayerConfig cannot create" << strFolder;

    // The suite-wide file: a damaged one is kept aside as well before it is replaced.
    const QString strGlobalPath = ConfigFilePath(kGlobalConfigName);
    AllGlobalConfig globalConfig;
    // A missing global file counts as readable, so the first save creates it from the default
    // record with the language set.
    const bool bGlobalReadable =
        !QFileInfo::exists(strGlobalPath) || GlobalCfgHelper().ReadConfigFile(strGlobalPath, &globalConfig);
    // Read, change, write: the other fields read from the file, such as the frame budget, are
    // written back unchanged and only the language is replaced. When the file is damaged and
    // cannot be copied aside, it is not written at all.
    if (bGlobalReadable || KeepUnreadableFile(strGlobalPath)) {
        globalConfig.nLanguage = m_PlayerConfig.Language;
        GlobalCfgHelper().WriteConfigFile(strGlobalPath, &globalConfig);
    }

    const QString strPath = ConfigFilePath(kPlayerConfigName);
    // Cleared after one successful copy, so a later save in the same run does not overwrite the
    // ".bad" copy with the good file written since.
    if (m_bConfigFileUnreadable) {
        // Fails without writing, leaving the unreadable file where it was.
        if (!KeepUnreadableFile(strPath))
            return false;
        m_bConfigFileUnreadable = false;
    }
    return m_ConfigFile.WriteConfig(strPath, &m_PlayerConfig);
}

bool CPlorvexDlg::Init()
{
    RegisterPlaylistMetaTypes();
    // Its result is always true, so it is not checked; the language must be known before the
    // translator and the widgets are made.
    LoadPlayerConfig();
    // Qt's own dialogs and menus speak the configured language from the first window on.
    InstallQtTranslator(m_PlayerConfig.Language);
    if (!SetupUI(this))
        return false;

    m_pPlayProgressSlider->Init();
    m_pPlayProgressSlider->setFocusPolicy(Qt::NoFocus);
    m_pPlayProgressSlider->SetMinValue(0);
    // The progress slider always spans 0 to 65535, whatever the file's length.
    m_pPlayProgressSlider->SetMaxValue(65535);

    // Made only once, so a repeated Init does not make a second one; a failed nothrow allocation
    // makes Init fail.
    if (!m_pSliderTips) {
        m_pSliderTips = new (std::nothrow) SliderTips(this);
        if (!m_pSliderTips)
            return false;
    }
    m_pSliderTips->Init();

    // The search bar shows when the search button is used.
    m_pPlayListSearchBar->Init();
    m_pPlayListSearchBar->hide();

    m_pSliderSound->setValue(50);
    QString strVolume;
    CLanguageParser::FindString("IDS_Global_SoundVolume", strVolume, QStringLiteral("Volume"));
    // Without a translation the tooltip reads "Volume: 50%".
    m_pSliderSound->setToolTip(QStringLiteral("%1: %2%").arg(strVolume).arg(50));

    // This replaces the flags given to the constructor, so FramelessWindowHint is given again
    // here.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setMinimumSize(MIN_WND_SIZE);
    // primaryScreen can be null when no screen is known; only screens of at least 1920 by 1080 get
    // the 1160 by 660 start size, so a 1366 by 768 screen keeps the size it had.
    if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QRect rcScreen = pScreen->geometry();
        if (rcScreen.width() >= 1920 && rcScreen.height() >= 1080)
            resize(1160, 660);
    }
    setAcceptDrops(true);
    setMouseTracking(true);
    // None of the window's own widgets takes the focus, so a click on any of them (a play window, the
    // grid, the playlist, a bar) gives it to the window itself: a search field that held it lets go,
    // and the keys reach the hot keys again. Tab never lands on the window.
    setFocusPolicy(Qt::ClickFocus);
    setSizeGripEnabled(true);

    // The menus must exist before ConnectSignals, which connects their actions; the control states
    // are set last, once the texts are in place.
    CreateMenus();
    InitStyleSheets();
    ConnectSignals();
    ReTranslateUI();
    On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::RestorePlaylistFiles()
{
    return RestorePlaylistFromConfig(m_pPlaylist, m_PlayerConfig);
}

bool CPlorvexDlg::SaveStateOnExit()
{
    // Without both components the playlist part of the record stays as loaded and is saved
    // unchanged.
    if (m_pPlaylist && m_pDlgShow) {
        QList<PlaylistFileItem>& list = m_PlayerConfig.PlaylistFiles;
        // Rebuilt from scratch: the playing or paused windows come first when KeepPlayProgress is
        // on, then the playlist is appended.
        list.clear();
        if (m_PlayerConfig.KeepPlayProgress) {
            for (int i = 0; i < MAX_PLAY_WND; ++i) {
                const int nState = m_pDlgShow->GetPlayStateByWndIndex(i);
                // Stopped windows carry no progress worth keeping.
                if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED)
                    continue;
                const QString strPath = m_pDlgShow->GetFilePathByWndIndex(i);
                if (strPath.isEmpty())
                    continue;
                PlaylistFileItem item;
                item.FilePath = strPath;
                // The played time is narrowed to int for the record.
                item.FilePlayProgress = static_cast<int>(m_pDlgShow->GetPlayedTimeByWndIndex(i));
                OpenInfo info;
                const int nRow = m_pPlaylist->FindIndexByFilePath(strPath);
                // A negative row means the file is not in the playlist; the item then carries only
                // its path and progress.
                if (nRow >= 0 && m_pPlaylist->GetOpenInfoByIndex(nRow, &info))
                    CopyOpenInfoToItem(info, &item);
                list.append(item);
            }
        }
        AppendPlaylistToConfig(m_pPlaylist, &m_PlayerConfig);
    }
    // Its result is not checked: the release below happens even when the save fails.
    SavePlayerConfig();

    if (m_pPlayerTimer) {
        m_pPlayerTimer->stop();
        delete m_pPlayerTimer;
        m_pPlayerTimer = nullptr;
    }
    // The settings dialog comes with a later part; each is released here when it exists.
    if (m_pSyncPlayProgressDlg)
        m_pSyncPlayProgressDlg->Reset();
    // Deleting a null pointer does nothing, so each delete needs no check.
    delete m_pSyncPlayProgressDlg;
    m_pSyncPlayProgressDlg = nullptr;
    if (m_pSyncPlayProgressFullScreenDlg)
        m_pSyncPlayProgressFullScreenDlg->Reset();
    delete m_pSyncPlayProgressFullScreenDlg;
    m_pSyncPlayProgressFullScreenDlg = nullptr;
    delete m_pPlayerSetDlg;
    m_pPlayerSetDlg = nullptr;
    m_FullScreenBars.Release();
    delete m_pToolsMenu;
    m_pToolsMenu = nullptr;
    delete m_pPlayWndLayoutMenu;
    m_pPlayWndLayoutMenu = nullptr;
    delete m_pAutoExpandWnd;
    m_pAutoExpandWnd = nullptr;

    CLanguageParser::DeleteInstance();
    // Set even when the save failed.
    m_bStateSaved = true;
    return true;
}

bool CPlorvexDlg::ConnectSignals()
{
    // Buttons and their slots in one table; a null button, such as one the skin does not provide,
    // is skipped.
    const struct {
        CSkinButton* pButton;
        bool (CPlorvexDlg::*pSlot)();
    } aButtons[] = {
        {m_pBtnLanguage, &CPlorvexDlg::On_ChangeLanguageCN_EN},
        {m_pBtnMainMenu, &CPlorvexDlg::On_ShowMainMenu},
        {m_pBtnMin, &CPlorvexDlg::On_ShowMinimized},
        {m_pBtnMax, &CPlorvexDlg::On_ShowMaximized},
        {m_pBtnExit, &CPlorvexDlg::On_Exit},
        {m_pBtnListAdd, &CPlorvexDlg::On_AddFiles},
        {m_pBtnListDelete, &CPlorvexDlg::On_ShowPlaylistDelMenu},
        {m_pBtnPlayMode, &CPlorvexDlg::On_ShowPlayModeMenu},
        {m_pBtnSearch, &CPlorvexDlg::On_ShowSearchBar},
        {m_pBtnOrbiscope, &CPlorvexDlg::On_OpenFEC},
        {m_pBtnPartZoom, &CPlorvexDlg::On_PartZoom},
        {m_pBtnCapPic, &CPlorvexDlg::On_CapPic},
        {m_pBtnConCapPic, &CPlorvexDlg::On_ConCapPic},
        {m_pBtnTopMode, &CPlorvexDlg::On_TopDisplay},
        {m_pBtnFullScreen, &CPlorvexDlg::On_FullScreen},
        {m_pBtnPlaylist, &CPlorvexDlg::On_ShowHidePlaylist},
        {m_pBtnTools, &CPlorvexDlg::On_ShowToolsDlg},
        {m_pBtnReversePlay, &CPlorvexDlg::On_ReversePlay},
        {m_pBtnSlow, &CPlorvexDlg::On_Slow},
        {m_pBtnLastFrame, &CPlorvexDlg::On_FrameBackward},
        {m_pBtnStop, &CPlorvexDlg::On_Stop},
        {m_pBtnNextFrame, &CPlorvexDlg::On_FrameForward},
        {m_pBtnFast, &CPlorvexDlg::On_Fast},
        {m_pBtnSyncPlay, &CPlorvexDlg::On_SyncPlay},
        {m_pBtnMute, &CPlorvexDlg::On_Mute},
        {m_pBtnLayout, &CPlorvexDlg::On_ShowSelectMultiWndsDlg},
    };
    for (const auto& item : aButtons)
        if (item.pButton)
            connect(item.pButton, &QAbstractButton::clicked, this, item.pSlot);
    // The two slots without a result.
    if (m_pBtnOpenFiles)
        connect(m_pBtnOpenFiles, &QAbstractButton::clicked, this, &CPlorvexDlg::On_ShowOpenMenu_OpenBtn);
    if (m_pBtnPlayOrPause)
        connect(m_pBtnPlayOrPause, &QAbstractButton::clicked, this, &CPlorvexDlg::On_PlayOrPause);

    const struct {
        QAction* pAction;
        bool (CPlorvexDlg::*pSlot)();
    } aActions[] = {
        {m_Menus.m_pActOpenFile, &CPlorvexDlg::On_OpenFiles},
        {m_Menus.m_pActOpenFolder, &CPlorvexDlg::On_OpenFolder},
        {m_Menus.m_pActOpenURL, &CPlorvexDlg::On_OpenURL},
        {m_Menus.m_pActSetting, &CPlorvexDlg::On_ShowPlaySettingDlg},
        {m_Menus.m_pActUserManual, &CPlorvexDlg::On_ShowUserManual},
        {m_Menus.m_pActAbout, &CPlorvexDlg::On_ShowAboutDlg},
        {m_Menus.m_pActDelSelFiles, &CPlorvexDlg::On_DelSelFiles},
        {m_Menus.m_pActRemoveInvalidFiles, &CPlorvexDlg::On_ClearInvalidFiles},
        {m_Menus.m_pActClearPlaylist, &CPlorvexDlg::On_ClearPlaylist},
        {m_Menus.m_pActOpenFolderOfFile, &CPlorvexDlg::On_OpenCurFileFolder},
        {m_Menus.m_pActSetSecret, &CPlorvexDlg::On_ShowInputKeyDlg},
        {m_Menus.m_pActFullScreen, &CPlorvexDlg::On_FullScreen},
        {m_Menus.m_pActMute, &CPlorvexDlg::On_Mute},
        {m_Menus.m_pActStop, &CPlorvexDlg::On_Stop},
        {m_Menus.m_pActBackPlay, &CPlorvexDlg::On_ReversePlay},
        {m_Menus.m_pActTimeStampLocate, &CPlorvexDlg::On_ShowTimeStampLocateDlg},
        {m_Menus.m_pActFrameLocate, &CPlorvexDlg::On_ShowFrameLocateDlg},
        {m_Menus.m_pActGlobalTimeLocate, &CPlorvexDlg::On_ShowGlobalTimeLocateDlg},
        {m_Menus.m_pActNextFrame, &CPlorvexDlg::On_FrameForward},
        {m_Menus.m_pActLastFrame, &CPlorvexDlg::On_FrameBackward},
        {m_Menus.m_pActSpeedUp, &CPlorvexDlg::On_Fast},
        {m_Menus.m_pActSpeedDown, &CPlorvexDlg::On_Slow},
        {m_Menus.m_pActRestoreCommonSpeed, &CPlorvexDlg::On_RestoreCommonSpeed},
        {m_Menus.m_pActGotoStart, &CPlorvexDlg::On_GoToBegin},
        {m_Menus.m_pActGotoEnd, &CPlorvexDlg::On_GoToEnd},
        {m_Menus.m_pActABRepeat, &CPlorvexDlg::On_ABRepeat},
        {m_Menus.m_pActColorAdjust, &CPlorvexDlg::On_ShowColorAdjustDlg},
        {m_Menus.m_pActWatermark, &CPlorvexDlg::On_ShowWatermarkDlg},
        {m_Menus.m_pActCapture, &CPlorvexDlg::On_CapPic},
        {m_Menus.m_pActContinuousCapture, &CPlorvexDlg::On_ConCapPic},
        {m_Menus.m_pActPartZoom, &CPlorvexDlg::On_PartZoom},
        {m_Menus.m_pActCut, &CPlorvexDlg::On_RightMenuSnippraClick},
        {m_Menus.m_pActConvert, &CPlorvexDlg::On_RightMenuFileConvertClick},
        {m_Menus.m_pActMerge, &CPlorvexDlg::On_RightMenuJointraClick},
        {m_Menus.m_pActFlumino, &CPlorvexDlg::On_RightMenuTrsStreamClick},
        {m_Menus.m_pActFisheyeExpansion, &CPlorvexDlg::On_OpenFEC},
        {m_Menus.m_pActFileInfo, &CPlorvexDlg::On_ShowFileInfoDlg},
    };
    // Connected on its own because this slot has no result and cannot sit in the table's
    // member-pointer type.
    if (m_Menus.m_pActPlayOrPause)
        connect(m_Menus.m_pActPlayOrPause, &QAction::triggered, this, &CPlorvexDlg::On_PlayOrPause);
    for (const auto& item : aActions)
        if (item.pAction)
            connect(item.pAction, &QAction::triggered, this, item.pSlot);

    const struct {
        QActionGroup* pGroup;
        // These slots receive the QAction that was triggered within the group.
        bool (CPlorvexDlg::*pSlot)(QAction*);
    } aGroups[] = {
        {m_Menus.m_pActGroupLanguage, &CPlorvexDlg::On_SwitchLanguage},
        {m_Menus.m_pActGroupPlayWndPrecent, &CPlorvexDlg::On_SwitchPlayWndPrecentMode},
        {m_Menus.m_pActGroupTopMode, &CPlorvexDlg::On_SwitchTopMode},
        {m_Menus.m_pActGroupWHRatio, &CPlorvexDlg::On_SwitchImageScaleMode},
        {m_Menus.m_pActGroupLayout, &CPlorvexDlg::On_SwitchLayoutMode},
        {m_Menus.m_pActGroupThrowFrame, &CPlorvexDlg::On_SwitchThrowFrame},
        {m_Menus.m_pActGroupMotionFlow, &CPlorvexDlg::On_SwitchMotionFlow},
        {m_Menus.m_pActGroupImgTurn, &CPlorvexDlg::On_SwitchImgRotate},
        {m_Menus.m_pActGroupIVS, &CPlorvexDlg::On_ShowIVSInfo},
    };
    if (m_Menus.m_pActGroupPlayMode)
        connect(m_Menus.m_pActGroupPlayMode, &QActionGroup::triggered, this, &CPlorvexDlg::On_SwitchPlayMode);
    for (const auto& item : aGroups)
        if (item.pGroup)
            connect(item.pGroup, &QActionGroup::triggered, this, item.pSlot);

    // The components, last. The playlist and the play area are disconnected again by the destructor
    // before they are deleted (these connections have no guard against a receiver being torn down).
    QMetaObject::Connection conn;
    if (m_pPlaylist && m_pPlayListSearchBar) {
        connect(m_pPlayListSearchBar, &PlayListSearchBar::Sig_SearchByFileName, m_pPlaylist,
                &CPlaylist::On_SearchByFileName);
        connect(m_pPlayListSearchBar, &PlayListSearchBar::Sig_SearchByGlobalTime, m_pPlaylist,
                &CPlaylist::On_SearchByGlobalTime);
        connect(m_pPlayListSearchBar, &PlayListSearchBar::Sig_SearchShowAllFiles, m_pPlaylist,
                &CPlaylist::On_SearchShowAllFiles);
    }
    if (m_pPlayProgressSlider) {
        connect(m_pPlayProgressSlider, &CustomPlayerSlider::Sig_ChangeValue, this, &CPlorvexDlg::On_SetPlayProgress);
        connect(m_pPlayProgressSlider, &CustomPlayerSlider::Sig_MousePress, this,
                &CPlorvexDlg::On_PlayProgressSliderMousePress);
        connect(m_pPlayProgressSlider, &CustomPlayerSlider::Sig_MouseRelease, this,
                &CPlorvexDlg::On_PlayProgressSliderMouseRelease);
        connect(m_pPlayProgressSlider, &CustomPlayerSlider::Sig_ChangeRepeatValue, this,
                &CPlorvexDlg::On_ChangeRepeatPointValue);
        connect(m_pPlayProgressSlider, &CustomPlayerSlider::Sig_MouseMoveValue, this,
                &CPlorvexDlg::On_PlayProgressSliderMouseMoveValue);
    }
    if (m_pSliderSound)
        connect(m_pSliderSound, &CCustomSlider::Sig_ChangeValue, this, &CPlorvexDlg::On_SliderSetVolume);
    if (m_pPlaylist) {
        connect(m_pPlaylist, &CPlaylist::Sig_OpenFileInSelectedWnd, this, &CPlorvexDlg::On_OpenFileInSelWnd);
        connect(m_pPlaylist, &CPlaylist::Sig_ListRButtonDown, this, &CPlorvexDlg::On_ShowPlaylistRightMenu);
        connect(m_pPlaylist, &CPlaylist::Sig_CloseFile, this, &CPlorvexDlg::On_CloseByFilePath);
    }
    if (m_pDlgShow) {
        connect(m_pDlgShow, &CDlgShow::Sig_FileEnd, this, &CPlorvexDlg::On_FilePlayEnd);
        connect(m_pDlgShow, &CDlgShow::Sig_ChangeSelWnd, this, &CPlorvexDlg::On_ChangeSelectWnd);
        connect(m_pDlgShow, &CDlgShow::Sig_UpdateCtrlStatus, this, &CPlorvexDlg::On_UpdateCtrlsState);
        connect(m_pDlgShow, &CDlgShow::Sig_FileRefCreated, this, &CPlorvexDlg::On_FileRefCreated);
        connect(m_pDlgShow, &CDlgShow::Sig_MouseMoveEvent, this, &CPlorvexDlg::On_DlgShowMouseMoveEvent);
        connect(m_pDlgShow, &CDlgShow::Sig_MousePressEvent, this, &CPlorvexDlg::On_DlgShowMousePressEvent);
        connect(m_pDlgShow, &CDlgShow::Sig_TopLevelChanged, this, &CPlorvexDlg::On_TopLevelChanged);
        connect(m_pDlgShow, &CDlgShow::Sig_KeyPressEvent, this, &CPlorvexDlg::On_KeyPressEvent);
        if (m_pPlaylist)
            connect(m_pDlgShow, &CDlgShow::Sig_UpdateThumbnail, m_pPlaylist, &CPlaylist::On_UpdateThumbnail);
        connect(m_pDlgShow, &CDlgShow::Sig_DbClickPlayWnd, this, &CPlorvexDlg::On_DbClickPlayWnd);
    }
    // This connection to the window itself is cut by the destructor's disconnect of this from
    // this.
    connect(this, &CPlorvexDlg::Sig_ShowAutoExpandWnd, this, &CPlorvexDlg::On_ShowAutoExpandWnd);
    if (m_pDlgShow) {
        connect(m_pDlgShow, &CDlgShow::Sig_OpenFiles, this, &CPlorvexDlg::On_OpenFiles);
        connect(m_pDlgShow, &CDlgShow::Sig_OpenFolder, this, &CPlorvexDlg::On_OpenFolder);
        connect(m_pDlgShow, &CDlgShow::Sig_OpenURL, this, &CPlorvexDlg::On_OpenURL);
        conn = connect(m_pDlgShow, &CDlgShow::Sig_NetStreamStartSound, this, &CPlorvexDlg::On_NetStreamStartSound);
    }
    // True only when the net stream sound connection was made, that is when m_pDlgShow exists; no
    // other connection affects the result.
    return static_cast<bool>(conn);
}

int CPlorvexDlg::GetSelWndIndex()
{
    // Each of these query helpers gives a neutral value, 0, false or an empty path, when there is
    // no play area.
    return m_pDlgShow ? m_pDlgShow->GetSelWndIndex() : 0;
}

int CPlorvexDlg::GetPlayState()
{
    return m_pDlgShow ? m_pDlgShow->GetPlayState() : 0;
}

bool CPlorvexDlg::IsSyncPlay()
{
    return m_pDlgShow ? m_pDlgShow->IsSyncPlay() : false;
}

QString CPlorvexDlg::GetCurFilePath()
{
    return m_pDlgShow ? m_pDlgShow->GetCurFilePath() : QString();
}

QString CPlorvexDlg::GetVolumeUpHotKeyText()
{
    // The stored key code is turned into text in the platform's native form.
    return QKeySequence(m_PlayerConfig.HotKeys[EHotKeyIndex::VolumeUp]).toString(QKeySequence::NativeText);
}

void CPlorvexDlg::reject()
{
    // Reached by closing the window (and would be by Escape, which keyPressEvent never passes on):
    // the window goes, the event loop ends and the entry runs the exit sequence.
    qCInfo(lcPlayer) << "CPlorvexDlg::reject the main window closes; the event loop ends";
    QDialog::reject();
    // Quitting after the dialog hides ends the event loop, so the code that started it can run the
    // exit sequence.
    QCoreApplication::quit();
}

void CPlorvexDlg::closeEvent(QCloseEvent* event)
{
    // A close the program did not ask for comes from the window system (title bar, window manager).
    qCInfo(lcPlayer) << "CPlorvexDlg::closeEvent"
                     << (event->spontaneous() ? "from the window system" : "by the program");
    // Accepted so Qt lets the close happen; reject then hides the window and quits.
    event->accept();
    reject();
}
