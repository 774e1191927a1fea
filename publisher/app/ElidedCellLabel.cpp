/*
 * Paints the label itself so the text is elided to fit, while text() keeps the whole string.
 */
#include "ElidedCellLabel.h"

#include <QPainter>

ElidedCellLabel::ElidedCellLabel(const QString& strText, Qt::TextElideMode eMode, QWidget* parent)
    : QLabel(strText, parent), m_eMode(eMode)
{
    // Whatever the user typed is shown as typed, never read as markup.
    setTextFormat(Qt::PlainText);
}

QString ElidedCellLabel::ShownText() const
{
    // Elides to the width at call time; text that fits comes back unchanged.
    return fontMetrics().elidedText(text(), m_eMode, contentsRect().width());
}

void ElidedCellLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // The label's own alignment still places the shortened text.
    painter.drawText(contentsRect(), int(alignment()), ShownText());
}
