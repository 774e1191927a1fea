// Full screen and stay on top.
//
// In full screen the play area is a top-level window over the primary screen; the status bar, the
// control bar and (in synchronous play) the full-screen ruler are frameless top-level windows that
// slide in from the screen's edges when the cursor touches the top or bottom band, and are hidden
// once they have slid out. The slide rectangles are fixed at the first full screen.
//
// Stay on top in full screen: the picture carries the hint in place of the main window, and the bars
// and the ruler are tool windows that belong to the picture (whichever of synchronous play and full
// screen began first). A window manager then keeps the picture (and the bars above it) in front while
// a bar has the focus, where the main window, kept on top and no longer covered by a focused
// full-screen picture, would otherwise come in front of it. The main window's own hint is changed
// only out of full screen: a change re-maps it, and a window manager puts a newly mapped window in
// front. GUI thread only.
#include "CPlorvexDlg.h"
#include "PlayerLog.h"

#include "CDlgShow.h"
#include "SyncPlayProgressDlg.h"
#include "SyncPlayProgressFullScreenDlg.h"
#include "PlayTypes.h"
#include "PlayerCtrlState.h"
#include "HotKeyRelay.h"

#include "WinSystem.h"
#include "WindowPosition.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QDebug>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <new>

namespace {

// Full screen is the window manager's to grant, and it answers when it gets to it; a manager busy with
// the windows the switch has just changed may also leave the request unanswered, and the picture then
// stays a window of its old size over the main window. The switch looks every kAnswerLookMs, asks again
// after kLooksPerAsk looks without the answer, and after kMaxAsks requests sizes the picture to the
// screen itself.
constexpr int kAnswerLookMs = 50;
constexpr int kLooksPerAsk = 10;
constexpr int kMaxAsks = 3;

QRect PrimaryScreenRect()
{
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    return pScreen ? pScreen->geometry() : QRect();
}

bool ContainsShown(const QWidget* pWidget, const QPoint& ptGlobal)
{
    return pWidget && pWidget->isVisible() && pWidget->geometry().contains(ptGlobal);
}

Qt::WindowFlags OnTopFlag(bool bOnTop)
{
    return bOnTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags();
}

// Makes pBar a frameless tool window of the full-screen picture pPicture, with the further flags
// extra. A bar that is a shown window already stays shown; one coming out of the main window stays
// hidden until it is called.
void TieToPicture(QWidget* pBar, QWidget* pPicture, bool bOnTop, Qt::WindowFlags extra = Qt::WindowFlags())
{
    const bool bVisible = pBar->isWindow() && pBar->isVisible();
    pBar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | OnTopFlag(bOnTop) | extra);
    // The native window must exist to be tied; Qt ties it to the main window when it makes it. winId()
    // marks the bar native, and would by default make every sibling native too: native children of the
    // main window go on drawing into windows that are gone once stay on top re-creates its window.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    pBar->winId();
    QWindow* pBarWnd = pBar->windowHandle();
    QWindow* pPictureWnd = pPicture->windowHandle();
    if (pBarWnd && pPictureWnd && pBarWnd->transientParent() != pPictureWnd)
        pBarWnd->setTransientParent(pPictureWnd);
    if (bVisible && !pBar->isVisible())
        pBar->show();
}

// Makes a bar (or the play area) of the full screen a plain child of the main window again. Its own
// window goes with the change: a child that kept one would be left drawing into nothing when the main
// window's window is made anew (stay on top).
void BackIntoWindow(QWidget* pWidget)
{
    pWidget->setAttribute(Qt::WA_NativeWindow, false);
    pWidget->setWindowFlags(Qt::SubWindow);
}

} // namespace

