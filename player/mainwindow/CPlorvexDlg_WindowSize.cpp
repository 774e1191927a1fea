// Window size, aspect ratio, layout, the pop-ups under the control-bar buttons, the main menu and exit.
#include "CPlorvexDlg.h"
#include "PlayerLog.h"

#include "CDlgShow.h"
#include "SyncPlayProgressDlg.h"
#include "CPlayWndLayoutMenu.h"
#include "CToolsMenu.h"
#include "PlayTypes.h"

#include "SkinButtons.h"
#include "SkinforgeTypes.h"
#include "WidgetsEx.h"

#include <QAction>
#include <QDebug>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include <algorithm>
#include <new>

// The available geometry leaves out task bars and docks; with no primary screen the result is an
// empty rectangle.
QRect CPlorvexDlg::PrimaryScreenAvailableGeometry() const
{
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    return pScreen ? pScreen->availableGeometry() : QRect();
}

// Turns a picture size and a scale mode into a window rectangle. The picture is scaled by the
// mode, the frame around the play area is added, and each side is raised to MIN_WND_SIZE. The
// result is then centred in rcAvail, shrunk to fit with its proportions kept, or turned into a
// request to maximize. Returns false for a null output or an unknown mode, and leaves the outputs
// untouched in that case.
bool CPlorvexDlg::WindowRectForPicture(const QSize& szFrame, int nPicWidth, int nPicHeight, int nMode,
                                       const QRect& rcAvail, QRect* pRect, bool* pbMaximize)
{
    if (!pRect || !pbMaximize)
        return false;
    int nWidth = 0, nHeight = 0;
    switch (nMode) {
    case PLAYWND_PRECENT_DOUBLE:
        nWidth = 2 * nPicWidth;
        nHeight = 2 * nPicHeight;
        break;
    case PLAYWND_PRECENT_NORMAL:
        nWidth = nPicWidth;
        nHeight = nPicHeight;
        break;
    // Halving and quartering truncate: a 1366-pixel-wide picture becomes 683 wide at half size and
    // 341 at quarter size.
    case PLAYWND_PRECENT_HALF:
        nWidth = nPicWidth / 2;
        nHeight = nPicHeight / 2;
        break;
    case PLAYWND_PRECENT_QUARTER:
        nWidth = nPicWidth / 4;
        nHeight = nPicHeight / 4;
        break;
    default: return false;
    }
    nWidth = std::max(szFrame.width() + nWidth, MIN_WND_SIZE.width());
    nHeight = std::max(szFrame.height() + nHeight, MIN_WND_SIZE.height());

    const int aw = rcAvail.width();
    const int ah = rcAvail.height();
    *pbMaximize = false;
    // Example: with a 20 x 80 frame, a 1920 x 1080 picture at normal size needs 1940 x 1160; on a
    // 1920 x 1040 free area both sides overflow, so the window is maximized instead.
    if (nWidth >= aw && nHeight >= ah) {
        *pbMaximize = true;
        *pRect = rcAvail;
        return true;
    }
    // Positions are relative to the free area, so a task bar at the top or left is not covered.
    // A window scaled down to fit stays at its minimum size, centred with that size.
    QRect rc;
    // Example: the same picture at half size needs 980 x 620, which fits and lands at (470, 210)
    // relative to the free area.
    if (nWidth < aw && nHeight < ah) {
        rc = QRect((aw - nWidth) / 2, (ah - nHeight) / 2, nWidth, nHeight);
    } else if (nWidth >= aw) {
        const int h = std::max(static_cast<int>(static_cast<long long>(aw) * nHeight / nWidth), MIN_WND_SIZE.height());
        rc = QRect(0, (ah - h) / 2, aw, h);
    } else {
        const int w = std::max(static_cast<int>(static_cast<long long>(ah) * nWidth / nHeight), MIN_WND_SIZE.width());
        rc = QRect((aw - w) / 2, 0, w, ah);
    }
    *pRect = rc.translated(rcAvail.topLeft());
    return true;
}

