// The dialogs the main window opens and the settings it takes back from the settings dialog.
// GUI thread only. The settings dialog is made once and kept; the others run modally on the stack of
// their command.
#include "CPlorvexDlg.h"
#include "PlayerLog.h"

#include "CDlgShow.h"
#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "CPlayerSetDlg.h"
#include "CPlaylist.h"
#include "InfoDialogs.h"
#include "MessageBoxes.h"
#include "SkinforgeTypes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <new>

// The dialog is made on the first call and kept. If allocation fails the member stays null and the
// call returns false, so a later call tries again. The three connections are made only at
// creation, so showing the dialog again never doubles them. If the play area is still null at that
// moment, its two change signals stay unconnected from then on.
bool CPlorvexDlg::On_ShowWatermarkDlg()
{
    if (!m_pWatermarkDlg) {
        m_pWatermarkDlg = new (std::nothrow) CWatermarkDlg(this);
        if (!m_pWatermarkDlg)
            return false;
        m_pWatermarkDlg->Init();
        m_pWatermarkDlg->resize(320, 260);
        connect(m_pWatermarkDlg, &CWatermarkDlg::Sig_WatermarkTimer, this, &CPlorvexDlg::On_WatermarkTimer);
        // The tick alone would leave the record of the last key picture beside a newer picture for
        // up to a second.
        if (m_pDlgShow) {
            connect(m_pDlgShow, &CDlgShow::Sig_WatermarkChanged, this, &CPlorvexDlg::On_WatermarkOfWndChanged);
            connect(m_pDlgShow, &CDlgShow::Sig_ChangeSelWnd, this, &CPlorvexDlg::On_WatermarkOfWndChanged);
        }
    }
    // Its bottom-left corner on the play area's.
    if (m_pDlgShow) {
        // The play area's bottom-left corner in screen coordinates. The dialog moves up by its own
        // height so that its bottom edge sits on that corner. For example, with the corner at
        // (100, 700) and a dialog 260 high, the dialog goes to (100, 440).
        const QPoint ptCorner = m_pDlgShow->mapToGlobal(QPoint(0, m_pDlgShow->height()));
        m_pWatermarkDlg->move(ptCorner.x(), ptCorner.y() - m_pWatermarkDlg->height());
    }
    m_pWatermarkDlg->show();
    // Fills the dialog at once rather than leaving it empty until the first timer tick.
    On_WatermarkTimer();
    return true;
}

// Copies only while the dialog is visible, so the timer does no work when it is hidden. The record
// is zeroed first, so any field the play area leaves unset reads as zero. Always returns true.
bool CPlorvexDlg::On_WatermarkTimer()
{
    if (m_pDlgShow && m_pWatermarkDlg && m_pWatermarkDlg->isVisible()) {
        WatermarkInfo info;
        std::memset(&info, 0, sizeof(info));
        m_pDlgShow->GetWatermarkInfo(&info);
        m_pWatermarkDlg->SetWatermarkInfo(&info);
    }
    return true;
}

// The dialog shows only the selected window's record. A change reported for any other window index
// is ignored.
bool CPlorvexDlg::On_WatermarkOfWndChanged(int nSubWndIndex)
{
    if (m_pDlgShow && nSubWndIndex == m_pDlgShow->GetSelWndIndex())
        return On_WatermarkTimer();
    return true;
}

// Returns false only when there is no play area. When nothing is playing or paused it returns true
// without opening the dialog.
bool CPlorvexDlg::On_ShowFileInfoDlg()
{
    if (!m_pDlgShow)
        return false;
    const int nState = m_pDlgShow->GetPlayState();
    if (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED)
        return true;
    CFileInfoDlg dlg(this);
    dlg.Init();
    dlg.resize(400, 320);
    MediaInfo info;
    m_pDlgShow->GetMediaInfo(&info);
    // The first-frame picture may be null, either with no playlist or when the playlist has none
    // for this path.
    QPixmap* pPicture = m_pPlaylist ? m_pPlaylist->GetFirstFramePixmap(info.FilePath) : nullptr;
    dlg.SetFileInfo(&info, m_pDlgShow->GetFileTime(), pPicture);
    // Modal: the dialog lives on this stack frame and is destroyed when the method returns.
    dlg.exec();
    return true;
}

bool CPlorvexDlg::On_ShowAboutDlg()
{
    AboutDlg dlg(this);
    dlg.Init();
    dlg.resize(350, 200);
    dlg.exec();
    return true;
}

QString CPlorvexDlg::UserManualPath() const
{
    // Only the Chinese language picks the CN manual; every other language gets the EN one.
    const QString strName = m_PlayerConfig.Language == LANGUAGE_TYPE_CHS
        ? QStringLiteral("Ostrana Player V7.2.0_CN.pdf")
        : QStringLiteral("Ostrana Player V7.2.0_EN.pdf");
    return CPlayHelper::LinkFolderAndFileName(UserManualFolder(), strName);
}

QString CPlorvexDlg::UserManualFolder() const
{
    return QCoreApplication::applicationDirPath();
}

