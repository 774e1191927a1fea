// The fisheye engine's codes, shared with the window and the control panel (whose button ids carry
// the same values).
#pragma once

#include <cstddef>

#include "Vidarun.h"

// Mountings.
enum EInstallStyle {
    INSTALL_STYLE_WALL = INSTALL_WALL,
    INSTALL_STYLE_FLOOR = INSTALL_FLOOR,
    INSTALL_STYLE_CEILING = INSTALL_CEILING
};

// Views: which sub-ports a view creates is CPanoramaControl::ChangeView's table.
enum EFecView {
    FEC_VIEW_SOURCE = 0,
    FEC_VIEW_2P180 = 1,
    FEC_VIEW_1P360 = 2,
    FEC_VIEW_1P_PTZ = 3,
    FEC_VIEW_1P_3PTZ = 4,
    FEC_VIEW_1P_6PTZ = 5,
    FEC_VIEW_1P_8PTZ = 6,
    FEC_VIEW_2PTZ = 7,
    FEC_VIEW_4PTZ = 8,
    FEC_VIEW_1O_3PTZ = 9,
    FEC_VIEW_1O_8PTZ = 10,
    FEC_VIEW_COUNT = 11
};

// The grid's sub-windows; the engine keeps its sub-ports, parameter blocks and render windows by the
// same numbers. The values are part of the window's interface.
enum ESubWndIndex {
    SUBWND_PTZ0 = 0,
    SUBWND_PTZ7 = 7,
    SUBWND_FISHEYE = 8,
    SUBWND_PANORAMA = 9,
    SUBWND_180 = 10,
    SUBWND_SOURCE = 11,
    SUBWND_COUNT = 12
};

enum EFecCorrectType {
    FEC_TYPE_NONE = FEC_CORRECT_NONE,
    FEC_TYPE_PTZ = FEC_CORRECT_PTZ,
    FEC_TYPE_180 = FEC_CORRECT_180,
    FEC_TYPE_360 = FEC_CORRECT_360
};

// PTZ steering directions (y grows downwards).
enum EPTZDirection {
    PTZ_UP = 0,
    PTZ_DOWN = 1,
    PTZ_LEFT = 2,
    PTZ_RIGHT = 3,
    PTZ_LEFT_UP = 4,
    PTZ_RIGHT_UP = 5,
    PTZ_LEFT_DOWN = 6,
    PTZ_RIGHT_DOWN = 7
};

static_assert(sizeof(CYCLEPARAM) == 16, "the circle record is four floats");
static_assert(sizeof(FEC_PARAM) == 104, "the parameter block is 104 bytes");
static_assert(offsetof(FEC_PARAM, nUpType) == 0 && offsetof(FEC_PARAM, fPTZPositionX) == 8
                  && offsetof(FEC_PARAM, fPTZPositionY) == 12 && offsetof(FEC_PARAM, stCycleParam) == 16
                  && offsetof(FEC_PARAM, fZoom) == 32 && offsetof(FEC_PARAM, fWideScanOffset) == 36
                  && offsetof(FEC_PARAM, byPTZColor) == 40 && offsetof(FEC_PARAM, byReserved) == 44,
              "the parameter block's layout is fixed");