bool CPlorvexDlg::On_ShowMinimized()
{
    showMinimized();
    On_UpdateCtrlsState();
    return true;
}

// Toggles between its own maximized state and the geometry saved before it. m_bMaximized, not the
// window system's state, decides the direction, and the size grip is offered only in the normal
// state.
bool CPlorvexDlg::On_ShowMaximized()
{
    if (m_bMaximized) {
        setGeometry(m_rcNormalGeometry);
        m_bMaximized = false;
        setSizeGripEnabled(true);
    } else {
        // Saved before any change, so the next call can restore exactly this rectangle.
        m_rcNormalGeometry = geometry();
        QRect rcTarget = PrimaryScreenAvailableGeometry();
        // The synchronous-play ruler sits below the window and must stay on the screen: it may take up to
        // half of it, for a row per window where they fit.
        if (m_pDlgShow && m_pDlgShow->IsSyncPlay() && m_pSyncPlayProgressDlg) {
            m_pSyncPlayProgressDlg->SetRoomHeight(rcTarget.height() / 2);
            // The ruler's height is read after SetRoomHeight, so the window shrinks by whatever
            // height that call left the ruler with.
            rcTarget.setHeight(rcTarget.height() - m_pSyncPlayProgressDlg->height());
        }
        setGeometry(rcTarget);
        m_bMaximized = true;
        setSizeGripEnabled(false);
    }
    On_UpdateCtrlsState();
    return true;
}

// Acts only when a single play window is shown or the selected one fills the show area, and only
// while that window is playing or paused with a known picture size. Any other case returns false
// and changes nothing.
bool CPlorvexDlg::On_SwitchPlayWndPrecentMode(QAction* pAction)
{
    if (!m_pDlgShow || !pAction)
        return false;
    if (m_pDlgShow->GetPlayWndNum() != 1 && !m_pDlgShow->IsSelWndMaximized())
        return false;
    const int nSelWnd = m_pDlgShow->GetSelWndIndex();
    const int nState = m_pDlgShow->GetPlayStateByWndIndex(nSelWnd);
    if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED)
        return false;
    int nPicWidth = 0, nPicHeight = 0;
    if (!m_pDlgShow->GetPicSizeByWHRatio(nSelWnd, &nPicWidth, &nPicHeight) || nPicWidth <= 0 || nPicHeight <= 0)
        return false;

    int nMode = PLAYWND_PRECENT_NONE;
    if (pAction == m_Menus.m_pActDoubleSize)
        nMode = PLAYWND_PRECENT_DOUBLE;
    else if (pAction == m_Menus.m_pActNormalSize)
        nMode = PLAYWND_PRECENT_NORMAL;
    else if (pAction == m_Menus.m_pActHalfSize)
        nMode = PLAYWND_PRECENT_HALF;
    else if (pAction == m_Menus.m_pActQuarterSize)
        nMode = PLAYWND_PRECENT_QUARTER;
    else
        return false;

    // The frame is measured on a settled layout: a resize just before must not leave the play area
    // at its old size.
    if (QLayout* pLayout = layout())
        pLayout->activate();
    // The frame is all of the window outside the show widget, plus 4 of the show widget's own
    // pixels in each direction, so the picture gets the show widget's size less 4.
    const QSize szFrame(width() - (m_pDlgShow->width() - 4), height() - (m_pDlgShow->height() - 4));
    QRect rcTarget;
    bool bMaximize = false;
    if (!WindowRectForPicture(szFrame, nPicWidth, nPicHeight, nMode, PrimaryScreenAvailableGeometry(), &rcTarget,
                              &bMaximize))
        return false;
    // Both branches go through On_ShowMaximized, which keeps m_bMaximized, the saved normal
    // geometry and the size grip in step. Leaving the maximized state first restores the old
    // geometry, and setGeometry then replaces it.
    if (bMaximize) {
        if (!m_bMaximized)
            On_ShowMaximized();
    } else {
        if (m_bMaximized)
            On_ShowMaximized();
        setGeometry(rcTarget);
    }
    // The mode is recorded on the window only after the resize has been applied.
    m_pDlgShow->SetPlayWndPrecentMode(nSelWnd, nMode);
    return true;
}

