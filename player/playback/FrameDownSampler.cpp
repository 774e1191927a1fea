/*
 * Shrinks a planar 4:2:0 frame by picking source rows and averaging two source pixels per output
 * pixel, then boxes it into the destination. TRELDS_DownSmpOneFrame validates the sizes and
 * compares the two shrink ratios to choose letterbox or pillarbox. Each of those fills the leading
 * bars and scales the luma plane and both chroma planes into the picture area with
 * TRELDS_ScaleRows. It then fills the trailing bars with whatever rows or columns remain.
 */
#include "FrameDownSampler.h"

#include <cstddef>
#include <cstring>

using std::ptrdiff_t;

void TRELDS_ScaleRows(uint8_t* dst, const uint8_t* src, int count, int rows, int dstStride, int srcStride, float scale)
{
    // Example: scale 2.0 gives pos 1 and step 2048. Output row i reads source row 1 + 2i, and
    // output pixel j averages source columns 2j and 2j+1, rounding halves up.
    const int pos = static_cast<int>(scale / 2);
    const int step = static_cast<int>(scale * 1024);
    const uint8_t* start = src + static_cast<ptrdiff_t>(pos) * srcStride;
    for (int i = 0; i < rows; ++i) {
        const uint8_t* row = start + static_cast<ptrdiff_t>((step * i) >> 10) * srcStride;
        uint8_t* out = dst + static_cast<ptrdiff_t>(i) * dstStride;
        int acc = 0;
        for (int j = 0; j < count; ++j) {
            const int col = acc >> 10;
            out[j] = static_cast<uint8_t>((row[col] + row[col + pos] + 1) >> 1);
            acc += step;
        }
    }
}

void TRELDS_FillLetterBars(uint8_t* dst, int rows, int width, int height, bool bBottom)
{
    if (rows <= 0)
        return;
    const int firstLuma = bBottom ? height - rows : 0;
    std::memset(dst + static_cast<ptrdiff_t>(firstLuma) * width, 0, static_cast<size_t>(rows) * width);
    const int cw = width / 2, ch = height / 2, crows = rows / 2;
    const int firstChroma = bBottom ? ch - crows : 0;
    uint8_t* plane = dst + static_cast<ptrdiff_t>(width) * height;
    for (int p = 0; p < 2; ++p, plane += static_cast<ptrdiff_t>(cw) * ch)
        std::memset(plane + static_cast<ptrdiff_t>(firstChroma) * cw, 128, static_cast<size_t>(crows) * cw);
}

void TRELDS_FillPillarBars(uint8_t* dst, int barWidth, int rows, int width, bool bRight)
{
    if (barWidth <= 0)
        return;
    const int lumaCol = bRight ? width - barWidth : 0;
    for (int y = 0; y < rows; ++y)
        std::memset(dst + static_cast<ptrdiff_t>(y) * width + lumaCol, 0, static_cast<size_t>(barWidth));
    const int cw = width / 2, ch = rows / 2;
    const int chromaCol = bRight ? (width - barWidth) / 2 : 0;
    const int chromaWidth = bRight ? cw - chromaCol : barWidth / 2;
    uint8_t* plane = dst + static_cast<ptrdiff_t>(width) * rows;
    for (int p = 0; p < 2; ++p, plane += static_cast<ptrdiff_t>(cw) * ch)
        for (int y = 0; y < ch; ++y)
            std::memset(plane + static_cast<ptrdiff_t>(y) * cw + chromaCol, 128, static_cast<size_t>(chromaWidth));
}

