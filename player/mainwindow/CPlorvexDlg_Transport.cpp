// Transport commands, volume, seeking and the play modes.
// Commands not built yet do nothing and report false, so no control pretends to work.
#include "CPlorvexDlg.h"

void CPlorvexDlg::On_PlayOrPause()
{
}

bool CPlorvexDlg::On_Stop()
{
    return false;
}

bool CPlorvexDlg::On_GoToBegin()
{
    return false;
}

bool CPlorvexDlg::On_GoToEnd()
{
    return false;
}

bool CPlorvexDlg::On_FrameForward()
{
    return false;
}

bool CPlorvexDlg::On_FrameBackward()
{
    return false;
}

bool CPlorvexDlg::On_Fast()
{
    return false;
}

bool CPlorvexDlg::On_Slow()
{
    return false;
}

bool CPlorvexDlg::On_RestoreCommonSpeed()
{
    return false;
}

bool CPlorvexDlg::On_ReversePlay()
{
    return false;
}

bool CPlorvexDlg::On_Mute()
{
    return false;
}

bool CPlorvexDlg::On_SliderSetVolume(int)
{
    return false;
}

bool CPlorvexDlg::On_SetPlayProgress(int)
{
    return false;
}

bool CPlorvexDlg::On_FilePlayEnd(int)
{
    return false;
}

bool CPlorvexDlg::On_ChangeSelectWnd(int)
{
    return false;
}

bool CPlorvexDlg::On_FileRefCreated(int)
{
    return false;
}

bool CPlorvexDlg::On_NetStreamStartSound(int)
{
    return false;
}

void CPlorvexDlg::On_SwitchPlayMode(QAction*)
{
}
