/*
 * The new-task dialog for desktop publishing. It hands kDesktopForm to the CNewTaskDlg base and
 * fills in the base's hooks: CreateOwnWidgets makes a tip icon, a wrapping tip text and a desktop
 * picture; CreateLayout places them together with the base's name, protocol, name-tip and URL
 * widgets; ReleaseOwnWidgets deletes the three labels. CreateLayout uses the labels made by
 * CreateOwnWidgets, so it depends on that method having run first. The protocol combo and the tip
 * timer drive UpdatePreview and ClearTips.
 */
#include "CDeskTopFileDlg.h"

#include "FluminoTexts.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const CNewTaskDlg::FormLayout kDesktopForm = {
    FILE_ITEM_DESKTOP,
    "IDS_TRS_NEWTASK_DESKSTREAM",
    "DesktopTask",
    "IDS_DESK_TASK",
    "DeskTask-",
    "IDS_TRS_PUBLIC_PROTOCOL",
    "DstUrl",
    nullptr,
    nullptr,
    80,
    22,
    false,
    "m_pLabelTaskName",
    "m_pLiEdTaskName",
    nullptr,
    nullptr,
    "m_pLabelProtocol",
    "m_pComboxProtocol",
};

} // namespace

// The form table goes to the base constructor; the dialog itself keeps no copy of it.
CDeskTopFileDlg::CDeskTopFileDlg(QWidget* parent) : CNewTaskDlg(kDesktopForm, parent) {}

bool CDeskTopFileDlg::CreateOwnWidgets()
{
    // All three new labels are children of the base's client container, the same widget that
    // CreateLayout puts its form layout on.
    QWidget* pClient = GetClientContainer();
    m_pLabelUrlCaption->setFixedSize(90, 22);

    m_pLabelDeskTipIcon = new QLabel(pClient);
    m_pLabelDeskTipIcon->setObjectName("m_pLabelDeskTipIcon");
    m_pLabelDeskTipIcon->setStyleSheet("#m_pLabelDeskTipIcon{\nbackground-color: rgb(255, 255, 255);\n}");
    m_pLabelDeskTipIcon->setPixmap(QPixmap(":/Resources/remind.png"));
    m_pLabelDeskTipIcon->setFixedHeight(22);

    m_pLabelDeskTips = new QLabel(FluminoText("IDS_TRS_DESK_TIPS", "tip"), pClient);
    m_pLabelDeskTips->setObjectName("m_pLabelDeskTips");
    m_pLabelDeskTips->setStyleSheet("#m_pLabelDeskTips{\nbackground-color: rgb(255, 255, 255);\n}");
    // Wraps rather than cuts when the language's text is wider than the dialog.
    m_pLabelDeskTips->setWordWrap(true);
    m_pLabelDeskTips->setMinimumHeight(22);
    m_pLabelDeskTips->setFont(FluminoFont(10));

    m_pLabelDesktop = new QLabel(pClient);
    m_pLabelDesktop->setPixmap(QPixmap(":/Resources/Desktop.png"));
    m_pLabelDesktop->setFixedSize(138, 93);
    return true;
}

void CDeskTopFileDlg::ReleaseOwnWidgets()
{
    // Undoes CreateOwnWidgets for exactly the three labels it created.
    DeleteAndClear(m_pLabelDeskTipIcon);
    DeleteAndClear(m_pLabelDeskTips);
    DeleteAndClear(m_pLabelDesktop);
}

bool CDeskTopFileDlg::CreateLayout()
{
    auto* pNameRow = new QHBoxLayout();
    pNameRow->addSpacing(50);
    pNameRow->addWidget(m_pLabelName);
    pNameRow->addWidget(m_pLiEdName);
    pNameRow->addStretch();

    auto* pProtocolRow = new QHBoxLayout();
    pProtocolRow->addSpacing(50);
    pProtocolRow->addWidget(m_pLabelProtocol);
    pProtocolRow->addWidget(m_pCombo);
    pProtocolRow->addStretch();

    auto* pLeft = new QVBoxLayout();
    pLeft->addSpacing(50);
    pLeft->addLayout(pNameRow);
    AddTipRow(pLeft, 50, 0, m_pLabelNameTip);
    // Keeps about 28 pixels between the name row and the protocol row, whatever the tip's height.
    // A 22-pixel tip leaves 30 - 2 - 22 = 6; any tip taller than 28 leaves 0 instead of a negative
    // spacing.
    pLeft->addSpacing(qMax(0, 30 - 2 - m_pLabelNameTip->height()));
    pLeft->addLayout(pProtocolRow);

    auto* pTop = new QHBoxLayout();
    pTop->addLayout(pLeft);
    pTop->addSpacing(15);
    pTop->addWidget(m_pLabelDesktop);

    auto* pTipsRow = new QHBoxLayout();
    pTipsRow->addSpacing(50);
    pTipsRow->addWidget(m_pLabelDeskTipIcon);
    pTipsRow->addWidget(m_pLabelDeskTips);
    pTipsRow->addStretch();

    auto* pUrlRow = new QHBoxLayout();
    pUrlRow->addSpacing(50);
    pUrlRow->addWidget(m_pLabelUrlCaption);
    pUrlRow->addWidget(m_pLabelUrl);

    m_pLayoutForm = new QVBoxLayout(GetClientContainer());
    m_pLayoutForm->addStretch();
    m_pLayoutForm->addLayout(pTop);
    m_pLayoutForm->addSpacing(15);
    m_pLayoutForm->addSpacing(15);
    m_pLayoutForm->addLayout(pTipsRow);
    m_pLayoutForm->addSpacing(7);
    m_pLayoutForm->addLayout(pUrlRow);
    m_pLayoutForm->addStretch();
    PlaceButtons();
    return true;
}

bool CDeskTopFileDlg::ConnectOwnSlots()
{
    // The && chain stops at the first connect that fails, so the later connections are not made
    // and false is returned.
    return connect(GetPublishButton(), &QAbstractButton::pressed, this, &CDeskTopFileDlg::OnPublish)
        && connect(m_pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &CDeskTopFileDlg::OnChangeProtocol)
        && connect(&m_timerTip, &QTimer::timeout, this, &CDeskTopFileDlg::OnTime);
}

QString CDeskTopFileDlg::SourceText() const
{
    return "Desktop";
}

void CDeskTopFileDlg::ResetDlg()
{
    CNewTaskDlg::ResetDlg();
    if (!m_pCombo)
        return;
    // When the index is already 0, the combo emits no currentIndexChanged, so OnChangeProtocol
    // would not run. The direct UpdatePreview(0) keeps the preview in step in both cases.
    m_pCombo->setCurrentIndex(0);
    UpdatePreview(0);
}

void CDeskTopFileDlg::OnPublish()
{
    Publish();
}

void CDeskTopFileDlg::OnChangeUrl(const QString& strUrlTail)
{
    UpdatePreviewWith(strUrlTail);
}

void CDeskTopFileDlg::OnChangeProtocol(int nIndex)
{
    UpdatePreview(nIndex);
}

void CDeskTopFileDlg::OnTime()
{
    ClearTips();
}
