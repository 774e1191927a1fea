/*
 * Builds the network-stream new-task dialog by handing the base a fixed form description and
 * wiring its named slots to the base's shared steps. The form has a source field, a plain combo,
 * 60 px captions and 24 px rows. Publishing, previews and warning expiry all pass to the base's
 * Publish, UpdatePreview, UpdatePreviewWith and ClearTips.
 */
#include "CStreamFileDlg.h"

#include "SkinButtons.h"

#include <QComboBox>

namespace {

// Aggregate initialisation: the values must stay in FormLayout's declaration order, since a
// shifted entry silently lands in the wrong field.
const CNewTaskDlg::FormLayout kStreamForm = {
    FILE_ITEM_STREAM,
    "IDS_TRS_NEWTASK_NETSTREAM",
    "StreamTask",
    "IDS_NET_TASK",
    "NetTask-",
    "IDS_TRS_PUBLIC_PROTOCOL",
    "DstUrl",
    "IDS_TRS_STREAMFILE_SRCURL",
    "SrcUrl",
    60,
    24,
    false,
    "m_pLabelTaskName",
    "m_pLiEdName",
    "m_pLabelSrcUrl",
    "m_pLiEdSrcUrl",
    "m_pLabeProtocolType",
    "m_pLiEdProtocolType",
};

} // namespace

CStreamFileDlg::CStreamFileDlg(QWidget* parent) : CNewTaskDlg(kStreamForm, parent) {}

void CStreamFileDlg::ReTranslateUI(QDialog* pDlg)
{
    CNewTaskDlg::ReTranslateUI(pDlg);
}

bool CStreamFileDlg::CreateLayout()
{
    // No extra widget beside the source field, and the URL row gets no 4 px gaps.
    return CreateRowsLayout(nullptr, false);
}

bool CStreamFileDlg::ConnectOwnSlots()
{
    return connect(GetPublishButton(), &QAbstractButton::pressed, this, &CStreamFileDlg::OnPublic)
        && connect(m_pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &CStreamFileDlg::OnChangeProtocol)
        && connect(&m_timerTip, &QTimer::timeout, this, &CStreamFileDlg::OnTimeSrcUrl);
}

void CStreamFileDlg::OnPublic()
{
    Publish();
}

void CStreamFileDlg::OnChangedUrlTail(const QString& strUrlTail)
{
    UpdatePreviewWith(strUrlTail);
}

void CStreamFileDlg::OnChangeProtocol(int nIndex)
{
    UpdatePreview(nIndex);
}

void CStreamFileDlg::OnTimeSrcUrl()
{
    ClearTips();
}

void CStreamFileDlg::OnTimeDstUrl() {}
