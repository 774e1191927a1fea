/*
 * Two skinned widgets. SkinMergeButton paints itself from pixmaps cut out of vertical image
 * strips: a background tile, one icon tile per state, a free text and a centred text coloured by
 * state. CurrentState picks the state from enabled, hover and selected flags, the enter and leave
 * events keep the hover flag, and paintEvent draws the layers in that order. QMergeLineEditEx is a
 * line edit whose look comes wholly from a style sheet.
 */
#include "MergeWidgets.h"

#include <QEvent>
#include <QPainter>

namespace Jointra {

SkinMergeButton::SkinMergeButton(QWidget* parent) : QPushButton(parent)
{
    // The button never takes focus, whether by click or by Tab.
    setFocusPolicy(Qt::NoFocus);
}

bool SkinMergeButton::SetText(const QString& strText, const QColor& clrText, const QFont& font)
{
    // Stores the text, its colour and its font for paintEvent, which draws the text with its
    // baseline at (25, 17); the call always succeeds.
    m_strText = strText;
    m_clrText = clrText;
    m_fontText = font;
    update();
    return true;
}

void SkinMergeButton::SetBackground(const QString& strPicture, bool bNoDisabled, bool bNoHover)
{
    m_pixBackground = QPixmap();
    QPixmap pixStrip;
    // The strip holds up to four tiles, less one for each flag. An 80-pixel strip with both flags
    // false gives 4 tiles of 20 pixels each.
    const int nTiles = 4 - int(bNoDisabled) - int(bNoHover);
    if (!pixStrip.load(strPicture) || pixStrip.isNull() || nTiles < 1)
        return;
    m_nBkWidth = pixStrip.width();
    m_nBkHeight = pixStrip.height() / nTiles;
    if (m_nBkHeight < 1)
        return;
    // Only the top tile is used, and the button is fixed to its size. Any failure above leaves the
    // background empty.
    m_pixBackground = pixStrip.copy(0, 0, m_nBkWidth, m_nBkHeight);
    setFixedSize(m_nBkWidth, m_nBkHeight);
}

bool SkinMergeButton::SetBitmap(const QString& strPicture, bool bNoDisabled, bool bNoHover)
{
    // A repeat call with the same picture returns at once, keeping the tiles and flags from
    // before.
    if (strPicture == m_strStatePicture && !m_strStatePicture.isEmpty())
        return true;
    const int nTiles = 4 - int(bNoDisabled) - int(bNoHover);
    if (nTiles < 1)
        return false;
    for (QPixmap& pix : m_aStates)
        pix = QPixmap();
    m_bNoDisabled = bNoDisabled;
    m_bNoHover = bNoHover;

    QPixmap pixStrip;
    if (!pixStrip.load(strPicture) || pixStrip.isNull())
        return false;
    const int nWidth = pixStrip.width();
    const int nHeight = pixStrip.height() / nTiles;
    if (nHeight < 1)
        return false;

    // The tiles present, from the top; a state a flag leaves out is never drawn.
    int nTile = 0;
    // Copies tile nTile and moves to the next. With bNoHover set, Normal is tile 0, Selected tile
    // 1 and Disabled tile 2.
    const auto next = [&]() { return pixStrip.copy(0, nHeight * nTile++, nWidth, nHeight); };
    m_aStates[StateNormal] = next();
    if (!bNoHover)
        m_aStates[StateHover] = next();
    m_aStates[StateSelected] = next();
    if (!bNoDisabled)
        m_aStates[StateDisabled] = next();

    m_strStatePicture = strPicture;
    // Loading a new strip clears the selection.
    m_bSelected = false;
    update();
    return true;
}

bool SkinMergeButton::SetCenterText(const QString& strText, const QRect& rcText, const QFont& font,
                                    const QColor& clrNormal, const QColor& clrHover, const QColor& clrSelected,
                                    const QColor& clrDisabled)
{
    // An empty rectangle is refused, and the earlier centre text is kept.
    if (rcText.width() <= 0 || rcText.height() <= 0)
        return false;
    m_strCenterText = strText;
    m_rcCenterText = rcText;
    m_fontCenter = font;
    m_aCenterColours[StateNormal] = clrNormal;
    m_aCenterColours[StateHover] = clrHover;
    m_aCenterColours[StateSelected] = clrSelected;
    m_aCenterColours[StateDisabled] = clrDisabled;
    update();
    return true;
}

void SkinMergeButton::SetSelected(bool bSelected)
{
    m_bSelected = bSelected;
    update();
}

void SkinMergeButton::SetToolTipText(const QString& strText)
{
    m_strToolTip = strText;
    setToolTip(strText);
}

SkinMergeButton::EState SkinMergeButton::CurrentState() const
{
    // Priority is disabled, then hover, then selected, then normal. A state the strip left out is
    // never returned, so a disabled button without a disabled tile falls through to the checks
    // below.
    if (!isEnabled() && !m_bNoDisabled)
        return StateDisabled;
    if (!m_bNoHover && m_bHover)
        return StateHover;
    if (m_bSelected)
        return StateSelected;
    return StateNormal;
}

void SkinMergeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_pixBackground.isNull())
        painter.drawPixmap(rect(), m_pixBackground);

    const EState eState = CurrentState();
    // The state icon is drawn as a 16-by-16 square at (4, 4), and only when its tile was loaded.
    if (!m_aStates[eState].isNull())
        painter.drawPixmap(QRect(4, 4, 16, 16), m_aStates[eState]);

    if (!m_strText.isEmpty()) {
        painter.setPen(m_clrText);
        painter.setFont(m_fontText);
        painter.drawText(QPoint(25, 17), m_strText);
    }
    if (!m_strCenterText.isEmpty()) {
        painter.setPen(m_aCenterColours[eState]);
        painter.setFont(m_fontCenter);
        painter.drawText(m_rcCenterText, Qt::AlignCenter, m_strCenterText);
    }
}

void SkinMergeButton::enterEvent(QEvent* event)
{
    m_bHover = true;
    update();
    // The hover flag is set before the base handler runs, so the repaint shows the hover tile.
    QPushButton::enterEvent(event);
}

void SkinMergeButton::leaveEvent(QEvent* event)
{
    m_bHover = false;
    update();
    QPushButton::leaveEvent(event);
}

QMergeLineEditEx::QMergeLineEditEx(QWidget* parent) : QLineEdit(parent)
{
    // The object name is what the selectors match, so the sheet styles only this widget and not
    // other line edits.
    setObjectName(QStringLiteral("QMergeLineEditEx"));
    // The window's CJK face is a Windows font; the families after it are what Debian has.
    setStyleSheet(QStringLiteral(
        "QLineEdit#QMergeLineEditEx { background: white; border: 2px solid gray;"
        " border-image: url(:/Resources/controls_input_bg_n.png);"
        " selection-background-color: rgb(51, 153, 255); selection-color: white;"
        " font-family: \"微软雅黑\", \"Noto Sans CJK SC\", \"WenQuanYi Micro Hei\", sans-serif;"
        " font-size: 12px; font-weight: normal; color: rgb(10, 10, 10); }"
        "QLineEdit#QMergeLineEditEx:focus { border-image: url(:/Resources/controls_input_bg_p.png); }"
        "QLineEdit#QMergeLineEditEx:hover { border-image: url(:/Resources/controls_input_bg_h.png); }"
        "QLineEdit#QMergeLineEditEx:disabled { border-image: url(:/Resources/controls_input_bg_d.png); }"));
}

} // namespace Jointra
