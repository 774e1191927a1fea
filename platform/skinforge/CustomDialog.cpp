/*
 * Builds and runs a frameless dialog frame with three parts: a title bar with painted frame
 * buttons, a client container for the form, and a bar with OK, Cancel and Apply. InitDialog runs
 * SetupUI, InitBkgs, ConnectSignals and ReTranslateUI in that order. Every later hook does
 * nothing, or returns false, until SetupUI has set m_pMainLayout. MakeFrameStrip and MakeTitleIcon
 * paint the frame pictures at run time. The mouse handlers move the window when a left press lands
 * outside the client container, and changeEvent keeps the maximise glyph in step with the window
 * state.
 */
#include "CustomDialog.h"

#include "CLanguageParser.h"
#include "SkinButtons.h"
#include "TextLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fills the dialog itself, which shows in the 1-pixel layout margin and behind the button bar;
// kFrameBorder is drawn over that margin by paintEvent.
const QColor kFrameBackground(13, 34, 42);
const QColor kFrameBorder(33, 54, 62);
const QColor kClientBackground(0, 28, 39);
const QColor kTitleText(208, 211, 222);
const QColor kButtonText(193, 196, 200);

enum EFrameGlyph { GlyphMinimize, GlyphMaximize, GlyphRestore, GlyphClose, GlyphIcon };

// Frame pictures are drawn here rather than shipped: a strip of normal, hover and pressed states
// (no disabled strip), laid out as CSkinButton::SetBitmap expects with (true, false).
QPixmap MakeFrameStrip(EFrameGlyph eGlyph)
{
    // Each state takes a 28x24 cell, the fixed size of the frame buttons, so the strip is 28x72:
    // normal at y 0, hover at y 24, pressed at y 48.
    const int nW = 28, nH = 24;
    QPixmap pix(nW, nH * 3);
    pix.fill(Qt::transparent);
    QPainter painter(&pix);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Index i is the state: 0 is normal, 1 is hover and 2 is pressed. The normal back is
    // transparent so the title bar shows through, and the close glyph gets red backs for hover and
    // pressed where the others get blue-grey.
    const QColor aGlyph[3] = {QColor(160, 170, 175), QColor(255, 255, 255), QColor(130, 140, 145)};
    const QColor aBack[3] = {Qt::transparent, eGlyph == GlyphClose ? QColor(196, 43, 28) : QColor(40, 65, 75),
                             eGlyph == GlyphClose ? QColor(150, 30, 20) : QColor(25, 45, 52)};
    for (int i = 0; i < 3; ++i) {
        const QRect rcStrip(0, i * nH, nW, nH);
        painter.fillRect(rcStrip, aBack[i]);
        painter.setPen(QPen(aGlyph[i], 1.4));
        painter.setBrush(Qt::NoBrush);
        // Glyphs are placed around the centre of each cell; for the hover cell c is (14, 36), so
        // the maximise square spans x 9..19 and y 31..41.
        const QPointF c = QRectF(rcStrip).center();
        switch (eGlyph) {
        case GlyphMinimize: painter.drawLine(QPointF(c.x() - 5, c.y() + 1), QPointF(c.x() + 5, c.y() + 1)); break;
        case GlyphMaximize: painter.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10)); break;
        case GlyphRestore:
            // Restore draws a front square, and the polyline adds only the visible top and right
            // edges of a second square behind it.
            painter.drawRect(QRectF(c.x() - 5, c.y() - 2, 8, 8));
            painter.drawPolyline(QPolygonF() << QPointF(c.x() - 2, c.y() - 2) << QPointF(c.x() - 2, c.y() - 5)
                                             << QPointF(c.x() + 6, c.y() - 5) << QPointF(c.x() + 6, c.y() + 3)
                                             << QPointF(c.x() + 3, c.y() + 3));
            break;
        case GlyphClose:
            painter.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
            painter.drawLine(QPointF(c.x() - 5, c.y() + 5), QPointF(c.x() + 5, c.y() - 5));
            break;
        // The cells keep only their state backs.
        case GlyphIcon: break;
        }
    }
    return pix;
}

