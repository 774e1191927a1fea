// Fisheye sub-port widgets: like the display sinks, an event filter paints the latest corrected
// picture, then the PTZ outlines and the caller's draw callback. The corrected picture is already at
// the widget's size (the correction renders for the size this filter reports), so painting only
// copies it.
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <mutex>

#include "VidrFecView.h"

#include "WinGdi.h"

namespace vidr {

namespace {

// Shared by the view, its paint filter and the queued install lambda through shared_ptr, so it
// outlives whichever of them goes first; the QPointer reads as null once the widget is deleted.
struct ViewState {
    std::mutex mutex; // guards pic, overlay, bActive
    QPointer<QWidget> widget;
    std::shared_ptr<const FecPicture> pic;
    FecOverlay overlay;
    bool bActive = true;
    std::atomic<int> w{0}, h{0};      // the widget's size, written by the GUI thread
    std::atomic<bool> bHidden{false}; // hidden after being shown, written by the GUI thread
};

// Queues update() onto the widget's own thread, so present and refresh may be called from the
// render thread; does nothing once the widget is gone.
void scheduleUpdate(const std::shared_ptr<ViewState>& s)
{
    QPointer<QWidget> w = s->widget;
    if (w)
        QMetaObject::invokeMethod(w.data(), "update", Qt::QueuedConnection);
}

class FecPaintFilter : public QObject {
public:
    explicit FecPaintFilter(std::shared_ptr<ViewState> s) : m_state(std::move(s)) {}

protected:
    // Resize, hide and show are only recorded and passed on (false); a paint is consumed (true)
    // only while the view is active, so the widget's own paint never draws over the picture.
    bool eventFilter(QObject* pObj, QEvent* pEvent) override
    {
        auto* w = static_cast<QWidget*>(pObj);
        if (pEvent->type() == QEvent::Resize) {
            m_state->w = w->width();
            m_state->h = w->height();
            return false;
        }
        if (pEvent->type() == QEvent::Hide) {
            m_state->bHidden = true;
            return false;
        }
        if (pEvent->type() == QEvent::Show) {
            // The exchange makes the shown callback fire only on a show that follows a hide, never
            // on the first show; it is copied under the lock and called outside it, so it never
            // runs with the state mutex held.
            if (m_state->bHidden.exchange(false)) {
                std::function<void()> shown;
                {
                    std::lock_guard<std::mutex> lk(m_state->mutex);
                    if (m_state->bActive)
                        shown = m_state->overlay.shown;
                }
                if (shown)
                    shown();
            }
            return false;
        }
        if (pEvent->type() != QEvent::Paint)
            return false;
        std::shared_ptr<const FecPicture> pic;
        FecOverlay overlay;
        {
            std::lock_guard<std::mutex> lk(m_state->mutex);
            // After the view is destroyed the filter can still see paints until its deferred
            // deletion; these fall through to the widget's normal paint.
            if (!m_state->bActive)
                return false;
            pic = m_state->pic;
            overlay = m_state->overlay;
        }
        QPainter painter(w);
        if (pic && pic->w > 0 && pic->h > 0) {
            // The image wraps the picture's pixels without copying, as packed 32-bit pixels
            // (stride w * 4); the local pic reference keeps them alive for the paint, and
            // drawImage scales if the sizes differ.
            const QImage img(reinterpret_cast<const uchar*>(pic->px.data()), pic->w, pic->h, pic->w * 4,
                             QImage::Format_RGB32);
            painter.drawImage(w->rect(), img);
        } else {
            painter.fillRect(w->rect(), Qt::black);
        }
        if (overlay.lines) {
            painter.setRenderHint(QPainter::Antialiasing);
            for (const FecLine& l : overlay.lines()) {
                QPainterPath path;
                // Points are normalised x, y pairs: {0.1, 0.2, 0.3, 0.4} on a 200 x 100 widget
                // gives (20, 20) then (60, 40); an odd trailing value is skipped by i + 1 < size.
                for (size_t i = 0; i + 1 < l.pts.size(); i += 2) {
                    const QPointF p(l.pts[i] * w->width(), l.pts[i + 1] * w->height());
                    if (i == 0)
                        path.moveTo(p);
                    else
                        path.lineTo(p);
                }
                painter.setPen(QPen(QColor(l.rgba[0], l.rgba[1], l.rgba[2], l.rgba[3]), l.nWidth));
                painter.drawPath(path);
            }
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        if (overlay.draw) {
            CWinDC dc(&painter);
            overlay.draw(dc.GetHDC(), w->width(), w->height());
        }
        return true;
    }

private:
    std::shared_ptr<ViewState> m_state;
};

class QtFecView : public FecView {
public:
    // The HWND handed out is the widget pointer itself. The filter lives on the widget's thread so
    // its events and deferred deletion run there; installation is queued when built elsewhere, and
    // the QPointer checks skip it if the widget or filter died meanwhile. The size is seeded so
    // size() is right before the first resize.
    QtFecView(QWidget* pWidget, FecOverlay overlay) : m_pState(std::make_shared<ViewState>())
    {
        m_pState->widget = pWidget;
        m_pState->overlay = std::move(overlay);
        m_hWnd = reinterpret_cast<HWND>(pWidget);
        m_pFilter = new FecPaintFilter(m_pState);
        m_pFilter->moveToThread(pWidget->thread());
        QPointer<QWidget> w(pWidget);
        QPointer<QObject> filter(m_pFilter);
        std::shared_ptr<ViewState> s = m_pState;
        auto install = [w, filter, s]() {
            if (w && filter) {
                s->w = w->width();
                s->h = w->height();
                w->installEventFilter(filter.data());
                w->update();
            }
        };
        if (QThread::currentThread() == pWidget->thread())
            install();
        else
            QMetaObject::invokeMethod(pWidget, install, Qt::QueuedConnection);
    }

