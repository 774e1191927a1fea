// Opening media: the Open commands, the playlist's open request, keys and the one way into a play window.
//
// Every open of a play window passes through OpenInWindow, which keeps the playlist in step with what
// the windows show (valid/invalid, played time) and gives sound only to the selected window.
// GUI thread only; the key and URL dialogs run modally on the stack of their command.
#include "CPlorvexDlg.h"

#include "CDlgShow.h"
#include "CPlaylist.h"
#include "FolderFiles.h"
#include "PlayerCtrlState.h"
#include "PlaylistTypes.h"

#include "CGetDecryptKeyDlg.h"
#include "CPlaylistItem.h"
#include "PlayerEntry.h"
#include "InputURLDlg.h"

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "MessageBoxes.h"
#include "SkinButtons.h"
#include "WidgetsEx.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <memory>
#include <new>

namespace {

// One more than the playlist holds, so that a choice of too many files still reaches the limit
// message of OpenFiles.
const int kMaxChosenFiles = 201;
const int kPlayerTimerMs = 500;

using Language::Text;

// A stream named on the command line gets the Open URL dialog's probe (over TCP, as the dialog
// offers first) and, when it fails, the dialog's message; false then.
bool ProbeStreamArgument(QWidget* pParent, const QString& strUrl, OpenInfo* pInfo)
{
    const int nResult = UrlProbe::Probe(strUrl, UrlProbe::MODE_TCP, 0);
    if (nResult != 0) {
        NonModalMessageBox::MsgBox(pParent, UrlProbe::Text(UrlProbe::MessageForResult(nResult)),
                                   Text("IDS_Global_Information", "Information"));
        return false;
    }
    pInfo->MediaType = MEDIA_SOURCE_NET_STREAM;
    pInfo->FilePath = strUrl;
    pInfo->TransmitMode = UrlProbe::MODE_TCP;
    pInfo->Port = 0;
    return true;
}

} // namespace

void CPlorvexDlg::ShowInformation(const char* pszKey, const char* pszDefault)
{
    NonModalMessageBox::MsgBox(this, Text(pszKey, pszDefault), Text("IDS_Global_Information", "Information"));
}

void CPlorvexDlg::ClearPlayProgressUnlessActive(int nWndIndex, const QString& strFilePath)
{
    if (!m_pDlgShow || !m_pPlaylist || strFilePath.isEmpty())
        return;
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        if (i == nWndIndex)
            continue;
        const int nState = m_pDlgShow->GetPlayStateByWndIndex(i);
        if (IsActivePlayState(nState) && m_pDlgShow->GetFilePathByWndIndex(i) == strFilePath)
            return;
    }
    QMap<QString, PlayProgressInfo> mapProgress;
    mapProgress.insert(strFilePath, PlayProgressInfo());
    m_pPlaylist->SetPlayProgress(mapProgress);
}

// ---------------------------------------------------------------------------------------------------
// Choosers

QStringList CPlorvexDlg::RunOpenFileChooser(const QString& strTitle, const QString& strFolder, const QString& strFilter)
{
    return QFileDialog::getOpenFileNames(this, strTitle, strFolder, strFilter);
}

QString CPlorvexDlg::RunOpenFolderChooser(const QString& strTitle, const QString& strStartFolder)
{
    return CPlayHelper::BrowseDirectory(this, strTitle, strStartFolder);
}

bool CPlorvexDlg::ShowOpenFileDlg(QStringList& lstFiles, int nMaxNum)
{
    if (m_strLastOpenFolder.isEmpty())
        m_strLastOpenFolder = QDir::currentPath();
    // "*" rather than "*.*": on Linux a recording need not have a dot in its name, and every file
    // is offered, as the native chooser on other systems does.
    const QString strFilter = tr("ALL File (*);;Media File (*.mp4 *.264)");
    const QStringList lstChosen =
        RunOpenFileChooser(Text("IDS_Global_OpenFile", "Open File"), m_strLastOpenFolder, strFilter);
    if (lstChosen.isEmpty())
        return false;
    for (const QString& strPath : lstChosen) {
        if (lstFiles.size() >= nMaxNum)
            break;
        lstFiles.append(strPath);
    }
    m_strLastOpenFolder = CPlayHelper::GetFolderFromPath(lstChosen.first());
    return true;
}

