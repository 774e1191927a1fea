/*
 * Renders a synthetic fisheye view of a checkerboard room into a 4:2:0 picture once, then copies
 * that picture into each video frame with optional luma noise. DrawFisheyeRoom shoots four rays
 * per pixel through sample, which turns a pixel position into a ray by the equidistant lens model,
 * and colourOf, which finds the floor or wall the ray meets and that surface's checker colour.
 * CopyFisheyeRoom copies the stored planes row by row into the frame's strided planes and adds
 * noise seeded by the frame number, so a frame's grain repeats across runs but differs between
 * frames.
 */
#include "FisheyeRoom.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSquare = 0.25; // metres
constexpr double kFloor = 1.0;   // metres below the lens
constexpr double kWall = 3.0;    // metres from the lens

struct Yuv {
    double y, u, v;
};

bool dark(double a, double b)
{
    // The parity of the two square indices picks the colour, and floor keeps it correct on the
    // negative side: a=-0.1, b=0 gives -1 + 0 = -1, and -1 % 2 is -1, so that square is dark.
    return (static_cast<long>(std::floor(a / kSquare)) + static_cast<long>(std::floor(b / kSquare))) % 2 != 0;
}

// What the ray (x right, y down the picture, z down into the room) meets.
Yuv colourOf(double x, double y, double z)
{
    // A ray going downwards meets the floor plane at t = 1/z; it counts as floor only while that
    // point lies inside the 3 m square. For example, (0.5, 0, 0.5) gives t=2 and the point (1, 0),
    // which is a light square with luma 220.
    if (z > 1e-9) {
        const double t = kFloor / z;
        if (std::abs(x * t) <= kWall && std::abs(y * t) <= kWall)
            return dark(x * t, y * t) ? Yuv{30, 128, 128} : Yuv{220, 128, 128};
    }
    // A wall: the nearer of the two planes the ray heads for.
    const double tx = std::abs(x) > 1e-12 ? kWall / std::abs(x) : 1e30;
    const double ty = std::abs(y) > 1e-12 ? kWall / std::abs(y) : 1e30;
    const double t = std::min(tx, ty);
    // For example, (0.9, 0.1, 0.1) misses the floor at (9, 1). Then tx=3.33 is below ty=30, so it
    // meets wall 0 at depth 0.33 and along 0.33. The squares (1, 1) are even, so the result is
    // light grey with the wall's tint.
    const double h = z * t; // depth below the lens
    const double along = tx < ty ? y * t : x * t;
    const int wall = tx < ty ? (x > 0 ? 0 : 1) : (y > 0 ? 2 : 3);
    static const double tint[4][2] = {{90, 170}, {170, 90}, {100, 100}, {160, 160}};
    const bool d = dark(along, h);
    return Yuv{d ? 70.0 : 170.0, tint[wall][0], tint[wall][1]};
}

Yuv sample(const FisheyeRoom& room, double px, double py)
{
    // The pixel is normalised to the lens circle, so the rim is at rho=1. Anything outside it is
    // returned as black with neutral chroma.
    const double dx = (px - room.cx) / room.r, dy = (py - room.cy) / room.r;
    const double rho = std::hypot(dx, dy);
    if (rho > 1.0)
        return Yuv{16, 128, 128};
    // The angle grows linearly with radius up to 90 degrees at the rim. For rho=0.5, th=pi/4,
    // s=0.707/0.5=1.414, and the ray is (1.414 dx, 1.414 dy, 0.707), which is a unit vector. The
    // centre gives s=0 and points straight down.
    const double th = rho * kPi / 2;
    const double s = rho > 0 ? std::sin(th) / rho : 0;
    return colourOf(dx * s, dy * s, std::cos(th));
}

} // namespace

FisheyeRoomPicture DrawFisheyeRoom(const FisheyeRoom& room, int width, int height)
{
    FisheyeRoomPicture p;
    p.width = width;
    p.height = height;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    p.y.assign(static_cast<size_t>(width) * height, 16);
    // The chroma sums and counts are kept in doubles per 2x2 cell. A cell at an odd right or
    // bottom edge collects fewer pixels: with width 5, cw=3, and column 2 holds only pixels i=4.
    std::vector<double> su(static_cast<size_t>(cw) * ch, 0), sv(su.size(), 0), sn(su.size(), 0);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            double acc = 0, au = 0, av = 0;
            for (int k = 0; k < 4; ++k) {
                // Four sub-samples are taken at offsets 0.25 and 0.75 within the pixel. Bit 0 of k
                // picks the x offset and bit 1 picks the y offset.
                const Yuv c = sample(room, i + 0.25 + 0.5 * (k & 1), j + 0.25 + 0.5 * (k >> 1));
                acc += c.y;
                au += c.u;
                av += c.v;
            }
            p.y[static_cast<size_t>(j) * width + i] = static_cast<uint8_t>(std::lround(acc / 4));
            const size_t c = static_cast<size_t>(j / 2) * cw + i / 2;
            // Each pixel adds its own four-sample chroma average to its cell. The cell is later
            // divided by the number of pixels that reached it.
            su[c] += au / 4;
            sv[c] += av / 4;
            sn[c] += 1;
        }
    }
    p.u.resize(su.size());
    p.v.resize(sv.size());
    for (size_t c = 0; c < su.size(); ++c) {
        // max(1, sn) only keeps the division defined; every cell within cw x ch receives at least
        // one pixel.
        p.u[c] = static_cast<uint8_t>(std::lround(su[c] / std::max(1.0, sn[c])));
        p.v[c] = static_cast<uint8_t>(std::lround(sv[c] / std::max(1.0, sn[c])));
    }
    return p;
}

void CopyFisheyeRoom(const FisheyeRoomPicture& pic, int grain, uint32_t frameNumber, const mediakit::YuvPlanes& p)
{
    uint32_t seed = 0x9e3779b9u * (frameNumber + 1);
    for (int j = 0; j < pic.height; ++j) {
        uint8_t* row = p.y + static_cast<ptrdiff_t>(j) * p.yStride;
        // The picture must have the frame's size. The rows are copied one at a time because the
        // frame's stride can be wider than the picture.
        std::memcpy(row, pic.y.data() + static_cast<size_t>(j) * pic.width, static_cast<size_t>(pic.width));
        if (grain <= 0)
            continue;
        for (int i = 0; i < pic.width; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The seed takes one linear congruential step per pixel. Its top 8 bits, taken modulo
            // 2g+1 and shifted down by g, give noise in [-g, g]; grain 3 yields -3..3. Clamping
            // keeps the sum inside a byte.
            const int n = static_cast<int>((seed >> 24) % static_cast<uint32_t>(2 * grain + 1)) - grain;
            row[i] = static_cast<uint8_t>(std::clamp(row[i] + n, 0, 255));
        }
    }
    // Chroma is copied without grain, so the noise changes only brightness.
    const int cw = (pic.width + 1) / 2, ch = (pic.height + 1) / 2;
    for (int j = 0; j < ch; ++j) {
        std::memcpy(p.u + static_cast<ptrdiff_t>(j) * p.uStride, pic.u.data() + static_cast<size_t>(j) * cw,
                    static_cast<size_t>(cw));
        std::memcpy(p.v + static_cast<ptrdiff_t>(j) * p.vStride, pic.v.data() + static_cast<size_t>(j) * cw,
                    static_cast<size_t>(cw));
    }
}
