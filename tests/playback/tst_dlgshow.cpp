// The grid: layout, selection, borders, start page, relays and command routing, with the real
// playback library behind its windows.
#include "tst_dlgshow.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <type_traits>

#include "CDlgShow.h"
#include "CPlayWnd.h"
#include "PlaylistTypes.h"
#include "SkinButtons.h"
#include "StartPageWnd.h"
#include "TestMedia.h"

namespace {

// Returns the grid's play windows as a 16-slot vector, with each window placed in the slot given
// by its own sub-window index. Tests can then address window i whatever order findChildren returns
// them in. A slot with no matching window stays null, which construction checks for.
QVector<CPlayWnd*> Windows(CDlgShow& grid)
{
    QVector<CPlayWnd*> vec(16, nullptr);
    for (CPlayWnd* p : grid.findChildren<CPlayWnd*>())
        vec[p->GetSubWndIndex()] = p;
    return vec;
}

// Records the grid's selection, repaint and control-status signals in order.
struct Recorder {
    // One token per signal, in arrival order: "C<n>" when window n becomes selected, "U" for a
    // repaint request and "S" for a control-status update. Tests compare the space-joined text or
    // look for a single token.
    QStringList events;
    explicit Recorder(CDlgShow& grid)
    {
        // Only signals emitted after the Recorder exists are caught. Tests therefore create it
        // just before the call under check, so that signals from setup steps stay out of the
        // record.
        QObject::connect(&grid, &CDlgShow::Sig_ChangeSelWnd, [this](int i) { events << QString("C%1").arg(i); });
        QObject::connect(&grid, &CDlgShow::Sig_Update, [this] { events << "U"; });
        QObject::connect(&grid, &CDlgShow::Sig_UpdateCtrlStatus, [this] { events << "S"; });
    }
    // Yields an empty string when nothing was emitted, which tests use to show that a refused call
    // stays silent.
    QString text() const { return events.join(' '); }
};

// An owner for the grid that answers with fixed values.
struct FakeHost : IPlayAreaHost {
    // Serves as the host widget. Once this host is set, the grid's GetMainDlg returns this
    // widget's address rather than the host object, which construction compares.
    QWidget window;
    // Returned as the volume-up key text. routingToSelectedAndIndex expects it to appear inside
    // the volume hint at 100%.
    QString strKey = QStringLiteral("Ctrl+Up");
    QWidget* HostWidget() override { return &window; }
    QString GetVolumeUpHotKeyText() override { return strKey; }
    int GetSelWndIndex() override { return 0; }
    int GetPlayState() override { return 0; }
    bool IsSyncPlay() override { return false; }
    void On_PlayOrPause() override {}
};

// Builds an open request for a local file. Only the media type and path are set; every other
// OpenInfo field keeps its default.
OpenInfo FileRequest(const QString& strPath)
{
    OpenInfo info;
    info.MediaType = MEDIA_SOURCE_FILE;
    info.FilePath = strPath;
    return info;
}

} // namespace

void TestDlgShow::initTestCase()
{
    // The temporary directory holds the generated recordings and is removed along with the test
    // object.
    QVERIFY(m_dir.isValid());
    // The English strings are needed because later checks compare translated texts such as "Open
    // File", "Open Directory" and "Volume: 50%".
    QVERIFY(TestMedia::LoadEnglish());
    // Makes a 160 x 120 recording at 25 fps. Later checks expect a file time of 2 and 50 total
    // frames (25 × 2), which fits a two-second recording.
    m_strFile = TestMedia::MakeRecording(m_dir.path(), "grid.mp4", 160, 120, 25, 2);
    QVERIFY(!m_strFile.isEmpty());
}

// Opens m_strFile in window nIndex through the grid, which also starts playback. When bPause is
// set, it then pauses that window directly. It returns false if the open fails, and Pause is only
// called when bPause is true.
bool TestDlgShow::PlayIn(CDlgShow& grid, int nIndex, bool bPause)
{
    OpenInfo info = FileRequest(m_strFile);
    if (!grid.OpenAndPlay(nIndex, &info))
        return false;
    return !bPause || Windows(grid)[nIndex]->Pause();
}

void TestDlgShow::construction()
{
    // A parentless grid creates all 16 windows up front but starts with a one-window layout, so
    // only window 0 is visible and selected.
    CDlgShow grid(nullptr);
    const QVector<CPlayWnd*> wnds = Windows(grid);
    QCOMPARE(grid.findChildren<CPlayWnd*>().size(), 16);
    QVERIFY(std::all_of(wnds.begin(), wnds.end(), [](CPlayWnd* p) { return p != nullptr; }));
    QCOMPARE(grid.GetPlayWndNum(), 1);
    QCOMPARE(grid.GetSelWndIndex(), 0);
    QVERIFY(!grid.IsSelWndMaximized());
    QVERIFY(!grid.IsSyncPlay());
    QVERIFY(grid.findChild<StartPageWnd*>());
    QVERIFY(wnds[0]->isVisibleTo(&grid));
    QVERIFY(!wnds[1]->isVisibleTo(&grid));
    QVERIFY(grid.GetMainDlg() == nullptr);
    // Only an owner that implements the interface can be handed in: a plain widget does not compile.
    static_assert(!std::is_convertible<QWidget*, IPlayAreaHost*>::value, "a widget is no owner");
    // Handing in no host is refused, and with no host the volume-up hint text is empty.
    QVERIFY(!grid.SetMainDlg(nullptr));
    QVERIFY(grid.GetVolumeUpHotKeyText().isEmpty());

    FakeHost host;
    // Once a host is set, the grid reports the host's widget as its main dialog and takes the hint
    // text from the host.
    QVERIFY(grid.SetMainDlg(&host));
    QCOMPARE(grid.GetMainDlg(), &host.window);
    QCOMPARE(grid.GetVolumeUpHotKeyText(), QStringLiteral("Ctrl+Up"));
    // Clearing the host returns false, yet the host is still detached, as the next two checks
    // show.
    QVERIFY(!grid.SetMainDlg(nullptr));
    QVERIFY(grid.GetMainDlg() == nullptr);
    QVERIFY(grid.GetVolumeUpHotKeyText().isEmpty());
}

