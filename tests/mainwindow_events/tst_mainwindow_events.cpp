// The main window's own input: dragging and double-clicking the frameless title bar, the hot keys,
// the play area's mouse events and files dropped onto the window with the layout hint. Real playback
// library; recordings written by the ffmpeg command and our recording tool at test time.
#include "AutoExpandWnd.h"
#include "CDlgShow.h"
#include "CPlayWnd.h"
#include "CPlaylist.h"
#include "CPlaylistItem.h"
#include "CPlorvexDlg.h"
#include "ConfigLocation.h"
#include "PlayTypes.h"
#include "PlayerSetInfo.h"
#include "../mainwindow/MainWindowTestEnv.h"

#include "CCustomSlider.h"
#include "CLanguageParser.h"
#include "MessageBoxes.h"
#include "SkinforgeTypes.h"
#include "WidgetsEx.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Subclass of the main window used by every test. Its two chooser overrides count their runs and
// return nothing, so the open hot keys can be checked without a real dialog. The rest of its
// members are one-line accessors onto the base class's protected state, which tests read and, for
// the volume, write.
class TestDlg : public CPlorvexDlg {
public:
    // Bumped once per chooser run. Never reset, so a count is per dialog object, that is per test.
    int nFileChooserRuns = 0;
    int nFolderChooserRuns = 0;
    // The empty list means nothing is opened. `openKeys` relies on that, because its playlist must
    // stay empty afterwards.
    QStringList RunOpenFileChooser(const QString&, const QString&, const QString&) override
    {
        ++nFileChooserRuns;
        return {};
    }
    QString RunOpenFolderChooser(const QString&, const QString&) override
    {
        ++nFolderChooserRuns;
        return {};
    }

    // These return the base class's own pointers. `Hint()` is null until the window first needs
    // the layout hint; `hintFollowsCursorAndLeaves` and `dropOneFileOnWindow` check for exactly
    // that.
    CDlgShow* PlayArea() const { return m_pDlgShow; }
    CPlaylist* Playlist() const { return m_pPlaylist; }
    QWidget* TitleBar() const { return m_pTitleBarContainer; }
    AutoExpandWnd* Hint() const { return m_pAutoExpandWnd; }
    QMenuEx* PlayWndMenu() const { return m_Menus.m_pMenuPlayWndRight; }
    bool IsFullScreen() const { return m_bFullScreen; }
    bool IsOwnMaximized() const { return m_bMaximized; }
    bool IsTitleBarDrag() const { return m_bTitleBarPressed; }
    int Volume() const { return m_nVolume; }
    // Writes the member directly and leaves the slider alone. `volumeKeys` therefore sets the
    // slider itself, capped at 100, to mirror what the window would show.
    void SetVolumeMember(int nVolume) { m_nVolume = nVolume; }
    CCustomSlider* VolumeSlider() const { return m_pSliderSound; }
    // Exposes the base helper so that a maximise can be compared with the free screen area rather
    // than the full screen.
    QRect AvailableGeometry() const { return PrimaryScreenAvailableGeometry(); }
    // The handler itself, for drops that the application would never deliver.
    void CallDropEvent(QDropEvent* event) { dropEvent(event); }
};

// Writes a 160x120 test pattern at 25 frames a second. A recording of nSeconds has nSeconds*25
// frames, so the 6-second f1.mp4 has 150 frames, numbered 0 to 149. With `-g 25` there is one key
// frame per second. Success needs both a zero exit from the command and the output file on disk.
bool MakeRecording(const QString& strPath, int nSeconds)
{
    return RunFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(nSeconds),
                      "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", strPath})
        && QFile::exists(strPath);
}

// Given to the recording tool when enc.mp4 is made, and later stored with the playlist entry in
// `dropEncrypted`. Both uses must see the same string for the file to open.
const char kRecordingKey[] = "0123456789abcdef";

// Maps the global point into the target and delivers the event synchronously, bypassing the window
// system. The handlers therefore run even though no real cursor is there. `button` is the button
// that changed and `buttons` the held state, so moves pass `NoButton` and put the held button in
// `buttons`.
void SendMouse(QWidget* pTarget, QEvent::Type eType, const QPoint& ptGlobal, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent ev(eType, pTarget->mapFromGlobal(ptGlobal), ptGlobal, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &ev);
}

// Global point 200 pixels in, at half the bar's height.
QPoint TitleBarPoint(TestDlg& dlg)
{
    // Left part of the title bar, away from its buttons.
    return dlg.TitleBar()->mapToGlobal(QPoint(200, dlg.TitleBar()->height() / 2));
}

// A drag of these URLs.
std::unique_ptr<QMimeData> UrlData(const QList<QUrl>& lstUrls)
{
    // The events built from this data only borrow the pointer. The unique_ptr must therefore
    // outlive every enter, move and drop sent with it.
    std::unique_ptr<QMimeData> pData(new QMimeData);
    pData->setUrls(lstUrls);
    return pData;
}

// Turns paths into file URLs; the files do not need to exist (`missing.mp4` is passed this way).
QList<QUrl> LocalUrls(const QStringList& lstPaths)
{
    QList<QUrl> list;
    for (const QString& strPath : lstPaths)
        list << QUrl::fromLocalFile(strPath);
    return list;
}

// True when the main window accepted the drag's entry at the global point.
bool DragEnter(TestDlg& dlg, const QMimeData* pData, const QPoint& ptGlobal)
{
    // Proposes copy or link. `sendEvent` returns only after the window's handler has run, so the
    // acceptance read here is the handler's decision.
    QDragEnterEvent ev(dlg.mapFromGlobal(ptGlobal), Qt::CopyAction | Qt::LinkAction, pData, Qt::LeftButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &ev);
    return ev.isAccepted();
}

// The return value is not read; callers observe the hint's picture and position instead.
void DragMove(TestDlg& dlg, const QMimeData* pData, const QPoint& ptGlobal)
{
    QDragMoveEvent ev(dlg.mapFromGlobal(ptGlobal), Qt::CopyAction | Qt::LinkAction, pData, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &ev);
}

