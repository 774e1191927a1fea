// Opening media: the Open commands, the playlist's open request, keys and the one way into a play window.
// Commands not built yet do nothing and report false, so no control pretends to work.
#include "CPlorvexDlg.h"
#include "PlaylistTypes.h"


bool CPlorvexDlg::On_OpenFiles()
{
    return false;
}

bool CPlorvexDlg::On_OpenFolder()
{
    return false;
}

bool CPlorvexDlg::On_OpenURL()
{
    return false;
}

bool CPlorvexDlg::On_AddFiles()
{
    return false;
}

bool CPlorvexDlg::On_OpenFileInSelWnd(OpenInfo* pOpenInfo)
{
    // The playlist's request is a heap record that belongs to this slot; nothing opens it yet.
    delete pOpenInfo;
    return false;
}

bool CPlorvexDlg::On_ShowInputKeyDlg()
{
    return false;
}

void CPlorvexDlg::On_ShowOpenMenu_OpenBtn()
{
}

void CPlorvexDlg::On_PopOpenMenu(QPoint)
{
}

bool CPlorvexDlg::OpenFiles(QStringList)
{
    return false;
}

bool CPlorvexDlg::OpenInWindow(int, OpenInfo*)
{
    return false;
}
