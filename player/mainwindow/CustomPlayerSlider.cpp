/*
 * Draws the player's progress bar and reads the mouse back into values. The range m_nMin..m_nMax
 * maps linearly onto the groove rectangle. UpdateSlider repaints the groove as a pixmap in a label
 * and places the A and B repeat markers and the play point, which are separate picture labels that
 * let mouse events through. Each setter stores its value and calls UpdateSlider, while mouse
 * events turn positions into values with GetValueByPos and report them by signals. A click on the
 * groove moves the value at once, but dragging a marker only emits the wanted position. SliderTips
 * is a separate frameless tip window with a stretchable background, and both classes need Init
 * after construction.
 */
#include "CustomPlayerSlider.h"

#include "PlayerResources.h"

#include "CLanguageParser.h"
#include "TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

#include <new>

namespace {

// Groove colours: the played part and the unplayed part, plus, when both repeat markers are shown,
// the part before A and the part from the value to B.
const QColor kPlayedColour(237, 209, 24);
const QColor kUnplayedColour(40, 58, 65);
const QColor kBeforeAColour(106, 91, 10);
const QColor kToBColour(83, 108, 136);

const char kPointPicture[] = ":/Resources/progress_point.png";
const char kMarkerAPicture[] = ":/Resources/progress_cycle_1.png";
const char kMarkerBPicture[] = ":/Resources/progress_cycle_2.png";
const char kTipPicture[] = ":/Resources/tips_time.png";

// groove width x fraction, the fraction kept in single precision as the bar has always drawn it.
int Offset(int nGrooveWidth, double dNumerator, double dRange)
{
    // Example: a 584-pixel groove with value 30 in range 0..120 gives a fraction of 0.25 and an
    // offset of 146; a zero range gives 0 instead of dividing by zero.
    if (dRange == 0.0)
        return 0;
    const float fFraction = static_cast<float>(dNumerator / dRange);
    return static_cast<int>(nGrooveWidth * fFraction);
}

// A marker label: only a picture; the bar hit-tests the markers itself.
QLabel* NewPictureLabel(QWidget* pParent, const char* pszPicture)
{
    // Sized to its picture; letting the mouse through means presses reach the slider, which tests
    // the labels' geometry itself.
    QLabel* pLabel = new (std::nothrow) QLabel(pParent);
    if (!pLabel)
        return nullptr;
    const QPixmap pix(QString::fromLatin1(pszPicture));
    pLabel->setPixmap(pix);
    pLabel->resize(pix.size());
    pLabel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    return pLabel;
}

} // namespace

// Defaults: range 0..100, value 0, no markers, repeat enabled; Init must run before use.
CustomPlayerSlider::CustomPlayerSlider(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), m_pHLayout(nullptr), m_pLabelGroove(nullptr), m_pLabelPoint(nullptr),
      m_pLabelA(nullptr), m_pLabelB(nullptr), m_nRepeatA(0), m_nRepeatB(0), m_bShowA(false), m_bShowB(false),
      m_bDragA(false), m_bDragB(false), m_nMax(100), m_nMin(0), m_nValue(0), m_bPressed(false), m_bHover(false),
      m_bActive(true)
{
    InitPlayerResources();
}

bool CustomPlayerSlider::Init()
{
    SetupUI();
    InitPlayPoint();
    setMouseTracking(true);
    return true;
}

bool CustomPlayerSlider::SetupUI()
{
    // Fixed at 24 pixels high; with the margins below, the groove is 24 - 15 - 5 = 4 pixels tall
    // and inset 8 pixels on each side.
    setMinimumSize(0, 24);
    setMaximumSize(QWIDGETSIZE_MAX, 24);
    if (!m_pHLayout) {
        m_pHLayout = new (std::nothrow) QHBoxLayout(this);
        if (!m_pHLayout)
            return false;
        m_pHLayout->setSpacing(0);
        m_pHLayout->setContentsMargins(8, 15, 8, 5);
    }
    if (!m_pLabelGroove) {
        m_pLabelGroove = new (std::nothrow) QLabel(this);
        if (!m_pLabelGroove)
            return false;
        m_pLabelGroove->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // The Ignored policy keeps the pixmap set on the label from pushing the layout, so the
        // label stays at the rectangle GrooveRect computes.
        m_pLabelGroove->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        m_pHLayout->addWidget(m_pLabelGroove);
    }
    return true;
}

