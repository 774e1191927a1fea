// The main window's own size commands (minimise, its own maximise, sizing to the picture), the aspect
// ratio and layout commands, the layout and tool-box pop-ups under their buttons and the main menu.
// Real playback library; recordings written by the ffmpeg command at test time. The off-screen
// platform has one small fixed screen, so each test names the free screen area it wants.
#include "CDlgShow.h"
#include "CPlayWnd.h"
#include "CPlayWndLayoutMenu.h"
#include "CPlorvexDlg.h"
#include "CToolsMenu.h"
#include "ConfigLocation.h"
#include "PlayTypes.h"
#include "SyncPlayProgressDlg.h"
#include "../mainwindow/MainWindowTestEnv.h"

#include "CLanguageParser.h"
#include "MessageBoxes.h"
#include "SkinButtons.h"
#include "SkinforgeTypes.h"
#include "WidgetsEx.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The main window with a free screen area chosen by the test and its insides reachable.
class TestDlg : public CPlorvexDlg {
public:
    // Free screen area the window sees in place of the real screen; tests overwrite it before a
    // size, maximise or pop-up command, and that command reads it through the override below.
    QRect rcAvail = QRect(0, 0, 1920, 1040);

    // Clears the ruler pointer, which may point at a ruler owned by a test, so the window holds no
    // pointer to it once the test's locals are gone.
    ~TestDlg() override { SetRuler(nullptr); }

    QRect PrimaryScreenAvailableGeometry() const override { return rcAvail; }

    CDlgShow* PlayArea() const { return m_pDlgShow; }
    bool IsOwnMaximized() const { return m_bMaximized; }
    CPlayWndLayoutMenu* LayoutPopup() const { return m_pPlayWndLayoutMenu; }
    CToolsMenu* ToolsPopup() const { return m_pToolsMenu; }
    CSkinButton* LayoutButton() const { return m_pBtnLayout; }
    CSkinButton* ToolsButton() const { return m_pBtnTools; }
    CSkinButton* MaxButton() const { return m_pBtnMax; }
    CSkinButton* MainMenuButton() const { return m_pBtnMainMenu; }
    QMenuEx* MainMenu() const { return m_Menus.m_pMenuMain; }
    QMenuEx* OpenMenu() const { return m_Menus.m_pMenuOpen; }
    QAction* LangAction(int nLanguage) const
    {
        // Any value other than the Chinese language type gives the English action, so an unknown
        // language maps to English.
        return nLanguage == LANGUAGE_TYPE_CHS ? m_Menus.m_pActLangChinese : m_Menus.m_pActLangEnglish;
    }
    QAction* SizeAction(int nMode) const
    {
        // Values outside the four size modes give an action from another menu group; the refusal
        // tests use this.
        switch (nMode) {
        case PLAYWND_PRECENT_NORMAL: return m_Menus.m_pActNormalSize;
        case PLAYWND_PRECENT_DOUBLE: return m_Menus.m_pActDoubleSize;
        case PLAYWND_PRECENT_HALF: return m_Menus.m_pActHalfSize;
        case PLAYWND_PRECENT_QUARTER: return m_Menus.m_pActQuarterSize;
        default: return m_Menus.m_pActMute; // an action of another group
        }
    }
    QAction* ScaleAction(int nMode) const
    {
        switch (nMode) {
        case IMAGE_SCALE_COVERED: return m_Menus.m_pActWHRatioCovered;
        case IMAGE_SCALE_ORIGINAL: return m_Menus.m_pActWHRatioOriginal;
        case IMAGE_SCALE_4_3: return m_Menus.m_pActWHRatio4_3;
        case IMAGE_SCALE_16_9: return m_Menus.m_pActWHRatio16_9;
        default: return m_Menus.m_pActMute;
        }
    }
    QAction* LayoutAction(int nCount) const
    {
        switch (nCount) {
        case 1: return m_Menus.m_pAct1PlayWnd;
        case 4: return m_Menus.m_pAct4PlayWnd;
        case 9: return m_Menus.m_pAct9PlayWnd;
        // Every count other than 1, 4 and 9 falls through to the 16-window action.
        default: return m_Menus.m_pAct16PlayWnd;
        }
    }
    // Stands in for the synchronous-play ruler under the window; the window keeps no ownership here.
    void SetRuler(SyncPlayProgressDlg* pRuler) { m_pSyncPlayProgressDlg = pRuler; }
    // The frame around the play area, as the size commands measure it.
    QSize Frame() const { return QSize(width() - (m_pDlgShow->width() - 4), height() - (m_pDlgShow->height() - 4)); }
};

// Writes a 30-second synthetic test pattern at 5 frames per second (150 frames) with a key frame
// every 10 frames; it succeeds only if the command reports success and the file then exists.
bool MakeRecording(const QString& strPath, int nWidth, int nHeight)
{
    return RunFfmpeg({"-f", "lavfi", "-i",
                      QStringLiteral("testsrc=size=%1x%2:rate=5:duration=30").arg(nWidth).arg(nHeight), "-c:v",
                      "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p", strPath})
        && QFile::exists(strPath);
}

} // namespace

