// The merge tool's own widgets: a skinned push button with a state icon and caption, and the edit field.
#pragma once

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QString>

namespace Jointra {

// A push button drawn from pictures: a background (the first tile of a vertical strip), a 16 x 16 state
// icon at (4, 4), a caption on the baseline at (25, 17) and an optional caption centred in a rectangle.
// A strip holds n equal tiles, n = 4 - bNoDisabled - bNoHover, in the order normal, hover, selected,
// disabled (the tiles a flag leaves out are skipped).
class SkinMergeButton : public QPushButton {
    Q_OBJECT
public:
    enum EState { StateNormal = 0, StateHover, StateSelected, StateDisabled, StateCount };

    explicit SkinMergeButton(QWidget* parent = nullptr);

    bool SetText(const QString& strText, const QColor& clrText, const QFont& font);
    // The button takes the picture's width and its first tile's height; a picture that cannot be
    // loaded leaves the background empty and the size as it was.
    void SetBackground(const QString& strPicture, bool bNoDisabled, bool bNoHover);
    // True at once when strPicture is the last picture set (whatever the flags); false when it cannot
    // be loaded.
    bool SetBitmap(const QString& strPicture, bool bNoDisabled, bool bNoHover);
    // False for an empty rectangle. Colours in the order normal, hover, selected, disabled.
    bool SetCenterText(const QString& strText, const QRect& rcText, const QFont& font, const QColor& clrNormal,
                       const QColor& clrHover, const QColor& clrSelected, const QColor& clrDisabled);
    void SetSelected(bool bSelected);
    void SetToolTipText(const QString& strText);

    bool IsSelected() const { return m_bSelected; }
    bool IsHover() const { return m_bHover; }
    QString CaptionText() const { return m_strText; }
    // The state whose picture and centre colour are drawn now.
    EState CurrentState() const;

Q_SIGNALS:
    void SetTitleButtonStatus(bool bStatus);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_bSelected = false;
    bool m_bNoDisabled = false;
    bool m_bNoHover = false;
    bool m_bHover = false;
    QPixmap m_aStates[StateCount];
    QPixmap m_pixBackground;
    QString m_strStatePicture;
    QString m_strText;
    QColor m_clrText;
    QFont m_fontText;
    QString m_strCenterText;
    QRect m_rcCenterText;
    QFont m_fontCenter;
    QColor m_aCenterColours[StateCount];
    QString m_strToolTip;
    int m_nBkHeight = 0;
    int m_nBkWidth = 0;
};

// The styled edit field of the merge tool.
class QMergeLineEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit QMergeLineEditEx(QWidget* parent = nullptr);
};

} // namespace Jointra
