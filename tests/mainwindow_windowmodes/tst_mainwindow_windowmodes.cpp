// The main window's full-screen mode (the play area over the primary screen, the bars sliding in
// from the screen's edges at the cursor's call) and its stay-on-top modes. Real playback library;
// recordings written by the ffmpeg command at test time. The off-screen platform has one screen and
// a cursor that QCursor::setPos moves.
#include "CDlgShow.h"
#include "CPlayWnd.h"
#include "CPlorvexDlg.h"
#include "ConfigLocation.h"
#include "PlayTypes.h"
#include "../mainwindow/MainWindowTestEnv.h"

#include "CLanguageParser.h"
#include "MessageBoxes.h"
#include "SkinButtons.h"
#include "SkinforgeTypes.h"
#include "WindowPosition.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

// The main window with its insides reachable.
class TestDlg : public CPlorvexDlg {
public:
    CDlgShow* PlayArea() const { return m_pDlgShow; }
    QWidget* StatusBar() const { return m_pStatusBarContainer; }
    QWidget* CtrlBar() const { return m_pCtrlBarContainer; }
    QWidget* RightSide() const { return m_pMainWndContainer; }
    bool IsFullScreen() const { return m_bFullScreen; }
    bool BarsTouched() const { return m_FullScreenBars.AreShown(); }
    int TopMode() const { return m_nTopMode; }
    bool IsOnTop() const { return m_bOnTop; }
    QTimer* MouseTimer() const { return m_FullScreenBars.MouseTimer(); }
    QTimer* HideTimer() const { return m_FullScreenBars.HideTimer(); }
    QPropertyAnimation* StatusIn() const { return m_FullScreenBars.StatusBarIn(); }
    QPropertyAnimation* StatusOut() const { return m_FullScreenBars.StatusBarOut(); }
    QPropertyAnimation* CtrlIn() const { return m_FullScreenBars.CtrlBarIn(); }
    QPropertyAnimation* CtrlOut() const { return m_FullScreenBars.CtrlBarOut(); }
    CSkinButton* FullScreenButton() const { return m_pBtnFullScreen; }
    CSkinButton* TopModeButton() const { return m_pBtnTopMode; }
    QAction* FullScreenAction() const { return m_Menus.m_pActFullScreen; }
    QAction* TopAction(int nMode) const
    {
        switch (nMode) {
        case 0: return m_Menus.m_pActNeverTop;
        case 1: return m_Menus.m_pActPlayTop;
        case 2: return m_Menus.m_pActAlwaysTop;
        default: return m_Menus.m_pActMute; // an action outside the group
        }
    }
    void SetPlayMode(int nMode) { m_nPlayMode = nMode; }
    // The full-screen request still waits for the window manager's answer.
    bool AwaitsFullScreenAnswer() const { return m_pFullScreenAnswer && m_pFullScreenAnswer->isActive(); }
};

// Counts the requests for full screen a widget makes of the window system.
class FullScreenRequests : public QObject {
public:
    explicit FullScreenRequests(QWidget* pWidget) { pWidget->installEventFilter(this); }
    int nCount = 0;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        // The program's own changes; the window system's echo of them comes as spontaneous events.
        if (pEvent->type() == QEvent::WindowStateChange && !pEvent->spontaneous()
            && !static_cast<QWindowStateChangeEvent*>(pEvent)->oldState().testFlag(Qt::WindowFullScreen)
            && static_cast<QWidget*>(pObject)->windowState().testFlag(Qt::WindowFullScreen))
            ++nCount;
        return false;
    }
};

bool MakeRecording(const QString& strPath, int nSeconds)
{
    return RunFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc=size=160x120:rate=10:duration=%1").arg(nSeconds),
                      "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p", strPath})
        && QFile::exists(strPath);
}

QRect Screen()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// What the window system shows of pWidget, taken from its top-level's own window (never through
// QWidget::winId, which would turn the widget into a native window).
QImage Shown(const QWidget* pWidget)
{
    const QWidget* pTop = pWidget->window();
    QWindow* pWnd = pTop->windowHandle();
    QScreen* pScreen = QGuiApplication::primaryScreen();
    if (!pWnd || !pScreen)
        return QImage();
    const QRect rc(pWidget->mapTo(pTop, QPoint(0, 0)), pWidget->size());
    return pScreen->grabWindow(pWnd->winId(), rc.x(), rc.y(), rc.width(), rc.height()).toImage();
}

// The widgets inside pTop's own window that have a native window of their own.
QStringList NativeInside(const QWidget* pTop)
{
    QStringList lst;
    for (const QWidget* pWidget : pTop->findChildren<QWidget*>()) {
        if (pWidget->window() == pTop && pWidget->internalWinId() != 0)
            lst << pWidget->metaObject()->className() + QStringLiteral(" ") + pWidget->objectName();
    }
    return lst;
}

bool IsTopMost(const QWidget& wnd)
{
    return wnd.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Waits until the full-screen cursor check has run nTicks more times.
bool WaitMouseTicks(TestDlg& dlg, int nTicks)
{
    QSignalSpy spy(dlg.MouseTimer(), &QTimer::timeout);
    return QTest::qWaitFor([&] { return spy.count() >= nTicks; }, 10000);
}

} // namespace

