/*
 * Shared helpers for the dialogs: language fonts, hiding frame parts, titles, fitting text to
 * labels, edit widths and the dark scroll-bar sheet. Font sizes are chosen by shrinking a point at
 * a time from a requested size until QFontMetrics says the text fits. The fit is checked either
 * for one label against its contents width, or for a set of captions against the room each
 * caption's row leaves it. Right-aligned captions are then widened leftwards to hold their text.
 * Line-edit widths are derived from the edit's own size hint.
 */
#include "DialogCommon.h"

#include "CLanguageParser.h"
#include "CustomDialog.h"
#include "SkinButtons.h"
#include "TextLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QFont>
#include <QFontMetrics>

#include <algorithm>

namespace DialogCommon {

QString LanguageFamily()
{
    // Empty when no language parser instance exists.
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    return pParser ? pParser->CurrentLanguageTypeStr() : QString();
}

void SetGoldButtonText(CSkinButton* pButton, const QString& strText, int nPointSize)
{
    if (!pButton)
        return;
    // The font uses the language family at normal weight and is passed with four fixed gold tones
    // to the button's centre-text setter.
    QFont font(LanguageFamily(), nPointSize);
    font.setWeight(QFont::Normal);
    pButton->SetCenterWndText(strText, font, QColor(203, 182, 81), QColor(234, 226, 130), QColor(187, 160, 57),
                              QColor(203, 182, 81));
}

bool HideFrameParts(CustomDialog* pDlg, int nParts)
{
    // The minimize button stands in for the whole frame: when it is missing, the frame counts as
    // not yet built and nothing is hidden.
    if (!pDlg || !pDlg->GetMinButton())
        return false;
    const struct {
        int nPart;
        QWidget* pWidget;
    } aParts[] = {{FRAME_MIN, pDlg->GetMinButton()},        {FRAME_MAX, pDlg->GetMaxButton()},
                  {FRAME_CANCEL, pDlg->GetCancelButton()},  {FRAME_APPLY, pDlg->GetApplyButton()},
                  {FRAME_BUTTON_BAR, pDlg->GetButtonBar()}, {FRAME_TITLE_ICON, pDlg->GetTitleIconLabel()}};
    // A part is hidden only when its bit is set in nParts and its widget exists, so an absent part
    // is skipped quietly; e.g. FRAME_MIN | FRAME_MAX (3) hides just those two.
    for (const auto& part : aParts)
        if ((nParts & part.nPart) && part.pWidget)
            part.pWidget->hide();
    return true;
}

void SetTitle(CustomDialog* pDlg, const QString& strTitle)
{
    if (!pDlg)
        return;
    if (pDlg->GetTitleLabel())
        pDlg->GetTitleLabel()->setText(strTitle);
    // Both titles are set, so the drawn title bar and the window's own title agree.
    pDlg->setWindowTitle(strTitle);
}

namespace {

// The font TextLabel::SetFontCfg would give the label.
QFont LabelFont(const TextLabel* pLabel, const QString& strFamily, int nPointSize, bool bBold)
{
    QFont font = pLabel->font();
    // An empty family keeps the label's current family, so only the size and the boldness change.
    if (!strFamily.isEmpty())
        font.setFamily(strFamily);
    font.setBold(bBold);
    font.setPointSize(nPointSize);
    return font;
}

constexpr int kCaptionGap = 6;

// The columns a caption may take in its row: from its nearest sibling on the left (or its parent's
// edge) to its own right edge when it is right-aligned, else its own. A caption laid over its
// neighbour is given back the neighbour's pixels.
QPair<int, int> CaptionRoom(const TextLabel* pLabel)
{
    const QRect rc = pLabel->geometry();
    // Only a right-aligned caption with a parent can grow; any other caption gets exactly its
    // current columns.
    if (!(pLabel->alignment() & Qt::AlignRight) || !pLabel->parentWidget())
        return {rc.left(), rc.right()};
    // Starts a gap in from the parent's left edge, then moves right past each sibling that
    // overlaps the caption vertically, starts left of it and ends before its right edge. E.g. a
    // sibling on columns 10..79 with a gap of 6 gives a left bound of 86.
    int nLeft = kCaptionGap;
    for (const QWidget* pSibling :
         pLabel->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect rcSibling = pSibling->geometry();
        if (pSibling != pLabel && rcSibling.bottom() >= rc.top() && rcSibling.top() <= rc.bottom()
            && rcSibling.left() < rc.left() && rcSibling.right() < rc.right())
            nLeft = std::max(nLeft, rcSibling.right() + 1 + kCaptionGap);
    }
    return {nLeft, rc.right()};
}

int TextWidth(const QFont& font, const QString& strText)
{
    return QFontMetrics(font).horizontalAdvance(strText);
}

} // namespace

void SetFittingFontCfg(TextLabel* pLabel, const QColor& clrText, const QString& strFamily, int nPointSize, bool bBold,
                       int nMinPointSize)
{
    if (!pLabel)
        return;
    const int nWidth = pLabel->contentsRect().width();
    int nSize = nPointSize;
    // Tries each size from nPointSize down and stops at the first whose text fits the contents
    // width. If none fits, the loop ends at nMinPointSize, which is used untested; a nPointSize at
    // or below the minimum is used as given.
    for (; nSize > nMinPointSize; --nSize) {
        if (TextWidth(LabelFont(pLabel, strFamily, nSize, bBold), pLabel->text()) <= nWidth)
            break;
    }
    pLabel->SetFontCfg(clrText, strFamily, nSize, bBold);
}

void SetCaptionsFontCfg(const QList<TextLabel*>& lstLabels, const QColor& clrText, const QString& strFamily,
                        int nPointSize, bool bBold, int nMinPointSize)
{
    int nSize = nPointSize;
    // Same descent as SetFittingFontCfg, but a size is accepted only when every non-null caption
    // fits; the first caption that fails ends the check for that size.
    for (; nSize > nMinPointSize; --nSize) {
        bool bAllFit = true;
        for (const TextLabel* pLabel : lstLabels) {
            if (!pLabel)
                continue;
            const QPair<int, int> room = CaptionRoom(pLabel);
            const QMargins margins = pLabel->contentsMargins();
            if (TextWidth(LabelFont(pLabel, strFamily, nSize, bBold), pLabel->text())
                > room.second - room.first + 1 - margins.left() - margins.right()) {
                bAllFit = false;
                break;
            }
        }
        if (bAllFit)
            break;
    }
    for (TextLabel* pLabel : lstLabels) {
        if (!pLabel)
            continue;
        pLabel->SetFontCfg(clrText, strFamily, nSize, bBold);
        if (!(pLabel->alignment() & Qt::AlignRight))
            continue;
        const QRect rc = pLabel->geometry();
        const QMargins margins = pLabel->contentsMargins();
        const int nNeeded = TextWidth(pLabel->font(), pLabel->text()) + margins.left() + margins.right();
        // The new left edge is never right of the current one and never left of the room's start.
        // E.g. for rc 100..199 needing 130 px: 200 - 130 = 70, the min with 100 is 70, and a room
        // starting at 86 makes the caption 86..199.
        const int nLeft = std::max(CaptionRoom(pLabel).first, std::min(rc.left(), rc.right() + 1 - nNeeded));
        pLabel->setGeometry(QRect(QPoint(nLeft, rc.top()), rc.bottomRight()));
    }
}

int EditWidthFor(const QLineEdit* pEdit, const QString& strText)
{
    if (!pEdit)
        return 0;
    const QFontMetrics fm(pEdit->font());
    // The hint is room for 17 'x' and what lies around the text; only the latter is kept.
    const int nAround = pEdit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    // E.g. a hint of 120 with an 'x' of 6 px leaves 120 - 102 = 18 px around the text; a 40 px
    // text then needs 18 + 40 + 1 = 59.
    return nAround + fm.horizontalAdvance(strText) + 1;
}

int NumberEditWidth(const QLineEdit* pEdit, int nDigits)
{
    if (!pEdit)
        return 0;
    const QFontMetrics fm(pEdit->font());
    // The widest digit in this font is used, so any number of nDigits digits fits. On ties the
    // smaller digit is kept, and fewer than one digit counts as one.
    QChar chWidest = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c)
        if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(chWidest))
            chWidest = QLatin1Char(c);
    return EditWidthFor(pEdit, QString(std::max(1, nDigits), chWidest));
}