// Each test builds its own main window on the stack, so no window state carries over between
// tests; the recording and the environment are shared.
class TestMainWindowSize : public QObject {
    Q_OBJECT

private slots:
    // initTestCase runs once; init and cleanup bracket every test function and every data row.
    void initTestCase();
    void init();
    void cleanup();

    void windowRectForPicture_data();
    void windowRectForPicture();
    void sizeByPicture_data();
    void sizeByPicture();
    void sizeByPictureRefused_data();
    void sizeByPictureRefused();
    void maximizeToggleRestores();
    void maximizeLeavesRoomForRuler_data();
    void maximizeLeavesRoomForRuler();
    void minimize();
    void imageScaleModeReachesSelectedWindow_data();
    void imageScaleModeReachesSelectedWindow();
    void layoutByActions();
    void layoutPopupChoice();
    void popupPlacement_data();
    void popupPlacement();
    void popupSecondClickCloses_data();
    void popupSecondClickCloses();
    void toolsPopupSignalsReachTheWindow();
    void mainMenu_data();
    void mainMenu();

private:
    // Initialises the window, gives it a fixed start geometry and waits until it is exposed; false
    // if either step fails.
    bool Start(TestDlg& dlg);
    // Opens the recording in the selected window, pauses it, and waits for its picture size.
    bool OpenPaused(TestDlg& dlg, const QString& strPath);

    // Holds the one recording made for the whole run; QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir m_media;
    // Begin in init and End in cleanup are paired around each test.
    MainWindowTestEnv m_env;
};

void TestMainWindowSize::initTestCase()
{
    QVERIFY(m_media.isValid());
    // 1280 x 720 is the picture size the size tests do their arithmetic on.
    QVERIFY(MakeRecording(m_media.filePath("hd.mp4"), 1280, 720));
}

void TestMainWindowSize::init()
{
    m_env.Begin();
}

void TestMainWindowSize::cleanup()
{
    // Runs before End so the environment is still set up while it does its work.
    TakeBoxes();
    m_env.End();
}

bool TestMainWindowSize::Start(TestDlg& dlg)
{
    if (!dlg.Init())
        return false;
    // A known start rectangle lets tests compare geometry before and after a command that should
    // leave it alone.
    dlg.setGeometry(40, 30, 1000, 620);
    dlg.show();
    return QTest::qWaitForWindowExposed(&dlg);
}

bool TestMainWindowSize::OpenPaused(TestDlg& dlg, const QString& strPath)
{
    CDlgShow* pArea = dlg.PlayArea();
    // Opening must start playback right away; the pause comes after, so the picture size is read
    // from a paused window.
    if (!dlg.OpenFiles({strPath}) || pArea->GetPlayState() != PLAY_STATE_PLAYING)
        return false;
    pArea->Pause();
    const int nSel = pArea->GetSelWndIndex();
    int w = 0, h = 0;
    // Polls up to 200 times 20 ms, about four seconds, until the selected window reports a
    // positive picture width.
    for (int i = 0; i < 200 && !(pArea->GetPicSizeByWHRatio(nSel, &w, &h) && w > 0); ++i)
        QTest::qWait(20);
    // Success needs both a picture size and the paused state; a timeout leaves w at 0 and fails.
    return w > 0 && pArea->GetPlayStateByWndIndex(nSel) == PLAY_STATE_PAUSED;
}

// ---- The size arithmetic ---------------------------------------------------------------------------