bool CPlorvexDlg::OpenDocument(const QString& strPath)
{
    // The desktop's opener starts the viewer on its own and reports nothing when no program takes PDF: ask
    // first whether one is registered, where the desktop can be asked.
    const QString strMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // The query runs only when xdg-mime is on the search path. Only a finished run that exits with
    // 0 and prints nothing counts as "no program". A timeout or a non-zero exit falls through to
    // the desktop opener.
    if (!strMime.isEmpty()) {
        QProcess query;
        query.start(strMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")});
        if (query.waitForFinished(3000) && query.exitCode() == 0 && query.readAllStandardOutput().trimmed().isEmpty()) {
            qCWarning(lcPlayer) << "CPlorvexDlg::OpenDocument no program is registered for PDF";
            return false;
        }
        // A query still running after the 3-second wait is killed and reaped before the QProcess
        // object goes out of scope.
        if (query.state() != QProcess::NotRunning) {
            query.kill();
            query.waitForFinished(1000);
        }
    }
    // The path goes as a URL, never through a shell; false when no opener could be started.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(strPath));
}

bool CPlorvexDlg::On_ShowUserManual()
{
    const QString strPath = UserManualPath();
    // Both failures return false, but each one tells the user why.
    if (!QFile::exists(strPath)) {
        ShowInformation("IDS_Global_NotFindUserManual", "No user manual found.");
        return false;
    }
    if (!OpenDocument(strPath)) {
        // Help always answers: without a viewer the user learns where the manual lies.
        QString strText, strTitle;
        CLanguageParser::FindString("IDS_MainWnd_UserManualNoViewer", strText,
                                    QStringLiteral("No program to show the user manual could be started. The "
                                                   "manual is here:\n%1"));
        CLanguageParser::FindString("IDS_Global_Information", strTitle, QStringLiteral("Information"));
        NonModalMessageBox::MsgBox(this, strText.arg(QDir::toNativeSeparators(strPath)), strTitle);
        return false;
    }
    return true;
}

bool CPlorvexDlg::On_ShowPlaySettingDlg()
{
    // Created once and kept. The apply signal is connected before Init. If Init fails, the dialog
    // is deleted and the member reset to null, so the next call builds it again.
    if (!m_pPlayerSetDlg) {
        m_pPlayerSetDlg = new (std::nothrow) CPlayerSetDlg(this);
        if (!m_pPlayerSetDlg)
            return false;
        connect(m_pPlayerSetDlg, &CPlayerSetDlg::ApplyPlayerSetting, this, &CPlorvexDlg::On_ApplyPlayerSetting);
        m_pPlayerSetDlg->resize(560, 470);
        if (!m_pPlayerSetDlg->Init()) {
            delete m_pPlayerSetDlg;
            m_pPlayerSetDlg = nullptr;
            return false;
        }
    }
    // A second request while the dialog is already open does nothing.
    if (m_pPlayerSetDlg->isVisible())
        return true;
    // The window's current values are copied into the record the dialog edits. The top mode comes
    // from m_nTopMode, not from m_PlayerConfig.
    PlayerSetInfo info;
    info.TopMode = m_nTopMode;
    info.PlayLocateMode = m_PlayerConfig.PlayLocateMode;
    info.ExitKeepPlaylistFiles = m_PlayerConfig.ExitKeepPlaylistFiles;
    info.KeepPlayProgress = m_PlayerConfig.KeepPlayProgress;
    info.AutoAddSimilarFileName = m_PlayerConfig.AutoAddSimilarFileName;
    info.CapPicFolder = m_PlayerConfig.CapPicFolder;
    info.CapPicSaveType = m_PlayerConfig.CapPicSaveType;
    info.ConCapPicMode = m_PlayerConfig.ConCapPicMode;
    info.ConCapPicGap = m_PlayerConfig.ConCapPicGap;
    info.MaxConCapPicNum = m_PlayerConfig.MaxConCapPicNum;
    std::copy(m_PlayerConfig.HotKeys, m_PlayerConfig.HotKeys + HOT_KEY_COUNT, info.HotKeys);
    m_pPlayerSetDlg->SetPlayerSetInfo(&info);
    // Runs modally. New values come back only through the ApplyPlayerSetting signal, which calls
    // On_ApplyPlayerSetting.
    m_pPlayerSetDlg->exec();
    return true;
}

// Mirrors the copy in On_ShowPlaySettingDlg field for field. The top mode goes through SetTopMode
// instead of a plain assignment. On_UpdateCtrlsState runs last so the controls show the values
// just stored.
bool CPlorvexDlg::On_ApplyPlayerSetting()
{
    if (!m_pPlayerSetDlg)
        return false;
    PlayerSetInfo info;
    m_pPlayerSetDlg->GetPlayerSetInfo(&info);
    m_PlayerConfig.PlayLocateMode = info.PlayLocateMode;
    m_PlayerConfig.ExitKeepPlaylistFiles = info.ExitKeepPlaylistFiles;
    m_PlayerConfig.KeepPlayProgress = info.KeepPlayProgress;
    m_PlayerConfig.AutoAddSimilarFileName = info.AutoAddSimilarFileName;
    SetTopMode(info.TopMode);
    m_PlayerConfig.CapPicFolder = info.CapPicFolder;
    m_PlayerConfig.CapPicSaveType = info.CapPicSaveType;
    m_PlayerConfig.ConCapPicMode = info.ConCapPicMode;
    m_PlayerConfig.ConCapPicGap = info.ConCapPicGap;
    m_PlayerConfig.MaxConCapPicNum = info.MaxConCapPicNum;
    // Exactly HOT_KEY_COUNT entries are copied back. On_KeyPressEvent reads these on the next key
    // press.
    std::copy(info.HotKeys, info.HotKeys + HOT_KEY_COUNT, m_PlayerConfig.HotKeys);
    On_UpdateCtrlsState();
    return true;
}
