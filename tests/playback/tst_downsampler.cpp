// The frame down-sampler against a synthetic source whose luma encodes row and column.
#include "tst_downsampler.h"

#include <QtTest>

#include <vector>

#include "FrameDownSampler.h"

namespace {

// Destination frame size used by every shapes row; each of its chroma planes is therefore 48 x 32.
constexpr int DW = 96, DH = 64;
// The source chroma planes are constant, so any chroma sample inside the picture must equal one of
// these values, whatever position the down-sampler reads from.
constexpr uint8_t U_VALUE = 60, V_VALUE = 200;

// Gives each source pixel a value that depends on both row and column, so the expected output can
// be computed from the sampling position alone.
uint8_t SourceLuma(int row, int col)
{
    // The modulo keeps the result within 0..250, so it fits a byte without wrapping; for example
    // row 10, column 10 gives (30 + 70) % 251 = 100.
    return static_cast<uint8_t>((row * 3 + col * 7) % 251);
}

std::vector<uint8_t> MakeSource(int w, int h)
{
    // Planar 4:2:0 size: w*h luma bytes followed by two quarter-size chroma planes.
    std::vector<uint8_t> src(static_cast<size_t>(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src[static_cast<size_t>(y) * w + x] = SourceLuma(y, x);
    // Size of one chroma plane; for 1920x1080 that is 960 * 540 = 518400 bytes.
    const size_t q = static_cast<size_t>(w / 2) * (h / 2);
    // The first chroma plane after the luma is filled with V_VALUE and the second with U_VALUE, so
    // the planes are laid out Y, V, U.
    std::fill(src.begin() + static_cast<ptrdiff_t>(w) * h, src.begin() + static_cast<ptrdiff_t>(w) * h + q, V_VALUE);
    std::fill(src.begin() + static_cast<ptrdiff_t>(w) * h + q, src.end(), U_VALUE);
    return src;
}

// Runs one down-sample into a fresh 96x64 buffer that is pre-filled with fill, and passes the
// result code back through pResult.
std::vector<uint8_t> Run(std::vector<uint8_t>& src, int w, int h, uint8_t fill, int* pResult)
{
    // 96 * 64 * 3 / 2 = 9216 bytes, holding the luma plane and both chroma planes.
    std::vector<uint8_t> dst(DW * DH * 3 / 2, fill);
    TRELDS_DownSmpParam p{src.data(), w, h, dst.data(), DW, DH};
    *pResult = TRELDS_DownSmpOneFrame(&p);
    return dst;
}

} // namespace

void TestDownSampler::shapes_data()
{
    QTest::addColumn<int>("srcW");
    QTest::addColumn<int>("srcH");
    // Luma: picture rows [top, top + rows) and columns [left, left + cols), the rest black.
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("cols");
    // Source sampling: output (i, j) averages source (rowStart + i*step, j*step) and (.., j*step + pos).
    QTest::addColumn<int>("rowStart");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("pos");
    // Chroma picture rows [ctop, ctop + crows) and columns [cleft, cleft + ccols) of each 48 x 32 plane.
    QTest::addColumn<int>("ctop");
    QTest::addColumn<int>("crows");
    QTest::addColumn<int>("cleft");
    QTest::addColumn<int>("ccols");

    // Worked check for the first output pixel of this row (x 0, y 4): i = 0 and j = 0, so it
    // averages SourceLuma(10, 0) = 30 and SourceLuma(10, 10) = 100, giving (30 + 100 + 1) >> 1 =
    // 65.
    QTest::newRow("1920x1080 letterbox") << 1920 << 1080 << 4 << 52 << 0 << 96 << 10 << 20 << 10 << 2 << 26 << 0 << 48;
    QTest::newRow("704x576 pillarbox") << 704 << 576 << 0 << 64 << 8 << 78 << 4 << 9 << 4 << 0 << 32 << 4 << 39;
    QTest::newRow("384x256 same ratio, no bars")
        << 384 << 256 << 0 << 64 << 0 << 96 << 2 << 4 << 2 << 0 << 32 << 0 << 48;
    // step -1 marks a fractional scale (160 / 96 is about 1.67); this row skips the per-pixel
    // average check and uses the nearest-pixel check further down.
    QTest::newRow("160x96, scale below 2") << 160 << 96 << 2 << 56 << 0 << 96 << 0 << -1 << 0 << 1 << 28 << 0 << 48;
}

void TestDownSampler::shapes()
{
    QFETCH(int, srcW);
    QFETCH(int, srcH);
    QFETCH(int, top);
    QFETCH(int, rows);
    QFETCH(int, left);
    QFETCH(int, cols);
    QFETCH(int, rowStart);
    QFETCH(int, step);
    QFETCH(int, pos);
    QFETCH(int, ctop);
    QFETCH(int, crows);
    QFETCH(int, cleft);
    QFETCH(int, ccols);

    std::vector<uint8_t> src = MakeSource(srcW, srcH);
    int nResult = 0;
    // The 0xAA fill differs from black, so any luma or chroma byte that the down-sampler left
    // unwritten would show up in the checks below.
    const std::vector<uint8_t> dst = Run(src, srcW, srcH, 0xAA, &nResult);
    QCOMPARE(nResult, TRELDS_OK);
    // Every byte is written: a second run over a different fill gives the same picture.
    int nResult2 = 0;
    QVERIFY(Run(src, srcW, srcH, 0x55, &nResult2) == dst);

    for (int y = 0; y < DH; ++y) {
        for (int x = 0; x < DW; ++x) {
            const uint8_t v = dst[static_cast<size_t>(y) * DW + x];
            const bool bPicture = y >= top && y < top + rows && x >= left && x < left + cols;
            if (!bPicture) {
                // Outside the picture area, luma must be black (0).
                QVERIFY2(v == 0, qPrintable(QString("luma bar (%1,%2) = %3").arg(x).arg(y).arg(v)));
                continue;
            }
            if (step < 0)
                continue; // fractional scale: checked below by value range only
            const int i = y - top, j = x - left;
            const int sr = rowStart + i * step;
            const int sc = j * step;
            // Rounded average of the two horizontally separated samples; the + 1 rounds halves up.
            const int expected = (SourceLuma(sr, sc) + SourceLuma(sr, sc + pos) + 1) >> 1;
            QVERIFY2(v == expected,
                     qPrintable(QString("luma (%1,%2) = %3, expected %4").arg(x).arg(y).arg(v).arg(expected)));
        }
    }
    if (step < 0) {
        // pos 0: every output pixel is exactly one source pixel of the row it picks.
        const float scale = srcW / float(DW);
        // Fixed-point step with 10 fractional bits; for 160 / 96 it is int(1.6667 * 1024) = 1706,
        // so output column 3 reads source column (1706 * 3) >> 10 = 4.
        const int nStep = int(scale * 1024);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                QCOMPARE(int(dst[static_cast<size_t>(top + i) * DW + left + j]),
                         int(SourceLuma((nStep * i) >> 10, (nStep * j) >> 10)));
    }
    // The destination keeps the source plane order, so the V plane comes first and the U plane
    // follows it.
    const uint8_t* planes[2] = {dst.data() + DW * DH, dst.data() + DW * DH + (DW / 2) * (DH / 2)};
    const uint8_t values[2] = {V_VALUE, U_VALUE};
    for (int p = 0; p < 2; ++p) {
        for (int y = 0; y < DH / 2; ++y) {
            for (int x = 0; x < DW / 2; ++x) {
                const bool bPicture = y >= ctop && y < ctop + crows && x >= cleft && x < cleft + ccols;
                // Inside the picture, chroma must equal the constant source value; outside it,
                // chroma must be 128, the neutral level for 8-bit chroma.
                QCOMPARE(int(planes[p][y * (DW / 2) + x]), bPicture ? int(values[p]) : 128);
            }
        }
    }
}

void TestDownSampler::refusals_data()
{
    QTest::addColumn<int>("srcW");
    QTest::addColumn<int>("srcH");
    QTest::addColumn<int>("dstW");
    QTest::addColumn<int>("dstH");
    QTest::addColumn<bool>("nullSrc");
    QTest::addColumn<bool>("nullDst");
    QTest::newRow("source width not a multiple of 4") << 94 << 64 << 96 << 64 << false << false;
    // 1366 leaves a remainder of 2 when divided by 4, so this row hits the same width rule as the
    // row above it.
    QTest::newRow("1366x768 is refused") << 1366 << 768 << 96 << 64 << false << false;
    QTest::newRow("destination larger than the source") << 100 << 100 << 200 << 100 << false << false;
    // Zero width and height for both source and destination.
    QTest::newRow("zero size") << 0 << 64 << 0 << 64 << false << false;
    QTest::newRow("null source") << 192 << 128 << 96 << 64 << true << false;
    QTest::newRow("null destination") << 192 << 128 << 96 << 64 << false << true;
}

void TestDownSampler::refusals()
{
    QFETCH(int, srcW);
    QFETCH(int, srcH);
    QFETCH(int, dstW);
    QFETCH(int, dstH);
    QFETCH(bool, nullSrc);
    QFETCH(bool, nullDst);
    // The buffers are sized from at least 4x4, so even the zero-size rows pass a real, non-empty
    // buffer, and the refusal then depends only on the parameters.
    std::vector<uint8_t> src(static_cast<size_t>(std::max(srcW, 4)) * std::max(srcH, 4) * 2, 1);
    std::vector<uint8_t> dst(static_cast<size_t>(std::max(dstW, 4)) * std::max(dstH, 4) * 2, 7);
    // Copy of the destination, used to prove that a refused call writes nothing.
    const std::vector<uint8_t> before = dst;
    TRELDS_DownSmpParam p{nullSrc ? nullptr : src.data(), srcW, srcH, nullDst ? nullptr : dst.data(), dstW, dstH};
    QCOMPARE(TRELDS_DownSmpOneFrame(&p), TRELDS_ERR_INVALID);
    QVERIFY(dst == before);
    // A missing parameter block gives a different error code from invalid contents.
    QCOMPARE(TRELDS_DownSmpOneFrame(nullptr), TRELDS_ERR_PARAM);
}