// Ends a drag that the window accepted (the application keeps the accepting widget as the target of
// the drag's further events until a drop or a leave).
void DragLeave(TestDlg& dlg)
{
    // Sent to the main window directly, as the application would send it to the widget that
    // accepted the entry.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&dlg, &leave);
}

// A whole drag: entry where it is dropped, a move there, and the drop. False when the entry is refused
// (the drop is then never delivered).
bool Drop(TestDlg& dlg, const QMimeData* pData, const QPoint& ptGlobal)
{
    // A refused entry ends the drag here: no move and no drop, as with a real drag.
    if (!DragEnter(dlg, pData, ptGlobal))
        return false;
    // A move to the drop point precedes the drop, as in a real drag, so the window's hint state
    // matches the drop position.
    DragMove(dlg, pData, ptGlobal);
    // Delivered through `sendEvent`, so event filters on the window see it as well.
    QDropEvent ev(dlg.mapFromGlobal(ptGlobal), Qt::CopyAction | Qt::LinkAction, pData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &ev);
    return true;
}

// A drop straight into the handler, as no drag the application delivers could bring it.
void DropDirect(TestDlg& dlg, const QMimeData* pData, const QPoint& ptGlobal)
{
    // Skips entry and move, so the handler sees a drop with no accepted entry before it.
    QDropEvent ev(dlg.mapFromGlobal(ptGlobal), Qt::CopyAction | Qt::LinkAction, pData, Qt::LeftButton, Qt::NoModifier);
    dlg.CallDropEvent(&ev);
}

// Converts from play-area coordinates to global ones; (20, 20) is used throughout as a point
// inside the play area but off any hint.
QPoint PlayAreaPoint(TestDlg& dlg, int x, int y)
{
    return dlg.PlayArea()->mapToGlobal(QPoint(x, y));
}

// Global centre of play cell nIndex. If `Wnd` yields no cell, a default QPoint is returned
// instead.
QPoint WndCentre(TestDlg& dlg, int nIndex)
{
    CPlayWnd* pWnd = Wnd(&dlg, nIndex);
    return pWnd ? pWnd->mapToGlobal(pWnd->rect().center()) : QPoint();
}

// An int so it fits the int `modifiers` column of the hot-key table.
const int kCtrl = int(Qt::ControlModifier);

} // namespace

// Test functions run in the order declared below. `init` and `cleanup` wrap every function and
// every data row, so each row gets a fresh `TestDlg` on the stack and a fresh environment.
class TestMainWindowEvents : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Title bar.
    void titleBarDrag_data();
    void titleBarDrag();
    void releaseAboveScreenTopSnaps();
    void titleBarDoubleClickToggles();

    // Hot keys.
    void hotKeysOnPausedFile_data();
    void hotKeysOnPausedFile();
    void restoreSpeedKey();
    void escapeLeavesFullScreen();
    void changedKeysAndFirstMatch();
    void keyFromPlayArea();
    void openKeys();
    void volumeKeys_data();
    void volumeKeys();

    // Play-area mouse.
    void doubleClickOnPlayWindow_data();
    void doubleClickOnPlayWindow();
    void rightPressShowsPlayWindowMenu();

    // Drag and drop.
    void hintOnEnter_data();
    void hintOnEnter();
    void hintFollowsCursorAndLeaves();
    void dragRefused_data();
    void dragRefused();
    void dropSixFiles_data();
    void dropSixFiles();
    void dropOneFileOnWindow();
    void dropFolderAndMissingUrl();
    void dropPlaylistEntryByText();
    void dropEncrypted();
    void dropIntoFullPlaylist();

    // Last: the exit hot key ends the application's event loop.
    void exitKey();

private:
    // Paths inside the temporary directory, which lives as long as the test object, so the
    // recordings are shared by all tests.
    QString Media(const QString& strName) const { return m_media.filePath(strName); }
    // Paths f1 to fN. Only twelve copies exist, so nCount must stay at 12 or below.
    QStringList Files(int nCount) const;
    // False if `Init` fails or the window never becomes exposed.
    bool Start(TestDlg& dlg);
    // One file open, indexed and paused at frame 10.
    bool PausedAtFrame10(TestDlg& dlg);

    QTemporaryDir m_media;
    MainWindowTestEnv m_env;
};

// Encodes one 6-second recording and copies it to f2 to f12: identical contents under distinct
// paths, which the playlist lists as separate entries. `folder` is an empty directory for the
// folder drops. `enc.mp4` is a 2-second recording made by the recording tool with `kRecordingKey`.
// Any failure here aborts the whole run.
void TestMainWindowEvents::initTestCase()
{
    QVERIFY(m_media.isValid());
    QVERIFY(MakeRecording(Media("f1.mp4"), 6));
    for (int i = 2; i <= 12; ++i)
        QVERIFY(QFile::copy(Media("f1.mp4"), Media(QStringLiteral("f%1.mp4").arg(i))));
    QVERIFY(QDir(m_media.path()).mkdir(QStringLiteral("folder")));
    // Filled by `MakeWithTool` on failure and printed by `QVERIFY2`.
    QString strError;
    QVERIFY2(MakeWithTool(Media("enc.mp4"), {"--key", kRecordingKey, "--duration", "2"}, &strError),
             qPrintable(strError));
}

void TestMainWindowEvents::init()
{
    // Runs before every test function and data row.
    m_env.Begin();
}

void TestMainWindowEvents::cleanup()
{
    // Drains message boxes recorded during the test, so the next test's `TakeBoxes()` checks start
    // empty; this happens before the environment ends.
    TakeBoxes();
    m_env.End();
}

QStringList TestMainWindowEvents::Files(int nCount) const
{
    QStringList list;
    for (int i = 1; i <= nCount; ++i)
        list << Media(QStringLiteral("f%1.mp4").arg(i));
    return list;
}

// `Init` must succeed before the window is placed. The fixed geometry is relied on:
// `releaseAboveScreenTopSnaps` expects x 40 + 30 = 70 and y 30 − 80 = −50. Waiting for exposure
// makes the `mapToGlobal` results valid for the synthetic events.
bool TestMainWindowEvents::Start(TestDlg& dlg)
{
    if (!dlg.Init())
        return false;
    dlg.setGeometry(40, 30, 920, 580);
    dlg.show();
    return QTest::qWaitForWindowExposed(&dlg);
}