void TestDlgShow::setPlayWndNum_data()
{
    // Columns: the layout count before the call, the window selected before it, the requested
    // count, the expected return value, the selection afterwards, and the Recorder tokens for the
    // call.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QString>("emitted");
    // A shrink that hides the selected window moves the selection to 0, and C0 comes before U and
    // S. A grow keeps the selection and emits only U and S. The same count, or a count outside 1,
    // 4, 9 and 16 (2 or 0 here), is refused with nothing emitted.
    QTest::newRow("16 to 4 with window 9 selected") << 16 << 9 << 4 << true << 0 << "C0 U S";
    QTest::newRow("4 to 9 keeps window 3") << 4 << 3 << 9 << true << 3 << "U S";
    QTest::newRow("4 to 1 with window 3 selected") << 4 << 3 << 1 << true << 0 << "C0 U S";
    QTest::newRow("4 to 4 refused") << 4 << 2 << 4 << false << 2 << "";
    QTest::newRow("2 refused") << 4 << 2 << 2 << false << 2 << "";
    QTest::newRow("0 refused") << 1 << 0 << 0 << false << 0 << "";
}

void TestDlgShow::setPlayWndNum()
{
    QFETCH(int, from);
    QFETCH(int, selected);
    QFETCH(int, to);
    QFETCH(bool, result);
    QFETCH(int, selectedAfter);
    QFETCH(QString, emitted);
    CDlgShow grid(nullptr);
    // The grid starts with one window and window 0 selected, so each setup step runs only when a
    // row asks for something different.
    if (from != 1)
        QVERIFY(grid.SetPlayWndNum(from));
    if (selected != 0)
        QVERIFY(grid.On_ChangeSelWnd(selected));
    // Created after setup so that only the signals of the SetPlayWndNum call under test are
    // recorded.
    Recorder rec(grid);
    QCOMPARE(grid.SetPlayWndNum(to), result);
    QCOMPARE(grid.GetSelWndIndex(), selectedAfter);
    QCOMPARE(rec.text(), emitted);
    // A refused call keeps the old count.
    QCOMPARE(grid.GetPlayWndNum(), result ? to : from);
}

void TestDlgShow::layoutGeometry_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("1") << 1;
    QTest::newRow("4") << 4;
    QTest::newRow("9") << 9;
    QTest::newRow("16") << 16;
}

void TestDlgShow::layoutGeometry()
{
    QFETCH(int, count);
    CDlgShow grid(nullptr);
    // 404 pixels leaves 400 for the cells plus a 2-pixel margin on each side.
    grid.resize(404, 404);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    if (count != 1)
        QVERIFY(grid.SetPlayWndNum(count));
    QApplication::processEvents();
    const QVector<CPlayWnd*> wnds = Windows(grid);
    // Columns per row: 1, 2, 3 or 4 for layouts of 1, 4, 9 or 16 windows.
    const int n = count == 1 ? 1 : (count == 4 ? 2 : (count == 9 ? 3 : 4));
    // The one-window layout has no margin; the larger layouts keep 2 pixels around the cells,
    // where the borders test finds the frame colours.
    const int nMargin = count == 1 ? 0 : 2;
    QCOMPARE(grid.findChild<QGridLayout*>()->contentsMargins().left(), nMargin);
    QCOMPARE(wnds[0]->geometry().topLeft(), QPoint(nMargin, nMargin));
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(wnds[i]->isVisible(), i < count);
        if (i >= count)
            continue;
        // Cell i sits at row i / n and column i % n. For example, with 9 windows, i = 5 gives row
        // 1, column 2, so cell 5 must share its y with window 3 and its x with window 2.
        const int r = i / n, c = i % n;
        QCOMPARE(wnds[i]->geometry().y(), wnds[r * n]->geometry().y());
        QCOMPARE(wnds[i]->geometry().x(), wnds[c]->geometry().x());
        if (c > 0)
            QCOMPARE(wnds[i]->geometry().x(), wnds[i - 1]->geometry().right() + 3); // 2-pixel spacing
    }
    // The last visible cell ends at pixel 403, the last of the 404-pixel grid, less the margin. So
    // the cells fill the area exactly, with no leftover strip.
    QCOMPARE(wnds[count - 1]->geometry().bottomRight(), QPoint(403 - nMargin, 403 - nMargin));
}

void TestDlgShow::borders()
{
    CDlgShow grid(nullptr);
    grid.resize(404, 404);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The border colours for the selected window and for every other window.
    const QColor clrSelected(230, 192, 19), clrOther(0, 25, 30);
    // Returns true if any pixel of the image has exactly the given colour.
    auto hasColour = [](const QImage& img, const QColor& clr) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == clr)
                    return true;
        return false;
    };
    QImage img = grid.grab().toImage();
    // With one window there is no margin and no spacing, so neither border colour may appear
    // anywhere.
    QVERIFY2(!hasColour(img, clrSelected) && !hasColour(img, clrOther), "one window: no borders");

    QVERIFY(grid.SetPlayWndNum(4));
    // With one closed window the start page covers the grid, as the startPage rows show. After
    // switching to four windows, this call hides the page so the borders can be seen in the grab.
    QVERIFY(grid.UpdateStartPageWnd()); // as the main window does on the control-status update
    QVERIFY(grid.On_ChangeSelWnd(1));
    QApplication::processEvents();
    img = grid.grab().toImage();
    const QVector<CPlayWnd*> wnds = Windows(grid);
    const QRect g1 = wnds[1]->geometry(), g2 = wnds[2]->geometry(), g0 = wnds[0]->geometry();
    // The selected border is drawn last, over the neighbour's in the spacing between them.
    QCOMPARE(img.pixelColor(g1.left() - 1, g1.center().y()), clrSelected);
    // The spacing between cells is 2 pixels, so both pixels between windows 0 and 1 must carry the
    // selected colour, as must the spacing below window 1.
    QCOMPARE(img.pixelColor(g1.left() - 2, g1.center().y()), clrSelected);
    QCOMPARE(img.pixelColor(g1.center().x(), g1.bottom() + 1), clrSelected);
    // Window 2 is not selected, so the spacing to its left, and the top margin of window 0, keep
    // the other colour.
    QCOMPARE(img.pixelColor(g2.left() - 1, g2.center().y()), clrOther);
    QCOMPARE(img.pixelColor(g0.center().x(), g0.top() - 1), clrOther);
}

