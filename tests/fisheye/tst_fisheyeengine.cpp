// The fisheye engine layer of Orbiscope over the real playback library and the room recording: the
// play-control (proxy, open, loop, capture, key padding, correction gating), the engine's views and
// sub-ports, PTZ steering, and the cruise thread against GUI-thread steering.
#include <QtTest>

#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <vector>

#include "CFileVidarun.h"
#include "CPanoramaControl.h"
#include "FecTestKit.h"
#include "TestPattern.h"

using namespace fectest;

namespace {

// A play-control whose destruction is seen.
class ProbeControl : public CFileVidarun {
public:
    // Stores the caller's flag; the caller keeps ownership and the bool must outlive this control,
    // because the destructor writes to it.
    explicit ProbeControl(bool* pDeleted) : m_pDeleted(pDeleted) {}
    // Sets the flag so the test can see that a proxy which owns this control destroyed it when the
    // proxy went out of scope.
    ~ProbeControl() override { *m_pDeleted = true; }

private:
    // Borrowed pointer to the caller's flag; it is never freed here.
    bool* m_pDeleted;
};

// The twelve sub-windows of the grid, each of its own size (a sub-port's pictures take the size of the
// window it renders into), and an engine playing the room with correction on.
struct EngineFixture {
    // Declared before the engine, so members are destroyed in reverse order: the engine goes first
    // and the windows it renders into still exist while it shuts down.
    QWidget wnd[SUBWND_COUNT];
    CPanoramaControl engine;

    // Sizes the windows, initialises the engine, binds the eight PTZ windows and the fisheye,
    // panorama and 180 windows, then opens, plays into the source window and enables correction.
    // Initialisation comes before the window bindings, and open, play and enable run in that
    // order.
    bool Start(const QString& strPath)
    {
        // Each window gets its own size, 320+16i by 180+8i. Window 3, for example, is 368 by 204,
        // so a capture's size tells which window it came from.
        for (int i = 0; i < SUBWND_COUNT; ++i)
            wnd[i].resize(320 + 16 * i, 180 + 8 * i);
        if (!engine.InitPanoramaControl())
            return false;
        // Only indices 0 to 7 are bound as PTZ windows; the remaining ones are bound by name
        // below.
        for (int i = 0; i < 8; ++i)
            engine.SetPTZWnd(i, reinterpret_cast<HWND>(&wnd[i]));
        engine.SetFisheyeWnd(reinterpret_cast<HWND>(&wnd[SUBWND_FISHEYE]));
        engine.SetPanoramaWnd(reinterpret_cast<HWND>(&wnd[SUBWND_PANORAMA]));
        engine.SetDual180Wnd(reinterpret_cast<HWND>(&wnd[SUBWND_180]));
        // && short-circuits, so Play is skipped if the file does not open and correction is never
        // enabled on a control that is not playing.
        return engine.OpenFile(&strPath, false, nullptr) && engine.Play(reinterpret_cast<HWND>(&wnd[SUBWND_SOURCE]))
            && engine.EnableFEC();
    }
};

// Walks window indices 0 through SUBWND_180 and collects each one whose GetSubPort is
// non-negative. The list comes out in ascending order, so it can be compared directly with the
// expected lists in the data rows.
QList<int> SubWindowsWithSubPorts(CPanoramaControl& e, int nMount)
{
    QList<int> l;
    for (int w = 0; w <= SUBWND_180; ++w)
        if (e.GetSubPort(nMount, w) >= 0)
            l << w;
    return l;
}

} // namespace

class TestFisheyeEngine : public QObject {
    Q_OBJECT

private:
    RoomFolder m_room;
    // Refers to the string inside m_room; it is declared after m_room so that the referenced
    // member is constructed first.
    const QString& m_strRoom = m_room.strRoom;

private slots:
    // Builds the room folder once, before any test function; every later test reads m_strRoom or
    // m_room's paths.
    void initTestCase() { QVERIFY(m_room.Make()); }

