// The dialogs the main window opens and the settings it applies.
// Commands not built yet do nothing and report false, so no control pretends to work.
#include "CPlorvexDlg.h"

bool CPlorvexDlg::On_ShowWatermarkDlg()
{
    return false;
}

bool CPlorvexDlg::On_WatermarkTimer()
{
    return false;
}

bool CPlorvexDlg::On_ShowFileInfoDlg()
{
    return false;
}

bool CPlorvexDlg::On_ShowAboutDlg()
{
    return false;
}

bool CPlorvexDlg::On_ShowUserManual()
{
    return false;
}

bool CPlorvexDlg::On_ShowPlaySettingDlg()
{
    return false;
}

bool CPlorvexDlg::On_ApplyPlayerSetting()
{
    return false;
}