bool CPlorvexDlg::On_SwitchImageScaleMode(QAction* pAction)
{
    if (!m_pDlgShow)
        return false;
    // A null or unrecognised action leaves nMode at -1, so nothing changes, yet the call still
    // reports success.
    int nMode = -1;
    if (!pAction)
        nMode = -1;
    else if (pAction == m_Menus.m_pActWHRatioOriginal)
        nMode = IMAGE_SCALE_ORIGINAL;
    else if (pAction == m_Menus.m_pActWHRatio4_3)
        nMode = IMAGE_SCALE_4_3;
    else if (pAction == m_Menus.m_pActWHRatio16_9)
        nMode = IMAGE_SCALE_16_9;
    else if (pAction == m_Menus.m_pActWHRatioCovered)
        nMode = IMAGE_SCALE_COVERED;
    if (nMode >= 0)
        m_pDlgShow->SetImageScaleMode(m_pDlgShow->GetSelWndIndex(), nMode);
    return true;
}

bool CPlorvexDlg::On_SwitchLayoutMode(QAction* pAction)
{
    // Actions other than the four layout entries are ignored; the result is always true.
    if (!pAction)
        return true;
    if (pAction == m_Menus.m_pAct1PlayWnd)
        On_ChangePlayWndNum(1);
    else if (pAction == m_Menus.m_pAct4PlayWnd)
        On_ChangePlayWndNum(4);
    else if (pAction == m_Menus.m_pAct9PlayWnd)
        On_ChangePlayWndNum(9);
    else if (pAction == m_Menus.m_pAct16PlayWnd)
        On_ChangePlayWndNum(16);
    return true;
}

// Also the target of the layout pop-up's signal. A maximized selected window is first returned to
// the grid so the new count shows as a grid, and the pop-up is hidden after the choice.
bool CPlorvexDlg::On_ChangePlayWndNum(int nWndNum)
{
    if (!m_pDlgShow)
        return false;
    if (m_pDlgShow->IsSelWndMaximized())
        m_pDlgShow->SwitchSelWndMaximized();
    m_pDlgShow->SetPlayWndNum(nWndNum);
    On_UpdateCtrlsState();
    if (m_pPlayWndLayoutMenu)
        m_pPlayWndLayoutMenu->hide();
    return true;
}

// Centres the pop-up under the button's bottom edge and keeps it inside the free area. For
// example, a 270-pixel pop-up under a button centred at x = 100 would start at -35 and is pushed
// to the free area's left edge. If it would run past the bottom, it is flipped to sit above the
// button.
void CPlorvexDlg::PlacePopupUnderButton(QWidget* pPopup, QWidget* pButton)
{
    const QPoint ptAnchor = pButton->mapToGlobal(QPoint(pButton->width() / 2, pButton->height()));
    int x = ptAnchor.x() - pPopup->width() / 2;
    int y = ptAnchor.y();
    // The free area's own edges, so a task bar on any side is respected.
    const QRect rcAvail = PrimaryScreenAvailableGeometry();
    const int nAvailRight = rcAvail.x() + rcAvail.width();
    const int nAvailBottom = rcAvail.y() + rcAvail.height();
    if (x < rcAvail.x())
        x = rcAvail.x();
    // This test uses the centred position, not the clamped one, so where both clamps fire the
    // right edge wins.
    if (ptAnchor.x() + pPopup->width() / 2 > nAvailRight)
        x = nAvailRight - pPopup->width();
    if (ptAnchor.y() + pPopup->height() > nAvailBottom)
        y = pButton->mapToGlobal(QPoint(pButton->width() / 2, 0)).y() - pPopup->height();
    pPopup->move(x, y);
}