    // A proxy holding no object must answer every forwarded call with false, or with 0 for the
    // time and frame queries. The second half checks that a proxy given a control through
    // unique_ptr destroys it.
    void proxyWithoutHeldObjectAnswersFalseAndZero()
    {
        CPlayCntrlProxy proxy(nullptr);
        int n = 0;
        float a = 0, b = 0;
        FEC_PARAM p{};
        QVERIFY(!proxy.OpenFile("x", false, nullptr));
        QVERIFY(!proxy.Play(nullptr));
        QVERIFY(!proxy.Stop());
        QVERIFY(!proxy.FEC_Enable());
        QVERIFY(!proxy.FEC_GetPort(&n, INSTALL_CEILING, FEC_CORRECT_PTZ));
        QVERIFY(!proxy.FEC_SetParam(0, &p));
        QVERIFY(!proxy.FEC_Scan(0, 0.1f, &a, &b, INSTALL_CEILING));
        QVERIFY(!proxy.CapOnePic(1, "x"));
        QVERIFY(!proxy.RenderPrivateData(7));
        QCOMPARE(proxy.GetFileTime(), 0);
        QCOMPARE(proxy.GetPlayedTimeEx(), 0);
        QCOMPARE(proxy.GetCurrentFrameNum(), 0);
        QCOMPARE(proxy.GetFileTotalFrames(), 0);
        bool bDeleted = false;
        {
            // The proxy takes ownership here; leaving the inner block destroys it and, with it,
            // the ProbeControl.
            CPlayCntrlProxy owner(std::make_unique<ProbeControl>(&bDeleted));
        }
        QVERIFY(bDeleted);
    }

    void fileControlOpensGatesCorrectionAndConverts()
    {
        // Opening a path that does not exist fails. Time and frame count stay at 0, while the port
        // number remains valid.
        CFileVidarun missing;
        QVERIFY(!missing.OpenFile(m_room.Path("missing.mp4"), false, nullptr));
        QVERIFY(missing.Port() >= 0); // kept until destruction
        QCOMPARE(missing.GetFileTime(), 0);
        QCOMPARE(missing.GetFileTotalFrames(), 0);

        CFileVidarun file;
        QVERIFY(file.OpenFile(m_strRoom, false, nullptr));
        QCOMPARE(file.GetFileTime(), 2000); // 10 frames at 5 per second, whole seconds times 1000
        QCOMPARE(file.GetFileTotalFrames(), 10);
        int w = 0, h = 0;
        QVERIFY(file.GetPictureSize(&w, &h)); // known at once, before any picture
        QCOMPARE(QSize(w, h), QSize(kW, kH));
        // Playing with a null window is accepted; no picture needs to be shown for the calls
        // below.
        QVERIFY(file.Play(nullptr));
        // Correction never enabled: Stop does nothing, every correction call fails without a call.
        QVERIFY(!file.Stop());
        // Starts at -1 so a successful FEC_GetPort visibly writes a sub-port number.
        int nSub = -1;
        FEC_PARAM p{};
        QVERIFY(!file.FEC_GetPort(&nSub, INSTALL_CEILING, FEC_CORRECT_PTZ));
        QVERIFY(!file.FEC_GetParam(0, &p));
        QVERIFY(!file.FEC_Disable());
        QVERIFY(file.FEC_Enable());
        QVERIFY(file.FEC_Enable()); // once on, a second enable changes nothing
        // Even once enabled, a null output pointer for the sub-port number is refused.
        QVERIFY(!file.FEC_GetPort(nullptr, INSTALL_CEILING, FEC_CORRECT_PTZ));
        float x = 0;
        // A null second output, and below a null capture path, are refused in the same way.
        QVERIFY(!file.FEC_Scan(0, 0.1f, &x, nullptr, INSTALL_CEILING));
        QVERIFY(!file.FEC_Capture(0, 1, nullptr));
        // With correction on and valid arguments, a sub-port is created and its block can be read
        // back.
        QVERIFY(file.FEC_GetPort(&nSub, INSTALL_CEILING, FEC_CORRECT_PTZ));
        QVERIFY(file.FEC_GetParam(nSub, &p));
        QVERIFY(file.RenderPrivateData(5));
        // After correction was enabled, Stop succeeds, unlike the earlier Stop made before any
        // enable.
        QVERIFY(file.Stop());
    }

