// The playback library's fisheye correction over the room recording: PTZ views show the room's
// corners where a pinhole camera would, panoramas close at their seams, a missing circle falls back,
// outlines, hit tests and drags agree with what is painted, blocks round-trip, sub-ports outlive Stop.
#include <QtTest>

#include <QTemporaryDir>
#include <QWidget>

#include <atomic>

#include "FecTestKit.h"
#include "TestPort.h"

using namespace fectest;

namespace {

// A paused port on the room with correction on and the room's circle set on a first sub-port.
bool OpenPaused(TestPort& port, const QString& strPath)
{
    // Each step runs only if the one before succeeded, so a TestPort with no port never reaches
    // the library. Pause with 1 holds playback.
    if (!port.Get() || !Vidr_OpenFile(port, QFile::encodeName(strPath).constData()) || !Vidr_Play(port, nullptr)
        || !Vidr_Pause(port, 1))
        return false;
    // Correction is enabled last, after the file is playing and paused.
    return Vidr_FEC_Enable(port) != 0;
}

// Creates a sub-port of the given mount and correction type. It returns -1 when the library
// refuses, so callers check for >= 0.
int NewSub(int nPort, int nPlace, int nType)
{
    int nSub = -1;
    return Vidr_FEC_GetPort(nPort, &nSub, nPlace, nType) ? nSub : -1;
}

bool SetCircle(int nPort, int nSub, const CYCLEPARAM& c)
{
    // Uses only the circle update bit; the lambda edits nothing but stCycleParam.
    return SetFec(nPort, nSub, FEC_UPDATE_CIRCLE, [&](FEC_PARAM& p) { p.stCycleParam = c; });
}

// A paused port on the room with one sub-port and the room's circle; the sub-port, or -1.
int OpenWithSub(TestPort& port, const QString& strPath, int nPlace, int nType)
{
    if (!OpenPaused(port, strPath))
        return -1;
    const int nSub = NewSub(port, nPlace, nType);
    // Returns -1 when either the sub-port or its circle could not be set, so callers need a single
    // check.
    return nSub >= 0 && SetCircle(port, nSub, RoomCircle()) ? nSub : -1;
}

bool SetPtz(int nPort, int nSub, double fx, double fy, double zoom)
{
    // Makes two updates, position then zoom, each under its own bit; the zoom is skipped if the
    // position update fails. The doubles are narrowed to float.
    return SetFec(nPort, nSub, FEC_UPDATE_PTZPOS,
                  [&](FEC_PARAM& p) {
                      p.fPTZPositionX = float(fx);
                      p.fPTZPositionY = float(fy);
                  })
        && SetFec(nPort, nSub, FEC_UPDATE_ZOOM, [&](FEC_PARAM& p) { p.fZoom = float(zoom); });
}

// Waits until the sub-port has a picture to capture.
QImage CaptureWhenReady(int nPort, int nSub, const QString& strDir)
{
    QImage img;
    // waitFor's result is ignored: on time-out the image stays null, and callers check for that.
    waitFor([&] { return !(img = Capture(nPort, nSub, strDir)).isNull(); });
    return img;
}

// Checks a PTZ view aimed at floor corner (X, Y): that corner at the centre and its neighbours where
// the pinhole camera puts them, each within 2 pixels.
void CheckCorners(int nPort, int nSub, double X, double Y, double zoom, const QString& strDir)
{
    // Aims the PTZ at the floor corner's picture position from RoomToPicture, so that corner
    // should sit in the middle of the view.
    const V3 target{X, Y, kFloor};
    double fx, fy;
    RoomToPicture(target, fx, fy);
    QVERIFY(SetPtz(nPort, nSub, fx, fy, zoom));
    const QImage img = CaptureWhenReady(nPort, nSub, strDir);
    QVERIFY(!img.isNull());
    int nChecked = 0;
    // Visits the 5-by-5 neighbourhood of corners at kSquare spacing around the target.
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            const V3 p{X + i * kSquare, Y + j * kSquare, kFloor};
            if (std::abs(p.x) > 2.5 || std::abs(p.y) > 2.5)
                continue; // next to a wall the floor's edge makes a second saddle
            double ex, ey;
            // Skips corners the pinhole model cannot project, and those within 16 pixels of the
            // edge, so FindCorner has room to search around each expected point.
            if (!PinholeProject(target, FovOfZoom(zoom), img.width(), img.height(), p, ex, ey) || ex < 16 || ey < 16
                || ex > img.width() - 16 || ey > img.height() - 16)
                continue;
            const QPointF found = FindCorner(img, ex, ey);
            const double err = std::hypot(found.x() - ex, found.y() - ey);
            if (err > 2.0)
                QFAIL(qPrintable(QString("corner (%1, %2) expected at (%3, %4), found at (%5, %6)")
                                     .arg(p.x)
                                     .arg(p.y)
                                     .arg(ex, 0, 'f', 1)
                                     .arg(ey, 0, 'f', 1)
                                     .arg(found.x())
                                     .arg(found.y())));
            ++nChecked;
        }
    }
    // At least 5 corners must actually be checked, so a view where most were skipped cannot pass.
    QVERIFY2(nChecked >= 5, "too few corners in view");
}

