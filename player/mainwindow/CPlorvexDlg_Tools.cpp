// Companion programs and the fisheye view.
// Commands not built yet do nothing and report false, so no control pretends to work.
#include "CPlorvexDlg.h"

bool CPlorvexDlg::On_ShowFileConvertDlg(bool)
{
    return false;
}

bool CPlorvexDlg::On_ShowJointraDlg(bool)
{
    return false;
}

bool CPlorvexDlg::On_ShowSnippraDlg(bool)
{
    return false;
}

bool CPlorvexDlg::On_ShowFluminoDlg(bool)
{
    return false;
}

bool CPlorvexDlg::On_RightMenuSnippraClick()
{
    return false;
}

bool CPlorvexDlg::On_RightMenuFileConvertClick()
{
    return false;
}

bool CPlorvexDlg::On_RightMenuJointraClick()
{
    return false;
}

bool CPlorvexDlg::On_RightMenuTrsStreamClick()
{
    return false;
}

bool CPlorvexDlg::On_OpenFEC()
{
    return false;
}

bool CPlorvexDlg::On_ShowPanoDlg(bool)
{
    return false;
}

bool CPlorvexDlg::On_PlayOrPauseWhenFECOpen()
{
    return false;
}
