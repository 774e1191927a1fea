// Snippra's cut: checks, the clip thread, progress, stop and the result.
#include "CSnippraDlg.h"

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "QProgressBarEx.h"
#include "SameFile.h"
#include "TextLabel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimerEvent>

using Language::Text;

// When OpenSrcFile could not learn the recording's container, m_strDstExt is empty and the save
// dialog offers every file. Otherwise it offers only that one extension: with "mp4" the filter
// reads "Media File (*.mp4)".
QString CSnippraDlg::DstFileFilter() const
{
    if (m_strDstExt.isEmpty())
        return tr("ALL File (*)");
    return tr("Media File (*.%1)").arg(m_strDstExt);
}

// The dialog starts in the last destination folder, or in the process's current directory the
// first time. A cancelled dialog returns an empty name, which changes nothing. A chosen name first
// gets the container's extension, so the edit and the label show the path the cut will write.
bool CSnippraDlg::On_BrowseDstFilePath()
{
    if (!m_pEditDstFilePath || !m_pLabelCuttingFileName)
        return false;
    if (m_strDstFolder.isEmpty())
        m_strDstFolder = QDir::currentPath();
    const QString strChosen =
        QFileDialog::getSaveFileName(this, Text("IDS_Global_SaveFile", "Save File"), m_strDstFolder, DstFileFilter());
    if (strChosen.isEmpty())
        return false;
    const QString strPath = CPlayHelper::WithFileExtension(strChosen, m_strDstExt);
    m_pEditDstFilePath->setText(strPath);
    m_pLabelCuttingFileName->setText(CPlayHelper::DisplayText(strPath));
    return true;
}

// The checks run in this order: no running cut, a source, a non-empty destination, a destination
// that is not the source, a writable folder, an open preview, a nonzero length, and enough free
// space. Only then does the clip thread start, with a 500 ms progress timer and panel 1. Every
// refusal returns false, but only some of them show a message.
bool CSnippraDlg::On_CutBtnClick()
{
    if (!m_pEditDstFilePath || !m_pLabelCuttingFileTime)
        return false;
    if (m_CutThread.isRunning())
        return false; // one cut at a time; its paths must not change under it
    if (m_strSrcFilePath.isEmpty()) {
        ShowMessage("IDS_Convert_SelFile", "Please select a file first.");
        return false;
    }
    m_strDstFilePath = m_pEditDstFilePath->text().trimmed();
    if (m_strDstFilePath.isEmpty()) {
        ShowMessage("IDS_SnippraDlg_SaveFolderIsEmpty", "Save folder is empty!");
        return false;
    }
    // A typed name gets the extension of the container the clip is written in.
    m_strDstFilePath = CPlayHelper::WithFileExtension(m_strDstFilePath, m_strDstExt);
    m_pEditDstFilePath->setText(m_strDstFilePath);
    if (m_pLabelCuttingFileName)
        m_pLabelCuttingFileName->setText(CPlayHelper::DisplayText(m_strDstFilePath));
    // Writing the cut over the recording it is read from would destroy both.
    if (mediakit::IsSameFile(QFile::encodeName(m_strDstFilePath).toStdString(),
                             QFile::encodeName(m_strSrcFilePath).toStdString())) {
        ShowMessage("IDS_SnippraDlg_DstIsSrc", "The saving path must not be the source file.");
        return false;
    }
    if (!CPlayHelper::CanWriteInFolderOf(m_strDstFilePath)) {
        ShowMessage("IDS_Global_SaveFolderNotWritable", "The destination folder does not exist or cannot be written.");
        return false;
    }
    // State 0 means no file is open in the preview. A playing preview (state 1) is paused through
    // On_Preview, which also seeks back to the range start.
    if (m_PreviewCtrl.GetPlayState() == 0)
        return false;
    if (m_PreviewCtrl.GetPlayState() == 1)
        On_Preview();
    m_pLabelCuttingFileTime->setText(TimeToString(m_nEndTime - m_nBeginTime));
    const unsigned nFileTime = m_PreviewCtrl.GetFileTime();
    if (nFileTime == 0)
        return false;
    // The size estimate is the source's disk size times the share of the recording the range
    // covers. For a 600 s recording of 1,200,000,000 bytes and a 60 s range, the ratio is 0.1 and
    // the estimate is 120,000,000 bytes. Free space must be strictly larger than the estimate.
    const float fRatio = float(double(int32_t(m_nEndTime - m_nBeginTime)) / double(nFileTime));
    quint64 u64Size = 0;
    CPlayHelper::GetFileDiskSize(m_strSrcFilePath, u64Size);
    const qint64 n64Estimate = qint64(double(u64Size) * double(fRatio));
    quint64 u64Free = 0;
    CPlayHelper::GetDiskFreeSpaceW(m_strDstFilePath, u64Free);
    if (!(u64Free > quint64(n64Estimate))) {
        ShowMessage("IDS_Global_DiskNotEnough", "No enough space.");
        return false;
    }
    // The clip handle is created once and kept for every later cut. A cut is refused only while
    // creation keeps returning 0.
    if (m_lClipHandle == 0)
        m_lClipHandle = CLIPWRIGHT_CreateHandle();
    if (m_lClipHandle == 0) {
        ShowMessage("IDS_MainWnd_AVIConvertInfo_4", "Initialization failed!");
        return false;
    }
    m_CutThread.SetDialog(this);
    // The flag is cleared before the thread starts. CutFile returns silently when it is set, so a
    // stop left over from the previous cut would otherwise swallow this cut's result.
    m_bStopCut = false;
    m_CutThread.start(QThread::InheritPriority);
    // The old progress timer is killed first, so only one timer ever polls the percentage.
    if (m_nProgressTimerId)
        killTimer(m_nProgressTimerId);
    m_nProgressTimerId = startTimer(500);
    if (m_nProgressTimerId == 0)
        return false;
    ShowPanel(1);
    return true;
}

