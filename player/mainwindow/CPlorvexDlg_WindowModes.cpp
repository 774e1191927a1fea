// Full screen and stay on top.
//
// In full screen the play area is a top-level window over the primary screen; the status bar, the
// control bar and (in synchronous play) the full-screen ruler are frameless top-level windows that
// slide in from the screen's edges when the cursor touches the top or bottom band. The slide
// rectangles are fixed at the first full screen. GUI thread only.
#include "CPlorvexDlg.h"

#include "CDlgShow.h"
#include "PlayTypes.h"
#include "PlayerCtrlState.h"

#include "WinSystem.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <new>

namespace {

constexpr int kSlideMs = 250;
constexpr int kMouseCheckMs = 500;
constexpr int kHideDelayMs = 1500;
constexpr double kBarOpacity = 0.8;

QRect PrimaryScreenRect()
{
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    return pScreen ? pScreen->geometry() : QRect();
}

// A geometry slide of pTarget, owned by pOwner; null when it cannot be made.
QPropertyAnimation* MakeSlide(QWidget* pTarget, QObject* pOwner, const QRect& rcFrom, const QRect& rcTo)
{
    QPropertyAnimation* pAnim = new (std::nothrow) QPropertyAnimation(pTarget, "geometry", pOwner);
    if (!pAnim)
        return nullptr;
    pAnim->setDuration(kSlideMs);
    pAnim->setStartValue(rcFrom);
    pAnim->setEndValue(rcTo);
    return pAnim;
}

// Shows a full-screen bar sliding in, or slides it out (it stays shown, off the screen). The opposite
// slide is stopped first: both animate the same geometry and would otherwise fight when the cursor
// comes back while the bar is still leaving.
bool ShowFullScreenBar(QWidget* pBar, QPropertyAnimation* pIn, QPropertyAnimation* pOut, bool bShow)
{
    if (!pBar)
        return false;
    if (bShow) {
        pBar->raise();
        pBar->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        pBar->setWindowOpacity(kBarOpacity);
        if (pOut)
            pOut->stop();
        if (pIn)
            pIn->start();
        pBar->showNormal();
        // A newly mapped window goes on top by itself; one already shown is lifted over the play area.
        pBar->raise();
    } else {
        if (pIn)
            pIn->stop();
        if (pOut)
            pOut->start();
    }
    return true;
}

bool ContainsShown(const QWidget* pWidget, const QPoint& ptGlobal)
{
    return pWidget && pWidget->isVisible() && pWidget->geometry().contains(ptGlobal);
}

}  // namespace

bool CPlorvexDlg::CreateFullScreenAnimations()
{
    if (!m_pStatusBarContainer || !m_pCtrlBarContainer)
        return false;
    const QRect rcScreen = PrimaryScreenRect();
    const int W = rcScreen.width();
    const int H = rcScreen.height();
    const int hs = m_pStatusBarContainer->height();
    const int hc = m_pCtrlBarContainer->height();
    const QRect rcStatusIn(0, 0, W, hs), rcStatusOut(0, -hs, W, hs);
    const QRect rcCtrlIn(0, H - hc, W, hc), rcCtrlOut(0, H, W, hc);

    // Owned by the window as well, so a window torn down without its exit sequence leaves none behind;
    // the exit sequence deletes them itself.
    if (!m_pAnimStatusBarIn && !(m_pAnimStatusBarIn = MakeSlide(m_pStatusBarContainer, this, rcStatusOut, rcStatusIn)))
        return false;
    if (!m_pAnimStatusBarOut && !(m_pAnimStatusBarOut = MakeSlide(m_pStatusBarContainer, this, rcStatusIn, rcStatusOut)))
        return false;
    if (!m_pAnimCtrlBarIn && !(m_pAnimCtrlBarIn = MakeSlide(m_pCtrlBarContainer, this, rcCtrlOut, rcCtrlIn)))
        return false;
    if (!m_pAnimCtrlBarOut && !(m_pAnimCtrlBarOut = MakeSlide(m_pCtrlBarContainer, this, rcCtrlIn, rcCtrlOut)))
        return false;

    if (!m_pFullScreenHideTimer) {
        m_pFullScreenHideTimer = new (std::nothrow) QTimer;
        if (!m_pFullScreenHideTimer)
            return false;
        if (!connect(m_pFullScreenHideTimer, &QTimer::timeout, this, &CPlorvexDlg::On_FullScreenHideTimer)) {
            delete m_pFullScreenHideTimer;
            m_pFullScreenHideTimer = nullptr;
            return false;
        }
    }
    if (!m_pFullScreenMouseTimer) {
        m_pFullScreenMouseTimer = new (std::nothrow) QTimer;
        if (!m_pFullScreenMouseTimer)
            return false;
        if (!connect(m_pFullScreenMouseTimer, &QTimer::timeout, this, &CPlorvexDlg::On_FullScreenMouseDetectTimer)) {
            delete m_pFullScreenMouseTimer;
            m_pFullScreenMouseTimer = nullptr;
            return false;
        }
    }
    return true;
}

