// Locating, picture settings, A-B repeat, the time tip and captures.
// Commands not built yet do nothing and report false, so no control pretends to work.
#include "CPlorvexDlg.h"

bool CPlorvexDlg::On_ShowTimeStampLocateDlg()
{
    return false;
}

bool CPlorvexDlg::On_ShowFrameLocateDlg()
{
    return false;
}

bool CPlorvexDlg::On_ShowGlobalTimeLocateDlg()
{
    return false;
}

bool CPlorvexDlg::On_PlayLocate(int, int)
{
    return false;
}

bool CPlorvexDlg::On_PlayLocateByGlobalTime(VIDR_SYSTEM_TIME*)
{
    return false;
}

bool CPlorvexDlg::On_SwitchImgRotate(QAction*)
{
    return false;
}

bool CPlorvexDlg::On_SwitchThrowFrame(QAction*)
{
    return false;
}

bool CPlorvexDlg::On_SwitchMotionFlow(QAction*)
{
    return false;
}

bool CPlorvexDlg::On_ShowIVSInfo(QAction*)
{
    return false;
}

bool CPlorvexDlg::On_ABRepeat()
{
    return false;
}

bool CPlorvexDlg::UpdateRepeatMarkers()
{
    return false;
}

bool CPlorvexDlg::On_ChangeRepeatPointValue(bool, unsigned int)
{
    return false;
}

bool CPlorvexDlg::On_PlayProgressSliderMouseMoveValue(bool, QPoint, unsigned int)
{
    return false;
}

bool CPlorvexDlg::On_ShowColorAdjustDlg()
{
    return false;
}

bool CPlorvexDlg::On_AdjustSelWndColor(int, int, int, int)
{
    return false;
}

bool CPlorvexDlg::On_CapPic()
{
    return false;
}

bool CPlorvexDlg::On_ConCapPic()
{
    return false;
}

bool CPlorvexDlg::On_PartZoom()
{
    return false;
}
