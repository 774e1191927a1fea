#include "VidrFecRemap.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VIDR_FEC_AVX2 1
#endif

namespace vidr::fec {

namespace {

// YUV to RGB in 16.16 fixed point (BT.601).
struct YuvCoef {
    int y, off, rv, gu, gv, bu;
};
constexpr YuvCoef kLimited{76309, 16, 104597, -25675, -53279, 132201};
constexpr YuvCoef kFull{65536, 0, 91881, -22554, -46802, 116130};

inline int clamp8(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

inline int bilerp(const uint8_t* p, int stride, int fx, int fy)
{
    const int top = p[0] * (128 - fx) + p[1] * fx;
    const int bot = p[stride] * (128 - fx) + p[stride + 1] * fx;
    return (top * (128 - fy) + bot * fy + 8192) >> 14;
}

// One row of a table's taps.
struct TapRow {
    const int32_t* off;
    const uint8_t *fx, *fy, *in;
};

inline TapRow tapRow(const Taps& taps, int nRow, int nWidth)
{
    const size_t base = static_cast<size_t>(nRow) * nWidth;
    return {taps.off.data() + base, taps.fx.data() + base, taps.fy.data() + base, taps.in.data() + base};
}

// The luma plane output row y reads: the picture's or its half copy.
struct LumaLevel {
    const uint8_t* plane;
    int stride;
};

inline LumaLevel lumaLevel(const Table& t, const Planes& p, int y)
{
    if (static_cast<size_t>(y) < t.level.size() && t.level[static_cast<size_t>(y)] != 0)
        return {p.yHalf, p.halfStride};
    return {p.y, p.lumaStride};
}

// The chroma planes chroma row cy reads: the picture's or their half copies.
struct ChromaLevel {
    const uint8_t *u, *v;
    int stride;
};

inline ChromaLevel chromaLevel(const Table& t, const Planes& p, int cy)
{
    if (static_cast<size_t>(cy) < t.clevel.size() && t.clevel[static_cast<size_t>(cy)] != 0)
        return {p.uHalf, p.vHalf, p.chromaHalfStride};
    return {p.u, p.v, p.chromaStride};
}

// Per worker thread, reused: one output row's luma and its chroma terms spread to full width, so the
// portable colour conversion is a plain loop over arrays the compiler vectorises.
struct RowScratch {
    std::vector<int> l, cr, cg, cb;
    void fit(int w)
    {
        if (static_cast<int>(l.size()) < w + 1) {
            l.resize(static_cast<size_t>(w) + 1);
            cr.resize(static_cast<size_t>(w) + 1);
            cg.resize(static_cast<size_t>(w) + 1);
            cb.resize(static_cast<size_t>(w) + 1);
        }
    }
};

// Chroma samples [cx0, cx1) of chroma row cy into the scratch, each spread over its two columns.
void chromaRow(const Table& t, const YuvCoef& k, const Planes& p, int cy, RowScratch& r, int cx0, int cx1)
{
    const int ctw = (t.outW + 1) / 2;
    const auto [off, fx, fy, in] = tapRow(t.ctaps, cy, ctw);
    const auto [pu, pv, cs] = chromaLevel(t, p, cy);
    int* cr = r.cr.data();
    int* cg = r.cg.data();
    int* cb = r.cb.data();
    for (int cx = cx0; cx < cx1; ++cx) {
        // Outside the lens the chroma is grey: u = v = 0 keeps the pixel's own luma neutral.
        const int m = -static_cast<int>(in[cx]);
        const int u = (bilerp(pu + off[cx], cs, fx[cx], fy[cx]) - 128) & m;
        const int v = (bilerp(pv + off[cx], cs, fx[cx], fy[cx]) - 128) & m;
        const int r0 = k.rv * v + 32768, g0 = k.gu * u + k.gv * v + 32768, b0 = k.bu * u + 32768;
        cr[2 * cx] = cr[2 * cx + 1] = r0;
        cg[2 * cx] = cg[2 * cx + 1] = g0;
        cb[2 * cx] = cb[2 * cx + 1] = b0;
    }
}

// Half-copy pixels [x0, x1) of a row from source rows s0 and s1.
void halfRow(const uint8_t* s0, const uint8_t* s1, uint8_t* d, int x0, int x1)
{
    for (int x = x0; x < x1; ++x)
        d[x] = static_cast<uint8_t>((s0[2 * x] + s0[2 * x + 1] + s1[2 * x] + s1[2 * x + 1] + 2) >> 2);
}

// Pixels [x0, x1) of output row y, the row's chroma terms already in the scratch.
void lumaRow(const Table& t, const YuvCoef& k, const Planes& p, int y, RowScratch& r, uint32_t* o, int x0, int x1)
{
    const auto [off, fx, fy, in] = tapRow(t.taps, y, t.outW);
    const auto [plane, stride] = lumaLevel(t, p, y);
    const int* cr = r.cr.data();
    const int* cg = r.cg.data();
    const int* cb = r.cb.data();
    int* l = r.l.data();
    for (int x = x0; x < x1; ++x)
        l[x] = (bilerp(plane + off[x], stride, fx[x], fy[x]) - k.off) * k.y;
    for (int x = x0; x < x1; ++x) {
        // A pixel the lens does not see is black: its colour bits are masked off.
        const uint32_t keep = 0xff000000u | (0u - static_cast<uint32_t>(in[x]));
        const uint32_t rgb = static_cast<uint32_t>(clamp8((l[x] + cr[x]) >> 16) << 16)
            | static_cast<uint32_t>(clamp8((l[x] + cg[x]) >> 16) << 8)
            | static_cast<uint32_t>(clamp8((l[x] + cb[x]) >> 16));
        o[x] = (0xff000000u | rgb) & keep;
    }
}

#ifdef VIDR_FEC_AVX2

#define VIDR_AVX2 __attribute__((target("avx2")))

inline uint32_t pair16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Eight bilinear samples, the same arithmetic as bilerp(). The two pairs of each sample are read as
// 16-bit words into one lane (p0 p1 q0 q1): plain loads, which measured faster here than AVX2
// gathers of the same bytes. The pair of each row is interpolated in 16 bits (at most 255 * 128),
// then the two rows in one madd.
VIDR_AVX2 inline __m256i bilerp8(const uint8_t* plane, int stride, const int32_t* off, __m256i fx, __m256i fy)
{
    const uint8_t* below = plane + stride;
    const __m256i both = _mm256_setr_epi32(static_cast<int>(pair16(plane + off[0]) | pair16(below + off[0]) << 16),
                                           static_cast<int>(pair16(plane + off[1]) | pair16(below + off[1]) << 16),
                                           static_cast<int>(pair16(plane + off[2]) | pair16(below + off[2]) << 16),
                                           static_cast<int>(pair16(plane + off[3]) | pair16(below + off[3]) << 16),
                                           static_cast<int>(pair16(plane + off[4]) | pair16(below + off[4]) << 16),
                                           static_cast<int>(pair16(plane + off[5]) | pair16(below + off[5]) << 16),
                                           static_cast<int>(pair16(plane + off[6]) | pair16(below + off[6]) << 16),
                                           static_cast<int>(pair16(plane + off[7]) | pair16(below + off[7]) << 16));
    const __m256i lo = _mm256_and_si256(both, _mm256_set1_epi16(0xff)); // p0 | q0 << 16
    const __m256i hi = _mm256_srli_epi16(both, 8);                      // p1 | q1 << 16
    const __m256i fx2 = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
    const __m256i rows = _mm256_add_epi16(_mm256_slli_epi16(lo, 7), _mm256_mullo_epi16(_mm256_sub_epi16(hi, lo), fx2));
    // (128 - fy) in the low half, fy in the high half.
    const __m256i wy = _mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(fy, 16), _mm256_set1_epi32(128)), fy);
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(rows, wy), _mm256_set1_epi32(8192)), 14);
}

