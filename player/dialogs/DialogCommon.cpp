#include "DialogCommon.h"

#include "CLanguageParser.h"
#include "CustomDialog.h"
#include "SkinButtons.h"
#include "TextLabel.h"

#include <QLabel>
#include <QPushButton>

#include <QFont>
#include <QFontMetrics>

namespace DialogCommon {

QString LanguageFamily()
{
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    return pParser ? pParser->CurrentLanguageTypeStr() : QString();
}

void SetGoldButtonText(CSkinButton* pButton, const QString& strText, int nPointSize)
{
    if (!pButton)
        return;
    QFont font(LanguageFamily(), nPointSize);
    font.setWeight(QFont::Normal);
    pButton->SetCenterWndText(strText, font, QColor(203, 182, 81), QColor(234, 226, 130), QColor(187, 160, 57),
                              QColor(203, 182, 81));
}

bool HideFrameParts(CustomDialog* pDlg, int nParts)
{
    if (!pDlg || !pDlg->GetMinButton())
        return false;
    const struct {
        int nPart;
        QWidget* pWidget;
    } aParts[] = {{FRAME_MIN, pDlg->GetMinButton()},        {FRAME_MAX, pDlg->GetMaxButton()},
                  {FRAME_CANCEL, pDlg->GetCancelButton()},  {FRAME_APPLY, pDlg->GetApplyButton()},
                  {FRAME_BUTTON_BAR, pDlg->GetButtonBar()}, {FRAME_TITLE_ICON, pDlg->GetTitleIconLabel()}};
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
    pDlg->setWindowTitle(strTitle);
}

void SetFittingFontCfg(TextLabel* pLabel, const QColor& clrText, const QString& strFamily, int nPointSize, bool bBold,
                       int nMinPointSize)
{
    if (!pLabel)
        return;
    QFont font = pLabel->font();
    if (!strFamily.isEmpty())
        font.setFamily(strFamily);
    font.setBold(bBold);
    const int nWidth = pLabel->contentsRect().width();
    int nSize = nPointSize;
    for (; nSize > nMinPointSize; --nSize) {
        font.setPointSize(nSize);
        if (QFontMetrics(font).horizontalAdvance(pLabel->text()) <= nWidth)
            break;
    }
    pLabel->SetFontCfg(clrText, strFamily, nSize, bBold);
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
