// The fisheye remap's two code paths, the portable one and the AVX2 one, make the same pixels: over
// views of every kind and mounting, sizes that leave the vector loops a tail, bands that start on
// odd rows, and planes without padding, where the samples at the last row and column are the last
// bytes of the plane.
#include <QtTest>

#include <algorithm>

#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "VidrFecGeometry.h"
#include "VidrFecRemap.h"

using namespace vidr::fec;

namespace {

// A 4:2:0 picture of noise (every sample differs from its neighbours, so a wrong weight or a
// neighbour mixed up shows), each plane exactly as large as its rows.
struct Source {
    int w = 0, h = 0, ls = 0, cs = 0;
    std::vector<uint8_t> y, u, v;

    Source(int nW, int nH, int nPad) : w(nW), h(nH), ls(nW + nPad), cs((nW + 1) / 2 + nPad / 2)
    {
        const int ch = (h + 1) / 2;
        y.resize(static_cast<size_t>(ls) * h);
        u.resize(static_cast<size_t>(cs) * ch);
        v.resize(u.size());
        uint32_t s = 12345;
        auto next = [&s] {
            s = s * 1664525u + 1013904223u;
            return static_cast<uint8_t>(s >> 24);
        };
        for (auto& b : y)
            b = next();
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = next();
            v[i] = next();
        }
        hs = halfLuma(w, h);
        chs = halfLuma((w + 1) / 2, ch);
        half.resize(static_cast<size_t>(hs.stride) * hs.h);
        uHalf.resize(static_cast<size_t>(chs.stride) * chs.h);
        vHalf.resize(uHalf.size());
        makeHalves();
    }
    // After a change of the planes.
    void makeHalves()
    {
        makeHalfRows(y.data(), ls, hs, half.data(), 0, hs.h, Simd::kScalar);
        makeHalfRows(u.data(), cs, chs, uHalf.data(), 0, chs.h, Simd::kScalar);
        makeHalfRows(v.data(), cs, chs, vHalf.data(), 0, chs.h, Simd::kScalar);
    }
    HalfSize hs, chs;
    std::vector<uint8_t> half, uHalf, vHalf;
    Planes planes() const
    {
        return Planes{y.data(),    u.data(),  v.data(),     ls,           cs,
                      half.data(), hs.stride, uHalf.data(), vHalf.data(), chs.stride};
    }
};

View MakeView(int nMount, int nKind, double zoom, QSize out, QSize src)
{
    View view;
    view.nKind = nKind;
    view.nMount = nMount;
    view.lens = lensFromBox(0, 0, 0, 0, src.width(), src.height());
    view.srcW = src.width();
    view.srcH = src.height();
    view.outW = out.width();
    view.outH = out.height();
    if (nKind == kPtz)
        view.cam = ptzCamera(nMount, view.lens, src.width() * 0.5, src.height() * 0.75, float(zoom));
    return view;
}

Table MakeTable(const View& view, const Source& src)
{
    Table t;
    t.resize(view.outW, view.outH);
    t.lumaStride = src.ls;
    t.chromaStride = src.cs;
    t.halfStride = src.hs.stride;
    t.chromaHalfStride = src.chs.stride;
    buildRows(view, t, 0, t.outH);
    return t;
}

// The whole view of a full-range source whose planes were just filled (its half copies made here).
std::vector<uint32_t> RemapAll(const View& view, Source& source, Table& table)
{
    source.makeHalves();
    table = MakeTable(view, source);
    std::vector<uint32_t> px(static_cast<size_t>(view.outW) * view.outH);
    remapRows(table, source.planes(), true, px.data(), 0, view.outH);
    return px;
}

} // namespace