// The source and destination paths are converted to the file system's 8-bit encoding. The range
// goes to the library in milliseconds: 75 s to 90 s becomes 75000 to 90000. Only a library result
// of 0 counts as CUT_SUCCEEDED. A missing handle or path reports CUT_FAILED without calling the
// library.
bool CSnippraDlg::CutFile()
{
    // Every way this ends is reported, unless Stop asked for it: a cut that cannot start must not
    // leave the progress panel up until the user presses Stop.
    int nResult = CUT_FAILED;
    if (m_bStopCut)
        return true;
    if (m_lClipHandle != 0 && !m_strSrcFilePath.isEmpty() && !m_strDstFilePath.isEmpty()) {
        const QByteArray src = QFile::encodeName(m_strSrcFilePath);
        const QByteArray dst = QFile::encodeName(m_strDstFilePath);
        const int r =
            CLIPWRIGHT_Clip(m_lClipHandle, src.constData(), m_nBeginTime * 1000u, m_nEndTime * 1000u, dst.constData());
        if (r != 0)
            qWarning("CSnippraDlg::CutFile() CLIPWRIGHT_Clip Fail nRet=%d", r);
        nResult = r == 0 ? CUT_SUCCEEDED : CUT_FAILED;
    }
    // A stop can make the clip return early. In that case the result is dropped, and On_Stop shows
    // panel 0 itself.
    if (m_bStopCut)
        return true;
    Q_EMIT Sig_CutFinish(nResult);
    return nResult == CUT_SUCCEEDED;
}

// The progress timer stops first, so polling ends with the cut. Any value other than CUT_SUCCEEDED
// picks the failure text and icon. The icon label is resized to the pixmap before panel 2 is
// shown.
bool CSnippraDlg::On_CutFinish(int nErr)
{
    if (!m_pLabelCutSuccessText || !m_pLabelCutSuccessIcon)
        return false;
    if (m_nProgressTimerId) {
        killTimer(m_nProgressTimerId);
        m_nProgressTimerId = 0;
    }
    const bool bOk = nErr == CUT_SUCCEEDED;
    m_pLabelCutSuccessText->setText(bOk ? Text("IDS_SnippraDlg_CutSucc", "Clipping completed.")
                                        : Text("IDS_SnippraDlg_CutFail", "Cutting failed!"));
    const QPixmap pix(bOk ? ":/Resources/CutSucc.png" : ":/Resources/CutFail.png");
    m_pLabelCutSuccessIcon->setPixmap(pix);
    m_pLabelCutSuccessIcon->resize(pix.size());
    ShowPanel(2);
    return true;
}

bool CSnippraDlg::On_Stop()
{
    // The flag stays set until the next On_CutBtnClick clears it. It also keeps CutFile from
    // reporting once the clip call returns.
    m_bStopCut = true;
    // The clip thread may not have entered the library yet, and a stop asked before the clip call
    // begins is not kept: ask again until the thread has ended.
    while (m_CutThread.isRunning()) {
        if (m_lClipHandle)
            CLIPWRIGHT_Stop(m_lClipHandle);
        m_CutThread.wait(50);
    }
    // This blocks the caller until the clip thread has ended. Only then is panel 0 shown, so no
    // late result can follow it.
    ShowPanel(0);
    return true;
}

void CSnippraDlg::timerEvent(QTimerEvent* event)
{
    // Both timers share this handler and are told apart by id. A member equal to 0 means that
    // timer is off, so the second test keeps a cleared member from matching.
    if (event->timerId() == m_nProgressTimerId && m_nProgressTimerId) {
        // If there is no handle, or the library leaves the value untouched, the bar shows 0.
        int nPercent = 0;
        if (m_lClipHandle)
            CLIPWRIGHT_GetPercent(m_lClipHandle, &nPercent);
        if (m_pProgressCutting)
            m_pProgressCutting->SetValue(unsigned(nPercent));
    } else if (event->timerId() == m_nPreviewTimerId && m_nPreviewTimerId) {
        // Once playback reaches the range end while playing, On_Preview pauses it and seeks back
        // to the range start.
        if (m_PreviewCtrl.GetPlayedTime() >= m_nEndTime && m_PreviewCtrl.GetPlayState() == 1)
            On_Preview();
    }
    // Timer ids belonging to neither timer go on to the base dialog.
    CustomDialog::timerEvent(event);
}