// Opening must leave the file playing at once. The wait for the file reference (up to 20 s) comes
// before pausing and seeking, so the seek targets a loaded file. The hot-key rows then expect 11
// after Right, 9 after Left and 10 for keys that do not move.
bool TestMainWindowEvents::PausedAtFrame10(TestDlg& dlg)
{
    CDlgShow* pArea = dlg.PlayArea();
    if (!dlg.OpenFiles({Media("f1.mp4")}) || pArea->GetPlayState() != PLAY_STATE_PLAYING)
        return false;
    if (!QTest::qWaitFor([&] { return pArea->IsFileRefCreated(); }, 20000))
        return false;
    dlg.On_PlayOrPause();
    if (pArea->GetPlayState() != PLAY_STATE_PAUSED || !pArea->SetFramePos(10))
        return false;
    return QTest::qWaitFor([&] { return pArea->GetCurrentFrameNum() == 10u; }, 20000);
}

// ---- Title bar -------------------------------------------------------------------------------------

void TestMainWindowEvents::titleBarDrag_data()
{
    // `moves` is both the expected drag flag after the press and whether the held moves shift the
    // window.
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("onTitleBar");
    QTest::addColumn<bool>("moves");
    QTest::newRow("title bar") << false << true << true;
    QTest::newRow("maximised") << true << true << false;
    QTest::newRow("status bar") << false << false << false;
}