class TestFecRemap : public QObject {
    Q_OBJECT

private slots:
    void vectorPathMatchesThePortableOne_data()
    {
        QTest::addColumn<int>("nMount");
        QTest::addColumn<int>("nKind");
        QTest::addColumn<QRectF>("circle"); // left, top, right - left, bottom - top; empty: fallback
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("wideScan");
        QTest::addColumn<QSize>("out");
        QTest::addColumn<QSize>("src");
        QTest::addColumn<int>("nPad");
        QTest::addColumn<bool>("bFull");

        const QRectF fallback;
        QTest::newRow("ceiling PTZ in the middle") << 3 << 0x100 << fallback << QPointF(0.5, 0.45) << 0.2 << 0.0
                                                   << QSize(64, 36) << QSize(203, 157) << 21 << false;
        QTest::newRow("ceiling PTZ at the rim, partly outside the lens")
            << 3 << 0x100 << fallback << QPointF(0.08, 0.5) << 0.0 << 0.0 << QSize(61, 35) << QSize(203, 157) << 21
            << false;
        QTest::newRow("floor PTZ, full range") << 2 << 0x100 << QRectF(0.1, 0.05, 0.8, 0.9) << QPointF(0.7, 0.3) << 0.8
                                               << 0.0 << QSize(40, 24) << QSize(160, 120) << 32 << true;
        QTest::newRow("wall PTZ") << 1 << 0x100 << fallback << QPointF(0.2, 0.6) << 0.5 << 0.0 << QSize(33, 19)
                                  << QSize(203, 157) << 0 << false;
        QTest::newRow("ceiling panorama, turned") << 3 << 0x300 << fallback << QPointF(0.5, 0.5) << 0.0 << 0.37
                                                  << QSize(101, 25) << QSize(203, 157) << 21 << false;
        QTest::newRow("floor dual 180") << 2 << 0x200 << QRectF(0.05, 0.1, 0.9, 0.85) << QPointF(0.5, 0.5) << 0.0 << 0.0
                                        << QSize(64, 33) << QSize(160, 120) << 0 << true;
        QTest::newRow("wall panorama") << 1 << 0x300 << fallback << QPointF(0.5, 0.5) << 0.0 << 0.0 << QSize(77, 29)
                                       << QSize(203, 157) << 21 << false;
        // The whole source, its last row and column included, in planes with no byte to spare.
        QTest::newRow("fisheye overview, unpadded planes")
            << 3 << 0x0 << fallback << QPointF(0.5, 0.5) << 0.0 << 0.0 << QSize(45, 37) << QSize(97, 61) << 0 << false;
        QTest::newRow("circle past the corners, unpadded planes")
            << 3 << 0x300 << QRectF(-0.4, -0.4, 1.8, 1.8) << QPointF(0.5, 0.5) << 0.0 << 0.1 << QSize(90, 30)
            << QSize(97, 61) << 0 << false;
        QTest::newRow("narrower than a vector")
            << 3 << 0x100 << fallback << QPointF(0.4, 0.6) << 0.3 << 0.0 << QSize(7, 3) << QSize(97, 61) << 5 << false;
        QTest::newRow("one row") << 3 << 0x300 << fallback << QPointF(0.5, 0.5) << 0.0 << 0.0 << QSize(50, 1)
                                 << QSize(97, 61) << 5 << true;
        // Most rows shrink the source by more than 2 and read the half copy, the inner ones the picture.
        QTest::newRow("small panorama, both levels") << 3 << 0x300 << fallback << QPointF(0.5, 0.5) << 0.0 << 0.2
                                                     << QSize(45, 11) << QSize(203, 157) << 21 << false;
    }