// Mean absolute difference of two columns (or the same column of two pictures).
double ColumnDiff(const QImage& a, int xa, const QImage& b, int xb, int y0, int y1)
{
    // Sums the absolute red, green and blue differences over rows y0 to y1-1 and divides by 3
    // times the row count. The result is the mean difference per channel per pixel, from 0 to 255;
    // a black column against a white one gives 255. y1 must exceed y0.
    double s = 0;
    for (int y = y0; y < y1; ++y) {
        const QRgb p = a.pixel(xa, y), q = b.pixel(xb, y);
        s += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
    return s / (3.0 * (y1 - y0));
}

double MeanDiff(const QImage& a, const QImage& b)
{
    // Pictures of different sizes get 1e9, which fails any threshold the callers compare against.
    if (a.size() != b.size())
        return 1e9;
    double s = 0;
    for (int x = 0; x < a.width(); ++x)
        s += ColumnDiff(a, x, b, x, 0, a.height());
    return s / a.width();
}

// Where a ceiling panorama (no wide-scan turn) shows a picture point, as fractions.
QPointF PanoOfPicture(double fx, double fy)
{
    // Normalises the offset from the lens centre by the radius. t is the angle measured from
    // straight up, wrapped into [0, 1): a point above the centre gives atan2 = -π/2 and t = 0, and
    // a point to the right gives t = 0.25. The row is 1 minus the radius, so the circle's edge
    // maps to the top.
    const double dx = (fx * kW - kCx) / kR, dy = (fy * kH - kCy) / kR;
    double t = (std::atan2(dy, dx) + kPi / 2) / (2 * kPi);
    t -= std::floor(t);
    return QPointF(t, 1.0 - std::hypot(dx, dy));
}

// Centroid (fractions) of the pixels of one outline colour in a painted widget; -1 when none.
QPointF ColourCentroid(const QImage& img, QRgb c)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // A pixel counts when each channel is within 60 of the colour; pixel centres add 0.5,
            // and the sums are divided by the size to give fractions.
            if (std::abs(qRed(p) - qRed(c)) < 60 && std::abs(qGreen(p) - qGreen(c)) < 60
                && std::abs(qBlue(p) - qBlue(c)) < 60) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    return n ? QPointF(sx / n / img.width(), sy / n / img.height()) : QPointF(-1, -1);
}

struct DrawCount {
    // Atomic, so the callback's increments and the test's reads of n need no lock.
    std::atomic<int> n{0};
};

void CountDraw(void* pUser, int, int, HDC hDc, int, int)
{
    // Counts only calls that come with a device context; the other arguments are ignored.
    if (hDc)
        ++static_cast<DrawCount*>(pUser)->n;
}

} // namespace

class TestVidrFec : public QObject {
    Q_OBJECT

private:
    RoomFolder m_room;
    const QString& m_strRoom = m_room.strRoom;

private slots:
    void initTestCase() { QVERIFY(m_room.Make()); }

    void ptzShowsTheRoomsCorners_data()
    {
        QTest::addColumn<double>("X");
        QTest::addColumn<double>("Y");
        QTest::addColumn<double>("zoom");
        QTest::newRow("below the lens, widest") << 0.25 << 0.0 << 0.0;
        QTest::newRow("right, 60 degrees") << 1.5 << 0.5 << 0.4;
        QTest::newRow("up the picture, far") << 0.0 << -2.0 << 0.6;
        QTest::newRow("left and down") << -1.25 << 1.0 << 0.5;
        QTest::newRow("narrow, far out") << 2.0 << -2.0 << 0.75;
    }
    void ptzShowsTheRoomsCorners()
    {
        QFETCH(double, X);
        QFETCH(double, Y);
        QFETCH(double, zoom);
        TestPort port;
        // One PTZ sub-port on the ceiling mount with the room's circle; the row gives the corner
        // and the zoom.
        const int nSub = OpenWithSub(port, m_strRoom, INSTALL_CEILING, FEC_CORRECT_PTZ);
        QVERIFY(nSub >= 0);
        CheckCorners(port, nSub, X, Y, zoom, m_room.dir.path());
    }

