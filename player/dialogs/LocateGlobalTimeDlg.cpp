/*
 * Implements a dialog that picks one date and time within a recording's range. Init builds the
 * frame and content and stops at the first step that fails. SetTimeRange then stores the range,
 * puts its begin into the date-time edit and redraws the range labels. On_OK reads the edit to the
 * second and checks it against both ends. It then either shows a warning or emits
 * Sig_PlayLocateByGlobalTime before accepting. The range labels are rebuilt from the stored range
 * on every retranslation.
 */
#include "LocateGlobalTimeDlg.h"

#include "CPlayHelper.h"
#include "CPlorvexDlg.h"
#include "DialogCommon.h"
#include "MessageBoxes.h"
#include "SkinButtons.h"
#include "TextLabel.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using DialogCommon::Text;

namespace {

// Produces the label text, a colon, then the record as zero-padded fields, so a month of 3 prints
// as 03. The label passes through UTF-8 because asprintf reads %s arguments as UTF-8.
QString RangeText(const char* pszKey, const char* pszDefault, const VIDR_SYSTEM_TIME& t)
{
    return QString::asprintf("%s: %04d/%02d/%02d %02d:%02d:%02d", Text(pszKey, pszDefault).toUtf8().constData(),
                             t.dwYear, t.dwMon, t.dwDay, t.dwHour, t.dwMin, t.dwSec);
}

} // namespace

LocateGlobalTimeDlg::LocateGlobalTimeDlg(QWidget* pParent) : CustomDialog(pParent) {}

// The steps are joined with &&, so the first one that returns false stops the rest and Init
// reports false.
bool LocateGlobalTimeDlg::Init()
{
    return CustomDialog::SetupUI(this) && SetupUI(GetContentWidget()) && InitBkgs() && ConnectSignals()
        && ReTranslateUI(GetContentWidget());
}

// Builds everything on the first call only; once the layout exists, a repeat call returns true and
// changes nothing. The prompt and the edit each span rows 0 and 1. Begin and end sit in column 3
// on rows 0 and 1, aligned bottom and top so that they meet in the middle.
bool LocateGlobalTimeDlg::SetupUI(QWidget* pContent)
{
    if (!pContent)
        return false;
    if (m_pClientGLayout)
        return true;
    m_pClientGLayout = new QGridLayout(pContent);
    m_pClientGLayout->setObjectName(QStringLiteral("m_pClientGLayout"));
    m_pClientGLayout->setContentsMargins(10, 15, 10, 15);
    m_pLabelPleaseInput = new TextLabel(pContent);
    m_pLabelPleaseInput->setObjectName(QStringLiteral("m_pLabelPleaseInput"));
    m_pDateTimeEdit = new QDateTimeEdit(pContent);
    m_pDateTimeEdit->setObjectName(QStringLiteral("m_pDateTimeEdit"));
    m_pDateTimeEdit->setCalendarPopup(true);
    m_pLabelRangeBegin = new TextLabel(pContent);
    m_pLabelRangeBegin->setObjectName(QStringLiteral("m_pLabelRangeBegin"));
    m_pLabelRangeBegin->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    m_pLabelRangeEnd = new TextLabel(pContent);
    m_pLabelRangeEnd->setObjectName(QStringLiteral("m_pLabelRangeEnd"));
    m_pLabelRangeEnd->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_pClientGLayout->addWidget(m_pLabelPleaseInput, 0, 0, 2, 1);
    m_pClientGLayout->addWidget(m_pDateTimeEdit, 0, 1, 2, 1);
    m_pClientGLayout->addWidget(m_pLabelRangeBegin, 0, 3, 1, 1);
    m_pClientGLayout->addWidget(m_pLabelRangeEnd, 1, 3, 1, 1);
    return true;
}

