/*
 * Supplies the fisheye window's small widgets and the style sheets for their pictures.
 * ProgressSlider lets QSlider handle a press first and then jumps to the pressed point, while
 * Headline swallows presses and paints its style-sheet background. The fecpictures functions wrap
 * picture-set names in resource URLs under selectors keyed by object name. PictureSetOf reads the
 * set back, but only from sheets shaped like those of ButtonStyle or SelectedStyle.
 */
#include "FecWidgets.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOption>

ProgressSlider::ProgressSlider(QWidget* pParent) : QSlider(nullptr)
{
    Q_UNUSED(pParent); // a layout adopts the slider
}

ProgressSlider::~ProgressSlider() = default;

int ProgressSlider::ValueAt(int nMin, int nMax, double x, int nWidth)
{
    // A width of zero or less, as before the first layout, yields the minimum rather than dividing
    // by zero.
    if (nWidth <= 0)
        return nMin;
    const float fRatio = float(x / nWidth);
    // The int cast truncates: with range 1..100, x 73 on a 146-pixel slider gives 1 + 99 x 0.5 =
    // 50.5, so 50.
    return int(nMin + (nMax - nMin) * fRatio);
}

void ProgressSlider::mousePressEvent(QMouseEvent* event)
{
    QSlider::mousePressEvent(event);
    // The base press runs first, and its resulting value is then overwritten by the value of the
    // pressed point.
    const int nValue = ValueAt(minimum(), maximum(), event->localPos().x(), width());
    setValue(nValue);
    emit SignalMousePressed(nValue);
}

void ProgressSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    emit SignalMouseRelessed();
}

Headline::Headline(QWidget* pParent) : QWidget(nullptr)
{
    Q_UNUSED(pParent); // a layout adopts the header
}

Headline::~Headline() = default;

void Headline::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit SignalMousePressed();
}

// A plain QWidget subclass draws no style-sheet background without this.
void Headline::paintEvent(QPaintEvent*)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
}

namespace fecpictures {

namespace {

QString Picture(const QString& strSet, const char* pszState)
{
    // Set "PlayComponent/pause" with state "hov" gives url(:/images/PlayComponent/pause_hov.png).
    return QStringLiteral("url(:/images/%1_%2.png)").arg(strSet, QLatin1String(pszState));
}

} // namespace

QString ButtonStyle(const QString& strObjectName, const QString& strSet, bool bDisabled)
{
    // arg replaces every occurrence of each marker, so one object name fills all three selectors.
    QString str = QStringLiteral("QPushButton#%1{border-image:%2;}"
                                 "QPushButton#%1:hover{border-image:%3;}"
                                 "QPushButton#%1:pressed{border-image:%4;}")
                      .arg(strObjectName, Picture(strSet, "nor"), Picture(strSet, "hov"), Picture(strSet, "click"));
    if (bDisabled)
        str += QStringLiteral("QPushButton#%1:disabled{border-image:%2;}").arg(strObjectName, Picture(strSet, "dis"));
    return str;
}

QString SelectedStyle(const QString& strObjectName, const QString& strSet)
{
    return QStringLiteral("QPushButton#%1,QPushButton#%1:hover,QPushButton#%1:pressed{border-image:%2;}")
        .arg(strObjectName, Picture(strSet, "click"));
}

void SetPictures(QAbstractButton* pBtn, const QString& strSet, bool bDisabled)
{
    pBtn->setStyleSheet(ButtonStyle(pBtn->objectName(), strSet, bDisabled));
}

void SetSelectedLook(QAbstractButton* pBtn, const QString& strSet)
{
    pBtn->setStyleSheet(SelectedStyle(pBtn->objectName(), strSet));
}

QString PictureSetOf(const QAbstractButton* pBtn)
{
    // The lazy group stops at the first _nor or _click, and the sheet's first URL tells the two
    // looks apart: ButtonStyle starts with _nor and SelectedStyle with _click, so a selected
    // "Ceiling" reads back as "sel:Ceiling".
    static const QRegularExpression kFirst(QStringLiteral(R"(url\(:/images/(.+?)_(nor|click)\.png\))"));
    const QRegularExpressionMatch m = kFirst.match(pBtn->styleSheet());
    if (!m.hasMatch())
        return QString();
    return (m.captured(2) == QLatin1String("click") ? QStringLiteral("sel:") : QString()) + m.captured(1);
}

QString SliderStyle(const QString& strObjectName, int nGrooveHeight)
{
    // The groove's 8 and 9 pixel side margins add up to the handle's 17-pixel width.
    return QStringLiteral(
               "QSlider#%1::groove:horizontal{border:0px;height:%2px;margin-left:8px;margin-right:9px;}"
               "QSlider#%1::handle:horizontal{border-image:url(:/images/PlayComponent/"
               "progress_volume_point_normal.png);margin:-7px -9px -7px -8px;width:17px;}"
               "QSlider#%1::handle:horizontal:hover,QSlider#%1::handle:horizontal:pressed{border-image:url(:/"
               "images/PlayComponent/progress_volume_point.png);}"
               "QSlider#%1::sub-page:horizontal{border-image:url(:/images/PlayComponent/progress_volume_bg_sel.png);}"
               "QSlider#%1::add-page:horizontal{border-image:url(:/images/PlayComponent/progress_volume_bg.png);}")
        .arg(strObjectName)
        .arg(nGrooveHeight);
}

} // namespace fecpictures