    void panoramasCloseAtTheirSeams_data()
    {
        QTest::addColumn<int>("nPlace");
        QTest::addColumn<int>("nType");
        QTest::addColumn<QSize>("size"); // of the sub-port's widget; empty: none, the default size
        QTest::newRow("ceiling 360") << INSTALL_CEILING << FEC_CORRECT_360 << QSize();
        QTest::newRow("floor 360") << INSTALL_FLOOR << FEC_CORRECT_360 << QSize();
        QTest::newRow("ceiling 2x180") << INSTALL_CEILING << FEC_CORRECT_180 << QSize();
        QTest::newRow("floor 2x180") << INSTALL_FLOOR << FEC_CORRECT_180 << QSize();
        // Small enough that the outer rows shrink the picture by more than 2 and read its half copy.
        QTest::newRow("ceiling 360, small") << INSTALL_CEILING << FEC_CORRECT_360 << QSize(400, 100);
        QTest::newRow("floor 2x180, small") << INSTALL_FLOOR << FEC_CORRECT_180 << QSize(400, 200);
    }
    void panoramasCloseAtTheirSeams()
    {
        QFETCH(int, nPlace);
        QFETCH(int, nType);
        QFETCH(QSize, size);
        TestPort port;
        const int nSub = OpenWithSub(port, m_strRoom, nPlace, nType);
        QVERIFY(nSub >= 0);
        QWidget widget;
        widget.resize(size);
        // With a widget set, the sub-port's pictures take the widget's size; without one, they
        // come at a default size.
        if (!size.isEmpty())
            QVERIFY(Vidr_FEC_SetWnd(port, nSub, reinterpret_cast<HWND>(&widget)));
        const QImage a = CaptureWhenReady(port, nSub, m_room.dir.path());
        QVERIFY(!a.isNull());
        const int w = a.width(), h = a.height();
        if (!size.isEmpty())
            QCOMPARE(a.size(), size);
        // Against the room, column by column: the panorama's first and last columns (its seam, and
        // the 2x180 view's ends) and every fifth column between. A ceiling panorama turns right with
        // the azimuth from the top of the picture and has the horizon on top; a floor one turns left
        // and has the zenith on top.
        const bool bFloor = nPlace == INSTALL_FLOOR, bDual = nType == FEC_CORRECT_180;
        int nChecked = 0, nWrong = 0;
        for (int y = 0; y < h; y += 2) {
            for (int x = 0; x < w; x += (x == 0 || x >= w - 2) ? 1 : 5) {
                // Pixel-centre fractions of the sampled point across and down the panorama.
                double t = (x + 0.5) / w, row = (y + 0.5) / h;
                if (bDual) {
                    // For 2x180, the top half shows t from 0 to 0.5 and the bottom half 0.5 to 1,
                    // and row is rescaled within its half. For example, t 0.5 at row 0.75 becomes
                    // half 1, t 0.75, row 0.5.
                    const int half = row < 0.5 ? 0 : 1;
                    t = (t + half) / 2;
                    row = 2 * row - half;
                }
                // The azimuth starts at -π/2, the top of the picture; it grows with t for a
                // ceiling and falls for a floor. th is the angle from the lens axis: a ceiling's
                // row 0 gives π/2, a floor's gives 0.
                const double az = -kPi / 2 + (bFloor ? -1 : 1) * 2 * kPi * t;
                const double th = (bFloor ? row : 1 - row) * kPi / 2;
                const int shade = FloorShade({std::sin(th) * std::cos(az), std::sin(th) * std::sin(az), std::cos(th)});
                // Samples that FloorShade does not classify, and those within 0.05 radians of the
                // lens axis, are left out.
                if (shade < 0 || th < 0.05)
                    continue;
                const int g = qGray(a.pixel(x, y));
                ++nChecked;
                // Dark squares must read at most 90 and light ones at least 160; anything in
                // between counts as wrong.
                if ((shade == 0 && g > 90) || (shade == 1 && g < 160))
                    ++nWrong;
                if (x == 0 || x == w - 1)
                    QVERIFY2(shade == 0 ? g <= 90 : g >= 160,
                             qPrintable(QString("seam (%1, %2): %3").arg(x).arg(y).arg(g)));
            }
        }
        QVERIFY(nChecked > 1000);
        // Fewer than half a percent of the samples may be wrong; nWrong times 200 must stay below
        // nChecked.
        QVERIFY2(nWrong * 200 < nChecked, qPrintable(QString("%1 of %2 wrong").arg(nWrong).arg(nChecked)));
        // A quarter-turn of wide scan moves the picture a quarter of its width (half a half for 2x180).
        QVERIFY(SetFec(port, nSub, FEC_UPDATE_WIDESCAN, [](FEC_PARAM& p) { p.fWideScanOffset = 0.25f; }));
        const QImage b = Capture(port, nSub, m_room.dir.path());
        QVERIFY(!b.isNull());
        // For 360, the shift is a quarter of the width. For 2x180 it is half the width, and only
        // the top half's rows are compared.
        const int shift = nType == FEC_CORRECT_360 ? w / 4 : w / 2;
        const int rows = nType == FEC_CORRECT_360 ? h : h / 2;
        double diff = 0;
        // Compares every seventh column of the turned picture with the column shift pixels further
        // in the first. The divisor rounds up to the number of columns sampled: with w 800 and
        // shift 200, that is 86.
        for (int x = 0; x + shift < w; x += 7)
            diff += ColumnDiff(b, x, a, x + shift, 0, rows);
        diff /= ((w - shift) + 6) / 7;
        QVERIFY2(diff < 2.0, qPrintable(QString("shifted picture differs by %1").arg(diff)));
    }

