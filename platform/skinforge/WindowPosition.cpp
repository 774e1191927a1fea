#include "WindowPosition.h"
#include "SkinforgeLog.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#ifdef OSTRANA_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {

// Where the window system last reported a top-level window's client area (its spontaneous moves).
// Qt's geometry differing from it means the program has moved the window and the window manager has
// not carried the move out yet: the server's answer is then older than Qt's, not truer.
const char* const kReportedPos = "_ostrana_reportedPos";

#ifdef OSTRANA_HAVE_XCB
// A connection of our own: Qt's is not reachable without its private headers, and the X server answers
// any client about any window. Opened on first use, closed when the application ends.
xcb_connection_t* g_pXcb = nullptr;
bool g_bXcbTried = false;

void CloseXcb()
{
    if (g_pXcb)
        xcb_disconnect(g_pXcb);
    g_pXcb = nullptr;
    g_bXcbTried = false;
}

xcb_connection_t* Xcb()
{
    if (g_bXcbTried)
        return g_pXcb;
    g_bXcbTried = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    xcb_connection_t* pConn = xcb_connect(nullptr, nullptr);
    if (!pConn || xcb_connection_has_error(pConn)) {
        qCWarning(lcSkinforge) << "WindowPosition xcb_connect Fail error="
                               << (pConn ? xcb_connection_has_error(pConn) : -1);
        if (pConn)
            xcb_disconnect(pConn);
        return nullptr;
    }
    g_pXcb = pConn;
    qAddPostRoutine(CloseXcb);
    return g_pXcb;
}

bool ReadAreaFromX(QWidget* pWindow, QRect* prcArea)
{
    xcb_connection_t* pConn = Xcb();
    if (!pConn || !pWindow->testAttribute(Qt::WA_WState_Created))
        return false;
    const xcb_window_t wnd = static_cast<xcb_window_t>(pWindow->winId());
    xcb_get_geometry_reply_t* pGeom = xcb_get_geometry_reply(pConn, xcb_get_geometry(pConn, wnd), nullptr);
    if (!pGeom)
        return false;
    const xcb_window_t root = pGeom->root;
    const QSize size(pGeom->width, pGeom->height);
    std::free(pGeom);
    xcb_translate_coordinates_reply_t* pPos =
        xcb_translate_coordinates_reply(pConn, xcb_translate_coordinates(pConn, wnd, root, 0, 0), nullptr);
    if (!pPos)
        return false;
    // Physical pixels from the server; Qt's positions are in device-independent ones.
    const qreal dRatio = pWindow->devicePixelRatioF();
    *prcArea = QRect(QPoint(qRound(pPos->dst_x / dRatio), qRound(pPos->dst_y / dRatio)),
                     QSize(qRound(size.width() / dRatio), qRound(size.height() / dRatio)));
    std::free(pPos);
    return true;
}
#endif

bool ReadAreaDefault(QWidget* pWindow, QRect* prcArea)
{
#ifdef OSTRANA_HAVE_XCB
    return ReadAreaFromX(pWindow, prcArea);
#else
    (void)pWindow;
    (void)prcArea;
    return false;
#endif
}

WindowAreaReader& Reader()
{
    static WindowAreaReader reader;
    return reader;
}

class WindowPositionGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        // The window system's moves reach the widget's QWindow as spontaneous events; the widget
        // itself only hears of moves when Qt's geometry changes, which a program's move does at once.
        if (pEvent->type() == QEvent::Move && pEvent->spontaneous() && pObject->isWindowType()) {
            pObject->setProperty(kReportedPos, static_cast<QMoveEvent*>(pEvent)->pos());
            return false;
        }
        // The first, non-spontaneous show comes before the window is mapped and before a dialog
        // centres itself over its parent in its own show event.
        if (pEvent->type() != QEvent::Show || pEvent->spontaneous() || !pObject->isWidgetType())
            return false;
        auto* pShown = static_cast<QWidget*>(pObject);
        if (!pShown->isWindow() || !pShown->parentWidget())
            return false;
        QWidget* pOwner = pShown->parentWidget()->window();
        if (!pOwner->isVisible())
            return false;
        const QPoint ptCorrection = ResyncWindowPosition(pOwner);
        // A menu or a dialog its caller placed was placed from the stale position; a dialog that
        // centres itself does so from here on, from the corrected one.
        if (!ptCorrection.isNull() && (pShown->windowType() == Qt::Popup || pShown->testAttribute(Qt::WA_Moved)))
            pShown->move(pShown->pos() + ptCorrection);
        return false;
    }
};

} // namespace

void SetWindowAreaReader(WindowAreaReader reader)
{
    Reader() = std::move(reader);
}

bool ReadWindowArea(QWidget* pWidget, QRect* prcArea)
{
    QWidget* pWindow = pWidget ? pWidget->window() : nullptr;
    if (!pWindow || !prcArea)
        return false;
    return Reader() ? Reader()(pWindow, prcArea) : ReadAreaDefault(pWindow, prcArea);
}

QPoint ResyncWindowPosition(QWidget* pWidget)
{
    QWidget* pWindow = pWidget ? pWidget->window() : nullptr;
    if (!pWindow || !pWindow->isVisible())
        return QPoint();
    // Moving a maximised or full-screen window would take it out of that state.
    if (pWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return QPoint();
    const QVariant varReported = pWindow->windowHandle() ? pWindow->windowHandle()->property(kReportedPos) : QVariant();
    if (varReported.isValid() && varReported.toPoint() != pWindow->geometry().topLeft())
        return QPoint();
    QRect rcReal;
    if (!ReadWindowArea(pWindow, &rcReal))
        return QPoint();
    const QPoint ptReal = rcReal.topLeft();
    const QPoint ptCorrection = ptReal - pWindow->mapToGlobal(QPoint(0, 0));
    if (ptCorrection.isNull())
        return QPoint();
    qCDebug(lcSkinforge) << "ResyncWindowPosition" << pWindow->metaObject()->className() << "believed at"
                         << pWindow->mapToGlobal(QPoint(0, 0)) << "but is at" << ptReal;
    // A move to where the window already is: nothing changes on screen, and Qt's geometry (and the
    // window manager's next report) agree with it again.
    pWindow->move(pWindow->pos() + ptCorrection);
    return ptCorrection;
}

void InstallWindowPositionGuard(QApplication* pApp)
{
    static const QString kName = QStringLiteral("WindowPositionGuard");
    if (!pApp || pApp->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
        return;
    auto* pGuard = new WindowPositionGuard(pApp);
    pGuard->setObjectName(kName);
    pApp->installEventFilter(pGuard);
}
