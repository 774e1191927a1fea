// Partial zoom: the rectangle arithmetic as tables, then a paused window with the real library
// behind it (regions, overview, mouse, rotation, wheel through the grid).
#include "tst_partzoom.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "CDlgShow.h"
#include "CPlayLogic.h"
#include "CPlayWnd.h"
#include "PartZoomWnd.h"
#include "PlayerProbes.h"
#include "PlaylistTypes.h"
#include "SkinButtons.h"
#include "TestMedia.h"

namespace {

// QRect(QPoint, QPoint) treats the second corner as inclusive, so Rc(0, 0, 320, 240) becomes a 321
// x 241 QRect. Both sides of every comparison go through R, and right() and bottom() return the
// same RECT values, so the round trip is exact.
QRect R(const RECT& rc)
{
    return QRect(QPoint(rc.left, rc.top), QPoint(rc.right, rc.bottom));
}

RECT Rc(int l, int t, int r, int b)
{
    return RECT{l, t, r, b};
}

// True when the label shows more than its background colour.
bool ShowsPicture(QWidget* pLabel)
{
    // Samples every fourth pixel in both directions and counts those whose colour differs from the
    // (15, 15, 15) background; more than 10 such pixels counts as a picture.
    const QImage img = pLabel->grab().toImage();
    const QRgb bg = qRgb(15, 15, 15);
    int nOther = 0;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4)
            if ((img.pixel(x, y) & 0xFFFFFF) != (bg & 0xFFFFFF))
                ++nOther;
    return nOther > 10;
}

} // namespace

void TestPartZoom::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestMedia::LoadEnglish());
    // The 320 x 240 size is the picture size that the zoom rectangles below are expressed in.
    m_strFile = TestMedia::MakeRecording(m_dir.path(), "zoom.mp4", 320, 240, 25, 2);
    QVERIFY(!m_strFile.isEmpty());
}

CPlayWnd* TestPartZoom::StartPaused(int nWidth, int nHeight)
{
    // Every caller holds the returned window in a unique_ptr and checks it for null before use.
    return StartPlayWnd(m_strFile, 3, QSize(nWidth, nHeight), true, true);
}

// ---------------------------------------------------------------------------------------------------
// Arithmetic

void TestPartZoom::overviewPlacement_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("overview");
    // The overview sits 3 pixels in from the right and bottom edges: 771 + 226 = 997 = 1000 - 3,
    // and 427 + 170 = 597 = 600 - 3.
    QTest::newRow("1000x600: both sides clamped at the top") << QSize(1000, 600) << QRect(771, 427, 226, 170);
    // At 29 % the size would be 58 x 43.5, so it is raised to the 80 x 60 minimum; 117 + 80 = 197
    // = 200 - 3.
    QTest::newRow("200x150: both sides clamped at the bottom") << QSize(200, 150) << QRect(117, 87, 80, 60);
    QTest::newRow("910x512: width clamped, height 29 %") << QSize(910, 512) << QRect(681, 361, 226, 148);
    // 29 % of 400 x 300 is 116 x 87, which lies between the two limits.
    QTest::newRow("400x300: neither clamped") << QSize(400, 300) << QRect(281, 210, 116, 87);
    QTest::newRow("1920x1080 full screen") << QSize(1920, 1080) << QRect(1691, 907, 226, 170);
}

void TestPartZoom::overviewPlacement()
{
    QFETCH(QSize, window);
    QFETCH(QRect, overview);
    QCOMPARE(CPlayLogic::PartZoomWndRect(window), overview);
}

