// Display sinks: each region paints its latest picture into the caller's widget through an event filter
// on the widget's paint event. Pictures are converted with swscale on the presenter thread to the size
// the widget has; only the latest one is kept, so at most two are in flight (one painted, one waiting).
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "VidrEngine.h"
#include "VidrPicture.h"
#include "VidrSink.h"

#include "WinGdi.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace vidr {

namespace {

// Runs a region's draw callback with a device context over the painter of the paint in progress.
void runDrawCallback(QPainter& painter, const DrawInvoker& invoker, int nRegion)
{
    CWinDC dc(&painter);
    invoker(nRegion, dc.GetHDC());
}

// State shared by the sink (called from the presenter thread) and its paint filter (run on the
// widget's thread), each holding a shared_ptr, so it outlives whichever is destroyed first; both
// sides take the mutex before touching it.
struct SinkState {
    std::mutex mutex; // guards everything below
    QPointer<QWidget> widget;
    QImage image;  // latest converted picture
    FramePtr last; // latest source picture, for re-conversion after a resize or setting change
    bool bActive = false;
    bool bHasSrc = false;
    RECT src{};
    int nRotate = IMG_TURN_0;
    // Brightness, contrast, saturation and hue on a 0..128 scale where 64 is neutral, so the
    // defaults leave the picture unchanged.
    int color[4] = {64, 64, 64, 64};
    QSize target; // widget size, kept up to date by the filter
    mediakit::SwsContextPtr pSws;
    // Scratch chroma planes for the hue turn; as members they stay alive while sws_scale reads
    // them in place of the frame's own planes.
    std::vector<uint8_t> hueU, hueV;
    DrawInvoker invoker;
    int nRegion = 0;

    // Crop rectangle in unrotated picture pixels for the requested rotated source rectangle.
    QRect cropFor(int w, int h) const
    {
        if (!bHasSrc)
            return QRect(0, 0, w, h);
        const int l = src.left, t = src.top, r = src.right, b = src.bottom;
        QRect c;
        // The source rectangle is given in shown (rotated) coordinates and mapped back; for
        // example a 1920x1080 frame turned right with src 0,0,100,200 gives the crop
        // (0,980)-(199,1079), 200 wide and 100 tall.
        switch (nRotate) {
        case IMG_TURN_180: c = QRect(QPoint(w - r, h - b), QPoint(w - l - 1, h - t - 1)); break;
        case IMG_TURN_RIGHT90: c = QRect(QPoint(t, h - r), QPoint(b - 1, h - l - 1)); break;
        case IMG_TURN_LEFT90: c = QRect(QPoint(w - b, l), QPoint(w - t - 1, r - 1)); break;
        default: c = QRect(QPoint(l, t), QPoint(r - 1, b - 1)); break;
        }
        // A rectangle lying wholly outside the picture gives an empty intersection, and then the
        // whole picture is shown.
        c = c.intersected(QRect(0, 0, w, h));
        return c.isEmpty() ? QRect(0, 0, w, h) : c;
    }

