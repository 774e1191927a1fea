#include "VidrFecGeometry.h"

#include <algorithm>
#include <cmath>

namespace vidr::fec {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2;
// The wall panorama shows elevations up to this angle above and below the horizon.
const double kWallPanoTan = std::tan(60.0 * kPi / 180.0);
// Steering keeps the centre this far inside the rim.
constexpr double kEdgeMargin = 0.5 * kPi / 180.0;

double dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 add(const Vec3& a, const Vec3& b, double k)
{
    return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z};
}

double norm(const Vec3& a)
{
    return std::sqrt(dot(a, a));
}

Vec3 unit(const Vec3& a)
{
    const double n = norm(a);
    return n > 0 ? Vec3{a.x / n, a.y / n, a.z / n} : Vec3{0, 0, 1};
}

// Fraction of a full turn, wrapped into [0, 1).
double wrapTurn(double t)
{
    t -= std::floor(t);
    return t >= 1.0 ? 0.0 : t;
}

// Azimuth at the left edge of a ceiling or floor panorama before any wide-scan turn: the top of the
// fisheye picture.
constexpr double kPanoStart = -kHalfPi;

// The azimuth grows to the right of a ceiling panorama and to the left of a floor one, so neither is
// mirrored when seen from inside the room.
double panoSign(int nMount)
{
    return nMount == kFloor ? -1.0 : 1.0;
}

// Ceiling: the horizon on top; floor: the zenith on top.
double panoAxisAngle(int nMount, double w)
{
    return nMount == kFloor ? w * kHalfPi : (1.0 - w) * kHalfPi;
}

double panoRow(int nMount, double b)
{
    return nMount == kFloor ? b / kHalfPi : 1.0 - b / kHalfPi;
}

} // namespace

Lens lensFromBox(float fLeft, float fRight, float fTop, float fBottom, int w, int h)
{
    Lens l;
    const bool bFinite = std::isfinite(fLeft) && std::isfinite(fRight) && std::isfinite(fTop) && std::isfinite(fBottom);
    const double bw = bFinite ? (static_cast<double>(fRight) - fLeft) * w : 0;
    const double bh = bFinite ? (static_cast<double>(fBottom) - fTop) * h : 0;
    const double minSide = kMinCircleFraction * std::min(w, h);
    if (bw < minSide || bh < minSide || bw < 2 || bh < 2) {
        l.cx = w / 2.0;
        l.cy = h / 2.0;
        l.rx = l.ry = std::max(1.0, std::min(w, h) / 2.0);
        return l;
    }
    l.cx = (static_cast<double>(fLeft) + fRight) / 2 * w;
    l.cy = (static_cast<double>(fTop) + fBottom) / 2 * h;
    l.rx = bw / 2;
    l.ry = bh / 2;
    return l;
}

Vec3 pixelToDir(const Lens& lens, double px, double py)
{
    const double dx = (px - lens.cx) / lens.rx, dy = (py - lens.cy) / lens.ry;
    const double rho = std::min(1.0, std::hypot(dx, dy));
    if (rho <= 0)
        return {0, 0, 1};
    const double th = rho * kHalfPi, s = std::sin(th) / std::hypot(dx, dy);
    return {dx * s, dy * s, std::cos(th)};
}

bool dirToPixel(const Lens& lens, const Vec3& d, double& px, double& py)
{
    const double th = std::acos(std::clamp(d.z / norm(d), -1.0, 1.0));
    if (th > kHalfPi + 1e-9)
        return false;
    const double q = std::hypot(d.x, d.y);
    const double rho = th / kHalfPi;
    px = lens.cx + (q > 0 ? lens.rx * rho * d.x / q : 0);
    py = lens.cy + (q > 0 ? lens.ry * rho * d.y / q : 0);
    return true;
}

double ptzFovDegrees(float fZoom)
{
    const double z = std::isfinite(fZoom) ? std::clamp(static_cast<double>(fZoom), 0.0, 1.0) : 0.0;
    return 120.0 - z * 105.0;
}