bool CustomPlayerSlider::InitPlayPoint()
{
    if (!m_pLabelPoint) {
        m_pLabelPoint = NewPictureLabel(this, kPointPicture);
        if (!m_pLabelPoint)
            return false;
    }
    // Created hidden; UpdatePlayPoint shows it only while the pointer is over the bar.
    m_pLabelPoint->hide();
    return true;
}

bool CustomPlayerSlider::SetMinValue(int nMin)
{
    m_nMin = nMin;
    UpdateSlider();
    return true;
}

bool CustomPlayerSlider::SetMaxValue(int nMax)
{
    m_nMax = nMax;
    UpdateSlider();
    return true;
}

bool CustomPlayerSlider::SetValue(int nValue)
{
    // A value outside the range is refused: false is returned, nothing is stored and nothing is
    // redrawn.
    if (nValue < m_nMin || nValue > m_nMax)
        return false;
    m_nValue = nValue;
    UpdateSlider();
    return true;
}

bool CustomPlayerSlider::SetRepeatPointA(unsigned int nValue)
{
    // Compared as unsigned, against the range bounds cast to unsigned.
    if (nValue < static_cast<unsigned int>(m_nMin) || nValue > static_cast<unsigned int>(m_nMax))
        return false;
    m_nRepeatA = nValue;
    m_bShowA = true;
    UpdateSlider();
    return true;
}

bool CustomPlayerSlider::SetRepeatPointB(unsigned int nValue)
{
    if (nValue < static_cast<unsigned int>(m_nMin) || nValue > static_cast<unsigned int>(m_nMax))
        return false;
    m_nRepeatB = nValue;
    m_bShowB = true;
    // Setting B while A is hidden also shows A at 0, so both markers appear together.
    if (!m_bShowA) {
        m_nRepeatA = 0;
        m_bShowA = true;
    }
    UpdateSlider();
    return true;
}

bool CustomPlayerSlider::GetRepeatPointA(bool* pbShown, unsigned int* pnValue) const
{
    // Reports the stored value even while the marker is hidden, because ClearRepeatPoints and
    // disabling only hide the markers and keep their last values.
    if (pbShown)
        *pbShown = m_bShowA;
    if (pnValue)
        *pnValue = m_nRepeatA;
    return true;
}

bool CustomPlayerSlider::GetRepeatPointB(bool* pbShown, unsigned int* pnValue) const
{
    if (pbShown)
        *pbShown = m_bShowB;
    if (pnValue)
        *pnValue = m_nRepeatB;
    return true;
}

bool CustomPlayerSlider::ClearRepeatPoints()
{
    if (!m_bShowA && !m_bShowB)
        return true;
    m_bShowA = false;
    m_bShowB = false;
    UpdateSlider();
    return true;
}

bool CustomPlayerSlider::SetRepeatEnable(bool bEnable)
{
    // Disabling hides both markers, paints the whole groove in the unplayed colour and hides the
    // play point; enabling again does not bring the markers back.
    if (bEnable == m_bActive)
        return true;
    m_bActive = bEnable;
    if (!bEnable) {
        m_bShowA = false;
        m_bShowB = false;
    }
    UpdateSlider();
    return true;
}

QRect CustomPlayerSlider::GrooveRect() const
{
    // Where the layout puts the groove label; computed, so it is right before the first layout pass too.
    const QMargins m = m_pHLayout ? m_pHLayout->contentsMargins() : QMargins(8, 15, 8, 5);
    // Example: a 600 x 24 bar with the default margins gives the groove (8, 15, 584, 4).
    return QRect(m.left(), m.top(), qMax(0, width() - m.left() - m.right()), qMax(0, height() - m.top() - m.bottom()));
}