    void missingCircleFallsBackToTheInscribedOne_data()
    {
        QTest::addColumn<float>("l");
        QTest::addColumn<float>("r");
        QTest::addColumn<float>("t");
        QTest::addColumn<float>("b");
        QTest::newRow("zero, not calibrated") << 0.f << 0.f << 0.f << 0.f;
        QTest::newRow("inverted box") << 0.9f << 0.1f << 0.95f << 0.05f;
        QTest::newRow("tiny") << 0.5f << 0.51f << 0.5f << 0.505f;
        QTest::newRow("not a number") << std::nanf("") << 0.9f << 0.1f << 0.9f;
    }
    // Captures the same PTZ aim with the inscribed circle, the calibrated room circle, and the
    // row's degenerate box. The degenerate box must look like the inscribed circle, while the
    // calibrated one must differ.
    void missingCircleFallsBackToTheInscribedOne()
    {
        QFETCH(float, l);
        QFETCH(float, r);
        QFETCH(float, t);
        QFETCH(float, b);
        TestPort port;
        QVERIFY(OpenPaused(port, m_strRoom));
        const int nSub = NewSub(port, INSTALL_CEILING, FEC_CORRECT_PTZ);
        QVERIFY(nSub >= 0);
        // The aim is fixed first, so all three captures differ only in their circle.
        QVERIFY(SetPtz(port, nSub, 0.7, 0.4, 0.3));
        QVERIFY(SetCircle(port, nSub, InscribedCircle()));
        const QImage inscribed = CaptureWhenReady(port, nSub, m_room.dir.path());
        QVERIFY(SetCircle(port, nSub, RoomCircle()));
        const QImage calibrated = Capture(port, nSub, m_room.dir.path());
        QVERIFY(SetCircle(port, nSub, CYCLEPARAM{l, r, t, b}));
        const QImage fallback = Capture(port, nSub, m_room.dir.path());
        QVERIFY(!inscribed.isNull() && !fallback.isNull());
        // Equal up to the rounding of the box's fractions.
        QVERIFY(MeanDiff(calibrated, inscribed) > 5.0); // the circle matters
        QVERIFY2(MeanDiff(fallback, inscribed) < 0.5, qPrintable(QString::number(MeanDiff(fallback, inscribed))));
    }

    void outlinesHitTestsAndDragsAgreeWithThePaint_data()
    {
        QTest::addColumn<int>("nType");
        QTest::addColumn<QSize>("size");
        QTest::newRow("panorama") << FEC_CORRECT_360 << QSize(800, 200);
        QTest::newRow("fisheye") << FEC_CORRECT_NONE << QSize(480, 400);
    }
    void outlinesHitTestsAndDragsAgreeWithThePaint()
    {
        QFETCH(int, nType);
        QFETCH(QSize, size);
        TestPort port;
        QVERIFY(OpenPaused(port, m_strRoom));
        QWidget overview;
        overview.resize(size);
        // A PTZ's centre as picture fractions, its outline colour, and the sub-port made for it.
        struct Ptz {
            double fx, fy;
            QRgb colour;
            int nSub;
        };
        // Centres in one half of the picture (clear of the panorama's seam at the picture's top).
        Ptz ptz[3] = {
            {0.62, 0.45, qRgb(0, 255, 0), -1}, {0.45, 0.80, qRgb(0, 0, 255), -1}, {0.80, 0.70, qRgb(255, 0, 255), -1}};
        for (Ptz& p : ptz) {
            p.nSub = NewSub(port, INSTALL_CEILING, FEC_CORRECT_PTZ);
            QVERIFY(p.nSub >= 0);
            QVERIFY(SetPtz(port, p.nSub, p.fx, p.fy, 0.7));
            // Each PTZ gets its own opaque colour, so its painted outline can be found by
            // ColourCentroid.
            QVERIFY(SetFec(port, p.nSub, FEC_UPDATE_COLOR, [&](FEC_PARAM& b) {
                b.byPTZColor[0] = uint8_t(qRed(p.colour));
                b.byPTZColor[1] = uint8_t(qGreen(p.colour));
                b.byPTZColor[2] = uint8_t(qBlue(p.colour));
                b.byPTZColor[3] = 255;
            }));
        }
        // The overview sub-port uses the row's correction type, with the room's circle, and paints
        // into the widget the test grabs.
        const int nOver = NewSub(port, INSTALL_CEILING, nType);
        QVERIFY(nOver >= 0);
        QVERIFY(SetCircle(port, nOver, RoomCircle()));
        QVERIFY(Vidr_FEC_SetWnd(port, nOver, reinterpret_cast<HWND>(&overview)));
        // Waits for a first picture so the grabs below show the overview with its outlines.
        QVERIFY(!CaptureWhenReady(port, nOver, m_room.dir.path()).isNull());

        QVERIFY(Vidr_FEC_SetPTZOutLineShowMode(port, 0));
        QImage painted = overview.grab().toImage();
        for (const Ptz& p : ptz)
            QCOMPARE(ColourCentroid(painted, p.colour), QPointF(-1, -1)); // hidden

        QVERIFY(Vidr_FEC_SetPTZOutLineShowMode(port, 1));
        painted = overview.grab().toImage();
        // The centroid of each painted outline, given as widget fractions, must hit-test to that
        // outline's own sub-port.
        for (const Ptz& p : ptz) {
            const QPointF c = ColourCentroid(painted, p.colour);
            QVERIFY2(c.x() >= 0, "outline not painted");
            // -2 differs from the -1 a miss writes, so an unwritten result is caught.
            int nHit = -2;
            QVERIFY(Vidr_FEC_GetCurrentPTZPort(port, float(c.x()), float(c.y()), &nHit));
            QCOMPARE(nHit, p.nSub);
        }
        // A point that no outline encloses: the picture's top-left region.
        int nNone = -2;
        // A point outside every outline still succeeds, but reports -1.
        QVERIFY(Vidr_FEC_GetCurrentPTZPort(port, nType == FEC_CORRECT_360 ? 0.05f : 0.3f,
                                           nType == FEC_CORRECT_360 ? 0.5f : 0.25f, &nNone));
        QCOMPARE(nNone, -1);

        // Dragging the first outline moves the centre with the pointer, and the painted outline follows.
        const Ptz& p = ptz[0];
        const QPointF before = ColourCentroid(painted, p.colour);
        const QPointF press = before, cur = before + QPointF(0.04, 0.05);
        float nx = -1, ny = -1;
        // Arguments: the PTZ sub-port, the overview sub-port, the current centre, the press point
        // and the pointer's current point. It returns the new centre in picture fractions.
        QVERIFY(Vidr_FEC_PTZ2WindowEx(port, p.nSub, nOver, float(p.fx), float(p.fy), float(press.x()), float(press.y()),
                                      float(cur.x()), float(cur.y()), &nx, &ny));
        // For the panorama, the centre's move is measured in panorama fractions through
        // PanoOfPicture; for the fisheye, overview fractions are picture fractions. The move must
        // match the drag of (0.04, 0.05) within 0.002.
        const QPointF was = nType == FEC_CORRECT_360 ? PanoOfPicture(p.fx, p.fy) : QPointF(p.fx, p.fy);
        const QPointF now = nType == FEC_CORRECT_360 ? PanoOfPicture(nx, ny) : QPointF(nx, ny);
        QVERIFY2(std::abs((now - was).x() - 0.04) < 0.002 && std::abs((now - was).y() - 0.05) < 0.002,
                 qPrintable(QString("moved by (%1, %2)").arg((now - was).x()).arg((now - was).y())));
        // Applies the new centre. The repainted outline must still hit-test to its sub-port and
        // must have moved by about the drag, within 0.03.
        QVERIFY(SetFec(port, p.nSub, FEC_UPDATE_PTZPOS, [&](FEC_PARAM& b) {
            b.fPTZPositionX = nx;
            b.fPTZPositionY = ny;
        }));
        const QPointF after = ColourCentroid(overview.grab().toImage(), p.colour);
        int nHit = -2;
        QVERIFY(Vidr_FEC_GetCurrentPTZPort(port, float(after.x()), float(after.y()), &nHit));
        QCOMPARE(nHit, p.nSub);
        QVERIFY2(std::hypot((after - before).x() - 0.04, (after - before).y() - 0.05) < 0.03,
                 qPrintable(QString("outline moved by (%1, %2)").arg((after - before).x()).arg((after - before).y())));
    }

