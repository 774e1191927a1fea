// Shrinks one planar YUV 4:2:0 picture (luma plane, then two quarter-size chroma planes, no row
// padding) into a smaller picture of the same layout, keeping the aspect ratio with black bars
// (luma 0, chroma 128). The order of the two chroma planes does not matter: both are treated alike.
// Plain computation: no state, no allocation, no floating point inside the loops.
#pragma once

#include <stdint.h>

#define TRELDS_OK 1
#define TRELDS_ERR_PARAM static_cast<int>(0x80000001u)   // the parameter pointer is null
#define TRELDS_ERR_INVALID static_cast<int>(0x80000000u) // null buffer, larger destination, bad size

struct TRELDS_DownSmpParam {
    uint8_t* src;
    int32_t srcW;
    int32_t srcH;
    uint8_t* dst;
    int32_t dstW;
    int32_t dstH;
};

// 1 when the whole destination was written; TRELDS_ERR_PARAM or TRELDS_ERR_INVALID otherwise.
// Sizes must be positive multiples of 4 and the destination no larger than the source.
int TRELDS_DownSmpOneFrame(TRELDS_DownSmpParam* pParam);
// The picture fills the destination's width, bars above and below; 1.
int TRELDS_DownSmpLetterbox(TRELDS_DownSmpParam* pParam);
// The picture fills the destination's height, bars left and right; 1.
int TRELDS_DownSmpPillarbox(TRELDS_DownSmpParam* pParam);
// Picks rows and averages two source pixels pos = scale/2 columns apart, in 10-bit fixed point.
void TRELDS_ScaleRows(uint8_t* dst, const uint8_t* src, int count, int rows, int dstStride, int srcStride, float scale);
// Black rows of a letterbox in the width x height picture at dst: the first rows luma rows (the
// last ones with bBottom) and the first (last) rows/2 rows of each chroma plane.
void TRELDS_FillLetterBars(uint8_t* dst, int rows, int width, int height, bool bBottom);
// Black columns of a pillarbox in the width x rows picture at dst: barWidth luma bytes at the left
// (right with bRight) of every luma row and barWidth/2 chroma bytes of every chroma row, the right
// bar's chroma starting at column (width - barWidth) / 2.
void TRELDS_FillPillarBars(uint8_t* dst, int barWidth, int rows, int width, bool bRight);