void TestPartZoom::scaleRect_data()
{
    QTest::addColumn<QRect>("from");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QRect>("expected");
    const QRect whole = R(Rc(0, 0, 1920, 1080));
    // 960 x 540 is 200 % of 1920 x 1080; at 170 % the width is 1920 / 1.7 = 1129.4, rounded up to
    // 1130, and the height is 635.3, rounded up to 636. Both are centred on (960, 540): 960 - 565
    // = 395 and 540 - 318 = 222.
    QTest::newRow("200 % minus: 170 %, ceilings, around the old centre")
        << R(Rc(480, 270, 1440, 810)) << false << true << R(Rc(395, 222, 1525, 858));
    // At 130 % the size is 1920 / 1.3 = 1476.9, rounded down to 1476, and 1080 / 1.3 = 830.8,
    // rounded down to 830; centring gives 960 - 738 = 222 and 540 - 415 = 125.
    QTest::newRow("whole plus: 130 %, floors") << whole << true << true << R(Rc(222, 125, 1698, 955));
    QTest::newRow("whole minus stays whole") << whole << false << true << whole;
    // 400 % minus 30 is 370 %: 1920 / 3.7 rounds up to 519 and 1080 / 3.7 rounds up to 292. The
    // rectangle is then shifted so that its right and bottom edges stay at 1920 and 1080: 1920 -
    // 519 = 1401 and 1080 - 292 = 788.
    QTest::newRow("bottom-right corner minus: pulled inside")
        << R(Rc(1440, 810, 1920, 1080)) << false << true << R(Rc(1401, 788, 1920, 1080));
    QTest::newRow("near the cap plus: 15 pixels high is refused")
        << R(Rc(100, 100, 124, 116)) << true << false << QRect();
}

void TestPartZoom::scaleRect()
{
    QFETCH(QRect, from);
    QFETCH(bool, plus);
    QFETCH(bool, accepted);
    QFETCH(QRect, expected);
    const RECT rcFrom = Rc(from.left(), from.top(), from.right(), from.bottom());
    // The target percentage is derived from the current rectangle, so each row steps 30 points
    // from wherever its rectangle starts.
    const float fPercent = CPlayLogic::PartZoomPercent(1920, 1080, rcFrom);
    // The sentinel value shows whether a refused call left the output untouched.
    RECT rcOut = Rc(-7, -7, -7, -7);
    QCOMPARE(CPlayLogic::ScalePartZoomRect(1920, 1080, rcFrom, plus, plus ? fPercent + 30 : fPercent - 30, &rcOut),
             accepted);
    if (accepted)
        QCOMPARE(R(rcOut), expected);
    else
        QCOMPARE(R(rcOut), R(Rc(-7, -7, -7, -7)));
}

void TestPartZoom::selectionMapping_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QRect>("zoom");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QRect>("expected");
    const QRect whole = R(Rc(0, 0, 1920, 1080));
    // The 960 x 540 label shows 1920 x 1080 picture pixels, so each label pixel is 2 picture
    // pixels: (100, 100)-(400, 300) maps to (200, 200)-(800, 600).
    QTest::newRow("whole picture") << QPoint(100, 100) << QPoint(400, 300) << whole << true
                                   << R(Rc(200, 200, 800, 600));
    QTest::newRow("dragged up-left") << QPoint(400, 300) << QPoint(100, 100) << whole << true
                                     << R(Rc(200, 200, 800, 600));
    QTest::newRow("nested: cuts from the shown rectangle")
        << QPoint(0, 0) << QPoint(480, 270) << R(Rc(200, 200, 800, 600)) << true << R(Rc(200, 200, 500, 400));
    // 7 label pixels are 14 picture pixels; together with the next row, this puts the minimum
    // width between 14 and 16.
    QTest::newRow("14 pixels wide is dropped") << QPoint(100, 100) << QPoint(107, 300) << whole << false << QRect();
    QTest::newRow("16 pixels wide is kept")
        << QPoint(100, 100) << QPoint(108, 300) << whole << true << R(Rc(200, 200, 216, 600));
    QTest::newRow("a click is dropped") << QPoint(100, 100) << QPoint(100, 100) << whole << false << QRect();
}

void TestPartZoom::selectionMapping()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(QRect, zoom);
    QFETCH(bool, accepted);
    QFETCH(QRect, expected);
    RECT rcOut = Rc(0, 0, 0, 0);
    const RECT rcZoom = Rc(zoom.left(), zoom.top(), zoom.right(), zoom.bottom());
    QCOMPARE(CPlayLogic::SelectionToZoomRect(start, end, QSize(960, 540), rcZoom, &rcOut), accepted);
    if (accepted)
        QCOMPARE(R(rcOut), expected);
    // A label of zero width is always refused, whatever the other arguments are.
    QVERIFY(!CPlayLogic::SelectionToZoomRect(start, end, QSize(0, 540), rcZoom, &rcOut));
}

