// Probes of the player's play windows and playlist, for the suites that link PlayerCore.
#pragma once

#include <QSize>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "CDlgShow.h"
#include "CPlayWnd.h"
#include "IPlayAreaHost.h"
#include "CPlaylist.h"
#include "CPlaylistItem.h"
#include "PlaylistTypes.h"

// The play window with that index among the children of pParent (a grid or a main window).
inline CPlayWnd* Wnd(QWidget* pParent, int nIndex)
{
    for (CPlayWnd* pWnd : pParent->findChildren<CPlayWnd*>())
        if (pWnd->GetSubWndIndex() == nIndex)
            return pWnd;
    return nullptr;
}

// Waits until the window has shown a picture (the first display callback refits the label).
inline bool WaitForPicture(CPlayWnd* pWnd)
{
    MediaInfo info;
    for (int i = 0; i < 300; ++i) {
        pWnd->GetMediaInfo(&info);
        if (info.Width > 0)
            return true;
        QTest::qWait(10);
    }
    return false;
}

// A window of its own (index nIndex, of the given size) playing strFile, paused once its first
// picture is up when bPause; null when a step fails. bExposed: it is on screen before the open.
inline CPlayWnd* StartPlayWnd(const QString& strFile, int nIndex, const QSize& size, bool bPause, bool bExposed = false)
{
    auto* pWnd = new CPlayWnd(nIndex, nullptr);
    pWnd->resize(size);
    pWnd->show();
    if ((bExposed && !QTest::qWaitForWindowExposed(pWnd)) || !pWnd->OpenFile(strFile, QString())
        || !pWnd->PlayNotSync(false) || !WaitForPicture(pWnd) || (bPause && !pWnd->Pause())) {
        delete pWnd;
        return nullptr;
    }
    return pWnd;
}

// The record of a playlist entry (a default record when the path is not listed).
inline Item_FileInfo EntryInfo(CPlaylist* pList, const QString& strPath)
{
    Item_FileInfo info;
    const int nRow = pList->FindIndexByFilePath(strPath);
    if (nRow >= 0)
        pList->GetEntryWidget(nRow)->GetFileInfo(&info);
    return info;
}

inline bool IsInvalid(CPlaylist* pList, const QString& strPath)
{
    return EntryInfo(pList, strPath).IsInvalid;
}

inline QStringList PlaylistPaths(CPlaylist* pList)
{
    QStringList list;
    for (int i = 0; i < pList->count(); ++i)
        list << pList->GetEntryWidget(i)->GetFilePath();
    return list;
}

// A grid owned by a bare main window that answers the grid's questions as an idle owner would; its
// first play window is wnd.
struct HostedGrid : IPlayAreaHost {
    QWidget main;
    CDlgShow grid{nullptr};
    CPlayWnd* wnd = nullptr;

    QWidget* HostWidget() override { return &main; }
    QString GetVolumeUpHotKeyText() override { return QString(); }
    int GetSelWndIndex() override { return grid.GetSelWndIndex(); }
    int GetPlayState() override { return grid.GetPlayState(); }
    bool IsSyncPlay() override { return grid.IsSyncPlay(); }
    void On_PlayOrPause() override { grid.PlayOrPause(); }

    HostedGrid()
    {
        grid.SetMainDlg(this);
        grid.resize(480, 360);
        grid.show();
        wnd = Wnd(&grid, 0);
    }
};
