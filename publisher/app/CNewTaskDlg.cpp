#include "CNewTaskDlg.h"

#include "FluminoTexts.h"
#include "FluminoResources.h"
#include "ServerConfig.h"
#include "SkinButtons.h"
#include "TaskUrl.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kTipIntervalMs = 3000;
constexpr int kGuardIntervalMs = 1000;

// Every named widget of the forms is painted white by its name.
void NameWhite(QWidget* pWidget, const char* pszObjectName)
{
    if (!pszObjectName)
        return;
    pWidget->setObjectName(pszObjectName);
    pWidget->setStyleSheet(QString("#%1{\nbackground-color: rgb(255, 255, 255);\n}").arg(pszObjectName));
}

} // namespace

CNewTaskDlg::CNewTaskDlg(const FormLayout& form, QWidget* parent) : CustomDialog(parent), m_form(form)
{
    m_timerTip.setInterval(kTipIntervalMs);
    m_timerExist.setInterval(kGuardIntervalMs);
}

CNewTaskDlg::~CNewTaskDlg()
{
    ReleaseWidgets();
}

bool CNewTaskDlg::Init()
{
    InitFluminoResources();
    if (!CreateWidgets() || !InitBkgs() || !CreateLayout() || !ConnectWidgets()) {
        ReleaseWidgets();
        return false;
    }
    ReTranslateUI(this);
    return true;
}

CSkinButton* CNewTaskDlg::NewSkinButton(QWidget* parent, const char* pszKey, const QString& strDefault,
                                        const QString& strPicture)
{
    auto* pButton = new CSkinButton(parent);
    const QColor clrWhite(255, 255, 255);
    pButton->SetCenterWndText(FluminoText(pszKey, strDefault), FluminoFont(10), clrWhite, clrWhite, clrWhite, clrWhite);
    pButton->SetBitmap(strPicture, false, false);
    return pButton;
}

bool CNewTaskDlg::CreateWidgets()
{
    if (!SetupUI(this))
        return false;
    const QString strTitle = FluminoText(m_form.pszTitleKey, m_form.pszTitleDefault);
    GetTitleLabel()->setText(strTitle);
    setWindowTitle(strTitle);

    const int nW = m_form.nLabelWidth;
    const int nH = m_form.nRowHeight;
    const QString strFamily = FluminoFont(10).family();
    QWidget* pClient = GetClientContainer();
    auto newTip = [&]() {
        auto* pTip = new TextLabel(pClient);
        pTip->SetFontCfg(QColor(255, 0, 0), strFamily, 12, false);
        // The warning sits under its field, one line of its own font high: beside the field the
        // dialog's fixed width leaves too little room for it.
        pTip->setFixedHeight(QFontMetrics(pTip->font()).height());
        return pTip;
    };
    auto newEdit = [&](const char* pszObjectName) {
        auto* pEdit = new QLineEditEx(pClient);
        pEdit->setFixedSize(250, nH);
        pEdit->setContextMenuPolicy(Qt::NoContextMenu);
        NameWhite(pEdit, pszObjectName);
        return pEdit;
    };

    m_pLabelName = new QLabel(FluminoText("IDS_TRS_GLOBAL_TASKNAME", "TaskName"), pClient);
    m_pLabelName->setFixedSize(nW, nH);
    NameWhite(m_pLabelName, m_form.pszNameLabelObject);
    m_pLiEdName = newEdit(m_form.pszNameEditObject);
    m_pLabelNameTip = newTip();

    if (m_form.pszSourceKey) {
        m_pLabelSource = new QLabel(FluminoText(m_form.pszSourceKey, m_form.pszSourceDefault), pClient);
        m_pLabelSource->setFixedSize(nW, nH);
        NameWhite(m_pLabelSource, m_form.pszSourceLabelObject);
        m_pLiEdSource = newEdit(m_form.pszSourceEditObject);
        m_pLabelSourceTip = newTip();
    }

    m_pLabelProtocol = new QLabel(FluminoText(m_form.pszProtocolKey, "Protocol"), pClient);
    m_pLabelProtocol->setFixedSize(nW, nH);
    NameWhite(m_pLabelProtocol, m_form.pszProtocolLabelObject);
    m_pCombo = m_form.bSkinnedCombo ? new QComboBoxEx(pClient) : new QComboBox(pClient);
    m_pCombo->setFixedSize(250, nH);
    NameWhite(m_pCombo, m_form.pszComboObject);
    // Under a style sheet the list is drawn as a menu whose highlighted row takes the combo's white
    // background for its text as well: an item view's own delegate keeps the row's text readable.
    m_pCombo->setItemDelegate(new QStyledItemDelegate(m_pCombo));
    m_pCombo->addItem(FluminoText("IDS_TRS_PROTOCOL_RTSP", "RTSP"), QVariant());
    m_pCombo->addItem(FluminoText("IDS_TRS_PROTOCOL_HLS", "HLS"), QVariant());

    m_pLabelUrlCaption = new QLabel(FluminoText("IDS_TRS_GLOBAL_URLPUBLISING", m_form.pszUrlCaptionDefault), pClient);
    m_pLabelUrlCaption->setFixedHeight(nH);
    m_pLabelUrl = new QLabel(pClient);
    m_pLabelUrl->setTextFormat(Qt::PlainText);
    if (m_form.eType != FILE_ITEM_LOCAL)
        m_pLabelUrl->setFixedHeight(nH);

    // The form's labels, edits and combo in the language's own family, as everything else (set on
    // each: a widget with a style sheet of its own does not take its parent's font).
    for (QWidget* pWidget :
         std::initializer_list<QWidget*>{m_pLabelName, m_pLiEdName, m_pLabelSource, m_pLiEdSource, m_pLabelProtocol,
                                         m_pCombo, m_pLabelUrlCaption, m_pLabelUrl}) {
        if (pWidget)
            pWidget->setFont(FluminoFont(10));
    }
    // The captions' column is as wide as the form asks, or wider where a language's caption needs
    // more in its font ("Source URL" does not fit 60 px): the fields move right, the rows stay.
    for (QLabel* pCaption : {m_pLabelName, m_pLabelSource, m_pLabelProtocol}) {
        if (pCaption)
            m_nLabelWidth = std::max(m_nLabelWidth, pCaption->sizeHint().width());
    }
    for (QLabel* pCaption : {m_pLabelName, m_pLabelSource, m_pLabelProtocol}) {
        if (pCaption)
            pCaption->setFixedWidth(m_nLabelWidth);
    }
    // A line of the URL in its own font, whichever language: the CJK family stands taller than the row.
    m_pLabelUrl->setMinimumHeight(QFontMetrics(m_pLabelUrl->font()).height());

    m_pBtnPublish = NewSkinButton(this, "IDS_TRS_GLOBAL_PUBLISH", "Publish", ":/Resources/btns_1.png");
    m_pBtnCancelDlg = NewSkinButton(this, "IDS_Global_Cancel", "Cancel", ":/Resources/btns_2.png");

    // The form has its own title text only: the frame's minimise and maximise controls go.
    GetMinButton()->hide();
    GetMaxButton()->hide();
    return CreateOwnWidgets();
}

