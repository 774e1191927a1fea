/*
 * This is a range bar with a begin and an end cursor over a track image, in units of m_nMaxValue.
 * ResetRange sets the maximum and selects the whole range. SetValue and mouse drags move one
 * cursor while keeping begin below end and end at most the maximum. UpdateCursors redraws the
 * track, dims the parts outside the range and places the cursor labels, while idle mode shows the
 * plain track without cursors. Init must run first, because the labels exist only after SetupUI;
 * until then UpdateCursors does nothing. Cursor changes made with the mouse are emitted as
 * Sig_ChangeValue(begin or end, value).
 */
#include "CutAdjustBar.h"

#include "SnippraResources.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
const char kTrackIdle[] = ":/Resources/progress_volume_bg.png";
const char kTrackRange[] = ":/Resources/progress_volume_bg_sel.png";
const char kCursorNormal[] = ":/Resources/SnippraCursor_nor.png";
const char kCursorSelected[] = ":/Resources/SnippraCursor_sel.png";
// This opaque colour is painted over the track left of begin and right of end.
const QColor kDimming(40, 58, 65, 255);
} // namespace

CutAdjustBar::CutAdjustBar(QWidget* pParent) : QWidget(pParent, Qt::FramelessWindowHint)
{
    InitSnippraResources();
}

CutAdjustBar::~CutAdjustBar()
{
    ReleaseUI();
}

bool CutAdjustBar::Init()
{
    return SetupUI(this);
}

// The widget is 30 px high, and margins of 22 above and 4 below leave exactly the track's 4 px (30
// − 22 − 4). The cursor labels are outside the layout, so move() places them freely, and their
// starting geometry lasts only until the first UpdateCursors. Only missing widgets are created, so
// a second call adds none.
bool CutAdjustBar::SetupUI(QWidget* pThis)
{
    if (!pThis)
        return false;
    pThis->setObjectName("pThis");
    pThis->setMinimumSize(0, 30);
    pThis->setMaximumSize(16777215, 30);
    if (!verticalLayout)
        verticalLayout = new QVBoxLayout(pThis);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(7, 22, 7, 4);
    verticalLayout->setObjectName("verticalLayout");
    if (!m_pLabelProgress) {
        m_pLabelProgress = new QLabel(pThis);
        m_pLabelProgress->setObjectName("m_pLabelProgress");
        m_pLabelProgress->setMinimumSize(0, 4);
        m_pLabelProgress->setMaximumSize(16777215, 4);
        verticalLayout->addWidget(m_pLabelProgress);
    }
    if (!m_pLabelCursorEnd) {
        m_pLabelCursorEnd = new QLabel(pThis);
        m_pLabelCursorEnd->setObjectName("m_pLabelCursorEnd");
        m_pLabelCursorEnd->setGeometry(110, 0, 14, 20);
        m_pLabelCursorEnd->setFixedSize(14, 20);
    }
    if (!m_pLabelCursorBegin) {
        m_pLabelCursorBegin = new QLabel(pThis);
        m_pLabelCursorBegin->setObjectName("m_pLabelCursorBegin");
        m_pLabelCursorBegin->setGeometry(30, 0, 14, 20);
        m_pLabelCursorBegin->setFixedSize(14, 20);
    }
    return true;
}

bool CutAdjustBar::SetMaxValue(unsigned nMax)
{
    // A maximum of 0 is ignored, and so is an unchanged one, so the cursors stay where they are.
    // ResetRange resets the range even when the length is the same.
    if (nMax == 0 || nMax == m_nMaxValue)
        return false;
    return ResetRange(nMax);
}

bool CutAdjustBar::ResetRange(unsigned nMax)
{
    if (nMax == 0)
        return false;
    m_nMaxValue = nMax;
    m_nBeginValue = 0;
    m_nEndValue = nMax;
    m_bBeginSelected = true;
    UpdateCursors();
    return true;
}

// Take begin=10 and end=20. SetValue(true, 20) and SetValue(false, 10) are both refused, because
// the range may neither close nor cross.
bool CutAdjustBar::SetValue(bool bBegin, unsigned nValue)
{
    if (nValue > m_nMaxValue || (bBegin && nValue >= m_nEndValue) || (!bBegin && nValue <= m_nBeginValue))
        return false;
    (bBegin ? m_nBeginValue : m_nEndValue) = nValue;
    UpdateCursors();
    return true;
}

bool CutAdjustBar::SetIdle(bool bIdle)
{
    if (bIdle != m_bIdle) {
        m_bIdle = bIdle;
        UpdateCursors();
    }
    return true;
}

void CutAdjustBar::SetCursorPictures()
{
    // Exactly one cursor shows the selected picture, the one m_bBeginSelected points at.
    m_pLabelCursorBegin->setPixmap(QPixmap(m_bBeginSelected ? kCursorSelected : kCursorNormal));
    m_pLabelCursorEnd->setPixmap(QPixmap(m_bBeginSelected ? kCursorNormal : kCursorSelected));
}