void TestPartZoom::selectionFrameAndClamp()
{
    const QSize label(300, 200);
    QCOMPARE(CPlayLogic::ClampToLabel(QPoint(-5, 250), label), QPoint(1, 199));
    QCOMPARE(CPlayLogic::ClampToLabel(QPoint(301, -1), label), QPoint(299, 1));
    QCOMPARE(CPlayLogic::ClampToLabel(QPoint(300, 200), label), QPoint(300, 200));
    // The corners are ordered whichever way the drag ran, so a right-to-left, top-to-bottom drag
    // still gives a left-top and right-bottom pair.
    QCOMPARE(CPlayLogic::SelectFrameRect(QPoint(250, 0), QPoint(10, 400), label),
             QRect(QPoint(10, 1), QPoint(250, 200)));
}

void TestPartZoom::rectMove_data()
{
    QTest::addColumn<QRect>("from");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("the whole picture cannot move right")
        << R(Rc(0, 0, 1920, 1080)) << QPoint(10, 0) << false << QRect();
    QTest::newRow("the whole picture cannot move left")
        << R(Rc(0, 0, 1920, 1080)) << QPoint(-10, 0) << false << QRect();
    // The rectangle's right edge is already at 1920, so moving it 5 further right is refused.
    QTest::newRow("at the right edge: not right") << R(Rc(1000, 200, 1920, 600)) << QPoint(5, 0) << false << QRect();
    QTest::newRow("at the right edge: left")
        << R(Rc(1000, 200, 1920, 600)) << QPoint(-5, 0) << true << R(Rc(995, 200, 1915, 600));
    QTest::newRow("inside, both ways") << R(Rc(100, 100, 500, 400)) << QPoint(50, -20) << true
                                       << R(Rc(150, 80, 550, 380));
    // 400 + 679 = 1079 is accepted, while the next row's 400 + 680 = 1080 is refused; these two
    // rows fix where the bottom limit lies.
    QTest::newRow("up to one pixel short of the bottom")
        << R(Rc(100, 100, 500, 400)) << QPoint(0, 679) << true << R(Rc(100, 779, 500, 1079));
    QTest::newRow("onto the bottom edge") << R(Rc(100, 100, 500, 400)) << QPoint(0, 680) << false << QRect();
}

void TestPartZoom::rectMove()
{
    QFETCH(QRect, from);
    QFETCH(QPoint, delta);
    QFETCH(bool, accepted);
    QFETCH(QRect, expected);
    // The sentinel value shows whether a refused move left the output untouched.
    RECT rcOut = Rc(-1, -1, -1, -1);
    QCOMPARE(CPlayLogic::MovePartZoomRect(Rc(from.left(), from.top(), from.right(), from.bottom()), delta.x(),
                                          delta.y(), 1920, 1080, &rcOut),
             accepted);
    if (accepted)
        QCOMPARE(R(rcOut), expected);
    else
        QCOMPARE(R(rcOut), R(Rc(-1, -1, -1, -1)));
}

void TestPartZoom::zoomMark()
{
    // The whole picture is drawn one pixel inside the overview picture.
    QCOMPARE(R(CPlayLogic::ZoomMarkRect(Rc(0, 0, 1920, 1080), 1920, 1080, 222, 166, 0, true)), R(Rc(1, 1, 222, 166)));
    // The overview picture is 222 x 166, and picture coordinates are scaled down and truncated:
    // 480 * 222 / 1920 = 55.5 becomes 55, 1440 gives 166.5 and becomes 166, 270 gives 41.5 and
    // becomes 41, and 810 gives 124.5 and becomes 124.
    QCOMPARE(R(CPlayLogic::ZoomMarkRect(Rc(480, 270, 1440, 810), 1920, 1080, 222, 166, 0, true)),
             R(Rc(55, 41, 166, 124)));
    // The press test works in overview coordinates: shifted by the 2-pixel margin, not clamped.
    QCOMPARE(R(CPlayLogic::ZoomMarkRect(Rc(0, 0, 1920, 1080), 1920, 1080, 222, 166, 2, false)), R(Rc(2, 2, 224, 168)));
}

// ---------------------------------------------------------------------------------------------------
// In a window