bool CNewTaskDlg::InitBkgs()
{
    if (!CustomDialog::InitBkgs())
        return false;
    QWidget* pClient = GetClientContainer();
    pClient->setObjectName("m_pClientContainer");
    pClient->setStyleSheet("#m_pClientContainer{\nbackground-color: rgb(255, 255, 255);\n}");
    return true;
}

void CNewTaskDlg::PlaceButtons()
{
    GetButtonRowLayout()->addWidget(m_pBtnPublish);
    GetButtonRowLayout()->addWidget(m_pBtnCancelDlg);
    // The frame's own OK, Cancel and Apply give way to the form's buttons.
    GetOKButton()->hide();
    GetCancelButton()->hide();
    GetApplyButton()->hide();
}

bool CNewTaskDlg::CreateRowsLayout(QWidget* pSourceExtra, bool bUrlRowSpaced)
{
    auto newRow = [](const QList<QWidget*>& widgets, bool bSpaced) {
        auto* pRow = new QHBoxLayout();
        pRow->addSpacing(29);
        for (int i = 0; i < widgets.size(); ++i) {
            if (i > 0 && bSpaced)
                pRow->addSpacing(4);
            pRow->addWidget(widgets[i]);
        }
        pRow->addStretch();
        return pRow;
    };
    QList<QWidget*> sourceRow{m_pLabelSource, m_pLiEdSource};
    if (pSourceExtra)
        sourceRow.append(pSourceExtra);

    m_pLayoutForm = new QVBoxLayout(GetClientContainer());
    m_pLayoutForm->addSpacing(14);
    m_pLayoutForm->addLayout(newRow({m_pLabelName, m_pLiEdName}, true));
    AddTipRow(m_pLayoutForm, 29, 4, m_pLabelNameTip);
    m_pLayoutForm->addLayout(newRow(sourceRow, true));
    AddTipRow(m_pLayoutForm, 29, 4, m_pLabelSourceTip);
    m_pLayoutForm->addLayout(newRow({m_pLabelProtocol, m_pCombo}, true));
    m_pLayoutForm->addSpacing(14);
    m_pLayoutForm->addLayout(newRow({m_pLabelUrlCaption, m_pLabelUrl}, bUrlRowSpaced));
    m_pLayoutForm->addStretch();
    PlaceButtons();
    return true;
}

