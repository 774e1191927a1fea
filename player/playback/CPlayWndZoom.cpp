// CPlayWnd partial zoom: region 0 shows a rectangle of the picture, the overview (PartZoomWnd,
// region 1) the whole picture with that rectangle marked. GUI thread; the two drawing functions run
// inside the labels' paints.
#include "CPlayWnd.h"
#include "PlayerLog.h"

#include <QCursor>
#include <QDebug>
#include <QPixmap>

#include <new>
#include <utility>

#include "CPlayLogic.h"
#include "PartZoomWnd.h"
#include "WinGdi.h"

namespace {

// A 90-degree turn swaps the picture's width and height.
bool IsTurned90(int nAngle)
{
    return nAngle == IMG_TURN_LEFT90 || nAngle == IMG_TURN_RIGHT90;
}

} // namespace

bool CPlayWnd::SetPartZoom(bool bEnable)
{
    // Returns false when the state does not change or no picture is shown, so a second call with
    // the same value does nothing.
    if (!IsPlayingOrPaused() || bEnable == m_bPartZoom)
        return false;
    m_bPartZoom = bEnable;
    m_bSelecting = false;
    // The reset runs with the new flag, so turning zoom on shows the whole picture and turning it
    // off switches region 1 off.
    On_PartZoomReset();
    if (bEnable)
        RestartTimer(m_nPartZoomTimer, 40);
    else
        KillTimerId(m_nPartZoomTimer);
    UpdatePartZoomCursor(bEnable);
    return true;
}

void CPlayWnd::UpdatePartZoomCursor(bool bZoomCursor)
{
    if (!bZoomCursor) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    // The resource cursor gets its hot spot at its centre. If the resource is missing, a cross
    // cursor is used.
    const QPixmap pix(":/Resources/PartZoom_MouseCursor.png");
    if (pix.isNull())
        setCursor(Qt::CrossCursor);
    else
        setCursor(QCursor(pix, pix.width() / 2, pix.height() / 2));
}

