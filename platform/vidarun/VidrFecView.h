// Boundary between the fisheye correction (plain C++, VidrFec.cpp) and the widgets its sub-ports
// paint into (Qt Widgets, VidrFecDisplay.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "WinTypes.h"

namespace vidr {

// A corrected picture, 0xffRRGGBB per pixel, rows packed.
struct FecPicture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

// An outline to draw over a picture: points as fractions of the picture, RGBA colour.
struct FecLine {
    uint8_t rgba[4] = {255, 0, 0, 255};
    int nWidth = 1;
    std::vector<double> pts; // x0, y0, x1, y1, ...
};

// What a paint draws over the picture, asked on the GUI thread at each paint: the outlines, then the
// caller's draw callback with the painter's device context and the widget size.
// shown runs on the GUI thread when a hidden widget is shown again (its picture is stale).
struct FecOverlay {
    std::function<std::vector<FecLine>()> lines;
    std::function<void(HDC hDc, int w, int h)> draw;
    std::function<void()> shown;
};

// One sub-port's widget. Calls may come from any thread.
class FecView {
public:
    virtual ~FecView() = default;
    // Keeps the picture and schedules a paint; only the latest picture is kept.
    virtual void present(std::shared_ptr<const FecPicture> pPic) = 0;
    // Paints again (outlines moved).
    virtual void refresh() = 0;
    // The widget's size as last seen by the GUI thread.
    virtual void size(int& w, int& h) const = 0;
    // Whether the widget was hidden after being shown (a widget never shown still gets pictures: it
    // may be grabbed or shown later).
    virtual bool hidden() const = 0;
    virtual HWND window() const = 0;
};

// Null when the handle is null or there is no application object.
std::unique_ptr<FecView> createFecView(HWND hWnd, FecOverlay overlay);

} // namespace vidr