    void vectorPathMatchesThePortableOne()
    {
        if (!simdSupported(Simd::kAvx2))
            QSKIP("this processor has no AVX2");
        QFETCH(int, nMount);
        QFETCH(int, nKind);
        QFETCH(QRectF, circle);
        QFETCH(QPointF, centre);
        QFETCH(double, zoom);
        QFETCH(double, wideScan);
        QFETCH(QSize, out);
        QFETCH(QSize, src);
        QFETCH(int, nPad);
        QFETCH(bool, bFull);

        const Source source(src.width(), src.height(), nPad);
        View view;
        view.nKind = nKind;
        view.nMount = nMount;
        view.lens = circle.isEmpty() ? lensFromBox(0, 0, 0, 0, src.width(), src.height())
                                     : lensFromBox(float(circle.left()), float(circle.right()), float(circle.top()),
                                                   float(circle.bottom()), src.width(), src.height());
        view.srcW = src.width();
        view.srcH = src.height();
        view.outW = out.width();
        view.outH = out.height();
        view.wideScan = wideScan;
        if (nKind == kPtz)
            view.cam = ptzCamera(nMount, view.lens, centre.x() * src.width(), centre.y() * src.height(), float(zoom));
        const Table table = MakeTable(view, source);

        const size_t n = static_cast<size_t>(out.width()) * out.height();
        std::vector<uint32_t> scalar(n, 0x12345678u), vec(n, 0x87654321u);
        remapRows(table, source.planes(), bFull, scalar.data(), 0, out.height(), Simd::kScalar);
        // Bands of three rows: every other band starts on an odd row, in the middle of a chroma row.
        for (int y = 0; y < out.height(); y += 3)
            remapRows(table, source.planes(), bFull, vec.data(), y, std::min(out.height(), y + 3), Simd::kAvx2);

        int nInside = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t a = scalar[i], b = vec[i];
            nInside += (a & 0xffffffu) != 0;
            for (int shift : {0, 8, 16, 24}) {
                const int ca = int((a >> shift) & 0xff), cb = int((b >> shift) & 0xff);
                if (std::abs(ca - cb) > (shift == 24 ? 0 : 1))
                    QFAIL(qPrintable(QString("pixel (%1, %2): portable %3, AVX2 %4")
                                         .arg(i % size_t(out.width()))
                                         .arg(i / size_t(out.width()))
                                         .arg(a, 8, 16, QChar('0'))
                                         .arg(b, 8, 16, QChar('0'))));
            }
        }
        // The view shows some of the lens (a blank picture would match whatever the paths do).
        QVERIFY(nInside > 0);
    }

    void halfCopyIsTheMeanOfEachBlock_data()
    {
        QTest::addColumn<QSize>("src");
        QTest::addColumn<int>("nPad");
        QTest::addColumn<int>("simd");

        for (int simd : {int(Simd::kScalar), int(Simd::kAvx2)}) {
            const char* path = simd == int(Simd::kScalar) ? "portable" : "AVX2";
            // Odd sizes drop the last row and column; 203 leaves the vector loop a tail, 97 is all tail.
            QTest::addRow("%s, odd, padded", path) << QSize(203, 157) << 21 << simd;
            QTest::addRow("%s, narrower than a vector", path) << QSize(97, 61) << 0 << simd;
            QTest::addRow("%s, whole vectors, unpadded", path) << QSize(256, 8) << 0 << simd;
            QTest::addRow("%s, smallest", path) << QSize(4, 4) << 0 << simd;
        }
    }

    void halfCopyIsTheMeanOfEachBlock()
    {
        QFETCH(QSize, src);
        QFETCH(int, nPad);
        QFETCH(int, simd);
        if (!simdSupported(Simd(simd)))
            QSKIP("this processor has no AVX2");

        const Source source(src.width(), src.height(), nPad);
        const HalfSize hs = halfLuma(src.width(), src.height());
        QCOMPARE(hs.w, src.width() / 2);
        QCOMPARE(hs.h, src.height() / 2);
        std::vector<uint8_t> half(static_cast<size_t>(hs.stride) * hs.h, 0xa5);
        // In two calls, so a band that does not start at the first row shows.
        makeHalfRows(source.y.data(), source.ls, hs, half.data(), 0, hs.h / 2, Simd(simd));
        makeHalfRows(source.y.data(), source.ls, hs, half.data(), hs.h / 2, hs.h, Simd(simd));
        for (int y = 0; y < hs.h; ++y)
            for (int x = 0; x < hs.w; ++x) {
                const uint8_t* p = source.y.data() + static_cast<size_t>(2 * y) * source.ls + 2 * x;
                const double mean = (p[0] + p[1] + p[source.ls] + p[source.ls + 1]) / 4.0;
                const int got = half[static_cast<size_t>(y) * hs.stride + x];
                if (got != int(std::floor(mean + 0.5)))
                    QFAIL(qPrintable(QString("half pixel (%1, %2): %3, mean %4").arg(x).arg(y).arg(got).arg(mean)));
            }
    }

    // Both levels sample where the view points: over a ramp each pixel shows the ramp's value at the
    // source point the geometry gives, whichever planes its row reads (a half copy read half a pixel
    // off shows as 2 levels). The chroma ramp is read back through blue, 1.772 times the u term, at
    // the point of the pixel's 2 x 2 block.
    void levelsSampleWhereTheViewPoints_data()
    {
        QTest::addColumn<int>("nKind");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("out");
        QTest::addColumn<bool>("bAcross"); // the ramp rises down the picture rather than across it
        QTest::addColumn<bool>("bChroma"); // the ramp is in u, the luma flat

        for (bool bChroma : {false, true})
            for (bool bAcross : {false, true}) {
                const QString ramp = QString(bChroma ? "chroma" : "luma") + (bAcross ? " ramp down" : " ramp across");
                QTest::addRow("panorama, both levels, %s", qPrintable(ramp))
                    << int(kPano) << 0.0 << QSize(30, 8) << bAcross << bChroma;
                QTest::addRow("overview at a third, %s", qPrintable(ramp))
                    << int(kFish) << 0.0 << QSize(40, 33) << bAcross << bChroma;
                QTest::addRow("narrow PTZ, %s", qPrintable(ramp))
                    << int(kPtz) << 1.0 << QSize(40, 24) << bAcross << bChroma;
            }
    }

    void levelsSampleWhereTheViewPoints()
    {
        QFETCH(int, nKind);
        QFETCH(double, zoom);
        QFETCH(QSize, out);
        QFETCH(bool, bAcross);
        QFETCH(bool, bChroma);

        const QSize src(120, 100);
        Source source(src.width(), src.height(), 8);
        // Luma pixel i holds 2 i, the value at its centre of f(c) = 2 (c - 0.5); chroma pixel i, whose
        // centre is at luma coordinate 2 i + 1, holds 60 + 2 i, g(c) = 60 + c - 1.
        auto f = [&](double c) { return bChroma ? 60 + c - 1 : 2 * (c - 0.5); };
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x)
                source.y[static_cast<size_t>(y) * source.ls + x] =
                    static_cast<uint8_t>(bChroma ? 128 : 2 * (bAcross ? y : x));
        for (int y = 0; y < (src.height() + 1) / 2; ++y)
            for (int x = 0; x < (src.width() + 1) / 2; ++x) {
                source.u[static_cast<size_t>(y) * source.cs + x] =
                    static_cast<uint8_t>(bChroma ? 60 + 2 * (bAcross ? y : x) : 128);
                source.v[static_cast<size_t>(y) * source.cs + x] = 128;
            }
        const View view = MakeView(3, nKind, zoom, out, src);
        Table table;
        const std::vector<uint32_t> px = RemapAll(view, source, table);

        int nChecked = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                double sx, sy;
                // Luma at the pixel's centre, chroma at its block's.
                const double u = bChroma ? std::min(2.0 * (x / 2) + 1, double(out.width())) : x + 0.5;
                const double w = bChroma ? std::min(2.0 * (y / 2) + 1, double(out.height())) : y + 0.5;
                if (!viewToPixel(view, u / out.width(), w / out.height(), sx, sy))
                    continue;
                const double c = bAcross ? sy : sx;
                // Clamped at the picture's edges, where the ramp's bilinear view is not linear.
                if (c < 6 || c > (bAcross ? src.height() : src.width()) - 6)
                    continue;
                const QRgb rgb = px[static_cast<size_t>(y) * out.width() + x];
                const double want = bChroma ? 128 + 1.772 * (f(c) - 128) : f(c);
                const int got = bChroma ? qBlue(rgb) : qGreen(rgb);
                if (std::abs(got - want) > (bChroma ? 2.0 : 1.0))
                    QFAIL(qPrintable(QString("pixel (%1, %2), levels %3 %4: %5, the ramp at %6 gives %7")
                                         .arg(x)
                                         .arg(y)
                                         .arg(table.level[size_t(y)])
                                         .arg(table.clevel[size_t(y / 2)])
                                         .arg(got)
                                         .arg(c)
                                         .arg(want)));
                ++nChecked;
            }
        QVERIFY(nChecked > out.width() * out.height() / 4);
    }

    // A checkerboard of single pixels: a view that shrinks it by 3 shows grey, not a false pattern
    // (plain bilinear sampling at every third pixel picks the same colour again and again); a narrow
    // view keeps every square.
    void fineDetail_data()
    {
        QTest::addColumn<int>("nKind");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("out");
        QTest::addColumn<bool>("bResolved");

        QTest::newRow("overview at a third") << int(kFish) << 0.0 << QSize(40, 33) << false;
        QTest::newRow("narrow PTZ") << int(kPtz) << 1.0 << QSize(64, 36) << true;
    }

    void fineDetail()
    {
        QFETCH(int, nKind);
        QFETCH(double, zoom);
        QFETCH(QSize, out);
        QFETCH(bool, bResolved);

        const QSize src(120, 100);
        Source source(src.width(), src.height(), 8);
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x)
                source.y[static_cast<size_t>(y) * source.ls + x] = (x + y) % 2 ? 220 : 40;
        std::fill(source.u.begin(), source.u.end(), 128);
        std::fill(source.v.begin(), source.v.end(), 128);
        const View view = MakeView(3, nKind, zoom, out, src);
        Table table;
        const std::vector<uint32_t> px = RemapAll(view, source, table);

        // The spread of the middle half of the picture (clear of the lens's rim and the edges).
        int lo = 255, hi = 0;
        for (int y = out.height() / 4; y < out.height() * 3 / 4; ++y)
            for (int x = out.width() / 4; x < out.width() * 3 / 4; ++x) {
                const int g = qGreen(px[static_cast<size_t>(y) * out.width() + x]);
                lo = std::min(lo, g);
                hi = std::max(hi, g);
            }
        if (bResolved)
            QVERIFY2(hi - lo > 100, qPrintable(QString("%1 .. %2").arg(lo).arg(hi)));
        else
            QVERIFY2(hi - lo <= 2, qPrintable(QString("%1 .. %2").arg(lo).arg(hi)));
    }

    void tooSmallForAHalfCopy()
    {
        QCOMPARE(halfLuma(3, 100).w, 0);
        QCOMPARE(halfLuma(100, 3).h, 0);
        // A view of such a picture never reads a half copy, however much it shrinks it.
        const Source source(3, 40, 0);
        const Table t = MakeTable(MakeView(3, kFish, 0, QSize(1, 4), QSize(3, 40)), source);
        QVERIFY(!t.usesHalf());
    }

    // Which rows read the half copy follows how much each shrinks the source: a view of the whole
    // lens in a small picture reads it everywhere, a narrow one nowhere; a wide PTZ view stretches
    // its corners and keeps the picture; a panorama reads it from the rim down to the radius where a
    // row's step round the circle falls under 2 source pixels.
    void levelFollowsTheShrink_data()
    {
        QTest::addColumn<int>("nKind");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("out");
        QTest::addColumn<int>("nFirstFullRow"); // rows before it read the half copy, the rest the picture

        const QSize src(960, 800); // lens radius 400
        QTest::newRow("fisheye overview at a third") << int(kFish) << 0.0 << QSize(320, 266) << 266;
        QTest::newRow("fisheye overview at full size") << int(kFish) << 0.0 << src << 0;
        QTest::newRow("small PTZ, zoom 0.6") << int(kPtz) << 0.6 << QSize(64, 36) << 36;
        QTest::newRow("small PTZ, zoom 1") << int(kPtz) << 1.0 << QSize(64, 36) << 0;
        QTest::newRow("PTZ at 120 degrees") << int(kPtz) << 0.0 << QSize(160, 90) << 0;
        // Row y of 160 lies at radius r = (1 - (y + 0.5) / 160) * 400, 2.5 source pixels below the
        // next; its step round the circle, 2 pi r / 600, is at least 2 while r >= 191.0, that is up to
        // row 83 (r 191.25; row 84 has 188.75). A 1280 x 320 one steps 1.25 pixels down the rows.
        QTest::newRow("panorama 600 x 160") << int(kPano) << 0.0 << QSize(600, 160) << 84;
        QTest::newRow("panorama 1280 x 320") << int(kPano) << 0.0 << QSize(1280, 320) << 0;
    }

    void levelFollowsTheShrink()
    {
        QFETCH(int, nKind);
        QFETCH(double, zoom);
        QFETCH(QSize, out);
        QFETCH(int, nFirstFullRow);

        const QSize src(960, 800);
        const View view = MakeView(3, nKind, zoom, out, src);
        Table t;
        t.resize(out.width(), out.height());
        t.lumaStride = src.width();
        t.chromaStride = src.width() / 2;
        t.halfStride = halfLuma(src.width(), src.height()).stride;
        t.chromaHalfStride = halfLuma(src.width() / 2, src.height() / 2).stride;
        // In bands of 8 rows: a row's level does not depend on how the table is split.
        for (int y = 0; y < out.height(); y += 8)
            buildRows(view, t, y, std::min(out.height(), y + 8));
        for (int y = 0; y < out.height(); ++y)
            if (t.level[size_t(y)] != (y < nFirstFullRow ? 1 : 0))
                QFAIL(qPrintable(QString("row %1 reads level %2").arg(y).arg(t.level[size_t(y)])));
    }
};

QTEST_APPLESS_MAIN(TestFecRemap)
#include "tst_fecremap.moc"