    // Converts a frame for the current widget size and settings; caller holds mutex.
    void convert(const AVFrame* f)
    {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
        if (!d)
            return;
        QRect crop = cropFor(f->width, f->height);
        // Chroma planes start on whole chroma samples.
        const int ax = 1 << d->log2_chroma_w, ay = 1 << d->log2_chroma_h;
        // With 4:2:0 chroma (ax = ay = 2) a left edge of 101 becomes 100; the right edge stays, so
        // the crop grows by one column rather than shifting.
        crop.setLeft(crop.left() / ax * ax);
        crop.setTop(crop.top() / ay * ay);
        const bool bTurned = nRotate == IMG_TURN_LEFT90 || nRotate == IMG_TURN_RIGHT90;
        QSize out = target.isEmpty() ? QSize(crop.width(), crop.height()) : target;
        // A turned picture is scaled to the transposed size and rotated afterwards, so a 640x360
        // widget gets a 360x640 scale that fills it once turned.
        if (bTurned)
            out.transpose();
        // Each side is kept between 2 and 8192 pixels.
        out = out.boundedTo(QSize(8192, 8192)).expandedTo(QSize(2, 2));
        const uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
        int lines[4] = {0, 0, 0, 0};
        const bool bPlanarYuv =
            (d->flags & AV_PIX_FMT_FLAG_PLANAR) && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
        for (int i = 0; i < 4 && f->data[i]; ++i) {
            const int sx = (i == 1 || i == 2) ? crop.left() >> d->log2_chroma_w : crop.left();
            const int sy = (i == 1 || i == 2) ? crop.top() >> d->log2_chroma_h : crop.top();
            // The byte offset per pixel is 2 when the luma component steps two bytes (deeper than
            // 8 bits), else 1; the same factor is used for every plane.
            const int bpp = bPlanarYuv ? (d->comp[0].step > 1 ? 2 : 1) : 0;
            data[i] = f->data[i] + static_cast<ptrdiff_t>(sy) * f->linesize[i] + (bPlanarYuv ? sx * bpp : 0);
            lines[i] = f->linesize[i];
        }
        // Packed and RGB formats ignore the crop, so setSource has no effect on them.
        if (!bPlanarYuv) {
            crop = QRect(0, 0, f->width, f->height); // packed formats are shown whole
            for (int i = 0; i < 4; ++i)
                data[i] = f->data[i];
        }
        const int nHue = color[3];
        // Only 8-bit planar YUV gets hue, since the loop below reads and writes single bytes.
        if (bPlanarYuv && nHue != 64 && d->comp[0].depth == 8) {
            // Hue turns the chroma vector; swscale has no hue control.
            const int cw = AV_CEIL_RSHIFT(crop.width(), d->log2_chroma_w);
            const int ch = AV_CEIL_RSHIFT(crop.height(), d->log2_chroma_h);
            hueU.resize(static_cast<size_t>(cw) * ch);
            hueV.resize(static_cast<size_t>(cw) * ch);
            // Hue 64 is no turn, 96 gives a quarter turn (pi/2), and 0 or 128 give a half turn
            // either way.
            const double a = (nHue - 64) / 64.0 * 3.14159265358979;
            const double ca = std::cos(a), sa = std::sin(a);
            for (int y = 0; y < ch; ++y) {
                const uint8_t* pu = data[1] + static_cast<ptrdiff_t>(y) * lines[1];
                const uint8_t* pv = data[2] + static_cast<ptrdiff_t>(y) * lines[2];
                for (int x = 0; x < cw; ++x) {
                    // At a quarter turn, u = 50, v = 0 becomes nu = 128, nv = 178: the chroma
                    // vector rotates around the neutral point 128.
                    const double u = pu[x] - 128.0, v = pv[x] - 128.0;
                    const int nu = static_cast<int>(std::lround(128.0 + u * ca - v * sa));
                    const int nv = static_cast<int>(std::lround(128.0 + u * sa + v * ca));
                    hueU[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>(std::clamp(nu, 0, 255));
                    hueV[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>(std::clamp(nv, 0, 255));
                }
            }
            data[1] = hueU.data();
            data[2] = hueV.data();
            // The scratch buffers have no padding, so each row is exactly cw bytes.
            lines[1] = lines[2] = cw;
        }
        // The old context is handed in and whatever comes back is owned again; a null result
        // returns early and the previously converted image stays shown.
        pSws.reset(cachedSwsContext(pSws.release(), crop.width(), crop.height(), f->format, out.width(), out.height(),
                                    AV_PIX_FMT_RGB32, SWS_BILINEAR));
        if (!pSws)
            return;
        int* invTable = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, b0 = 0, c0 = 0, s0 = 0;
        if (sws_getColorspaceDetails(pSws.get(), &invTable, &srcRange, &table, &dstRange, &b0, &c0, &s0) >= 0) {
            // Settings become 16.16 fixed point around neutral: brightness 96 gives pct 50 and
            // 32768, contrast 96 gives (150 * 65536 + 50) / 100 = 98304, that is 1.5.
            auto pct = [](int v) { return (v - 64) * 100 / 64; };
            const int nBright = ((pct(color[0]) * (1 << 16)) + 50) / 100;
            const int nContrast = (((pct(color[1]) + 100) * (1 << 16)) + 50) / 100;
            const int nSat = (((pct(color[2]) + 100) * (1 << 16)) + 50) / 100;
            sws_setColorspaceDetails(pSws.get(), invTable, srcRange, table, dstRange, nBright, nContrast, nSat);
        }
        // If the image cannot be allocated, the previous image stays.
        QImage img(out, QImage::Format_RGB32);
        if (img.isNull())
            return;
        uint8_t* dst[4] = {img.bits(), nullptr, nullptr, nullptr};
        int dstLines[4] = {static_cast<int>(img.bytesPerLine()), 0, 0, 0};
        // The whole crop height is scaled in one slice into the single RGB32 plane.
        sws_scale(pSws.get(), data, lines, 0, crop.height(), dst, dstLines);
        switch (nRotate) {
        // Rotation is applied after scaling, on the already-reduced image.
        case IMG_TURN_RIGHT90: img = img.transformed(QTransform().rotate(90)); break;
        case IMG_TURN_LEFT90: img = img.transformed(QTransform().rotate(-90)); break;
        case IMG_TURN_180: img = img.transformed(QTransform().rotate(180)); break;
        default: break;
        }
        image = img;
    }
};

// update() is queued so that it runs on the widget's own thread; a widget already destroyed is
// skipped.
void scheduleUpdate(const std::shared_ptr<SinkState>& s)
{
    QPointer<QWidget> w = s->widget;
    if (w)
        QMetaObject::invokeMethod(w.data(), "update", Qt::QueuedConnection);
}

class PaintFilter : public QObject {
public:
    explicit PaintFilter(std::shared_ptr<SinkState> s) : m_state(std::move(s)) {}

protected:
    bool eventFilter(QObject* pObj, QEvent* pEvent) override
    {
        // A resize reconverts the last frame at the new size; returning false lets the widget
        // handle the event as usual.
        if (pEvent->type() == QEvent::Resize) {
            auto* w = static_cast<QWidget*>(pObj);
            std::lock_guard<std::mutex> lk(m_state->mutex);
            m_state->target = w->size();
            if (m_state->last && m_state->bActive)
                m_state->convert(m_state->last.get());
            return false;
        }
        if (pEvent->type() != QEvent::Paint)
            return false;
        auto* w = static_cast<QWidget*>(pObj);
        QImage img;
        DrawInvoker invoker;
        {
            std::lock_guard<std::mutex> lk(m_state->mutex);
            if (!m_state->bActive)
                return false; // stopped: the widget paints its own background
            m_state->target = w->size();
            // Catches a size change not yet converted, or a first paint after reactivation, where
            // the empty image never matches the widget size.
            if (m_state->last && m_state->image.size() != expectedSize(w->size()))
                m_state->convert(m_state->last.get());
            // The image and callback are copied out under the lock so painting does not hold it
            // and block present().
            img = m_state->image;
            invoker = m_state->invoker;
        }
        QPainter painter(w);
        if (img.isNull())
            painter.fillRect(w->rect(), Qt::black);
        else
            painter.drawImage(w->rect(), img);
        if (invoker)
            runDrawCallback(painter, invoker, m_state->nRegion);
        // Returning true keeps the widget's own paintEvent from drawing over the picture.
        return true;
    }

private:
    // An empty widget size counts as matching the current image, so no conversion is forced.
    QSize expectedSize(QSize s) const { return s.isEmpty() ? m_state->image.size() : s; }
    std::shared_ptr<SinkState> m_state;
};

class QtSink : public DisplaySink {
public:
    QtSink(QWidget* pWidget, int nRegion, DrawInvoker invoker) : m_pState(std::make_shared<SinkState>())
    {
        m_pState->widget = pWidget;
        m_pState->invoker = std::move(invoker);
        m_pState->nRegion = nRegion;
        m_pState->target = pWidget->size();
        // The widget pointer itself serves as the window handle returned by window().
        m_hWnd = reinterpret_cast<HWND>(pWidget);
        m_pFilter = new PaintFilter(m_pState);
        // The filter lives on the widget's thread and must be installed there; the QPointers let a
        // queued install do nothing if either object is gone first.
        m_pFilter->moveToThread(pWidget->thread());
        QPointer<QWidget> w(pWidget);
        QPointer<QObject> filter(m_pFilter);
        auto install = [w, filter]() {
            if (w && filter)
                w->installEventFilter(filter.data());
        };
        if (QThread::currentThread() == pWidget->thread())
            install();
        else
            QMetaObject::invokeMethod(pWidget, install, Qt::QueuedConnection);
    }

    ~QtSink() override
    {
        {
            // Deactivating and dropping the callback first means any paint that runs from here on
            // skips the picture and the callback.
            std::lock_guard<std::mutex> lk(m_pState->mutex);
            m_pState->bActive = false;
            m_pState->invoker = nullptr;
        }
        QPointer<QWidget> w = m_pState->widget;
        // Off the widget's thread the filter is removed by deleteLater on its own thread, and the
        // shared state stays alive until then.
        if (w && QThread::currentThread() == w->thread()) {
            w->removeEventFilter(m_pFilter);
            delete m_pFilter;
            w->update();
        } else {
            m_pFilter->deleteLater();
            scheduleUpdate(m_pState);
        }
    }

    void present(const AVFrame* pFrame) override
    {
        std::lock_guard<std::mutex> lk(m_pState->mutex);
        // The frame is kept even while inactive, so a paint after setActive(true) can convert it
        // without waiting for a new one.
        m_pState->last = refFrame(pFrame);
        if (!m_pState->bActive)
            return;
        // Conversion runs on the caller's thread under the lock, so a paint waits for it to
        // finish.
        m_pState->convert(pFrame);
        scheduleUpdate(m_pState);
    }

    void refresh() override { scheduleUpdate(m_pState); }

    void setSource(const RECT* pRect) override
    {
        std::lock_guard<std::mutex> lk(m_pState->mutex);
        // A null rectangle clears the crop, and the whole picture is shown again.
        m_pState->bHasSrc = pRect != nullptr;
        if (pRect)
            m_pState->src = *pRect;
        reconvertLocked();
    }

    void setRotate(int nAngle) override
    {
        std::lock_guard<std::mutex> lk(m_pState->mutex);
        m_pState->nRotate = nAngle;
        reconvertLocked();
    }

    void setColor(int nBrightness, int nContrast, int nSaturation, int nHue) override
    {
        std::lock_guard<std::mutex> lk(m_pState->mutex);
        const int c[4] = {nBrightness, nContrast, nSaturation, nHue};
        std::memcpy(m_pState->color, c, sizeof c);
        reconvertLocked();
    }

    void setActive(bool bActive) override
    {
        {
            std::lock_guard<std::mutex> lk(m_pState->mutex);
            m_pState->bActive = bActive;
            // Dropping the image and frame on stop means nothing old reappears when the sink is
            // made active again before a new frame arrives.
            if (!bActive) {
                m_pState->image = QImage();
                m_pState->last.reset();
            }
        }
        scheduleUpdate(m_pState);
    }

    HWND window() const override { return m_hWnd; }

private:
    // Caller holds the mutex; without a kept frame or while inactive, the new setting just waits
    // for the next frame.
    void reconvertLocked()
    {
        if (m_pState->last && m_pState->bActive) {
            m_pState->convert(m_pState->last.get());
            scheduleUpdate(m_pState);
        }
    }

    std::shared_ptr<SinkState> m_pState;
    PaintFilter* m_pFilter = nullptr;
    HWND m_hWnd = nullptr;
};

} // namespace

std::unique_ptr<DisplaySink> createDisplaySink(HWND hWnd, int nRegion, DrawInvoker invoker)
{
    // The handle is taken to be a QWidget pointer; a null handle or a missing Qt application
    // yields no sink.
    if (!hWnd || !QCoreApplication::instance())
        return nullptr;
    return std::make_unique<QtSink>(reinterpret_cast<QWidget*>(hWnd), nRegion, std::move(invoker));
}

} // namespace vidr
