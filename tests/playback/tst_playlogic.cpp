// The widget-free decisions of the play windows and the grid.
#include "tst_playlogic.h"

#include <QtTest>

#include "CPlayLogic.h"
#include "PlayTypes.h"
#include "TestMedia.h"

// Runs once before every other slot, and a failed QVERIFY here ends the whole run. The OSD strings
// compared in speedOsdText and volume are English, so they rest on this load.
void TestPlayLogic::initTestCase()
{
    QVERIFY(TestMedia::LoadEnglish());
}

void TestPlayLogic::scaleModeRect_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QRect>("expected");

    // Height limits here: 500 high, width 704*500/576 = 611 after truncation, left edge
    // (1000-611)/2 = 194.
    QTest::newRow("original 704x576 in 1000x500")
        << int(IMAGE_SCALE_ORIGINAL) << QSize(1000, 500) << QSize(704, 576) << true << QRect(194, 0, 611, 500);
    // Width limits here: 400 wide, height 400*1080/1920 = 225, top (600-225)/2 = 187 after
    // truncation.
    QTest::newRow("original wide picture in tall window")
        << int(IMAGE_SCALE_ORIGINAL) << QSize(400, 600) << QSize(1920, 1080) << true << QRect(0, 187, 400, 225);
    // With the original ratio a zero picture size gives a false return and no rectangle.
    QTest::newRow("original without picture size")
        << int(IMAGE_SCALE_ORIGINAL) << QSize(400, 300) << QSize(0, 0) << false << QRect();
    QTest::newRow("4:3 in exactly 4:3") << int(IMAGE_SCALE_4_3) << QSize(800, 600) << QSize(0, 0) << true
                                        << QRect(0, 0, 800, 600);
    // One spare column: the 800x600 box is kept, and (801-800)/2 truncates to a left edge of 0.
    QTest::newRow("4:3 in 801x600") << int(IMAGE_SCALE_4_3) << QSize(801, 600) << QSize(0, 0) << true
                                    << QRect(0, 0, 800, 600);
    QTest::newRow("4:3 in a tall window")
        << int(IMAGE_SCALE_4_3) << QSize(400, 600) << QSize(0, 0) << true << QRect(0, 150, 400, 300);
    // 1000*9/16 = 562.5 truncates to 562, centred at (1000-562)/2 = 219.
    QTest::newRow("16:9 in a square") << int(IMAGE_SCALE_16_9) << QSize(1000, 1000) << QSize(0, 0) << true
                                      << QRect(0, 219, 1000, 562);
    // Height limits: 720*16/9 = 1280 wide, left edge (2000-1280)/2 = 360.
    QTest::newRow("16:9 in a wide window")
        << int(IMAGE_SCALE_16_9) << QSize(2000, 720) << QSize(0, 0) << true << QRect(360, 0, 1280, 720);
    // Covered fills the whole window whatever the picture ratio.
    QTest::newRow("covered") << int(IMAGE_SCALE_COVERED) << QSize(640, 480) << QSize(100, 50) << true
                             << QRect(0, 0, 640, 480);
    // A mode value of 9 is handled like covered and fills the window.
    QTest::newRow("unknown mode is covered") << 9 << QSize(640, 480) << QSize(100, 50) << true << QRect(0, 0, 640, 480);
    // A zero window width fails even though a fixed ratio needs no picture size.
    QTest::newRow("empty window") << int(IMAGE_SCALE_4_3) << QSize(0, 480) << QSize(100, 50) << false << QRect();
}

void TestPlayLogic::scaleModeRect()
{
    QFETCH(int, mode);
    QFETCH(QSize, window);
    QFETCH(QSize, picture);
    QFETCH(bool, ok);
    QFETCH(QRect, expected);
    QRect rc;
    // The window always starts at (0, 0), so the expected offsets are the centring margins alone.
    // The rectangle is compared only on success, since failing rows carry QRect() as a
    // placeholder.
    QCOMPARE(CPlayLogic::GetScaleModeRect(mode, QRect(QPoint(0, 0), window), picture.width(), picture.height(), &rc),
             ok);
    if (ok)
        QCOMPARE(rc, expected);
}

