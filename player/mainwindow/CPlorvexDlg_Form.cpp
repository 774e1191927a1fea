// The main window's widget tree and its style sheets.
#include "CPlorvexDlg.h"

#include "CDlgShow.h"
#include "CPlaylist.h"
#include "PlayListSearchBar.h"
#include "CustomPlayerSlider.h"

#include "CCustomSlider.h"
#include "SkinButtons.h"
#include "TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <new>

namespace {

// Creates a widget of the form once: null stays null on failure so the caller can stop.
template <typename T, typename P> bool MakeWidget(T*& pMember, P* pParent, const char* pszName)
{
    // An existing member is left as it is and counts as success. Only a newly made widget gets its
    // object name and NoFocus, so clicking it does not take keyboard focus.
    if (pMember)
        return true;
    // With nothrow new, a failed allocation leaves the member null and returns false, so SetupUI
    // stops at that widget.
    pMember = new (std::nothrow) T(pParent);
    if (!pMember)
        return false;
    pMember->setObjectName(QString::fromLatin1(pszName));
    pMember->setFocusPolicy(Qt::NoFocus);
    return true;
}

// Passing the owner to the constructor installs the layout on that widget.
template <typename L> bool MakeLayout(L*& pMember, QWidget* pOwner, int nSpacing, int l, int t, int r, int b)
{
    if (pMember)
        return true;
    pMember = new (std::nothrow) L(pOwner);
    if (!pMember)
        return false;
    // A negative spacing keeps the layout's default spacing; horizontalLayout_3 passes -1 for
    // this. The margins run left, top, right, bottom.
    if (nSpacing >= 0)
        pMember->setSpacing(nSpacing);
    pMember->setContentsMargins(l, t, r, b);
    return true;
}

bool MakeSpacer(QSpacerItem*& pMember)
{
    if (pMember)
        return true;
    // A 40×20 spacer that expands only horizontally. Put between items in a row, it pushes
    // everything after it to the far end.
    pMember = new (std::nothrow) QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    return pMember != nullptr;
}

bool MakeButton(CSkinButton*& pMember, QWidget* pParent, const char* pszName, int w, int h)
{
    // The fixed size is applied even when the button already existed, because MakeWidget returns
    // true for an existing member.
    if (!MakeWidget(pMember, pParent, pszName))
        return false;
    pMember->setFixedSize(w, h);
    return true;
}

} // namespace