QString DarkScrollBarSheet()
{
    QString strSheet = QStringLiteral(
        "QScrollBar:vertical{border: 2px solid rgb(13, 34, 42); background: rgb(13, 34, 42); width: 14px;"
        " margin: 13px 0px 13px 0px;}"
        "QScrollBar:horizontal{border: 2px solid rgb(13, 34, 42); background: rgb(13, 34, 42); height: 14px;"
        " margin: 0px 13px 0px 13px;}"
        "QScrollBar::handle:vertical{background: rgb(53, 72, 80); min-height: 20px;}"
        "QScrollBar::handle:horizontal{background: rgb(53, 72, 80); min-width: 20px;}"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{background: rgb(13, 34, 42); border: none;"
        " height: 13px; subcontrol-origin: margin;}"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal{background: rgb(13, 34, 42);"
        " border: none; width: 13px; subcontrol-origin: margin;}"
        "QScrollBar::sub-line:vertical{subcontrol-position: top;}"
        "QScrollBar::add-line:vertical{subcontrol-position: bottom;}"
        "QScrollBar::sub-line:horizontal{subcontrol-position: left;}"
        "QScrollBar::add-line:horizontal{subcontrol-position: right;}"
        "QScrollBar::add-page, QScrollBar::sub-page{background: none;}");
    const struct {
        const char* pszArrow;
        const char* pszDirection;
    } aArrows[] = {{"up-arrow", "up"}, {"down-arrow", "down"}, {"left-arrow", "left"}, {"right-arrow", "right"}};
    const struct {
        const char* pszState;
        const char* pszSuffix;
    } aStates[] = {{"", "n"}, {":hover", "h"}, {":pressed", "p"}};
    // Adds one image rule per arrow and state, 4 × 3 = 12 in all; e.g. up-arrow with :hover gives
    // a QScrollBar::up-arrow:hover rule whose image name ends in _up_h.png.
    for (const auto& arrow : aArrows) {
        for (const auto& state : aStates) {
            strSheet += QStringLiteral("QScrollBar::%1%2{image: url(:/Resources/tongbubofang_scroll_%3_%4.png);}")
                            .arg(QLatin1String(arrow.pszArrow), QLatin1String(state.pszState),
                                 QLatin1String(arrow.pszDirection), QLatin1String(state.pszSuffix));
        }
    }
    return strSheet;
}

} // namespace DialogCommon