    // Each row has the sizes of the two files opened in turn on one control, and the capture
    // format: 1 for BMP, 0 for JPEG, as the row names say.
    void capturesKeepOneBufferPerLargestPicture_data()
    {
        QTest::addColumn<QSize>("first");
        QTest::addColumn<QSize>("second");
        QTest::addColumn<int>("nBmp");
        QTest::newRow("same size, BMP") << QSize(320, 240) << QSize(320, 240) << 1;
        QTest::newRow("larger picture, JPEG") << QSize(320, 240) << QSize(640, 480) << 0;
        QTest::newRow("smaller picture, BMP") << QSize(640, 480) << QSize(320, 240) << 1;
    }
    // Opens two files in turn on the same control and captures one picture from each. The buffer
    // size is checked at 10 bytes per pixel of the largest picture so far. For example, 640x480
    // then 320x240 gives 3,072,000 both times, because the buffer does not shrink.
    void capturesKeepOneBufferPerLargestPicture()
    {
        QFETCH(QSize, first);
        QFETCH(QSize, second);
        QFETCH(int, nBmp);
        // Generates a plain 5-frame file of the given size with the tool, unless a row before
        // already made it; rows that share a size reuse the same file.
        auto make = [&](QSize s) {
            const QString path = m_room.Path(QString("plain_%1x%2.mp4").arg(s.width()).arg(s.height()));
            if (!QFile::exists(path))
                MakeWithTool(path, {"--size", QString("%1x%2").arg(s.width()).arg(s.height()), "--frames", "5", "-q"});
            return path;
        };
        CFileVidarun file;
        // The extension follows the format flag, so that QImage reads the capture back with the
        // matching decoder.
        const QString out = m_room.Path(nBmp ? "cap.bmp" : "cap.jpg");
        unsigned nSizes[2] = {0, 0};
        const QSize sizes[2] = {first, second};
        for (int i = 0; i < 2; ++i) {
            QVERIFY(file.OpenFile(make(sizes[i]), false, nullptr));
            QVERIFY(file.Play(nullptr));
            // Capture fails until the first picture has been decoded, so it is retried until it
            // succeeds.
            QVERIFY(waitFor([&] { return file.CapOnePic(nBmp, QFile::encodeName(out).constData()); }));
            QCOMPARE(QImage(out).size(), sizes[i]);
            nSizes[i] = file.CaptureBufferSize();
        }
        const unsigned nLargest = unsigned(std::max(first.width() * first.height(), second.width() * second.height()));
        QCOMPARE(nSizes[0], unsigned(first.width() * first.height() * 10));
        QCOMPARE(nSizes[1], nLargest * 10);
        // Capturing into a folder that does not exist fails, even though a picture is available.
        QVERIFY(!file.CapOnePic(nBmp, QFile::encodeName(m_room.Path("no/such/folder/x.bmp")).constData()));
    }

    void shortKeyIsPaddedAndTheFileLoops()
    {
        const QString path = m_room.Path("keyed.mp4");
        // The file is encrypted with the three-byte key "abc" and has 10 frames at 25 per second.
        QVERIFY(MakeWithTool(path, {"--key", "abc", "--frames", "10", "--fps", "25", "-q"}));
        CFileVidarun file;
        const QByteArray key("abc"); // three bytes and a terminator: the library must not read 16 here
        QVERIFY(file.OpenFile(path, true, key.constData()));
        QVERIFY(file.Play(nullptr));
        const QString out = m_room.Path("keyed.bmp");
        // Decrypted: the picture carries its frame code.
        QVERIFY(waitFor([&] {
            // Converts the capture to grey, one byte per pixel, row-major with a stride equal to
            // the width, and reads the frame code from it. The check succeeds only when a code can
            // be read.
            if (!file.CapOnePic(1, QFile::encodeName(out).constData()))
                return false;
            const QImage img(out);
            std::vector<uint8_t> luma(size_t(img.width()) * img.height());
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    luma[size_t(y) * img.width() + x] = uint8_t(qGray(img.pixel(x, y)));
            uint32_t nFrame = 0;
            return mediakit::ReadFrameCode(luma.data(), img.width(), img.width(), img.height(), &nFrame);
        }));
        // The file-end callback rewinds from the library's own thread: the frame number comes round.
        int nMax = 0;
        // Keeps the highest frame number seen so far. It finishes once that number reached 8 and a
        // number below 3 then shows up, which means playback passed the tenth frame and started
        // over.
        QVERIFY(waitFor([&] {
            const int n = file.GetCurrentFrameNum();
            nMax = std::max(nMax, n);
            return nMax >= 8 && n < 3;
        }));
    }

