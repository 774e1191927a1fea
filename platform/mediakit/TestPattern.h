// Test and demo pictures whose content identifies each frame: a band of 18 cells at the top that
// holds the frame number in binary (white start cell, 16 bits most significant first, black end
// cell), moving colour bars, the frame number in large digits and, optionally, the absolute time.
// Drawn by our own code into 8-bit YUV 4:2:0 planes; no font files are needed.
#pragma once

#include <cstdint>
#include <string>

namespace mediakit {

struct YuvPlanes {
    uint8_t* y;
    int yStride;
    uint8_t* u;
    int uStride;
    uint8_t* v;
    int vStride;
    int width;
    int height;
};

// absTimeMs < 0: no clock line. demo: a calmer layout with a title, for the demo recording.
void DrawTestPicture(const YuvPlanes& p, uint32_t frameNumber, int64_t absTimeMs, bool demo = false);

// Reads the frame number back from a decoded luma plane; false when the start/end cells are not
// found (not a test picture, or too damaged).
bool ReadFrameCode(const uint8_t* y, int yStride, int width, int height, uint32_t* frameNumber);

// Draws text in the built-in 5x7 font (digits, A-Z, and ": - . # / ( )"); other characters leave
// a gap. scale: pixels per font dot.
void DrawText(const YuvPlanes& p, int x, int y, int scale, const std::string& text, uint8_t luma);

} // namespace mediakit
