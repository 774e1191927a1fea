// The progress bar of the control bar: a thin groove painted in the played and unplayed colours, a
// round handle under the mouse and two pin markers for the A and B points of an A-B repeat. It knows
// nothing of playback; presses, drags and hovers are reported through its signals, and the markers
// move only when the receiver puts them back with SetRepeatPointA/B or ClearRepeatPoints.
// SliderTips is the small translucent time tip the main window moves above the bar.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class TextLabel;

class CustomPlayerSlider : public QWidget {
    Q_OBJECT
public:
    explicit CustomPlayerSlider(QWidget* parent = nullptr);

    bool Init();

    bool SetMinValue(int nMin);
    bool SetMaxValue(int nMax);
    int GetMinValue() const { return m_nMin; }
    int GetMaxValue() const { return m_nMax; }
    // A value outside min..max is ignored; no signal either way.
    bool SetValue(int nValue);
    int GetValue() const { return m_nValue; }

    bool SetRepeatPointA(unsigned int nValue);
    // Also shows A at 0 when A is not shown yet.
    bool SetRepeatPointB(unsigned int nValue);
    bool GetRepeatPointA(bool* pbShown, unsigned int* pnValue) const;
    bool GetRepeatPointB(bool* pbShown, unsigned int* pnValue) const;
    bool ClearRepeatPoints();
    // False clears the markers, paints the groove unplayed and hides the handle; no-op when unchanged.
    bool SetRepeatEnable(bool bEnable);
    bool IsRepeatEnable() const { return m_bActive; }

    bool UpdateSlider();
    bool UpdatePlayPoint(bool bShow);
    // The value at a bar x coordinate; false outside the groove's span or the range.
    bool GetValueByPos(const QPoint& pos, unsigned int* pnValue) const;
    bool SetValueByPos(const QPoint& pos);

    // The groove in bar coordinates, and the pixel offset of a value inside it.
    QRect GrooveRect() const;
    int ValueOffset(int nValue) const;
    int RepeatOffset(unsigned int nValue) const;

    // For tests and the main window's tip placement.
    QLabel* HandleLabel() const { return m_pLabelPoint; }
    QLabel* MarkerALabel() const { return m_pLabelA; }
    QLabel* MarkerBLabel() const { return m_pLabelB; }
    QImage GrooveImage() const;

signals:
    void Sig_ChangeValue(int nValue);
    void Sig_MousePress();
    void Sig_MouseRelease();
    void Sig_ChangeRepeatValue(bool bPointA, unsigned int nValue);
    void Sig_MouseMoveValue(bool bShow, QPoint ptGlobal, unsigned int nValue);

protected:
    bool SetupUI();
    bool InitPlayPoint();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QHBoxLayout* m_pHLayout;
    QLabel* m_pLabelGroove;
    QLabel* m_pLabelPoint;
    QLabel* m_pLabelA;
    QLabel* m_pLabelB;
    unsigned int m_nRepeatA;
    unsigned int m_nRepeatB;
    bool m_bShowA;
    bool m_bShowB;
    bool m_bDragA;
    bool m_bDragB;
    int m_nMax;
    int m_nMin;
    int m_nValue;
    bool m_bPressed;
    bool m_bHover;
    bool m_bActive;
};

class SliderTips : public QDialog {
    Q_OBJECT
public:
    explicit SliderTips(QWidget* parent = nullptr);

    bool Init();
    void ReTranslateUI();
    bool SetText(const QString& strText);
    QString GetText() const;

protected:
    bool SetupUI();
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* verticalLayout;
    TextLabel* m_pLabelText;
    QPixmap m_pixBkg;
};
