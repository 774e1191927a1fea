// Boundary between the engine core (plain C++) and the display widgets (Qt Widgets, VidrDisplay.cpp).
#pragma once

#include <functional>
#include <memory>

#include "WinTypes.h"

struct AVFrame;

namespace vidr {

// Runs the draw callback of a region with a device context; gated by the port's callback hub.
using DrawInvoker = std::function<void(int nRegion, HDC hDc)>;

// One display region bound to one widget. Calls may come from any thread.
class DisplaySink {
public:
    virtual ~DisplaySink() = default;
    // Converts the frame for the widget and schedules a paint; stale pictures are replaced, not queued.
    virtual void present(const AVFrame* pFrame) = 0;
    // Paints the last picture again (draw callbacks included); cheap and coalesced.
    virtual void refresh() = 0;
    // Source rectangle in rotated picture pixels; null shows the whole picture.
    virtual void setSource(const RECT* pRect) = 0;
    virtual void setRotate(int nAngle) = 0;
    virtual void setColor(int nBrightness, int nContrast, int nSaturation, int nHue) = 0;
    // Inactive: the widget paints itself again and no draw callback runs. Returns after any paint in progress.
    virtual void setActive(bool bActive) = 0;
    virtual HWND window() const = 0;
};

// A consumer of every shown picture besides the display sinks (the fisheye correction). The
// presenter calls it with no engine lock held; a tap may keep a reference to the frame.
class FrameTap {
public:
    virtual ~FrameTap() = default;
    virtual void onFrame(const AVFrame* pFrame) = 0;
};

// Null when the handle is null.
std::unique_ptr<DisplaySink> createDisplaySink(HWND hWnd, int nRegion, DrawInvoker invoker);

} // namespace vidr
