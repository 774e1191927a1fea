// A slider that jumps to the clicked point and reports each user change with Sig_ChangeValue,
// also when a click or drag ends on the value it already had (so "set the volume again" always reaches
// the receiver). Values set by code (setValue) are not reported.
#pragma once

#include <QSlider>

class CCustomSlider : public QSlider {
    Q_OBJECT
public:
    explicit CCustomSlider(QWidget* parent = nullptr);
    explicit CCustomSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The value a press at pos (widget coordinates) selects.
    int ValueAtPos(const QPoint& pos) const;

Q_SIGNALS:
    // After each drag step that changes the value, and once at every release of a press.
    void Sig_ChangeValue(int nValue);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void On_ValueChanged(int nValue);

    bool m_bPressed = false;
};