VIDR_AVX2 inline __m256i load8u8(const uint8_t* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

VIDR_AVX2 void chromaRowAvx2(const Table& t, const YuvCoef& k, const Planes& p, int cy, RowScratch& r, int cx0, int cx1)
{
    const int ctw = (t.outW + 1) / 2;
    const auto [off, fx, fy, in] = tapRow(t.ctaps, cy, ctw);
    const auto [pu, pv, cs] = chromaLevel(t, p, cy);
    const __m256i half = _mm256_set1_epi32(128), round = _mm256_set1_epi32(32768);
    const __m256i rv = _mm256_set1_epi32(k.rv), gu = _mm256_set1_epi32(k.gu), gv = _mm256_set1_epi32(k.gv),
                  bu = _mm256_set1_epi32(k.bu);
    int cx = cx0;
    for (; cx + 8 <= cx1; cx += 8) {
        const __m256i wx = load8u8(fx + cx), wy = load8u8(fy + cx);
        const __m256i m = _mm256_sub_epi32(_mm256_setzero_si256(), load8u8(in + cx));
        const __m256i u = _mm256_and_si256(_mm256_sub_epi32(bilerp8(pu, cs, off + cx, wx, wy), half), m);
        const __m256i v = _mm256_and_si256(_mm256_sub_epi32(bilerp8(pv, cs, off + cx, wx, wy), half), m);
        const __m256i terms[3] = {
            _mm256_add_epi32(_mm256_mullo_epi32(rv, v), round),
            _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(gu, u), _mm256_mullo_epi32(gv, v)), round),
            _mm256_add_epi32(_mm256_mullo_epi32(bu, u), round),
        };
        int* dst[3] = {r.cr.data() + 2 * cx, r.cg.data() + 2 * cx, r.cb.data() + 2 * cx};
        for (int c = 0; c < 3; ++c) {
            // Each sample twice: lanes 0 0 1 1 | 4 4 5 5 and 2 2 3 3 | 6 6 7 7, put back in order.
            const __m256i a = _mm256_unpacklo_epi32(terms[c], terms[c]);
            const __m256i b = _mm256_unpackhi_epi32(terms[c], terms[c]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[c]), _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[c] + 8), _mm256_permute2x128_si256(a, b, 0x31));
        }
    }
    chromaRow(t, k, p, cy, r, cx, cx1);
}

