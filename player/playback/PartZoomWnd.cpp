/*
 * Builds and drives the partial-zoom overview window; Init must run after construction. Init
 * creates the label and reset button, styles them, sets the tooltip, wires the button to
 * Sig_PartZoomReset and places it, stopping at the first failing step. A left press inside the
 * zoom mark starts a drag. Each later move with the button held is converted to picture pixels and
 * emitted as Sig_PartZoomRectMove, and release ends the drag. The owning play window supplies the
 * picture size and the current zoom rectangle.
 */
#include "PartZoomWnd.h"
#include "PlayerLog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <new>

#include "CLanguageParser.h"
#include "CPlayLogic.h"
#include "CPlayWnd.h"
#include "SkinButtons.h"

PartZoomWnd::PartZoomWnd(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), m_pLayout(nullptr), m_pDisplayWnd(nullptr), m_pBtnReset(nullptr),
      m_bDragging(false), m_pOwnerWnd(qobject_cast<CPlayWnd*>(parent))
{}

PartZoomWnd::~PartZoomWnd()
{
    // The label leaves the layout before both are deleted. Deleting a child also detaches it from
    // this widget, so QWidget's own child cleanup does not reach these again.
    if (m_pLayout && m_pDisplayWnd)
        m_pLayout->removeWidget(m_pDisplayWnd);
    delete m_pLayout;
    m_pLayout = nullptr;
    delete m_pDisplayWnd;
    m_pDisplayWnd = nullptr;
    delete m_pBtnReset;
    m_pBtnReset = nullptr;
}

bool PartZoomWnd::Init()
{
    if (!SetupUI() || !InitBkgs() || !ReTranslateUI() || !ConnectSignals() || !UpdateBtnPos())
        return false;
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    return true;
}

bool PartZoomWnd::SetupUI()
{
    if (!m_pLayout) {
        // Each block creates only what is still missing, so repeated calls keep the existing
        // widgets.
        m_pLayout = new (std::nothrow) QHBoxLayout(this);
        if (!m_pLayout)
            return false;
        m_pLayout->setSpacing(0);
        m_pLayout->setContentsMargins(2, 2, 2, 2);
        m_pLayout->setObjectName("horizontalLayout");
    }
    if (!m_pDisplayWnd) {
        m_pDisplayWnd = new (std::nothrow) QLabel(this);
        if (!m_pDisplayWnd)
            return false;
        m_pDisplayWnd->setObjectName("m_pDisplayWnd");
        // The library paints the whole label; presses fall through to this window for the drag.
        m_pDisplayWnd->setAttribute(Qt::WA_OpaquePaintEvent);
        m_pDisplayWnd->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pLayout->addWidget(m_pDisplayWnd);
    }
    if (!m_pBtnReset) {
        m_pBtnReset = new (std::nothrow) CSkinButton(this);
        if (!m_pBtnReset)
            return false;
        m_pBtnReset->setFocusPolicy(Qt::NoFocus);
    }
    return true;
}

bool PartZoomWnd::InitBkgs()
{
    if (!m_pBtnReset)
        return false;
    setObjectName("PartZoomWnd");
    setStyleSheet("#PartZoomWnd{border: 2px solid rgb(33, 54, 62);}");
    if (!m_pBtnReset->SetBitmap(":/Resources/zoom_reset.png", false, false)) {
        // Without its picture the button still has to be seen and pressed.
        qCWarning(lcPlayer, "PartZoomWnd::InitBkgs() the picture :/Resources/zoom_reset.png is missing");
        m_pBtnReset->SetCenterWndText(QStringLiteral("\u21BA"), font(), QColor(255, 209, 0), QColor(255, 255, 255),
                                      QColor(200, 160, 0), QColor(128, 128, 128));
        m_pBtnReset->resize(18, 18);
        return true;
    }
    m_pBtnReset->resize(m_pBtnReset->sizeHint());
    return true;
}

