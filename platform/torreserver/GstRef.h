// Owning handles for the GLib and GStreamer references this library takes: one way to give each
// kind back, so no path forgets one and none is given back twice. Compile with QT_NO_KEYWORDS.
#pragma once

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <memory>

namespace trs {

// Only the kinds listed here: a GObject kind must be named, so a reference of another sort (a
// mini object, a GLib structure) cannot reach g_object_unref by accident.
struct GRefDeleter {
    void operator()(GstElement* p) const { gst_object_unref(p); }
    void operator()(GstClock* p) const { gst_object_unref(p); }
    void operator()(GstCaps* p) const { gst_caps_unref(p); }
    void operator()(GstRTSPServer* p) const { g_object_unref(p); }
    void operator()(GstRTSPMedia* p) const { g_object_unref(p); }
    void operator()(GstRTSPMediaFactory* p) const { g_object_unref(p); }
    void operator()(GstRTSPMountPoints* p) const { g_object_unref(p); }
    void operator()(GstRTSPThreadPool* p) const { g_object_unref(p); }
    void operator()(GstRTSPClient* p) const { g_object_unref(p); }
    void operator()(GstRTSPStreamTransport* p) const { g_object_unref(p); }
    void operator()(GMainContext* p) const { g_main_context_unref(p); }
    void operator()(GMainLoop* p) const { g_main_loop_unref(p); }
    void operator()(GSource* p) const { g_source_unref(p); }
};

// Holds one reference; made from a call that returns one ("transfer full").
template <typename T> using GRef = std::unique_ptr<T, GRefDeleter>;

// A further reference to a GObject held elsewhere.
template <typename T> GRef<T> AddRef(T* p)
{
    return GRef<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

} // namespace trs
