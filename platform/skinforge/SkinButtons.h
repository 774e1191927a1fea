// Picture buttons drawn from a strip of state pictures.
//
// Strip layout (every SetBitmap / SetBkBitmap): one picture made of n equal strips stacked from the top,
// each as wide as the picture, n = 4 - bNoDisabled - bNoHover, in this order:
//   normal, hover (absent with bNoHover), pressed (also the selected look), disabled (absent with bNoDisabled).
// So a 35 x 140 picture with (false, false) gives four 35 x 35 states, a 26 x 99 picture with (true, false)
// three 26 x 33 states. Without a hover strip the normal one is used on hover; without a disabled strip a
// disabled button shows the normal one.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

class CSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    enum EState { StateNormal = 0, StateHover, StatePressed, StateDisabled, StateCount };

    explicit CSkinButton(QWidget* parent = nullptr);

    // Loads the state pictures from a strip (see above); false when the picture cannot be read or has
    // fewer rows than strips. The button's size hint becomes one strip's size.
    bool SetBitmap(const QString& strPicture, bool bNoDisabled, bool bNoHover);
    bool SetBitmap(const QPixmap& pixStrip, bool bNoDisabled, bool bNoHover);

    // A selected button keeps the pressed look until deselected.
    void SetSelected(bool bSelected);
    bool IsSelected() const { return m_bSelected; }

    void SetToolTipText(const QString& strText);

    // Text centred in the whole button; the four colours are used for the normal, hover, pressed (or
    // selected) and disabled states.
    bool SetCenterWndText(const QString& strText, const QFont& font, const QColor& clrNormal, const QColor& clrHover,
                          const QColor& clrPressed, const QColor& clrDisabled);

    // Text drawn inside rcText (button coordinates) with the given alignment, state colours as above.
    // While a bottom text is set, the picture is drawn at the top of the button instead of centred.
    bool SetBottomWndText(const QString& strText, const QRect& rcText, const QFont& font, const QColor& clrNormal,
                          const QColor& clrHover, const QColor& clrPressed, const QColor& clrDisabled,
                          Qt::Alignment align = Qt::AlignCenter);

    QString GetCenterWndText() const { return m_strCenterText; }
    QString GetBottomWndText() const { return m_strBottomText; }

    // The state the button is drawn in right now, and the picture for a state (null when none loaded).
    EState CurrentState() const;
    QPixmap StatePixmap(EState eState) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Cuts a strip into the four state pictures (missing states left null); false when it cannot.
    static bool SplitStrip(const QPixmap& pixStrip, bool bNoDisabled, bool bNoHover, QPixmap (&aStates)[StateCount]);
    QColor StateColour(const QColor (&aColours)[StateCount]) const;
    void DrawTexts(QPainter& painter);

    QPixmap m_aPixmaps[StateCount];
    bool m_bSelected = false;
    bool m_bHover = false;

    QString m_strCenterText;
    QFont m_fontCenter;
    QColor m_aCenterColours[StateCount];

    QString m_strBottomText;
    QRect m_rcBottomText;
    QFont m_fontBottom;
    QColor m_aBottomColours[StateCount];
    Qt::Alignment m_alignBottom = Qt::AlignCenter;
};

// A CSkinButton whose state picture is stretched to the button's size; the outer 4 pixels at the left
// and right of the picture keep their width, so rounded ends stay round at any width.
class StretchSkinButton : public CSkinButton {
    Q_OBJECT
public:
    explicit StretchSkinButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button with a stretched background strip (SetBkBitmap), a small state icon at its left (SetBitmap)
// and one caption in one colour, centred in the space right of the icon.
class SkinMergeButton : public CSkinButton {
    Q_OBJECT
public:
    explicit SkinMergeButton(QWidget* parent = nullptr);

    bool SetBkBitmap(const QString& strPicture, bool bNoDisabled, bool bNoHover);
    bool SetCenterWndText(const QString& strText, const QColor& clrText, const QFont& font);

    QPixmap BackgroundPixmap(EState eState) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_aBkPixmaps[StateCount];
    QColor m_clrText;
};