// The default title icon: a play mark in a ring, in the frame's accent colour.
QPixmap MakeTitleIcon()
{
    // 18x18 matches the fixed size of m_pLabelTitleIcon.
    QPixmap pix(18, 18);
    pix.fill(Qt::transparent);
    QPainter painter(&pix);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(215, 148, 25), 1.6));
    painter.drawEllipse(QRectF(1.5, 1.5, 15, 15));
    QPainterPath path;
    path.moveTo(7, 5.5);
    path.lineTo(13, 9);
    path.lineTo(7, 12.5);
    path.closeSubpath();
    painter.fillPath(path, QColor(215, 148, 25));
    return pix;
}

// Empty when no parser exists; ReTranslateUI then leaves the family of the bar buttons' font as it
// is.
QString LanguageFamily()
{
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    return pParser ? pParser->CurrentLanguageTypeStr() : QString();
}

using Language::Text;

// Set on each bar button by InitBkgs; setStyleSheet replaces the previous sheet, so running
// InitBkgs again does not stack rules.
const char kBarButtonSheet[] =
    "QPushButton{background-color: rgb(37, 54, 61); border: 1px solid rgb(63, 88, 98); border-radius: 2px;"
    " color: rgb(193, 196, 200); min-width: 64px; min-height: 22px; padding: 0px 8px;}"
    "QPushButton:hover{background-color: rgb(53, 72, 80);}"
    "QPushButton:pressed{background-color: rgb(25, 40, 47);}"
    "QPushButton:disabled{color: rgb(100, 108, 112);}";

} // namespace

CustomDialog::CustomDialog(QWidget* parent) : QDialog(parent)
{
    // With the system frame removed, this class draws the title bar and border itself and moves
    // the window itself.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kFrameBackground);
    setPalette(pal);
    // Without auto-fill, the Window colour set in the palette would not be painted.
    setAutoFillBackground(true);
}

CustomDialog::~CustomDialog() = default;

// The order matters, because InitBkgs and ConnectSignals need the widgets that SetupUI creates.
// ReTranslateUI returns nothing, so it cannot stop initialisation.
bool CustomDialog::InitDialog()
{
    if (!SetupUI(this))
        return false;
    if (!InitBkgs())
        return false;
    if (!ConnectSignals())
        return false;
    ReTranslateUI(this);
    return true;
}

