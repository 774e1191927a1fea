// The per-frame half of the fisheye correction: a 4:2:0 picture sampled through a view's remap table
// (VidrFecGeometry.h) into 0xffRRGGBB pixels. Plain C++, no FFmpeg, no Qt.
//
// Two code paths give the same pixels: a portable one and one for processors with AVX2, which
// gathers eight source samples at a time. The path is chosen once at run time from the processor.
#pragma once

#include <cstdint>

#include "VidrFecGeometry.h"

namespace vidr::fec {

// The planes of the source picture; the strides must be those the table was built for. yHalf, uHalf
// and vHalf are the half-size copies of the planes (halfLuma(), makeHalfRows()); needed only when the
// table's usesHalf().
struct Planes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int lumaStride = 0, chromaStride = 0;
    const uint8_t* yHalf = nullptr;
    int halfStride = 0;
    const uint8_t* uHalf = nullptr;
    const uint8_t* vHalf = nullptr;
    int chromaHalfStride = 0;
};

enum class Simd {
    kBest,   // the widest path this processor runs
    kScalar, // portable C++
    kAvx2,
};

// Whether this processor runs the path (kBest and kScalar always).
bool simdSupported(Simd s);

// Fills rows [y0, y1) of the picture (t.outW pixels a row, rows packed) from the source planes.
// bFullRange: the luma spans 0..255 (JPEG) rather than 16..235. A path the processor does not run
// falls back to the portable one.
void remapRows(const Table& t, const Planes& p, bool bFullRange, uint32_t* out, int y0, int y1, Simd s = Simd::kBest);

// Rows [y0, y1) of the half-size copy (size hs, from halfLuma(srcW, srcH)) of a srcW x srcH plane:
// each pixel the rounded mean of its 2 x 2 block. Both paths give the same bytes.
void makeHalfRows(const uint8_t* src, int srcStride, const HalfSize& hs, uint8_t* dst, int y0, int y1,
                  Simd s = Simd::kBest);

} // namespace vidr::fec