class TestMainWindowModes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void enterRefused_data();
    void enterRefused();
    void enterAndLeave_data();
    void enterAndLeave();
    void bandsBringBothBars_data();
    void bandsBringBothBars();
    void touchingBandOnlyKeepsBarsShown();
    void barsSlideOutAfterLeavingThem_data();
    void barsSlideOutAfterLeavingThem();
    void barsStayWhenTheCursorComesBack();
    void leavingStopsRunningSlides();
    void lastActiveWindowEndsFullScreen_data();
    void lastActiveWindowEndsFullScreen();
    void topModeFollowsPlay_data();
    void topModeFollowsPlay();
    void topModeButtonCycles_data();
    void topModeButtonCycles();
    void topModeActions_data();
    void topModeActions();
    void hotKeysFromTheBars_data();
    void hotKeysFromTheBars();
    void stayOnTopGoesToThePicture_data();
    void stayOnTopGoesToThePicture();
    void picturesStayLive_data();
    void picturesStayLive();
    void fullScreenWaitsForTheAnswer_data();
    void fullScreenWaitsForTheAnswer();

private:
    QString Media(const char* pszName) const { return m_media.filePath(QString::fromLatin1(pszName)); }
    bool Start(TestDlg& dlg);
    bool OpenPlaying(TestDlg& dlg, const QStringList& lstFiles);
    // Enters full screen with the long recording playing.
    bool EnterFullScreen(TestDlg& dlg);
    // Calls the bars in full screen and waits until both are in place.
    bool BringBars(TestDlg& dlg);

    QTemporaryDir m_media;
    MainWindowTestEnv m_env;
};

void TestMainWindowModes::initTestCase()
{
    QVERIFY(m_media.isValid());
    QVERIFY(MakeRecording(Media("long.mp4"), 60));
    QVERIFY(MakeRecording(Media("long2.mp4"), 60));
    QVERIFY(MakeRecording(Media("short.mp4"), 1));
}

void TestMainWindowModes::init()
{
    m_env.Begin();
    // Away from both bands.
    QCursor::setPos(Screen().center());
}

void TestMainWindowModes::cleanup()
{
    TakeBoxes();
    m_env.End();
}

bool TestMainWindowModes::Start(TestDlg& dlg)
{
    if (!dlg.Init())
        return false;
    dlg.setGeometry(20, 10, 920, 580);
    dlg.show();
    return QTest::qWaitForWindowExposed(&dlg);
}

bool TestMainWindowModes::OpenPlaying(TestDlg& dlg, const QStringList& lstFiles)
{
    return dlg.OpenFiles(lstFiles) && waitFor([&] { return !dlg.HasQueuedOpens(); })
        && dlg.PlayArea()->GetPlayState() == PLAY_STATE_PLAYING;
}

bool TestMainWindowModes::EnterFullScreen(TestDlg& dlg)
{
    return OpenPlaying(dlg, {Media("long.mp4")}) && dlg.On_FullScreen() && dlg.IsFullScreen()
        && dlg.PlayArea()->isWindow();
}

bool TestMainWindowModes::BringBars(TestDlg& dlg)
{
    const QRect rc = Screen();
    QCursor::setPos(rc.width() / 2, 3);
    return QTest::qWaitFor(
        [&] {
            return dlg.StatusBar()->geometry() == QRect(0, 0, rc.width(), 35)
                && dlg.CtrlBar()->geometry() == QRect(0, rc.height() - 75, rc.width(), 75);
        },
        5000);
}

// ---- Entering and leaving --------------------------------------------------------------------------

void TestMainWindowModes::enterRefused_data()
{
    QTest::addColumn<QString>("setup");
    QTest::newRow("nothing opened") << "none";
    QTest::newRow("the only window stopped") << "stopped";
    QTest::newRow("play area hidden") << "hidden";
}

void TestMainWindowModes::enterRefused()
{
    QFETCH(QString, setup);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    if (setup != "none")
        QVERIFY(OpenPlaying(dlg, {Media("long.mp4")}));
    if (setup == "stopped")
        QVERIFY(dlg.On_Stop());
    if (setup == "hidden")
        pArea->hide();

    QVERIFY(!dlg.On_FullScreen());
    QTest::mouseClick(dlg.FullScreenButton(), Qt::LeftButton);
    QApplication::processEvents();
    QVERIFY(!dlg.IsFullScreen());
    QVERIFY(!pArea->isWindow());
    QVERIFY(!dlg.StatusBar()->isWindow());
    QVERIFY(!dlg.CtrlBar()->isWindow());
    QCOMPARE(dlg.StatusBar()->isVisible(), true);
    QVERIFY(!dlg.MouseTimer() || !dlg.MouseTimer()->isActive());
}

void TestMainWindowModes::enterAndLeave_data()
{
    QTest::addColumn<QString>("via");
    QTest::addColumn<bool>("paused");
    QTest::newRow("command, playing") << "slot" << false;
    QTest::newRow("button, paused") << "button" << true;
    QTest::newRow("context-menu action, playing") << "action" << false;
}