bool PartZoomWnd::ReTranslateUI()
{
    if (!m_pBtnReset)
        return false;
    QString strText;
    CLanguageParser::FindString("IDS_Global_Reset", strText, "Reset");
    m_pBtnReset->SetToolTipText(strText);
    return true;
}

bool PartZoomWnd::ConnectSignals()
{
    if (!m_pBtnReset)
        return false;
    // With Qt::UniqueConnection a repeated connect is refused and yields an invalid connection,
    // which converts to false.
    return static_cast<bool>(
        connect(m_pBtnReset, &CSkinButton::clicked, this, &PartZoomWnd::Sig_PartZoomReset, Qt::UniqueConnection));
}

bool PartZoomWnd::UpdateBtnPos()
{
    if (!m_pBtnReset)
        return false;
    // The button sits in the top-right corner, 2 pixels in from the edges, matching the 2-pixel
    // border and layout margins; raise keeps it above the label.
    m_pBtnReset->move(width() - m_pBtnReset->width() - 2, 2);
    m_pBtnReset->raise();
    return true;
}

HWND PartZoomWnd::GetDisplayWndId() const
{
    return m_pDisplayWnd ? reinterpret_cast<HWND>(m_pDisplayWnd) : nullptr;
}

void PartZoomWnd::paintEvent(QPaintEvent* /*event*/)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass draws no style-sheet border by itself; drawing PE_Widget applies the
    // #PartZoomWnd border set in InitBkgs.
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
}

void PartZoomWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateBtnPos();
}

void PartZoomWnd::mousePressEvent(QMouseEvent* event)
{
    // Presses on the overview never reach the play window, where they would start a selection.
    event->accept();
    // A drag needs a left press, an owner, a label and a known, nonzero picture size.
    if (event->button() != Qt::LeftButton || !m_pOwnerWnd || !m_pDisplayWnd)
        return;
    const int W = m_pOwnerWnd->GetZoomPicWidth(), H = m_pOwnerWnd->GetZoomPicHeight();
    if (W == 0 || H == 0)
        return;
    const RECT rc = CPlayLogic::ZoomMarkRect(m_pOwnerWnd->GetPartZoomRect(), W, H, m_pDisplayWnd->width(),
                                             m_pDisplayWnd->height(), 2, false);
    const QPoint pt = event->pos();
    // Only a press inside the mark, edges included, starts the drag; any other press is just
    // swallowed.
    if (pt.x() >= rc.left && pt.x() <= rc.right && pt.y() >= rc.top && pt.y() <= rc.bottom) {
        m_bDragging = true;
        m_ptLastPos = pt;
    }
}

void PartZoomWnd::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!(event->buttons() & Qt::LeftButton) || !m_bDragging || !m_pOwnerWnd || !m_pDisplayWnd)
        return;
    const int W = m_pOwnerWnd->GetZoomPicWidth(), H = m_pOwnerWnd->GetZoomPicHeight();
    const int lw = m_pDisplayWnd->width(), lh = m_pDisplayWnd->height();
    const QPoint pt = event->pos();
    // Moves outside the window are dropped without updating m_ptLastPos, so the next move inside
    // counts from the last accepted point.
    if (W == 0 || H == 0 || lw == 0 || lh == 0 || pt.x() < 0 || pt.x() > width() || pt.y() < 0 || pt.y() > height())
        return;
    // Label pixels become picture pixels, truncated toward zero. With a 1920-wide picture in a
    // 192-wide label, a 5-pixel move gives dx 50 and a 1-pixel move gives 10.
    const int dx = static_cast<int>(double(pt.x() - m_ptLastPos.x()) * W / lw);
    const int dy = static_cast<int>(double(pt.y() - m_ptLastPos.y()) * H / lh);
    emit Sig_PartZoomRectMove(dx, dy);
    m_ptLastPos = pt;
}

void PartZoomWnd::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release of any button ends the drag.
    m_bDragging = false;
}