    void dragInsideAPtzViewGrabsTheScene()
    {
        TestPort port;
        // The PTZ sub-port serves as both the dragged view and the window the pointer is in.
        const int nSub = OpenWithSub(port, m_strRoom, INSTALL_CEILING, FEC_CORRECT_PTZ);
        QVERIFY(nSub >= 0);
        const V3 target{1.0, 0.5, kFloor};
        double fx, fy;
        RoomToPicture(target, fx, fy);
        QVERIFY(SetPtz(port, nSub, fx, fy, 0.5));
        // The corner one square to the right sits right of the centre; dragging it to the centre
        // must turn the camera onto it.
        double ex, ey;
        const V3 next{1.25, 0.5, kFloor};
        // Projects the corner one square to the right into a 640 by 360 view aimed at the target,
        // giving the pixel where it is pressed.
        QVERIFY(PinholeProject(target, FovOfZoom(0.5), 640, 360, next, ex, ey));
        float nx = -1, ny = -1;
        // Press at that corner, release at the view's centre (0.5, 0.5). The new centre must land
        // within 3 source pixels of the corner's own picture position.
        QVERIFY(Vidr_FEC_PTZ2WindowEx(port, nSub, nSub, float(fx), float(fy), float(ex / 640), float(ey / 360), 0.5f,
                                      0.5f, &nx, &ny));
        double gx, gy;
        RoomToPicture(next, gx, gy);
        QVERIFY2(std::hypot((nx - gx) * kW, (ny - gy) * kH) < 3.0,
                 qPrintable(QString("centre (%1, %2), corner at (%3, %4)").arg(nx).arg(ny).arg(gx).arg(gy)));
    }

