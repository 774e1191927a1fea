// Full screen and stay on top.
// Commands not built yet do nothing and report false, so no control pretends to work.
#include "CPlorvexDlg.h"

bool CPlorvexDlg::On_FullScreen()
{
    return false;
}

bool CPlorvexDlg::On_FullScreenMouseDetectTimer()
{
    return false;
}

bool CPlorvexDlg::On_FullScreenHideTimer()
{
    return false;
}

bool CPlorvexDlg::On_TopLevelChanged()
{
    return false;
}

bool CPlorvexDlg::On_SwitchTopMode(QAction*)
{
    return false;
}

bool CPlorvexDlg::On_TopDisplay()
{
    return false;
}
