#include "CFullScreenBars.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <new>

namespace {

constexpr int kSlideMs = 250;
constexpr double kBarOpacity = 0.8;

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

// A bar that has slid out goes. Left as a window beyond the screen's edge, it is pulled partly back
// onto the screen by a window manager that keeps windows there (xfwm4 leaves the status bar at y -6
// and 29 pixels of the control bar showing), where it is in sight and takes the pointer that should
// call it in again.
QPropertyAnimation* HiddenWhenOut(QPropertyAnimation* pOut)
{
    if (pOut) {
        QObject::connect(pOut, &QAbstractAnimation::finished, pOut, [pOut] {
            // Full screen may have ended meanwhile: a bar back in the main window is left alone.
            auto* pBar = qobject_cast<QWidget*>(pOut->targetObject());
            if (pBar && pBar->isWindow())
                pBar->hide();
        });
    }
    return pOut;
}

// A timer without parent whose time-out runs fn while pOwner lives; null when it cannot be made.
QTimer* MakeTimer(QObject* pOwner, const std::function<void()>& fn)
{
    QTimer* pTimer = new (std::nothrow) QTimer;
    if (!pTimer)
        return nullptr;
    if (!QObject::connect(pTimer, &QTimer::timeout, pOwner ? pOwner : pTimer, fn)) {
        delete pTimer;
        return nullptr;
    }
    return pTimer;
}

// Shows a full-screen bar sliding in, or slides it out (and hides it once it is out). The opposite
// slide is stopped first: both animate the same geometry and would otherwise fight when the cursor
// comes back while the bar is still leaving.
bool ShowBar(QWidget* pBar, QPropertyAnimation* pIn, QPropertyAnimation* pOut, bool bShow)
{
    if (!pBar)
        return false;
    if (bShow) {
        pBar->raise();
        // The main window makes the bars windows of the full-screen picture; one that is still a
        // child becomes a plain window here.
        if (!pBar->isWindow())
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

} // namespace

CFullScreenBars::~CFullScreenBars()
{
    Release();
}

bool CFullScreenBars::Create(QWidget* pStatusBar, QWidget* pCtrlBar, QObject* pOwner,
                             const std::function<void()>& fnMouseCheck, const std::function<void()>& fnHide)
{
    if (!pStatusBar || !pCtrlBar)
        return false;
    m_pStatusBar = pStatusBar;
    m_pCtrlBar = pCtrlBar;
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    const QRect rcScreen = pScreen ? pScreen->geometry() : QRect();
    const int W = rcScreen.width();
    const int H = rcScreen.height();
    const int hs = pStatusBar->height();
    const int hc = pCtrlBar->height();
    const QRect rcStatusIn(0, 0, W, hs), rcStatusOut(0, -hs, W, hs);
    const QRect rcCtrlIn(0, H - hc, W, hc), rcCtrlOut(0, H, W, hc);

    if (!m_pAnimStatusBarIn && !(m_pAnimStatusBarIn = MakeSlide(pStatusBar, pOwner, rcStatusOut, rcStatusIn)))
        return false;
    if (!m_pAnimStatusBarOut
        && !(m_pAnimStatusBarOut = HiddenWhenOut(MakeSlide(pStatusBar, pOwner, rcStatusIn, rcStatusOut))))
        return false;
    if (!m_pAnimCtrlBarIn && !(m_pAnimCtrlBarIn = MakeSlide(pCtrlBar, pOwner, rcCtrlOut, rcCtrlIn)))
        return false;
    if (!m_pAnimCtrlBarOut && !(m_pAnimCtrlBarOut = HiddenWhenOut(MakeSlide(pCtrlBar, pOwner, rcCtrlIn, rcCtrlOut))))
        return false;
    if (!m_pHideTimer && !(m_pHideTimer = MakeTimer(pOwner, fnHide)))
        return false;
    if (!m_pMouseTimer && !(m_pMouseTimer = MakeTimer(pOwner, fnMouseCheck)))
        return false;
    return true;
}

void CFullScreenBars::Release()
{
    QPropertyAnimation** apAnims[] = {&m_pAnimStatusBarIn, &m_pAnimStatusBarOut,   &m_pAnimCtrlBarIn,
                                      &m_pAnimCtrlBarOut,  &m_pAnimSyncProgressIn, &m_pAnimSyncProgressOut};
    for (QPropertyAnimation** ppAnim : apAnims) {
        if (*ppAnim) {
            (*ppAnim)->stop();
            delete *ppAnim;
            *ppAnim = nullptr;
        }
    }
    for (QTimer** ppTimer : {&m_pHideTimer, &m_pMouseTimer}) {
        if (*ppTimer) {
            (*ppTimer)->stop();
            delete *ppTimer;
            *ppTimer = nullptr;
        }
    }
}

void CFullScreenBars::Begin()
{
    m_bShown = false;
    if (m_pMouseTimer)
        m_pMouseTimer->start(kMouseCheckMs);
}

void CFullScreenBars::End()
{
    for (QTimer* pTimer : {m_pMouseTimer, m_pHideTimer})
        if (pTimer)
            pTimer->stop();
    for (QPropertyAnimation* pAnim : {m_pAnimStatusBarIn, m_pAnimStatusBarOut, m_pAnimCtrlBarIn, m_pAnimCtrlBarOut,
                                      m_pAnimSyncProgressIn, m_pAnimSyncProgressOut})
        if (pAnim)
            pAnim->stop();
    m_bShown = false;
}

bool CFullScreenBars::ShowStatusBar(bool bShow)
{
    return ShowBar(m_pStatusBar, m_pAnimStatusBarIn, m_pAnimStatusBarOut, bShow);
}

bool CFullScreenBars::ShowCtrlBar(bool bShow)
{
    return ShowBar(m_pCtrlBar, m_pAnimCtrlBarIn, m_pAnimCtrlBarOut, bShow);
}

bool CFullScreenBars::ShowSyncProgress(QWidget* pRuler, bool bShow)
{
    return ShowBar(pRuler, m_pAnimSyncProgressIn, m_pAnimSyncProgressOut, bShow);
}

bool CFullScreenBars::CreateSyncProgressSlides(QWidget* pRuler, QObject* pOwner)
{
    if (!pRuler)
        return false;
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    const QRect rcScreen = pScreen ? pScreen->geometry() : QRect();
    const int h = pRuler->height();
    const QRect rcIn(0, rcScreen.height() - h, rcScreen.width(), h), rcOut(0, rcScreen.height(), rcScreen.width(), h);
    if (!m_pAnimSyncProgressIn && !(m_pAnimSyncProgressIn = MakeSlide(pRuler, pOwner, rcOut, rcIn)))
        return false;
    if (!m_pAnimSyncProgressOut && !(m_pAnimSyncProgressOut = HiddenWhenOut(MakeSlide(pRuler, pOwner, rcIn, rcOut))))
        return false;
    return true;
}

void CFullScreenBars::StartHideTimer()
{
    if (m_pHideTimer)
        m_pHideTimer->start(kHideDelayMs);
}

void CFullScreenBars::StopHideTimer()
{
    if (m_pHideTimer)
        m_pHideTimer->stop();
}