void TestPartZoom::switchingAndRefusals()
{
    // A window built without a file, which has nothing to zoom.
    CPlayWnd closed(0, nullptr);
    QVERIFY2(!closed.SetPartZoom(true), "a closed window does not zoom");
    QVERIFY(closed.OpenFile(m_strFile, QString()));
    QVERIFY2(!closed.SetPartZoom(true), "an opened window does not zoom");

    std::unique_ptr<CPlayWnd> pWnd(StartPaused(1000, 600));
    QVERIFY(pWnd);
    // Switching off while already off is not a change, so it is refused.
    QVERIFY(!pWnd->SetPartZoom(false));
    QVERIFY(pWnd->SetPartZoom(true));
    QVERIFY(pWnd->IsPartZoom());
    QVERIFY2(!pWnd->SetPartZoom(true), "only a change is accepted");
    // The zoom works in source picture pixels (the 320 x 240 recording), not in window pixels.
    QCOMPARE(pWnd->GetZoomPicWidth(), 320);
    QCOMPARE(pWnd->GetZoomPicHeight(), 240);
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(0, 0, 320, 240)));
    PartZoomWnd* pOverview = pWnd->GetPartZoomWnd();
    QVERIFY(pOverview);
    QVERIFY(pOverview->isVisible());
    // Matches the 1000 x 600 row of overviewPlacement_data.
    QCOMPARE(pOverview->geometry(), QRect(771, 427, 226, 170));
    // Polled rather than compared once, since it may only settle after the event loop runs; 226 -
    // 4 by 170 - 4 leaves a 2-pixel margin on every side.
    QTRY_COMPARE(pOverview->GetDisplayWnd()->geometry(), QRect(2, 2, 222, 166));
    QTRY_VERIFY2(ShowsPicture(pOverview->GetDisplayWnd()), "region 1 paints the whole picture into the overview");
    // While zoom is on, the window cursor is something other than the arrow.
    QCOMPARE(pWnd->cursor().shape() == Qt::ArrowCursor, false);

    QVERIFY(pWnd->SetPartZoom(false));
    QVERIFY(!pWnd->IsPartZoom());
    QVERIFY(!pOverview->isVisible());
    QCOMPARE(pWnd->cursor().shape(), Qt::ArrowCursor);

    // Stop switches zoom off through the same path.
    QVERIFY(pWnd->SetPartZoom(true));
    // Stop is accepted here and, as a side effect, turns zoom off and hides the overview.
    QVERIFY(pWnd->Stop());
    QVERIFY(!pWnd->IsPartZoom());
    QVERIFY(!pOverview->isVisible());
}

void TestPartZoom::selectWithMouse()
{
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(480, 360));
    QVERIFY(pWnd);
    QLabel* pLabel = pWnd->GetDisplayWnd();
    // The label fills the window, so window coordinates equal label coordinates in the mouse steps
    // below.
    QCOMPARE(pLabel->geometry(), QRect(0, 0, 480, 360));

    // Without zoom a drag selects nothing.
    QTest::mousePress(pWnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    QTest::mouseRelease(pWnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 240));
    QVERIFY(!pWnd->IsPartZoom());

    QVERIFY(pWnd->SetPartZoom(true));
    QTRY_VERIFY(ShowsPicture(pLabel));
    const QImage before = pLabel->grab().toImage();

    // A right-button drag selects nothing either.
    QTest::mousePress(pWnd.get(), Qt::RightButton, Qt::NoModifier, QPoint(60, 60));
    QTest::mouseRelease(pWnd.get(), Qt::RightButton, Qt::NoModifier, QPoint(300, 240));
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(0, 0, 320, 240)));

    QTest::mousePress(pWnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    // Sent as a raw event so that the move carries the held left button.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWnd.get(), &move);
    QTest::mouseRelease(pWnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 240));
    // A 480 x 360 label over a 320 x 240 picture is 1.5 label pixels per picture pixel: (60, 60)
    // maps to (40, 40) and (300, 240) maps to (200, 160).
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(40, 40, 200, 160)));
    // Region 0 now shows that part, stretched over the label.
    QTRY_VERIFY(pLabel->grab().toImage() != before);

    // A second selection cuts from the part shown: the left half of the label is 80 picture pixels.
    // (QTest takes the point 0,0 for the widget's centre.)
    QTest::mousePress(pWnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QTest::mouseRelease(pWnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(240, 180));
    // The shown part is now 160 x 120 on a 480 x 360 label, which is 3 label pixels per picture
    // pixel: (240, 180) adds (80, 60) to the origin (40, 40).
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(40, 40, 120, 100)));

    // Too narrow in picture pixels (20 label pixels are 3 picture pixels here): dropped.
    QTest::mousePress(pWnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseRelease(pWnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 300));
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(40, 40, 120, 100)));

    // A press on the visible overview starts no selection.
    PartZoomWnd* pOverview = pWnd->GetPartZoomWnd();
    QVERIFY(pOverview->isVisible());
    const QPoint ptOverview = pOverview->geometry().center();
    // The press lands on the overview's centre in window coordinates, so the window has to
    // recognise it as lying over the overview.
    QTest::mousePress(pWnd.get(), Qt::LeftButton, Qt::NoModifier, ptOverview);
    QTest::mouseRelease(pWnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(40, 40, 120, 100)));

    // A double click hides the overview.
    QTest::mouseDClick(pWnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(!pOverview->isVisible());
}