// One colour channel of eight pixels: (luma term + chroma term) >> 16, clamped to 0..255.
VIDR_AVX2 inline __m256i channel8(__m256i l, const int* c)
{
    const __m256i s =
        _mm256_srai_epi32(_mm256_add_epi32(l, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c))), 16);
    return _mm256_min_epi32(_mm256_max_epi32(s, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

VIDR_AVX2 void lumaRowAvx2(const Table& t, const YuvCoef& k, const Planes& p, int y, RowScratch& r, uint32_t* o, int x0,
                           int x1)
{
    const auto [off, fx, fy, in] = tapRow(t.taps, y, t.outW);
    const auto [plane, stride] = lumaLevel(t, p, y);
    const __m256i lumaOff = _mm256_set1_epi32(k.off), lumaMul = _mm256_set1_epi32(k.y);
    const __m256i zero = _mm256_setzero_si256(), alpha = _mm256_set1_epi32(-16777216);
    int x = x0;
    for (; x + 8 <= x1; x += 8) {
        const __m256i s = bilerp8(plane, stride, off + x, load8u8(fx + x), load8u8(fy + x));
        const __m256i l = _mm256_mullo_epi32(_mm256_sub_epi32(s, lumaOff), lumaMul);
        const __m256i rgb = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(channel8(l, r.cr.data() + x), 16),
                                                            _mm256_slli_epi32(channel8(l, r.cg.data() + x), 8)),
                                            channel8(l, r.cb.data() + x));
        // A pixel the lens does not see is black: its colour bits are masked off.
        const __m256i keep = _mm256_sub_epi32(zero, load8u8(in + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x), _mm256_or_si256(_mm256_and_si256(rgb, keep), alpha));
    }
    lumaRow(t, k, p, y, r, o, x, x1);
}

