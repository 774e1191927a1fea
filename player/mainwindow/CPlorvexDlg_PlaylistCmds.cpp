// Playlist commands and the playlist's menus.
// Commands not built yet do nothing and report false, so no control pretends to work.
#include "CPlorvexDlg.h"

bool CPlorvexDlg::On_DelSelFiles()
{
    return false;
}

bool CPlorvexDlg::On_ClearPlaylist()
{
    return false;
}

bool CPlorvexDlg::On_ClearInvalidFiles()
{
    return false;
}

bool CPlorvexDlg::On_CloseByFilePath(QString)
{
    return false;
}

bool CPlorvexDlg::On_OpenCurFileFolder()
{
    return false;
}

bool CPlorvexDlg::On_ShowHidePlaylist()
{
    return false;
}

bool CPlorvexDlg::On_ShowSearchBar()
{
    return false;
}

bool CPlorvexDlg::On_ShowPlaylistRightMenu(QPoint)
{
    return false;
}

bool CPlorvexDlg::On_ShowPlaylistDelMenu()
{
    return false;
}

bool CPlorvexDlg::On_ShowPlayModeMenu()
{
    return false;
}