bool CustomDialog::SetupUI(QDialog* pDlg)
{
    // A subclass that passes any other dialog gets false and no frame.
    if (pDlg != this)
        return false;
    // m_pMainLayout is set only here, so non-null means the whole frame exists; the other hooks
    // test it for the same reason.
    if (m_pMainLayout)
        return true; // built already

    m_pMainLayout = new QVBoxLayout(this);
    // The 1-pixel margin keeps children off the border that paintEvent draws.
    m_pMainLayout->setContentsMargins(1, 1, 1, 1); // room for the painted border
    m_pMainLayout->setSpacing(0);

    m_pTitleBarContainer = new QWidget(this);
    m_pTitleBarContainer->setObjectName(QStringLiteral("m_pTitleBarContainer"));
    m_pTitleBarContainer->setFixedHeight(32);
    auto* pTitleLayout = new QHBoxLayout(m_pTitleBarContainer);
    pTitleLayout->setContentsMargins(8, 0, 4, 0);
    pTitleLayout->setSpacing(6);

    m_pLabelTitleIcon = new QLabel(m_pTitleBarContainer);
    m_pLabelTitleIcon->setObjectName(QStringLiteral("m_pLabelTitleIcon"));
    m_pLabelTitleIcon->setFixedSize(18, 18);
    m_pLabelTitleIcon->setScaledContents(true);
    pTitleLayout->addWidget(m_pLabelTitleIcon);

    m_pLabelTitle = new TextLabel(m_pTitleBarContainer);
    m_pLabelTitle->setObjectName(QStringLiteral("m_pLabelTitle"));
    m_pLabelTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pTitleLayout->addWidget(m_pLabelTitle, 1);

    // These buttons get no pictures here; InitBkgs and UpdateMaxButton give them their strips.
    auto makeFrameButton = [this](const char* pszName) {
        auto* pBtn = new CSkinButton(m_pTitleBarContainer);
        pBtn->setObjectName(QLatin1String(pszName));
        pBtn->setFixedSize(28, 24);
        return pBtn;
    };
    m_pBtnMin = makeFrameButton("m_pBtnMin");
    m_pBtnMax = makeFrameButton("m_pBtnMax");
    m_pBtnClose = makeFrameButton("m_pBtnClose");
    pTitleLayout->addWidget(m_pBtnMin);
    pTitleLayout->addWidget(m_pBtnMax);
    pTitleLayout->addWidget(m_pBtnClose);
    m_pMainLayout->addWidget(m_pTitleBarContainer);

    // The client background is set here, not in InitBkgs, so a dialog that changes it while building its
    // form keeps its change when InitBkgs runs afterwards.
    m_pClientContainer = new QWidget(this);
    m_pClientContainer->setObjectName(QStringLiteral("m_pClientContainer"));
    QPalette palClient = m_pClientContainer->palette();
    palClient.setColor(QPalette::Window, kClientBackground);
    m_pClientContainer->setPalette(palClient);
    m_pClientContainer->setAutoFillBackground(true);
    m_pMainLayout->addWidget(m_pClientContainer, 1);

    m_pButtonBar = new QWidget(this);
    m_pButtonBar->setObjectName(QStringLiteral("m_pButtonBar"));
    m_pButtonRowLayout = new QHBoxLayout(m_pButtonBar);
    m_pButtonRowLayout->setContentsMargins(10, 8, 10, 10);
    m_pButtonRowLayout->setSpacing(10);
    m_pButtonRowLayout->addStretch(1);
    // Each button is added after the stretch, so the row sits at the right in the order OK,
    // Cancel, Apply.
    auto makeBarButton = [this](const char* pszName) {
        auto* pBtn = new QPushButton(m_pButtonBar);
        pBtn->setObjectName(QLatin1String(pszName));
        // With tab-only focus, clicking a bar button does not take focus away from the form's
        // fields.
        pBtn->setFocusPolicy(Qt::TabFocus);
        m_pButtonRowLayout->addWidget(pBtn);
        return pBtn;
    };
    m_pBtnOK = makeBarButton("m_pBtnOK");
    m_pBtnCancel = makeBarButton("m_pBtnCancel");
    m_pBtnApply = makeBarButton("m_pBtnApply");
    // As the default button, OK is what Enter triggers in the dialog.
    m_pBtnOK->setDefault(true);
    m_pMainLayout->addWidget(m_pButtonBar);
    return true;
}

void CustomDialog::ReTranslateUI(QDialog* pDlg)
{
    // Returns quietly before SetupUI, because there are no widgets to translate yet.
    if (pDlg != this || !m_pMainLayout)
        return;
    const QString strFamily = LanguageFamily();
    m_pLabelTitle->SetFontCfg(kTitleText, strFamily, 10, true);

    m_pBtnMin->SetToolTipText(Text("IDS_MainWnd_Minimize", "Minimize"));
    // The maximise tooltip depends on the window state, so it is set through UpdateMaxButton
    // instead of a fixed text.
    UpdateMaxButton();
    m_pBtnClose->SetToolTipText(Text("IDS_Global_Close", "Close"));

    // Starts from OK's current font, so only the family and the size change.
    QFont fontButtons = m_pBtnOK->font();
    if (!strFamily.isEmpty())
        fontButtons.setFamily(strFamily);
    fontButtons.setPointSize(9);
    for (QPushButton* pBtn : {m_pBtnOK, m_pBtnCancel, m_pBtnApply})
        pBtn->setFont(fontButtons);
    m_pBtnOK->setText(Text("IDS_Global_OK", "OK"));
    m_pBtnCancel->setText(Text("IDS_Global_Cancel", "Cancel"));
    m_pBtnApply->setText(Text("IDS_Global_Apply", "Apply"));
}

bool CustomDialog::ConnectSignals()
{
    if (!m_pMainLayout)
        return false;
    // The flag is set even when a connect failed, so a later run neither retries nor duplicates
    // the connections.
    if (m_bFrameConnected)
        return true; // a second run must not connect twice
    bool bOK = true;
    // The &= chain attempts every connection even after a failure; the result is false if any of
    // them failed.
    bOK &= bool(connect(m_pBtnClose, &QAbstractButton::clicked, this, &CustomDialog::On_Exit));
    bOK &= bool(connect(m_pBtnMin, &QAbstractButton::clicked, this, &CustomDialog::On_Minimize));
    bOK &= bool(connect(m_pBtnMax, &QAbstractButton::clicked, this, &CustomDialog::On_MaximizeOrRestore));
    bOK &= bool(connect(m_pBtnOK, &QAbstractButton::clicked, this, &CustomDialog::On_OK));
    bOK &= bool(connect(m_pBtnCancel, &QAbstractButton::clicked, this, &CustomDialog::On_Cancel));
    bOK &= bool(connect(m_pBtnApply, &QAbstractButton::clicked, this, &CustomDialog::On_Apply));
    m_bFrameConnected = true;
    return bOK;
}