    void parameterBlocksRoundTrip_data()
    {
        QTest::addColumn<uint>("nUpType");
        QTest::newRow("nothing") << 0u;
        QTest::newRow("circle") << uint(FEC_UPDATE_CIRCLE);
        QTest::newRow("zoom") << uint(FEC_UPDATE_ZOOM);
        QTest::newRow("wide scan") << uint(FEC_UPDATE_WIDESCAN);
        QTest::newRow("ptz position") << uint(FEC_UPDATE_PTZPOS);
        QTest::newRow("colour") << uint(FEC_UPDATE_COLOR);
    }
    void parameterBlocksRoundTrip()
    {
        QFETCH(uint, nUpType);
        TestPort port;
        QVERIFY(OpenPaused(port, m_strRoom));
        const int nPtz = NewSub(port, INSTALL_CEILING, FEC_CORRECT_PTZ);
        const int nPano = NewSub(port, INSTALL_CEILING, FEC_CORRECT_360);
        QVERIFY(nPtz >= 0 && nPano >= 0 && nPtz != nPano);
        FEC_PARAM before, p, after;
        QVERIFY(Vidr_FEC_GetParam(port, nPtz, &before));
        // Every field is changed, but the update bit decides which change is stored.
        p = before;
        // The reserved fields get non-default contents and must come back unchanged, whatever the
        // update bit.
        p.nReserved0 = 0xdeadbeef;
        for (int i = 0; i < 60; ++i)
            p.byReserved[i] = uint8_t(i * 7 + 1);
        p.fPTZPositionX = 0.25f;
        p.fPTZPositionY = 0.75f;
        p.stCycleParam = RoomCircle();
        p.fZoom = 0.5f;
        p.fWideScanOffset = 0.125f;
        const uint8_t colour[4] = {1, 2, 3, 4};
        std::memcpy(p.byPTZColor, colour, 4);
        p.nUpType = nUpType;
        QVERIFY(Vidr_FEC_SetParam(port, nPtz, &p));
        QVERIFY(Vidr_FEC_GetParam(port, nPtz, &after));
        // The update bits are not stored: reading back always gives 0.
        QCOMPARE(after.nUpType, 0u);
        QCOMPARE(after.nReserved0, 0xdeadbeefu);
        QVERIFY(std::memcmp(after.byReserved, p.byReserved, 60) == 0);
        const bool bPos = nUpType == FEC_UPDATE_PTZPOS;
        QCOMPARE(after.fPTZPositionX, bPos ? 0.25f : before.fPTZPositionX);
        QCOMPARE(after.fPTZPositionY, bPos ? 0.75f : before.fPTZPositionY);
        QCOMPARE(after.fZoom, nUpType == FEC_UPDATE_ZOOM ? 0.5f : before.fZoom);
        QCOMPARE(after.fWideScanOffset, nUpType == FEC_UPDATE_WIDESCAN ? 0.125f : before.fWideScanOffset);
        QCOMPARE(std::memcmp(after.byPTZColor, colour, 4) == 0, nUpType == FEC_UPDATE_COLOR);
        // One lens: a circle set on one sub-port is every sub-port's circle.
        FEC_PARAM pano;
        QVERIFY(Vidr_FEC_GetParam(port, nPano, &pano));
        const bool bCircle = nUpType == FEC_UPDATE_CIRCLE;
        // A circle is stored only under the circle bit; otherwise both sub-ports still read 0, as
        // before any circle was set.
        QCOMPARE(pano.stCycleParam.fLeft, bCircle ? RoomCircle().fLeft : 0.0f);
        QCOMPARE(after.stCycleParam.fRight, bCircle ? RoomCircle().fRight : 0.0f);
    }

