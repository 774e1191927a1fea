// Snippra's source: opening a recording, its first picture, the preview of the range and the trims.
#include "CSnippraDlg.h"

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "CutAdjustBar.h"
#include "TextLabel.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QThread>

using Language::Text;

// The dialog opens in the last source folder, or in the current directory the first time. A
// cancelled dialog gives an empty path, which OpenSrcFile refuses with false.
bool CSnippraDlg::On_BrowseSrcFilePath()
{
    if (!m_pDisplayWnd)
        return false;
    const QString strFilter = tr("Media File (*.mp4 *.264);;ALL File (*.*);");
    if (m_strSrcFolder.isEmpty())
        m_strSrcFolder = QDir::currentPath();
    const QString strPath =
        QFileDialog::getOpenFileName(this, Text("IDS_Global_OpenFile", "Open File"), m_strSrcFolder, strFilter);
    return OpenSrcFile(strPath);
}

// The steps run in order: refuse while a cut runs, reject bad or encrypted files, and record the
// path and folder. Then close the previous file, arm the decode callback, open the file, refuse
// lengths of 1 s or less, fetch the container extension, play, and reset the range to the whole
// file. An encryption check that itself fails does not reject the file.
bool CSnippraDlg::OpenSrcFile(const QString& strPath)
{
    if (!m_pDisplayWnd || !m_pStartPageContainer || !m_pRulerContainer || !m_pBtnPreview || !m_pLabelBeginTime
        || !m_pLabelEndTime || !m_pLabelBeforeFileName || !m_pLabelBeforeFileTime)
        return false;
    if (strPath.isEmpty())
        return false;
    if (m_CutThread.isRunning())
        return false; // the running cut reads the current source
    bool bEncrypted = false;
    // An encrypted recording would be copied as cipher text nobody can play without its key.
    if (!CPlayHelper::CheckFile(strPath) || (CPlayHelper::IsEncryption(strPath, &bEncrypted) && bEncrypted)) {
        ShowMessage("IDS_AVIConvertDlg_NoneFile", "Invalid file.");
        return false;
    }
    m_strSrcFilePath = strPath;
    m_strSrcFolder = CPlayHelper::GetFolderFromPath(strPath);
    // A name's bytes that are no text show as U+FFFD; the path itself keeps them.
    m_pLabelBeforeFileName->setText(CPlayHelper::DisplayText(CPlayHelper::GetFileNameFormPath(strPath)));
    // If the preview was playing, the button text goes back to its idle form before the old file
    // is closed.
    if (m_PreviewCtrl.GetPlayState() == 1)
        SetPreviewButtonText(false);
    if (m_PreviewCtrl.GetPlayState() != 0)
        m_PreviewCtrl.CloseFile();
    m_PreviewCtrl.SetDecCallBackExMend(true);
    // The flag is cleared so that On_DecCallBack treats the new file's first decoded picture as
    // the one to show still.
    m_bFirstFrameShown = false;
    QByteArray path = QFile::encodeName(m_strSrcFilePath);
    if (!m_PreviewCtrl.OpenFile(path.data()))
        return false;
    // File time is in whole seconds, so a length of 0 or 1 is refused. The page returns to the
    // start page with cleared times, name, path and extension, so later actions see no source.
    if (m_PreviewCtrl.GetFileTime() <= 1) {
        m_pStartPageContainer->show();
        m_pRulerContainer->SetIdle(true);
        for (QLabel* p : {static_cast<QLabel*>(m_pLabelBeginTime), static_cast<QLabel*>(m_pLabelEndTime),
                          static_cast<QLabel*>(m_pLabelBeforeFileTime)})
            p->setText("00:00:00");
        m_strSrcFilePath.clear();
        m_strDstExt.clear();
        m_pLabelBeforeFileName->setText(QString());
        ShowMessage("IDS_MainWnd_FileTimeLess1Second",
                    "Failed to clip the file. The video length is less than 1 second.");
        return false;
    }
    // The clip keeps the recording's container, whatever the name it is saved under says.
    char szExt[16] = {};
    m_strDstExt = CLIPWRIGHT_GetOutputExtension(path.constData(), szExt, sizeof(szExt)) == CLIPWRIGHT_OK
        ? QString::fromLatin1(szExt)
        : QString();
    m_pStartPageContainer->hide();
    // Playing is what decodes pictures, and On_DecCallBack turns the first picture into a paused
    // still at the start.
    m_PreviewCtrl.Play(reinterpret_cast<HWND>(m_pDisplayWnd));
    m_nBeginTime = 0;
    m_nEndTime = m_PreviewCtrl.GetFileTime();
    m_pLabelBeginTime->setText("00:00:00");
    m_pLabelBeforeFileTime->setText(TimeToString(m_nEndTime));
    m_pLabelEndTime->setText(TimeToString(m_nEndTime));
    // A recording as long as the last one must not keep the last one's cursors.
    m_pRulerContainer->ResetRange(m_nEndTime);
    m_pRulerContainer->SetIdle(false);
    return true;
}