// Covers three cases: only a left press on the title bar of a non-maximised window starts a drag.
// The window then follows the offset from the press point, not the sum of the moves: after moves
// of (25, 15) and then (50, 30) it sits at the start position + (50, 30). The release ends the
// drag.
void TestMainWindowEvents::titleBarDrag()
{
    QFETCH(bool, maximized);
    QFETCH(bool, onTitleBar);
    QFETCH(bool, moves);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    if (maximized) {
        QVERIFY(dlg.On_ShowMaximized());
        QVERIFY(dlg.IsOwnMaximized());
    }
    const QPoint ptBefore = dlg.pos();
    // For the "status bar" row, a point 60 pixels down, outside the title bar.
    const QPoint ptPress = onTitleBar ? TitleBarPoint(dlg) : dlg.mapToGlobal(QPoint(200, 60));
    SendMouse(&dlg, QEvent::MouseButtonPress, ptPress, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(dlg.IsTitleBarDrag(), moves);
    // Moves without the button held never drag.
    SendMouse(&dlg, QEvent::MouseMove, ptPress + QPoint(7, 9), Qt::NoButton, Qt::NoButton);
    QCOMPARE(dlg.pos(), ptBefore);
    SendMouse(&dlg, QEvent::MouseMove, ptPress + QPoint(25, 15), Qt::NoButton, Qt::LeftButton);
    SendMouse(&dlg, QEvent::MouseMove, ptPress + QPoint(50, 30), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(dlg.pos(), moves ? ptBefore + QPoint(50, 30) : ptBefore);
    SendMouse(&dlg, QEvent::MouseButtonRelease, ptPress + QPoint(50, 30), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!dlg.IsTitleBarDrag());
    // The drag is over: a held move no longer moves the window.
    const QPoint ptAfter = dlg.pos();
    SendMouse(&dlg, QEvent::MouseMove, ptPress + QPoint(90, 60), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(dlg.pos(), ptAfter);
}

// A drag that leaves the window above the top of the screen, at (70, −50), is pulled back on
// release to y 1 with x kept. The cursor shape is back to the arrow.
void TestMainWindowEvents::releaseAboveScreenTopSnaps()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    const QPoint ptPress = TitleBarPoint(dlg);
    SendMouse(&dlg, QEvent::MouseButtonPress, ptPress, Qt::LeftButton, Qt::LeftButton);
    SendMouse(&dlg, QEvent::MouseMove, ptPress + QPoint(30, -80), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(dlg.pos(), QPoint(70, -50));
    SendMouse(&dlg, QEvent::MouseButtonRelease, ptPress + QPoint(30, -80), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(dlg.pos(), QPoint(70, 1));
    QCOMPARE(dlg.cursor().shape(), Qt::ArrowCursor);
}

// Only a left double click inside the title bar toggles the window's own maximise; a right one, or
// one outside the bar, leaves the geometry untouched. A second left double click restores exactly
// the geometry saved before maximising.
void TestMainWindowEvents::titleBarDoubleClickToggles()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    const QRect rcNormal = dlg.geometry();
    // Outside the title bar nothing happens.
    SendMouse(&dlg, QEvent::MouseButtonDblClick, dlg.mapToGlobal(QPoint(200, 60)), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!dlg.IsOwnMaximized());
    QCOMPARE(dlg.geometry(), rcNormal);
    // A right double click on the title bar neither.
    SendMouse(&dlg, QEvent::MouseButtonDblClick, TitleBarPoint(dlg), Qt::RightButton, Qt::RightButton);
    QVERIFY(!dlg.IsOwnMaximized());

    SendMouse(&dlg, QEvent::MouseButtonDblClick, TitleBarPoint(dlg), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(dlg.IsOwnMaximized());
    // The free area of the screen (the off-screen one is narrower than the window's minimum width).
    QCOMPARE(dlg.geometry().topLeft(), dlg.AvailableGeometry().topLeft());
    QCOMPARE(dlg.geometry().height(), dlg.AvailableGeometry().height());
    // Releases the first click before the second double click, so the toggle back starts from a
    // released button as a user's would.
    SendMouse(&dlg, QEvent::MouseButtonRelease, TitleBarPoint(dlg), Qt::LeftButton, Qt::NoButton);
    SendMouse(&dlg, QEvent::MouseButtonDblClick, TitleBarPoint(dlg), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!dlg.IsOwnMaximized());
    QCOMPARE(dlg.geometry(), rcNormal);
}

// ---- Hot keys --------------------------------------------------------------------------------------

void TestMainWindowEvents::hotKeysOnPausedFile_data()
{
    // Each row starts from the paused file at frame 10. `speed` is the play area's speed step, 0
    // for normal, and `frame` is −1 where it is not checked.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("frame"); // -1: not checked
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("fullScreen");
    const int P = PLAY_STATE_PAUSED;
    QTest::newRow("Space plays") << int(Qt::Key_Space) << 0 << int(PLAY_STATE_PLAYING) << -1 << 0 << false;
    QTest::newRow("Ctrl+S stops") << int(Qt::Key_S) << kCtrl << int(PLAY_STATE_STOPPED) << -1 << 0 << false;
    QTest::newRow("Right steps on") << int(Qt::Key_Right) << 0 << P << 11 << 0 << false;
    QTest::newRow("Left steps back") << int(Qt::Key_Left) << 0 << P << 9 << 0 << false;
    QTest::newRow("Ctrl+Right faster") << int(Qt::Key_Right) << kCtrl << P << 10 << 1 << false;
    QTest::newRow("Ctrl+Left slower") << int(Qt::Key_Left) << kCtrl << P << 10 << -1 << false;
    QTest::newRow("Ctrl+K to begin") << int(Qt::Key_K) << kCtrl << P << 0 << 0 << false;
    // The last frame of the 150-frame recording.
    QTest::newRow("Ctrl+J to end") << int(Qt::Key_J) << kCtrl << P << 149 << 0 << false;
    QTest::newRow("Ctrl+F full screen") << int(Qt::Key_F) << kCtrl << P << 10 << 0 << true;
    // Keys that match no configured hot key change nothing, and the rows with Shift or Ctrl show
    // that modifiers must match exactly.
    QTest::newRow("unset key swallowed") << int(Qt::Key_A) << 0 << P << 10 << 0 << false;
    QTest::newRow("Esc not configured") << int(Qt::Key_Escape) << 0 << P << 10 << 0 << false;
    QTest::newRow("Shift+Space is another key")
        << int(Qt::Key_Space) << int(Qt::ShiftModifier) << P << 10 << 0 << false;
    QTest::newRow("Ctrl+Space is another key") << int(Qt::Key_Space) << kCtrl << P << 10 << 0 << false;
}

// Table-driven check of one hot key on a paused file. The window must stay visible after every
// key. Full screen also turns the play area into its own top-level window, hence the `isWindow`
// check. No key may raise a message box. A row that entered full screen leaves it through
// `On_FullScreen` before the dialog is destroyed.
void TestMainWindowEvents::hotKeysOnPausedFile()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, state);
    QFETCH(int, frame);
    QFETCH(int, speed);
    QFETCH(bool, fullScreen);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(PausedAtFrame10(dlg));
    CDlgShow* pArea = dlg.PlayArea();

    QTest::keyClick(&dlg, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(dlg.isVisible());
    QCOMPARE(pArea->GetPlayState(), state);
    if (frame >= 0)
        QTRY_COMPARE_WITH_TIMEOUT(pArea->GetCurrentFrameNum(), unsigned(frame), 20000);
    QCOMPARE(pArea->GetPlaySpeed(), speed);
    QCOMPARE(dlg.IsFullScreen(), fullScreen);
    QCOMPARE(pArea->isWindow(), fullScreen);
    QVERIFY(TakeBoxes().isEmpty());
    if (fullScreen)
        QVERIFY(dlg.On_FullScreen());
}

// Two faster steps give speed 2, and Ctrl+R returns it to 0. From normal speed, a slower step (−1)
// followed by Ctrl+R also returns to 0.
void TestMainWindowEvents::restoreSpeedKey()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(PausedAtFrame10(dlg));
    QTest::keyClick(&dlg, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(&dlg, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(dlg.PlayArea()->GetPlaySpeed(), 2);
    QTest::keyClick(&dlg, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(dlg.PlayArea()->GetPlaySpeed(), 0);
    QTest::keyClick(&dlg, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(&dlg, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(dlg.PlayArea()->GetPlaySpeed(), 0);
}

// Uses a playing file rather than a paused one, so the checks show that Esc only leaves full
// screen and triggers no playback key. A hidden play area makes the full-screen key do nothing.
void TestMainWindowEvents::escapeLeavesFullScreen()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({Media("f1.mp4")}));
    QTest::keyClick(&dlg, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(dlg.IsFullScreen());
    // Esc with any modifiers, and it reaches no hot key: the file keeps playing.
    QTest::keyClick(&dlg, Qt::Key_Escape, Qt::ShiftModifier);
    QVERIFY(!dlg.IsFullScreen());
    QVERIFY(!dlg.PlayArea()->isWindow());
    QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_PLAYING));

    // Ctrl+F again goes in and out.
    QTest::keyClick(&dlg, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(dlg.IsFullScreen());
    QTest::keyClick(&dlg, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!dlg.IsFullScreen());
    // Hidden play area: the full-screen key does nothing.
    dlg.PlayArea()->hide();
    QTest::keyClick(&dlg, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!dlg.IsFullScreen());
}

// `pKeys` points into the live configuration, so each assignment takes effect on the next key
// press. When two hot keys hold one value, only the one earlier in the index order acts. An Esc
// outside full screen runs whatever hot key it is set to.
void TestMainWindowEvents::changedKeysAndFirstMatch()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(PausedAtFrame10(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    // Indexed by `EHotKeyIndex` values; each entry holds the key value the window compares presses
    // against.
    int* pKeys = dlg.GetPlayerConfig()->HotKeys;

    // Play/pause moved to P: Space does nothing any more.
    pKeys[EHotKeyIndex::PlayOrPause] = Qt::Key_P;
    QTest::keyClick(&dlg, Qt::Key_Space);
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PAUSED));
    QTest::keyClick(&dlg, Qt::Key_P);
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));
    QTest::keyClick(&dlg, Qt::Key_P);
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PAUSED));

    // Two keys with one value: only the earlier in the order acts (play/pause before stop; faster,
    // earlier in the order than the volume step, before it).
    pKeys[EHotKeyIndex::Stop] = Qt::Key_P;
    QTest::keyClick(&dlg, Qt::Key_P);
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));
    // Makes volume-up equal to the faster key, so Ctrl+Right must change only the speed.
    pKeys[EHotKeyIndex::VolumeUp] = pKeys[EHotKeyIndex::Fast];
    const int nVolume = dlg.Volume();
    QTest::keyClick(&dlg, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(pArea->GetPlaySpeed(), 1);
    QCOMPARE(dlg.Volume(), nVolume);

    // Esc outside full screen acts when it is configured.
    pKeys[EHotKeyIndex::Stop] = Qt::Key_Escape;
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_STOPPED));
    QVERIFY(dlg.isVisible());
}