int CustomPlayerSlider::ValueOffset(int nValue) const
{
    return Offset(GrooveRect().width(), static_cast<double>(static_cast<qint64>(nValue) - m_nMin),
                  static_cast<double>(static_cast<qint64>(m_nMax) - m_nMin));
}

int CustomPlayerSlider::RepeatOffset(unsigned int nValue) const
{
    // The difference is taken in unsigned arithmetic, matching the unsigned repeat points.
    const unsigned int nDiff = nValue - static_cast<unsigned int>(m_nMin);
    return Offset(GrooveRect().width(), static_cast<double>(nDiff),
                  static_cast<double>(static_cast<qint64>(m_nMax) - m_nMin));
}

bool CustomPlayerSlider::UpdateSlider()
{
    // The marker labels are created on the first update, B before A, so A is stacked above B where
    // they overlap; both start hidden.
    if (!m_pLabelB) {
        m_pLabelB = NewPictureLabel(this, kMarkerBPicture);
        if (!m_pLabelB)
            return false;
        m_pLabelB->hide();
    }
    if (!m_pLabelA) {
        m_pLabelA = NewPictureLabel(this, kMarkerAPicture);
        if (!m_pLabelA)
            return false;
        m_pLabelA->hide();
    }
    const int pA = RepeatOffset(m_nRepeatA);
    const int pB = RepeatOffset(m_nRepeatB);
    const int pV = ValueOffset(m_nValue);

    if (m_bShowA) {
        m_pLabelA->move(pA, 0);
        m_pLabelA->show();
    } else {
        m_pLabelA->hide();
    }
    if (m_bShowB) {
        m_pLabelB->move(pB, 0);
        m_pLabelB->show();
    } else {
        m_pLabelB->hide();
    }

    const QRect rcGroove = GrooveRect();
    if (m_pLabelGroove && rcGroove.width() > 0 && rcGroove.height() > 0) {
        QPixmap pix(rcGroove.size());
        pix.fill(kUnplayedColour);
        QPainter painter(&pix);
        const int h = rcGroove.height();
        const int w = rcGroove.width();
        // With repeat disabled, only the unplayed fill from pix.fill remains.
        if (m_bActive) {
            // Example: a 584-pixel groove, range 0..100, A = 25, value 50, B = 75 gives 0..146 in
            // the before-A colour, 146..292 played, 292..438 to-B and 438..584 unplayed.
            if (m_bShowA && m_bShowB) {
                painter.fillRect(QRect(0, 0, pA, h), kBeforeAColour);
                painter.fillRect(QRect(pA, 0, pV - pA, h), kPlayedColour);
                painter.fillRect(QRect(pV, 0, pB - pV, h), kToBColour);
                painter.fillRect(QRect(pB, 0, w - pB, h), kUnplayedColour);
            } else {
                painter.fillRect(QRect(0, 0, pV, h), kPlayedColour);
                painter.fillRect(QRect(pV, 0, w - pV, h), kUnplayedColour);
            }
        }
        painter.end();
        m_pLabelGroove->setPixmap(pix);
    }
    // The play point is moved on every update but stays visible only while the pointer hovers.
    UpdatePlayPoint(m_bHover);
    return true;
}

bool CustomPlayerSlider::UpdatePlayPoint(bool bShow)
{
    if (!m_pLabelPoint || !m_pLabelGroove)
        return false;
    const QRect rcGroove = GrooveRect();
    // Centred on the value horizontally and on the groove vertically: a 12-pixel-high point over
    // the 4-pixel groove at y 15 is placed at y 11.
    const int nLeft = rcGroove.left() + ValueOffset(m_nValue) - m_pLabelPoint->width() / 2;
    const int nTop = rcGroove.top() - (m_pLabelPoint->height() - rcGroove.height()) / 2;
    m_pLabelPoint->move(nLeft, nTop);
    m_pLabelPoint->setVisible(bShow && m_bActive);
    // Raised so it is drawn above the markers.
    if (m_pLabelPoint->isVisible())
        m_pLabelPoint->raise();
    return true;
}