void TestMainWindowModes::enterAndLeave()
{
    QFETCH(QString, via);
    QFETCH(bool, paused);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    QVERIFY(OpenPlaying(dlg, {Media("long.mp4")}));
    if (paused)
        pArea->Pause();
    const int nState = paused ? PLAY_STATE_PAUSED : PLAY_STATE_PLAYING;
    QCOMPARE(pArea->GetPlayStateByWndIndex(0), nState);
    const QRect rcWindow = dlg.geometry();
    const QRect rcArea = pArea->geometry(), rcStatus = dlg.StatusBar()->geometry(), rcCtrl = dlg.CtrlBar()->geometry();
    const QRect rcScreen = Screen();
    const int W = rcScreen.width(), H = rcScreen.height();
    const int hs = dlg.StatusBar()->height(), hc = dlg.CtrlBar()->height();
    QCOMPARE(hs, 35);
    QCOMPARE(hc, 75);

    auto toggle = [&] {
        if (via == "slot")
            QVERIFY(dlg.On_FullScreen());
        else if (via == "action")
            dlg.FullScreenAction()->trigger();
        else
            QTest::mouseClick(dlg.FullScreenButton(), Qt::LeftButton);
    };
    toggle();
    QVERIFY(dlg.IsFullScreen());
    QVERIFY(pArea->isWindow());
    QTRY_VERIFY(pArea->windowState().testFlag(Qt::WindowFullScreen));
    QTRY_COMPARE(pArea->geometry(), rcScreen);
    QVERIFY(pArea->isVisible());
    for (QWidget* pBar : {dlg.StatusBar(), dlg.CtrlBar()}) {
        QVERIFY(pBar->isWindow());
        QVERIFY(!pBar->isVisible());
        QCOMPARE(pBar->width(), W);
    }
    QCOMPARE(dlg.StatusBar()->height(), hs);
    QCOMPARE(dlg.CtrlBar()->height(), hc);
    QVERIFY(dlg.MouseTimer() && dlg.MouseTimer()->isActive());
    QCOMPARE(dlg.MouseTimer()->interval(), 500);
    QVERIFY(dlg.HideTimer() && !dlg.HideTimer()->isActive());
    QCOMPARE(pArea->GetPlayStateByWndIndex(0), nState);
    QVERIFY(dlg.FullScreenButton()->property("picture").toString().endsWith("fullscreen_back.png"));

    // The slides, from the screen and the bars' heights.
    const struct {
        QPropertyAnimation* pAnim;
        QWidget* pTarget;
        QRect rcFrom, rcTo;
    } aSlides[] = {
        {dlg.StatusIn(), dlg.StatusBar(), QRect(0, -hs, W, hs), QRect(0, 0, W, hs)},
        {dlg.StatusOut(), dlg.StatusBar(), QRect(0, 0, W, hs), QRect(0, -hs, W, hs)},
        {dlg.CtrlIn(), dlg.CtrlBar(), QRect(0, H, W, hc), QRect(0, H - hc, W, hc)},
        {dlg.CtrlOut(), dlg.CtrlBar(), QRect(0, H - hc, W, hc), QRect(0, H, W, hc)},
    };
    for (const auto& slide : aSlides) {
        QVERIFY(slide.pAnim);
        QCOMPARE(slide.pAnim->targetObject(), static_cast<QObject*>(slide.pTarget));
        QCOMPARE(slide.pAnim->propertyName(), QByteArray("geometry"));
        QCOMPARE(slide.pAnim->duration(), 250);
        QCOMPARE(slide.pAnim->startValue().toRect(), slide.rcFrom);
        QCOMPARE(slide.pAnim->endValue().toRect(), slide.rcTo);
    }

    // The picture's window holds the keys, as a window manager hands them to it.
    pArea->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(pArea));
    // Leaving through the button means calling the status bar first.
    if (via == "button") {
        QCursor::setPos(W / 2, 2);
        QTRY_COMPARE_WITH_TIMEOUT(dlg.StatusBar()->geometry(), QRect(0, 0, W, hs), 5000);
    }
    toggle();
    QVERIFY(!dlg.IsFullScreen());
    // Its window is gone: the main window takes the keys again, whatever the window manager does.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&dlg));
    QVERIFY(!dlg.MouseTimer()->isActive());
    QVERIFY(!dlg.HideTimer()->isActive());
    // Back in the window: children of the right side again, shown, where they were.
    QWidget* pRight = dlg.RightSide();
    for (QWidget* pWidget : {static_cast<QWidget*>(pArea), dlg.StatusBar(), dlg.CtrlBar()}) {
        QVERIFY(!pWidget->isWindow());
        QCOMPARE(pWidget->parentWidget(), pRight);
        QVERIFY(pWidget->isVisible());
    }
    QVERIFY(!pArea->windowState().testFlag(Qt::WindowFullScreen));
    QTRY_COMPARE(dlg.StatusBar()->geometry(), rcStatus);
    QTRY_COMPARE(dlg.CtrlBar()->geometry(), rcCtrl);
    QTRY_COMPARE(pArea->geometry(), rcArea);
    QVERIFY(rcStatus.bottom() < rcArea.top() && rcArea.bottom() < rcCtrl.top());
    QCOMPARE(dlg.geometry(), rcWindow);
    QVERIFY(dlg.isVisible());
    QCOMPARE(pArea->GetPlayStateByWndIndex(0), nState);
    QVERIFY(dlg.FullScreenButton()->property("picture").toString().endsWith("fullscreen.png"));

    // A second time uses the same slides.
    QPropertyAnimation* pStatusIn = dlg.StatusIn();
    QTimer* pMouseTimer = dlg.MouseTimer();
    QVERIFY(dlg.On_FullScreen());
    QVERIFY(pArea->isWindow());
    QCOMPARE(dlg.StatusIn(), pStatusIn);
    QCOMPARE(dlg.MouseTimer(), pMouseTimer);
    QVERIFY(!dlg.StatusBar()->isVisible());
    QVERIFY(dlg.On_FullScreen());
    QVERIFY(!pArea->isWindow());
}