// A key sent to the play area child, not the main window, still reaches the hot keys.
void TestMainWindowEvents::keyFromPlayArea()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(PausedAtFrame10(dlg));
    QTest::keyClick(dlg.PlayArea(), Qt::Key_Space);
    QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_PLAYING));
}

// Ctrl+O and Ctrl+D each run only their own chooser. Ctrl+U opens a modal dialog: the watcher
// rejects it through a queued call once its loop runs, so `keyClick` returns, and the rejection
// adds nothing to the playlist.
void TestMainWindowEvents::openKeys()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dlg.nFileChooserRuns, 1);
    QCOMPARE(dlg.nFolderChooserRuns, 0);
    QTest::keyClick(&dlg, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(dlg.nFolderChooserRuns, 1);
    QCOMPARE(dlg.nFileChooserRuns, 1);

    ModalWatcher watcher([](QWidget* pModal) { QMetaObject::invokeMethod(pModal, "reject", Qt::QueuedConnection); });
    QTest::keyClick(&dlg, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(watcher.Seen(), 1);
    QCOMPARE(dlg.Playlist()->count(), 0);
    // The letter alone is no hot key.
    QTest::keyClick(&dlg, Qt::Key_O);
    QCOMPARE(dlg.nFileChooserRuns, 1);
}

// Each step goes to the next multiple of ten in the key's direction, kept within 0 to 200: 95 up
// gives 100, 105 down gives 100, 120 down gives 110. The slider shows at most 100.
void TestMainWindowEvents::volumeKeys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("slider");
    QTest::newRow("up 50") << 50 << true << 60 << 60;
    QTest::newRow("up 95") << 95 << true << 100 << 100;
    QTest::newRow("up 90") << 90 << true << 100 << 100;
    QTest::newRow("up 100") << 100 << true << 110 << 100;
    QTest::newRow("up 195") << 195 << true << 200 << 100;
    QTest::newRow("up 200") << 200 << true << 200 << 100;
    QTest::newRow("down 105") << 105 << false << 100 << 100;
    QTest::newRow("down 110") << 110 << false << 100 << 100;
    QTest::newRow("down 120") << 120 << false << 110 << 100;
    QTest::newRow("down 5") << 5 << false << 0 << 0;
    QTest::newRow("down 0") << 0 << false << 0 << 0;
}