Angles anglesOf(int nMount, const Vec3& d)
{
    const Vec3 u = unit(d);
    if (nMount == kWall)
        return {std::atan2(u.x, u.z), std::asin(std::clamp(-u.y, -1.0, 1.0))};
    return {std::atan2(u.y, u.x), std::acos(std::clamp(u.z, -1.0, 1.0))};
}

Vec3 dirOf(int nMount, const Angles& ang)
{
    if (nMount == kWall)
        return {std::cos(ang.b) * std::sin(ang.a), -std::sin(ang.b), std::cos(ang.b) * std::cos(ang.a)};
    return {std::sin(ang.b) * std::cos(ang.a), std::sin(ang.b) * std::sin(ang.a), std::cos(ang.b)};
}

Angles clampAngles(int nMount, Angles ang)
{
    if (nMount == kWall) {
        ang.a = std::clamp(ang.a, -kHalfPi + kEdgeMargin, kHalfPi - kEdgeMargin);
        ang.b = std::clamp(ang.b, -kHalfPi + kEdgeMargin, kHalfPi - kEdgeMargin);
        return ang;
    }
    ang.a = std::remainder(ang.a, 2 * kPi);
    ang.b = std::clamp(ang.b, 0.0, kHalfPi - kEdgeMargin);
    return ang;
}

Camera ptzCamera(int nMount, const Lens& lens, double px, double py, float fZoom)
{
    Camera c;
    c.f = pixelToDir(lens, px, py);
    // The room's up in the lens frame: a ceiling lens looks down (up is against the axis), a floor
    // lens looks up, a wall lens has up at the top of its picture.
    const Vec3 upRef = nMount == kWall ? Vec3{0, -1, 0} : nMount == kFloor ? Vec3{0, 0, 1} : Vec3{0, 0, -1};
    Vec3 up = add(upRef, c.f, -dot(upRef, c.f));
    if (norm(up) < 1e-6) // looking straight along the room's up: keep the picture's top on top
        up = nMount == kWall ? Vec3{0, 0, 1} : Vec3{0, -1, 0};
    up = unit(up);
    c.down = {-up.x, -up.y, -up.z};
    c.right = cross(c.down, c.f); // right-handed like the lens frame (x right, y down, z ahead)
    c.tanHalf = std::tan(ptzFovDegrees(fZoom) * kPi / 360.0);
    return c;
}

bool viewToDir(const View& v, double u, double w, Vec3& d)
{
    switch (v.nKind) {
    case kPtz: {
        const double aspect = v.outW > 0 ? static_cast<double>(v.outH) / v.outW : 1.0;
        const double a = (2 * u - 1) * v.cam.tanHalf, b = (2 * w - 1) * v.cam.tanHalf * aspect;
        d = unit(add(add(v.cam.f, v.cam.right, a), v.cam.down, b));
        return true;
    }
    case kPano:
    case kDual180: {
        if (v.nMount == kWall) {
            const double a = (u - 0.5) * kPi, h = (0.5 - w) * 2 * kWallPanoTan;
            d = unit(Vec3{std::sin(a), -h, std::cos(a)});
            return true;
        }
        double t = u, row = w;
        if (v.nKind == kDual180) {
            const int half = w < 0.5 ? 0 : 1;
            t = (u + half) / 2;
            row = 2 * w - half;
        }
        const double a = kPanoStart + panoSign(v.nMount) * 2 * kPi * (t + v.wideScan);
        d = dirOf(kCeiling, {a, panoAxisAngle(v.nMount, row)});
        return true;
    }
    default: {
        const double px = u * v.srcW, py = w * v.srcH;
        const double dx = (px - v.lens.cx) / v.lens.rx, dy = (py - v.lens.cy) / v.lens.ry;
        if (std::hypot(dx, dy) > 1.0)
            return false;
        d = pixelToDir(v.lens, px, py);
        return true;
    }
    }
}