// ---- The bars at the cursor's call -----------------------------------------------------------------

void TestMainWindowModes::bandsBringBothBars_data()
{
    const QRect rc = Screen();
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<bool>("shows");
    QTest::newRow("top band") << QPoint(rc.width() / 2, 3) << true;
    QTest::newRow("top-left corner") << QPoint(0, 0) << true;
    QTest::newRow("lowest line of the top band") << QPoint(rc.width() - 1, 34) << true;
    QTest::newRow("bottom band") << QPoint(rc.width() / 2, rc.height() - 3) << true;
    // The bottom band is as high as the status bar, not as the control bar.
    QTest::newRow("highest line of the bottom band") << QPoint(10, rc.height() - 35) << true;
    QTest::newRow("just above the bottom band") << QPoint(10, rc.height() - 36) << false;
    QTest::newRow("just below the top band") << QPoint(rc.width() / 2, 35) << false;
    QTest::newRow("middle") << rc.center() << false;
}

void TestMainWindowModes::bandsBringBothBars()
{
    QFETCH(QPoint, cursor);
    QFETCH(bool, shows);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(EnterFullScreen(dlg));
    const QRect rcScreen = Screen();
    const int W = rcScreen.width(), H = rcScreen.height();

    QCursor::setPos(cursor);
    if (!shows) {
        QVERIFY(WaitMouseTicks(dlg, 2));
        QVERIFY(!dlg.StatusBar()->isVisible());
        QVERIFY(!dlg.CtrlBar()->isVisible());
        return;
    }
    // Both bars come, whichever band was touched, and slide to their places.
    QTRY_VERIFY_WITH_TIMEOUT(dlg.StatusBar()->isVisible() && dlg.CtrlBar()->isVisible(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.StatusBar()->geometry(), QRect(0, 0, W, 35), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtrlBar()->geometry(), QRect(0, H - 75, W, 75), 5000);
    for (QWidget* pBar : {dlg.StatusBar(), dlg.CtrlBar()}) {
        QVERIFY(pBar->isWindow());
        QVERIFY(pBar->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(qAbs(pBar->windowOpacity() - 0.8) < 0.01);
    }
    QVERIFY(dlg.PlayArea()->isWindow());
    QCOMPARE(dlg.PlayArea()->geometry(), rcScreen);
}

void TestMainWindowModes::touchingBandOnlyKeepsBarsShown()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(EnterFullScreen(dlg));
    const QRect rcScreen = Screen();

    // One check sees the cursor in the top band, and it is gone before the next one.
    QCursor::setPos(rcScreen.width() / 2, 5);
    QVERIFY(dlg.On_FullScreenMouseDetectTimer());
    QVERIFY(dlg.StatusBar()->isVisible());
    QVERIFY(dlg.CtrlBar()->isVisible());
    QCursor::setPos(rcScreen.center());
    QVERIFY(!dlg.BarsTouched());

    // The cursor never was on a bar: no hide is scheduled, the bars stay.
    QVERIFY(WaitMouseTicks(dlg, 3));
    QVERIFY(!dlg.HideTimer()->isActive());
    QTRY_COMPARE(dlg.StatusBar()->geometry(), QRect(0, 0, rcScreen.width(), 35));
    QCOMPARE(dlg.CtrlBar()->geometry(), QRect(0, rcScreen.height() - 75, rcScreen.width(), 75));
    QVERIFY(dlg.StatusBar()->isVisible());
}

void TestMainWindowModes::barsSlideOutAfterLeavingThem_data()
{
    const QRect rc = Screen();
    QTest::addColumn<QPoint>("onBar");
    QTest::newRow("from the status bar") << QPoint(rc.width() / 3, 10);
    QTest::newRow("from the control bar") << QPoint(rc.width() - 5, rc.height() - 10);
}

void TestMainWindowModes::barsSlideOutAfterLeavingThem()
{
    QFETCH(QPoint, onBar);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(EnterFullScreen(dlg));
    const QRect rcScreen = Screen();
    const int W = rcScreen.width(), H = rcScreen.height();
    const QRect rcStatusIn(0, 0, W, 35), rcCtrlIn(0, H - 75, W, 75);

    QCursor::setPos(onBar);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.StatusBar()->geometry(), rcStatusIn, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtrlBar()->geometry(), rcCtrlIn, 5000);
    // A later check finds the cursor on a shown bar.
    QTRY_VERIFY_WITH_TIMEOUT(dlg.BarsTouched(), 5000);
    QVERIFY(!dlg.HideTimer()->isActive());

    QCursor::setPos(rcScreen.center());
    QTRY_VERIFY_WITH_TIMEOUT(dlg.HideTimer()->isActive(), 5000);
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(dlg.HideTimer()->interval(), 1500);
    QVERIFY(!dlg.BarsTouched());
    QCOMPARE(dlg.StatusBar()->geometry(), rcStatusIn);

    QTRY_COMPARE_WITH_TIMEOUT(dlg.StatusBar()->geometry(), QRect(0, -35, W, 35), 8000);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtrlBar()->geometry(), QRect(0, H, W, 75), 8000);
    // Not before the delay (and the slide) is over.
    QVERIFY2(elapsed.elapsed() >= 1400, qPrintable(QString::number(elapsed.elapsed())));
    // Out of sight, not left beyond the edge: a window manager that keeps windows on the screen would
    // pull them partly back onto it.
    QTRY_VERIFY(!dlg.StatusBar()->isVisible() && !dlg.CtrlBar()->isVisible());
    QVERIFY(dlg.StatusBar()->isWindow() && dlg.CtrlBar()->isWindow());
    QVERIFY(!dlg.HideTimer()->isActive());
    QVERIFY(dlg.MouseTimer()->isActive());
    QVERIFY(dlg.IsFullScreen());

    // And called again, they come back.
    QCursor::setPos(W / 2, H - 2);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.StatusBar()->geometry(), rcStatusIn, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtrlBar()->geometry(), rcCtrlIn, 5000);
}