    void badCallsFail_data()
    {
        QTest::addColumn<int>("nCase");
        QTest::addColumn<uint>("nError");
        QTest::newRow("sub-port before Enable") << 0 << uint(VIDR_ERR_ORDER);
        QTest::newRow("unknown mount") << 1 << uint(VIDR_ERR_PARA_OVER);
        QTest::newRow("unknown correction type") << 2 << uint(VIDR_ERR_PARA_OVER);
        QTest::newRow("180 on the wall") << 3 << uint(VIDR_ERR_NOT_SUPPORT);
        QTest::newRow("unknown sub-port") << 4 << uint(VIDR_ERR_PARA_OVER);
        QTest::newRow("unknown update bit") << 5 << uint(VIDR_ERR_PARA_OVER);
        QTest::newRow("null block") << 6 << uint(VIDR_ERR_PARA_OVER);
        QTest::newRow("capture format 2") << 7 << uint(VIDR_ERR_PARA_OVER);
        QTest::newRow("outline mode 3") << 8 << uint(VIDR_ERR_PARA_OVER);
        QTest::newRow("scan of a panorama") << 9 << uint(VIDR_ERR_PARA_OVER);
        QTest::newRow("current PTZ is a panorama") << 10 << uint(VIDR_ERR_PARA_OVER);
        QTest::newRow("disable twice") << 11 << uint(VIDR_ERR_ORDER);
        QTest::newRow("deleted sub-port") << 12 << uint(VIDR_ERR_PARA_OVER);
    }
    void badCallsFail()
    {
        QFETCH(int, nCase);
        QFETCH(uint, nError);
        TestPort port;
        QVERIFY(port.Get());
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(m_strRoom).constData()));
        int nSub = -1;
        // Without Enable, asking for a sub-port fails with the order error, which is read back
        // through GetLastError.
        if (nCase == 0) {
            QVERIFY(!Vidr_FEC_GetPort(port, &nSub, INSTALL_CEILING, FEC_CORRECT_PTZ));
            QCOMPARE(uint(Vidr_GetLastError(port)), nError);
            return;
        }
        QVERIFY(Vidr_FEC_Enable(port));
        QVERIFY(Vidr_FEC_Enable(port)); // on again: nothing changes
        // A panorama sub-port gives a valid port and block for the cases below to misuse.
        const int nPano = NewSub(port, INSTALL_CEILING, FEC_CORRECT_360);
        QVERIFY(nPano >= 0);
        FEC_PARAM p;
        QVERIFY(Vidr_FEC_GetParam(port, nPano, &p));
        float a, b;
        BOOL bOk = TRUE;
        switch (nCase) {
        case 1: bOk = Vidr_FEC_GetPort(port, &nSub, 4, FEC_CORRECT_PTZ); break;
        case 2: bOk = Vidr_FEC_GetPort(port, &nSub, INSTALL_CEILING, 0x400); break;
        case 3: bOk = Vidr_FEC_GetPort(port, &nSub, INSTALL_WALL, FEC_CORRECT_180); break;
        case 4: bOk = Vidr_FEC_GetParam(port, nPano + 5, &p); break;
        case 5:
            p.nUpType = 32;
            bOk = Vidr_FEC_SetParam(port, nPano, &p);
            break;
        case 6: bOk = Vidr_FEC_SetParam(port, nPano, nullptr); break;
        case 7: bOk = Vidr_FEC_Capture(port, nPano, 2, QFile::encodeName(m_room.Path("x.bmp")).constData()); break;
        case 8: bOk = Vidr_FEC_SetPTZOutLineShowMode(port, 3); break;
        case 9: bOk = Vidr_FEC_Scan(port, nPano, 0.01f, &a, &b, INSTALL_CEILING); break;
        case 10: bOk = Vidr_FEC_SetCurrentPTZPort(port, nPano); break;
        case 11:
            // The first Disable succeeds; the second is out of order.
            QVERIFY(Vidr_FEC_Disable(port));
            bOk = Vidr_FEC_Disable(port);
            break;
        case 12:
            // Once deleted, the sub-port no longer answers for its block.
            QVERIFY(Vidr_FEC_DelPort(port, nPano));
            bOk = Vidr_FEC_GetParam(port, nPano, &p);
            break;
        default: break;
        }
        // Every case must fail and leave its expected error code.
        QVERIFY(!bOk);
        QCOMPARE(uint(Vidr_GetLastError(port)), nError);
    }

    void scanSweepsThePanAndKeepsTheTilt_data()
    {
        QTest::addColumn<int>("nPlace");
        QTest::newRow("ceiling") << INSTALL_CEILING;
        QTest::newRow("floor") << INSTALL_FLOOR;
        QTest::newRow("wall") << INSTALL_WALL;
    }
    void scanSweepsThePanAndKeepsTheTilt()
    {
        QFETCH(int, nPlace);
        TestPort port;
        const int nSub = OpenWithSub(port, m_strRoom, nPlace, FEC_CORRECT_PTZ);
        QVERIFY(nSub >= 0);
        double x = 0.65, y = 0.40;
        QVERIFY(SetPtz(port, nSub, x, y, 0.3));
        // rhoOf is the distance from the lens centre in radii, and azOf the angle around the
        // centre. elevOf maps the radius to an angle through r·π/2 and needs r > 0.
        auto rhoOf = [](double fx, double fy) { return std::hypot(fx * kW - kCx, fy * kH - kCy) / kR; };
        auto azOf = [](double fx, double fy) { return std::atan2(fy * kH - kCy, fx * kW - kCx); };
        // Wall: elevation from the picture's vertical through the lens frame.
        auto elevOf = [&](double fx, double fy) {
            const double dx = (fx * kW - kCx) / kR, dy = (fy * kH - kCy) / kR, r = std::hypot(dx, dy);
            return std::asin(-std::sin(r * kPi / 2) * dy / r);
        };
        const double rho0 = rhoOf(x, y), az0 = azOf(x, y), el0 = elevOf(x, y);
        double turned = 0, lastStep = 0;
        int nTurns = 0;
        // Makes 100 scans of 0.01 each. Every result is written back as the PTZ position, so the
        // next scan continues from it.
        for (int i = 0; i < 100; ++i) {
            float px = 0, py = 0;
            QVERIFY(Vidr_FEC_Scan(port, nSub, 0.01f, &px, &py, nPlace));
            if (nPlace == INSTALL_WALL) {
                QVERIFY(std::abs(elevOf(px, py) - el0) < 1e-3);
            } else {
                // Ceiling and floor scans keep the radius. Each step's azimuth change is wrapped
                // into [-π, π] by remainder and then summed.
                QVERIFY(std::abs(rhoOf(px, py) - rho0) < 1e-3);
                turned += std::remainder(azOf(px, py) - azOf(x, y), 2 * kPi);
            }
            if (nPlace == INSTALL_WALL && i > 0) {
                // To and fro: count the turns of direction.
                const double step = px - x;
                if (i > 1 && step * lastStep < 0)
                    ++nTurns;
                lastStep = step;
            }
            x = px;
            y = py;
            QVERIFY(SetFec(port, nSub, FEC_UPDATE_PTZPOS, [&](FEC_PARAM& b) {
                b.fPTZPositionX = px;
                b.fPTZPositionY = py;
            }));
        }
        if (nPlace == INSTALL_WALL) {
            QVERIFY(nTurns >= 1);
        } else {
            // A hundred steps of a hundredth of a turn: once round, turning the view to its right
            // (growing azimuth for a ceiling lens, falling for a floor lens).
            QVERIFY(std::abs(std::abs(turned) - 2 * kPi) < 1e-2);
            QCOMPARE(turned > 0, nPlace == INSTALL_CEILING);
            // After the full turn, the view is back at its starting azimuth.
            QVERIFY(std::abs(std::remainder(azOf(x, y) - az0, 2 * kPi)) < 1e-2);
        }
    }

    void twoPortsOnOneFile()
    {
        TestPort a, b;
        QVERIFY(OpenPaused(a, m_strRoom));
        QVERIFY(OpenPaused(b, m_strRoom));
        const int sa = NewSub(a, INSTALL_CEILING, FEC_CORRECT_PTZ), sb = NewSub(b, INSTALL_CEILING, FEC_CORRECT_PTZ);
        QVERIFY(sa >= 0 && sb >= 0);
        QVERIFY(SetCircle(a, sa, RoomCircle()));
        QVERIFY(SetCircle(b, sb, RoomCircle()));
        // Both ports play on. The checks go a, then b, then a again, so b's settings must not
        // disturb a's view.
        QVERIFY(Vidr_Pause(a, 0));
        QVERIFY(Vidr_Pause(b, 0));
        CheckCorners(a, sa, 1.0, 0.75, 0.5, m_room.dir.path());
        CheckCorners(b, sb, -0.75, -1.5, 0.6, m_room.dir.path());
        CheckCorners(a, sa, 0.5, -0.5, 0.2, m_room.dir.path());
    }

    // A widget hidden after it was shown gets no new pictures until it is shown again, when it
    // catches up with the settings in force. A second, visible sub-port changed after the hidden one
    // tells when the correction has dealt with the hidden one's change.
    void aHiddenWidgetCatchesUpWhenShown()
    {
        TestPort port;
        const int nHidden = OpenWithSub(port, m_strRoom, INSTALL_CEILING, FEC_CORRECT_PTZ);
        QVERIFY(nHidden >= 0);
        const int nWitness = NewSub(port, INSTALL_CEILING, FEC_CORRECT_PTZ);
        QVERIFY(nWitness >= 0);
        QWidget hidden, witness;
        for (QWidget* w : {&hidden, &witness}) {
            w->resize(320, 180);
            w->show();
        }
        QVERIFY(Vidr_FEC_SetWnd(port, nHidden, reinterpret_cast<HWND>(&hidden)));
        QVERIFY(Vidr_FEC_SetWnd(port, nWitness, reinterpret_cast<HWND>(&witness)));
        // The grabbed widget is converted to one fixed format before it is compared with captures.
        const auto grabbed = [](QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); };
        // Waits until the widget shows exactly the sub-port's current capture.
        const auto showsCapture = [&](QWidget& w, int nSub) {
            return waitFor([&] {
                const QImage cap = Capture(port, nSub, m_room.dir.path());
                return !cap.isNull() && grabbed(w) == cap;
            });
        };
        QVERIFY(SetPtz(port, nHidden, 0.3, 0.3, 0.5));
        QVERIFY(showsCapture(hidden, nHidden));
        const QImage before = grabbed(hidden);

        hidden.hide();
        // The hidden widget's aim is changed, then the witness's. Once the witness shows its
        // change, the hidden widget must still show its old picture.
        QVERIFY(SetPtz(port, nHidden, 0.7, 0.6, 0.5));
        QVERIFY(SetPtz(port, nWitness, 0.6, 0.3, 0.3));
        QVERIFY(showsCapture(witness, nWitness));
        QVERIFY(grabbed(hidden) == before);

        // Shown again, the widget must catch up and match the capture of its new aim.
        hidden.show();
        QVERIFY(showsCapture(hidden, nHidden));
        QVERIFY(grabbed(hidden) != before);
    }

    void subPortsSurviveStopAndPlay()
    {
        TestPort port;
        QVERIFY(OpenPaused(port, m_strRoom));
        QWidget w;
        w.resize(480, 270);
        DrawCount count;
        const int nSub = NewSub(port, INSTALL_CEILING, FEC_CORRECT_PTZ);
        QVERIFY(nSub >= 0);
        QVERIFY(SetCircle(port, nSub, RoomCircle()));
        QVERIFY(Vidr_FEC_SetWnd(port, nSub, reinterpret_cast<HWND>(&w)));
        // The callback counts draws made with a device context while grab() paints the widget.
        QVERIFY(Vidr_FEC_SetCallBack(port, nSub, CountDraw, &count));
        QVERIFY(!CaptureWhenReady(port, nSub, m_room.dir.path()).isNull());
        w.grab();
        QVERIFY(count.n > 0);
        // After Stop, painting the widget must not reach the callback.
        QVERIFY(Vidr_Stop(port));
        const int nStopped = count.n;
        w.grab();
        QCOMPARE(count.n.load(), nStopped); // no draw callback after Stop
        // Playing again keeps the sub-port, its circle and its widget; the corners check and the
        // new draws confirm it still renders.
        QVERIFY(Vidr_Play(port, nullptr));
        FEC_PARAM p;
        QVERIFY(Vidr_FEC_GetParam(port, nSub, &p));
        QCOMPARE(p.stCycleParam.fLeft, RoomCircle().fLeft);
        CheckCorners(port, nSub, 0.75, 0.25, 0.4, m_room.dir.path());
        QVERIFY(waitFor([&] {
            w.grab();
            return count.n > nStopped;
        }));
        const QImage shown = w.grab().toImage();
        QCOMPARE(shown.size(), QSize(480, 270));
        // Disabling correction removes the sub-port, so its block can no longer be read.
        QVERIFY(Vidr_FEC_Disable(port));
        QVERIFY(!Vidr_FEC_GetParam(port, nSub, &p));
    }
};

QTEST_MAIN(TestVidrFec)
#include "tst_vidrfec.moc"
