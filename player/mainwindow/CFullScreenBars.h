// The full-screen bars' slides and timers: the status bar slides in from the screen's top edge, the
// control bar (or, in synchronous play, the full-screen ruler) from its bottom edge, while a timer
// watches the cursor and another hides the bars a moment after it left them. The main window
// decides when; this class only moves the bars and keeps the timers.
//
// The slide rectangles are fixed when the slides are made, at the first full screen. GUI thread only.
#pragma once

#include <functional>

class QObject;
class QPropertyAnimation;
class QTimer;
class QWidget;

class CFullScreenBars {
public:
    static constexpr int kMouseCheckMs = 500;
    static constexpr int kHideDelayMs = 1500;

    CFullScreenBars() = default;
    ~CFullScreenBars();
    CFullScreenBars(const CFullScreenBars&) = delete;
    CFullScreenBars& operator=(const CFullScreenBars&) = delete;

    // Makes what is missing: the status and control bars' slides (owned by pOwner as well, so a
    // window torn down without Release leaves none behind) from the primary screen and the bars'
    // heights at this moment, and the two timers (no parent), whose time-outs run fnMouseCheck and
    // fnHide. False when a bar is missing or an allocation fails.
    bool Create(QWidget* pStatusBar, QWidget* pCtrlBar, QObject* pOwner, const std::function<void()>& fnMouseCheck,
                const std::function<void()>& fnHide);
    // Stops and deletes the slides and the timers (the exit sequence; again by the destructor).
    void Release();

    // Full screen begins: no bar is shown yet and the cursor is watched.
    void Begin();
    // Full screen ends: both timers stop, and every slide, which would otherwise keep moving a bar
    // that is back in the layout.
    void End();

    // Slides a bar in (made a frameless, translucent window) or out (hidden once it is out).
    bool ShowStatusBar(bool bShow);
    bool ShowCtrlBar(bool bShow);
    bool ShowSyncProgress(QWidget* pRuler, bool bShow);
    // Makes the full-screen ruler's two slides once (owned by pOwner as well), from the primary
    // screen's bottom edge at this moment; false when an allocation fails.
    bool CreateSyncProgressSlides(QWidget* pRuler, QObject* pOwner);
    bool HasSyncProgressSlides() const { return m_pAnimSyncProgressIn && m_pAnimSyncProgressOut; }
    // Starts the hide delay.
    void StartHideTimer();
    void StopHideTimer();

    // The cursor was seen over a shown bar (true) or has left the bands after that (false).
    bool AreShown() const { return m_bShown; }
    void SetShown(bool bShown) { m_bShown = bShown; }

    QTimer* MouseTimer() const { return m_pMouseTimer; }
    QTimer* HideTimer() const { return m_pHideTimer; }
    QPropertyAnimation* StatusBarIn() const { return m_pAnimStatusBarIn; }
    QPropertyAnimation* StatusBarOut() const { return m_pAnimStatusBarOut; }
    QPropertyAnimation* CtrlBarIn() const { return m_pAnimCtrlBarIn; }
    QPropertyAnimation* CtrlBarOut() const { return m_pAnimCtrlBarOut; }

private:
    QWidget* m_pStatusBar = nullptr; // the main window's; not owned
    QWidget* m_pCtrlBar = nullptr;   // the main window's; not owned
    QPropertyAnimation* m_pAnimStatusBarIn = nullptr;
    QPropertyAnimation* m_pAnimStatusBarOut = nullptr;
    QPropertyAnimation* m_pAnimCtrlBarIn = nullptr;
    QPropertyAnimation* m_pAnimCtrlBarOut = nullptr;
    // The full-screen ruler's slides, made with the ruler; neither exists yet.
    QPropertyAnimation* m_pAnimSyncProgressIn = nullptr;
    QPropertyAnimation* m_pAnimSyncProgressOut = nullptr;
    QTimer* m_pHideTimer = nullptr;
    QTimer* m_pMouseTimer = nullptr;
    bool m_bShown = false;
};