// The volume member and the slider are set separately, as the window would show them. The spy
// proves the slider's value change emits nothing back. The tooltip ends with the true volume, even
// above 100, e.g. ": 110%".
void TestMainWindowEvents::volumeKeys()
{
    QFETCH(int, from);
    QFETCH(bool, up);
    QFETCH(int, volume);
    QFETCH(int, slider);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.SetVolumeMember(from);
    dlg.VolumeSlider()->setValue(qMin(from, 100));
    QSignalSpy spySlider(dlg.VolumeSlider(), &CCustomSlider::Sig_ChangeValue);
    QTest::keyClick(&dlg, up ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(dlg.Volume(), volume);
    QCOMPARE(dlg.VolumeSlider()->value(), slider);
    // The slider only shows the value: it does not set the volume back to its own.
    QCOMPARE(spySlider.count(), 0);
    QVERIFY(dlg.VolumeSlider()->toolTip().endsWith(QStringLiteral(": %1%").arg(volume)));
}

// ---- Play-area mouse -------------------------------------------------------------------------------

void TestMainWindowEvents::doubleClickOnPlayWindow_data()
{
    // `fullScreen` is true where a double click should go full screen, and false where it should
    // enlarge the cell inside the play area.
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("one window") << 1 << true;
    QTest::newRow("four windows") << 4 << false;
}

// With one cell, a double click on a playing cell makes the window full screen; with four, it
// shows that cell alone in the play area. The way back differs: the full-screen case calls the
// play area's handler directly. After a stop, the window's own double-click handler refuses full
// screen for an empty cell.
void TestMainWindowEvents::doubleClickOnPlayWindow()
{
    QFETCH(int, layout);
    QFETCH(bool, fullScreen);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.PlayArea()->SetPlayWndNum(layout);
    QVERIFY(dlg.OpenFiles({Media("f1.mp4")}));
    CPlayWnd* pWnd = Wnd(&dlg, 0);
    QVERIFY(pWnd);
    QTest::mouseDClick(pWnd, Qt::LeftButton, Qt::NoModifier, pWnd->rect().center());
    QCOMPARE(dlg.IsFullScreen(), fullScreen);
    // With more windows the play area shows the window alone instead.
    QCOMPARE(dlg.PlayArea()->IsSelWndMaximized(), !fullScreen);
    // Once more: back.
    if (fullScreen)
        dlg.PlayArea()->On_DbClickPlayWnd(0);
    else
        QTest::mouseDClick(pWnd, Qt::LeftButton, Qt::NoModifier, pWnd->rect().center());
    QVERIFY(!dlg.IsFullScreen());
    QVERIFY(!dlg.PlayArea()->IsSelWndMaximized());

    // Nothing open in the only window: full screen is refused.
    if (fullScreen) {
        QVERIFY(dlg.On_Stop());
        dlg.On_DbClickPlayWnd(0);
        QVERIFY(!dlg.IsFullScreen());
    }
}

// Only a right press inside the play area shows the play-cell menu. `QTRY_VERIFY` allows the menu
// to appear after the event loop runs, and hiding it keeps no popup open after the test.
void TestMainWindowEvents::rightPressShowsPlayWindowMenu()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.PlayWndMenu());
    // On the main window outside the play area, and a left press in it: no menu.
    SendMouse(&dlg, QEvent::MouseButtonPress, TitleBarPoint(dlg), Qt::RightButton, Qt::RightButton);
    QVERIFY(!dlg.PlayWndMenu()->isVisible());
    QTest::mousePress(dlg.PlayArea(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    QVERIFY(!dlg.PlayWndMenu()->isVisible());
    QTest::mouseRelease(dlg.PlayArea(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));

    QTest::mousePress(dlg.PlayArea(), Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
    QTRY_VERIFY(dlg.PlayWndMenu()->isVisible());
    dlg.PlayWndMenu()->hide();
}

// ---- Drag and drop ---------------------------------------------------------------------------------

void TestMainWindowEvents::hintOnEnter_data()
{
    // A hint appears only when the files exceed the current cell count. Its type is the smallest
    // of 4, 9 and 16 that holds them: 5 files on 4 gives 9, and 10 on 9 gives 16. 12 files on 16
    // fit, so there is no hint.
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("hintType"); // 0: no hint
    QTest::newRow("2 files on 1") << 1 << 2 << 4;
    QTest::newRow("5 files on 4") << 4 << 5 << 9;
    QTest::newRow("9 files on 4") << 4 << 9 << 9;
    QTest::newRow("10 files on 9") << 9 << 10 << 16;
    QTest::newRow("12 files on 1") << 1 << 12 << 16;
    QTest::newRow("4 files on 4") << 4 << 4 << 0;
    QTest::newRow("1 file on 1") << 1 << 1 << 0;
    QTest::newRow("12 files on 16") << 16 << 12 << 0;
}

// Checks the hint shown on drag entry. The local struct's destructor sends the leave even when a
// `QVERIFY` returns early, so no drag is left open when the dialog is destroyed. The hint must be
// centred horizontally with its bottom edge 2 pixels above the play area's bottom.
void TestMainWindowEvents::hintOnEnter()
{
    QFETCH(int, layout);
    QFETCH(int, files);
    QFETCH(int, hintType);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.PlayArea()->SetPlayWndNum(layout);
    auto pData = UrlData(LocalUrls(Files(files)));
    QVERIFY(DragEnter(dlg, pData.get(), PlayAreaPoint(dlg, 20, 20)));
    // The drag ends whatever the checks find.
    struct Leave {
        TestDlg& dlg;
        ~Leave() { DragLeave(dlg); }
    } leave{dlg};
    if (hintType == 0) {
        QVERIFY(!dlg.Hint() || !dlg.Hint()->isVisible());
        return;
    }
    AutoExpandWnd* pHint = dlg.Hint();
    QVERIFY(pHint);
    QVERIFY(pHint->isVisible());
    QCOMPARE(pHint->GetShowType(), hintType);
    QCOMPARE(pHint->BackgroundPicture(), QStringLiteral(":/Resources/tuozhaipingmu_bg_n.png"));
    // Centred at the bottom of the play area.
    const QPoint ptExpected = dlg.PlayArea()->mapToGlobal(
        QPoint((dlg.PlayArea()->width() - pHint->width()) / 2, dlg.PlayArea()->height() - pHint->height() - 2));
    QCOMPARE(pHint->geometry().topLeft(), ptExpected);
}

// Only existing files count: three files, f4 and a folder plus a missing path make 4, which fits
// four cells, so the hint is never created. Six files ask for 9. Moving over the hint switches its
// background picture, and moving off switches it back. A leave hides the hint, and the next entry
// shows the same object again.
void TestMainWindowEvents::hintFollowsCursorAndLeaves()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.PlayArea()->SetPlayWndNum(4);
    // A folder does not count: three files and a folder do not ask for more than 4 windows.
    auto pFew = UrlData(LocalUrls(Files(3) << Media("folder") << Media("f4.mp4") << Media("missing.mp4")));
    QVERIFY(DragEnter(dlg, pFew.get(), PlayAreaPoint(dlg, 20, 20)));
    QVERIFY(!dlg.Hint());
    DragLeave(dlg);

    auto pData = UrlData(LocalUrls(Files(6)));
    QVERIFY(DragEnter(dlg, pData.get(), PlayAreaPoint(dlg, 20, 20)));
    AutoExpandWnd* pHint = dlg.Hint();
    QVERIFY(pHint && pHint->isVisible());
    DragMove(dlg, pData.get(), pHint->geometry().center());
    QCOMPARE(pHint->BackgroundPicture(), QStringLiteral(":/Resources/tuozhaipingmu_bg_f.png"));
    QCOMPARE(pHint->GetShowType(), 9);
    DragMove(dlg, pData.get(), PlayAreaPoint(dlg, 20, 20));
    QCOMPARE(pHint->BackgroundPicture(), QStringLiteral(":/Resources/tuozhaipingmu_bg_n.png"));

    DragLeave(dlg);
    QVERIFY(!pHint->isVisible());
    // The next entry brings the same hint back.
    QVERIFY(DragEnter(dlg, pData.get(), PlayAreaPoint(dlg, 20, 20)));
    QCOMPARE(dlg.Hint(), pHint);
    QVERIFY(pHint->isVisible());
    DragLeave(dlg);
    QVERIFY(!pHint->isVisible());
}

// Three reasons a drag is refused: synchronous play on, a point over the playlist, or data with
// text but no URLs.
void TestMainWindowEvents::dragRefused_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("synchronous play") << "sync";
    QTest::newRow("over the playlist") << "playlist";
    QTest::newRow("no URLs") << "text";
}