void TestMainWindowSize::windowRectForPicture_data()
{
    // Each row feeds the static size calculation directly, with no window, so the arithmetic is
    // checked apart from the screen.
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRect>("avail");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("maximize");
    QTest::addColumn<QRect>("rect");

    // The mode column is a bare number; the row names pair 1 with normal, 2 with double, 3 with
    // half and 4 with quarter.
    const QRect fullHd(0, 0, 1920, 1040);
    const QSize frame(20, 150);
    // 1280 + 20 = 1300 wide, 720 + 150 = 870 high, centred: x = (1920 - 1300) / 2 = 310 and y =
    // (1040 - 870) / 2 = 85.
    QTest::newRow("normal, centred") << frame << QSize(1280, 720) << 1 << fullHd << true << false
                                     << QRect(310, 85, 1300, 870);
    // A quarter picture plus frame is 340 x 330, raised to the minimum 914 x 565; x = (1920 - 914)
    // / 2 = 503 and y = 475 / 2, truncated to 237.
    QTest::newRow("quarter, raised to the minimum")
        << frame << QSize(1280, 720) << 4 << fullHd << true << false << QRect(503, 237, 914, 565);
    QTest::newRow("half, raised to the minimum")
        << frame << QSize(1280, 720) << 3 << fullHd << true << false << QRect(503, 237, 914, 565);
    // Halves truncate: 1281 / 2 = 640 and 963 / 2 = 481, plus the frame gives 940 x 681, so x =
    // 490 and y = 359 / 2 = 179.
    QTest::newRow("half of odd sizes") << QSize(300, 200) << QSize(1281, 963) << 3 << fullHd << true << false
                                       << QRect(490, 179, 940, 681);
    // Double does not fit, so the result is a maximise request with the whole free area as the
    // rectangle.
    QTest::newRow("double, larger than the screen")
        << frame << QSize(1280, 720) << 2 << fullHd << true << true << fullHd;
    // A window exactly as large as the free area, 1920 x 1040, still counts as maximise, not as a
    // normal fit.
    QTest::newRow("double, exactly the screen")
        << QSize(0, 0) << QSize(960, 520) << 2 << fullHd << true << true << fullHd;
    // Scaled as a whole window with its frame: 2420 x 950 at width 1920 gives height 1920 * 950 /
    // 2420 = 753, centred at y = 287 / 2 = 143.
    QTest::newRow("wider than the screen")
        << frame << QSize(2400, 800) << 1 << fullHd << true << false << QRect(0, 143, 1920, 753);
    // 1900 + 20 is exactly the free width, so nothing is scaled; y = (1040 - 650) / 2 = 195.
    QTest::newRow("as wide as the screen")
        << frame << QSize(1900, 500) << 1 << fullHd << true << false << QRect(0, 195, 1920, 650);
    // 1620 x 1350 at height 1040 gives width 1040 * 1620 / 1350 = 1248, centred at x = (1920 -
    // 1248) / 2 = 336.
    QTest::newRow("higher than the screen")
        << frame << QSize(1600, 1200) << 1 << fullHd << true << false << QRect(336, 0, 1248, 1040);
    // Scaled down to the screen's width a very flat picture would go below the minimum height.
    QTest::newRow("wider, kept at the minimum height")
        << frame << QSize(4000, 100) << 1 << fullHd << true << false << QRect(0, 237, 1920, 565);
    // 120 x 3150 at height 1040 would be 39 wide, so the width is raised to the 914 minimum and
    // centred at x = 503.
    QTest::newRow("higher, kept at the minimum width")
        << frame << QSize(100, 3000) << 1 << fullHd << true << false << QRect(503, 0, 914, 1040);
    // Centring is relative to the free area's own origin: y = 40 + (1000 - 870) / 2 = 105.
    QTest::newRow("free area below a top bar")
        << frame << QSize(1280, 720) << 1 << QRect(0, 40, 1920, 1000) << true << false << QRect(310, 105, 1300, 870);
    // x = 64 + (1856 - 1300) / 2 = 342; the side bar shifts the rectangle but not its size.
    QTest::newRow("free area right of a side bar")
        << frame << QSize(1280, 720) << 1 << QRect(64, 0, 1856, 1040) << true << false << QRect(342, 85, 1300, 870);
    // Both refused rows return false; the output rectangle and maximise flag are not checked for
    // them.
    QTest::newRow("no size mode") << frame << QSize(1280, 720) << 0 << fullHd << false << false << QRect();
    QTest::newRow("unknown mode") << frame << QSize(1280, 720) << 5 << fullHd << false << false << QRect();
}

void TestMainWindowSize::windowRectForPicture()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, picture);
    QFETCH(int, mode);
    QFETCH(QRect, avail);
    QRect rc;
    bool bMaximize = false;
    // QTEST compares the return value with the result column of the current row.
    QTEST(CPlorvexDlg::WindowRectForPicture(frame, picture.width(), picture.height(), mode, avail, &rc, &bMaximize),
          "result");
    QFETCH(bool, result);
    // Nothing more is promised when the call refuses.
    if (!result)
        return;
    QTEST(bMaximize, "maximize");
    QTEST(rc, "rect");
}

// ---- Sizing the window to the picture --------------------------------------------------------------

void TestMainWindowSize::sizeByPicture_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("layout"); // 4: the selected window shown alone
    QTest::newRow("normal") << int(PLAYWND_PRECENT_NORMAL) << 1;
    QTest::newRow("half") << int(PLAYWND_PRECENT_HALF) << 1;
    QTest::newRow("quarter") << int(PLAYWND_PRECENT_QUARTER) << 1;
    QTest::newRow("normal, shown alone of 4") << int(PLAYWND_PRECENT_NORMAL) << 4;
}