bool CPlorvexDlg::On_ShowSelectMultiWndsDlg()
{
    if (!m_pBtnLayout)
        return false;
    // Created on first use and kept; the signal is connected only at creation, so it is never
    // connected twice.
    if (!m_pPlayWndLayoutMenu) {
        m_pPlayWndLayoutMenu = new (std::nothrow) CPlayWndLayoutMenu(this);
        if (!m_pPlayWndLayoutMenu)
            return false;
        m_pPlayWndLayoutMenu->Init();
        connect(m_pPlayWndLayoutMenu, &CPlayWndLayoutMenu::Sig_ChangePlayWndNum, this,
                &CPlorvexDlg::On_ChangePlayWndNum);
    }
    // Placed again before every toggle, so it follows the main window between clicks.
    PlacePopupUnderButton(m_pPlayWndLayoutMenu, m_pBtnLayout);
    if (m_pDlgShow)
        m_pPlayWndLayoutMenu->SetCurPlayWndNum(m_pDlgShow->GetPlayWndNum());
    // The same button both shows and hides the pop-up.
    m_pPlayWndLayoutMenu->setVisible(!m_pPlayWndLayoutMenu->isVisible());
    return true;
}

bool CPlorvexDlg::On_ShowToolsDlg()
{
    if (!m_pBtnTools)
        return false;
    // Same create-once-and-toggle scheme as the layout pop-up; the Streaming button's signal goes
    // to On_ShowFluminoDlg.
    if (!m_pToolsMenu) {
        m_pToolsMenu = new (std::nothrow) CToolsMenu(this);
        if (!m_pToolsMenu)
            return false;
        m_pToolsMenu->Init();
        connect(m_pToolsMenu, &CToolsMenu::Sig_ShowFileConvertDlg, this, &CPlorvexDlg::On_ShowFileConvertDlg);
        connect(m_pToolsMenu, &CToolsMenu::Sig_ShowJointraDlg, this, &CPlorvexDlg::On_ShowJointraDlg);
        connect(m_pToolsMenu, &CToolsMenu::Sig_ShowSnippraDlg, this, &CPlorvexDlg::On_ShowSnippraDlg);
        connect(m_pToolsMenu, &CToolsMenu::Sig_ShowTrsDlg, this, &CPlorvexDlg::On_ShowFluminoDlg);
    }
    PlacePopupUnderButton(m_pToolsMenu, m_pBtnTools);
    m_pToolsMenu->setVisible(!m_pToolsMenu->isVisible());
    return true;
}

bool CPlorvexDlg::On_ShowMainMenu()
{
    // Refreshes the menu just before showing it. Open is disabled during synchronous play, and the
    // language entry matching the saved configuration is checked: any value other than
    // LANGUAGE_TYPE_CHS checks English. The menu opens at the button's bottom-left corner.
    if (!m_pBtnMainMenu || !m_Menus.m_pMenuMain)
        return false;
    if (m_Menus.m_pMenuOpen)
        m_Menus.m_pMenuOpen->setEnabled(!IsSyncPlay());
    QAction* pActLang =
        m_PlayerConfig.Language == LANGUAGE_TYPE_CHS ? m_Menus.m_pActLangChinese : m_Menus.m_pActLangEnglish;
    if (pActLang)
        pActLang->setChecked(true);
    m_Menus.m_pMenuMain->popup(m_pBtnMainMenu->mapToGlobal(QPoint(0, m_pBtnMainMenu->height())));
    return true;
}

bool CPlorvexDlg::On_Exit()
{
    // Closing ends the event loop; the entry then runs the exit sequence.
    qCInfo(lcPlayer) << "CPlorvexDlg::On_Exit from"
                     << (sender() ? sender()->objectName() : QStringLiteral("the exit hot key"));
    close();
    return true;
}