bool CPlayWnd::On_PartZoomReset()
{
    int nWidth = 0, nHeight = 0;
    if (!GetImageSize(&nWidth, &nHeight))
        return false;
    // A picture of 1920x1080 turned left 90 degrees gives a 1080x1920 zoom rectangle covering the
    // whole picture.
    if (IsTurned90(m_nRotateAngle))
        std::swap(nWidth, nHeight);
    m_nZoomPicWidth = nWidth;
    m_nZoomPicHeight = nHeight;
    m_rcPartZoom = RECT{0, 0, nWidth, nHeight};
    UpdateMainWndRegion();
    ShowPartZoomWnd();
    m_ptSelectStart = QPoint(0, 0);
    m_ptSelectEnd = QPoint(0, 0);
    // Region 1 is turned like region 0, so the overview matches. This call runs even when zoom is
    // being switched off.
    if (!Vidr_SetRotateAngle(m_lPort, 1, m_nRotateAngle)) {
        qCWarning(lcPlayer, "CPlayWnd::SetRotateAngle() Vidr_SetRotateAngle Fail nRegion=%d GetLastError()=%d", 1,
                  int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    if (!m_pPartZoomWnd)
        return false;
    // Without zoom region 1 is switched off rather than kept drawing into a hidden overview.
    RECT rcWhole = {0, 0, nWidth, nHeight};
    // With zoom on, region 1 shows the whole picture in the overview.
    const BOOL bOk = m_bPartZoom ? Vidr_SetDisplayRegion(m_lPort, 1, &rcWhole, m_pPartZoomWnd->GetDisplayWndId(), 1)
                                 : Vidr_SetDisplayRegion(m_lPort, 1, nullptr, nullptr, 0);
    if (!bOk) {
        qCWarning(lcPlayer, "SetDisplayRegion() Fail, Vidr_GetLastError()=%d", int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    return true;
}

bool CPlayWnd::UpdateMainWndRegion()
{
    if (!m_pDisplayWnd || m_lPort < 0 || !IsPlayingOrPaused())
        return false;
    RECT rc = m_rcPartZoom;
    if (!Vidr_SetDisplayRegion(m_lPort, 0, &rc, DisplayHandle(), 1)) {
        qCWarning(lcPlayer, "UpdateMainWndRegion() Fail nRegion=%d GetLastError()=%d", 0,
                  int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    return true;
}

void CPlayWnd::ShowPartZoomWnd()
{
    // The overview is created once, with this window as parent, and its reset and move signals are
    // connected only at creation.
    if (!m_pPartZoomWnd) {
        m_pPartZoomWnd = new (std::nothrow) PartZoomWnd(this);
        if (!m_pPartZoomWnd)
            return;
        m_pPartZoomWnd->Init();
        connect(m_pPartZoomWnd, &PartZoomWnd::Sig_PartZoomReset, this, &CPlayWnd::On_PartZoomReset);
        connect(m_pPartZoomWnd, &PartZoomWnd::Sig_PartZoomRectMove, this, &CPlayWnd::On_PartZoomRectMove);
    }
    // Without zoom, the overview is hidden and its timer stopped.
    if (!m_bPartZoom) {
        m_pPartZoomWnd->hide();
        KillTimerId(m_nPartZoomWndTimer);
        return;
    }
    // The overview is placed by window size each time it is shown, then raised above the label.
    m_pPartZoomWnd->setGeometry(CPlayLogic::PartZoomWndRect(size()));
    m_pPartZoomWnd->show();
    m_pPartZoomWnd->raise();
    RestartTimer(m_nPartZoomWndTimer, m_timings.nPartZoomOverviewMs);
    RefreshPlayEx(0);
    RefreshPlayEx(1);
}

bool CPlayWnd::IsInVisiblePartZoomWnd(const QPoint& ptWnd) const
{
    return m_pPartZoomWnd && m_pPartZoomWnd->isVisible() && m_pPartZoomWnd->geometry().contains(ptWnd);
}

QPoint CPlayWnd::MapToDisplayWnd(const QPoint& ptWnd) const
{
    if (!m_pDisplayWnd)
        return ptWnd;
    // Window coordinates are shifted by the label's position and clamped to the label's size.
    return CPlayLogic::ClampToLabel(ptWnd - m_pDisplayWnd->pos(), m_pDisplayWnd->size());
}

bool CPlayWnd::On_PartZoomScalePlus()
{
    if (!IsPlayingOrPaused())
        return false;
    // A percent of 0 stops the step. Each step moves the percent by 30, for example 100 to 130.
    const float fPercent = CPlayLogic::PartZoomPercent(m_nZoomPicWidth, m_nZoomPicHeight, m_rcPartZoom);
    if (fPercent == 0.0f)
        return false;
    ScalePartZoomRect(true, fPercent + 30.0f);
    UpdateMainWndRegion();
    ShowPartZoomWnd();
    return true;
}

bool CPlayWnd::On_PartZoomScaleMinus()
{
    if (!IsPlayingOrPaused())
        return false;
    const float fPercent = CPlayLogic::PartZoomPercent(m_nZoomPicWidth, m_nZoomPicHeight, m_rcPartZoom);
    if (fPercent == 0.0f)
        return false;
    ScalePartZoomRect(false, fPercent - 30.0f);
    UpdateMainWndRegion();
    ShowPartZoomWnd();
    return true;
}

bool CPlayWnd::ScalePartZoomRect(bool bPlus, float fPercent)
{
    int nWidth = 0, nHeight = 0;
    if (!GetImageSize(&nWidth, &nHeight))
        return false;
    // The size comes from the current image with the turn applied, not from the stored
    // m_nZoomPicWidth and m_nZoomPicHeight.
    if (IsTurned90(m_nRotateAngle))
        std::swap(nWidth, nHeight);
    RECT rc;
    if (!CPlayLogic::ScalePartZoomRect(nWidth, nHeight, m_rcPartZoom, bPlus, fPercent, &rc))
        return false;
    m_rcPartZoom = rc;
    return true;
}

bool CPlayWnd::On_PartZoomRectMove(int dx, int dy)
{
    RECT rc;
    // The move is bounded by the stored picture size. Region 1 is refreshed so the overview mark
    // follows the new rectangle.
    if (!CPlayLogic::MovePartZoomRect(m_rcPartZoom, dx, dy, m_nZoomPicWidth, m_nZoomPicHeight, &rc))
        return false;
    m_rcPartZoom = rc;
    UpdateMainWndRegion();
    RefreshPlayEx(1);
    ShowPartZoomWnd();
    return true;
}

void CPlayWnd::DrawMarkRect(HDC hDc, int l, int t, int r, int b)
{
    // A 2 px pen with a hollow brush draws only the outline. The old objects are selected back
    // before the pen is deleted, because a GDI object should not be deleted while selected into a
    // DC.
    HPEN hPen = CreatePen(PS_SOLID, 2, RGB(255, 209, 0));
    HGDIOBJ hOldPen = SelectObject(hDc, hPen);
    HGDIOBJ hOldBrush = SelectObject(hDc, GetStockObject(HOLLOW_BRUSH));
    Rectangle(hDc, l, t, r, b);
    SelectObject(hDc, hOldBrush);
    SelectObject(hDc, hOldPen);
    DeleteObject(hPen);
}

void CPlayWnd::DrawSelectRect(HDC hDc)
{
    // The frame is drawn only while a selection is in progress.
    if (!hDc || !m_bPartZoom || !m_bSelecting || !m_pDisplayWnd)
        return;
    const QRect rc = CPlayLogic::SelectFrameRect(m_ptSelectStart, m_ptSelectEnd, m_pDisplayWnd->size());
    DrawMarkRect(hDc, rc.left(), rc.top(), rc.right(), rc.bottom());
}

void CPlayWnd::DrawZoomRect(HDC hDc)
{
    // The mark is not drawn during a selection or without a stored picture size. It is scaled to
    // the overview's size less 4 px in each direction.
    if (!hDc || !m_pPartZoomWnd || !m_bPartZoom || m_bSelecting || m_nZoomPicWidth == 0 || m_nZoomPicHeight == 0)
        return;
    const RECT rc = CPlayLogic::ZoomMarkRect(m_rcPartZoom, m_nZoomPicWidth, m_nZoomPicHeight,
                                             m_pPartZoomWnd->width() - 4, m_pPartZoomWnd->height() - 4, 0, true);
    DrawMarkRect(hDc, rc.left, rc.top, rc.right, rc.bottom);
}