void TestMainWindowSize::sizeByPicture()
{
    QFETCH(int, mode);
    QFETCH(int, layout);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    // For the 4-window row, window 2 is selected before opening so the recording lands there and
    // not in window 0.
    if (layout != 1) {
        pArea->SetPlayWndNum(layout);
        pArea->On_ChangeSelWnd(2);
    }
    QVERIFY(OpenPaused(dlg, m_media.filePath("hd.mp4")));
    if (layout != 1)
        QVERIFY(pArea->SwitchSelWndMaximized());
    const int nSel = pArea->GetSelWndIndex();
    QApplication::processEvents();
    // Measured after the events are processed, so the frame reflects the laid-out play area.
    const QSize frame = dlg.Frame();
    const int nDiv = mode == PLAYWND_PRECENT_HALF ? 2 : mode == PLAYWND_PRECENT_QUARTER ? 4 : 1;
    // Same rules as the static calculation: picture divided by the mode's divisor plus the frame,
    // raised to at least 914 x 565.
    const QSize size(qMax(frame.width() + 1280 / nDiv, 914), qMax(frame.height() + 720 / nDiv, 565));
    // A free area 200 x 100 larger than the window needs, starting below a 30-pixel bar.
    dlg.rcAvail = QRect(0, 30, size.width() + 200, size.height() + 100);

    QVERIFY(dlg.On_SwitchPlayWndPrecentMode(dlg.SizeAction(mode)));
    // The free area has 200 spare pixels of width and 100 of height and starts at y 30, so
    // centring gives x = 200 / 2 = 100 and y = 30 + 100 / 2 = 80.
    QTRY_COMPARE(dlg.geometry(), QRect(QPoint(100, 80), size));
    QVERIFY(!dlg.IsOwnMaximized());
    QCOMPARE(Wnd(&dlg, nSel)->GetPlayWndPrecentMode(), mode);
    if (mode == PLAYWND_PRECENT_NORMAL)
        QTRY_COMPARE(pArea->size(), QSize(1284, 724));
    QCOMPARE(pArea->GetPlayStateByWndIndex(nSel), int(PLAY_STATE_PAUSED));

    // Double does not fit: the window takes the whole free area, and the normal size leaves that.
    QVERIFY(dlg.On_SwitchPlayWndPrecentMode(dlg.SizeAction(PLAYWND_PRECENT_DOUBLE)));
    QVERIFY(dlg.IsOwnMaximized());
    QTRY_COMPARE(dlg.geometry(), dlg.rcAvail);
    QCOMPARE(Wnd(&dlg, nSel)->GetPlayWndPrecentMode(), int(PLAYWND_PRECENT_DOUBLE));
    // Choosing double again while maximised does not toggle: the window stays maximised.
    QVERIFY(dlg.On_SwitchPlayWndPrecentMode(dlg.SizeAction(PLAYWND_PRECENT_DOUBLE)));
    QVERIFY(dlg.IsOwnMaximized());
    // Leaving double for a size that fits ends the own maximise and returns to the centred
    // rectangle, with the size grip back.
    QVERIFY(dlg.On_SwitchPlayWndPrecentMode(dlg.SizeAction(mode)));
    QVERIFY(!dlg.IsOwnMaximized());
    QTRY_COMPARE(dlg.geometry(), QRect(QPoint(100, 80), size));
    QVERIFY(dlg.isSizeGripEnabled());

    // Wider than the free area only: as wide as it, proportionally lower, centred vertically.
    const QSize normal(frame.width() + 1280, frame.height() + 720);
    // 100 pixels too narrow but 300 pixels taller than needed, so only the width limits the
    // window.
    dlg.rcAvail = QRect(0, 0, normal.width() - 100, normal.height() + 300);
    QVERIFY(dlg.On_SwitchPlayWndPrecentMode(dlg.SizeAction(PLAYWND_PRECENT_NORMAL)));
    // The height keeps the whole window's proportion; 64-bit arithmetic keeps the product from
    // overflowing before the division, and the result is still raised to 565.
    const int h = qMax(565, int(qint64(dlg.rcAvail.width()) * normal.height() / normal.width()));
    // Full free width at x 0, centred vertically in the spare height.
    QTRY_COMPARE(dlg.geometry(), QRect(0, (dlg.rcAvail.height() - h) / 2, dlg.rcAvail.width(), h));
    QVERIFY(!dlg.IsOwnMaximized());
}

void TestMainWindowSize::sizeByPictureRefused_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("alone");   // the selected window shown alone
    QTest::addColumn<bool>("media");   // a recording paused in the selected window
    QTest::addColumn<bool>("stopped"); // ... and then stopped
    QTest::addColumn<int>("action");   // PlayWndPrecentMode, 0: an action of another group
    // The action column is passed to SizeAction, so 0 selects the action of another group there.
    QTest::newRow("nothing plays") << 1 << false << false << false << 1;
    QTest::newRow("four windows laid out") << 4 << false << true << false << 1;
    QTest::newRow("sixteen windows laid out") << 16 << false << true << false << 2;
    QTest::newRow("selected window stopped") << 1 << false << true << true << 1;
    QTest::newRow("another action") << 1 << false << true << false << 0;
    // Showing a window alone is not enough: something must also play in it.
    QTest::newRow("shown alone, nothing plays") << 4 << true << false << false << 1;
}

