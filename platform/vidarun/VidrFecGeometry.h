// The fisheye correction's geometry: an equidistant lens (the distance from the circle's centre is
// proportional to the angle from the optical axis, 90 degrees at the rim) and the views made from it.
// Plain C++, no FFmpeg, no Qt; docs/fisheye.md draws the frames and angles.
//
// Directions are unit vectors in the lens frame: x to the right of the picture, y down the picture,
// z along the optical axis (into the scene). View coordinates (u, v) are fractions 0..1 of a view's
// picture, v downwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vidr::fec {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// The lens circle in picture pixels; an ellipse when the pixels are not square.
struct Lens {
    double cx = 0, cy = 0; // centre
    double rx = 1, ry = 1; // radii (90 degrees from the axis)
};

// The circle given as fractions left, right, top, bottom of a w x h picture. A zero, inverted,
// non-finite or tiny box (under kMinCircleFraction of the picture) falls back to the largest circle
// inscribed in the picture.
constexpr double kMinCircleFraction = 0.05;
Lens lensFromBox(float fLeft, float fRight, float fTop, float fBottom, int w, int h);

// Picture point (pixels, continuous: pixel k covers [k, k+1)) to its direction; points beyond the
// rim are taken at the rim.
Vec3 pixelToDir(const Lens& lens, double px, double py);
// Direction to its picture point; false for directions more than 90 degrees off the axis.
bool dirToPixel(const Lens& lens, const Vec3& d, double& px, double& py);

enum Mount { kWall = 1, kFloor = 2, kCeiling = 3 };
enum Kind { kFish = 0x0, kPtz = 0x100, kDual180 = 0x200, kPano = 0x300 };

// Horizontal field of view of a PTZ view in degrees: zoom 0 is 120, zoom 1 is 15, clamped between.
double ptzFovDegrees(float fZoom);

// Spherical coordinates that steering works in. Ceiling and floor: azimuth about the optical axis
// (atan2 of the picture's y and x) and the angle from the axis. Wall: pan about the vertical (the
// picture's y axis), positive to the right, and elevation, positive upwards.
struct Angles {
    double a = 0; // azimuth or pan, radians
    double b = 0; // angle from the axis or elevation, radians
};
Angles anglesOf(int nMount, const Vec3& d);
Vec3 dirOf(int nMount, const Angles& ang);
// Keeps angles where the lens sees: inside the circle, and on the wall within the front half.
Angles clampAngles(int nMount, Angles ang);

// A pinhole camera looking along f; right and down span its picture.
struct Camera {
    Vec3 f, right, down;
    double tanHalf = 1; // tan of half the horizontal field
};
// The PTZ camera looking at the picture point (px, py). Its picture is upright in the room: ceiling
// views have the horizon at the top, floor views the ceiling at the top, wall views the sky.
Camera ptzCamera(int nMount, const Lens& lens, double px, double py, float fZoom);

// Everything that fixes how one sub-port's picture is made from the source picture.
struct View {
    int nKind = kFish;
    int nMount = kCeiling;
    Lens lens;
    int srcW = 0, srcH = 0; // source picture
    int outW = 0, outH = 0; // the sub-port's picture
    Camera cam;             // kPtz
    double wideScan = 0;    // kPano and kDual180: turn of the seam, fraction of a full turn
};

// View point to source picture pixels; false where the view shows nothing (outside the lens).
bool viewToPixel(const View& v, double u, double w, double& px, double& py);
// View point to its direction; false where the view shows nothing.
bool viewToDir(const View& v, double u, double w, Vec3& d);
// Direction to a view point; false when the view cannot show it (for a PTZ view: behind the
// camera). The point may lie outside 0..1.
bool dirToView(const View& v, const Vec3& d, double& u, double& w);

// The border of a PTZ view projected into another view, as polylines in view fractions (split where
// the border crosses a panorama's seam or leaves the lens).
std::vector<std::vector<double>> outlineIn(const View& ptz, const View& overview, int nPerEdge = 24);

// Whether the direction lies inside the PTZ view's picture; dist is its distance from the centre,
// in half-widths.
bool ptzContains(const View& ptz, const Vec3& d, double* pDist = nullptr);

// Remap table: per output pixel the bilinear luma sample of the source; chroma (4:2:0, smooth) once
// per 2 x 2 block of output pixels, at the block's centre. Struct of arrays, clamped when built, so
// the remap reads every entry the same way: an offset of the top-left sample (always inside the
// plane), the weights of the right and lower samples in 128ths, and whether the lens sees the pixel
// (a pixel it does not is black, a chroma sample it does not is grey).
struct Taps {
    std::vector<int32_t> off;
    std::vector<uint8_t> fx, fy;
    std::vector<uint8_t> in; // 1 inside, 0 outside
    void resize(size_t n)
    {
        off.resize(n);
        fx.resize(n);
        fy.resize(n);
        in.resize(n);
    }
    void set(size_t i, int32_t o, uint8_t x, uint8_t y, uint8_t bIn)
    {
        off[i] = o;
        fx[i] = x;
        fy[i] = y;
        in[i] = bIn;
    }
};

// Where a row of the view shrinks the source by kHalfScale or more in every direction at every pixel
// it samples, its luma taps read the half-size copy of the luma plane instead (halfLuma()): plain
// bilinear sampling that steps over several source pixels aliases and reuses almost no cache line.
// A chroma row whose two luma rows do reads the half copies of the chroma planes in the same way.
struct Table {
    int outW = 0, outH = 0;
    int lumaStride = 0, chromaStride = 0;
    int halfStride = 0, chromaHalfStride = 0; // the half copies', set by the caller (halfLuma())
    Taps taps;                                // outW x outH
    Taps ctaps;                               // ceil(outW / 2) x ceil(outH / 2)
    std::vector<uint8_t> level;               // per output row: 0 reads the luma plane, 1 its half copy
    std::vector<uint8_t> clevel;              // per chroma row: 0 reads the chroma planes, 1 their half copies
    bool usesHalf() const;
    // Sizes the taps and levels for a w x h view (the strides are the caller's).
    void resize(int w, int h);
};

// A view row reads the half copy where it shrinks the source at least this much.
constexpr double kHalfScale = 2.0;

// The half-size copy of a w x h plane (luma, or chroma of (w + 1) / 2 x (h + 1) / 2): each pixel the
// mean of a 2 x 2 block (an odd last row or column is left out). Empty (w or h 0) when the plane is
// too small to have one.
struct HalfSize {
    int w = 0, h = 0, stride = 0;
};
HalfSize halfLuma(int srcW, int srcH);

// Fills rows [y0, y1) of the table (sized by resize(), strides set), y0 even, with their chroma rows
// and levels; rows that shrink the source by halfScale or more read the half copy.
void buildRows(const View& v, Table& t, int y0, int y1, double halfScale = kHalfScale);

} // namespace vidr::fec