// The cursor leaves the bars and comes back onto one before the delay is over: they stay where the
// cursor is, instead of sliding out from under it as it is clicked.
void TestMainWindowModes::barsStayWhenTheCursorComesBack()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(EnterFullScreen(dlg));
    QVERIFY(BringBars(dlg));
    const QRect rcScreen = Screen();
    const QRect rcStatusIn(0, 0, rcScreen.width(), 35);
    QTRY_VERIFY_WITH_TIMEOUT(dlg.BarsTouched(), 5000);

    QCursor::setPos(rcScreen.center());
    QTRY_VERIFY_WITH_TIMEOUT(dlg.HideTimer()->isActive(), 5000);
    // Back within the delay, on the control bar (the next look comes first: its timer was due before
    // the delay's): the hide is called off, and no bar starts to slide out.
    QSignalSpy spyStatusOut(dlg.StatusOut(), &QAbstractAnimation::stateChanged);
    QSignalSpy spyCtrlOut(dlg.CtrlOut(), &QAbstractAnimation::stateChanged);
    QCursor::setPos(rcScreen.width() / 2, rcScreen.height() - 10);
    QVERIFY(WaitMouseTicks(dlg, 1));
    QVERIFY(!dlg.HideTimer()->isActive());
    QVERIFY(dlg.BarsTouched());
    // Longer than the delay: nothing moves.
    QVERIFY(WaitMouseTicks(dlg, 4));
    QCOMPARE(spyStatusOut.count(), 0);
    QCOMPARE(spyCtrlOut.count(), 0);
    QCOMPARE(dlg.StatusBar()->geometry(), rcStatusIn);
    QCOMPARE(dlg.CtrlBar()->geometry(), QRect(0, rcScreen.height() - 75, rcScreen.width(), 75));
    QVERIFY(dlg.StatusBar()->isVisible() && dlg.CtrlBar()->isVisible());
}

void TestMainWindowModes::leavingStopsRunningSlides()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    const QRect rcStatus = dlg.StatusBar()->geometry(), rcCtrl = dlg.CtrlBar()->geometry();
    QVERIFY(EnterFullScreen(dlg));
    QCursor::setPos(Screen().width() / 2, 5);
    QVERIFY(dlg.On_FullScreenMouseDetectTimer());
    QCOMPARE(dlg.StatusIn()->state(), QAbstractAnimation::Running);

    QVERIFY(dlg.On_FullScreen());
    for (QPropertyAnimation* pAnim : {dlg.StatusIn(), dlg.StatusOut(), dlg.CtrlIn(), dlg.CtrlOut()})
        QCOMPARE(pAnim->state(), QAbstractAnimation::Stopped);
    // The layout keeps the bars where they belong.
    QTRY_COMPARE(dlg.StatusBar()->geometry(), rcStatus);
    QTest::qWait(300);
    QCOMPARE(dlg.StatusBar()->geometry(), rcStatus);
    QCOMPARE(dlg.CtrlBar()->geometry(), rcCtrl);
}

// ---- Ends of play in full screen -------------------------------------------------------------------

void TestMainWindowModes::lastActiveWindowEndsFullScreen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stays");
    QTest::newRow("stop") << "stop" << false;
    QTest::newRow("file end") << "end" << false;
    QTest::newRow("stop while another window plays") << "stop one of two" << true;
}

void TestMainWindowModes::lastActiveWindowEndsFullScreen()
{
    QFETCH(QString, how);
    QFETCH(bool, stays);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    if (how == "stop one of two") {
        pArea->SetPlayWndNum(4);
        QVERIFY(OpenPlaying(dlg, {Media("long.mp4"), Media("long.mp4")}));
        QCOMPARE(pArea->GetPlayStateByWndIndex(1), int(PLAY_STATE_PLAYING));
    } else {
        QVERIFY(OpenPlaying(dlg, {Media(how == "end" ? "short.mp4" : "long.mp4")}));
    }
    QVERIFY(dlg.On_FullScreen());
    QVERIFY(pArea->isWindow());

    const int nSel = pArea->GetSelWndIndex();
    if (how == "end")
        QTRY_COMPARE_WITH_TIMEOUT(pArea->GetPlayStateByWndIndex(nSel), int(PLAY_STATE_STOPPED), 15000);
    else
        QVERIFY(dlg.On_Stop());
    QCOMPARE(pArea->GetPlayStateByWndIndex(nSel), int(PLAY_STATE_STOPPED));
    QCOMPARE(dlg.IsFullScreen(), stays);
    QCOMPARE(pArea->isWindow(), stays);
    QCOMPARE(dlg.StatusBar()->isWindow(), stays);
    QCOMPARE(dlg.MouseTimer()->isActive(), stays);
    if (!stays) {
        QCOMPARE(pArea->parentWidget(), dlg.RightSide());
        QVERIFY(pArea->isVisible());
        QVERIFY(dlg.StatusBar()->isVisible());
        QVERIFY(dlg.CtrlBar()->isVisible());
    }
}