// What the screen shows (the window's backing store), not a fresh rendering: a cell that paints
// nothing keeps whatever was drawn there before.
static QImage OnScreen(QWidget& wnd)
{
    // Grabs the grid's native window from the primary screen. This returns what was last drawn
    // there, which is why a stale picture would show up.
    return QGuiApplication::primaryScreen()->grabWindow(wnd.winId()).toImage();
}

// Only layouts that reveal new cells beside window 0.
void TestDlgShow::idleCellsAreDark_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("4") << 4;
    QTest::newRow("9") << 9;
    QTest::newRow("16") << 16;
}

// A window with nothing playing shows the stopped colour at once, never an earlier picture: the new
// cells after a switch from one window, and a window after Stop.
void TestDlgShow::idleCellsAreDark()
{
    QFETCH(int, count);
    // The colour a window shows when nothing is playing in it.
    const QColor clrIdle(15, 15, 15);
    CDlgShow grid(nullptr);
    grid.resize(404, 404);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // As the main window does on every control-status update: the start page goes once a window plays.
    connect(&grid, &CDlgShow::Sig_UpdateCtrlStatus, &grid, [&grid] { grid.UpdateStartPageWnd(); });
    QVERIFY(PlayIn(grid, 0));
    QVERIFY(grid.UpdateStartPageWnd());
    // Waits until at least 5 frames have passed, so window 0 holds a real picture before it is
    // paused.
    QTRY_VERIFY(grid.GetCurrentFrameNum() >= 5);
    QVERIFY(grid.Pause());
    CPlayWnd* pFirst = Windows(grid)[0];
    // The picture is up: the cell is no longer idle nor the start page.
    auto showsPicture = [&] {
        const QColor clr = OnScreen(grid).pixelColor(pFirst->geometry().center());
        // (0, 12, 17) is the start page background, as startPageWidgets checks through the
        // palette. A pixel in neither colour means the picture is on screen.
        return clr != clrIdle && clr != QColor(0, 12, 17);
    };
    QTRY_VERIFY(showsPicture());

    // Switching the layout reveals cells 1 to count-1, which never played. Each must show the idle
    // colour at its centre and 3 pixels in from two corners, clear of the borders.
    QVERIFY(grid.SetPlayWndNum(count));
    const QVector<CPlayWnd*> wnds = Windows(grid);
    for (int i = 1; i < count; ++i) {
        const QRect rc = wnds[i]->geometry();
        for (const QPoint& pt : {rc.center(), rc.topLeft() + QPoint(3, 3), rc.bottomRight() - QPoint(3, 3)})
            QTRY_COMPARE(OnScreen(grid).pixelColor(pt), clrIdle);
    }

    // The switch must not disturb window 0, which still shows its paused picture.
    QTRY_VERIFY(showsPicture());
    // After Stop, the window must return to the idle colour rather than keep its last picture on
    // screen.
    QVERIFY(grid.StopByWndIndex(0));
    QCOMPARE(grid.GetPlayStateByWndIndex(0), int(PLAY_STATE_STOPPED));
    QTRY_COMPARE(OnScreen(grid).pixelColor(pFirst->geometry().center()), clrIdle);
}