// Before any range is set (maximum 0) this draws nothing. Take a track 400 px wide, a maximum of
// 200, begin 50 and end 150. The cursors go to x 100 and 300, and the strips from 0 to 100 and
// from 300 to 400 are dimmed. In idle mode the plain track is shown, and both cursors are hidden.
bool CutAdjustBar::UpdateCursors()
{
    if (!m_pLabelProgress || !m_pLabelCursorBegin || !m_pLabelCursorEnd || m_nMaxValue == 0)
        return false;
    const int w = m_pLabelProgress->width();
    const int h = m_pLabelProgress->height();
    QPixmap pix;
    if (m_bIdle) {
        pix.load(kTrackIdle);
        if (!pix.isNull())
            pix = pix.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_pLabelCursorBegin->hide();
        m_pLabelCursorEnd->hide();
    } else {
        pix.load(kTrackRange);
        if (!pix.isNull())
            pix = pix.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const float rb = float(double(m_nBeginValue) / double(m_nMaxValue));
        const float re = float(double(m_nEndValue) / double(m_nMaxValue));
        const int xb = int(w * rb);
        const int xe = int(w * re);
        if (!pix.isNull()) {
            QPainter painter(&pix);
            QRect left(0, 0, w, h);
            left.setRight(int(w * rb));
            QRect right(0, 0, w, h);
            right.setLeft(int(w * re));
            painter.fillRect(left, kDimming);
            painter.fillRect(right, kDimming);
        }
        SetCursorPictures();
        m_pLabelCursorBegin->show();
        m_pLabelCursorEnd->show();
        m_pLabelCursorBegin->move(xb, 6);
        m_pLabelCursorEnd->move(xe, 6);
    }
    m_pLabelProgress->setPixmap(pix);
    return true;
}

void CutAdjustBar::ReleaseUI()
{
    // The pointers are nulled after deletion, so the checks elsewhere see the widgets as gone.
    if (verticalLayout && m_pLabelProgress)
        verticalLayout->removeWidget(m_pLabelProgress);
    delete verticalLayout;
    verticalLayout = nullptr;
    delete m_pLabelProgress;
    m_pLabelProgress = nullptr;
    delete m_pLabelCursorEnd;
    m_pLabelCursorEnd = nullptr;
    delete m_pLabelCursorBegin;
    m_pLabelCursorBegin = nullptr;
}

// Positions are the bar's own, never the screen's: a window manager may leave the window's idea of
// where it is on screen stale (openbox does after a transient dialog), while the pointer's screen
// position is right; mixing the two missed the cursors.
long long CutAdjustBar::ValueAt(int nX) const
{
    // x is measured from the track's left edge. With the track at x 7, a width of 400 and a
    // maximum of 200, a press at x 207 gives dx 200 and the value 100. Points left of the track
    // give negative values, which callers reject, and a track of zero width gives -1.
    const int dx = nX - m_pLabelProgress->x();
    const int w = m_pLabelProgress->width();
    if (w <= 0)
        return -1;
    const float ratio = float(double(dx) / double(w));
    return static_cast<long long>(double(m_nMaxValue) * ratio);
}

// A press on a visible cursor selects it, starts dragging it, and moves it to the pressed value
// when that keeps the range open. The cursor's value is emitted either way, so a listener can seek
// to it. Where both cursors cover the point, the end cursor is handled last and wins.
void CutAdjustBar::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !m_pLabelProgress || !m_pLabelCursorBegin || !m_pLabelCursorEnd)
        return;
    const QPoint pos = event->pos();
    const QRect rcBegin = m_pLabelCursorBegin->geometry();
    const QRect rcEnd = m_pLabelCursorEnd->geometry();
    const long long v = ValueAt(pos.x());
    if (m_pLabelCursorBegin->isVisible() && rcBegin.contains(pos)) {
        m_bDragBegin = true;
        m_bDragEnd = false;
        m_bBeginSelected = true;
        SetCursorPictures();
        if (v >= 0 && v < (long long)m_nEndValue)
            m_nBeginValue = unsigned(v);
        Q_EMIT Sig_ChangeValue(true, int(m_nBeginValue));
    }
    if (m_pLabelCursorEnd->isVisible() && rcEnd.contains(pos)) {
        m_bDragBegin = false;
        m_bDragEnd = true;
        m_bBeginSelected = false;
        SetCursorPictures();
        if (v > (long long)m_nBeginValue && v <= (long long)m_nMaxValue)
            m_nEndValue = unsigned(v);
        Q_EMIT Sig_ChangeValue(false, int(m_nEndValue));
    }
}

// This acts only while the left button is held and a drag is active. A value that would cross the
// other cursor or leave the range is ignored, so the cursor stays at its last accepted value. A
// signal is sent only when the value actually changes.
void CutAdjustBar::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!m_pLabelProgress || !m_pLabelCursorBegin || !m_pLabelCursorEnd || !(event->buttons() & Qt::LeftButton))
        return;
    const long long v = ValueAt(event->pos().x());
    if (m_bDragBegin) {
        m_bBeginSelected = true;
        if (v >= 0 && v != (long long)m_nBeginValue && v < (long long)m_nEndValue) {
            m_nBeginValue = unsigned(v);
            UpdateCursors();
            Q_EMIT Sig_ChangeValue(true, int(m_nBeginValue));
        }
    } else if (m_bDragEnd) {
        m_bBeginSelected = false;
        if (v != (long long)m_nEndValue && v > (long long)m_nBeginValue && v <= (long long)m_nMaxValue) {
            m_nEndValue = unsigned(v);
            UpdateCursors();
            Q_EMIT Sig_ChangeValue(false, int(m_nEndValue));
        }
    }
}

void CutAdjustBar::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Releasing the button ends any drag, so later moves change nothing until the next press on a
    // cursor.
    m_bDragBegin = false;
    m_bDragEnd = false;
}

void CutAdjustBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Cursor positions and dimmed strips depend on the track's width, so they are redrawn at the
    // new size.
    UpdateCursors();
}