// ---- Stay on top -----------------------------------------------------------------------------------

void TestMainWindowModes::topModeFollowsPlay_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("while playing, stop") << 1 << "stop" << false;
    QTest::newRow("while playing, file end") << 1 << "end" << false;
    QTest::newRow("while playing, stop in full screen") << 1 << "stop" << true;
    QTest::newRow("while playing, file end in full screen") << 1 << "end" << true;
    QTest::newRow("always, stop") << 2 << "stop" << false;
    QTest::newRow("always, file end") << 2 << "end" << false;
    QTest::newRow("never, file end") << 0 << "end" << false;
}

void TestMainWindowModes::topModeFollowsPlay()
{
    QFETCH(int, mode);
    QFETCH(QString, how);
    QFETCH(bool, fullScreen);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    const QRect rcWindow = dlg.geometry();

    QVERIFY(dlg.SetTopMode(mode));
    QCOMPARE(dlg.TopMode(), mode);
    QCOMPARE(dlg.IsOnTop(), mode == 2);
    QCOMPARE(IsTopMost(dlg), mode == 2);
    QVERIFY(dlg.isVisible());
    QTRY_COMPARE(dlg.geometry(), rcWindow);

    // The open re-evaluates "while playing".
    QVERIFY(OpenPlaying(dlg, {Media(how == "end" ? "short.mp4" : "long.mp4")}));
    QCOMPARE(dlg.IsOnTop(), mode != 0);
    QCOMPARE(IsTopMost(dlg), mode != 0);
    QVERIFY(dlg.isVisible());
    QTRY_COMPARE(dlg.geometry(), rcWindow);
    if (fullScreen)
        QVERIFY(dlg.On_FullScreen());

    if (how == "end")
        QTRY_COMPARE_WITH_TIMEOUT(pArea->GetPlayStateByWndIndex(0), int(PLAY_STATE_STOPPED), 15000);
    else
        QVERIFY(dlg.On_Stop());
    QVERIFY(!dlg.IsFullScreen());
    QCOMPARE(dlg.TopMode(), mode);
    QCOMPARE(dlg.IsOnTop(), mode == 2);
    QCOMPARE(IsTopMost(dlg), mode == 2);
    QVERIFY(dlg.isVisible());
    QTRY_COMPARE(dlg.geometry(), rcWindow);
}

void TestMainWindowModes::topModeButtonCycles_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("nothing plays") << false;
    QTest::newRow("a window plays") << true;
}

void TestMainWindowModes::topModeButtonCycles()
{
    QFETCH(bool, playing);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    if (playing)
        QVERIFY(OpenPlaying(dlg, {Media("long.mp4")}));
    const QRect rcWindow = dlg.geometry();
    QCOMPARE(dlg.TopMode(), 0);

    const struct {
        int nMode;
        bool bOnTop;
        const char* pszPicture;
    } aSteps[] = {
        {2, true, "dingbugongjulan_front_ shizhongzhiding.png"},
        {1, playing, "dingbugongjulan_front_n.png"},
        {0, false, "dingbugongjulan_front.png"},
        {2, true, "dingbugongjulan_front_ shizhongzhiding.png"},
    };
    for (const auto& step : aSteps) {
        QTest::mouseClick(dlg.TopModeButton(), Qt::LeftButton);
        QCOMPARE(dlg.TopMode(), step.nMode);
        QCOMPARE(dlg.IsOnTop(), step.bOnTop);
        QCOMPARE(IsTopMost(dlg), step.bOnTop);
        QVERIFY(dlg.TopModeButton()->property("picture").toString().endsWith(QLatin1String(step.pszPicture)));
        QVERIFY(dlg.isVisible());
        QTRY_COMPARE(dlg.geometry(), rcWindow);
    }
}

void TestMainWindowModes::topModeActions_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("action"); // 3: an action outside the group
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("onTop");
    QTest::newRow("always") << 0 << 2 << false << 2 << true;
    QTest::newRow("never") << 2 << 0 << true << 0 << false;
    QTest::newRow("while playing, nothing plays") << 2 << 1 << false << 1 << false;
    QTest::newRow("while playing, a window plays") << 0 << 1 << true << 1 << true;
    QTest::newRow("another action") << 2 << 3 << false << 2 << true;
}

void TestMainWindowModes::topModeActions()
{
    QFETCH(int, from);
    QFETCH(int, action);
    QFETCH(bool, playing);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    if (playing)
        QVERIFY(OpenPlaying(dlg, {Media("long.mp4")}));
    QVERIFY(dlg.SetTopMode(from));

    if (action == 3) {
        QVERIFY(dlg.On_SwitchTopMode(dlg.TopAction(action)));
        QVERIFY(dlg.On_SwitchTopMode(nullptr));
    } else {
        dlg.TopAction(action)->trigger();
        QVERIFY(dlg.TopAction(action)->isChecked());
    }
    QTEST(dlg.TopMode(), "mode");
    QTEST(dlg.IsOnTop(), "onTop");
    QTEST(IsTopMost(dlg), "onTop");
}