QImage CustomPlayerSlider::GrooveImage() const
{
    // Returns a copy of the picture the groove label shows, or an empty image before SetupUI has
    // run.
    if (!m_pLabelGroove)
        return QImage();
    return m_pLabelGroove->pixmap(Qt::ReturnByValue).toImage();
}

bool CustomPlayerSlider::GetValueByPos(const QPoint& pos, unsigned int* pnValue) const
{
    const QRect rcGroove = GrooveRect();
    if (rcGroove.width() <= 0)
        return false;
    // Example: for a groove at x 8 that is 584 wide, a pointer at x 300 gives f = 0.5 and, with
    // range 0..100, the value 50. Values truncate toward zero, and outside the groove f leaves
    // 0..1, so the position is refused.
    const double f = static_cast<double>(pos.x() - rcGroove.left()) / rcGroove.width();
    if (f < 0.0 || f > 1.0)
        return false;
    const qint64 v = static_cast<qint64>((static_cast<double>(m_nMax) - m_nMin) * f + m_nMin);
    const unsigned int uv = static_cast<unsigned int>(v);
    if (uv < static_cast<unsigned int>(m_nMin) || uv > static_cast<unsigned int>(m_nMax))
        return false;
    if (pnValue)
        *pnValue = uv;
    return true;
}

bool CustomPlayerSlider::SetValueByPos(const QPoint& pos)
{
    unsigned int nValue = 0;
    if (!GetValueByPos(pos, &nValue))
        return false;
    // Only stores the value; the callers redraw and emit.
    m_nValue = static_cast<int>(nValue);
    return true;
}

void CustomPlayerSlider::paintEvent(QPaintEvent*)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
}

void CustomPlayerSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateSlider();
}

void CustomPlayerSlider::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->pos();
    // A is tested before B, so where the markers overlap a press drags A; a press on neither
    // marker seeks on the groove.
    if (m_bShowA && m_pLabelA && m_pLabelA->geometry().contains(pos)) {
        m_bDragA = true;
        return;
    }
    if (m_bShowB && m_pLabelB && m_pLabelB->geometry().contains(pos)) {
        m_bDragB = true;
        return;
    }
    // The hit band reaches 2 pixels above and below the groove, 8 pixels in all for a 4-pixel
    // groove.
    const QRect rcHit = GrooveRect().adjusted(0, -2, 0, 2);
    if (rcHit.contains(pos) && SetValueByPos(pos)) {
        m_bPressed = true;
        // Signal order: press first, then the redraw, then the new value.
        emit Sig_MousePress();
        UpdateSlider();
        emit Sig_ChangeValue(m_nValue);
    }
}

void CustomPlayerSlider::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    unsigned int nHover = 0;
    // Mouse tracking is on, so this runs on every move, pressed or not. A position over the groove
    // reports its value and global point; anything else reports false with a zero point and a zero
    // value.
    if (GetValueByPos(pos, &nHover))
        emit Sig_MouseMoveValue(true, event->globalPos(), nHover);
    else
        emit Sig_MouseMoveValue(false, QPoint(0, 0), 0);

    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (m_bPressed) {
        if (SetValueByPos(pos)) {
            UpdateSlider();
            emit Sig_ChangeValue(m_nValue);
        }
        return;
    }
    unsigned int w = 0;
    if (!GetValueByPos(pos, &w))
        return;
    if (m_bDragA) {
        // A may move only to a new value left of a shown B, and B only to one right of a shown A,
        // so the pair never crosses or meets.
        if (w != m_nRepeatA && (!m_bShowB || w < m_nRepeatB))
            emit Sig_ChangeRepeatValue(true, w);
    } else if (m_bDragB) {
        if (w != m_nRepeatB && (!m_bShowA || w > m_nRepeatA))
            emit Sig_ChangeRepeatValue(false, w);
    }
}

void CustomPlayerSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // Every release, of any button, ends all drags and presses and emits Sig_MouseRelease.
    QWidget::mouseReleaseEvent(event);
    m_bDragA = false;
    m_bDragB = false;
    m_bPressed = false;
    emit Sig_MouseRelease();
}