void TestMainWindowSize::sizeByPictureRefused()
{
    QFETCH(int, layout);
    QFETCH(bool, alone);
    QFETCH(bool, media);
    QFETCH(bool, stopped);
    QFETCH(int, action);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    pArea->SetPlayWndNum(layout);
    if (media)
        QVERIFY(OpenPaused(dlg, m_media.filePath("hd.mp4")));
    if (stopped)
        QVERIFY(dlg.On_Stop());
    if (alone)
        pArea->SwitchSelWndMaximized();
    QApplication::processEvents();
    const QRect rcBefore = dlg.geometry();
    const int nSel = pArea->GetSelWndIndex();

    // A refused command returns false and must leave geometry, own maximise and the selected
    // window's size mode untouched.
    QVERIFY(!dlg.On_SwitchPlayWndPrecentMode(dlg.SizeAction(action)));
    QApplication::processEvents();
    QCOMPARE(dlg.geometry(), rcBefore);
    QVERIFY(!dlg.IsOwnMaximized());
    // The size mode stays none, so a refusal records no mode in the window.
    QCOMPARE(Wnd(&dlg, nSel)->GetPlayWndPrecentMode(), int(PLAYWND_PRECENT_NONE));
}

// ---- Own maximise and minimise ---------------------------------------------------------------------

void TestMainWindowSize::maximizeToggleRestores()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    // The free area starts below a 24-pixel bar, so a match with it shows the maximise uses this
    // area and not the real screen.
    dlg.rcAvail = QRect(0, 24, 1600, 876);
    const QRect rcNormal(70, 90, 1010, 640);
    dlg.setGeometry(rcNormal);
    QTRY_COMPARE(dlg.geometry(), rcNormal);
    QVERIFY(dlg.isSizeGripEnabled());
    const QString strMaxTip = dlg.MaxButton()->toolTip();

    // The same command both maximises and restores, switching on the window's own flag.
    QVERIFY(dlg.On_ShowMaximized());
    QVERIFY(dlg.IsOwnMaximized());
    QTRY_COMPARE(dlg.geometry(), dlg.rcAvail);
    // While maximised the window cannot be resized by its grip, and the button's tooltip changes
    // to describe the other action.
    QVERIFY(!dlg.isSizeGripEnabled());
    QVERIFY(dlg.MaxButton()->toolTip() != strMaxTip);

    // Restoring returns to the exact rectangle held before maximising, with grip and tooltip as
    // before.
    QVERIFY(dlg.On_ShowMaximized());
    QVERIFY(!dlg.IsOwnMaximized());
    QTRY_COMPARE(dlg.geometry(), rcNormal);
    QVERIFY(dlg.isSizeGripEnabled());
    QCOMPARE(dlg.MaxButton()->toolTip(), strMaxTip);

    // The button does the same.
    QTest::mouseClick(dlg.MaxButton(), Qt::LeftButton);
    QVERIFY(dlg.IsOwnMaximized());
    QTest::mouseClick(dlg.MaxButton(), Qt::LeftButton);
    QVERIFY(!dlg.IsOwnMaximized());
    QTRY_COMPARE(dlg.geometry(), rcNormal);
}

void TestMainWindowSize::maximizeLeavesRoomForRuler_data()
{
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("ruler");
    QTest::addColumn<int>("height");
    // The maximised height loses the ruler's 80 pixels only when synchronous play is on and a
    // ruler is set: 876 - 80 = 796.
    QTest::newRow("synchronous play with its ruler") << true << true << 876 - 80;
    QTest::newRow("synchronous play, no ruler") << true << false << 876;
    QTest::newRow("ruler left over, no synchronous play") << false << true << 876;
}

void TestMainWindowSize::maximizeLeavesRoomForRuler()
{
    QFETCH(bool, sync);
    QFETCH(bool, ruler);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.rcAvail = QRect(0, 24, 1600, 876);
    // Declared after the window, so it is destroyed first; the window's pointer to it is cleared
    // before that happens.
    SyncPlayProgressDlg wndRuler(nullptr);
    wndRuler.resize(1600, 80);
    if (ruler)
        dlg.SetRuler(&wndRuler);
    dlg.PlayArea()->SetSyncPlay(sync);

    QVERIFY(dlg.On_ShowMaximized());
    QFETCH(int, height);
    QTRY_COMPARE(dlg.geometry(), QRect(0, 24, 1600, height));
    // Restores the play area to non-synchronous play and clears the ruler pointer before the
    // locals are destroyed.
    dlg.PlayArea()->SetSyncPlay(false);
    dlg.SetRuler(nullptr);
}

void TestMainWindowSize::minimize()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.On_ShowMinimized());
    // Minimising goes through the platform's window state, not the window's own maximise flag,
    // which stays off.
    QTRY_VERIFY(dlg.windowState() & Qt::WindowMinimized);
    QVERIFY(!dlg.IsOwnMaximized());
}

// ---- Aspect ratio and layout -----------------------------------------------------------------------

void TestMainWindowSize::imageScaleModeReachesSelectedWindow_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("4:3") << int(IMAGE_SCALE_4_3);
    QTest::newRow("16:9") << int(IMAGE_SCALE_16_9);
    QTest::newRow("covered") << int(IMAGE_SCALE_COVERED);
}