// Builds the tree top-down. A vertical layout on pParent holds the title bar and a horizontal
// client row. The client row holds the 250-wide playlist panel on the left and the main container
// on the right. The main container stacks the status bar, the play area and the control bar. The
// first failed creation returns false, and every widget made before it stays in its member.
bool CPlorvexDlg::SetupUI(QWidget* pParent)
{
    // The starting size is MIN_WND_SIZE.
    resize(MIN_WND_SIZE);

    // Title bar.
    if (!MakeLayout(verticalLayout_4, pParent, 1, 0, 0, 0, 0))
        return false;
    if (!MakeWidget(m_pTitleBarContainer, pParent, "m_pTitleBarContainer"))
        return false;
    // Equal minimum and maximum heights fix the title bar at 35 pixels while its width stays free.
    m_pTitleBarContainer->setMinimumSize(0, 35);
    m_pTitleBarContainer->setMaximumSize(QWIDGETSIZE_MAX, 35);
    if (!MakeLayout(horizontalLayout, m_pTitleBarContainer, 1, 10, 1, 1, 1))
        return false;
    if (!MakeWidget(m_pLabelTitle, m_pTitleBarContainer, "m_pLabelTitle") || !MakeSpacer(m_pTitleSpacer))
        return false;
    if (!MakeButton(m_pBtnLanguage, m_pTitleBarContainer, "m_pBtnLanguage", 30, 30)
        || !MakeButton(m_pBtnMainMenu, m_pTitleBarContainer, "m_pBtnMainMenu", 30, 30)
        || !MakeButton(m_pBtnMin, m_pTitleBarContainer, "m_pBtnMin", 30, 30)
        || !MakeButton(m_pBtnMax, m_pTitleBarContainer, "m_pBtnMax", 30, 30)
        || !MakeButton(m_pBtnExit, m_pTitleBarContainer, "m_pBtnExit", 30, 30))
        return false;
    // The language button is created, styled and laid out, but starts hidden.
    m_pBtnLanguage->hide();
    horizontalLayout->addWidget(m_pLabelTitle);
    horizontalLayout->addItem(m_pTitleSpacer);
    // The order of the braced list is the left-to-right order of the buttons, right of the spacer.
    for (QWidget* pWidget : {m_pBtnLanguage, m_pBtnMainMenu, m_pBtnMin, m_pBtnMax, m_pBtnExit})
        horizontalLayout->addWidget(pWidget);
    verticalLayout_4->addWidget(m_pTitleBarContainer);

    // This layout is made without a parent. addLayout puts it inside verticalLayout_4, which then
    // takes it.
    if (!m_pHLayoutMainClient) {
        m_pHLayoutMainClient = new (std::nothrow) QHBoxLayout();
        if (!m_pHLayoutMainClient)
            return false;
        m_pHLayoutMainClient->setSpacing(1);
        m_pHLayoutMainClient->setContentsMargins(0, 0, 0, 0);
        verticalLayout_4->addLayout(m_pHLayoutMainClient);
    }

    // Playlist panel.
    if (!MakeWidget(m_pPlaylistCtrlContainer, pParent, "m_pPlaylistCtrlContainer"))
        return false;
    // Equal minimum and maximum widths fix the playlist panel at 250 pixels.
    m_pPlaylistCtrlContainer->setMinimumSize(250, 0);
    m_pPlaylistCtrlContainer->setMaximumSize(250, QWIDGETSIZE_MAX);
    if (!MakeLayout(verticalLayout, m_pPlaylistCtrlContainer, 0, 0, 0, 0, 0))
        return false;
    if (!MakeWidget(m_pListToolBarContainer, m_pPlaylistCtrlContainer, "m_pListToolBarContainer"))
        return false;
    m_pListToolBarContainer->setMinimumSize(0, 36);
    m_pListToolBarContainer->setMaximumSize(QWIDGETSIZE_MAX, 36);
    if (!MakeLayout(horizontalLayout_8, m_pListToolBarContainer, 1, 10, 0, 0, 0))
        return false;
    if (!MakeWidget(m_pLabelPlaylist, m_pListToolBarContainer, "m_pLabelPlaylist") || !MakeSpacer(m_pListSpacer))
        return false;
    if (!MakeButton(m_pBtnListAdd, m_pListToolBarContainer, "m_pBtnListAdd", 30, 30)
        || !MakeButton(m_pBtnListDelete, m_pListToolBarContainer, "m_pBtnListDelete", 30, 30)
        || !MakeButton(m_pBtnPlayMode, m_pListToolBarContainer, "m_pBtnPlayMode", 30, 30)
        || !MakeWidget(m_pBtnSearch, m_pListToolBarContainer, "m_pBtnSearch"))
        return false;
    // The search button is made through MakeWidget, not MakeButton, so it has no fixed size. Its
    // width is held at 30 and its height may grow up to 30.
    m_pBtnSearch->setMinimumSize(30, 0);
    m_pBtnSearch->setMaximumSize(30, 30);
    horizontalLayout_8->addWidget(m_pLabelPlaylist);
    horizontalLayout_8->addItem(m_pListSpacer);
    for (QWidget* pWidget : {m_pBtnListAdd, m_pBtnListDelete, m_pBtnPlayMode, m_pBtnSearch})
        horizontalLayout_8->addWidget(pWidget);

    if (!MakeWidget(m_pLabelListBottomBorder, m_pPlaylistCtrlContainer, "m_pLabelListBottomBorder"))
        return false;
    m_pLabelListBottomBorder->setMinimumSize(0, 1);
    m_pLabelListBottomBorder->setMaximumSize(QWIDGETSIZE_MAX, 1);
    // A one-pixel dark line between the list toolbar and the list, styled by its own object name.
    m_pLabelListBottomBorder->setStyleSheet(
        QStringLiteral("#m_pLabelListBottomBorder{\n      background: rgb(0, 7, 16);\n}"));
    if (!MakeWidget(m_pPlayListSearchBar, m_pPlaylistCtrlContainer, "m_pPlayListSearchBar"))
        return false;
    if (!MakeWidget(m_pPlaylist, m_pPlaylistCtrlContainer, "m_pPlaylist"))
        return false;
    // The list's own style sheet selects it as "CPlaylist"; under the member's name it would lose
    // its dark background.
    m_pPlaylist->setObjectName(QStringLiteral("CPlaylist"));
    // Top to bottom: toolbar, border line, search bar, then the list, which takes the remaining
    // height.
    verticalLayout->addWidget(m_pListToolBarContainer);
    verticalLayout->addWidget(m_pLabelListBottomBorder);
    verticalLayout->addWidget(m_pPlayListSearchBar);
    verticalLayout->addWidget(m_pPlaylist);
    m_pHLayoutMainClient->addWidget(m_pPlaylistCtrlContainer);

    // Right side: status bar, play area, control bar.
    if (!MakeWidget(m_pMainWndContainer, pParent, "m_pMainWndContainer"))
        return false;
    if (!MakeLayout(verticalLayout_3, m_pMainWndContainer, 1, 0, 0, 0, 0))
        return false;
    if (!MakeWidget(m_pStatusBarContainer, m_pMainWndContainer, "m_pStatusBarContainer"))
        return false;
    m_pStatusBarContainer->setMinimumSize(0, 35);
    m_pStatusBarContainer->setMaximumSize(QWIDGETSIZE_MAX, 35);
    if (!MakeLayout(horizontalLayout_2, m_pStatusBarContainer, 5, 10, 1, 1, 1))
        return false;
    if (!MakeWidget(m_pLabelPlayState, m_pStatusBarContainer, "m_pLabelPlayState")
        || !MakeWidget(m_pLabelFileName, m_pStatusBarContainer, "m_pLabelFileName")
        || !MakeWidget(m_pLabelFrameNum, m_pStatusBarContainer, "m_pLabelFrameNum") || !MakeSpacer(m_pStatusSpacer))
        return false;
    // The first status-bar button is 16×16; the others are 30×30.
    if (!MakeButton(m_pBtnOrbiscope, m_pStatusBarContainer, "m_pBtnOrbiscope", 16, 16)
        || !MakeButton(m_pBtnPartZoom, m_pStatusBarContainer, "m_pBtnPartZoom", 30, 30)
        || !MakeButton(m_pBtnCapPic, m_pStatusBarContainer, "m_pBtnCapPic", 30, 30)
        || !MakeButton(m_pBtnConCapPic, m_pStatusBarContainer, "m_pBtnConCapPic", 30, 30)
        || !MakeButton(m_pBtnTopMode, m_pStatusBarContainer, "m_pBtnTopMode", 30, 30)
        || !MakeButton(m_pBtnFullScreen, m_pStatusBarContainer, "m_pBtnFullScreen", 30, 30))
        return false;
    // The casts give the braced list a single element type, so all three labels can be added in
    // one loop.
    for (QWidget* pWidget : {static_cast<QWidget*>(m_pLabelPlayState), static_cast<QWidget*>(m_pLabelFileName),
                             static_cast<QWidget*>(m_pLabelFrameNum)})
        horizontalLayout_2->addWidget(pWidget);
    horizontalLayout_2->addItem(m_pStatusSpacer);
    for (QWidget* pWidget :
         {m_pBtnOrbiscope, m_pBtnPartZoom, m_pBtnCapPic, m_pBtnConCapPic, m_pBtnTopMode, m_pBtnFullScreen})
        horizontalLayout_2->addWidget(pWidget);
    verticalLayout_3->addWidget(m_pStatusBarContainer);

    // The play area is built directly instead of through MakeWidget, because it also needs
    // SetMainDlg. It is given the same name and focus settings by hand.
    if (!m_pDlgShow) {
        m_pDlgShow = new (std::nothrow) CDlgShow(m_pMainWndContainer);
        if (!m_pDlgShow)
            return false;
        m_pDlgShow->setObjectName(QStringLiteral("m_pDlgShow"));
        m_pDlgShow->setFocusPolicy(Qt::NoFocus);
        m_pDlgShow->SetMainDlg(this);
    }
    // The play area has no fixed height, so it takes whatever height the 35-high status bar and
    // the 75-high control bar leave.
    verticalLayout_3->addWidget(m_pDlgShow);

    if (!MakeWidget(m_pCtrlBarContainer, m_pMainWndContainer, "m_pCtrlBarContainer"))
        return false;
    // The 75-pixel control bar stacks two rows: the 24-pixel progress row and the 50-pixel button
    // row.
    m_pCtrlBarContainer->setMinimumSize(0, 75);
    m_pCtrlBarContainer->setMaximumSize(QWIDGETSIZE_MAX, 75);
    if (!MakeLayout(verticalLayout_2, m_pCtrlBarContainer, 0, 0, 0, 0, 0))
        return false;
    if (!MakeWidget(m_pProgressBarContainer, m_pCtrlBarContainer, "m_pProgressBarContainer"))
        return false;
    m_pProgressBarContainer->setMinimumSize(0, 24);
    m_pProgressBarContainer->setMaximumSize(QWIDGETSIZE_MAX, 24);
    if (!MakeLayout(horizontalLayout_3, m_pProgressBarContainer, -1, 5, 0, 5, 0))
        return false;
    if (!MakeWidget(m_pLabelPlayedTime, m_pProgressBarContainer, "m_pLabelPlayedTime")
        || !MakeWidget(m_pPlayProgressSlider, m_pProgressBarContainer, "m_pPlayProgressSlider")
        || !MakeWidget(m_pLabelTotalTime, m_pProgressBarContainer, "m_pLabelTotalTime"))
        return false;
    // The played and total time labels are both 50 pixels wide, with their text centred and
    // aligned to the bottom edge.
    for (TextLabel* pLabel : {m_pLabelPlayedTime, m_pLabelTotalTime}) {
        pLabel->setMinimumSize(50, 0);
        pLabel->setMaximumSize(50, QWIDGETSIZE_MAX);
        pLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }
    horizontalLayout_3->addWidget(m_pLabelPlayedTime);
    horizontalLayout_3->addWidget(m_pPlayProgressSlider);
    horizontalLayout_3->addWidget(m_pLabelTotalTime);
    verticalLayout_2->addWidget(m_pProgressBarContainer);

    if (!MakeWidget(m_pCtrlBtnsContainer, m_pCtrlBarContainer, "m_pCtrlBtnsContainer"))
        return false;
    m_pCtrlBtnsContainer->setMinimumSize(0, 50);
    m_pCtrlBtnsContainer->setMaximumSize(QWIDGETSIZE_MAX, 50);
    if (!MakeLayout(horizontalLayout_4, m_pCtrlBtnsContainer, 5, 15, 0, 15, 0))
        return false;
    // Each table drives both the creation loop and the add-to-layout loop. Its order is therefore
    // the on-screen order: left group, left spacer, middle group, right spacer, then mute, volume
    // slider and layout.
    const struct {
        CSkinButton** ppButton;
        const char* pszName;
    } aLeft[] = {{&m_pBtnPlaylist, "m_pBtnPlaylist"},
                 {&m_pBtnOpenFiles, "m_pBtnOpenFiles"},
                 {&m_pBtnTools, "m_pBtnTools"}},
      aMiddle[] = {{&m_pBtnReversePlay, "m_pBtnReversePlay"},
                   {&m_pBtnSlow, "m_pBtnSlow"},
                   {&m_pBtnLastFrame, "m_pBtnLastFrame"},
                   {&m_pBtnPlayOrPause, "m_pBtnPlayOrPause"},
                   {&m_pBtnStop, "m_pBtnStop"},
                   {&m_pBtnNextFrame, "m_pBtnNextFrame"},
                   {&m_pBtnFast, "m_pBtnFast"},
                   {&m_pBtnSyncPlay, "m_pBtnSyncPlay"}};
    for (const auto& item : aLeft)
        if (!MakeButton(*item.ppButton, m_pCtrlBtnsContainer, item.pszName, 35, 35))
            return false;
    for (const auto& item : aMiddle)
        if (!MakeButton(*item.ppButton, m_pCtrlBtnsContainer, item.pszName, 35, 35))
            return false;
    if (!MakeSpacer(m_pLeftSpacer) || !MakeSpacer(m_pRightSpacer)
        || !MakeButton(m_pBtnMute, m_pCtrlBtnsContainer, "m_pBtnMute", 35, 35)
        || !MakeWidget(m_pSliderSound, m_pCtrlBtnsContainer, "m_pSliderSound")
        || !MakeButton(m_pBtnLayout, m_pCtrlBtnsContainer, "m_pBtnLayout", 35, 35))
        return false;
    // A click on these buttons while their pop-up is open closes the pop-up and must not reopen it.
    m_pBtnLayout->setAttribute(Qt::WA_NoMouseReplay, true);
    m_pBtnTools->setAttribute(Qt::WA_NoMouseReplay, true);
    m_pSliderSound->setFixedSize(70, 18);
    // The slider runs 0–100 and starts at 50. The hot-key handler keeps volumes above 100 off the
    // slider by clamping the value it shows to 100.
    m_pSliderSound->setRange(0, 100);
    m_pSliderSound->setValue(50);
    m_pSliderSound->setOrientation(Qt::Horizontal);
    for (const auto& item : aLeft)
        horizontalLayout_4->addWidget(*item.ppButton);
    horizontalLayout_4->addItem(m_pLeftSpacer);
    for (const auto& item : aMiddle)
        horizontalLayout_4->addWidget(*item.ppButton);
    horizontalLayout_4->addItem(m_pRightSpacer);
    horizontalLayout_4->addWidget(m_pBtnMute);
    horizontalLayout_4->addWidget(m_pSliderSound);
    horizontalLayout_4->addWidget(m_pBtnLayout);
    verticalLayout_2->addWidget(m_pCtrlBtnsContainer);
    verticalLayout_3->addWidget(m_pCtrlBarContainer);

    m_pHLayoutMainClient->addWidget(m_pMainWndContainer);
    return true;
}

