/*
 * Implements three picture buttons on QAbstractButton. CSkinButton cuts a vertical strip into up
 * to four state pictures and picks the state from the enabled, down, selected, checked and hover
 * flags. It then paints that state's picture plus optional centre and bottom texts, coloured per
 * state. StretchSkinButton paints the same picture stretched across the button with fixed-width
 * ends. SkinMergeButton layers a stretched background strip, a left-hand icon from the ordinary
 * strip and a one-colour caption. The enter, leave and hide handlers track hover, and every setter
 * ends with update() so the next paint shows the change.
 */
#include "SkinButtons.h"

#include <QEvent>
#include <QPainter>

CSkinButton::CSkinButton(QWidget* parent) : QAbstractButton(parent)
{
    // Picture buttons never take the keyboard focus: the windows that hold them handle the hot keys.
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint the button as the pointer enters and leaves it.
    setAttribute(Qt::WA_Hover, true);
}

bool CSkinButton::SplitStrip(const QPixmap& pixStrip, bool bNoDisabled, bool bNoHover, QPixmap (&aStates)[StateCount])
{
    // The strip count is 4 less one for each absent state. A picture with fewer rows would give
    // zero-height strips, so it is refused.
    const int nStrips = StateCount - (bNoDisabled ? 1 : 0) - (bNoHover ? 1 : 0);
    if (pixStrip.isNull() || pixStrip.height() < nStrips)
        return false;
    // Integer division drops spare rows at the bottom: a 26 x 100 picture with three strips gives
    // 33-row states and ignores the last row.
    const int nHeight = pixStrip.height() / nStrips;
    int nIndex = 0;
    // Each call copies the next strip down and advances nIndex, so the order of the calls below is
    // the strip order.
    auto nextStrip = [&]() { return pixStrip.copy(0, nHeight * nIndex++, pixStrip.width(), nHeight); };
    // States absent from the strip stay null, so StatePixmap falls back to the normal picture for
    // them.
    for (QPixmap& pix : aStates)
        pix = QPixmap();
    aStates[StateNormal] = nextStrip();
    if (!bNoHover)
        aStates[StateHover] = nextStrip();
    aStates[StatePressed] = nextStrip();
    if (!bNoDisabled)
        aStates[StateDisabled] = nextStrip();
    return true;
}

bool CSkinButton::SetBitmap(const QString& strPicture, bool bNoDisabled, bool bNoHover)
{
    return SetBitmap(QPixmap(strPicture), bNoDisabled, bNoHover);
}

bool CSkinButton::SetBitmap(const QPixmap& pixStrip, bool bNoDisabled, bool bNoHover)
{
    // On failure the old pictures stay, since SplitStrip returns before clearing them.
    if (!SplitStrip(pixStrip, bNoDisabled, bNoHover, m_aPixmaps))
        return false;
    // The size hint follows the normal picture's size, so layouts must be told it changed.
    updateGeometry();
    update();
    return true;
}

void CSkinButton::SetSelected(bool bSelected)
{
    if (m_bSelected == bSelected)
        return;
    m_bSelected = bSelected;
    update();
}

void CSkinButton::SetToolTipText(const QString& strText)
{
    setToolTip(strText);
}

bool CSkinButton::SetCenterWndText(const QString& strText, const QFont& font, const QColor& clrNormal,
                                   const QColor& clrHover, const QColor& clrPressed, const QColor& clrDisabled)
{
    m_strCenterText = strText;
    m_fontCenter = font;
    m_aCenterColours[StateNormal] = clrNormal;
    m_aCenterColours[StateHover] = clrHover;
    m_aCenterColours[StatePressed] = clrPressed;
    m_aCenterColours[StateDisabled] = clrDisabled;
    setText(strText); // for accessibility and for code that asks text()
    update();
    return true;
}

bool CSkinButton::SetBottomWndText(const QString& strText, const QRect& rcText, const QFont& font,
                                   const QColor& clrNormal, const QColor& clrHover, const QColor& clrPressed,
                                   const QColor& clrDisabled, Qt::Alignment align)
{
    m_strBottomText = strText;
    m_rcBottomText = rcText;
    m_fontBottom = font;
    m_aBottomColours[StateNormal] = clrNormal;
    m_aBottomColours[StateHover] = clrHover;
    m_aBottomColours[StatePressed] = clrPressed;
    m_aBottomColours[StateDisabled] = clrDisabled;
    m_alignBottom = align;
    update();
    return true;
}