    void viewsCreateTheirSubPorts_data()
    {
        QTest::addColumn<int>("nMount");
        QTest::addColumn<int>("nView");
        QTest::addColumn<QList<int>>("windows");
        QTest::addColumn<int>("nOutline");
        QTest::newRow("ceiling source") << INSTALL_CEILING << 0 << QList<int>{8} << 0;
        QTest::newRow("ceiling 2x180") << INSTALL_CEILING << 1 << QList<int>{10} << 0;
        QTest::newRow("floor 2x180") << INSTALL_FLOOR << 1 << QList<int>{10} << 0;
        QTest::newRow("floor 1P+PTZ") << INSTALL_FLOOR << 3 << QList<int>{0, 9} << 2;
        QTest::newRow("ceiling 1P+3PTZ") << INSTALL_CEILING << 4 << QList<int>{5, 6, 7, 9} << 2;
        QTest::newRow("ceiling 1P+6PTZ") << INSTALL_CEILING << 5 << QList<int>{0, 1, 2, 4, 5, 6, 9} << 2;
        QTest::newRow("ceiling 1P+8PTZ") << INSTALL_CEILING << 6 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 9} << 1;
        QTest::newRow("floor 2PTZ") << INSTALL_FLOOR << 7 << QList<int>{0, 2, 8} << 0;
        QTest::newRow("wall 2x180: nothing") << INSTALL_WALL << 1 << QList<int>{} << 0;
        QTest::newRow("wall panorama") << INSTALL_WALL << 2 << QList<int>{9} << 0;
        QTest::newRow("wall 1P+PTZ: nothing") << INSTALL_WALL << 3 << QList<int>{} << 2;
        QTest::newRow("wall 4PTZ") << INSTALL_WALL << 8 << QList<int>{0, 2, 4, 6, 8} << 0;
        QTest::newRow("wall 1O+8PTZ") << INSTALL_WALL << 10 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8} << 1;
    }
    // Each row first switches to the ceiling 1P+8PTZ view, then to the row's view, and checks
    // which windows hold sub-ports, the colour table, and the size of captures from every window.
    void viewsCreateTheirSubPorts()
    {
        QFETCH(int, nMount);
        QFETCH(int, nView);
        QFETCH(QList<int>, windows);
        EngineFixture f;
        QVERIFY(f.Start(m_strRoom));
        QVERIFY(f.engine.ChangeView(INSTALL_CEILING, 6)); // a view before, whose sub-ports must go
        QVERIFY(f.engine.ChangeView(nMount, nView));
        // Exact list equality: any window outside the row's list must report -1, so sub-ports left
        // over from the previous view would fail here.
        QCOMPARE(SubWindowsWithSubPorts(f.engine, nMount), windows);
        uchar colours[4 * SUBWND_COUNT];
        // GetColors writes 4 bytes per window and needs room for all SUBWND_COUNT windows; a count
        // one smaller is refused.
        QVERIFY(f.engine.GetColors(colours, SUBWND_COUNT));
        QVERIFY(!f.engine.GetColors(colours, SUBWND_COUNT - 1));
        // Only windows up to SUBWND_PTZ7 have a PTZ block. Each block's colour must equal that
        // window's 4 bytes in the table.
        for (int k : windows) {
            if (k > SUBWND_PTZ7)
                continue;
            const FEC_PARAM* p = f.engine.PTZBlock(nMount, k);
            QVERIFY(p);
            QVERIFY(std::memcmp(p->byPTZColor, colours + 4 * k, 4) == 0);
        }
        // Captures come from the sub-port of the window asked for, which renders into that window;
        // window 11 is the whole source.
        const QString out = m_room.Path("view.bmp");
        // Since every window has its own size from Start, matching the window's size shows that
        // the capture came from that window's own sub-port.
        for (int w : windows) {
            QVERIFY(waitFor([&] { return f.engine.Capture(nMount, w, 1, QFile::encodeName(out).constData()); }));
            QCOMPARE(QImage(out).size(), f.wnd[w].size());
        }
        QVERIFY(waitFor([&] { return f.engine.Capture(nMount, 11, 1, QFile::encodeName(out).constData()); }));
        QCOMPARE(QImage(out).size(), QSize(kW, kH));
        // The wall mount never has a sub-port in the 180 window, whichever view the row made
        // current.
        QCOMPARE(f.engine.GetSubPort(INSTALL_WALL, SUBWND_180), -1);
    }

    // bResult is the expected return of SetCircleParam on the row's view.
    void circleGoesToTheViewsOverview_data()
    {
        QTest::addColumn<int>("nMount");
        QTest::addColumn<int>("nView");
        QTest::addColumn<bool>("bResult");
        QTest::newRow("ceiling 2x180") << INSTALL_CEILING << 1 << true;
        QTest::newRow("ceiling 1P+8PTZ") << INSTALL_CEILING << 6 << true;
        QTest::newRow("floor 1O+3PTZ") << INSTALL_FLOOR << 9 << true;
        QTest::newRow("wall 2x180: no sub-port") << INSTALL_WALL << 1 << false;
    }
    // SetCircleParam succeeds when the current view has a sub-port to take the circle. It refuses
    // a null circle, and accepts a view number that does not exist.
    void circleGoesToTheViewsOverview()
    {
        QFETCH(int, nMount);
        QFETCH(int, nView);
        QFETCH(bool, bResult);
        EngineFixture f;
        QVERIFY(f.Start(m_strRoom));
        QVERIFY(f.engine.ChangeView(nMount, nView));
        CYCLEPARAM c = RoomCircle();
        QCOMPARE(f.engine.SetCircleParam(nMount, nView, &c), bResult);
        QVERIFY(!f.engine.SetCircleParam(nMount, nView, nullptr));
        QVERIFY(f.engine.SetCircleParam(nMount, 11, &c)); // no such view: nothing to do
    }

    void steeringEditsTheBlocks()
    {
        // Initialised but with no file opened, so there is no play-control behind it.
        CPanoramaControl idle;
        QVERIFY(idle.InitPanoramaControl());
        QVERIFY(idle.SetPlayPos(0));    // the position set last: nothing to do
        QVERIFY(!idle.SetPlayPos(500)); // no play-control
        QVERIFY(!idle.MovePTZ(INSTALL_CEILING, 0, PTZ_UP, 1, 1));

        EngineFixture f;
        QVERIFY(f.Start(m_strRoom));
        QVERIFY(f.engine.ChangeView(INSTALL_CEILING, 6));
        // The block pointer is kept and reread after each call, so every comparison sees the
        // engine's live block.
        const FEC_PARAM* p = f.engine.PTZBlock(INSTALL_CEILING, 1);
        const float x0 = p->fPTZPositionX, y0 = p->fPTZPositionY;
        QCOMPARE(x0, 0.51f);
        // With the last two arguments both 1, a left-up step lowers X and Y by 0.001 each.
        QVERIFY(f.engine.MovePTZ(INSTALL_CEILING, 1, PTZ_LEFT_UP, 1, 1));
        QCOMPARE(p->fPTZPositionX, x0 - 0.001f);
        QCOMPARE(p->fPTZPositionY, y0 - 0.001f);
        // Direction 8 and PTZ index 8 are both refused; only indices 0 to 7 exist.
        QVERIFY(!f.engine.MovePTZ(INSTALL_CEILING, 1, 8, 1, 1));
        QVERIFY(!f.engine.MovePTZ(INSTALL_CEILING, 8, PTZ_UP, 1, 1));
        const float z0 = p->fZoom;
        // The sign of the step picks the direction, and here the size does not matter: -3 raises
        // fZoom by 0.01, and 1 lowers it by 0.01, back to z0.
        QVERIFY(f.engine.ZoomPTZ(INSTALL_CEILING, 1, -3, 1));
        QCOMPARE(p->fZoom, z0 + 0.01f);
        QVERIFY(f.engine.ZoomPTZ(INSTALL_CEILING, 1, 1, 1));
        QCOMPARE(p->fZoom, z0 + 0.01f - 0.01f);
        // A coordinate of exactly 1 or exactly 0 is refused, while 0.4 and 0.6 are stored and read
        // back unchanged.
        float bad[2] = {1.0f, 0.5f};
        QVERIFY(!f.engine.SetPTZPos(INSTALL_CEILING, 1, bad));
        bad[0] = 0.5f;
        bad[1] = 0.0f;
        QVERIFY(!f.engine.SetPTZPos(INSTALL_CEILING, 1, bad));
        float pos[2] = {0.4f, 0.6f};
        QVERIFY(f.engine.SetPTZPos(INSTALL_CEILING, 1, pos));
        float got[2] = {0, 0};
        QVERIFY(f.engine.GetPTZPos(INSTALL_CEILING, 1, got));
        QCOMPARE(got[0], 0.4f);
        QCOMPARE(got[1], 0.6f);
        // Wide scan: only the floor and ceiling have it; the step is an angle and the offset a fraction of a
        // turn; the camera turning left (content to the right) lowers it; directions 0 and 1 keep it.
        float off = -1;
        // Start 0.3, step π/5, which is a tenth of a turn. Turning left lowers the offset: 0.3 −
        // 0.1 = 0.2.
        QVERIFY(f.engine.Set360WideScanOff(INSTALL_CEILING, PTZ_LEFT, 1, 0.3f, float(kPi / 5)));
        QVERIFY(f.engine.FEC_GetStart360WideScanOff(INSTALL_CEILING, &off));
        QCOMPARE(off, 0.2f);
        // From 0.3, a quarter turn (π/2) in the right-down direction adds 0.25, giving 0.55.
        QVERIFY(f.engine.Set360WideScanOff(INSTALL_CEILING, PTZ_RIGHT_DOWN, 1, 0.3f, float(kPi / 2)));
        QVERIFY(f.engine.FEC_GetStart360WideScanOff(INSTALL_CEILING, &off));
        QCOMPARE(off, 0.55f);
        // An up step leaves the stored 0.55 untouched, even though 0.5 is passed as the start.
        QVERIFY(f.engine.Set360WideScanOff(INSTALL_CEILING, PTZ_UP, 1, 0.5f, 0.05f));
        QVERIFY(f.engine.FEC_GetStart360WideScanOff(INSTALL_CEILING, &off));
        QCOMPARE(off, 0.55f);
        off = -1;
        // The wall has no 360 wide scan: the getter still reports success but leaves the output at
        // its -1.
        QVERIFY(f.engine.FEC_GetStart360WideScanOff(INSTALL_WALL, &off));
        QCOMPARE(off, -1.0f);
        QVERIFY(f.engine.Set180WideScanOff(INSTALL_WALL, PTZ_LEFT, 1, 0.1f, 0.1f));
        // Over the fisheye overview: outside the lens no PTZ outline holds the point, and the index
        // stays; the ring's first centre names PTZ 0.
        QVERIFY(f.engine.ChangeView(INSTALL_CEILING, 10));
        // Starts at 5 so the failed hit test below can be seen to leave it unchanged.
        int nIndex = 5;
        QVERIFY(!f.engine.GetCurrentPTZWindow(0.01f, 0.01f, INSTALL_CEILING, &nIndex));
        QCOMPARE(nIndex, 5);
        QVERIFY(f.engine.GetCurrentPTZWindow(0.30f, 0.30f, INSTALL_CEILING, &nIndex));
        QCOMPARE(nIndex, 0);
    }

    void cruiseTogglesAndMovesTheView()
    {
        EngineFixture f;
        QVERIFY(f.Start(m_strRoom));
        QVERIFY(f.engine.ChangeView(INSTALL_CEILING, 6));
        CYCLEPARAM c = RoomCircle();
        QVERIFY(f.engine.SetCircleParam(INSTALL_CEILING, 6, &c));
        // Queued to this thread, as the window receives it.
        QObject receiver;
        int nStopped = 0;
        // Counts the hide-outline signals. Because the connection is queued, the count changes
        // only while this thread handles events.
        connect(
            &f.engine, &CPanoramaControl::SignalSetHideOutlionTimer, &receiver, [&] { ++nStopped; },
            Qt::QueuedConnection);
        const FEC_PARAM* p2 = f.engine.PTZBlock(INSTALL_CEILING, 2);
        const float x0 = p2->fPTZPositionX;
        // Index 8 is refused. 5 starts a cruise, and then 2 moves the cruise over, so only index 2
        // is cruising afterwards.
        QVERIFY(!f.engine.AutoCruise(INSTALL_CEILING, 6, 8));
        QVERIFY(f.engine.AutoCruise(INSTALL_CEILING, 6, 5));
        QVERIFY(f.engine.AutoCruise(INSTALL_CEILING, 6, 2)); // moves to index 2
        QVERIFY(!f.engine.IsCruising(5));
        QVERIFY(f.engine.IsCruising(2));
        // Waits until PTZ 2's X has drifted more than 0.02 from where it started, which shows the
        // cruise thread is steering it.
        QVERIFY(waitFor([&] {
            float pos[2];
            f.engine.GetPTZPos(INSTALL_CEILING, 2, pos);
            return std::abs(pos[0] - x0) > 0.02f;
        }));
        QVERIFY(f.engine.AutoCruise(INSTALL_CEILING, 6, 2)); // the same index again stops it
        // Stopping emits the signal exactly once; after another 50 ms there must still be no
        // second one.
        QVERIFY(waitFor([&] { return nStopped == 1; }));
        QTest::qWait(50);
        QCOMPARE(nStopped, 1);
        // Starting again at once, over and over, while the thread is leaving: every start takes.
        for (int i = 0; i < 30; ++i) {
            // In each pair, the first call starts a cruise on 3 and the second, on the same index,
            // stops it. The loop therefore ends stopped, and the call after it starts a cruise
            // that must still move the view.
            QVERIFY(f.engine.AutoCruise(INSTALL_CEILING, 6, 3));
            QVERIFY(f.engine.AutoCruise(INSTALL_CEILING, 6, 3));
        }
        QVERIFY(f.engine.AutoCruise(INSTALL_CEILING, 6, 3));
        float pos[2];
        QVERIFY(f.engine.GetPTZPos(INSTALL_CEILING, 3, pos));
        const float sx = pos[0], sy = pos[1];
        QVERIFY(waitFor([&] {
            float now[2];
            f.engine.GetPTZPos(INSTALL_CEILING, 3, now);
            return std::hypot(now[0] - sx, now[1] - sy) > 0.02;
        }));
        // Stops the cruise before the fixture, and the windows the engine renders into, go out of
        // scope.
        f.engine.StopAllCruise();
    }

    void cruiseAndGuiSteeringShareTheBlocks()
    {
        EngineFixture f;
        QVERIFY(f.Start(m_strRoom));
        QVERIFY(f.engine.ChangeView(INSTALL_FLOOR, 10));
        f.engine.SetCruiseSpeed(5);
        QVERIFY(f.engine.AutoCruise(INSTALL_FLOOR, 10, 4));
        CYCLEPARAM c = RoomCircle();
        // The GUI thread steers, zooms, recalibrates and changes views while the cruise runs.
        for (int i = 0; i < 300; ++i) {
            // Index and direction both cycle through 0 to 7, and the zoom alternates in and out on
            // PTZ 4, which is the cruising one.
            QVERIFY(f.engine.MovePTZ(INSTALL_FLOOR, i % 8, i % 8, 2, 2));
            QVERIFY(f.engine.ZoomPTZ(INSTALL_FLOOR, 4, i % 2 ? 1 : -1, 1));
            QVERIFY(f.engine.SetCircleParam(INSTALL_FLOOR, 10, &c));
            int nIndex = -1;
            // The results of the hit test and of the drag mapping are not checked; these calls run
            // only for their reads of the blocks the cruise thread writes.
            f.engine.GetCurrentPTZWindow(0.5f, 0.5f, INSTALL_FLOOR, &nIndex);
            float out[2];
            f.engine.PTZ2WindowEx(INSTALL_FLOOR, 4, SUBWND_FISHEYE, 0.7f, 0.7f, 0.5f, 0.5f, 0.52f, 0.5f, &out[0],
                                  &out[1]);
            // On iterations 59, 119 and so on, the view is reset and the cruise restarted. The
            // last restart is at 299, so the cruise is still on when the loop ends.
            if (i % 60 == 59) {
                QVERIFY(f.engine.ChangeView(INSTALL_FLOOR, 10)); // stops the cruise and waits for it
                QVERIFY(f.engine.AutoCruise(INSTALL_FLOOR, 10, 4));
            }
            // Delivers any queued signals from the engine, as a running event loop would.
            QCoreApplication::processEvents();
        }
        QVERIFY(f.engine.IsCruising(4));
    }
};

QTEST_MAIN(TestFisheyeEngine)
#include "tst_fisheyeengine.moc"