// For each reason, the entry is refused and no hint shows. Except over the playlist, a drop forced
// into the handler still opens and lists nothing. Synchronous play is switched off again before
// the dialog goes.
void TestMainWindowEvents::dragRefused()
{
    QFETCH(QString, why);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QPoint ptGlobal = PlayAreaPoint(dlg, 20, 20);
    auto pData = UrlData(LocalUrls(Files(6)));
    if (why == "sync") {
        dlg.PlayArea()->SetSyncPlay(true);
    } else if (why == "playlist") {
        QVERIFY(dlg.Playlist()->isVisible());
        ptGlobal = dlg.Playlist()->mapToGlobal(dlg.Playlist()->rect().center());
    } else {
        // Replaces the URL data with text-only data; the first object is deleted here.
        pData.reset(new QMimeData);
        pData->setText(Media("f1.mp4"));
    }
    QVERIFY(!DragEnter(dlg, pData.get(), ptGlobal));
    QVERIFY(!dlg.Hint() || !dlg.Hint()->isVisible());
    if (why != "playlist") {
        // Were it dropped anyway, nothing would be opened or listed.
        DropDirect(dlg, pData.get(), ptGlobal);
        QCOMPARE(dlg.Playlist()->count(), 0);
        QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
    }
    dlg.PlayArea()->SetSyncPlay(false);
}

// On the hint, the layout grows to 9 and the selection ends on cell 5, the sixth file. Elsewhere
// the layout stays 4, only four files open, and cell 3 is selected.
void TestMainWindowEvents::dropSixFiles_data()
{
    QTest::addColumn<bool>("onHint");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("enlarged"); // the window shown alone by a double click, -1 none
    QTest::addColumn<int>("selected");
    QTest::newRow("on the hint") << true << 9 << -1 << 5;
    QTest::newRow("elsewhere") << false << 4 << -1 << 3;
    // The selection stays on the window in sight, which shows the first file.
    QTest::newRow("elsewhere, window 2 enlarged") << false << 4 << 2 << 0;
}

// Drops six files on four cells, optionally with one cell enlarged first. All six are listed
// whichever way, while `nOpened` = min(6, layout) cells play: 6 for 9, 4 for 4. The check loop
// covers 16 cells, so every cell beyond those must be closed. With an enlarged cell, only the
// selected cell stays visible.
void TestMainWindowEvents::dropSixFiles()
{
    QFETCH(bool, onHint);
    QFETCH(int, layout);
    QFETCH(int, enlarged);
    QFETCH(int, selected);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    pArea->SetPlayWndNum(4);
    if (enlarged >= 0) {
        QApplication::processEvents(); // the cells take their places
        QTest::mouseDClick(Wnd(&dlg, enlarged), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QVERIFY(pArea->IsSelWndMaximized());
    }
    const QStringList lstFiles = Files(6);
    auto pData = UrlData(LocalUrls(lstFiles));
    QVERIFY(DragEnter(dlg, pData.get(), PlayAreaPoint(dlg, 20, 20)));
    QVERIFY(dlg.Hint() && dlg.Hint()->isVisible());
    const QPoint ptDrop = onHint ? dlg.Hint()->geometry().center() : WndCentre(dlg, 2);
    DragMove(dlg, pData.get(), ptDrop);
    // Offers copy only, unlike the helpers, and the drop must still be accepted.
    QDropEvent ev(dlg.mapFromGlobal(ptDrop), Qt::CopyAction, pData.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &ev);
    QVERIFY(ev.isAccepted());

    QCOMPARE(pArea->GetPlayWndNum(), layout);
    QCOMPARE(PlaylistPaths(dlg.Playlist()), lstFiles);
    const int nOpened = qMin(6, layout);
    for (int i = 0; i < 16; ++i) {
        if (i < nOpened) {
            QCOMPARE(pArea->GetPlayStateByWndIndex(i), int(PLAY_STATE_PLAYING));
            QCOMPARE(pArea->GetFilePathByWndIndex(i), lstFiles[i]);
        } else {
            QCOMPARE(pArea->GetPlayStateByWndIndex(i), int(PLAY_STATE_CLOSED));
        }
    }
    QCOMPARE(pArea->GetSelWndIndex(), selected);
    for (int i = 0; i < layout; ++i)
        QCOMPARE(Wnd(&dlg, i)->isVisible(), enlarged < 0 || i == selected);
    QVERIFY(!dlg.Hint()->isVisible());
    QVERIFY(TakeBoxes().isEmpty());
}

// One file needs no hint, so it goes to the cell under the drop and selects it. A second drop of
// the same path on cell 1 plays it there too, but does not list it again.
void TestMainWindowEvents::dropOneFileOnWindow()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    pArea->SetPlayWndNum(4);
    auto pData = UrlData(LocalUrls({Media("f3.mp4")}));
    QVERIFY(Drop(dlg, pData.get(), WndCentre(dlg, 3)));
    QVERIFY(!dlg.Hint());
    QCOMPARE(pArea->GetSelWndIndex(), 3);
    QCOMPARE(pArea->GetPlayStateByWndIndex(3), int(PLAY_STATE_PLAYING));
    QCOMPARE(pArea->GetFilePathByWndIndex(3), Media("f3.mp4"));
    for (int i : {0, 1, 2})
        QCOMPARE(pArea->GetPlayStateByWndIndex(i), int(PLAY_STATE_CLOSED));
    QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{Media("f3.mp4")});

    // Dropped again on window 1: the entry is not listed twice, and window 1 plays it too.
    QVERIFY(Drop(dlg, pData.get(), WndCentre(dlg, 1)));
    QCOMPARE(pArea->GetSelWndIndex(), 1);
    QCOMPARE(pArea->GetFilePathByWndIndex(1), Media("f3.mp4"));
    QCOMPARE(dlg.Playlist()->count(), 1);
}

// A drop of only a folder is still accepted as a drag, yet lists and opens nothing. In the mixed
// drop, the URL that is neither local nor listed and the folder are skipped. The single remaining
// file goes to cell 2.
void TestMainWindowEvents::dropFolderAndMissingUrl()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    pArea->SetPlayWndNum(4);
    // A folder alone adds and opens nothing.
    auto pFolder = UrlData(LocalUrls({Media("folder")}));
    QVERIFY(Drop(dlg, pFolder.get(), WndCentre(dlg, 2)));
    QCOMPARE(dlg.Playlist()->count(), 0);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(pArea->GetPlayStateByWndIndex(i), int(PLAY_STATE_CLOSED));

    // A URL that is no local file and no playlist entry opens nothing either; the folder is skipped
    // and the one file left goes to the window under the drop.
    auto pMixed = UrlData({QUrl(QStringLiteral("http://127.0.0.1:1/clip.mp4")), QUrl::fromLocalFile(Media("folder")),
                           QUrl::fromLocalFile(Media("f2.mp4"))});
    QVERIFY(Drop(dlg, pMixed.get(), WndCentre(dlg, 2)));
    QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{Media("f2.mp4")});
    QCOMPARE(pArea->GetSelWndIndex(), 2);
    QCOMPARE(pArea->GetFilePathByWndIndex(2), Media("f2.mp4"));
    QCOMPARE(pArea->GetPlayStateByWndIndex(2), int(PLAY_STATE_PLAYING));
    for (int i : {0, 1, 3})
        QCOMPARE(pArea->GetPlayStateByWndIndex(i), int(PLAY_STATE_CLOSED));
}

