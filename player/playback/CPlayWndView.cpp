// CPlayWnd picture geometry, paint and mouse events, and the picture settings. GUI thread.
#include "CPlayWnd.h"
#include "PlayerLog.h"

#include <QDebug>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>

#include "CPlayHelper.h"
#include "CDlgShow.h"
#include "CPlayLogic.h"
#include "PartZoomWnd.h"
#include "WinShell.h"

// ---------------------------------------------------------------------------------------------------
// Geometry

void CPlayWnd::PlaceDisplayWnd(const QRect& rcLabel)
{
    // Callers check m_pDisplayWnd before calling this.
    m_pDisplayWnd->setGeometry(rcLabel);
}

// The label fills the whole window unless a picture is shown and CPlayLogic yields a rectangle for
// the mode. The mode is stored even when the window fallback is used, so later resizes and size
// changes apply it again.
bool CPlayWnd::SetImageScaleMode(int nMode)
{
    if (!m_pDisplayWnd)
        return false;
    QRect rcLabel = rect();
    QRect rcMode;
    if (IsPlayingOrPaused() && CPlayLogic::GetScaleModeRect(nMode, rect(), m_nPicWidth, m_nPicHeight, &rcMode))
        rcLabel = rcMode;
    PlaceDisplayWnd(rcLabel);
    m_nImageScaleMode = nMode;
    return true;
}

bool CPlayWnd::SetPlayWndPrecentMode(int nMode)
{
    if (nMode < PLAYWND_PRECENT_NONE || nMode > PLAYWND_PRECENT_QUARTER || !m_pDisplayWnd)
        return false;
    m_nPlayWndPrecentMode = nMode;
    if (nMode == PLAYWND_PRECENT_NONE)
        return SetImageScaleMode(m_nImageScaleMode); // no size of its own: the aspect-ratio placement
    QRect rcLabel = rect();
    int nWidth = 0, nHeight = 0;
    QRect rcMode;
    // The picture size is first adjusted to the aspect ratio of the current scale mode. If any
    // step fails, the label falls back to the whole window.
    if (IsPlayingOrPaused() && GetPicSizeByWHRatio(&nWidth, &nHeight)
        && CPlayLogic::GetPrecentModeRect(nMode, rect(), nWidth, nHeight, &rcMode))
        rcLabel = rcMode;
    PlaceDisplayWnd(rcLabel);
    return true;
}

bool CPlayWnd::GetPicSizeByWHRatio(int* pWidth, int* pHeight)
{
    return CPlayLogic::GetPicSizeByWHRatio(m_nImageScaleMode, m_nPicWidth, m_nPicHeight, pWidth, pHeight);
}

void CPlayWnd::On_WidthHeightChange()
{
    // The zoom rectangle is in picture pixels, so a new picture size restarts the zoom on the
    // whole picture.
    SetImageScaleMode(m_nImageScaleMode);
    if (m_bPartZoom)
        On_PartZoomReset();
}

// ---------------------------------------------------------------------------------------------------
// Events

void CPlayWnd::mousePressEvent(QMouseEvent* event)
{
    // The click signal is emitted for every button before any handling.
    emit Sig_LButtonClickPlayWnd(m_nSubWndIndex);
    if (event->button() == Qt::LeftButton) {
        const QPoint pt = event->pos();
        // A selection starts only inside the label and not over a visible overview. Its points are
        // kept in label coordinates, clamped to the label.
        if (m_bPartZoom && m_pDisplayWnd && m_pDisplayWnd->geometry().contains(pt) && !IsInVisiblePartZoomWnd(pt)) {
            m_ptSelectStart = MapToDisplayWnd(pt);
            m_ptSelectEnd = m_ptSelectStart;
            m_bSelecting = true;
        }
        // Every left click, whether or not it starts a selection, is checked against the capture
        // path strip.
        OpenCapPicFolderAt(pt);
    }
    emit Sig_MousePressEvent(event);
}

void CPlayWnd::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release that ends a selection started at press is handled.
    if (!m_bSelecting || !m_pDisplayWnd)
        return;
    m_ptSelectEnd = MapToDisplayWnd(event->pos());
    m_bSelecting = false;
    RECT rcNew;
    // The selection is turned into a new zoom rectangle relative to the label size and the current
    // zoom rectangle.
    if (!m_bPartZoom
        || !CPlayLogic::SelectionToZoomRect(m_ptSelectStart, m_ptSelectEnd, m_pDisplayWnd->geometry().size(),
                                            m_rcPartZoom, &rcNew)) {
        // The frame of a dropped selection must not stay on a paused picture.
        RefreshPlayEx(0);
        return;
    }
    m_rcPartZoom = rcNew;
    UpdateMainWndRegion();
    ShowPartZoomWnd();
}

void CPlayWnd::OpenCapPicFolderAt(const QPoint& pt)
{
    // The clickable strip runs from the top of the window to the OSD height plus 5 px: with a
    // height of 20, y from 0 to 25 opens the folder.
    const int nHeight = m_nDisplayInfoHeight;
    if (!m_bShowCapPicPath || nHeight == 0)
        return;
    QString strPath;
    {
        QMutexLocker lock(&m_mutexDisplayInfo);
        // The path is copied under the lock, and the shell is called after the lock is released.
        strPath = m_strCapPicPath;
    }
    if (strPath.isEmpty() || pt.y() < 0 || pt.y() > nHeight + 5)
        return;
    if (CPlayHelper::IsFileExist(strPath))
        ShellShowInFolder(strPath);
}

void CPlayWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_pPartZoomWnd && m_pPartZoomWnd->isVisible())
        m_pPartZoomWnd->hide();
    emit Sig_DbClickPlayWnd(m_nSubWndIndex);
}

void CPlayWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bPartZoom && m_bSelecting && IsPlayingOrPaused()) {
        m_ptSelectEnd = MapToDisplayWnd(event->pos());
        ShowPartZoomWnd();
    }
    emit Sig_MouseMoveEvent(event);
}

void CPlayWnd::wheelEvent(QWheelEvent* event)
{
    // Wheel zoom belongs only to the selected sub-window with zoom on. Otherwise the event is
    // ignored so the parent can take it.
    if (!m_pDlgShow || m_pDlgShow->GetSelWndIndex() != m_nSubWndIndex || !m_bPartZoom) {
        event->ignore();
        return;
    }
    // Only the sign of the steps is used: each event zooms by one step at most.
    const int nSteps = CPlayLogic::WheelZoomSteps(event->angleDelta().y());
    if (nSteps > 0)
        On_PartZoomScalePlus();
    else if (nSteps < 0)
        On_PartZoomScaleMinus();
    event->accept();
}

void CPlayWnd::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    if (m_bPartZoom)
        UpdatePartZoomCursor(true);
}

void CPlayWnd::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_bPartZoom)
        UpdatePartZoomCursor(false);
}

void CPlayWnd::paintEvent(QPaintEvent* /*event*/)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
    // The dark fill is skipped only in covered mode while a picture is shown; otherwise it paints
    // the area around or behind the label.
    if (m_nImageScaleMode != IMAGE_SCALE_COVERED || !IsPlayingOrPaused())
        painter.fillRect(rect(), QColor(15, 15, 15));
    // Each repaint asks the library to redraw region 0.
    if (IsPlayingOrPaused())
        RefreshPlayEx(0);
}

bool CPlayWnd::eventFilter(QObject* pObj, QEvent* pEvent)
{
    // The label is opaque to Qt (the library draws whole pictures on it), so nothing paints it when no
    // picture is shown: without this it would keep the last picture, or whatever was on the screen
    // there before, while the window is empty or stopped.
    if (pObj == m_pDisplayWnd && pEvent->type() == QEvent::Paint && !IsPlayingOrPaused()) {
        QPainter painter(m_pDisplayWnd);
        painter.fillRect(m_pDisplayWnd->rect(), QColor(15, 15, 15));
        return true;
    }
    return QWidget::eventFilter(pObj, pEvent);
}

void CPlayWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The label is placed again for the new window size.
    SetImageScaleMode(m_nImageScaleMode);
    // A shown overview keeps its corner; hidden, it is placed when next shown.
    if (m_bPartZoom && m_pPartZoomWnd && m_pPartZoomWnd->isVisible())
        m_pPartZoomWnd->setGeometry(CPlayLogic::PartZoomWndRect(size()));
    // Resizing restarts the 100 ms refresh timer.
    RestartTimer(m_nRefreshTimer, 100);
}

// ---------------------------------------------------------------------------------------------------
// Picture settings

void CPlayWnd::SetColor(int nBrightness, int nContrast, int nSaturation, int nHue)
{
    if (m_lPort < 0)
        return;
    // Colour is set for region 0 only.
    if (!Vidr_SetColor(m_lPort, 0, nBrightness, nContrast, nSaturation, nHue))
        qCWarning(lcPlayer, "Vidr_SetColor dwErr=%d", int(Vidr_GetLastError(m_lPort)));
}

bool CPlayWnd::SetRotateAngle(int nAngle)
{
    if (m_lPort < 0)
        return false;
    // Only region 0 is turned here; On_PartZoomReset turns region 1.
    if (!Vidr_SetRotateAngle(m_lPort, 0, nAngle)) {
        qCWarning(lcPlayer, "CPlayWnd::SetRotateAngle() Vidr_SetRotateAngle Fail nRegion=%d GetLastError()=%d", 0,
                  int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    m_nRotateAngle = nAngle;
    // The zoom starts again on the whole turned picture, with the overview turned alike.
    if (m_bPartZoom)
        On_PartZoomReset();
    return true;
}

bool CPlayWnd::RenderPrivateData(int nType, bool bEnable)
{
    if (m_lPort < 0)
        return false;
    const char* pszName = nullptr;
    // Only the three overlay types are accepted, and their name is used only in the log.
    switch (nType) {
    case VIDR_RENDER_ANA_INTEL_DATA: pszName = "VIDR_RENDER_ANA_INTEL_DATA"; break;
    case VIDR_RENDER_MD: pszName = "VIDR_RENDER_MD"; break;
    case VIDR_RENDER_ADD_POS: pszName = "VIDR_RENDER_ADD_POS"; break;
    default: return false;
    }
    if (!Vidr_RenderPrivateData(m_lPort, nType, bEnable ? 1 : 0)) {
        qCWarning(lcPlayer, "Vidr_RenderPrivateData %s dwErr=%d", pszName, int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    // The bit of nType is set in or cleared from the mask only after the library accepts the
    // change.
    if (bEnable)
        m_nRenderPrivateData |= nType;
    else
        m_nRenderPrivateData &= ~nType;
    return true;
}

bool CPlayWnd::SetMotionFlow(int nMode)
{
    if (m_lPort < 0)
        return false;
    if (!Vidr_MotionFlow(m_lPort, DWORD(nMode))) {
        qCWarning(lcPlayer, "CPlayWnd::SetMotionFlow() Vidr_MotionFlow Fail dwErr=%d", int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    // The mode is stored only when the library accepts it.
    m_nMotionFlow = nMode;
    return true;
}
