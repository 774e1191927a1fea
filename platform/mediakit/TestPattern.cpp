/*
 * Draws the test picture into 4:2:0 planes with rectangle fills only (background, a band of cells
 * coding the frame number, bars sliding with the frame number, and text in a built-in 5x7 dot
 * font), and reads the coded number back from a luma plane. Drawing and reading derive the cell
 * layout and band height from the picture size in the same way, so a picture reads back only at
 * the size it was drawn at.
 */
#include "TestPattern.h"

#include "TimeUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mediakit {

namespace {

const int kCells = 18;

// A tenth of the height but at least 8 rows, e.g. 48 rows at height 480; the writer and the reader
// must agree on it.
int BandHeight(int h)
{
    return std::max(8, h / 10);
}

struct Glyph {
    char c;
    uint8_t rows[7]; // 5 bits per row, bit 4 leftmost
};

const Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
};

const Glyph* FindGlyph(char c)
{
    // Lower case is drawn with the upper-case glyphs; characters not in the font give nullptr.
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    for (const Glyph& g : kFont)
        if (g.c == c)
            return &g;
    return nullptr;
}

void FillRect(const YuvPlanes& p, int x0, int y0, int x1, int y1, uint8_t Y, uint8_t U, uint8_t V)
{
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(p.width, x1);
    y1 = std::min(p.height, y1);
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int y = y0; y < y1; ++y)
        std::memset(p.y + y * p.yStride + x0, Y, size_t(x1 - x0));
    // Chroma has half resolution both ways, so the range is widened to fill every chroma sample a
    // luma edge touches: luma columns 3 to 6 (exclusive) fill chroma columns 1 and 2.
    for (int y = y0 / 2; y < (y1 + 1) / 2; ++y) {
        std::memset(p.u + y * p.uStride + x0 / 2, U, size_t((x1 + 1) / 2 - x0 / 2));
        std::memset(p.v + y * p.vStride + x0 / 2, V, size_t((x1 + 1) / 2 - x0 / 2));
    }
}

void FillLuma(const YuvPlanes& p, int x0, int y0, int x1, int y1, uint8_t Y)
{
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(p.width, x1);
    y1 = std::min(p.height, y1);
    for (int y = y0; y < y1; ++y)
        if (x0 < x1)
            std::memset(p.y + y * p.yStride + x0, Y, size_t(x1 - x0));
}

// BT.601 limited-range colours of the bars: white, yellow, cyan, green, magenta, red, blue, black.
const uint8_t kBars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                             {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

} // namespace

void DrawText(const YuvPlanes& p, int x, int y, int scale, const std::string& text, uint8_t luma)
{
    for (char c : text) {
        if (const Glyph* g = FindGlyph(c))
            for (int r = 0; r < 7; ++r)
                for (int col = 0; col < 5; ++col)
                    if (g->rows[r] & (0x10 >> col))
                        FillLuma(p, x + col * scale, y + r * scale, x + (col + 1) * scale, y + (r + 1) * scale, luma);
        // Every character advances 6 dots, 5 of glyph and 1 of gap, even when it is not drawn.
        x += 6 * scale;
    }
}