int TRELDS_DownSmpLetterbox(TRELDS_DownSmpParam* p)
{
    const int W = p->srcW, H = p->srcH, w = p->dstW, h = p->dstH;
    int ph = h, b = 0;
    // Matching cross products mean equal ratios: ph stays h and b stays 0, so the picture fills
    // the destination with no bars.
    if (static_cast<int64_t>(H) * w != static_cast<int64_t>(W) * h) {
        // The ratio is a float, the quotient is taken in double precision: 1920 x 1080 gives 53 rows.
        ph = static_cast<int>(w / static_cast<double>(W / static_cast<float>(H)));
        b = static_cast<int>(static_cast<unsigned>(h - ph) / 2);
    }
    // Example, 1920 x 1080 into 96 x 64: ph 53 and b 5 give t = 4 top bar rows and r = 52 picture
    // rows at luma rows 4..55, leaving 64 - 52 - 4 = 8 bottom rows. Chroma puts 26 rows from row 2
    // between 2 top and 4 bottom bar rows of 32. Even t and r keep each luma bar a whole number of
    // chroma rows.
    const int t = b & ~1;
    const int r = ph & ~1;
    // Rows use the same scale as columns, which keeps the aspect: 1920 / 96 = 20 source pixels per
    // output pixel.
    const float scale = W / static_cast<float>(w);
    TRELDS_FillLetterBars(p->dst, t, w, h, false);
    TRELDS_ScaleRows(p->dst + static_cast<ptrdiff_t>(t) * w, p->src, w, r, w, W, scale);
    const uint8_t* srcPlane = p->src + static_cast<ptrdiff_t>(W) * H;
    uint8_t* dstPlane = p->dst + static_cast<ptrdiff_t>(w) * h;
    for (int plane = 0; plane < 2; ++plane) {
        TRELDS_ScaleRows(dstPlane + static_cast<ptrdiff_t>(b / 2) * (w / 2), srcPlane, w / 2, ph / 2, w / 2, W / 2,
                         scale);
        srcPlane += static_cast<ptrdiff_t>(W / 2) * (H / 2);
        dstPlane += static_cast<ptrdiff_t>(w / 2) * (h / 2);
    }
    TRELDS_FillLetterBars(p->dst, h - r - t, w, h, true);
    return TRELDS_OK;
}

int TRELDS_DownSmpPillarbox(TRELDS_DownSmpParam* p)
{
    const int W = p->srcW, H = p->srcH, w = p->dstW, h = p->dstH;
    // Example, 1440 x 1080 into 64 x 32: pw 42, l 10 and c 42 put the picture in luma columns
    // 10..51, leaving a 12-column right bar. Chroma puts 21 columns at (64 - 42) / 4 = 5, between
    // bars of 5 and 6 columns.
    const int pw = static_cast<int>(h * static_cast<double>(W / static_cast<float>(H)));
    const int l = ((w - pw) / 2) & ~1;
    const int c = pw & ~1;
    const float scale = H / static_cast<float>(h);
    TRELDS_FillPillarBars(p->dst, l, h, w, false);
    TRELDS_ScaleRows(p->dst + l, p->src, c, h, w, W, scale);
    const uint8_t* srcPlane = p->src + static_cast<ptrdiff_t>(W) * H;
    uint8_t* dstPlane = p->dst + static_cast<ptrdiff_t>(w) * h;
    for (int plane = 0; plane < 2; ++plane) {
        TRELDS_ScaleRows(dstPlane + (w - pw) / 4, srcPlane, c / 2, h / 2, w / 2, W / 2, scale);
        srcPlane += static_cast<ptrdiff_t>(W / 2) * (H / 2);
        dstPlane += static_cast<ptrdiff_t>(w / 2) * (h / 2);
    }
    TRELDS_FillPillarBars(p->dst, w - c - l, h, w, true);
    return TRELDS_OK;
}

int TRELDS_DownSmpOneFrame(TRELDS_DownSmpParam* p)
{
    if (!p)
        return TRELDS_ERR_PARAM;
    if (!p->src || !p->dst)
        return TRELDS_ERR_INVALID;
    if (p->srcH < p->dstH || p->srcW < p->dstW)
        return TRELDS_ERR_INVALID;
    const int32_t sizes[4] = {p->srcW, p->srcH, p->dstW, p->dstH};
    for (int32_t s : sizes)
        if (s <= 0 || s % 4 != 0)
            return TRELDS_ERR_INVALID;
    const float rw = p->srcW / static_cast<float>(p->dstW);
    const float rh = p->srcH / static_cast<float>(p->dstH);
    // rh <= rw means the width shrinks at least as much as the height, so the full width is used
    // with bars above and below. Both routines only ever return TRELDS_OK.
    if (rh <= rw)
        TRELDS_DownSmpLetterbox(p);
    else
        TRELDS_DownSmpPillarbox(p);
    return TRELDS_OK;
}
