// Window size, aspect ratio, layout, the pop-ups under the control-bar buttons, the main menu and exit.
// Commands not built yet do nothing and report false, so no control pretends to work.
#include "CPlorvexDlg.h"

bool CPlorvexDlg::On_ShowMinimized()
{
    return false;
}

bool CPlorvexDlg::On_ShowMaximized()
{
    return false;
}

bool CPlorvexDlg::On_SwitchPlayWndPrecentMode(QAction*)
{
    return false;
}

bool CPlorvexDlg::On_SwitchImageScaleMode(QAction*)
{
    return false;
}

bool CPlorvexDlg::On_SwitchLayoutMode(QAction*)
{
    return false;
}

bool CPlorvexDlg::On_ChangePlayWndNum(int)
{
    return false;
}

bool CPlorvexDlg::On_ShowSelectMultiWndsDlg()
{
    return false;
}

bool CPlorvexDlg::On_ShowToolsDlg()
{
    return false;
}

bool CPlorvexDlg::On_ShowMainMenu()
{
    return false;
}

bool CPlorvexDlg::On_Exit()
{
    // Closing ends the event loop; the entry then runs the exit sequence.
    close();
    return true;
}
