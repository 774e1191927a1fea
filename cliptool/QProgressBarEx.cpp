/*
 * Draws a bar from two pictures: paintEvent stretches the background over the whole widget and
 * overlays the left part of the fill picture in proportion to value over maximum. The setters only
 * store state and call update(), so the drawing happens on a later paint.
 */
#include "QProgressBarEx.h"

#include <QPainter>

QProgressBarEx::QProgressBarEx(QWidget* pParent) : QWidget(pParent) {}

bool QProgressBarEx::SetPixmaps(const QString& strBackground, const QString& strFill)
{
    if (strBackground.isEmpty() || strFill.isEmpty())
        return false;
    if (!m_pixBackground.load(strBackground))
        return false;
    return m_pixFill.load(strFill);
}

bool QProgressBarEx::SetMaximum(unsigned nMax)
{
    if (nMax == 0)
        return false;
    m_nMaximum = nMax;
    // A value that no longer fits under the new maximum goes back to 0. For example, a value of 80
    // resets when the maximum drops to 50.
    if (m_nValue >= nMax)
        m_nValue = 0;
    update();
    return true;
}

bool QProgressBarEx::SetValue(unsigned nValue)
{
    if (nValue >= m_nMaximum)
        return false;
    m_nValue = nValue;
    update();
    return true;
}

void QProgressBarEx::paintEvent(QPaintEvent*)
{
    // Nothing is drawn until both pictures have loaded.
    if (m_pixBackground.isNull() || m_pixFill.isNull() || m_nMaximum == 0)
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), m_pixBackground);
    if (m_nValue == 0)
        return;
    // With value 25, maximum 100 and a 200-pixel-wide bar, ratio is 0.25 and the fill ends at x =
    // 50. The source is cut to the same share of the picture's width.
    const float ratio = float(double(m_nValue) / double(m_nMaximum));
    QRect target = rect();
    target.setRight(int(width() * ratio));
    QRect source = m_pixBackground.rect();
    source.setRight(int(m_pixBackground.width() * ratio));
    painter.drawPixmap(target, m_pixFill, source);
}