bool CustomDialog::InitBkgs()
{
    if (!m_pMainLayout)
        return false;
    m_pTitleBarContainer->setStyleSheet(QStringLiteral("#m_pTitleBarContainer{background-color: rgb(5, 33, 43);}"));
    m_pBtnMin->SetBitmap(MakeFrameStrip(GlyphMinimize), true, false);
    UpdateMaxButton();
    m_pBtnClose->SetBitmap(MakeFrameStrip(GlyphClose), true, false);
    // Only an empty label gets the default icon, so an icon set by an override of SetupUI
    // survives.
    if (m_pLabelTitleIcon->pixmap(Qt::ReturnByValue).isNull())
        m_pLabelTitleIcon->setPixmap(MakeTitleIcon());
    for (QPushButton* pBtn : {m_pBtnOK, m_pBtnCancel, m_pBtnApply})
        pBtn->setStyleSheet(QLatin1String(kBarButtonSheet));
    return true;
}

void CustomDialog::UpdateMaxButton()
{
    if (!m_pBtnMax)
        return;
    const bool bMax = isMaximized();
    m_pBtnMax->SetBitmap(MakeFrameStrip(bMax ? GlyphRestore : GlyphMaximize), true, false);
    m_pBtnMax->SetToolTipText(bMax ? Text("IDS_MainWnd_RestoreWindow", "Restore Window")
                                   : Text("IDS_MainWnd_Maximize", "Maximize"));
}

// Calls close() directly rather than On_Cancel, so an override of On_Cancel does not run for the
// close control.
bool CustomDialog::On_Exit()
{
    close();
    return true;
}

bool CustomDialog::On_OK()
{
    accept();
    return true;
}

bool CustomDialog::On_Cancel()
{
    reject();
    return true;
}

// The base accepts nothing and keeps the dialog open; a subclass supplies the work.
bool CustomDialog::On_Apply()
{
    return true;
}

void CustomDialog::On_Minimize()
{
    showMinimized();
}

void CustomDialog::On_MaximizeOrRestore()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

// Covers every change of maximised state, not just those made with m_pBtnMax, so the glyph and
// tooltip never lag behind.
void CustomDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange)
        UpdateMaxButton();
    QDialog::changeEvent(event);
}

void CustomDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape without modifiers is always consumed, so QDialog's own Escape handling never runs.
    // When m_bAllowEscClose is false Escape does nothing; otherwise it goes through On_Cancel so
    // overrides see it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (m_bAllowEscClose)
            On_Cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CustomDialog::mousePressEvent(QMouseEvent* event)
{
    // Presses that no child took: the title bar, the frame and the button bar move the window; the
    // client area is the dialog's own.
    if (event->button() == Qt::LeftButton && !isMaximized() && !isFullScreen()
        && !(m_pClientContainer && m_pClientContainer->isVisible()
             && m_pClientContainer->geometry().contains(event->pos()))) {
        // A press inside the visible client area falls to QDialog, and a maximised or full-screen
        // window is never dragged.
        m_bDragging = true;
        // For a press at global (500, 300) with the frame at (400, 250), the offset is (100, 50);
        // a move to (520, 310) then places the window at (420, 260).
        m_ptDragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CustomDialog::mouseMoveEvent(QMouseEvent* event)
{
    // The drag stops as soon as the left button is no longer held, even if the release event was
    // missed.
    if (m_bDragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - m_ptDragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CustomDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

void CustomDialog::paintEvent(QPaintEvent* event)
{
    // The base paints first, so the border ends up on top.
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(kFrameBorder);
    // A 1-pixel outline of rect() would reach one pixel past the right and bottom edges; shrinking
    // by 1 keeps it on the last column and row.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