void TestPartZoom::overviewButtonAndDrag()
{
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(1000, 600));
    QVERIFY(pWnd);
    QVERIFY(pWnd->SetPartZoom(true));
    PartZoomWnd* pOverview = pWnd->GetPartZoomWnd();
    QVERIFY(pOverview);
    QTRY_COMPARE(pOverview->GetDisplayWnd()->size(), QSize(222, 166));

    // The whole picture cannot be dragged.
    QSignalSpy spyMove(pOverview, &PartZoomWnd::Sig_PartZoomRectMove);
    QTest::mousePress(pOverview, Qt::LeftButton, Qt::NoModifier, QPoint(100, 80));
    QMouseEvent move0(QEvent::MouseMove, QPointF(110, 80), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pOverview, &move0);
    QTest::mouseRelease(pOverview, Qt::LeftButton, Qt::NoModifier, QPoint(110, 80));
    // The drag is reported once, but the whole picture has nowhere to move, so the rectangle stays
    // unchanged.
    QCOMPARE(spyMove.count(), 1);
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(0, 0, 320, 240)));

    // Zoom in twice (130 %, then about 160 %), then drag the mark 22 overview pixels right: 31 picture
    // pixels.
    QVERIFY(pWnd->On_PartZoomScalePlus());
    // At 130 %, 320 / 1.3 = 246.2 is truncated to 246 and 240 / 1.3 to 184; centring gives 160 -
    // 123 = 37 and 120 - 92 = 28.
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(37, 28, 283, 212)));
    QVERIFY(pWnd->On_PartZoomScalePlus());
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(61, 46, 260, 195)));
    QVERIFY(pOverview->isVisible());
    QTest::mousePress(pOverview, Qt::LeftButton, Qt::NoModifier, QPoint(100, 80));
    QMouseEvent move1(QEvent::MouseMove, QPointF(122, 80), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pOverview, &move1);
    QTest::mouseRelease(pOverview, Qt::LeftButton, Qt::NoModifier, QPoint(122, 80));
    // 22 overview pixels times 320 / 222 is 31.7, which truncates to 31: 61 + 31 = 92 and 260 + 31
    // = 291, and the height is unchanged.
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(92, 46, 291, 195)));

    // A press outside the mark drags nothing.
    spyMove.clear();
    // (5, 5) lies left of and above the mark, which starts near (61 * 222 / 320, 46 * 166 / 240),
    // about (42, 31).
    QTest::mousePress(pOverview, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QMouseEvent move2(QEvent::MouseMove, QPointF(50, 50), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pOverview, &move2);
    QTest::mouseRelease(pOverview, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QCOMPARE(spyMove.count(), 0);

    // The reset button (top right, tooltip from the language table) brings back the whole picture.
    CSkinButton* pReset = pOverview->GetResetButton();
    QVERIFY(pReset);
    // The reset button sits 2 pixels in from the top and right edges; geometry().right() is
    // inclusive, hence width - 3.
    QCOMPARE(pReset->geometry().right(), pOverview->width() - 3);
    QCOMPARE(pReset->y(), 2);
    // The English language table loaded in initTestCase supplies this text.
    QCOMPARE(pReset->toolTip(), QString("Reset"));
    QTest::mouseClick(pReset, Qt::LeftButton);
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(0, 0, 320, 240)));
}