void TestPlayLogic::precentModeRect_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QRect>("expected");

    // Twice 1920x1080 exceeds the window, so the picture shrinks to fit, and 1280x720 fills it
    // exactly.
    QTest::newRow("double, shrunk to the window")
        << int(PLAYWND_PRECENT_DOUBLE) << QSize(1280, 720) << QSize(1920, 1080) << true << QRect(0, 0, 1280, 720);
    // A quarter of 1920x1080 is 480x270, centred at (1280-480)/2 = 400 and (720-270)/2 = 225.
    QTest::newRow("quarter, centred") << int(PLAYWND_PRECENT_QUARTER) << QSize(1280, 720) << QSize(1920, 1080) << true
                                      << QRect(400, 225, 480, 270);
    // 352x288 fits as it is: (1000-352)/2 = 324, (500-288)/2 = 106.
    QTest::newRow("normal fits") << int(PLAYWND_PRECENT_NORMAL) << QSize(1000, 500) << QSize(352, 288) << true
                                 << QRect(324, 106, 352, 288);
    // Half size is 176x144, centred at (1000-176)/2 = 412 and (500-144)/2 = 178.
    QTest::newRow("half") << int(PLAYWND_PRECENT_HALF) << QSize(1000, 500) << QSize(352, 288) << true
                          << QRect(412, 178, 176, 144);
    // 704x576 is higher than 500, so it shrinks with its ratio to the same 611x500 box as the
    // original scale mode row.
    QTest::newRow("normal too high keeps the ratio")
        << int(PLAYWND_PRECENT_NORMAL) << QSize(1000, 500) << QSize(704, 576) << true << QRect(194, 0, 611, 500);
    QTest::newRow("no picture") << int(PLAYWND_PRECENT_NORMAL) << QSize(1000, 500) << QSize(0, 0) << false << QRect();
    QTest::newRow("empty window") << int(PLAYWND_PRECENT_NORMAL) << QSize(0, 0) << QSize(352, 288) << false << QRect();
    // Success without a new rectangle: rc keeps the (1, 2, 3, 4) it starts with in
    // precentModeRect.
    QTest::newRow("none gives no rectangle")
        << int(PLAYWND_PRECENT_NONE) << QSize(1000, 500) << QSize(352, 288) << true << QRect(1, 2, 3, 4);
}

void TestPlayLogic::precentModeRect()
{
    QFETCH(int, mode);
    QFETCH(QSize, window);
    QFETCH(QSize, picture);
    QFETCH(bool, ok);
    QFETCH(QRect, expected);
    // Pre-filled with a distinct value so the none row can show the call left it untouched.
    QRect rc(1, 2, 3, 4);
    QCOMPARE(CPlayLogic::GetPrecentModeRect(mode, QRect(QPoint(0, 0), window), picture.width(), picture.height(), &rc),
             ok);
    if (ok)
        QCOMPARE(rc, expected);
}

void TestPlayLogic::picSizeByWHRatio_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QSize>("expected");
    // Original and covered return the picture size unchanged.
    QTest::newRow("original") << int(IMAGE_SCALE_ORIGINAL) << QSize(704, 576) << true << QSize(704, 576);
    // The width stays and the height becomes 704*3/4 = 528.
    QTest::newRow("4:3") << int(IMAGE_SCALE_4_3) << QSize(704, 576) << true << QSize(704, 528);
    QTest::newRow("16:9") << int(IMAGE_SCALE_16_9) << QSize(704, 576) << true << QSize(704, 396);
    // 350*9/16 = 196.875 truncates to 196.
    QTest::newRow("16:9 truncates") << int(IMAGE_SCALE_16_9) << QSize(350, 288) << true << QSize(350, 196);
    QTest::newRow("covered") << int(IMAGE_SCALE_COVERED) << QSize(704, 576) << true << QSize(704, 576);
    // A zero width fails before any ratio is applied.
    QTest::newRow("unknown size") << int(IMAGE_SCALE_4_3) << QSize(0, 576) << false << QSize();
}

void TestPlayLogic::picSizeByWHRatio()
{
    QFETCH(int, mode);
    QFETCH(QSize, picture);
    QFETCH(bool, ok);
    QFETCH(QSize, expected);
    // The outputs are compared only when the call succeeds.
    int w = 0, h = 0;
    QCOMPARE(CPlayLogic::GetPicSizeByWHRatio(mode, picture.width(), picture.height(), &w, &h), ok);
    if (ok)
        QCOMPARE(QSize(w, h), expected);
}

void TestPlayLogic::wheelZoomSteps_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("steps");
    // One wheel notch is a delta of 120. The steps follow delta / 120 with integer division
    // truncating towards zero, as the 100 and -119 rows show.
    QTest::newRow("one notch") << 120 << 1;
    QTest::newRow("two notches") << 240 << 2;
    QTest::newRow("part of a notch") << 100 << 0;
    QTest::newRow("back one notch") << -120 << -1;
    QTest::newRow("back part of a notch truncates towards zero") << -119 << 0;
}

void TestPlayLogic::wheelZoomSteps()
{
    QFETCH(int, delta);
    QFETCH(int, steps);
    QCOMPARE(CPlayLogic::WheelZoomSteps(delta), steps);
}