bool viewToPixel(const View& v, double u, double w, double& px, double& py)
{
    if (v.nKind == kFish) {
        px = u * v.srcW;
        py = w * v.srcH;
        return true;
    }
    Vec3 d;
    return viewToDir(v, u, w, d) && dirToPixel(v.lens, d, px, py);
}

bool dirToView(const View& v, const Vec3& dIn, double& u, double& w)
{
    const Vec3 d = unit(dIn);
    switch (v.nKind) {
    case kPtz: {
        const double z = dot(d, v.cam.f);
        if (z <= 1e-9)
            return false;
        const double aspect = v.outW > 0 ? static_cast<double>(v.outH) / v.outW : 1.0;
        u = (dot(d, v.cam.right) / z / v.cam.tanHalf + 1) / 2;
        w = (dot(d, v.cam.down) / z / (v.cam.tanHalf * aspect) + 1) / 2;
        return true;
    }
    case kPano:
    case kDual180: {
        if (v.nMount == kWall) {
            const double q = std::hypot(d.x, d.z);
            if (d.z < 0 || q <= 0)
                return false;
            u = std::atan2(d.x, d.z) / kPi + 0.5;
            w = 0.5 - (-d.y / q) / (2 * kWallPanoTan);
            return true;
        }
        const Angles ang = anglesOf(kCeiling, d);
        if (ang.b > kHalfPi + 1e-9)
            return false;
        const double t = wrapTurn((ang.a - kPanoStart) * panoSign(v.nMount) / (2 * kPi) - v.wideScan);
        const double row = panoRow(v.nMount, ang.b);
        if (v.nKind == kPano) {
            u = t;
            w = row;
        } else {
            const int half = t < 0.5 ? 0 : 1;
            u = 2 * t - half;
            w = (row + half) / 2;
        }
        return true;
    }
    default: {
        double px, py;
        if (!dirToPixel(v.lens, d, px, py))
            return false;
        u = px / v.srcW;
        w = py / v.srcH;
        return true;
    }
    }
}

std::vector<std::vector<double>> outlineIn(const View& ptz, const View& overview, int nPerEdge)
{
    std::vector<std::vector<double>> lines(1);
    const int n = std::max(2, nPerEdge);
    double lastU = 0, lastW = 0;
    bool bHave = false;
    for (int i = 0; i <= 4 * n; ++i) {
        const int edge = (i / n) % 4;
        const double t = static_cast<double>(i % n) / n;
        double u = 0, w = 0;
        switch (edge) {
        case 0: u = t, w = 0; break;
        case 1: u = 1, w = t; break;
        case 2: u = 1 - t, w = 1; break;
        default: u = 0, w = 1 - t; break;
        }
        Vec3 d;
        double ou = 0, ow = 0;
        const bool bOk = viewToDir(ptz, u, w, d) && dirToView(overview, d, ou, ow);
        // A jump of more than half the picture is the panorama's seam (or the dual view's other
        // half): start a new line there.
        if (!bOk || (bHave && (std::abs(ou - lastU) > 0.5 || std::abs(ow - lastW) > 0.25))) {
            if (!lines.back().empty())
                lines.emplace_back();
            bHave = false;
        }
        if (bOk) {
            lines.back().push_back(ou);
            lines.back().push_back(ow);
            lastU = ou;
            lastW = ow;
            bHave = true;
        }
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const auto& l) { return l.size() < 4; }), lines.end());
    return lines;
}

bool ptzContains(const View& ptz, const Vec3& d, double* pDist)
{
    double u, w;
    if (!dirToView(ptz, d, u, w) || u < 0 || u > 1 || w < 0 || w > 1)
        return false;
    if (pDist)
        *pDist = std::hypot(2 * u - 1, 2 * w - 1);
    return true;
}