bool CPlorvexDlg::CreateFullScreenAnimations()
{
    return m_FullScreenBars.Create(
        m_pStatusBarContainer, m_pCtrlBarContainer, this, [this] { On_FullScreenMouseDetectTimer(); },
        [this] { On_FullScreenHideTimer(); });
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
        // The ruler under the window has no place while the window is covered; this also makes the
        // full-screen ruler's slides.
        if (IsSyncPlay() && pFullRuler)
            ShowSyncPlayProgress(false);
        m_pDlgShow->setWindowFlags(Qt::Window | OnTopFlag(m_bOnTop));
        // Placed on the main window first, so it fills the screen the main window is on.
        m_pDlgShow->move(mapToGlobal(QPoint(0, 0)));
        m_pDlgShow->showFullScreen();
        m_pDlgShow->update();
        WaitForFullScreenAnswer();
        // The bars (and, in synchronous play, the ruler) become the picture's own tool windows, and
        // pass hot keys on.
        if (!m_pHotKeyRelay)
            m_pHotKeyRelay =
                new (std::nothrow) HotKeyRelay([this](QKeyEvent* pEvent) { return On_KeyPressEvent(pEvent); }, this);
        if (m_pHotKeyRelay) {
            for (QWidget* pBar : {m_pStatusBarContainer, m_pCtrlBarContainer})
                m_pHotKeyRelay->Watch(pBar);
        }
        ApplyFullScreenStayOnTop();
        m_FullScreenBars.Begin();
    } else {
        if (m_pFullScreenAnswer)
            m_pFullScreenAnswer->stop();
        m_FullScreenBars.End();
        BackIntoWindow(m_pDlgShow);
        m_pDlgShow->showNormal();
        for (QWidget* pBar : {m_pStatusBarContainer, m_pCtrlBarContainer}) {
            if (!pBar)
                continue;
            // Opacity applies to windows only: set it while the bar still is one.
            pBar->setWindowOpacity(1.0);
            BackIntoWindow(pBar);
            pBar->showNormal();
        }
        // The full-screen ruler leaves the picture too, whether or not synchronous play goes on: a window
        // of the picture's must not outlive the picture's window.
        if (pFullRuler && pFullRuler->isWindow()) {
            pFullRuler->setWindowOpacity(1.0);
            BackIntoWindow(pFullRuler);
        }
        if (IsSyncPlay() && pFullRuler)
            ShowSyncPlayProgress(true);
        // A stay-on-top change made while the picture covered the screen.
        SetWindowTopMost(this, m_bOnTop);
        // The picture's window, which held the keys, is gone. Not every window manager hands the focus
        // on to the window under it (xfwm4 keeps it on its own window when the pointer is elsewhere):
        // the hot keys act again without a click.
        activateWindow();
    }
    On_UpdateCtrlsState();
    return true;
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
            m_FullScreenBars.SetShown(true);
            // Back on a bar before the delay was over: the bar stays where the cursor is, rather than
            // slide out from under it as it is clicked.
            m_FullScreenBars.StopHideTimer();
        } else {
            m_FullScreenBars.ShowStatusBar(true);
            if (pRuler && m_FullScreenBars.HasSyncProgressSlides())
                m_FullScreenBars.ShowSyncProgress(pRuler, true);
            else
                m_FullScreenBars.ShowCtrlBar(true);
        }
    } else if (m_FullScreenBars.AreShown()) {
        m_FullScreenBars.StartHideTimer();
        m_FullScreenBars.SetShown(false);
    }
    return true;
}