void TestPlayLogic::speedOsdText_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    // Level n reads Speed * 2^n above zero and Speed / 2^-n below it: -4 gives / 16 and 3 gives *
    // 8, while level 0 is plain Play.
    QTest::newRow("-4") << -4 << "Speed / 16";
    QTest::newRow("-1") << -1 << "Speed / 2";
    QTest::newRow("0") << 0 << "Play";
    QTest::newRow("1") << 1 << "Speed * 2";
    QTest::newRow("3") << 3 << "Speed * 8";
    QTest::newRow("4") << 4 << "Speed * 16";
}

void TestPlayLogic::speedOsdText()
{
    QFETCH(int, level);
    QFETCH(QString, text);
    QCOMPARE(CPlayLogic::SpeedOsdText(level), text);
}

void TestPlayLogic::volume_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("library");
    QTest::addColumn<int>("wave");
    QTest::addColumn<QString>("osd");
    // 150 saturates the library volume at 65535, and the 50 above 100 becomes wave amplification.
    QTest::newRow("150") << 150 << 65535 << 50 << "Volume: 150%";
    // Exactly 100 adds the hint, which uses the key name passed as the second argument of
    // VolumeOsdText.
    QTest::newRow("100 shows the hint") << 100 << 65535 << 0 << "Volume: 100% Press Up to Increase Volume";
    // 65535*99/100 = 64879.65 truncates to 64879; below 100 there is no amplification.
    QTest::newRow("99") << 99 << 64879 << 0 << "Volume: 99%";
    QTest::newRow("0") << 0 << 0 << 0 << "Volume: 0%";
    // The library and wave conversions get the raw 250 and still give the 200% values, so they
    // clamp by themselves.
    QTest::newRow("250 clamps to 200") << 250 << 65535 << 100 << "Volume: 200%";
    QTest::newRow("-5 clamps to 0") << -5 << 0 << 0 << "Volume: 0%";
}

void TestPlayLogic::volume()
{
    QFETCH(int, input);
    QFETCH(int, library);
    QFETCH(int, wave);
    QFETCH(QString, osd);
    // The two conversions take the raw input, while the OSD text gets it through ClampVolume, so
    // the out-of-range rows check the clamping on both paths.
    QCOMPARE(int(CPlayLogic::VolumeToLibrary(input)), library);
    QCOMPARE(CPlayLogic::WaveAmplification(input), wave);
    QCOMPARE(CPlayLogic::VolumeOsdText(CPlayLogic::ClampVolume(input), "Up"), osd);
}

void TestPlayLogic::repeatABJump_data()
{
    QTest::addColumn<bool>("back");
    QTest::addColumn<uint>("a");
    QTest::addColumn<uint>("b");
    QTest::addColumn<uint>("cur");
    QTest::addColumn<bool>("jump");
    QTest::addColumn<uint>("target");
    // A frame count of 100 throughout: last frame 99.
    QTest::newRow("forward inside") << false << 10u << 50u << 30u << false << 0u;
    QTest::newRow("forward at A") << false << 10u << 50u << 10u << false << 0u;
    // Forward play jumps back to A once the frame reaches B, and also when it is before A.
    QTest::newRow("forward at B") << false << 10u << 50u << 50u << true << 10u;
    QTest::newRow("forward before A") << false << 10u << 50u << 5u << true << 10u;
    // A B equal to the frame count can never be reached, so the last frame, 99, already jumps back
    // to A = 0.
    QTest::newRow("forward at the last frame") << false << 0u << 100u << 99u << true << 0u;
    QTest::newRow("reverse inside") << true << 10u << 50u << 30u << false << 0u;
    // In reverse, reaching B does not jump; only reaching A does.
    QTest::newRow("reverse at B") << true << 10u << 50u << 50u << false << 0u;
    // Reverse play jumps forward to B on reaching A.
    QTest::newRow("reverse at A") << true << 10u << 50u << 10u << true << 50u;
    QTest::newRow("reverse at frame 0") << true << 0u << 50u << 0u << true << 50u;
    // In reverse, a B equal to the frame count becomes the last frame, 99.
    QTest::newRow("reverse, B is the frame count") << true << 0u << 100u << 0u << true << 99u;
}

void TestPlayLogic::repeatABJump()
{
    QFETCH(bool, back);
    QFETCH(uint, a);
    QFETCH(uint, b);
    QFETCH(uint, cur);
    QFETCH(bool, jump);
    QFETCH(uint, target);
    // A marker value that no row expects; the target is checked only on a jump.
    unsigned int nTarget = 12345;
    QCOMPARE(CPlayLogic::RepeatABJump(back, a, b, cur, 100, &nTarget), jump);
    if (jump)
        QCOMPARE(nTarget, target);
}