bool CPlorvexDlg::ShowOpenFolderDlg(QStringList& lstFiles, int nMaxNum)
{
    QString strFolder = RunOpenFolderChooser(Text("IDS_Global_OpenFolder", "Open Folder"), QDir::currentPath());
    if (strFolder.isEmpty())
        return false;
    strFolder = QDir::toNativeSeparators(strFolder);
    if (!QDir(strFolder).exists())
        return false;
    lstFiles.clear();
    // Every regular file counts, names without a dot included, in the order a file manager shows them:
    // the file system's own order on Linux is none a user would recognise.
    if (nMaxNum > 0)
        ForEachFolderFileByName(strFolder, [&lstFiles, nMaxNum](const QString& strFile) {
            lstFiles.append(strFile);
            return lstFiles.size() < nMaxNum;
        });
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Commands

bool CPlorvexDlg::On_OpenFiles()
{
    if (IsSyncPlay()) {
        ShowInformation("IDS_PlaySetDlg_UnSupportInSyncMode", "The operation is not supported in sychronization mode.");
        return false;
    }
    QStringList lstFiles;
    if (!ShowOpenFileDlg(lstFiles, kMaxChosenFiles))
        return false;
    return OpenFiles(lstFiles);
}

bool CPlorvexDlg::On_OpenFolder()
{
    if (IsSyncPlay()) {
        ShowInformation("IDS_PlaySetDlg_UnSupportInSyncMode", "The operation is not supported in sychronization mode.");
        return false;
    }
    QStringList lstFiles;
    if (!ShowOpenFolderDlg(lstFiles, kMaxChosenFiles))
        return false;
    return OpenFiles(lstFiles);
}

bool CPlorvexDlg::On_OpenURL()
{
    if (!m_pDlgShow)
        return false;
    if (IsSyncPlay()) {
        ShowInformation("IDS_PlaySetDlg_UnSupportInSyncMode", "The operation is not supported in sychronization mode.");
        return false;
    }
    if (m_pPlaylist && m_pPlaylist->count() >= CPlaylist::MAX_ENTRIES) {
        ShowInformation("IDS_MainWnd_PlaylistIsMax", "Playlist is Maximum, can not add!");
        return false;
    }
    InputURLDlg dlg(this);
    dlg.Init();
    dlg.resize(380, 180);
    if (dlg.exec() != QDialog::Accepted)
        return false;

    OpenInfo info;
    info.MediaType = MEDIA_SOURCE_NET_STREAM;
    dlg.GetInput(info.FilePath, info.TransmitMode, info.Port);
    OpenInWindow(m_pDlgShow->GetSelWndIndex(), &info);
    // Listed whatever the open gave, so the address can be tried again from the playlist.
    if (m_pPlaylist)
        m_pPlaylist->AddNetStream(&info);
    On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::On_AddFiles()
{
    QStringList lstFiles;
    if (!m_pPlaylist || !ShowOpenFileDlg(lstFiles, kMaxChosenFiles))
        return false;
    for (const QString& strPath : lstFiles) {
        if (m_pPlaylist->count() >= CPlaylist::MAX_ENTRIES) {
            ShowInformation("IDS_MainWnd_PlaylistIsMax", "Playlist is Maximum, can not add!");
            break;
        }
        OpenInfo info;
        info.FilePath = strPath;
        m_pPlaylist->AddFile(&info);
    }
    return true;
}

bool CPlorvexDlg::OpenFiles(QStringList lstFiles)
{
    if (lstFiles.isEmpty() || !m_pPlaylist || !m_pDlgShow)
        return false;
    m_queuedOpens.clear(); // a new choice replaces what an earlier one has not opened yet
    const int nFiles = lstFiles.size();
    for (int i = 0; i < nFiles; ++i) {
        if (m_pPlaylist->count() >= CPlaylist::MAX_ENTRIES) {
            ShowInformation("IDS_MainWnd_PlaylistIsMax", "Playlist is Maximum, can not add!");
            break;
        }
        OpenInfo info;
        if (IsStreamArgument(lstFiles[i])) {
            if (!ProbeStreamArgument(this, lstFiles[i], &info))
                continue;
            m_pPlaylist->AddNetStream(&info);
        } else {
            // The choosers give absolute paths; a relative one (from the command line) is made
            // absolute so that the entry still names the file after the working folder changes.
            QString strPath = lstFiles[i];
            if (!strPath.isEmpty() && QDir::isRelativePath(strPath))
                strPath = QFileInfo(strPath).absoluteFilePath();

            OpenInfo addInfo;
            addInfo.FilePath = strPath;
            m_pPlaylist->AddFile(&addInfo);
            const int nRow = m_pPlaylist->FindIndexByFilePath(strPath);
            if (nRow < 0 || !m_pPlaylist->GetOpenInfoByIndex(nRow, &info))
                continue;
        }
        if (nFiles == 1) {
            OpenFileInSelWnd(info);
            break;
        }
        // Several files fill the windows of the layout in order; no key is asked for here.
        if (i < m_pDlgShow->GetPlayWndNum())
            m_queuedOpens.push_back(
                {i, SelectsWhenOpened(int(m_queuedOpens.size())), std::make_unique<OpenInfo>(info)});
    }
    OpenNextQueued();
    return true;
}

void CPlorvexDlg::OpenNextQueued()
{
    if (m_queuedOpens.empty() || !m_pDlgShow)
        return;
    if (IsSyncPlay()) {
        m_queuedOpens.clear();
        return;
    }
    const QueuedOpen next = std::move(m_queuedOpens.front());
    m_queuedOpens.pop_front();
    // A layout made smaller meanwhile has no window for it.
    if (next.nWndIndex < m_pDlgShow->GetPlayWndNum()) {
        if (next.bSelects)
            m_pDlgShow->On_ChangeSelWnd(next.nWndIndex);
        OpenInWindow(next.nWndIndex, next.pInfo.get());
    }
    // Opening every window in one go kept the event loop from turning for seconds: one open per
    // turn lets the window paint, take input and show each window as it starts.
    if (!m_queuedOpens.empty() && !m_bOpenTurnPosted) {
        m_bOpenTurnPosted = true;
        QTimer::singleShot(0, this, [this] {
            m_bOpenTurnPosted = false;
            OpenNextQueued();
        });
    }
}

bool CPlorvexDlg::SelectsWhenOpened(int nNth) const
{
    // Taking the selection in turn, the enlarged view would pass from window to window and end on the
    // last file: it shows the first, as the grid shows it first, top left.
    return nNth == 0 || !m_pDlgShow || !m_pDlgShow->IsSelWndMaximized();
}

bool CPlorvexDlg::On_OpenFileInSelWnd(OpenInfo* pOpenInfo)
{
    // The playlist's request is a heap record that belongs to this slot on every path.
    std::unique_ptr<OpenInfo> owned(pOpenInfo);
    if (!pOpenInfo)
        return false;
    return OpenFileInSelWnd(*pOpenInfo);
}

bool CPlorvexDlg::OpenFileInSelWnd(OpenInfo& openInfo)
{
    if (!m_pDlgShow)
        return false;
    m_queuedOpens.clear(); // the windows of an earlier choice that did not start yet stay as they are
    if (IsSyncPlay()) {
        ShowInformation("IDS_PlaySetDlg_UnSupportInSyncMode", "The operation is not supported in sychronization mode.");
        return false;
    }
    if (openInfo.MediaType != MEDIA_SOURCE_NET_STREAM && m_pPlaylist
        && m_pPlaylist->FindIndexByFilePath(openInfo.FilePath) >= 0) {
        QMap<QString, QString> mapFileKeys;
        // An invalid entry's read tells nothing sure about encryption: the worker could not open the file
        // with the wrong key it held, or gave up waiting before the file said it was encrypted.
        bool bEntryInvalid = false;
        if (const CPlaylistItem* pEntry =
                m_pPlaylist->GetEntryWidget(m_pPlaylist->FindIndexByFilePath(openInfo.FilePath))) {
            Item_FileInfo stEntry;
            pEntry->GetFileInfo(&stEntry);
            bEntryInvalid = stEntry.IsInvalid;
        }
        if (!openInfo.IsFileInfoReady || (bEntryInvalid && !openInfo.IsEncrypt)) {
            // The playlist's worker has not read the file yet (or not surely), so the file itself is
            // asked. A key the entry already holds (a saved one) is used rather than asked for again.
            bool bEncrypt = false;
            if (openInfo.DecryptKey.isEmpty() && CPlayHelper::IsEncryption(openInfo.FilePath, &bEncrypt) && bEncrypt)
                mapFileKeys.insert(openInfo.FilePath, QString());
        } else if (openInfo.IsEncrypt && openInfo.DecryptKey.isEmpty()) {
            mapFileKeys.insert(openInfo.FilePath, QString());
        }
        if (!mapFileKeys.isEmpty()) {
            if (!InputDecryptKeys(mapFileKeys))
                return false;
            openInfo.DecryptKey = mapFileKeys.first();
            m_pPlaylist->SetDecryptKey(openInfo.FilePath, openInfo.DecryptKey);
        }
    }
    return OpenInWindow(m_pDlgShow->GetSelWndIndex(), &openInfo);
}

bool CPlorvexDlg::InputDecryptKeys(QMap<QString, QString>& mapFileKeys)
{
    if (mapFileKeys.isEmpty())
        return false;
    CGetDecryptKeyDlg dlg(this);
    if (!dlg.Init())
        return false;
    dlg.SetFiles(mapFileKeys);
    const int nFiles = mapFileKeys.size();
    dlg.resize(400, nFiles > 6 ? 375 : 30 * nFiles + 185);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    dlg.GetKeys(mapFileKeys);
    return true;
}

bool CPlorvexDlg::On_ShowInputKeyDlg()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    QMap<QString, QString> mapFileKeys;
    for (QListWidgetItem* pItem : m_pPlaylist->selectedItems()) {
        OpenInfo info;
        if (m_pPlaylist->GetOpenInfoByItem(pItem, &info) && info.IsEncrypt)
            mapFileKeys.insert(info.FilePath, QString());
    }
    if (!InputDecryptKeys(mapFileKeys))
        return false;
    for (auto it = mapFileKeys.constBegin(); it != mapFileKeys.constEnd(); ++it)
        m_pPlaylist->SetDecryptKey(it.key(), it.value());
    return true;
}

void CPlorvexDlg::On_ShowOpenMenu_OpenBtn()
{
    if (!m_pBtnOpenFiles)
        return;
    On_PopOpenMenu(m_pBtnOpenFiles->mapToGlobal(QPoint(0, m_pBtnOpenFiles->height() + 1)));
}

void CPlorvexDlg::On_PopOpenMenu(QPoint ptGlobal)
{
    if (!m_Menus.m_pMenuOpen)
        return;
    m_Menus.m_pMenuOpen->setEnabled(!IsSyncPlay());
    m_Menus.m_pMenuOpen->popup(ptGlobal);
}

// ---------------------------------------------------------------------------------------------------
// The one way into a play window

bool CPlorvexDlg::OpenInWindow(int nWndIndex, OpenInfo* pOpenInfo)
{
    if (!m_pDlgShow || nWndIndex < 0 || nWndIndex >= MAX_PLAY_WND || !m_pPlaylist || !pOpenInfo || IsSyncPlay())
        return false;

    // The media leaving the window no longer shows a played time, unless another window still has it.
    ClearPlayProgressUnlessActive(nWndIndex, m_pDlgShow->GetFilePathByWndIndex(nWndIndex));

    const bool bSelected = nWndIndex == m_pDlgShow->GetSelWndIndex();
    if (!m_pDlgShow->OpenAndPlay(nWndIndex, pOpenInfo)) {
        m_pPlaylist->SetFileInvalid(pOpenInfo->FilePath, true);
        if (m_pDlgShow->IsKeyRefusedByWndIndex(nWndIndex)) {
            // A kept wrong key would be used again at every open without asking: it is forgotten, so
            // the next open of the entry asks for the key.
            pOpenInfo->DecryptKey.clear();
            m_pPlaylist->SetDecryptKey(pOpenInfo->FilePath, QString());
            ShowInformation("IDS_MainWnd_GetDecryptKeyWarning",
                            "Please enter the correct key of the file. If the file failed to play, contact the "
                            "provider of the video to get the correct key and try again.");
        }
        if (bSelected)
            On_UpdateCtrlsState();
        return false;
    }

    m_pPlaylist->SetFileInvalid(pOpenInfo->FilePath, false);
    // Only the selected window ever has sound.
    if (bSelected && !m_bMute)
        m_pDlgShow->SetVolume(nWndIndex, true, m_nVolume, false);
    else
        m_pDlgShow->SetVolume(nWndIndex, false, 0, false);

    const int nRenderBits = m_pDlgShow->GetRenderPrivateData(nWndIndex);
    for (int nType : {1, 2, 4})
        m_pDlgShow->RenderPrivateData(nWndIndex, nType, (nRenderBits & nType) != 0);

    // Resume where the last run left this file. A playlist entry says "local file" only after its
    // worker has read it, so anything that is not a stream counts as a file here.
    if (pOpenInfo->MediaType != MEDIA_SOURCE_NET_STREAM && m_PlayerConfig.KeepPlayProgress) {
        for (const PlaylistFileItem& item : m_PlayerConfig.PlaylistFiles) {
            if (item.FilePath == pOpenInfo->FilePath) {
                const int nStart = ResumeSecond(item.FilePlayProgress, m_pDlgShow->GetFileTimeByWndIndex(nWndIndex));
                if (nStart > 0)
                    m_pDlgShow->SetTimePosByWndIndex(nWndIndex, nStart);
                break;
            }
        }
    }

    if (bSelected) {
        On_UpdateCtrlsState();
        On_PlayerTimer();
    }
    m_pDlgShow->SetColor(m_nBrightness, m_nContrast, m_nSaturation, m_nHue);
    if (m_nTopMode == 1)
        SetTopMode(1);

    if (!m_pPlayerTimer) {
        m_pPlayerTimer = new (std::nothrow) QTimer;
        if (!m_pPlayerTimer)
            return false;
        if (!connect(m_pPlayerTimer, &QTimer::timeout, this, &CPlorvexDlg::On_PlayerTimer)) {
            delete m_pPlayerTimer;
            m_pPlayerTimer = nullptr;
            return false;
        }
    }
    if (!m_pPlayerTimer->isActive())
        m_pPlayerTimer->start(kPlayerTimerMs);
    return true;
}