void TestPartZoom::rotationWhileZoomed()
{
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(480, 360));
    QVERIFY(pWnd);
    QVERIFY(pWnd->SetPartZoom(true));
    QVERIFY(pWnd->On_PartZoomScalePlus());
    QVERIFY(R(pWnd->GetPartZoomRect()) != R(Rc(0, 0, 320, 240)));

    // Rotating resets the zoom to the whole picture with its sides swapped, because the picture is
    // now 240 x 320.
    QVERIFY(pWnd->SetRotateAngle(IMG_TURN_RIGHT90));
    QCOMPARE(pWnd->GetZoomPicWidth(), 240);
    QCOMPARE(pWnd->GetZoomPicHeight(), 320);
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(0, 0, 240, 320)));
    // Zooming works on the turned picture.
    QVERIFY(pWnd->On_PartZoomScalePlus());
    // The same 130 % step as before, with the sides swapped: 240 / 1.3 truncates to 184, giving
    // 120 - 92 = 28, and 320 / 1.3 truncates to 246, giving 160 - 123 = 37.
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(28, 37, 212, 283)));

    QVERIFY(pWnd->SetRotateAngle(IMG_TURN_180));
    // After a 180-degree turn the sides return to 320 x 240, and the rectangle is again the whole
    // picture.
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(0, 0, 320, 240)));
    QTRY_VERIFY(ShowsPicture(pWnd->GetPartZoomWnd()->GetDisplayWnd()));
}

void TestPartZoom::overviewHidesWhenIdle()
{
    // A shorter life than the player's 3 s, so the test need not wait that out.
    constexpr int OVERVIEW_LIFE_MS = 1000;
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(480, 360));
    QVERIFY(pWnd);
    QCOMPARE(pWnd->GetTimings().nPartZoomOverviewMs, 3000); // the player's own
    PlayWndTimings timings;
    timings.nPartZoomOverviewMs = OVERVIEW_LIFE_MS;
    pWnd->SetTimings(timings);
    QVERIFY(pWnd->SetPartZoom(true));
    PartZoomWnd* pOverview = pWnd->GetPartZoomWnd();
    QVERIFY(pOverview->isVisible());
    // Waits 800 ms, then acts before the 1000 ms life has run out.
    QTest::qWait(OVERVIEW_LIFE_MS * 8 / 10);
    // Any zoom action shows it for another full life.
    QVERIFY(pWnd->On_PartZoomScalePlus());
    // By now 1100 ms have passed since zoom was switched on, so the overview is still visible only
    // because the zoom action restarted its life.
    QTest::qWait(OVERVIEW_LIFE_MS * 3 / 10);
    QVERIFY(pOverview->isVisible());
    // A timeout longer than one life, to leave room for timer delays.
    QTRY_VERIFY_WITH_TIMEOUT(!pOverview->isVisible(), 3000);
    QVERIFY2(pWnd->IsPartZoom(), "hiding the overview does not end the zoom");
}

void TestPartZoom::wheelInGrid()
{
    CDlgShow grid(nullptr);
    grid.resize(640, 480);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    OpenInfo info;
    info.MediaType = MEDIA_SOURCE_FILE;
    info.FilePath = m_strFile;
    QVERIFY(grid.OpenAndPlay(0, &info));
    CPlayWnd* pWnd = nullptr;
    // Finds the play window at index 0, the one that OpenAndPlay opened the file in.
    for (CPlayWnd* p : grid.findChildren<CPlayWnd*>())
        if (p->GetSubWndIndex() == 0)
            pWnd = p;
    QVERIFY(pWnd);
    QVERIFY(WaitForPicture(pWnd));
    QVERIFY(grid.Pause());

    auto wheel = [pWnd](int nDelta) {
        // Only the angle delta is set; 120 units is one notch of a standard mouse wheel.
        QWheelEvent ev(QPointF(50, 50), pWnd->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, nDelta), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pWnd, &ev);
    };
    wheel(120);
    QVERIFY2(!grid.IsPartZoom(), "the wheel zooms only while zoom is on");
    QVERIFY(grid.SetPartZoom(true));
    QVERIFY(grid.IsPartZoom());
    // The grid applies the same rule as the window: only a change is accepted.
    QVERIFY(!grid.SetPartZoom(true));

    wheel(100); // less than one notch
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(0, 0, 320, 240)));
    wheel(240); // two notches zoom once
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(37, 28, 283, 212)));
    wheel(-120);
    // Zooming out by one notch from 130 % gives 100 %, which is the whole picture again.
    QCOMPARE(R(pWnd->GetPartZoomRect()), R(Rc(0, 0, 320, 240)));

    QVERIFY(grid.SetPartZoom(false));
    QVERIFY(!grid.IsPartZoom());
}
