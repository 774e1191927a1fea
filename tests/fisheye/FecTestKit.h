// What the fisheye suites share: the room recording (tools/mkrecording --fisheye) and the numbers it
// was drawn with, the projections a correct correction must agree with, and a checkerboard-corner
// finder.
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "TestSupport.h"
#include "Vidarun.h"

namespace fectest {

constexpr double kPi = 3.14159265358979323846;

// The room recording: 960x800, lens circle centre (490, 395), radius 380 pixels; floor squares of
// 0.25 m one metre below the lens (FisheyeRoom.h).
constexpr int kW = 960, kH = 800;
constexpr double kCx = 490, kCy = 395, kR = 380;
constexpr double kSquare = 0.25, kFloor = 1.0;

// A suite's work folder with the room recording in it.
struct RoomFolder {
    QTemporaryDir dir;
    QString strRoom;

    bool Make()
    {
        strRoom = dir.filePath("room.mp4");
        return dir.isValid()
            && MakeWithTool(strRoom,
                            {"--fisheye", "490,395,380", "--size", "960x800", "--frames", "10", "--fps", "5", "--gop",
                             "5", "-q"});
    }
    QString Path(const QString& strName) const { return dir.filePath(strName); }
};

// The recording's lens circle as the parameter block carries it.
inline CYCLEPARAM RoomCircle()
{
    return CYCLEPARAM{float((kCx - kR) / kW), float((kCx + kR) / kW), float((kCy - kR) / kH), float((kCy + kR) / kH)};
}

// The largest circle inside the picture: what a missing circle must fall back to.
inline CYCLEPARAM InscribedCircle()
{
    const double r = std::min(kW, kH) / 2.0;
    return CYCLEPARAM{float((kW / 2.0 - r) / kW), float((kW / 2.0 + r) / kW), 0.0f, 1.0f};
}

struct V3 {
    double x, y, z;
};
inline double Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 Unit(V3 a)
{
    const double n = std::sqrt(Dot(a, a));
    return {a.x / n, a.y / n, a.z / n};
}

// Where the equidistant lens shows a point of the room (x right, y down the picture, z down), as
// fractions of the picture.
inline void RoomToPicture(V3 p, double& fx, double& fy)
{
    const V3 d = Unit(p);
    const double th = std::acos(d.z), q = std::hypot(d.x, d.y);
    const double rho = th / (kPi / 2) * kR;
    fx = (kCx + (q > 0 ? rho * d.x / q : 0)) / kW;
    fy = (kCy + (q > 0 ? rho * d.y / q : 0)) / kH;
}

// A pinhole camera at the lens looking at `look`, upright in the room (the ceiling lens looks down,
// so the room's up is -z), horizontal field fovDeg over a w x h picture: where it shows p.
inline bool PinholeProject(V3 look, double fovDeg, int w, int h, V3 p, double& px, double& py)
{
    const V3 f = Unit(look);
    const V3 upRef{0, 0, -1};
    const double k = Dot(upRef, f);
    const V3 up = Unit({upRef.x - k * f.x, upRef.y - k * f.y, upRef.z - k * f.z});
    const V3 down{-up.x, -up.y, -up.z};
    const V3 right{down.y * f.z - down.z * f.y, down.z * f.x - down.x * f.z, down.x * f.y - down.y * f.x};
    const double z = Dot(p, f);
    if (z <= 0)
        return false;
    const double focal = (w / 2.0) / std::tan(fovDeg * kPi / 360.0);
    px = w / 2.0 + focal * Dot(p, right) / z;
    py = h / 2.0 + focal * Dot(p, down) / z;
    return true;
}

// The shade the room shows in a direction (lens frame): 0 a dark floor square, 1 a light one, -1 a
// wall or within 0.02 m of a square's edge.
inline int FloorShade(V3 d)
{
    if (d.z <= 1e-9)
        return -1;
    const double x = d.x / d.z * kFloor, y = d.y / d.z * kFloor;
    if (std::abs(x) > 3.0 || std::abs(y) > 3.0)
        return -1;
    const double fx = x / kSquare - std::floor(x / kSquare), fy = y / kSquare - std::floor(y / kSquare);
    const double edge = 0.02 / kSquare;
    if (fx < edge || fx > 1 - edge || fy < edge || fy > 1 - edge)
        return -1;
    return (static_cast<long>(std::floor(x / kSquare)) + static_cast<long>(std::floor(y / kSquare))) % 2 != 0 ? 0 : 1;
}

inline double FovOfZoom(double z)
{
    return 120.0 - 105.0 * z;
}

// The checkerboard corner nearest (ex, ey) within +-radius pixels. A corner is a centre of point
// symmetry (the picture turned half round about it looks the same, also in perspective) with
// contrast around it; square interiors are symmetric too but flat.
inline QPointF FindCorner(const QImage& img, double ex, double ey, int radius = 6)
{
    auto g = [&](int x, int y) {
        x = std::clamp(x, 0, img.width() - 1);
        y = std::clamp(y, 0, img.height() - 1);
        return qGray(img.pixel(x, y));
    };
    constexpr int kDisc = 6;
    auto measure = [&](int x, int y, double& asym, double& contrast) {
        asym = contrast = 0;
        for (int dy = -kDisc; dy <= kDisc; ++dy)
            for (int dx = -kDisc; dx <= kDisc; ++dx) {
                if (dx * dx + dy * dy > kDisc * kDisc)
                    continue;
                const int a = g(x + dx, y + dy), b = g(x - dx, y - dy);
                asym += std::abs(a - b);
                contrast += std::abs(a - g(x, y)) + std::abs(g(x + dx, y + dy) - g(x + dy, y - dx));
            }
    };
    const int cx = int(std::floor(ex)), cy = int(std::floor(ey));
    double maxContrast = 0;
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            double a, c;
            measure(x, y, a, c);
            maxContrast = std::max(maxContrast, c);
        }
    double best = 1e18;
    int bx = -1000, by = -1000;
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            double a, c;
            measure(x, y, a, c);
            if (c >= 0.5 * maxContrast && a < best) {
                best = a;
                bx = x;
                by = y;
            }
        }
    // Sub-pixel: the bottom of a parabola through the best asymmetry and its neighbours.
    auto asymAt = [&](int x, int y) {
        double a, c;
        measure(x, y, a, c);
        return a;
    };
    auto dip = [](double l, double m, double r) {
        const double d = l - 2 * m + r;
        return d > 0 ? std::clamp(0.5 * (l - r) / d, -0.5, 0.5) : 0.0;
    };
    const double dx = dip(asymAt(bx - 1, by), best, asymAt(bx + 1, by));
    const double dy = dip(asymAt(bx, by - 1), best, asymAt(bx, by + 1));
    // Pixel k covers [k, k + 1): its centre is k + 0.5.
    return QPointF(bx + dx + 0.5, by + dy + 0.5);
}