// Must follow a successful SetupUI. Every styled container and every button is checked first, so a
// missing one returns false before any style is changed.
bool CPlorvexDlg::InitStyleSheets()
{
    QWidget* apStyled[] = {m_pMainWndContainer, m_pTitleBarContainer,    m_pStatusBarContainer,
                           m_pCtrlBarContainer, m_pListToolBarContainer, m_pSliderSound};
    for (QWidget* pWidget : apStyled)
        if (!pWidget)
            return false;
    const CSkinButton* apButtons[] = {
        m_pBtnLanguage,    m_pBtnMainMenu, m_pBtnMin,        m_pBtnMax,         m_pBtnExit,      m_pBtnListAdd,
        m_pBtnListDelete,  m_pBtnPlayMode, m_pBtnSearch,     m_pBtnOrbiscope,   m_pBtnPartZoom,  m_pBtnCapPic,
        m_pBtnConCapPic,   m_pBtnTopMode,  m_pBtnFullScreen, m_pBtnPlaylist,    m_pBtnOpenFiles, m_pBtnTools,
        m_pBtnReversePlay, m_pBtnSlow,     m_pBtnLastFrame,  m_pBtnPlayOrPause, m_pBtnStop,      m_pBtnNextFrame,
        m_pBtnFast,        m_pBtnSyncPlay, m_pBtnMute,       m_pBtnLayout};
    for (const CSkinButton* pButton : apButtons)
        if (!pButton)
            return false;

    // The object name makes the "#Plorvex" ID selector below match this dialog alone.
    setObjectName(QStringLiteral("Plorvex"));
    setStyleSheet(QStringLiteral("#Plorvex{background-color: rgb(0, 7, 10);}"));

    const struct {
        QWidget* pWidget;
        const char* pszSheet;
    } aContainers[] = {
        {m_pMainWndContainer, "#m_pMainWndContainer{background-color: rgb(0, 0, 0);}"},
        {m_pTitleBarContainer, "#m_pTitleBarContainer{background-color: rgb(0, 34, 46);}"},
        {m_pStatusBarContainer, "#m_pStatusBarContainer{background-color: rgb(0, 28, 39);}"},
        {m_pCtrlBarContainer, "#m_pCtrlBarContainer{background-color: rgb(0, 22, 30);}"},
        {m_pListToolBarContainer,
         "#m_pListToolBarContainer{\nbackground-color: rgb(27, 42, 49);\nborder-left: 1px solid #000710; \n}\n"},
    };
    for (const auto& item : aContainers) {
        // A plain QWidget paints a style-sheet background only with WA_StyledBackground set;
        // without it these containers would show no colour.
        item.pWidget->setAttribute(Qt::WA_StyledBackground, true);
        item.pWidget->setStyleSheet(QString::fromLatin1(item.pszSheet));
    }

    // The groove is a 2-pixel line. The handle's negative top and bottom margins let its picture
    // stand 7 pixels past the groove on each side.
    m_pSliderSound->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal {border: 0px solid #999999; height: 2px; left: 8px; right: 9px;}\n"
        "QSlider::handle:horizontal {background-image: url(:/Resources/progress_volume_point_normal.png); "
        "margin-top: -7px; margin-bottom: -7px; margin-left: -8px; margin-right: -9px;}\n"
        "QSlider::handle::horizontal:hover {background-image: url(:/Resources/progress_volume_point.png); "
        "margin-top: -7px; margin-bottom: -7px; margin-left: -8px; margin-right: -9px;}\n"
        "QSlider::handle::horizontal:pressed {background-image: url(:/Resources/progress_volume_point.png); "
        "margin-top: -7px; margin-bottom: -7px; margin-left: -8px; margin-right: -9px;}\n"
        "QSlider::add-page:horizontal {background-image: url(:/Resources/progress_volume_bg.png);}\n"
        "QSlider::sub-page:horizontal {background-image: url(:/Resources/progress_volume_bg_sel.png);}\n"));

    // bNoDisabled is true only for the menu, minimise, maximise and close buttons of the title
    // bar. It is passed as SetBitmap's second argument.
    const struct {
        CSkinButton* pButton;
        const char* pszPicture;
        bool bNoDisabled;
    } aPictures[] = {
        {m_pBtnLanguage, ":/Resources/BtnTransBkg.png", false},
        {m_pBtnMainMenu, ":/Resources/top_more.png", true},
        {m_pBtnMin, ":/Resources/top_minimize.png", true},
        {m_pBtnMax, ":/Resources/top_max.png", true},
        {m_pBtnExit, ":/Resources/top_close.png", true},
        {m_pBtnListAdd, ":/Resources/playlist_add.png", false},
        {m_pBtnListDelete, ":/Resources/playlist_remove.png", false},
        {m_pBtnPlayMode, ":/Resources/playlist_cycle.png", false},
        {m_pBtnSearch, ":/Resources/filter.png", false},
        {m_pBtnOrbiscope, ":/Resources/FEC.png", false},
        {m_pBtnPartZoom, ":/Resources/dingbugongjulan_zoom.png", false},
        {m_pBtnCapPic, ":/Resources/dingbugongjulan_snapshot.png", false},
        {m_pBtnConCapPic, ":/Resources/dingbugongjulan_snapshot_multiple.png", false},
        {m_pBtnTopMode, ":/Resources/dingbugongjulan_front.png", false},
        {m_pBtnFullScreen, ":/Resources/dingbugongjulan_fullscreen.png", false},
        {m_pBtnPlaylist, ":/Resources/zhugongjulan_left_playlist_folder.png", false},
        {m_pBtnOpenFiles, ":/Resources/zhugongjulan_left_open.png", false},
        {m_pBtnTools, ":/Resources/zhugongjulan_left_tools.png", false},
        {m_pBtnReversePlay, ":/Resources/zhugongjulan_middle_backwards.png", false},
        {m_pBtnSlow, ":/Resources/zhugongjulan_middle_slow_down.png", false},
        {m_pBtnLastFrame, ":/Resources/zhugongjulan_middle_butui.png", false},
        {m_pBtnPlayOrPause, ":/Resources/zhugongjulan_middle_play.png", false},
        {m_pBtnStop, ":/Resources/zhugongjulan_middle_stop.png", false},
        {m_pBtnNextFrame, ":/Resources/zhugongjulan_middle_bujin.png", false},
        {m_pBtnFast, ":/Resources/zhugongjulan_middle_speedup.png", false},
        {m_pBtnSyncPlay, ":/Resources/zhugongjulan_middle_play_sync.png", false},
        {m_pBtnMute, ":/Resources/zhugongjulan_right_volume.png", false},
        {m_pBtnLayout, ":/Resources/zhugongjulan_right_multiple_screen.png", false},
    };
    // The table names the same 28 buttons that were checked above, so no null pointer reaches
    // SetBitmap.
    for (const auto& item : aPictures)
        item.pButton->SetBitmap(QString::fromLatin1(item.pszPicture), item.bNoDisabled, false);
    return true;
}