void CustomPlayerSlider::enterEvent(QEvent* event)
{
    // Only the flag changes here; the play point appears or hides at the next UpdateSlider.
    m_bHover = true;
    QWidget::enterEvent(event);
}

void CustomPlayerSlider::leaveEvent(QEvent* event)
{
    m_bHover = false;
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------------------

SliderTips::SliderTips(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), verticalLayout(nullptr), m_pLabelText(nullptr)
{
    InitPlayerResources();
    // A tip: it must never take the focus from the main window (the hot keys live there) nor
    // catch the pointer that moves over the bar under it.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                   | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
}

bool SliderTips::Init()
{
    SetupUI();
    ReTranslateUI();
    // Translucent, so the picture's transparent parts show what lies below the tip.
    setAttribute(Qt::WA_TranslucentBackground, true);
    m_pixBkg.load(QString::fromLatin1(kTipPicture));
    // If the picture fails to load, the tip keeps its default size.
    if (!m_pixBkg.isNull()) {
        // Never smaller than its picture; wider or taller where the text needs it (the frame stretches).
        setMinimumSize(m_pixBkg.size());
        resize(m_pixBkg.size());
    }
    setObjectName(QStringLiteral("SliderTips"));
    return true;
}

bool SliderTips::SetupUI()
{
    if (!verticalLayout) {
        verticalLayout = new (std::nothrow) QVBoxLayout(this);
        if (!verticalLayout)
            return false;
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(3, 3, 5, 13);
    }
    if (!m_pLabelText) {
        m_pLabelText = new (std::nothrow) TextLabel(this);
        if (!m_pLabelText)
            return false;
        m_pLabelText->setAlignment(Qt::AlignCenter);
        verticalLayout->addWidget(m_pLabelText);
    }
    return true;
}

void SliderTips::ReTranslateUI()
{
    if (!m_pLabelText)
        return;
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    m_pLabelText->SetFontCfg(QColor(255, 255, 255), pParser ? pParser->CurrentLanguageTypeStr() : QString(), 12, false);
}

bool SliderTips::SetText(const QString& strText)
{
    if (m_pLabelText)
        m_pLabelText->setText(strText);
    return true;
}

QString SliderTips::GetText() const
{
    return m_pLabelText ? m_pLabelText->text() : QString();
}

void SliderTips::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = m_pixBkg.width(), h = m_pixBkg.height();
    // Pictures under 40 pixels wide, or a tip at exactly the picture's size, are drawn in one
    // stretch. 40 is the narrowest width at which both stretched source strips keep at least 4
    // pixels: 40 - 8 - 16 - 8 = 8, split 4 and 4.
    if (w < 40 || (width() == w && height() == h)) {
        painter.drawPixmap(rect(), m_pixBkg);
        return;
    }
    // The frame grows with a longer text: its rounded ends and the pointing tip in the middle keep their
    // shape, the straight parts between them stretch.
    const int nCap = 8, nArrow = 16;
    // Example: an 80-pixel picture on a 120-pixel tip moves the arrow from x 32 to 52; each
    // stretched strip grows from 24 to 44 pixels, and the right cap lands at 112.
    const int xArrow = (w - nArrow) / 2, xArrowTo = (width() - nArrow) / 2;
    const int H = height();
    // All five pieces are stretched to the tip's full height.
    painter.drawPixmap(QRect(0, 0, nCap, H), m_pixBkg, QRect(0, 0, nCap, h));
    painter.drawPixmap(QRect(nCap, 0, xArrowTo - nCap, H), m_pixBkg, QRect(nCap, 0, xArrow - nCap, h));
    painter.drawPixmap(QRect(xArrowTo, 0, nArrow, H), m_pixBkg, QRect(xArrow, 0, nArrow, h));
    painter.drawPixmap(QRect(xArrowTo + nArrow, 0, width() - nCap - xArrowTo - nArrow, H), m_pixBkg,
                       QRect(xArrow + nArrow, 0, w - nCap - xArrow - nArrow, h));
    painter.drawPixmap(QRect(width() - nCap, 0, nCap, H), m_pixBkg, QRect(w - nCap, 0, nCap, h));
}
