// Playlist commands and the playlist's menus: delete, clear, remove the entries whose files are gone,
// close the windows that show a path, show an entry in the file manager, show or hide the panel and
// the search bar, and the context, delete and play-mode menus.
#include "CPlorvexDlg.h"

#include "CDlgShow.h"
#include "CPlaylist.h"
#include "PlayListSearchBar.h"
#include "PlaylistTypes.h"

#include "CLanguageParser.h"
#include "MessageBoxes.h"
#include "SkinButtons.h"
#include "WidgetsEx.h"
#include "WinShell.h"

#include <QAction>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmap>

namespace {

const QColor kBorderDark(19, 22, 24);
const QColor kBorderLit(82, 99, 107);

using Language::Text;

} // namespace

bool CPlorvexDlg::On_DelSelFiles()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    const QList<QListWidgetItem*> listSelected = m_pPlaylist->selectedItems();
    for (QListWidgetItem* pItem : listSelected) {
        OpenInfo info;
        if (m_pPlaylist->GetOpenInfoByItem(pItem, &info))
            On_CloseByFilePath(info.FilePath);
    }
    m_pPlaylist->RemoveItems(listSelected);
    On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::On_ClearPlaylist()
{
    if (!m_pPlaylist || !m_pDlgShow || m_pPlaylist->count() == 0)
        return false;
    // A question needs its answer before anything goes: the box is modal, 1 when confirmed.
    const int nAnswer =
        CustomMessageBox::MsgBox(this,
                                 Text("IDS_MainWnd_ConfirmClearPlaylist",
                                      "List of files will be cleared, please confirm whether this operation?"),
                                 Text("IDS_Global_Information", "Information"), CustomMessageBox::STYLE_QUESTION);
    if (nAnswer != 1)
        return false;
    const int nCount = m_pPlaylist->count();
    for (int nRow = 0; nRow < nCount; ++nRow) {
        OpenInfo info;
        if (m_pPlaylist->GetOpenInfoByIndex(nRow, &info))
            On_CloseByFilePath(info.FilePath);
    }
    m_pPlaylist->RemoveAll();
    On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::On_ClearInvalidFiles()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    // Gone: a local entry whose file no longer exists, or one the worker has read and found unusable.
    // An entry still waiting for the worker is also of kind 0, but its file is there and its saved
    // key must survive, so it stays. Streams always stay; a failed open plays no part.
    QList<QListWidgetItem*> listGone;
    const int nCount = m_pPlaylist->count();
    for (int nRow = 0; nRow < nCount; ++nRow) {
        OpenInfo info;
        if (!m_pPlaylist->GetOpenInfoByIndex(nRow, &info) || info.MediaType == MEDIA_SOURCE_NET_STREAM)
            continue;
        const bool bMissing = !QFile::exists(info.FilePath);
        const bool bReadUnusable = info.MediaType == MEDIA_SOURCE_NONE && info.IsFileInfoReady;
        if (!bMissing && !bReadUnusable)
            continue;
        if (QListWidgetItem* pItem = m_pPlaylist->FindItemByFilePath(info.FilePath))
            listGone.append(pItem);
    }
    if (!listGone.isEmpty())
        m_pPlaylist->RemoveItems(listGone);
    return true;
}

bool CPlorvexDlg::On_CloseByFilePath(QString strFilePath)
{
    if (!m_pDlgShow)
        return false;
    if (m_pDlgShow->IsSyncPlay()) {
        const QString strNative = QDir::toNativeSeparators(strFilePath);
        for (int i = 0; i < MAX_PLAY_WND; ++i) {
            if (m_pDlgShow->GetFilePathByWndIndex(i) == strNative) {
                // Synchronous play ends before one of its windows is closed under it.
                On_SyncPlay();
                break;
            }
        }
    }
    return m_pDlgShow->CloseByFilePath(strFilePath);
}

bool CPlorvexDlg::ShowFileInFolder(const QString& strFilePath)
{
    return ShellShowInFolder(strFilePath);
}

bool CPlorvexDlg::On_OpenCurFileFolder()
{
    if (!m_pPlaylist || !m_pDlgShow)
        return false;
    const QList<QListWidgetItem*> listSelected = m_pPlaylist->selectedItems();
    if (listSelected.size() != 1)
        return false;
    OpenInfo info;
    if (!m_pPlaylist->GetOpenInfoByItem(listSelected.first(), &info) || info.FilePath.isEmpty())
        return false;
    // The path is handed over whole: commas, quotes or blanks in a file name cannot become arguments
    // of the file manager. Its answer is not looked at.
    ShowFileInFolder(QDir::toNativeSeparators(info.FilePath));
    return true;
}

bool CPlorvexDlg::On_ShowHidePlaylist()
{
    if (!m_pPlaylistCtrlContainer)
        return false;
    // The panel's own flag, not isVisible(): the command also works before the window is shown.
    const bool bShow = m_pPlaylistCtrlContainer->isHidden();
    m_pPlaylistCtrlContainer->setVisible(bShow);
    m_bShowPlaylist = bShow;
    On_UpdateCtrlsState();
    return true;
}