bool Table::usesHalf() const
{
    return std::find(level.begin(), level.end(), uint8_t{1}) != level.end()
        || std::find(clevel.begin(), clevel.end(), uint8_t{1}) != clevel.end();
}

void Table::resize(int w, int h)
{
    outW = w;
    outH = h;
    taps.resize(static_cast<size_t>(w) * h);
    ctaps.resize(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2));
    level.assign(static_cast<size_t>(h), 0);
    clevel.assign(static_cast<size_t>((h + 1) / 2), 0);
}

HalfSize halfLuma(int srcW, int srcH)
{
    HalfSize s;
    if (srcW < 4 || srcH < 4)
        return s;
    s.w = srcW / 2;
    s.h = srcH / 2;
    s.stride = (s.w + 31) & ~31;
    return s;
}

namespace {

// The least a pixel shrinks the source in any direction, given the source steps to its neighbours
// along the row (a) and across rows (b): the smaller singular value of the 2 x 2 map [a b], as
// |det| / the larger one (no cancellation when the two are far apart).
double leastShrink(double ax, double ay, double bx, double by)
{
    const double s = ax * ax + ay * ay + bx * bx + by * by, det = std::abs(ax * by - ay * bx);
    const double big = std::sqrt((s + std::sqrt(std::max(0.0, s * s - 4 * det * det))) / 2);
    return big > 0 ? det / big : 0.0;
}

// Source points of the output rows a band's levels are decided from; reused per thread.
struct RowPoints {
    int r0 = 0, w = 0;
    std::vector<double> xy;
    std::vector<uint8_t> ok;
    bool at(int r, int x, double& px, double& py) const
    {
        const size_t i = static_cast<size_t>(r - r0) * w + x;
        px = xy[2 * i];
        py = xy[2 * i + 1];
        return ok[i] != 0;
    }
    // The source step from (r, x) to its neighbour (r + dr, x + dx) or from the one opposite,
    // whichever is shorter and exists (rows r0 to r1); false when neither does. The shorter one keeps
    // a row or column beside a jump (the seam between a dual view's halves) honest.
    bool step(int r, int x, int dr, int dx, int r1, double& sx, double& sy) const
    {
        double px, py, qx, qy;
        at(r, x, px, py);
        bool bHave = false;
        for (int k : {1, -1}) {
            const int nr = r + k * dr, nx = x + k * dx;
            if (nr < r0 || nr > r1 || nx < 0 || nx >= w || !at(nr, nx, qx, qy))
                continue;
            const double ex = k * (qx - px), ey = k * (qy - py);
            if (!bHave || ex * ex + ey * ey < sx * sx + sy * sy) {
                sx = ex;
                sy = ey;
            }
            bHave = true;
        }
        return bHave;
    }
};

} // namespace