// This runs once per opened file; every later decoded picture returns at once. After a 100 ms wait
// it pauses, rewinds to frame 0 and redraws. The preview is then in state 2, which On_Preview
// treats as ready to play.
bool CSnippraDlg::On_DecCallBack()
{
    if (m_bFirstFrameShown)
        return true;
    m_bFirstFrameShown = true;
    QThread::msleep(100);
    m_PreviewCtrl.Pause();
    m_PreviewCtrl.GotoStart();
    m_PreviewCtrl.RefreshPlay();
    return true;
}

// This method toggles. In state 1 it stops the range timer, pauses, and seeks back to the range
// start. In any other state it turns sound on, seeks to the range start, plays, and starts the 500
// ms timer that timerEvent uses to stop at the range end.
bool CSnippraDlg::On_Preview()
{
    if (m_strSrcFilePath.isEmpty()) {
        ShowMessage("IDS_Convert_SelFile", "Please select a file first.");
        return false;
    }
    if (!m_pDisplayWnd || !m_pBtnPreview)
        return false;
    if (m_PreviewCtrl.GetPlayState() == 1) {
        if (m_nPreviewTimerId) {
            killTimer(m_nPreviewTimerId);
            m_nPreviewTimerId = 0;
        }
        m_PreviewCtrl.Pause();
        m_PreviewCtrl.SetTimePos(int(m_nBeginTime));
        SetPreviewButtonText(false);
    } else {
        // The play control keeps only the low 16 bits of the volume, so 65535 is the largest value
        // it can pass on.
        m_PreviewCtrl.PlaySound(true, 65535);
        m_PreviewCtrl.SetTimePos(int(m_nBeginTime));
        m_PreviewCtrl.Play(reinterpret_cast<HWND>(m_pDisplayWnd));
        if (m_nPreviewTimerId)
            killTimer(m_nPreviewTimerId);
        m_nPreviewTimerId = startTimer(500);
        if (m_nPreviewTimerId == 0)
            return false;
        SetPreviewButtonText(true);
    }
    return true;
}

bool CSnippraDlg::On_TrimLastSecond()
{
    return TrimSelectedCursor(false);
}

bool CSnippraDlg::On_TrimNextSecond()
{
    return TrimSelectedCursor(true);
}

// This moves the ruler's selected cursor by one second, after pausing any running preview. A max
// value of 0 means the ruler has no range yet. The new value goes to the preview position, the
// ruler, the matching label and the matching member, so all four agree.
bool CSnippraDlg::TrimSelectedCursor(bool bNext)
{
    if (m_strSrcFilePath.isEmpty() || !m_pRulerContainer || !m_pLabelBeginTime || !m_pLabelEndTime)
        return false;
    if (m_PreviewCtrl.GetPlayState() == 1)
        On_Preview();
    const unsigned b = m_pRulerContainer->GetValue(true);
    const unsigned e = m_pRulerContainer->GetValue(false);
    const unsigned nMax = m_pRulerContainer->GetMaxValue();
    if (nMax == 0)
        return false;
    // One second either way, never closing the range nor leaving the recording (unsigned throughout).
    const bool bBegin = m_pRulerContainer->IsBeginSelected();
    // Take b=10 and e=11. Moving begin forward tests 10 < 10 and fails, and moving end back tests
    // 11 > 11 and fails, so the range is never shorter than one second. These tests also keep the
    // subtraction below from going under 0.
    const bool bAllowed = bBegin ? (bNext ? b < e - 1 : b > 0) : (bNext ? e < nMax : e > b + 1);
    if (!bAllowed)
        return false;
    // Moving begin back from 10 gives 10 + 0 − 1 = 9. Moving end forward from 20 gives 21.
    const unsigned v = (bBegin ? b : e) + (bNext ? 1u : 0u) - (bNext ? 0u : 1u);
    m_PreviewCtrl.SetTimePos(int(v));
    m_PreviewCtrl.RefreshPlay();
    m_pRulerContainer->SetValue(bBegin, v);
    (bBegin ? m_pLabelBeginTime : m_pLabelEndTime)->setText(TimeToString(v));
    (bBegin ? m_nBeginTime : m_nEndTime) = v;
    return true;
}

// bBeginOrEnd is true for the begin cursor. With no file (length 0), or a value past the file's
// length, nothing changes. A negative value becomes a huge unsigned number and is refused the same
// way: −1 becomes 4294967295.
bool CSnippraDlg::On_CutProgressChangeValue(bool bBeginOrEnd, int nValue)
{
    if (!m_pLabelBeginTime || !m_pLabelEndTime)
        return false;
    if (m_PreviewCtrl.GetPlayState() == 1)
        On_Preview();
    const unsigned nFileTime = m_PreviewCtrl.GetFileTime();
    if (nFileTime == 0 || unsigned(nValue) > nFileTime)
        return false;
    m_PreviewCtrl.SetTimePos(nValue);
    if (bBeginOrEnd) {
        m_nBeginTime = unsigned(nValue);
        m_pLabelBeginTime->setText(TimeToString(m_nBeginTime));
    } else {
        m_nEndTime = unsigned(nValue);
        m_pLabelEndTime->setText(TimeToString(m_nEndTime));
    }
    return true;
}
