// A room seen by an equidistant fisheye lens on its ceiling, looking down: the distance from the lens
// circle's centre is proportional to the angle from the optical axis, 90 degrees at the rim. The
// floor is a black and white checkerboard of 0.25 m squares one metre below the lens; the four walls,
// 3 m from the lens each way, are checkerboards of tinted greys. Tests compute where a corner must
// appear from these numbers alone.
#pragma once

#include <cstdint>
#include <vector>

#include "TestPattern.h"

struct FisheyeRoom {
    double cx = 0, cy = 0, r = 0; // lens circle in pixels (pixel k covers [k, k+1))
    int grain = 0;                // amplitude of per-frame luma noise
};

// The room's 4:2:0 picture, drawn once (2 x 2 samples per pixel).
struct FisheyeRoomPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};
FisheyeRoomPicture DrawFisheyeRoom(const FisheyeRoom& room, int width, int height);

// Copies the room into a frame, with the frame's grain.
void CopyFisheyeRoom(const FisheyeRoomPicture& pic, int grain, uint32_t frameNumber, const mediakit::YuvPlanes& p);