void TestPlayLogic::openKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    // Type 0 decides by the path: rtsp: anywhere in it, in any letter case, makes it a stream.
    QTest::newRow("0, capital RTSP") << 0 << "RTSP://h/x" << int(MEDIA_SOURCE_NET_STREAM);
    QTest::newRow("0, rtsp: in the middle") << 0 << "file_rtsp:x.mp4" << int(MEDIA_SOURCE_NET_STREAM);
    QTest::newRow("0, a path") << 0 << "/a/b.mp4" << int(MEDIA_SOURCE_FILE);
    // Types 1 and 2 override the path: 1 opens as a file and 2 as a stream.
    QTest::newRow("1, an rtsp URL still opens as a file") << 1 << "rtsp://h/x" << int(MEDIA_SOURCE_FILE);
    QTest::newRow("2, a path still opens as a stream") << 2 << "/a/b.mp4" << int(MEDIA_SOURCE_NET_STREAM);
    // Type 7 with a plain path opens as a file.
    QTest::newRow("7, a path") << 7 << "/a/b.mp4" << int(MEDIA_SOURCE_FILE);
}

void TestPlayLogic::openKind()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    QFETCH(int, kind);
    QCOMPARE(CPlayLogic::OpenKindOf(type, path), kind);
}

void TestPlayLogic::gridCells_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("cell");
    // The cell is (row, column) in a square grid of count = n*n windows. For 9 windows, index 5
    // gives 5/3 = 1 and 5%3 = 2.
    QTest::newRow("1: 0") << 1 << 0 << QPoint(0, 0);
    QTest::newRow("4: 1") << 4 << 1 << QPoint(0, 1);
    QTest::newRow("4: 2") << 4 << 2 << QPoint(1, 0);
    QTest::newRow("9: 5") << 9 << 5 << QPoint(1, 2);
    QTest::newRow("9: 6") << 9 << 6 << QPoint(2, 0);
    QTest::newRow("16: 15") << 16 << 15 << QPoint(3, 3);
    // Two windows make no square layout, so the cell is (-1, -1).
    QTest::newRow("2 is no layout") << 2 << 1 << QPoint(-1, -1);
}

void TestPlayLogic::gridCells()
{
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QPoint, cell);
    QCOMPARE(CPlayLogic::GridCell(index, count), cell);
    // The same rows check IsValidWndNum: on each row a count is valid when its cell is
    // non-negative.
    QCOMPARE(CPlayLogic::IsValidWndNum(count), cell.x() >= 0);
}

void TestPlayLogic::findWindowAt()
{
    // An empty QRect stands for a hidden window and contains no point.
    const QVector<QRect> rects{QRect(0, 0, 100, 100), QRect(), QRect(0, 102, 100, 100), QRect(102, 102, 100, 100)};
    QCOMPARE(CPlayLogic::FindWindowAt(rects, QPoint(50, 50)), 0);
    QCOMPARE(CPlayLogic::FindWindowAt(rects, QPoint(150, 50)), -1); // the hidden window's place
    QCOMPARE(CPlayLogic::FindWindowAt(rects, QPoint(150, 150)), 3);
    // QRect(0, 0, 100, 100) spans x 0 to 99, so x = 100 falls in the gap before 102.
    QCOMPARE(CPlayLogic::FindWindowAt(rects, QPoint(100, 50)), -1); // the spacing between windows
    // The border grows by one pixel on each side: 30x40 at (10, 20) becomes 32x42 at (9, 19).
    QCOMPARE(CPlayLogic::BorderRect(QRect(10, 20, 30, 40)), QRect(9, 19, 32, 42));
    // Valid indices run from 0 to 15, one for each window of the 16-window grid.
    QVERIFY(!CPlayLogic::IsValidWndIndex(-1));
    QVERIFY(!CPlayLogic::IsValidWndIndex(16));
    QVERIFY(CPlayLogic::IsValidWndIndex(15));
}

void TestPlayLogic::startPageShown_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("shown");
    // States 0 to 4 are looped. With one window the page shows in every state except playing and
    // paused, and with four windows it never shows.
    for (int nState = 0; nState <= 4; ++nState) {
        const bool bShown = nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED;
        QTest::addRow("1 window, state %d", nState) << 1 << nState << bShown;
        QTest::addRow("4 windows, state %d", nState) << 4 << nState << false;
    }
    // Sixteen windows hide it even when closed.
    QTest::newRow("16 windows, closed") << 16 << 0 << false;
}

void TestPlayLogic::startPageShown()
{
    QFETCH(int, count);
    QFETCH(int, state);
    QFETCH(bool, shown);
    QCOMPARE(CPlayLogic::IsStartPageShown(count, state), shown);
}