// Refuses to run before the frame parts and the edit exist, so it must come after both SetupUI
// calls.
bool LocateGlobalTimeDlg::InitBkgs()
{
    if (!GetTitleIconLabel() || !GetMinButton() || !GetMaxButton() || !GetApplyButton() || !m_pDateTimeEdit)
        return false;
    if (!CustomDialog::InitBkgs())
        return false;
    DialogCommon::HideFrameParts(this,
                                 DialogCommon::FRAME_TITLE_ICON | DialogCommon::FRAME_MIN | DialogCommon::FRAME_MAX
                                     | DialogCommon::FRAME_APPLY);
    // Shows a 24-hour clock with unpadded month and day.
    m_pDateTimeEdit->setDisplayFormat(QStringLiteral("yyyy/M/d HH:mm:ss"));
    m_pDateTimeEdit->setStyleSheet(
        QStringLiteral("#m_pDateTimeEdit{color: rgb(0,0,0); border-image: url(:/Resources/filter_input_n.png);}"
                       "#m_pDateTimeEdit:hover{border-image: url(:/Resources/filter_input_h.png);}"
                       "#m_pDateTimeEdit::drop-down{width: 20px; border: 0px;}"
                       "#m_pDateTimeEdit::down-arrow{border-image: url(:/Resources/search_dropdown_n.png);}"
                       "#m_pDateTimeEdit::down-arrow:hover{border-image: url(:/Resources/search_dropdown_h.png);}"
                       "#m_pDateTimeEdit::down-arrow:pressed{border-image: url(:/Resources/search_dropdown_p.png);}"));
    return true;
}

bool LocateGlobalTimeDlg::ConnectSignals()
{
    return CustomDialog::ConnectSignals();
}

// Before SetTimeRange the stored records are zero-initialised, so both range labels read all
// zeros.
bool LocateGlobalTimeDlg::ReTranslateUI(QWidget*)
{
    if (!m_pDateTimeEdit || !m_pLabelPleaseInput || !m_pLabelRangeBegin || !m_pLabelRangeEnd || !GetTitleLabel())
        return false;
    CustomDialog::ReTranslateUI(this);
    const QString strFamily = DialogCommon::LanguageFamily();
    QFont font(strFamily, 10);
    font.setWeight(QFont::Normal);
    m_pDateTimeEdit->setFont(font);
    m_pLabelPleaseInput->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 12, false);
    m_pLabelRangeBegin->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 11, false);
    m_pLabelRangeEnd->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 11, false);
    DialogCommon::SetTitle(this, Text("IDS_PlaySetDlg_GlobalTimeLocate", "Locate Global Time"));
    m_pLabelPleaseInput->setText(Text("IDS_PlaySetDlg_Warn_InputTime", "Please set input time:"));
    m_pLabelRangeBegin->setText(RangeText("IDS_Global_Begin", "Begin", m_stBeginTime));
    m_pLabelRangeEnd->setText(RangeText("IDS_Global_End", "End", m_stEndTime));
    return true;
}

// The edit gets the begin time with 0 milliseconds. The labels are then redrawn through
// ReTranslateUI, which returns false if any of its widgets is missing.
bool LocateGlobalTimeDlg::SetTimeRange(VIDR_SYSTEM_TIME* pBegin, VIDR_SYSTEM_TIME* pEnd)
{
    if (!pBegin || !pEnd || !m_pDateTimeEdit)
        return false;
    m_stBeginTime = *pBegin;
    m_stEndTime = *pEnd;
    m_pDateTimeEdit->setDateTime(QDateTime(QDate(pBegin->dwYear, pBegin->dwMon, pBegin->dwDay),
                                           QTime(pBegin->dwHour, pBegin->dwMin, pBegin->dwSec, 0)));
    ReTranslateUI(GetContentWidget());
    return true;
}

bool LocateGlobalTimeDlg::On_OK()
{
    if (!m_pDateTimeEdit)
        return false;
    const QDateTime dt = m_pDateTimeEdit->dateTime();
    // Value-initialisation keeps every field not set below at zero.
    VIDR_SYSTEM_TIME stChosen{};
    stChosen.dwYear = dt.date().year();
    stChosen.dwMon = dt.date().month();
    stChosen.dwDay = dt.date().day();
    stChosen.dwHour = dt.time().hour();
    stChosen.dwMin = dt.time().minute();
    stChosen.dwSec = dt.time().second();
    // Compared to the second: a range whose begin has milliseconds still takes its own first second.
    if (CPlayHelper::IsOneTimeEarly(stChosen, m_stBeginTime) || CPlayHelper::IsOneTimeEarly(m_stEndTime, stChosen)) {
        NonModalMessageBox::MsgBox(
            CPlorvexDlg::GetMainDlg(),
            Text("IDS_PlaySetDlg_Warn_InputValidTime", "Please enter the time during the valid range."),
            Text("IDS_Global_Information", "Information"));
        return false;
    }
    // Emitted before the base OK runs, while stChosen is still alive.
    emit Sig_PlayLocateByGlobalTime(&stChosen);
    return CustomDialog::On_OK();
}