CSkinButton::EState CSkinButton::CurrentState() const
{
    // Order is priority: disabled beats everything, then down, selected or checked all give the
    // pressed look, then hover.
    if (!isEnabled())
        return StateDisabled;
    if (isDown() || m_bSelected || (isCheckable() && isChecked()))
        return StatePressed;
    if (m_bHover)
        return StateHover;
    return StateNormal;
}

QPixmap CSkinButton::StatePixmap(EState eState) const
{
    // An out-of-range state gives a null picture. A state with no strip borrows the normal one,
    // itself null before any SetBitmap.
    if (eState < StateNormal || eState >= StateCount)
        return QPixmap();
    if (!m_aPixmaps[eState].isNull())
        return m_aPixmaps[eState];
    return m_aPixmaps[StateNormal];
}

QColor CSkinButton::StateColour(const QColor (&aColours)[StateCount]) const
{
    const QColor& clr = aColours[CurrentState()];
    // A colour never set is an invalid QColor and falls back to the palette's button text colour.
    return clr.isValid() ? clr : palette().color(QPalette::ButtonText);
}

QSize CSkinButton::sizeHint() const
{
    // The normal picture's size comes first. Otherwise the centre text's advance plus 16 by its
    // height plus 8 is used, and failing both, 16 x 16.
    if (!m_aPixmaps[StateNormal].isNull())
        return m_aPixmaps[StateNormal].size();
    if (!m_strCenterText.isEmpty()) {
        const QFontMetrics fm(m_fontCenter);
        return QSize(fm.horizontalAdvance(m_strCenterText) + 16, fm.height() + 8);
    }
    return QSize(16, 16);
}

void CSkinButton::DrawTexts(QPainter& painter)
{
    if (!m_strCenterText.isEmpty()) {
        painter.setFont(m_fontCenter);
        painter.setPen(StateColour(m_aCenterColours));
        painter.drawText(rect(), Qt::AlignCenter, m_strCenterText);
    }
    // Without a valid rectangle the bottom text is never drawn, yet in paintEvent it still pins
    // the picture to the top.
    if (!m_strBottomText.isEmpty() && m_rcBottomText.isValid()) {
        painter.setFont(m_fontBottom);
        painter.setPen(StateColour(m_aBottomColours));
        painter.drawText(m_rcBottomText, int(m_alignBottom), m_strBottomText);
    }
}

void CSkinButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QPixmap pix = StatePixmap(CurrentState());
    if (!pix.isNull()) {
        // Natural size; a picture larger than the button is scaled down keeping its proportions.
        QSize sz = pix.size();
        // A 40 x 40 picture on a 30 x 20 button becomes 20 x 20, drawn at x 5.
        if (sz.width() > width() || sz.height() > height())
            sz.scale(size(), Qt::KeepAspectRatio);
        const int nX = (width() - sz.width()) / 2;
        // With a bottom text the picture sits at the top, leaving the rest of the button for the
        // text.
        const int nY = m_strBottomText.isEmpty() ? (height() - sz.height()) / 2 : 0;
        painter.drawPixmap(QRect(QPoint(nX, nY), sz), pix);
    }
    DrawTexts(painter);
}

