/*
 * Builds a one-row form (prompt, number field, range label) whose texts use frame or second
 * wording depending on m_nLocateType. SetLocateType stores the type and range, rewrites the texts,
 * and gives the field a strict integer validator and a width fitted to the largest allowed number.
 * On_OK parses the entry again, since the validator can let some out-of-range numbers stand. Only
 * a number from 0 to m_nMax - 1 reaches Sig_PlayLocate. Init must run before SetLocateType, which
 * returns false while the field does not exist.
 */
#include "CLocateDlg.h"

#include "CPlorvexDlg.h"
#include "DialogCommon.h"
#include "InputURLDlg.h"
#include "MessageBoxes.h"
#include "PlayerSetInfo.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using DialogCommon::Text;

CLocateDlg::CLocateDlg(QWidget* pParent) : CustomDialog(pParent) {}

// ReTranslateUI comes after SetupUI so it finds the widgets to fill. Until SetLocateType runs, the
// range label reads 0~0 because m_nMax starts at 1.
bool CLocateDlg::Init()
{
    CustomDialog::SetupUI(this);
    SetupUI(GetContentWidget());
    InitBkgs();
    ConnectSignals();
    ReTranslateUI(GetContentWidget());
    if (m_pEditValue)
        m_pEditValue->setContextMenuPolicy(Qt::NoContextMenu);
    return true;
}

bool CLocateDlg::SetupUI(QWidget* pContent)
{
    if (!pContent)
        return false;
    // A second call keeps the existing widgets instead of stacking another row into the content
    // widget.
    if (m_pMainVLayout)
        return true;
    m_pMainVLayout = new QVBoxLayout(pContent);
    m_pMainVLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pMainVLayout->setSpacing(0);
    m_pMainVLayout->setContentsMargins(0, 0, 0, 0);
    m_pEditContainer = new QWidget(pContent);
    m_pEditContainer->setObjectName(QStringLiteral("m_pEditContainer"));
    m_pEditHLayout = new QHBoxLayout(m_pEditContainer);
    m_pEditHLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_pLabelPrompt = new TextLabel(m_pEditContainer);
    m_pEditValue = new QLineEditEx(m_pEditContainer);
    m_pEditValue->setContextMenuPolicy(Qt::NoContextMenu);
    m_pLabelRange = new TextLabel(m_pEditContainer);
    m_pEditHLayout->addWidget(m_pLabelPrompt);
    m_pEditHLayout->addWidget(m_pEditValue);
    m_pEditHLayout->addWidget(m_pLabelRange);
    m_pMainVLayout->addWidget(m_pEditContainer);
    return true;
}

bool CLocateDlg::InitBkgs()
{
    if (!CustomDialog::InitBkgs())
        return false;
    DialogCommon::HideFrameParts(this,
                                 DialogCommon::FRAME_TITLE_ICON | DialogCommon::FRAME_MIN | DialogCommon::FRAME_MAX
                                     | DialogCommon::FRAME_APPLY);
    return true;
}

bool CLocateDlg::ConnectSignals()
{
    return CustomDialog::ConnectSignals();
}