void CNewTaskDlg::AddTipRow(QBoxLayout* pColumn, int nIndent, int nGap, TextLabel* pTip) const
{
    // Under the field: the row repeats the field's row (indent, a stand-in as wide as the caption, gap), so
    // the layout's own spacing falls the same way in both and the warning starts where the field does. It
    // stands in the gap between two rows, so an empty warning leaves the form much as it was.
    pColumn->addSpacing(2);
    auto* pRow = new QHBoxLayout();
    pRow->addSpacing(nIndent);
    auto* pUnderCaption = new QWidget(GetClientContainer());
    pUnderCaption->setFixedSize(m_nLabelWidth, 0);
    pRow->addWidget(pUnderCaption);
    if (nGap > 0)
        pRow->addSpacing(nGap);
    pRow->addWidget(pTip, 1);
    pColumn->addLayout(pRow);
}

bool CNewTaskDlg::ConnectWidgets()
{
    if (!ConnectSignals())
        return false;
    return connect(m_pBtnCancelDlg, &QAbstractButton::pressed, this, &CNewTaskDlg::OnCancel) && ConnectOwnSlots()
        && connect(&m_timerExist, &QTimer::timeout, this, &CNewTaskDlg::OnExistTimer);
}

void CNewTaskDlg::ReleaseWidgets()
{
    ReleaseOwnWidgets();
    // The form's widgets are children of the client container; the layout only arranges them.
    delete m_pLayoutForm;
    m_pLayoutForm = nullptr;
    DeleteAndClear(m_pLabelName);
    DeleteAndClear(m_pLiEdName);
    DeleteAndClear(m_pLabelNameTip);
    DeleteAndClear(m_pLabelSource);
    DeleteAndClear(m_pLiEdSource);
    DeleteAndClear(m_pLabelSourceTip);
    DeleteAndClear(m_pLabelProtocol);
    DeleteAndClear(m_pCombo);
    DeleteAndClear(m_pLabelUrlCaption);
    DeleteAndClear(m_pLabelUrl);
    DeleteAndClear(m_pBtnPublish);
    DeleteAndClear(m_pBtnCancelDlg);
}

QString CNewTaskDlg::PreviewUrl(int nComboIndex, const QString& strUrlTail) const
{
    return TaskUrl(m_form.eType, ProtocolCode(nComboIndex), strUrlTail);
}

int CNewTaskDlg::ProtocolCode(int nComboIndex)
{
    return nComboIndex == 1 ? PROTOCOL_HLS : PROTOCOL_RTSP;
}

void CNewTaskDlg::UpdatePreview(int nComboIndex)
{
    if (m_pLabelUrl)
        m_pLabelUrl->setText(PreviewUrl(nComboIndex, m_strUrlTail));
}

void CNewTaskDlg::UpdatePreviewWith(const QString& strUrlTail)
{
    if (m_pLabelUrl && m_pCombo)
        m_pLabelUrl->setText(PreviewUrl(m_pCombo->currentIndex(), strUrlTail));
}

void CNewTaskDlg::ResetDlg()
{
    m_strUrlTail = CreateRandomStreamName();
    if (!m_pLiEdName)
        return;
    m_pLiEdName->clear();
    if (m_pLiEdSource)
        m_pLiEdSource->clear();
    UpdatePreview(m_pCombo->currentIndex());
    m_pLiEdName->setText(FluminoText(m_form.pszTaskNameKey, m_form.pszTaskNameDefault) + QString::number(m_nTaskIndex));
}

QString CNewTaskDlg::SourceText() const
{
    return m_pLiEdSource ? m_pLiEdSource->text() : QString();
}

void CNewTaskDlg::ShowTip(TextLabel* pTip, const char* pszKey, const QString& strDefault)
{
    pTip->setText(FluminoText(pszKey, strDefault));
    m_timerTip.start(kTipIntervalMs);
}

void CNewTaskDlg::ClearTips()
{
    if (m_pLabelNameTip)
        m_pLabelNameTip->clear();
    if (m_pLabelSourceTip)
        m_pLabelSourceTip->clear();
}

void CNewTaskDlg::Publish()
{
    if (!m_pLiEdName)
        return;
    // A second press within the guard's interval is not a second task, whatever the first press did.
    if (m_bExist)
        return;
    m_bExist = true;
    m_timerExist.start(kGuardIntervalMs);

    if (m_pLiEdName->text().isEmpty()) {
        ShowTip(m_pLabelNameTip, "IDS_TASKNAME_EMPTY", "TaskName is empty");
        return;
    }
    if (m_pLiEdSource && m_pLiEdSource->text().isEmpty()) {
        ShowTip(m_pLabelSourceTip, "IDS_PATH_EMPTY", "Path is empty");
        return;
    }
    const int nProtocol = ProtocolCode(m_pCombo->currentIndex());
    ++m_nTaskIndex;
    emit SigPublic(m_form.eType, nProtocol, m_pLiEdName->text(), SourceText(), m_strUrlTail);
    done(1);
}

void CNewTaskDlg::OnCancel()
{
    On_Cancel();
}

void CNewTaskDlg::OnExistTimer()
{
    m_bExist = false;
}