void TestDlgShow::doubleClick()
{
    CDlgShow grid(nullptr);
    grid.resize(404, 404);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy spyDbl(&grid, &CDlgShow::Sig_DbClickPlayWnd);
    QVector<CPlayWnd*> wnds = Windows(grid);

    // In the one-window layout, a double-click goes out as a signal carrying the window index, and
    // the window is not enlarged.
    QTest::mouseDClick(wnds[0], Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(spyDbl.count(), 1);
    QCOMPARE(spyDbl.at(0).at(0).toInt(), 0);
    QVERIFY(!grid.IsSelWndMaximized());

    QVERIFY(grid.SetPlayWndNum(4));
    QApplication::processEvents();
    // In a grid, a double-click selects the window and enlarges it, hiding the others. No signal
    // is sent: the count is still 1 further down.
    QTest::mouseDClick(wnds[2], Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(grid.GetSelWndIndex(), 2);
    QVERIFY(grid.IsSelWndMaximized());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(wnds[i]->isVisible(), i == 2);
    QApplication::processEvents();
    // The enlarged window fills the grid inside the 2-pixel margins: 404 - 2 × 2 = 400.
    QCOMPARE(wnds[2]->geometry(), QRect(2, 2, 400, 400));

    // A second double-click restores the grid view.
    QTest::mouseDClick(wnds[2], Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(!grid.IsSelWndMaximized());
    for (int i = 0; i < 4; ++i)
        QVERIFY(wnds[i]->isVisible());
    QCOMPARE(spyDbl.count(), 1);

    // The single-window view survives a layout change.
    QVERIFY(grid.SwitchSelWndMaximized());
    QVERIFY(grid.SetPlayWndNum(9));
    QVERIFY(grid.IsSelWndMaximized());
    QCOMPARE(Windows(grid)[2]->isVisible(), true);
    QCOMPARE(Windows(grid)[0]->isVisible(), false);
}

// While one window is enlarged, the window in sight is the selected one, whoever selects another (an
// open of several files does): that one is shown instead, and the grid draws a frame only around the
// window in sight, none where hidden windows had their cells.
void TestDlgShow::selectionWhileEnlarged()
{
    CDlgShow grid(nullptr);
    grid.resize(404, 404);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(grid.SetPlayWndNum(4));
    QApplication::processEvents(); // the cells take their places
    QVERIFY(grid.On_ChangeSelWnd(3));
    QVERIFY(grid.SwitchSelWndMaximized());
    Recorder rec(grid);
    // Selecting window 1 while window 3 is enlarged emits the selection change and shows window 1
    // enlarged in place of window 3.
    QVERIFY(grid.On_ChangeSelWnd(1));
    QVERIFY(rec.events.contains("C1"));
    QVERIFY(grid.IsSelWndMaximized());
    const QVector<CPlayWnd*> wnds = Windows(grid);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(wnds[i]->isVisible(), i == 1);
    QApplication::processEvents();
    QCOMPARE(wnds[1]->geometry(), QRect(2, 2, 400, 400));

    // The grid's own painting, without the windows over it: every frame pixel lies on the frame
    // around window 1, in the selected colour.
    QImage img(grid.size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    // Only the grid's own background is rendered, without child windows, so any frame-coloured
    // pixel comes from the grid's painting.
    grid.render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // rcFrame is window 1's geometry grown by the 2-pixel margin. A frame pixel may lie in that
    // ring or on window 1's outermost pixel row, but not further inside.
    const QRect rcFrame = wnds[1]->geometry().adjusted(-2, -2, 2, 2), rcInside = wnds[1]->geometry();
    const QColor clrSelected(230, 192, 19), clrOther(0, 25, 30);
    int nFramePixels = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor clr = img.pixelColor(x, y);
            if (clr != clrSelected && clr != clrOther)
                continue;
            QVERIFY2(clr == clrSelected && rcFrame.contains(x, y) && !rcInside.adjusted(1, 1, -1, -1).contains(x, y),
                     qPrintable(QString("frame colour at %1,%2").arg(x).arg(y)));
            ++nFramePixels;
        }
    }
    // Requires at least one frame pixel, so the loop above cannot pass when no frame is drawn at
    // all.
    QVERIFY(nFramePixels > 0);

    // Back to the grid: every window again, window 1 selected.
    QVERIFY(grid.SwitchSelWndMaximized());
    // Leaving the enlarged view shows all four windows again and keeps window 1 selected.
    for (int i = 0; i < 4; ++i)
        QVERIFY(wnds[i]->isVisible());
    QCOMPARE(grid.GetSelWndIndex(), 1);
}

void TestDlgShow::selection()
{
    CDlgShow grid(nullptr);
    grid.resize(404, 404);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(grid.SetPlayWndNum(4));
    QApplication::processEvents();
    Recorder rec(grid);
    // Window 5 lies beyond the four-window layout, -1 is no window, and 0 is already selected. All
    // three are refused and nothing is emitted.
    QVERIFY(!grid.On_ChangeSelWnd(5));
    QVERIFY(!grid.On_ChangeSelWnd(-1));
    QVERIFY(!grid.On_ChangeSelWnd(0));
    QCOMPARE(rec.text(), QString());
    QVERIFY(grid.On_ChangeSelWnd(3));
    // A selection change emits C and U but no control-status update.
    QCOMPARE(rec.text(), QString("C3 U"));

    const QVector<CPlayWnd*> wnds = Windows(grid);
    rec.events.clear();
    // A press and release on window 2 selects it, with the same signals as the method call.
    QTest::mousePress(wnds[2], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(wnds[2], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(grid.GetSelWndIndex(), 2);
    QCOMPARE(rec.text(), QString("C2 U"));

    rec.events.clear();
    // A point outside the grid changes nothing, yet it still re-announces the current selection,
    // C2 and U.
    grid.ChangeSelWndByGlobalPos(grid.mapToGlobal(QPoint(-50, -50)));
    QCOMPARE(rec.text(), QString("C2 U"));
    QCOMPARE(grid.GetSelWndIndex(), 2);
    rec.events.clear();
    // A point inside the window that is already selected emits nothing.
    grid.ChangeSelWndByGlobalPos(wnds[2]->mapToGlobal(QPoint(3, 3)));
    QCOMPARE(rec.text(), QString());
    grid.ChangeSelWndByGlobalPos(wnds[1]->mapToGlobal(wnds[1]->rect().center()));
    QCOMPARE(grid.GetSelWndIndex(), 1);
    QCOMPARE(rec.text(), QString("C1 U"));
}

void TestDlgShow::startPage_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("shown");
    // The start page shows only in the one-window layout, and only while its window is neither
    // playing nor paused; with four windows it stays hidden.
    QTest::newRow("1 window, closed") << 1 << int(PLAY_STATE_CLOSED) << true;
    QTest::newRow("1 window, opened") << 1 << int(PLAY_STATE_OPENED) << true;
    QTest::newRow("1 window, stopped") << 1 << int(PLAY_STATE_STOPPED) << true;
    QTest::newRow("1 window, playing") << 1 << int(PLAY_STATE_PLAYING) << false;
    QTest::newRow("1 window, paused") << 1 << int(PLAY_STATE_PAUSED) << false;
    QTest::newRow("4 windows, closed") << 4 << int(PLAY_STATE_CLOSED) << false;
    QTest::newRow("4 windows, stopped") << 4 << int(PLAY_STATE_STOPPED) << false;
}

void TestDlgShow::startPage()
{
    QFETCH(int, count);
    QFETCH(int, state);
    QFETCH(bool, shown);
    CDlgShow grid(nullptr);
    grid.resize(640, 480);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    StartPageWnd* pPage = grid.findChild<StartPageWnd*>();
    QVERIFY(pPage);
    // Showing the grid performs its first resize, which already puts the page over the closed
    // window 0.
    QVERIFY2(pPage->isVisible(), "the first resize shows the page over a closed window");
    if (count != 1)
        QVERIFY(grid.SetPlayWndNum(count));
    CPlayWnd* pWnd0 = Windows(grid)[0];
    // Brings window 0 into the row's state. The closed state needs no step.
    switch (state) {
    case PLAY_STATE_OPENED: QVERIFY(pWnd0->OpenFile(m_strFile, QString())); break;
    case PLAY_STATE_PLAYING: QVERIFY(PlayIn(grid, 0)); break;
    case PLAY_STATE_PAUSED: QVERIFY(PlayIn(grid, 0, true)); break;
    case PLAY_STATE_STOPPED:
        QVERIFY(PlayIn(grid, 0));
        QVERIFY(grid.StopByWndIndex(0));
        break;
    default: break;
    }
    QCOMPARE(pWnd0->GetPlayState(), state);
    // Visibility is checked only after this call, as the main window makes it.
    QVERIFY(grid.UpdateStartPageWnd());
    QCOMPARE(pPage->isVisible(), shown);
    // A shown page covers the whole grid.
    if (shown)
        QCOMPARE(pPage->geometry(), grid.rect());
    // After a resize the page keeps its visibility and follows the new size.
    grid.resize(700, 500);
    QApplication::processEvents();
    QCOMPARE(pPage->isVisible(), shown);
    if (shown)
        QCOMPARE(pPage->geometry(), QRect(0, 0, 700, 500));
}

void TestDlgShow::startPageWidgets()
{
    StartPageWnd page(nullptr);
    QVERIFY(page.Init());
    page.resize(1000, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // At 1000 x 600 the centre panel sits at (240, 136). After the width drops to 900 it moves to
    // x = 190, half of the 100-pixel change, so it is centred horizontally.
    QCOMPARE(page.GetCenterPanel()->pos(), QPoint(240, 136));
    QCOMPARE(page.GetLeftCornerLabel()->pos(), QPoint(0, 0));
    QCOMPARE(page.GetRightCornerLabel()->pos(), QPoint(797, 0));
    QCOMPARE(page.palette().color(QPalette::Window), QColor(0, 12, 17));
    QCOMPARE(page.GetOpenFileButton()->GetCenterWndText(), QString("Open File"));
    QCOMPARE(page.GetOpenFolderButton()->GetBottomWndText(), QString("Open Directory"));
    QCOMPARE(page.GetOpenURLButton()->GetBottomWndText(), QString("Open URL"));
    QVERIFY(!page.GetOpenMenu()->isVisible());

    QTest::mouseClick(page.GetOpenMenuButton(), Qt::LeftButton);
    QVERIFY(page.GetOpenMenu()->isVisible());
    // The menu is placed at fixed offsets from the centre panel's position (240, 136), so it moves
    // with the panel.
    QCOMPARE(page.GetOpenMenu()->geometry(), QRect(240 + 171, 136 + 268 + 38 + 1, 204, 64));

    bool bMenuShownAtSignal = true;
    QSignalSpy spyFolder(&page, &StartPageWnd::Sig_OpenFolder);
    // Records whether the menu was still visible at the moment the folder signal arrived.
    connect(&page, &StartPageWnd::Sig_OpenFolder, [&] { bMenuShownAtSignal = page.GetOpenMenu()->isVisible(); });
    QTest::mouseClick(page.GetOpenFolderButton(), Qt::LeftButton);
    QCOMPARE(spyFolder.count(), 1);
    QVERIFY2(!bMenuShownAtSignal, "the menu hides before the folder command goes out");

    QSignalSpy spyFiles(&page, &StartPageWnd::Sig_OpenFiles);
    QTest::mouseClick(page.GetOpenFileButton(), Qt::LeftButton);
    QCOMPARE(spyFiles.count(), 1);

    QSignalSpy spyPress(&page, &StartPageWnd::Sig_MousePressEvent);
    QVERIFY(page.ShowOpenMenu(true));
    // A right press elsewhere on the page is passed on as a signal and closes the open menu.
    QTest::mousePress(&page, Qt::RightButton, Qt::NoModifier, QPoint(20, 300));
    QCOMPARE(spyPress.count(), 1);
    QVERIFY(!page.GetOpenMenu()->isVisible());

    QVERIFY(page.ShowOpenMenu(true));
    QEvent leave(QEvent::Leave);
    // Leaving the page hides the menu, and so does resizing it below.
    QApplication::sendEvent(&page, &leave);
    QVERIFY(!page.GetOpenMenu()->isVisible());

    QVERIFY(page.ShowOpenMenu(true));
    page.resize(900, 600);
    QApplication::processEvents();
    QVERIFY(!page.GetOpenMenu()->isVisible());
    QCOMPARE(page.GetCenterPanel()->pos(), QPoint(190, 136));
}

void TestDlgShow::routingToSelectedAndIndex()
{
    CDlgShow grid(nullptr);
    // Window 10 lies outside the four-window layout and is hidden, yet every indexed call below
    // still reaches it.
    QVERIFY(grid.SetPlayWndNum(4));
    // A hidden window beyond the layout is still addressed by index.
    OpenInfo info = FileRequest(m_strFile);
    QVERIFY(grid.OpenAndPlay(10, &info));
    QCOMPARE(grid.GetPlayStateByWndIndex(10), int(PLAY_STATE_PLAYING));
    QCOMPARE(grid.GetMediaTypeByWndIndex(10), int(MEDIA_SOURCE_FILE));
    QCOMPARE(grid.GetFilePathByWndIndex(10), m_strFile);
    // 2, which matches the length of the generated recording.
    QCOMPARE(grid.GetFileTimeByWndIndex(10), 2u);
    // Calls without an index go to the selected window, which is still the closed window 0.
    QCOMPARE(grid.GetPlayState(), int(PLAY_STATE_CLOSED)); // the selected window 0
    // Play is refused on a window that is already playing.
    QVERIFY(!grid.PlayByWndIndex(10));                     // already playing
    QVERIFY(grid.StopByWndIndex(10));
    QCOMPARE(grid.GetPlayStateByWndIndex(10), int(PLAY_STATE_STOPPED));
    QVERIFY(grid.PlayByWndIndex(10));
    QVERIFY(grid.SetImageScaleMode(10, IMAGE_SCALE_4_3));
    int nMode = -1;
    QVERIFY(grid.GetImageScaleMode(10, &nMode));
    QCOMPARE(nMode, int(IMAGE_SCALE_4_3));
    QVERIFY(grid.RenderPrivateData(10, VIDR_RENDER_MD, false));
    // Window 10's private-data value changes from 7, the value a playing window has in
    // noWindowValues, to 5.
    QCOMPARE(grid.GetRenderPrivateData(10), 5);
    QVERIFY(grid.SetTimePosByWndIndex(10, 1));

    // From here on, unindexed commands reach window 1 only, while window 10 keeps playing.
    QVERIFY(grid.On_ChangeSelWnd(1));
    QVERIFY(grid.OpenAndPlay(1, &info));
    Recorder rec(grid);
    QVERIFY(grid.Pause());
    QCOMPARE(grid.GetPlayState(), int(PLAY_STATE_PAUSED));
    QCOMPARE(grid.GetPlayStateByWndIndex(10), int(PLAY_STATE_PLAYING));
    QVERIFY(grid.PlayOrPause());
    QCOMPARE(grid.GetPlayState(), int(PLAY_STATE_PLAYING));
    QVERIFY(grid.PlayOrPause());
    QCOMPARE(grid.GetPlayState(), int(PLAY_STATE_PAUSED));
    // Pause and both PlayOrPause calls each emit one control-status update and no selection
    // change.
    QCOMPARE(rec.text(), QString("S S S"));
    // 50 = 25 fps × 2 for the selected window's file.
    QCOMPARE(grid.GetFileTotalFrames(), 50u);
    QCOMPARE(grid.GetCurFilePath(), m_strFile);
    QVERIFY(grid.SetFramePos(30));
    // Seeking completes asynchronously, so the frame number is polled.
    QTRY_COMPARE(grid.GetCurrentFrameNum(), 30u);
    // Fast raises window 1 to speed 1 and makes it throw 2 B-frames. Window 10 stays at speed 0.
    QVERIFY(grid.Fast());
    QCOMPARE(grid.GetPlaySpeed(), 1);
    QCOMPARE(grid.GetThrowBFrameNum(), 2);
    QCOMPARE(Windows(grid)[10]->GetPlaySpeed(), 0);
    // Repeat point A is set at frame 10. This is accepted while window 1 is paused;
    // refusalsOnClosedWindow shows it is refused once the window is stopped.
    QVERIFY(grid.SetRepeatPointA(10));
    bool bSet = false;
    unsigned int nFrame = 0;
    QVERIFY(grid.GetRepeatPointA(&bSet, &nFrame));
    QVERIFY(bSet);
    QCOMPARE(nFrame, 10u);
    QVERIFY(grid.ClearRepeatPoints());
    QVERIFY(grid.SetVolume(1, true, 50, true));
    QCOMPARE(Windows(grid)[1]->GetDisplayInfo(), QString("Volume: 50%"));
    // At 100 the hint names the owner's volume-up key.
    FakeHost host;
    QVERIFY(grid.SetMainDlg(&host));
    QVERIFY(grid.SetVolume(1, true, 100, true));
    QCOMPARE(Windows(grid)[1]->GetDisplayInfo(), QString("Volume: 100% Press Ctrl+Up to Increase Volume"));
    // Clearing the host returns false, as in construction, but detaches it.
    QVERIFY(!grid.SetMainDlg(nullptr));
    MediaInfo mi;
    QVERIFY(grid.GetMediaInfo(&mi));
    QCOMPARE(mi.FilePath, m_strFile);
    QVERIFY(grid.SetRotateAngle(IMG_TURN_180));
    QCOMPARE(grid.GetRotateAngle(), int(IMG_TURN_180));
    QCOMPARE(Windows(grid)[10]->GetRotateAngle(), int(IMG_TURN_0));
    // Without synchronous play, SyncStop stops only the selected window, and window 10 plays on.
    QVERIFY(grid.SyncStop());
    QCOMPARE(grid.GetPlayState(), int(PLAY_STATE_STOPPED));
    QCOMPARE(grid.GetPlayStateByWndIndex(10), int(PLAY_STATE_PLAYING));
}

void TestDlgShow::noWindowValues_data()
{
    // Indices below 0, just past the last of the 16 windows, and far beyond.
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    QTest::newRow("16") << 16;
    QTest::newRow("1000") << 1000;
}

void TestDlgShow::noWindowValues()
{
    QFETCH(int, index);
    CDlgShow grid(nullptr);
    // Window 0 plays, so the end of the test can show that the refused calls left it untouched.
    QVERIFY(PlayIn(grid, 0));
    Recorder rec(grid);
    OpenInfo info = FileRequest(m_strFile);
    QVERIFY(!grid.OpenAndPlay(index, &info));
    QVERIFY(!grid.PlayByWndIndex(index));
    QVERIFY(!grid.StopByWndIndex(index));
    QVERIFY(!grid.SetTimePosByWndIndex(index, 1));
    QVERIFY(!grid.SetVolume(index, true, 50, true));
    // Getters for a missing window return zero or an empty string.
    QCOMPARE(grid.GetPlayStateByWndIndex(index), 0);
    QCOMPARE(grid.GetMediaTypeByWndIndex(index), 0);
    QCOMPARE(grid.GetFilePathByWndIndex(index), QString());
    QCOMPARE(grid.GetPlayedTimeByWndIndex(index), 0u);
    QCOMPARE(grid.GetFileTimeByWndIndex(index), 0u);
    QVERIFY(!grid.RenderPrivateData(index, VIDR_RENDER_MD, false));
    QCOMPARE(grid.GetRenderPrivateData(index), 0);
    QVERIFY(!grid.SetImageScaleMode(index, IMAGE_SCALE_4_3));
    // A refused call leaves the out parameter as it was, so 77 must survive.
    int nMode = 77;
    QVERIFY(!grid.GetImageScaleMode(index, &nMode));
    QCOMPARE(nMode, 77);
    int w = 1, h = 1;
    QVERIFY(!grid.GetPicSizeByWHRatio(index, &w, &h));
    QVERIFY(!grid.SetPlayWndPrecentMode(index, PLAYWND_PRECENT_NORMAL));
    // No refused call emits any signal.
    QCOMPARE(rec.text(), QString());
    CPlayWnd* pWnd0 = Windows(grid)[0];
    // Window 0 keeps its defaults: playing, private data 7, original scale and sound state -1.
    QCOMPARE(pWnd0->GetPlayState(), int(PLAY_STATE_PLAYING));
    QCOMPARE(pWnd0->GetRenderPrivateData(), 7);
    QCOMPARE(pWnd0->GetImageScaleMode(), int(IMAGE_SCALE_ORIGINAL));
    QCOMPARE(pWnd0->GetSoundState(), -1);
}

void TestDlgShow::refusalsOnClosedWindow()
{
    CDlgShow grid(nullptr);
    Recorder rec(grid);
    // PlayOrPause on a closed window is refused silently, whereas the commands below emit an
    // update even when they fail.
    QVERIFY(!grid.PlayOrPause());
    QCOMPARE(rec.text(), QString());
    QVERIFY(!grid.OpenAndPlay(0, nullptr));
    QVERIFY(!grid.GetMediaInfo(nullptr));
    QVERIFY(!grid.GetWatermarkInfo(nullptr));
    QVERIFY(!grid.SetRepeatPointA(0));
    QVERIFY(!grid.SetRepeatPointB(1));
    // 3 is not a supported layout count.
    QVERIFY(!grid.SetPlayWndNum(3));
    QCOMPARE(rec.text(), QString());

    // Each of these five commands emits exactly one control-status update, whatever it returns.
    QVERIFY(!grid.Pause()); // refused by the window, still reported
    QVERIFY(grid.Fast());   // nothing to do for a closed window, still true
    QVERIFY(!grid.FrameForward());
    QVERIFY(grid.Play());
    QVERIFY(grid.SyncStop());
    QCOMPARE(rec.text(), QString("S S S S S"));
    QCOMPARE(grid.GetPlaySpeed(), 0);
    QCOMPARE(grid.GetThrowBFrameNum(), 0);
    // A closed window reports -1 for its rotation angle.
    QCOMPARE(grid.GetRotateAngle(), -1);
    QVERIFY(!grid.IsFileRefCreated());

    // A stopped window: Fast does nothing, reports true and emits.
    QVERIFY(PlayIn(grid, 0));
    // Plays and then stops window 0, so the checks below run on a stopped window.
    QVERIFY(grid.SyncStop());
    rec.events.clear();
    QVERIFY(grid.Fast());
    QCOMPARE(rec.text(), QString("S"));
    QCOMPARE(grid.GetPlaySpeed(), 0);
    QVERIFY(!grid.SetPlayWndPrecentMode(0, 9));
    QVERIFY(!grid.RenderPrivateData(0, 3, true));
    // The refused call leaves the private data at its default of 7.
    QCOMPARE(grid.GetRenderPrivateData(0), 7);
    QVERIFY(!grid.SetRepeatPointA(0)); // only while playing or paused
}

void TestDlgShow::syncPlayRouting_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("emits");
    // In synchronous play, stepping, seeking, back play and the indexed open, play, stop and seek
    // calls are refused silently. GoToStart and GoToEnd report true and emit, yet, as checked
    // below, they do not move window 0.
    QTest::newRow("FrameForward") << "FrameForward" << false << false;
    QTest::newRow("FrameBackward") << "FrameBackward" << false << false;
    QTest::newRow("SetFramePos") << "SetFramePos" << false << false;
    QTest::newRow("SetTimePos") << "SetTimePos" << false << false;
    QTest::newRow("BackPlay") << "BackPlay" << false << false;
    QTest::newRow("OpenAndPlay") << "OpenAndPlay" << false << false;
    QTest::newRow("PlayByWndIndex") << "PlayByWndIndex" << false << false;
    QTest::newRow("StopByWndIndex") << "StopByWndIndex" << false << false;
    QTest::newRow("SetTimePosByWndIndex") << "SetTimePosByWndIndex" << false << false;
    QTest::newRow("GoToStart") << "GoToStart" << true << true;
    QTest::newRow("GoToEnd") << "GoToEnd" << true << true;
}

void TestDlgShow::syncPlayRouting()
{
    QFETCH(QString, op);
    QFETCH(bool, result);
    QFETCH(bool, emits);
    CDlgShow grid(nullptr);
    // Window 0 is paused at frame 20 before synchronous play begins.
    QVERIFY(PlayIn(grid, 0, true));
    CPlayWnd* pWnd0 = Windows(grid)[0];
    QVERIFY(pWnd0->SetFramePos(20));
    QTRY_COMPARE(pWnd0->GetCurrentFrameNum(), 20u);
    QVERIFY(grid.SetSyncPlay(true));
    QVERIFY(grid.IsSyncPlay());
    Recorder rec(grid);
    OpenInfo info = FileRequest(m_strFile);
    // The result starts as the opposite of what is expected, so a call that leaves it unset fails
    // the comparison.
    bool bResult = !result;
    if (op == "FrameForward")
        bResult = grid.FrameForward();
    else if (op == "FrameBackward")
        bResult = grid.FrameBackward();
    else if (op == "SetFramePos")
        bResult = grid.SetFramePos(5);
    else if (op == "SetTimePos")
        bResult = grid.SetTimePos(1);
    else if (op == "BackPlay")
        bResult = grid.BackPlay(true);
    else if (op == "OpenAndPlay")
        bResult = grid.OpenAndPlay(0, &info);
    else if (op == "PlayByWndIndex")
        bResult = grid.PlayByWndIndex(0);
    else if (op == "StopByWndIndex")
        bResult = grid.StopByWndIndex(0);
    else if (op == "SetTimePosByWndIndex")
        bResult = grid.SetTimePosByWndIndex(0, 1);
    else if (op == "GoToStart")
        bResult = grid.GoToStart();
    else if (op == "GoToEnd")
        bResult = grid.GoToEnd();
    else
        QFAIL("unknown operation");
    QCOMPARE(bResult, result);
    QCOMPARE(rec.text(), emits ? QString("S") : QString());
    // Waits 100 ms so that any asynchronous seek or resume would show before window 0 is checked
    // for still being paused at frame 20.
    QTest::qWait(100);
    QCOMPARE(pWnd0->GetPlayState(), int(PLAY_STATE_PAUSED));
    QCOMPARE(pWnd0->GetCurrentFrameNum(), 20u);
    QVERIFY2(!grid.SetRepeatPointA(5), "no A-B points in synchronous play");
}

void TestDlgShow::syncPlayAllWindows()
{
    CDlgShow grid(nullptr);
    QVERIFY(grid.SetPlayWndNum(4));
    QVERIFY(PlayIn(grid, 0));
    QVERIFY(PlayIn(grid, 1));
    QVERIFY(PlayIn(grid, 2, true));
    const QVector<CPlayWnd*> wnds = Windows(grid);
    QVERIFY(grid.SetSyncPlay(true));
    // In synchronous play, Fast reaches every open window, paused ones included, but not the
    // closed window 3.
    QVERIFY(grid.Fast());
    QCOMPARE(wnds[0]->GetPlaySpeed(), 1);
    QCOMPARE(wnds[1]->GetPlaySpeed(), 1);
    QCOMPARE(wnds[2]->GetPlaySpeed(), 1);
    QCOMPARE(wnds[3]->GetPlaySpeed(), 0);
    QCOMPARE(grid.GetPlaySpeed(), 1);
    QCOMPARE(grid.GetPlayState(), 0); // no window joined a synchronous group

    QVERIFY(grid.Pause());
    QCOMPARE(wnds[0]->GetPlayState(), int(PLAY_STATE_PAUSED));
    QCOMPARE(wnds[1]->GetPlayState(), int(PLAY_STATE_PAUSED));
    Recorder rec(grid);
    QVERIFY(grid.Play()); // no window is active in a group: nothing resumes
    QCOMPARE(rec.text(), QString("S"));
    QCOMPARE(wnds[0]->GetPlayState(), int(PLAY_STATE_PAUSED));

    QSignalSpy spyEnd(&grid, &CDlgShow::Sig_FileEnd);
    // In synchronous play, a file end is not passed on.
    QVERIFY(grid.On_FileEnd(1));
    QCOMPARE(spyEnd.count(), 0);

    // SyncStop stops all three open windows; window 3 stays closed.
    QVERIFY(grid.SyncStop());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(wnds[i]->GetPlayState(), int(PLAY_STATE_STOPPED));
    QCOMPARE(wnds[3]->GetPlayState(), int(PLAY_STATE_CLOSED));
    QVERIFY(grid.SetSyncPlay(false));
    // After leaving synchronous play, a file end is passed on with the window index.
    QVERIFY(grid.On_FileEnd(1));
    QCOMPARE(spyEnd.count(), 1);
    QCOMPARE(spyEnd.at(0).at(0).toInt(), 1);
}

void TestDlgShow::globalPause()
{
    CDlgShow grid(nullptr);
    QVERIFY(grid.SetPlayWndNum(4));
    QVERIFY(PlayIn(grid, 0));
    QVERIFY(PlayIn(grid, 1));
    QVERIFY(PlayIn(grid, 2, true));
    const QVector<CPlayWnd*> wnds = Windows(grid);
    // Joins each window's play state into a string. From the setup, "1120" is windows 0 and 1
    // playing, 2 paused and 3 closed, and "2220" follows once the first switch pauses the two
    // playing windows.
    auto states = [&] {
        return QString("%1%2%3%4")
            .arg(wnds[0]->GetPlayState())
            .arg(wnds[1]->GetPlayState())
            .arg(wnds[2]->GetPlayState())
            .arg(wnds[3]->GetPlayState());
    };
    QCOMPARE(states(), QString("1120"));
    QVERIFY(grid.SwitchGlobalPause());
    QCOMPARE(states(), QString("2220"));
    QVERIFY(grid.SwitchGlobalPause());
    QCOMPARE(states(), QString("1120"));

    // In between, the user plays window 2 and pauses it again: the second call leaves it paused,
    // and window 0, which the first call paused, plays on after the user played and paused it.
    QVERIFY(grid.SwitchGlobalPause());
    // The user plays window 2 and then pauses it again.
    QVERIFY(grid.PlayByWndIndex(2));
    QVERIFY(wnds[2]->Pause());
    QVERIFY(grid.PlayByWndIndex(0));
    QVERIFY(wnds[0]->Pause());
    QVERIFY(grid.SwitchGlobalPause());
    // The second switch resumes only window 0, which the first switch had paused, and leaves
    // window 2 paused.
    QCOMPARE(states(), QString("1120"));
}

void TestDlgShow::closeByFilePath()
{
    // A second recording from a different source, so two paths can be told apart.
    const QString strOther = TestMedia::MakeRecording(m_dir.path(), "other.mp4", 160, 120, 25, 2, "smptebars");
    QVERIFY(!strOther.isEmpty());
    CDlgShow grid(nullptr);
    QVERIFY(grid.SetPlayWndNum(4));
    QVERIFY(PlayIn(grid, 0));
    const QVector<CPlayWnd*> wnds = Windows(grid);
    QVERIFY(wnds[1]->OpenFile(m_strFile, QString()));
    OpenInfo other = FileRequest(strOther);
    QVERIFY(grid.OpenAndPlay(2, &other));
    QVERIFY(PlayIn(grid, 3, true));

    Recorder rec(grid);
    // An unknown path is accepted with nothing emitted.
    QVERIFY(grid.CloseByFilePath(m_dir.filePath("nothing.mp4")));
    QCOMPARE(rec.text(), QString());
    // Closing m_strFile closes the playing window 0 and the paused window 3 and emits one update
    // for the whole call. Window 1, which only opened the file, and window 2, which plays the
    // other file, are left alone.
    QVERIFY(grid.CloseByFilePath(m_strFile));
    QCOMPARE(rec.text(), QString("S"));
    QCOMPARE(wnds[0]->GetPlayState(), int(PLAY_STATE_CLOSED));
    QCOMPARE(wnds[1]->GetPlayState(), int(PLAY_STATE_OPENED)); // only opened: left alone
    QCOMPARE(wnds[2]->GetPlayState(), int(PLAY_STATE_PLAYING));
    QCOMPARE(wnds[3]->GetPlayState(), int(PLAY_STATE_CLOSED));
}

void TestDlgShow::relays()
{
    CDlgShow grid(nullptr);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    StartPageWnd* pPage = grid.findChild<StartPageWnd*>();
    QSignalSpy spyFiles(&grid, &CDlgShow::Sig_OpenFiles);
    QSignalSpy spyFolder(&grid, &CDlgShow::Sig_OpenFolder);
    QSignalSpy spyUrl(&grid, &CDlgShow::Sig_OpenURL);
    QSignalSpy spyPress(&grid, &CDlgShow::Sig_MousePressEvent);
    // The page's open signals, its folder and URL slots and a press on it are each passed on by
    // the grid exactly once.
    emit pPage->Sig_OpenFiles();
    pPage->On_OpenFolder();
    pPage->On_OpenURL();
    QTest::mousePress(pPage, Qt::LeftButton, Qt::NoModifier, QPoint(3, 200));
    QCOMPARE(spyFiles.count(), 1);
    QCOMPARE(spyFolder.count(), 1);
    QCOMPARE(spyUrl.count(), 1);
    QCOMPARE(spyPress.count(), 1);

    QSignalSpy spyKey(&grid, &CDlgShow::Sig_KeyPressEvent);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // A key press and an activation change sent to the grid come out as its own signals.
    QApplication::sendEvent(&grid, &key);
    QCOMPARE(spyKey.count(), 1);
    QSignalSpy spyTop(&grid, &CDlgShow::Sig_TopLevelChanged);
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(&grid, &activation);
    QCOMPARE(spyTop.count(), 1);

    QSignalSpy spyRef(&grid, &CDlgShow::Sig_FileRefCreated);
    QSignalSpy spyEnd(&grid, &CDlgShow::Sig_FileEnd);
    QSignalSpy spyMove(&grid, &CDlgShow::Sig_MouseMoveEvent);
    QVERIFY(PlayIn(grid, 0));
    // The file-reference signal may take up to 5 s. The file end follows the two-second recording,
    // so it is allowed 6 s.
    QTRY_COMPARE_WITH_TIMEOUT(spyRef.count(), 1, 5000);
    QCOMPARE(spyRef.at(0).at(0).toInt(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(spyEnd.count(), 1, 6000);
    QCOMPARE(spyEnd.at(0).at(0).toInt(), 0);
    CPlayWnd* pWnd0 = Windows(grid)[0];
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // A mouse move on a play window is passed on by the grid once.
    QApplication::sendEvent(pWnd0, &move);
    QCOMPARE(spyMove.count(), 1);
}