bool CPlorvexDlg::On_FullScreenHideTimer()
{
    if (!m_FullScreenBars.StatusBarOut() || !m_FullScreenBars.CtrlBarOut() || !m_FullScreenBars.HideTimer())
        return false;
    m_FullScreenBars.ShowStatusBar(false);
    if (IsSyncPlay() && m_pSyncPlayProgressFullScreenDlg && m_FullScreenBars.HasSyncProgressSlides())
        m_FullScreenBars.ShowSyncProgress(m_pSyncPlayProgressFullScreenDlg, false);
    else
        m_FullScreenBars.ShowCtrlBar(false);
    m_FullScreenBars.StopHideTimer();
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

void CPlorvexDlg::ApplyFullScreenStayOnTop()
{
    if (!m_bFullScreen || !m_pDlgShow || !m_pDlgShow->isWindow())
        return;
    if (IsWindowTopMost(m_pDlgShow) != m_bOnTop) {
        m_pDlgShow->setWindowFlag(Qt::WindowStaysOnTopHint, m_bOnTop);
        m_pDlgShow->showFullScreen();
        WaitForFullScreenAnswer();
    }
    for (QWidget* pBar : {m_pStatusBarContainer, m_pCtrlBarContainer})
        if (pBar)
            TieToPicture(pBar, m_pDlgShow, m_bOnTop);
    if (IsSyncPlay())
        TieFullScreenRuler();
}

void CPlorvexDlg::TieFullScreenRuler()
{
    QWidget* pRuler = m_pSyncPlayProgressFullScreenDlg;
    if (!m_bFullScreen || !pRuler || !m_pDlgShow || !m_pDlgShow->isWindow())
        return;
    pRuler->resize(PrimaryScreenRect().width(), pRuler->height());
    // Whichever came first, synchronous play or full screen, the ruler is a window of the picture's and
    // so is stacked over it; a window of the main window's would stay under the picture, or lift the
    // main window over it. Like the ruler under the window, it leaves the keyboard to the hot keys.
    TieToPicture(pRuler, m_pDlgShow, m_bOnTop, Qt::WindowDoesNotAcceptFocus);
    if (m_pHotKeyRelay)
        m_pHotKeyRelay->Watch(pRuler);
}

void CPlorvexDlg::WaitForFullScreenAnswer()
{
    m_nFullScreenLooks = 0;
    m_nFullScreenAsks = 1;
    if (!m_pFullScreenAnswer) {
        m_pFullScreenAnswer = new (std::nothrow) QTimer(this);
        if (!m_pFullScreenAnswer)
            return;
        m_pFullScreenAnswer->setInterval(kAnswerLookMs);
        connect(m_pFullScreenAnswer, &QTimer::timeout, this, [this] { LookForFullScreenAnswer(); });
    }
    m_pFullScreenAnswer->start();
}

void CPlorvexDlg::LookForFullScreenAnswer()
{
    QWindow* pPicture = m_bFullScreen && m_pDlgShow && m_pDlgShow->isWindow() ? m_pDlgShow->windowHandle() : nullptr;
    QRect rcArea;
    // Where the window system cannot be asked, Qt's own idea stands.
    if (!pPicture || !pPicture->screen() || !ReadWindowArea(m_pDlgShow, &rcArea)) {
        m_pFullScreenAnswer->stop();
        return;
    }
    const QRect rcScreen = pPicture->screen()->geometry();
    if (rcArea == rcScreen) {
        m_pFullScreenAnswer->stop();
        // Granted. The grid lays its cells out from Qt's idea of its size, which must be the screen's
        // too; the request to be where the window already is changes nothing on screen.
        if (m_pDlgShow->geometry() != rcArea) {
            qCDebug(lcPlayer) << "CPlorvexDlg full screen granted at" << rcArea << "while believed at"
                              << m_pDlgShow->geometry();
            m_pDlgShow->setGeometry(rcArea);
        }
        return;
    }
    if (++m_nFullScreenLooks < kLooksPerAsk)
        return;
    m_nFullScreenLooks = 0;
    if (m_nFullScreenAsks >= kMaxAsks) {
        // No manager grants it (or there is none): the picture covers the screen by its own geometry.
        qCDebug(lcPlayer) << "CPlorvexDlg full screen not granted after" << m_nFullScreenAsks
                          << "requests; the picture at" << rcArea << "takes the screen itself";
        m_pFullScreenAnswer->stop();
        m_pDlgShow->setGeometry(rcScreen);
        return;
    }
    ++m_nFullScreenAsks;
    qCDebug(lcPlayer) << "CPlorvexDlg full screen unanswered, the picture at" << rcArea << "- asking again";
    // Qt asks only for a change of state: out of full screen and in again, as two requests.
    m_pDlgShow->setWindowState(m_pDlgShow->windowState() & ~Qt::WindowFullScreen);
    m_pDlgShow->setWindowState(m_pDlgShow->windowState() | Qt::WindowFullScreen);
}

bool CPlorvexDlg::SetTopMode(int nTopMode)
{
    bool bOnTop = m_bOnTop;
    switch (nTopMode) {
    case 2: bOnTop = true; break;
    case 0: bOnTop = false; break;
    case 1:
        if (!m_pDlgShow)
            return false;
        bOnTop = AnyPlayWndActive(m_pDlgShow);
        break;
    default: break;
    }
    if (nTopMode >= 0 && nTopMode <= 2)
        m_nTopMode = nTopMode;
    m_bOnTop = bOnTop;
    if (m_bFullScreen && m_pDlgShow) {
        // Activating the main window would lift it over the picture.
        ApplyFullScreenStayOnTop();
        m_pDlgShow->activateWindow();
    } else {
        SetWindowTopMost(this, m_bOnTop);
        activateWindow();
    }
    On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::On_SwitchTopMode(QAction* pAction)
{
    if (!pAction)
        return true;
    if (pAction == m_Menus.m_pActAlwaysTop)
        SetTopMode(2);
    else if (pAction == m_Menus.m_pActNeverTop)
        SetTopMode(0);
    else if (pAction == m_Menus.m_pActPlayTop)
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