void CPlorvexDlg::UpdateListBottomBorder(bool bLitUnderSearchButton)
{
    if (!m_pLabelListBottomBorder || !m_pPlayListSearchBar)
        return;
    const int nBarWidth = m_pPlayListSearchBar->width();
    if (nBarWidth <= 0)
        return;
    QPixmap pixBorder(nBarWidth, 1);
    pixBorder.fill(kBorderDark);
    if (bLitUnderSearchButton && m_pBtnSearch) {
        const int nButtonWidth = m_pBtnSearch->width();
        QPainter painter(&pixBorder);
        painter.fillRect(QRect(0, 0, nBarWidth - nButtonWidth + 1, 1), kBorderDark);
        painter.fillRect(QRect(nBarWidth - nButtonWidth + 1, 0, nButtonWidth, 1), kBorderLit);
    }
    m_pLabelListBottomBorder->setPixmap(pixBorder);
}

bool CPlorvexDlg::On_ShowSearchBar()
{
    if (!m_pPlayListSearchBar || !m_pBtnSearch)
        return false;
    if (!m_pPlayListSearchBar->isHidden()) {
        m_pPlayListSearchBar->hide();
        m_pBtnSearch->SetSelected(false);
        if (m_pPlaylist)
            m_pPlaylist->On_SearchShowAllFiles();
        UpdateListBottomBorder(false);
        return true;
    }
    m_pPlayListSearchBar->show();
    m_pBtnSearch->SetSelected(true);
    // A bar that was hidden still has its old (or never-laid-out) width until the panel's layout runs.
    if (m_pPlaylistCtrlContainer && m_pPlaylistCtrlContainer->layout())
        m_pPlaylistCtrlContainer->layout()->activate();
    UpdateListBottomBorder(true);
    m_pPlayListSearchBar->FocusField();
    return true;
}

bool CPlorvexDlg::On_ShowPlaylistRightMenu(QPoint pt)
{
    if (!m_Menus.m_pMenuPlaylistRight || !m_pPlaylist)
        return false;
    const QList<QListWidgetItem*> listSelected = m_pPlaylist->selectedItems();

    bool bOneFile = false;
    if (listSelected.size() == 1) {
        OpenInfo info;
        bOneFile =
            m_pPlaylist->GetOpenInfoByItem(listSelected.first(), &info) && info.MediaType != MEDIA_SOURCE_NET_STREAM;
    }
    bool bAnyEncrypted = false;
    for (QListWidgetItem* pItem : listSelected) {
        OpenInfo info;
        if (m_pPlaylist->GetOpenInfoByItem(pItem, &info) && info.IsEncrypt) {
            bAnyEncrypted = true;
            break;
        }
    }
    if (m_Menus.m_pActOpenFolderOfFile)
        m_Menus.m_pActOpenFolderOfFile->setVisible(bOneFile);
    if (m_Menus.m_pActPlayOrPause)
        m_Menus.m_pActPlayOrPause->setVisible(bOneFile);
    if (m_Menus.m_pActDelSelFiles)
        m_Menus.m_pActDelSelFiles->setVisible(!listSelected.isEmpty());
    if (m_Menus.m_pActSetSecret)
        m_Menus.m_pActSetSecret->setVisible(bAnyEncrypted);
    m_Menus.m_pMenuPlaylistRight->popup(pt);
    return true;
}

bool CPlorvexDlg::On_ShowPlaylistDelMenu()
{
    if (!m_pBtnListDelete || !m_Menus.m_pMenuPlaylistDel)
        return false;
    if (m_Menus.m_pActDelSelFiles)
        m_Menus.m_pActDelSelFiles->setVisible(m_pPlaylist && !m_pPlaylist->selectedItems().isEmpty());
    m_Menus.m_pMenuPlaylistDel->popup(m_pBtnListDelete->mapToGlobal(QPoint(0, m_pBtnListDelete->height())));
    return true;
}

bool CPlorvexDlg::On_ShowPlayModeMenu()
{
    if (!m_pBtnPlayMode || !m_Menus.m_pMenuPlayMode)
        return false;
    QAction* pChecked = m_Menus.m_pActSinglePlay;
    switch (m_nPlayMode) {
    case PLAY_ORDER_LIST: pChecked = m_Menus.m_pActListPlay; break;
    case PLAY_ORDER_REPEAT_ONE: pChecked = m_Menus.m_pActSingleRepeat; break;
    case PLAY_ORDER_REPEAT_ALL: pChecked = m_Menus.m_pActListRepeat; break;
    default: break;
    }
    if (pChecked)
        pChecked->setChecked(true);
    m_Menus.m_pMenuPlayMode->setEnabled(!IsSyncPlay());
    m_Menus.m_pMenuPlayMode->popup(m_pBtnPlayMode->mapToGlobal(QPoint(0, m_pBtnPlayMode->height())));
    return true;
}
