// The fisheye window's small widgets: a slider that jumps to the pressed point and reports the press
// and the release, a section header that reports every press, and the picture look of its buttons.
//
// GUI thread only.
#pragma once

#include <QSlider>
#include <QString>
#include <QWidget>

class QAbstractButton;

// Jumps to the pressed point (minimum + range x press x / width, truncated) and reports that value,
// also when it did not change; a drag then goes on with sliderMoved.
class ProgressSlider : public QSlider {
    Q_OBJECT
public:
    explicit ProgressSlider(QWidget* pParent = nullptr);
    ~ProgressSlider() override;

    // The value a press at x sets on a slider w pixels wide.
    static int ValueAt(int nMin, int nMax, double x, int nWidth);

signals:
    void SignalMousePressed(int nValue);
    void SignalMouseRelessed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A panel section's header strip: any press is reported and ends here.
class Headline : public QWidget {
    Q_OBJECT
public:
    explicit Headline(QWidget* pParent = nullptr);
    ~Headline() override;

signals:
    void SignalMousePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

namespace fecpictures {

// The arrow buttons that fold a panel away and bring it back.
inline constexpr char kArrowUp[] = "QPushButton{border-image: url(:/images/other/up.png);}";
inline constexpr char kArrowDown[] = "QPushButton{border-image: url(:/images/other/down.png);}";

// The style of a button showing picture set strSet (":/images/<set>_nor.png", _hov, _click and, with
// bDisabled, _dis) under the selector "#<object name>".
QString ButtonStyle(const QString& strObjectName, const QString& strSet, bool bDisabled);
// The selected look: the pressed picture in every state.
QString SelectedStyle(const QString& strObjectName, const QString& strSet);
// Gives pBtn picture set strSet, or its selected look.
void SetPictures(QAbstractButton* pBtn, const QString& strSet, bool bDisabled);
void SetSelectedLook(QAbstractButton* pBtn, const QString& strSet);
// The picture set a button shows ("PlayComponent/pause", "max", ...), with "sel:" in front for the
// selected look; empty without pictures.
QString PictureSetOf(const QAbstractButton* pBtn);
// The look of the three slider kinds: groove of nGrooveHeight pixels, the volume pictures.
QString SliderStyle(const QString& strObjectName, int nGrooveHeight);

} // namespace fecpictures
