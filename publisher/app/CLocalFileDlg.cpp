/*
 * The new-task dialog for publishing a local file. It passes kLocalForm to CNewTaskDlg and adds
 * one Add button, which opens a file chooser and writes the picked path into the base's source
 * edit. The protocol combo refreshes the preview, and the tip timer clears the tips.
 */
#include "CLocalFileDlg.h"

#include "FluminoTexts.h"
#include "CPlayHelper.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>

namespace {

const CNewTaskDlg::FormLayout kLocalForm = {
    FILE_ITEM_LOCAL,
    "IDS_TRS_NEWTASK_FILESTREAM",
    "LocalFile",
    "IDS_FILE_TASK",
    "fileTask-",
    "IDS_TRS_GLOBAL_PROTOCOL",
    "TaskUrl",
    "IDS_TRS_LOCALFILE_FILEPATH",
    "FilePath",
    60,
    24,
    true,
    nullptr,
    "m_pLiEdTrsName",
    nullptr,
    "m_pLiEdFilePath",
    nullptr,
    "m_pComboBoxProtocolType",
};

} // namespace

CLocalFileDlg::CLocalFileDlg(QWidget* parent) : CNewTaskDlg(kLocalForm, parent)
{
    // OnAddFile picks files only through m_fileChooser; when it is empty, the choice counts as
    // cancelled.
    m_fileChooser = [](QWidget* pParent, const QString& strCaption, const QString& strDir, const QString& strFilter) {
        return QFileDialog::getOpenFileNames(pParent, strCaption, strDir, strFilter);
    };
}

// Adds nothing to the base's translation.
void CLocalFileDlg::ReTranslateUI(QDialog* pDlg)
{
    CNewTaskDlg::ReTranslateUI(pDlg);
}

bool CLocalFileDlg::CreateOwnWidgets()
{
    m_pBtnAdd = NewSkinButton(GetClientContainer(), "IDS_TRS_LOCALFILE_ADDFILEPATH", "Add", ":/Resources/btns_2.png");
    m_pBtnAdd->setFixedHeight(24);
    return true;
}

void CLocalFileDlg::ReleaseOwnWidgets()
{
    DeleteAndClear(m_pBtnAdd);
}

bool CLocalFileDlg::CreateLayout()
{
    return CreateRowsLayout(m_pBtnAdd, true);
}

bool CLocalFileDlg::ConnectOwnSlots()
{
    // As with the desktop dialog, the first failing connect ends the chain and the later ones are
    // not made.
    return connect(GetPublishButton(), &QAbstractButton::pressed, this, &CLocalFileDlg::OnPublish)
        && connect(m_pBtnAdd, &QAbstractButton::pressed, this, &CLocalFileDlg::OnAddFile)
        && connect(m_pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &CLocalFileDlg::OnProtocolChanged)
        && connect(&m_timerTip, &QTimer::timeout, this, &CLocalFileDlg::OnTimerFilePath);
}

void CLocalFileDlg::OnPublish()
{
    Publish();
}

// The first call starts in the process's current directory. Only the first picked file is used,
// and its folder becomes the start for the next call. Cancelling returns an empty string and
// changes nothing.
QString CLocalFileDlg::OnAddFile()
{
    if (m_strLastDir.isEmpty())
        m_strLastDir = QDir::currentPath();
    const QString strCaption = FluminoText("IDS_Global_OpenFile", "Open File");
    const QStringList files =
        m_fileChooser ? m_fileChooser(this, strCaption, m_strLastDir, tr("Media File (*.mp4 *.*)")) : QStringList();
    if (files.isEmpty())
        return QString();
    const QString strPath = files.first();
    m_strLastDir = CPlayHelper::GetFolderFromPath(strPath);
    if (m_pLiEdSource)
        m_pLiEdSource->setText(strPath);
    return strPath;
}

void CLocalFileDlg::OnChangedFilePath(const QString& /*strPath*/) {}

void CLocalFileDlg::OnProtocolChanged(int nIndex)
{
    UpdatePreview(nIndex);
}

void CLocalFileDlg::OnTimerFilePath()
{
    ClearTips();
}