// ---- Hot keys and stacking while the bars are in ---------------------------------------------------

void TestMainWindowModes::hotKeysFromTheBars_data()
{
    QTest::addColumn<QString>("focus"); // the window that has the focus when the key comes
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("state");
    QTest::newRow("Esc in the control bar") << "ctrl" << int(Qt::Key_Escape) << 0 << false << int(PLAY_STATE_PLAYING);
    QTest::newRow("Esc in the status bar") << "status" << int(Qt::Key_Escape) << 0 << false << int(PLAY_STATE_PLAYING);
    QTest::newRow("Ctrl+F in the control bar")
        << "ctrl" << int(Qt::Key_F) << int(Qt::ControlModifier) << false << int(PLAY_STATE_PLAYING);
    QTest::newRow("Space in the status bar") << "status" << int(Qt::Key_Space) << 0 << true << int(PLAY_STATE_PAUSED);
    QTest::newRow("a key that is no hot key") << "ctrl" << int(Qt::Key_Q) << 0 << true << int(PLAY_STATE_PLAYING);
    // Back in the main window the bar is a child again: its keys reach the main window once, not twice.
    QTest::newRow("Space in the control bar after full screen")
        << "ctrl after" << int(Qt::Key_Space) << 0 << false << int(PLAY_STATE_PAUSED);
}

void TestMainWindowModes::hotKeysFromTheBars()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(EnterFullScreen(dlg));
    QVERIFY(BringBars(dlg));
    QWidget* pBar = focus == "status" ? dlg.StatusBar() : dlg.CtrlBar();
    if (focus == "ctrl after") {
        QVERIFY(dlg.On_FullScreen());
        QVERIFY(!pBar->isWindow());
        dlg.activateWindow();
        QTRY_VERIFY(dlg.isActiveWindow());
    } else {
        pBar->activateWindow();
        QTRY_VERIFY(pBar->isActiveWindow());
    }
    // Where the application itself would send the key: no widget of the bars takes the focus.
    QTest::keyClick(pBar, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTEST(dlg.IsFullScreen(), "fullScreen");
    QTEST(dlg.PlayArea()->GetPlayStateByWndIndex(0), "state");
}

void TestMainWindowModes::stayOnTopGoesToThePicture_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("changeTo"); // the mode chosen while in full screen
    QTest::newRow("while playing, then never") << 1 << 0;
    QTest::newRow("always, then never") << 2 << 0;
    QTest::newRow("never, then always") << 0 << 2;
}

void TestMainWindowModes::stayOnTopGoesToThePicture()
{
    QFETCH(int, mode);
    QFETCH(int, changeTo);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.SetTopMode(mode));
    QVERIFY(OpenPlaying(dlg, {Media("long.mp4")}));
    const bool bOnTop = mode != 0;
    QCOMPARE(IsTopMost(dlg), bOnTop);
    QVERIFY(dlg.On_FullScreen());
    QVERIFY(BringBars(dlg));
    CDlgShow* pArea = dlg.PlayArea();

    // The picture carries the hint, and the bars are the picture's own tool windows: a window manager
    // keeps the picture in front while a bar has the focus.
    auto checkWindows = [&](bool bTop) {
        QVERIFY(pArea->isWindow());
        QCOMPARE(IsTopMost(*pArea), bTop);
        QVERIFY(pArea->windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(pArea->isVisible());
        for (QWidget* pBar : {dlg.StatusBar(), dlg.CtrlBar()}) {
            QCOMPARE(pBar->windowType(), Qt::Tool);
            QVERIFY(pBar->windowFlags().testFlag(Qt::FramelessWindowHint));
            QCOMPARE(IsTopMost(*pBar), bTop);
            QVERIFY(pBar->windowHandle());
            QCOMPARE(pBar->windowHandle()->transientParent(), pArea->windowHandle());
        }
    };
    checkWindows(bOnTop);
    pArea->activateWindow();
    QTRY_VERIFY(pArea->isActiveWindow());

    // A change while the picture covers the screen stays with the picture: the main window is neither
    // re-mapped (its hint is unchanged) nor activated, either of which would lift it over the picture.
    QVERIFY(dlg.SetTopMode(changeTo));
    const bool bNowOnTop = changeTo != 0;
    QCOMPARE(dlg.IsOnTop(), bNowOnTop);
    checkWindows(bNowOnTop);
    QCOMPARE(IsTopMost(dlg), bOnTop);
    QVERIFY(dlg.isVisible());
    QTRY_VERIFY(pArea->isActiveWindow());
    QVERIFY(!dlg.isActiveWindow());
    QVERIFY(dlg.StatusBar()->isVisible() && dlg.CtrlBar()->isVisible());

    // Out of full screen the main window takes the hint the mode gives it now.
    QVERIFY(dlg.On_FullScreen());
    QCOMPARE(IsTopMost(dlg), bNowOnTop);
    QVERIFY(!IsTopMost(*pArea));
    QVERIFY(!pArea->isWindow());
}

// ---- Live pictures in every order of use -------------------------------------------------------------