void TestMainWindowSize::imageScaleModeReachesSelectedWindow()
{
    QFETCH(int, mode);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    pArea->SetPlayWndNum(4);
    pArea->On_ChangeSelWnd(2);
    QVERIFY(OpenPaused(dlg, m_media.filePath("hd.mp4")));

    // Triggering the action runs the command through its signal connection, as a menu click would.
    dlg.ScaleAction(mode)->trigger();
    QCOMPARE(Wnd(&dlg, 2)->GetImageScaleMode(), mode);
    // Only the selected window changes; the others keep the picture's own ratio.
    for (int i : {0, 1, 3})
        QCOMPARE(Wnd(&dlg, i)->GetImageScaleMode(), int(IMAGE_SCALE_ORIGINAL));
    int w = 0, h = 0;
    QVERIFY(pArea->GetPicSizeByWHRatio(2, &w, &h));
    // Cross-multiplying checks the ratio exactly without division; the covered mode has no fixed
    // ratio to check.
    if (mode == IMAGE_SCALE_4_3)
        QCOMPARE(w * 3, h * 4);
    else if (mode == IMAGE_SCALE_16_9)
        QCOMPARE(w * 9, h * 16);

    // Back to the picture's own ratio; an action of another group changes nothing.
    QVERIFY(dlg.On_SwitchImageScaleMode(dlg.ScaleAction(IMAGE_SCALE_ORIGINAL)));
    QCOMPARE(Wnd(&dlg, 2)->GetImageScaleMode(), int(IMAGE_SCALE_ORIGINAL));
    // Given an action of another group the command still returns true but changes no window's
    // mode.
    QVERIFY(dlg.On_SwitchImageScaleMode(dlg.ScaleAction(-1)));
    QCOMPARE(Wnd(&dlg, 2)->GetImageScaleMode(), int(IMAGE_SCALE_ORIGINAL));
}

void TestMainWindowSize::layoutByActions()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();

    dlg.LayoutAction(4)->trigger();
    QCOMPARE(pArea->GetPlayWndNum(), 4);
    pArea->On_ChangeSelWnd(3);
    // A larger layout keeps the selection when it is still in range, here index 3 of 9.
    dlg.LayoutAction(9)->trigger();
    QCOMPARE(pArea->GetPlayWndNum(), 9);
    QCOMPARE(pArea->GetSelWndIndex(), 3);
    // All 16 windows exist; only the first as many as the layout count are visible inside the play
    // area.
    for (int i = 0; i < 16; ++i)
        QCOMPARE(Wnd(&dlg, i)->isVisibleTo(pArea), i < 9);

    // The selected window shown alone: a new layout shows the grid again.
    pArea->On_ChangeSelWnd(7);
    QVERIFY(pArea->SwitchSelWndMaximized());
    dlg.LayoutAction(16)->trigger();
    QCOMPARE(pArea->GetPlayWndNum(), 16);
    QVERIFY(!pArea->IsSelWndMaximized());
    QCOMPARE(pArea->GetSelWndIndex(), 7);
    for (int i = 0; i < 16; ++i)
        QVERIFY(Wnd(&dlg, i)->isVisibleTo(pArea));
    QVERIFY(pArea->SwitchSelWndMaximized());
    // Choosing the count already laid out still ends the alone view and returns true.
    QVERIFY(dlg.On_ChangePlayWndNum(16));
    QVERIFY(!pArea->IsSelWndMaximized());

    // Back to fewer windows than the selection: the first window is selected.
    dlg.LayoutAction(4)->trigger();
    QCOMPARE(pArea->GetPlayWndNum(), 4);
    // Index 7 is outside a 4-window layout, so the selection falls back to window 0.
    QCOMPARE(pArea->GetSelWndIndex(), 0);
    dlg.LayoutAction(1)->trigger();
    QCOMPARE(pArea->GetPlayWndNum(), 1);
}

void TestMainWindowSize::layoutPopupChoice()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    pArea->SetPlayWndNum(4);
    pArea->On_ChangeSelWnd(2);
    // The pop-up is created only on first use; before that its pointer is null.
    QVERIFY(!dlg.LayoutPopup());

    QVERIFY(dlg.On_ShowSelectMultiWndsDlg());
    CPlayWndLayoutMenu* pPopup = dlg.LayoutPopup();
    QVERIFY(pPopup);
    // It is a child of the main window, so it is destroyed with it.
    QCOMPARE(pPopup->parentWidget(), static_cast<QWidget*>(&dlg));
    QVERIFY(QTest::qWaitForWindowExposed(pPopup));
    for (int n : {1, 4, 9, 16})
        QCOMPARE(pPopup->Button(n)->IsSelected(), n == 4);

    QTest::mouseClick(pPopup->Button(9), Qt::LeftButton);
    QCOMPARE(pArea->GetPlayWndNum(), 9);
    // The new count keeps the selection when it stays in range, and the choice closes the pop-up.
    QCOMPARE(pArea->GetSelWndIndex(), 2);
    QVERIFY(!pPopup->isVisible());

    // Opened again, it is the same pop-up and marks the new count.
    QVERIFY(dlg.On_ShowSelectMultiWndsDlg());
    // Later openings reuse the same object, which marks the current count each time it is shown.
    QCOMPARE(dlg.LayoutPopup(), pPopup);
    QVERIFY(pPopup->isVisible());
    for (int n : {1, 4, 9, 16})
        QCOMPARE(pPopup->Button(n)->IsSelected(), n == 9);
    // A layout changed elsewhere closes it as well.
    dlg.LayoutAction(16)->trigger();
    QVERIFY(!pPopup->isVisible());
}