// Sets the fields named by nUpType on a sub-port the way the engine does: get, edit, set.
inline bool SetFec(int nPort, int nSub, uint32_t nUpType, const std::function<void(FEC_PARAM&)>& edit)
{
    FEC_PARAM p;
    std::memset(&p, 0, sizeof p);
    if (!Vidr_FEC_GetParam(nPort, nSub, &p))
        return false;
    edit(p);
    p.nUpType = nUpType;
    return Vidr_FEC_SetParam(nPort, nSub, &p) != 0;
}

// The sub-port's corrected picture through Vidr_FEC_Capture (BMP).
inline QImage Capture(int nPort, int nSub, const QString& strDir)
{
    const QString path = QDir(strDir).filePath(QString("cap_%1_%2.bmp").arg(nPort).arg(nSub));
    QFile::remove(path);
    if (!Vidr_FEC_Capture(nPort, nSub, 1, QFile::encodeName(path).constData()))
        return QImage();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The mean grey level of an 8-bit grey picture (0 for an empty one).
inline double MeanLevel(const QImage& img)
{
    if (img.isNull() || img.width() * img.height() == 0)
        return 0;
    double fSum = 0;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* pRow = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x)
            fSum += pRow[x];
    }
    return fSum / (double(img.width()) * img.height());
}

// The horizontal shift s within [-nReach, nReach] for which after(x) best matches before(x - s) over the
// columns both hold (least mean absolute difference): positive when the content moved to the right.
// Both are 8-bit grey pictures of one size.
inline int BestHorizontalShift(const QImage& before, const QImage& after, int nReach)
{
    if (before.size() != after.size() || before.isNull())
        return INT_MIN;
    const int w = before.width(), h = before.height();
    int nBest = INT_MIN;
    double fBest = 1e30;
    for (int s = -nReach; s <= nReach; ++s) {
        const int x0 = std::max(0, s), x1 = std::min(w, w + s);
        if (x1 - x0 < w / 2)
            continue;
        double fSum = 0;
        for (int y = 0; y < h; ++y) {
            const uchar* pB = before.constScanLine(y);
            const uchar* pA = after.constScanLine(y);
            for (int x = x0; x < x1; ++x)
                fSum += std::abs(int(pA[x]) - int(pB[x - s]));
        }
        const double fMean = fSum / (double(x1 - x0) * h);
        if (fMean < fBest) {
            fBest = fMean;
            nBest = s;
        }
    }
    return nBest;
}

} // namespace fectest