void TestMainWindowModes::picturesStayLive_data()
{
    // Steps: "sync" toggles synchronous play, "full" toggles full screen, "top"/"untop" choose stay on
    // top always/never.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("sync, full screen and back, end sync, on top") << QStringList{"sync", "full", "full", "sync", "top"};
    QTest::newRow("full screen and back, then on top") << QStringList{"full", "full", "top"};
    QTest::newRow("on top, full screen and back, off top") << QStringList{"top", "full", "full", "untop"};
    QTest::newRow("sync, on top, full screen and back, off top")
        << QStringList{"sync", "top", "full", "full", "untop", "sync"};
    QTest::newRow("full screen, on top there, back, off top") << QStringList{"full", "top", "full", "untop"};
}

void TestMainWindowModes::picturesStayLive()
{
    QFETCH(QStringList, steps);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    QVERIFY(pArea->SetPlayWndNum(4));
    QVERIFY(OpenPlaying(dlg, {Media("long.mp4"), Media("long2.mp4")}));
    for (const QString& strStep : steps) {
        if (strStep == "sync") {
            const bool bWasSync = dlg.IsSyncPlay();
            QVERIFY(dlg.On_SyncPlay());
            QCOMPARE(dlg.IsSyncPlay(), !bWasSync);
        } else if (strStep == "full") {
            QVERIFY(dlg.On_FullScreen());
        } else {
            QVERIFY(dlg.SetTopMode(strStep == "top" ? 2 : 0));
        }
        QTest::qWait(0);
        QVERIFY(QTest::qWaitForWindowExposed(pArea->window()));
    }
    QVERIFY(!dlg.IsFullScreen());
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    // The picture on screen goes on changing.
    const QImage imgFirst = Shown(pArea);
    QVERIFY(!imgFirst.isNull());
    QVERIFY(QTest::qWaitFor([&] { return Shown(pArea) != imgFirst; }, 10000));
    QCOMPARE(pArea->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    // The pictures are drawn through the main window's own surface: a widget inside it with a window of
    // its own is left behind, drawing into nothing, when the main window's window is made anew (the
    // off-screen platform shows the picture all the same).
    QCOMPARE(NativeInside(&dlg), QStringList());
}

// Full screen is the window manager's to grant: the switch looks where the window system has the
// picture until it sees the screen covered. A request left unanswered is made again; a manager that
// never grants it leaves the picture to take the screen itself; a granted one that Qt still believes
// at the old size is believed at the screen's, so the grid lays its cells out over the whole screen.
// The window system's answers come from a reader standing in for the X server.
void TestMainWindowModes::fullScreenWaitsForTheAnswer_data()
{
    QTest::addColumn<int>("grantedAtRequest"); // the request the window system grants; 0 never
    QTest::addColumn<bool>("believedSmall");   // Qt believes the old size when the answer comes
    QTest::addColumn<int>("requests");
    QTest::newRow("granted at once") << 1 << false << 1;
    QTest::newRow("granted when asked again") << 2 << false << 2;
    QTest::newRow("granted the third time") << 3 << false << 3;
    QTest::newRow("never granted") << 0 << false << 3;
    QTest::newRow("granted, believed at the old size") << 1 << true << 1;
}

void TestMainWindowModes::fullScreenWaitsForTheAnswer()
{
    QFETCH(int, grantedAtRequest);
    QFETCH(bool, believedSmall);
    QFETCH(int, requests);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPlaying(dlg, {Media("long.mp4")}));
    CDlgShow* pArea = dlg.PlayArea();
    const QRect rcOld(pArea->mapToGlobal(QPoint(0, 0)), pArea->size());
    FullScreenRequests asked(pArea);
    bool bAnswering = !believedSmall;
    SetWindowAreaReader([&](QWidget* pWindow, QRect* prcArea) {
        if (pWindow != pArea)
            return false;
        *prcArea = bAnswering && grantedAtRequest != 0 && asked.nCount >= grantedAtRequest ? Screen() : rcOld;
        return true;
    });
    const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QVERIFY(dlg.On_FullScreen());
    if (believedSmall) {
        // Qt takes the screen's size as soon as it asks (this platform has no manager); it is made to
        // believe the old size again before the window system's answer comes.
        QTRY_COMPARE(pArea->geometry(), Screen());
        pArea->setGeometry(rcOld);
        QCOMPARE(pArea->geometry(), rcOld);
        // The player's debug line on request: it tells that the answer put the geometry right.
        QLoggingCategory::setFilterRules(QStringLiteral("ostrana.player.debug=true"));
        QTest::ignoreMessage(
            QtDebugMsg, QRegularExpression(QStringLiteral("^CPlorvexDlg full screen granted at .* while believed at")));
        bAnswering = true;
    }
    QVERIFY(QTest::qWaitFor([&] { return !dlg.AwaitsFullScreenAnswer(); }, 10000));
    SetWindowAreaReader({});
    QCOMPARE(asked.nCount, requests);
    QVERIFY(dlg.IsFullScreen());
    QTRY_COMPARE(pArea->geometry(), Screen());
    // The cells fill the picture.
    QRect rcCells;
    for (QWidget* pCell : pArea->findChildren<CPlayWnd*>())
        if (pCell->isVisible())
            rcCells |= QRect(pCell->mapTo(pArea, QPoint(0, 0)), pCell->size());
    QTRY_VERIFY(rcCells.width() >= Screen().width() - 4 && rcCells.height() >= Screen().height() - 4);
    QVERIFY(dlg.On_FullScreen());
    QVERIFY(!pArea->isWindow());
}

QTEST_MAIN(TestMainWindowModes)
#include "tst_mainwindow_windowmodes.moc"