// ---- Pop-up placement and toggling -----------------------------------------------------------------

void TestMainWindowSize::popupPlacement_data()
{
    QTest::addColumn<bool>("tools");
    QTest::addColumn<QString>("where"); // the screen edge the button is near
    // Ten rows: each pop-up paired with each of five free-area shapes.
    for (bool bTools : {false, true}) {
        const char* pszName = bTools ? "tools" : "layout";
        for (const char* pszWhere : {"free", "right", "left", "bottom", "right and bottom"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(pszName, pszWhere))) << bTools << pszWhere;
    }
}

void TestMainWindowSize::popupPlacement()
{
    QFETCH(bool, tools);
    QFETCH(QString, where);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QWidget* pButton = tools ? static_cast<QWidget*>(dlg.ToolsButton()) : dlg.LayoutButton();
    // Create the pop-up once to learn its size, then close it.
    QVERIFY(tools ? dlg.On_ShowToolsDlg() : dlg.On_ShowSelectMultiWndsDlg());
    QWidget* pPopup = tools ? static_cast<QWidget*>(dlg.ToolsPopup()) : dlg.LayoutPopup();
    QVERIFY(pPopup);
    // The second call on an open pop-up closes it; the size read next does not depend on position.
    QVERIFY(tools ? dlg.On_ShowToolsDlg() : dlg.On_ShowSelectMultiWndsDlg());
    QVERIFY(!pPopup->isVisible());
    // Fixed pop-up sizes; the placement arithmetic below relies on them.
    const QSize sz = tools ? QSize(270, 142) : QSize(210, 62);
    QCOMPARE(pPopup->size(), sz);

    // The anchor is the middle of the button's bottom edge, in global coordinates.
    const QPoint ptAnchor = pButton->mapToGlobal(QPoint(pButton->width() / 2, pButton->height()));
    const int nButtonTop = pButton->mapToGlobal(QPoint(0, 0)).y();
    // The default place: centred under the button, its top on the button's bottom edge.
    QPoint ptExpected(ptAnchor.x() - sz.width() / 2, ptAnchor.y());
    // Large enough by default that the pop-up fits on both axes.
    QRect rcAvail(0, 0, ptAnchor.x() + 1000, ptAnchor.y() + 1000);
    if (where.contains("right")) {
        // Half the pop-up would pass the right edge by one pixel.
        rcAvail.setWidth(ptAnchor.x() + sz.width() / 2 - 1);
        // Pushed back inside: the right edge of the pop-up meets the right edge of the free area,
        // e.g. a free width of 600 with the 210-wide layout pop-up gives x = 390.
        ptExpected.setX(rcAvail.width() - sz.width());
    }
    if (where.contains("bottom")) {
        rcAvail.setHeight(ptAnchor.y() + sz.height() - 1);
        // Not enough room below, so the pop-up goes above, its bottom row just over the button's
        // top.
        ptExpected.setY(nButtonTop - sz.height());
    }
    if (where == "left") {
        // The free area begins right of where the pop-up would start (a bar on the left).
        rcAvail.setLeft(ptExpected.x() + 15);
        // The free area starts 15 pixels right of the centred position, so the pop-up moves right
        // to start at the free area's left edge.
        ptExpected.setX(rcAvail.left());
    }
    dlg.rcAvail = rcAvail;

    QVERIFY(tools ? dlg.On_ShowToolsDlg() : dlg.On_ShowSelectMultiWndsDlg());
    QVERIFY(pPopup->isVisible());
    QCOMPARE(pPopup->pos(), ptExpected);
    // Only the plain bottom row checks this; geometry().bottom() is y + height - 1, one pixel
    // above the button's top.
    if (where == "bottom")
        QVERIFY(pPopup->geometry().bottom() < nButtonTop);
}

void TestMainWindowSize::popupSecondClickCloses_data()
{
    QTest::addColumn<bool>("tools");
    QTest::newRow("layout") << false;
    QTest::newRow("tools") << true;
}