void CSkinButton::enterEvent(QEvent* event)
{
    m_bHover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event)
{
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CSkinButton::hideEvent(QHideEvent* event)
{
    // A pop-up that closes under the pointer sends no leave event; do not come back hovered.
    m_bHover = false;
    QAbstractButton::hideEvent(event);
}

void CSkinButton::changeEvent(QEvent* event)
{
    // Enabling or disabling changes CurrentState, so the button must repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------------

StretchSkinButton::StretchSkinButton(QWidget* parent) : CSkinButton(parent) {}

namespace {

// Draws pix over rcTarget, stretching only the middle columns when the target is wider.
void DrawStretched(QPainter& painter, const QRect& rcTarget, const QPixmap& pix)
{
    // The edge width is 4, or a third of the narrower of picture and target if smaller, so the
    // three parts never overlap. A 9-pixel picture gives 3; anything under 3 pixels wide gives 0
    // and is simply scaled whole.
    const int nEdge = qMin(4, qMin(pix.width(), rcTarget.width()) / 3);
    if (nEdge <= 0) {
        painter.drawPixmap(rcTarget, pix);
        return;
    }
    const int nH = rcTarget.height();
    painter.drawPixmap(QRect(rcTarget.left(), rcTarget.top(), nEdge, nH), pix, QRect(0, 0, nEdge, pix.height()));
    // The middle columns are stretched or squeezed to fill the width between the two edges;
    // heights always scale to the target's.
    painter.drawPixmap(QRect(rcTarget.left() + nEdge, rcTarget.top(), rcTarget.width() - 2 * nEdge, nH), pix,
                       QRect(nEdge, 0, pix.width() - 2 * nEdge, pix.height()));
    // right() is left + width - 1, hence the + 1, so the right edge ends flush with the target.
    painter.drawPixmap(QRect(rcTarget.right() + 1 - nEdge, rcTarget.top(), nEdge, nH), pix,
                       QRect(pix.width() - nEdge, 0, nEdge, pix.height()));
}

} // namespace

void StretchSkinButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QPixmap pix = StatePixmap(CurrentState());
    if (!pix.isNull())
        DrawStretched(painter, rect(), pix);
    DrawTexts(painter);
}

// ---------------------------------------------------------------------------------------------------

SkinMergeButton::SkinMergeButton(QWidget* parent) : CSkinButton(parent) {}

bool SkinMergeButton::SetBkBitmap(const QString& strPicture, bool bNoDisabled, bool bNoHover)
{
    // Uses the same strip rules as SetBitmap but fills the background set; the icon pictures are
    // left untouched.
    if (!SplitStrip(QPixmap(strPicture), bNoDisabled, bNoHover, m_aBkPixmaps))
        return false;
    updateGeometry();
    update();
    return true;
}

bool SkinMergeButton::SetCenterWndText(const QString& strText, const QColor& clrText, const QFont& font)
{
    m_clrText = clrText;
    // All four state colours are the one caption colour. m_clrText is kept too, because this
    // class's paintEvent draws the caption itself.
    return CSkinButton::SetCenterWndText(strText, font, clrText, clrText, clrText, clrText);
}

QPixmap SkinMergeButton::BackgroundPixmap(EState eState) const
{
    if (eState < StateNormal || eState >= StateCount)
        return QPixmap();
    // A background state with no strip falls back to the normal background.
    return m_aBkPixmaps[eState].isNull() ? m_aBkPixmaps[StateNormal] : m_aBkPixmaps[eState];
}

QSize SkinMergeButton::sizeHint() const
{
    if (!m_aBkPixmaps[StateNormal].isNull())
        return m_aBkPixmaps[StateNormal].size();
    return CSkinButton::sizeHint();
}

void SkinMergeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const EState eState = CurrentState();
    const QPixmap pixBk = BackgroundPixmap(eState);
    if (!pixBk.isNull())
        DrawStretched(painter, rect(), pixBk);

    int nTextLeft = 0;
    const QPixmap pixIcon = StatePixmap(eState);
    if (!pixIcon.isNull()) {
        QSize sz = pixIcon.size();
        // The icon fits a square of the button's height less 8, at least 1 pixel: a 24-pixel-high
        // button allows 16 x 16 at most.
        const QSize szMax(qMax(1, height() - 8), qMax(1, height() - 8));
        if (sz.width() > szMax.width() || sz.height() > szMax.height())
            sz.scale(szMax, Qt::KeepAspectRatio);
        // The icon sits 6 pixels from the left, vertically centred, and the caption area starts
        // right after it.
        const QRect rcIcon(QPoint(6, (height() - sz.height()) / 2), sz);
        painter.drawPixmap(rcIcon, pixIcon);
        nTextLeft = rcIcon.right() + 1;
    }
    if (!m_strCenterText.isEmpty()) {
        painter.setFont(m_fontCenter);
        // The caption ignores state, unlike StateColour; an invalid colour falls back to the
        // palette.
        painter.setPen(m_clrText.isValid() ? m_clrText : palette().color(QPalette::ButtonText));
        painter.drawText(QRect(nTextLeft, 0, width() - nTextLeft, height()), Qt::AlignCenter, m_strCenterText);
    }
}