VIDR_AVX2 void remapRowsAvx2(const Table& t, const YuvCoef& k, const Planes& p, uint32_t* out, int y0, int y1,
                             RowScratch& r)
{
    for (int y = y0; y < y1; ++y) {
        // One chroma row serves two output rows.
        if (y == y0 || (y & 1) == 0)
            chromaRowAvx2(t, k, p, y / 2, r, 0, (t.outW + 1) / 2);
        lumaRowAvx2(t, k, p, y, r, out + static_cast<size_t>(y) * t.outW, 0, t.outW);
    }
}

// Sixteen half-copy pixels from 32 columns of two rows: the pair sums of each row (16 bits), both
// rows added, rounded.
VIDR_AVX2 inline __m256i halfSums16(const uint8_t* s0, const uint8_t* s1)
{
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i a = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0)), ones);
    const __m256i b = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1)), ones);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(a, b), _mm256_set1_epi16(2)), 2);
}

// Half-copy pixels [x0, x1) of a row from source rows s0 and s1.
VIDR_AVX2 void halfRowAvx2(const uint8_t* s0, const uint8_t* s1, uint8_t* d, int x0, int x1)
{
    int x = x0;
    for (; x + 32 <= x1; x += 32) {
        const __m256i lo = halfSums16(s0 + 2 * x, s1 + 2 * x), hi = halfSums16(s0 + 2 * x + 32, s1 + 2 * x + 32);
        // packus works within 128-bit lanes: put the quarters back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xd8));
    }
    halfRow(s0, s1, d, x, x1);
}

#endif

void remapRowsScalar(const Table& t, const YuvCoef& k, const Planes& p, uint32_t* out, int y0, int y1, RowScratch& r)
{
    for (int y = y0; y < y1; ++y) {
        if (y == y0 || (y & 1) == 0)
            chromaRow(t, k, p, y / 2, r, 0, (t.outW + 1) / 2);
        lumaRow(t, k, p, y, r, out + static_cast<size_t>(y) * t.outW, 0, t.outW);
    }
}

bool hasAvx2()
{
#ifdef VIDR_FEC_AVX2
    static const bool bHas = __builtin_cpu_supports("avx2");
    return bHas;
#else
    return false;
#endif
}

} // namespace

bool simdSupported(Simd s)
{
    return s != Simd::kAvx2 || hasAvx2();
}

void remapRows(const Table& t, const Planes& p, bool bFullRange, uint32_t* out, int y0, int y1, Simd s)
{
    y0 = std::clamp(y0, 0, t.outH);
    y1 = std::clamp(y1, y0, t.outH);
    const YuvCoef& k = bFullRange ? kFull : kLimited;
    thread_local RowScratch r;
    r.fit(t.outW);
#ifdef VIDR_FEC_AVX2
    if ((s == Simd::kBest || s == Simd::kAvx2) && hasAvx2()) {
        remapRowsAvx2(t, k, p, out, y0, y1, r);
        return;
    }
#endif
    (void)s;
    remapRowsScalar(t, k, p, out, y0, y1, r);
}

void makeHalfRows(const uint8_t* src, int srcStride, const HalfSize& hs, uint8_t* dst, int y0, int y1, Simd s)
{
    y0 = std::clamp(y0, 0, hs.h);
    y1 = std::clamp(y1, y0, hs.h);
    const bool bAvx2 = (s == Simd::kBest || s == Simd::kAvx2) && hasAvx2();
    for (int y = y0; y < y1; ++y) {
        const uint8_t* s0 = src + static_cast<ptrdiff_t>(2 * y) * srcStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * hs.stride;
#ifdef VIDR_FEC_AVX2
        if (bAvx2) {
            halfRowAvx2(s0, s0 + srcStride, d, 0, hs.w);
            continue;
        }
#endif
        (void)bAvx2;
        halfRow(s0, s0 + srcStride, d, 0, hs.w);
    }
}

} // namespace vidr::fec