void TestMainWindowSize::popupSecondClickCloses()
{
    QFETCH(bool, tools);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QWidget* pButton = tools ? static_cast<QWidget*>(dlg.ToolsButton()) : dlg.LayoutButton();
    // The button's centre in window coordinates, where the clicks are sent to the window handle so
    // they go through the window like a real press.
    const QPoint ptButton = pButton->mapTo(&dlg, pButton->rect().center());

    QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, Qt::NoModifier, ptButton);
    QWidget* pPopup = tools ? static_cast<QWidget*>(dlg.ToolsPopup()) : dlg.LayoutPopup();
    QVERIFY(pPopup);
    QTRY_VERIFY(pPopup->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(pPopup));

    // The second click on the button closes it and does not open it again.
    QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, Qt::NoModifier, ptButton);
    QTRY_VERIFY(!pPopup->isVisible());
    // Waits a little longer so a reopen arriving after the close would still be caught.
    QTest::qWait(50);
    QVERIFY(!pPopup->isVisible());

    // And the third opens it again.
    QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, Qt::NoModifier, ptButton);
    QTRY_VERIFY(pPopup->isVisible());
    // The third click reuses the pop-up object instead of creating another.
    QCOMPARE(tools ? static_cast<QWidget*>(dlg.ToolsPopup()) : dlg.LayoutPopup(), pPopup);
}

void TestMainWindowSize::toolsPopupSignalsReachTheWindow()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.On_ShowToolsDlg());
    CToolsMenu* pTools = dlg.ToolsPopup();
    QVERIFY(pTools);
    QCOMPARE(pTools->parentWidget(), static_cast<QWidget*>(&dlg));
    // Each signal goes to its own command: a connection that exists can be taken away.
    QVERIFY(
        QObject::disconnect(pTools, &CToolsMenu::Sig_ShowFileConvertDlg, &dlg, &CPlorvexDlg::On_ShowFileConvertDlg));
    // QObject::disconnect returns true only when that exact connection existed, so each true
    // result proves one signal-to-command pairing.
    QVERIFY(QObject::disconnect(pTools, &CToolsMenu::Sig_ShowJointraDlg, &dlg, &CPlorvexDlg::On_ShowJointraDlg));
    QVERIFY(QObject::disconnect(pTools, &CToolsMenu::Sig_ShowSnippraDlg, &dlg, &CPlorvexDlg::On_ShowSnippraDlg));
    QVERIFY(QObject::disconnect(pTools, &CToolsMenu::Sig_ShowTrsDlg, &dlg, &CPlorvexDlg::On_ShowFluminoDlg));
    // Connected once only: opening again adds nothing.
    QVERIFY(dlg.On_ShowToolsDlg());
    QVERIFY(dlg.On_ShowToolsDlg());
    // After two more openings the connection is still gone, so connecting happens only when the
    // pop-up is created.
    QVERIFY(!QObject::disconnect(pTools, &CToolsMenu::Sig_ShowTrsDlg, &dlg, &CPlorvexDlg::On_ShowFluminoDlg));
}

// ---- Main menu -------------------------------------------------------------------------------------

void TestMainWindowSize::mainMenu_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("sync");
    QTest::newRow("English") << int(LANGUAGE_TYPE_EN) << false;
    QTest::newRow("Chinese") << int(LANGUAGE_TYPE_CHS) << false;
    QTest::newRow("unknown language") << 7 << false;
    QTest::newRow("synchronous play") << int(LANGUAGE_TYPE_EN) << true;
}

void TestMainWindowSize::mainMenu()
{
    QFETCH(int, language);
    QFETCH(bool, sync);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    // The off-screen screen is small: keep the button where a menu below it fits.
    QWidget* pButton = dlg.MainMenuButton();
    const QPoint ptButton = pButton->mapToGlobal(QPoint(0, 0));
    // Shifts the window by the button's offset from (100, 20), placing the button's top-left
    // exactly there in global coordinates.
    dlg.move(dlg.pos() - QPoint(ptButton.x() - 100, ptButton.y() - 20));
    QTRY_COMPARE(pButton->mapToGlobal(QPoint(0, 0)), QPoint(100, 20));
    dlg.GetPlayerConfig()->Language = language;
    // Starts the open menu in the opposite state to what the check below expects, so only showing
    // the main menu can make that check pass.
    dlg.OpenMenu()->setEnabled(sync);
    dlg.PlayArea()->SetSyncPlay(sync);

    QVERIFY(dlg.On_ShowMainMenu());
    QVERIFY(dlg.MainMenu()->isVisible());
    QCOMPARE(dlg.MainMenu()->pos(), QPoint(100, 20 + pButton->height()));
    // Showing the main menu enables the open menu exactly when synchronous play is off.
    QCOMPARE(dlg.OpenMenu()->isEnabled(), !sync);
    // Any language other than Chinese, including the unknown value 7, shows English as checked.
    const int nChecked = language == LANGUAGE_TYPE_CHS ? LANGUAGE_TYPE_CHS : LANGUAGE_TYPE_EN;
    QVERIFY(dlg.LangAction(nChecked)->isChecked());
    QVERIFY(!dlg.LangAction(nChecked == LANGUAGE_TYPE_CHS ? LANGUAGE_TYPE_EN : LANGUAGE_TYPE_CHS)->isChecked());
    dlg.MainMenu()->hide();
    // Leaves the play area out of synchronous play before the window is destroyed.
    dlg.PlayArea()->SetSyncPlay(false);
}

QTEST_MAIN(TestMainWindowSize)
#include "tst_mainwindow_windowsize.moc"