void DrawTestPicture(const YuvPlanes& p, uint32_t frameNumber, int64_t absTimeMs, bool demo)
{
    const int w = p.width, h = p.height;
    const int band = BandHeight(h);
    // Background.
    FillRect(p, 0, 0, w, h, demo ? 40 : 16, demo ? 140 : 128, demo ? 120 : 128);
    // Frame code band.
    FillRect(p, 0, 0, w, band, 16, 128, 128);
    for (int i = 0; i < kCells; ++i) {
        bool on;
        if (i == 0)
            on = true;
        else if (i == kCells - 1)
            on = false;
        else
            on = ((frameNumber >> (16 - i)) & 1) != 0;
        const int x0 = i * w / kCells, x1 = (i + 1) * w / kCells;
        FillRect(p, x0, 0, x1, band, on ? 235 : 16, 128, 128);
    }
    // Colour bars below the band, sliding 4 pixels a frame.
    const int barsTop = band + h / 20;
    const int barsBottom = demo ? h * 2 / 5 : h * 3 / 5;
    const int barW = std::max(1, w / 8);
    const int shift = int((frameNumber * 4u) % uint32_t(w > 0 ? w : 1));
    for (int x = 0; x < w; x += 2) {
        // Each column pair shows the bar found shift pixels to its right, so the bars move left 4
        // pixels a frame and wrap around; a zero width skips the loop.
        const int bar = (((x + shift) % w) / barW) % 8;
        FillRect(p, x, barsTop, x + 2, barsBottom, kBars[bar][0], kBars[bar][1], kBars[bar][2]);
    }
    // Frame number in big digits, and the clock.
    char num[32];
    std::snprintf(num, sizeof(num), "#%06u", frameNumber);
    const std::string counter = num;
    // The largest dot size at which the counter fits the width and 20 dots fit below the bars: at
    // 640x480, "#000042" gives min(640/44, 192/20) = 9.
    int scale = std::max(1, std::min(w / (6 * int(counter.size()) + 2), (h - barsBottom) / 20));
    if (demo)
        scale = std::max(1, std::min(scale, h / 40));
    int y = barsBottom + h / 30;
    DrawText(p, (w - 6 * scale * int(counter.size())) / 2, y, scale, counter, 235);
    y += 9 * scale;
    if (absTimeMs >= 0) {
        const MK_CALENDAR_TIME t = UnixMsToCalendar(absTimeMs);
        char clock[64];
        std::snprintf(clock, sizeof(clock), "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.dwYear, t.dwMon, t.dwDay, t.dwHour,
                      t.dwMin, t.dwSec, t.dwMs);
        const std::string s = clock;
        // The 23-character clock may need smaller dots than the counter: at width 640 it is drawn
        // at 4.
        const int cs = std::max(1, std::min(scale, w / (6 * int(s.size()) + 2)));
        DrawText(p, (w - 6 * cs * int(s.size())) / 2, y, cs, s, 235);
        y += 9 * cs;
    }
    if (demo) {
        const std::string title = "OSTRANA DEMO (UTC)";
        const int ts = std::max(1, scale / 2);
        DrawText(p, (w - 6 * ts * int(title.size())) / 2, y + ts * 2, ts, title, 200);
        // A small square that circles the picture once every 4 seconds at 25 fps.
        const int sq = std::max(4, h / 18);
        const int phase = int(frameNumber % 100);
        // phase folds into a triangle 0..50..0, so the square's centre sweeps between w/2 - w/3
        // and w/2 + w/3 every 100 frames: columns 107 and 533 at width 640.
        const int cx = w / 2 + int((w / 3) * ((phase < 50 ? phase : 100 - phase) - 25) / 25.0);
        FillRect(p, cx - sq / 2, barsTop - sq / 2 + (barsBottom - barsTop) / 2, cx + sq / 2,
                 barsTop + sq / 2 + (barsBottom - barsTop) / 2, 235, 128, 128);
    }
}

bool ReadFrameCode(const uint8_t* y, int yStride, int w, int h, uint32_t* frameNumber)
{
    // The cells need at least 2 columns each, and height 16 already gives the minimum band of 8
    // rows.
    if (!y || w < kCells * 2 || h < 16 || !frameNumber)
        return false;
    const int band = BandHeight(h);
    auto cellMean = [&](int i) {
        const int x0 = i * w / kCells, x1 = (i + 1) * w / kCells;
        // Only the middle half of each cell, both ways, is averaged, away from the cell edges; the
        // max below keeps at least one column.
        const int cx0 = x0 + (x1 - x0) / 4, cx1 = x1 - (x1 - x0) / 4;
        const int cy0 = band / 4, cy1 = band - band / 4;
        int sum = 0, n = 0;
        for (int yy = cy0; yy < cy1; ++yy)
            for (int xx = cx0; xx < std::max(cx1, cx0 + 1); ++xx) {
                sum += y[yy * yStride + xx];
                ++n;
            }
        return n ? sum / n : 0;
    };
    // The drawn levels are 235 and 16: the start cell must read at least 160 and the end cell at
    // most 90.
    if (cellMean(0) < 160 || cellMean(kCells - 1) > 90)
        return false;
    uint32_t v = 0;
    for (int i = 1; i <= 16; ++i) {
        const int m = cellMean(i);
        // A data cell between 91 and 159 is neither clearly white nor clearly black, and it
        // rejects the whole code.
        if (m > 90 && m < 160)
            return false;
        v = (v << 1) | (m >= 128 ? 1u : 0u);
    }
    *frameNumber = v;
    return true;
}

} // namespace mediakit