    // Clearing under the lock stops paints and show callbacks at once and drops the overlay's
    // references, whatever thread the filter is then on.
    ~QtFecView() override
    {
        {
            std::lock_guard<std::mutex> lk(m_pState->mutex);
            m_pState->bActive = false;
            m_pState->overlay = FecOverlay();
            m_pState->pic.reset();
        }
        QPointer<QWidget> w = m_pState->widget;
        if (w && QThread::currentThread() == w->thread()) {
            // Not deleted at once: this may run inside the filter's own paint (the paint's overlay
            // can hold the last reference to the correction).
            w->removeEventFilter(m_pFilter);
            m_pFilter->deleteLater();
            w->update();
        } else {
            // Off the widget's thread the filter is only scheduled for deletion on its own thread;
            // bActive, already false, makes any paint before then fall through.
            m_pFilter->deleteLater();
            scheduleUpdate(m_pState);
        }
    }

    void present(std::shared_ptr<const FecPicture> pPic) override
    {
        {
            std::lock_guard<std::mutex> lk(m_pState->mutex);
            m_pState->pic = std::move(pPic);
        }
        scheduleUpdate(m_pState);
    }

    void refresh() override { scheduleUpdate(m_pState); }

    // Atomics, so the render thread can read the size; it stays 0 x 0 until the queued install has
    // run.
    void size(int& w, int& h) const override
    {
        w = m_pState->w;
        h = m_pState->h;
    }

    bool hidden() const override { return m_pState->bHidden; }

    HWND window() const override { return m_hWnd; }

private:
    std::shared_ptr<ViewState> m_pState;
    FecPaintFilter* m_pFilter = nullptr;
    HWND m_hWnd = nullptr;
};

} // namespace

// Null without a window or a running Qt application; a non-null hWnd is taken to be a QWidget
// pointer.
std::unique_ptr<FecView> createFecView(HWND hWnd, FecOverlay overlay)
{
    if (!hWnd || !QCoreApplication::instance())
        return nullptr;
    return std::make_unique<QtFecView>(reinterpret_cast<QWidget*>(hWnd), std::move(overlay));
}

} // namespace vidr