bool CPlorvexDlg::On_FullScreen()
{
    if (!m_pDlgShow || !m_pDlgShow->isVisible())
        return false;
    if (!m_bFullScreen && !AnyPlayWndActive(m_pDlgShow))
        return false;

    m_bFullScreen = !m_bFullScreen;
    // A failure here only leaves the bars without slides; the toggle goes on.
    CreateFullScreenAnimations();
    const QRect rcScreen = PrimaryScreenRect();
    QWidget* pFullRuler = m_pSyncPlayProgressFullScreenDlg;

    if (m_bFullScreen) {
        for (QWidget* pBar : {m_pStatusBarContainer, m_pCtrlBarContainer}) {
            if (!pBar)
                continue;
            pBar->setWindowFlags(Qt::Window);
            pBar->resize(rcScreen.width(), pBar->height());
        }
        if (IsSyncPlay() && pFullRuler) {
            // The ruler under the window has no place while the window is covered.
            if (m_pSyncPlayProgressDlg)
                m_pSyncPlayProgressDlg->hide();
            pFullRuler->setWindowFlags(Qt::Window);
            pFullRuler->resize(rcScreen.width(), pFullRuler->height());
        }
        m_pDlgShow->setWindowFlags(Qt::Window);
        // Placed on the main window first, so it fills the screen the main window is on.
        m_pDlgShow->move(mapToGlobal(QPoint(0, 0)));
        m_pDlgShow->showFullScreen();
        m_pDlgShow->update();
        m_bFullScreenBarsShown = false;
        if (m_pFullScreenMouseTimer)
            m_pFullScreenMouseTimer->start(kMouseCheckMs);
    } else {
        for (QTimer* pTimer : {m_pFullScreenMouseTimer, m_pFullScreenHideTimer})
            if (pTimer)
                pTimer->stop();
        // A slide still running would keep moving a bar that is back in the layout.
        for (QPropertyAnimation* pAnim : {m_pAnimStatusBarIn, m_pAnimStatusBarOut, m_pAnimCtrlBarIn, m_pAnimCtrlBarOut,
                                          m_pAnimSyncProgressIn, m_pAnimSyncProgressOut})
            if (pAnim)
                pAnim->stop();
        m_bFullScreenBarsShown = false;
        m_pDlgShow->setWindowFlags(Qt::SubWindow);
        m_pDlgShow->showNormal();
        for (QWidget* pBar : {m_pStatusBarContainer, m_pCtrlBarContainer}) {
            if (!pBar)
                continue;
            // Opacity applies to windows only: set it while the bar still is one.
            pBar->setWindowOpacity(1.0);
            pBar->setWindowFlags(Qt::SubWindow);
            pBar->showNormal();
        }
        if (IsSyncPlay() && pFullRuler) {
            if (m_pSyncPlayProgressDlg)
                m_pSyncPlayProgressDlg->show();
            pFullRuler->setWindowFlags(Qt::SubWindow);
        }
    }
    On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::ShowFullScreenStatusBar(bool bShow)
{
    return ShowFullScreenBar(m_pStatusBarContainer, m_pAnimStatusBarIn, m_pAnimStatusBarOut, bShow);
}

bool CPlorvexDlg::ShowFullScreenCtrlBar(bool bShow)
{
    return ShowFullScreenBar(m_pCtrlBarContainer, m_pAnimCtrlBarIn, m_pAnimCtrlBarOut, bShow);
}

bool CPlorvexDlg::ShowFullScreenSyncProgress(bool bShow)
{
    return ShowFullScreenBar(m_pSyncPlayProgressFullScreenDlg, m_pAnimSyncProgressIn, m_pAnimSyncProgressOut, bShow);
}

bool CPlorvexDlg::On_FullScreenMouseDetectTimer()
{
    if (!m_bFullScreen || !m_pStatusBarContainer || !m_pCtrlBarContainer)
        return false;
    const QRect rcScreen = PrimaryScreenRect();
    const int W = rcScreen.width();
    const int H = rcScreen.height();
    const int hs = m_pStatusBarContainer->height();
    QWidget* pRuler = IsSyncPlay() ? m_pSyncPlayProgressFullScreenDlg : nullptr;
    // Outside synchronous play the bottom band is as high as the status bar, not the control bar.
    const int hb = pRuler ? pRuler->height() : hs;
    const QRect rcTopBand(0, 0, W, hs);
    const QRect rcBottomBand(0, H - hb, W, hb);
    const QPoint pt = QCursor::pos();

    if (rcTopBand.contains(pt) || rcBottomBand.contains(pt)) {
        QWidget* pBottom = pRuler ? pRuler : m_pCtrlBarContainer;
        if (ContainsShown(m_pStatusBarContainer, pt) || ContainsShown(pBottom, pt)) {
            m_bFullScreenBarsShown = true;
        } else {
            ShowFullScreenStatusBar(true);
            if (pRuler && m_pAnimSyncProgressIn)
                ShowFullScreenSyncProgress(true);
            else
                ShowFullScreenCtrlBar(true);
        }
    } else if (m_bFullScreenBarsShown) {
        if (m_pFullScreenHideTimer)
            m_pFullScreenHideTimer->start(kHideDelayMs);
        m_bFullScreenBarsShown = false;
    }
    return true;
}

bool CPlorvexDlg::On_FullScreenHideTimer()
{
    if (!m_pAnimStatusBarOut || !m_pAnimCtrlBarOut || !m_pFullScreenHideTimer)
        return false;
    ShowFullScreenStatusBar(false);
    if (IsSyncPlay() && m_pSyncPlayProgressFullScreenDlg && m_pAnimSyncProgressOut)
        ShowFullScreenSyncProgress(false);
    else
        ShowFullScreenCtrlBar(false);
    m_pFullScreenHideTimer->stop();
    return true;
}

bool CPlorvexDlg::On_TopLevelChanged()
{
    if (!m_pStatusBarContainer || !m_pCtrlBarContainer || !m_bFullScreen)
        return false;
    // The full-screen play area was activated and went on top: the bars belong above it.
    m_pStatusBarContainer->raise();
    m_pCtrlBarContainer->raise();
    if (m_pSyncPlayProgressFullScreenDlg)
        m_pSyncPlayProgressFullScreenDlg->raise();
    return true;
}

bool CPlorvexDlg::SetTopMode(int nTopMode)
{
    switch (nTopMode) {
    case 2:
        SetWindowTopMost(this, true);
        m_nTopMode = 2;
        m_bOnTop = true;
        break;
    case 0:
        SetWindowTopMost(this, false);
        m_nTopMode = 0;
        m_bOnTop = false;
        break;
    case 1: {
        if (!m_pDlgShow)
            return false;
        const bool bActive = AnyPlayWndActive(m_pDlgShow);
        if (bActive && !m_bOnTop) {
            SetWindowTopMost(this, true);
            m_bOnTop = true;
        } else if (!bActive && m_bOnTop) {
            SetWindowTopMost(this, false);
            m_bOnTop = false;
        }
        m_nTopMode = 1;
        break;
    }
    default:
        break;
    }
    activateWindow();
    On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::On_SwitchTopMode(QAction* pAction)
{
    if (!pAction)
        return true;
    if (pAction == m_pActAlwaysTop)
        SetTopMode(2);
    else if (pAction == m_pActNeverTop)
        SetTopMode(0);
    else if (pAction == m_pActPlayTop)
        SetTopMode(1);
    return true;
}

bool CPlorvexDlg::On_TopDisplay()
{
    switch (m_nTopMode) {
    case 2: SetTopMode(1); break;
    case 1: SetTopMode(0); break;
    default: SetTopMode(2); break;
    }
    return true;
}