void buildRows(const View& v, Table& t, int y0, int y1, double halfScale)
{
    const int sw = std::max(2, v.srcW), sh = std::max(2, v.srcH);
    const int cw = std::max(2, (sw + 1) / 2), ch = std::max(2, (sh + 1) / 2);
    const HalfSize hs = halfLuma(v.srcW, v.srcH), chs = halfLuma(cw, ch);
    // One tap: the source point (sx, sy), in pixels of a plane of w x h with the given stride,
    // as the top-left neighbour's offset and the two blend weights in 1/128.
    auto place = [](Taps& taps, size_t i, double sx, double sy, int w, int h, int stride) {
        auto split = [](double s, int n, int& i0, unsigned char& f) {
            s = std::clamp(s, 0.0, static_cast<double>(n - 1));
            i0 = std::min(static_cast<int>(s), n - 2);
            f = static_cast<unsigned char>(std::lround((s - i0) * 128));
        };
        int ix, iy;
        unsigned char fx, fy;
        split(sx, w, ix, fx);
        split(sy, h, iy, fy);
        taps.set(i, iy * stride + ix, fx, fy, 1);
    };
    y0 = std::clamp(y0, 0, t.outH);
    y1 = std::clamp(y1, y0, t.outH);
    if (y0 == y1)
        return;
    // The rows of the band and one on either side: a row's level never depends on how the table is
    // split into bands.
    thread_local RowPoints pts;
    pts.r0 = std::max(0, y0 - 1);
    pts.w = t.outW;
    const int r1 = std::min(t.outH - 1, y1);
    const size_t n = static_cast<size_t>(r1 - pts.r0 + 1) * t.outW;
    pts.xy.resize(2 * n);
    pts.ok.resize(n);
    for (int r = pts.r0; r <= r1; ++r) {
        const double w = (r + 0.5) / t.outH;
        for (int x = 0; x < t.outW; ++x) {
            const size_t i = static_cast<size_t>(r - pts.r0) * t.outW + x;
            pts.ok[i] = viewToPixel(v, (x + 0.5) / t.outW, w, pts.xy[2 * i], pts.xy[2 * i + 1]) ? 1 : 0;
        }
    }
    for (int y = y0; y < y1; ++y) {
        // Half when every pixel the lens sees shrinks the source enough; a pixel with no neighbour
        // in a direction (a one-row view, a lone pixel at the rim) keeps the row on the full plane.
        bool bHalf = hs.w > 0;
        bool bAny = false;
        for (int x = 0; bHalf && x < t.outW; ++x) {
            double px, py, ax = 0, ay = 0, bx = 0, by = 0;
            if (!pts.at(y, x, px, py))
                continue;
            const bool bAlong = pts.step(y, x, 0, 1, r1, ax, ay);
            const bool bAcross = pts.step(y, x, 1, 0, r1, bx, by);
            bHalf = bAlong && bAcross && leastShrink(ax, ay, bx, by) >= halfScale;
            bAny = true;
        }
        bHalf = bHalf && bAny;
        t.level[static_cast<size_t>(y)] = bHalf ? 1 : 0;
        const size_t row = static_cast<size_t>(y) * t.outW;
        for (int x = 0; x < t.outW; ++x) {
            double px, py;
            if (!pts.at(y, x, px, py)) {
                t.taps.set(row + x, 0, 0, 0, 0);
                continue;
            }
            // Half-copy pixel k covers source pixels 2k and 2k + 1.
            if (bHalf)
                place(t.taps, row + x, px / 2 - 0.5, py / 2 - 0.5, hs.w, hs.h, t.halfStride);
            else
                place(t.taps, row + x, px - 0.5, py - 0.5, sw, sh, t.lumaStride);
        }
    }
    const int ctw = (t.outW + 1) / 2;
    for (int cy = y0 / 2; cy < (y1 + 1) / 2; ++cy) {
        // Its luma rows 2 cy and 2 cy + 1 (when there is one) both shrink enough: so does the chroma,
        // sampled at half the density from a plane of half the size.
        const size_t ly = static_cast<size_t>(2 * cy);
        const bool bHalf = chs.w > 0 && t.level[ly] != 0 && (ly + 1 >= t.level.size() || t.level[ly + 1] != 0);
        t.clevel[static_cast<size_t>(cy)] = bHalf ? 1 : 0;
        const size_t row = static_cast<size_t>(cy) * ctw;
        const double w = std::min(2.0 * cy + 1.0, static_cast<double>(t.outH)) / t.outH;
        for (int cx = 0; cx < ctw; ++cx) {
            double px, py;
            if (!viewToPixel(v, std::min(2.0 * cx + 1.0, static_cast<double>(t.outW)) / t.outW, w, px, py)) {
                t.ctaps.set(row + cx, 0, 0, 0, 0);
                continue;
            }
            if (bHalf)
                place(t.ctaps, row + cx, px / 4 - 0.5, py / 4 - 0.5, chs.w, chs.h, t.chromaHalfStride);
            else
                place(t.ctaps, row + cx, px / 2 - 0.5, py / 2 - 0.5, cw, ch, t.chromaStride);
        }
    }
}

} // namespace vidr::fec