// The parameter is ignored; the texts go onto this dialog's own widgets. Any type other than
// LOCATE_TYPE_TIME_STAMP gets the frame wording. Example: frames with m_nMax 1500 give the range
// text (Unit:Frame index 0~1499).
void CLocateDlg::ReTranslateUI(QWidget*)
{
    CustomDialog::ReTranslateUI(this);
    if (!m_pEditValue || !m_pLabelPrompt || !m_pLabelRange)
        return;
    const QString strFamily = DialogCommon::LanguageFamily();
    QFont font(strFamily, 10);
    font.setWeight(QFont::Normal);
    m_pEditValue->setFont(font);
    m_pLabelPrompt->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 12, false);
    m_pLabelRange->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 12, false);
    QString strUnit;
    if (m_nLocateType != LOCATE_TYPE_TIME_STAMP) {
        DialogCommon::SetTitle(this, Text("IDS_PlaySetDlg_FrameLocate", "Locate Frame"));
        m_pLabelPrompt->setText(Text("IDS_PlaySetDlg_Warn_InputFrameIndex", "Please enter a frame number:"));
        strUnit = Text("IDS_MainWnd_Locate_UnitFrameIndex", "Unit:Frame index");
    } else {
        DialogCommon::SetTitle(this, Text("IDS_PlaySetDlg_TimeStampLocate", "Locate Time Stamp"));
        m_pLabelPrompt->setText(Text("IDS_PlaySetDlg_Warn_InputTime", "Please set input time:"));
        strUnit = Text("IDS_MainWnd_Locate_UnitSecond", "Unit:Second");
    }
    m_pLabelRange->setText(QStringLiteral("(") + strUnit + QStringLiteral(" ") + QString::asprintf("0~%d", m_nMax - 1)
                           + QStringLiteral(")"));
}

bool CLocateDlg::SetLocateType(int nLocateType, int nMax)
{
    // The range text is rebuilt from these values at once, so the label and the validator set
    // below show the same top value.
    m_nLocateType = nLocateType;
    m_nMax = nMax;
    ReTranslateUI(GetContentWidget());
    // Before Init the field is missing: the values are kept but no validator is set. qMax keeps
    // the top at 0 when nMax is 0 or less. For example, nMax 3600 allows 0 to 3599 and sizes the
    // field for four digits.
    if (!m_pEditValue)
        return false;
    // Qt 5's own validator lets a number above the top through as intermediate: it could be typed.
    auto* pValidator = new UrlProbe::StrictIntValidator(0, qMax(0, nMax - 1), this);
    m_pEditValue->setValidator(pValidator);
    // The labels beside it keep their whole texts: the field would be left a few pixels, and the
    // number typed would scroll out of sight. The dialog widens when the row needs it.
    m_pEditValue->setMinimumWidth(
        DialogCommon::NumberEditWidth(m_pEditValue, QString::number(qMax(0, nMax - 1)).size()));
    // The number can be typed at once when the dialog opens.
    m_pEditValue->setFocus();
    return true;
}

// Each refusal shows a non-modal message over the main dialog and returns false, so the base OK
// handling is skipped.
bool CLocateDlg::On_OK()
{
    if (!m_pEditValue)
        return false;
    const bool bFrames = m_nLocateType != LOCATE_TYPE_TIME_STAMP;
    const QString strEntry = m_pEditValue->text();
    if (strEntry.isEmpty()) {
        const QString strText = bFrames ? Text("IDS_PlaySetDlg_Warn_InputFrameIndex", "Please enter a frame number!")
                                        : Text("IDS_PlaySetDlg_Warn_InputTime", "Please set the time.");
        NonModalMessageBox::MsgBox(CPlorvexDlg::GetMainDlg(), strText, Text("IDS_Global_Information", "Information"));
        return false;
    }
    bool bNumber = false;
    // Parsed as a 64-bit number so a long digit string still yields a value to compare. With
    // m_nMax 100, "150" is refused below and "99" goes on as 99. The int cast further down cannot
    // overflow, because only 0 to m_nMax - 1 get past the check.
    const qlonglong llValue = strEntry.toLongLong(&bNumber, 10);
    if (!bNumber || llValue < 0 || llValue > qMax(0, m_nMax - 1)) {
        const QString strText =
            Text("IDS_PlaySetDlg_Warn_InputInRange", "Please enter a number within the range shown.");
        NonModalMessageBox::MsgBox(CPlorvexDlg::GetMainDlg(), strText, Text("IDS_Global_Information", "Information"));
        return false;
    }
    // The signal goes out only after both checks pass, and before the base OK handling runs.
    emit Sig_PlayLocate(m_nLocateType, int(llValue));
    return CustomDialog::On_OK();
}
