/*
 * A QSlider that moves its handle straight to a left click and reports user changes through
 * Sig_ChangeValue. Drag steps are reported from valueChanged while the slider is down, and the end
 * of every left press is reported on release even without a change. Keyboard and wheel steps are
 * reported only when they changed the value. m_bPressed ties a press to its release, so values set
 * by code outside a press are not reported.
 */
#include "CCustomSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

CCustomSlider::CCustomSlider(QWidget* parent) : CCustomSlider(Qt::Horizontal, parent) {}

CCustomSlider::CCustomSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    connect(this, &QSlider::valueChanged, this, &CCustomSlider::On_ValueChanged);
}

int CCustomSlider::ValueAtPos(const QPoint& pos) const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect rcGroove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect rcHandle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    int nPos, nSpan;
    if (orientation() == Qt::Horizontal) {
        // The handle's centre travels over the groove minus one handle length. Example: a 200 px
        // groove at x 0 with a 20 px handle gives a span of 180; a click at x 100 gives position
        // 90, which is 50 on a 0..100 range.
        nSpan = rcGroove.width() - rcHandle.width();
        nPos = pos.x() - rcGroove.x() - rcHandle.width() / 2;
    } else {
        nSpan = rcGroove.height() - rcHandle.height();
        nPos = pos.y() - rcGroove.y() - rcHandle.height() / 2;
    }
    nPos = qBound(0, nPos, qMax(0, nSpan));
    // qMax(1, nSpan) keeps the span nonzero when the handle is as long as the groove.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), nPos, qMax(1, nSpan), opt.upsideDown);
}

void CCustomSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect rcHandle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        // Move the handle under the pointer first, so the base class starts a drag from there instead of
        // paging towards the click.
        if (!rcHandle.contains(event->pos()))
            setValue(ValueAtPos(event->pos()));
        // Set also for a press on the handle itself, so a plain drag still gets its release
        // report.
        m_bPressed = true;
    }
    QSlider::mousePressEvent(event);
}

void CCustomSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class runs first, so the slider is no longer down and the value is final when
    // reported.
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_bPressed) {
        m_bPressed = false;
        Q_EMIT Sig_ChangeValue(value());
    }
}

void CCustomSlider::keyPressEvent(QKeyEvent* event)
{
    const int nOld = value();
    QSlider::keyPressEvent(event);
    // Only real changes are reported here, unlike the release of a press.
    if (value() != nOld)
        Q_EMIT Sig_ChangeValue(value());
}

void CCustomSlider::wheelEvent(QWheelEvent* event)
{
    const int nOld = value();
    QSlider::wheelEvent(event);
    if (value() != nOld)
        Q_EMIT Sig_ChangeValue(value());
}

void CCustomSlider::On_ValueChanged(int nValue)
{
    // Drag steps; the jump made by the press itself is reported by the release.
    if (m_bPressed && isSliderDown())
        Q_EMIT Sig_ChangeValue(nValue);
}