// A scheme-less URL is not a local file. Its text matches the listed entry f5, so it opens in cell
// 1. f6, in the same form but not listed, adds nothing, and the count stays 1.
void TestMainWindowEvents::dropPlaylistEntryByText()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    pArea->SetPlayWndNum(4);
    OpenInfo info;
    info.FilePath = Media("f5.mp4");
    QVERIFY(dlg.Playlist()->AddFile(&info));
    // The text of a URL without scheme is the entry's path; it counts for the hint and opens.
    auto pData = UrlData({QUrl(Media("f5.mp4")), QUrl(Media("f6.mp4"))});
    QVERIFY(!pData->urls()[0].isLocalFile());
    QVERIFY(Drop(dlg, pData.get(), WndCentre(dlg, 1)));
    QCOMPARE(dlg.Playlist()->count(), 1);
    QCOMPARE(pArea->GetSelWndIndex(), 1);
    QCOMPARE(pArea->GetFilePathByWndIndex(1), Media("f5.mp4"));
    QCOMPARE(pArea->GetPlayStateByWndIndex(1), int(PLAY_STATE_PLAYING));
}

// The watcher rejects any modal, so a prompt cannot block the test. A final count of 0 shows no
// key was ever asked for. Without a key the entry is listed, marked invalid and not played; once
// the stored key is set, the same drop plays it and clears the mark.
void TestMainWindowEvents::dropEncrypted()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    ModalWatcher watcher([](QWidget* pModal) { QMetaObject::invokeMethod(pModal, "reject", Qt::QueuedConnection); });
    auto pData = UrlData(LocalUrls({Media("enc.mp4")}));

    // No key anywhere: none is asked for, the open fails and the entry is marked invalid.
    QVERIFY(Drop(dlg, pData.get(), WndCentre(dlg, 0)));
    QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{Media("enc.mp4")});
    QVERIFY(IsInvalid(dlg.Playlist(), Media("enc.mp4")));
    QVERIFY(pArea->GetPlayStateByWndIndex(0) != PLAY_STATE_PLAYING);

    // The key stored with the entry opens it.
    QVERIFY(dlg.Playlist()->SetDecryptKey(Media("enc.mp4"), QString::fromLatin1(kRecordingKey)));
    QVERIFY(Drop(dlg, pData.get(), WndCentre(dlg, 0)));
    QCOMPARE(pArea->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    QVERIFY(!IsInvalid(dlg.Playlist(), Media("enc.mp4")));
    QCOMPARE(watcher.Seen(), 0);
}

// The 199 listed paths never exist, yet `AddFile` accepts them. With room for one, f1 is listed as
// entry 200 and opens in the drop cell. One information box follows, and f2 and f3 are neither
// listed nor opened. A full list still opens a file it already holds, without a message.
void TestMainWindowEvents::dropIntoFullPlaylist()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    pArea->SetPlayWndNum(4);
    CPlaylist* pList = dlg.Playlist();
    for (int i = 0; i < 199; ++i) {
        OpenInfo info;
        info.FilePath = Media(QStringLiteral("unread%1.mp4").arg(i));
        QVERIFY(pList->AddFile(&info));
    }
    // Room for one: the first file is listed and opened, then the limit message and nothing more.
    auto pData = UrlData(LocalUrls(Files(3)));
    QVERIFY(Drop(dlg, pData.get(), WndCentre(dlg, 2)));
    QCOMPARE(pList->count(), 200);
    QVERIFY(pList->FindIndexByFilePath(Media("f1.mp4")) >= 0);
    QVERIFY(pList->FindIndexByFilePath(Media("f2.mp4")) < 0);
    // `TakeBoxes()` also empties the record, so the later isEmpty check sees only boxes raised by
    // the second drop.
    const QList<ShownBox> boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].strText, TableText("IDS_MainWnd_PlaylistIsMax"));
    QCOMPARE(boxes[0].strTitle, TableText("IDS_Global_Information"));
    QCOMPARE(pArea->GetSelWndIndex(), 2);
    QCOMPARE(pArea->GetFilePathByWndIndex(2), Media("f1.mp4"));
    for (int i : {0, 1, 3})
        QCOMPARE(pArea->GetPlayStateByWndIndex(i), int(PLAY_STATE_CLOSED));

    // Full: files already listed still open, without a message.
    auto pListed = UrlData(LocalUrls({Media("f1.mp4")}));
    QVERIFY(Drop(dlg, pListed.get(), WndCentre(dlg, 0)));
    QCOMPARE(pArea->GetFilePathByWndIndex(0), Media("f1.mp4"));
    QCOMPARE(pArea->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    QVERIFY(TakeBoxes().isEmpty());
}

// ---- Exit ------------------------------------------------------------------------------------------

void TestMainWindowEvents::exitKey()
{
    // The letter alone does nothing; Ctrl+W hides the window and ends the event loop, which is why
    // this function is declared last.
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QTest::keyClick(&dlg, Qt::Key_W);
    QVERIFY(dlg.isVisible());
    QTest::keyClick(&dlg, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!dlg.isVisible());
}

// Creates the application and runs the private slots in declaration order. The moc include is
// needed because `Q_OBJECT` is declared in this .cpp file.
QTEST_MAIN(TestMainWindowEvents)
#include "tst_mainwindow_events.moc"
